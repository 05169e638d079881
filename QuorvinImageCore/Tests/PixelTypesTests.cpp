/*
 * Pins down the pixel structs of 8-bit, 16-bit and float depth: their memory layout, level
 * conversions, colour operations and list form. Two conversion rules appear here and must stay
 * apart. The pixel accessors and PixelLevels scale so that full level maps to full level, while
 * ComponentTraits moves between 8 and 16 bits by a whole byte. Integer results are compared with
 * literals or with the double-precision reference below, and float pixels are also checked for
 * keeping values outside 0 to 1. The last test covers the choice of pixel type from colour model
 * and depth, at compile time and at run time.
 */
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace qic;

// Copies the object representation, so the result shows the order of the fields in memory whatever
// their names are. This needs a trivially copyable P.
template <typename P>
std::vector<std::uint8_t> bytesOf(const P& p) {
    std::vector<std::uint8_t> bytes(sizeof(P));
    std::memcpy(bytes.data(), &p, sizeof(P));
    return bytes;
}

// The rounding rule written out in double precision as an independent reference.
std::uint32_t referenceLevel(float v, float scale) {
    // NaN needs its own test because each comparison with it is false. It would otherwise reach
    // the cast at the end, where converting NaN to an integer is undefined.
    if (std::isnan(v) || v < 0) {
        return 0;
    }
    // Saturating before the multiplication also catches positive infinity, which could not be cast
    // either.
    if (v > 1) {
        return static_cast<std::uint32_t>(scale);
    }
    // The product is formed in float and only the addition of one half is in double, so that sum
    // cannot itself round up across an integer. For 0.5 and 255 the product is 127.5, the sum 128
    // and the level 128.
    return static_cast<std::uint32_t>(std::floor(static_cast<double>(v * scale) + 0.5));
}

TEST(PixelTypes, SizesAndStaticDescriptions) {
    EXPECT_EQ(sizeof(PixelARGB8), 4u);
    EXPECT_EQ(sizeof(PixelRGBA16), 8u);
    EXPECT_EQ(sizeof(PixelRGBA32), 16u);
    EXPECT_EQ(sizeof(PixelGray8), 1u);
    EXPECT_EQ(sizeof(PixelGray16), 2u);
    EXPECT_EQ(sizeof(PixelGray32), 4u);

    EXPECT_EQ(PixelARGB8::bitmapInfo, 2u);
    EXPECT_EQ(PixelRGBA16::bitmapInfo, 0x1001u);
    EXPECT_EQ(PixelRGBA32::bitmapInfo, 0x2101u);
    EXPECT_EQ(PixelGray8::bitmapInfo, 0u);
    EXPECT_EQ(PixelGray16::bitmapInfo, 0x1000u);
    EXPECT_EQ(PixelGray32::bitmapInfo, 0x2100u);

    EXPECT_EQ(PixelARGB8::alphaInfo, PixelAlphaInfo::first);
    EXPECT_EQ(PixelRGBA16::alphaInfo, PixelAlphaInfo::last);
    EXPECT_EQ(PixelGray32::alphaInfo, PixelAlphaInfo::none);
    EXPECT_EQ(PixelRGBA16::bitDepth, 16);
    EXPECT_EQ(PixelGray32::bitDepth, 32);
    EXPECT_EQ(PixelARGB8::componentCount, 4);
    EXPECT_EQ(PixelGray16::componentCount, 1);
}

