/*
 * Checks how a page travels by pasteboard and by file promise. A writer built on a page lists the
 * types it offers and makes the data for a type on request; readPage turns the page type back into
 * a page with its layers, masks and pattern. The promise tests write a page's TIFF into a
 * temporary folder that lasts for one test. Pages are kept at 6 by 4 pixels, a size the image
 * checks rely on.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Pasteboard/PagePasteboard.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

using namespace qiktest;
using fnd::MemoryPasteboard;
using fnd::PasteboardWriting;
using Types = std::vector<std::string>;
namespace sys = fnd::pasteboardType;

std::shared_ptr<qik::Page> pageMakePage() {
    auto page = qik::Page::make();
    page->setSize({6, 4});
    // The picture is asked of the page's live output, not of a render still under way.
    page->outputImageCache()->setEnabled(false);
    return page;
}

TEST(PagePasteboard, TIFFIsOfferedFirstForAPageWithAPictureAndOnlyThePageTypeIsReadable) {
    auto page = pageMakePage();
    pixelLayer(page, {1, 0, 0, 1}, {0, 0, 6, 4});
    const qik::PagePasteboardWriter writer(page);
    // The default pasteboard and the drag one below are given the same writer, but get different
    // writing options.
    const MemoryPasteboard general;
    EXPECT_EQ(writer.writableTypes(general), (Types{std::string(sys::tiff), std::string(qik::pasteboardType::page)}));

    const MemoryPasteboard drag{std::string(fnd::pasteboardName::drag)};
    for (const std::string_view t : {qik::pasteboardType::page, sys::tiff, sys::png, sys::string}) {
        EXPECT_EQ(writer.writingOptions(t, drag), PasteboardWriting::WritingOptions::promised) << t;
        // On the general pasteboard the page data and the TIFF are written at once, while PNG and
        // text are only promised. On the drag pasteboard even those two are promised, so no image
        // has to be made before a drop asks for it.
        const bool atOnce = t == qik::pasteboardType::page || t == sys::tiff;
        EXPECT_EQ(writer.writingOptions(t, general),
                  atOnce ? PasteboardWriting::WritingOptions::none : PasteboardWriting::WritingOptions::promised)
            << t;
    }
    page->setTitle("Sunset");
    // Text and PNG are not in the list of writable types above, yet the writer still makes their
    // data when asked. A type it does not know gives an empty result.
    const auto title = writer.pasteboardPropertyList(sys::string);
    ASSERT_TRUE(title);
    EXPECT_EQ(std::string(title->begin(), title->end()), "Sunset");
    const auto png = writer.pasteboardPropertyList(sys::png);
    ASSERT_TRUE(png);
    EXPECT_EQ(imageio::ImageSource::detectType(*png), imageio::kTypePNG);
    EXPECT_FALSE(writer.pasteboardPropertyList("application/x-unknown"));
    // The TIFF is the page's own file: the whole page at its depth.
    page->setBitDepth(16);
    const auto tiff = writer.pasteboardPropertyList(sys::tiff);
    ASSERT_TRUE(tiff);
    const auto source = imageio::ImageSource::create(imageio::Bytes(*tiff));
    ASSERT_TRUE(source);
    const auto image = source->createImage(0);
    EXPECT_EQ(image.width, 6u);
    EXPECT_EQ(image.height, 4u);
    EXPECT_EQ(image.bitsPerComponent, 16u);

    // Before the display cache has published anything there is no picture to offer.
    auto fresh = qik::Page::make();
    EXPECT_EQ(qik::PagePasteboardWriter(fresh).writableTypes(general), (Types{std::string(qik::pasteboardType::page)}));
}

TEST(PagePasteboard, RoundTripKeepsTheDocumentStateWithoutAnythingToUndo) {
    auto page = pageMakePage();
    page->setBitDepth(16);
    page->setResolution(150);
    auto layer = pixelLayer(page, {0, 0, 1, 1}, {1, 1, 2, 2});
    layer->addLayerMask(qik::ImageLayer::NewLayerMaskType::hidingAll);
    auto fill = qik::ContentLayer::make();
    auto canvas = qik::FillCanvas::make();
    // No pattern is chosen here, so the generator has to supply one itself; its identifier is
    // compared after reading.
    canvas->fillGenerator()->setContentType(qik::FillGenerator::ContentType::pattern);
    fill->setContentCanvas(canvas);
    page->rootLayer()->addLayer(fill);
    // Index 0 is the lowest layer, so 1 is the fill added last. Turned off, it stays out of the
    // two composites compared at the end.
    page->rootLayer()->layer(1)->setTurnedOn(false);
    auto saved = qik::AlphaChannel::make();
    page->addSavedSelectionMask(saved, 0);

    MemoryPasteboard pasteboard;
    fnd::writeObject(pasteboard, std::make_shared<qik::PagePasteboardWriter>(page));
    auto read = qik::readPage(pasteboard);
    ASSERT_TRUE(read);
    // Reading restores the same identifiers for the page, its layers, the pattern and the saved
    // selection; it does not make new ones.
    EXPECT_EQ(read->identifier(), page->identifier());
    EXPECT_EQ(read->size(), page->size());
    EXPECT_EQ(read->bitDepth(), 16);
    EXPECT_DOUBLE_EQ(read->resolution(), 150);
    ASSERT_EQ(read->rootLayer()->layerCount(), 2);
    EXPECT_EQ(read->rootLayer()->layer(0)->identifier(), layer->identifier());
    EXPECT_TRUE(read->rootLayer()->layer(0)->hasLayerMask());
    // The pattern travelled inside the data.
    const auto readFill = std::dynamic_pointer_cast<qik::ContentLayer>(read->rootLayer()->layer(1));
    ASSERT_TRUE(readFill);
    const auto* readCanvas = dynamic_cast<const qik::FillCanvas*>(readFill->contentCanvas().get());
    ASSERT_TRUE(readCanvas && readCanvas->fillGenerator()->pattern());
    EXPECT_EQ(readCanvas->fillGenerator()->pattern()->identifier(), canvas->fillGenerator()->pattern()->identifier());
    ASSERT_EQ(read->savedSelectionMasks().size(), 1u);
    EXPECT_EQ(read->savedSelectionMasks()[0]->identifier(), saved->identifier());
    // The first undo of a pasted page must not take its saved selections away.
    read->undoManager()->runLoopCycle();
    EXPECT_FALSE(read->undoManager()->canUndo());
    // It renders its layers.
    expectPixelNear(pixel(composite(*read), 1.5, 1.5), pixel(composite(*page), 1.5, 1.5));
}

TEST(PagePasteboard, DataThatDoesNotDecodeGivesNoPage) {
    // Begins with the signature of a binary property list and then breaks off, so looking at the
    // first bytes alone would not reject it.
    const fnd::Pasteboard::Data garbage{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3};
    EXPECT_FALSE(qik::pageFromPasteboard(garbage, qik::pasteboardType::page));
    // This one is a well-formed property list, but it holds a string where a page is expected.
    EXPECT_FALSE(
        qik::pageFromPasteboard(fnd::PropertyListEncoder().encode(std::string("page")), qik::pasteboardType::page));
    MemoryPasteboard other;
    // Only TIFF data is on this pasteboard, and readPage does not take it for a page.
    other.setData(sys::tiff, {1, 2});
    EXPECT_FALSE(qik::readPage(other));
}

class PageFilePromise : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/page-promise-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Returns the error handed to the completion, null on success. The lambda refers to local
    // variables, so the completion has to run before writePagePromise returns; the check on called
    // holds it to that.
    std::exception_ptr write(const qik::Page& page, const std::filesystem::path& url) {
        std::exception_ptr result;
        bool called = false;
        qik::writePagePromise(page, url, [&](std::exception_ptr e) {
            called = true;
            result = e;
        });
        EXPECT_TRUE(called);
        return result;
    }
    std::filesystem::path folder;
};

TEST_F(PageFilePromise, NamesComeFromTheTitle) {
    auto page = pageMakePage();
    struct Case {
        std::string title;
        std::string name;
    } cases[] = {{"Sunset", "Sunset.tiff"}, {"", "Page.tiff"}, {"a/b", "a_b.tiff"}};
    // An empty title falls back to Page, and the slash, which would otherwise split the name into
    // a folder and a file, becomes an underscore.
    for (const auto& c : cases) {
        page->setTitle(c.title);
        EXPECT_EQ(qik::pagePromisedFileName(*page), c.name) << c.title;
    }
}

TEST_F(PageFilePromise, WritesTheTIFFAndNeverOverAnExistingFile) {
    auto page = pageMakePage();
    pixelLayer(page, {1, 0, 0, 1}, {0, 0, 6, 4});
    const auto url = folder / "Page.tiff";
    // A null exception pointer counts as false, so this line expects success and the one for the
    // taken name expects an error.
    EXPECT_FALSE(write(*page, url));
    const auto source = imageio::ImageSource::createWithFile(url);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->createImage(0).width, 6u);

    // The temporary stream closes at the end of this statement, so the file is complete before the
    // promise is written. Its four bytes must still be its whole size afterwards.
    std::ofstream(folder / "taken.tiff") << "keep";
    EXPECT_TRUE(write(*page, folder / "taken.tiff"));
    EXPECT_EQ(std::filesystem::file_size(folder / "taken.tiff"), 4u);
}

} // namespace
