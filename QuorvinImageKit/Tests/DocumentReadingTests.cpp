// The reader chosen by type identifier, pasteboard items as whole documents, and the
// identifier rules of incoming objects.

#include "QuorvinImageKit/Import/DocumentReading.hpp"

#include "ImportTestSupport.hpp"
#include "ModelTestSupport.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Pasteboard/PasteboardTypes.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Upper-case hexadecimal in groups 8-4-4-4-12.
bool isUUIDString(const std::string& text) {
    // 32 digits and four dashes make 36. The length is settled first so that the dash positions
    // below always exist.
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        // A dash position takes nothing but a dash, and the other positions take 0-9 or A-F, so a
        // lower-case identifier is turned down.
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// One empty page of 20 by 10 points. There is no cross-reference table, so a reader has to find
// the objects by scanning the text.
const std::string_view kPDF = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                              "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                              "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 10] >>\nendobj\n"
                              "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

imageio::Bytes documentBytesOf(std::string_view text) {
    return imageio::Bytes(imageio::ByteVector(text.begin(), text.end()));
}

// The framework's private pasteboard types by the kind of object they carry.
const std::vector<std::pair<std::string_view, std::string_view>> kPrivateTypes = {
    {"Page", qik::pasteboardType::page},
    {"BitmapPattern", qik::pasteboardType::bitmapPattern},
    {"GroupLayer", qik::pasteboardType::groupLayer},
    {"ContentLayer", qik::pasteboardType::contentLayer},
    {"AdjustmentLayer", qik::pasteboardType::adjustmentLayer},
    {"AlphaChannel", qik::pasteboardType::alphaChannel},
};

// A red image 3 wide and 2 high. The unequal sides let the size checks notice swapped width and
// height.
imageio::Bytes png() { return qiktest::encode("public.png", {{qiktest::solidRGB(3, 2, 1, 0, 0)}}); }

// Turns a refused read into its number so that it can be compared in one line. Pages are thrown
// away, and an exception of another kind passes through and fails the calling test.
int readErrorCode(const qik::ImportFile& file, std::string_view type) {
    try {
        (void)qik::readDocumentPages(file, type, [](const std::shared_ptr<qik::Page>&) {});
    } catch (const fnd::CocoaError& error) {
        return error.rawCode();
    }
    // Zero stands for a read that went through, so an expectation of 256 also fails when nothing
    // is thrown.
    return 0;
}

// Gathers the pages in the order the reader hands them to the callback. Errors are left to reach
// the test.
std::vector<std::shared_ptr<qik::Page>> read(const imageio::Bytes& data, std::string_view type) {
    std::vector<std::shared_ptr<qik::Page>> pages;
    (void)qik::readDocumentPages({data, {}, false}, type, [&](const auto& page) { pages.push_back(page); });
    return pages;
}

// The refusals come first, each a near miss of a read that succeeds further down. 256 is Cocoa's
// code for an unknown read error.
TEST(DocumentReading, TheReaderIsChosenByTheExactType) {
    EXPECT_EQ(readErrorCode({std::nullopt, "doc", true}, qik::nativeDocumentFileType), 256) << "a package";
    // Bytes and type are the same as in the successful PNG read below; the directory flag alone
    // causes the refusal.
    EXPECT_EQ(readErrorCode({png(), {}, true}, "public.png"), 256) << "no reader takes a directory";
    EXPECT_EQ(readErrorCode({png(), {}, false}, "com.example.unknown"), 256);
    EXPECT_EQ(readErrorCode({png(), {}, false}, "public.PNG"), 256) << "case matters";
    EXPECT_EQ(readErrorCode({documentBytesOf(kPDF), {}, false}, "com.Adobe.pdf"), 256);

    const auto fromPDF = read(documentBytesOf(kPDF), "com.adobe.pdf");
    ASSERT_EQ(fromPDF.size(), 1u);
    EXPECT_TRUE(fromPDF[0]->isLossilyImported()) << "the PDF reader, not the image file layer";
    // The page has more pixels than the 20 by 10 points of the media box but keeps its proportion
    // of two to one.
    EXPECT_EQ(fromPDF[0]->size(), (qic::IntegralSize{84, 42}));

    const auto fromPNG = read(png(), "public.png");
    ASSERT_EQ(fromPNG.size(), 1u);
    EXPECT_EQ(fromPNG[0]->size(), (qic::IntegralSize{3, 2}));
    EXPECT_FALSE(fromPNG[0]->isLossilyImported());
}