TEST(PixelTypes, MemoryLayoutFollowsFieldOrder) {
    const PixelARGB8 argb(0.5f, 1.5f, -0.2f, 1.0f);
    EXPECT_EQ(argb.redComponent, 128);
    EXPECT_EQ(argb.greenComponent, 255);
    EXPECT_EQ(argb.blueComponent, 0);
    EXPECT_EQ(argb.alphaComponent, 255);
    // The constructor takes red, green, blue, alpha, yet alpha is stored first: alpha 255, red 0.5
    // as 128, green clamped to 255, blue clamped to 0.
    EXPECT_EQ(bytesOf(argb), (std::vector<std::uint8_t>{255, 128, 255, 0}));

    const auto rgba16 = PixelRGBA16::fromComponents(1, 2, 3, 4);
    std::array<std::uint16_t, 4> words{};
    std::memcpy(words.data(), &rgba16, sizeof words);
    // Comparing whole 16-bit words rather than bytes keeps this check independent of the machine's
    // byte order.
    EXPECT_EQ(words, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));

    const PixelRGBA32 rgba32(0.25f, 0.5f, 0.75f, 1.5f);
    std::array<float, 4> floats{};
    std::memcpy(floats.data(), &rgba32, sizeof floats);
    EXPECT_EQ(floats, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.5f}));

    // Rasters address memory as arrays of pixels: no padding between elements.
    PixelARGB8 row[2] = {PixelARGB8::fromComponents(1, 2, 3, 4), PixelARGB8::fromComponents(5, 6, 7, 8)};
    std::array<std::uint8_t, 8> rowBytes{};
    std::memcpy(rowBytes.data(), row, sizeof row);
    EXPECT_EQ(rowBytes, (std::array<std::uint8_t, 8>{4, 1, 2, 3, 8, 5, 6, 7}));
}

TEST(PixelTypes, LevelAccessors) {
    EXPECT_EQ(PixelRGBA16(0.5f, 0, 0, 1).redComponent, 32768);
    const PixelRGBA32 bright(1.5f, 0, 0, 1);
    EXPECT_EQ(bright.redComponent, 1.5f);
    EXPECT_EQ(bright.red8(), 255);

    // Widening through a pixel multiplies by 257, so 1 becomes 257 and 255 becomes exactly 65535.
    EXPECT_EQ(PixelARGB8::fromComponents(1, 0, 0, 255).red16(), 257);
    struct Case {
        std::uint16_t red16;
        std::uint8_t red8;
    };
    // Narrowing divides by 257 and rounds to nearest. The cases sit on both sides of a half step:
    // 128 / 257 is about 0.498 and gives 0, 129 / 257 is about 0.502 and gives 1. Likewise 32767
    // gives 127 and 32768 gives 128, which dropping the low byte would not tell apart from other
    // rules at 129.
    for (const Case c : {Case{128, 0}, Case{129, 1}, Case{32767, 127}, Case{32768, 128}, Case{65535, 255}}) {
        EXPECT_EQ(PixelRGBA16::fromComponents(c.red16, 0, 0, 0).red8(), c.red8) << c.red16;
    }

    PixelARGB8 p;
    // 32896 is 128 * 257, so the setter has to bring back exactly 128.
    p.setGreen16(32896);
    EXPECT_EQ(p.greenComponent, 128);
    p.setBlue(0.5f);
    EXPECT_EQ(p.blueComponent, 128);
    PixelRGBA32 f;
    f.setAlpha8(51);
    EXPECT_FLOAT_EQ(f.alphaComponent, 0.2f);
    f.setRed16(65535);
    EXPECT_EQ(f.redComponent, 1.0f);
    f.setGreen(-3.0f);
    // Float storage is not clamped by its setter. Clamping happens only when an integer level is
    // asked for, as with gray8() of 2.0 further down.
    EXPECT_EQ(f.greenComponent, -3.0f);

    PixelGray16 g;
    g.setGray8(255);
    EXPECT_EQ(g.grayComponent, 65535);
    EXPECT_EQ(PixelGray8::fromComponent(128).gray16(), 32896);
    EXPECT_EQ(PixelGray32(2.0f).grayComponent, 2.0f);
    EXPECT_EQ(PixelGray32(2.0f).gray8(), 255);
}

