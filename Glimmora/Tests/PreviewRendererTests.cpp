/*
 * Tests the renderer in process, from document bytes through the stored preview to pixels and PNG.
 * Inputs are either real documents built by the shared helpers or small property lists put
 * together here around a chosen "Preview" value. Failures are caught and turned into domain, code
 * and message, so that a table of broken inputs can be compared with what callers and people are
 * told. The good cases check size, colour and closeness to the preview rendered whole, for one
 * page and for several. Tests that write files use a temporary folder of their own, so they share
 * nothing but the cached JPEG.
 */
#include "PreviewDocuments.hpp"

#include "Glimmora/Rendering/PreviewRenderer.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "Platform/imageio/ImageSource.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using fnd::plist::Data;
using fnd::plist::Dictionary;
using fnd::plist::Value;
using glimmora::PreviewRenderer;
using glimmoratest::TemporaryFolder;

// Returns the domain "none" when f does not throw, so a missing failure shows up as a mismatch in
// the caller's comparison instead of passing unnoticed.
glimmora::ErrorDescription failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        return glimmora::describeError(std::current_exception());
    }
    return {"none", 0, {}};
}

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Takes a Value and not bytes, so a test can also store a "Preview" of the wrong type, such as a
// string.
std::vector<std::uint8_t> documentWith(Value preview) {
    return fnd::plist::binaryData(
        Value(Dictionary{{"Type", Value("Image Document")}, {"Preview", std::move(preview)}}));
}

// The stored preview of a one-page document, pulled out of the file.
std::vector<std::uint8_t> storedJPEG() {
    // The document is built and saved once per process, on the first call. Callers get a copy by
    // value, so one of them may truncate its bytes without spoiling the others' input.
    static const std::vector<std::uint8_t> jpeg = [] {
        const auto document = glimmoratest::nativeDocument(1, 60, 40);
        return PreviewRenderer::previewData(Data(document)).toVector();
    }();
    return jpeg;
}

// Each cause has its domain and code for callers, and a plain sentence naming the file for
// a person.
TEST(PreviewRenderer, EachCauseOfFailureHasItsDomainCodeAndSentence) {
    TemporaryFolder folder;
    // The fixed seed makes the same 512 bytes on each run, so the noise cannot turn into something
    // readable by chance.
    std::mt19937 random(7);
    std::vector<std::uint8_t> noise(512);
    for (auto& byte : noise) {
        byte = static_cast<std::uint8_t>(random());
    }
    auto truncatedJPEG = storedJPEG();
    // Keeping the first third leaves the JPEG's opening in place: the data still looks like a JPEG
    // and the failure has to come from decoding it.
    truncatedJPEG.resize(truncatedJPEG.size() / 3);
    const std::string cocoa(fnd::CocoaError::domain);
    const std::string own(glimmora::previewProviderErrorDomain);
    // `says` is a fragment looked for in the sentence. Code 4864 occurs with two sentences: bytes
    // that are no property list are "not a Corvalo document", while a property list of the wrong
    // shape "is damaged".
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string domain;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"random preview bytes", documentWith(Value(Data(noise))), own, -1, "is not an image that can be shown."},
        {"a cut-short JPEG preview", documentWith(Value(Data(truncatedJPEG))), own, -1, "is not an image"},
        {"an empty preview", documentWith(Value(Data())), own, -1, "is not an image"},
        {"a PDF header and nothing else", documentWith(Value(Data(bytesOf("%PDF-1.4\n")))), own, -1, "is not an image"},
        {"not a property list", bytesOf("not a property list"), cocoa, 4864, "is not a Corvalo document"},
        {"an empty file", {}, cocoa, 4864, "is not a Corvalo document"},
        {"random bytes", noise, cocoa, 4864, "is not a Corvalo document"},
        {"no Preview entry", fnd::plist::binaryData(Value(Dictionary{{"Type", Value("Image Document")}})), cocoa, 4865,
         "holds no preview."},
        {"a Preview that is a string", documentWith(Value("a picture")), cocoa, 4864, "is damaged"},
        {"a top level that is an array", fnd::plist::binaryData(Value(fnd::plist::Array{Value(1)})), cocoa, 4864,
         "is damaged"},
    };
    // Each case overwrites the same file and renders it twice: once for the description, once to
    // keep the exception itself, which userMessage needs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / "document.corvalo";
        glimmoratest::writeBytes(file, c.bytes);
        const auto error = failureOf([&] { (void)PreviewRenderer::renderFile(file, 128); });
        EXPECT_EQ(error.domain, c.domain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_FALSE(error.message.empty());
        std::exception_ptr thrown;
        try {
            (void)PreviewRenderer::renderFile(file, 128);
        } catch (...) {
            thrown = std::current_exception();
        }
        const std::string sentence = glimmora::userMessage(thrown, file);
        EXPECT_NE(sentence.find("\u201Cdocument.corvalo\u201D"), std::string::npos) << sentence;
        EXPECT_NE(sentence.find(c.says), std::string::npos) << sentence;
        // The sentence contains the file name, so that name must hold neither a code nor a domain,
        // or these two checks would fail on the name alone.
        EXPECT_EQ(sentence.find(std::to_string(c.code)), std::string::npos) << sentence;
        EXPECT_EQ(sentence.find(c.domain), std::string::npos) << sentence;
    }
    // Failures to read the file have codes of their own: 260 for a path with nothing there, 256
    // for a folder given in place of a file.
    EXPECT_EQ(failureOf([&] { (void)PreviewRenderer::renderFile(folder / "missing.corvalo"); }).code, 260);
    EXPECT_EQ(failureOf([&] { (void)PreviewRenderer::renderFile(folder.path()); }).code, 256);
    // A good JPEG asked for at 8193 pixels is refused with the renderer's own domain, so the limit
    // applies to the requested size too.
    EXPECT_EQ(
        failureOf([] { (void)PreviewRenderer::render(Data(storedJPEG()), PreviewRenderer::maximumSide + 1); }).domain,
        own);
}

