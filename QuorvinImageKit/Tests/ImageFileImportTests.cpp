// Image files into pages: one page per image, sample width and colour model rules,
// orientation, resolution and the errors of unreadable input.

#include "QuorvinImageKit/Import/ImageFileImport.hpp"

#include "ImportTestSupport.hpp"
#include "ModelTestSupport.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Import/ImportImages_p.hpp"

#include <array>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using qiktest::FileImage;

// Collects the pages in the order the import hands them to its sink. Errors pass through to the
// caller; use importErrorCode() where one is expected. The false says that the file is not a
// directory.
std::vector<std::shared_ptr<qik::Page>> importPages(const imageio::Bytes& data, std::string_view type,
                                                    std::optional<std::string> filename = std::nullopt) {
    std::vector<std::shared_ptr<qik::Page>> pages;
    qik::importImage({data, std::move(filename), false}, type,
                     [&](const std::shared_ptr<qik::Page>& page) { pages.push_back(page); });
    return pages;
}

// Turns two error types an import can throw into one number, 0 for success. Any other exception
// leaves the function and fails the test, so an unexpected type does not pass for a code. Pages
// made before an error are dropped by the empty sink.
int importErrorCode(const qik::ImportFile& file, std::string_view type) {
    try {
        qik::importImage(file, type, [](const std::shared_ptr<qik::Page>&) {});
    } catch (const fnd::CocoaError& error) {
        return error.rawCode();
    } catch (const qik::ImageKitError& error) {
        return error.code();
    }
    return 0;
}

imageio::PropertyDictionary dpi(double width, double height) {
    imageio::PropertyDictionary properties;
    properties.set(imageio::kCGImagePropertyDPIWidth, imageio::PropertyValue(width));
    properties.set(imageio::kCGImagePropertyDPIHeight, imageio::PropertyValue(height));
    return properties;
}

// The layer count is checked with EXPECT, since gtest's ASSERT macros return without a value and
// cannot stand in a function that returns a reference. The cast is unchecked: call this for
// imported pages, whose single layer is a content layer.
qik::PaintableCanvas& onlyCanvas(const qik::Page& page) {
    EXPECT_EQ(page.rootLayer()->layerCount(), 1);
    return qiktest::canvasOf(static_cast<const qik::ContentLayer&>(*page.rootLayer()->layer(0)));
}

// Page coordinates count from the top-left corner, with y downward: red stored in the first pixel
// is found at 0, 0 for orientation 1.
qiktest::Px pagePixel(const qik::Page& page, double x, double y) {
    return qiktest::pixel(*onlyCanvas(page).pixelBufferImage(qik::CoordinateSpace::page), x, y);
}

TEST(ImageFileImport, EveryImageOfAMultiImageFileBecomesAPageInFileOrder) {
    // The three images differ in size, colour, depth and resolution, so a page that is swapped,
    // repeated or given its neighbour's properties shows up.
    const auto tiff = qiktest::encode("public.tiff", {{qiktest::solidRGB(5, 3, 1, 0, 0), dpi(72, 300)},
                                                      {qiktest::solidRGB(2, 7, 0, 1, 0, 16), dpi(150, 150)},
                                                      {qiktest::solidRGB(4, 4, 0, 0, 1)}});
    const auto pages = importPages(tiff, "public.tiff", "three.tiff");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0]->size(), (qic::IntegralSize{5, 3}));
    EXPECT_EQ(pages[1]->size(), (qic::IntegralSize{2, 7}));
    EXPECT_EQ(pages[2]->size(), (qic::IntegralSize{4, 4}));
    EXPECT_EQ(pages[0]->bitDepth(), 8);
    EXPECT_EQ(pages[1]->bitDepth(), 16);
    EXPECT_DOUBLE_EQ(pages[0]->resolution(), 300) << "the larger of the two";
    EXPECT_DOUBLE_EQ(pages[1]->resolution(), 150);
    // Pages one and two are read at their last pixel, 4, 2 of 5 x 3 and 1, 6 of 2 x 7, so a
    // picture that falls short of its page is caught too.
    qiktest::expectPixelNear(pagePixel(*pages[0], 4, 2), {1, 0, 0, 1});
    qiktest::expectPixelNear(pagePixel(*pages[1], 1, 6), {0, 1, 0, 1});
    qiktest::expectPixelNear(pagePixel(*pages[2], 0, 0), {0, 0, 1, 1});
    // An import leaves a page as if just opened: nothing to undo, but registration on again for
    // the edits that follow. The buffer's depth has to agree with the page's, 16 for the second
    // page and 8 for the others.
    for (const auto& page : pages) {
        EXPECT_EQ(page->backgroundType(), qik::PageBackground::transparent);
        EXPECT_FALSE(page->isLossilyImported());
        EXPECT_FALSE(page->undoManager()->canUndo());
        EXPECT_TRUE(page->undoManager()->isUndoRegistrationEnabled());
        EXPECT_TRUE(page->importIssues().empty());
        EXPECT_TRUE(page->savedSelectionMasks().empty());
        EXPECT_EQ((*onlyCanvas(*page).pixelBuffer())->model(), cg::ColorSpaceModel::rgb);
        EXPECT_EQ((*onlyCanvas(*page).pixelBuffer())->bitDepth(), page->bitDepth());
    }
}

