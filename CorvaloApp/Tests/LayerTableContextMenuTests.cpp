// The layer outline's context menu: which rows it acts on, what it shows, and what its
// actions do or hand to the window.
#include "CorvaloApp/Commands/EditCommands.hpp"
#include "CorvaloApp/LayerPanel/LabelPicker.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Pasteboard/PasteboardTypes.hpp"

#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;
using Locks = qik::EditingLocks;

// Drives the panel by action name without opening the menu. Targets come from the selection and
// the clicked row, which the helpers set directly.
class LayerTableContextMenuTest : public LayerPanelTest {
protected:
    QAction& item(std::string_view action) {
        auto* found = panel().menuItem(action);
        EXPECT_NE(found, nullptr) << action;
        return *found;
    }
    // Validates the item as the menu does before it opens.
    bool enabled(std::string_view action) {
        // menuWillOpen() runs first because it refreshes titles and visibility for the current
        // targets; validation then decides whether the item is enabled. Several tests call this
        // for that refresh alone and drop the answer.
        panel().menuWillOpen();
        auto& it = item(action);
        const bool answer = panel().validateMenuItem(it);
        it.setEnabled(answer);
        return answer;
    }
    // Runs the action without asking whether it is enabled, so a test that cares has to call
    // enabled() first.
    void perform(std::string_view action) { panel().performMenuAction(action, &item(action)); }
    void select(const LayerTableController::Items& items) {
        // The clicked row is cleared after selecting, because a row left from an earlier click
        // outside the new selection would take its place as the target.
        panel().selectItems(items, false);
        panel().setClickedRow({});
    }
    // An untitled layer gives an empty string and anything that is not a layer gives "channel", so
    // the result has one entry for each item, in order.
    static std::vector<std::string> titlesOf(const LayerTableController::Items& items) {
        std::vector<std::string> out;
        for (const auto& each : items) {
            const auto* layer = dynamic_cast<const qik::ImageLayer*>(each.get());
            out.push_back(layer ? layer->title().value_or("") : "channel");
        }
        return out;
    }
};

TEST_F(LayerTableContextMenuTest, AClickOutsideTheSelectionActsOnThatRowAlone) {
    select({layer("L1"), layer("L2")});
    // The first target is the lowest row on screen.
    EXPECT_THAT(titlesOf(panel().targetItems(false)), ElementsAre("L1", "L2"));
    // L3 lies outside the selection and becomes the single target. L2 below lies inside it, so the
    // click there acts on both selected layers.
    panel().setClickedRow(row(*layer("L3")));
    EXPECT_THAT(titlesOf(panel().targetItems(false)), ElementsAre("L3"));
    panel().setClickedRow(row(*layer("L2")));
    EXPECT_THAT(titlesOf(panel().targetItems(false)), ElementsAre("L1", "L2"));
    // Sections and spacers are no targets.
    panel().setClickedRow(model().indexOfItem(model().layersSection()));
    EXPECT_TRUE(panel().targetItems(false).empty());
}

TEST_F(LayerTableContextMenuTest, AGroupWithItsChildIsOneItemForTopLevelCommandsAndTwoForTheOthers) {
    auto group = titledGroup("G");
    auto child = titledLayer("Child");
    group->addLayer(child);
    page()->rootLayer()->addLayer(group);
    select({group, child});
    // With true, an item whose group is also targeted is left out, as the command on the group
    // already covers it. With false both remain, the child first because its row lies lower.
    EXPECT_THAT(titlesOf(panel().targetItems(true)), ElementsAre("G"));
    EXPECT_THAT(titlesOf(panel().targetItems(false)), ElementsAre("Child", "G"));
    // Copy writes the group alone.
    fnd::Pasteboard::general().clearContents();
    perform("copyFromContextMenu");
    const auto types = fnd::Pasteboard::general().types();
    // The group type must be present and the content type absent; a content entry would mean the
    // child had been written a second time beside its group. The pasteboard was cleared first
    // because it is shared across tests.
    EXPECT_NE(std::find(types.begin(), types.end(), std::string(qik::pasteboardType::groupLayer)), types.end());
    EXPECT_EQ(std::find(types.begin(), types.end(), std::string(qik::pasteboardType::contentLayer)), types.end());
    // Duplicating goes to the window with the group alone; locks reach both.
    perform("duplicateFromContextMenu");
    EXPECT_EQ(host.commands.layers, std::vector<std::shared_ptr<qik::ImageLayer>>{group});
    perform("toggleLockContentFromContextMenu");
    EXPECT_TRUE(group->locks().contains(Locks::contentLocked));
    EXPECT_TRUE(child->locks().contains(Locks::contentLocked));
}

