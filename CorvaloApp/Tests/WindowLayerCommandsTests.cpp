// The document window's layer, mask and clipboard commands, as the layer panel's rows and
// menus, the Edit and Layer menus and the framework's panels reach them through a real
// window.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/MaskCommands.hpp"
#include "CorvaloApp/LayerPanel/LabelPicker.hpp"
#include "CorvaloApp/LayerPanel/LayerTableImageLayerCellView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableModel.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableThumbnailView.hpp"
#include "CorvaloApp/LayerPanel/OpacityMenuItem.hpp"
#include "CorvaloApp/LayerPanel/PagesCollectionView.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ColorLookupConversionDialog.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowValidation.hpp"
#include "Platform/foundation/Log.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/FillCanvasTools/FillCanvasPropertiesToolGroup.hpp"
#include "QuorvinImageKit/FilterTools/AdjustmentLayerToolGroup.hpp"
#include "QuorvinImageKit/Import/DocumentWriting.hpp"
#include "QuorvinImageKit/Import/PageContainerReading.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Tools/WindowActions.hpp"
#include "QuorvinToolKit/UI/Progress/ProgressDialog.hpp"

#include <gmock/gmock.h>

#include <filesystem>

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;

// Drives a real document window through its layer, mask and clipboard commands, then checks the
// page's model, the selection, the undo step's name and the errors presented. A test starts from
// root layers L1, L2, L3 and the group G, bottom to top, with C inside G, arranges state through
// quietly so no undo step is left, and sets the selection. It then acts through perform, a menu
// item, a widget or a direct command call; only the first three go through validation. The beep
// handler, action performer and pasteboard are shared by the process, so SetUp and TearDown reset
// them around each test.
class WindowLayerCommandsTest : public LayeredWindowTest {
protected:
    void SetUp() override {
        LayeredWindowTest::SetUp();
        // The handler captures this fixture, so it must be taken out again in TearDown before the
        // fixture is destroyed, or a later beep would write to a dead counter.
        qik::setSystemBeepHandler([this] { ++beeps; });
        // The general pasteboard outlives a test. Without this, something copied earlier could
        // enable Paste or change the item counts checked here.
        fnd::Pasteboard::general().clearContents();
    }
    void TearDown() override {
        qik::setSystemBeepHandler({});
        // Only the align test installs a performer, but clearing it here also covers an ASSERT
        // that leaves that test early.
        qik::ui::setWindowActionPerformer({});
        fnd::Pasteboard::general().clearContents();
        // The base class goes last, so the process-wide handlers are already gone when the window
        // is taken down.
        LayeredWindowTest::TearDown();
    }
    // Runs the action as its menu item would: validated first.
    bool perform(const char* action) { return window->mainMenu().dispatcher().perform(action); }
    // Runs the undo manager's loop cycle before reading, so the name belongs to the step just
    // made. It reads the page's manager only; page duplication and pasted pages are recorded on
    // the container's manager and must be read there.
    [[nodiscard]] std::string undoName() const {
        page->undoManager()->runLoopCycle();
        return page->undoManager()->undoActionName();
    }
    // Undoes one step of the page's manager, then settles the window so that panel and selection
    // have caught up before the next check. As in undoName, the loop cycle comes first.
    void undo() const {
        page->undoManager()->runLoopCycle();
        page->undoManager()->undo();
        ui::test::settle();
    }
    // Lists the direct children of the root from bottom to top, so C never appears in it. A layer
    // without a title shows as "?", which keeps it apart from one titled with an empty string.
    [[nodiscard]] std::vector<std::string> rootTitles() const {
        std::vector<std::string> titles;
        for (const auto& layer : page->rootLayer()->layers()) {
            titles.push_back(layer->title().value_or("?"));
        }
        return titles;
    }
    // Finds the row widget the panel shows for a layer: the model gives the index, which is moved
    // to the outline column because the widget sits there. The table owns the widget, so ask again
    // after rows change, and settle first when the layer or its mask has just been added.
    [[nodiscard]] LayerTableImageLayerCellView& cell(const qik::ImageLayer& layer) const {
        auto& panel = window->layerTableController();
        const auto index = panel.model().indexOfObject(layer).siblingAtColumn(LayerTableModel::outlineColumn);
        auto* found = dynamic_cast<LayerTableImageLayerCellView*>(panel.ui().layerInspectorTable->indexWidget(index));
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // The thumbnail's menu as it shows: validated.
    static QMenu& validated(LayerTableThumbnailView& view) {
        EXPECT_NE(view.contextMenu(), nullptr);
        // Emitting the signal by hand runs the menu's validation without opening a popup, so the
        // test needs no visible menu and no event loop.
        Q_EMIT view.contextMenu()->aboutToShow();
        return *view.contextMenu();
    }
    // Items are looked up by object name, which is the action's name, so changed or translated
    // titles do not break the lookup.
    static QAction& item(QMenu& menu, const char* action) {
        auto* found = menu.findChild<QAction*>(action);
        EXPECT_NE(found, nullptr) << action;
        return *found;
    }
    // Fills the layer's pixels over the rectangle, without undo.
    void fill(qik::ContentLayer& layer, const cg::Rect& rect) {
        quietly([&] {
            // The cast is unchecked: pass only layers whose canvas is paintable, never a fill
            // layer. The image is an endless opaque red, so it is cropped to the rectangle before
            // it is written there in page coordinates.
            static_cast<qik::PaintableCanvas&>(*layer.contentCanvas())
                .setPixels(ci::Image::constant(ci::Color{1, 0, 0, 1}).cropped(rect), rect, qik::CoordinateSpace::page,
                           8);
        });
    }
    // Gives null when the menu bar has no such menu; the callers assert on it before use.
    [[nodiscard]] QMenu* layerMenu() const { return window->window()->menuBar()->findChild<QMenu*>("layerMenu"); }

    // Counts the beeps since SetUp, through the handler installed there.
    int beeps = 0;
};

// ---- The layer panel's thumbnail menu and clicks, now answered by the window

TEST_F(WindowLayerCommandsTest, TheMaskMenuSwitchesFocusesAndDeletesTheMaskAsOneStepEach) {
    const auto target = layers["L2"];
    // Added without undo, so the names read below can only come from the menu's own actions.
    quietly([&] { target->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll); });
    ui::test::settle();
    auto& thumbnail = *cell(*target).ui().maskThumbnailView;

    QMenu& menu = validated(thumbnail);
    ASSERT_TRUE(item(menu, "toggleLayerMaskTurnedOnFromContextMenu").isEnabled());
    item(menu, "toggleLayerMaskTurnedOnFromContextMenu").trigger();
    EXPECT_FALSE(target->isMaskTurnedOn());
    EXPECT_EQ(undoName(), "Disable Layer Mask");
    // The menu is the same object throughout, but its enabled and checked states are only
    // refreshed by validation, so it is validated again before each use, as it would be on each
    // opening.
    validated(thumbnail);
    item(menu, "toggleLayerMaskTurnedOnFromContextMenu").trigger();
    EXPECT_TRUE(target->isMaskTurnedOn());
    EXPECT_EQ(undoName(), "Enable Layer Mask");

    // The focus item is checked while the mask is shown alone; again, the page returns.
    validated(thumbnail);
    ASSERT_TRUE(item(menu, "toggleFocusedItemFromContextMenu").isEnabled());
    item(menu, "toggleFocusedItemFromContextMenu").trigger();
    // Focusing the mask means the window's focused item becomes the mask object itself; the second
    // trigger puts the page back in its place.
    EXPECT_EQ(window->focusedItem(), target->layerMask());
    validated(thumbnail);
    EXPECT_TRUE(item(menu, "toggleFocusedItemFromContextMenu").isChecked());
    item(menu, "toggleFocusedItemFromContextMenu").trigger();
    EXPECT_EQ(window->focusedItem(), page);

