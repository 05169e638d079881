#include "Platform/ci/Context.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/LevelRows.hpp"
#include "Platform/ci/Surface.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using cg::Rect;
using ci::Color;
using ci::Format;
using ci::Image;
using citest::floatImage;
using citest::Px;
using citest::renderFloat;
using citest::renderPixel;

const float imageInf = std::numeric_limits<float>::infinity();

// A 4 × 3 image whose pixel (x, y) is (x/4, y/4, 0, 1).
Image ramp() {
    std::vector<Px> px;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            px.push_back({x / 4.0f, y / 4.0f, 0, 1});
        }
    }
    return floatImage(4, 3, px);
}

// Where readLevels gives an image's levels they are what a render widens to floats, level / 255
// in each component, everywhere or where the levels are opaque; other images give none.
TEST(Image, ReadLevelsGivesTheLevelsARenderHolds) {
    constexpr std::int64_t w = 7, h = 5;
    std::vector<std::uint8_t> bgra;
    for (std::int64_t i = 0; i < w * h; ++i) {
        const auto a = static_cast<std::uint8_t>(i % 3 == 0 ? 128 : 255);
        const std::array<std::uint8_t, 4> p{static_cast<std::uint8_t>(i * 3 % a), static_cast<std::uint8_t>(i * 7 % a),
                                            static_cast<std::uint8_t>(i * 11 % a), a};
        bgra.insert(bgra.end(), p.begin(), p.end());
    }
    const Image bitmap =
        Image::fromBitmap(std::as_bytes(std::span(bgra)), static_cast<std::size_t>(w * 4), w, h, Format::BGRA8);
    auto surface = ci::Surface::make(w, h, Format::ARGB8);
    {
        ci::SurfaceLock lock(*surface, ci::LockOptions::readWrite);
        for (std::int64_t row = 0; row < h; ++row) {
            auto* out = static_cast<std::uint8_t*>(surface->baseAddress()) + row * surface->bytesPerRow();
            for (std::int64_t x = 0; x < w; ++x) {
                const std::uint8_t* p = &bgra[static_cast<std::size_t>((row * w + x) * 4)];
                const std::uint8_t argb[4] = {p[3], p[2], p[1], p[0]};
                std::memcpy(out + 4 * x, argb, 4);
            }
        }
    }
    std::vector<std::uint16_t> rgba16;
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        for (const std::size_t k : {2, 1, 0, 3}) {
            rgba16.push_back(static_cast<std::uint16_t>(bgra[i + k] * 257 + (k == 3 ? 0 : 5)));
        }
    }
    const Image deep =
        Image::fromBitmap(std::as_bytes(std::span(rgba16)), static_cast<std::size_t>(w * 8), w, h, Format::RGBA16);
    const Image white = Image::white().cropped({0, 0, w, h});
    const Rect all(0, 0, w, h);
    enum class Reach { none, everywhere, whereOpaque };
    const struct {
        const char* what;
        Image image;
        Rect rect;
        Reach reach;
    } cases[] = {
        {"bitmap", bitmap, all, Reach::everywhere},
        {"part of it", bitmap, {2, 1, 3, 3}, Reach::everywhere},
        {"surface", Image::fromSurface(surface), all, Reach::everywhere},
        {"upside down", Image::fromSurface(surface).transformed({1, 0, 0, -1, 0, double(h)}), all, Reach::everywhere},
        {"shifted", bitmap.offset(2, -1), {2, -1, w, h}, Reach::everywhere},
        {"cropped", bitmap.cropped({1, 1, 4, 3}), {1, 1, 4, 3}, Reach::everywhere},
        {"over clear", bitmap.compositedOver(Image::clear()), all, Reach::everywhere},
        {"over white", bitmap.compositedOver(white), all, Reach::whereOpaque},
        {"upside down over white", bitmap.transformed({1, 0, 0, -1, 0, double(h)}).compositedOver(white), all,
         Reach::whereOpaque},
        {"16-bit", deep, all, Reach::everywhere},
        {"16-bit, shifted over white", deep.offset(0, 1).compositedOver(white), {0, 1, w, h - 1}, Reach::whereOpaque},
        {"over a picture", bitmap.compositedOver(bitmap.offset(1, 0)), all, Reach::none},
        {"mirrored", bitmap.transformed({-1, 0, 0, 1, double(w), 0}), all, Reach::none},
        {"half a pixel over", bitmap.transformed({1, 0, 0, 1, 0.5, 0}), {1, 0, 5, 5}, Reach::none},
        {"inverted", bitmap.applyingFilter("CIColorInvert"), all, Reach::none},
        {"past its pixels", bitmap, {0, 0, w + 1, h}, Reach::none},
    };
    const ci::Context context;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rendered = renderFloat(context, c.image, c.rect);
        std::optional<bool> onlyWhereOpaque;
        std::size_t compared = 0;
        const bool read = ci::readLevels(c.image, c.rect, [&](const ci::LevelRows& rows) {
            onlyWhereOpaque = rows.onlyWhereOpaque;
            const int at[4][3] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 3}};
            const int order = rows.order == Format::BGRA8 ? 1 : rows.order == Format::ARGB8 ? 2 : 0;
            const int alphaAt = order == 2 ? 0 : 3;
            const bool wide = rows.order == Format::RGBA16;
            const float top = wide ? 65535.0f : 255.0f;
            for (auto y = std::int64_t(c.rect.minY()); y < c.rect.maxY(); ++y) {
                for (auto x = std::int64_t(c.rect.minX()); x < c.rect.maxX(); ++x) {
                    const auto level = [&](int k) -> float {
                        if (wide) {
                            std::uint16_t v = 0;
                            std::memcpy(&v, rows.at(x, y) + 2 * k, 2);
                            return v;
                        }
                        return rows.at(x, y)[k];
                    };
                    if (rows.onlyWhereOpaque && level(alphaAt) != top) {
                        continue;
                    }
                    const Px want = rendered.at(x, y);
                    const Px got{level(at[order][0]) / top, level(at[order][1]) / top, level(at[order][2]) / top,
                                 level(alphaAt) / top};
                    EXPECT_EQ(got, want) << x << " " << y;
                    ++compared;
                }
            }
        });
        EXPECT_EQ(read, c.reach != Reach::none);
        if (read) {
            EXPECT_EQ(*onlyWhereOpaque, c.reach == Reach::whereOpaque);
            EXPECT_GT(compared, 0U);
        }
    }
}