// The Rasterize submenu's items run their rows on the clicked layers, each as one step: the
// effects become the layer's pixels and the layer keeps no effects.
TEST_F(LayerTableContextMenuTest, RasterizingEffectsBakesThemIntoTheLayerAsOneStep) {
    auto shadowed = std::dynamic_pointer_cast<qik::ContentLayer>(layer("L2"));
    ASSERT_TRUE(shadowed);
    {
        // Registration is off just inside this block, so the shadow makes no undo step. The undo
        // further down then has the rasterizing to take back, not the setup.
        fnd::UndoRegistrationOff off(page()->undoManager());
        (void)shadowed->effects()->addDropShadowEffect();
    }
    select({layer("L1")});
    EXPECT_FALSE(enabled("rasterizeEffectsFromContextMenu")) << "a layer without effects has none to bake";
    select({shadowed});
    ASSERT_TRUE(enabled("rasterizeEffectsFromContextMenu"));
    perform("rasterizeEffectsFromContextMenu");
    EXPECT_EQ(shadowed->effects()->allEffectsCount(), 0u);
    EXPECT_EQ(lastUndoName(), "Rasterize Effects");
    page()->undoManager()->undo();
    EXPECT_EQ(shadowed->effects()->allEffectsCount(), 1u) << "undo brings the shadow back";
}

// Convert to Color Lookup hands the window the clicked run of adjustments, bottom first, with
// the name an only adjustment gives the new layer; anything else is refused before it opens.
TEST_F(LayerTableContextMenuTest, ConvertToColorLookupHandsTheWindowTheAdjustmentRun) {
    auto invert = qik::AdjustmentLayer::make(qik::InvertFilter::make());
    {
        // The new layer is setup and stays out of the undo stack; registration resumes when the
        // block ends.
        fnd::UndoRegistrationOff off(page()->undoManager());
        invert->setTitle("Negative");
        page()->rootLayer()->addLayer(invert);
    }
    select({layer("L1")});
    EXPECT_FALSE(enabled("convertToColorLookupFromContextMenu")) << "a pixel layer is no adjustment";
    select({invert});
    ASSERT_TRUE(enabled("convertToColorLookupFromContextMenu"));
    perform("convertToColorLookupFromContextMenu");
    ASSERT_EQ(host.commands.calls.back(), "convertToColorLookup");
    EXPECT_EQ(host.commands.layers, (std::vector<std::shared_ptr<qik::ImageLayer>>{invert}));
    // The name comes from the single adjustment's title, which was set to "Negative" for this
    // check.
    EXPECT_EQ(host.commands.colorLookupName, "Negative");
}

TEST_F(LayerTableContextMenuTest, TheVisibilityItemShowsUnlessAllAreOn) {
    select({layer("L1"), layer("L2"), layer("L3")});
    layer("L2")->setTurnedOn(false);
    ASSERT_TRUE(enabled("toggleLayerTurnedOnFromContextMenu"));
    // One of the three is off, so the state is mixed and the item offers to show. Performing it
    // turns all three on rather than flipping each, which would have switched L1 and L3 off.
    EXPECT_EQ(item("toggleLayerTurnedOnFromContextMenu").text(), "Show");
    perform("toggleLayerTurnedOnFromContextMenu");
    EXPECT_TRUE(layer("L1")->isTurnedOn() && layer("L2")->isTurnedOn() && layer("L3")->isTurnedOn());
    // Called for its refresh: the item's text is worked out when the menu is about to open, not
    // when a layer changes.
    enabled("toggleLayerTurnedOnFromContextMenu");
    EXPECT_EQ(item("toggleLayerTurnedOnFromContextMenu").text(), "Hide");
    perform("toggleLayerTurnedOnFromContextMenu");
    EXPECT_FALSE(layer("L1")->isTurnedOn() || layer("L2")->isTurnedOn() || layer("L3")->isTurnedOn());
}

