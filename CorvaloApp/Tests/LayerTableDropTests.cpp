// Drops on the layer outline and on the pages strip: what each allows where, what it does,
// and the undo step it leaves.
#include "CorvaloApp/DragAndDrop/DroppedFileReading.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/PagesCollectionView.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <gmock/gmock.h>

#include <QApplication>
#include <QDragMoveEvent>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <fstream>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;
using Operation = LayerTableController::DropOperation;

// Holds the dragged items for a Drag. draggedItems returns a reference to the vector, so a drag
// made from this source sees whatever items holds when it is read.
class FakeSource final : public InternalDraggingSource {
public:
    std::vector<DraggedItem> items;
    [[nodiscard]] const std::vector<DraggedItem>& draggedItems() const override { return items; }
};

// Fixture whose drags borrow from it: a Drag carries raw pointers to source and data. Building
// another drag replaces the items and destroys the earlier mime data, so each drag must be used up
// before the next one is made.
class LayerTableDropTest : public LayerPanelTest {
protected:
    // The file maker is set through a free function and would outlast the test object. Clearing it
    // lets a test that expects no maker run after one that set it.
    void TearDown() override {
        setGroupLayerFromFileMaker(nullptr);
        LayerPanelTest::TearDown();
    }
    // An internal drag of the items, with the data the outline would offer.
    LayerTableController::Drag internalDrag(std::vector<DraggedItem> items, bool exactlyCopy = false) {
        // The items go into source first, because dragData reads them from there after the
        // parameter has been moved from.
        source.items = std::move(items);
        data = panel().dragData(source.items);
        return {&source, data.get(), exactlyCopy};
    }
    // A drag with a null source, as files from another program would arrive: the URLs in the mime
    // data are all the panel has to go on.
    LayerTableController::Drag fileDrag(const std::vector<std::filesystem::path>& files) {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const auto& file : files) {
            urls.append(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        }
        mime->setUrls(urls);
        data = std::move(mime);
        return {nullptr, data.get(), false};
    }
    // Writes a 4 by 3 PNG or, when not readable, plain text under the same image name. The
    // extension then still says image, and only reading the content fails.
    std::filesystem::path imageFile(const std::string& name, bool readable = true) {
        const auto file = ui::test::temporaryRoot() / name;
        if (readable) {
            QImage image(4, 3, QImage::Format_ARGB32);
            image.fill(Qt::red);
            image.save(QString::fromStdString(file.string()), "PNG");
        } else {
            // The temporary stream is destroyed at the end of this statement, so the text is
            // flushed and the file closed before its path is handed out.
            std::ofstream(file) << "not an image";
        }
        return file;
    }
    QModelIndex layersSection() const { return model().indexOfItem(model().layersSection()); }
    QModelIndex masksSection() const { return model().indexOfItem(model().selectionMasksSection()); }
    std::vector<std::string> pageTitles() const {
        std::vector<std::string> out;
        for (const auto& each : *container) {
            out.push_back(each->title());
        }
        return out;
    }
    // Runs the run loop cycle before reading the name. Callers that go on to undo rely on this
    // having been done.
    std::string containerUndoName() const {
        container->undoManager()->runLoopCycle();
        return container->undoManager()->undoActionName();
    }

    FakeSource source;
    std::unique_ptr<QMimeData> data;
};

// Outer holds Inner, so a drop on Outer's own row and one into Inner are both refused. The same
// drag is a move in the Layers section, which shows that the refusal comes from the target and not
// from the item.
TEST_F(LayerTableDropTest, AGroupNeverGoesIntoItselfOrItsChildren) {
    auto outer = titledGroup("Outer");
    auto inner = titledGroup("Inner");
    outer->addLayer(inner);
    page()->rootLayer()->addLayer(outer);
    const auto drag = internalDrag({std::shared_ptr<qik::ImageLayer>(outer)});
    // Child index -1 means on the row itself; 0 and up mean the gap before that child.
    EXPECT_EQ(panel().validateDrop(drag, row(*outer), -1), Operation::none);
    EXPECT_EQ(panel().validateDrop(drag, row(*inner), 0), Operation::none);
    EXPECT_EQ(panel().validateDrop(drag, layersSection(), 2), Operation::move);
    // Rows that take no drops.
    EXPECT_EQ(panel().validateDrop(drag, row(*layer("L1")), -1), Operation::none);
    EXPECT_EQ(panel().validateDrop(drag, model().indexOfItem(model().backgroundSection()), -1), Operation::none);
    // An invalid index is the root of the outline, outside every section.
    EXPECT_EQ(panel().validateDrop(drag, {}, 0), Operation::none);
}