TEST(Image, EqualityIsIdentity) {
    const Image a = Image::constant(Color::white());
    const Image b = a;
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Image::constant(Color::white()));
    EXPECT_NE(a.cropped({0, 0, 1, 1}), a.cropped({0, 0, 1, 1}));
}

TEST(Image, Extents) {
    struct Case {
        const char* what;
        Image image;
        Rect extent;
    };
    const Image r = ramp();
    const Case cases[] = {
        {"constant", Image::constant(Color::black()), Rect::infinite()},
        {"bitmap", r, {0, 0, 4, 3}},
        {"crop", r.cropped({1, 1, 10, 10}), {1, 1, 3, 2}},
        {"crop outside", r.cropped({10, 10, 1, 1}), Rect::null()},
        {"constant cropped", Image::black().cropped({2, 3, 4, 5}), {2, 3, 4, 5}},
        {"translate", r.offset(10, -2), {10, -2, 4, 3}},
        {"scale", r.transformed(cg::AffineTransform::scale(2, 0.5)), {0, 0, 8, 1.5}},
        {"clamp", r.clampedToExtent(), Rect::infinite()},
        {"premultiply", r.premultiplied(), {0, 0, 4, 3}},
        {"over", r.compositedOver(r.offset(10, 10)), {0, 0, 14, 13}},
        {"blur", r.applyingGaussianBlur(2), {-6, -6, 16, 15}},
        {"intermediate", r.insertingIntermediate(), {0, 0, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.image.extent(), c.extent) << cg::toString(c.image.extent());
    }
    EXPECT_TRUE(Image::empty().extent().isEmpty());
}

TEST(Image, ConstantKeepsInfinityAndOpaqueOverDoesNotMakeNaN) {
    const Image far = Image::constant({imageInf, imageInf, imageInf, 1});
    const Px p = renderPixel(far, 5, 5);
    EXPECT_EQ(p[0], imageInf);
    EXPECT_EQ(p[3], 1);
    const Image top = Image::constant({0.25, 0.5, 0.75, 1}).cropped({0, 0, 2, 2});
    const Px over = renderPixel(top.compositedOver(far), 1, 1);
    EXPECT_EQ(over, (Px{0.25f, 0.5f, 0.75f, 1}));
    const Px outside = renderPixel(top.compositedOver(far), 3, 3);
    EXPECT_EQ(outside[0], imageInf);
}

TEST(Image, SourceOverFormula) {
    // Dca' = Sca + Dca·(1 − Sa): half-transparent red over opaque blue.
    const Image red = Image::constant({1, 0, 0, 0.5});
    const Image blue = Image::constant({0, 0, 1, 1});
    const Px p = renderPixel(red.compositedOver(blue), 0, 0);
    EXPECT_FLOAT_EQ(p[0], 0.5f);
    EXPECT_FLOAT_EQ(p[1], 0.0f);
    EXPECT_FLOAT_EQ(p[2], 0.5f);
    EXPECT_FLOAT_EQ(p[3], 1.0f);
}

TEST(Image, CropTranslateAndClampPixels) {
    ci::Context context;
    const Image r = ramp();
    const auto crop = renderFloat(context, r.cropped({1, 0, 2, 3}), {0, 0, 4, 3});
    EXPECT_EQ(crop.at(0, 1), (Px{0, 0, 0, 0}));
    EXPECT_EQ(crop.at(1, 1), (Px{0.25f, 0.25f, 0, 1}));
    EXPECT_EQ(crop.at(3, 1), (Px{0, 0, 0, 0}));

    const auto moved = renderFloat(context, r.offset(5, 7), {5, 7, 4, 3});
    EXPECT_EQ(moved.at(6, 8), (Px{0.25f, 0.25f, 0, 1}));

    // Edges repeat to infinity.
    const auto clamped = renderFloat(context, r.clampedToExtent(), {-3, -3, 10, 10});
    EXPECT_EQ(clamped.at(-3, -3), (Px{0, 0, 0, 1}));
    EXPECT_EQ(clamped.at(6, 1), (Px{0.75f, 0.25f, 0, 1}));
    EXPECT_EQ(clamped.at(2, 6), (Px{0.5f, 0.5f, 0, 1}));
    const auto inner = renderFloat(context, r.clamped({1, 1, 1, 1}), {0, 0, 3, 3});
    EXPECT_EQ(inner.at(0, 0), (Px{0.25f, 0.25f, 0, 1}));
    EXPECT_EQ(inner.at(2, 2), (Px{0.25f, 0.25f, 0, 1}));
}

// A clamped image in tiles of every kind: those holding part of the extent (read there and
// spread outward) and those wholly beyond a side or a corner; every pixel is the extent's pixel
// nearest to it.
TEST(Image, ClampedTilesRepeatTheNearestEdgePixel) {
    constexpr std::int64_t w = 37, h = 29;
    std::vector<citest::Px> pixels(static_cast<std::size_t>(w * h));
    std::uint32_t seed = 7;
    for (citest::Px& p : pixels) {
        for (float& c : p) {
            seed = seed * 1664525u + 1013904223u;
            c = static_cast<float>(seed >> 8) / float(1 << 24);
        }
    }
    const Image clamped = floatImage(w, h, pixels).offset(3, -2).clampedToExtent();
    const Rect area{-30, -35, 110, 90};
    for (const std::int64_t tile : {16, 4096}) {
        SCOPED_TRACE(tile);
        ci::ContextOptions options;
        options.tileSize = tile;
        options.cacheIntermediates = false;
        const auto got = renderFloat(ci::Context(options), clamped, area);
        std::int64_t wrong = 0;
        for (std::int64_t y = -35; y < 55; ++y) {
            for (std::int64_t x = -30; x < 80; ++x) {
                const std::int64_t sx = std::clamp<std::int64_t>(x - 3, 0, w - 1);
                const std::int64_t sy = std::clamp<std::int64_t>(y + 2, 0, h - 1);
                wrong += got.at(x, y) == pixels[static_cast<std::size_t>(sy * w + sx)] ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Image, TransformSampling) {
    ci::Context context;
    const Image r = ramp();
    // Scaling by 2 with nearest sampling repeats each pixel twice.
    const auto nearest =
        renderFloat(context, r.samplingNearest().transformed(cg::AffineTransform::scale(2, 2)), {0, 0, 8, 6});
    EXPECT_EQ(nearest.at(2, 0), (Px{0.25f, 0, 0, 1}));
    EXPECT_EQ(nearest.at(3, 0), (Px{0.25f, 0, 0, 1}));
    // Linear sampling interpolates: output pixel 3 samples input x = 1.75 − 0.5 = 1.25.
    const auto linear = renderFloat(context, r.transformed(cg::AffineTransform::scale(2, 2)), {0, 0, 8, 6});
    EXPECT_FLOAT_EQ(linear.at(3, 2)[0], 0.25f * 0.75f + 0.5f * 0.25f);
    // Half-pixel translation averages neighbours.
    const auto half = renderFloat(context, r.offset(0.5, 0), {0, 0, 5, 3});
    EXPECT_FLOAT_EQ(half.at(1, 1)[0], 0.125f);
    EXPECT_FLOAT_EQ(half.at(0, 1)[3], 0.5f); // the edge fades into transparency
}

TEST(Image, WholePixelShiftsAndFlipsCopyPixelsExactly) {
    // Values no interpolation would keep (infinity, a NaN, negatives), in a 7 × 5 image.
    constexpr std::int64_t w = 7, h = 5;
    std::vector<Px> px;
    for (std::int64_t i = 0; i < w * h; ++i) {
        const auto f = static_cast<float>(i);
        px.push_back({f / 3, -f, i == 3 ? std::numeric_limits<float>::infinity() : f * 0.1f,
                      i == 9 ? std::numeric_limits<float>::quiet_NaN() : 1});
    }
    const Image source = floatImage(w, h, px);
    struct Case {
        const char* name;
        cg::AffineTransform t;
        std::int64_t (*x)(std::int64_t);
        std::int64_t (*y)(std::int64_t);
    };
    // For each case, the source pixel an output pixel shows.
    const Case cases[] = {
        {"shift", cg::AffineTransform::translation(3, -2), [](std::int64_t x) { return x - 3; },
         [](std::int64_t y) { return y + 2; }},
        {"vertical flip", {1, 0, 0, -1, 0, 5}, [](std::int64_t x) { return x; }, [](std::int64_t y) { return 4 - y; }},
        {"horizontal flip and shift",
         {-1, 0, 0, 1, 10, 1},
         [](std::int64_t x) { return 9 - x; },
         [](std::int64_t y) { return y - 1; }},
        {"both flips",
         {-1, 0, 0, -1, 7, 5},
         [](std::int64_t x) { return 6 - x; },
         [](std::int64_t y) { return 4 - y; }},
    };
    for (const bool nearest : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (nearest ? ", nearest" : ", linear"));
            ci::ContextOptions options;
            options.tileSize = 3; // tiles cut through the image, so the copies meet at odd places
            ci::Context context(options);
            const Image input = nearest ? source.samplingNearest() : source;
            const auto out = renderFloat(context, input.transformed(c.t), {-4, -4, 20, 14});
            for (std::int64_t y = -4; y < 10; ++y) {
                for (std::int64_t x = -4; x < 16; ++x) {
                    const std::int64_t sx = c.x(x), sy = c.y(y);
                    const Px expected = sx >= 0 && sx < w && sy >= 0 && sy < h
                                            ? px[static_cast<std::size_t>(sy * w + sx)]
                                            : Px{0, 0, 0, 0};
                    const Px got = out.at(x, y);
                    for (std::size_t k = 0; k < 4; ++k) {
                        ASSERT_TRUE(std::isnan(expected[k]) ? std::isnan(got[k]) : got[k] == expected[k])
                            << "pixel " << x << ", " << y << " component " << k;
                    }
                }
            }
        }
    }
}

TEST(Image, HighQualityDownsampleAveragesTheFootprint) {
    // A 1-pixel checkerboard reduced by 4: plain linear sampling picks, supersampling averages.
    std::vector<Px> px;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            px.push_back((x + y) % 2 ? Px{1, 1, 1, 1} : Px{0, 0, 0, 1});
        }
    }
    const Image board = floatImage(16, 16, px).transformed(cg::AffineTransform::scale(0.25, 0.25));
    ci::ContextOptions hq;
    hq.highQualityDownsample = true;
    ci::Context good(hq), plain;
    const auto a = renderFloat(good, board, {1, 1, 1, 1});
    EXPECT_NEAR(a.at(1, 1)[0], 0.5f, 1e-6);
    const auto b = renderFloat(plain, board, {1, 1, 1, 1});
    EXPECT_NEAR(b.at(1, 1)[0], 0.5f, 0.5f); // some mix of the two neighbours only
}