TEST_F(LayerTableContextMenuTest, TheColorLabelItemCarriesTheCommonLabel) {
    select({layer("L1"), layer("L2")});
    layer("L1")->setColorLabel(qik::ColorLabel::red);
    layer("L2")->setColorLabel(qik::ColorLabel::blue);
    ASSERT_TRUE(enabled("colorLabelMenuItem"));
    // Red and blue have no common label, which the item reports as -1.
    EXPECT_EQ(item("colorLabelMenuItem").data().toInt(), -1);
    QAction green;
    // The chosen label travels in the sender's data, and 4 is the tag of green. The action
    // performed here is a local one, standing for whatever item or picker sends the choice.
    green.setData(4);
    panel().performMenuAction("setLayerColorLabelFromContextMenu", &green);
    EXPECT_EQ(layer("L1")->colorLabel(), qik::ColorLabel::green);
    EXPECT_EQ(layer("L2")->colorLabel(), qik::ColorLabel::green);
    enabled("colorLabelMenuItem");
    EXPECT_EQ(item("colorLabelMenuItem").data().toInt(), 4);
    // A tag outside the labels changes nothing.
    QAction none;
    // -1 is also the value that marks mixed labels, so a sender carrying it must not be taken as a
    // choice; green stays.
    none.setData(-1);
    panel().performMenuAction("setLayerColorLabelFromContextMenu", &none);
    EXPECT_EQ(layer("L1")->colorLabel(), qik::ColorLabel::green);
}

TEST_F(LayerTableContextMenuTest, TheMergeItemNamesWhatItMerges) {
    select({layer("L2")});
    // A single target is merged with what lies beneath it, hence "Merge Down". With two targets
    // the item speaks of the layers themselves.
    EXPECT_TRUE(enabled("mergeLayersFromContextMenu"));
    EXPECT_EQ(item("mergeLayersFromContextMenu").text(), "Merge Down");
    select({layer("L2"), layer("L3")});
    enabled("mergeLayersFromContextMenu");
    EXPECT_EQ(item("mergeLayersFromContextMenu").text(), "Merge Layers");
    perform("mergeLayersFromContextMenu");
    // Three layers become two: L2 and L3 turn into one and L1 is untouched. The result takes the
    // top place, which the last check relies on.
    EXPECT_EQ(page()->rootLayer()->layerCount(), 2);
    // The result is selected alone.
    ASSERT_EQ(panel().selectedItems().size(), 1u);
    EXPECT_EQ(panel().selectedItems().front(), page()->rootLayer()->topLayer());
}

