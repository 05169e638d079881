/*
 * Draws into plain memory through a BitmapContext and checks the bytes that come out, for several
 * pixel layouts. A Canvas owns the memory, hands it to the context, and decodes single pixels back
 * to 0…1, so the tests can compare layouts without knowing their byte order. Shapes are checked by
 * coverage, colours by comparing with a Color converted on its own, and gradients at pixel centres
 * worked out by hand. The last tests look at Gradient and Image directly: which arguments they
 * refuse, and whether an image shares or copies its bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/cg/BitmapContext.hpp"
#include "Platform/cg/ColorTransform.hpp"

namespace {

using cg::BitmapContext;
using cg::Color;
using cg::ColorSpace;
using cg::Image;
using cg::Path;
using cg::PixelFormat;
using cg::Rect;

// One pixel layout to test. The same bits and bitmapInfo go to PixelFormat::make and to
// BitmapContext::make, so the decoder and the context agree on the bytes.
struct Layout {
    const char* label;
    int bitsPerComponent;
    std::uint32_t bitmapInfo;
    bool grey;
};

// Tests pick entries by position: 0 is the 8-bit ARGB reference, 1 the 16-bit RGBA, 2 the float
// RGBA and 3 the 8-bit grey. Append new layouts at the end, or those tests change their meaning.
const Layout layouts[] = {
    {"ARGB8", 8, 2, false}, {"RGBA16", 16, 0x1001, false}, {"RGBAf", 32, 0x2101, false},
    {"grey8", 8, 0, true},  {"grey16", 16, 0x1000, true},  {"greyf", 32, 0x2100, true},
    {"RGBA8", 8, 1, false}, {"BGRA8", 8, 0x2002, false},
};

// Caller-owned memory with 16-byte aligned rows and a context over it.
struct Canvas {
    std::size_t width;
    std::size_t height;
    PixelFormat format;
    std::size_t bytesPerRow;
    // The context draws straight into this buffer, so it must not be resized while the context
    // lives. Being declared before the context, it is destroyed after it.
    std::vector<std::byte> memory;
    std::unique_ptr<BitmapContext> context;

    // Members are initialised in declaration order, and each needs the one before: the format
    // gives the row length, the row length the buffer size. Five 4-byte pixels take 20 bytes,
    // rounded up to 32. The vector starts zeroed, so a canvas begins transparent, or black where
    // there is no alpha. The layout must be one PixelFormat::make accepts, as its result is
    // dereferenced unchecked.
    Canvas(const Layout& layout, std::size_t w, std::size_t h, ColorSpace space)
        : width(w), height(h),
          format(*PixelFormat::make(layout.bitsPerComponent, layout.bitsPerComponent * (layout.grey ? 1 : 4),
                                    layout.grey ? cg::ColorSpaceModel::monochrome : cg::ColorSpaceModel::rgb,
                                    layout.bitmapInfo)),
          bytesPerRow((w * static_cast<std::size_t>(format.bytesPerPixel()) + 15) / 16 * 16), memory(bytesPerRow * h) {
        // The result may be null for a refused combination; the first test asserts that it is not
        // for the layouts listed.
        context = BitmapContext::make(memory, w, h, layout.bitsPerComponent, bytesPerRow, space, layout.bitmapInfo);
    }
    Canvas(const Layout& layout, std::size_t w, std::size_t h)
        : Canvas(layout, w, h, layout.grey ? ColorSpace::deviceGray() : ColorSpace::deviceRGB()) {}

    // Channel c (memory order) of the pixel at (x, y), y from the bottom, as 0…1.
    [[nodiscard]] double channel(std::size_t x, std::size_t y, int c) const {
        // Memory starts with the top row, so y is flipped: with height 3, y = 0 reads row 2. Rows
        // are stepped by bytesPerRow, not by the pixel width, because of the alignment padding.
        const std::byte* p = memory.data() + (height - 1 - y) * bytesPerRow +
                             x * static_cast<std::size_t>(format.bytesPerPixel()) +
                             static_cast<std::size_t>(c * format.bytesPerComponent());
        switch (format.component) {
        case cg::ComponentType::uint8:
            return std::to_integer<int>(*p) / 255.0;
        case cg::ComponentType::uint16: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return v / 65535.0;
        }
        case cg::ComponentType::float32: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        }
        return 0;
    }

    // What a white fill covered: alpha, or the grey level on black.
    [[nodiscard]] double coverage(std::size_t x, std::size_t y) const {
        // Without alpha this is only a coverage if the paint was white and the canvas still black
        // beneath it; any other grey scales the result.
        return format.alphaIndex() >= 0 ? channel(x, y, format.alphaIndex()) : channel(x, y, 0);
    }

    // Red, green, blue, alpha whatever the memory order.
    [[nodiscard]] std::array<double, 4> rgba(std::size_t x, std::size_t y) const {
        // Grey layouts have no alpha to read, so they report 1. In all branches the colours are
        // returned as stored, that is still multiplied by alpha.
        if (format.colorChannels == 1) {
            const double g = channel(x, y, 0);
            return {g, g, g, 1};
        }
        const int a = format.alphaIndex();
        // This test comes before the one on alpha, and takes for granted that a reversed format
        // keeps its alpha last.
        if (format.reversed) { // B, G, R, A
            return {channel(x, y, 2), channel(x, y, 1), channel(x, y, 0), channel(x, y, 3)};
        }
        if (a == 0) {
            return {channel(x, y, 1), channel(x, y, 2), channel(x, y, 3), channel(x, y, 0)};
        }
        return {channel(x, y, 0), channel(x, y, 1), channel(x, y, 2), channel(x, y, 3)};
    }
};

// Full level in the model of the canvas, so that coverage() reads the same for grey and colour
// layouts.
Color white(const Canvas& canvas) {
    return canvas.format.colorChannels == 1 ? Color::gray(ColorSpace::deviceGray(), 1)
                                            : Color::rgb(ColorSpace::deviceRGB(), 1, 1, 1);
}

TEST(BitmapContext, MakesContextsForTheLayoutsAndRefusesTheRest) {
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.label);
        Canvas canvas(layout, 5, 3);
        ASSERT_NE(canvas.context, nullptr);
        EXPECT_EQ(canvas.context->bitmapInfo(), layout.bitmapInfo);
        EXPECT_EQ(canvas.context->bitsPerComponent(), layout.bitsPerComponent);
        EXPECT_EQ(canvas.context->width(), 5U);
    }
    std::vector<std::byte> memory(4096);
    const ColorSpace rgb = ColorSpace::deviceRGB();
    // The refusals vary one accepted call: 4 × 4 pixels, 8 bits, 16 bytes per row, RGB, info 2.
    // Changing several arguments at once would hide which check refused.
    EXPECT_EQ(BitmapContext::make(memory, 4, 4, 8, 16, rgb, 4), nullptr);                      // straight alpha
    EXPECT_EQ(BitmapContext::make(memory, 4, 4, 8, 16, ColorSpace::deviceGray(), 2), nullptr); // model
    EXPECT_EQ(BitmapContext::make(memory, 4, 4, 8, 16, ColorSpace::genericLab(), 2), nullptr);
    EXPECT_EQ(BitmapContext::make(memory, 4, 4, 8, 12, rgb, 2), nullptr); // row too short
    // Four rows of 16 bytes need 64, so 63 is one byte short. The last check passes exactly 64 to
    // show that the limit itself is accepted.
    EXPECT_EQ(BitmapContext::make(std::span(memory).first(63), 4, 4, 8, 16, rgb, 2), nullptr);
    EXPECT_EQ(BitmapContext::make(memory, 0, 4, 8, 16, rgb, 2), nullptr);
    EXPECT_NE(BitmapContext::make(std::span(memory).first(64), 4, 4, 8, 16, rgb, 2), nullptr);
}

TEST(BitmapContext, OriginIsBottomLeftAndARGBIsInMemoryOrder) {
    Canvas canvas(layouts[0], 4, 4);
    canvas.context->setFillColor(Color::rgb(ColorSpace::deviceRGB(), 1, 0, 0));
    canvas.context->fill(Rect{0, 0, 1, 1});
    // The bottom-left pixel is in the last memory row.
    const std::byte* last = canvas.memory.data() + 3 * canvas.bytesPerRow;
    EXPECT_EQ(std::to_integer<int>(last[0]), 255); // A
    EXPECT_EQ(std::to_integer<int>(last[1]), 255); // R
    EXPECT_EQ(std::to_integer<int>(last[2]), 0);
    EXPECT_EQ(std::to_integer<int>(last[3]), 0);
    // The first byte is the alpha of the top-left pixel, which would be set if y ran downwards.
    // The check after it looks at the right-hand neighbour's alpha, to catch a fill that spills
    // over.
    EXPECT_EQ(std::to_integer<int>(canvas.memory[0]), 0);
    EXPECT_EQ(std::to_integer<int>(last[4]), 0);
}

// The shapes of the coverage comparison: curves, thin parts, holes and a transform.
void drawShapes(BitmapContext& context, const Color& colour, bool antialias) {
    context.setShouldAntialias(antialias);
    context.setFillColor(colour);
    context.setStrokeColor(colour);
    context.fill(Path::ellipse({3.3, 4.1, 20.5, 13.7}));
    // A point in the inner rectangle lies inside both outlines, so even-odd counts two crossings
    // and leaves it empty.
    Path ring = Path::rect({26.2, 2.4, 12.6, 12.6});
    ring.addRect({29.5, 5.5, 6.1, 6.1});
    context.fill(ring, cg::FillRule::evenOdd);
    // The transform, line width and cap are confined to this save and restore, while the
    // antialiasing flag and colours set above remain on the context.
    context.saveGState();
    context.translateBy(20, 28);
    context.rotateBy(0.4);
    context.setLineWidth(1.7);
    context.setLineCap(cg::LineCap::round);
    Path zigzag;
    zigzag.moveTo({-15, 0});
    zigzag.addQuadCurveTo({-5, 9}, {3, -1});
    zigzag.addLineTo({14, 4});
    context.stroke(zigzag);
    context.restoreGState();
}

TEST(BitmapContext, EveryLayoutGetsTheCoverageOfARGB8) {
    for (bool antialias : {true, false}) {
        // The reference is redrawn for each mode, since aliased and antialiased edges differ.
        // ARGB8 is also compared with it, which shows that drawing twice gives the same pixels.
        Canvas reference(layouts[0], 44, 40);
        drawShapes(*reference.context, white(reference), antialias);
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(testing::Message() << layout.label << (antialias ? " antialiased" : " aliased"));
            Canvas canvas(layout, 44, 40);
            drawShapes(*canvas.context, white(canvas), antialias);
            int partial = 0;
            for (std::size_t y = 0; y < 40; ++y) {
                for (std::size_t x = 0; x < 44; ++x) {
                    const double c = canvas.coverage(x, y);
                    // One 8-bit step is allowed because the reference rounds coverage to 255
                    // levels, while the 16-bit and float layouts can hold finer values.
                    ASSERT_NEAR(c, reference.coverage(x, y), 1.0 / 255 + 1e-6) << x << ", " << y;
                    if (!antialias) {
                        ASSERT_TRUE(c == 0.0 || c == 1.0) << x << ", " << y << ": " << c;
                    }
                    partial += (c > 0.01 && c < 0.99) ? 1 : 0;
                }
            }
            if (antialias) {
                // Guards the comparison itself: if antialiasing did nothing on any layout, all of
                // them would still agree with the reference.
                EXPECT_GT(partial, 50);
            }
        }
    }
}

// A line of width 2 along y = 3 covers 2…4, which are whole pixel rows, and the dashes also end on
// pixel edges. That is why exact levels can be expected. The cap is left at its initial value; one
// that projects beyond the dash ends would paint into the gaps.
TEST(BitmapContext, StrokesFollowWidthCapsAndDashes) {
    Canvas canvas(layouts[3], 20, 6);
    auto& c = *canvas.context;
    c.setStrokeColor(Color::gray(ColorSpace::deviceGray(), 1));
    c.setLineWidth(2);
    // Lengths are in user units, not multiples of the line width as in Qt. Passed to Qt unscaled,
    // 4 and 2 at width 2 would paint 8 and skip 4.
    const double dash[] = {4, 2};
    c.setLineDash(0, dash);
    Path line;
    line.moveTo({0, 3});
    line.addLineTo({20, 3});
    c.stroke(line);
    // Rows 2 and 3 from the bottom are covered, with 4 on, 2 off along x.
    for (std::size_t x = 0; x < 20; ++x) {
        const bool on = (x % 6) < 4;
        SCOPED_TRACE(x);
        EXPECT_EQ(canvas.coverage(x, 2), on ? 1.0 : 0.0);
        EXPECT_EQ(canvas.coverage(x, 3), on ? 1.0 : 0.0);
        EXPECT_EQ(canvas.coverage(x, 1), 0.0);
        EXPECT_EQ(canvas.coverage(x, 4), 0.0);
    }
    EXPECT_EQ(c.strokeStyle().dashLengths, std::vector<double>({4, 2}));
}

TEST(BitmapContext, ClipAndTransformBelongToTheSavedState) {
    Canvas canvas(layouts[0], 10, 10);
    auto& c = *canvas.context;
    c.setFillColor(Color::rgb(ColorSpace::deviceRGB(), 0, 0, 1));
    c.saveGState();
    // The clip is set before the translation, so it stays at 2…5. The fill then covers 1…11 in x
    // and 0…10 in y, more than the clip, so the clip alone decides which pixels are painted.
    c.clip(Rect{2, 2, 3, 3});
    c.translateBy(1, 0);
    c.fill(Rect{0, 0, 10, 10});
    EXPECT_EQ(c.ctm(), cg::AffineTransform::translation(1, 0));
    c.restoreGState();
    EXPECT_TRUE(c.ctm().isIdentity());
    for (std::size_t y = 0; y < 10; ++y) {
        for (std::size_t x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 2 && y < 5;
            ASSERT_EQ(canvas.coverage(x, y), inside ? 1.0 : 0.0) << x << ", " << y;
        }
    }
    // After restoring, the clip is gone; an unbalanced restore changes nothing.
    c.restoreGState();
    // Were the earlier translation still in force, this fill would begin at x = 9, and were the
    // clip still there, nothing would show at (9, 9).
    c.translateBy(8, 8);
    c.fill(Rect{0, 0, 2, 2});
    EXPECT_EQ(canvas.coverage(9, 9), 1.0);

    // A clip to the current path, even-odd: the inner square stays unpainted.
    Canvas ring(layouts[0], 10, 10);
    Path p = Path::rect({0, 0, 10, 10});
    p.addRect({3, 3, 4, 4});
    ring.context->addPath(p);
    ring.context->clip(cg::FillRule::evenOdd);
    // Clipping uses up the current path, so the fill that follows starts without one. No fill
    // colour is set on this canvas; the alpha checks rely on the initial colour being opaque.
    EXPECT_TRUE(ring.context->isPathEmpty());
    ring.context->fill(Rect{0, 0, 10, 10});
    EXPECT_EQ(ring.coverage(1, 1), 1.0);
    EXPECT_EQ(ring.coverage(5, 5), 0.0);
}

TEST(BitmapContext, CurrentPathIsAddedInDeviceSpace) {
    Canvas canvas(layouts[0], 10, 10);
    auto& c = *canvas.context;
    c.translateBy(5, 5);
    // Stored at 5…7 at once. If the transform were applied only when filling, the rectangle would
    // land at 0…2, because by then the two translations have cancelled out.
    c.addRect({0, 0, 2, 2});
    c.translateBy(-5, -5); // the transform at add time counts
    EXPECT_EQ(c.pathBoundingBox(), Rect(5, 5, 2, 2));
    c.fillPath();
    EXPECT_TRUE(c.isPathEmpty());
    EXPECT_EQ(canvas.coverage(5, 5), 1.0);
    EXPECT_EQ(canvas.coverage(0, 0), 0.0);
    EXPECT_TRUE(c.pathBoundingBox().isNull());
}

TEST(BitmapContext, FillColoursAreMatchedToTheContextSpace) {
    // A float canvas keeps 8-bit rounding out of the result, so the tolerance can be tight enough
    // to notice a missing or different conversion.
    Canvas canvas(layouts[2], 2, 2, ColorSpace::displayP3());
    canvas.context->setFillColor(Color::rgb(ColorSpace::sRGB(), 1, 0, 0));
    canvas.context->fill(Rect{0, 0, 2, 2});
    const auto expected = *Color::rgb(ColorSpace::sRGB(), 1, 0, 0).converted(ColorSpace::displayP3());
    const auto px = canvas.rgba(0, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(px[static_cast<std::size_t>(i)], expected.components()[static_cast<std::size_t>(i)], 1e-4);
    }
    EXPECT_EQ(px[3], 1.0);
    // Colours that cannot be matched leave the fill colour as it was.
    Canvas grey(layouts[3], 1, 1);
    grey.context->setFillColor(Color::gray(ColorSpace::deviceGray(), 0.5));
    grey.context->fill(Rect{0, 0, 1, 1});
    // Half of 255 is 127.5, so a tolerance of one level accepts both 127 and 128.
    EXPECT_NEAR(grey.coverage(0, 0), 0.5, 1.0 / 255);
}

// Takes tightly packed rows of four bytes per pixel, by default with alpha last and colours not
// multiplied by it. The image is dereferenced unchecked, so pixels must hold w · h · 4 bytes.
Image rgba8Image(std::size_t w, std::size_t h, const std::vector<std::uint8_t>& pixels, const ColorSpace& space,
                 cg::AlphaInfo alpha = cg::AlphaInfo::last) {
    std::vector<std::byte> bytes(pixels.size());
    std::memcpy(bytes.data(), pixels.data(), pixels.size());
    return *Image::make(w, h, PixelFormat{cg::ComponentType::uint8, 3, alpha, false}, w * 4, space,
                        cg::ImageData::copying(bytes));
}

TEST(BitmapContext, DrawsImagesTopRowUpWithColourConversion) {
    const ColorSpace adobe = ColorSpace::adobeRGB1998();
    // Top row red, green; bottom row blue, half-transparent white.
    const Image image = rgba8Image(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128}, adobe);
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.label);
        const ColorSpace space = layout.grey ? ColorSpace::deviceGray() : ColorSpace::sRGB();
        Canvas canvas(layout, 2, 2, space);
        canvas.context->draw(image, {0, 0, 2, 2});
        // Expected: each image pixel converted alone.
        const double source[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 128 / 255.0}};
        // Positions for the source pixels in image order. The image's top row comes first and is
        // expected at y = 1, as the context counts from the bottom.
        const std::size_t xs[4] = {0, 1, 0, 1};
        const std::size_t ys[4] = {1, 1, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const auto& s = source[i];
            // The intent is named here because drawing treats an image as pixels, for which the
            // default stands for perceptual, whereas converting a single colour by default is
            // relative colorimetric.
            const auto expected =
                Color::rgb(adobe, s[0], s[1], s[2], s[3]).converted(space, cg::RenderingIntent::perceptual);
            const auto px = canvas.rgba(xs[i], ys[i]);
            const double a = layout.grey ? 1.0 : s[3];
            const auto e = expected->components();
            const bool isFloat = layout.bitsPerComponent == 32;
            for (int k = 0; k < (layout.grey ? 1 : 3); ++k) {
                // Premultiplied in the context (grey contexts composite over black); float
                // contexts keep levels outside 0…1.
                const double level = e[static_cast<std::size_t>(k)];
                // The level is clamped before it is multiplied by alpha. Adobe RGB's green lies
                // outside sRGB, so integer layouts cut such levels off and float ones keep them.
                // The last pixel, white at 128 / 255, is stored as about 0.5.
                EXPECT_NEAR(px[static_cast<std::size_t>(k)], (isFloat ? level : std::clamp(level, 0.0, 1.0)) * s[3],
                            2.5 / 255)
                    << "pixel " << i << " channel " << k;
            }
            EXPECT_NEAR(px[3], a, 1.0 / 255);
        }
    }
}

TEST(BitmapContext, CopyBlendReplacesWhileNormalComposites) {
    const Image half = rgba8Image(1, 1, {0, 0, 255, 128}, ColorSpace::deviceRGB());
    for (auto mode : {cg::BlendMode::normal, cg::BlendMode::copy}) {
        Canvas canvas(layouts[0], 1, 1);
        canvas.context->setFillColor(Color::rgb(ColorSpace::deviceRGB(), 1, 0, 0));
        canvas.context->fill(Rect{0, 0, 1, 1});
        canvas.context->setBlendMode(mode);
        canvas.context->draw(half, {0, 0, 1, 1});
        const auto px = canvas.rgba(0, 0);
        if (mode == cg::BlendMode::copy) {
            // Copy discards the red beneath and stores the source alone: blue 1 · 128/255, alpha
            // 128/255. Normal keeps 1 − 128/255 = 127/255 of the red, adds the same blue, and
            // stays opaque since the backdrop was.
            EXPECT_NEAR(px[0], 0, 1e-9);
            EXPECT_NEAR(px[2], 128 / 255.0, 1.0 / 255);
            EXPECT_NEAR(px[3], 128 / 255.0, 1.0 / 255);
        } else {
            EXPECT_NEAR(px[0], 127 / 255.0, 1.0 / 255);
            EXPECT_NEAR(px[2], 128 / 255.0, 1.0 / 255);
            EXPECT_EQ(px[3], 1.0);
        }
    }
}

TEST(BitmapContext, DrawsImagesScaledWithOrWithoutInterpolation) {
    // A 2 × 1 image, black then white, stretched over 8 pixels.
    std::vector<std::byte> bytes{std::byte{0}, std::byte{255}};
    for (bool interpolate : {false, true}) {
        const auto image = Image::make(2, 1, 8, 8, 2, ColorSpace::deviceGray(), 0, cg::ImageData::copying(bytes),
                                       interpolate, cg::RenderingIntent::defaultIntent);
        ASSERT_TRUE(image.has_value());
        Canvas canvas(layouts[3], 8, 1);
        canvas.context->draw(*image, {0, 0, 8, 1});
        EXPECT_EQ(canvas.coverage(0, 0), 0.0);
        EXPECT_EQ(canvas.coverage(7, 0), 1.0);
        // Pixel 3 is the last one in the black half. Its centre, 3.5 / 4 = 0.875 in image pixels,
        // lies between the two source centres at 0.5 and 1.5, so smoothing must mix them (0.375 if
        // linear), while the nearest source pixel is pure black.
        const double mid = canvas.coverage(3, 0);
        if (interpolate) {
            EXPECT_GT(mid, 0.1);
            EXPECT_LT(mid, 0.9);
        } else {
            EXPECT_EQ(mid, 0.0);
        }
    }
}

// Two stops, each a grey level followed by alpha: opaque black and opaque white. With no locations
// given they sit at 0 and 1.
std::optional<cg::Gradient> blackToWhite() {
    const double components[] = {0, 1, 1, 1};
    return cg::Gradient::make(ColorSpace::deviceGray(), components, {});
}

TEST(BitmapContext, LinearGradientRunsBetweenItsPointsAndExtendsOnRequest) {
    const auto gradient = blackToWhite();
    ASSERT_TRUE(gradient.has_value());
    for (bool extend : {false, true}) {
        Canvas canvas(layouts[0], 40, 2);
        canvas.context->drawLinearGradient(*gradient, {10, 0}, {30, 0}, {extend, extend});
        SCOPED_TRACE(extend);
        // Levels are taken at pixel centres: 20.5 lies at (20.5 − 10) / 20 = 0.525, and 29.5 at
        // 0.975. The tolerance leaves room for a gradient drawn from a colour table.
        EXPECT_NEAR(canvas.rgba(20, 0)[0], 0.5, 0.04);
        EXPECT_NEAR(canvas.rgba(29, 0)[0], 0.975, 0.04);
        EXPECT_LT(canvas.rgba(12, 0)[0], canvas.rgba(14, 0)[0]);
        // The start colour is black, so only alpha can tell an extended start from an unpainted
        // one.
        EXPECT_EQ(canvas.coverage(2, 0), extend ? 1.0 : 0.0);
        EXPECT_EQ(canvas.coverage(37, 0), extend ? 1.0 : 0.0);
        EXPECT_EQ(canvas.rgba(37, 0)[0], extend ? 1.0 : 0.0);
    }
}

TEST(BitmapContext, RadialGradientFillsTheCirclesBetweenStartAndEnd) {
    const auto gradient = blackToWhite();
    Canvas canvas(layouts[1], 41, 41);
    canvas.context->drawRadialGradient(*gradient, {20.5, 20.5}, 5, {20.5, 20.5}, 15);
    EXPECT_EQ(canvas.coverage(20, 20), 0.0); // inside the start circle
    EXPECT_EQ(canvas.coverage(20, 38), 0.0); // outside the end circle
    EXPECT_NEAR(canvas.coverage(20, 30), 1.0, 1e-4);
    // The centre of pixel (30, 20) is 10 from the middle, and (10 − 5) / (15 − 5) = 0.5. Pixel
    // (20, 38) is 18 away, beyond the end radius of 15.
    EXPECT_NEAR(canvas.rgba(30, 20)[0], 0.5, 0.06);
    Canvas extended(layouts[1], 41, 41);
    extended.context->drawRadialGradient(*gradient, {20.5, 20.5}, 5, {20.5, 20.5}, 15, {true, true});
    EXPECT_NEAR(extended.coverage(20, 20), 1.0, 1e-4);
    EXPECT_EQ(extended.rgba(20, 20)[0], 0.0);
    EXPECT_NEAR(extended.rgba(1, 1)[0], 1.0, 1e-4);
}

TEST(Gradient, InterpolatesInItsSpaceAndChecksItsStops) {
    // Red with alpha 1 at 0.75 and blue with alpha 0 at 0.25, deliberately out of order, so that
    // each colour must move along with its location.
    const double components[] = {1, 0, 0, 1, 0, 0, 1, 0};
    const double locations[] = {0.75, 0.25}; // sorted by location
    const auto g = cg::Gradient::make(ColorSpace::sRGB(), components, locations);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->locations()[0], 0.25);
    const Color midColour = g->colorAt(0.5);
    const auto mid = midColour.components();
    EXPECT_NEAR(mid[0], 0.5, 1e-12);
    // Blue at 0.5 shows that components are mixed without alpha: premultiplied mixing would lose
    // the blue of the transparent stop. Outside the stops, the checks below expect the nearest
    // one's colour.
    EXPECT_NEAR(mid[2], 0.5, 1e-12);
    EXPECT_NEAR(mid[3], 0.5, 1e-12);
    EXPECT_EQ(g->colorAt(0).components()[2], 1.0);
    EXPECT_EQ(g->colorAt(1).components()[0], 1.0);
    const double oneLocation[] = {0.5};
    // Eight components make two RGB stops, which one location cannot place. Five components are no
    // whole number of stops, and an empty list has none.
    EXPECT_FALSE(cg::Gradient::make(ColorSpace::sRGB(), components, oneLocation).has_value());
    EXPECT_FALSE(cg::Gradient::make(ColorSpace::sRGB(), std::span(components).first(5), {}).has_value());
    EXPECT_FALSE(cg::Gradient::make(ColorSpace::sRGB(), std::span<const double>(), {}).has_value());
    const Color colours[] = {Color::gray(ColorSpace::deviceGray(), 1), Color::rgb(ColorSpace::sRGB(), 0, 0, 0)};
    const auto matched = cg::Gradient::make(ColorSpace::sRGB(), colours, {});
    ASSERT_TRUE(matched.has_value());
    EXPECT_NEAR(matched->colorAt(0).components()[1], 1.0, 2e-3);
}

TEST(Image, ChecksItsLayoutAndSharesOrCopiesItsBytes) {
    auto buffer = std::make_shared<const std::vector<std::byte>>(64);
    const auto shared =
        Image::make(4, 4, PixelFormat::argb8(), 16, ColorSpace::deviceRGB(), cg::ImageData::sharing(buffer));
    ASSERT_TRUE(shared.has_value());
    // Equal addresses prove that sharing makes no copy.
    EXPECT_EQ(shared->bytes().data(), buffer->data());
    EXPECT_EQ(shared->bitsPerPixel(), 32);
    EXPECT_EQ(shared->bitmapInfo(), 2U);
    // Five rows of 16 bytes need 80 of the 64 available. The refusals after it are a space of
    // another model, a zero width, and 24 bits per pixel, too few for four 8-bit channels.
    EXPECT_FALSE(Image::make(4, 5, PixelFormat::argb8(), 16, ColorSpace::deviceRGB(), cg::ImageData::sharing(buffer)));
    EXPECT_FALSE(Image::make(4, 4, PixelFormat::argb8(), 16, ColorSpace::deviceGray(), cg::ImageData::sharing(buffer)));
    EXPECT_FALSE(Image::make(0, 4, PixelFormat::argb8(), 16, ColorSpace::deviceRGB(), cg::ImageData::sharing(buffer)));
    EXPECT_FALSE(Image::make(4, 4, 8, 24, 16, ColorSpace::deviceRGB(), 2, cg::ImageData::sharing(buffer), false,
                             cg::RenderingIntent::defaultIntent));
    EXPECT_TRUE(shared->copyWithColorSpace(ColorSpace::sRGB())->colorSpace() == ColorSpace::sRGB());
    EXPECT_FALSE(shared->copyWithColorSpace(ColorSpace::deviceGray()).has_value());

    // An image made from a context keeps its pixels when the context draws on.
    Canvas canvas(layouts[0], 2, 2);
    const auto before = canvas.context->makeImage();
    ASSERT_TRUE(before.has_value());
    // Fills with the context's initial colour. The image was taken before, so its first alpha byte
    // must stay 0 while the canvas memory goes to 255; an image that only referred to that memory
    // would fail here.
    canvas.context->fill(Rect{0, 0, 2, 2});
    EXPECT_EQ(std::to_integer<int>(before->bytes()[0]), 0);
    EXPECT_EQ(std::to_integer<int>(canvas.memory[0]), 255);
    EXPECT_EQ(canvas.context->makeImage()->bitmapInfo(), 2U);
}

} // namespace