TEST(Image, PremultiplyRoundTrips) {
    const Image c = Image::constant({0.5, 0.25, 1, 0.5});
    const Px pre = renderPixel(c, 0, 0);
    EXPECT_EQ(pre, (Px{0.25f, 0.125f, 0.5f, 0.5f}));
    EXPECT_EQ(renderPixel(c.unpremultiplied(), 0, 0), (Px{0.5f, 0.25f, 1, 0.5f}));
    EXPECT_EQ(renderPixel(c.unpremultiplied().premultiplied(), 0, 0), pre);
    EXPECT_EQ(renderPixel(Image::constant({1, 1, 1, 0}).unpremultiplied(), 0, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(renderPixel(c.settingAlphaOne(), 0, 0), (Px{0.25f, 0.125f, 0.5f, 1}));
}

TEST(Image, PremultipliedEightBitRoundTripThroughFloatIsExact) {
    // Every premultiplied ARGB8 pixel survives 8 → float → 8 through a render.
    std::vector<std::uint8_t> bytes(256 * 256 * 4);
    for (int a = 0; a < 256; ++a) {
        for (int v = 0; v < 256; ++v) {
            std::uint8_t* p = &bytes[static_cast<std::size_t>((a * 256 + v) * 4)];
            p[0] = static_cast<std::uint8_t>(a);
            p[1] = p[2] = p[3] = static_cast<std::uint8_t>(std::min(a, v));
        }
    }
    const Image image = Image::fromBitmap(std::as_bytes(std::span(bytes)), 1024, 256, 256, Format::ARGB8);
    std::vector<float> floats(256 * 256 * 4);
    ci::Context context;
    context.render(image, {0, 0, 256, 256},
                   ci::RenderDestination::memory(floats.data(), 256, 256, 4096, Format::RGBAf));
    const Image back = Image::fromBitmap(std::as_bytes(std::span(floats)), 4096, 256, 256, Format::RGBAf);
    std::vector<std::uint8_t> out(bytes.size());
    context.render(back, {0, 0, 256, 256}, ci::RenderDestination::memory(out.data(), 256, 256, 1024, Format::ARGB8));
    EXPECT_EQ(out, bytes);
}

// 8-bit levels rendered into 8-bit memory of another channel order are the same levels moved,
// for every pair of orders, over a width that is no multiple of a tile or a vector.
TEST(Image, EightBitLevelsMoveBetweenChannelOrdersExactly) {
    const std::array<int, 4> positions[] = {{0, 1, 2, 3}, {2, 1, 0, 3}, {1, 2, 3, 0}}; // R, G, B, A at
    const Format formats[] = {Format::RGBA8, Format::BGRA8, Format::ARGB8};
    constexpr std::int64_t w = 301, h = 7;
    for (std::size_t from = 0; from < 3; ++from) {
        // Premultiplied levels, each channel its own value.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w * h * 4));
        for (std::size_t i = 0; i < bytes.size() / 4; ++i) {
            const auto alpha = static_cast<std::uint8_t>(128 + i % 128);
            const std::uint8_t levels[4] = {static_cast<std::uint8_t>(i % alpha),
                                            static_cast<std::uint8_t>(i * 7 % alpha),
                                            static_cast<std::uint8_t>(i * 13 % alpha), alpha};
            for (int c = 0; c < 4; ++c) {
                bytes[4 * i + static_cast<std::size_t>(positions[from][static_cast<std::size_t>(c)])] = levels[c];
            }
        }
        const Image image = Image::fromBitmap(std::as_bytes(std::span(bytes)), w * 4, w, h, formats[from]);
        for (std::size_t to = 0; to < 3; ++to) {
            SCOPED_TRACE(std::string(ci::formatName(formats[from])) + " into " +
                         std::string(ci::formatName(formats[to])));
            std::vector<std::uint8_t> out(bytes.size());
            ci::Context context;
            context.render(image, {0, 0, w, h}, ci::RenderDestination::memory(out.data(), w, h, w * 4, formats[to]));
            int faults = 0;
            for (std::size_t i = 0; i < bytes.size() / 4; ++i) {
                for (std::size_t c = 0; c < 4; ++c) {
                    const auto expected = bytes[4 * i + static_cast<std::size_t>(positions[from][c])];
                    const auto actual = out[4 * i + static_cast<std::size_t>(positions[to][c])];
                    if (actual != expected && ++faults <= 3) {
                        ADD_FAILURE() << "pixel " << i << " channel " << c << ": " << int(actual) << ", not "
                                      << int(expected);
                    }
                }
            }
            EXPECT_EQ(faults, 0);
        }
    }
}

TEST(Image, RendersOnlyTheRequestedRegion) {
    // A 20-layer graph over a large canvas: a small render computes a small region.
    const auto stack = [](double side) {
        Image page = Image::constant({1, 1, 1, 1}).cropped({0, 0, side, side});
        for (int i = 0; i < 20; ++i) {
            page = Image::constant({0.1 * i, 0.5, 0.2, 0.5}).cropped({0, 0, side, side}).compositedOver(page);
        }
        return page;
    };
    ci::Context context;
    ci::RenderStatistics small, large;
    renderFloat(context, stack(1024), {100, 100, 256, 256}, &small);
    renderFloat(context, stack(8192), {100, 100, 256, 256}, &large);
    EXPECT_EQ(small.pixelsOf("constant"), 21 * 256 * 256);
    EXPECT_EQ(large.pixels, small.pixels);
}

TEST(Image, BlurReadsOnlyItsMargin) {
    std::vector<float> data(1000 * 1000 * 4, 0.5f);
    const Image big = Image::fromBitmap(std::as_bytes(std::span(data)), 16000, 1000, 1000, Format::RGBAf);
    ci::Context context;
    ci::RenderStatistics stats;
    renderFloat(context, big.applyingGaussianBlur(2), {500, 500, 10, 10}, &stats);
    EXPECT_EQ(stats.pixelsOf("bitmap"), 22 * 22); // grown by ⌈3σ⌉ on each side
    EXPECT_EQ(stats.pixelsOf("CIGaussianBlur"), 100);
}

TEST(Image, DestinationPlacementAndClearing) {
    // fromRect goes to atPoint; pixels of the rectangle outside the extent are cleared.
    const Image dot = Image::constant({1, 0, 0, 1}).cropped({2, 2, 1, 1});
    std::vector<std::uint8_t> rgba(4 * 4 * 4, 77);
    ci::Context context;
    context.render(dot, {1, 1, 2, 2}, ci::RenderDestination::memory(rgba.data(), 4, 4, 16, Format::RGBA8), {2, 0});
    // Destination pixel (3, 1) (memory row 2) holds image pixel (2, 2).
    EXPECT_EQ(rgba[(2 * 4 + 3) * 4], 255);
    EXPECT_EQ(rgba[(2 * 4 + 3) * 4 + 3], 255);
    EXPECT_EQ(rgba[(3 * 4 + 2) * 4 + 3], 0);  // (2, 0): inside the rectangle, outside the extent
    EXPECT_EQ(rgba[(3 * 4 + 0) * 4 + 3], 77); // (0, 0): outside the rectangle, untouched
}

// A float destination larger than the caches is written past them: the bytes are those of the
// same rectangle rendered in strips small enough to go through them, the pixels around the
// window untouched, on a row boundary of 16 bytes and off it.
TEST(Image, ALargeFloatDestinationGetsTheBytesOfSmallRenders) {
    const Image picture = ramp().transformed(cg::AffineTransform::scale(550, 330));
    constexpr std::int64_t w = 2216, h = 1010;
    constexpr std::size_t bytesPerRow = w * 16;
    const Rect rect{-5, -7, 2210, 1000};
    const cg::Point at{3, 2};
    ci::Context context;
    for (const std::size_t misalignment : {std::size_t(0), std::size_t(4)}) {
        SCOPED_TRACE(misalignment);
        const auto destination = [&](std::vector<std::byte>& bytes) {
            bytes.assign(bytesPerRow * h + 32, std::byte{0x5a});
            const std::size_t aligned = (16 - reinterpret_cast<std::uintptr_t>(bytes.data()) % 16) % 16;
            return bytes.data() + aligned + misalignment;
        };
        std::vector<std::byte> whole, strips;
        context.render(picture, rect,
                       ci::RenderDestination::memory(destination(whole), w, h, bytesPerRow, Format::RGBAf), at);
        std::byte* base = destination(strips);
        for (double y = rect.minY(); y < rect.maxY(); y += 100) {
            context.render(picture, {rect.minX(), y, rect.width(), std::min(100.0, rect.maxY() - y)},
                           ci::RenderDestination::memory(base, w, h, bytesPerRow, Format::RGBAf),
                           {at.x, at.y + (y - rect.minY())});
        }
        EXPECT_TRUE(whole == strips);
    }
}

// Rows from the bottom up are the rows from the top down in reverse order, whichever way the
// pixels get there: 8-bit levels copied as they are, pixels computed and stored, and a float
// destination larger than the caches, streamed; placed off the origin, around an untouched rim.
TEST(Image, ABottomUpDestinationHoldsTheTopDownRowsReversed) {
    std::vector<std::uint8_t> levels(300 * 200 * 4);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
    }
    const Image bitmap = Image::fromBitmap(std::as_bytes(std::span(levels)), 300 * 4, 300, 200, Format::RGBA8);
    struct Case {
        const char* name;
        Image image;
        Format format;
        std::int64_t width, height;
    };
    const Case cases[] = {
        {"levels", bitmap, Format::RGBA8, 320, 230},
        {"computed", ramp().transformed(cg::AffineTransform::scale(300, 200)).applyingGaussianBlur(2), Format::RGBA8,
         320, 230},
        {"streamed", ramp().transformed(cg::AffineTransform::scale(550, 330)), Format::RGBAf, 2216, 1010},
    };
    ci::Context context;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t rowBytes = static_cast<std::size_t>(c.width) * bytesPerPixel(c.format) + 12;
        const Rect rect{-4, 3, static_cast<double>(c.width - 10), static_cast<double>(c.height - 9)};
        const cg::Point at{5, 6};
        std::vector<std::byte> topDown(rowBytes * static_cast<std::size_t>(c.height), std::byte{0x5a});
        std::vector<std::byte> bottomUp = topDown;
        context.render(c.image, rect,
                       ci::RenderDestination::memory(topDown.data(), c.width, c.height, rowBytes, c.format), at);
        context.render(c.image, rect,
                       ci::RenderDestination::memoryBottomUp(bottomUp.data(), c.width, c.height, rowBytes, c.format),
                       at);
        for (std::int64_t row = 0; row < c.height; ++row) {
            const auto up = static_cast<std::size_t>(row) * rowBytes;
            const auto down = static_cast<std::size_t>(c.height - 1 - row) * rowBytes;
            ASSERT_TRUE(std::equal(bottomUp.begin() + static_cast<std::ptrdiff_t>(up),
                                   bottomUp.begin() + static_cast<std::ptrdiff_t>(up + rowBytes),
                                   topDown.begin() + static_cast<std::ptrdiff_t>(down)))
                << "row " << row;
        }
    }
}

