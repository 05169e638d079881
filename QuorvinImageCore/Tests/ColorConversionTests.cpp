/*
 * Checks how pixel values move between colour spaces, to and from PSD Lab and XYZ, and into
 * image-graph colours, and how colour spaces are named and arranged in a menu. Converted
 * components are compared within a tolerance, because they pass through colour management, while
 * alpha is compared exactly. Failures come in two forms: converted() throws an ImageCoreError,
 * whereas the Lab and XYZ factories return nullopt. The name lookups depend on a bundle registry
 * shared by the whole process, so the test that registers translations has to put the registry
 * back before it ends.
 */
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include "Platform/foundation/Bundle.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace {

using namespace qic;
using cg::ColorSpace;
using cg::RenderingIntent;

// Runs f and hands back the code of the ImageCoreError it throws. If nothing is thrown the test is
// marked as failed, and the returned internalInconsistency differs from the codes the callers here
// expect. Exceptions of other types are not caught and reach the test framework.
ImageCoreErrorCode errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ImageCoreError& error) {
        return error.code();
    }
    ADD_FAILURE() << "no error thrown";
    return ImageCoreErrorCode::internalInconsistency;
}

TEST(ColorConversion, PixelTypesDescribeTheirSpaces) {
    EXPECT_EQ(PixelARGB8::model, cg::ColorSpaceModel::rgb);
    EXPECT_EQ(PixelGray16::model, cg::ColorSpaceModel::monochrome);
    EXPECT_EQ(PixelRGBA32::deviceColorSpace(), ColorSpace::deviceRGB());
    EXPECT_EQ(PixelGray32::deviceColorSpace(), ColorSpace::deviceGray());
    // Each type states its layout twice, in pixelFormat and in bitmapInfo. The two must agree, or
    // a raster described by one would be read with the layout of the other.
    EXPECT_EQ(PixelARGB8::pixelFormat.bitmapInfo(), PixelARGB8::bitmapInfo);
    EXPECT_EQ(PixelRGBA16::pixelFormat.bitmapInfo(), PixelRGBA16::bitmapInfo);
    EXPECT_EQ(PixelRGBA32::pixelFormat.bitmapInfo(), PixelRGBA32::bitmapInfo);
    EXPECT_EQ(PixelGray16::pixelFormat.bitmapInfo(), PixelGray16::bitmapInfo);
    EXPECT_EQ(PixelGray32::pixelFormat.bitmapInfo(), PixelGray32::bitmapInfo);
    // Equal sizes mean that the struct has no padding, so an array of pixels can stand for the
    // raster's bytes.
    EXPECT_EQ(PixelRGBA16::pixelFormat.bytesPerPixel(), static_cast<int>(sizeof(PixelRGBA16)));
    EXPECT_EQ(PixelGray32::pixelFormat.bytesPerPixel(), static_cast<int>(sizeof(PixelGray32)));
}

TEST(ColorConversion, ConvertedBetweenSpaces) {
    const PixelRGBA32 red(1, 0, 0, 0.5f);
    const PixelRGBA32 same = red.converted(ColorSpace::sRGB(), ColorSpace::sRGB(), RenderingIntent::perceptual);
    EXPECT_NEAR(same.red(), 1, 1e-3);
    EXPECT_NEAR(same.green(), 0, 1e-3);
    // Alpha takes no part in the conversion, so it must come back bit for bit.
    EXPECT_EQ(same.alpha(), 0.5f);

    // sRGB red lies inside Display P3, with smaller red and some green there.
    const PixelRGBA32 p3 =
        red.converted(ColorSpace::sRGB(), ColorSpace::displayP3(), RenderingIntent::relativeColorimetric);
    EXPECT_LT(p3.red(), 0.95f);
    EXPECT_GT(p3.green(), 0.1f);
    EXPECT_EQ(p3.alpha(), 0.5f);
    const PixelRGBA32 back =
        p3.converted(ColorSpace::displayP3(), ColorSpace::sRGB(), RenderingIntent::relativeColorimetric);
    EXPECT_NEAR(back.red(), 1, 2e-3);
    EXPECT_NEAR(back.blue(), 0, 2e-3);

    // The target has to have the pixel type's own model: an RGB pixel cannot hold a grey result.
    // That is a parameterError, unlike the unknownError of the failures below.
    EXPECT_EQ(errorOf([&] {
                  (void)red.converted(ColorSpace::sRGB(), ColorSpace::deviceGray(), RenderingIntent::perceptual);
              }),
              ImageCoreErrorCode::parameterError);
    // A colour that cannot be made in the source space (grey takes one component).
    EXPECT_EQ(errorOf([&] {
                  (void)red.converted(ColorSpace::genericGrayGamma2_2(), ColorSpace::sRGB(),
                                      RenderingIntent::perceptual);
              }),
              ImageCoreErrorCode::unknownError);
    // Source and target are the same space here, so this also shows that equal spaces do not let a
    // NaN component through unchecked.
    const PixelRGBA32 nan(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1);
    EXPECT_EQ(
        errorOf([&] { (void)nan.converted(ColorSpace::sRGB(), ColorSpace::sRGB(), RenderingIntent::perceptual); }),
        ImageCoreErrorCode::unknownError);
}

