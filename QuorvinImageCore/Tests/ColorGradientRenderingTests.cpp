/*
 * Checks what a ColorGradient looks like once it leaves memory: drawn into a bitmap context,
 * rendered as an image of each gradient type, or passed through the pasteboard. Drawing tests read
 * bytes back from a Canvas, and image tests render small areas and compare floats with values
 * computed from the geometry. Most use the default black to white gradient, whose grey at a
 * location equals that location, so a pixel value can be read directly as a position along the
 * ramp. The pasteboard tests pair the keyed data with a TIFF preview.
 */
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/Gradients/ColorGradient.hpp"
#include "QuorvinImageCore/Gradients/ColorGradientPasteboard.hpp"
#include "QuorvinImageCore/Gradients/GradientRamp_p.hpp"
#include "QuorvinImageCore/Tests/FilterTestSupport.hpp"

#include "Platform/cg/BitmapContext.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/Log.hpp"
#include "Platform/imageio/ImageSource.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using namespace qic;
using Type = ColorGradient::GradientType;

PixelRGBA32 colorGradientRenderingGrey(float v) { return PixelRGBA32(v, v, v, 1.0f); }

TEST(GradientType, TagsRawValuesAndNames) {
    // The rows stand in tag order, because `expectedTag` counts up from 0 along with them. Moving
    // a row breaks the test even if its names are right.
    const struct {
        Type type;
        const char* raw;
        const char* nameKey;
    } cases[] = {{Type::linear, "Linear", "Linear"},    {Type::radial, "Radial", "Radial"},
                 {Type::angle, "Angle", "Angle"},       {Type::reflected, "Reflected", "Reflected"},
                 {Type::diamond, "Diamond", "Diamond"}, {Type::shaped, "Shaped", "Shaped by Content"}};
    std::int64_t expectedTag = 0;
    for (const auto& k : cases) {
        EXPECT_EQ(tag(k.type), expectedTag);
        EXPECT_EQ(gradientTypeWithTag(expectedTag), k.type);
        EXPECT_EQ(rawValue(k.type), k.raw);
        EXPECT_EQ(gradientTypeWithRawValue(k.raw), k.type);
        EXPECT_EQ(localizedNameKey(k.type), k.nameKey);
        EXPECT_FALSE(localizedName(k.type).empty());
        const auto encoded = fnd::PropertyListEncoder().encodeValue(k.type);
        EXPECT_EQ(encoded, fnd::plist::Value(k.raw));
        EXPECT_EQ(fnd::PropertyListDecoder().decodeValue<Type>(encoded), k.type);
        ++expectedTag;
    }
    // The name key and the raw value differ for the shaped type: "Shaped by Content" is for
    // display, and only "Shaped" is read back.
    EXPECT_FALSE(gradientTypeWithRawValue("Shaped by Content"));
    try {
        (void)fnd::PropertyListDecoder().decodeValue<Type>(fnd::plist::Value("Spiral"));
        FAIL();
    } catch (const fnd::DecodingError& e) {
        EXPECT_EQ(e.kind(), fnd::DecodingError::Kind::dataCorrupted);
    }
    // The six types take tags 0 to 5. A tag on either side of that range ends the process, so each
    // call runs as a death test and its message is matched against the pattern.
    EXPECT_DEATH((void)gradientTypeWithTag(6), "ColorGradient");
    EXPECT_DEATH((void)gradientTypeWithTag(-1), "gradient type");
}

// ---- drawing

