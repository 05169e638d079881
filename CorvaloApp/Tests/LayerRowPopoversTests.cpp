// The contents of a layer row's popovers and the opacity menu item, on real widgets: the
// lock checkboxes, the blending controls and their blend-mode preview, the effects list and
// the menu item's ties to its menu.
#include "CorvaloApp/LayerPanel/BlendOptionsViewController.hpp"
#include "CorvaloApp/LayerPanel/EffectsViewController.hpp"
#include "CorvaloApp/LayerPanel/LockingOptionsViewController.hpp"
#include "CorvaloApp/LayerPanel/OpacityMenuItem.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Effects/EffectPages.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace corvalo::test {
namespace {

// A page of three content layers, without a panel: the popovers stand on their own.
class LayerRowPopoversTest : public LayerPanelTest {
protected:
    // The tests compare literal texts such as "25%" and type digits into fields, so the locale is
    // fixed before any widget exists; with another default locale the same values could be written
    // or read differently.
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        makeDocument(1, 3);
    }
    // The default locale belongs to the whole process. It goes back to the system's after the base
    // class has cleaned up, or later tests would run with this fixture's choice.
    void TearDown() override {
        LayerPanelTest::TearDown();
        QLocale::setDefault(QLocale::system());
    }
    [[nodiscard]] fnd::UndoManager& undo() const { return *page()->undoManager(); }
    // Ends the current undo cycle before counting, so that changes made just before the call are
    // included. The call therefore has a side effect: whatever changes next belongs to a new step.
    [[nodiscard]] std::size_t steps() const {
        undo().runLoopCycle();
        return undo().undoCount();
    }
};

// ---- Locks

TEST_F(LayerRowPopoversTest, TheAllEditingLockCoversTheOthers) {
    const auto target = layer("L1");
    target->setLocks(qik::EditingLocks::editingLocked);
    // Closes the setup lock into a step of its own. The click further down then makes a separate
    // step, and undoing that one returns to editingLocked instead of to a layer without locks.
    undo().runLoopCycle();
    LockingOptionsViewController controller;
    controller.setRepresentedObject(target);
    const auto& ui = controller.ui();
    EXPECT_TRUE(ui.editingLockedButton->isChecked());
    // The layer holds just editingLocked, yet the other three boxes are checked. Their state is
    // worked out from the covering lock and does not mirror flags stored on the layer.
    for (QCheckBox* covered : {ui.transparencyLockedButton, ui.contentLockedButton, ui.positionLockedButton}) {
        EXPECT_TRUE(covered->isChecked()) << covered->objectName().toStdString();
        EXPECT_FALSE(covered->isEnabled()) << covered->objectName().toStdString();
    }
    controller.show();
    QTest::mouseClick(ui.editingLockedButton, Qt::LeftButton);
    // An empty set proves that the checks shown on the covered boxes were display alone: had they
    // been written to the layer, three flags would remain after the click.
    EXPECT_TRUE(target->locks().isEmpty());
    EXPECT_FALSE(ui.editingLockedButton->isChecked());
    for (QCheckBox* covered : {ui.transparencyLockedButton, ui.contentLockedButton, ui.positionLockedButton}) {
        EXPECT_FALSE(covered->isChecked()) << covered->objectName().toStdString();
        EXPECT_TRUE(covered->isEnabled()) << covered->objectName().toStdString();
    }
    // One step, which undo takes back (and the boxes follow).
    undo().runLoopCycle();
    undo().undo();
    // The layer's locks are back as soon as undo returns, but the boxes learn of it through a
    // notice, so events are drained before the boxes are read.
    drainPanelEvents();
    EXPECT_EQ(target->locks(), qik::EditingLocks::editingLocked);
    EXPECT_FALSE(ui.contentLockedButton->isEnabled());
}

