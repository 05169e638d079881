// .look tables, the blue-fastest copy, ICC device links and abstract profiles through
// Little CMS, the profile path of the Color Lookup adjustment, its presets and "clrL".
#include "ErrorCodeTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/ColorLookup/ColorLookupFilter.hpp"
#include "QuorvinImageKit/ColorLookup/ColorLookupTable.hpp"
#include "QuorvinImageKit/ColorLookup/ProfileTransform.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/foundation/Log.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using namespace qiktest;
using qik::ColorLookupFilter;
using qik::ColorLookupTable;
using qik::LCMSTransform;
using Key = qio::PSDUnifiedStringValue;

// Copies the characters as they stand, without a terminator, so bytes outside ASCII such as \xFF
// reach the readers unchanged.
fnd::plist::Data bytesOf(std::string_view text) {
    return fnd::plist::Data(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Writes the bits of each float lowest byte first as eight uppercase hex digits. 1.0f has the bits
// 3F800000 and becomes "0000803F". The bytes come out by shifting, so the order does not depend on
// the host, and the exact bits let the tests compare what was read with EXPECT_EQ.
std::string hexOf(const std::vector<float>& values) {
    std::string hex;
    for (const float v : values) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 4; ++b) {
            // Two digits and the terminator that snprintf writes.
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", (bits >> (8 * b)) & 0xFF);
            hex += pair;
        }
    }
    return hex;
}

// The eight points of a 2-point table, red fastest, as f(r, g, b).
std::vector<float> corners(const std::function<std::array<float, 3>(int, int, int)>& f) {
    // Ends with 24 floats, three for each of the eight points. Red is the innermost loop, so point
    // (r, g, b) starts at 3 * (r + 2 * g + 4 * b); (1, 0, 1) starts at 15.
    std::vector<float> values;
    for (int b = 0; b < 2; ++b) {
        for (int g = 0; g < 2; ++g) {
            for (int r = 0; r < 2; ++r) {
                const auto v = f(r, g, b);
                values.insert(values.end(), v.begin(), v.end());
            }
        }
    }
    return values;
}

// Both pieces go into the XML exactly as passed, so a caller can hand in blanks, quotes or
// malformed digits to try the reader on them.
std::string lookText(std::string_view size, std::string_view data) {
    return "<?xml version=\"1.0\"?>\n<look><LUT><size>" + std::string(size) + "</size><data>" + std::string(data) +
           "</data></LUT></look>";
}

// The header goes before the size line and must bring its own line breaks, as in "TITLE
// \"Warm\"\n". std::to_string writes six decimals, which is exact for the 0, 0.25, 0.5 and 1 these
// tests put in.
std::string cubeText(const std::function<std::array<float, 3>(int, int, int)>& f, std::string_view header = "") {
    std::string text = std::string(header) + "LUT_3D_SIZE 2\n";
    const auto values = corners(f);
    for (std::size_t i = 0; i < values.size(); i += 3) {
        text += std::to_string(values[i]) + " " + std::to_string(values[i + 1]) + " " + std::to_string(values[i + 2]) +
                "\n";
    }
    return text;
}

// The arguments are grid indices of 0 or 1, so (0, 1, 0) gives (1, 0, 1). The function is linear
// on every axis, so interpolating between the corners gives 1 - x for values inside the cube too,
// and tests can predict any colour by hand.
std::array<float, 3> inverted(int r, int g, int b) { return {1.0f - float(r), 1.0f - float(g), 1.0f - float(b)}; }

// Carries the file name "invert.cube" and no explicit type; the extension is what tells the table
// which format it has.
ColorLookupTable invertingTable(std::string_view header = "") {
    return ColorLookupTable(bytesOf(cubeText(inverted, header)), "invert.cube");
}

