// Image files as layers: what each kind of file folds into, and inserting layers into a
// page's group in one undo group with the panel's rows selected.
#include "CorvaloApp/Canvas/CanvasDropTarget.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Document/DocumentReading.hpp"
#include "CorvaloApp/Document/ErrorHandling.hpp"
#include "CorvaloApp/Import/ImageFileLayers.hpp"
#include "CorvaloApp/Import/WindowCanvasDrops.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QMimeData>
#include <QUrl>

namespace corvalo::test {
namespace {

// Null when the layer isn't a group, so the tests use it both as a check and as a cast. The result
// shares ownership, which keeps a layer alive that was passed in as a temporary.
std::shared_ptr<qik::GroupLayer> asGroup(const std::shared_ptr<qik::ImageLayer>& layer) {
    return std::dynamic_pointer_cast<qik::GroupLayer>(layer);
}

class ImageFileLayersTest : public AppTest {};

TEST_F(ImageFileLayersTest, APictureBecomesOneLayerNamedAfterTheFile) {
    const auto file = folder() / "Sunset.png";
    writeFile(file, fileBytes(*makeContainer(1), imageio::kTypePNG));
    const auto layer = makeGroupLayer(file);
    ASSERT_TRUE(layer);
    EXPECT_FALSE(asGroup(layer));
    // The layer title keeps the extension, unlike the display name of a document opened from a
    // promise.
    EXPECT_EQ(layer->title(), "Sunset.png");
    EXPECT_FALSE(layer->owner()) << "detached, ready to insert";

    // A file without a known extension is read by its content.
    const auto unnamed = folder() / "picture";
    std::filesystem::copy_file(file, unnamed);
    // The copy has the same bytes under a name that says nothing about the type, so success here
    // can't come from the extension.
    EXPECT_EQ(makeGroupLayer(unnamed)->title(), "picture");
}

TEST_F(ImageFileLayersTest, ALayeredFileBecomesItsPagesGroup) {
    auto container = qik::PageContainer::make();
    {
        // The container and the page have separate undo managers, so each needs its own guard
        // while the content is built. Both guards end with this block.
        const fnd::UndoRegistrationOff off(container->undoManager());
        auto page = makePage(40, 30);
        const fnd::UndoRegistrationOff quiet(page->undoManager());
        for (int i = 0; i < 4; ++i) {
            page->rootLayer()->addLayer(qik::ContentLayer::make());
        }
        container->addPage(page);
    }
    const auto file = folder() / "Layers.psd";
    writeFile(file, fileBytes(*container, imageio::kTypePSD));
    const auto group = asGroup(makeGroupLayer(file));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->title(), "Layers.psd");
    // makePage already puts one layer in the root group; the four added in the loop make 1 + 4 =
    // 5. The count also shows that the layers weren't wrapped in a further group.
    EXPECT_EQ(group->layerCount(), 5);
}

TEST_F(ImageFileLayersTest, PagesBecomeAGroupOfTheirTitledEntries) {
    const auto file = folder() / "Pages.pdf";
    writeFile(file, fileBytes(*makeContainer(3), imageio::kTypePDF));
    // The same file is read a second time as a document, so the expected titles come from its
    // pages and aren't written into the test.
    const auto pages = readDocumentFile(file, std::string(imageio::kTypePDF));
    ASSERT_EQ(pages->count(), 3);
    const auto group = asGroup(makeGroupLayer(file));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->title(), "Pages.pdf");
    ASSERT_EQ(group->layerCount(), 3);
    for (std::int64_t i = 0; i < 3; ++i) {
        const auto& page = (*pages)[static_cast<std::size_t>(i)];
        // A page without a title is represented by its placeholder title, so no entry of the group
        // is left unnamed.
        const std::string expected = page->title().empty() ? page->placeholderTitle() : page->title();
        // The next check depends on this: a single layer in the root group is what lets the page
        // be replaced by that layer.
        ASSERT_EQ(page->rootLayer()->layerCount(), 1);
        // A page of one layer gives that layer, retitled, not a group around it.
        EXPECT_FALSE(asGroup(group->layer(i))) << i;
        EXPECT_EQ(group->layer(i)->title(), expected) << i;
    }
}