TEST_F(LayerRowPopoversTest, SwitchingAllEditingOffKeepsTheOtherFlags) {
    const auto target = layer("L2");
    target->setLocks(qik::EditingLocks::contentLocked | qik::EditingLocks::editingLocked);
    LockingOptionsViewController controller;
    controller.setRepresentedObject(target);
    controller.show();
    // The click removes one flag from the set: {content, editing} becomes {content}. The content
    // box stays checked and becomes enabled, while the position box, checked until now by the
    // covering lock alone, is cleared.
    QTest::mouseClick(controller.ui().editingLockedButton, Qt::LeftButton);
    EXPECT_EQ(target->locks(), qik::EditingLocks::contentLocked);
    EXPECT_TRUE(controller.ui().contentLockedButton->isChecked());
    EXPECT_TRUE(controller.ui().contentLockedButton->isEnabled());
    EXPECT_FALSE(controller.ui().positionLockedButton->isChecked());
    // A click adds its own flag to what the layer already holds, so {content} becomes {content,
    // transparency}. Writing the clicked flag alone would drop the content lock.
    QTest::mouseClick(controller.ui().transparencyLockedButton, Qt::LeftButton);
    EXPECT_EQ(target->locks(), qik::EditingLocks::contentLocked | qik::EditingLocks::transparencyLocked);
}

TEST_F(LayerRowPopoversTest, LocksChangedElsewhereShowAfterTheirNotice) {
    const auto target = layer("L3");
    LockingOptionsViewController controller;
    controller.setRepresentedObject(target);
    target->setLocks(qik::EditingLocks::positionLocked);
    // Right after the setter the box still shows the old state, which pins down that the
    // controller is updated from the event loop and not inside setLocks.
    EXPECT_FALSE(controller.ui().positionLockedButton->isChecked());
    drainPanelEvents();
    EXPECT_TRUE(controller.ui().positionLockedButton->isChecked());
    // Once let go of, the layer is no longer followed.
    controller.setRepresentedObject(nullptr);
    target->setLocks({});
    drainPanelEvents();
    // The layer has no locks by now, so a box that is still checked shows two things: the notice
    // no longer arrives, and letting go of the object leaves the boxes as they last were.
    EXPECT_TRUE(controller.ui().positionLockedButton->isChecked());
}

// ---- Blending

TEST_F(LayerRowPopoversTest, AllEditingLockDisablesEveryBlendingControl) {
    const auto target = layer("L1");
    target->setOpacity(0.25);
    target->setLocks(qik::EditingLocks::editingLocked);
    BlendOptionsViewController controller;
    controller.setRepresentedObject(target);
    const auto& ui = controller.ui();
    // The slider counts in thousandths while the field shows percent, so an opacity of 0.25 is 250
    // on one and "25%" on the other.
    EXPECT_EQ(ui.opacitySlider->value(), 250);
    EXPECT_EQ(ui.opacityTextField->text(), "25%");
    // The list's type is spelled out because its elements are pointers to different widget
    // classes, from which a plain braced list could not deduce a common element type.
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui.opacitySlider, ui.opacityTextField, ui.blendModePopupButton,
                                         ui.fillOpacitySlider, ui.fillOpacityTextField}) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
}

TEST_F(LayerRowPopoversTest, PassThroughIsOfferedToGroupsOnly) {
    auto group = titledGroup("G");
    page()->rootLayer()->addLayer(group);
    // Finds the item by the raw mode value in its data, so neither the item's title nor its place
    // in the menu matters. Returns null when no item carries the value.
    const auto passThrough = [](BlendOptionsViewController& controller) -> QAction* {
        for (QAction* item : controller.ui().blendModeMenu->actions()) {
            if (item->data().toLongLong() == qic::rawValue(qic::BlendMode::passThrough)) {
                return item;
            }
        }
        return nullptr;
    };
    BlendOptionsViewController forLayer;
    forLayer.setRepresentedObject(layer("L1"));
    // The item exists for a content layer as well and is just hidden there. The null check comes
    // first because the next line dereferences the result.
    ASSERT_NE(passThrough(forLayer), nullptr);
    EXPECT_FALSE(passThrough(forLayer)->isVisible());
    BlendOptionsViewController forGroup;
    forGroup.setRepresentedObject(group);
    EXPECT_TRUE(passThrough(forGroup)->isVisible());
    // The test sets no mode on the group, so pass-through is what the new group brings with it,
    // and the menu shows that item as the checked one.
    EXPECT_EQ(group->blendMode(), qic::BlendMode::passThrough);
    EXPECT_TRUE(passThrough(forGroup)->isChecked());
}