TEST_F(LayerTableDropTest, LayersDraggedWithinThePageMoveAsOneStepInTheirOrder) {
    makeDocument(1, 4);
    // Rows 2 and 3 (L2 above L1) to the top of the Layers section.
    const auto drag = internalDrag({layer("L2"), layer("L1")});
    ASSERT_EQ(panel().validateDrop(drag, layersSection(), 0), Operation::move);
    ASSERT_TRUE(panel().acceptDrop(drag, layersSection(), 0));
    // From L4, L3, L2, L1 the two dragged rows go to gap 0 and keep their order, which gives L2,
    // L1, L4, L3.
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("L2", "L1", "L4", "L3"));
    EXPECT_EQ(lastUndoName(), "Reorder Layers");
    page()->undoManager()->undo();
    // One undo puts both layers back, so the two moves were registered as a single step.
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("L4", "L3", "L2", "L1"));

    // Down, between the lowest two.
    const auto down = internalDrag({layer("L4"), layer("L3")});
    // Index 3 is the gap between L2 and L1, counted while the dragged rows are still in place. L4
    // and L3 leave from above it, so the rows become L2, L4, L3, L1.
    ASSERT_TRUE(panel().acceptDrop(down, layersSection(), 3));
    // modelTitles reads the group from the bottom up, the reverse of the outline's rows.
    EXPECT_THAT(modelTitles(*page()->rootLayer()), ElementsAre("L1", "L3", "L4", "L2"));
    // False means that the rows already matched the page and nothing had to be caught up.
    EXPECT_FALSE(model().resynchronize());
}

TEST_F(LayerTableDropTest, CtrlDraggingCopiesAndSelectsTheCopies) {
    const auto drag = internalDrag({layer("L1")}, true);
    ASSERT_EQ(panel().validateDrop(drag, layersSection(), 0), Operation::copy);
    ASSERT_TRUE(panel().acceptDrop(drag, layersSection(), 0));
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("L1", "L3", "L2", "L1"));
    EXPECT_EQ(lastUndoName(), "Insert Layer");
    // The outline lists the top layer first, so the copy dropped at index 0 is the group's top
    // layer.
    const auto copy = page()->rootLayer()->topLayer();
    EXPECT_NE(copy, layer("L1"));
    EXPECT_NE(copy->identifier(), layer("L1")->identifier());
    // Compared by item and not by title, since the copy and its original are both called L1.
    EXPECT_EQ(panel().selectedItems(), LayerTableController::Items{copy});
}

// The dragged layers belong to the second page while the panel shows the first. The drag does not
// ask for a copy, yet it becomes one because the layers are from another page.
TEST_F(LayerTableDropTest, LayersFromAnotherPageArriveAsCopiesInTheirOrder) {
    makeDocument(2, 2);
    const auto drag = internalDrag({layer("L2", 1), layer("L1", 1)});
    ASSERT_EQ(panel().validateDrop(drag, layersSection(), 1), Operation::copy);
    ASSERT_TRUE(panel().acceptDrop(drag, layersSection(), 1));
    // Index 1 lies between the page's own L2 and L1. The copies go in there as L2, L1, so the
    // outer two titles are the old layers.
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("L2", "L2", "L1", "L1"));
    // The page the layers came from keeps both of them.
    EXPECT_EQ(page(1)->rootLayer()->layerCount(), 2);
    EXPECT_THAT(selectedTitles(), ElementsAre("L2", "L1"));
    EXPECT_EQ(lastUndoName(), "Insert Layers");
}

TEST_F(LayerTableDropTest, ASavedMaskOnTheMaskRowSetsTheSelectionMask) {
    const auto saved = titledMask("Saved");
    {
        // Registration is off while the mask is added, so the setup leaves no undo step of its
        // own.
        fnd::UndoRegistrationOff off(page()->undoManager());
        page()->addSavedSelectionMask(saved, 0);
    }
    const auto drag = internalDrag({saved});
    const QModelIndex maskRow = row(*page()->selectionMask());
    // The section's children are the selection mask, a spacer, the saved mask and a last spacer.
    // Gaps 0 and 1 lie before the spacer, where no saved mask can stand.
    EXPECT_EQ(panel().validateDrop(drag, masksSection(), 1), Operation::none);
    EXPECT_EQ(panel().validateDrop(drag, masksSection(), 0), Operation::none);
    ASSERT_EQ(panel().validateDrop(drag, maskRow, -1), Operation::copy);
    ASSERT_TRUE(panel().acceptDrop(drag, maskRow, -1));
    // The selection mask gets a canvas of its own and does not share the saved mask's.
    EXPECT_NE(page()->selectionMask()->canvas(), saved->canvas());
    auto* undo = page()->selectionMask()->undoManager();
    undo->runLoopCycle();
    EXPECT_EQ(undo->undoActionName(), "Set Selection Mask");
    // The selection mask on its own row would only copy itself.
    EXPECT_EQ(panel().validateDrop(internalDrag({page()->selectionMask()}), maskRow, -1), Operation::none);
}