// Takes over the profile and closes it, so a caller can pass a freshly created handle and forget
// it. The first save has no buffer and just reports the size; the second fills a buffer of that
// size.
std::vector<std::uint8_t> saved(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// An abstract profile in Lab that brightens by 20 L*.
std::vector<std::uint8_t> labAbstractProfile() { return saved(cmsCreateBCHSWabstractProfile(17, 20, 0, 0, 0, 0, 0)); }

// The identity abstract profile in XYZ.
std::vector<std::uint8_t> xyzAbstractProfile() { return saved(cmsCreateXYZProfile()); }

// A valid profile, but of the display class, neither a device link nor an abstract profile. The
// tests use it as the input that parses and is still refused.
std::vector<std::uint8_t> displayProfile() { return saved(cmsCreate_sRGBProfile()); }

// Little CMS's own answer for one BGRA pixel through a chain made here.
std::array<std::uint8_t, 4> reference(const std::vector<std::vector<std::uint8_t>>& chain,
                                      std::array<std::uint8_t, 4> bgra) {
    // The order of the chain is the order of the conversions: the source profile comes first and
    // the destination last.
    std::vector<cmsHPROFILE> profiles;
    for (const auto& bytes : chain) {
        profiles.push_back(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    }
    cmsHTRANSFORM t = cmsCreateMultiprofileTransform(profiles.data(), static_cast<cmsUInt32Number>(profiles.size()),
                                                     TYPE_BGRA_8, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    // Starts as a copy of the input because the transform is made without flags: Little CMS then
    // skips the extra channel, and the alpha byte keeps what was in the output before the call.
    std::array<std::uint8_t, 4> out = bgra;
    cmsDoTransform(t, bgra.data(), out.data(), 1);
    cmsDeleteTransform(t);
    for (auto* p : profiles) {
        cmsCloseProfile(p);
    }
    return out;
}

// As the kernel does it: the row copied first, so the alpha is carried over.
std::array<std::uint8_t, 4> colorLookupThrough(const LCMSTransform& transform, std::array<std::uint8_t, 4> bgra) {
    std::array<std::uint8_t, 4> out = bgra;
    transform.transform(bgra.data(), out.data(), 1);
    return out;
}

// ---- tables

TEST(ColorLookupLookReading, SizeHexAndElementPaths) {
    // Each axis has its own scale, 0.25, 0.5 and 1, so a reader that swapped two axes or two
    // channels would give different values. All of them are exact in binary, hence the exact
    // comparisons below.
    const auto values = corners([](int r, int g, int b) {
        return std::array<float, 3>{0.25f * r, 0.5f * g, 1.0f * b};
    });
    const std::string hex = hexOf(values);
    const ColorLookupTable table(bytesOf(lookText("2", hex)), "grade.look");
    EXPECT_EQ(table.originalFileType(), std::string(qik::speedGradeLookLUTType));
    ASSERT_TRUE(table.data());
    EXPECT_EQ(table.dimension(), 2);
    // Eight points of four floats: the stored table has an alpha that the file does not, and it is
    // 1 at every point.
    ASSERT_EQ(table.data()->size(), 32u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ((*table.data())[4 * i + 0], values[3 * i + 0]);
        EXPECT_EQ((*table.data())[4 * i + 1], values[3 * i + 1]);
        EXPECT_EQ((*table.data())[4 * i + 2], values[3 * i + 2]);
        EXPECT_EQ((*table.data())[4 * i + 3], 1.0f);
    }
    EXPECT_TRUE(table.title().empty());

    // Blanks, breaks and quotes inside or around the hex, and quotes around the size,
    // change nothing.
    std::string broken = "\"\n";
    // Pieces of five digits do not line up with the eight digits of a float, so separators fall
    // inside values as well as between them. The index steps by five and so alternates between
    // even and odd, which mixes a blank with a break, tab and quote.
    for (std::size_t i = 0; i < hex.size(); i += 5) {
        broken += hex.substr(i, 5) + (i % 2 ? " " : "\n\t\"");
    }
    // The closing quote pairs with the one that opens the broken text, and the size has blanks
    // outside its quotes.
    const ColorLookupTable spaced(bytesOf(lookText(" \"2\" ", broken + "\"")), "grade.look");
    ASSERT_TRUE(spaced.data());
    EXPECT_EQ(*spaced.data(), *table.data());
    // Without a type the .cube reader comes first and takes XML text as a table without
    // rows; the .look reader reads what neither text reader takes.
    const ColorLookupTable guessed(bytesOf(lookText("2", hex)), std::nullopt);
    ASSERT_TRUE(guessed.data());
    EXPECT_EQ(guessed.dimension(), 0);
    // The two bytes after the XML encode one character outside ASCII, inside a comment behind the
    // root element. They keep the text readers off without changing the look data, so the points
    // must equal those of the typed table.
    const std::string accented = lookText("2", hex) + "<!-- \xC3\xA9 -->";
    const ColorLookupTable notText(bytesOf(accented), std::nullopt);
    ASSERT_TRUE(notText.data());
    EXPECT_EQ(*notText.data(), *table.data());

    // The text to read and the error code its constructor must fail with. The name "a.look" picks
    // the reader, so no other format gets a try.
    struct Case {
        std::string text;
        int code;
    };
    // The sizes tried lie just outside what the reader takes or are no number. Cutting eight
    // digits removes one float and leaves 23, which do not divide into points of three. Size 3
    // needs 27 points and gets 8, which has a code of its own. Cutting the XML at 60 characters
    // ends it seven digits into the data element.
    const std::vector<Case> cases{
        {lookText("1", hex), 110},
        {lookText("257", hex), 110},
        {lookText("two", hex), 110},
        {lookText("2", hex + "A"), 110},                                         // an odd digit count
        {lookText("2", hex.substr(0, hex.size() - 8)), 110},                     // not whole points
        {lookText("3", hex), 259},                                               // whole points, wrong count
        {"<look><lut><size>2</size><data>" + hex + "</data></lut></look>", 110}, // case matters
        {"<x><look><LUT><size>2</size><data>" + hex + "</data></LUT></look></x>", 110},
        {lookText("2", hex).substr(0, 60), 110}, // broken XML
        {"<look><LUT><size>2</size></LUT></look>", 110},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure([&] { (void)ColorLookupTable(bytesOf(c.text), "a.look"); }), c.code) << c.text;
    }
}

TEST(ColorLookupTablePoints, BlueFastestCopy) {
    // Point (r, g, b) holds (r, g, b) / 2 in a 3-point table.
    std::string text = "LUT_3D_SIZE 3\n";
    // The file has red fastest and the copy blue fastest, so points move. Point (1, 0, 2) is
    // number 1 + 0 * 3 + 2 * 9 = 19 in the file and number 1 * 9 + 0 * 3 + 2 = 11 in the grid, and
    // its values are (0.5, 0, 1) in both.
    for (int b = 0; b < 3; ++b) {
        for (int g = 0; g < 3; ++g) {
            for (int r = 0; r < 3; ++r) {
                text += std::to_string(r / 2.0) + " " + std::to_string(g / 2.0) + " " + std::to_string(b / 2.0) + "\n";
            }
        }
    }
    const ColorLookupTable table(bytesOf(text), "t.cube");
    // Three floats a point: the copy leaves out the alpha that the table stores.
    std::vector<float> grid(27 * 3);
    table.copyPointsBlueFastest(grid);
    for (int r = 0; r < 3; ++r) {
        for (int g = 0; g < 3; ++g) {
            for (int b = 0; b < 3; ++b) {
                const std::size_t at = 3 * static_cast<std::size_t>(r * 9 + g * 3 + b);
                EXPECT_EQ(grid[at + 0], r / 2.0f);
                EXPECT_EQ(grid[at + 1], g / 2.0f);
                EXPECT_EQ(grid[at + 2], b / 2.0f);
            }
        }
    }
    // One point too few. The destination must have exactly the size of the table, and a mismatch
    // is an error rather than a partial copy.
    std::vector<float> wrong(26 * 3);
    EXPECT_EQ(failure([&] { table.copyPointsBlueFastest(wrong); }), 702);
    // Text that no reader recognises still constructs a table, one without points. It has nothing
    // to copy, so an empty destination is accepted.
    const ColorLookupTable none(bytesOf("nothing here"), std::nullopt);
    EXPECT_EQ(failure([&] { none.copyPointsBlueFastest({}); }), 0);
    // Cancelled before the call, so the test does not depend on timing. The destination has the
    // right size, which leaves the token as the one reason to throw.
    qtk::CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(table.copyPointsBlueFastest(grid, cancelled), qtk::CancellationError);
}

// The name a table proposes comes from three sources in turn. An original file name is used as it
// is; without one, the title gets the extension of the type, "Warm" and .cube; a title without a
// type gives an empty name, since no extension follows from it.
TEST(ColorLookupTablePoints, ProposedFileNames) {
    EXPECT_EQ(invertingTable().proposedFileName(), "invert.cube");
    const ColorLookupTable warm(bytesOf(cubeText(inverted, "TITLE \"Warm\"\n")), std::nullopt,
                                std::string(qik::cube3DLUTType));
    EXPECT_EQ(warm.proposedFileName(), "Warm.cube");
    const ColorLookupTable untyped(bytesOf(cubeText(inverted, "TITLE \"Warm\"\n")), std::nullopt);
    EXPECT_EQ(untyped.proposedFileName(), "");
}

// ---- device links

TEST(ColorLookupDeviceLink, LinkProfileOfATable) {
    const auto plain = invertingTable("TITLE \"Negative\"\n#Copyright: Quorvin 2026\n");
    const auto bytes = plain.deviceLinkProfileData();
    cmsHPROFILE link = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_TRUE(link);
    // A device link goes straight from device values to device values, so its connection space
    // field holds RGB as well and not Lab or XYZ.
    EXPECT_EQ(cmsGetDeviceClass(link), cmsSigLinkClass);
    EXPECT_EQ(cmsGetColorSpace(link), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(link), cmsSigRgbData);
    // The version is a double worked out from the digits in the header, hence the tolerance.
    EXPECT_NEAR(cmsGetProfileVersion(link), 3.4, 1e-6);
    char text[64] = {};
    cmsGetProfileInfoASCII(link, cmsInfoDescription, cmsNoLanguage, cmsNoCountry, text, sizeof text);
    EXPECT_STREQ(text, "Negative");
    cmsGetProfileInfoASCII(link, cmsInfoCopyright, cmsNoLanguage, cmsNoCountry, text, sizeof text);
    EXPECT_STREQ(text, "Quorvin 2026");
    cmsCloseProfile(link);

    // The link does what the table does, also off the grid axes.
    const auto transform = LCMSTransform::make(bytes, std::nullopt);
    // The link is the whole chain: it already takes RGB to RGB, so no working space is put around
    // it.
    EXPECT_EQ(transform->chain(), std::vector{LCMSTransform::Link::profile});
    // The bytes are blue, green, red, alpha. Inverting gives 255 - 50 = 205, 255 - 100 = 155 and
    // 255 - 200 = 55, with one level allowed for rounding. The alpha of 77 comes from the copy
    // made before the transform.
    const auto out = colorLookupThrough(*transform, {50, 100, 200, 77});
    EXPECT_NEAR(out[0], 205, 1);
    EXPECT_NEAR(out[1], 155, 1);
    EXPECT_NEAR(out[2], 55, 1);
    EXPECT_EQ(out[3], 77);
    // A .3dl's points go into the link in their stored order too.
    const auto swapped = ColorLookupTable(bytesOf(cubeText([](int r, int g, int b) {
                                              return std::array<float, 3>{float(b), float(g), float(r)};
                                          })),
                                          "swap.cube")
                             .deviceLinkProfileData();
    // The table swaps red and blue, so blue 10 and red 240 come out as blue 240 and red 10. An
    // axis order mistaken on the way into the link would show here, whereas the inverting table
    // treats its axes alike and could hide it.
    const auto swap = colorLookupThrough(*LCMSTransform::make(swapped, std::nullopt), {10, 20, 240, 255});
    EXPECT_NEAR(swap[0], 240, 1);
    EXPECT_NEAR(swap[2], 10, 1);

    // One point per axis, or no points: a clean error.
    const ColorLookupTable single(bytesOf("LUT_3D_SIZE 1\n0.5 0.5 0.5\n"), "one.cube");
    ASSERT_TRUE(single.data());
    EXPECT_NE(failure([&] { (void)single.deviceLinkProfileData(); }), 0);
    // No reader takes these bytes and no type is given, so the table has no points, and asking it
    // for a link reports 702.
    EXPECT_EQ(failure([] { (void)ColorLookupTable(bytesOf("\xFF junk"), std::nullopt).deviceLinkProfileData(); }), 702);
}

// ---- profile transforms

TEST(ColorLookupProfileTransform, ClassesChainsAndErrors) {
    // Dereferenced without a check because these three spaces must have ICC data; the expected
    // chains below are built from the very same bytes.
    const auto srgb = *cg::ColorSpace::sRGB().iccData();
    const auto lab = *cg::ColorSpace::genericLab().iccData();
    const auto adobe = *cg::ColorSpace::adobeRGB1998().iccData();
    // Three clearly different channels, so a swap of blue and red cannot go unnoticed.
    const std::array<std::uint8_t, 4> color{40, 120, 200, 255};
    using Link = LCMSTransform::Link;

    const auto labAbstract = labAbstractProfile();
    // Without a space the working space is sRGB. The generic Lab profile stands between it and the
    // abstract profile, and the chain ends in the working space so that the result is again in the
    // colours the input had.
    const auto withoutSpace = LCMSTransform::make(labAbstract, std::nullopt);
    EXPECT_EQ(withoutSpace->chain(),
              (std::vector{Link::workingSpace, Link::genericLab, Link::profile, Link::workingSpace}));
    EXPECT_EQ(colorLookupThrough(*withoutSpace, color), reference({srgb, lab, labAbstract, srgb}, color));
    // The page's space is the working space when it has a profile; a device space has none.
    const auto inAdobe = LCMSTransform::make(labAbstract, cg::ColorSpace::adobeRGB1998());
    // Adobe RGB has to replace sRGB at both ends of the chain. Replacing it at one end would
    // convert the colours and not just adjust them.
    EXPECT_EQ(colorLookupThrough(*inAdobe, color), reference({adobe, lab, labAbstract, adobe}, color));
    // Device RGB has no profile to put in the chain, so the result must be the one for no space at
    // all.
    EXPECT_EQ(colorLookupThrough(*LCMSTransform::make(labAbstract, cg::ColorSpace::deviceRGB()), color),
              colorLookupThrough(*withoutSpace, color));

    const auto xyzAbstract = xyzAbstractProfile();
    // The connection space of this profile is XYZ, and the Lab step is left out of its chain.
    const auto xyz = LCMSTransform::make(xyzAbstract, std::nullopt);
    EXPECT_EQ(xyz->chain(), (std::vector{Link::workingSpace, Link::profile, Link::workingSpace}));
    EXPECT_EQ(colorLookupThrough(*xyz, color), reference({srgb, xyzAbstract, srgb}, color));
    // Stops before the alpha. Two levels are allowed for rounding on the way through XYZ and back.
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(colorLookupThrough(*xyz, color)[c], color[c], 2) << "an identity between the same profiles";
    }

    // A device link ignores the page's space.
    const auto link = invertingTable().deviceLinkProfileData();
    EXPECT_EQ(colorLookupThrough(*LCMSTransform::make(link, cg::ColorSpace::adobeRGB1998()), color),
              colorLookupThrough(*LCMSTransform::make(link, std::nullopt), color));

    // Two kinds of failure are kept apart: 701 for a profile that opens but has a class that
    // cannot be used here, 702 for bytes that do not open as a profile at all, which includes no
    // bytes.
    EXPECT_EQ(failure([&] { (void)LCMSTransform::make(displayProfile(), std::nullopt); }), 701);
    // Twelve bytes cannot even hold the 128-byte header of an ICC profile.
    const std::vector<std::uint8_t> noise{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(failure([&] { (void)LCMSTransform::make(noise, std::nullopt); }), 702);
    EXPECT_EQ(failure([&] { (void)LCMSTransform::make({}, std::nullopt); }), 702);

    EXPECT_EQ(qik::iccProfileDescription(displayProfile()), "sRGB built-in");
    // Bytes that cannot be read give no description instead of an error.
    EXPECT_FALSE(qik::iccProfileDescription(noise));
}

TEST(ColorLookupProfileTransform, ImagesThroughTheKernel) {
    const auto transform = LCMSTransform::make(invertingTable().deviceLinkProfileData(), std::nullopt);
    // (0.2, 0.4, 0.1) at alpha 0.5 goes to the kernel unpremultiplied, is inverted to
    // (0.8, 0.6, 0.9) and multiplied back; the alpha stays.
    const ci::Image image = solid({0.2, 0.4, 0.1, 0.5}, {0, 0, 8, 3});
    // Checks the input first: the pixel is premultiplied, so 0.2 at alpha 0.5 is stored as 0.1.
    expectPixelNear(pixel(image, 5, 2), {0.1f, 0.2f, 0.05f, 0.5f}, 1e-6f);
    const ci::Image result = qik::applyingProfileTransform(image, transform);
    EXPECT_EQ(result.extent(), image.extent());
    // Shows that the kernel gets unpremultiplied colour. Red 0.2 becomes 0.8 and is stored as 0.4;
    // inverting the stored 0.1 directly would give 0.9. The tolerance is two 8-bit levels because
    // the transform works on bytes.
    expectPixelNear(pixel(result, 5, 2), {0.4f, 0.3f, 0.45f, 0.5f}, 2.0f / 255);
    // Nothing to do for an empty extent; an endless image cannot be transformed.
    const ci::Image empty = solid({1, 0, 0, 1}, {0, 0, 0, 0});
    // An empty image comes back with its extent and no error, unlike the endless one, which fails
    // with 701.
    EXPECT_EQ(qik::applyingProfileTransform(empty, transform).extent(), empty.extent());
    EXPECT_EQ(failure([&] { (void)qik::applyingProfileTransform(ci::Image::constant({1, 0, 0, 1}), transform); }), 701);
}

// A smooth n-point table: a different curve on each axis, red fastest.
ColorLookupTable curvedTable(int n) {
    // Needs n of at least 2, because the indices are divided by n - 1. With n = 33, index 8 is a
    // quarter of the axis: red gives sqrt(0.25) = 0.5, green 0.25 and blue 0.25 to the power 1.5,
    // which is 0.125.
    std::string text = "LUT_3D_SIZE " + std::to_string(n) + "\n";
    const double d = n - 1;
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                text += std::to_string(std::sqrt(r / d)) + " " + std::to_string(g / d) + " " +
                        std::to_string(std::pow(b / d, 1.5)) + "\n";
            }
        }
    }
    return ColorLookupTable(bytesOf(text), "curved.cube");
}