// Opens the blend-mode menu on L2 before each test, so the tests start with the menu showing, the
// layer in its initial mode and the undo count of that moment stored in `before`.
class BlendModePreviewTest : public LayerRowPopoversTest {
protected:
    void SetUp() override {
        LayerRowPopoversTest::SetUp();
        target = layer("L2");
        controller = std::make_unique<BlendOptionsViewController>();
        controller->setRepresentedObject(target);
        controller->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
        undo().runLoopCycle();
        // Counted before the menu opens. A step left behind by a preview would then show as a
        // difference from this number.
        before = steps();
        // popup() returns at once, which lets the test go on moving the pointer and triggering
        // items; exec() would block here until the menu closed.
        menu().popup(controller->mapToGlobal(QPoint(0, 0)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu()));
    }
    // The order matters: menu() reaches the menu through the controller, so it is hidden while the
    // controller lives, and the controller goes before the base class takes down the document.
    void TearDown() override {
        menu().hide();
        controller.reset();
        LayerRowPopoversTest::TearDown();
    }
    [[nodiscard]] QMenu& menu() const { return *controller->ui().blendModeMenu; }
    // Returns null when no item has the mode. Callers use the result directly, so they must ask
    // for a mode that the menu lists.
    [[nodiscard]] QAction* itemFor(qic::BlendMode mode) const {
        for (QAction* item : menu().actions()) {
            // Separators are skipped explicitly, since empty data converts to 0 and would match a
            // mode whose raw value is 0.
            if (!item->isSeparator() && item->data().toLongLong() == qic::rawValue(mode)) {
                return item;
            }
        }
        return nullptr;
    }
    // The pointer over the item, as the desktop would move it.
    void hover(qic::BlendMode mode) const {
        // actionGeometry() answers in the menu's own coordinates, which are the ones mouseMove()
        // expects for that widget. Draining afterwards gives the preview time to reach the layer
        // before the caller looks.
        QTest::mouseMove(&menu(), menu().actionGeometry(itemFor(mode)).center());
        drainPanelEvents();
    }
    std::shared_ptr<qik::ImageLayer> target;
    std::unique_ptr<BlendOptionsViewController> controller;
    std::size_t before = 0;
};

TEST_F(BlendModePreviewTest, BrowsingAndDismissingLeavesTheModeAndTheUndoStack) {
    hover(qic::BlendMode::multiply);
    EXPECT_EQ(target->blendMode(), qic::BlendMode::multiply);
    hover(qic::BlendMode::screen);
    EXPECT_EQ(target->blendMode(), qic::BlendMode::screen);
    // The remembered mode is taken once for the whole browse, not at each hover. With normal,
    // multiply, screen in turn it is still normal; remembering the latest mode would make
    // dismissal return to multiply.
    EXPECT_EQ(controller->blendModeBeforePreviewing(), qic::BlendMode::normal);
    menu().hide();
    drainPanelEvents();
    EXPECT_EQ(target->blendMode(), qic::BlendMode::normal);
    // steps() closes the open cycle first, so even a change registered during the last hover would
    // be counted here.
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(controller->blendModeBeforePreviewing(), std::nullopt);
}