TEST(ImageFileImport, OrientationBringsThePictureUpright) {
    // A 3 x 2 picture, red in the stored top-left pixel, the rest black.
    const auto picture =
        qiktest::raster(3, 2, imageio::ColorModel::rgb, 3, 8,
                        [](std::uint32_t x, std::uint32_t y, int c) { return x == 0 && y == 0 && c == 0 ? 1.0 : 0.0; });
    // The sides differ so that orientations which swap them show in the page size; redX and redY
    // say where the one red pixel must end up.
    struct Case {
        std::int64_t orientation;
        qic::IntegralSize size;
        double redX, redY;
    };
    // Orientation 3 turns the picture half round, taking 0, 0 to 2, 1. Orientation 6 turns it a
    // quarter clockwise, so the top-left corner becomes the top-right one of a 2 x 3 page, at 1,
    // 0; orientation 8 turns the other way and puts it at the bottom left, 0, 2. Orientation 2
    // mirrors left to right, and 5 swaps rows and columns, leaving the corner in place.
    for (const Case& c : {Case{1, {3, 2}, 0, 0}, Case{3, {3, 2}, 2, 1}, Case{6, {2, 3}, 1, 0}, Case{8, {2, 3}, 0, 2},
                          Case{2, {3, 2}, 2, 0}, Case{5, {2, 3}, 0, 0}}) {
        SCOPED_TRACE(c.orientation);
        imageio::PropertyDictionary properties;
        properties.set(imageio::kCGImagePropertyOrientation, imageio::PropertyValue(c.orientation));
        const auto pages = importPages(qiktest::encode("public.tiff", {{picture, properties}}), "public.tiff");
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0]->size(), c.size);
        qiktest::expectPixelNear(pagePixel(*pages[0], c.redX, c.redY), {1, 0, 0, 1});
        EXPECT_LT(pagePixel(*pages[0], c.size.width - 1 - c.redX, c.size.height - 1 - c.redY)[0], 0.01f);
    }
}

TEST(ImageFileImport, ConvertedColorModelsAreNotedOnAnSRGBPage) {
    // A grey of 0.5 is 127.5 of 255 and is stored as 128, hence the expected 128 / 255. Full ink
    // in component 1 alone is magenta, 1, 0, 1 in RGB.
    const auto grey = qiktest::raster(2, 2, imageio::ColorModel::monochrome, 1, 8,
                                      [](std::uint32_t, std::uint32_t, int) { return 0.5; });
    const auto cmyk = qiktest::raster(2, 2, imageio::ColorModel::cmyk, 4, 8,
                                      [](std::uint32_t, std::uint32_t, int c) { return c == 1 ? 1.0 : 0.0; });
    struct Case {
        imageio::Bytes file;
        std::string_view type;
        cg::ColorSpaceModel model;
        qiktest::Px pixel;
    };
    for (const Case& c :
         {Case{qiktest::encode("public.png", {{grey}}),
               "public.png",
               cg::ColorSpaceModel::monochrome,
               {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}},
          Case{qiktest::encode("public.tiff", {{cmyk}}), "public.tiff", cg::ColorSpaceModel::cmyk, {1, 0, 1, 1}}}) {
        SCOPED_TRACE(c.type);
        // The page is made inside the import, so count every post of the notification.
        int posts = 0;
        const auto token = fnd::NotificationCenter::defaultCenter().addObserver(
            "com.quorvin-it.QuorvinImageKit.propertiesDidChangeNotification", nullptr,
            [&](const fnd::Notification&) { ++posts; });
        const auto pages = importPages(c.file, c.type);
        // Taken off before the first ASSERT, which returns from the test on failure: the observer
        // refers to the local counter and must not outlive it.
        fnd::NotificationCenter::defaultCenter().removeObserver(token);
        ASSERT_EQ(pages.size(), 1u);
        const auto& page = *pages[0];
        EXPECT_EQ(page.colorSpace(), cg::ColorSpace::sRGB());
        EXPECT_EQ(page.bitDepth(), 8);
        EXPECT_GE(posts, 1);
        ASSERT_EQ(page.importIssues().size(), 1u);
        const auto& issue = page.importIssues().at("Unsupported Color Model");
        EXPECT_EQ(issue->id(), "Unsupported Color Model");
        EXPECT_EQ(static_cast<const qik::ImportIssueUnsupportedColorModel&>(*issue).colorModel, c.model);
        EXPECT_EQ(issue->localizedDescription(),
                  "The color model has been converted from \"" + qic::localizedName(c.model) + "\" to \"RGB\".");
        qiktest::expectPixelNear(pagePixel(page, 1, 1), c.pixel, 2.0f / 255);
    }
}

