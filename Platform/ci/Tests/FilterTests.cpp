/*
 * Checks image filters by building small inputs, running a named filter on them and comparing
 * rendered pixels, extents or raw bits with values worked out by hand or recomputed in the test.
 * Most tests go through filtered(), which turns a filter name and a parameter list into an output
 * image, and then either expectPixel(), which samples one pixel, or citest::renderFloat(), which
 * renders an area. Colours are given to solid() with straight alpha, while the expected pixels are
 * premultiplied. The affine tile tests derive the source pixel of every output pixel themselves
 * and count mismatches, so a whole area yields one assertion.
 */
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"
#include "ReferenceSupport.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using cg::Rect;
using ci::Color;
using ci::Image;
using ci::Parameters;
using ci::Vector;
using citest::Px;
using citest::renderPixel;

// Serves the matrix case, where a weight of 0 meets an infinite component; plain multiplication
// would give NaN there.
const double inf = std::numeric_limits<double>::infinity();

// Looks the filter up, sets the parameters one by one and asks for the output. The parameters are
// taken by value, so the loop works on a copy of the caller's list.
Image filtered(const char* name, Parameters p) {
    auto f = ci::Filter::named(name);
    EXPECT_TRUE(f) << name;
    for (auto& [k, v] : p) {
        f->setValue(k, v);
    }
    auto out = f->outputImage();
    EXPECT_TRUE(out) << name;
    // A missing output has already been recorded as a failure, so an empty image stands in for it
    // and the calling test can run on to its other cases.
    return out ? *out : Image::empty();
}

// Components are straight, not premultiplied: solid(1, 0, 0, 0.5) renders as {0.5, 0, 0, 0.5}.
Image solid(double r, double g, double b, double a = 1) { return Image::constant({r, g, b, a}); }

// Compares premultiplied components with a tolerance of 1e-6, which allows for float rounding. The
// default position (0, 0) is enough for constant images, since they look the same everywhere.
void expectPixel(const Image& image, Px expected, double x = 0, double y = 0) {
    const Px p = renderPixel(image, x, y);
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(p[static_cast<std::size_t>(c)], expected[static_cast<std::size_t>(c)], 1e-6) << "component " << c;
    }
}