TEST_F(ImageFileLayersTest, UnreadableFilesThrowTheirErrors) {
    // A file that is missing or can't be read is reported by an exception, not by a null layer.
    // The type of the exception is left open here.
    EXPECT_ANY_THROW((void)makeGroupLayer(folder() / "Missing.png"));
    const auto text = folder() / "Notes.txt";
    writeFile(text, {'h', 'e', 'l', 'l', 'o'});
    EXPECT_ANY_THROW((void)makeGroupLayer(text));
}

// The outline as the layer panel answers it: a row per layer it was told of.
struct FakeOutline final : LayerOutline {
    // The position in this list is the row number. The pointers don't own the layers and are
    // compared by address, so the layers must outlive the outline.
    std::vector<const qik::ImageLayerOrAlphaChannel*> rows;
    std::vector<qik::GroupLayer*> collapsed;
    // Row 7 is selected from the start to tell replacing from extending: choosing rows 1 and 2
    // gives {1, 2} in the first case and {1, 2, 7} in the second.
    std::set<int> selected{7};
    // Counts the calls, so a test can show that a refused insertion never reached the selection.
    int selections = 0;
    void collapseItem(qik::GroupLayer& group) override { collapsed.push_back(&group); }
    [[nodiscard]] std::optional<int> rowForItem(const qik::ImageLayerOrAlphaChannel& item) const override {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i] == &item) {
                return static_cast<int>(i);
            }
        }
        return std::nullopt;
    }
    void selectRowIndexes(const std::set<int>& chosen, bool byExtendingSelection) override {
        ++selections;
        selected = byExtendingSelection ? selected : std::set<int>{};
        selected.insert(chosen.begin(), chosen.end());
    }
};

TEST_F(ImageFileLayersTest, InsertingPutsTheLayersInOrderInOneUndoGroup) {
    auto page = makePage(20, 20);
    auto& root = *page->rootLayer();
    {
        // These two layers are set up without undo, so the later undo() has just the insertion to
        // take back.
        const fnd::UndoRegistrationOff quiet(page->undoManager());
        root.addLayer(qik::ContentLayer::make());
        root.addLayer(qik::ContentLayer::make());
    }
    ASSERT_EQ(root.layerCount(), 3);
    const auto below = root.layer(0);
    const auto pixels = qik::ContentLayer::make();
    const auto group = qik::GroupLayer::make();
    FakeOutline outline;
    // The row order differs from the layer order on purpose. The new layers get indexes 0 and 1 in
    // the group but sit in rows 1 and 2, so the expected selection can only come from asking the
    // outline.
    outline.rows = {below.get(), pixels.get(), group.get()};

    insertGroupLayers(page.get(), {pixels, group}, root, 0, outline);
    ASSERT_EQ(root.layerCount(), 5);
    EXPECT_EQ(root.layer(0), pixels);
    EXPECT_EQ(root.layer(1), group);
    // The layer that was at index 0 moves up by the two inserted before it.
    EXPECT_EQ(root.layer(2), below);
    // The inserted group is collapsed; the content layer has nothing to collapse and isn't passed
    // on.
    EXPECT_EQ(outline.collapsed, (std::vector<qik::GroupLayer*>{group.get()}));
    EXPECT_EQ(outline.selected, (std::set<int>{1, 2})) << "the inserted rows replace the selection";

    // A run loop cycle passes before undo(), so the changes of the insertion are a finished group
    // by then.
    page->undoManager()->runLoopCycle();
    page->undoManager()->undo();
    EXPECT_EQ(root.layerCount(), 3) << "one undo takes both out";
    EXPECT_EQ(root.layer(0), below);
}

