/*
 * Checks an alpha channel in its two outward forms: the property list it is coded to, and the
 * image file it writes out. The coding tests turn a channel into a dictionary, look at its keys
 * and values, and decode it into a second channel to compare. The file tests attach a page first,
 * because the page gives the image its size, depth and resolution, and then read the bytes back
 * with libtiff through a temporary file. Refusals are compared by error code, and writing a
 * promised file needs the main queue serviced until its completion has run.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "Platform/imageio/ContentType.hpp"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace qiktest;
using namespace std::chrono_literals;
using qik::AlphaChannel;
using qik::EditingLocks;

// Dereferences the result of getIf directly, so it relies on a channel coding to a dictionary at
// the top level. The dictionary is returned by value and can be edited or picked apart by a test.
fnd::plist::Dictionary encoded(const AlphaChannel& channel) {
    return *fnd::PropertyListEncoder().encodeValue(channel).getIf<fnd::plist::Dictionary>();
}

std::shared_ptr<AlphaChannel> decoded(const fnd::plist::Dictionary& form) {
    return fnd::PropertyListDecoder().decodeValue<std::shared_ptr<AlphaChannel>>(fnd::plist::Value(form));
}

// Keeps the order in which the dictionary iterates. The tests compare against an exact list, so a
// change in the order of writing fails them just as a missing key does.
std::vector<std::string> keys(const fnd::plist::Dictionary& d) {
    std::vector<std::string> out;
    for (const auto& [key, value] : d) {
        out.push_back(key);
    }
    return out;
}

// Gives 0 when nothing is thrown, so 0 can't be told from an error whose code is 0. Exceptions of
// other types pass through to the test.
int alphaCodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const qik::ImageKitError& e) {
        return e.code();
    }
    return 0;
}

TEST(AlphaChannelCoding, MinimalFormRoundTrips) {
    auto channel = AlphaChannel::make();
    const auto form = encoded(*channel);
    // The unset title, the empty locks and the default type are left out of the form. The checks
    // below show that their absence reads back as those same defaults.
    EXPECT_EQ(keys(form), (std::vector<std::string>{"Identifier", "Content"}));
    const auto back = decoded(form);
    EXPECT_EQ(back->identifier(), channel->identifier());
    EXPECT_FALSE(back->title());
    EXPECT_TRUE(back->locks().isEmpty());
    EXPECT_EQ(back->contentType(), AlphaChannel::ContentType::mask);
    // The canvas identifier is derived from the channel's, so a channel "X" has a canvas "X-
    // Mask".
    EXPECT_EQ(back->canvas()->identifier(), channel->identifier() + "- Mask");
    // The cast gives the address of the CanvasOwner base, which is the pointer type that the owner
    // holds.
    EXPECT_EQ(back->canvas()->owner().get(), static_cast<qik::CanvasOwner*>(back.get()));
    // Decoding must not leave its own assignments behind as undoable steps.
    EXPECT_FALSE(back->undoManager()->canUndo());
}

TEST(AlphaChannelCoding, FullFormKeepsOrderAndValues) {
    auto channel = AlphaChannel::make();
    channel->setTitle("Sky");
    channel->setLocks(EditingLocks::positionLocked | EditingLocks::editingLocked);
    channel->setContentType(AlphaChannel::ContentType::skyMatte);
    channel->setBackgroundColor(qic::PixelGray32{0.0f});
    const auto form = encoded(*channel);
    EXPECT_EQ(keys(form), (std::vector<std::string>{"Identifier", "Title", "Locked", "Content", "Type"}));
    // The lock flags are stored as an array of names, one for each flag set, and not as a number.
    EXPECT_EQ(fnd::PropertyListDecoder().decodeValue<std::vector<std::string>>(*form.find("Locked")),
              (std::vector<std::string>{"Position", "All Editing"}));
    EXPECT_EQ(*form.find("Type")->getIf<std::string>(), "Sky Matte");

    const auto back = decoded(form);
    EXPECT_EQ(back->title(), "Sky");
    EXPECT_EQ(back->locks(), EditingLocks::positionLocked | EditingLocks::editingLocked);
    EXPECT_EQ(back->contentType(), AlphaChannel::ContentType::skyMatte);
    // The background has no key of its own in the list above, so this value has travelled inside
    // "Content".
    EXPECT_EQ(back->backgroundColor().grayComponent, 0.0f);
}

TEST(AlphaChannelCoding, ReadingAcceptsUnwrittenFormsAndRefusesBadOnes) {
    // Content taken from an unrelated channel, so no identifier checked below can be a leftover of
    // the decoded one.
    const auto content = *encoded(*AlphaChannel::make()).find("Content");
    // Only the content: a fresh identifier, and the canvas follows it.
    const auto onlyContent = decoded(fnd::plist::Dictionary{{"Content", content}});
    // 36 characters is the length of a UUID in text: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(onlyContent->identifier().size(), 36u);
    EXPECT_EQ(onlyContent->canvas()->identifier(), onlyContent->identifier() + "- Mask");

    // The encoder omits these default values, but a form that spells them out must still be read.
    const auto explicitDefaults = decoded(fnd::plist::Dictionary{{"Content", content},
                                                                 {"Type", fnd::plist::Value(std::string("Mask"))},
                                                                 {"Locked", fnd::plist::Value(fnd::plist::Array{})}});
    EXPECT_EQ(explicitDefaults->contentType(), AlphaChannel::ContentType::mask);

    // Type names are matched with their case: "Sky Matte" is known, "sky matte" is an error and
    // doesn't fall back to the mask type.
    EXPECT_THROW((void)decoded(fnd::plist::Dictionary{{"Content", content},
                                                      {"Type", fnd::plist::Value(std::string("sky matte"))}}),
                 fnd::DecodingError);
    // A plain try block, because the kind of the error is checked as well as its type. "Content"
    // is the key that can't be left out.
    try {
        (void)decoded(fnd::plist::Dictionary{{"Identifier", fnd::plist::Value(std::string("X"))}});
        ADD_FAILURE();
    } catch (const fnd::DecodingError& e) {
        EXPECT_EQ(e.kind(), fnd::DecodingError::Kind::keyNotFound);
    }
}

// The fields keep their zeros when the file can't be opened. Only one of the two sample vectors is
// filled: firstRow16 for 16-bit files, rows8 for 8-bit files, with the rows end to end in file
// order.
struct TiffInfo {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0, photometric = 0;
    float xres = 0, yres = 0;
    std::vector<std::uint16_t> firstRow16;
    std::vector<std::uint8_t> rows8;
};

TiffInfo readTiff(const std::vector<std::uint8_t>& data) {
    // Must be a writable array: mkstemp replaces the X's in place, and the same buffer then names
    // the file for TIFFOpen and remove.
    char path[] = "/tmp/channel-XXXXXX";
    const int fd = mkstemp(path);
    // EXPECT and not ASSERT throughout, since a fatal assertion returns without a value and can't
    // be used in a function that returns one.
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    close(fd);
    TiffInfo info;
    TIFF* tif = TIFFOpen(path, "r");
    EXPECT_NE(tif, nullptr);
    if (tif) {
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &info.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &info.height);
        // The defaulted getter supplies the TIFF default when the tag is absent, where the plain
        // getter would leave the zero.
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &info.bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &info.samples);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &info.photometric);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &info.xres);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &info.yres);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
        // Rows are read in ascending order, which libtiff needs for compressed strips that it
        // can't enter at random.
        for (std::uint32_t y = 0; y < info.height; ++y) {
            TIFFReadScanline(tif, row.data(), y);
            if (info.bits == 16 && y == 0) {
                // Takes one 16-bit value per pixel, which fits a file with a single sample per
                // pixel. libtiff has already put the samples into the machine's byte order.
                info.firstRow16.assign(reinterpret_cast<std::uint16_t*>(row.data()),
                                       reinterpret_cast<std::uint16_t*>(row.data()) + info.width);
            }
            if (info.bits == 8) {
                info.rows8.insert(info.rows8.end(), row.begin(), row.end());
            }
        }
        TIFFClose(tif);
    }
    std::remove(path);
    return info;
}

TEST(AlphaChannelFile, PageSizedGreyImageAtThePagesDepthAndResolution) {
    auto page = qik::Page::make();
    page->setSize({300, 200});
    page->setBitDepth(16);
    page->setResolution(150);
    auto channel = AlphaChannel::make();
    channel->setPage(page);
    const auto info = readTiff(channel->outputImageFileRepresentation(imageio::kTypeTIFF));
    EXPECT_EQ(info.width, 300u);
    EXPECT_EQ(info.height, 200u);
    EXPECT_EQ(info.bits, 16);
    EXPECT_EQ(info.samples, 1);
    EXPECT_EQ(info.photometric, PHOTOMETRIC_MINISBLACK);
    EXPECT_FLOAT_EQ(info.xres, 150);
    EXPECT_FLOAT_EQ(info.yres, 150);
    ASSERT_EQ(info.firstRow16.size(), 300u);
    // An untouched channel is white all over: 65535 is the largest 16-bit sample.
    EXPECT_EQ(info.firstRow16.front(), 65535);
    EXPECT_EQ(info.firstRow16.back(), 65535);
}

TEST(AlphaChannelFile, FirstFileRowIsThePagesTopRow) {
    auto page = qik::Page::make();
    page->setSize({4, 4});
    auto channel = AlphaChannel::make();
    channel->setPage(page);
    // A black background makes the one white row painted below stand out.
    channel->setBackgroundColor(qic::PixelGray32{0.0f});
    // Page row 0 is the top row of the page.
    channel->canvas()->setPixels(solid(ci::Color::white(), {0, 0, 4, 1}), {0, 0, 4, 1}, qik::CoordinateSpace::page, 8);
    const auto info = readTiff(channel->outputImageFileRepresentation(imageio::kTypeTIFF));
    ASSERT_EQ(info.rows8.size(), 16u);
    // With 4 one-byte samples per row, pixel (x, y) is at 4 * y + x: index 0 starts the first row,
    // index 12 the last.
    EXPECT_EQ(info.rows8[0], 255);
    EXPECT_EQ(info.rows8[12], 0);
}

TEST(AlphaChannelFile, RefusedWithoutPageForEmptyPagesAndUnwritableTypes) {
    auto channel = AlphaChannel::make();
    // Without a page there is no size to render at, so even a writable type is refused.
    EXPECT_EQ(alphaCodeOf([&] { (void)channel->outputImageFileRepresentation(imageio::kTypeTIFF); }), 900);
    auto page = qik::Page::make();
    channel->setPage(page);
    EXPECT_EQ(alphaCodeOf([&] { (void)channel->outputImageFileRepresentation("com.example.nothing"); }), 900);
    // The same channel and page succeed with a known type, so the refusal just above came from the
    // type alone.
    EXPECT_FALSE(channel->outputImageFileRepresentation(imageio::kTypePNG).empty());
}

TEST(AlphaChannelFile, PromisedNamesAreSafe) {
    auto channel = AlphaChannel::make();
    // A missing and an empty title share the fallback name. In the path-like title each of the six
    // characters of "../../" becomes one underscore, as does the later slash.
    const struct {
        std::optional<std::string> title;
        std::string name;
    } cases[] = {
        {"Sky", "Sky.tiff"},         {std::nullopt, "Selection Mask.tiff"},
        {"", "Selection Mask.tiff"}, {"../../etc/passwd", "______etc_passwd.tiff"},
        {".hidden", "_hidden.tiff"}, {"a\nb", "a_b.tiff"},
    };
    for (const auto& c : cases) {
        channel->setTitle(c.title);
        EXPECT_EQ(channel->promisedFileName(), c.name) << c.title.value_or("(none)");
    }
    // Cut to 255 bytes with the extension, never inside a character.
    std::string longTitle;
    // Each pass adds one character of two UTF-8 bytes, 400 bytes in all, well past the limit.
    for (int i = 0; i < 200; ++i) {
        longTitle += "\xc3\xa9";
    }
    channel->setTitle(longTitle);
    const std::string name = channel->promisedFileName();
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 5), ".tiff");
    // Without the 5 bytes of ".tiff" only two-byte characters remain, so an odd count would mean
    // one was split.
    EXPECT_EQ((name.size() - 5) % 2, 0u);
}

TEST(AlphaChannelFile, PromisedFileIsWrittenOnceAndNeverOverwritten) {
    auto page = qik::Page::make();
    page->setSize({8, 8});
    auto channel = AlphaChannel::make();
    channel->setPage(page);
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    const auto dir = std::filesystem::temp_directory_path() / ("channel-promise-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto target = dir / "Selection Mask.tiff";

    // Returns the error handed to the completion, null for success. The completion refers to
    // locals of this lambda, so it has to run before the lambda returns.
    auto writeAndWait = [&] {
        std::atomic<bool> done = false;
        std::exception_ptr result;
        channel->writePromisedFile(target, [&](std::exception_ptr e) {
            // The result is stored before the flag is raised, so whoever sees the flag set also
            // sees the result.
            result = e;
            done = true;
        });
        EXPECT_TRUE(dispatch::runMainUntil([&] { return done.load(); }, 5s));
        return result;
    };
    EXPECT_FALSE(writeAndWait());
    EXPECT_EQ(readTiff([&] {
                  std::ifstream in(target, std::ios::binary);
                  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
              }())
                  .width,
              8u);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the second write is tried.
    std::ofstream(target, std::ios::trunc) << "keep";
    // The second write must report an error, and the text read back below proves that the existing
    // file was left alone.
    EXPECT_TRUE(writeAndWait());
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    std::filesystem::remove_all(dir);
}

} // namespace