// Only the preview is read: a document whose pages could not be built still shows it, in
// either property-list form.
TEST(PreviewRenderer, ReadsThePreviewEntryAloneInEitherForm) {
    TemporaryFolder folder;
    // "Pages" is a string here, so any attempt to build pages from this document would fail.
    const Value form(Dictionary{{"Pages", Value("not pages at all")}, {"Preview", Value(Data(storedJPEG()))}});
    for (const auto format : {fnd::plist::Format::binary, fnd::plist::Format::xml}) {
        const auto file = folder / "document.corvalo";
        glimmoratest::writeBytes(file, fnd::plist::serialize(form, format));
        const auto image = PreviewRenderer::renderFile(file);
        EXPECT_EQ(image.width, 60u);
        EXPECT_EQ(image.height, 40u);
    }
}

TEST(PreviewRenderer, ThumbnailsOfSavedDocumentsHaveTheSizeAskedForAndShowTheFirstPage) {
    TemporaryFolder folder;
    // One page is stored as a JPEG and three as a PDF, so the loop takes both ways of decoding
    // through the same checks.
    for (const int pages : {1, 3}) {
        const auto file = folder / ("document-" + std::to_string(pages) + ".corvalo");
        glimmoratest::writeBytes(file, glimmoratest::nativeDocument(pages, 900, 600));
        const auto preview = PreviewRenderer::previewData(file);
        const auto whole = PreviewRenderer::render(preview);
        EXPECT_EQ(whole.width, 900u);
        EXPECT_EQ(whole.height, 600u);
        // 128 and 256 reduce the 900 pixel preview and 1200 enlarges it; the longer side must
        // match exactly in each case.
        for (const std::uint32_t size : {128u, 256u, 1200u}) {
            SCOPED_TRACE(std::to_string(pages) + " page(s) at " + std::to_string(size));
            const auto thumbnail = PreviewRenderer::render(preview, size);
            EXPECT_EQ(thumbnail.width, size);
            // At 128 the exact height is 85.33, so 85 and 86 both pass: the rounding direction is
            // left open.
            EXPECT_NEAR(double(thumbnail.height), size * 600.0 / 900.0, 1.0);
            // Fatal on purpose: the colour checks below index the buffer by width and height and
            // would read past its end if it were short.
            ASSERT_EQ(thumbnail.rgba.size(), std::size_t(thumbnail.width) * thumbnail.height * 4);
            // The samples sit at a quarter and three quarters of the width, for 128 pixels at
            // columns 32 and 96, well away from the colour change at 64. The wide colour limits
            // leave room for lossy compression.
            const auto left = glimmoratest::colourNear(thumbnail, thumbnail.width / 4, thumbnail.height / 2);
            const auto right = glimmoratest::colourNear(thumbnail, thumbnail.width * 3 / 4, thumbnail.height / 2);
            EXPECT_GT(left[0], 200);
            EXPECT_LT(left[2], 60);
            EXPECT_GT(right[2], 200);
            EXPECT_LT(right[0], 60);
            // Only reductions are compared. When enlarging, each averaged block shrinks to a
            // single stored pixel, which says nothing about how the renderer smooths between
            // pixels.
            if (size < whole.width) {
                EXPECT_LT(glimmoratest::meanDifferenceFromStoredPreview(thumbnail, whole), 6.0);
            }
        }
    }
}

TEST(PreviewRenderer, TheFileIsMappedAndItsPreviewOutlivesTheFileName) {
    TemporaryFolder folder;
    const auto file = folder / "document.corvalo";
    const auto bytes = glimmoratest::nativeDocument(1, 60, 40);
    glimmoratest::writeBytes(file, bytes);
    const auto preview = PreviewRenderer::previewData(file);
    // Reading through the mapped file and reading from memory must give the same preview bytes.
    EXPECT_TRUE(preview == PreviewRenderer::previewData(Data(bytes)));
    std::filesystem::remove(file);
    // The mapping outlives the file's name.
    EXPECT_EQ(PreviewRenderer::render(preview).width, 60u);
}

TEST(PreviewRenderer, PNGOfTheImageDecodesToTheSamePixels) {
    const auto image = PreviewRenderer::render(Data(storedJPEG()), 30);
    const auto png = glimmora::pngData(image);
    const auto source = imageio::ImageSource::create(imageio::Bytes(png));
    const auto decoded = source->createImage(0);
    ASSERT_EQ(decoded.width, image.width);
    ASSERT_EQ(decoded.height, image.height);
    ASSERT_EQ(decoded.componentsPerPixel, 4u);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // A decoded row may carry padding, so only width * 4 bytes of it are compared. PNG is
        // lossless, hence exact equality with no tolerance; the four components asserted above
        // make the two layouts match.
        const auto row = decoded.row(y);
        EXPECT_TRUE(std::equal(row.begin(), row.begin() + image.width * 4,
                               image.rgba.begin() + std::ptrdiff_t(y) * image.width * 4));
    }
}

} // namespace
