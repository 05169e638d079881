/*
 * Checks how colours travel through a pasteboard and to and from system colours. Writing stores
 * two forms, an own type that keeps the exact floats and a system colour of four 16-bit sRGB
 * words. Reading prefers the own type and otherwise converts the system colour into the space
 * asked for. The tests use in-memory pasteboards, and the one that replaces the general pasteboard
 * resets it before it ends.
 */
#include "PixelBufferTestSupport.hpp"

#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/ColorPasteboard.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/Log.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace qic;
using cg::ColorSpace;
using PasteboardData = fnd::Pasteboard::Data;

// Four little-endian 16-bit words.
PasteboardData words(std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t a) {
    PasteboardData data;
    for (const std::uint16_t w : {r, g, b, a}) {
        // The low byte goes first, so 32768 (0x8000) becomes 0x00, 0x80.
        data.push_back(static_cast<std::uint8_t>(w & 0xFF));
        data.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return data;
}

// A Lab space serves as the case that is neither RGB nor able to be wrapped for levels outside 0
// to 1.
ColorSpace unwrappableLab() { return *ColorSpace::lab({0.9642, 1.0, 0.8249}, {0, 0, 0}, {-128, 127, -128, 127}); }

TEST(ColorPasteboard, WrittenColourReadsBackWithItsExactFloats) {
    fnd::MemoryPasteboard pasteboard;
    pasteboard.setData(fnd::pasteboardType::string, {'x'});
    // Levels above 1 and below 0 would be clamped in the system colour, so getting them back
    // proves that the own type was read.
    const PixelRGBA32 colour(1.5f, -0.25f, 0.1f, 0.3f);
    writeToPasteboard(colour, ColorSpace::displayP3(), pasteboard);

    // Writing replaces what was there with the own type and the system colour.
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{std::string(colorDataType), "application/x-color"}));
    EXPECT_TRUE(canReadColorFromPasteboard(pasteboard));
    // The space asked for has no effect on the own type: the floats return unconverted, even for
    // grey and Lab, which make a system colour unreadable.
    for (const ColorSpace& space : {ColorSpace::sRGB(), ColorSpace::deviceGray(), unwrappableLab()}) {
        EXPECT_EQ(readColorFromPasteboard(space, pasteboard), colour);
    }

    // An 8-bit pixel writes its float levels.
    PixelARGB8 orange;
    orange.setRed8(255);
    orange.setGreen8(128);
    orange.setAlpha8(255);
    writeToPasteboard(orange, ColorSpace::sRGB(), pasteboard);
    // Level 128 comes back as 128 / 255, about 0.502, not as 0.5; blue was never set and reads as
    // 0.
    EXPECT_EQ(readColorFromPasteboard(ColorSpace::sRGB(), pasteboard), PixelRGBA32(1, 128.0f / 255, 0, 1));

    // The general pasteboard is the default.
    fnd::Pasteboard::setGeneral(std::make_shared<fnd::MemoryPasteboard>());
    writeToPasteboard(colour, ColorSpace::sRGB());
    EXPECT_EQ(readColorFromPasteboard(ColorSpace::sRGB()), colour);
    // The general pasteboard is shared by the whole process, so it must not keep this test's
    // colour for later tests.
    fnd::Pasteboard::setGeneral(nullptr);
}