TEST(Image, ManyThreadsGiveTheSamePixelsAsOne) {
    Image page = ramp().clampedToExtent().cropped({0, 0, 700, 500});
    for (int i = 0; i < 5; ++i) {
        page = Image::constant({0.2 * i, 0.3, 0.9, 0.4})
                   .cropped({i * 40.0, i * 30.0, 400, 300})
                   .applyingGaussianBlur(3)
                   .compositedOver(page)
                   .insertingIntermediate();
    }
    page = page.transformed(cg::AffineTransform::rotation(0.3))
               .applyingFilter("CISoftLightBlendMode", {{"inputBackgroundImage", page}});
    const Rect r{-50, -50, 600, 500};
    ci::ContextOptions one;
    one.maximumThreads = 1;
    one.tileSize = 64;
    ci::Context serial(one);
    const auto expected = renderFloat(serial, page, r);
    ci::ContextOptions many;
    many.maximumThreads = 8;
    many.tileSize = 64;
    ci::Context parallel(many);
    std::vector<citest::Pixels> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] { results[static_cast<std::size_t>(t)] = renderFloat(parallel, page, r); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result.data, expected.data);
    }
}

// Varied colours over a w × h float bitmap, bottom-up.
Image variedImage(std::int64_t w, std::int64_t h) {
    std::vector<Px> px;
    std::uint32_t state = 7;
    for (std::int64_t i = 0; i < w * h; ++i) {
        Px p{};
        for (float& c : p) {
            state = state * 1664525u + 1013904223u;
            c = static_cast<float>(state >> 8) / 16777216.0f;
        }
        p[3] = 0.5f + 0.5f * p[3];
        px.push_back(p);
    }
    return floatImage(w, h, px);
}