    validated(thumbnail);
    item(menu, "deleteLayerMaskFromContextMenu").trigger();
    EXPECT_FALSE(target->hasLayerMask());
    EXPECT_EQ(undoName(), "Delete Layer Mask");
    // One undo must bring the whole mask back, which shows that deleting it was a single step.
    undo();
    EXPECT_TRUE(target->hasLayerMask());
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(WindowLayerCommandsTest, TheThumbnailMenusExtractAndMergeMasks) {
    const auto target = layers["L1"];
    // A 10 by 10 opaque square leaves the rest of the layer transparent, so there is a real
    // transparency to turn into a mask.
    fill(*target, {0, 0, 10, 10});
    ui::test::settle();
    // The content thumbnail turns the pixels' transparency into a mask.
    QMenu& content = validated(*cell(*target).ui().imageView);
    ASSERT_TRUE(item(content, "extractLayerMaskFromContextMenu").isEnabled());
    item(content, "extractLayerMaskFromContextMenu").trigger();
    EXPECT_TRUE(target->hasLayerMask());
    EXPECT_EQ(undoName(), "Extract Layer Mask");
    // The mask thumbnail belongs to a mask that has only just been made, so the panel gets time to
    // update the row before the thumbnail's menu is asked for.
    ui::test::settle();

    QMenu& mask = validated(*cell(*target).ui().maskThumbnailView);
    ASSERT_TRUE(item(mask, "mergeLayerMaskFromContextMenu").isEnabled());
    item(mask, "mergeLayerMaskFromContextMenu").trigger();
    // Merging leaves the layer without a mask, unlike switching it off, where the mask stays and
    // only its state changes.
    EXPECT_FALSE(target->hasLayerMask());
    EXPECT_EQ(undoName(), "Merge Layer Mask");
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(WindowLayerCommandsTest, AnOptionClickOnTheMaskTogglesTheWindowsFocus) {
    const auto target = layers["L3"];
    quietly([&] { target->addLayerMask(qik::ImageLayer::NewLayerMaskType::hidingAll); });
    ui::test::settle();
    // The pointer is kept across both clicks, so changing the focus must not replace the row's
    // widget.
    auto* thumbnail = cell(*target).ui().maskThumbnailView;
    // Qt's Alt modifier is the Option key of the test's name. The point has to lie inside the
    // thumbnail, since the event is sent to that widget in its own coordinates.
    QTest::mouseClick(thumbnail, Qt::LeftButton, Qt::AltModifier, QPoint(10, 10));
    ui::test::settle();
    EXPECT_EQ(window->focusedItem(), target->layerMask());
    QTest::mouseClick(thumbnail, Qt::LeftButton, Qt::AltModifier, QPoint(10, 10));
    ui::test::settle();
    EXPECT_EQ(window->focusedItem(), page);
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(WindowLayerCommandsTest, FillSettingsOfAPixelLayersCanvasOnlySelectItsLayer) {
    // L1 is selected first so that the selection moving to C, a layer inside the group, is visibly
    // the command's doing.
    select({layers["L1"]});
    window->commands().showFillLayerSettings(layers["C"]->contentCanvas());
    EXPECT_EQ(window->mostSelectedItem(), layers["C"]);
    // A pixel canvas has no fill settings to show, so the tool stack must still hold nothing but
    // its base group.
    EXPECT_TRUE(window->tools().hasOnlyBaseToolGroup());
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(WindowLayerCommandsTest, AFillLayersSettingsOpenOneModalGroupThatAnotherTargetCloses) {
    select({layers["L2"]});
    ASSERT_TRUE(perform("addFillLayer"));
    const auto fill = std::dynamic_pointer_cast<qik::ContentLayer>(window->mostSelectedItem());
    ASSERT_NE(fill, nullptr);
    // Adding the fill layer already opens its settings: the stack holds the base group and the
    // settings group on top of it.
    ASSERT_EQ(window->tools().activeToolStack().size(), 2u);
    // Kept so that the repeated request below can be checked by identity and not just by the
    // stack's size, which a replaced group would leave at two as well.
    const auto settings = window->tools().activeToolStack().back();
    EXPECT_EQ(settings->name(), qik::FillCanvasPropertiesToolGroup::groupName);
    EXPECT_TRUE(window->tools().isShowingModalToolGroup());
    // While they are up, asking again pushes nothing.
    window->commands().showFillLayerSettings(fill->contentCanvas());
    ASSERT_EQ(window->tools().activeToolStack().size(), 2u);
    EXPECT_EQ(window->tools().activeToolStack().back(), settings);
    // Another layer is another target: the settings close.
    select({layers["L1"]});
    ui::test::settle();
    EXPECT_TRUE(window->tools().hasOnlyBaseToolGroup());
    EXPECT_FALSE(window->tools().isShowingModalToolGroup());

    // The Layer menu's settings item opens them again, titled for a fill.
    select({fill});
    QMenu* menu = layerMenu();
    ASSERT_NE(menu, nullptr);
    // The item's title and state depend on the selection and are set when the menu is about to
    // show, so the signal has to follow the select above.
    Q_EMIT menu->aboutToShow();
    auto* item = menu->findChild<QAction*>("showLayerSettings");
    ASSERT_TRUE(item && item->isEnabled());
    EXPECT_EQ(item->text(), "Fill Settings...");
    item->trigger();
    ASSERT_EQ(window->tools().activeToolStack().size(), 2u);
    // The group to close is passed explicitly, and it is the top of the stack. Two entries were
    // asserted just before, so this cannot be the base group.
    window->popModalToolGroup(*window->tools().activeToolStack().back());
    EXPECT_TRUE(window->tools().hasOnlyBaseToolGroup());
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(WindowLayerCommandsTest, AdjustmentSettingsOpenOneModalGroupBoundToTheLayer) {
    // Two adjustments with settings: an invert's settings cannot be opened.
    select({layers["L1"]});
    // Each call selects the layer it adds, which is how the test gets hold of it and why the
    // second is added above the first.
    ASSERT_TRUE(perform("addPosterizeLayer"));
    const auto first = std::dynamic_pointer_cast<qik::AdjustmentLayer>(window->mostSelectedItem());
    ASSERT_TRUE(perform("addPosterizeLayer"));
    const auto second = std::dynamic_pointer_cast<qik::AdjustmentLayer>(window->mostSelectedItem());
    ASSERT_TRUE(first && second);

    window->commands().showAdjustmentLayerSettings(first);
    EXPECT_EQ(window->mostSelectedItem(), first);
    ASSERT_EQ(window->tools().activeToolStack().size(), 2u);
    // This local name hides the fixture's group layer for the rest of the test.
    const auto group = window->tools().activeToolStack().back();
    EXPECT_EQ(group->name(), qik::AdjustmentLayerToolGroup::groupName);
    EXPECT_TRUE(window->tools().isShowingModalToolGroup());
    // Another layer's settings: selecting it ends the first edit (a target change), so its
    // own group takes the place; never two settings groups on the stack.
    window->commands().showAdjustmentLayerSettings(second);
    EXPECT_EQ(window->mostSelectedItem(), second);
    ASSERT_EQ(window->tools().activeToolStack().size(), 2u);
    const auto replacing = window->tools().activeToolStack().back();
    // Both groups carry the same name, so only comparing the objects shows that the first group
    // was replaced and not reused for the second layer.
    EXPECT_NE(replacing, group);
    EXPECT_EQ(replacing->name(), qik::AdjustmentLayerToolGroup::groupName);

    window->popModalToolGroup(*replacing);
    EXPECT_TRUE(window->tools().hasOnlyBaseToolGroup());
    EXPECT_FALSE(window->tools().isShowingModalToolGroup());
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(WindowLayerCommandsTest, ThePagesStripsItemsDuplicateAndDeleteTheirPage) {
    const auto container = window->selection().pageContainer();
    auto* strip = window->window()->findChild<PagesCollectionView*>();
    ASSERT_NE(strip, nullptr);
    auto menu = strip->makePageMenu(0);
    ASSERT_NE(menu, nullptr);
    auto* remove = menu->findChild<QAction*>("deletePage");
    ASSERT_TRUE(remove);
    EXPECT_FALSE(remove->isEnabled()) << "the only page";
    // A row outside the strip has no page and so no menu, instead of a menu with everything
    // disabled.
    EXPECT_EQ(strip->makePageMenu(5), nullptr);

    menu->findChild<QAction*>("duplicatePage")->trigger();
    ASSERT_EQ(container->pages().size(), 2u);
    // The copy goes directly after its original and becomes the selected page: index 0 is the old
    // page, index 1 the new one.
    EXPECT_EQ(window->selectedPage(), container->pages()[1]);
    // Page changes are recorded on the container's undo manager, so the fixture's undoName, which
    // asks the page's, would not see this step.
    EXPECT_EQ(container->undoManager()->undoActionName(), "Duplicate Page");

    ui::test::settle();
    // The strip is looked up again after the page count changed, so the test does not depend on
    // the same widget surviving the update.
    strip = window->window()->findChild<PagesCollectionView*>();
    ASSERT_NE(strip, nullptr);
    menu = strip->makePageMenu(1);
    remove = menu->findChild<QAction*>("deletePage");
    ASSERT_TRUE(remove && remove->isEnabled());
    remove->trigger();
    // It asks first: deleting a page cannot be undone.
    auto* alert = window->window()->findChild<QMessageBox*>("deletePageAlert");
    ASSERT_NE(alert, nullptr);
    // While the question is open nothing has been deleted yet; both pages are still there.
    EXPECT_EQ(container->pages().size(), 2u);
    for (auto* button : alert->buttons()) {
        // The button is chosen by its role, so the test does not depend on the alert's wording or
        // button order.
        if (alert->buttonRole(button) == QMessageBox::DestructiveRole) {
            button->click();
        }
    }
    EXPECT_EQ(container->pages().size(), 1u);
    // The deleted page was the selected one, so the selection has to fall back to the page that
    // remains.
    EXPECT_EQ(window->selectedPage(), page);
    EXPECT_THAT(presentedErrors, ElementsAre());
}

// ---- The Edit menu on layers and masks

TEST_F(WindowLayerCommandsTest, CutAndPasteMoveALayerAboveTheSelectedOne) {
    select({layers["L2"]});
    ASSERT_TRUE(perform("cut"));
    EXPECT_THAT(rootTitles(), ElementsAre("L1", "L3", "G"));
    EXPECT_EQ(undoName(), "Cut Layer \"L2\"");

    select({layers["L3"]});
    ASSERT_TRUE(perform("paste"));
    // L3 stands at index 1 after the cut, so the layer pasted above it arrives at index 2, one
    // place higher than it came from relative to L3.
    EXPECT_THAT(rootTitles(), ElementsAre("L1", "L3", "L2", "G"));
    EXPECT_EQ(undoName(), "Paste Layer");
    // The pasted layer is the selection.
    const auto pasted = page->rootLayer()->layers()[2];
    EXPECT_EQ(window->mostSelectedItem(), pasted);
    // Only the paste is taken back. L2 stays missing because the cut was a step of its own.
    undo();
    EXPECT_THAT(rootTitles(), ElementsAre("L1", "L3", "G"));
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(WindowLayerCommandsTest, CuttingEveryContentLayerDoesNothing) {
    select({layers["L1"]});
    ASSERT_TRUE(perform("copy"));
    // The copy puts something on the pasteboard first, so that a cut which wrongly cleared or
    // rewrote it could show up as a change of its types.
    const auto before = fnd::Pasteboard::general().types();
    // No content layer would be left: the command is off, and its body refuses too.
    select({layers["L1"], layers["L2"], layers["L3"], group});
    EXPECT_FALSE(window->validateAction("cut", nullptr).value());
    // Called directly, past validation, to reach the refusal inside the command itself.
    window->commands().cutItems(window->selectedItems(false));
    EXPECT_THAT(rootTitles(), ElementsAre("L1", "L2", "L3", "G"));
    EXPECT_EQ(fnd::Pasteboard::general().types(), before);
}

TEST_F(WindowLayerCommandsTest, DuplicateKeepsTheOrderAboveTheLowestLayerAndDeleteRemoves) {
    // The selection is given top row first, the reverse of the layers' order, so the result shows
    // that the copies follow the stack and not the order of selection.
    select({layers["L3"], layers["L1"]});
    ASSERT_TRUE(perform("duplicate"));
    const auto& root = page->rootLayer()->layers();
    // Four root layers and two copies. From the bottom: L1, its copy, the copy of L3, then the
    // original L2, L3 and G.
    ASSERT_EQ(root.size(), 6U);
    // The copies stand as their originals did, directly above the lowest one.
    EXPECT_EQ(root[0], layers["L1"]);
    EXPECT_EQ(root[1]->title(), layers["L1"]->title());
    EXPECT_EQ(root[2]->title(), layers["L3"]->title());
    EXPECT_EQ(root[3], layers["L2"]);
    EXPECT_EQ(undoName(), "Duplicate Layers");
    // The selection still counts two items after the command, not four.
    EXPECT_EQ(window->selectedItems(false).size(), 2U);
    // Both copies go with one undo, since the command names and records them as a single step.
    undo();
    EXPECT_THAT(rootTitles(), ElementsAre("L1", "L2", "L3", "G"));

    select({layers["L3"]});
    ASSERT_TRUE(perform("delete"));
    EXPECT_THAT(rootTitles(), ElementsAre("L1", "L2", "G"));
    EXPECT_EQ(undoName(), "Delete Layer \"L3\"");
}

TEST_F(WindowLayerCommandsTest, SavedMasksAreCutPastedAndDuplicatedAndTheSelectionStays) {
    const auto first = titledMask("S1");
    const auto second = titledMask("S2");
    // Saved masks are added with their position, S1 at 0 and S2 at 1, and without undo, so each
    // name checked below belongs to a command.
    quietly([&] {
        page->addSavedSelectionMask(first, 0);
        page->addSavedSelectionMask(second, 1);
    });
    ui::test::settle();
    select({first});
    ASSERT_TRUE(perform("duplicate"));
    ASSERT_EQ(page->savedSelectionMasksCount(), 3);
    EXPECT_EQ(undoName(), "Duplicate Selection Mask");

    // Three masks after duplicating S1; cutting S2 leaves two, S1 and its copy, and pasting brings
    // the count back to three.
    select({second});
    ASSERT_TRUE(perform("cut"));
    EXPECT_EQ(page->savedSelectionMasksCount(), 2);
    EXPECT_EQ(undoName(), "Cut Selection Mask");
    // Pasted after the selected saved mask.
    select({first});
    ASSERT_TRUE(window->validateAction("paste", nullptr).value());
    ASSERT_TRUE(perform("paste"));
    ASSERT_EQ(page->savedSelectionMasksCount(), 3);
    // Looked up by the object and not by title, because the duplicate made above is another mask
    // that came from S1.
    const auto index = page->indexOfSavedSelectionMask(*first);
    ASSERT_TRUE(index);
    // The index is signed, hence the cast. With S1 at index 0 the pasted S2 must be at 1, so it
    // also has to come before anything that followed S1 until then.
    EXPECT_EQ(page->savedSelectionMasks()[static_cast<std::size_t>(*index) + 1]->title(), "S2");
    EXPECT_EQ(undoName(), "Paste Selection Mask");

    // The page's own selection is neither cut nor deleted.
    select({page->selectionMask()});
    EXPECT_FALSE(window->validateAction("delete", nullptr).value());
    // Again past validation: the command itself must leave the page's own selection alone, and the
    // number of saved masks shows that no other mask was taken instead.
    window->commands().cutItems({page->selectionMask()});
    EXPECT_EQ(page->savedSelectionMasksCount(), 3);
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(WindowLayerCommandsTest, EverySelectedObjectGoesOnThePasteboardAndPastesBackInOrderAsOneStep) {
    const auto saved = titledMask("S1");
    quietly([&] { page->addSavedSelectionMask(saved, 0); });
    ui::test::settle();
    // Two layers and a saved mask: three objects, lowest row first.
    select({layers["L3"], layers["L1"], saved});
    ASSERT_TRUE(perform("copy"));
    // Each object gets a pasteboard item of its own. That is what lets the paste below pick out
    // the layers and leave the mask.
    EXPECT_EQ(fnd::pasteboardItems(fnd::Pasteboard::general()).size(), 3U);
    // With a layer selected only the layers come back, above it, in their order.
    select({layers["L2"]});
    ASSERT_TRUE(perform("paste"));
    // L2 is at index 1, so the two copies fill indices 2 and 3 in stack order, L1 before L3, and
    // the original L3 moves up to 4.
    EXPECT_THAT(rootTitles(), ElementsAre("L1", "L2", "L1", "L3", "L3", "G"));
    EXPECT_EQ(undoName(), "Paste Layers");
    EXPECT_EQ(window->selectedItems(false).size(), 2U);
    // The copied mask is not added as well: the kind of the selected item decides which of the
    // objects are taken.
    EXPECT_EQ(page->savedSelectionMasksCount(), 1);
    undo();
    EXPECT_THAT(rootTitles(), ElementsAre("L1", "L2", "L3", "G"));

    // Cutting two layers keeps both.
    select({layers["L3"], layers["L1"]});
    ASSERT_TRUE(perform("cut"));
    EXPECT_THAT(rootTitles(), ElementsAre("L2", "G"));
    EXPECT_EQ(undoName(), "Cut Layers");
    // G is now the top row. Pasting puts the layers above it as its siblings and not inside it.
    select({group});
    ASSERT_TRUE(perform("paste"));
    EXPECT_THAT(rootTitles(), ElementsAre("L2", "G", "L1", "L3"));
    // The paste is undone while the cut stays, so the expected rows are the two that the cut left.
    undo();
    EXPECT_THAT(rootTitles(), ElementsAre("L2", "G"));
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(WindowLayerCommandsTest, SeveralMasksPasteAfterTheSelectedOneOrBecomeTheSelectionWhenOne) {
    const auto first = titledMask("S1");
    const auto second = titledMask("S2");
    const auto third = titledMask("S3");
    quietly([&] {
        page->addSavedSelectionMask(first, 0);
        page->addSavedSelectionMask(second, 1);
        page->addSavedSelectionMask(third, 2);
    });
    ui::test::settle();
    // A layer copied with them stays behind.
    select({third, second, layers["L2"]});
    ASSERT_TRUE(perform("copy"));
    select({first});
    ASSERT_TRUE(perform("paste"));
    std::vector<std::string> titles;
    for (const auto& mask : page->savedSelectionMasks()) {
        titles.push_back(mask->title().value_or(""));
    }
    // S1 is followed by the pasted S2 and S3, and the original pair moves behind them: three saved
    // masks become five.
    EXPECT_THAT(titles, ElementsAre("S1", "S2", "S3", "S2", "S3"));
    EXPECT_EQ(undoName(), "Paste Selection Masks");
    undo();
    EXPECT_EQ(page->savedSelectionMasksCount(), 3);

    // Two pasted on the page's selection go to the end of the saved ones.
    select({page->selectionMask()});
    // The pasteboard still holds the earlier copy, as neither pasting nor undoing empties it.
    // Three saved masks and the two copies make five again.
    ASSERT_TRUE(perform("paste"));
    EXPECT_EQ(page->savedSelectionMasksCount(), 5);
    undo();
    EXPECT_EQ(page->savedSelectionMasksCount(), 3);
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(WindowLayerCommandsTest, AnImageOfAnotherProgramPastesAsADocumentsLayersOrPages) {
    // A plain PNG carries none of the program's own pasteboard types, so the paste has to read it
    // as a picture. The sides differ, 6 by 4, so that a page made from it can be told by its
    // width.
    QImage picture(6, 4, QImage::Format_ARGB32);
    picture.fill(QColor(0, 128, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    auto& pasteboard = fnd::Pasteboard::general();
    pasteboard.setData(fnd::pasteboardType::png, {png.begin(), png.end()});

    select({layers["L3"]});
    ASSERT_TRUE(window->validateAction("paste", nullptr).value());
    ASSERT_TRUE(perform("paste"));
    // Four root layers and the new one. L3 is at index 2, so the picture must be at 3, below the
    // group.
    ASSERT_EQ(page->rootLayer()->layerCount(), 5);
    const auto pasted = std::dynamic_pointer_cast<qik::ContentLayer>(page->rootLayer()->layers()[3]);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(window->mostSelectedItem(), pasted);
    EXPECT_EQ(undoName(), "Paste Layer");

    // With the pages entry most selected it becomes a page after the selected one.
    const auto container = window->selection().pageContainer();
    // The pages entry is no layer or mask object, so it is chosen by its identifier instead of
    // through select.
    window->selection().setMostSelectedItemID(std::string(WindowSelection::pagesItemID));
    ASSERT_TRUE(window->validateAction("paste", nullptr).value());
    ASSERT_TRUE(perform("paste"));
    ASSERT_EQ(container->pages().size(), 2U);
    const auto added = container->pages()[1];
    EXPECT_EQ(window->selectedPage(), added);
    // The page takes its size from the picture and not from the page that was selected before.
    EXPECT_EQ(added->size().width, 6);
    EXPECT_FALSE(added->isLossilyImported());
    EXPECT_EQ(container->undoManager()->undoActionName(), "Paste Page");
    // Adding a page is the container's step, so it must be undone on the container's manager; the
    // fixture's undo would work on the page.
    container->undoManager()->undo();
    EXPECT_EQ(container->pages().size(), 1U);
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(WindowLayerCommandsTest, PasteIsOnlyEnabledForWhatTheSelectedItemTakes) {
    const auto saved = titledMask("S1");
    quietly([&] { page->addSavedSelectionMask(saved, 0); });
    ui::test::settle();
    // Asks for the command's state only, without running it, so the pasteboard and the layers stay
    // as they are between the checks.
    const auto paste = [&] { return window->validateAction("paste", nullptr).value(); };
    auto& pasteboard = fnd::Pasteboard::general();
    const std::string words = "words";
    pasteboard.setData(fnd::pasteboardType::string, {words.begin(), words.end()});
    // Text is nothing for a layer or a mask.
    select({layers["L1"]});
    EXPECT_FALSE(paste());
    select({saved});
    EXPECT_FALSE(paste());
    // A copied layer pastes as a layer, and its picture as a mask.
    fill(*layers["L1"], {0, 0, 4, 4});
    select({layers["L1"]});
    ASSERT_TRUE(perform("copy"));
    EXPECT_TRUE(paste());
    select({saved});
    EXPECT_TRUE(paste());
    // Nothing most selected: off, and the body beeps.
    window->selectItems({}, false);
    // The most selected item is kept apart from the selected items, so both are cleared before
    // nothing at all is selected.
    window->selection().setMostSelectedItem(nullptr);
    EXPECT_FALSE(paste());
    // This call reaches the body although validation has just said no. The single beep also shows
    // that the validations above were silent.
    window->performAction("paste");
    EXPECT_EQ(beeps, 1);
}

// ---- Mask and clipping bodies

TEST_F(WindowLayerCommandsTest, MaskSwitchesAndClippingFollowTheirCountRules) {
    quietly([&] {
        layers["L2"]->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll);
        layers["L3"]->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll);
        layers["L3"]->setMaskTurnedOn(false);
    });
    // One on, one off: the one on goes off; then both come on.
    toggleLayerMasksEnabled(window->commands(), {layers["L3"], layers["L2"], layers["L1"]});
    EXPECT_FALSE(layers["L2"]->isMaskTurnedOn());
    EXPECT_FALSE(layers["L3"]->isMaskTurnedOn());
    EXPECT_EQ(undoName(), "Disable Layer Mask");
    // With both masks off the command switches on, and two layers change, so the name becomes
    // plural.
    toggleLayerMasksEnabled(window->commands(), {layers["L3"], layers["L2"]});
    EXPECT_TRUE(layers["L2"]->isMaskTurnedOn());
    EXPECT_TRUE(layers["L3"]->isMaskTurnedOn());
    EXPECT_EQ(undoName(), "Enable Layer Masks");

    // The bottom layer clips to nothing: only the others change, and back.
    ASSERT_FALSE(layers["L1"]->canBeClipped());
    toggleClipping(window->commands(), {layers["L2"], layers["L1"]});
    EXPECT_TRUE(layers["L2"]->isClipped());
    EXPECT_FALSE(layers["L1"]->isClipped());
    toggleClipping(window->commands(), {layers["L2"], layers["L1"]});
    EXPECT_FALSE(layers["L2"]->isClipped());

    // Adding skips the masked layers; the Layer menu's item runs on a later turn.
    select({layers["L1"], layers["L2"]});
    ASSERT_TRUE(perform("addLayerMaskHidingAll"));
    // Must still be false right after perform, since the item only queues the work; the wait that
    // follows lets the later turn run.
    EXPECT_FALSE(layers["L1"]->hasLayerMask());
    ASSERT_TRUE(waitUntil([&] { return layers["L1"]->hasLayerMask(); }));
    // Two layers were selected, but L2 already had a mask. The singular name shows that only L1
    // was changed.
    EXPECT_EQ(undoName(), "Add Layer Mask");
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(WindowLayerCommandsTest, CommandsWithoutAPageReportTheInconsistency) {
    // This layer belongs to no page, and the selected page is taken away as well, so the commands
    // find no page to work on.
    auto orphan = qik::ContentLayer::make();
    window->selection().setSelectedPage(nullptr);
    toggleClipping(window->commands(), {orphan});
    toggleLayerMasksEnabled(window->commands(), {orphan});
    // The two ways of failing differ: each toggle presents one error and returns, while the calls
    // below throw and leave the report to their caller.
    EXPECT_EQ(presentedErrors.size(), 2U);
    EXPECT_ANY_THROW(window->commands().addLayerMasks({orphan}, qik::ImageLayer::NewLayerMaskType::revealingAll));
    EXPECT_ANY_THROW(window->selection().insertGroupLayers({orphan}, group, 0));
}

// ---- The Layer menu

TEST_F(WindowLayerCommandsTest, TheLayerMenuSetsOpacityAndBlendModeOfTheSelectedLayers) {
    QMenu* menu = layerMenu();
    ASSERT_NE(menu, nullptr);
    quietly([&] {
        layers["L1"]->setOpacity(0.4);
        layers["L2"]->setOpacity(0.7);
    });
    select({layers["L1"], layers["L2"]});
    Q_EMIT menu->aboutToShow();
    auto* opacity = dynamic_cast<OpacityMenuAction*>(window->layerMenu().opacityMenuItem());
    ASSERT_NE(opacity, nullptr);
    EXPECT_TRUE(opacity->isEnabled());
    // The layers disagree, and the item shows 0.7. That is L2's value, both the upper layer's and
    // the larger of the two.
    EXPECT_DOUBLE_EQ(opacity->item().opacity(), 0.7);
    // The slider counts in percent, so 50 becomes an opacity of 0.5, written to both selected
    // layers whatever they had before.
    opacity->item().slider().setValue(50);
    EXPECT_DOUBLE_EQ(layers["L1"]->opacity(), 0.5);
    EXPECT_DOUBLE_EQ(layers["L2"]->opacity(), 0.5);

    QMenu* modes = menu->findChild<QMenu*>("blendModeMenu");
    ASSERT_NE(modes, nullptr);
    Q_EMIT modes->aboutToShow();
    QAction* multiply = nullptr;
    for (QAction* each : modes->actions()) {
        // Each item carries its blend mode's raw value as data, so the mode is found without
        // relying on its title or place in the menu.
        if (each->data().toLongLong() == static_cast<qlonglong>(qic::BlendMode::multiply)) {
            multiply = each;
        }
        // Pass-through is a group's alone.
        if (each->data().toLongLong() == static_cast<qlonglong>(qic::BlendMode::passThrough)) {
            EXPECT_FALSE(each->isVisible());
        }
    }
    // Checked after the loop, because a missing mode would only leave the pointer null.
    ASSERT_NE(multiply, nullptr);
    multiply->trigger();
    EXPECT_EQ(layers["L1"]->blendMode(), qic::BlendMode::multiply);
    EXPECT_EQ(layers["L2"]->blendMode(), qic::BlendMode::multiply);
    EXPECT_EQ(layers["L3"]->blendMode(), qic::BlendMode::normal);
    undo();
    EXPECT_EQ(layers["L1"]->blendMode(), qic::BlendMode::normal);
}

TEST_F(WindowLayerCommandsTest, TheLayerMenusLabelPickerLabelsTheSelectedLayersAsOneStep) {
    QMenu* menu = layerMenu();
    ASSERT_NE(menu, nullptr);
    auto* labels = dynamic_cast<LabelPickerAction*>(window->layerMenu().colorLabelMenuItem());
    ASSERT_NE(labels, nullptr);
    // After the locks.
    const auto rows = menu->actions();
    const auto at = rows.indexOf(labels);
    // The index would be -1 if the picker were not in the menu, and 0 would leave no row before it
    // to compare.
    ASSERT_GT(at, 0);
    EXPECT_EQ(rows[at - 1]->objectName(), "toggleLockPosition");
    quietly([&] {
        // Red, blue and, on the group, no label at all: three different values, so the picker has
        // no common label to show.
        layers["L1"]->setColorLabel(qik::ColorLabel::red);
        layers["L2"]->setColorLabel(qik::ColorLabel::blue);
    });
    // Selected rows only: the group's child keeps its label.
    select({layers["L1"], layers["L2"], group});
    // Called only for the loop cycle it runs; the name is not needed here.
    static_cast<void>(undoName());
    // Shown for real, unlike in most tests here, because the picker has to be laid out and visible
    // to take a mouse click.
    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    // A guarded pointer: it turns null when the picker is destroyed, which is checked after the
    // next opening.
    QPointer<LabelPicker> picker = labels->picker(*menu);
    ASSERT_NE(picker.data(), nullptr);
    EXPECT_TRUE(labels->isEnabled());
    // Mixed labels: none shown as chosen.
    EXPECT_EQ(picker->selectedLabelIndex(), -1);
    // Entry 4 is the green label, the same index the new picker reports further down once all
    // three layers share it.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->labels()[4].rect.center());
    // Validation at the trigger writes the old common label (mixed) into the tag: the chosen
    // label must still be the one applied.
    ASSERT_TRUE(QTest::qWaitFor([&] { return layers["L1"]->colorLabel() == qik::ColorLabel::green; }, 2000));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(layers["L2"]->colorLabel(), qik::ColorLabel::green);
    EXPECT_EQ(group->colorLabel(), qik::ColorLabel::green);
    // Labelling the group does not reach into it, so C inside it stays without a label.
    EXPECT_EQ(layers["C"]->colorLabel(), qik::ColorLabel::none);
    EXPECT_EQ(layers["L3"]->colorLabel(), qik::ColorLabel::none);
    EXPECT_EQ(undoName(), "Change Color Label");

    // The next opening makes a new picker that shows the common label.
    Q_EMIT menu->aboutToShow();
    // The old picker is deleted later and not at once, so the pending deletions are carried out
    // here before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(picker.data(), nullptr);
    ASSERT_NE(labels->picker(*menu), nullptr);
    EXPECT_EQ(labels->picker(*menu)->selectedLabelIndex(), 4);

    // One undo gives each layer its own former label back, although the command set the same one
    // on all of them.
    undo();
    EXPECT_EQ(layers["L1"]->colorLabel(), qik::ColorLabel::red);
    EXPECT_EQ(layers["L2"]->colorLabel(), qik::ColorLabel::blue);
    EXPECT_EQ(group->colorLabel(), qik::ColorLabel::none);

    // Without a selected layer the picker is inert.
    select({page->selectionMask()});
    Q_EMIT menu->aboutToShow();
    EXPECT_FALSE(labels->isEnabled());
    // The command's row is taken from the registry and run with a made-up item, which lets the
    // test pass tags that no click on the picker would send.
    const auto* labelRow = findCommand("setLayerColorLabel");
    ASSERT_NE(labelRow, nullptr);
    select({layers["L1"]});
    // -1 is what the picker reports for mixed labels. Neither this tag nor 8 may change the layer,
    // which stays red.
    for (const qlonglong tag : {-1LL, 8LL}) {
        window->validation().performCommand(*labelRow, CommandItem{.isMenuItem = true, .tag = tag});
    }
    EXPECT_EQ(layers["L1"]->colorLabel(), qik::ColorLabel::red);
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(WindowLayerCommandsTest, TheLayerMenuRunsItsItemsOnTheSelection) {
    QMenu* menu = layerMenu();
    ASSERT_NE(menu, nullptr);
    select({layers["L2"]});
    Q_EMIT menu->aboutToShow();
    auto* duplicate = menu->findChild<QAction*>("duplicateSelectedLayers");
    ASSERT_NE(duplicate, nullptr);
    // With one layer selected the item's title names it, and the undo step carries the same words.
    EXPECT_EQ(duplicate->text(), "Duplicate Layer \"L2\"");
    duplicate->trigger();
    EXPECT_EQ(page->rootLayer()->layerCount(), 5);
    EXPECT_EQ(undoName(), "Duplicate Layer \"L2\"");

    QMenu* arrange = menu->findChild<QMenu*>("arrangeMenu");
    ASSERT_NE(arrange, nullptr);
    select({layers["L1"]});
    // The submenu validates when it is itself about to show, so showing the Layer menu earlier is
    // not enough for the new selection.
    Q_EMIT arrange->aboutToShow();
    auto* front = arrange->findChild<QAction*>("bringToFront");
    ASSERT_TRUE(front && front->isEnabled());
    front->trigger();
    // The top of the stack is the end of the list, above the group too.
    EXPECT_EQ(page->rootLayer()->layers().back(), layers["L1"]);

    // The selection changed since the menu was last validated, so it is validated again before its
    // item is used.
    select({layers["L3"]});
    Q_EMIT menu->aboutToShow();
    auto* hide = menu->findChild<QAction*>("toggleLayerTurnedOn");
    ASSERT_NE(hide, nullptr);
    hide->trigger();
    EXPECT_FALSE(layers["L3"]->isTurnedOn());
    EXPECT_THAT(presentedErrors, ElementsAre());
}

TEST_F(WindowLayerCommandsTest, TheMovePanelsAlignButtonsRunTheWindowsCommands) {
    // Routes the tool panels' actions to the window through a process-wide performer, which
    // TearDown takes out again.
    installWindowActionPerformer();
    // The squares start at x 10 and x 30. The leftmost edge of the two is the target, so L1 stays
    // and L2 moves 20 to the left.
    fill(*layers["L1"], {10, 10, 5, 5});
    fill(*layers["L2"], {30, 20, 5, 5});
    select({layers["L2"], layers["L1"]});
    // Panels send the action with a trailing colon, unlike the plain names that perform takes.
    EXPECT_TRUE(qik::ui::performWindowAction(window->window(), "alignLeftEdges:"));
    EXPECT_EQ(layers["L1"]->contentExtent().minX(), 10);
    EXPECT_EQ(layers["L2"]->contentExtent().minX(), 10);
    EXPECT_EQ(undoName(), "Align Left Edges");
    // An action the window does not take reports false.
    EXPECT_FALSE(qik::ui::performWindowAction(window->window(), "noSuchAction:"));
}

TEST_F(WindowLayerCommandsTest, LockItemsLockAllTheSelectedLayersOrFreeThemAll) {
    quietly([&] {
        // Each layer starts with a different lock, so switching one kind can be checked against
        // layers that differ.
        layers["L1"]->setLocks(qik::EditingLocks::positionLocked);
        layers["L3"]->setLocks(qik::EditingLocks::transparencyLocked);
    });
    select({layers["L1"]});
    ASSERT_TRUE(perform("toggleLockPosition"));
    // Position was L1's only lock, so switching it off must leave the empty set and not merely
    // lack that one flag.
    EXPECT_EQ(layers["L1"]->locks(), qik::EditingLocks{});
    ASSERT_TRUE(perform("toggleLockPosition"));
    EXPECT_EQ(layers["L1"]->locks(), qik::EditingLocks::positionLocked);
    // One of two locked: both get the lock, then both lose it.
    select({layers["L3"], layers["L1"]});
    // L3 has the transparency lock and L1 does not. A mixed state counts as not locked, so the
    // first run adds it to L1 and the second takes it from both.
    ASSERT_TRUE(perform("toggleLockTransparency"));
    EXPECT_TRUE(layers["L1"]->locks().contains(qik::EditingLocks::transparencyLocked));
    ASSERT_TRUE(perform("toggleLockTransparency"));
    EXPECT_FALSE(layers["L1"]->locks().contains(qik::EditingLocks::transparencyLocked));
    EXPECT_FALSE(layers["L3"]->locks().contains(qik::EditingLocks::transparencyLocked));
    // All editing locked: only its own switch is offered, and it frees the layers.
    ASSERT_TRUE(perform("toggleLockEditing"));
    // The lock on all editing also turns off the other lock switches, so it has to be lifted
    // before position can be changed.
    EXPECT_FALSE(window->validateAction("toggleLockPosition", nullptr).value());
    ASSERT_TRUE(perform("toggleLockEditing"));
    EXPECT_FALSE(layers["L3"]->locks().contains(qik::EditingLocks::editingLocked));
}

// ---- New layers

TEST_F(WindowLayerCommandsTest, NewLayersGoAboveTheTopmostSelectedLayerInItsGroup) {
    select({layers["C"]});
    ASSERT_TRUE(perform("addContentLayer"));
    // C was the group's only child. The new layer joins it at index 1 and does not go to the
    // page's root.
    ASSERT_EQ(group->layerCount(), 2);
    EXPECT_EQ(group->layers()[0], layers["C"]);
    EXPECT_EQ(window->mostSelectedItem(), group->layers()[1]);
    EXPECT_EQ(undoName(), "New Layer");
    // Nothing selected: the top of the page.
    select({});
    ASSERT_TRUE(perform("addGroupLayer"));
    EXPECT_NE(std::dynamic_pointer_cast<qik::GroupLayer>(page->rootLayer()->layers().back()), nullptr);
    // G is a group too and was on top until now, so the type alone would not show that a new one
    // had been added above it.
    EXPECT_NE(page->rootLayer()->layers().back(), group);
    EXPECT_EQ(undoName(), "New Layer Group");
}

TEST_F(WindowLayerCommandsTest, GroupingSelectedLayersKeepsTheirOrderAndUndoesInOneStep) {
    // Chosen top first, with L2 between the two left out: the layers in the new group need not
    // have been neighbours.
    select({layers["L3"], layers["L1"]});
    ASSERT_TRUE(perform("addGroupLayerFromSelectedLayers"));
    // The new group stands where the topmost selected layer was, above it.
    const auto made = std::dynamic_pointer_cast<qik::GroupLayer>(window->mostSelectedItem());
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->layerCount(), 2);
    EXPECT_EQ(made->layers()[0], layers["L1"]);
    EXPECT_EQ(made->layers()[1], layers["L3"]);
    EXPECT_EQ(undoName(), "New Layer Group");
    // Moving two layers and making the group is one step, so a single undo must put L1 and L3 back
    // around L2.
    undo();
    EXPECT_THAT(rootTitles(), ElementsAre("L1", "L2", "L3", "G"));
}

TEST_F(WindowLayerCommandsTest, AdjustmentLayersAreNamedByTheirKindAndEveryKindIsOffered) {
    select({layers["L1"]});
    ASSERT_TRUE(perform("addHueSaturationLayer"));
    // L1 is at index 0, so the layer added above it is at 1.
    const auto added = std::dynamic_pointer_cast<qik::AdjustmentLayer>(page->rootLayer()->layers()[1]);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(window->mostSelectedItem(), added);
    EXPECT_EQ(undoName(), "New Adjustment Layer \"Hue & Saturation\"");
    for (const auto* action : {"addGradientMapLayer", "addBlackAndWhiteLayer", "addPhotoFilterLayer",
                               "addChannelMixerLayer", "addInvertLayer"}) {
        // These kinds are only validated and not added, so the stack stays as it is for the
        // toolbar check.
        EXPECT_TRUE(window->validateAction(action, nullptr).value()) << action;
    }
    // The toolbar's button offers the same kinds.
    auto* button = window->toolbar().bar()->findChild<QToolButton*>("newAdjustmentLayerButton");
    ASSERT_TRUE(button && button->menu());
    // The button's menu is brought up to date when it is about to show, like those of the menu
    // bar.
    Q_EMIT button->menu()->aboutToShow();
    auto* invert = button->menu()->findChild<QAction*>("addInvertLayer");
    ASSERT_TRUE(invert && invert->isEnabled());
    invert->trigger();
    EXPECT_NE(std::dynamic_pointer_cast<qik::AdjustmentLayer>(window->mostSelectedItem()), nullptr);
    // An adjustment layer was already selected, so the type check alone would pass even if the
    // toolbar's item had done nothing.
    EXPECT_NE(window->mostSelectedItem(), added);
    EXPECT_THAT(presentedErrors, ElementsAre());
}

// An adjustment layer added from the toolbar keeps the name it is shown with in a saved PSD.
TEST_F(WindowLayerCommandsTest, AnAdjustmentLayerAddedInTheWindowIsSavedUnderItsShownName) {
    select({layers["L1"]});
    auto* button = window->toolbar().bar()->findChild<QToolButton*>("newAdjustmentLayerButton");
    ASSERT_TRUE(button && button->menu());
    Q_EMIT button->menu()->aboutToShow();
    auto* item = button->menu()->findChild<QAction*>("addHueSaturationLayer");
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    const auto added = std::dynamic_pointer_cast<qik::AdjustmentLayer>(window->mostSelectedItem());
    ASSERT_NE(added, nullptr);
    // The name shown for the kind must be stored as the layer's real title; a name used only for
    // display would not reach the file.
    EXPECT_EQ(added->title(), added->localizedName());
    EXPECT_EQ(undoName(), "New Adjustment Layer \"Hue & Saturation\"");
    // Written as a PSD and read back.
    const auto bytes = qik::documentFileData(*document->pageContainer()->copy(), imageio::kTypePSD, 1, false, false);
    qik::ImportFile file;
    // The reader is handed the written bytes as if they were a file's contents.
    file.regularFileContents = imageio::Bytes(std::span<const std::uint8_t>(bytes));
    const auto read = qik::readPageContainer(file, imageio::kTypePSD);
    ASSERT_TRUE(read && read->count() == 1);
    std::vector<std::string> titles;
    for (const auto& layer : (*read)[0]->rootLayer()->layers()) {
        // A layer read back without a title counts as an empty one, so the last check catches
        // both.
        titles.push_back(layer->title().value_or(""));
    }
    EXPECT_THAT(titles, ::testing::Contains(added->localizedName()));
    EXPECT_THAT(titles, ::testing::Not(::testing::Contains("")));
}

// Every kind of layer the window's commands add keeps the name the panel shows for it in a
// saved PSD.
TEST_F(WindowLayerCommandsTest, EveryNewLayerKindIsSavedUnderItsShownName) {
    // The group of the selected layers last: it moves L1, the insertion point of the others.
    const char* actions[] = {"addContentLayer", "addGroupLayer", "addFillLayer", "addPosterizeLayer",
                             "addGroupLayerFromSelectedLayers"};
    std::vector<std::string> shown;
    for (const char* action : actions) {
        SCOPED_TRACE(action);
        // A fill layer's settings are a modal group: closed, so the next command runs.
        if (!window->tools().hasOnlyBaseToolGroup()) {
            window->popModalToolGroup(*window->tools().activeToolStack().back());
        }
        // Each command selects what it adds, so L1 is selected again to give every one the same
        // starting point.
        select({layers["L1"]});
        ASSERT_TRUE(perform(action));
        ui::test::settle();
        const auto added = std::dynamic_pointer_cast<qik::ImageLayer>(window->mostSelectedItem());
        ASSERT_NE(added, nullptr);
        const QLineEdit* field = cell(*added).ui().textField;
        ASSERT_NE(field, nullptr);
        // The row may show a name as text or, with the field empty, as its placeholder. Either is
        // what a user reads, and the next check demands that the title equals it.
        const std::string name = (field->text().isEmpty() ? field->placeholderText() : field->text()).toStdString();
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(added->title().value_or(""), name) << "the panel shows a name the layer does not have";
        shown.push_back(name);
    }
    const auto bytes = qik::documentFileData(*document->pageContainer()->copy(), imageio::kTypePSD, 1, false, false);
    qik::ImportFile file;
    file.regularFileContents = imageio::Bytes(std::span<const std::uint8_t>(bytes));
    const auto read = qik::readPageContainer(file, imageio::kTypePSD);
    ASSERT_TRUE(read && read->count() == 1);
    std::vector<std::string> titles;
    // A std::function, because the lambda calls itself for each group inside a group. The children
    // count as well: C lies in G, and L1 ends up in the group made last.
    const std::function<void(const qik::GroupLayer&)> collect = [&](const qik::GroupLayer& group) {
        for (const auto& layer : group.layers()) {
            titles.push_back(layer->title().value_or(""));
            if (const auto* inner = dynamic_cast<const qik::GroupLayer*>(layer.get())) {
                collect(*inner);
            }
        }
    };
    collect(*(*read)[0]->rootLayer());
    // Names are looked for and not counted, as the position in the file is not what is tested
    // here.
    for (const auto& name : shown) {
        EXPECT_THAT(titles, ::testing::Contains(name));
    }
    EXPECT_THAT(titles, ::testing::Not(::testing::Contains("")));
}

TEST_F(WindowLayerCommandsTest, AFillLayerTakesTheSelectionAsItsMask) {
    quietly([&] {
        // A selection canvas starts as all selected: nothing selected first, then a square.
        page->selectionMask()->canvas()->setBackgroundColor(qic::PixelGray32{0.0f});
        page->selectionMask()->canvas()->setPixels(ci::Image::constant(ci::Color{1, 1, 1, 1}).cropped({0, 0, 10, 10}),
                                                   {0, 0, 10, 10}, qik::CoordinateSpace::page, 8);
    });
    ASSERT_FALSE(page->selectionMask()->isEmpty());
    select({layers["L2"]});
    auto* button = window->toolbar().bar()->findChild<QToolButton*>("newLayerButton");
    ASSERT_TRUE(button && button->menu());
    Q_EMIT button->menu()->aboutToShow();
    auto* fillItem = button->menu()->findChild<QAction*>("addFillLayer");
    ASSERT_NE(fillItem, nullptr);
    fillItem->trigger();
    // L2 is at index 1, so the fill layer above it is at 2.
    const auto added = std::dynamic_pointer_cast<qik::ContentLayer>(page->rootLayer()->layers()[2]);
    ASSERT_NE(added, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<qik::FillCanvas>(added->contentCanvas()), nullptr);
    EXPECT_TRUE(added->hasLayerMask());
    EXPECT_EQ(window->mostSelectedItem(), added);
    EXPECT_EQ(undoName(), "New Fill Layer");
    // A plain click on the button adds a pixel layer.
    button->defaultAction()->trigger();
    EXPECT_EQ(undoName(), "New Layer");
}

TEST_F(WindowLayerCommandsTest, TheColourLookupDialogProposesANameAndAPrecisionAndCancelsCleanly) {
    select({layers["L3"]});
    ASSERT_TRUE(perform("addInvertLayer"));
    const auto invert = std::dynamic_pointer_cast<qik::AdjustmentLayer>(window->mostSelectedItem());
    ASSERT_TRUE(perform("addInvertLayer"));
    const auto second = std::dynamic_pointer_cast<qik::AdjustmentLayer>(window->mostSelectedItem());
    ASSERT_TRUE(invert && second);
    quietly([&] { invert->setTitle("Flip"); });
    // Searches the window anew on each call, so it gives null once the dialog has been destroyed.
    const auto dialog = [&] {
        return window->window()->findChild<ColorLookupConversionDialog*>("colorLookupConversionDialog");
    };
    const auto closeDialog = [&] {
        dialog()->cancelButton()->click();
        // The dialog goes away by deferred deletion. Without carrying that out here the search
        // would still find the old dialog, and the next round could check the wrong one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(dialog(), nullptr);
    };
    // A titled layer proposes its title, an untitled one its adjustment's name, two nothing.
    const std::vector<std::pair<std::shared_ptr<qik::AdjustmentLayer>, QString>> cases{
        {invert, "Flip"}, {second, QString::fromStdString(second->localizedName())}};
    for (const auto& [layer, name] : cases) {
        select({layer});
        ASSERT_TRUE(perform("convertToColorLookup"));
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(dialog()->nameTextField()->text(), name);
        closeDialog();
    }
    // Two layers have two possible names, so the field is left empty for the user to fill.
    select({second, invert});
    ASSERT_TRUE(perform("convertToColorLookup"));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->nameTextField()->text().isEmpty());

    // 32 entries a side at first, shown as a cube; the largest table is never offered.
    EXPECT_EQ(dialog()->precision(), 32);
    // The character is the superscript three, so the label reads 32³ for 32 entries along each of
    // three sides.
    EXPECT_EQ(dialog()->precisionLabel()->text(), QString("32") + QChar(0x00B3));
    auto* list = qobject_cast<QListView*>(dialog()->precisionPopupButton()->view());
    ASSERT_NE(list, nullptr);
    // The entry for 256 exists in the box's model and is only hidden in its list, so it has to be
    // checked on the view's row.
    EXPECT_TRUE(list->isRowHidden(dialog()->precisionPopupButton()->findData(qlonglong{256})));
    dialog()->precisionPopupButton()->setCurrentIndex(dialog()->precisionPopupButton()->findData(qlonglong{64}));
    // QComboBox sends activated only when a user chooses an entry, not from setCurrentIndex, so
    // the signal is sent by hand for the dialog to take the new value.
    Q_EMIT dialog()->precisionPopupButton()->activated(dialog()->precisionPopupButton()->currentIndex());
    EXPECT_EQ(dialog()->precision(), 64);
    EXPECT_EQ(dialog()->precisionLabel()->text(), QString("64") + QChar(0x00B3));
    // Cancel changes nothing.
    closeDialog();
    // Four layers from the fixture and the two inverts: both are still there.
    EXPECT_EQ(page->rootLayer()->layerCount(), 6);

    // Cancelled in the progress dialog: nothing changes and no error shows.
    select({second, invert});
    ASSERT_TRUE(perform("convertToColorLookup"));
    QPointer<ColorLookupConversionDialog> running = dialog();
    ASSERT_NE(running.data(), nullptr);
    running->okButton()->click();
    ASSERT_NE(running->progressDialog(), nullptr);
    // Capturing starts before the cancel, so that its message cannot be missed.
    const fnd::LogCapture log("com.quorvin-it.Corvalo:Window");
    running->progressDialog()->cancel();
    // Cancelling only asks the running conversion to stop. The dialog closes when that has
    // happened, so the test waits for the guarded pointer to become null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.isNull(); }, 10000));
    EXPECT_EQ(page->rootLayer()->layerCount(), 6);
    EXPECT_THAT(presentedErrors, ElementsAre());
    // A cancelled run is written to the log and not presented, as the user asked for it.
    EXPECT_THAT(log.lines(), ElementsAre("\"Convert to Color Lookup canceled.\""));
}

TEST_F(WindowLayerCommandsTest, TheColourLookupDialogReplacesTheLayersByOneSelectedLayerAsOneStep) {
    select({layers["L3"]});
    ASSERT_TRUE(perform("addInvertLayer"));
    ASSERT_TRUE(perform("addInvertLayer"));
    const auto top = window->mostSelectedItem();
    // The first invert is at index 3, directly above L3, and the second at 4. The two are
    // neighbours, and the new layer will take their place.
    const auto below = page->rootLayer()->layers()[3];
    select({top, below});
    // Run for its loop cycle, with the name dropped, before the conversion whose own step is
    // checked below.
    static_cast<void>(undoName());
    ASSERT_TRUE(perform("convertToColorLookup"));
    QPointer<ColorLookupConversionDialog> dialog =
        window->window()->findChild<ColorLookupConversionDialog*>("colorLookupConversionDialog");
    ASSERT_NE(dialog.data(), nullptr);
    dialog->nameTextField()->setText("Baked");
    // A table with 16 entries a side holds 4096 of them, against 32768 at the 32 the dialog starts
    // with.
    dialog->setPrecision(16);
    dialog->okButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 20000));
    // In the run's place, above L3.
    ASSERT_EQ(page->rootLayer()->layerCount(), 5);
    const auto baked = std::dynamic_pointer_cast<qik::AdjustmentLayer>(page->rootLayer()->layers()[3]);
    ASSERT_NE(baked, nullptr);
    EXPECT_EQ(baked->title(), "Baked");
    EXPECT_EQ(page->rootLayer()->layers()[2], layers["L3"]);
    EXPECT_EQ(window->mostSelectedItem(), baked);
    EXPECT_EQ(window->selectedItems(false).size(), 1U);
    EXPECT_EQ(undoName(), "Convert to Color Lookup");
    undo();
    EXPECT_EQ(page->rootLayer()->layerCount(), 6);
    // The very same layer object returns to index 4, so references held to it stay valid across
    // converting and undoing.
    EXPECT_EQ(page->rootLayer()->layers()[4], top);
    // Redone, the layer comes back with its name.
    page->undoManager()->redo();
    ASSERT_EQ(page->rootLayer()->layerCount(), 5);
    EXPECT_EQ(page->rootLayer()->layers()[3]->title(), "Baked");
    EXPECT_THAT(presentedErrors, ElementsAre());
}

// The Layer menu with its colour-label picker and the colour lookup dialog, for people to
// look at (never compared); run under a virtual X server by the WindowMenus.screenshot test,
// and offscreen with the others.
class WindowMenusScreenshot : public LayeredWindowTest {};

TEST_F(WindowMenusScreenshot, LayerMenuAndColourLookupDialog) {
    // Gives the picker a chosen label to show in the picture.
    quietly([&] { layers["L2"]->setColorLabel(qik::ColorLabel::green); });
    select({layers["L2"]});
    QMenu* menu = window->window()->menuBar()->findChild<QMenu*>("layerMenu");
    ASSERT_NE(menu, nullptr);
    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(*menu, "LayerMenu"));
    // The popup is closed before the commands run, so it does not stay open over the dialog.
    menu->hide();

    // This fixture has no perform of its own, so it goes to the dispatcher directly, which is what
    // the other class's helper does.
    ASSERT_TRUE(window->mainMenu().dispatcher().perform("addInvertLayer"));
    ASSERT_TRUE(window->mainMenu().dispatcher().perform("convertToColorLookup"));
    auto* dialog = window->window()->findChild<ColorLookupConversionDialog*>("colorLookupConversionDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }));
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(*dialog, "ColorLookupConversionDialog"));
    // Cancelled so that no conversion is started and the dialog does not stay open when the test
    // ends.
    dialog->cancelButton()->click();
}

// The Blend Mode submenu while the pointer over Multiply previews it on the layer.
TEST_F(WindowMenusScreenshot, BlendModeMenuPreviewing) {
    select({layers["L2"]});
    QMenu* menu = window->window()->menuBar()->findChild<QMenu*>("layerMenu");
    ASSERT_NE(menu, nullptr);
    QMenu* modes = menu->findChild<QMenu*>("blendModeMenu");
    ASSERT_NE(modes, nullptr);
    // The submenu is shown on its own, because the pointer position below is taken from the
    // laid-out menu.
    modes->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return modes->isVisible(); }));
    ui::test::settle();
    QAction* multiply = nullptr;
    for (QAction* each : modes->actions()) {
        if (each->data().toLongLong() == qic::rawValue(qic::BlendMode::multiply)) {
            multiply = each;
        }
    }
    ASSERT_NE(multiply, nullptr);
    // Moving over the item without clicking is what starts the preview.
    QTest::mouseMove(modes, modes->actionGeometry(multiply).center());
    ui::test::settle();
    // The preview really sets the layer's blend mode, so code that reads the layer while the menu
    // is open sees the previewed mode.
    EXPECT_EQ(layers["L2"]->blendMode(), qic::BlendMode::multiply);
    EXPECT_TRUE(ui::test::screenshotLooksRight(*modes, "BlendModeMenuPreviewing"));
    modes->hide();
    ui::test::settle();
    // Closing the menu without a choice has to put the former mode back, or looking through the
    // modes would change the document.
    EXPECT_EQ(layers["L2"]->blendMode(), qic::BlendMode::normal);
}

TEST(WindowZoomTest, PrintSizeComesFromTheScreensDensityAndThePagesResolution) {
    // Each row gives the screen's width in points and millimetres, its device pixels per point,
    // the page's resolution and the expected zoom, with no value where none can be worked out.
    const struct {
        double points, millimetres, scale, resolution;
        std::optional<double> zoom;
    } cases[] = {
        {1920, 508, 1, 96, 1.0},         // a 96 dpi screen shows a 96 dpi page pixel for pixel
        {1920, 508, 2, 96, 2.0},         // twice the device pixels per point
        {1920, 508, 1, 300, 0.32},       // a print resolution page is smaller
        {1920, 0, 1, 96, std::nullopt},  // the screen does not tell its size
        {1920, 508, 1, 0, std::nullopt}, // nor the page its resolution
    };
    for (const auto& c : cases) {
        // 508 millimetres are 20 inches, so 1920 points make 96 per inch. Times the scale and
        // divided by the page's resolution, 96 × 1 / 300 gives 0.32. The function needs no window,
        // so this test has no fixture.
        const auto zoom = WindowCommands::physicalSizeZoomFactor(c.points, c.millimetres, c.scale, c.resolution);
        // Asserted before the values are compared, as both must be present to be read. The
        // resolution is printed to help tell which row failed.
        ASSERT_EQ(zoom.has_value(), c.zoom.has_value()) << c.resolution;
        if (zoom) {
            EXPECT_NEAR(*zoom, *c.zoom, 1e-9) << c.resolution;
        }
    }
}

} // namespace
} // namespace corvalo::test