TEST_F(LayerTableDropTest, SavedMasksMoveInTheirOrderAndTheSelectionMaskIsCopied) {
    std::vector<std::shared_ptr<qik::AlphaChannel>> masks;
    {
        fnd::UndoRegistrationOff off(page()->undoManager());
        for (const char* name : {"A", "B", "C", "D"}) {
            masks.push_back(titledMask(name));
            // The current count as index appends each mask, so they end up as A, B, C, D.
            page()->addSavedSelectionMask(masks.back(), page()->savedSelectionMasksCount());
        }
    }
    const auto drag = internalDrag({masks[2], masks[3]});
    ASSERT_EQ(panel().validateDrop(drag, masksSection(), 2), Operation::move);
    // Child index 2 comes after the selection mask and the spacer, so it is the first place among
    // the saved masks. C and D move there ahead of A and B.
    ASSERT_TRUE(panel().acceptDrop(drag, masksSection(), 2));
    EXPECT_THAT(titles(model().selectionMasksSection()), ElementsAre("Selection Mask", "", "C", "D", "A", "B", ""));
    EXPECT_EQ(lastUndoName(), "Reorder Selection Masks");
    // The selection mask dragged into the list leaves a copy.
    const auto copying = internalDrag({page()->selectionMask()});
    // Here -1 is a drop on the section header. The selection mask has to stay where it is, so the
    // drag is a copy even without Ctrl.
    ASSERT_EQ(panel().validateDrop(copying, masksSection(), -1), Operation::copy);
    ASSERT_TRUE(panel().acceptDrop(copying, masksSection(), -1));
    // The four saved masks plus the copy.
    EXPECT_EQ(page()->savedSelectionMasksCount(), 5);
    EXPECT_EQ(lastUndoName(), "Insert Selection Mask");
    EXPECT_FALSE(model().resynchronize());
}

TEST_F(LayerTableDropTest, DroppedFilesArePlacedAsOneStep) {
    // Stands in for the reader of image files. It throws on a file that QImage can't load, and the
    // message is what the host is later expected to present.
    setGroupLayerFromFileMaker([](const std::filesystem::path& file) {
        if (QImage(QString::fromStdString(file.string())).isNull()) {
            throw std::runtime_error("Could not read " + file.filename().string());
        }
        auto group = titledGroup(file.stem().string());
        group->addLayer(qik::ContentLayer::make());
        return group;
    });
    const auto three = fileDrag({imageFile("one.png"), imageFile("two.png"), imageFile("three.png")});
    ASSERT_EQ(panel().validateDrop(three, layersSection(), 0), Operation::copy);
    ASSERT_TRUE(panel().acceptDrop(three, layersSection(), 0));
    // The files keep the order of the drag from top to bottom, above the layers that were there.
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("one", "two", "three", "L3", "L2", "L1"));
    EXPECT_EQ(lastUndoName(), "Place Files");
    page()->undoManager()->undo();
    // A single undo takes out all three placed groups and leaves the original three layers.
    EXPECT_EQ(page()->rootLayer()->layerCount(), 3);

    // With three rows in the section, index 3 is the gap below the last one, so the group lands at
    // the bottom.
    ASSERT_TRUE(panel().acceptDrop(fileDrag({imageFile("single.png")}), layersSection(), 3));
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("L3", "L2", "L1", "single"));
    EXPECT_EQ(lastUndoName(), "Place File");

    // One unreadable file of two: the other is placed, the error shown once.
    ASSERT_TRUE(panel().acceptDrop(fileDrag({imageFile("good.png"), imageFile("bad.png", false)}), layersSection(), 0));
    // Only the first title is checked, since the group from the drop before is still on the page.
    // The drop counts as accepted because one of its two files was placed.
    EXPECT_EQ(titles(model().layersSection()).front(), "good");
    EXPECT_THAT(host.presentedErrors, ElementsAre("Could not read bad.png"));
    // Nothing readable: the drop inserted nothing and says so.
    EXPECT_FALSE(panel().acceptDrop(fileDrag({imageFile("worse.png", false)}), layersSection(), 0));
    // The second error joins the one already presented for bad.png.
    EXPECT_EQ(host.presentedErrors.size(), 2u);
}

