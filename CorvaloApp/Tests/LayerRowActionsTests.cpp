// What a layer row does when used, on real widgets in a shown panel: thumbnail clicks with
// their modifiers, renaming, the mask slider's halves, the row's popovers and the
// thumbnails' canvas menu.
#include "CorvaloApp/LayerPanel/BlendOptionsViewController.hpp"
#include "CorvaloApp/LayerPanel/EffectsViewController.hpp"
#include "CorvaloApp/LayerPanel/LayerMaskOptionsViewController.hpp"
#include "CorvaloApp/LayerPanel/LayerTableImageLayerCellView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/LayerThumbnailMenu.hpp"
#include "CorvaloApp/LayerPanel/LockingOptionsViewController.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Canvases/PreviewedFilters.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <gmock/gmock.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;

// Builds a page of layers in a shown panel, sends real mouse and key events to the row widgets,
// and checks the result in the layer, the undo manager and the host that stands in for the window.
// Model changes reach the widgets when the panel's events are drained, so tests drain between
// changing a layer and reading its cell. Menus are validated by hand before their items are read.
// Beeps are counted here, while errors and window commands are recorded by the host, so a test can
// tell which way an action reported its outcome.
class LayerRowActionsTest : public LayerPanelTest {
protected:
    void SetUp() override {
        makeDocument(1, 3);
        // Room above the rows for the popovers that open upwards.
        panel().view().move(200, 300);
        showPanel(500);
        // The handler captures this fixture, so it must not outlive it: TearDown installs an empty
        // handler before anything else.
        qik::setSystemBeepHandler([this] { ++beeps; });
    }
    void TearDown() override {
        qik::setSystemBeepHandler({});
        // A failed ASSERT returns from a test early and can leave a popover open. The active popup
        // belongs to the whole application and would receive the next test's clicks first, so it
        // is closed here.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        // A popover's slot is emptied only after close() and a drain, so the events are drained
        // before the base class takes down its part.
        drainPanelEvents();
        LayerPanelTest::TearDown();
    }
    // Adds a mask that reveals everything to an existing layer, then drains so that the row has
    // taken up the mask. Call it before fetching the cell or its mask thumbnail.
    [[nodiscard]] std::shared_ptr<qik::ImageLayer> maskedLayer(const std::string& title) const {
        auto target = layer(title);
        target->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll);
        drainPanelEvents();
        return target;
    }
    [[nodiscard]] static QMenu& menuOf(LayerTableThumbnailView& view) {
        EXPECT_NE(view.contextMenu(), nullptr);
        return *view.contextMenu();
    }
    // The menu as it would show: validated.
    static QMenu& validated(LayerTableThumbnailView& view) {
        QMenu& menu = menuOf(view);
        // Emitting the signal runs the handlers that validate the items without opening the menu,
        // so no popup takes the mouse. The menu and its actions remain the same objects, which
        // lets a test hold on to a QAction, validate again and read its new state.
        Q_EMIT menu.aboutToShow();
        return menu;
    }
    [[nodiscard]] static QAction& item(QMenu& menu, const char* action) {
        auto* found = menu.findChild<QAction*>(action);
        // EXPECT is used because ASSERT returns without a value and so does not compile in a
        // function that returns a reference. The action name is added to the failure message.
        EXPECT_NE(found, nullptr) << action;
        return *found;
    }
    int beeps = 0;
};

// A live preview that changes nothing.
class PassingPreviewFilter final : public qik::CanvasPreviewFilter {
public:
    [[nodiscard]] ci::Image apply(const ci::Image& input, const qik::EditingMask*) const override { return input; }
    [[nodiscard]] bool hasOptionsDialog() const override { return true; }
    void setPreviewing(bool) override {}
    void setChangeObserver(const std::shared_ptr<qik::FilterChangeObserver>&) override {}
    void setPage(const std::shared_ptr<qik::CanvasPage>&) override {}
};

// A click as the desktop delivers it, to the window under the pointer (an open popover then
// sees it first).
void clickThroughWindow(QWidget& widget) {
    QWidget* window = widget.window();
    // Sending the click to the native window lets Qt route it through an open popup, whereas a
    // click sent to the widget would reach it directly. The position must be in window
    // coordinates, hence mapTo, and the window must have been shown for its handle to exist.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget.mapTo(window, widget.rect().center()));
}