// Rows through a transform are Little CMS's own rows for the chain, byte for byte and the
// alpha of the output untouched: over every 8-bit colour for a 33-point link and the Lab
// abstract chain, over pseudo-random colours for the rest. Long rows take the eight-pixel
// path, rows of seven the one-pixel path. The first two must run through the lattice taken
// from Little CMS (curves and a table for the link, the table alone for the abstract chain,
// whose grey axis gives no usable curves); a table whose grey axis turns back may not, and
// is still Little CMS's answer.
TEST(ColorLookupProfileTransform, RowsAreLittleCMSsOwnForEveryColour) {
    const auto srgb = *cg::ColorSpace::sRGB().iccData();
    const auto lab = *cg::ColorSpace::genericLab().iccData();
    const auto adobe = *cg::ColorSpace::adobeRGB1998().iccData();
    const auto curved = curvedTable(33).deviceLinkProfileData();
    const auto labAbstract = labAbstractProfile();
    const auto xyzAbstract = xyzAbstractProfile();
    // Red is 0.5 where exactly one of the red and green indices is 1, and 0 at the other corners,
    // so it rises and falls again on the way from (0, 0) over (1, 0) to (1, 1). Green follows the
    // blue input and blue is constant.
    const auto folded = ColorLookupTable(bytesOf(cubeText([](int r, int g, int b) {
                                             return std::array<float, 3>{0.5f * float(r + g == 1), float(b), 0.25f};
                                         })),
                                         "folded.cube")
                            .deviceLinkProfileData();
    // The chain is what Little CMS gets directly; the profile and the space are what LCMSTransform
    // gets, and it must arrive at the same chain from them.
    struct Case {
        std::string name;
        std::vector<std::vector<std::uint8_t>> chain;
        std::vector<std::uint8_t> profile;
        std::optional<cg::ColorSpace> space;
        bool everyColour;
        bool ownLattice;
    };
    const std::vector<Case> cases{
        {"33-point link", {curved}, curved, std::nullopt, true, true},
        {"Lab abstract in sRGB", {srgb, lab, labAbstract, srgb}, labAbstract, std::nullopt, true, true},
        {"2-point link",
         {invertingTable().deviceLinkProfileData()},
         invertingTable().deviceLinkProfileData(),
         std::nullopt,
         false,
         true},
        {"Lab abstract in Adobe RGB",
         {adobe, lab, labAbstract, adobe},
         labAbstract,
         cg::ColorSpace::adobeRGB1998(),
         false,
         true},
        {"XYZ abstract", {srgb, xyzAbstract, srgb}, xyzAbstract, std::nullopt, false, false},
        {"folded link", {folded}, folded, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto transform = LCMSTransform::make(c.profile, c.space);
        // A case marked false demands nothing: such a transform may use the lattice or not, as
        // long as its bytes agree.
        if (c.ownLattice) {
            EXPECT_TRUE(transform->runsOwnLattice());
        }
        std::vector<cmsHPROFILE> profiles;
        for (const auto& bytes : c.chain) {
            profiles.push_back(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
        }
        // Made with the same pixel formats, intent and flags as the helper above, since a
        // difference in any of them could change the rounding and with it the byte comparison.
        cmsHTRANSFORM own =
            cmsCreateMultiprofileTransform(profiles.data(), static_cast<cmsUInt32Number>(profiles.size()), TYPE_BGRA_8,
                                           TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
        ASSERT_TRUE(own);

        std::size_t differences = 0;
        std::string first;
        std::vector<std::uint8_t> from(256 * 4), ours(256 * 4), theirs(256 * 4);
        // A fixed seed repeats the same colours on every run, so a reported difference can be
        // reproduced.
        std::uint32_t seed = 2024;
        // 65536 rows of 256 pixels are 16777216, every 24-bit colour once. The other cases take
        // 4096 rows, about a million colours.
        const int rows = c.everyColour ? 65536 : 4096;
        for (int row = 0; row < rows; ++row) {
            for (std::size_t i = 0; i < 256; ++i) {
                // The unsigned product wraps at 32 bits, which is the modulus of this generator.
                // It advances in the exhaustive cases too, where its value is not used.
                seed = seed * 1664525u + 1013904223u;
                // In the exhaustive cases the row gives red and green and the pixel gives blue:
                // row 0x1234 with i = 0x56 is blue 0x56, green 0x34, red 0x12. The random cases
                // drop the lowest eight bits of the seed, which repeat after short periods in a
                // generator of this kind.
                const std::uint32_t bgr = c.everyColour ? static_cast<std::uint32_t>(row) << 8 | i : seed >> 8;
                from[4 * i] = static_cast<std::uint8_t>(bgr), from[4 * i + 1] = static_cast<std::uint8_t>(bgr >> 8);
                from[4 * i + 2] = static_cast<std::uint8_t>(bgr >> 16), from[4 * i + 3] = static_cast<std::uint8_t>(i);
            }
            // Both outputs start from the input with a changed alpha, so a transform that wrote
            // alpha would be noticed. Pixel 0 has source alpha 0 and output alpha 0x5A, and 0x5A
            // has to survive in both.
            ours = from, theirs = from;
            for (std::size_t i = 3; i < ours.size(); i += 4) {
                ours[i] ^= 0x5A, theirs[i] ^= 0x5A;
            }
            // Every sixteenth row is cut into runs of seven, too short for the eight-pixel path.
            // 256 pixels are 36 runs of seven and a last one of four, which the minimum keeps
            // inside the row.
            if (row % 16 == 0) {
                for (std::size_t at = 0; at < 256; at += 7) {
                    transform->transform(from.data() + 4 * at, ours.data() + 4 * at,
                                         std::min<std::size_t>(7, 256 - at));
                }
            } else {
                transform->transform(from.data(), ours.data(), 256);
            }
            cmsDoTransform(own, from.data(), theirs.data(), 256);
            for (std::size_t i = 0; i < ours.size(); i += 4) {
                // Compares all four bytes, so a written alpha counts as a difference as well as a
                // wrong colour.
                if (std::memcmp(&ours[i], &theirs[i], 4) != 0) {
                    // Counts every differing pixel but describes the first one alone; a systematic
                    // error would otherwise produce millions of messages.
                    if (differences++ == 0) {
                        first = "BGR " + std::to_string(from[i]) + " " + std::to_string(from[i + 1]) + " " +
                                std::to_string(from[i + 2]) + ": ours " + std::to_string(ours[i]) + " " +
                                std::to_string(ours[i + 1]) + " " + std::to_string(ours[i + 2]) + " " +
                                std::to_string(ours[i + 3]) + ", Little CMS " + std::to_string(theirs[i]) + " " +
                                std::to_string(theirs[i + 1]) + " " + std::to_string(theirs[i + 2]) + " " +
                                std::to_string(theirs[i + 3]);
                    }
                }
            }
        }
        cmsDeleteTransform(own);
        for (auto* p : profiles) {
            cmsCloseProfile(p);
        }
        EXPECT_EQ(differences, 0u) << first;
    }
}

// The kernel's tiles run at once through one shared transform. An opaque image of 8-bit
// levels crosses the graph exactly, so every output byte must be Little CMS's own answer
// for the input bytes, row by row through a transform of its own, and equal to a render
// that takes the tiles one at a time.
TEST(ColorLookupProfileTransform, TilesAtOnceGiveLittleCMSsOwnRows) {
    // Neither side is a multiple of the other or of a power of two such as 256, so the tiles at
    // the right and lower edges are cut short.
    constexpr std::int64_t width = 700, height = 530; // 3 × 3 tiles, ragged at the edges
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height) * 4);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the highest byte of the seed, the best mixed one of this generator. The alpha is
        // 255 throughout, so unpremultiplying and premultiplying leave the levels as they are and
        // exact equality can be asked for.
        rgba[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(seed >> 24);
    }
    const ci::Image image = ci::Image::fromBitmap(std::as_bytes(std::span(rgba)), static_cast<std::size_t>(width) * 4,
                                                  width, height, ci::Format::RGBA8);
    // Uses a new context for each render and writes the layout of the input, so that the results
    // can be compared with it and with each other as plain vectors.
    const auto render = [&](const ci::Image& what) {
        std::vector<std::uint8_t> out(rgba.size());
        ci::Context().render(what, {0, 0, double(width), double(height)},
                             ci::RenderDestination::memory(out.data(), width, height,
                                                           static_cast<std::size_t>(width) * 4, ci::Format::RGBA8));
        return out;
    };
    // Copies the kernel before changing it, since the processor behind applyingProfileTransform
    // must go on running its tiles at once. The check that follows makes sure the original does
    // so; otherwise both renders would take the same path and the comparison would show nothing.
    auto oneAtATime = std::make_shared<ci::ProcessorKernel>(*qik::profileTransformProcessor());
    ASSERT_TRUE(oneAtATime->concurrent);
    oneAtATime->concurrent = false;

    const std::vector<std::uint8_t> link = invertingTable().deviceLinkProfileData();
    const auto srgb = *cg::ColorSpace::sRGB().iccData();
    const auto lab = *cg::ColorSpace::genericLab().iccData();
    const auto abstract = labAbstractProfile();
    // One pass for the link alone and one for the abstract profile in its chain of four. The first
    // member is what Little CMS gets, the second what LCMSTransform::make gets.
    for (const auto& [chain, profile] :
         std::vector<std::pair<std::vector<std::vector<std::uint8_t>>, std::vector<std::uint8_t>>>{
             {{link}, link}, {{srgb, lab, abstract, srgb}, abstract}}) {
        const auto transform = LCMSTransform::make(profile, std::nullopt);
        const std::vector<std::uint8_t> atOnce = render(qik::applyingProfileTransform(image, transform));
        // Rebuilds the steps of the profile path by hand, unpremultiply, kernel, premultiply,
        // because the kernel to use cannot be passed to applyingProfileTransform. The transform
        // object is the same one as in the render above.
        const std::vector<std::uint8_t> serial =
            render(ci::ProcessorKernel::apply(oneAtATime, image.extent(), {image.unpremultiplied()},
                                              {{"transform", transform}})
                       .premultiplied());

        std::vector<cmsHPROFILE> profiles;
        for (const auto& bytes : chain) {
            profiles.push_back(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
        }
        cmsHTRANSFORM own =
            cmsCreateMultiprofileTransform(profiles.data(), static_cast<cmsUInt32Number>(profiles.size()), TYPE_BGRA_8,
                                           TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
        ASSERT_TRUE(own);
        std::vector<std::uint8_t> expected(rgba.size());
        std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * 4);
        for (std::int64_t y = 0; y < height; ++y) {
            // A byte offset, not a row number: row 2 starts at 2 * 700 * 4 = 5600.
            const std::size_t row = static_cast<std::size_t>(y * width) * 4;
            for (std::size_t i = 0; i < bgra.size(); i += 4) {
                // The image is RGBA and the transform takes BGRA, so red and blue change places
                // here and back again after the call. Green keeps its position.
                bgra[i] = rgba[row + i + 2], bgra[i + 1] = rgba[row + i + 1], bgra[i + 2] = rgba[row + i],
                bgra[i + 3] = 255;
            }
            // Runs in place, which works because input and output have the same pixel format and
            // size. The 255 set above stays in the buffer, as the transform does not write alpha.
            cmsDoTransform(own, bgra.data(), bgra.data(), static_cast<cmsUInt32Number>(width));
            for (std::size_t i = 0; i < bgra.size(); i += 4) {
                expected[row + i] = bgra[i + 2], expected[row + i + 1] = bgra[i + 1], expected[row + i + 2] = bgra[i],
                               expected[row + i + 3] = 255;
            }
        }
        cmsDeleteTransform(own);
        for (auto* p : profiles) {
            cmsCloseProfile(p);
        }
        EXPECT_TRUE(atOnce == expected) << chain.size() << " profiles";
        EXPECT_TRUE(serial == expected) << chain.size() << " profiles";
        // Makes sure the agreement above is not that of images passed through unchanged.
        EXPECT_TRUE(atOnce != rgba) << "the transform changes the colours";
    }
}

// ---- the adjustment's profile path, presets and "clrL"

std::vector<std::uint8_t> block(const qio::PSDDescriptor& descriptor, std::int64_t version = 1) {
    // Lays out a "clrL" block: a 16-bit version and then the descriptor's own bytes. The version
    // is a parameter so that a test can write one the filter must refuse.
    qio::PSDWriter writer;
    writer.appendInt16(version);
    auto bytes = writer.data();
    const auto body = descriptor.data();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// The reverse of block() for blocks the filter wrote. A missing "clrL" makes at() throw and so
// fails the test, and the version has to be read first because the descriptor starts right behind
// it.
qio::PSDDescriptor descriptorOf(const qik::TaggedPSDBlocks& blocks) {
    const auto& bytes = blocks.at(qio::PSDFourCharCode::literal("clrL"));
    qio::PSDScanner scanner(bytes);
    EXPECT_EQ(scanner.scanInt16(), 1);
    qio::PSDDescriptor descriptor;
    descriptor.read(scanner, false);
    return descriptor;
}

// A collection holding nothing but the colour lookup block, in the form readTaggedPSDData takes.
qik::TaggedPSDBlocks blocksOf(std::vector<std::uint8_t> bytes) {
    return {{qio::PSDFourCharCode::literal("clrL"), std::move(bytes)}};
}

// Makes the text form of a key. Keys such as "Dthr" use the four-character form instead, which is
// a different kind of value, as the refusal of "3DLT" further down shows.
Key lookupProfileText(std::string_view s) { return Key::string(std::string(s)); }
qio::PSDEnumerated enumerated(std::string_view type, std::string_view value) {
    return {lookupProfileText(type), lookupProfileText(value)};
}

// Gives each test a filter that belongs to a layer on a page, because the page supplies the colour
// space, the area and the undo manager the tests look at.
class ColorLookupProfileFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        page = qik::Page::make();
        // The size matters to the test of an endless input, which expects the area 100 by 80.
        page->setSize({100, 80});
        layer = qik::AdjustmentLayer::make(filter);
        page->rootLayer()->addLayer(layer);
        // Ending the run loop cycle closes the undo group that building the page may have opened;
        // then the history is emptied. In this order, a test that checks what can be undone sees
        // just its own changes.
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
    }
    // Puts a profile into the filter by way of a "clrL" block. The type text decides the subtype,
    // and the profile's contents are not checked against it here: a display profile can be passed
    // as an abstract one.
    void giveProfile(ColorLookupFilter& f, const std::vector<std::uint8_t>& profile,
                     std::string_view type = "abstractProfile") {
        qio::PSDDescriptor d;
        d.set(lookupProfileText("lookupType"), enumerated("colorLookupType", type));
        d.set(lookupProfileText("profile"), profile);
        f.readTaggedPSDData(blocksOf(block(d)));
    }

    std::shared_ptr<qik::Page> page;
    // Created with the fixture and therefore ready when SetUp hands it to the layer.
    std::shared_ptr<ColorLookupFilter> filter = ColorLookupFilter::make();
    std::shared_ptr<qik::AdjustmentLayer> layer;
};

TEST_F(ColorLookupProfileFilterTest, ProfileRendersAndItsTransformIsCachedPerPageSpace) {
    const auto profile = invertingTable().deviceLinkProfileData();
    giveProfile(*filter, profile, "deviceLinkProfile");
    EXPECT_EQ(filter->subtype(), ColorLookupFilter::Subtype::deviceLinkProfile);
    EXPECT_FALSE(filter->lookupTable());
    // Reading the block makes no transform. The first filteredImage does, from the profile and the
    // page's space at that moment.
    EXPECT_FALSE(filter->cachedProfileTransform());
    const ci::Image input = solid({0.2, 0.4, 0.8, 1}, {0, 0, 4, 4});
    expectPixelNear(pixel(filter->filteredImage(input), 1, 1), {0.8f, 0.6f, 0.2f, 1}, 2.0f / 255);
    const auto first = filter->cachedProfileTransform();
    ASSERT_TRUE(first);
    (void)filter->filteredImage(input);
    // Compares the pointers, so a second transform with equal contents would fail the test.
    EXPECT_EQ(filter->cachedProfileTransform(), first) << "made once, then reused";

    // The page's colour space changing drops the cache; so does a new page.
    page->setColorSpace(cg::ColorSpace::adobeRGB1998());
    EXPECT_FALSE(filter->cachedProfileTransform());
    (void)filter->filteredImage(input);
    EXPECT_TRUE(filter->cachedProfileTransform());
    // The filter goes on working without a page: the next filteredImage makes a new transform,
    // which the notification check then relies on.
    filter->setPage(nullptr);
    EXPECT_FALSE(filter->cachedProfileTransform());
    (void)filter->filteredImage(input);
    ASSERT_TRUE(filter->cachedProfileTransform());
    // Detached, the old page's notification no longer reaches it.
    fnd::NotificationCenter::defaultCenter().post(qik::pageColorSpaceDidChangeNotification,
                                                  static_cast<const void*>(page.get()));
    // The notification names the page the filter has left. Had the filter stayed subscribed, this
    // post would have dropped the new transform.
    EXPECT_TRUE(filter->cachedProfileTransform());

    // A table with points wins over the profile.
    filter->setLookupTable(ColorLookupTable(bytesOf(cubeText([](int r, int g, int b) {
                                                return std::array<float, 3>{float(r), float(g), float(b)};
                                            })),
                                            "id.cube"));
    expectPixelNear(pixel(filter->filteredImage(input), 1, 1), {0.2f, 0.4f, 0.8f, 1}, 1e-5f);
}

TEST_F(ColorLookupProfileFilterTest, UnusableProfilesLeaveTheImage) {
    const ci::Image input = solid({0.2, 0.4, 0.8, 1}, {0, 0, 4, 4});
    // The block is accepted with the display profile in it. The refusal comes when the image is
    // rendered, and there it ends in the unchanged input and not in an error.
    giveProfile(*filter, displayProfile());
    expectPixelNear(pixel(filter->filteredImage(input), 1, 1), {0.2f, 0.4f, 0.8f, 1}, 1e-6f);
    EXPECT_FALSE(filter->cachedProfileTransform()) << "a failed attempt caches nothing";
    // An endless input cannot go through the kernel: the page's area of it comes back.
    giveProfile(*filter, labAbstractProfile());
    const ci::Image endless = filter->filteredImage(ci::Image::constant({0.2, 0.4, 0.8, 1}));
    EXPECT_EQ(endless.extent(), (cg::Rect{0, 0, 100, 80}));
}

TEST_F(ColorLookupProfileFilterTest, PresetsCarryTheWholeKeyedForm) {
    const auto profile = labAbstractProfile();
    giveProfile(*filter, profile);
    const auto source = ColorLookupFilter::make();
    // The name says .3dl but the given type is .cube and the text is .cube, so the table can be
    // read because an explicit type goes before the extension.
    source->setLookupTable(
        ColorLookupTable(bytesOf(cubeText(inverted, "TITLE \"Neg\"\n")), "neg.3dl", std::string(qik::cube3DLUTType)));
    // Set to something other than the default, so that the check below can tell whether the order
    // travelled with the preset.
    source->setTableComponentOrder(ColorLookupFilter::ComponentOrder::bgr);
    const auto preset = source->presetProperties(false);
    ASSERT_TRUE(preset.find("Data"));

    (void)filter->filteredImage(solid({0.5, 0.5, 0.5, 1}, {0, 0, 2, 2}));
    // A transform has to be in the cache first, or its absence after the preset would prove
    // nothing.
    ASSERT_TRUE(filter->cachedProfileTransform());
    filter->setPresetProperties(preset);
    ASSERT_TRUE(filter->lookupTable());
    EXPECT_EQ(*filter->lookupTable(), *source->lookupTable());
    EXPECT_EQ(filter->subtype(), ColorLookupFilter::Subtype::cubicLUT);
    // Orders are not in the keyed form: they follow the table's type again.
    EXPECT_EQ(filter->tableComponentOrder(), ColorLookupFilter::ComponentOrder::rgb);
    EXPECT_FALSE(filter->profile());
    EXPECT_FALSE(filter->cachedProfileTransform()) << "another profile, another transform";
    // One undo restores everything the preset changed that undo covers.
    auto& um = *page->undoManager();
    // Closes the group with the preset's changes, so they form a single step. After one undo the
    // table is gone and nothing is left to undo.
    um.runLoopCycle();
    ASSERT_TRUE(um.canUndo());
    um.undo();
    EXPECT_FALSE(filter->lookupTable());
    EXPECT_FALSE(um.canUndo());

    // Without "Data" only the base entries apply; broken "Data" throws after them.
    auto broken = preset;
    broken.set("Data", fnd::plist::Data(std::vector<std::uint8_t>{1, 2, 3}));
    // The opacity is how the order becomes visible: the call fails on the three bytes of "Data",
    // yet 0.5 has already been applied.
    broken.set("Opacity", 0.5);
    EXPECT_NE(failure([&] { filter->setPresetProperties(broken); }), 0);
    EXPECT_DOUBLE_EQ(filter->opacity(), 0.5);
}

TEST_F(ColorLookupProfileFilterTest, BlocksReadProfilesTablesAndRefuseUnknownKinds) {
    // A profile block keeps its subtype and profile and stops before the table keys.
    const auto profile = labAbstractProfile();
    qio::PSDDescriptor d;
    d.set(lookupProfileText("lookupType"), enumerated("colorLookupType", "abstractProfile"));
    d.set(lookupProfileText("profile"), profile);
    // A trap for the reader: an enumeration type of "wrong" is refused as corrupt in a table
    // block, as a case below shows. Reading this block without an error proves that a profile
    // block is left before that key.
    d.set(lookupProfileText("LUTFormat"), enumerated("wrong", "LUTFormatCUBE"));
    filter->readTaggedPSDData(blocksOf(block(d)));
    EXPECT_EQ(filter->subtype(), ColorLookupFilter::Subtype::abstractProfile);
    ASSERT_TRUE(filter->profile());
    EXPECT_TRUE(std::ranges::equal(filter->profile()->bytes(), profile));
    EXPECT_FALSE(filter->lookupTable());

    // A four-character lookup type is reported and refused.
    {
        // The capture lives in this scope alone, so exactly one line can be expected and the
        // refusals further down do not count.
        fnd::LogCapture log("com.quorvin-it.QuorvinImageKit:ColorLookup");
        qio::PSDDescriptor four;
        four.set(lookupProfileText("lookupType"),
                 qio::PSDEnumerated{lookupProfileText("colorLookupType"), Key::fourCharCode("3DLT")});
        EXPECT_EQ(failure([&] { ColorLookupFilter::make()->readTaggedPSDData(blocksOf(block(four))); }),
                  psd(qio::PSDErrorCode::readUnsupportedContentType));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], "Unknown LUT type: 3DLT");
    }

    const auto cube = cubeText(inverted);
    const std::vector<std::uint8_t> cubeBytes(cube.begin(), cube.end());
    // Starts from a complete table block and lets the caller change it, so each case differs from
    // the base in one key and its error can come from nothing else. The base itself says .3dl for
    // .cube text, which is used on purpose after the loop.
    const auto tableBlock = [&](std::function<void(qio::PSDDescriptor&)> change) {
        qio::PSDDescriptor t;
        t.set(lookupProfileText("lookupType"), enumerated("colorLookupType", "3DLUT"));
        t.set(lookupProfileText("LUTFormat"), enumerated("LUTFormatType", "LUTFormat3DL"));
        t.set(lookupProfileText("LUT3DFileData"), cubeBytes);
        t.set(lookupProfileText("LUT3DFileName"), std::string("film.cube"));
        change(t);
        return blocksOf(block(t));
    };
    struct Case {
        std::string what;
        std::function<void(qio::PSDDescriptor&)> change;
        int code;
    };
    // A wrong enumeration type, a missing entry or a value of the wrong kind means a corrupt file.
    // A correct type with an unknown value such as "2DLUT" is content that is not supported, and
    // has its own code.
    const std::vector<Case> cases{
        {"wrong lookup enumeration", [](auto& t) { t.set(lookupProfileText("lookupType"), enumerated("x", "3DLUT")); },
         psd(qio::PSDErrorCode::readCorruptFile)},
        {"unknown lookup text",
         [](auto& t) { t.set(lookupProfileText("lookupType"), enumerated("colorLookupType", "2DLUT")); },
         psd(qio::PSDErrorCode::readUnsupportedContentType)},
        {"wrong format enumeration",
         [](auto& t) { t.set(lookupProfileText("LUTFormat"), enumerated("x", "LUTFormatCUBE")); },
         psd(qio::PSDErrorCode::readCorruptFile)},
        {"no file data", [](auto& t) { t.remove(lookupProfileText("LUT3DFileData")); },
         psd(qio::PSDErrorCode::readCorruptFile)},
        {"a name that is no text", [](auto& t) { t.set(lookupProfileText("LUT3DFileName"), 3.0); },
         psd(qio::PSDErrorCode::readCorruptFile)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure([&] { ColorLookupFilter::make()->readTaggedPSDData(tableBlock(c.change)); }), c.code)
            << c.what;
    }
    // The descriptor is the one read without error above, so the version 2 in front of it is the
    // cause.
    EXPECT_EQ(failure([&] { ColorLookupFilter::make()->readTaggedPSDData(blocksOf(block(d, 2))); }),
              psd(qio::PSDErrorCode::readUnsupportedContentVersion));
    // A valid version 1 and then two bytes, too few for a descriptor to start.
    EXPECT_EQ(failure([&] {
                  ColorLookupFilter::make()->readTaggedPSDData(blocksOf({0, 1, 0, 0}));
              }),
              psd(qio::PSDErrorCode::readUnexpectedEndOfFile));

    // The block's format wins over the name's extension: the .3dl reader refuses .cube
    // text, which leaves no table and no error.
    const auto reader = ColorLookupFilter::make();
    // The unchanged base block: the name film.cube would suit the text, but the format key names
    // the .3dl reader.
    reader->readTaggedPSDData(tableBlock([](auto&) {}));
    EXPECT_FALSE(reader->lookupTable());
    // The same bytes and name with a matching format key now give a table, in the filter that had
    // none.
    reader->readTaggedPSDData(tableBlock(
        [](auto& t) { t.set(lookupProfileText("LUTFormat"), enumerated("LUTFormatType", "LUTFormatCUBE")); }));
    ASSERT_TRUE(reader->lookupTable());
    EXPECT_EQ(reader->lookupTable()->originalFileName(), "film.cube");
    EXPECT_EQ(reader->lookupTable()->dimension(), 2);
    // No block, no change.
    reader->readTaggedPSDData({});
    // The table from the previous read is still there; an empty collection does not clear it.
    EXPECT_TRUE(reader->lookupTable());
}