TEST_F(LayerTableContextMenuTest, TheAllEditingLockRulesTheOtherLockItems) {
    select({layer("L1"), layer("L2")});
    layer("L1")->setLocks(Locks::editingLocked);
    layer("L2")->setLocks(Locks::editingLocked);
    EXPECT_TRUE(enabled("toggleLockEditingFromContextMenu"));
    EXPECT_TRUE(item("toggleLockEditingFromContextMenu").isChecked());
    for (const char* action : {"toggleLockTransparencyFromContextMenu", "toggleLockContentFromContextMenu",
                               "toggleLockPositionFromContextMenu"}) {
        // These three are disabled while both targets hold the all-editing lock, since it already
        // covers what they would switch.
        EXPECT_FALSE(enabled(action)) << action;
    }
    // Both position-locked, one also all-editing: unlocking the position lifts both.
    layer("L1")->setLocks({Locks::positionLocked, Locks::editingLocked});
    layer("L2")->setLocks(Locks::positionLocked);
    // Available here although L1 holds the all-editing lock; above, where both targets held it,
    // the same item was disabled.
    EXPECT_TRUE(enabled("toggleLockPositionFromContextMenu"));
    EXPECT_TRUE(item("toggleLockPositionFromContextMenu").isChecked());
    perform("toggleLockPositionFromContextMenu");
    EXPECT_TRUE(layer("L1")->locks().isEmpty());
    EXPECT_TRUE(layer("L2")->locks().isEmpty());
    // The transparency toggle lifts only its own lock.
    layer("L1")->setLocks({Locks::transparencyLocked, Locks::editingLocked});
    layer("L2")->setLocks(Locks::transparencyLocked);
    perform("toggleLockTransparencyFromContextMenu");
    // L1 goes from {transparency, editing} to {editing} and L2 from {transparency} to nothing. The
    // position toggle above behaved differently and took the all-editing lock away as well.
    EXPECT_EQ(layer("L1")->locks().rawValue, Locks::editingLocked.rawValue);
    EXPECT_TRUE(layer("L2")->locks().isEmpty());
    // Mixed: one of two holds the lock.
    enabled("toggleLockEditingFromContextMenu");
    EXPECT_FALSE(item("toggleLockEditingFromContextMenu").isChecked());
    // A checkable action knows just on and off, so the mixed state is carried in a separate
    // property, where 2 stands for mixed, and the item counts as unchecked.
    EXPECT_EQ(item("toggleLockEditingFromContextMenu").property("menuItemState").toInt(), 2);
}

TEST_F(LayerTableContextMenuTest, SelectionMaskItemsFollowTheTargetedChannel) {
    const auto saved = titledMask("Saved");
    {
        // The saved mask is part of the setup and makes no undo step, so the undo after pasting
        // concerns the paste alone.
        fnd::UndoRegistrationOff off(page()->undoManager());
        page()->addSavedSelectionMask(saved, 0);
    }
    select({page()->selectionMask()});
    // For the page's own selection mask, cut, delete and discard stay visible but disabled. The
    // commands that combine a saved mask are hidden instead.
    EXPECT_FALSE(enabled("cutFromContextMenu"));
    EXPECT_TRUE(item("cutFromContextMenu").isVisible());
    EXPECT_FALSE(enabled("deleteFromContextMenu"));
    EXPECT_TRUE(item("deleteFromContextMenu").isVisible());
    EXPECT_FALSE(enabled("discardSelectionMaskFromContextMenu"));
    EXPECT_TRUE(item("discardSelectionMaskFromContextMenu").isVisible());
    EXPECT_FALSE(enabled("saveSelectionMaskFromContextMenu"));
    EXPECT_TRUE(enabled("invertSelectionMaskFromContextMenu"));
    for (const char* action :
         {"loadMaskFromContextMenu", "addSavedSelectionMaskFromContextMenu",
          "subtractSavedSelectionMaskFromContextMenu", "intersectSavedSelectionMaskFromContextMenu"}) {
        // The answer is not used here; the call refreshes the item's visibility, which is what the
        // next line reads.
        enabled(action);
        EXPECT_FALSE(item(action).isVisible()) << action;
    }
    EXPECT_FALSE(item("lockMenuItem").isVisible());

    // With a saved mask as the target the two sets swap: loading and combining appear, while
    // discard, invert and save are hidden.
    select({saved});
    for (const char* action :
         {"loadMaskFromContextMenu", "addSavedSelectionMaskFromContextMenu",
          "subtractSavedSelectionMaskFromContextMenu", "intersectSavedSelectionMaskFromContextMenu"}) {
        EXPECT_TRUE(enabled(action)) << action;
        EXPECT_TRUE(item(action).isVisible()) << action;
    }
    for (const char* action : {"discardSelectionMaskFromContextMenu", "invertSelectionMaskFromContextMenu",
                               "saveSelectionMaskFromContextMenu"}) {
        enabled(action);
        EXPECT_FALSE(item(action).isVisible()) << action;
    }
    // Paste lands after the saved mask, as one step; delete removes it.
    host.selected = page();
    fnd::Pasteboard::general().clearContents();
    copyItems({titledMask("Pasted")});
    perform("pasteFromContextMenu");
    ASSERT_EQ(page()->savedSelectionMasksCount(), 2);
    // The targeted mask is at index 0 and the pasted one lands at index 1, directly after it.
    EXPECT_EQ(page()->savedSelectionMasks()[1]->title(), "Pasted");
    EXPECT_EQ(lastUndoName(), "Paste Selection Mask");
    page()->undoManager()->undo();
    ASSERT_EQ(page()->savedSelectionMasksCount(), 1);
    EXPECT_TRUE(enabled("deleteFromContextMenu"));
    // The paste was undone first, so one mask is left, and deleting it brings the count to zero.
    perform("deleteFromContextMenu");
    EXPECT_EQ(page()->savedSelectionMasksCount(), 0);
}