TEST(Filters, PointwiseFormulas) {
    struct Case {
        const char* what;
        Image image;
        // Premultiplied, as rendered, so a straight red of 0.75 at alpha 0.5 is written 0.375.
        Px expected;
    };
    const Image red = solid(1, 0, 0), blue = solid(0, 0, 1);
    // The half-transparent cases show which filters work on straight colour: gamma 2 on straight
    // 0.5 at alpha 0.5 gives 0.25 · 0.5 = 0.125, where squaring the premultiplied 0.25 would give
    // 0.0625. Colour controls add brightness first and then scale about 0.5: (0.6 + 0.1 − 0.5) · 2
    // + 0.5 = 0.9, while the other order would give 0.8. Exposure multiplies by 2 to the power EV,
    // so its default of 0.5 turns 0.5 into 0.7071.
    const Case cases[] = {
        {"matrix",
         filtered("CIColorMatrix", {{"inputImage", solid(0.5, 0.25, 1)},
                                    {"inputRVector", Vector{0, 1, 0, 0}},
                                    {"inputGVector", Vector{1, 0, 0, 0}},
                                    {"inputBVector", Vector{0, 0, 0.5, 0}},
                                    {"inputBiasVector", Vector{0.1, 0, 0, 0}}}),
         {0.35f, 0.5f, 0.5f, 1}},
        {"matrix zero against infinity",
         filtered("CIColorMatrix", {{"inputImage", solid(inf, 0.5, 0)},
                                    {"inputRVector", Vector{0, 1, 0, 0}},
                                    {"inputGVector", Vector{0, 1, 0, 0}}}),
         {0.5f, 0.5f, 0, 1}},
        {"matrix on premultiplied input",
         filtered("CIColorMatrix", {{"inputImage", solid(0.5, 0, 0, 0.5)}, {"inputBiasVector", Vector{0.25, 0, 0, 0}}}),
         {0.375f, 0, 0, 0.5f}},
        {"clamp",
         filtered("CIColorClamp",
                  {{"inputImage", solid(1.5, -0.5, 0.5)}, {"inputMaxComponents", Vector{1, 1, 0.25, 1}}}),
         {1, 0, 0.25f, 1}},
        {"gamma",
         filtered("CIGammaAdjust", {{"inputImage", solid(0.25, 0.5, 1)}, {"inputPower", 2.0}}),
         {0.0625f, 0.25f, 1, 1}},
        {"gamma unpremultiplies",
         filtered("CIGammaAdjust", {{"inputImage", solid(0.5, 0, 0, 0.5)}, {"inputPower", 2}}),
         {0.125f, 0, 0, 0.5f}},
        {"exposure",
         filtered("CIExposureAdjust", {{"inputImage", solid(0.25, 0.5, 0.1)}, {"inputEV", 1.0}}),
         {0.5f, 1, 0.2f, 1}},
        {"exposure default half a stop",
         filtered("CIExposureAdjust", {{"inputImage", solid(0.5, 0, 0)}}),
         {0.70710678f, 0, 0, 1}},
        {"exposure keeps alpha",
         filtered("CIExposureAdjust", {{"inputImage", solid(0.5, 0, 0, 0.5)}, {"inputEV", -1.0}}),
         {0.125f, 0, 0, 0.5f}},
        {"colour controls at defaults",
         filtered("CIColorControls", {{"inputImage", solid(0.2, 0.4, 0.9)}}),
         {0.2f, 0.4f, 0.9f, 1}},
        {"colour controls saturation 0 gives luma",
         filtered("CIColorControls", {{"inputImage", solid(1, 0, 0)}, {"inputSaturation", 0.0}}),
         {0.2125f, 0.2125f, 0.2125f, 1}},
        {"colour controls brightness then contrast",
         filtered("CIColorControls",
                  {{"inputImage", solid(0.6, 0.3, 0.5)}, {"inputBrightness", 0.1}, {"inputContrast", 2.0}}),
         {0.9f, 0.3f, 0.7f, 1}},
        {"colour controls on straight colour",
         filtered("CIColorControls", {{"inputImage", solid(0.5, 0.5, 0.5, 0.5)}, {"inputBrightness", 0.25}}),
         {0.375f, 0.375f, 0.375f, 0.5f}},
        {"mix",
         filtered("CIMix", {{"inputImage", red}, {"inputBackgroundImage", blue}, {"inputAmount", 0.25}}),
         {0.25f, 0, 0.75f, 1}},
        {"mix default amount", filtered("CIMix", {{"inputImage", red}, {"inputBackgroundImage", blue}}), {1, 0, 0, 1}},
        {"source atop",
         filtered("CISourceAtopCompositing",
                  {{"inputImage", solid(1, 0, 0, 0.5)}, {"inputBackgroundImage", solid(0, 0, 1, 0.5)}}),
         {0.25f, 0, 0.25f, 0.5f}},
        {"source out",
         filtered("CISourceOutCompositing",
                  {{"inputImage", solid(1, 0, 0, 0.5)}, {"inputBackgroundImage", solid(0, 0, 1, 0.5)}}),
         {0.25f, 0, 0, 0.25f}},
        {"multiply compositing",
         filtered("CIMultiplyCompositing",
                  {{"inputImage", solid(0.5, 0.5, 0.5)}, {"inputBackgroundImage", solid(1, 0.5, 0)}}),
         {0.5f, 0.25f, 0, 1}},
        {"mask to alpha", filtered("CIMaskToAlpha", {{"inputImage", solid(0.4, 0.4, 0.4)}}), {0.4f, 0.4f, 0.4f, 0.4f}},
        {"invert", filtered("CIColorInvert", {{"inputImage", solid(0.25, 0.5, 1)}}), {0.75f, 0.5f, 0, 1}},
        {"invert keeps alpha",
         filtered("CIColorInvert", {{"inputImage", solid(0.5, 0, 0, 0.5)}}),
         {0.25f, 0.5f, 0.5f, 0.5f}},
        {"blend with mask (green)",
         filtered("CIBlendWithMask",
                  {{"inputImage", red}, {"inputBackgroundImage", blue}, {"inputMaskImage", solid(0.2, 0.75, 0.1)}}),
         {0.75f, 0, 0.25f, 1}},
        {"blend with red mask",
         filtered("CIBlendWithRedMask",
                  {{"inputImage", red}, {"inputBackgroundImage", blue}, {"inputMaskImage", solid(0.2, 0.75, 0.1)}}),
         {0.2f, 0, 0.8f, 1}},
        {"constant colour",
         filtered("CIConstantColorGenerator", {{"inputColor", Color{0.5, 0.5, 0.5, 0.5}}}),
         {0.25f, 0.25f, 0.25f, 0.5f}},
    };
    // The images were built when the table was initialised, so this trace labels pixel mismatches.
    // A filter that could not be built is reported earlier, by its filter name, from filtered().
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectPixel(c.image, c.expected);
    }
}

