/*
 * Fixes the stored form of pixels, integral geometry and colour space models, and of colours on
 * the pasteboard. Values are encoded to a property list tree and compared with one built by hand,
 * then decoded again, so a change to the stored layout shows up even if a round trip would still
 * work. Two kinds of failure are kept apart: a well-formed value with unsuitable content gives a
 * CocoaError with code 259, while a value of the wrong type gives the coder's own DecodingError.
 * Integral geometry reports its bad lists as DecodingError too.
 */
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/PixelModel/ColorPasteboard.hpp"
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qic;
namespace plist = fnd::plist;

// Stops at the value tree instead of producing bytes, so tests can compare the structure directly.
template <typename T>
plist::Value persistedEncoded(const T& value) {
    return fnd::PropertyListEncoder().encodeValue(value);
}

template <typename T>
T persistedDecoded(const plist::Value& value) {
    return fnd::PropertyListDecoder().decodeValue<T>(value);
}

// The numbers are stored as doubles, so an expected 1 is a real and not an integer.
plist::Value persistedReals(std::initializer_list<double> values) {
    plist::Array array;
    for (const double v : values) {
        array.emplace_back(v);
    }
    return plist::Value(std::move(array));
}

// Returns 0 when nothing is thrown, so a comparison with 259 also fails if bad input is accepted.
// Exceptions that aren't a CocoaError pass through to the test.
int cocoaCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const fnd::CocoaError& error) {
        return error.rawCode();
    }
    return 0;
}

TEST(PersistedForms, PixelsAreFloatLists) {
    // An alpha of exactly 1 is left out, which makes the list three long. The next case shows that
    // 0.999 is still written.
    EXPECT_EQ(persistedEncoded(PixelRGBA32(1, 0.5f, 0.25f, 1)), persistedReals({1, 0.5, 0.25}));
    EXPECT_EQ(persistedEncoded(PixelRGBA32(1, 0.5f, 0.25f, 0.999f)),
              persistedReals({1, 0.5, 0.25, static_cast<double>(0.999f)}));
    EXPECT_EQ(persistedEncoded(PixelGray16::fromComponent(65535)), persistedReals({1}));
    // Components are stored as fractions of the full level, here 255 / 255 = 1, with alpha last
    // whatever the pixel's order in memory.
    EXPECT_EQ(persistedEncoded(PixelARGB8::fromComponents(255, 0, 0, 0)), persistedReals({1, 0, 0, 0}));

    // Round trips keep floats exactly, also outside 0…1.
    for (const PixelRGBA32 p : {PixelRGBA32(-0.5f, 1.5f, 0.1f, 0.3f), PixelRGBA32(0.1f, 0.2f, 0.3f, 1)}) {
        // The two pixels cover both list lengths: alpha 0.3 is stored as a fourth number, and
        // alpha 1 has to come back from a list of three.
        EXPECT_EQ(persistedDecoded<PixelRGBA32>(persistedEncoded(p)), p);
    }
    const auto argb = PixelARGB8::fromComponents(1, 2, 3, 4);
    EXPECT_EQ(persistedDecoded<PixelARGB8>(persistedEncoded(argb)), argb);

    // A single number is read as an opaque grey: 0.25 * 255 = 63.75 rounds to 64 in each colour,
    // with alpha 255.
    EXPECT_EQ(persistedDecoded<PixelARGB8>(persistedReals({0.25})), PixelARGB8::fromComponents(64, 64, 64, 255));
    // Colour read as grey is weighted by channel: pure red gives 77, where a plain average would
    // give 85. The next line shows that a fourth number, alpha 0, doesn't change the result.
    EXPECT_EQ(persistedDecoded<PixelGray8>(persistedReals({1, 0, 0})), PixelGray8::fromComponent(77));
    EXPECT_EQ(persistedDecoded<PixelGray8>(persistedReals({1, 0, 0, 0})), PixelGray8::fromComponent(77));
    // Integers read as reals.
    EXPECT_EQ(
        persistedDecoded<PixelRGBA16>(plist::Value(plist::Array{plist::Value(1), plist::Value(0), plist::Value(0)})),
        PixelRGBA16::fromComponents(65535, 0, 0, 65535));
    // NaN stored in a file becomes level 0 in the integer types.
    EXPECT_EQ(persistedDecoded<PixelGray8>(persistedReals({std::nan("")})), PixelGray8::fromComponent(0));
}

TEST(PersistedForms, BadPixelListsFail) {
    // Lists of one, three or four numbers are valid, so these lengths lie below, between and above
    // them.
    for (const plist::Value& bad : {persistedReals({}), persistedReals({0.1, 0.2}), persistedReals({1, 2, 3, 4, 5})}) {
        EXPECT_EQ(cocoaCode([&] { (void)persistedDecoded<PixelRGBA32>(bad); }), 259);
        EXPECT_EQ(cocoaCode([&] { (void)persistedDecoded<PixelGray16>(bad); }), 259);
    }
    // The coder's own errors pass through unchanged.
    EXPECT_THROW((void)persistedDecoded<PixelRGBA32>(plist::Value("red")), fnd::DecodingError);
    // A string isn't converted to a number, even when it spells one.
    EXPECT_THROW((void)persistedDecoded<PixelARGB8>(
                     plist::Value(plist::Array{plist::Value("1"), plist::Value(0.0), plist::Value(0.0)})),
                 fnd::DecodingError);
}