struct Canvas {
    std::size_t width, height;
    std::vector<std::byte> pixels;
    std::unique_ptr<cg::BitmapContext> context;
    // The vector starts out zeroed, so a pixel that was not drawn has alpha 0, which the check
    // outside the rectangle relies on. Rows are `w * 4` bytes long with no padding, as channel()
    // assumes.
    Canvas(std::size_t w, std::size_t h) : width(w), height(h), pixels(w * h * 4) {
        context = cg::BitmapContext::make(pixels, w, h, 8, w * 4, cg::ColorSpace::deviceRGB(),
                                          static_cast<std::uint32_t>(cg::AlphaInfo::premultipliedLast));
    }
    // Memory row 0 is the top.
    [[nodiscard]] int channel(std::size_t column, std::size_t row, int c) const {
        // Four bytes per pixel, with alpha at index 3. In the canvas that is 8 wide, column 6 of
        // row 32 has its alpha at (32 * 8 + 6) * 4 + 3 = 1051.
        return std::to_integer<int>(pixels[(row * width + column) * 4 + static_cast<std::size_t>(c)]);
    }
};

TEST(ColorGradientDrawing, LocationsFollowTheExpandedStops) {
    ColorGradient g;
    EXPECT_EQ(g.drawingLocations(), (std::vector{0.0, 1.0}));
    // The midpoint stored at a stop belongs to the segment that ends there, so 0.25 at stop 1 adds
    // a location at 0 + 1 * 0.25.
    g.changeMidpointOfColorStop(1, 0.25);
    EXPECT_EQ(g.drawingLocations(), (std::vector{0.0, 0.25, 1.0}));
    g.addOpacityStop(OpacityStop(0.5, 0.25)); // shared locations appear once
    // Index 2 is now the end stop, because the stop added at 0.25 took index 1. The segment runs
    // from 0.25 to 1, so its midpoint lies at 0.25 + 0.75 * 0.4 = 0.55.
    g.changeMidpointOfOpacityStop(2, 0.4);
    EXPECT_EQ(g.drawingLocations(), (std::vector{0.0, 0.25, 0.55, 1.0}));

    const auto gradient = g.drawingGradient(cg::ColorSpace::sRGB());
    ASSERT_TRUE(gradient);
    EXPECT_EQ(std::vector(gradient->locations().begin(), gradient->locations().end()), g.drawingLocations());
    // At 0.25 the colour is at its midpoint, halfway from black to white, and the opacity is at
    // the added stop of 0.5.
    const cg::Color at = gradient->colorAt(0.25);
    EXPECT_NEAR(at.components()[0], 0.5, 1e-6);
    EXPECT_NEAR(at.alpha(), 0.5, 1e-9);
}

TEST(ColorGradientDrawing, FillsTheRectangleAlongTheAngle) {
    ColorGradient g;
    g.changeMidpointOfColorStop(1, 0.25);
    Canvas across(256, 4);
    ASSERT_TRUE(across.context);
    g.draw(*across.context, {0, 0, 256, 4}, 0, cg::ColorSpace::deviceRGB());
    // Left to right, midpoint included: grey 0.5 at a quarter, 0.75 at 0.625.
    EXPECT_LE(across.channel(0, 2, 0), 2);
    EXPECT_GE(across.channel(255, 2, 0), 253);
    // Column 64 of 256 is a quarter of the way, where grey 0.5 is about 128 of 255. Column 160 is
    // at 0.625, halfway from the midpoint to the end, where 0.75 gives about 191.
    EXPECT_NEAR(across.channel(64, 2, 0), 128, 3);
    EXPECT_NEAR(across.channel(160, 2, 1), 191, 3);
    EXPECT_EQ(across.channel(100, 0, 3), 255);

    // 90°: from the bottom (black) to the top (white), only inside the rectangle.
    Canvas up(8, 64);
    const ColorGradient plain;
    // The rectangle covers just the left half of the canvas, so column 1 is painted and column 6
    // must stay untouched.
    plain.draw(*up.context, {0, 0, 4, 64}, 90, cg::ColorSpace::deviceRGB());
    EXPECT_GE(up.channel(1, 0, 0), 250);
    EXPECT_LE(up.channel(1, 63, 0), 5);
    EXPECT_NEAR(up.channel(1, 32, 0), 127, 4);
    EXPECT_EQ(up.channel(6, 32, 3), 0); // outside the rectangle

    // Opacity becomes alpha.
    Canvas fading(64, 2);
    ColorGradient::whiteToTransparent().draw(*fading.context, {0, 0, 64, 2}, 0, cg::ColorSpace::sRGB());
    EXPECT_GE(fading.channel(0, 0, 3), 250);
    EXPECT_LE(fading.channel(63, 0, 3), 5);
}