// An image and its twin with a shared part, rendered on a context of that many threads and
// tile size with no intermediates cached: both renders' pixels, how many pixels the image's
// premultiply step worked out, and how many fewer the twin's did.
struct SharingRenders {
    citest::Pixels plain, shared;
    std::int64_t premultipliedPlain = 0, premultiplySaved = 0;
};

SharingRenders renderedWithAndWithoutSharing(int threads, std::int64_t tile, const Image& plain, const Image& shared,
                                             const Rect& r) {
    ci::ContextOptions options;
    options.maximumThreads = threads;
    options.tileSize = tile;
    options.cacheIntermediates = false;
    const ci::Context context(options);
    ci::RenderStatistics plainStats, sharedStats;
    SharingRenders renders{renderFloat(context, plain, r, &plainStats), renderFloat(context, shared, r, &sharedStats)};
    renders.premultipliedPlain = plainStats.pixelsOf("premultiply");
    renders.premultiplySaved = renders.premultipliedPlain - sharedStats.pixelsOf("premultiply");
    return renders;
}

TEST(Image, ASharedImageGivesItsReadersTheSamePixelsWorkedOutOnce) {
    // A wide (recursive) blur reads the image grown by its reach, the blend over it the tile
    // alone; with the image shared the tile's read is served from the blur's pixels. The image
    // under it is a plain chain, whose pixels do not depend on the rectangle asked for.
    const Image base = variedImage(300, 200).offset(-20, 10).unpremultiplied().premultiplied();
    const auto blendedOverItsBlur = [](const Image& image) {
        return image.applyingGaussianBlur(5).applyingFilter("CISoftLightBlendMode", {{"inputBackgroundImage", image}});
    };
    const Rect r = base.extent();
    const auto area = static_cast<std::int64_t>(r.width() * r.height());
    const Image alone = blendedOverItsBlur(base);
    struct Case {
        const char* name;
        int threads;
        std::int64_t tile, margin;
        bool servesTheTile; // the blend's read comes from what the blur's asked for
    };
    const Case cases[] = {
        {"one thread, the blur's reach", 1, 64, 15, true},
        {"eight threads, the blur's reach", 8, 64, 15, true},
        {"eight threads, large tiles", 8, 256, 15, true},
        {"a margin short of the reach", 4, 64, 3, false},
    };
    for (const Case& c : cases) {
        const SharingRenders renders =
            renderedWithAndWithoutSharing(c.threads, c.tile, alone, blendedOverItsBlur(base.sharingPulls(c.margin)), r);
        EXPECT_EQ(renders.shared.data, renders.plain.data) << c.name;
        // The blend reads its background first: the shared image's first read is the tile.
        const std::int64_t saved = renders.premultiplySaved;
        if (c.servesTheTile && c.threads == 1) {
            EXPECT_EQ(saved, area) << c.name;
        } else if (c.servesTheTile) {
            // A read that lies within what its thread kept for an earlier tile is served
            // too, which depends on how the threads happen to take the tiles.
            EXPECT_GE(saved, area) << c.name;
            EXPECT_LT(saved, renders.premultipliedPlain) << c.name;
        } else {
            EXPECT_LE(saved, area) << c.name;
        }
    }
}