TEST_F(BlendModePreviewTest, ChoosingIsOneStepFromTheModeBeforeTheMenu) {
    hover(qic::BlendMode::multiply);
    hover(qic::BlendMode::overlay);
    // The item is triggered while the menu is still open. Hiding first would be a dismissal, which
    // puts the earlier mode back as in the test above.
    itemFor(qic::BlendMode::overlay)->trigger();
    menu().hide();
    drainPanelEvents();
    EXPECT_EQ(target->blendMode(), qic::BlendMode::overlay);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(undo().undoActionName(), "Change Layer Blend Mode");
    undo().undo();
    // Undo goes to normal and not to multiply, the mode previewed on the way. The step must record
    // the mode from before the menu opened, not the one the layer had when the item was chosen.
    EXPECT_EQ(target->blendMode(), qic::BlendMode::normal);
    drainPanelEvents();
    EXPECT_EQ(controller->ui().blendModePopupButton->text().toStdString(), qic::localizedName(qic::BlendMode::normal));
}

TEST_F(BlendModePreviewTest, OffTheItemsTheEarlierModeShowsAgain) {
    hover(qic::BlendMode::darken);
    ASSERT_EQ(target->blendMode(), qic::BlendMode::darken);
    // Onto a separator: no item is active, the menu stays open.
    const QList<QAction*> items = menu().actions();
    const auto separator = std::find_if(items.begin(), items.end(), [](QAction* item) { return item->isSeparator(); });
    ASSERT_NE(separator, items.end());
    QTest::mouseMove(&menu(), menu().actionGeometry(*separator).center());
    drainPanelEvents();
    EXPECT_TRUE(menu().isVisible());
    // The earlier mode returns although the menu is still open, so the preview ends with the
    // active item and does not wait for the menu to close.
    EXPECT_EQ(target->blendMode(), qic::BlendMode::normal);
    hover(qic::BlendMode::lighten);
    EXPECT_EQ(target->blendMode(), qic::BlendMode::lighten);
    // The gap over the separator does not start a new browse with another starting point: after
    // darken, normal and lighten, the mode to return to is still normal.
    EXPECT_EQ(controller->blendModeBeforePreviewing(), qic::BlendMode::normal);
}

TEST_F(LayerRowPopoversTest, BlendingControlsFollowUndoAndShowClampedValues) {
    const auto target = layer("L3");
    target->setOpacity(0.5);
    // Makes the opacity of 0.5 a step of its own, so that undoing the slider's change lands on 0.5
    // and not on the value the layer had before the test.
    undo().runLoopCycle();
    BlendOptionsViewController controller;
    controller.setRepresentedObject(target);
    controller.show();
    const auto& ui = controller.ui();
    // Setting the value from code emits valueChanged as a drag does. 200 thousandths become an
    // opacity of 0.2.
    ui.opacitySlider->setValue(200);
    EXPECT_DOUBLE_EQ(target->opacity(), 0.2);
    EXPECT_EQ(undo().undoActionName(), "Change Layer Opacity");
    undo().runLoopCycle();
    undo().undo();
    drainPanelEvents();
    EXPECT_EQ(ui.opacitySlider->value(), 500);
    EXPECT_EQ(ui.opacityTextField->text(), "50%");

    ui.opacityTextField->setFocus();
    // The old text is selected so that the typed digits replace it; otherwise they would be mixed
    // into "50%".
    ui.opacityTextField->selectAll();
    QTest::keyClicks(ui.opacityTextField, "150");
    QTest::keyClick(ui.opacityTextField, Qt::Key_Return);
    drainPanelEvents();
    // "150" parses to 1.5, as the parsing cases below show, so the limit of 1.0 is applied after
    // parsing. The slider and the field then show the limited value, not the typed one.
    EXPECT_DOUBLE_EQ(target->opacity(), 1.0);
    EXPECT_EQ(ui.opacitySlider->value(), 1000);
    EXPECT_EQ(ui.opacityTextField->text(), "100%");

    // Text that is no number leaves the layer and shows its value again.
    ui.opacityTextField->selectAll();
    QTest::keyClicks(ui.opacityTextField, "abc");
    QTest::keyClick(ui.opacityTextField, Qt::Key_Return);
    drainPanelEvents();
    EXPECT_DOUBLE_EQ(target->opacity(), 1.0);
    EXPECT_EQ(ui.opacityTextField->text(), "100%");

    // The fill slider uses the same thousandths, so 300 gives 0.3, but it writes to a property of
    // its own.
    ui.fillOpacitySlider->setValue(300);
    EXPECT_DOUBLE_EQ(target->fillOpacity(), 0.3);
}