TEST(PixelTypes, ComponentConversionsShiftByAByte) {
    using C8 = ComponentTraits<std::uint8_t>;
    using C16 = ComponentTraits<std::uint16_t>;
    using CF = ComponentTraits<float>;
    // Here 255 is shifted to 255 * 256 = 65280, not scaled to 65535. Going the other way, 128
    // loses its whole value because it lies below one byte step.
    EXPECT_EQ(C16::from8BitLevel(255), 65280);
    EXPECT_EQ(C8::from16BitLevel(32768), 128);
    EXPECT_EQ(C8::as16BitLevel(255), 65280);
    EXPECT_EQ(C16::as8BitLevel(128), 0);
    EXPECT_EQ(C8::fromFloatValue(0.5f), 128);
    EXPECT_EQ(CF::as16BitLevel(0.5f), 32768);
    EXPECT_FLOAT_EQ(CF::from8BitLevel(51), 0.2f);
    // Results wrap modulo the component's range: 260 - 256 = 4 in 8 bits, and 3 - 5 + 65536 =
    // 65534 in 16 bits.
    EXPECT_EQ(C8::wrappingAdd(250, 10), 4);
    EXPECT_EQ(C16::wrappingSubtract(3, 5), 65534);
    EXPECT_EQ(C8::divide(200, 3), 66);
    // A zero divisor yields 0 instead of the undefined integer division.
    EXPECT_EQ(C8::divide(200, 0), 0);
    // The larger operand comes second, so a plain unsigned 3 - 250 would wrap to 9 instead of
    // giving 247.
    EXPECT_EQ(absDifference<std::uint8_t>(3, 250), 247);
    EXPECT_EQ(absDifference<std::uint16_t>(65535, 0), 65535);
    EXPECT_EQ(absDifference(0.25f, 1.0f), 0.75f);
}

TEST(PixelTypesDeathTest, FloatWrappingArithmeticIsFatal) {
    // The statement runs in a child process that must die, and the text is matched against its
    // error output. Changing the message therefore breaks the test as well.
    EXPECT_DEATH((void)ComponentTraits<float>::wrappingAdd(1, 2), "do not support overflowing addition");
    EXPECT_DEATH((void)ComponentTraits<float>::wrappingSubtract(1, 2), "do not support overflowing subtraction");
}