TEST_F(ImageFileLayersTest, BadArgumentsAreRefusedBeforeAnyChange) {
    auto page = makePage(20, 20);
    auto& root = *page->rootLayer();
    {
        const fnd::UndoRegistrationOff quiet(page->undoManager());
        root.addLayer(qik::ContentLayer::make());
        root.addLayer(qik::ContentLayer::make());
    }
    FakeOutline outline;
    // The same two layers serve the refused calls and the final insertion, so a refusal must leave
    // them detached.
    const std::vector<std::shared_ptr<qik::ImageLayer>> two{qik::ContentLayer::make(), qik::ContentLayer::make()};
    struct Case {
        qik::Page* page;
        std::vector<std::shared_ptr<qik::ImageLayer>> layers;
        std::int64_t index;
    };
    // With three layers in the group, the places to insert are 0 to 3. The indexes 4 and -1 lie
    // just outside; the other two cases have a valid index but no layers or no page.
    for (const Case& c :
         {Case{page.get(), two, 4}, Case{page.get(), two, -1}, Case{page.get(), {}, 0}, Case{nullptr, two, 0}}) {
        try {
            insertGroupLayers(c.page, c.layers, root, c.index, outline);
            // Reached only when nothing was thrown. Another type of exception isn't caught here
            // and fails the test too.
            ADD_FAILURE() << "accepted index " << c.index;
        } catch (const DocumentError& error) {
            EXPECT_EQ(error.code, ErrorConstants::internalInconsistency);
        }
        EXPECT_EQ(root.layerCount(), 3);
    }
    EXPECT_EQ(outline.selections, 0);
    // The setup was kept out of undo, so a single registered change from a refused call would show
    // here.
    EXPECT_FALSE(page->undoManager()->canUndo());
    // The end of the group is a place to insert.
    insertGroupLayers(page.get(), two, root, 3, outline);
    // Index 3 equals the layer count before the call, so the layers are appended and land at 3 and
    // 4.
    EXPECT_EQ(root.layer(3), two[0]);
    EXPECT_EQ(root.layer(4), two[1]);
}

TEST_F(ImageFileLayersTest, InsertingIntoAWindowSelectsTheNewLayers) {
    const auto document = controller().newDocument();
    ASSERT_TRUE(document);
    auto& window = *document->windowControllers().front();
    const auto page = window.selectedPage();
    ASSERT_TRUE(page);
    const auto file = folder() / "Stamp.png";
    writeFile(file, fileBytes(*makeContainer(1), imageio::kTypePNG));
    const auto layer = makeGroupLayer(file);
    // This overload takes the window in place of a page and an outline. Passing the layer count as
    // the index puts the layer at the top of the group.
    insertGroupLayers(window, {layer}, *page->rootLayer(), page->rootLayer()->layerCount());
    EXPECT_EQ(page->rootLayer()->topLayer(), layer);
    const auto selected = window.layerTableController().selectedItems();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front(), layer);
}

TEST_F(ImageFileLayersTest, AFileDroppedOnAWindowsCanvasBecomesALayerOfItsPage) {
    // The maker is static and so shared by every window in the process. It is set just around
    // newDocument(), which is when the window gets its delegate, and cleared before the first
    // assertion, so a failure can't leave it set for later tests.
    ImageDocumentWindowController::canvasDropDelegateMaker = &makeCanvasDropDelegate;
    const auto document = controller().newDocument();
    ImageDocumentWindowController::canvasDropDelegateMaker = {};
    ASSERT_TRUE(document);
    auto& window = *document->windowControllers().front();
    const auto page = window.selectedPage();
    ASSERT_TRUE(page);
    const auto before = page->rootLayer()->layerCount();
    const auto file = folder() / "Stamp.png";
    writeFile(file, fileBytes(*makeContainer(1), imageio::kTypePNG));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});

    auto& target = window.canvasView().dropTarget();
    EXPECT_TRUE(target.dragEntered(data, nullptr));
    EXPECT_TRUE(target.performDrop(data, nullptr));
    // There is no wait here: the layer is in the page when performDrop returns, unlike a drop on
    // the file view, which opens its files later.
    ASSERT_EQ(page->rootLayer()->layerCount(), before + 1);
    EXPECT_EQ(page->rootLayer()->topLayer()->title(), "Stamp.png");
    // The insertion from a drop carries its own undo name, so the user can see what would be
    // undone.
    EXPECT_EQ(page->undoManager()->undoActionName(), "Place File");
}

} // namespace
} // namespace corvalo::test