TEST(ColorConversion, PSDLabAndXYZ) {
    // The PSD white converts to white with the absolute intent (its white is D50).
    const auto white = PixelRGBA32::fromPSDLab(ColorSpace::sRGB(), 100, 0, 0);
    ASSERT_TRUE(white.has_value());
    EXPECT_NEAR(white->red(), 1, 0.02);
    EXPECT_NEAR(white->green(), 1, 0.02);
    EXPECT_NEAR(white->blue(), 1, 0.02);
    EXPECT_EQ(white->alpha(), 1.0f);
    const auto black = PixelARGB8::fromPSDLab(ColorSpace::sRGB(), 0, 0, 0);
    ASSERT_TRUE(black.has_value());
    // The 8-bit type rounds to levels, so black may be off by up to 2 of 255.
    EXPECT_LE(black->red8(), 2);

    const auto lab = PixelRGBA32(1, 1, 1, 1).psdLabComponents(ColorSpace::sRGB());
    ASSERT_TRUE(lab.has_value());
    // The order is L, a, b and then alpha. L runs to 100, while alpha stays in 0 to 1.
    ASSERT_EQ(lab->size(), 4u);
    EXPECT_NEAR((*lab)[0], 100, 0.5);
    EXPECT_NEAR((*lab)[1], 0, 0.5);
    EXPECT_NEAR((*lab)[2], 0, 0.5);
    EXPECT_EQ((*lab)[3], 1.0);

    // sRGB red in D50 Lab, the white point of PSD data.
    const auto redLab = PixelRGBA32(1, 0, 0, 1).psdLabComponents(ColorSpace::sRGB());
    ASSERT_TRUE(redLab.has_value());
    EXPECT_NEAR((*redLab)[0], 54.29, 1.0);
    EXPECT_NEAR((*redLab)[1], 80.80, 1.5);
    EXPECT_NEAR((*redLab)[2], 69.89, 1.5);

    // Premultiplied colours are taken straight: half-transparent half-grey is white.
    const auto halfWhite = PixelRGBA32(0.5f, 0.5f, 0.5f, 0.5f).psdLabComponents(ColorSpace::sRGB());
    ASSERT_TRUE(halfWhite.has_value());
    EXPECT_NEAR((*halfWhite)[0], 100, 0.5);

    // Round trip of a saturated colour through PSD Lab.
    const PixelRGBA32 orange(1, 0.5f, 0, 1);
    const auto orangeLab = orange.psdLabComponents(ColorSpace::sRGB());
    ASSERT_TRUE(orangeLab.has_value());
    const auto orangeBack =
        PixelRGBA32::fromPSDLab(ColorSpace::sRGB(), (*orangeLab)[0], (*orangeLab)[1], (*orangeLab)[2]);
    ASSERT_TRUE(orangeBack.has_value());
    EXPECT_NEAR(orangeBack->red(), 1, 0.01);
    EXPECT_NEAR(orangeBack->green(), 0.5, 0.01);
    EXPECT_NEAR(orangeBack->blue(), 0, 0.01);

    // With alpha at or below zero there is no straight colour to divide out. The result is then
    // three zeros without an alpha, not four values, so code that reads index 3 has to check the
    // size first.
    EXPECT_EQ(PixelRGBA32(1, 0, 0, 0).psdLabComponents(ColorSpace::sRGB()), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(PixelRGBA32(1, 0, 0, -1).xyzComponents(ColorSpace::sRGB()), (std::vector<double>{0, 0, 0}));
    // A grey space cannot supply the three components of an RGB pixel, and NaN gives no colour.
    // Both end in nullopt here, where converted() would throw.
    EXPECT_EQ(PixelRGBA32::fromPSDLab(ColorSpace::genericGrayGamma2_2(), 50, 0, 0), std::nullopt);
    EXPECT_EQ(PixelRGBA32::fromXYZ(ColorSpace::deviceGray(), 0.5, 0.5, 0.5), std::nullopt);
    EXPECT_EQ(PixelRGBA32::fromPSDLab(ColorSpace::sRGB(), std::nan(""), 0, 0), std::nullopt);

    // White goes out to XYZ and back through the same space, so the check does not depend on the
    // scale or white point of the XYZ values.
    const auto xyz = PixelRGBA32(1, 1, 1, 1).xyzComponents(ColorSpace::sRGB());
    ASSERT_TRUE(xyz.has_value());
    const auto fromXYZ = PixelRGBA32::fromXYZ(ColorSpace::sRGB(), (*xyz)[0], (*xyz)[1], (*xyz)[2]);
    ASSERT_TRUE(fromXYZ.has_value());
    EXPECT_NEAR(fromXYZ->green(), 1, 0.01);
}

TEST(ColorSpaces, NamesAndEquality) {
    // Both device spaces share one title in place of their own names; a named space such as sRGB
    // keeps its name, and the PSD Lab space has none to give.
    EXPECT_EQ(localizedName(ColorSpace::deviceRGB()), "No Color Management");
    EXPECT_EQ(localizedName(ColorSpace::deviceGray()), "No Color Management");
    EXPECT_EQ(localizedName(ColorSpace::sRGB()), ColorSpace::sRGB().name());
    EXPECT_EQ(localizedName(psdLabColorSpace()), std::nullopt);
    const ColorSpace srgb = ColorSpace::sRGB();
    EXPECT_EQ(srgb, srgb);
    EXPECT_NE(ColorSpace::deviceRGB(), ColorSpace::sRGB());
    EXPECT_EQ(psdLabColorSpace().model(), cg::ColorSpaceModel::lab);
}

} // namespace