TEST_F(LayerTableContextMenuTest, PastingOnAGroupsBottomLayerInsertsAboveIt) {
    auto group = titledGroup("G");
    auto bottom = titledLayer("Bottom");
    group->addLayer(bottom);
    group->addLayer(titledLayer("Top"));
    page()->rootLayer()->addLayer(group);
    select({bottom});
    perform("pasteFromContextMenu");
    EXPECT_EQ(host.commands.pastedInto, group);
    // Layers are counted from the bottom, so the target has index 0 in the group and the paste
    // goes to 1, between Bottom and Top. The paste itself is the window's work; the host just
    // records where it was asked to go.
    EXPECT_EQ(host.commands.pastedAt, 1);
    // Nothing targeted: a beep and nothing else.
    host.commands.calls.clear();
    select({});
    perform("pasteFromContextMenu");
    EXPECT_TRUE(host.commands.calls.empty());
}

TEST_F(LayerTableContextMenuTest, CommandsOfTheWindowNeedTheWindowsCommands) {
    select({layer("L1")});
    // From here the host offers no commands. Each of the two actions must then present an error of
    // its own rather than fail silently.
    host.offersCommands = false;
    perform("cutFromContextMenu");
    perform("addLayerMaskRevealingAllFromContextMenu");
    EXPECT_THAT(host.presentedErrors, ElementsAre("internal inconsistency", "internal inconsistency"));
    host.offersCommands = true;
    perform("addLayerMaskHidingAllFromContextMenu");
    // One recorded call shows that the two refused actions left nothing behind for the window to
    // run later.
    EXPECT_THAT(host.commands.calls, ElementsAre("addLayerMasks"));
}

TEST_F(LayerTableContextMenuTest, TheMenuOpensWithItsSubmenusTitledForTheTargets) {
    select({layer("L1"), layer("L2")});
    panel().menuWillOpen();
    // Two targets give the plural title, and it is set as the menu opens.
    EXPECT_EQ(item("addLayerMaskMenuItem").text(), "Add Layer Masks");
    EXPECT_TRUE(item("lockMenuItem").isVisible());
    EXPECT_TRUE(enabled("addLayerMaskRevealingAllFromContextMenu"));
    select({});
    panel().menuWillOpen();
    EXPECT_FALSE(item("lockMenuItem").isVisible());
    EXPECT_FALSE(item("rasterizeMenuItem").isVisible());
    // An item the panel does not answer is disabled.
    QAction stranger;
    stranger.setObjectName("somethingElse");
    EXPECT_FALSE(panel().validateMenuItem(stranger));
}

// ---- The colour label picker, in the menu as it opens on a shown panel