TEST(DocumentReading, PasteboardImageDataBecomesPagesWithNothingToUndo) {
    const auto types = qik::pasteboardReadableTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), "image/png"), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), "image/tiff"), types.end());
    // File URLs are missing from the list although pagesFromPasteboardItem does read them, so the
    // list is not the full set of types that function accepts.
    EXPECT_EQ(std::find(types.begin(), types.end(), qik::fileURLPasteboardType), types.end());
    for (const auto& privateType : kPrivateTypes) {
        EXPECT_EQ(std::find(types.begin(), types.end(), privateType.second), types.end()) << privateType.second;
    }

    const auto data = png();
    const fnd::Pasteboard::Data item(data.span().begin(), data.span().end());
    // Pasteboard items are named by MIME type here, unlike the public.png style of identifier used
    // for documents.
    const auto pages = qik::pagesFromPasteboardItem(item, "image/png");
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 1u);
    EXPECT_FALSE((*pages)[0]->undoManager()->canUndo());
    // Undecodable bytes and unreadable types both come back as an empty result, not as an
    // exception. The caller has to test the result before using it.
    EXPECT_FALSE(qik::pagesFromPasteboardItem({'t', 'e', 'x', 't'}, "image/png")) << "not an image";
    EXPECT_FALSE(qik::pagesFromPasteboardItem(item, "image/x-unknown"));
    EXPECT_FALSE(qik::pagesFromPasteboardItem(item, "text/plain;charset=utf-8"));
}

TEST(DocumentReading, TheFrameworksPrivatePasteboardTypes) {
    // The full string is spelled out, for example
    // com.quorvin-it.QuorvinImageKit.PagePasteboardType, so a changed constant shows up here. Data
    // already carried under the old name would no longer match it.
    for (const auto& [name, type] : kPrivateTypes) {
        EXPECT_EQ(type, "com.quorvin-it.QuorvinImageKit." + std::string(name) + "PasteboardType");
    }
}

TEST(DocumentReading, FileURLItemsTakeTheTypeFromTheExtension) {
    const auto dir = std::filesystem::temp_directory_path() / ("qv-paste-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto data = png();
    // Both files get the same PNG bytes, so when the second is refused the cause is its extension
    // and not its contents.
    for (const char* name : {"red image.png", "red.unknownext"}) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.span().data()), std::streamsize(data.size()));
    }
    const auto item = [](std::string url) { return fnd::Pasteboard::Data(url.begin(), url.end()); };
    // The space is escaped as %20, so the file is found only if the path is decoded before it is
    // opened.
    const std::string red = "file://" + (dir / "red%20image.png").string();
    // The forms are a bare URL, one ended by CRLF, a list with a leading comment line, and a list
    // with plain LF endings. The last two also name a file that does not exist, which must neither
    // add a page nor spoil the result.
    for (const std::string& list :
         {red, red + "\r\n", "# copied\r\n" + red + "\r\nfile:///nowhere.png\r\n", red + "\nfile:///nowhere.png\n"}) {
        const auto pages = qik::pagesFromPasteboardItem(item(list), qik::fileURLPasteboardType);
        ASSERT_TRUE(pages) << list;
        EXPECT_EQ(pages->size(), 1u);
    }
    // In order: an unknown extension, text without a scheme, a scheme other than file, a missing
    // file, a broken percent escape, a list with nothing but a comment, and empty data. Each gives
    // an empty result without throwing.
    for (const std::string& url :
         {"file://" + (dir / "red.unknownext").string(), std::string("not a url"),
          std::string("https://example.com/a.png"), "file://" + (dir / "missing.png").string(),
          "file://" + (dir / "bad%zz.png").string(), std::string("# only a comment\r\n"), std::string()}) {
        EXPECT_FALSE(qik::pagesFromPasteboardItem(item(url), qik::fileURLPasteboardType)) << url;
    }
    std::filesystem::remove_all(dir);
}