TEST(PercentageParsingTest, TakesTheFormsPeopleType) {
    // The parser sets no upper limit, hence 1.5 for "150". "nan" and "inf" are listed because
    // common number parsers accept them, and a NaN would pass through the comparisons of an
    // ordinary clamp.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"50", 0.5},        {"50%", 0.5},          {" 50 % ", 0.5},       {"12.5", 0.125},       {"150", 1.5},
        {"", std::nullopt}, {"abc", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // Exact comparison works because 0.5, 0.125 and 1.5 have exact binary forms. A new case
        // such as 10 percent may need a tolerance.
        EXPECT_EQ(parsedPercentage(text), expected) << text;
    }
}

// ---- Effects

TEST_F(LayerRowPopoversTest, EffectsListTheTopOfTheStackFirst) {
    const auto target = layer("L1");
    const auto& effects = target->effects();
    effects->addDropShadowEffect();
    effects->addStrokeEffect();
    EffectsViewController controller;
    controller.setRepresentedObject(target);
    drainPanelEvents();
    ASSERT_EQ(controller.dataSource().rowCount(), 2);
    EXPECT_EQ(controller.effectAt(0)->kind(), qik::LayerEffect::Kind::stroke);
    EXPECT_EQ(controller.effectAt(1), effects->dropShadows().front());
    // The row widget comes back as a plain QWidget, so the cast also checks its class; it gives
    // null for another class or when the row has no widget yet.
    auto* row = dynamic_cast<qik::ui::EffectsTableCellView*>(
        controller.ui().effectsTable->indexWidget(controller.dataSource().index(0)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->effect(), effects->strokes().front());
    EXPECT_EQ(row->textField()->text().toStdString(), effects->strokes().front()->name());
    EXPECT_EQ(row->descriptionLabel()->text().toStdString(), effects->strokes().front()->effectDescription());
    // The list's trailing action deletes; the row offers no second one.
    EXPECT_FALSE(row->deleteRequested);
    // A row follows its own effect: switched off elsewhere, its switch goes off.
    effects->strokes().front()->setTurnedOn(false);
    drainPanelEvents();
    // The row pointer fetched earlier is used again, so the list has to update this widget in
    // place. Building a new row for a switched effect would leave the pointer dangling.
    EXPECT_FALSE(row->isTurnedOnButton()->isChecked());
}

TEST_F(LayerRowPopoversTest, TheListGrowsToTenAndAHalfRowsThenScrolls) {
    const auto target = layer("L2");
    const auto& effects = target->effects();
    for (int i = 0; i < 3; ++i) {
        effects->addStrokeEffect();
    }
    EffectsViewController controller;
    controller.setRepresentedObject(target);
    controller.show();
    drainPanelEvents();
    QListView& table = *controller.ui().effectsTable;
    // The frame takes its width at both the top and the bottom, so twice that is removed to
    // compare the rows' space alone.
    const int frame = 2 * table.frameWidth();
    EXPECT_EQ(table.height() - frame, 3 * EffectsListModel::rowHeight);
    EXPECT_EQ(table.verticalScrollBar()->maximum(), 0);
    for (int i = 0; i < 9; ++i) {
        effects->addDropShadowEffect();
    }
    drainPanelEvents();
    ASSERT_EQ(controller.dataSource().rowCount(), 12);
    // Twelve rows exceed the limit, so the height stops at ten and a half. The cast cuts off a
    // fraction: a row height of 25 would give 262.5 and thus 262.
    EXPECT_EQ(table.height() - frame, static_cast<int>(10.5 * EffectsListModel::rowHeight));
    EXPECT_GT(table.verticalScrollBar()->maximum(), 0);
}

TEST_F(LayerRowPopoversTest, DeletingARowIsOneStepAndUndoBringsItBack) {
    const auto target = layer("L3");
    const auto& effects = target->effects();
    effects->addDropShadowEffect();
    effects->addStrokeEffect();
    // Closes the two additions, so the deletion below is a separate step and undoing it leaves
    // both effects in place.
    undo().runLoopCycle();
    EffectsViewController controller;
    controller.setRepresentedObject(target);
    controller.resize(300, 200);
    controller.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller));
    drainPanelEvents();
    QListView& table = *controller.ui().effectsTable;
    // A click selects nothing.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualRect(controller.dataSource().index(1)).center());
    EXPECT_TRUE(table.selectionModel()->selectedIndexes().isEmpty());

    // Kept from before the deletion: its name is needed for the expected undo title, and its
    // identity for the last check.
    const auto stroke = controller.effectAt(0);
    // The lambda holds its own share of the counter, so the counter lives at least as long as the
    // connection that increments it.
    const auto rowsRemoved = std::make_shared<int>(0);
    QObject::connect(&controller.dataSource(), &QAbstractItemModel::rowsRemoved, &controller,
                     [rowsRemoved] { ++*rowsRemoved; });
    ASSERT_TRUE(controller.hasDeleteRowAction(0));
    // Emitting the view's signal stands in for the pointer entering row 0, which is what brings up
    // the delete button for that row.
    Q_EMIT table.entered(controller.dataSource().index(0));
    ASSERT_TRUE(controller.ui().deleteRowAction->isVisible());
    EXPECT_EQ(controller.ui().deleteRowAction->text(), "Delete");
    QTest::mouseClick(controller.ui().deleteRowAction, Qt::LeftButton);
    EXPECT_TRUE(effects->strokes().empty());
    drainPanelEvents();
    EXPECT_EQ(controller.dataSource().rowCount(), 1);
    // Exactly one removal signal means the model took out the row itself. A full reset would also
    // end with one row but would send modelReset instead.
    EXPECT_EQ(*rowsRemoved, 1);
    EXPECT_EQ(controller.effectAt(0), effects->dropShadows().front());
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), "Delete \"" + stroke->name() + "\"");
    undo().undo();
    drainPanelEvents();
    ASSERT_EQ(controller.dataSource().rowCount(), 2);
    // Undo has to bring back the very same effect object at its old place, not an equal copy.
    EXPECT_EQ(controller.effectAt(0), stroke);
}