TEST_F(ColorLookupProfileFilterTest, BlocksWrittenReadBack) {
    // The format is the enumeration value expected in the block. The last member says whether the
    // two order entries are expected as well, which holds for .cube tables and not for the other
    // two types.
    struct Case {
        std::string name;
        std::optional<std::string> fileName;
        std::string type;
        std::string format;
        bool orders;
    };
    const std::vector<Case> cases{
        {"cube", "film.cube", std::string(qik::cube3DLUTType), "LUTFormatCUBE", true},
        {"3dl", "film.3dl", std::string(qik::lustre3DLUTType), "LUTFormat3DL", false},
        {"look", "film.look", std::string(qik::speedGradeLookLUTType), "LUTFormatLOOK", false},
        {"baked, no name", std::nullopt, std::string(qik::cube3DLUTType), "LUTFormatCUBE", true},
    };
    // A .3dl text whose first line gives the ends of the input range and whose rows use 12-bit
    // levels up to 4095. The loops just put eight rows in order; the first row is "4095 0 0" and
    // the second "0 0 0".
    std::string lustre = "0 4095\n";
    for (int b = 0; b < 2; ++b) {
        for (int g = 0; g < 2; ++g) {
            for (int r = 0; r < 2; ++r) {
                lustre += std::to_string(4095 * (1 - r)) + " " + std::to_string(4095 * g) + " 0\n";
            }
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each type needs text its own reader accepts. The .cube text carries a title, from which
        // the case without a file name gets its name.
        const std::string body = c.type == qik::lustre3DLUTType ? lustre
                                 : c.type == qik::speedGradeLookLUTType
                                     ? lookText("2", hexOf(corners(inverted)))
                                     : cubeText(inverted, "TITLE \"Warm\"\n#Copyright: Q\n");
        const auto source = ColorLookupFilter::make();
        source->setLookupTable(ColorLookupTable(bytesOf(body), c.fileName, c.type));
        ASSERT_TRUE(source->lookupTable()->data());
        const auto blocks = source->taggedPSDData();
        const auto d = descriptorOf(blocks);
        EXPECT_EQ(*d.get<qio::PSDEnumerated>(lookupProfileText("lookupType")), enumerated("colorLookupType", "3DLUT"));
        EXPECT_EQ(*d.get<qio::PSDEnumerated>(lookupProfileText("LUTFormat")), enumerated("LUTFormatType", c.format));
        EXPECT_EQ(d.find(lookupProfileText("dataOrder")) != nullptr, c.orders);
        // These are the orders a new filter writes without being told: data as RGB and table as
        // BGR.
        if (c.orders) {
            EXPECT_EQ(*d.get<qio::PSDEnumerated>(lookupProfileText("dataOrder")),
                      enumerated("colorLookupOrder", "rgbOrder"));
            EXPECT_EQ(*d.get<qio::PSDEnumerated>(lookupProfileText("tableOrder")),
                      enumerated("colorLookupOrder", "bgrOrder"));
        }
        ASSERT_TRUE(d.get<qio::PSDDescriptorData>(lookupProfileText("profile")));
        const auto& link = *d.get<qio::PSDDescriptorData>(lookupProfileText("profile"));
        // The source has no profile of its own, so the block holds a device link made from the
        // table, and it has to be one that opens.
        EXPECT_EQ(LCMSTransform::make(link, std::nullopt)->chain(), std::vector{LCMSTransform::Link::profile});
        // The file goes in byte for byte as it was read, not written anew from the points.
        EXPECT_TRUE(std::ranges::equal(*d.get<qio::PSDDescriptorData>(lookupProfileText("LUT3DFileData")),
                                       source->lookupTable()->originalFileData().bytes()));
        // Checks that the entry is there and is a bool, whatever its value.
        EXPECT_TRUE(d.get<bool>(Key::fourCharCode("Dthr")));
        const std::string expectedName = c.fileName.value_or("Warm.cube");
        ASSERT_TRUE(d.get<std::string>(lookupProfileText("LUT3DFileName")));
        // c_str() ends the comparison at the first NUL, so a terminator stored with the text makes
        // no difference.
        EXPECT_EQ(d.get<std::string>(lookupProfileText("LUT3DFileName"))->c_str(), expectedName);

        // Our own block reopens, a table without a name included.
        const auto back = ColorLookupFilter::make();
        back->readTaggedPSDData(blocks);
        ASSERT_TRUE(back->lookupTable());
        // The table without a name does not come back without one: the block stored the proposed
        // "Warm.cube", and that is now its original file name.
        EXPECT_EQ(back->lookupTable()->originalFileName(), expectedName);
        EXPECT_EQ(back->lookupTable()->originalFileType(), c.type);
        EXPECT_EQ(*back->lookupTable()->data(), *source->lookupTable()->data());
        EXPECT_EQ(back->dataComponentOrder(), source->dataComponentOrder());
    }

    // A table with a profile writes the profile; one without a type cannot be written;
    // neither gives the lookup type alone.
    const auto profile = labAbstractProfile();
    // The filter now has both a profile and a table. The profile must be written as it was given,
    // not replaced by a link made from the table.
    giveProfile(*filter, profile);
    filter->setLookupTable(ColorLookupTable(bytesOf(cubeText(inverted)), "a.cube"));
    EXPECT_TRUE(std::ranges::equal(
        *descriptorOf(filter->taggedPSDData()).get<qio::PSDDescriptorData>(lookupProfileText("profile")), profile));
    const auto untyped = ColorLookupFilter::make();
    // The points are read by trying the readers, but the type stays unknown, and without it there
    // is no format to name in the block. Writing fails with 702.
    untyped->setLookupTable(ColorLookupTable(bytesOf(cubeText(inverted)), std::nullopt));
    ASSERT_TRUE(untyped->lookupTable()->data());
    EXPECT_EQ(failure([&] { (void)untyped->taggedPSDData(); }), 702);
    // A filter with neither table nor profile still writes a block, and its descriptor has a
    // single entry.
    const auto empty = descriptorOf(ColorLookupFilter::make()->taggedPSDData());
    EXPECT_EQ(empty.size(), 1u);
    const auto subtypeOnly = ColorLookupFilter::make();
    giveProfile(*subtypeOnly, profile, "deviceLinkProfile");
    EXPECT_EQ(*descriptorOf(subtypeOnly->taggedPSDData()).get<qio::PSDEnumerated>(lookupProfileText("lookupType")),
              enumerated("colorLookupType", "deviceLinkProfile"));
}

// psd-tools, an independent reader, parses the blocks of a PSD we write: each colour lookup
// layer's "clrL" as a version, a descriptor version and the descriptor's items, one line an
// item ("name: enumeration type.value", "text", "data" with the byte count and, for ICC
// data, the class and the colour spaces, "bool"). Skips without the interpreter or the
// module; the reader's warnings about other blocks are left out, and a failure to parse
// shows as missing lines.
TEST(ColorLookupIndependentReader, ParsesOurBlocks) {
    const std::filesystem::path python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) {
        GTEST_SKIP() << "no " << python;
    }
    auto page = qik::Page::make();
    page->setSize({16, 8});
    // Sets the filter up before it is attached to a layer, and returns it so that the expected
    // sizes can later be asked of the very tables that were written.
    const auto add = [&](std::string title, const std::function<void(ColorLookupFilter&)>& set) {
        auto f = ColorLookupFilter::make();
        set(*f);
        auto adjustment = qik::AdjustmentLayer::make(f);
        page->rootLayer()->addLayer(adjustment);
        adjustment->setTitle(std::move(title));
        return f;
    };
    // Has a title and a type but no file name, so the name in the output below must be the
    // proposed "Warm.cube".
    const auto warm = add("Warm", [](ColorLookupFilter& f) {
        f.setLookupTable(ColorLookupTable(bytesOf(cubeText(inverted, "TITLE \"Warm\"\n")), std::nullopt,
                                          std::string(qik::cube3DLUTType)));
    });
    std::string lustre = "0 4095\n";
    for (int i = 0; i < 8; ++i) {
        // The two lowest bits of i give the first two channels: i = 3 gives "4095 4095 0".
        lustre += std::to_string(4095 * (i & 1)) + " " + std::to_string(4095 * ((i >> 1) & 1)) + " 0\n";
    }
    const auto film =
        add("Film", [&](ColorLookupFilter& f) { f.setLookupTable(ColorLookupTable(bytesOf(lustre), "film.3dl")); });
    const auto abstract = labAbstractProfile();
    add("Brighter", [&](ColorLookupFilter& f) {
        qio::PSDDescriptor d;
        d.set(lookupProfileText("lookupType"), enumerated("colorLookupType", "abstractProfile"));
        d.set(lookupProfileText("profile"), abstract);
        f.readTaggedPSDData(blocksOf(block(d)));
    });
    page->undoManager()->runLoopCycle();

    const auto bytes = qik::psdData({page}, false);
    // The process number keeps test runs at the same time from writing to the same file.
    const auto path = std::filesystem::temp_directory_path() / ("qv-clrL-" + std::to_string(::getpid()) + ".psd");
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the interpreter opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed import ends the script without output, which becomes a skip below. For ICC data it
    // prints three header fields, the class at byte 12, the colour space at 16 and the connection
    // space at 20, once the signature "acsp" at 36 shows that there is such a header.
    const std::string script = R"(import sys
try:
    from psd_tools import PSDImage
    from psd_tools.constants import Tag
except ImportError:
    sys.exit(0)
def name(v):
    v = getattr(v, 'value', v)
    return v.decode('latin-1') if isinstance(v, bytes) else str(v)
def describe(v):
    kind = type(v).__name__
    if kind == 'Enumerated':
        return 'enumeration ' + name(v.typeID) + '.' + name(v.enum)
    if kind == 'RawData':
        data = bytes(v.value)
        icc = ' ' + name(data[12:16]) + ' ' + name(data[16:20]) + ' ' + name(data[20:24]) if data[36:40] == b'acsp' else ''
        return 'data %d%s' % (len(data), icc)
    if kind == 'String':
        return 'text ' + v.value.rstrip('\x00')
    if kind == 'Bool':
        return 'bool ' + str(bool(v.value))
    return kind
for layer in PSDImage.open(sys.argv[1]).descendants():
    block = layer.tagged_blocks.get_data(Tag.COLOR_LOOKUP) if layer.tagged_blocks else None
    if block is None:
        continue
    print(layer.kind, layer.name)
    print('  version %d %d' % (block.version, block.data_version))
    for key, value in block.items():
        print('  ' + name(key) + ': ' + describe(value))
)";
    // Passing the script in the environment avoids quoting it for the shell: its quotes and
    // backslashes are not interpreted again when the variable is expanded inside double quotes.
    setenv("QV_SCRIPT", script.c_str(), 1);
    const std::string command = python.string() + " -c \"$QV_SCRIPT\" " + path.string() + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        // A line longer than the buffer arrives in pieces, and appending them joins it again.
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            output += buffer;
        }
        pclose(pipe);
    }
    // Removed before the skip and the comparison, so the file does not stay behind whichever way
    // the test ends.
    std::filesystem::remove(path);
    if (output.empty()) {
        GTEST_SKIP() << "psd-tools is not installed";
    }
    const auto size = [](const auto& data) { return std::to_string(std::ranges::distance(data)); };
    // Byte counts are taken from the tables and the profile, so the text does not depend on how
    // large a link is. Layers appear in the order they were added. Warm has the two order entries
    // and Film has not, as its type is .3dl; Brighter ends after its profile, having no table.
    EXPECT_EQ(output, "colorlookup Warm\n"
                      "  version 1 16\n"
                      "  lookupType: enumeration colorLookupType.3DLUT\n"
                      "  profile: data " +
                          size(warm->lookupTable()->deviceLinkProfileData()) +
                          " link RGB  RGB \n"
                          "  LUTFormat: enumeration LUTFormatType.LUTFormatCUBE\n"
                          "  dataOrder: enumeration colorLookupOrder.rgbOrder\n"
                          "  tableOrder: enumeration colorLookupOrder.bgrOrder\n"
                          "  LUT3DFileData: data " +
                          size(warm->lookupTable()->originalFileData().bytes()) +
                          "\n"
                          "  LUT3DFileName: text Warm.cube\n"
                          "  Nm  : text Warm.cube\n"
                          "  Dthr: bool True\n"
                          "colorlookup Film\n"
                          "  version 1 16\n"
                          "  lookupType: enumeration colorLookupType.3DLUT\n"
                          "  profile: data " +
                          size(film->lookupTable()->deviceLinkProfileData()) +
                          " link RGB  RGB \n"
                          "  LUTFormat: enumeration LUTFormatType.LUTFormat3DL\n"
                          "  LUT3DFileData: data " +
                          size(lustre) +
                          "\n"
                          "  LUT3DFileName: text film.3dl\n"
                          "  Nm  : text film.3dl\n"
                          "  Dthr: bool True\n"
                          "colorlookup Brighter\n"
                          "  version 1 16\n"
                          "  lookupType: enumeration colorLookupType.abstractProfile\n"
                          "  profile: data " +
                          size(abstract) + " abst Lab  Lab \n");
}

} // namespace
