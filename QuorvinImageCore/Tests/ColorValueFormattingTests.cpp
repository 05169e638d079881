/*
 * Pins down how colour values between 0 and 1 are shown and read as text, as a percentage or as
 * 8-bit or 16-bit levels. A formatting type is looked up by raw number or by string, and
 * makeFormatter turns it into a formatter. That formatter writes with string, reads finished text
 * with objectValue and judges text still being typed with isPartialStringValid, which is the
 * stricter of the two on stray characters.
 */
#include "QuorvinImageCore/PixelModel/ColorValueFormatting.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace qic;

TEST(ColorValueFormatting, CasesByRawAndStringValue) {
    EXPECT_EQ(colorValueFormattingType(0), ColorValueFormattingType::percent);
    EXPECT_EQ(colorValueFormattingType(2), ColorValueFormattingType::bitLevel16);
    // Raw values run from 0 to 2, so the numbers on either side of that range give no type.
    EXPECT_EQ(colorValueFormattingType(3), std::nullopt);
    EXPECT_EQ(colorValueFormattingType(-1), std::nullopt);
    EXPECT_EQ(rawValue(ColorValueFormattingType::bitLevel8), 1);
    for (const auto type : {ColorValueFormattingType::percent, ColorValueFormattingType::bitLevel8,
                            ColorValueFormattingType::bitLevel16}) {
        EXPECT_EQ(colorValueFormattingType(stringValue(type)), type);
    }
    EXPECT_EQ(stringValue(ColorValueFormattingType::bitLevel8), "BitLevel8");
    // The enumerator's spelling is not its string value, so looking it up finds nothing.
    EXPECT_EQ(colorValueFormattingType(std::string_view("percent")), std::nullopt);
    EXPECT_EQ(colorValueFormattingType(std::string_view("")), std::nullopt);
}

TEST(ColorValueFormatting, LevelFormattersShowLevels) {
    const auto eight = makeFormatter(ColorValueFormattingType::bitLevel8);
    const auto sixteen = makeFormatter(ColorValueFormattingType::bitLevel16);
    // 0.5 × 255 is 127.5, shown as 128, and 0.5 × 65535 is 32767.5, shown as 32768. Values outside
    // 0 to 1 are clamped to the nearest end instead of being refused.
    EXPECT_EQ(eight->string(0.5), "128");
    EXPECT_EQ(eight->string(1.2), "255");
    EXPECT_EQ(eight->string(-0.1), "0");
    EXPECT_EQ(sixteen->string(0.5), "32768");
    EXPECT_EQ(sixteen->string(1.0), "65535");
}

TEST(ColorValueFormatting, LevelFormattersReadCommittedText) {
    const auto eight = makeFormatter(ColorValueFormattingType::bitLevel8);
    struct Case {
        const char* text;
        std::optional<double> level;
    };
    // Reading skips leading spaces, accepts a plus sign and stops at the first character that is
    // not a digit, so "12ab" reads as 12. Empty text counts as 0. The expected levels are divided
    // as floats and then widened, because the comparison is exact and 128.0 / 255.0 in double
    // differs in its last digits.
    const Case cases[] = {
        {"", 0.0},
        {"128", static_cast<double>(128.0f / 255.0f)},
        {"12ab", static_cast<double>(12.0f / 255.0f)},
        {"  7", static_cast<double>(7.0f / 255.0f)},
        {"+255", 1.0},
        {"256", std::nullopt},
        {"-1", std::nullopt},
        {"abc", std::nullopt},
        {"99999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = eight->objectValue(c.text);
        EXPECT_EQ(result.value, c.level) << '"' << c.text << '"';
        // The error text is empty exactly when a value was read.
        EXPECT_EQ(result.errorDescription, c.level ? "" : "Invalid Value.") << '"' << c.text << '"';
    }
    const auto sixteen = makeFormatter(ColorValueFormattingType::bitLevel16);
    EXPECT_EQ(sixteen->objectValue("65535").value, 1.0);
    EXPECT_EQ(sixteen->objectValue("65536").value, std::nullopt);
}

TEST(ColorValueFormatting, LevelFormattersValidateWhileTyping) {
    const auto eight = makeFormatter(ColorValueFormattingType::bitLevel8);
    struct Case {
        const char* text;
        bool valid;
    };
    // "1a" and " 1" fail here although objectValue accepts text of that shape. The limit applies
    // to the number and not to its length: the long run of zeros ending in 12 is still 12.
    for (const Case c : {Case{"", true}, Case{"0", true}, Case{"255", true}, Case{"1a", false}, Case{"300", false},
                         Case{" 1", false}, Case{"-1", false}, Case{"00000000000000000000012", true}}) {
        const auto result = eight->isPartialStringValid(c.text);
        EXPECT_EQ(result.valid, c.valid) << '"' << c.text << '"';
        EXPECT_EQ(result.errorDescription, c.valid ? "" : "Invalid Value.");
    }
    EXPECT_TRUE(makeFormatter(ColorValueFormattingType::bitLevel16)->isPartialStringValid("65535").valid);
    EXPECT_FALSE(makeFormatter(ColorValueFormattingType::bitLevel16)->isPartialStringValid("65536").valid);
}

TEST(ColorValueFormatting, PercentFormatterRoundTrips) {
    const auto percent = makeFormatter(ColorValueFormattingType::percent);
    const std::string half = percent->string(0.5);
    // Looks only for the digits, so the test does not depend on how the percent sign is placed or
    // spaced.
    EXPECT_NE(half.find("50"), std::string::npos) << half;
    EXPECT_EQ(percent->objectValue(half).value, 0.5);
    EXPECT_EQ(percent->objectValue("not a number").value, std::nullopt);
    EXPECT_EQ(percent->objectValue("not a number").errorDescription, "Invalid Value.");
}

} // namespace