TEST(PixelTypes, FloatToIntegerRule) {
    struct Case {
        float level;
        std::uint8_t level8;
        std::uint16_t level16;
    };
    constexpr float inf = std::numeric_limits<float>::infinity();
    // One input must satisfy both depths. The value 1/510 gives 0.5 in 8 bits and 128.5 in 16
    // bits, which round up to 1 and 129. Both signs of NaN have to give 0.
    const Case cases[] = {
        {0.0f, 0, 0},
        {-0.2f, 0, 0},
        {1.5f, 255, 65535},
        {0.5f, 128, 32768},
        {1.0f / 510.0f, 1, 129}, // exactly half an 8-bit step rounds up
        {inf, 255, 65535},
        {-inf, 0, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {-std::numeric_limits<float>::quiet_NaN(), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(floatTo8BitLevel(c.level), c.level8) << c.level;
        EXPECT_EQ(floatTo16BitLevel(c.level), c.level16) << c.level;
        // The constructors are checked against the same table, so they cannot drift from the free
        // conversion functions.
        EXPECT_EQ(PixelARGB8(c.level, c.level, c.level, c.level).alphaComponent, c.level8);
        EXPECT_EQ(PixelGray16(c.level).grayComponent, c.level16);
    }
}

TEST(PixelTypes, IntegerRulesMatchTheFloatReference) {
    // All 256 levels must survive the trip through float and the trip through 16 bits unchanged.
    // ASSERT ends the test at the first mismatch, which keeps a broken rule from flooding the log
    // in these long loops.
    for (std::uint32_t v = 0; v <= 255; ++v) {
        const auto v8 = static_cast<std::uint8_t>(v);
        const float level = static_cast<float>(v) / 255.0f;
        ASSERT_EQ(floatTo8BitLevel(level), v);
        ASSERT_EQ(PixelLevels<std::uint8_t>::to16(v8), referenceLevel(std::min(level, 1.0f), 65535.0f));
        ASSERT_EQ(PixelLevels<std::uint8_t>::to16(v8), v * 257);
        ASSERT_EQ(PixelLevels<std::uint16_t>::to8(PixelLevels<std::uint16_t>::from8(v8)), v);
    }
    for (std::uint32_t v = 0; v <= 65535; ++v) {
        const auto v16 = static_cast<std::uint16_t>(v);
        const float level = static_cast<float>(v) / 65535.0f;
        ASSERT_EQ(floatTo16BitLevel(level), v);
        ASSERT_EQ(PixelLevels<std::uint16_t>::to8(v16), referenceLevel(std::min(level, 1.0f), 255.0f)) << v;
        ASSERT_EQ(PixelLevels<std::uint8_t>::from16(v16), PixelLevels<std::uint16_t>::to8(v16));
    }
    // Every float level agrees with the double-precision reference of the rule.
    for (std::uint32_t i = 0; i <= 1u << 20; ++i) {
        // The step is a power of two and i stays within float's 24 bits of precision, so each
        // level is exact. Both 0 and 1 are included.
        const float level = static_cast<float>(i) / static_cast<float>(1u << 20);
        ASSERT_EQ(floatTo8BitLevel(level), referenceLevel(level, 255.0f)) << level;
        ASSERT_EQ(floatTo16BitLevel(level), referenceLevel(level, 65535.0f)) << level;
    }
}

TEST(PixelTypes, Presets) {
    EXPECT_EQ(PixelARGB8::grayColor().redComponent, 128);
    EXPECT_EQ(PixelRGBA16::grayColor().greenComponent, 32768);
    // Dark and light gray match one third and two thirds of the range: 255 / 3 = 85 and 65535 / 3
    // = 21845, doubled to 170 and 43690.
    EXPECT_EQ(PixelARGB8::darkGrayColor().blueComponent, 85);
    EXPECT_EQ(PixelRGBA16::darkGrayColor().blueComponent, 21845);
    EXPECT_EQ(PixelARGB8::lightGrayColor().redComponent, 170);
    EXPECT_EQ(PixelRGBA16::lightGrayColor().redComponent, 43690);
    EXPECT_EQ(PixelARGB8::grayColor().alphaComponent, 255);
    EXPECT_EQ(PixelGray8::grayColor().grayComponent, 128);
    EXPECT_EQ(PixelGray16::grayColor().grayComponent, 32768);
    EXPECT_EQ(PixelRGBA32::blackColor(), PixelRGBA32(0, 0, 0, 1));
    EXPECT_EQ(PixelRGBA32::clearColor(), PixelRGBA32(0, 0, 0, 0));
    EXPECT_EQ(PixelARGB8::blueColor(), PixelARGB8::fromComponents(0, 0, 255, 255));
    EXPECT_EQ(PixelGray16::whiteColor().grayComponent, 65535);
}

TEST(PixelTypes, ConvertingConstructors) {
    const PixelRGBA32 colour(0.2f, 0.8f, 0.5f, 0.3f);
    // Gray takes the largest colour component, here 0.8 * 255 = 204, not the luminosity. Alpha
    // plays no part: the next pixel has alpha 0 and still gives 30.
    EXPECT_EQ(PixelGray8(colour).grayComponent, 204);
    EXPECT_EQ(PixelGray16(PixelARGB8::fromComponents(10, 20, 30, 0)).grayComponent, 30 * 257);

    // Widening gray repeats the level in the three colour components and makes the pixel opaque.
    const PixelRGBA16 fromGrey(PixelGray8::fromComponent(128));
    EXPECT_EQ(fromGrey, PixelRGBA16::fromComponents(32896, 32896, 32896, 65535));

    const PixelARGB8 fromFloat(PixelRGBA32(1.5f, 0.5f, -1.0f, 0.2f));
    EXPECT_EQ(fromFloat, PixelARGB8::fromComponents(255, 128, 0, 51));
    EXPECT_EQ(PixelRGBA16(PixelARGB8::fromComponents(255, 1, 0, 128)),
              PixelRGBA16::fromComponents(65535, 257, 0, 32896));
    EXPECT_EQ(PixelGray8(PixelGray16::fromComponent(32767)).grayComponent, 127);
    EXPECT_EQ(PixelGray32(PixelGray8::fromComponent(51)).grayComponent, 0.2f);
}

TEST(PixelTypes, DistanceInversionAndLuminosity) {
    EXPECT_EQ(PixelARGB8::fromComponents(10, 0, 0, 0).distance(PixelARGB8::fromComponents(10, 0, 0, 255)), 255);
    // Distance is the largest single component difference, alpha included: of 5 and 60 it takes
    // 60, not their sum.
    EXPECT_EQ(PixelRGBA16::fromComponents(0, 100, 0, 0).distance(PixelRGBA16::fromComponents(5, 40, 0, 0)), 60);
    EXPECT_EQ(PixelGray8::fromComponent(3).distance(PixelGray8::fromComponent(250)), 247);

    // Inversion subtracts from full level and leaves alpha as it was. In float 1 - 1.5 = -0.5 is
    // kept, without clamping.
    const PixelRGBA32 inverted = PixelRGBA32(1.5f, 0, 0.25f, 0.5f).inverted();
    EXPECT_EQ(inverted, PixelRGBA32(-0.5f, 1, 0.75f, 0.5f));
    PixelARGB8 p = PixelARGB8::fromComponents(0, 100, 255, 7);
    p.invert();
    EXPECT_EQ(p, PixelARGB8::fromComponents(255, 155, 0, 7));
    EXPECT_EQ(PixelGray16::fromComponent(1).inverted().grayComponent, 65534);

    // Alpha counts in the squared distance: red and alpha each differ by 1, giving 2.
    EXPECT_FLOAT_EQ(PixelRGBA32(1, 0, 0, 1).squaredEuclidianDistance(PixelRGBA32(0, 0, 0, 0)), 2.0f);
    EXPECT_FLOAT_EQ(PixelGray32(0.25f).squaredEuclidianDistance(PixelGray32(0.75f)), 0.25f);
    // The colour weights add up to 1, and an alpha of 0 does not darken the result.
    EXPECT_FLOAT_EQ(PixelRGBA32(1, 1, 1, 0).luminosity(), 1.0f);
    EXPECT_FLOAT_EQ(PixelRGBA32(0, 0, 1, 1).luminosity(), 0.11f);

    EXPECT_EQ(PixelRGBA32(0, 0, 0, 0.25f).trimComponent(), 0.25f);
    EXPECT_EQ(PixelGray8::fromComponent(9).trimComponent(), 9);
}

TEST(PixelTypes, NaNComponentsAreNeverEqual) {
    const PixelRGBA32 nan(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1);
    // Comparing a pixel with itself rules out an equality based on raw bytes or on object
    // identity.
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
    EXPECT_FALSE(PixelGray32(std::numeric_limits<float>::quiet_NaN()) ==
                 PixelGray32(std::numeric_limits<float>::quiet_NaN()));
}

TEST(PixelTypes, PersistedLevels) {
    EXPECT_EQ(PixelRGBA32(0.1f, 0.2f, 0.3f, 1.0f).persistedComponents(), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    // Alpha is left out only when it is exactly full. Even 0.999 must be stored, since a list of
    // three reads back as opaque.
    EXPECT_EQ(PixelRGBA32(0.1f, 0.2f, 0.3f, 0.999f).persistedComponents(),
              (std::vector<float>{0.1f, 0.2f, 0.3f, 0.999f}));
    EXPECT_EQ(PixelARGB8::blackColor().persistedComponents().size(), 3u);
    EXPECT_EQ(PixelGray16::fromComponent(65535).persistedComponents(), (std::vector<float>{1.0f}));

    struct Case {
        std::vector<float> levels;
        std::optional<PixelARGB8> colour;
        std::optional<PixelGray8> grey;
    };
    // One level is gray, three are an opaque colour, four add alpha, and other lengths give no
    // pixel. Gray from a colour list uses luminosity: red gives 0.3 * 255 = 76.5, so 77. Weighting
    // precedes clamping: 2 * 0.3 - 0.59 + 0.5 * 0.11 = 0.065, which gives 17, whereas clamped
    // components would give about 91.
    const Case cases[] = {
        {{0.25f}, PixelARGB8::fromComponents(64, 64, 64, 255), PixelGray8::fromComponent(64)},
        {{1, 0, 0}, PixelARGB8::fromComponents(255, 0, 0, 255), PixelGray8::fromComponent(77)},
        {{0, 1, 0, 0.5f}, PixelARGB8::fromComponents(0, 255, 0, 128), PixelGray8::fromComponent(150)},
        {{2, -1, 0.5f, 3}, PixelARGB8::fromComponents(255, 0, 128, 255), PixelGray8::fromComponent(17)},
        {{}, std::nullopt, std::nullopt},
        {{0.1f, 0.2f}, std::nullopt, std::nullopt},
        {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PixelARGB8::fromLevelList(c.levels), c.colour) << c.levels.size();
        EXPECT_EQ(PixelGray8::fromLevelList(c.levels), c.grey) << c.levels.size();
    }
    // Float types keep what they read, outside 0…1 too.
    const std::vector<float> wide{-0.5f, 1.5f, 2.0f, 0.5f};
    // An empty optional never equals a value, so this also proves that the list was accepted.
    EXPECT_EQ(PixelRGBA32::fromLevelList(wide), PixelRGBA32(-0.5f, 1.5f, 2.0f, 0.5f));
    EXPECT_EQ(PixelRGBA32::fromLevelList(PixelRGBA32(-0.5f, 1.5f, 2.0f, 0.5f).persistedComponents()),
              PixelRGBA32(-0.5f, 1.5f, 2.0f, 0.5f));
}

} // namespace

namespace {

using namespace qic;

TEST(PixelTypes, ModelAndDepthSelectTheType) {
    static_assert(std::is_same_v<PixelTypeFor<cg::ColorSpaceModel::rgb, 8>, PixelARGB8>);
    static_assert(std::is_same_v<PixelTypeFor<cg::ColorSpaceModel::monochrome, 32>, PixelGray32>);
    struct Case {
        cg::ColorSpaceModel model;
        int depth;
        int size; // 0: no pixel type
    };
    const Case cases[] = {
        {cg::ColorSpaceModel::rgb, 8, 4},         {cg::ColorSpaceModel::rgb, 16, 8},
        {cg::ColorSpaceModel::rgb, 32, 16},       {cg::ColorSpaceModel::monochrome, 8, 1},
        {cg::ColorSpaceModel::monochrome, 16, 2}, {cg::ColorSpaceModel::monochrome, 32, 4},
        {cg::ColorSpaceModel::rgb, 1, 0},         {cg::ColorSpaceModel::cmyk, 8, 0},
        {cg::ColorSpaceModel::lab, 16, 0},
    };
    for (const Case& c : cases) {
        int size = 0;
        int depth = 0;
        // The type arrives as a type_identity tag, so no pixel has to be constructed. Both locals
        // start at 0 and stay there if the visitor is not called, which is how the unsupported
        // pairs are checked below.
        const bool found = visitPixelType(c.model, c.depth, [&]<typename P>(std::type_identity<P>) {
            size = sizeof(P);
            depth = P::bitDepth;
            EXPECT_EQ(P::model, c.model);
        });
        EXPECT_EQ(found, c.size != 0);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(depth, c.size != 0 ? c.depth : 0);
    }
}

} // namespace