namespace {

using namespace qic;
using cg::ColorSpace;

// Returns the file's bytes unchanged: binary mode and stream buffer iterators neither translate
// line ends nor skip whitespace. A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ColorSpaces, RGBMenuOrderAndRepeats) {
    // Seven spaces go in and seven entries come out, but not the same seven. Adobe RGB, sRGB and
    // device RGB have fixed places, the second Display P3 is a repeat and the grey space is not
    // RGB. That leaves Display P3 and linear sRGB between the separators, in the order given: 5
    // fixed entries + 2.
    const std::vector<ColorSpace> available = {
        ColorSpace::displayP3(),           ColorSpace::sRGB(),       ColorSpace::deviceRGB(),
        ColorSpace::displayP3(),           ColorSpace::linearSRGB(), ColorSpace::adobeRGB1998(),
        ColorSpace::genericGrayGamma2_2(),
    };
    const auto menu = rgbColorSpacesMenu(available);
    using Kind = ColorSpaceMenuEntry::Kind;
    ASSERT_EQ(menu.size(), 7u);
    EXPECT_EQ(menu[0].kind, Kind::item);
    EXPECT_EQ(menu[0].colorSpace, ColorSpace::adobeRGB1998());
    EXPECT_EQ(menu[0].title, ColorSpace::adobeRGB1998().name());
    EXPECT_EQ(menu[1].colorSpace, ColorSpace::sRGB());
    EXPECT_EQ(menu[2].kind, Kind::separator);
    EXPECT_FALSE(menu[2].colorSpace.has_value());
    EXPECT_EQ(menu[3].colorSpace, ColorSpace::displayP3());
    EXPECT_EQ(menu[3].title, "Display P3");
    EXPECT_EQ(menu[4].colorSpace, ColorSpace::linearSRGB());
    EXPECT_EQ(menu[5].kind, Kind::separator);
    EXPECT_EQ(menu[6].colorSpace, ColorSpace::deviceRGB());
    EXPECT_EQ(menu[6].title, "No Color Management");