// ---- Thumbnail clicks

TEST_F(LayerRowActionsTest, ShiftClickingTheMaskSwitchesItWithoutRetargeting) {
    const auto target = maskedLayer("L2");
    auto& shown = cell(*target);
    // Remembered so that the test can show a Shift-click changes only whether the mask is on, and
    // not which canvas the layer's edits go to.
    const TargetCanvas before = targetCanvas(host, *target);
    QTest::mouseClick(shown.ui().maskThumbnailView, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
    // The thumbnail's disabled look is read from the widget, so the events are drained first. The
    // second click is checked on the layer alone, which changes within the click itself, and needs
    // no drain.
    drainPanelEvents();
    EXPECT_FALSE(target->isMaskTurnedOn());
    EXPECT_TRUE(shown.ui().maskThumbnailView->isDisabled());
    EXPECT_EQ(targetCanvas(host, *target), before);
    QTest::mouseClick(shown.ui().maskThumbnailView, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
    EXPECT_TRUE(target->isMaskTurnedOn());

    // Switching off the focused mask gives the focus back to the page.
    QTest::mouseClick(shown.ui().maskThumbnailView, Qt::LeftButton, Qt::AltModifier, QPoint(10, 10));
    // This has to hold before the next click: if the mask were not focused, finding no focus at
    // the end would prove nothing.
    ASSERT_EQ(host.commands.focused, target->layerMask());
    QTest::mouseClick(shown.ui().maskThumbnailView, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 10));
    EXPECT_FALSE(target->isMaskTurnedOn());
    EXPECT_EQ(host.commands.focused, nullptr);
}

TEST_F(LayerRowActionsTest, PlainAndOptionClicksTargetTheirCanvasAndOptionTogglesTheFocus) {
    const auto target = maskedLayer("L1");
    auto& shown = cell(*target);
    QTest::mouseClick(shown.ui().maskThumbnailView, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(targetCanvas(host, *target), TargetCanvas::mask);
    // Plain clicks retarget without calling the window's commands; only the Option clicks below
    // add to the list.
    EXPECT_TRUE(host.commands.calls.empty());
    QTest::mouseClick(shown.ui().imageView, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(targetCanvas(host, *target), TargetCanvas::content);
    // Meta counts as Option; Option with another modifier is a plain click.
    for (const Qt::KeyboardModifiers option :
         {Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::MetaModifier)}) {
        QTest::mouseClick(shown.ui().maskThumbnailView, Qt::LeftButton, option, QPoint(10, 10));
        EXPECT_EQ(targetCanvas(host, *target), TargetCanvas::mask);
        // Puts the target back on the content, so that in the next round the check for the mask
        // can pass only if that round's click retargeted it. The plain click adds no command,
        // which is why two rounds leave exactly two toggleFocus entries.
        QTest::mouseClick(shown.ui().imageView, Qt::LeftButton, {}, QPoint(10, 10));
    }
    EXPECT_THAT(host.commands.calls, ElementsAre("toggleFocus", "toggleFocus"));
    QTest::mouseClick(shown.ui().maskThumbnailView, Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier,
                      QPoint(10, 10));
    // With Option and Shift together neither special action runs: the call count stays at two, so
    // the focus was not toggled, and the mask is still on, so Shift did not switch it.
    EXPECT_EQ(host.commands.calls.size(), 2U);
    EXPECT_TRUE(target->isMaskTurnedOn());
}

TEST_F(LayerRowActionsTest, ControlClickSelectsTransparencyAndAFailureBeeps) {
    const auto target = maskedLayer("L3");
    auto& shown = cell(*target);
    const TargetCanvas before = targetCanvas(host, *target);
    const auto selectionBefore = page()->selectionMask()->canvas();
    QTest::mouseClick(shown.ui().maskThumbnailView, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    // This compares the canvas objects and not their pixels: the click must have given the
    // selection mask a different canvas.
    EXPECT_NE(page()->selectionMask()->canvas(), selectionBefore);
    EXPECT_EQ(beeps, 0);
    // An empty canvas has no transparency to select.
    QTest::mouseClick(shown.ui().imageView, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(targetCanvas(host, *target), before);
}

// ---- Title and values

TEST_F(LayerRowActionsTest, RenamingIsOneStepAndAnEmptyTitleShowsThePlaceholder) {
    const auto target = layer("L2");
    auto& shown = cell(*target);
    QLineEdit& field = *shown.ui().textField;
    // The double-click goes to the cell, at the centre of the title field, and not to the field
    // itself. The cell is what starts the editing and makes the field writable.
    QTest::mouseDClick(&shown, Qt::LeftButton, {}, field.geometry().center());
    ASSERT_TRUE(shown.isEditingTitle());
    EXPECT_FALSE(field.isReadOnly());
    // The typed text replaces the old title: the result is Sky and not L2Sky, so editing must
    // start with the whole title selected.
    QTest::keyClicks(&field, "Sky");
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_FALSE(shown.isEditingTitle());
    EXPECT_EQ(target->title(), "Sky");
    EXPECT_EQ(lastUndoName(), "Rename Layer");
    // One undo brings L2 back, which shows that the typing and the Return together made a single
    // step.
    page()->undoManager()->undo();
    EXPECT_EQ(target->title(), "L2");

    // Escape keeps the title; committing it unchanged registers nothing.
    const std::size_t steps = page()->undoManager()->undoCount();
    shown.beginEditingTitle();
    QTest::keyClicks(&field, "Other");
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_EQ(target->title(), "L2");
    shown.beginEditingTitle();
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(page()->undoManager()->undoCount(), steps);

    shown.beginEditingTitle();
    // One Backspace is enough to clear the two characters of L2, because beginning to edit selects
    // the whole title.
    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClick(&field, Qt::Key_Return);
    drainPanelEvents();
    EXPECT_EQ(target->title(), "");
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(field.placeholderText(), "Layer");
}

TEST_F(LayerRowActionsTest, TheFeatherSliderCoversTenPixelsOverItsFirstHalf) {
    const auto target = maskedLayer("L1");
    auto& shown = cell(*target);
    // The slider has two linear halves that meet at 10 pixels. Up to 0.5 the radius is position
    // times 20, so 0.25 gives 5. Above it the remaining 190 pixels are spread over the other half:
    // 0.75 gives 10 + 0.25 * 380 = 105, and 1 gives 200. The case at 0.5 checks that the halves
    // join without a jump.
    const std::pair<double, double> cases[] = {{0, 0}, {0.25, 5}, {0.5, 10}, {0.75, 105}, {1, 200}};
    for (const auto& [position, radius] : cases) {
        shown.updateFeatherFromSlider(position);
        EXPECT_NEAR(target->layerMask()->feather(), radius, 1e-9) << position;
    }
    // Density has no such curve: the slider's position is the value stored.
    shown.updateDensity(0.25);
    EXPECT_NEAR(target->layerMask()->density(), 0.25, 1e-9);
    EXPECT_EQ(lastUndoName(), "Undo Change Density");
}

// ---- Popovers

TEST_F(LayerRowActionsTest, PopoversOpenOnTheirEdgeOnceAndClosingEmptiesTheSlot) {
    const auto target = layer("L2");
    target->effects()->addDropShadowEffect();
    drainPanelEvents();
    auto& shown = cell(*target);
    // The blend mode button hides when the mouse is away and its popover is closed, so the hover
    // state is set by hand before the loop expects the button to be visible.
    shown.setMouseIsOver(true);
    // One row for each popover: the button that opens it, the getter for the slot that holds it
    // while open, the method that opens it, and the side of the button it belongs on. Member
    // pointers let one loop put all the popovers through the same sequence.
    struct Case {
        const char* name;
        QToolButton* button;
        QWidget* (LayerTableImageLayerCellView::*slot)() const;
        void (LayerTableImageLayerCellView::*open)(QWidget*);
        bool below;
    };
    const Case cases[] = {
        {"blending", shown.ui().blendModeButton, &LayerTableImageLayerCellView::blendingOptionsPopover,
         &LayerTableImageLayerCellView::showBlendingOptionsPopover, true},
        {"locking", shown.ui().lockingOptionsButton, &LayerTableImageLayerCellView::lockingOptionsPopover,
         &LayerTableImageLayerCellView::showLockingOptions, false},
        {"effects", shown.ui().effectsButton, &LayerTableImageLayerCellView::effectsPopover,
         &LayerTableImageLayerCellView::showEffectsPopover, true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.button->isVisible()) << c.name;
        QTest::mouseClick(c.button, Qt::LeftButton);
        QWidget* popover = (shown.*c.slot)();
        // Later steps dereference the popover, so a missing one ends the test here.
        ASSERT_NE(popover, nullptr) << c.name;
        EXPECT_TRUE(popover->isVisible()) << c.name;
        EXPECT_EQ(QApplication::activePopupWidget(), popover) << c.name;
        // Nothing in it has the focus.
        EXPECT_EQ(popover->focusWidget(), nullptr) << c.name;
        // Global coordinates are needed because the popover is a window of its own while the
        // button is a child of the panel. A popover below must start at or under the button's
        // bottom edge; one above must end, frame included, at or over its top edge.
        const QPoint anchorTop = c.button->mapToGlobal(QPoint(0, 0));
        if (c.below) {
            EXPECT_GE(popover->geometry().top(), anchorTop.y() + c.button->height()) << c.name;
        } else {
            EXPECT_LE(popover->frameGeometry().bottom(), anchorTop.y()) << c.name;
        }
        // A second opening while it is open does nothing.
        (shown.*c.open)(c.button);
        EXPECT_EQ((shown.*c.slot)(), popover) << c.name;
        // Clicking its button closes it and opens no other.
        clickThroughWindow(*c.button);
        drainPanelEvents();
        EXPECT_EQ((shown.*c.slot)(), nullptr) << c.name;
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.name;
        // The next click opens a new one.
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_NE((shown.*c.slot)(), nullptr) << c.name;
        (shown.*c.slot)()->close();
        drainPanelEvents();
        // Closing the popover directly must free the slot just as the button does, or the opening
        // method would go on treating it as open.
        EXPECT_EQ((shown.*c.slot)(), nullptr) << c.name;
    }
}

TEST_F(LayerRowActionsTest, TheMaskPopoverOpensAboveTheDisclosureButtonAndStopsFollowingWhenClosed) {
    const auto target = maskedLayer("L3");
    auto& shown = cell(*target);
    LayerTableThumbnailView& mask = *shown.ui().maskThumbnailView;
    shown.disclosureButtonClicked(mask);
    // The slot is typed as a plain QWidget, so the cast is needed to ask for the mask. It yields
    // null both for an empty slot and for a popover of another kind, and the next check catches
    // either.
    auto* popover = dynamic_cast<LayerMaskOptionsViewController*>(shown.maskOptionsPopover());
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->representedMaskCanvas(), target->layerMask());
    EXPECT_LE(popover->frameGeometry().bottom(), mask.disclosureButton()->mapToGlobal(QPoint(0, 0)).y());
    shown.disclosureButtonClicked(mask);
    // A second click on the disclosure button while the popover is open keeps the same object and
    // does not build a replacement.
    EXPECT_EQ(shown.maskOptionsPopover(), popover);
    popover->close();
    drainPanelEvents();
    EXPECT_EQ(shown.maskOptionsPopover(), nullptr);
}

TEST_F(LayerRowActionsTest, TheBlendingButtonStaysWhileItsPopoverIsOpen) {
    const auto target = layer("L1");
    auto& shown = cell(*target);
    shown.setMouseIsOver(true);
    QTest::mouseClick(shown.ui().blendModeButton, Qt::LeftButton);
    ASSERT_NE(shown.blendingOptionsPopover(), nullptr);
    // The mouse leaves the row, as it does when someone moves into the popover. The button must
    // stay, since the popover is attached to it.
    shown.setMouseIsOver(false);
    EXPECT_TRUE(shown.ui().blendModeButton->isVisible());
    shown.blendingOptionsPopover()->close();
    drainPanelEvents();
    // The same call as before, now with the slot empty: only the closed popover makes the outcome
    // different, so the button hides.
    shown.setMouseIsOver(false);
    EXPECT_FALSE(shown.ui().blendModeButton->isVisible());
}

// ---- The thumbnails' canvas menu

TEST_F(LayerRowActionsTest, TheMaskSwitchItemReadsWhatItWillDo) {
    const auto target = maskedLayer("L1");
    LayerTableThumbnailView& mask = *cell(*target).ui().maskThumbnailView;
    QAction& toggle = item(validated(mask), "toggleLayerMaskTurnedOnFromContextMenu");
    EXPECT_TRUE(toggle.isVisible());
    EXPECT_EQ(toggle.text(), "Disable");
    toggle.trigger();
    EXPECT_FALSE(target->isMaskTurnedOn());
    // The label names the next action and not the present state, so it has to be validated again
    // after the switch: a mask that is on reads Disable, one that is off reads Enable.
    validated(mask);
    EXPECT_EQ(toggle.text(), "Enable");
}

TEST_F(LayerRowActionsTest, ItemsShowForTheCanvasAndTheLayerKind) {
    const auto pixels = maskedLayer("L2");
    auto fill = qik::ContentLayer::make();
    fill->setTitle("Fill");
    fill->setContentCanvas(qik::FillCanvas::make());
    page()->rootLayer()->addLayer(fill);
    auto group = titledGroup("G");
    page()->rootLayer()->addLayer(group);
    group->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll);
    // The new rows and the group's mask must have reached the panel before their cells are looked
    // up.
    drainPanelEvents();

    QMenu& content = validated(*cell(*pixels).ui().imageView);
    EXPECT_FALSE(item(content, "toggleLayerMaskTurnedOnFromContextMenu").isVisible());
    EXPECT_TRUE(item(content, "extractLayerMaskFromContextMenu").isVisible());
    EXPECT_TRUE(item(content, "mergeLayerMaskFromContextMenu").isVisible());

    QMenu& fillContent = validated(*cell(*fill).ui().imageView);
    EXPECT_FALSE(item(fillContent, "toggleLayerMaskTurnedOnFromContextMenu").isVisible());
    EXPECT_FALSE(item(fillContent, "extractLayerMaskFromContextMenu").isVisible());
    EXPECT_FALSE(item(fillContent, "invertFromContextMenu").isEnabled());

    QMenu& groupMask = validated(*cell(*group).ui().maskThumbnailView);
    EXPECT_FALSE(item(groupMask, "mergeLayerMaskFromContextMenu").isVisible());
    EXPECT_TRUE(item(groupMask, "extractLayerMaskFromContextMenu").isVisible());
    // Hidden and disabled are different answers. Merging is not offered for a group at all, while
    // extracting is listed but cannot be used.
    EXPECT_FALSE(item(groupMask, "extractLayerMaskFromContextMenu").isEnabled());
    EXPECT_TRUE(item(groupMask, "toggleLayerMaskTurnedOnFromContextMenu").isVisible());

    // Auto enhance wants colour pixels.
    EXPECT_FALSE(item(content, "autoEnhanceFromContextMenu").isEnabled());
    QMenu& pixelMask = validated(*cell(*pixels).ui().maskThumbnailView);
    EXPECT_FALSE(item(pixelMask, "autoEnhanceFromContextMenu").isEnabled());
    // The layer's content is empty. A Control-click on such a thumbnail beeps, but the menu can
    // say so beforehand by disabling the item.
    EXPECT_FALSE(item(content, "setSelectionFromTransparencyFromContextMenu").isEnabled());
}

TEST_F(LayerRowActionsTest, LocksDisableDeletingAndInverting) {
    const auto target = maskedLayer("L3");
    LayerTableThumbnailView& mask = *cell(*target).ui().maskThumbnailView;
    QMenu& menu = validated(mask);
    EXPECT_TRUE(item(menu, "deleteLayerMaskFromContextMenu").isEnabled());
    EXPECT_TRUE(item(menu, "invertFromContextMenu").isEnabled());
    for (const qik::EditingLocks locks : {qik::EditingLocks::contentLocked, qik::EditingLocks::editingLocked}) {
        target->setLocks(locks);
        validated(mask);
        EXPECT_FALSE(item(menu, "deleteLayerMaskFromContextMenu").isEnabled()) << locks.rawValue;
        EXPECT_FALSE(item(menu, "invertFromContextMenu").isEnabled()) << locks.rawValue;
    }
    // Setting locks replaces the earlier ones, so the layer is now locked in position only, and
    // that does not protect its mask. This lock stays on for the rest of the test, including the
    // deletion.
    target->setLocks(qik::EditingLocks::positionLocked);
    validated(mask);
    EXPECT_TRUE(item(menu, "deleteLayerMaskFromContextMenu").isEnabled());

    // A filter previewed live on the mask keeps it from being deleted under it.
    const auto preview = std::make_shared<PassingPreviewFilter>();
    target->layerMask()->setPreviewFilter(preview);
    validated(mask);
    EXPECT_FALSE(item(menu, "deleteLayerMaskFromContextMenu").isEnabled());
    // Only deleting is held back by a preview; inverting stays available, unlike under the content
    // and editing locks.
    EXPECT_TRUE(item(menu, "invertFromContextMenu").isEnabled());
    target->layerMask()->endFilterPreview();
    validated(mask);
    EXPECT_TRUE(item(menu, "deleteLayerMaskFromContextMenu").isEnabled());

    // The items run on the thumbnail's layer, each one named step.
    item(menu, "deleteLayerMaskFromContextMenu").trigger();
    EXPECT_FALSE(target->hasLayerMask());
    EXPECT_EQ(lastUndoName(), "Delete Layer Mask");
    // Another layer is used because L3 has just lost its mask.
    const auto merged = maskedLayer("L2");
    QMenu& other = validated(*cell(*merged).ui().maskThumbnailView);
    ASSERT_TRUE(item(other, "mergeLayerMaskFromContextMenu").isEnabled());
    // The layer has no pixels to merge into: the step is taken, and named, all the same.
    item(other, "mergeLayerMaskFromContextMenu").trigger();
    EXPECT_EQ(lastUndoName(), "Merge Layer Mask");
    EXPECT_TRUE(host.presentedErrors.empty());
}

TEST_F(LayerRowActionsTest, TheFocusItemIsCheckedWhileItsCanvasIsFocused) {
    const auto target = maskedLayer("L2");
    LayerTableThumbnailView& mask = *cell(*target).ui().maskThumbnailView;
    QMenu& menu = validated(mask);
    QAction& focus = item(menu, "toggleFocusedItemFromContextMenu");
    EXPECT_TRUE(focus.isEnabled());
    EXPECT_FALSE(focus.isChecked());
    focus.trigger();
    EXPECT_EQ(host.commands.focused, target->layerMask());
    validated(mask);
    EXPECT_TRUE(focus.isChecked());
    focus.trigger();
    EXPECT_EQ(host.commands.focused, nullptr);
    validated(mask);
    EXPECT_FALSE(focus.isChecked());

    // Without the window's commands the item is off, and the actions report the inconsistency.
    host.offersCommands = false;
    // Validation asks the host afresh, so withdrawing the commands turns off an item that was
    // enabled a moment ago.
    validated(mask);
    EXPECT_FALSE(focus.isEnabled());
    item(menu, "deleteLayerMaskFromContextMenu").trigger();
    EXPECT_EQ(host.presentedErrors.size(), 1U);
}

// ---- The cell's own items in its thumbnails' menus

TEST_F(LayerRowActionsTest, TheCellsItemsFollowTheThumbnailsOwn) {
    const auto pixels = maskedLayer("L2");
    auto fill = qik::ContentLayer::make();
    fill->setTitle("Fill");
    fill->setContentCanvas(qik::FillCanvas::make());
    page()->rootLayer()->addLayer(fill);
    drainPanelEvents();
    // Both thumbnails of a layer carry them; the settings item only for a fill layer.
    for (LayerTableThumbnailView* view : {cell(*pixels).ui().imageView, cell(*pixels).ui().maskThumbnailView}) {
        QMenu& menu = validated(*view);
        for (const char* action : {"selectContentOfLayerFromContextMenu", "focusLayerFromContextMenu"}) {
            EXPECT_TRUE(item(menu, action).isVisible()) << action;
            EXPECT_TRUE(item(menu, action).isEnabled()) << action;
        }
        EXPECT_FALSE(item(menu, "showCanvasProperties").isVisible());
        // The thumbnail's own items are still its own to validate.
        EXPECT_EQ(item(menu, "toggleLayerMaskTurnedOnFromContextMenu").isVisible(),
                  view == cell(*pixels).ui().maskThumbnailView);
    }
    QMenu& fillMenu = validated(*cell(*fill).ui().imageView);
    QAction& settings = item(fillMenu, "showCanvasProperties");
    EXPECT_TRUE(settings.isVisible());
    EXPECT_TRUE(settings.isEnabled());
    // The settings item targets the content first, then opens the fill's settings.
    host.setItemViewSettings(fill->identifier(), {{std::string(qik::ImageLayer::targetCanvasSelectorKey),
                                                   std::string(qik::ImageLayer::targetCanvasSelectorMask)}});
    // The fill layer has no mask; the stored setting is forced to the mask so that the change back
    // to content can be seen after the trigger.
    ASSERT_EQ(targetCanvas(host, *fill), TargetCanvas::mask);
    settings.trigger();
    EXPECT_EQ(targetCanvas(host, *fill), TargetCanvas::content);
    // The single entry shows that retargeting to the content is done without the window's
    // commands.
    EXPECT_THAT(host.commands.calls, ElementsAre("showFillLayerSettings"));
}

TEST_F(LayerRowActionsTest, SelectingTheLayersContentIsOneStepAndAnEmptyLayerReportsIt) {
    auto fill = qik::ContentLayer::make();
    fill->setContentCanvas(qik::FillCanvas::make());
    page()->rootLayer()->addLayer(fill);
    drainPanelEvents();
    auto& selection = *page()->selectionMask();
    // The selection must start empty, or finding it filled afterwards would not show that the
    // action did it.
    ASSERT_TRUE(selection.canvas()->isEmpty());
    item(validated(*cell(*fill).ui().imageView), "selectContentOfLayerFromContextMenu").trigger();
    EXPECT_FALSE(selection.canvas()->isEmpty());
    // The undo manager is taken through a run loop cycle by hand before the step's name is read.
    // The manager is reached through the selection mask, since that is what the action changes.
    selection.undoManager()->runLoopCycle();
    EXPECT_EQ(selection.undoManager()->undoActionName(), "Set Selection Mask");
    EXPECT_TRUE(host.presentedErrors.empty());
    // An empty layer has no content to select: the error is shown, no beep.
    item(validated(*cell(*layer("L1")).ui().imageView), "selectContentOfLayerFromContextMenu").trigger();
    EXPECT_EQ(host.presentedErrors.size(), 1U);
    // The menu item presents an error where a Control-click on an empty thumbnail beeps, so both
    // counters are checked to keep the two ways apart.
    EXPECT_EQ(beeps, 0);
}

TEST_F(LayerRowActionsTest, FocusingTheLayerGoesToTheWindow) {
    const auto target = layer("L3");
    QAction& focus = item(validated(*cell(*target).ui().imageView), "focusLayerFromContextMenu");
    focus.trigger();
    EXPECT_EQ(host.commands.focusedLayer, target);
    focus.trigger();
    EXPECT_EQ(host.commands.focusedLayer, nullptr);
    EXPECT_THAT(host.commands.calls, ElementsAre("toggleFocusOnLayer", "toggleFocusOnLayer"));
    EXPECT_TRUE(host.presentedErrors.empty());
    // Without the window's commands the panel reports the inconsistency.
    host.offersCommands = false;
    // The menu is deliberately not validated again. The action must look for the commands when it
    // is triggered, and not keep those it found earlier; the call count staying at two confirms
    // that none was reached.
    focus.trigger();
    EXPECT_EQ(host.presentedErrors.size(), 1U);
    EXPECT_EQ(host.commands.calls.size(), 2U);
}

TEST_F(LayerRowActionsTest, AChannelsThumbnailOffersNothing) {
    // This view stands alone, outside any cell, and shows the selection mask's canvas, so there is
    // no layer for the items to act on.
    LayerTableThumbnailView view;
    view.setThumbnailProvider(page()->selectionMask()->canvas());
    installThumbnailMenu(view, host);
    QMenu& menu = validated(view);
    int items = 0;
    for (QAction* action : menu.actions()) {
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
        ++items;
    }
    // Without the count, an empty menu would pass the loop above unnoticed. Hidden items are
    // counted as well, since actions() lists them too.
    EXPECT_EQ(items, 8);
}

} // namespace
} // namespace corvalo::test