TEST(ColorGradientDrawing, ASpaceThePlatformCannotWrapIsReported) {
    fnd::LogCapture captured("com.quorvin-it.QuorvinImageCore:ColorConversion");
    const ColorGradient g;
    // Cleared after the gradient is made, so that the captured text holds just what
    // drawingGradient logs.
    captured.clear();
    const auto gradient = g.drawingGradient(cg::ColorSpace::psdLab());
    const std::string out = captured.text();
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix. The count of line breaks then shows that the message was logged once and not once
    // for each stop.
    EXPECT_EQ(out.rfind("Failed to create color in colorSpace ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    ASSERT_TRUE(gradient);
    // The call still returns a gradient, with sRGB in place of the space that could not be used.
    EXPECT_EQ(gradient->colorSpace(), cg::ColorSpace::sRGB());

    captured.clear();
    const auto inGrey = g.drawingGradient(cg::ColorSpace::genericGrayGamma2_2());
    EXPECT_EQ(captured.text(), "");
    ASSERT_TRUE(inGrey);
    EXPECT_EQ(inGrey->colorSpace().model(), cg::ColorSpaceModel::monochrome);
}

// ---- image recipes

float level(const ci::Image& image, double x, double y) {
    const auto p = test::render(image, {std::floor(x), std::floor(y), 1, 1});
    return p.data[0];
}

TEST(ColorGradientImage, LinearShapedAndRadialRamps) {
    ColorGradient g;
    g.changeColorOfStop(1, PixelRGBA32(1, 0.5f, 0, 1));
    const ci::Image linear = g.image(Type::linear, {0, 0}, {100, 0});
    const ci::Image shaped = g.image(Type::shaped, {0, 0}, {100, 0});
    EXPECT_TRUE(linear.extent().isInfinite());
    // The row reaches 20 pixels beyond each end point, so it covers the ramp and the areas where
    // the end colours hold.
    const cg::Rect row{-20, 0, 140, 2};
    const auto a = test::render(linear, row), b = test::render(shaped, row);
    EXPECT_EQ(a.data, b.data);
    for (const int x : {0, 25, 50, 99}) {
        // The pixel centre decides the value: x = 25 gives t = 0.255. Red runs from 0 to 1 and
        // equals t, while green ends at 0.5 and so runs at half of t.
        const float t = (static_cast<float>(x) + 0.5f) / 100.0f;
        EXPECT_NEAR(a.at(x, 0)[0], t, 2e-3) << x;
        EXPECT_NEAR(a.at(x, 0)[1], 0.5f * t, 2e-3) << x;
        EXPECT_EQ(a.at(x, 0)[2], 0.0f);
    }
    EXPECT_EQ(a.at(-20, 0)[0], 0.0f); // ends hold beyond the points
    EXPECT_EQ(a.at(119, 0)[0], 1.0f);

    // The distance between the two points is the radius, here 40. Pixel (0, 0) lies about 70 from
    // the centre and holds the end colour.
    const ci::Image radial = ColorGradient().image(Type::radial, {50, 50}, {50, 90});
    // Pixel centres at (70.5, 50.5) and (50.5, 30.5).
    EXPECT_NEAR(level(radial, 70, 50), std::hypot(20.5, 0.5) / 40, 2e-3);
    EXPECT_NEAR(level(radial, 50, 30), std::hypot(0.5, 19.5) / 40, 2e-3);
    EXPECT_EQ(level(radial, 0, 0), 1.0f);
}

TEST(ColorGradientImage, ReflectedAndDiamondRamps) {
    const auto diamond = detail::gradientRampFilter(Type::diamond, {0, 0}, {100, 0});
    EXPECT_EQ(diamond->vector(ci::kInputPoint0Key), (ci::Vector{0, 0}));
    // The diamond's corner is `to` at (100, 0), but the filter gets (50, 50), the middle of the
    // side joining the corners (100, 0) and (0, 100). The reflected type passes its end point on
    // unchanged.
    EXPECT_EQ(diamond->vector(ci::kInputPoint1Key), (ci::Vector{50, 50}));
    const auto reflected = detail::gradientRampFilter(Type::reflected, {10, 20}, {30, 40});
    EXPECT_EQ(reflected->vector(ci::kInputPoint1Key), (ci::Vector{30, 40}));

    const ColorGradient g;
    const ci::Image mirror = g.image(Type::reflected, {50, 0}, {90, 0});
    // Pixels 70 and 29 have their centres at 70.5 and 29.5, both 20.5 away from the start at 50.
    // That is about half of the length of 40, hence the value near 0.5.
    EXPECT_NEAR(level(mirror, 70, 0), level(mirror, 29, 0), 1e-6);
    EXPECT_NEAR(level(mirror, 70, 0), 0.5f, 0.03);
    // The diamond reaches the end at the corner `to` and along the square through it.
    const ci::Image d = g.image(Type::diamond, {0, 0}, {100, 0});
    // Along the diamond the value is the sum of the distances in x and y over 100, so (50, 0), (0,
    // 50) and (25, 25) all lie near 0.5.
    EXPECT_NEAR(level(d, 50, 0), 0.5f, 0.03);
    EXPECT_NEAR(level(d, 0, 50), 0.5f, 0.03);
    EXPECT_NEAR(level(d, 25, 25), 0.5f, 0.03);
    EXPECT_EQ(level(d, 120, 0), 1.0f);
}

TEST(ColorGradientImage, AngleStartsTowardTheEndPointInBothAxisDirections) {
    const ColorGradient g;
    const cg::Point from{200, 200};
    // `to` straight along +y; probe points at a distance of 60 around `from`.
    const cg::Point to{200, 260};
    const ci::Image down = g.image(Type::angle, from, to, YAxis::down);
    const ci::Image up = g.image(Type::angle, from, to, YAxis::up);
    // Angles are measured in the image's own coordinates, from +x towards +y, whichever axis
    // direction the image was made for. The point is rounded to a whole pixel, which the tolerance
    // of 0.02 allows for.
    const auto probe = [&](const ci::Image& image, double degrees) {
        const double r = degrees * std::numbers::pi / 180;
        return level(image, from.x + 60 * std::cos(r), from.y + 60 * std::sin(r));
    };
    // Flipped: counter-clockwise in the image's numbers from the direction of `to` (90°).
    EXPECT_NEAR(probe(down, 180), 0.25f, 0.02);
    EXPECT_NEAR(probe(down, 270), 0.5f, 0.02);
    EXPECT_NEAR(probe(down, 0), 0.75f, 0.02);
    EXPECT_NEAR(probe(down, 100), 10.0f / 360, 0.02);
    // y up: the mirror image about the line toward `to`, so the start is there too.
    for (const double degrees : {100.0, 135.0, 180.0, 270.0, 0.0, 45.0}) {
        // With `to` at 90°, mirroring about that line sends an angle a to 180 - a: the probe at
        // 80° in the y-up image has to match the one at 100° in the y-down image.
        EXPECT_NEAR(probe(up, 180 - degrees), probe(down, degrees), 0.02) << degrees;
    }
    EXPECT_NEAR(probe(up, 80), 10.0f / 360, 0.02);

    // A direction below the x axis (negative angle) turns the same as its positive turn.
    const ci::Image below = g.image(Type::angle, {0, 0}, {0, -50}, YAxis::down);
    // `to` points to -90°. The pixel right of the centre lies at about 0°, a quarter turn further,
    // and the one on the left at about 180°, three quarters further.
    EXPECT_NEAR(level(below, 40, -1), 0.25f, 0.02);
    EXPECT_NEAR(level(below, -40, 0), 0.75f, 0.02);
}

// Every pixel, those beside the seam too, holds the angle of its centre: a turned ramp is not
// resampled, which would blend the two ends across the seam.
TEST(ColorGradientImage, AngleRampHoldsItsHardSeamAtAnyTurn) {
    const ColorGradient g;
    // The x coordinate falls between pixel centres, so no pixel sits exactly on the centre, where
    // the angle would have no meaning.
    const cg::Point from{20.25, 18.5};
    const cg::Rect area{0, 0, 40, 40};
    for (const double degrees : {0.0, 30.0, 123.0, -60.0}) {
        const double start = degrees * std::numbers::pi / 180;
        const cg::Point to{from.x + 15 * std::cos(start), from.y + 15 * std::sin(start)};
        for (const YAxis axis : {YAxis::down, YAxis::up}) {
            const auto pixels = test::render(g.image(Type::angle, from, to, axis), area);
            int nearSeam = 0;
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 40; ++x) {
                    // The angle past the direction of `to`, in full turns, with the sign swapped
                    // for y up because the ramp then runs the other way round.
                    const double turns = (std::atan2(y + 0.5 - from.y, x + 0.5 - from.x) - start) /
                                         (2 * std::numbers::pi) * (axis == YAxis::down ? 1 : -1);
                    // Brings the turn into 0…1, so that a pixel a quarter turn before the seam, at
                    // -0.25, is expected to hold 0.75.
                    const double expected = turns - std::floor(turns);
                    nearSeam += (expected < 0.02 || expected > 0.98) ? 1 : 0;
                    EXPECT_NEAR(pixels.at(x, y)[0], expected, 2e-3) << degrees << "° at " << x << ", " << y;
                }
            }
            // Makes sure that the area really contains pixels close to the seam; without them the
            // comparison would say nothing about blending there.
            EXPECT_GT(nearSeam, 20) << degrees;
        }
    }
}

