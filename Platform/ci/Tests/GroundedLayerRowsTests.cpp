/*
 * Checks that a compositing graph of stored squares over a layer over a one-colour ground, worked
 * out row by row in a single pass, gives byte for byte what pulling its nodes one at a time gives.
 * Seeded random levels fill the surfaces, a small description of a page is turned into an image,
 * and that image is rendered to packed bottom-up bytes by up to three routes: node by node, in one
 * pass, and through a context. One test takes graphs the matcher must accept and compares the
 * routes. The other takes graphs that differ from the pattern and expects the matcher to decline
 * them while the context still renders them correctly.
 */
#include "Platform/ci/Node_p.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Format.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/Surface.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using ci::Format;
using ci::Image;
using ci::detail::IRect;

// Levels from a generator: a quarter of the pixels clear, an eighth opaque white, the rest any
// levels at all (colour above alpha too: nothing holds stored levels to premultiplied order).
std::shared_ptr<ci::Surface> levelsSurface(std::int64_t w, std::int64_t h, Format format, std::uint32_t seed) {
    auto surface = ci::Surface::make(w, h, format);
    // Declared before the base address is read and kept to the end of the function, so the lock
    // spans every write made through that pointer.
    const ci::SurfaceLock lock(*surface, ci::LockOptions::readWrite);
    auto* base = static_cast<std::uint8_t*>(surface->baseAddress());
    const bool wide = format == Format::RGBA16;
    const std::uint32_t top = wide ? 65535 : 255;
    std::mt19937 generator(seed);
    for (std::int64_t y = 0; y < h; ++y) {
        // Rows are stepped by the surface's own stride, which need not equal the width times the
        // pixel size.
        std::uint8_t* row = base + static_cast<std::size_t>(y) * surface->bytesPerRow();
        for (std::int64_t x = 0; x < w; ++x) {
            // The kind is drawn once for a pixel and the level once for each component, so clear
            // and white hold for whole pixels. A fixed seed gives the same sequence on every
            // platform, so a failing case can be repeated.
            const std::uint32_t kind = generator() % 8;
            for (std::int64_t c = 0; c < 4; ++c) {
                const std::uint32_t level = kind < 2 ? 0 : kind == 2 ? top : generator() % (top + 1);
                if (wide) {
                    const auto v = static_cast<std::uint16_t>(level);
                    // A 16-bit pixel is 8 bytes with 2 for each component: pixel 3, component 2
                    // lands at byte 8 * 3 + 2 * 2 = 28.
                    std::memcpy(row + 8 * x + 2 * c, &v, 2);
                } else {
                    // This branch lays out four bytes to a pixel, so the format must be RGBA16 or
                    // one with four 8-bit components. Bytes go by position, not by channel, which
                    // suits any component order.
                    row[4 * x + c] = static_cast<std::uint8_t>(level);
                }
            }
        }
    }
    return surface;
}

// A surface's image placed with its corner at (x, y), as an accumulator's square is.
Image squareAt(const std::shared_ptr<ci::Surface>& surface, double x, double y) {
    return Image::fromSurface(surface).offset(x, y);
}

// The squares joined two by two, each over nothing first, as an accumulator joins them.
Image joinedTwoByTwo(const std::vector<Image>& squares, std::size_t from, std::size_t to) {
    // The range is half open and must hold at least one square, because an empty one would split
    // into itself without end; recipeOf tests for that before calling.
    if (to - from == 1) {
        return squares[from].compositedOver(Image::empty());
    }
    // Six squares split into 0-2 and 3-5, and 0-2 again into 0 and 1-2. The lower indices go on
    // top at each join, so an earlier square covers a later one.
    const std::size_t middle = (from + to) / 2;
    return joinedTwoByTwo(squares, from, middle).compositedOver(joinedTwoByTwo(squares, middle, to));
}

// The same two bounds serve all four components, alpha included.
Image clampedTo(const Image& image, double low, double high) {
    return image.applyingFilter("CIColorClamp",
                                {{std::string(ci::kInputMinComponentsKey), ci::Vector{low, low, low, low}},
                                 {std::string(ci::kInputMaxComponentsKey), ci::Vector{high, high, high, high}}});
}

// What a page's recipe makes of a layer and a stroke's squares over its ground.
struct Picture {
    Image layer;
    std::vector<Image> squares;
    Image ground;
    double low = 0, high = 1; // the clamp
    bool onClear = true;      // composited on clear at the end
};