// The reference set is what the page already holds. Incoming objects are measured against that
// set, and the one that clashes is the one that changes.
TEST(IdentifierUniqueness, OnlyCollisionsWithTheReferenceSetAreRenamed) {
    auto page = qik::Page::make();
    auto inside = qik::ContentLayer::make();
    page->rootLayer()->addLayer(inside);
    const std::string kept = inside->identifier();

    auto colliding = qik::AlphaChannel::make();
    // Takes the identifier of the page itself, which shows that the page counts in the reference
    // set along with its layers.
    colliding->setIdentifier(page->identifier());
    auto first = qik::AlphaChannel::make();
    auto second = qik::AlphaChannel::make();
    first->setIdentifier("shared");
    second->setIdentifier("shared");

    // The layer already belongs to the page, so its own identifier is in the set; it must not be
    // taken for a collision with itself. The list holds plain pointers, and the shared pointers
    // above keep the objects alive during the call.
    page->enforceUniqueIDsForIdentifiables({inside.get(), colliding.get(), first.get(), second.get()});
    EXPECT_EQ(inside->identifier(), kept) << "already part of the reference set";
    EXPECT_NE(colliding->identifier(), page->identifier());
    EXPECT_TRUE(isUUIDString(colliding->identifier())) << colliding->identifier();
    EXPECT_EQ(first->identifier(), "shared");
    // Two equal identifiers can therefore both survive one call. Code that needs them distinct
    // cannot rely on this method for it.
    EXPECT_EQ(second->identifier(), "shared") << "incoming objects are not compared with one another";
}

} // namespace

#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/DocumentWriting.hpp"
#include "QuorvinImageKit/Import/PageContainerReading.hpp"
#include "QuorvinImageKit/Pasteboard/PagePasteboard.hpp"

namespace {

TEST(PageContainerReading, ReadDocumentsHaveNothingToUndo) {
    // Two images of different sizes in one file, which must become two pages of one container.
    const auto tiff =
        qiktest::encode("public.tiff", {{qiktest::solidRGB(2, 2, 1, 0, 0)}, {qiktest::solidRGB(3, 3, 0, 1, 0)}});
    const auto container = qik::readPageContainer({tiff, "two.tiff", false}, "public.tiff");
    ASSERT_EQ(container->pages().size(), 2u);
    EXPECT_FALSE(container->undoManager()->canUndo());
    // An empty undo history could also mean that registration was left switched off, in which case
    // later edits could not be undone. Both are checked for that reason.
    EXPECT_TRUE(container->undoManager()->isUndoRegistrationEnabled());
    for (const auto& page : container->pages()) {
        // Each page must point back to the very container that was returned, not just be listed in
        // it.
        EXPECT_EQ(page->pageContainer(), container);
        EXPECT_FALSE(page->undoManager()->canUndo());
    }
    EXPECT_THROW((void)qik::readPageContainer({tiff, {}, false}, "com.example.unknown"), fnd::CocoaError);

    const auto data = png();
    const auto pasted = qik::pageContainerFromPasteboardItem(
        fnd::Pasteboard::Data(data.span().begin(), data.span().end()), "image/png");
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->pages().size(), 1u);
    EXPECT_FALSE(pasted->undoManager()->canUndo());
    // A single byte is no image, and the answer is an empty pointer, while readPageContainer above
    // throws for a type it cannot read.
    EXPECT_FALSE(qik::pageContainerFromPasteboardItem({'x'}, "image/png"));
}

TEST(PageContainerReading, APasteboardIsReadInItsFirstReadableImageType) {
    fnd::MemoryPasteboard pasteboard;
    // Text goes on first and stays there when the PNG is added, so the second read has to pass
    // over a type it cannot use.
    pasteboard.setData(fnd::pasteboardType::string, {'r', 'e', 'd'});
    EXPECT_FALSE(qik::readPageContainer(pasteboard)) << "no image on it";
    const auto data = png();
    pasteboard.setData(fnd::pasteboardType::png, fnd::Pasteboard::Data(data.span().begin(), data.span().end()));
    const auto container = qik::readPageContainer(pasteboard);
    ASSERT_TRUE(container);
    ASSERT_EQ(container->pages().size(), 1u);
    EXPECT_EQ(container->pages()[0]->size(), (qic::IntegralSize{3, 2}));
    EXPECT_FALSE(container->undoManager()->canUndo());
}

// A document of `count` pages of different sizes, each with one red pixel layer.
std::shared_ptr<qik::PageContainer> readingDocument(int count) {
    auto container = qik::PageContainer::make();
    for (int i = 0; i < count; ++i) {
        auto page = qik::Page::make();
        // The widths run 4, 5, 6 and so on at a height of 3, so pages that are swapped or repeated
        // show up in the size comparison.
        page->setSize({4 + i, 3});
        page->setTitle("Page " + std::to_string(i + 1));
        page->outputImageCache()->setEnabled(false);
        qiktest::pixelLayer(page, {1, 0, 0, 1}, {0, 0, double(4 + i), 3});
        // Inserting at the current count appends, which keeps the page order equal to the titles.
        container->addPage(page, container->count());
    }
    // A fixed moment in whole seconds gives the round trip an exact value to compare.
    container->setCreationDate(fnd::Date::fromTimeIntervalSince1970(1700000000));
    return container;
}