TEST(ColorPasteboard, SystemColourIsSixteenBitSRGB) {
    fnd::MemoryPasteboard pasteboard;
    writeToPasteboard(PixelRGBA32(0.2f, 0.4f, 0.6f, 0.5f), ColorSpace::deviceRGB(), pasteboard);
    // Each level is scaled by 65535 and rounded: 0.2 gives 13107, and 0.5 gives 32767.5, which
    // becomes 32768. The device RGB levels reach sRGB unchanged.
    EXPECT_EQ(pasteboard.data(fnd::pasteboardType::color), words(13107, 26214, 39321, 32768));

    // Out-of-gamut and out-of-range levels clamp; P3 red lies outside sRGB.
    writeToPasteboard(PixelRGBA32(1, 0, 0, 2), ColorSpace::displayP3(), pasteboard);
    const auto p3Red = *pasteboard.data(fnd::pasteboardType::color);
    // In sRGB, P3 red has red above 1 and green and blue below 0, which clamp to 65535, 0 and 0.
    // Alpha 2 clamps to 65535 as well.
    EXPECT_EQ(p3Red, words(65535, 0, 0, 65535));

    // A colour from another program, read into a working space.
    fnd::MemoryPasteboard foreign;
    // Only the system type is present here, so reading has to take the converting path.
    foreign.setData(fnd::pasteboardType::color, words(65535, 32768, 0, 65535));
    EXPECT_TRUE(canReadColorFromPasteboard(foreign));
    const PixelRGBA32 read = readColorFromPasteboard(ColorSpace::sRGB(), foreign);
    EXPECT_NEAR(read.red(), 1.0f, 1e-4);
    EXPECT_NEAR(read.green(), 32768.0f / 65535, 1e-4);
    EXPECT_NEAR(read.blue(), 0.0f, 1e-4);
    EXPECT_EQ(read.alpha(), 1.0f);
    const PixelRGBA32 inP3 = readColorFromPasteboard(ColorSpace::displayP3(), foreign);
    const PixelRGBA32 expected =
        read.converted(ColorSpace::sRGB(), ColorSpace::displayP3(), cg::RenderingIntent::relativeColorimetric);
    EXPECT_NEAR(inP3.red(), expected.red(), 1e-4);
    EXPECT_NEAR(inP3.green(), expected.green(), 1e-4);
    // Had the sRGB numbers been copied without conversion, red would still be 1; the wider P3
    // space needs less of it.
    EXPECT_LT(inP3.red(), 0.95f);
}

TEST(ColorPasteboard, UnreadablePasteboardsFail) {
    fnd::MemoryPasteboard pasteboard;
    // The query answers false on an empty pasteboard, whereas reading from it throws.
    EXPECT_FALSE(canReadColorFromPasteboard(pasteboard));
    test::expectImageCoreError(ImageCoreErrorCode::unknownError,
                               [&] { (void)readColorFromPasteboard(ColorSpace::sRGB(), pasteboard); });

    // These eight bytes are well formed, so the failures that follow come from the space asked for
    // and not from the data.
    pasteboard.setData(fnd::pasteboardType::color, words(1, 2, 3, 4));
    // A system colour into a space that is not RGB, or one that cannot be wrapped.
    for (const ColorSpace& space : {ColorSpace::deviceGray(), unwrappableLab()}) {
        test::expectImageCoreError(ImageCoreErrorCode::unknownError,
                                   [&] { (void)readColorFromPasteboard(space, pasteboard); });
    }
    // Malformed system colour data.
    for (const PasteboardData& bad : {PasteboardData{}, PasteboardData{1, 2, 3, 4, 5, 6, 7}, PasteboardData(9, 0)}) {
        // Four words take exactly eight bytes; lengths of 0, 7 and 9 must all be rejected rather
        // than padded or cut.
        pasteboard.setData(fnd::pasteboardType::color, bad);
        test::expectImageCoreError(ImageCoreErrorCode::unknownError,
                                   [&] { (void)readColorFromPasteboard(ColorSpace::sRGB(), pasteboard); });
    }
    // A promise that gives nothing.
    pasteboard.setDataProvider(colorDataType, []() -> std::optional<PasteboardData> { return std::nullopt; });
    // A provider that returns nothing ends in the same error as a pasteboard without a colour.
    test::expectImageCoreError(ImageCoreErrorCode::unknownError,
                               [&] { (void)readColorFromPasteboard(ColorSpace::sRGB(), pasteboard); });

    // The own type is preferred, and its decoding errors come through as they are.
    pasteboard.setData(colorDataType, {1, 2, 3});
    // Three bytes are not a valid archive. The decoder's own exception type is expected, not
    // ImageCoreError, and there is no fallback to the system colour.
    EXPECT_THROW((void)readColorFromPasteboard(ColorSpace::sRGB(), pasteboard), fnd::DecodingError);
}