    // The five fixed entries appear even when nothing is available. The two separators then stand
    // next to each other, as no space falls between them.
    const auto minimal = rgbColorSpacesMenu({});
    ASSERT_EQ(minimal.size(), 5u);
    EXPECT_EQ(minimal[0].colorSpace, ColorSpace::adobeRGB1998());
    EXPECT_EQ(minimal[1].colorSpace, ColorSpace::sRGB());
    EXPECT_EQ(minimal[2].kind, ColorSpaceMenuEntry::Kind::separator);
    EXPECT_EQ(minimal[3].kind, ColorSpaceMenuEntry::Kind::separator);
    EXPECT_EQ(minimal[4].colorSpace, ColorSpace::deviceRGB());
}

TEST(ColorSpaces, RGBMenuOfTheSystemListsEachSpaceOnce) {
    const auto menu = rgbColorSpacesMenu();
    using Kind = ColorSpaceMenuEntry::Kind;
    // Five fixed entries and at least Display P3, which is read at index 3 below.
    ASSERT_GE(menu.size(), 6u);
    EXPECT_EQ(menu[0].colorSpace, ColorSpace::adobeRGB1998());
    EXPECT_EQ(menu[1].colorSpace, ColorSpace::sRGB());
    EXPECT_EQ(menu[2].kind, Kind::separator);
    EXPECT_EQ(menu[menu.size() - 2].kind, Kind::separator);
    EXPECT_EQ(menu.back().colorSpace, ColorSpace::deviceRGB());
    // The system's named spaces come first among the others; none is listed twice.
    EXPECT_EQ(menu[3].colorSpace, ColorSpace::displayP3());
    // Compares each pair once. Separators are left out because their colour spaces are empty, and
    // two empty optionals compare equal.
    for (std::size_t i = 0; i < menu.size(); ++i) {
        for (std::size_t j = i + 1; j < menu.size(); ++j) {
            if (menu[i].kind == Kind::item && menu[j].kind == Kind::item) {
                EXPECT_NE(menu[i].colorSpace, menu[j].colorSpace) << menu[i].title << " at " << i << " and " << j;
            }
        }
        if (menu[i].kind == Kind::item) {
            EXPECT_EQ(menu[i].colorSpace->model(), cg::ColorSpaceModel::rgb) << menu[i].title;
        }
    }
}

TEST(ColorSpaces, RGBMenuDropsProfilesEqualToTheFixedOnes) {
    const std::filesystem::path profile = "/usr/share/color/icc/sRGB.icc";
    // This space is built anew from the ICC bytes of sRGB, so it can only be dropped if equality
    // looks at the profile and not at the object. The file on disk is optional; without it this is
    // the only candidate.
    std::vector<ColorSpace> available = {*ColorSpace::fromICCData(*ColorSpace::sRGB().iccData())};
    if (std::filesystem::exists(profile)) {
        if (const auto other = ColorSpace::fromICCData(readFile(profile))) {
            available.push_back(*other);
        }
    }
    const auto menu = rgbColorSpacesMenu(available);
    // A different sRGB profile is a different space and listed; the same bytes are not.
    const std::size_t extra = menu.size() - 5;
    EXPECT_EQ(extra, available.size() - 1);
    for (std::size_t i = 3; i < 3 + extra; ++i) {
        EXPECT_NE(menu[i].colorSpace, ColorSpace::sRGB());
    }
}

} // namespace