imageio::Bytes write(const qik::PageContainer& container, std::string_view type) {
    return imageio::Bytes(qik::documentFileData(container, type, 0.8, true, true));
}

// The container and its pages are each asked for their undo manager, so a leftover action is found
// wherever it was registered. Registration is checked on the container.
void expectNothingToUndo(const qik::PageContainer& container) {
    EXPECT_FALSE(container.undoManager()->canUndo());
    EXPECT_TRUE(container.undoManager()->isUndoRegistrationEnabled());
    for (const auto& page : container.pages()) {
        EXPECT_FALSE(page->undoManager()->canUndo()) << page->title();
    }
}

TEST(DocumentFiles, NativeDocumentsRoundTripThroughTheDispatch) {
    const auto written = readingDocument(3);
    const auto data = write(*written, qik::nativeDocumentFileType);
    // Contents, name and directory flag are passed just as for an image; the type identifier is
    // what sends the data to the native decoder.
    const auto read = qik::readPageContainer({data, "three.corvalo", false}, qik::nativeDocumentFileType);
    ASSERT_EQ(read->count(), 3);
    for (std::int64_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& page = (*read)[i];
        EXPECT_EQ(page->title(), (*written)[i]->title());
        // Reading keeps the stored identifiers. Fresh ones are made when a page joins a container
        // that already uses them, as the last test shows.
        EXPECT_EQ(page->identifier(), (*written)[i]->identifier());
        EXPECT_EQ(page->size(), (*written)[i]->size());
        EXPECT_EQ(page->pageContainer(), read);
        EXPECT_EQ(page->rootLayer()->layerCount(), 1);
    }
    EXPECT_EQ(read->creationDate(), written->creationDate());
    expectNothingToUndo(*read);

    EXPECT_EQ(readErrorCode({std::nullopt, "doc", false}, qik::nativeDocumentFileType), 256) << "no contents";
    EXPECT_EQ(readErrorCode({data, "doc", true}, qik::nativeDocumentFileType), 256) << "a package";
    // The error of the decoder itself comes through here, so the expectation is any standard
    // exception and not a Cocoa error.
    EXPECT_THROW((void)qik::readPageContainer({png(), {}, false}, qik::nativeDocumentFileType), std::exception)
        << "the decoder's error";
}

// The refusal must be an exception carrying 512, Cocoa's code for an unknown write error.
// Returning any data at all, even empty data, counts as a failure.
TEST(DocumentFiles, AnEmptyDocumentIsNotWrittenNatively) {
    const auto empty = qik::PageContainer::make();
    try {
        (void)qik::documentFileData(*empty, qik::nativeDocumentFileType, 0.8, true, true);
        ADD_FAILURE() << "written";
    } catch (const fnd::CocoaError& error) {
        EXPECT_EQ(error.rawCode(), 512);
    }
}

TEST(DocumentFiles, PSDAndPSBGoToThePSDWriterAndReader) {
    for (const std::string_view type : {imageio::kTypePSD, imageio::kTypePSB}) {
        SCOPED_TRACE(type);
        const auto written = readingDocument(1);
        const auto data = write(*written, type);
        // The header bytes are indexed next, so a shorter result has to end the test here.
        ASSERT_GE(data.size(), 6u);
        EXPECT_EQ(std::string(data.span().begin(), data.span().begin() + 4), "8BPS");
        // The version is a big-endian pair in bytes 4 and 5, so its low byte is byte 5: 1 for PSD
        // and 2 for PSB.
        EXPECT_EQ(data.span()[5], type == imageio::kTypePSB ? 2 : 1) << "the large form only for its own type";
        const auto read = qik::readPageContainer({data, {}, false}, type);
        ASSERT_EQ(read->count(), 1);
        EXPECT_EQ((*read)[0]->size(), (qic::IntegralSize{4, 3}));
        EXPECT_TRUE((*read)[0]->isLossilyImported()) << "the PSD reader, not the flat composite";
        ASSERT_EQ((*read)[0]->rootLayer()->layerCount(), 1);
        expectNothingToUndo(*read);
        // Missing contents give 259 for these types, Cocoa's code for a corrupt file, whereas the
        // native type answers 256 in the same situation.
        EXPECT_EQ(readErrorCode({std::nullopt, {}, false}, type), 259);
        // Bytes of another format raise the PSD library's own error. readErrorCode does not catch
        // that type, hence the direct check.
        EXPECT_THROW((void)qik::readPageContainer({png(), {}, false}, type), qio::PSDError);
    }
}