// An RGB file needs no model conversion, so no issue is noted; without a profile the page takes
// device RGB, while the converted files above end on sRGB.
TEST(ImageFileImport, RGBWithoutProfileIsDeviceRGB) {
    const auto pages = importPages(qiktest::encode("public.png", {{qiktest::solidRGB(2, 2, 0, 0, 0)}}), "public.png");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->colorSpace(), cg::ColorSpace::deviceRGB());
    EXPECT_TRUE(pages[0]->importIssues().empty());
}

TEST(ImageFileImport, ThirtyTwoBitSamplesAreRefused) {
    const auto floats = qiktest::raster(
        2, 2, imageio::ColorModel::rgb, 3, 32, [](std::uint32_t, std::uint32_t, int) { return 0.25; },
        imageio::SampleFormat::floatingPoint);
    EXPECT_EQ(importErrorCode({qiktest::encode("public.tiff", {{floats}}), {}, false}, "public.tiff"), 102);
}

namespace {

// A PNG put together chunk by chunk, as other programs write them (a flat colour as a 1-bit
// palette with a background chunk) or as no sound writer does (indices past the palette).
imageio::Bytes handMadePNG(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                           const std::vector<std::uint8_t>& palette, const std::vector<std::uint8_t>& alphas,
                           const std::function<unsigned(std::uint32_t, std::uint32_t)>& sample) {
    imageio::ByteVector file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto be32 = [](imageio::ByteVector& out, std::uint32_t v) {
        out.insert(out.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
    };
    // A chunk is length, type, body and CRC. The length counts the body alone, while the CRC runs
    // over type and body, which is why these two are joined first. The type must have four
    // characters.
    const auto chunk = [&](const char* type, const imageio::ByteVector& body) {
        be32(file, std::uint32_t(body.size()));
        imageio::ByteVector typed(type, type + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        file.insert(file.end(), typed.begin(), typed.end());
        be32(file, std::uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
    };
    imageio::ByteVector header;
    be32(header, width);
    be32(header, height);
    header.insert(header.end(), {std::uint8_t(bitDepth), std::uint8_t(colorType), 0, 0, 0});
    chunk("IHDR", header);
    // The palette has to stand before bKGD, tRNS and IDAT. The background chunk names entry 1, so
    // a palette passed in needs at least two entries.
    if (!palette.empty()) {
        chunk("PLTE", palette);
        chunk("bKGD", {1});
    }
    if (!alphas.empty()) {
        chunk("tRNS", alphas);
    }
    // Rows are padded to whole bytes: 7 pixels of 4 bits are 28 bits, and (28 + 7) / 8 gives 4
    // bytes.
    const std::size_t rowBytes = (std::size_t(width) * unsigned(bitDepth) + 7) / 8;
    imageio::ByteVector raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        imageio::ByteVector row(rowBytes, 0);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t bit = std::size_t(x) * unsigned(bitDepth);
            // The leftmost pixel sits in the highest bits. With 2 bits a sample, x = 1 starts at
            // bit 2 and is shifted by 8 − 2 − 2 = 4. A sample too large for the depth would spill
            // into its neighbour, and the depth must divide 8, so that no sample crosses a byte.
            row[bit / 8] = std::uint8_t(row[bit / 8] | (sample(x, y) << (8 - unsigned(bitDepth) - bit % 8)));
        }
        raw.push_back(0); // no filter
        raw.insert(raw.end(), row.begin(), row.end());
    }
    // compress() needs room for the worst case and writes the length it used back into
    // deflatedSize, to which the buffer is then cut; bytes left behind it would end up in the IDAT
    // chunk.
    uLongf deflatedSize = compressBound(uLong(raw.size()));
    imageio::ByteVector deflated(deflatedSize);
    EXPECT_EQ(compress(deflated.data(), &deflatedSize, raw.data(), uLong(raw.size())), Z_OK);
    deflated.resize(deflatedSize);
    chunk("IDAT", deflated);
    chunk("IEND", {});
    return imageio::Bytes(std::move(file));
}

} // namespace

// Files of 1, 2 and 4 bits a sample (palettes and grey, with transparency) open as 8-bit
// pages with their colours and alpha, through the same decode into the layer as any file;
// an index past a short palette shows opaque black, never a read past the table.
TEST(ImageFileImport, FilesOfFewerThanEightBitsOpenAsEightBitPages) {
    using Colour = std::array<double, 4>; // straight RGBA
    using Expected = std::function<Colour(std::uint32_t x, std::uint32_t row)>;
    const auto grey = [](double v) { return Colour{v, v, v, 1}; };
    // Neither pattern is constant along a row or a column, so flipped rows or a wrong bit order
    // show. fourBits reaches each of its 16 values in the rasters below: at 7 x 6 the sum x + 3y
    // runs from 0 to 21.
    const auto fourBits = [](std::uint32_t x, std::uint32_t y) { return (x + 3 * y) % 16; };
    const auto pattern = [](std::uint32_t x, std::uint32_t y) { return (x / 2 + y) % 2; };
    // Sixteen distinct colours, from 0, 255, 0 for entry 0 to 240, 30, 0 for entry 15. Keep i at
    // 15 or below, as the unsigned 255 − 15i would wrap from 18 on.
    const auto entry = [](unsigned i) {
        return Colour{i * 16 / 255.0, (255 - i * 15) / 255.0, (i % 3 * 100) / 255.0, 1};
    };
    std::vector<std::uint8_t> sixteen;
    // The bytes come from entry() itself, so the palette in the file and the expected colours
    // cannot drift apart; lround undoes the division by 255, which need not give back a whole
    // number.
    for (unsigned i = 0; i < 16; ++i) {
        const Colour c = entry(i);
        sixteen.insert(sixteen.end(), {std::uint8_t(std::lround(c[0] * 255)), std::uint8_t(std::lround(c[1] * 255)),
                                       std::uint8_t(std::lround(c[2] * 255))});
    }
    // Five alphas for sixteen entries: a PNG may stop its tRNS chunk early, and the entries after
    // it are opaque.
    const std::vector<std::uint8_t> alphas = {0, 40, 90, 160, 220};
    // Rasters the image file layer writes at these depths, a palette of sixteen entries.
    const auto indexedRaster = [&](std::uint32_t bits) {
        auto image =
            qiktest::raster(11, 6, imageio::ColorModel::indexed, 1, bits, [&](std::uint32_t x, std::uint32_t y, int) {
                // The raster helper takes samples as fractions of the full range, so index 9 at 4
                // bits is given as 9 / 15.
                return (bits == 1 ? pattern(x, y) : fourBits(x, y)) / double((1u << bits) - 1);
            });
        for (unsigned i = 0; i < (1u << bits); ++i) {
            image.colorTable.insert(image.colorTable.end(),
                                    {sixteen[3 * i], sixteen[3 * i + 1], sixteen[3 * i + 2], 255});
        }
        return image;
    };
    const Expected fromPalette = [&](std::uint32_t x, std::uint32_t y) { return entry(fourBits(x, y)); };
    const Expected fromTwoEntries = [&](std::uint32_t x, std::uint32_t y) { return entry(pattern(x, y)); };
    const auto bilevel = qiktest::raster(13, 6, imageio::ColorModel::monochrome, 1, 1,
                                         [&](std::uint32_t x, std::uint32_t y, int) { return double(pattern(x, y)); });
    struct Case {
        const char* name;
        std::string_view type;
        imageio::Bytes file;
        std::uint32_t width, height;
        Expected expected;
    };
    // In the flat red case each index is 0 and the background chunk names entry 1, white: a page
    // that shows white has taken the background for the picture. Grey samples are spread over the
    // full range, so 2 bits give 0, 1/3, 2/3 and 1.
    const std::vector<Case> cases = {
        {"PNG 1-bit palette, flat red", "public.png",
         handMadePNG(16, 16, 1, 3, {255, 0, 0, 255, 255, 255}, {}, [](std::uint32_t, std::uint32_t) { return 0u; }), 16,
         16,
         [](std::uint32_t, std::uint32_t) {
             return Colour{1, 0, 0, 1};
         }},
        {"PNG 2-bit grey", "public.png",
         handMadePNG(10, 3, 2, 0, {}, {}, [](std::uint32_t x, std::uint32_t) { return x % 4; }), 10, 3,
         [&](std::uint32_t x, std::uint32_t) { return grey(x % 4 / 3.0); }},
        {"PNG 4-bit grey", "public.png", handMadePNG(9, 7, 4, 0, {}, {}, fourBits), 9, 7,
         [&](std::uint32_t x, std::uint32_t y) { return grey(fourBits(x, y) / 15.0); }},
        {"PNG 4-bit palette with transparency", "public.png", handMadePNG(7, 6, 4, 3, sixteen, alphas, fourBits), 7, 6,
         [&](std::uint32_t x, std::uint32_t y) {
             Colour c = entry(fourBits(x, y));
             c[3] = fourBits(x, y) < alphas.size() ? alphas[fourBits(x, y)] / 255.0 : 1.0;
             return c;
         }},
        // Two entries for indices up to 3.
        {"PNG 2-bit palette, indices past it", "public.png",
         handMadePNG(8, 4, 2, 3, {10, 20, 30, 200, 210, 220}, {}, [](std::uint32_t x, std::uint32_t) { return x % 4; }),
         8, 4,
         [](std::uint32_t x, std::uint32_t) {
             return x % 4 == 0   ? Colour{10 / 255.0, 20 / 255.0, 30 / 255.0, 1}
                    : x % 4 == 1 ? Colour{200 / 255.0, 210 / 255.0, 220 / 255.0, 1}
                                 : Colour{0, 0, 0, 1};
         }},
        {"TIFF 1-bit", "public.tiff", qiktest::encode("public.tiff", {{bilevel}}), 13, 6,
         [&](std::uint32_t x, std::uint32_t y) { return grey(pattern(x, y)); }},
        {"TIFF 4-bit palette", "public.tiff", qiktest::encode("public.tiff", {{indexedRaster(4)}}), 11, 6, fromPalette},
        {"BMP 1-bit palette", "com.microsoft.bmp", qiktest::encode("com.microsoft.bmp", {{indexedRaster(1)}}), 11, 6,
         fromTwoEntries},
        {"BMP 4-bit palette", "com.microsoft.bmp", qiktest::encode("com.microsoft.bmp", {{indexedRaster(4)}}), 11, 6,
         fromPalette},
    };
    static const ci::Context context;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pages = importPages(c.file, c.type);
        ASSERT_EQ(pages.size(), 1u);
        const qik::Page& page = *pages[0];
        EXPECT_EQ(page.bitDepth(), 8);
        ASSERT_EQ(page.size(), (qic::IntegralSize{std::int64_t(c.width), std::int64_t(c.height)}));
        const auto image = onlyCanvas(page).pixelBufferImage(qik::CoordinateSpace::page);
        ASSERT_TRUE(image);
        const auto pixels = citest::renderFloat(context, *image, {0, 0, double(c.width), double(c.height)});
        int wrong = 0;
        for (std::uint32_t row = 0; row < c.height; ++row) {
            for (std::uint32_t x = 0; x < c.width; ++x) {
                const Colour want = c.expected(x, row);
                // Page pixels are premultiplied.
                const qiktest::Px got = pixels.at(x, row);
                // The wanted colour is straight and the page's premultiplied, so it is multiplied
                // by alpha first: entry 1 has red 16 / 255 and alpha 40 / 255, which is about 2.5
                // / 255 in the page. One 8-bit step of difference is allowed for rounding.
                bool same = std::abs(got[3] - want[3]) <= 1.0 / 255;
                for (int k = 0; k < 3; ++k) {
                    same = same && std::abs(got[std::size_t(k)] - want[std::size_t(k)] * want[3]) <= 1.0 / 255;
                }
                if (!same && ++wrong <= 3) {
                    ADD_FAILURE() << "pixel " << x << ", row " << row << ": " << got[0] << " " << got[1] << " "
                                  << got[2] << " " << got[3];
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ImageFileImport, SidesUpToTheMaximumPageSize) {
    const auto line = [](std::uint32_t width) {
        return qiktest::encode("public.tiff",
                               {{qiktest::raster(width, 1, imageio::ColorModel::monochrome, 1, 8,
                                                 [](std::uint32_t, std::uint32_t, int) { return 1.0; })}});
    };
    // 32767 is the longest side that opens; one pixel more ends in error 101 and not in a scaled
    // or cropped page.
    const auto pages = importPages(line(32767), "public.tiff");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->size(), (qic::IntegralSize{32767, 1}));
    EXPECT_EQ(importErrorCode({line(32768), {}, false}, "public.tiff"), 101);
}

TEST(ImageFileImport, UnreadableInputIsACorruptFile) {
    const auto png = qiktest::encode("public.png", {{qiktest::solidRGB(2, 2, 1, 1, 1)}});
    // The signature and the header chunk take 8 + 25 = 33 bytes, so 40 leaves the size readable
    // and cuts into the next chunk: the input looks like a PNG but holds no picture data.
    auto truncated = imageio::ByteVector(png.span().begin(), png.span().begin() + 40);
    // Four ways to have no picture give one code: no data at all, a directory (though its data is
    // a whole PNG), bytes that are no PNG, and a file cut short.
    EXPECT_EQ(importErrorCode({std::nullopt, "x.png", false}, "public.png"), 259);
    EXPECT_EQ(importErrorCode({png, "x.png", true}, "public.png"), 259) << "a directory";
    EXPECT_EQ(importErrorCode({imageio::Bytes(imageio::ByteVector{'n', 'o', 'p', 'e'}), {}, false}, "public.png"), 259);
    EXPECT_EQ(importErrorCode({imageio::Bytes(std::move(truncated)), {}, false}, "public.png"), 259);
}

TEST(ImageFileImport, ASinkErrorEndsTheImportUnchanged) {
    const auto tiff =
        qiktest::encode("public.tiff", {{qiktest::solidRGB(2, 2, 1, 0, 0)}, {qiktest::solidRGB(2, 2, 0, 1, 0)}});
    int added = 0;
    // The sink accepts the first page and throws at the second. The error has to come out with its
    // own type, not turned into a corrupt-file code, and the first page has been handed over
    // already: a caller that wants all or nothing must drop it itself.
    EXPECT_THROW(qik::importImage({tiff, {}, false}, "public.tiff",
                                  [&](const std::shared_ptr<qik::Page>&) {
                                      if (++added == 2) {
                                          throw qik::ImageKitError(qik::ImageKitErrorKind::internalInconsistency);
                                      }
                                  }),
                 qik::ImageKitError);
    EXPECT_EQ(added, 2);
}

// Rasters of any format and orientation decode into the layer's surface and are turned into
// its pixels there; the pixels are those of the general path (the raster drawn
// through the image graph), byte for byte, for every kind converted in place, every level of
// colour under every level of alpha and every orientation.
TEST(ImageFileImport, RastersDecodedIntoTheLayerHoldThePixelsOfTheImageGraphPath) {
    // 8-bit: colour x under alpha y, so all 65536 pairs; 16-bit: levels spread over the range.
    const auto levels = [](std::uint32_t bits) {
        // At 8 bits component 3, alpha in RGB rasters, follows y while colours follow x, each
        // channel 85 levels on from the one before. In CMYK rasters the same component is the
        // black ink. At 16 bits 257 · x alone spans the range, 255 · 257 = 65535, and the other
        // two terms offset rows and channels.
        return [bits](std::uint32_t x, std::uint32_t y, int c) {
            if (bits == 8) {
                return c == 3 || c == -1 ? y / 255.0 : ((x + 85 * std::uint32_t(c)) % 256) / 255.0;
            }
            return ((x * 257 + y * 4099 + std::uint32_t(c) * 12289) % 65536) / 65535.0;
        };
    };
    const auto premultipliedAlpha = [](imageio::Image image) {
        // Only the label changes: the samples are not multiplied, so there are colours brighter
        // than their alpha, such as 1 under alpha 0, and both paths must agree on those too.
        image.alphaInfo = imageio::AlphaInfo::premultipliedLast;
        return image;
    };
    const auto greyAlpha = [&](std::uint32_t bits) {
        const auto v = levels(bits);
        // In a grey raster alpha is component 1. It is passed on as 3 so that levels() gives it
        // the alpha ramp.
        return qiktest::raster(256, 256, imageio::ColorModel::monochrome, 2, bits,
                               [v](std::uint32_t x, std::uint32_t y, int c) { return v(x, y, c == 1 ? 3 : 0); });
    };
    const auto indexed = [] {
        imageio::Image image = qiktest::raster(256, 8, imageio::ColorModel::indexed, 1, 8,
                                               [](std::uint32_t x, std::uint32_t, int) { return x / 255.0; });
        // Blue and alpha wrap in their byte, as in 69 · 3 + 50 = 257, stored as 1, so the table
        // mixes colours with many different alphas.
        for (unsigned i = 0; i < 256; ++i) {
            image.colorTable.insert(image.colorTable.end(), {std::uint8_t(i), std::uint8_t(255 - i),
                                                             std::uint8_t(i * 7), std::uint8_t(i * 3 + 50)});
        }
        return image;
    }();
    imageio::PropertyDictionary lzw;
    imageio::PropertyDictionary tiffFields;
    // In TIFF 5 stands for LZW, and the field belongs in the nested TIFF dictionary, not beside
    // the orientation.
    tiffFields.set(imageio::kCGImagePropertyTIFFCompression, imageio::PropertyValue(std::int64_t(5)));
    lzw.set(imageio::kCGImagePropertyTIFFDictionary, imageio::PropertyValue(tiffFields));
    struct Case {
        const char* name;
        std::string_view type;
        imageio::Image image;
        imageio::PropertyDictionary properties;
        // The orientations the format can carry, 1 to this.
        std::int64_t orientations = 8;
    };
    const auto raster = [&](imageio::ColorModel model, int components, std::uint32_t bits) {
        return qiktest::raster(256, 256, model, components, bits, levels(bits));
    };
    const std::vector<Case> cases = {
        {"grey 8 (PNG)", "public.png", raster(imageio::ColorModel::monochrome, 1, 8), {}},
        {"grey 16 (PNG)", "public.png", raster(imageio::ColorModel::monochrome, 1, 16), {}},
        {"grey and alpha 8 (PNG)", "public.png", greyAlpha(8), {}},
        {"grey and alpha 16 (TIFF)", "public.tiff", greyAlpha(16), {}},
        {"RGB 8 (PNG)", "public.png", raster(imageio::ColorModel::rgb, 3, 8), {}},
        {"RGB 16 (TIFF, LZW)", "public.tiff", raster(imageio::ColorModel::rgb, 3, 16), lzw},
        {"RGBA 8 (PNG)", "public.png", raster(imageio::ColorModel::rgb, 4, 8), {}},
        {"RGBA 16 (PNG)", "public.png", raster(imageio::ColorModel::rgb, 4, 16), {}},
        {"premultiplied RGBA 8 (TIFF)", "public.tiff", premultipliedAlpha(raster(imageio::ColorModel::rgb, 4, 8)), {}},
        {"premultiplied RGBA 16 (TIFF)",
         "public.tiff",
         premultipliedAlpha(raster(imageio::ColorModel::rgb, 4, 16)),
         {}},
        {"CMYK 8 (TIFF)", "public.tiff", raster(imageio::ColorModel::cmyk, 4, 8), {}},
        {"CMYK 16 (TIFF)", "public.tiff", raster(imageio::ColorModel::cmyk, 4, 16), {}},
        {"RGB 8 (JPEG)", "public.jpeg", raster(imageio::ColorModel::rgb, 3, 8), {}},
        {"grey 8 (JPEG)", "public.jpeg", raster(imageio::ColorModel::monochrome, 1, 8), {}},
        {"CMYK 8 (JPEG)", "public.jpeg", raster(imageio::ColorModel::cmyk, 4, 8), {}},
        {"indexed 8 (PNG)", "public.png", indexed, {}},
        {"RGB 8 (BMP)", "com.microsoft.bmp", raster(imageio::ColorModel::rgb, 3, 8), {}, 1},
        {"RGBA 8 (BMP)", "com.microsoft.bmp", raster(imageio::ColorModel::rgb, 4, 8), {}, 1},
        {"indexed 8 (BMP)", "com.microsoft.bmp", indexed, {}, 1},
        {"RGBA 8 (GIF)", "com.compuserve.gif", indexed, {}, 1},
    };
    for (const Case& c : cases) {
        // Every orientation: those that keep the sides are turned in place, the others are
        // decoded a window of rows at a time and placed turned (JPEG and PNG) or go the
        // general way (TIFF).
        for (std::int64_t orientation = 1; orientation <= c.orientations; ++orientation) {
            SCOPED_TRACE(std::string(c.name) + ", orientation " + std::to_string(orientation));
            imageio::PropertyDictionary properties = c.properties;
            if (c.orientations > 1) {
                properties.set(imageio::kCGImagePropertyOrientation, imageio::PropertyValue(orientation));
            }
            const imageio::Bytes file = qiktest::encode(c.type, {{c.image, properties}});
            // The general path, as the import takes it for any other raster.
            const auto source = imageio::ImageSource::create(file);
            // Makes sure the orientation did reach the file; otherwise both paths would draw an
            // unturned picture and agree for nothing. A file without the property counts as 1.
            ASSERT_EQ(source->properties(0).integer(imageio::kCGImagePropertyOrientation).value_or(1), orientation);
            const imageio::Image decoded = source->createImage(0);
            ASSERT_TRUE(qik::import_detail::inPlaceSurfaceFormat(decoded)) << "a kind converted in place";
            const auto orient = qik::import_detail::orientAndFlipTransform(orientation, decoded.width, decoded.height);
            // A turn can move the raster away from the origin and swap its sides; the reference
            // buffer is made over the moved extent, and the comparison below uses only its width
            // and height.
            const cg::Rect extent = cg::Rect(0, 0, decoded.width, decoded.height).applying(orient).integral();
            // The reference starts from the raster decoded from the same file, not from the one
            // encoded, so what a lossy format such as JPEG changes is in both sides and equality
            // byte for byte can be asked.
            const qic::AnyPixelBuffer expected = qic::PixelBufferFactory::make(
                cg::ColorSpaceModel::rgb, int(decoded.bitsPerComponent),
                qik::import_detail::imageFromRaster(decoded).transformed(orient), extent, "");

            const auto pages = importPages(file, c.type);
            ASSERT_EQ(pages.size(), 1u);
            const qic::AnyPixelBuffer& made = *onlyCanvas(*pages[0]).pixelBuffer();
            ASSERT_EQ(made->bitDepth(), expected->bitDepth());
            const qic::IntegralRect all{{0, 0}, {std::int64_t(extent.width()), std::int64_t(extent.height())}};
            const qic::PixelRows madeRows = qic::copiedRows(made, all);
            const qic::PixelRows expectedRows = qic::copiedRows(expected, all);
            ASSERT_EQ(madeRows.bytes.size(), expectedRows.bytes.size());
            std::size_t differing = 0;
            std::size_t first = madeRows.bytes.size();
            for (std::size_t i = 0; i < madeRows.bytes.size(); ++i) {
                if (madeRows.bytes[i] != expectedRows.bytes[i]) {
                    first = std::min(first, i);
                    ++differing;
                }
            }
            EXPECT_EQ(differing, 0u) << "first at byte " << first << " of " << madeRows.bytes.size();
        }
    }
    // Kinds the graph converts otherwise (Lab, float samples, CMYK with alpha) stay with it.
    const auto flat = [](std::uint32_t, std::uint32_t, int) { return 0.5; };
    EXPECT_FALSE(qik::import_detail::inPlaceSurfaceFormat(qiktest::raster(2, 2, imageio::ColorModel::lab, 3, 8, flat)));
    EXPECT_FALSE(
        qik::import_detail::inPlaceSurfaceFormat(qiktest::raster(2, 2, imageio::ColorModel::cmyk, 5, 8, flat)));
    EXPECT_FALSE(qik::import_detail::inPlaceSurfaceFormat(
        qiktest::raster(2, 2, imageio::ColorModel::rgb, 3, 32, flat, imageio::SampleFormat::floatingPoint)));
}

} // namespace