TEST_F(LayerRowPopoversTest, TheStackSwitchUndoesAndAllEditingLocksItAndTheDeleteAction) {
    const auto target = layer("L1");
    target->effects()->addStrokeEffect();
    undo().runLoopCycle();
    EffectsViewController controller;
    controller.setRepresentedObject(target);
    controller.show();
    drainPanelEvents();
    QCheckBox& toggle = *controller.ui().effectsEnabledButton;
    EXPECT_TRUE(toggle.isChecked());
    // click() toggles the box and emits the signals of a user's click; setChecked() would not emit
    // clicked().
    toggle.click();
    EXPECT_FALSE(target->effects()->isTurnedOn());
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), "Disable Layer Effects");
    undo().undo();
    drainPanelEvents();
    EXPECT_TRUE(target->effects()->isTurnedOn());
    EXPECT_TRUE(toggle.isChecked());

    // The layer's lock reaches its effects, which report the change.
    target->setLocks(qik::EditingLocks::editingLocked);
    drainPanelEvents();
    EXPECT_FALSE(toggle.isEnabled());
    auto* row = controller.ui().effectsTable->indexWidget(controller.dataSource().index(0));
    ASSERT_NE(row, nullptr);
    // The box is looked up by object name, so renaming it in the row makes this lookup return
    // null.
    EXPECT_FALSE(row->findChild<QCheckBox*>("effectEnabledButton")->isEnabled());
    EXPECT_FALSE(controller.hasDeleteRowAction(0));
    // The same signal showed the button in the test above; on a locked layer it must leave the
    // button hidden.
    Q_EMIT controller.ui().effectsTable->entered(controller.dataSource().index(0));
    EXPECT_FALSE(controller.ui().deleteRowAction->isVisible());
}