TEST(ColorPasteboard, SystemColoursOfPixels) {
    // The capture has to exist before the conversions below, whose messages it collects.
    fnd::LogCapture captured("com.quorvin-it.QuorvinImageCore:ColorConversion");
    const PixelRGBA32 colour(0.25f, 0.5f, 0.75f, 0.5f);
    const cg::Color inP3 = colour.systemColor(ColorSpace::displayP3());
    // The levels are labelled with the space, not converted to it. All four are exact in binary,
    // so they can be compared without a tolerance.
    EXPECT_EQ(inP3.colorSpace(), ColorSpace::displayP3());
    EXPECT_EQ(std::vector<double>(inP3.components().begin(), inP3.components().end()),
              (std::vector<double>{0.25, 0.5, 0.75, 0.5}));
    EXPECT_EQ(PixelRGBA32::fromSystemColor(inP3, ColorSpace::displayP3()), colour);

    const PixelGray8 grey(0.2f);
    const cg::Color inGrey = grey.systemColor(ColorSpace::genericGrayGamma2_2());
    EXPECT_EQ(inGrey.colorSpace(), ColorSpace::genericGrayGamma2_2());
    // Compared with the pixel's stored level, since storing 0.2 in eight bits may round it.
    EXPECT_FLOAT_EQ(static_cast<float>(inGrey.components()[0]), grey.gray());
    EXPECT_EQ(inGrey.alpha(), 1.0);

    // Spaces that cannot take the levels give device colours and say so.
    struct Case {
        // Held as a function so that the conversion, and the message it logs, happens inside the
        // loop after the capture is cleared.
        std::function<cg::Color()> make;
        ColorSpace expected;
        ColorSpace asked;
    };
    const Case cases[] = {
        {[&] { return colour.systemColor(ColorSpace::deviceGray()); }, ColorSpace::deviceRGB(),
         ColorSpace::deviceGray()},
        {[&] { return colour.systemColor(unwrappableLab()); }, ColorSpace::deviceRGB(), unwrappableLab()},
        {[&] { return grey.systemColor(ColorSpace::sRGB()); }, ColorSpace::deviceGray(), ColorSpace::sRGB()},
    };
    for (const Case& c : cases) {
        // Without clearing, the text would still hold the messages of earlier cases and the exact
        // match below would fail.
        captured.clear();
        const cg::Color made = c.make();
        const std::string printed = captured.text();
        // The fallback follows the pixel and not the space asked for: RGB pixels give device RGB,
        // grey ones device grey.
        EXPECT_EQ(made.colorSpace(), c.expected);
        // Matching the whole text also proves that one conversion logs one line.
        EXPECT_EQ(printed, "Failed to create color in colorSpace " + c.asked.description() + "\n");
    }
    // Alpha survives the fallback, as the fourth component after red, green and blue.
    EXPECT_EQ(colour.systemColor(unwrappableLab()).components()[3], 0.5);

    // Reading into a space that is not RGB or cannot be wrapped gives nothing.
    EXPECT_EQ(PixelRGBA32::fromSystemColor(inP3, ColorSpace::genericGrayGamma2_2()), std::nullopt);
    EXPECT_EQ(PixelRGBA32::fromSystemColor(inP3, unwrappableLab()), std::nullopt);
    // A grey colour matched into an RGB space.
    const auto fromGrey = PixelRGBA16::fromSystemColor(inGrey, ColorSpace::sRGB());
    ASSERT_TRUE(fromGrey);
    // A neutral grey has equal red and blue in sRGB; the tolerance leaves room for colour matching
    // and rounding.
    EXPECT_NEAR(fromGrey->red(), fromGrey->blue(), 2e-3);
}

} // namespace