TEST_F(LayerTableDropTest, FilesAreRefusedWithoutAReaderOrOfAnotherKind) {
    // No maker is set at this point, so even a proper PNG is refused in the Layers section.
    EXPECT_EQ(panel().validateDrop(fileDrag({imageFile("plain.png")}), layersSection(), 0), Operation::none);
    setGroupLayerFromFileMaker([](const std::filesystem::path&) { return qik::GroupLayer::make(); });
    EXPECT_EQ(panel().validateDrop(fileDrag({imageFile("plain.png")}), layersSection(), 0), Operation::copy);
    const auto text = ui::test::temporaryRoot() / "notes.txt";
    std::ofstream(text) << "text";
    // With a maker in place the text file is still refused, so the kind of file is judged as well.
    EXPECT_EQ(panel().validateDrop(fileDrag({text}), layersSection(), 0), Operation::none);
}

// No maker is set here: the masks section takes image files without one, unlike the Layers
// section.
TEST_F(LayerTableDropTest, ImageFilesDroppedOnTheMasksSectionBecomeSavedMasks) {
    const auto drag = fileDrag({imageFile("mask.png")});
    ASSERT_EQ(panel().validateDrop(drag, masksSection(), -1), Operation::copy);
    ASSERT_TRUE(panel().acceptDrop(drag, masksSection(), -1));
    ASSERT_EQ(page()->savedSelectionMasksCount(), 1);
    // The mask is titled with the full file name, extension included.
    EXPECT_EQ(page()->savedSelectionMasks()[0]->title(), std::optional<std::string>("mask.png"));
    EXPECT_EQ(lastUndoName(), "Insert Selection Mask");
    EXPECT_THAT(selectedTitles(), ElementsAre("mask.png"));
}

// ---- The pages strip

class PagesStripDropTest : public LayerTableDropTest {
protected:
    // Takes the place of the inherited setup and builds four pages with one layer each.
    void SetUp() override { makeDocument(4, 1); }
    // Returns the first page with the title, or null when there is none. Once a page has been
    // copied two pages share a title, and the one nearer the front is found.
    std::shared_ptr<qik::Page> pageTitled(const std::string& title) const {
        for (const auto& each : *container) {
            if (each->title() == title) {
                return each;
            }
        }
        return nullptr;
    }
    // Reads the titles through the strip's model, so that they can be compared with the
    // container's own order.
    std::vector<std::string> stripTitles() const {
        std::vector<std::string> out;
        for (int r = 0; r < panel().pagesStripModel().rowCount(); ++r) {
            out.push_back(panel().pagesStripModel().page(r)->title());
        }
        return out;
    }
};

TEST_F(PagesStripDropTest, DraggedPagesAllMoveInTheirOrderAsOneStep) {
    auto drag = internalDrag({pageTitled("Page 3")});
    ASSERT_EQ(panel().validatePageDrop(drag), Operation::move);
    ASSERT_TRUE(panel().acceptPageDrop(drag, 0));
    EXPECT_THAT(pageTitles(), ElementsAre("Page 3", "Page 1", "Page 2", "Page 4"));
    EXPECT_EQ(containerUndoName(), "Reorder Page");
    // containerUndoName has just run the run loop cycle, so the undo can follow directly. The
    // second move below doesn't read the name and has to run the cycle itself.
    container->undoManager()->undo();
    EXPECT_THAT(pageTitles(), ElementsAre("Page 1", "Page 2", "Page 3", "Page 4"));

    drag = internalDrag({pageTitled("Page 2"), pageTitled("Page 3")});
    ASSERT_TRUE(panel().acceptPageDrop(drag, 0));
    EXPECT_THAT(pageTitles(), ElementsAre("Page 2", "Page 3", "Page 1", "Page 4"));
    container->undoManager()->runLoopCycle();
    container->undoManager()->undo();
    EXPECT_THAT(pageTitles(), ElementsAre("Page 1", "Page 2", "Page 3", "Page 4"));

    drag = internalDrag({pageTitled("Page 2"), pageTitled("Page 3")});
    // Index 4 is the end of the strip, counted with the dragged pages still in it. Pages 2 and 3
    // leave and come in again behind Page 4.
    ASSERT_TRUE(panel().acceptPageDrop(drag, 4));
    EXPECT_THAT(pageTitles(), ElementsAre("Page 1", "Page 4", "Page 2", "Page 3"));
    // The strip follows the container.
    EXPECT_EQ(stripTitles(), pageTitles());
}