class LayerTableLabelPickerTest : public LayerTableContextMenuTest {
protected:
    // Cells and popups need a window on screen, so this fixture shows the panel, which the tests
    // above do without.
    void SetUp() override {
        LayerTableContextMenuTest::SetUp();
        panel().view().resize(360, 600);
        panel().view().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel().view()));
    }
    void TearDown() override {
        // The menu is closed and its events are handled while the panel still exists; the base
        // class takes the panel down afterwards.
        panel().ui().contextMenu->hide();
        QCoreApplication::processEvents();
        LayerTableContextMenuTest::TearDown();
    }
    // Right-clicks the row's cell, as the user does, and waits for the menu.
    QMenu& openMenuOn(const qik::ImageLayerOrAlphaChannel& object) {
        // The row's widget is looked up in column 1, so the index is moved there first.
        QWidget* cell = panel().ui().layerInspectorTable->indexWidget(row(object).siblingAtColumn(1));
        EXPECT_NE(cell, nullptr);
        const QPoint at(cell->width() - 20, cell->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, cell->mapToGlobal(at));
        // sendEvent() delivers the event before returning, but the menu may appear later, so its
        // visibility is waited for below.
        QApplication::sendEvent(cell, &event);
        QMenu& menu = *panel().ui().contextMenu;
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
        return menu;
    }
    [[nodiscard]] LabelPickerAction& labelItem() {
        auto* found = dynamic_cast<LabelPickerAction*>(&item("colorLabelMenuItem"));
        EXPECT_NE(found, nullptr);
        return *found;
    }
};

TEST_F(LayerTableLabelPickerTest, ASwatchLabelsTheTargetsAsOneStep) {
    layer("L1")->setColorLabel(qik::ColorLabel::red);
    layer("L2")->setColorLabel(qik::ColorLabel::blue);
    static_cast<void>(lastUndoName());
    panel().selectItems({layer("L1"), layer("L2")}, false);
    QMenu& menu = openMenuOn(*layer("L2"));
    // A QPointer becomes null when its object is destroyed. That makes it possible to check later
    // that the old picker is really gone.
    QPointer<LabelPicker> picker = labelItem().picker(menu);
    ASSERT_NE(picker.data(), nullptr);
    EXPECT_TRUE(picker->isVisible());
    // Mixed labels: none shown as selected.
    EXPECT_EQ(picker->selectedLabelIndex(), -1);
    // The swatch's index in labels() equals the label's tag, so entry 4 is green, and clicking its
    // centre chooses it.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->labels()[4].rect.center());
    // The swatch blinks, then the menu closes and the item is sent.
    EXPECT_EQ(layer("L1")->colorLabel(), qik::ColorLabel::red);
    // The label changes after a delay, as the check before this one shows, so the test polls with
    // the event loop running for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return layer("L1")->colorLabel() == qik::ColorLabel::green; }, 2000));
    EXPECT_EQ(layer("L2")->colorLabel(), qik::ColorLabel::green);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(lastUndoName(), "Change Color Label");

    // The next opening gets a new picker showing the common label.
    QMenu& again = openMenuOn(*layer("L2"));
    LabelPicker* fresh = labelItem().picker(again);
    ASSERT_NE(fresh, nullptr);
    // Objects given up with deleteLater() go when their deferred delete event is delivered.
    // Sending those events here makes the old picker's end certain before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(picker.data(), nullptr);
    EXPECT_EQ(fresh->selectedLabelIndex(), 4);
    again.hide();

    page()->undoManager()->undo();
    // A single undo returns both layers to their own former labels, red and blue, so the step must
    // keep the old label of each layer.
    EXPECT_EQ(layer("L1")->colorLabel(), qik::ColorLabel::red);
    EXPECT_EQ(layer("L2")->colorLabel(), qik::ColorLabel::blue);
}

TEST_F(LayerTableLabelPickerTest, WithoutLayersTheItemIsHiddenAndHasNoPicker) {
    // The target is a mask and not a layer, so there is nothing to label: the item is hidden,
    // creates no picker for the menu and carries -1.
    QMenu& menu = openMenuOn(*page()->selectionMask());
    EXPECT_FALSE(labelItem().isVisible());
    EXPECT_EQ(labelItem().picker(menu), nullptr);
    EXPECT_EQ(labelItem().data().toInt(), -1);
}

} // namespace
} // namespace corvalo::test
