#include "QuorvinToolKit/Text/StringHelpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace std::string_literals;

TEST(StringHelpers, DigitsOnly) {
    EXPECT_EQ(qtk::digitsOnly("f/2.8"), "28");
    EXPECT_EQ(qtk::digitsOnly("EF 24-70mm f/2.8L"), "247028");
    EXPECT_EQ(qtk::digitsOnly("no digits"), "");
    EXPECT_EQ(qtk::digitsOnly(""), "");
    // Arabic-Indic and full-width digits are decimal digits too; superscripts and Roman
    // numerals are not.
    EXPECT_EQ(qtk::digitsOnly("\u0661\u0662x\uFF13"), "\u0661\u0662\uFF13");
    EXPECT_EQ(qtk::digitsOnly("\u00B2\u2167 7"), "7");
    // A stray continuation byte is dropped, the digits around it kept.
    EXPECT_EQ(qtk::digitsOnly("1\x80"s + "2"), "12");
}

TEST(StringHelpers, DoubledAmpersand) {
    EXPECT_EQ(qtk::withDoubledAmpersand("a&b&&c"), "a&&b&&&&c");
    EXPECT_EQ(qtk::withDoubledAmpersand("plain"), "plain");
    EXPECT_EQ(qtk::withDoubledAmpersand("&"), "&&");
}

TEST(StringHelpers, RemovingTerminatingZero) {
    EXPECT_EQ(qtk::removingTerminatingZero("name\0\0"s), "name\0"s);
    EXPECT_EQ(qtk::removingTerminatingZero("name\0"s), "name");
    EXPECT_EQ(qtk::removingTerminatingZero("name"), "name");
    EXPECT_EQ(qtk::removingTerminatingZero(""), "");
    EXPECT_EQ(qtk::removingTerminatingZero("\0"s), "");
}

// Every byte: the sixteen digits in either case give their values, all else (the neighbours of
// the ranges, bytes above 127 whether char is signed or not) is no digit.
TEST(StringHelpers, HexDigitOfEveryByte) {
    const std::string lower = "0123456789abcdef", upper = "0123456789ABCDEF";
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const std::size_t l = lower.find(c), u = upper.find(c);
        const int expected = l != std::string::npos   ? static_cast<int>(l)
                             : u != std::string::npos ? static_cast<int>(u)
                                                      : -1;
        EXPECT_EQ(qtk::hexDigit(c), expected) << "byte " << byte;
    }
}

TEST(StringHelpers, DoubleValueReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        double value;
    };
    for (const Case c :
         {Case{"100", 100}, Case{"  2.5e3xyz", 2500}, Case{"-0.25", -0.25}, Case{"+7", 7}, Case{"abc", 0}, Case{"", 0},
          Case{"--1", 0}, Case{".5", 0.5}, Case{"1e-400", 0}, Case{"\t\n42", 42}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(qtk::doubleValue(c.text), c.value);
    }
    EXPECT_EQ(qtk::doubleValue("1e400"), INFINITY);
    EXPECT_EQ(qtk::doubleValue("-1e400"), -INFINITY);
}

} // namespace