TEST(Image, APointwiseReaderOfASharedImageReadsThePixelsItKept) {
    // A colour kernel takes its first input, the blur, in place; the blur's read keeps the
    // shared image over the tile grown by its reach, and the kernel's read of the tile itself
    // is then taken from those pixels where they lie: the same bits as without the sharing,
    // the image worked out once a tile.
    const Image base = variedImage(300, 200).offset(-20, 10).unpremultiplied().premultiplied();
    const ci::ColorKernel difference("difference", [](const ci::ColorKernelRow& row) {
        for (std::int64_t i = 0; i < 4 * row.count; ++i) {
            row.output[i] -= row.inputs[1][i];
        }
    });
    const auto lessItsBlur = [&](const Image& image) {
        return difference.apply(image.extent(), {image.applyingGaussianBlur(5), image});
    };
    const Rect r = base.extent();
    const auto area = static_cast<std::int64_t>(r.width() * r.height());
    struct Case {
        const char* name;
        int threads;
        std::int64_t tile;
    };
    for (const Case& c : {Case{"one thread", 1, 64}, Case{"eight threads", 8, 64}, Case{"large tiles", 8, 256}}) {
        const SharingRenders renders =
            renderedWithAndWithoutSharing(c.threads, c.tile, lessItsBlur(base), lessItsBlur(base.sharingPulls(0)), r);
        EXPECT_EQ(renders.shared.data, renders.plain.data) << c.name;
        const std::int64_t saved = renders.premultiplySaved;
        if (c.threads == 1) {
            EXPECT_EQ(saved, area) << c.name;
        } else {
            EXPECT_GE(saved, area) << c.name;
        }
    }
}

