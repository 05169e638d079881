/*
 * Checks the other forms in which a pixel's colour can be read or written: hue, saturation and
 * value, decimal text, and hexadecimal text. The float type keeps values outside 0 to 1 in decimal
 * text, while integer types and hexadecimal text clamp and round them. Input that cannot be parsed
 * gives nullopt, and a setter given a value out of range leaves the pixel as it was. One test
 * switches the numeric locale of the process and has to restore it.
 */
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

using namespace qic;

TEST(ColorForms, HueSaturationValueRead) {
    struct Case {
        float r, g, b;
        std::optional<float> hue;
        float saturation, value;
    };
    // Hue is in degrees from 0 up to but not including 360, and greys have none; red's 0 is a real
    // hue. In the last case the maximum is 0.5 and the minimum 0.25, so saturation is 0.25 / 0.5 =
    // 0.5, and the hue of 60 * (0.25 - 0.5) / 0.25 = -60 is wrapped to 300.
    const Case cases[] = {
        {1, 0.5f, 0, 30, 1, 1},
        {0, 0, 1, 240, 1, 1},
        {1, 0, 1, 300, 1, 1},
        {0.5f, 0.5f, 0.5f, std::nullopt, 0, 0.5f},
        {0, 0, 0, std::nullopt, 0, 0},
        {1, 1, 0, 60, 1, 1},
        {0, 1, 1, 180, 1, 1},
        {1, 0, 0, 0, 1, 1},
        {0.5f, 0.25f, 0.5f, 300, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        const PixelRGBA32 p(c.r, c.g, c.b, 1);
        // Stops the test on a mismatch, so the hue is not dereferenced below when it is empty.
        ASSERT_EQ(p.hue().has_value(), c.hue.has_value()) << c.r << ' ' << c.g << ' ' << c.b;
        if (c.hue) {
            EXPECT_FLOAT_EQ(*p.hue(), *c.hue);
        }
        EXPECT_FLOAT_EQ(p.saturation(), c.saturation);
        EXPECT_FLOAT_EQ(p.value(), c.value);
    }
}

void expectColour(const PixelRGBA32& p, float r, float g, float b, float a) {
    EXPECT_NEAR(p.red(), r, 1e-5f);
    EXPECT_NEAR(p.green(), g, 1e-5f);
    EXPECT_NEAR(p.blue(), b, 1e-5f);
    EXPECT_EQ(p.alpha(), a);
}

TEST(ColorForms, ColourFromHueWraps) {
    // Red stays at 1 with alpha 0.5: the components are not multiplied by alpha. Hue 10 lies in
    // the first sixth of the circle, where green rises as hue / 60.
    const auto hue10 = PixelRGBA32::fromHSV(10, 1, 1, 0.5f);
    expectColour(hue10, 1, 10.0f / 60.0f, 0, 0.5f);
    const auto wrapped = PixelRGBA32::fromHSV(370, 1, 1, 0.5f);
    expectColour(wrapped, hue10.red(), hue10.green(), hue10.blue(), 0.5f);
    const auto hue330 = PixelRGBA32::fromHSV(330, 1, 1, 1);
    const auto negative = PixelRGBA32::fromHSV(-30, 1, 1, 1);
    expectColour(negative, hue330.red(), hue330.green(), hue330.blue(), 1);
    expectColour(PixelRGBA32::fromHSV(720, 1, 1, 1), 1, 0, 0, 1);
    // Just below zero wraps to a full turn in single precision, which is hue 0 again.
    expectColour(PixelRGBA32::fromHSV(-1e-6f, 1, 1, 1), 1, 0, 0, 1);
    // The largest float below 360 falls short by about 0.00003, which leaves blue near 5e-7,
    // within the tolerance.
    expectColour(PixelRGBA32::fromHSV(std::nextafter(360.0f, 0.0f), 1, 1, 1), 1, 0, 0, 1);
    // A hue that is no finite number counts as 0 and returns.
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (const float h : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        expectColour(PixelRGBA32::fromHSV(h, 1, 0.5f, 1), 0.5f, 0, 0, 1);
    }
    // 8-bit pixels round at once.
    EXPECT_EQ(PixelARGB8::fromHSV(30, 1, 1, 1), PixelARGB8::fromComponents(255, 128, 0, 255));
}

TEST(ColorForms, SettersCheckTheirRange) {
    const PixelRGBA32 orange(1, 0.5f, 0, 0.25f);
    // Unlike fromHSV, the setter does not wrap: 360 is already out of range and changes nothing,
    // just like an empty hue, a negative one or NaN.
    for (const std::optional<float> hue : {std::optional<float>(360), std::optional<float>(), std::optional<float>(-1),
                                           std::optional<float>(std::numeric_limits<float>::quiet_NaN())}) {
        PixelRGBA32 p = orange;
        p.setHue(hue);
        EXPECT_EQ(p, orange);
    }
    for (const float outside : {1.01f, -0.1f, std::numeric_limits<float>::quiet_NaN()}) {
        PixelRGBA32 p = orange;
        p.setSaturation(outside);
        p.setValue(outside);
        EXPECT_EQ(p, orange);
    }

    // Each setter works on the result of the one before and keeps alpha. Hue 240 turns orange into
    // blue, value 0.5 halves it, and saturation 0.5 lifts red and green to 0.5 * (1 - 0.5) = 0.25.
    PixelRGBA32 p = orange;
    p.setHue(240);
    expectColour(p, 0, 0, 1, 0.25f);
    p.setValue(0.5f);
    expectColour(p, 0, 0, 0.5f, 0.25f);
    p.setSaturation(0.5f);
    expectColour(p, 0.25f, 0.25f, 0.5f, 0.25f);

    // A grey has no hue to keep, so raising its saturation takes hue 0 and gives red at the same
    // value.
    PixelRGBA32 grey(0.5f, 0.5f, 0.5f, 1);
    grey.setSaturation(1);
    expectColour(grey, 0.5f, 0, 0, 1);

    PixelARGB8 eight = PixelARGB8::fromComponents(255, 0, 0, 255);
    eight.setHue(30);
    EXPECT_EQ(eight, PixelARGB8::fromComponents(255, 128, 0, 255));
}

TEST(ColorForms, TextForm) {
    // Alpha is written only when it is not 1, so an opaque colour has three numbers and a grey has
    // one.
    EXPECT_EQ(PixelRGBA32(0, 0, 0, 0.5f).stringRepresentation(), "0.000000 0.000000 0.000000 0.500000");
    EXPECT_EQ(PixelRGBA32(1, 0, 0, 1).stringRepresentation(), "1.000000 0.000000 0.000000");
    EXPECT_EQ(PixelGray8::fromComponent(255).stringRepresentation(), "1.000000");
    EXPECT_EQ(PixelRGBA32(-1.5f, 2, 0.25f, 1).stringRepresentation(), "-1.500000 2.000000 0.250000");

    struct Case {
        const char* text;
        std::optional<PixelRGBA32> colour;
    };
    // One, three or four numbers are accepted, separated by exactly one space, with nothing before
    // or after them. One number is a grey, and a missing alpha is 1. Signs, exponents and a
    // leading point are fine; two numbers are not.
    const Case cases[] = {
        {"0.5", PixelRGBA32(0.5f, 0.5f, 0.5f, 1)},
        {"1 0 0", PixelRGBA32(1, 0, 0, 1)},
        {"1e0 0 0", PixelRGBA32(1, 0, 0, 1)},
        {"0 0 0 0.5", PixelRGBA32(0, 0, 0, 0.5f)},
        {"-2 +3 .5", PixelRGBA32(-2, 3, 0.5f, 1)},
        {"1  0 0", std::nullopt},
        {"1,0,0", std::nullopt},
        {" 1 0 0", std::nullopt},
        {"1 0 0 ", std::nullopt},
        {"1 0", std::nullopt},
        {"1 0 0 0 0", std::nullopt},
        {"", std::nullopt},
        {"1\t0 0", std::nullopt},
        {"0,5", std::nullopt},
        {"red", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PixelRGBA32::fromStringRepresentation(c.text), c.colour) << '"' << c.text << '"';
    }
    // 0.5 * 65535 = 32767.5 rounds up to 32768. A grey type takes a single number, even if three
    // equal ones are given.
    EXPECT_EQ(PixelGray16::fromStringRepresentation("0.5"), PixelGray16::fromComponent(32768));
    EXPECT_EQ(PixelGray16::fromStringRepresentation("0.5 0.5 0.5"), std::nullopt);
    EXPECT_EQ(PixelARGB8::fromStringRepresentation("2 0.5 -1"), PixelARGB8::fromComponents(255, 128, 0, 255));
    // A text with an embedded NUL is not a number.
    EXPECT_EQ(PixelRGBA32::fromStringRepresentation(std::string("1\0", 2)), std::nullopt);
}

TEST(ColorForms, TextFormIgnoresTheProcessLocale) {
    // Copied into a string because later setlocale calls may overwrite the buffer it returns.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // A setlocale call that fails leaves the locale alone, so the skip has nothing to restore.
    // After a success the checks are EXPECT, which go on to the restoring call even when they
    // fail.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    EXPECT_EQ(PixelRGBA32(0.5f, 0, 0, 1).stringRepresentation(), "0.500000 0.000000 0.000000");
    EXPECT_EQ(PixelRGBA32::fromStringRepresentation("0.5"), PixelRGBA32(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(PixelRGBA32::fromStringRepresentation("0,5"), std::nullopt);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ColorForms, HexForm) {
    EXPECT_EQ(PixelRGBA32(1, 128.0f / 255.0f, 0, 1).hexValue(), "FF8000");
    EXPECT_EQ(PixelARGB8::fromComponents(0x0A, 0xBC, 0x01, 0).hexValue(), "0ABC01");
    // Components are clamped and alpha is neither written nor divided out: 0.5 at alpha 0.5 gives
    // 80, not FF.
    EXPECT_EQ(PixelRGBA32(2, -1, 0.5f, 0.5f).hexValue(), "FF0080");

    const auto orange = PixelARGB8::fromComponents(255, 128, 0, 255);
    struct Case {
        const char* text;
        std::optional<PixelARGB8> colour;
    };
    // A leading # is removed before whitespace is trimmed, so a no-break space after it is
    // accepted while a space before it is not. Only one # is removed, and exactly six hex digits
    // must remain. The literal is split after \xA0 because the escape would otherwise swallow the
    // hex digits that follow.
    const Case cases[] = {
        {"#ff8000", orange},
        {"FF8000\n", orange},
        {"FF8000", orange},
        {"  FF8000\t", orange},
        {"#\xC2\xA0"
         "ff8000",
         orange},
        {"000000", PixelARGB8::fromComponents(0, 0, 0, 255)},
        {" #FF8000", std::nullopt},
        {"FF80", std::nullopt},
        {"#FF80000", std::nullopt},
        {"##FF8000", std::nullopt},
        {"", std::nullopt},
        {"zz8000", std::nullopt},
        {"-F8000", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PixelARGB8::fromHexValue(c.text), c.colour) << '"' << c.text << '"';
    }
    // The levels are stored exactly in the float type.
    EXPECT_EQ(PixelRGBA32::fromHexValue("FF8000"), PixelRGBA32(1, 128.0f / 255.0f, 0, 1));
}

} // namespace