TEST(DocumentFiles, OtherTypesAreFlatExportsOfEveryPageTheTypeCanHold) {
    const auto written = readingDocument(3);
    struct Case {
        std::string_view type;
        std::size_t pages;
    };
    // Three pages are written each time. PNG and JPEG hold one image, so one page comes back; TIFF
    // and PDF return all three.
    for (const Case& c :
         {Case{"public.png", 1}, Case{"public.jpeg", 1}, Case{"public.tiff", 3}, Case{qik::pdfFileType, 3}}) {
        SCOPED_TRACE(c.type);
        const auto read = qik::readPageContainer({write(*written, c.type), {}, false}, c.type);
        ASSERT_EQ(read->pages().size(), c.pages);
        // The flag tells the readers apart: it is set for pages from the PDF reader and clear for
        // those from plain images.
        EXPECT_EQ(read->pages()[0]->isLossilyImported(), c.type == qik::pdfFileType) << "PDF reads as PDF";
    }
    // A type nobody knows and the patterns type are both refused for writing with 512, although
    // the document itself is valid.
    for (const std::string_view type : {std::string_view("com.example.unknown"), qik::patternsFileType}) {
        try {
            (void)qik::documentFileData(*written, type, 0.8, true, true);
            ADD_FAILURE() << type;
        } catch (const fnd::CocoaError& error) {
            EXPECT_EQ(error.rawCode(), 512) << type;
        }
    }
}

TEST(IdentifierUniqueness, APagePastedIntoItsOwnDocumentGetsFreshIdentifiersThroughout) {
    const auto container = readingDocument(1);
    const auto original = (*container)[0];
    auto mask = qik::AlphaChannel::make();
    // A saved selection and a layer mask are added so that identifiers sit at several depths, not
    // just on the page and its layer.
    original->addSavedSelectionMask(mask, 0);
    original->rootLayer()->layer(0)->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll);
    const auto identifiers = [](qik::Page& page) {
        std::vector<std::string> all;
        for (auto* item : page.allIdentifiables()) {
            all.push_back(item->identifier());
        }
        return all;
    };
    // Taken before the paste, as the fixed list that both pages are compared with afterwards.
    const auto before = identifiers(*original);
    ASSERT_GE(before.size(), 5u) << "page, layer, its mask and canvas, saved selection";

    const auto data = qik::PagePasteboardWriter(original).pasteboardPropertyList(qik::pasteboardType::page);
    ASSERT_TRUE(data);
    const auto pasted = qik::pageFromPasteboard(*data, qik::pasteboardType::page);
    ASSERT_TRUE(pasted);
    ASSERT_EQ(identifiers(*pasted).size(), before.size());
    // The copy must still carry the old identifiers at this point. If the pasteboard had already
    // replaced them, the checks after addPage would pass without proving that addPage renames
    // anything.
    ASSERT_EQ(identifiers(*pasted)[0], before[0]) << "the pasteboard keeps the identifiers";
    ASSERT_EQ(pasted->rootLayer()->layer(0)->identifier(), original->rootLayer()->layer(0)->identifier());
    ASSERT_EQ(pasted->savedSelectionMasks()[0]->identifier(), mask->identifier());
    // This is the step that renames: the incoming page meets a container where its identifiers are
    // taken.
    container->addPage(pasted, container->count());

    // The page that was there first keeps its identifiers, so references to them within the
    // document stay valid.
    EXPECT_EQ(identifiers(*original), before);
    const auto after = identifiers(*pasted);
    ASSERT_EQ(after.size(), before.size());
    // No new identifier may occur anywhere in the old list, not merely differ from the one at the
    // same position.
    for (const auto& identifier : after) {
        EXPECT_EQ(std::find(before.begin(), before.end(), identifier), before.end()) << identifier;
    }
    EXPECT_TRUE(isUUIDString(pasted->identifier())) << pasted->identifier();
}

} // namespace