Image recipeOf(const Picture& p) {
    // With no squares the layer itself stands in for the stroke, with no extra compositing node
    // above it.
    const Image stroke =
        p.squares.empty() ? p.layer : joinedTwoByTwo(p.squares, 0, p.squares.size()).compositedOver(p.layer);
    // The clamp sits above the ground, so it bounds the finished mix of stroke, layer and paper
    // and not the parts.
    Image page = clampedTo(stroke.compositedOver(p.ground), p.low, p.high);
    if (p.onClear) {
        page = page.compositedOver(Image::clear());
    }
    return page.pinningSurfaces();
}

std::size_t bytesOf(Format format) { return ci::bytesPerPixel(format); }

// The rectangle's pixels stored at the format, image rows bottom-up.
using Stored = std::vector<std::uint8_t>;

// The general path: the root pulled node by node, then stored.
Stored pulled(const Image& image, const IRect& rect, Format format) {
    // The reference the other routes are held to; it never consults GroundedLayerRows.
    ci::detail::RenderState state;
    state.pinSurfaces(*image.node());
    const ci::detail::Scratch tile(rect);
    image.node()->pull(tile.buffer(), state);
    Stored out(static_cast<std::size_t>(rect.area()) * bytesOf(format));
    for (std::int64_t y = rect.y; y < rect.maxY(); ++y) {
        // Buffer rows are addressed by image y, which may be negative, while the output starts at
        // 0 and has no padding. For the rectangle at y -5 and 40 wide, row -4 starts at pixel 40.
        ci::storeRow(format, tile.buffer().row(y).data(),
                     out.data() + static_cast<std::size_t>((y - rect.y) * rect.w) * bytesOf(format),
                     static_cast<std::size_t>(rect.w));
    }
    return out;
}

// The rows worked out in one pass, then stored.
Stored inOnePass(const ci::detail::GroundedLayerRows& rows, const Image& image, const IRect& rect, Format format) {
    ci::detail::RenderState state;
    state.pinSurfaces(*image.node());
    // The filler is not zero, so a row that is never handed over shows up as a difference even
    // where the right answer is clear.
    Stored out(static_cast<std::size_t>(rect.area()) * bytesOf(format), 0xA5);
    // Each call must bring one row of the full width. Its place in the output comes from the row's
    // own y, so the order in which rows arrive does not matter.
    rows.render(rect, state, [&](const ci::detail::Buffer& row) {
        EXPECT_EQ(row.rect.h, 1);
        EXPECT_EQ(row.rect.x, rect.x);
        EXPECT_EQ(row.rect.w, rect.w);
        ci::storeRow(format, row.row(row.rect.y).data(),
                     out.data() + static_cast<std::size_t>((row.rect.y - rect.y) * rect.w) * bytesOf(format),
                     static_cast<std::size_t>(rect.w));
    });
    return out;
}

// Through a context, as the page's cache renders (rows come back bottom-up).
Stored renderedThroughContext(const Image& image, const IRect& rect, Format format,
                              ci::RenderStatistics* statistics = nullptr) {
    // One context is made at the first call and shared by all later ones.
    static const ci::Context context;
    const std::size_t rowBytes = static_cast<std::size_t>(rect.w) * bytesOf(format);
    Stored memory(rowBytes * static_cast<std::size_t>(rect.h), 0x5A);
    // Bottom-up memory puts the lowest image y first, the same layout as the other two routes, so
    // the vectors compare directly. Passing statistics asks for counts per node, which changes the
    // route the render takes.
    context.render(image, rect.toRect(),
                   ci::RenderDestination::memoryBottomUp(memory.data(), rect.w, rect.h, rowBytes, format), {},
                   statistics);
    return memory;
}

// The picture is a function, so its surfaces are built only when a test reaches the case, inside
// that case's trace.
struct PictureCase {
    std::string name;
    std::function<Picture()> picture;
};

// A 16-bit layer of 300 x 200 with squares of 64 px (and a smaller one) over part of it.
Picture strokeOver(Image ground, Format leaves = Format::RGBA16) {
    Picture p;
    p.layer = Image::fromSurface(levelsSurface(300, 200, leaves, 1));
    // The squares share edges but never overlap, since an overlap takes the graph out of the
    // pattern. The fifth spans x 256 to 320 and y 150 to 214, past two edges of the 300 x 200
    // page.
    for (const auto& [x, y, side] : std::vector<std::array<int, 3>>{
             {0, 0, 64}, {64, 0, 64}, {128, 64, 64}, {192, 64, 64}, {256, 150, 64}, {20, 130, 40}}) {
        // The seeds come out as 0, 64, 576, 640, 1306 and 930, all different and none equal to the
        // layer's 1, so a mix-up between surfaces changes the bytes.
        p.squares.push_back(squareAt(levelsSurface(side, side, leaves, static_cast<std::uint32_t>(x + 7 * y)), x, y));
    }
    p.ground = std::move(ground);
    return p;
}