// ---- Opacity menu item

class OpacityMenuItemTest : public LayerRowPopoversTest {
protected:
    void SetUp() override {
        LayerRowPopoversTest::SetUp();
        menu = std::make_unique<QMenu>();
        // The menu is the action's parent and deletes it, so this raw pointer is valid until the
        // menu is reset in TearDown.
        action = new OpacityMenuAction(menu.get());
        menu->addAction(action);
    }
    void TearDown() override {
        menu.reset();
        LayerRowPopoversTest::TearDown();
    }
    void open() const {
        menu->popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    }
    std::unique_ptr<QMenu> menu;
    OpacityMenuAction* action = nullptr;
};

TEST_F(OpacityMenuItemTest, ShowsTheHighestOpacityAndTheSliderSetsEveryLayer) {
    // With no layers there is no highest value to take, and the answer falls back to full opacity.
    EXPECT_DOUBLE_EQ(opacityForMenu({}), 1.0);
    const std::vector<std::shared_ptr<qik::ImageLayer>> selected{layer("L1"), layer("L2")};
    selected[0]->setOpacity(0.4);
    selected[1]->setOpacity(0.7);
    OpacityMenuItem& item = action->item();
    item.setOpacity(opacityForMenu(selected));
    // The action refers to the local vector, so the slider must not be moved once the test body
    // has ended.
    item.setSliderAction([&](double value) {
        for (const auto& each : selected) {
            each->setOpacity(value);
        }
    });
    open();
    EXPECT_TRUE(item.isBound());
    // The higher of 0.4 and 0.7 is shown. This slider counts in whole percent, so 0.7 is 70,
    // unlike the thousandths of the popover's slider.
    EXPECT_EQ(item.slider().value(), 70);
    EXPECT_EQ(item.label().text(), "70%");
    item.slider().setValue(50);
    EXPECT_DOUBLE_EQ(selected[0]->opacity(), 0.5);
    EXPECT_DOUBLE_EQ(selected[1]->opacity(), 0.5);
    EXPECT_DOUBLE_EQ(item.opacity(), 0.5);
    // While open, a new opacity moves the slider without running the action again.
    item.setOpacity(0.9);
    EXPECT_EQ(item.slider().value(), 90);
    // The layers stay at 0.5 while the slider goes to 90. If setting the opacity ran the action,
    // merely showing the highest value would level all selected layers to it.
    EXPECT_DOUBLE_EQ(selected[0]->opacity(), 0.5);
    menu->hide();
    EXPECT_FALSE(item.isBound());
    item.setOpacity(0.2);
    // Once the menu is closed the slider no longer follows: it stays at 90 despite 0.2. A value
    // set while closed is shown at the next opening, as 0.7 was above.
    EXPECT_EQ(item.slider().value(), 90);
}

TEST_F(OpacityMenuItemTest, ADisabledItemDisablesTheSliderAndGreysTheTexts) {
    OpacityMenuItem& item = action->item();
    item.setOpacity(1.0);
    open();
    const QColor title = item.menuLabel().palette().color(QPalette::WindowText);
    const QColor value = item.label().palette().color(QPalette::WindowText);
    // The two texts must differ while enabled, or their being equal when greyed would prove
    // nothing.
    EXPECT_NE(title, value);
    action->setEnabled(false);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(item.slider().isEnabled());
    const QColor greyTitle = item.menuLabel().palette().color(QPalette::WindowText);
    EXPECT_NE(greyTitle, title);
    EXPECT_EQ(greyTitle, item.label().palette().color(QPalette::WindowText));
    action->setEnabled(true);
    EXPECT_TRUE(item.slider().isEnabled());
    // Enabling again has to restore each text's own colour, so the grey must not overwrite the
    // difference between the two.
    EXPECT_EQ(item.menuLabel().palette().color(QPalette::WindowText), title);
    EXPECT_EQ(item.label().palette().color(QPalette::WindowText), value);
}

} // namespace
} // namespace corvalo::test