TEST(PersistedForms, IntegralGeometryAreIntegerLists) {
    using plist::Array;
    using plist::Value;
    const IntegralRect rect(1, 2, 3, 4);
    // A rectangle is a list of two lists, the origin and then the size.
    const Value expected(Array{Value(Array{Value(1), Value(2)}), Value(Array{Value(3), Value(4)})});
    EXPECT_EQ(persistedEncoded(rect), expected);
    EXPECT_EQ(persistedDecoded<IntegralRect>(expected), rect);
    EXPECT_EQ(persistedEncoded(IntegralPoint(-5, 6)), Value(Array{Value(-5), Value(6)}));
    // A negative height is kept as it is, not normalised.
    EXPECT_EQ(persistedDecoded<IntegralSize>(persistedEncoded(IntegralSize(7, -8))), IntegralSize(7, -8));
    EXPECT_EQ(persistedDecoded<IntegralVector>(persistedEncoded(IntegralVector(9, 10))), IntegralVector(9, 10));
    // A whole real reads as an integer, as stored numbers do.
    EXPECT_EQ(persistedDecoded<IntegralPoint>(Value(Array{Value(3.0), Value(4)})), IntegralPoint(3, 4));

    // In turn: too few numbers, a string, a fraction, a nested list and a dictionary.
    for (const Value& bad :
         {Value(Array{Value(1)}), Value(Array{Value("1"), Value(2)}), Value(Array{Value(1.5), Value(2)}),
          Value(Array{Value(Array{Value(1), Value(2)})}), Value(plist::Dictionary{})}) {
        // The size beside the bad origin is valid, so the failure has to come from the origin.
        EXPECT_THROW((void)persistedDecoded<IntegralRect>(Value(Array{bad, Value(Array{Value(1), Value(1)})})),
                     fnd::DecodingError);
        EXPECT_THROW((void)persistedDecoded<IntegralPoint>(bad), fnd::DecodingError);
    }
}

TEST(PersistedForms, ColorSpaceModelNames) {
    struct Case {
        cg::ColorSpaceModel model;
        const char* name;
        const char* key;
    };
    // The stored name and the localization key differ in case for most models, so one can't stand
    // in for the other.
    const Case cases[] = {
        {cg::ColorSpaceModel::unknown, "Unknown", "unknown"},
        {cg::ColorSpaceModel::monochrome, "Monochrome", "monochrome"},
        {cg::ColorSpaceModel::rgb, "RGB", "rgb"},
        {cg::ColorSpaceModel::cmyk, "CMYK", "cmyk"},
        {cg::ColorSpaceModel::lab, "LAB", "lab"},
        {cg::ColorSpaceModel::deviceN, "DeviceN", "deviceN"},
        {cg::ColorSpaceModel::indexed, "Indexed", "indexed"},
        {cg::ColorSpaceModel::pattern, "Pattern", "pattern"},
        {cg::ColorSpaceModel::xyz, "XYZ", "XYZ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(persistedEncoded(c.model), plist::Value(c.name));
        EXPECT_EQ(persistedDecoded<cg::ColorSpaceModel>(plist::Value(c.name)), c.model);
        EXPECT_EQ(localizationKey(c.model), c.key);
        EXPECT_FALSE(localizedName(c.model).empty());
    }
    // A value outside the enumeration is written as Unknown, so encoding it doesn't fail but the
    // number 42 is lost.
    EXPECT_EQ(persistedEncoded(static_cast<cg::ColorSpaceModel>(42)), plist::Value("Unknown"));
    EXPECT_EQ(localizationKey(static_cast<cg::ColorSpaceModel>(42)), "unknown");
    // Names have to match exactly. The second entry is a valid localization key but not a stored
    // name.
    for (const char* bad : {"Lab", "rgb", "", "Grey"}) {
        EXPECT_EQ(cocoaCode([&] { (void)persistedDecoded<cg::ColorSpaceModel>(plist::Value(bad)); }), 259) << bad;
    }
    // A number is the wrong type, so the coder's own error arrives instead of code 259.
    EXPECT_THROW((void)persistedDecoded<cg::ColorSpaceModel>(plist::Value(3)), fnd::DecodingError);
}

} // namespace

namespace {

using namespace qic;

TEST(PersistedForms, ColourPasteboardDataKeepsTheFloats) {
    EXPECT_EQ(colorDataType, "com.quorvin-it.QuorvinImageCore.ColorDataType");
    EXPECT_EQ(colorGradientDataType, "com.quorvin-it.QuorvinImageCore.ColorGradientType");
    // Covers components outside 0 to 1, an opaque colour, a partly transparent one and all zeros.
    for (const PixelRGBA32 c :
         {PixelRGBA32(1.5f, -0.25f, 0.1f, 1), PixelRGBA32(0.2f, 0.4f, 0.6f, 0.3f), PixelRGBA32(0, 0, 0, 0)}) {
        const auto data = colorPasteboardData(c);
        // The size is tested first so that the eight-byte prefix is never read past the end. The
        // prefix marks a binary property list.
        EXPECT_TRUE(data.size() > 8 && std::string(data.begin(), data.begin() + 8) == "bplist00");
        EXPECT_EQ(colorFromPasteboardData(data), c);
    }
    const auto opaque = colorPasteboardData(PixelRGBA32(1, 0, 0, 1));
    // The pasteboard uses the same list as stored pixels, so the opaque alpha is left out here
    // too.
    EXPECT_EQ(fnd::PropertyListDecoder::parse(opaque), persistedReals({1, 0, 0}));

    EXPECT_THROW((void)colorFromPasteboardData(std::vector<std::uint8_t>{1, 2, 3}), fnd::DecodingError);
    // These bytes parse as a property list and fail only on the count of two numbers, unlike the
    // three bytes above, which aren't a property list at all.
    const auto pair = fnd::PropertyListEncoder().encode(std::vector<float>{0.1f, 0.2f});
    EXPECT_EQ(cocoaCode([&] { (void)colorFromPasteboardData(pair); }), 259);
}

} // namespace
