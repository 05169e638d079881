// The reader chosen by type identifier, pasteboard items as whole documents, and the
// identifier rules of incoming objects.

#include "QuorvinImageKit/Import/DocumentReading.hpp"

#include "ImportTestSupport.hpp"
#include "ModelTestSupport.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Upper-case hexadecimal in groups 8-4-4-4-12.
bool isUUIDString(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

const std::string_view kPDF = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                              "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                              "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 10] >>\nendobj\n"
                              "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

imageio::Bytes bytesOf(std::string_view text) { return imageio::Bytes(imageio::ByteVector(text.begin(), text.end())); }

imageio::Bytes png() { return qiktest::encode("public.png", {{qiktest::solidRGB(3, 2, 1, 0, 0)}}); }

int readErrorCode(const qik::ImportFile& file, std::string_view type) {
    try {
        (void)qik::readDocumentPages(file, type, [](const std::shared_ptr<qik::Page>&) {});
    } catch (const fnd::CocoaError& error) {
        return error.rawCode();
    }
    return 0;
}

std::vector<std::shared_ptr<qik::Page>> read(const imageio::Bytes& data, std::string_view type) {
    std::vector<std::shared_ptr<qik::Page>> pages;
    (void)qik::readDocumentPages({data, {}, false}, type, [&](const auto& page) { pages.push_back(page); });
    return pages;
}

TEST(DocumentReading, TheReaderIsChosenByTheExactType) {
    EXPECT_EQ(readErrorCode({std::nullopt, "doc", true}, qik::nativeDocumentFileType), 256) << "a package";
    EXPECT_EQ(readErrorCode({png(), {}, true}, "public.png"), 256) << "no reader takes a directory";
    EXPECT_EQ(readErrorCode({png(), {}, false}, "com.example.unknown"), 256);
    EXPECT_EQ(readErrorCode({png(), {}, false}, "public.PNG"), 256) << "case matters";
    EXPECT_EQ(readErrorCode({bytesOf(kPDF), {}, false}, "com.Adobe.pdf"), 256);

    const auto fromPDF = read(bytesOf(kPDF), "com.adobe.pdf");
    ASSERT_EQ(fromPDF.size(), 1u);
    EXPECT_TRUE(fromPDF[0]->isLossilyImported()) << "the PDF reader, not the image file layer";
    EXPECT_EQ(fromPDF[0]->size(), (qic::IntegralSize{84, 42}));

    const auto fromPNG = read(png(), "public.png");
    ASSERT_EQ(fromPNG.size(), 1u);
    EXPECT_EQ(fromPNG[0]->size(), (qic::IntegralSize{3, 2}));
    EXPECT_FALSE(fromPNG[0]->isLossilyImported());
}

TEST(DocumentReading, PasteboardImageDataBecomesPagesWithNothingToUndo) {
    const auto types = qik::pasteboardReadableTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), "public.png"), types.end());
    EXPECT_EQ(std::find(types.begin(), types.end(), qik::fileURLPasteboardType), types.end());

    const auto data = png();
    const fnd::Pasteboard::Data item(data.span().begin(), data.span().end());
    const auto pages = qik::pagesFromPasteboardItem(item, "public.png");
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 1u);
    EXPECT_FALSE((*pages)[0]->undoManager()->canUndo());
    EXPECT_FALSE(qik::pagesFromPasteboardItem({'t', 'e', 'x', 't'}, "public.png")) << "not an image";
    EXPECT_FALSE(qik::pagesFromPasteboardItem(item, "com.example.unknown"));
}

TEST(DocumentReading, FileURLItemsTakeTheTypeFromTheExtension) {
    const auto dir = std::filesystem::temp_directory_path() / ("qv-paste-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto data = png();
    for (const char* name : {"red image.png", "red.unknownext"}) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.span().data()), std::streamsize(data.size()));
    }
    const auto item = [](std::string url) { return fnd::Pasteboard::Data(url.begin(), url.end()); };
    const auto pages =
        qik::pagesFromPasteboardItem(item("file://" + (dir / "red%20image.png").string()), qik::fileURLPasteboardType);
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->size(), 1u);
    for (const std::string& url : {"file://" + (dir / "red.unknownext").string(), std::string("not a url"),
                                   std::string("https://example.com/a.png"), "file://" + (dir / "missing.png").string(),
                                   "file://" + (dir / "bad%zz.png").string()}) {
        EXPECT_FALSE(qik::pagesFromPasteboardItem(item(url), qik::fileURLPasteboardType)) << url;
    }
    std::filesystem::remove_all(dir);
}

TEST(IdentifierUniqueness, OnlyCollisionsWithTheReferenceSetAreRenamed) {
    auto page = qik::Page::make();
    auto inside = qik::ContentLayer::make();
    page->rootLayer()->addLayer(inside);
    const std::string kept = inside->identifier();

    auto colliding = qik::AlphaChannel::make();
    colliding->setIdentifier(page->identifier());
    auto first = qik::AlphaChannel::make();
    auto second = qik::AlphaChannel::make();
    first->setIdentifier("shared");
    second->setIdentifier("shared");

    page->enforceUniqueIDsForIdentifiables({inside.get(), colliding.get(), first.get(), second.get()});
    EXPECT_EQ(inside->identifier(), kept) << "already part of the reference set";
    EXPECT_NE(colliding->identifier(), page->identifier());
    EXPECT_TRUE(isUUIDString(colliding->identifier())) << colliding->identifier();
    EXPECT_EQ(first->identifier(), "shared");
    EXPECT_EQ(second->identifier(), "shared") << "incoming objects are not compared with one another";
}

} // namespace

#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/PageContainerReading.hpp"

namespace {

TEST(PageContainerReading, ReadDocumentsHaveNothingToUndo) {
    const auto tiff =
        qiktest::encode("public.tiff", {{qiktest::solidRGB(2, 2, 1, 0, 0)}, {qiktest::solidRGB(3, 3, 0, 1, 0)}});
    const auto container = qik::readPageContainer({tiff, "two.tiff", false}, "public.tiff");
    ASSERT_EQ(container->pages().size(), 2u);
    EXPECT_FALSE(container->undoManager()->canUndo());
    EXPECT_TRUE(container->undoManager()->isUndoRegistrationEnabled());
    for (const auto& page : container->pages()) {
        EXPECT_EQ(page->pageContainer(), container);
        EXPECT_FALSE(page->undoManager()->canUndo());
    }
    EXPECT_THROW((void)qik::readPageContainer({tiff, {}, false}, "com.example.unknown"), fnd::CocoaError);

    const auto data = png();
    const auto pasted = qik::pageContainerFromPasteboardItem(
        fnd::Pasteboard::Data(data.span().begin(), data.span().end()), "public.png");
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->pages().size(), 1u);
    EXPECT_FALSE(pasted->undoManager()->canUndo());
    EXPECT_FALSE(qik::pageContainerFromPasteboardItem({'x'}, "public.png"));
}

} // namespace