TEST(ColorGradientImage, DitherOnlyWhenLevelsAreGiven) {
    const ColorGradient g;
    const cg::Rect area{0, 0, 64, 4};
    const auto smooth = test::render(g.image(Type::linear, {0, 0}, {64, 0}), area);
    const auto twoLevels = test::render(g.image(Type::linear, {0, 0}, {64, 0}, YAxis::up, 2), area);
    std::set<float> smoothValues, ditheredValues;
    // Steps over whole pixels of four floats, so that only red is collected.
    for (std::size_t i = 0; i < smooth.data.size(); i += 4) {
        smoothValues.insert(smooth.data[i]);
        ditheredValues.insert(twoLevels.data[i]);
    }
    // The ramp without levels gives many different greys over its 64 columns, while two levels
    // leave nothing but 0 and 1.
    EXPECT_GT(smoothValues.size(), 32u);
    EXPECT_EQ(ditheredValues, (std::set<float>{0.0f, 1.0f}));
    // Equal inputs dither alike.
    EXPECT_EQ(test::render(g.image(Type::linear, {0, 0}, {64, 0}, YAxis::up, 2), area).data, twoLevels.data);
}

// ---- pasteboard

TEST(ColorGradientPasteboard, DataRoundTripsWithoutTheTitle) {
    // The midpoint of 0.3 and the closing opacity of 0.25 differ from the defaults, so losing
    // either on the way would show in the comparison.
    auto g = *ColorGradient::make(
        {ColorStop(PixelRGBA32(1, 0, 0, 1), 0.0), ColorStop(colorGradientRenderingGrey(1), 1.0, 0.3)},
        {OpacityStop(1, 0), OpacityStop(0.25, 1)});
    g.setTitle("Red");
    const auto data = colorGradientPasteboardData(g);
    const ColorGradient back = colorGradientFromPasteboardData(data);
    // Equality includes the title, so it is removed from a copy before comparing.
    ColorGradient untitled = g;
    untitled.setTitle(std::nullopt);
    EXPECT_EQ(back, untitled);
    // The data is the keyed form as a binary property list.
    EXPECT_EQ(std::string(data.begin(), data.begin() + 8), "bplist00");
    EXPECT_EQ(colorGradientDataType, "com.quorvin-it.QuorvinImageCore.ColorGradientType");

    const auto tiff = colorGradientPreviewTIFF(g);
    ASSERT_TRUE(tiff);
    const auto source = imageio::ImageSource::create(imageio::Bytes(std::span<const std::uint8_t>(*tiff)));
    ASSERT_TRUE(source);
    const auto picture = source->createImage(0);
    EXPECT_EQ(picture.width, 256u);
    EXPECT_EQ(picture.height, 256u);
    // Drawn left to right: red and opaque on the left, faded on the right.
    EXPECT_GE(picture.row(128)[0], 250);
    EXPECT_GE(picture.row(128)[3], 250);
    // The last pixel's alpha is near the closing opacity of 0.25, about 64 of 255, hence the limit
    // of 70.
    EXPECT_LE(picture.row(128)[255 * 4 + 3], 70);
}