TEST(Image, ASharedImageOfASurfaceSeesTheSurfaceAsEachRenderFindsIt) {
    // What a render kept goes with it: the next render of the same recipe reads the surface
    // anew, as the recipe without the sharing does.
    auto surface = ci::Surface::make(40, 30, ci::kPixelFormatRGBAf);
    ASSERT_TRUE(surface);
    const auto blendedOverItsBlur = [](const Image& image) {
        return image.applyingGaussianBlur(5).applyingFilter("CISoftLightBlendMode", {{"inputBackgroundImage", image}});
    };
    const Image shared = blendedOverItsBlur(Image::fromSurface(surface).sharingPulls(15));
    const Image alone = blendedOverItsBlur(Image::fromSurface(surface));
    ci::ContextOptions options;
    options.maximumThreads = 1;
    options.cacheIntermediates = false;
    const ci::Context context(options);
    std::vector<float> firstRender;
    for (float level : {0.25f, 0.75f}) {
        {
            ci::SurfaceLock lock(*surface, ci::LockOptions::readWrite);
            auto* f = static_cast<float*>(surface->baseAddress());
            for (std::size_t i = 0; i < surface->bytesPerRow() / 4 * 30; ++i) {
                f[i] = level;
            }
        }
        const auto got = renderFloat(context, shared, {0, 0, 40, 30});
        EXPECT_EQ(got.data, renderFloat(context, alone, {0, 0, 40, 30}).data) << level;
        EXPECT_NE(got.data, firstRender) << level;
        firstRender = got.data;
    }
}

TEST(Image, SurfaceImagesAreLive) {
    auto surface = ci::Surface::make(2, 2, ci::kPixelFormatRGBAf);
    ASSERT_TRUE(surface);
    const Image live = Image::fromSurface(surface);
    EXPECT_EQ(renderPixel(live, 0, 0), (Px{0, 0, 0, 0}));
    {
        ci::SurfaceLock lock(*surface, ci::LockOptions::readWrite);
        auto* f = static_cast<float*>(surface->baseAddress());
        // Memory row 1 is image row 0.
        float* p = f + surface->bytesPerRow() / 4;
        p[0] = 1, p[3] = 1;
    }
    EXPECT_EQ(renderPixel(live, 0, 0), (Px{1, 0, 0, 1}));
}

TEST(Image, IntermediatesAreCachedUnlessTheContextSaysNo) {
    const Image cached = ramp().applyingGaussianBlur(1).insertingIntermediate();
    ci::Context context;
    ci::RenderStatistics first, second;
    renderFloat(context, cached, {0, 0, 4, 3}, &first);
    renderFloat(context, cached, {0, 0, 4, 3}, &second);
    EXPECT_GT(first.pixelsOf("CIGaussianBlur"), 0);
    EXPECT_EQ(second.pixelsOf("CIGaussianBlur"), 0);
    EXPECT_GT(context.cachedBytes(), 0u);

    ci::ContextOptions off;
    off.cacheIntermediates = false;
    ci::Context uncached(off);
    ci::RenderStatistics third;
    renderFloat(uncached, cached, {0, 0, 4, 3});
    renderFloat(uncached, cached, {0, 0, 4, 3}, &third);
    EXPECT_GT(third.pixelsOf("CIGaussianBlur"), 0);

    ci::ContextOptions tiny;
    tiny.cacheBytes = 1000;
    ci::Context bounded(tiny);
    renderFloat(bounded, cached, {0, 0, 4, 3});
    EXPECT_LE(bounded.cachedBytes(), 1000u);
}

// A transform at 16 bits reads the cache point's tiles as levels: within half a level (and
// the float rounding of the sums) of the exact transform, across the cells of the cache's grid,
// at the image's edges and its transparent border; the exact transform keeps its bits, and
// without a cache the 16-bit one gives them too.
TEST(Image, TransformsAtSixteenBitsStayWithinHalfALevelOfTheExactOnes) {
    constexpr std::int64_t w = 300, h = 260, border = 12;
    std::vector<Px> px;
    std::uint32_t state = 5;
    const auto unit = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    };
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const bool clear = x < border || y < border || x >= w - border || y >= h - border;
            const float a = clear ? 0.0f : (unit() < 0.2f ? 1.0f : unit());
            px.push_back({unit() * a, unit() * a, unit() * a, a});
        }
    }
    const Image source = floatImage(w, h, px).insertingIntermediate();
    const auto rotation = [](double degrees, double scale) {
        const double t = degrees * 3.141592653589793 / 180, c = std::cos(t) * scale, s = std::sin(t) * scale;
        return cg::AffineTransform{c, s, -s, c, 150 - c * 150 + s * 130, 130 - s * 150 - c * 130};
    };
    struct Case {
        const char* name;
        cg::AffineTransform transform;
    };
    const Case cases[] = {
        {"rotation 10°", rotation(10, 1)},
        {"rotation 12.5° at 90 %", rotation(12.5, 0.9)},
        {"rotation 45°", rotation(45, 1)},
        {"rotation 137° at 120 %", rotation(137, 1.2)},
        {"fractional shift", {1, 0, 0, 1, 0.37, -0.61}},
        {"enlargement and skew", {1.7, 0, 0.4, 1.7, -20.25, 3.5}},
        {"reduction", {0.6, 0.05, 0, 0.6, 7.5, 9.125}},
    };
    ci::ContextOptions off;
    off.cacheIntermediates = false;
    const ci::Context uncached(off);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image exact = source.transformed(c.transform);
        const Image levels = source.transformed(c.transform, Image::Precision::unorm16);
        // Beyond the placed image on every side, an odd size: render tiles end inside it.
        const Rect around = exact.extent().insetBy(-9, -7).integral();
        const ci::Context context;
        const auto sampled = renderFloat(context, levels, around).data;
        const auto expected = renderFloat(ci::Context(), exact, around).data;
        ASSERT_EQ(sampled.size(), expected.size());
        float most = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            most = std::max(most, std::abs(sampled[i] - expected[i]));
        }
        EXPECT_LE(most, 0x1p-17f + 0x1p-21f);
        EXPECT_GT(most, 0.0f) << "the levels were not read";
        EXPECT_EQ(renderFloat(context, exact, around).data, expected) << "the float tiles keep their bits";
        EXPECT_EQ(renderFloat(uncached, levels, around).data, expected) << "without a cache, no levels";
    }
    // A plane of levels that would crowd the cache is not made.
    ci::ContextOptions small;
    small.cacheBytes = 2 << 20;
    const Image turned = source.transformed(rotation(10, 1));
    EXPECT_EQ(
        renderFloat(ci::Context(small), source.transformed(rotation(10, 1), Image::Precision::unorm16), turned.extent())
            .data,
        renderFloat(ci::Context(), turned, turned.extent()).data);
}

