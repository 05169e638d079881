/*
 * Exercises the pixel statistics (average colour, area histogram) and the operations that work
 * over a whole region (equalisation, equalisation by luminosity, dithering), together with the
 * kernels behind them. Small images have results worked out by hand; large random ones are
 * compared with a plain loop, a serial routine or a chain of simpler steps, rendered on several
 * thread counts in small tiles. Comparisons by memcmp demand equal bits, so a change in the order
 * of float operations can fail them. Refused input is expected as an ImageCoreError with a
 * particular code, or as the death of the process where a precondition is broken.
 */
#include "QuorvinImageCore/CoreFilters/Histogram.hpp"
#include "QuorvinImageCore/CoreFilters/ImageProcessorKernels.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Histogram.hpp"
#include "Platform/ci/Surface.hpp"

#include "FilterTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <random>

namespace {

using qic::test::patch;
using qic::test::render;

// Passes only if f throws an ImageCoreError whose code is parameterError. A normal return and
// another code are both recorded as failures, while an exception of another type leaves the helper
// and fails the test in googletest itself.
template <typename F>
void expectParameterError(F f) {
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const qic::ImageCoreError& e) {
        EXPECT_EQ(e.code(), qic::ImageCoreErrorCode::parameterError);
    }
}

// The start value is typed as 64 bits because std::accumulate adds in the type of that value; a
// plain 0 would add in int.
std::uint64_t sum(const std::vector<std::uint64_t>& v) { return std::accumulate(v.begin(), v.end(), std::uint64_t(0)); }

