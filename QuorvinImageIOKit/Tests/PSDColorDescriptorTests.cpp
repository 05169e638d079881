// Colour and rectangle descriptors: levels and coordinates both ways, and the errors of
// descriptors that do not hold what a colour or a rectangle needs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/RectDescriptor.hpp"
#include "QuorvinImageIOKit/Tests/PSDDescriptorTestSupport.hpp"

using namespace qio;
using namespace qio::test;

namespace {

// The components are property values rather than doubles, so the literal chooses the stored kind:
// 1.0 is stored as a double and 1 as an integer. The refusal test depends on that difference.
PSDDescriptor rgb(PSDDescriptorPropertyValue red, PSDDescriptorPropertyValue green, PSDDescriptorPropertyValue blue) {
    PSDDescriptor d(code("RGBC"));
    d.set(code("Rd  "), std::move(red));
    d.set(code("Grn "), std::move(green));
    d.set(code("Bl  "), std::move(blue));
    return d;
}

TEST(PSDColorDescriptor, ReadsLevelsUnclamped) {
    // Levels run from 0 to 255, so 127.5 / 255 gives exactly 0.5 and can be compared without a
    // tolerance. The descriptor has no alpha entry, and the pixel comes out opaque.
    const auto c = pixelFromPSDDescriptor<qic::PixelRGBA32>(rgb(255.0, 127.5, 0.0));
    EXPECT_EQ(c.red(), 1.0f);
    EXPECT_EQ(c.green(), 0.5f);
    EXPECT_EQ(c.blue(), 0.0f);
    EXPECT_EQ(c.alpha(), 1.0f);

    // Over-range levels pass to the pixel type, which decides whether to clamp.
    EXPECT_NEAR(pixelFromPSDDescriptor<qic::PixelRGBA32>(rgb(300.0, 0.0, 0.0)).red(), 300.0f / 255.0f, 1e-6);
    // The 8-bit pixel does clamp: 300 becomes 255 and -4 becomes 0, while 127.5 is rounded up to
    // 128.
    const auto c8 = pixelFromPSDDescriptor<qic::PixelARGB8>(rgb(300.0, 127.5, -4.0));
    EXPECT_EQ(c8.red8(), 255);
    EXPECT_EQ(c8.green8(), 128);
    EXPECT_EQ(c8.blue8(), 0);
    EXPECT_EQ(c8.alpha8(), 255);

    PSDDescriptor gray(code("Grsc"));
    // Grey runs from 0 to 100, not to 255, so 25 gives 0.25, which is repeated in all three colour
    // components.
    gray.set(code("Gry "), 25.0);
    const auto g = pixelFromPSDDescriptor<qic::PixelRGBA32>(gray);
    EXPECT_EQ(g.red(), 0.25f);
    EXPECT_EQ(g.green(), 0.25f);
    EXPECT_EQ(g.blue(), 0.25f);
    EXPECT_EQ(g.alpha(), 1.0f);
}

TEST(PSDColorDescriptor, WritesThreeComponentsOfClassRGBC) {
    // The alpha of 0.5 is there to be dropped: the descriptor has three entries, and none of them
    // holds it.
    const auto d = psdDescriptor(qic::PixelRGBA32(1.0f, 0.5f, 0.0f, 0.5f));
    EXPECT_EQ(d->classID, code("RGBC"));
    ASSERT_EQ(d->size(), 3u);
    EXPECT_EQ(*d->get<double>(code("Rd  ")), 255.0);
    EXPECT_EQ(*d->get<double>(code("Grn ")), 127.5);
    EXPECT_EQ(*d->get<double>(code("Bl  ")), 0.0);
    // Through bytes and back the alpha is gone.
    PSDDescriptor parent;
    // The colour is nested under a key of a parent, so the trip through bytes also covers a
    // descriptor held as a property of another.
    parent.set(code("Clr "), d);
    const auto read = readDescriptor(parent.data());
    // The getter returns a pointer to the stored shared pointer, hence the two dereferences.
    const auto back =
        pixelFromPSDDescriptor<qic::PixelRGBA32>(**read->get<std::shared_ptr<PSDDescriptor>>(code("Clr ")));
    EXPECT_EQ(back, qic::PixelRGBA32(1.0f, 0.5f, 0.0f, 1.0f));

    // Levels are scaled in single precision; an 8-bit pixel writes its float levels.
    EXPECT_EQ(*psdDescriptor(qic::PixelRGBA32(0.1f, 0, 0, 1))->get<double>(code("Rd  ")), double(0.1f * 255.0f));
    // The expected value starts from the pixel's own green level, so the rounding to 8 bits is
    // already part of both sides.
    EXPECT_EQ(*psdDescriptor(qic::PixelARGB8(0.2f, 0.2f, 0.2f, 1.0f))->get<double>(code("Grn ")),
              double(qic::PixelARGB8(0.2f, 0.2f, 0.2f, 1.0f).green() * 255.0f));
}

TEST(PSDColorDescriptor, UnusableDescriptorsAreRefused) {
    struct Case {
        const char* name;
        PSDDescriptor descriptor;
        PSDErrorCode error;
    };
    PSDDescriptor noBlue(code("RGBC"));
    noBlue.set(code("Rd  "), 1.0);
    noBlue.set(code("Grn "), 1.0);
    // All three components are present and are doubles, so the kind of the class ID is the sole
    // reason for refusal.
    PSDDescriptor textClass = rgb(1.0, 1.0, 1.0);
    textClass.classID = text("RGBC");
    PSDDescriptor hsb(code("HSBC"));
    hsb.set(code("H   "), PSDUnitFloat{PSDUnitFloat::Unit::angle, 0});
    PSDDescriptor grayAsInteger(code("Grsc"));
    // The literal 50 is stored as an integer. Integers are not converted, even where the number
    // itself would be in range.
    grayAsInteger.set(code("Gry "), 50);
    // The error tells two situations apart. A known class with a missing component or one of the
    // wrong kind counts as a corrupt file, while a class that is not read as a colour counts as
    // unsupported content.
    const std::vector<Case> cases = {
        {"missing blue", noBlue, PSDErrorCode::readCorruptFile},
        {"blue as integer", rgb(1.0, 1.0, 1), PSDErrorCode::readCorruptFile},
        {"blue as unit float", rgb(1.0, 1.0, PSDUnitFloat{PSDUnitFloat::Unit::none, 1}), PSDErrorCode::readCorruptFile},
        {"grey as integer", grayAsInteger, PSDErrorCode::readCorruptFile},
        {"class as text", textClass, PSDErrorCode::readUnsupportedContentType},
        {"HSB colour", hsb, PSDErrorCode::readUnsupportedContentType},
        {"Lab colour", PSDDescriptor(code("LbCl")), PSDErrorCode::readUnsupportedContentType},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(psdErrorOf([&] { (void)pixelFromPSDDescriptor<qic::PixelRGBA32>(c.descriptor); }), c.error) << c.name;
    }
}

// Three sides are plain doubles, so integer arguments are converted for them. The right side keeps
// the kind it is given, which lets a case put an integer or a unit float there.
PSDDescriptor rect(double top, double left, double bottom, PSDDescriptorPropertyValue right) {
    PSDDescriptor d(text("classFloatRect"));
    d.set(code("Top "), top);
    d.set(code("Left"), left);
    d.set(code("Btom"), bottom);
    d.set(code("Rght"), std::move(right));
    return d;
}

TEST(PSDRectDescriptor, CoordinatesAreTruncatedTowardZero) {
    // Truncation differs from rounding down for negative numbers: -3.5 becomes -3, not -4, and
    // -0.9 in the next check becomes 0.
    EXPECT_EQ(macRectFromPSDDescriptor(rect(10.7, -3.5, 100, 200.0)), PSDMacRect(10, -3, 100, 200));
    // -2^63 is the smallest 64-bit integer and a double holds it exactly, so this limit is still
    // accepted. The refusal test covers 2^63, the first value past the upper end.
    EXPECT_EQ(macRectFromPSDDescriptor(rect(-0.9, 0.9, -0x1p63, 0x1p62)),
              PSDMacRect(0, 0, std::numeric_limits<std::int64_t>::min(), std::int64_t(1) << 62));
}

TEST(PSDRectDescriptor, WritesTheTextClassAndFourDoubles) {
    // The four numbers differ, so two swapped sides would be noticed. The constructor's order is
    // top, left, bottom, right.
    const auto d = psdDescriptor(PSDMacRect(1, 2, 3, 4));
    EXPECT_EQ(d->classID, text("classFloatRect"));
    ASSERT_EQ(d->size(), 4u);
    EXPECT_EQ(*d->get<double>(code("Top ")), 1.0);
    EXPECT_EQ(*d->get<double>(code("Left")), 2.0);
    EXPECT_EQ(*d->get<double>(code("Btom")), 3.0);
    EXPECT_EQ(*d->get<double>(code("Rght")), 4.0);
    // Integers written as doubles have to come back unchanged after serialising, since truncation
    // would turn a slightly smaller value into the next lower integer.
    const auto read = readDescriptor(d->data());
    EXPECT_EQ(macRectFromPSDDescriptor(*read), PSDMacRect(1, 2, 3, 4));
}

TEST(PSDRectDescriptor, UnusableDescriptorsAreRefused) {
    struct Case {
        const char* name;
        PSDDescriptor descriptor;
        PSDErrorCode error;
    };
    // The last argument has to be 1.0. With 1 the right side would be an integer, and the
    // rectangle would be unusable for a second reason.
    PSDDescriptor codeClass = rect(0, 0, 1, 1.0);
    codeClass.classID = code("Rct1");
    PSDDescriptor otherText = rect(0, 0, 1, 1.0);
    otherText.classID = text("classRect");
    PSDDescriptor missing = rect(0, 0, 1, 1.0);
    missing.remove(code("Left"));
    const double inf = std::numeric_limits<double>::infinity();
    // A wrong class is unsupported content, and everything else here is corrupt. Converting a
    // double that is not a number, is infinite or lies outside the 64-bit range to an integer is
    // undefined in C++, so such coordinates have to be refused before the conversion.
    const std::vector<Case> cases = {
        {"four-character class", codeClass, PSDErrorCode::readUnsupportedContentType},
        {"other text class", otherText, PSDErrorCode::readUnsupportedContentType},
        {"right as unit float", rect(0, 0, 1, PSDUnitFloat{PSDUnitFloat::Unit::pixels, 1}),
         PSDErrorCode::readCorruptFile},
        {"right as integer", rect(0, 0, 1, 1), PSDErrorCode::readCorruptFile},
        {"missing left", missing, PSDErrorCode::readCorruptFile},
        {"not a number", rect(std::nan(""), 0, 1, 1.0), PSDErrorCode::readCorruptFile},
        {"infinite", rect(0, -inf, 1, 1.0), PSDErrorCode::readCorruptFile},
        {"beyond 64 bits", rect(0, 0, 1, 0x1p63), PSDErrorCode::readCorruptFile},
        {"below 64 bits", rect(0, 0, -0x1p64, 1.0), PSDErrorCode::readCorruptFile},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(psdErrorOf([&] { (void)macRectFromPSDDescriptor(c.descriptor); }), c.error) << c.name;
    }
}

} // namespace