// An image that is gone can never be asked for again: its tiles leave every context's cache
// with it, whatever the caches' bounds, while another image's stay.
TEST(Image, AnImageThatGoesTakesItsCachedTilesOutOfEveryContext) {
    ci::Context first, second;
    const Image kept = ramp().applyingGaussianBlur(2).insertingIntermediate();
    renderFloat(first, kept, {0, 0, 4, 3});
    const std::size_t keptBytes = first.cachedBytes();
    ASSERT_GT(keptBytes, 0u);
    {
        const Image gone = ramp().applyingGaussianBlur(1).insertingIntermediate();
        renderFloat(first, gone, {0, 0, 4, 3});
        renderFloat(second, gone, {0, 0, 4, 3});
        EXPECT_GT(first.cachedBytes(), keptBytes);
        EXPECT_GT(second.cachedBytes(), 0u);
    }
    EXPECT_EQ(first.cachedBytes(), keptBytes);
    EXPECT_EQ(second.cachedBytes(), 0u);
    // The kept image's tiles are still found.
    ci::RenderStatistics again;
    renderFloat(first, kept, {0, 0, 4, 3}, &again);
    EXPECT_EQ(again.pixelsOf("CIGaussianBlur"), 0);
}

TEST(Image, IntermediateCacheSeesSurfaceChanges) {
    auto surface = ci::Surface::make(1, 1, ci::kPixelFormatRGBAf);
    const Image cached = Image::fromSurface(surface).insertingIntermediate();
    ci::Context context;
    EXPECT_EQ(renderFloat(context, cached, {0, 0, 1, 1}).at(0, 0)[3], 0);
    {
        ci::SurfaceLock lock(*surface, ci::LockOptions::readWrite);
        static_cast<float*>(surface->baseAddress())[3] = 1;
    }
    EXPECT_EQ(renderFloat(context, cached, {0, 0, 1, 1}).at(0, 0)[3], 1);
}

// Tiles named by a KeptTiles serve a recipe built again over the same surfaces (the page's
// recipe is made anew for every render), never one over surfaces written since or one named
// otherwise, and leave every cache when the name goes, while the recipes using it live on.
TEST(Image, KeptTilesServeARecipeBuiltAgainUntilASurfaceChanges) {
    auto surface = ci::Surface::make(4, 3, ci::kPixelFormatRGBAf);
    const auto write = [&](float red) {
        ci::SurfaceLock lock(*surface, ci::LockOptions::readWrite);
        auto* f = static_cast<float*>(surface->baseAddress());
        f[0] = red, f[3] = 1;
    };
    write(1);
    auto kept = std::make_shared<const ci::KeptTiles>();
    // Each call builds new nodes, as a page's recipe does.
    const auto recipe = [&](const std::shared_ptr<const ci::KeptTiles>& name) {
        return Image::fromSurface(surface).applyingGaussianBlur(1).insertingIntermediate(name);
    };
    ci::Context context;
    ci::RenderStatistics first, again, written, other;
    const auto made = renderFloat(context, recipe(kept), {0, 0, 4, 3}, &first);
    EXPECT_GT(first.pixelsOf("CIGaussianBlur"), 0);
    const auto reused = renderFloat(context, recipe(kept), {0, 0, 4, 3}, &again);
    EXPECT_EQ(again.pixelsOf("CIGaussianBlur"), 0) << "a recipe built again finds the tiles";
    EXPECT_EQ(reused.at(1, 1), made.at(1, 1));

    write(0.25f);
    const auto fresh = renderFloat(context, recipe(kept), {0, 0, 4, 3}, &written);
    EXPECT_GT(written.pixelsOf("CIGaussianBlur"), 0) << "a written surface names other tiles";
    EXPECT_EQ(fresh.at(0, 0),
              renderFloat(context, Image::fromSurface(surface).applyingGaussianBlur(1), {0, 0, 4, 3}).at(0, 0));
    renderFloat(context, recipe(std::make_shared<const ci::KeptTiles>()), {0, 0, 4, 3}, &other);
    EXPECT_GT(other.pixelsOf("CIGaussianBlur"), 0) << "another name shares nothing";

    {
        const Image living = recipe(kept);
        kept.reset();
        renderFloat(context, living, {0, 0, 4, 3});
        EXPECT_GT(context.cachedBytes(), 0u) << "a recipe still holds the name";
    }
    EXPECT_EQ(context.cachedBytes(), 0u) << "the tiles go with the name's last holder";
}

} // namespace

TEST(Image, DeepCompositingChainsRenderWithoutRecursion) {
    // A page of tens of thousands of layers composites each over the one below; the chain is
    // pulled, hashed for the cache, searched for its surfaces and released without nesting a
    // call per layer, so its depth does not exhaust the stack.
    Image accumulated = Image::constant({0, 0, 1, 1}).cropped({0, 0, 2, 2});
    const Image clear = Image::constant({0, 0, 0, 0}).cropped({0, 0, 2, 2});
    for (int i = 0; i < 100000; ++i) {
        accumulated = clear.compositedOver(i % 2 ? accumulated.offset(1, 0).offset(-1, 0) : accumulated);
    }
    const Image top = Image::constant({1, 0, 0, 0.5}).cropped({0, 0, 1, 1}).compositedOver(accumulated);
    EXPECT_EQ(renderPixel(top, 0, 0), (Px{0.5f, 0, 0.5f, 1}));
    EXPECT_EQ(renderPixel(top.insertingIntermediate(), 1, 1), (Px{0, 0, 1, 1}));
    EXPECT_EQ(renderPixel(top, 3, 3), (Px{0, 0, 0, 0}));
}