// Each pixel that is not fully transparent counts once with its unpremultiplied colour, whatever
// its alpha. In the last case 8 red and 8 faint blue pixels give 8 / 16 = 0.5 each; weighting by
// alpha would give red 1 / 1.1 ≈ 0.91 instead. With nothing to count the colour is 0, and the
// alpha of the result is 1 in each case.
TEST(AverageColor, UnpremultipliedAndUnweighted) {
    struct Case {
        const char* name;
        ci::Image image;
        std::array<float, 4> expected;
    };
    const Case cases[] = {
        {"transparent", patch(ci::Color::clear(), {0, 0, 4, 4}), {0, 0, 0, 1}},
        {"half red, half transparent", patch({1, 0, 0, 1}, {0, 0, 2, 4}), {1, 0, 0, 1}},
        {"faint grey", patch({0.5, 0.5, 0.5, 0.01}, {0, 0, 4, 4}), {0.5f, 0.5f, 0.5f, 1}},
        {"half red, half faint blue",
         patch({1, 0, 0, 1}, {0, 0, 2, 4}).compositedOver(patch({0, 0, 1, 0.1}, {2, 0, 2, 4})),
         {0.5f, 0, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qic::PixelRGBA32 p = qic::averageColor(c.image, {0, 0, 4, 4});
        EXPECT_NEAR(p.redComponent, c.expected[0], 1e-5);
        EXPECT_NEAR(p.greenComponent, c.expected[1], 1e-5);
        EXPECT_NEAR(p.blueComponent, c.expected[2], 1e-5);
        EXPECT_EQ(p.alphaComponent, c.expected[3]);
    }
    // Only the rectangle counts.
    EXPECT_EQ(qic::averageColor(patch({1, 0, 0, 1}, {0, 0, 2, 4}), {2, 0, 2, 4}).redComponent, 0);
    // A rectangle with no area and one without bounds both leave no finite set of pixels to
    // average, so they are refused before any result is returned.
    for (const cg::Rect& r : {cg::Rect{0, 0, 0, 4}, cg::Rect::null(), cg::Rect::infinite()}) {
        expectParameterError([&] { (void)qic::averageColor(ci::Image::white(), r); });
    }
}

// Over many tiles and a rectangle off their grid, each pixel counts once: the mean is the
// plain one of the pixels inside, their colours unpremultiplied, the transparent ones left out.
TEST(AverageColor, OverManyTilesIsThePlainMeanOfThePixelsInside) {
    constexpr std::int64_t w = 611, h = 389;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> pixels(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // About one pixel in five is made fully transparent, so that leaving such pixels out
        // changes the mean and the test can notice it.
        const float a = random() % 5 == 0 ? 0.0f : unit(random);
        for (std::size_t c = 0; c < 3; ++c) {
            // Colours are stored premultiplied, which is why the reference loop below divides them
            // by alpha again.
            pixels[i + c] = unit(random) * a;
        }
        pixels[i + 3] = a;
    }
    const ci::Image image = qic::test::floatImage(w, h, pixels);
    for (const cg::Rect& r : {cg::Rect{0, 0, w, h}, cg::Rect{7, 5, 530, 371}, cg::Rect{300, 200, 1, 1}}) {
        double sum[3] = {0, 0, 0};
        double count = 0;
        for (auto y = static_cast<std::int64_t>(r.minY()); y < static_cast<std::int64_t>(r.maxY()); ++y) {
            for (auto x = static_cast<std::int64_t>(r.minX()); x < static_cast<std::int64_t>(r.maxX()); ++x) {
                const float* p = &pixels[static_cast<std::size_t>((y * w + x) * 4)];
                // This test keeps the transparent pixels out of both the sum and the count, and
                // also keeps the division below from dividing by zero.
                if (p[3] > 0) {
                    for (std::size_t c = 0; c < 3; ++c) {
                        sum[c] += p[c] / p[3];
                    }
                    ++count;
                }
            }
        }
        const qic::PixelRGBA32 got = qic::averageColor(image, r);
        // Guards the divisions that follow: the one-pixel rectangle would leave a count of 0 if
        // its pixel were transparent.
        ASSERT_GT(count, 0);
        EXPECT_NEAR(got.redComponent, sum[0] / count, 1e-5) << r.minX() << ", " << r.width();
        EXPECT_NEAR(got.greenComponent, sum[1] / count, 1e-5) << r.minX() << ", " << r.width();
        EXPECT_NEAR(got.blueComponent, sum[2] / count, 1e-5) << r.minX() << ", " << r.width();
        EXPECT_EQ(got.alphaComponent, 1);
    }
}

TEST(AreaHistogram, TransparentPixelsCountInAlphaOnly) {
    // Opaque black (2 × 2) and a nearly transparent white that rounds to alpha 0, inside a
    // 4 × 4 rectangle whose other 8 pixels the image does not cover.
    const ci::Image image =
        patch(ci::Color::black(), {0, 0, 2, 2}).compositedOver(patch({1, 1, 1, 0.001}, {2, 0, 2, 2}));
    const qic::Histogram h = qic::areaHistogram(image, {0, 0, 4, 4});
    // The 12 are the 8 uncovered pixels and the 4 faint ones, whose alpha 0.001 × 255 ≈ 0.26
    // rounds to level 0. Those 12 are absent from the colour channels, so each of these adds up to
    // 4 while alpha adds up to 16.
    EXPECT_EQ(h.alpha[0], 12u);
    EXPECT_EQ(h.alpha[255], 4u);
    for (const auto* channel : {&h.red, &h.green, &h.blue}) {
        EXPECT_EQ((*channel)[0], 4u); // the black pixels stay counted
        EXPECT_EQ((*channel)[255], 0u);
        EXPECT_EQ(sum(*channel), 4u);
    }
    EXPECT_EQ(sum(h.alpha), 16u);

    // Levels are rounded to the nearest of 0 to 255: 0.5 × 255 = 127.5 lands in level 128, not
    // 127.
    const qic::Histogram red = qic::areaHistogram(patch({1, 0.5, 0, 1}, {0, 0, 3, 3}), {0, 0, 3, 3});
    EXPECT_EQ(red.red[255], 9u);
    EXPECT_EQ(red.green[128], 9u);
    EXPECT_EQ(red.blue[0], 9u);
    for (const cg::Rect& r : {cg::Rect{0, 0, 4, 0}, cg::Rect::infinite()}) {
        expectParameterError([&] { (void)qic::areaHistogram(image, r); });
    }
}

// With the largest side lowered to 64, a region 65 wide is one too many and is reported as
// memoryError, not parameterError. A region exactly 64 wide still works and counts all its 64
// white pixels at level 255.
TEST(AreaHistogram, RegionBeyondTheSurfaceMaximumIsAMemoryError) {
    ci::Surface::setPropertyMaximumForTesting(64);
    try {
        (void)qic::areaHistogram(ci::Image::white(), {0, 0, 65, 1});
        ADD_FAILURE() << "no error";
    } catch (const qic::ImageCoreError& e) {
        EXPECT_EQ(e.code(), qic::ImageCoreErrorCode::memoryError);
    }
    EXPECT_EQ(qic::areaHistogram(ci::Image::white(), {0, 0, 64, 1}).red[255], 64u);
    // Lifts the limit again; tests that run later in the same process would otherwise meet
    // surfaces of at most 64 a side.
    ci::Surface::setPropertyMaximumForTesting(std::nullopt);
}

// Pins the built-in sample histogram. Each channel, alpha included, adds up to the same 220,480
// pixels, as it must when every pixel is opaque, and all the alpha sits in level 255.
TEST(Histogram, DemoTotalsAndPeaks) {
    const qic::Histogram& demo = qic::Histogram::demo();
    EXPECT_EQ(demo.alpha[255], 220'480u);
    EXPECT_EQ(sum(demo.alpha), 220'480u);
    struct Peak {
        const std::vector<std::uint64_t>* channel;
        std::size_t level;
        std::uint64_t count;
        std::uint64_t top16;
    };
    for (const Peak& p :
         {Peak{&demo.red, 189, 3'057, 23}, Peak{&demo.green, 131, 2'639, 0}, Peak{&demo.blue, 125, 2'453, 0}}) {
        const auto& c = *p.channel;
        EXPECT_EQ(sum(c), 220'480u);
        EXPECT_EQ(static_cast<std::size_t>(std::max_element(c.begin(), c.end()) - c.begin()), p.level);
        // The peak's count must occur once only; max_element returns the first of equal maxima, so
        // a tie could hide behind the right level.
        EXPECT_EQ(std::count(c.begin(), c.end(), p.count), 1);
        EXPECT_EQ(c[p.level], p.count);
        // Adds up levels 240 to 255, the brightest sixteen, where only red has any pixels.
        EXPECT_EQ(std::accumulate(c.begin() + 240, c.end(), std::uint64_t(0)), p.top16);
    }
    EXPECT_EQ(demo.red[255], 19u);
    // The same address on a second call shows that demo() hands out one shared object, so a
    // reference to it can be kept.
    EXPECT_EQ(&qic::Histogram::demo(), &demo);
}

// Lengths one below and one above 256 are tried, in the second channel alone, so one wrong channel
// among good ones is enough to stop the process. The death message must contain "256 levels".
TEST(HistogramDeathTest, NeedsTwoHundredFiftySixLevels) {
    const std::vector<std::uint64_t> ok(256, 0);
    EXPECT_EQ(qic::Histogram(ok, ok, ok, ok), qic::Histogram(ok, ok, ok, ok));
    for (const std::size_t n : {255u, 257u}) {
        EXPECT_DEATH((void)qic::Histogram(ok, std::vector<std::uint64_t>(n, 0), ok, ok), "256 levels");
    }
}

TEST(Equalized, SpreadsColourAndKeepsAlpha) {
    // Four pixels, red levels 0, 0.25, 0.5 and 1; green all 0.5; the last one half opaque.
    const ci::Image image =
        qic::test::floatImage(4, 1, {0, 0.5f, 0, 1, 0.25f, 0.5f, 0, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0, 0.5f});
    const ci::Image result = qic::equalized(image, 256);
    EXPECT_EQ(result.extent(), image.extent());
    const auto p = render(result, {0, 0, 4, 1});
    // A level becomes the share of pixels at or below it: red 0 has 1 of 4 pixels, so 0.25, and
    // red 0.5 has 3 of 4, so 0.75. Green is the same everywhere, so 4 of 4 pixels are at or below
    // it and it becomes 1.
    const float expectedRed[4] = {0.25f, 0.5f, 0.75f, 1};
    for (int x = 0; x < 4; ++x) {
        EXPECT_FLOAT_EQ(p.at(x, 0)[0], expectedRed[x]);
        EXPECT_FLOAT_EQ(p.at(x, 0)[1], 1);
    }
    EXPECT_FLOAT_EQ(p.at(0, 0)[3], 1);
    EXPECT_FLOAT_EQ(p.at(3, 0)[3], 0.5f);
    // An image without pixels and one without a finite extent cannot be counted, and both fail
    // when equalized is called, before any render.
    expectParameterError([] { (void)qic::equalized(ci::Image::empty(), 256); });
    expectParameterError([] { (void)qic::equalized(ci::Image::white(), 256); });
}

// Through the image graph, equalisation is the serial form of the pixels bit for bit, on one
// thread or many, in small tiles, at 8 and 16 bits' bucket counts, over an extent that does
// not start on a tile's corner, for a rectangle that is only part of the extent (the counts
// are still the whole extent's), from a cached source (read in place where a tile lies in one
// cached tile), and again once its source has changed.
TEST(Equalized, IsTheSerialFormBitForBitOnAnyThreadsAndAfterAChange) {
    // Odd sides leave partial tiles at the edges: with tiles of 64, 613 × 419 needs at least 10
    // columns and 7 rows.
    constexpr std::int64_t w = 613, h = 419;
    auto source = ci::Surface::make(w, h, ci::kPixelFormatRGBAf);
    const auto fill = [&](unsigned seed) {
        std::mt19937 random(seed);
        // The range goes past 0 and 1 on both sides, so values outside the buckets' range are
        // compared as well.
        std::uniform_real_distribution<float> value(-0.1f, 1.1f);
        ci::SurfaceLock lock(*source, ci::LockOptions::readWrite);
        for (std::int64_t y = 0; y < h; ++y) {
            // Rows are found through bytesPerRow, since a surface may pad its rows beyond the w ×
            // 16 bytes the pixels take.
            auto* row =
                reinterpret_cast<float*>(static_cast<std::byte*>(source->baseAddress()) + y * source->bytesPerRow());
            for (std::int64_t x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    row[4 * x + c] = value(random);
                }
                row[4 * x + 3] = 1;
            }
        }
    };
    // Rows from the top, as the surface holds them.
    const auto serial = [&](std::int64_t buckets) {
        std::vector<float> out(static_cast<std::size_t>(w * h * 4));
        ci::SurfaceLock lock(*source, ci::LockOptions::readOnly);
        EXPECT_TRUE(
            ci::equalizeRGBAf(source->baseAddress(), source->bytesPerRow(), out.data(), w * 16, w, h, buckets, 1));
        return out;
    };
    struct Case {
        int threads;
        std::int64_t buckets;
        cg::Point origin;
        cg::Rect part; // relative to the origin
        bool cached;
    };
    const Case cases[] = {
        {1, 256, {0, 0}, {0, 0, w, h}, false},        {4, 256, {0, 0}, {0, 0, w, h}, false},
        {2, 65536, {-37, 21}, {0, 0, w, h}, false},   {0, 256, {300, -5}, {0, 0, w, h}, false},
        {4, 256, {0, 0}, {100, 57, 200, 150}, false}, {4, 256, {0, 0}, {0, 0, w, h}, true},
        {2, 65536, {-37, 21}, {0, 0, w, h}, true},    {1, 256, {300, -5}, {100, 57, 200, 150}, true},
    };
    for (const Case& c : cases) {
        ci::ContextOptions options;
        options.maximumThreads = c.threads;
        options.tileSize = 64;
        const ci::Context context(options);
        const ci::Image placed = ci::Image::fromSurface(source).offset(c.origin.x, c.origin.y);
        // Built once, before the loop over the seeds. The second pass renders the same image
        // object after the surface has been refilled, so counts or cached tiles kept from the
        // first seed would show up as a mismatch.
        const ci::Image equalized = qic::equalized(c.cached ? placed.insertingIntermediate() : placed, c.buckets);
        const auto px = static_cast<std::int64_t>(c.part.origin.x), py = static_cast<std::int64_t>(c.part.origin.y);
        const auto pw = static_cast<std::int64_t>(c.part.size.width),
                   ph = static_cast<std::int64_t>(c.part.size.height);
        for (const unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(testing::Message()
                         << c.threads << " threads, " << c.buckets << " buckets, cached " << c.cached << ", origin "
                         << c.origin.x << " " << c.origin.y << ", part " << px << " " << py << ", seed " << seed);
            fill(seed);
            const std::vector<float> expected = serial(c.buckets);
            // Filled with -3, which equalisation cannot produce, so a pixel the render leaves
            // unwritten fails the comparison.
            std::vector<float> out(static_cast<std::size_t>(pw * ph * 4), -3);
            context.render(equalized, c.part.offsetBy(c.origin.x, c.origin.y),
                           ci::RenderDestination::memory(out.data(), pw, ph, pw * 16, ci::Format::RGBAf));
            // The part's top row is the surface's row h − (py + ph).
            for (std::int64_t y = 0; y < ph; ++y) {
                // For the part that starts at row 57 and is 150 high, y = 0 reads surface row 419
                // - 57 - 150 = 212 and y = 149 reads row 361. Image rows count up from the bottom
                // while the surface holds them from the top.
                ASSERT_EQ(std::memcmp(&out[static_cast<std::size_t>(y * pw * 4)],
                                      &expected[static_cast<std::size_t>(((h - py - ph + y) * w + px) * 4)],
                                      static_cast<std::size_t>(pw) * 16),
                          0)
                    << "row " << y;
            }
        }
    }
}

// Equalized by luminosity in one step gives, to the bit, the steps it stands for: the
// equalisation of the unpremultiplied image, premultiplied, blended by luminosity over the image
// and put atop it. On rows of opaque pixels and on premultiplied pixels of every alpha (clear,
// partial, opaque, a hair outside the range), from 8-bit bitmaps of each component order and a
// float surface, at both bucket counts, on one thread or many, placed off the tiles' grid,
// rendered in part, through the whole-region step too, and with the counts taken at once from
// the levels where they lie.
TEST(Equalized, ByLuminosityIsItsStepsBitForBit) {
    constexpr std::int64_t w = 613, h = 419;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> pixels(static_cast<std::size_t>(w * h * 4));
    std::vector<std::uint8_t> levels(pixels.size());
    const float alphas[] = {0, 1, 1, 1, 0.5f, 0.25f, 1.0000001f, -0.01f};
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // The lower half's rows opaque throughout: a row of opaque pixels is read as it is.
        const bool opaqueRow = i / 4 / static_cast<std::size_t>(w) < static_cast<std::size_t>(h / 2);
        // Outside the opaque rows, a third of the pixels get any alpha and the rest one from the
        // table, where 1 stands three times so that opaque and other pixels mix within one row.
        const float a = opaqueRow ? 1 : (random() % 3 == 0 ? unit(random) : alphas[random() % std::size(alphas)]);
        for (std::size_t c = 0; c < 3; ++c) {
            // The unpremultiplied colour runs from -0.1 to 1.1 before it is multiplied by alpha,
            // so colours outside the range are covered too.
            pixels[i + c] = (unit(random) * 1.2f - 0.1f) * a;
        }
        pixels[i + 3] = a;
        const int alphaLevel = !opaqueRow && random() % 4 == 0 ? static_cast<int>(random() % 256) : 255;
        for (std::size_t c = 0; c < 3; ++c) {
            // A colour level never exceeds its alpha level, as premultiplied pixels require. The +
            // 1 makes alpha itself reachable and avoids a modulo by zero when alpha is 0.
            levels[i + c] = static_cast<std::uint8_t>(random() % static_cast<unsigned>(alphaLevel + 1));
        }
        levels[i + 3] = static_cast<std::uint8_t>(alphaLevel);
    }
    const ci::Image floats = qic::test::floatImage(w, h, pixels);
    // Writes the same pixels in the asked component order: r, g, b, a becomes b, g, r, a for BGRA8
    // and a, r, g, b for ARGB8. The images should then be equal, so the results may not depend on
    // the layout.
    const auto levelsIn = [&](ci::Format order) {
        std::vector<std::uint8_t> ordered(levels.size());
        for (std::size_t i = 0; i < levels.size(); i += 4) {
            const std::uint8_t r = levels[i], g = levels[i + 1], b = levels[i + 2], a = levels[i + 3];
            const std::array<std::uint8_t, 4> p = order == ci::Format::BGRA8   ? std::array{b, g, r, a}
                                                  : order == ci::Format::ARGB8 ? std::array{a, r, g, b}
                                                                               : std::array{r, g, b, a};
            std::copy(p.begin(), p.end(), ordered.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return ci::Image::fromBitmap(std::as_bytes(std::span(ordered)), w * 4, w, h, order);
    };
    const ci::Image bytes = levelsIn(ci::Format::RGBA8);
    // The process step alone, as a render takes it where the table's form does not hold.
    auto whole = std::make_shared<ci::ProcessorKernel>(*qic::equalizeByLuminosityImageProcessorKernelF());
    whole->learn = nullptr;
    struct Case {
        int threads;
        std::int64_t buckets;
        cg::Point origin;
        cg::Rect part; // relative to the origin
    };
    const Case cases[] = {
        {1, 256, {0, 0}, {0, 0, w, h}},
        {4, 256, {-37, 21}, {0, 0, w, h}},
        {2, 65536, {300, -5}, {0, 0, w, h}},
        {4, 256, {0, 0}, {100, 57, 200, 150}},
    };
    for (const Case& c : cases) {
        ci::ContextOptions options;
        options.maximumThreads = c.threads;
        options.tileSize = 64;
        const ci::Context context(options);
        for (const auto& [image, kind] : {std::pair{floats, "floats"}, std::pair{bytes, "levels"},
                                          std::pair{levelsIn(ci::Format::ARGB8), "ARGB levels"},
                                          std::pair{levelsIn(ci::Format::BGRA8), "BGRA levels"}}) {
            const ci::Image placed = image.offset(c.origin.x, c.origin.y);
            const cg::Rect extent = placed.extent();
            // The reference, read from the inside out. Unpremultiplying comes first so that the
            // counts see the colours themselves and not colours darkened by alpha; premultiplying
            // afterwards restores the form the blend works on. Putting the result atop the image
            // keeps the image's own alpha.
            const ci::Image steps =
                qic::compositedAtop(qic::blended(qic::equalized(placed.unpremultiplied(), c.buckets).premultiplied(),
                                                 placed, qic::BlendMode::luminosity, 1),
                                    placed);
            const ci::Image inOne = qic::equalizedByLuminosity(placed, c.buckets);
            const ci::Image countedNow = qic::equalizedByLuminosityNow(placed, c.buckets);
            // The extent argument is the whole placed image, even when only a part is rendered
            // below, because the counts have to cover pixels outside the part.
            const ci::Image wholeAtOnce = ci::ProcessorKernel::apply(
                whole, extent, {placed},
                {{std::string(qic::extentArgument), extent}, {std::string(qic::bucketCountArgument), c.buckets}});
            const cg::Rect part = c.part.offsetBy(c.origin.x, c.origin.y);
            const auto pw = static_cast<std::int64_t>(part.size.width),
                       ph = static_cast<std::int64_t>(part.size.height);
            // Renders the reference and the candidates alike, with the same context, rectangle and
            // tile size, so a difference can come only from the images themselves.
            const auto rendered = [&](const ci::Image& i) {
                std::vector<float> out(static_cast<std::size_t>(pw * ph * 4), -3);
                context.render(i, part, ci::RenderDestination::memory(out.data(), pw, ph, pw * 16, ci::Format::RGBAf));
                return out;
            };
            SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.buckets << " buckets, origin "
                                            << c.origin.x << " " << c.origin.y << ", " << kind);
            const std::vector<float> expected = rendered(steps);
            for (const auto& [candidate, form] :
                 {std::pair{inOne, "in one step"}, std::pair{wholeAtOnce, "the whole region at once"},
                  std::pair{countedNow, "counted at once"}}) {
                const std::vector<float> out = rendered(candidate);
                ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0) << form;
            }
        }
    }
}

TEST(Dithered, ErrorDiffusionByMethod) {
    // One row of 0.3: the sixteenths of error carried right decide which pixel turns white.
    struct Case {
        qic::DitheringMethod method;
        std::vector<float> expected;
    };
    // Floyd–Steinberg passes 7/16 of the error to the right: 0.3, then 0.431, 0.489 and 0.514, and
    // the fourth pixel reaches 0.5 and turns white. Atkinson passes only 1/8 to each of the next
    // two pixels, so the values climb to 0.338, 0.380 and 0.390 and stay black.
    for (const Case& c : {Case{qic::DitheringMethod::floydSteinberg, {0, 0, 0, 1}},
                          Case{qic::DitheringMethod::atkinson, {0, 0, 0, 0}}}) {
        std::vector<float> row(4, 0.3f);
        qic::ditherInPlace(row.data(), 4, 1, 4, c.method);
        EXPECT_EQ(row, c.expected);
    }
    // Floyd–Steinberg sends 5/16 straight down; Atkinson 1/8 down and 1/8 two rows down.
    std::vector<float> column = {0.75f, 0.4f, 0.41f};
    // 0.75 turns white with error -0.25, which takes 0.078 from the next pixel: 0.322, black. Its
    // error adds 0.101 to 0.41, and 0.511 turns white.
    qic::ditherInPlace(column.data(), 1, 3, 1, qic::DitheringMethod::floydSteinberg);
    EXPECT_EQ(column, (std::vector<float>{1, 0, 1}));
    column = {0.25f, 0.47f, 0.47f};
    // 0.25 turns black and adds 0.031 to both pixels below. The second, at 0.501, turns white with
    // error -0.499 and takes 0.062 from the third, which ends at 0.439, black.
    qic::ditherInPlace(column.data(), 1, 3, 1, qic::DitheringMethod::atkinson);
    EXPECT_EQ(column, (std::vector<float>{0, 1, 0}));
}

TEST(Dithered, UniformGreyAndTwoLevelImages) {
    for (const auto method : {qic::DitheringMethod::floydSteinberg, qic::DitheringMethod::atkinson}) {
        const ci::Image grey = patch({0.5, 0.5, 0.5, 1}, {0, 0, 32, 16});
        const ci::Image result = qic::dithered(grey, method);
        EXPECT_EQ(result.extent(), grey.extent());
        const auto p = render(result, {0, 0, 32, 16});
        double total = 0;
        for (std::size_t i = 0; i < p.data.size(); i += 4) {
            ASSERT_TRUE(p.data[i] == 0 || p.data[i] == 1);
            EXPECT_EQ(p.data[i + 1], p.data[i]);
            EXPECT_EQ(p.data[i + 3], 1);
            total += p.data[i];
        }
        // Diffusing the error keeps the mean brightness: of 512 pixels, 231 to 281 may be white.
        EXPECT_NEAR(total / (32 * 16), 0.5, 0.05);
        EXPECT_EQ(p.red(0, 15), 1); // the first pixel of the scan: v ≥ 0.5 turns white
        // The result does not depend on the rectangle rendered.
        EXPECT_EQ(render(result, {8, 4, 8, 8}).red(8, 4), p.red(8, 4));

        std::vector<float> twoLevel;
        for (int i = 0; i < 64; ++i) {
            // White falls on the pixels whose index is a multiple of 3, since 7 and 3 share no
            // factor.
            const float v = (i * 7) % 3 == 0 ? 1.0f : 0.0f;
            twoLevel.insert(twoLevel.end(), {v, v, v, 1});
        }
        const ci::Image bw = qic::test::floatImage(8, 8, twoLevel);
        // Pixels that are already 0 or 1 leave no error to pass on, so dithering must return them
        // unchanged.
        EXPECT_EQ(render(qic::dithered(bw, method), {0, 0, 8, 8}).data, render(bw, {0, 0, 8, 8}).data);
    }
    expectParameterError([] { (void)qic::dithered(ci::Image::white(), qic::DitheringMethod::atkinson); });
}

} // namespace

namespace {

// Wrong or absent arguments are not noticed by apply, which only builds the image; the error comes
// when the kernel runs. For this reason only the render is inside expectParameterError.
TEST(ProcessorKernels, BadArgumentsFailTheRender) {
    const ci::Image input = patch({0.5, 0.5, 0.5, 1}, {0, 0, 4, 4});
    struct Case {
        const char* name;
        std::shared_ptr<const ci::ProcessorKernel> kernel;
        ci::Parameters arguments;
    };
    const Case cases[] = {
        {"bucket count of another type",
         qic::equalizeImageProcessorKernelF(),
         {{"extent", cg::Rect{0, 0, 4, 4}}, {"bucketCount", std::string("256")}}},
        {"no bucket count", qic::equalizeImageProcessorKernelF(), {{"extent", cg::Rect{0, 0, 4, 4}}}},
        {"no method", qic::ditherImageProcesorKernel(), {}},
        {"method of another type", qic::ditherImageProcesorKernel(), {{"method", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ci::Image image = ci::ProcessorKernel::apply(c.kernel, {0, 0, 4, 4}, {input}, c.arguments);
        expectParameterError([&] { (void)render(image, {0, 0, 4, 4}); });
    }
}

// A missing extent ends the process instead of throwing, unlike the arguments in the test above,
// so a caller cannot catch it.
TEST(ProcessorKernelsDeathTest, MissingExtentIsFatal) {
    const ci::Image input = patch({0.5, 0.5, 0.5, 1}, {0, 0, 4, 4});
    const ci::Image average =
        ci::ProcessorKernel::apply(qic::averageColorImageProcessorKernel(), {0, 0, 1, 1}, {input}, {});
    EXPECT_DEATH((void)render(average, {0, 0, 1, 1}), "Fatal error");
}

} // namespace