TEST_F(PagesStripDropTest, CtrlDraggingAPageCopiesIt) {
    const auto drag = internalDrag({pageTitled("Page 1")}, true);
    ASSERT_EQ(panel().validatePageDrop(drag), Operation::copy);
    ASSERT_TRUE(panel().acceptPageDrop(drag, 4));
    ASSERT_EQ(container->count(), 5);
    EXPECT_THAT(pageTitles(), ElementsAre("Page 1", "Page 2", "Page 3", "Page 4", "Page 1"));
    // Both pages are titled Page 1, so only comparing the pointers shows that the last one is a
    // new page.
    EXPECT_NE((*container)[4], (*container)[0]);
    EXPECT_EQ(containerUndoName(), "Insert Page");
    EXPECT_EQ(stripTitles(), pageTitles());
}

TEST_F(PagesStripDropTest, LayersAreRefusedAndImageFilesBecomePages) {
    EXPECT_EQ(panel().validatePageDrop(internalDrag({layer("L1")})), Operation::none);
    const auto files = fileDrag({imageFile("first.png"), imageFile("second.png")});
    ASSERT_EQ(panel().validatePageDrop(files), Operation::copy);
    ASSERT_TRUE(panel().acceptPageDrop(files, 1));
    // Two files add two pages to the four.
    ASSERT_EQ(container->count(), 6);
    // The page at the drop index takes the size of its image, the 4 by 3 pixels that imageFile
    // writes.
    EXPECT_EQ((*container)[1]->size(), (qic::IntegralSize{4, 3}));
    EXPECT_EQ(containerUndoName(), "Insert Pages");
}

TEST_F(PagesStripDropTest, SelectingAPageInTheStripShowsIt) {
    // Strip rows count from 0, so row 2 is Page 3. Both the host and the panel must change to it.
    panel().pagesStripDidSelect(2);
    EXPECT_EQ(host.selectedPage(), pageTitled("Page 3"));
    EXPECT_EQ(panel().page(), pageTitled("Page 3"));
    EXPECT_THAT(selectedTitles(), ElementsAre("L1"));
}

} // namespace
} // namespace corvalo::test

namespace corvalo::test {
namespace {

// The outline hands a drop it receives to the same judging and carrying out.
TEST_F(LayerTableDropTest, AFileDroppedOnTheLayersHeaderThroughTheViewIsPlacedOnTop) {
    setGroupLayerFromFileMaker([](const std::filesystem::path& file) { return titledGroup(file.stem().string()); });
    auto& view = panel().view();
    view.resize(320, 900);
    view.show();
    // The view must be laid out on screen before visualRect gives a real place to drop on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto& outline = *panel().ui().layerInspectorTable;
    // The centre of the header row is a drop on the section itself, away from the edges that mean
    // between rows.
    const QPoint at = outline.visualRect(layersSection()).center();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(imageFile("viewed.png").string()))});
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The events go to the viewport, where a Qt item view receives its drag events, and in the
    // order of a real drag: enter, move, drop.
    QApplication::sendEvent(outline.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(outline.viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(outline.viewport(), &drop);
    EXPECT_THAT(titles(model().layersSection()), ElementsAre("viewed", "L3", "L2", "L1"));
}

} // namespace
} // namespace corvalo::test

namespace corvalo::test {
namespace {

// Other programs get one TIFF file per dragged item, written when they ask for the URLs.
TEST_F(PagesStripDropTest, DraggedPagesOfferOneFilePerPage) {
    const auto drag = internalDrag({pageTitled("Page 1"), pageTitled("Page 2")});
    EXPECT_TRUE(drag.data->hasFormat("com.quorvin-it.QuorvinImageKit.PagePasteboardType"));
    // Asking for the URLs is what has the files written, so they can be opened from here on.
    const auto urls = drag.data->urls();
    ASSERT_EQ(urls.size(), 2);
    for (const QUrl& url : urls) {
        std::ifstream in(url.toLocalFile().toStdString(), std::ios::binary);
        // Starts as four null bytes. A missing or empty file leaves them unchanged and so fails
        // the comparison below.
        std::string magic(4, '\0');
        in.read(magic.data(), 4);
        // TIFF starts with II or MM for its byte order, followed by 42 in that order. The explicit
        // length 4 is needed because both marks contain a null byte, at which a plain C string
        // would end.
        EXPECT_TRUE(magic == std::string("II*\0", 4) || magic == std::string("MM\0*", 4))
            << url.toLocalFile().toStdString();
    }
    EXPECT_NE(urls[0], urls[1]);
}

} // namespace
} // namespace corvalo::test