TEST(ColorGradientPasteboard, ReadingFailures) {
    try {
        (void)colorGradientFromPasteboardData(std::nullopt);
        FAIL();
    } catch (const ImageCoreError& e) {
        EXPECT_EQ(e.code(), ImageCoreErrorCode::unknownError);
    }
    const std::string text = "just some text";
    EXPECT_THROW((void)colorGradientFromPasteboardData(std::vector<std::uint8_t>(text.begin(), text.end())),
                 fnd::DecodingError);
    // A colour's data is a property list, but not a gradient.
    EXPECT_THROW((void)colorGradientFromPasteboardData(colorPasteboardData(colorGradientRenderingGrey(0.5f))),
                 fnd::DecodingError);
}

TEST(ColorGradientPasteboard, WriteAndReadThroughThePasteboard) {
    fnd::MemoryPasteboard pasteboard;
    // The pasteboard is not empty but holds text alone, so the check has to look for the gradient
    // type and not just for content.
    pasteboard.setData(fnd::pasteboardType::string, {'h', 'i'});
    EXPECT_FALSE(canReadColorGradientFromPasteboard(pasteboard));
    try {
        (void)readColorGradientFromPasteboard(pasteboard);
        FAIL();
    } catch (const ImageCoreError& e) {
        EXPECT_EQ(e.code(), ImageCoreErrorCode::unknownError);
    }

    ColorGradient g = ColorGradient::whiteToTransparent();
    g.setTitle("Fade");
    writeToPasteboard(g, pasteboard);
    // Writing replaces what was there, so the string type is gone. The gradient's own type comes
    // first and the TIFF preview second, and the order is part of the comparison.
    EXPECT_EQ(pasteboard.types(),
              (std::vector<std::string>{std::string(colorGradientDataType), std::string(fnd::pasteboardType::tiff)}));
    EXPECT_TRUE(canReadColorGradientFromPasteboard(pasteboard));
    ColorGradient untitled = g;
    untitled.setTitle(std::nullopt);
    EXPECT_EQ(readColorGradientFromPasteboard(pasteboard), untitled);
    const auto tiff = pasteboard.data(fnd::pasteboardType::tiff);
    ASSERT_TRUE(tiff);
    const auto source = imageio::ImageSource::create(imageio::Bytes(std::span<const std::uint8_t>(*tiff)));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->createImage(0).width, 256u);
}

} // namespace
