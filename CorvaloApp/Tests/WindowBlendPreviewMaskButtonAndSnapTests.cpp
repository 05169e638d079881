// The Layer menu's blend-mode submenu previewing modes while the pointer browses it, the
// toolbar's layer-mask button, the Layer menu's mask from the inverted selection, and the
// switch of snapping in the View menu and on the view options bar, as a user meets them on a
// real window.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowCommands.hpp"
#include "CorvaloApp/Window/WindowToolbar.hpp"
#include "CorvaloApp/Window/WindowValidation.hpp"
#include "CorvaloApp/WindowPanels/ViewOptionsBarController.hpp"
#include "Platform/ci/Tests/TestSupport.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <optional>
#include <vector>

namespace corvalo::test {
namespace {

using PreviewMode = qic::BlendMode;

// Drives the blend-mode submenu with real pointer events and reads the result in three places: the
// layers' blend modes, the undo history through hasStep, and the modes kept for the preview
// through previewing. A test selects layers and calls openModes before hover, choose or close,
// because those work on the menu that openModes stores in modes.
class LayerBrowsingTest : public LayeredWindowTest {
protected:
    // The window has to be active before a menu is popped up over it, so the set-up waits for
    // activation instead of assuming it.
    void SetUp() override {
        LayeredWindowTest::SetUp();
        QApplication::setActiveWindow(window->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        // Modes that differ from the menu's, so that a restored mode is told from a preview.
        quietly([&] {
            // L1 and L2 also differ from each other. A restore that gave both layers one shared
            // mode would therefore fail, which two equal starting modes would hide.
            layers["L1"]->setBlendMode(PreviewMode::darken);
            layers["L2"]->setBlendMode(PreviewMode::lighten);
            group->setBlendMode(PreviewMode::normal);
        });
        // The undo manager's cycle is run before canUndo is asked, the same order as in hasStep.
        // Each test thus starts with nothing to undo, and any step found later comes from the test
        // itself.
        page->undoManager()->runLoopCycle();
        ASSERT_FALSE(page->undoManager()->canUndo());
    }
    void TearDown() override {
        // modes stays null in tests that run the commands without opening the menu. A popup still
        // open after a failed assertion is hidden here, while the window it belongs to still
        // exists.
        if (modes && modes->isVisible()) {
            modes->hide();
        }
        LayeredWindowTest::TearDown();
    }
    [[nodiscard]] QMenu& layerMenu() const {
        auto* menu = window->window()->menuBar()->findChild<QMenu*>("layerMenu");
        EXPECT_NE(menu, nullptr);
        return *menu;
    }
    // The submenu opened as the Layer menu opens it: validated on showing. The pointer is
    // moved off the items first: a menu takes no move back to where the pointer stood when it
    // opened (for its first few moves), and an earlier test may have left it on an item.
    void openModes() {
        // findChild searches by object name through all descendants, so the submenu is found
        // wherever it hangs below the Layer menu.
        modes = layerMenu().findChild<QMenu*>("blendModeMenu");
        ASSERT_NE(modes, nullptr);
        QTest::mouseMove(window->window(), QPoint(1, 1));
        ui::test::settle();
        // popup returns at once, unlike exec, so the test keeps control and can move the pointer
        // while the menu is open.
        modes->popup(window->window()->mapToGlobal(QPoint(40, 40)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(modes));
        ui::test::settle();
    }
    // Matches an item by the raw value of the mode in its data, not by its title. Separators are
    // skipped first because an action without data converts to 0 and could be taken for a mode of
    // that value. A mode without an item fails the test and gives null.
    [[nodiscard]] QAction* itemFor(PreviewMode mode) const {
        for (QAction* item : modes->actions()) {
            if (!item->isSeparator() && item->data().toLongLong() == qic::rawValue(mode)) {
                return item;
            }
        }
        ADD_FAILURE() << "no item for " << qic::rawValue(mode);
        return nullptr;
    }
    // The pointer over the item, as the desktop moves it.
    void hover(PreviewMode mode) const {
        // The centre of the item's rectangle keeps the pointer clear of its neighbours. Settling
        // afterwards lets the hover and the preview it starts run before the caller reads the
        // layers.
        QTest::mouseMove(modes, modes->actionGeometry(itemFor(mode)).center());
        ui::test::settle();
    }
    // Clicks the item instead of triggering its action, so the menu closes and the command runs in
    // the order a user would cause.
    void choose(PreviewMode mode) const {
        QTest::mouseClick(modes, Qt::LeftButton, Qt::NoModifier, modes->actionGeometry(itemFor(mode)).center());
        ui::test::settle();
    }
    // Hides the menu without triggering an item, which is how a user leaves it without choosing.
    void close() const {
        modes->hide();
        ui::test::settle();
    }
    // Runs the undo manager's cycle before asking, so changes made just before the call are
    // counted too. It only looks: a step that is found stays in the history.
    [[nodiscard]] bool hasStep() const {
        page->undoManager()->runLoopCycle();
        return page->undoManager()->canUndo();
    }
    // The old modes are held in an optional that has a value only during a preview, so an empty
    // one means the preview has ended and nothing is left to restore.
    [[nodiscard]] bool previewing() const { return window->commands().blendModesBeforeBlendModePreview().has_value(); }

    QMenu* modes = nullptr;
};

TEST_F(LayerBrowsingTest, BrowsingShowsEachModeAndClosingGivesTheOldModesBackWithoutAStep) {
    // L3 is left out of the selection so that its mode, normal throughout, shows that a preview
    // reaches the selected layers alone.
    select({layers["L1"], layers["L2"]});
    openModes();
    hover(PreviewMode::multiply);
    EXPECT_EQ(layers["L1"]->blendMode(), PreviewMode::multiply);
    EXPECT_EQ(layers["L2"]->blendMode(), PreviewMode::multiply);
    // Asked in the middle of the preview, not just at the end: a step recorded for a hover and
    // taken back on closing would be missed otherwise.
    EXPECT_FALSE(hasStep());
    // Goes from one preview straight to the next. The modes to restore must still be darken and
    // lighten, not the multiply that was showing when screen came.
    hover(PreviewMode::screen);
    EXPECT_EQ(layers["L1"]->blendMode(), PreviewMode::screen);
    EXPECT_EQ(layers["L2"]->blendMode(), PreviewMode::screen);
    EXPECT_EQ(layers["L3"]->blendMode(), PreviewMode::normal);
    EXPECT_FALSE(hasStep());
    // The pointer leaving the items ends the preview too.
    QTest::mouseMove(modes, QPoint(modes->width() + 40, modes->height() + 40));
    ui::test::settle();
    EXPECT_EQ(layers["L1"]->blendMode(), PreviewMode::darken);
    // Starts a new preview after the last one ended, so that closing the menu has something to
    // restore. Without it the checks below would pass on modes that were already back.
    hover(PreviewMode::screen);
    close();
    EXPECT_EQ(layers["L1"]->blendMode(), PreviewMode::darken);
    EXPECT_EQ(layers["L2"]->blendMode(), PreviewMode::lighten);
    EXPECT_FALSE(previewing());
    EXPECT_FALSE(hasStep());
}

TEST_F(LayerBrowsingTest, ChoosingAfterBrowsingRecordsOneStepFromTheModeBeforeTheMenuOpened) {
    select({layers["L1"]});
    openModes();
    hover(PreviewMode::multiply);
    // Two previews come before the choice, and the second is the mode then chosen. The layer
    // already shows screen at the click, yet the choice must still record a step.
    hover(PreviewMode::screen);
    choose(PreviewMode::screen);
    EXPECT_EQ(layers["L1"]->blendMode(), PreviewMode::screen);
    EXPECT_FALSE(previewing());
    ASSERT_TRUE(hasStep());
    EXPECT_EQ(page->undoManager()->undoActionName(), "Change Layer Blend Mode");
    // The step must lead from darken to screen. Had it been recorded from the previewed state,
    // undo would give screen or multiply here, and a step for each hover would leave canUndo true.
    page->undoManager()->undo();
    ui::test::settle();
    EXPECT_EQ(layers["L1"]->blendMode(), PreviewMode::darken);
    EXPECT_FALSE(page->undoManager()->canUndo());
}

TEST_F(LayerBrowsingTest, AChoiceWhilePreviewingEndsThePreviewBeforeItsStep) {
    // Without the menu closing in between (the rows as any sender runs them).
    select({layers["L1"]});
    // Runs a command by its id with the mode's raw value as the tag, as a menu item would send it.
    // No menu is opened, so nothing but the command itself can end the preview.
    const auto run = [&](const char* id, PreviewMode mode) {
        const auto* row = findCommand(id);
        ASSERT_NE(row, nullptr) << id;
        ASSERT_TRUE(window->validation().performCommand(
            *row, CommandItem{.isMenuItem = true, .tag = static_cast<qlonglong>(qic::rawValue(mode))}));
    };
    // The trace for L1 is darken, then multiply as a preview, then screen as the choice. Undo must
    // go back to darken, which shows that the preview was taken back before the step was recorded.
    run("previewLayerBlendMode", PreviewMode::multiply);
    run("setLayerBlendMode", PreviewMode::screen);
    EXPECT_EQ(layers["L1"]->blendMode(), PreviewMode::screen);
    EXPECT_FALSE(previewing());
    ASSERT_TRUE(hasStep());
    page->undoManager()->undo();
    EXPECT_EQ(layers["L1"]->blendMode(), PreviewMode::darken);
    EXPECT_FALSE(page->undoManager()->canUndo());
}

TEST_F(LayerBrowsingTest, PassThroughReachesOnlyTheGroupAndAGroupWithItsChildIsRestored) {
    // Pass-through is a mode for groups, so the plain layer in the selection has to keep its
    // lighten while the group previews.
    select({group, layers["L2"]});
    openModes();
    hover(PreviewMode::passThrough);
    EXPECT_EQ(group->blendMode(), PreviewMode::passThrough);
    EXPECT_EQ(layers["L2"]->blendMode(), PreviewMode::lighten);
    close();
    EXPECT_EQ(group->blendMode(), PreviewMode::normal);

    // Group and child are both selected, so both preview multiply and each needs its own old mode
    // back. The child must not be skipped because its group is selected too.
    select({group, layers["C"]});
    openModes();
    hover(PreviewMode::multiply);
    EXPECT_EQ(group->blendMode(), PreviewMode::multiply);
    EXPECT_EQ(layers["C"]->blendMode(), PreviewMode::multiply);
    close();
    EXPECT_EQ(group->blendMode(), PreviewMode::normal);
    EXPECT_EQ(layers["C"]->blendMode(), PreviewMode::normal);
    // One check covers both rounds, since nothing in between undoes or clears the history.
    EXPECT_FALSE(hasStep());
}

TEST_F(LayerBrowsingTest, TagsThatAreNoModeChangeNothing) {
    select({layers["L1"]});
    // The preview and the choice must both refuse a bad tag. Two commands with three tags make six
    // runs on the same layer, so darken has to survive each of them.
    for (const char* id : {"previewLayerBlendMode", "setLayerBlendMode"}) {
        const auto* row = findCommand(id);
        ASSERT_NE(row, nullptr) << id;
        for (const qlonglong tag : {0, 28, 999}) {
            // The false return is the refusal itself. The checks after it make sure that nothing
            // was changed, previewed or recorded on the way to it.
            EXPECT_FALSE(window->validation().performCommand(*row, CommandItem{.isMenuItem = true, .tag = tag}))
                << id << " " << tag;
            EXPECT_EQ(layers["L1"]->blendMode(), PreviewMode::darken) << id << " " << tag;
            EXPECT_FALSE(previewing()) << id << " " << tag;
            EXPECT_FALSE(hasStep()) << id << " " << tag;
        }
    }
}

// ---- Masks and snapping

class LayerMaskAndSnapTest : public LayeredWindowTest {
protected:
    // Prepares masks whose effect can be read from rendered pixels, and notes the snapping setting
    // so that TearDown can put it back.
    void SetUp() override {
        LayeredWindowTest::SetUp();
        QApplication::setActiveWindow(window->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        // Read before a test writes the setting. An empty result means that no value was stored,
        // which TearDown treats differently from a stored false.
        savedSnap = fnd::UserDefaults::standard().object(defaults::snap);
        // Opaque layers, and a selection of the page's left half.
        quietly([&] {
            // With opaque pixels over the whole page, the rendered alpha of a layer equals its
            // mask: 1 where the mask shows the layer, 0 where it hides it.
            for (const char* title : {"L1", "L2", "C"}) {
                static_cast<qik::PaintableCanvas&>(*layers[title]->contentCanvas())
                    .setPixels(ci::Image::constant(ci::Color{1, 0, 0, 1}).cropped(page->extent()), page->extent(),
                               qik::CoordinateSpace::page, 8);
            }
            const auto selection = page->selectionMask()->canvas();
            // The background is set to 0 so that everything outside the white left half is
            // unselected. The order of the two calls gives a selection of 1 for x below 20 and 0
            // beyond.
            selection->setBackgroundColor(qic::PixelGray32{0.0f});
            selection->setPixels(ci::Image::white().cropped(kLeftHalf), kLeftHalf, qik::CoordinateSpace::page, 8);
        });
        page->undoManager()->runLoopCycle();
    }
    void TearDown() override {
        // The standard defaults outlive the test. A stored value is written back, and a key that
        // did not exist is removed again, so that later tests see the registered or built-in
        // default.
        if (savedSnap) {
            fnd::UserDefaults::standard().set(defaults::snap, *savedSnap);
        } else {
            fnd::UserDefaults::standard().removeObject(defaults::snap);
        }
        LayeredWindowTest::TearDown();
    }
    [[nodiscard]] QToolButton& maskButton() const {
        auto* button = window->toolbar().bar()->findChild<QToolButton*>("layerMaskButton");
        EXPECT_NE(button, nullptr);
        return *button;
    }
    void click(QToolButton& button, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        // A disabled button would ignore the click, and the test would then fail later on a
        // missing mask with no hint of the cause.
        ASSERT_TRUE(button.isEnabled());
        // Alt is pressed on the window first, as a user holds it before clicking.
        if (modifiers & Qt::AltModifier) {
            QTest::keyPress(window->window(), Qt::Key_Alt);
        }
        // The modifiers also go with the click itself, so the button sees Alt both as a held key
        // and on the mouse event. Alt is released only after the click, which leaves the next
        // plain click unaffected.
        QTest::mouseClick(&button, Qt::LeftButton, modifiers);
        if (modifiers & Qt::AltModifier) {
            QTest::keyRelease(window->window(), Qt::Key_Alt, Qt::AltModifier);
        }
        ui::test::settle();
    }
    // The layer's opacity at a page point: its mask shows there.
    [[nodiscard]] static float alphaAt(const qik::ImageLayer& layer, double x, double y) {
        // Renders without caching so that a mask added a moment ago is seen, and takes component
        // 3, the alpha of the pixel.
        return citest::renderPixel(layer.outputImage(qic::RenderContext::defaultNoCaching()).ciImage(), x, y)[3];
    }
    [[nodiscard]] std::string undoName() const {
        page->undoManager()->runLoopCycle();
        return page->undoManager()->undoActionName();
    }
    // The menu item of the row as the menu shows it: validated on opening.
    [[nodiscard]] QAction& menuItem(const char* id) const {
        // The command's id doubles as the object name of its action. An action whose parent is a
        // menu is validated by that menu's aboutToShow signal, and any other by validating the
        // whole main menu, so the state read afterwards is current.
        auto* item = window->window()->menuBar()->findChild<QAction*>(id);
        EXPECT_NE(item, nullptr) << id;
        if (auto* menu = item ? qobject_cast<QMenu*>(item->parent()) : nullptr) {
            Q_EMIT menu->aboutToShow();
        } else {
            window->mainMenu().validateAll();
        }
        return *item;
    }
    // Reads the stored setting and not a control, so the tests can tell a switch that really
    // changed snapping from one that merely looks pressed.
    [[nodiscard]] static bool snapping() { return fnd::UserDefaults::standard().boolean(defaults::snap); }
    static void setSnapping(bool on) { fnd::UserDefaults::standard().set(defaults::snap, fnd::plist::Value(on)); }
    [[nodiscard]] QToolButton& snapButton() const {
        auto& bar = window->viewOptionsBarViewController();
        // The command is a toggle, so it is sent only when the bar is hidden. Sent to a visible
        // bar it would hide the button that the test needs.
        if (!bar.view()->isVisible()) {
            EXPECT_TRUE(window->mainMenu().dispatcher().perform("toggleViewOptionsBar"));
            ui::test::settle();
        }
        EXPECT_TRUE(bar.view()->isVisible());
        return *bar.ui().snapButton;
    }

    // The tests probe x = 5, inside this rectangle, and x = 35, outside it. Both lie well away
    // from the edge at x = 20, so smoothing there cannot blur the result.
    static constexpr cg::Rect kLeftHalf{{0, 0}, {20, 30}};
    std::optional<fnd::plist::Value> savedSnap;
};

TEST_F(LayerMaskAndSnapTest, TheMaskButtonMasksTheUnmaskedFromTheSelectionThenDeletesAll) {
    // Right after the new-layer buttons.
    QToolBar& bar = *window->toolbar().bar();
    // Gives the index of a named widget among the bar's actions, or -1. Actions without a widget
    // give null and are passed over.
    const auto positionOf = [&](const char* name) {
        const auto items = bar.actions();
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (const QWidget* shown = bar.widgetForAction(items[i]); shown && shown->objectName() == name) {
                return i;
            }
        }
        return qsizetype{-1};
    };
    // Needed before the comparison below: with the first button absent, -1 + 1 would be 0 and
    // would match a mask button at the very front.
    ASSERT_GE(positionOf("newAdjustmentLayerButton"), 0);
    EXPECT_EQ(positionOf("layerMaskButton"), positionOf("newAdjustmentLayerButton") + 1);
    EXPECT_EQ(maskButton().text(), "Layer Mask");

    // L1 starts with a mask that reveals everything, so the selection is mixed. The first click
    // must fill the gap at L2 and not delete the mask that is there.
    quietly([&] { layers["L1"]->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll); });
    select({layers["L1"], layers["L2"]});
    click(maskButton());
    ASSERT_TRUE(layers["L2"]->hasLayerMask());
    EXPECT_NEAR(alphaAt(*layers["L2"], 5, 5), 1.0f, 1e-3);
    EXPECT_NEAR(alphaAt(*layers["L2"], 35, 5), 0.0f, 1e-3);
    // The masked layer keeps its own mask.
    EXPECT_NEAR(alphaAt(*layers["L1"], 35, 5), 1.0f, 1e-3);
    // The name is in the singular because one mask was added, although two layers are selected.
    EXPECT_EQ(undoName(), "Add Layer Mask");

    // Every selected layer now has a mask, so the same button deletes. Two masks go in one step,
    // and the single undo below has to bring both back.
    click(maskButton());
    EXPECT_FALSE(layers["L1"]->hasLayerMask());
    EXPECT_FALSE(layers["L2"]->hasLayerMask());
    EXPECT_EQ(undoName(), "Delete Layer Masks");
    page->undoManager()->undo();
    ui::test::settle();
    EXPECT_TRUE(layers["L1"]->hasLayerMask());
    EXPECT_TRUE(layers["L2"]->hasLayerMask());
}

TEST_F(LayerMaskAndSnapTest, TheMaskButtonWithAltTakesTheInvertedSelectionAndReachesAGroupsChild) {
    select({layers["L2"]});
    // Inverted, the left half is hidden and the right half shown, so the expected values at x = 5
    // and x = 35 are the reverse of those from a plain click.
    click(maskButton(), Qt::AltModifier);
    ASSERT_TRUE(layers["L2"]->hasLayerMask());
    EXPECT_NEAR(alphaAt(*layers["L2"], 5, 5), 0.0f, 1e-3);
    EXPECT_NEAR(alphaAt(*layers["L2"], 35, 5), 1.0f, 1e-3);
    // Released, the next click takes the selection itself.
    select({group, layers["C"]});
    // The group and its child are both selected and both get a mask, so the step's name is in the
    // plural.
    click(maskButton());
    EXPECT_TRUE(group->hasLayerMask());
    ASSERT_TRUE(layers["C"]->hasLayerMask());
    EXPECT_NEAR(alphaAt(*layers["C"], 5, 5), 1.0f, 1e-3);
    EXPECT_EQ(undoName(), "Add Layer Masks");
}

TEST_F(LayerMaskAndSnapTest, TheLayerMenusInvertedSelectionItemMasksAfterTheMenuClosedAsOneStep) {
    select({layers["L2"]});
    const auto rows = layerMenuLayout();
    // Guards the step to the next row below, which would be invalid from the end of the list.
    const auto sibling = std::ranges::find(rows, std::string_view("addLayerMaskFromSelectionMask"));
    ASSERT_NE(sibling, rows.end());
    EXPECT_EQ(*std::next(sibling), "addLayerMaskFromInvertedSelectionMask");
    QAction& item = menuItem("addLayerMaskFromInvertedSelectionMask");
    ASSERT_TRUE(item.isEnabled());
    item.trigger();
    // Not while the menu is still up: on a later turn.
    EXPECT_FALSE(layers["L2"]->hasLayerMask());
    // Waits for the deferred command. Checking straight after the trigger would fail, as the line
    // before expects no mask at that point.
    ASSERT_TRUE(waitUntil([&] { return layers["L2"]->hasLayerMask(); }));
    EXPECT_NEAR(alphaAt(*layers["L2"], 5, 5), 0.0f, 1e-3);
    EXPECT_NEAR(alphaAt(*layers["L2"], 35, 5), 1.0f, 1e-3);
    EXPECT_EQ(undoName(), "Add Layer Mask");
    page->undoManager()->undo();
    ui::test::settle();
    EXPECT_FALSE(layers["L2"]->hasLayerMask());
    // A single undo has emptied the history, so the deferred command left one step and nothing
    // beside it.
    EXPECT_FALSE(page->undoManager()->canUndo());
}

TEST_F(LayerMaskAndSnapTest, TheItemsAreEnabledAndCheckedAsTheStateSays) {
    // The toolbar is validated after each change of the selection.
    const auto toolbarItem = [&](const char* id) {
        // Reads the action as it stands and does not validate it first, so it depends on the
        // settling after select in the loop below.
        QAction* item = window->toolbar().action(id);
        EXPECT_NE(item, nullptr) << id;
        return item && item->isEnabled();
    };
    const auto masked = [&] {
        quietly([&] { layers["L2"]->addLayerMask(qik::ImageLayer::NewLayerMaskType::hidingAll); });
    };
    const auto none = [] {};
    const struct {
        const char* state;
        std::function<void()> arrange;
        std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>> selected;
        const char* id;
        bool onToolbar;
        bool enabled;
        // Empty for commands whose check mark is not of interest. The loop then looks at the
        // enabled state alone.
        std::optional<bool> checked;
    } cases[] = {
        {"only an alpha channel", none, {page->selectionMask()}, "addOrDeleteLayerMask", true, false, {}},
        {"a layer", none, {layers["L2"]}, "addOrDeleteLayerMask", true, true, {}},
        {"a masked layer", masked, {layers["L2"]}, "addOrDeleteLayerMask", true, true, {}},
        {"a layer", none, {layers["L2"]}, "addLayerMaskFromSelectionMask", false, true, {}},
        {"a layer", none, {layers["L2"]}, "addLayerMaskFromInvertedSelectionMask", false, true, {}},
        {"a masked layer", masked, {layers["L2"]}, "addLayerMaskFromSelectionMask", false, false, {}},
        {"a masked layer", masked, {layers["L2"]}, "addLayerMaskFromInvertedSelectionMask", false, false, {}},
        {"only an alpha channel",
         none,
         {page->selectionMask()},
         "addLayerMaskFromInvertedSelectionMask",
         false,
         false,
         {}},
        {"snapping on", [] { setSnapping(true); }, {}, "toggleSnapping", false, true, true},
        {"snapping off", [] { setSnapping(false); }, {}, "toggleSnapping", false, true, false},
    };
    for (const auto& c : cases) {
        // Masks from the row before are removed first, and only then does arrange run. In the
        // other order the clean-up would delete the mask that a masked row has just added.
        quietly([&] {
            for (const auto& [title, layer] : layers) {
                if (layer->hasLayerMask()) {
                    layer->deleteLayerMask();
                }
            }
        });
        c.arrange();
        select(c.selected);
        ui::test::settle();
        if (c.onToolbar) {
            EXPECT_EQ(toolbarItem(c.id), c.enabled) << c.state << ": " << c.id;
            // Toolbar rows end here. The menu checks below would look up the same id among the
            // menu's actions.
            continue;
        }
        QAction& item = menuItem(c.id);
        EXPECT_EQ(item.isEnabled(), c.enabled) << c.state << ": " << c.id;
        if (c.checked) {
            EXPECT_TRUE(item.isCheckable()) << c.state << ": " << c.id;
            EXPECT_EQ(item.isChecked(), *c.checked) << c.state << ": " << c.id;
        }
    }
}

TEST_F(LayerMaskAndSnapTest, TheBarsSnapButtonAndTheViewItemSwitchSnappingAndShowEachOther) {
    // Stored before the button is fetched, so the first check shows that the button takes its
    // state from the setting.
    setSnapping(true);
    QToolButton& button = snapButton();
    EXPECT_TRUE(button.isChecked());
    QTest::mouseClick(&button, Qt::LeftButton);
    ui::test::settle();
    EXPECT_FALSE(snapping());
    EXPECT_FALSE(button.isChecked());
    QAction& item = menuItem("toggleSnapping");
    EXPECT_EQ(item.text(), "Snap to Guides");
    EXPECT_FALSE(item.isChecked());

    item.trigger();
    ui::test::settle();
    EXPECT_TRUE(snapping());
    EXPECT_TRUE(button.isChecked());
    // Fetched again through menuItem because that validates the menu. The check mark read earlier
    // belongs to the state before the trigger.
    EXPECT_TRUE(menuItem("toggleSnapping").isChecked());

    // Twice leaves it as it was, from either state.
    for (const bool start : {true, false}) {
        setSnapping(start);
        // From true the pair goes to false and back to true. The button is read without settling,
        // so it has to follow the setting at once.
        ASSERT_TRUE(window->mainMenu().dispatcher().perform("toggleSnapping"));
        ASSERT_TRUE(window->mainMenu().dispatcher().perform("toggleSnapping"));
        EXPECT_EQ(snapping(), start);
        EXPECT_EQ(button.isChecked(), start);
    }
}

} // namespace
} // namespace corvalo::test