namespace {

using namespace qic;

TEST(ColorSpaces, ModelNamesComeFromTheCoreBundleWhenRegistered) {
    // Without translations the English names stand.
    EXPECT_EQ(localizedName(cg::ColorSpaceModel::monochrome), "Grayscale");
    // 99 is no enumerator, so this takes the fallback for values outside the enumeration.
    EXPECT_EQ(localizedName(static_cast<cg::ColorSpaceModel>(99)), "Unknown");

    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const auto folder = std::filesystem::temp_directory_path() / ("qic-bundle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "en.lproj");
    // This table translates rgb and nothing else, so the cmyk lookup below shows that a missing
    // key falls back to the English name. Model names come from this table, the title of the
    // device spaces from Localizable.
    std::ofstream(folder / "en.lproj" / "ColorSpaceModel.strings") << "\"rgb\" = \"Red Green Blue\";\n";
    std::ofstream(folder / "en.lproj" / "Localizable.strings") << "\"No Color Management\" = \"Unmanaged\";\n";
    fnd::plist::Dictionary info;
    info.set(std::string(fnd::bundleIdentifierKey), fnd::plist::Value("com.quorvin-it.QuorvinImageCore"));
    // The registry is the process's: the tests after this one get back what was there (a
    // bundle without tables where there was none), not the translations above.
    const auto previous = fnd::Bundle::withIdentifier("com.quorvin-it.QuorvinImageCore");
    fnd::Bundle::registerBundle(std::make_shared<fnd::Bundle>(info, std::vector<std::filesystem::path>{folder}));

    EXPECT_EQ(localizedName(cg::ColorSpaceModel::rgb), "Red Green Blue");
    EXPECT_EQ(localizedName(cg::ColorSpaceModel::cmyk), "CMYK");
    EXPECT_EQ(localizedName(cg::ColorSpace::deviceGray()), "Unmanaged");
    fnd::Bundle::registerBundle(previous ? previous
                                         : std::make_shared<fnd::Bundle>(info, std::vector<std::filesystem::path>{}));
    // The title was "Unmanaged" a moment ago, so names are looked up on each call and not kept
    // from an earlier one. The folder goes last, once the bundle that points at it has been
    // replaced.
    EXPECT_EQ(localizedName(cg::ColorSpace::deviceGray()), "No Color Management");
    std::filesystem::remove_all(folder);
}

TEST(ColorConversion, ImageGraphColoursAndFormats) {
    // The float type passes 1.5 on without clamping it to 1.
    EXPECT_EQ(PixelRGBA32(0.25f, 0.5f, 1.5f, 0.75f).ciColor(), (ci::Color{0.25, 0.5, 1.5, 0.75}));
    // 51 / 255 = 0.2, and 255 becomes exactly 1. A grey pixel, as on the next line, repeats its
    // one component in red, green and blue and is opaque.
    EXPECT_EQ(PixelARGB8::fromComponents(255, 0, 51, 255).ciColor(), (ci::Color{1, 0, 0.2f, 1}));
    EXPECT_EQ(PixelGray16::fromComponent(65535).ciColor(), (ci::Color{1, 1, 1, 1}));
    EXPECT_EQ(PixelARGB8::ciFormat, ci::Format::ARGB8);
    EXPECT_EQ(PixelRGBA16::ciFormat, ci::Format::RGBA16);
    EXPECT_EQ(PixelRGBA32::ciFormat, ci::Format::RGBAf);
    EXPECT_EQ(PixelGray8::ciFormat, ci::Format::L8);
    EXPECT_EQ(PixelGray16::ciFormat, ci::Format::L16);
    EXPECT_EQ(PixelGray32::ciFormat, ci::Format::Lf);
    // Ties the format to the struct's size, so image-graph data can be read as an array of these
    // pixels.
    EXPECT_EQ(ci::bytesPerPixel(PixelRGBA16::ciFormat), sizeof(PixelRGBA16));
    EXPECT_EQ(ci::bytesPerPixel(PixelGray8::ciFormat), sizeof(PixelGray8));

    EXPECT_EQ(qik_clearColor, (ci::Color{0, 0, 0, 0}));
    EXPECT_EQ(qik_deviceVeryLightGray, (ci::Color{0.85, 0.85, 0.85, 1}));
    EXPECT_EQ(qik_deviceDarkGray, (ci::Color{0.25, 0.25, 0.25, 1}));
    EXPECT_EQ(qik_deviceRed, (ci::Color{1, 0, 0, 1}));
}

} // namespace