Image paper(double r, double g, double b, double a) { return Image::constant({r, g, b, a}).cropped({0, 0, 300, 200}); }

// A case belongs here only if the matcher accepts its graph, as the test asserts a match before it
// compares anything.
const std::vector<PictureCase>& patternCases() {
    static const std::vector<PictureCase> cases{
        {"a stroke over its layer over an opaque paper", [] { return strokeOver(paper(0.9, 0.85, 0.7, 1)); }},
        {"a translucent paper", [] { return strokeOver(paper(0.1, 0.4, 0.2, 0.5)); }},
        {"a clear paper", [] { return strokeOver(paper(0, 0, 0, 0)); }},
        {"no paper", [] { return strokeOver(Image::empty()); }},
        {"a paper past 1 and below 0, clamped to [0, 1]", [] { return strokeOver(paper(1.5, -0.25, 0.5, 1)); }},
        {"a paper past 1 and below 0 kept by a wider clamp",
         [] {
             // The ground's 1.5, -0.25 and 3 all lie within -1 to 4, so this clamp leaves them
             // alone where the default 0 to 1 would cut them to 1, 0 and 1.
             Picture p = strokeOver(paper(1.5, -0.25, 3, 0.75));
             p.low = -1, p.high = 4;
             return p;
         }},
        {"not composited on clear",
         [] {
             // Ground and clamp repeat the case above, leaving the absent composite on clear as
             // the one difference.
             Picture p = strokeOver(paper(1.5, -0.25, 3, 0.75));
             p.low = -1, p.high = 4;
             p.onClear = false;
             return p;
         }},
        {"8-bit leaves", [] { return strokeOver(paper(0.9, 0.85, 0.7, 1), Format::RGBA8); }},
        {"8-bit leaves of another order", [] { return strokeOver(paper(0.3, 0.2, 0.1, 1), Format::BGRA8); }},
        {"a layer placed inside the page, the stroke beyond it",
         [] {
             Picture p = strokeOver(paper(0.9, 0.85, 0.7, 1));
             // The layer covers x 37 to 187 and y 21 to 111, so some squares cross its edge and
             // others lie wholly outside it, straight over the paper.
             p.layer = squareAt(levelsSurface(150, 90, Format::RGBA16, 9), 37, 21);
             return p;
         }},
        {"a layer alone", [] {
             Picture p = strokeOver(paper(0.9, 0.85, 0.7, 1));
             p.squares.clear();
             return p;
         }}};
    return cases;
}

// Whole tiles, partial ones, rows past the page, and a lone pixel.
const std::vector<IRect> kRects{
    {0, 0, 300, 200}, {13, 7, 37, 23}, {250, 140, 120, 90}, {-20, -5, 40, 30}, {65, 63, 1, 1}};
// Integer stores clamp to 0 to 1 and round, which can hide a small difference; the float format
// shows values out of range and the last bits.
const std::vector<Format> kStored{Format::RGBA16, Format::RGBA8, Format::RGBAf};

TEST(GroundedLayerRows, GivesTheGeneralPathsBits) {
    for (const PictureCase& c : patternCases()) {
        SCOPED_TRACE(c.name);
        const Image recipe = recipeOf(c.picture());
        const auto rows = ci::detail::GroundedLayerRows::of(*recipe.node());
        ASSERT_TRUE(rows.has_value());
        // The crop falls a few pixels inside the page on every side, so some rectangles run across
        // its edges and others stay within it.
        const Image cropped = recipe.cropped({5, 3, 280, 190});
        ASSERT_TRUE(ci::detail::GroundedLayerRows::of(*cropped.node()).has_value());
        for (const IRect& rect : kRects) {
            for (const Format format : kStored) {
                SCOPED_TRACE(testing::Message() << rect.x << "," << rect.y << " " << rect.w << "x" << rect.h
                                                << " stored as " << static_cast<int>(format));
                const Stored expected = pulled(recipe, rect, format);
                // The bytes must be equal, with no tolerance: the one-pass route has to reproduce
                // the general path's rounding too.
                EXPECT_EQ(inOnePass(*rows, recipe, rect, format), expected);
                // The render takes it, tiles and all.
                EXPECT_EQ(renderedThroughContext(recipe, rect, format), expected);
                EXPECT_EQ(renderedThroughContext(cropped, rect, format), pulled(cropped, rect, format));
            }
        }
    }
}