TEST(Filters, BlendModeFormulas) {
    // Opaque layers give B(Cb, Cs): red has Cs 0.25 over Cb 0.75, green Cs 0.75 over Cb 0.25.
    struct Case {
        const char* name;
        // Two channels test two argument orders at once. Modes that treat the layers alike give
        // equal values, while overlay, hard light and soft light depend on which layer is on top.
        float red, green;
    };
    // Overlay branches on the backdrop: red has Cb 0.75, so 1 − 2 · 0.25 · 0.75 = 0.625, and green
    // has Cb 0.25, so 2 · 0.25 · 0.75 = 0.375. Hard light branches on the source, which swaps the
    // two results. Soft light darkens red to 0.75 − 0.5 · 0.75 · 0.25 = 0.65625 and lifts green to
    // 0.25 + 0.5 · (0.5 − 0.25) = 0.375.
    const Case cases[] = {
        {"CIDarkenBlendMode", 0.25f, 0.25f},        {"CIMultiplyBlendMode", 0.1875f, 0.1875f},
        {"CILightenBlendMode", 0.75f, 0.75f},       {"CIScreenBlendMode", 0.8125f, 0.8125f},
        {"CIOverlayBlendMode", 0.625f, 0.375f},     {"CIHardLightBlendMode", 0.375f, 0.625f},
        {"CISoftLightBlendMode", 0.65625f, 0.375f}, {"CIDifferenceBlendMode", 0.5f, 0.5f},
        {"CIExclusionBlendMode", 0.625f, 0.625f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image top = solid(0.25, 0.75, 0), bottom = solid(0.75, 0.25, 0);
        expectPixel(filtered(c.name, {{"inputImage", top}, {"inputBackgroundImage", bottom}}), {c.red, c.green, 0, 1});
    }
    // Coverage: Dca' = Sca·(1 − Da) + Dca·(1 − Sa) + Sa·Da·B.
    expectPixel(filtered("CIMultiplyBlendMode",
                         {{"inputImage", solid(1, 0, 0, 0.5)}, {"inputBackgroundImage", solid(0.5, 0, 0, 1)}}),
                {0.5f, 0, 0, 1});
    // With Sa = 0 the source terms vanish and Dca · (1 − Sa) leaves the backdrop at 0.5. Using the
    // straight white without its alpha would give 1 instead.
    expectPixel(filtered("CIScreenBlendMode",
                         {{"inputImage", solid(1, 1, 1, 0)}, {"inputBackgroundImage", solid(0.5, 0.5, 0.5, 1)}}),
                {0.5f, 0.5f, 0.5f, 1});
}

TEST(Filters, Gradients) {
    // No colours are set, so this also fixes the defaults: opaque white at point 0 and opaque
    // black at point 1.
    const Image linear = filtered("CILinearGradient", {{"inputPoint0", Vector{0, 0}}, {"inputPoint1", Vector{10, 0}}});
    // The gradient is evaluated at pixel centres: pixel 2 has its centre at 2.5, a quarter of the
    // way to 10, hence 0.75.
    expectPixel(linear, {0.75f, 0.75f, 0.75f, 1}, 2, 0);
    // Beyond either point the end colour continues; here and at x = −5 the position along the axis
    // is outside 0 to 10.
    expectPixel(linear, {0, 0, 0, 1}, 20, 5);
    expectPixel(linear, {1, 1, 1, 1}, -5, 5);
    const Image radial = filtered("CIRadialGradient", {{"inputCenter", Vector{0.5, 0.5}},
                                                       {"inputRadius0", 0.0},
                                                       {"inputRadius1", 10.0},
                                                       {"inputColor0", Color{1, 0, 0, 1}},
                                                       {"inputColor1", Color{0, 0, 1, 1}}});
    // The centre of pixel (3, 4) is (3.5, 4.5), which is 3 across and 4 up from the gradient's
    // centre. The distance is 5, half of the outer radius, so the two colours mix equally.
    expectPixel(radial, {0.5f, 0, 0.5f, 1}, 3, 4);
    EXPECT_TRUE(radial.extent().isInfinite());
}

TEST(Filters, GeometryFilters) {
    std::vector<Px> px{{1, 0, 0, 1}, {0, 1, 0, 1}};
    // One red pixel at x = 0 and one green pixel at x = 1, so a result shows directly which source
    // column was read.
    const Image pair = citest::floatImage(2, 1, px);
    const Image tiled = filtered("CIAffineTile", {{"inputImage", pair}});
    EXPECT_TRUE(tiled.extent().isInfinite());
    // Column 5 wraps to 5 mod 2 = 1, green. The input is one row high, so every row repeats it.
    expectPixel(tiled, {0, 1, 0, 1}, 5, 7);
    // Negative positions must wrap upwards as well: −4 falls on column 0, red, and row −1 on row
    // 0.
    expectPixel(tiled, {1, 0, 0, 1}, -4, -1);
    const Image moved = filtered("CIAffineTile", {{"inputImage", pair.samplingNearest()},
                                                  {"inputTransform", cg::AffineTransform::translation(1, 0)}});
    // The content moves with the transform, so the pixel at x = 1 comes from source column 0.
    expectPixel(moved, {1, 0, 0, 1}, 1, 0);
    const Image clamped = filtered("CIAffineClamp", {{"inputImage", pair}});
    EXPECT_TRUE(clamped.extent().isInfinite());
    // Positions outside the input take the nearest edge pixel: x = 9 is held at column 1 and y =
    // −3 at row 0.
    expectPixel(clamped, {0, 1, 0, 1}, 9, -3);
    // The rectangle is passed as a vector of x, y, width and height. White is unbounded, so the
    // resulting extent is the rectangle itself.
    const Image crop = filtered("CICrop", {{"inputImage", Image::white()}, {"inputRectangle", Vector{1, 2, 3, 4}}});
    EXPECT_EQ(crop.extent(), Rect(1, 2, 3, 4));
    const Image affine = filtered("CIAffineTransform",
                                  {{"inputImage", pair}, {"inputTransform", cg::AffineTransform::translation(3, 1)}});
    EXPECT_EQ(affine.extent(), Rect(3, 1, 2, 1));
}

// Each destination tile of the affine tile reads what its pixels sample, wrapped into the
// tile, rather than the whole input: in small tiles, at the seams and away from them, it gives
// what one render in a piece gives, reading about the area it renders.
TEST(Filters, AffineTileReadsWhatItsTilesSampleAndMatchesAWholeRender) {
    constexpr std::int64_t w = 97, h = 83;
    const std::vector<Px> noise = citest::uniformNoise(w, h, 5);
    const Image input = citest::floatImage(w, h, noise);
    // Starts at negative coordinates and is larger than the 97 × 83 input on both axes, so the
    // render crosses seams of the repeat in both directions.
    const Rect area{-50, -40, 200, 160};
    // The three cases cover different sampling: a fractional shift that blends neighbours, a shift
    // many repeats long with nearest sampling, and a rotation with enlargement, where the seams
    // run at an angle to the rendered area.
    const struct {
        const char* what;
        Image image;
    } cases[] = {
        {"shifted by a fraction",
         filtered("CIAffineTile",
                  {{"inputImage", input}, {"inputTransform", cg::AffineTransform::translation(23.5, -7.25)}})},
        {"shifted past the tile, nearest",
         filtered("CIAffineTile", {{"inputImage", input.samplingNearest()},
                                   {"inputTransform", cg::AffineTransform::translation(1234, 567)}})},
        {"turned and enlarged",
         filtered("CIAffineTile", {{"inputImage", input},
                                   {"inputTransform", cg::AffineTransform::rotation(0.3).concatenating(
                                                          cg::AffineTransform::scale(1.5, 1.5))}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t read = citest::tilesAgreeWithOneTile(c.image, area);
        // Guards the upper bound below, which a count of 0 would also satisfy.
        EXPECT_GT(read, 0);
        // The limit is 8 input pixels for each pixel of the area, 256,000 in all. The input has
        // 8,051 pixels, so reading it whole for every tile would break the limit from 32 tiles on.
        EXPECT_LT(read, 8 * 200 * 160) << "read " << read << " input pixels";
    }
}

// Moved by whole pixels, the affine tile shows each pixel of its input where the shift and the
// repeat put it, bit for bit; an infinite pixel stays one pixel (a weight of 0 on it beside its
// neighbours would make them NaN).
TEST(Filters, AffineTileByWholePixelsShowsEachPixelItself) {
    constexpr std::int64_t w = 5, h = 3;
    std::vector<Px> px;
    for (std::int64_t i = 0; i < w * h; ++i) {
        const float v = static_cast<float>(i) / 16;
        // Sixteenths and their squares are exact in float, so the bitwise comparison does not
        // depend on rounding of the input. The values of i / 16 differ from pixel to pixel, which
        // exposes a wrong source position.
        px.push_back({v, 1 - v, v * v, 1});
    }
    // Index 7 is column 2 of row 1, an interior column whose left and right neighbours are finite;
    // any blending across it would show.
    px[7][0] = std::numeric_limits<float>::infinity();
    const Image input = citest::floatImage(w, h, px);
    const Rect area{-10, -10, 25, 20};
    for (const bool nearest : {false, true}) {
        SCOPED_TRACE(nearest ? "nearest" : "linear");
        const Image moved = filtered("CIAffineTile", {{"inputImage", nearest ? input.samplingNearest() : input},
                                                      {"inputTransform", cg::AffineTransform::translation(7, -4)}});
        ci::ContextOptions options;
        // Neither 5 nor 3 divides 8, so the edges of the render tiles fall at varying places
        // within the repeat.
        options.tileSize = 8;
        const auto got = citest::renderFloat(ci::Context(options), moved, area);
        std::int64_t differing = 0;
        for (std::int64_t y = -10; y < 10; ++y) {
            for (std::int64_t x = -10; x < 15; ++x) {
                // The % operator keeps the sign of its left operand, so the width is added and the
                // remainder taken again. For x = −10: −17 % 5 = −2, then −2 + 5 = 3, which is the
                // source column.
                const std::int64_t sx = ((x - 7) % w + w) % w, sy = ((y + 4) % h + h) % h;
                // Exact comparison is meant here: infinity equals itself, while a NaN differs from
                // everything and is counted.
                differing += got.at(x, y) != px[static_cast<std::size_t>(sy * w + sx)];
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// A float bitmap moved by whole pixels is read where it lies, rows top-down: in tiles of any
// size, over the seams and many repeats away, each pixel is the one the shift and the repeat
// put there, bit for bit.
TEST(Filters, AffineTileByWholePixelsReadsAFloatBitmapInPlace) {
    constexpr std::int64_t w = 300, h = 200;
    std::vector<Px> px = citest::uniformNoise(w, h, 17);
    // Puts the infinity in the last column of row 150, right beside the seam, where blending with
    // the first column of the next repeat would turn up as a mismatch.
    px[static_cast<std::size_t>(w * 150 + 299)][1] = std::numeric_limits<float>::infinity();
    const Image input = citest::floatImage(w, h, px);
    // At 650 × 430 the area spans more than two repeats of the 300 × 200 input along both axes.
    const Rect area{-170, -90, 650, 430};
    // The shifts cover several repeats plus a remainder (1234 = 4 · 300 + 34), small moves either
    // way, one pixel short of a full repeat, and whole repeats, where (−300, 400) must look like
    // no shift at all.
    const std::pair<std::int64_t, std::int64_t> shifts[] = {{1234, 567}, {-45, 13}, {299, -199}, {-300, 400}};
    for (const auto& [dx, dy] : shifts) {
        const Image moved = filtered(
            "CIAffineTile",
            {{"inputImage", input},
             {"inputTransform", cg::AffineTransform::translation(static_cast<double>(dx), static_cast<double>(dy))}});
        // A size of 100 divides both input sides, 256 and 37 divide neither, so tile edges and
        // repeat seams meet in different ways.
        for (const std::int64_t tile : {256, 100, 37}) {
            SCOPED_TRACE(testing::Message() << "shift " << dx << ", " << dy << ", tile " << tile);
            ci::ContextOptions options;
            options.tileSize = tile;
            options.cacheIntermediates = false;
            const auto got = citest::renderFloat(ci::Context(options), moved, area);
            std::int64_t differing = 0;
            for (std::int64_t y = -90; y < 340; ++y) {
                for (std::int64_t x = -170; x < 480; ++x) {
                    const std::int64_t sx = ((x - dx) % w + w) % w, sy = ((y - dy) % h + h) % h;
                    differing += got.at(x, y) != px[static_cast<std::size_t>(sy * w + sx)];
                }
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

// Levels moved by whole pixels into 8-bit memory are the input's levels, the seam and the
// repeat included.
TEST(Filters, AffineTileByWholePixelsKeepsEachLevel) {
    constexpr std::int64_t w = 7, h = 5;
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(w * h * 4)); // rows top-down
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // There are 140 bytes and 37 is odd, so no value occurs twice before alpha is overwritten;
        // a swapped channel or a wrong pixel therefore shows.
        levels[i] = static_cast<std::uint8_t>((i * 37 + 11) % 256);
    }
    for (std::size_t i = 3; i < levels.size(); i += 4) {
        // At full alpha premultiplied and straight levels are the same, so the colour bytes can be
        // compared without conversion.
        levels[i] = 255;
    }
    const Image input =
        Image::fromBitmap(std::as_bytes(std::span(levels)), static_cast<std::size_t>(w) * 4, w, h, ci::Format::RGBA8);
    const Image moved =
        filtered("CIAffineTile", {{"inputImage", input}, {"inputTransform", cg::AffineTransform::translation(-9, 3)}});
    // The output starts left of and below the origin and covers more than three repeats of the 7 ×
    // 5 input each way.
    constexpr std::int64_t ow = 23, oh = 17, ox = -6, oy = -4;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(ow * oh * 4));
    ci::ContextOptions options;
    options.tileSize = 8;
    ci::Context(options).render(moved, Rect(ox, oy, ow, oh),
                                ci::RenderDestination::memory(out.data(), ow, oh, ow * 4, ci::Format::RGBA8));
    std::int64_t differing = 0;
    for (std::int64_t y = oy; y < oy + oh; ++y) {
        for (std::int64_t x = ox; x < ox + ow; ++x) {
            // Undoes the translation (−9, 3) by adding 9 and subtracting 3, then wraps into the
            // input with a non-negative remainder.
            const std::int64_t sx = ((x + 9) % w + w) % w, sy = ((y - 3) % h + h) % h;
            for (std::int64_t c = 0; c < 4; ++c) {
                // Both buffers store rows top-down while y points up, so both row numbers are
                // flipped. In the output y = 12 is row 0 and y = −4 is row 16; in the input sy = 0
                // is row 4.
                differing += out[static_cast<std::size_t>(((oy + oh - 1 - y) * ow + (x - ox)) * 4 + c)] !=
                             levels[static_cast<std::size_t>(((h - 1 - sy) * w + sx) * 4 + c)];
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(Filters, ExtentRules) {
    // Two 10 × 10 squares offset by 5, so their union, their intersection and either square alone
    // are four different rectangles.
    const Image a = solid(1, 0, 0).cropped({0, 0, 10, 10}), b = solid(0, 0, 1).cropped({5, 5, 10, 10});
    struct Case {
        const char* name;
        Rect extent;
    };
    // The extent follows where the result can have coverage: source over, mix and the blend modes
    // take the union, source atop the background, source out the foreground, and multiply
    // compositing the intersection.
    const Case cases[] = {
        {"CISourceOverCompositing", {0, 0, 15, 15}},
        {"CISourceAtopCompositing", {5, 5, 10, 10}},
        {"CISourceOutCompositing", {0, 0, 10, 10}},
        {"CIMultiplyCompositing", {5, 5, 5, 5}},
        {"CIMix", {0, 0, 15, 15}},
        {"CIDarkenBlendMode", {0, 0, 15, 15}},
        {"CIExclusionBlendMode", {0, 0, 15, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filtered(c.name, {{"inputImage", a}, {"inputBackgroundImage", b}}).extent(), c.extent);
    }
    // The blur reaches three standard deviations, rounded up to whole pixels: 3 · 1.5 = 4.5 gives
    // 5 on each side.
    EXPECT_EQ(a.applyingGaussianBlur(1.5).extent(), Rect(-5, -5, 20, 20));
    EXPECT_EQ(filtered("CIBoxBlur", {{"inputImage", a}, {"inputRadius", 3}}).extent(), Rect(-3, -3, 16, 16));
    EXPECT_EQ(filtered("CIColorMatrix", {{"inputImage", a}}).extent(), a.extent());
    // An alpha bias of 1 makes even transparent pixels opaque, so the result can no longer be
    // bounded by its input. The plain matrix above keeps transparent pixels transparent and hence
    // the extent.
    EXPECT_TRUE(
        filtered("CIColorMatrix", {{"inputImage", a}, {"inputBiasVector", Vector{0, 0, 0, 1}}}).extent().isInfinite());
    // Where the mask is absent the background shows, so the 2 × 2 mask does not shrink the union
    // of the two images.
    EXPECT_EQ(filtered("CIBlendWithMask", {{"inputImage", a},
                                           {"inputBackgroundImage", b},
                                           {"inputMaskImage", Image::white().cropped({0, 0, 2, 2})}})
                  .extent(),
              Rect(0, 0, 15, 15));
}

// compositedOver builds source over without a filter object: the same graph as the named
// filter's, so the same extent, the same bits (values past alpha and below zero included) and
// the same pixels counted per node, over every kind of background.
TEST(Filters, CompositedOverIsTheNamedFilter) {
    // Components above 1 and below 0 reveal a clamp that one of the two paths might apply and the
    // other not.
    const Image odd = solid(1.5, -0.25, 0.5, 0.5).cropped({2, 1, 6, 5});
    const Image soft = solid(0.2, 0.1, 0.3, 0.4).cropped({0, 0, 5, 4});
    struct Case {
        const char* name;
        Image foreground, background;
    };
    const Case cases[] = {
        {"over clear", odd, Image::clear()},
        {"over nothing", odd, Image::empty()},
        {"nothing over", Image::empty(), soft},
        {"apart", soft, solid(0, 0, 1).cropped({7, 6, 3, 3})},
        {"overlapping", odd, soft},
        {"over one colour everywhere", odd, solid(1, 1, 1)},
        {"over a cropped clear", soft, Image::clear().cropped({1, 1, 3, 3})},
    };
    ci::Context context;
    // Contains both layers of the bounded cases with a margin, so the transparent surroundings are
    // compared too.
    const Rect around(-2, -2, 14, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image direct = c.foreground.compositedOver(c.background);
        const Image named =
            filtered("CISourceOverCompositing", {{"inputImage", c.foreground}, {"inputBackgroundImage", c.background}});
        EXPECT_EQ(direct.extent(), named.extent());
        // Separate counters for the two renders, so the work of one cannot hide in the other's
        // total.
        ci::RenderStatistics directCounts, namedCounts;
        const auto a = citest::renderFloat(context, direct, around, &directCounts);
        const auto b = citest::renderFloat(context, named, around, &namedCounts);
        // Must stop the test on a mismatch, because memcmp below reads the size of the first
        // buffer from both.
        ASSERT_EQ(a.data.size(), b.data.size());
        // Compares bits rather than values, so a zero of the other sign counts as a difference,
        // which == on floats would miss.
        EXPECT_EQ(std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(float)), 0);
        EXPECT_EQ(directCounts.pixels, namedCounts.pixels);
    }
}

TEST(Filters, BlursMatchTheirKernels) {
    // A single opaque pixel spread by the blur: the sum is kept and the shape is the kernel.
    const Image dot = solid(1, 1, 1).cropped({0, 0, 1, 1});
    ci::Context context;
    // Covers −6 to 6 on both axes, three standard deviations of 2, so the whole spread of the dot
    // is inside the sum.
    const auto g = citest::renderFloat(context, dot.applyingGaussianBlur(2), {-6, -6, 13, 13});
    double sum = 0;
    for (float v : g.data) {
        sum += v;
    }
    // The data holds four components per pixel and the dot is opaque white, so each component sums
    // to 1 and the total is divided by 4.
    EXPECT_NEAR(sum / 4, 1.0, 1e-5);
    // The Gaussian weight at distance 1 is exp(−1 / (2 · 2²)) = exp(−1/8). Ratios to the centre
    // pixel are tested because they do not depend on how the kernel is normalised; the diagonal
    // neighbour gets the product of two such weights.
    const double w1 = std::exp(-1.0 / 8), w0 = 1;
    EXPECT_NEAR(g.at(1, 0)[0] / g.at(0, 0)[0], w1 / w0, 1e-5);
    EXPECT_NEAR(g.at(1, 1)[0] / g.at(0, 0)[0], w1 * w1, 1e-5);
    const auto box =
        citest::renderFloat(context, filtered("CIBoxBlur", {{"inputImage", dot}, {"inputRadius", 2}}), {-3, -3, 7, 7});
    // Radius 2 means a 5 × 5 window, so the corner (2, −2) still receives a full 1/25 and (3, 0),
    // one step further, exactly nothing.
    EXPECT_NEAR(box.at(2, -2)[3], 1.0f / 25, 1e-7);
    EXPECT_EQ(box.at(3, 0)[3], 0);
    // Radius 0 is the identity.
    EXPECT_EQ(dot.applyingGaussianBlur(0), dot);
}

TEST(Filters, WideBoxBlursKeepRunningSums) {
    // Radius 6 sums as it slides; every pixel of the 13 × 13 square gets the same share,
    // and what lies outside stays exactly 0.
    const Image dot = solid(1, 1, 1).cropped({0, 0, 1, 1});
    ci::Context context;
    const auto box = citest::renderFloat(context, filtered("CIBoxBlur", {{"inputImage", dot}, {"inputRadius", 6}}),
                                         {-8, -8, 17, 17});
    // The centre, a corner and two points on the border of the square, all of which must hold
    // 1/169.
    for (const auto& [x, y] : {std::pair{0, 0}, {6, 6}, {-6, 3}, {2, -6}}) {
        EXPECT_NEAR(box.at(x, y)[3], 1.0f / 169, 1e-7) << x << ", " << y;
    }
    // Exact zeros are required: a sliding sum that leaves rounding residue after the dot has
    // passed would fail here.
    for (const auto& [x, y] : {std::pair{7, 0}, {0, -7}, {-8, -8}}) {
        EXPECT_EQ(box.at(x, y)[3], 0) << x << ", " << y;
    }
    // Two passes of a soft edge agree with the sum over every tap.
    const Image edge = solid(1, 1, 1).cropped({0, 0, 40, 40});
    // Two passes of radius 5 reach 10 pixels beyond the square, so x = −12 is out of range. Row 20
    // is far enough from the top and bottom edges that just the horizontal direction matters.
    const auto twice = citest::renderFloat(
        context,
        filtered("CIBoxBlur", {{"inputImage", filtered("CIBoxBlur", {{"inputImage", edge}, {"inputRadius", 5}})},
                               {"inputRadius", 5}}),
        {-12, 20, 1, 1});
    EXPECT_NEAR(twice.at(-12, 20)[3], 0, 1e-7);
    const auto inner = citest::renderFloat(
        context,
        filtered("CIBoxBlur", {{"inputImage", filtered("CIBoxBlur", {{"inputImage", edge}, {"inputRadius", 5}})},
                               {"inputRadius", 5}}),
        {0, 20, 1, 1});
    // At the edge: the share of the two windows' taps that land on covered pixels.
    double expected = 0;
    for (int a = -5; a <= 5; ++a) {
        for (int b = -5; b <= 5; ++b) {
            // The two offsets add up to the source column, which is covered from 0 on. Of the 121
            // pairs 66 qualify, about 0.545; the far edge at 40 is out of reach because the sum is
            // at most 10.
            expected += a + b >= 0 ? 1 : 0;
        }
    }
    EXPECT_NEAR(inner.at(0, 20)[3], expected / 121, 1e-6);
}

TEST(Filters, MissingInputsGiveNoImage) {
    auto f = ci::Filter::named("CISourceOverCompositing");
    f->setValue("inputImage", Image::white());
    // An input that was never set yields no image rather than an error, unlike an empty image
    // passed as background, which is a valid input.
    EXPECT_FALSE(f->outputImage());
}

// Both ways of asking for a filter report an unknown name the same way, as an error that
// names it; nothing stops the program.
TEST(Filters, UnknownNamesAreReportedErrors) {
    // The third entry passes parameters as well, so the name is also checked when there are values
    // to set.
    const std::function<void(const std::string&)> lookups[] = {
        [](const std::string& name) { (void)ci::Filter::named(name); },
        [](const std::string& name) { (void)Image::white().applyingFilter(name); },
        [](const std::string& name) {
            (void)Image::white().applyingFilter(name, {{"inputRadius", 2}});
        },
    };
    // Names must match in full, case included. The last one is given an explicit length of 15 to
    // keep its trailing zero; a lookup that stopped at the zero would see plain CIGaussianBlur.
    const std::string names[] = {"CINoSuchFilter", "", "cigaussianblur", std::string("CIGaussianBlur\0", 15)};
    for (const auto& lookup : lookups) {
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            try {
                lookup(name);
                // Reached when the lookup returns normally, which is a failure for these names.
                ADD_FAILURE() << "no error";
            } catch (const ci::UnknownFilterError& error) {
                // The name is kept as a full string, so it must match the request including an
                // embedded zero.
                EXPECT_EQ(error.name(), name);
                // what() is a C string: a name holding a zero character shows up to it.
                EXPECT_EQ(std::string(error.what()), "No filter named " + std::string(name.c_str()) +
                                                         (name.find('\0') == std::string::npos ? "." : ""));
            }
        }
    }
}

TEST(Filters, RegistryIsOpen) {
    // The callback reads its inputs from the filter it is handed and builds its result from
    // another named filter. Returning no value for a missing input follows the same convention as
    // the test for missing inputs above.
    ci::Filter::registerFilter("TestHalfAlpha", {}, [](const ci::Filter& f) -> std::optional<Image> {
        auto input = f.image("inputImage");
        if (!input) {
            return std::nullopt;
        }
        return input->applyingFilter("CIColorMatrix", {{"inputAVector", Vector{0, 0, 0, 0.5}}});
    });
    // applyingFilter supplies the receiver as inputImage. The matrix halves alpha and leaves
    // straight white at 1, so the premultiplied result is 0.5 in all four components.
    expectPixel(Image::white().applyingFilter("TestHalfAlpha"), {0.5f, 0.5f, 0.5f, 0.5f});
}

} // namespace