// The cases mostly start from a picture the matcher accepts and change one thing, so a match here
// means the matcher overlooked that change.
TEST(GroundedLayerRows, AnyOtherGraphTakesTheGeneralPath) {
    const auto ground = [] { return paper(0.9, 0.85, 0.7, 1); };
    const std::vector<PictureCase> cases{
        {"a mask over the stroke",
         [&] {
             Picture p = strokeOver(ground());
             const Image mask = Image::fromSurface(levelsSurface(64, 64, Format::RGBA8, 5));
             // Only one of the six squares is masked: a single unfitting leaf must be enough to
             // turn the whole graph down.
             p.squares[0] = p.squares[0].applyingFilter("CIBlendWithMask",
                                                        {{std::string(ci::kInputMaskImageKey), mask},
                                                         {std::string(ci::kInputBackgroundImageKey), Image::clear()}});
             return p;
         }},
        {"an effect on the layer",
         [&] {
             Picture p = strokeOver(ground());
             p.layer = p.layer.applyingGaussianBlur(2);
             return p;
         }},
        {"another blend mode",
         [&] {
             Picture p = strokeOver(ground());
             p.layer = p.squares[1].applyingFilter("CIMultiplyCompositing",
                                                   {{std::string(ci::kInputBackgroundImageKey), p.layer}});
             return p;
         }},
        {"a layer above the stroke",
         [&] {
             const Picture below = strokeOver(ground());
             Picture p = below;
             p.squares.clear();
             const Image above = squareAt(levelsSurface(120, 80, Format::RGBA16, 11), 30, 40);
             // The squares move into the layer and the list is cleared, so recipeOf adds no stroke
             // of its own and a stored surface ends up on top of the stroke.
             p.layer = above.compositedOver(
                 joinedTwoByTwo(below.squares, 0, below.squares.size()).compositedOver(below.layer));
             return p;
         }},
        {"squares that overlap",
         [&] {
             Picture p = strokeOver(ground());
             // The new square spans 32 to 96 both ways and so cuts into the first two. Being last
             // in the list, it lies beneath them.
             p.squares.push_back(squareAt(levelsSurface(64, 64, Format::RGBA16, 3), 32, 32));
             return p;
         }},
        {"a layer at half its opacity",
         [&] {
             Picture p = strokeOver(ground());
             p.layer = p.layer.applyingFilter("CIColorMatrix",
                                              {{std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 0.5}}});
             return p;
         }},
        {"float leaves",
         [&] {
             Picture p = strokeOver(ground());
             auto surface = ci::Surface::make(64, 64, Format::RGBAf);
             // At x 200 to 264 and y 0 to 64 it overlaps no other square, so its float format is
             // what sets this case apart.
             p.squares.push_back(squareAt(surface, 200, 0));
             return p;
         }},
        {"a ground that is not one colour",
         [&] { return strokeOver(Image::fromSurface(levelsSurface(300, 200, Format::RGBA16, 13))); }},
        // A clamp under the page's own changes stored colour above its alpha, which the levels
        // read past it would keep.
        {"a clamped layer",
         [&] {
             Picture p = strokeOver(ground());
             p.layer = clampedTo(p.layer.compositedOver(Image::empty()), 0, 1);
             return p;
         }},
        {"a clamped square", [&] {
             Picture p = strokeOver(ground());
             p.squares[0] = clampedTo(p.squares[0].compositedOver(Image::empty()), 0, 1);
             return p;
         }}};
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Image recipe = recipeOf(c.picture());
        EXPECT_FALSE(ci::detail::GroundedLayerRows::of(*recipe.node()).has_value());
        for (const Format format : kStored) {
            const IRect rect{13, 7, 137, 123};
            EXPECT_EQ(renderedThroughContext(recipe, rect, format), pulled(recipe, rect, format));
        }
    }
    // Counting pixels per node needs every node's pull, which gives the counts it always gave.
    const Image recipe = recipeOf(strokeOver(ground()));
    // This graph is one the matcher takes, so it is the statistics argument alone that calls for
    // the general path.
    ci::RenderStatistics counted;
    const IRect rect{0, 0, 300, 200};
    EXPECT_EQ(renderedThroughContext(recipe, rect, Format::RGBA16, &counted), pulled(recipe, rect, Format::RGBA16));
    // The clamp is evaluated once for each of the 300 * 200 = 60000 pixels.
    EXPECT_EQ(counted.pixelsOf("CIColorClamp"), rect.area());
    // The layer alone covers the page, and the squares' reads come on top of it, so the surfaces'
    // sum must exceed the page's area.
    EXPECT_GT(counted.pixelsOf("surface"), rect.area());
}

} // namespace
