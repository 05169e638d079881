// The filter dialog on the real widgets: the controls a filter's answers leave, the presets
// menu's layout, saving a preset, the blend-mode preview and what it leaves behind, the
// window's bottom-left corner, the codes that end the modal loop, and a screenshot.
#include "FilterTestKinds.hpp"

#include "QuorvinImageKit/UI/Filters/DistortionFilterPanes.hpp"
#include "QuorvinImageKit/UI/Filters/FilterDialogController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterMenus.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/EffectFilters/DistortionFilters.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using filtertest::describe;
using filtertest::hover;
using filtertest::TintFilter;
using qik::ui::FilterDialogController;
using ::ui::test::settle;

// A pane that asks for more room than the dialog has.
class TallPane final : public qik::ui::FilterViewController {
public:
    // The height is chosen by the factory that makes the pane, so one class serves both registered
    // names: 300 for TallPane, and a height taken from the screen for TallerPane.
    TallPane(const std::shared_ptr<qik::Filter>& filter, std::string nib, int height)
        : FilterViewController(filter, std::move(nib)), m_height(height) {}

protected:
    // The base class builds the ordinary pane first, and raising its minimum size afterwards is
    // what forces the dialog to grow. Setting a size instead of a minimum would let the layout
    // squeeze the pane back.
    QWidget* loadView() override {
        QWidget* view = FilterViewController::loadView();
        view->setMinimumSize(360, m_height);
        return view;
    }

private:
    int m_height;
};

// The screen's area a window may take.
QRect filterDialogScreenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Google Test makes a new fixture for each test, so the page, store and bundle start fresh.
// Dialogs live in the test bodies and are therefore destroyed before the store and bundle they
// were built with.
class FilterDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        page->setSize({64, 64});
        qik::ui::registerFilterPane("TallPane", [](const std::shared_ptr<qik::Filter>& filter, std::string nib) {
            return std::make_shared<TallPane>(filter, std::move(nib), 300);
        });
        // Nearly the screen's height: a window that keeps a bottom edge it was never given
        // would rise above the screen.
        qik::ui::registerFilterPane("TallerPane", [](const std::shared_ptr<qik::Filter>& filter, std::string nib) {
            // The 160 pixels left over are room for the dialog's own controls: on an available
            // height of 1040 the pane asks for 880. The height is worked out when the pane is
            // made, not when it is registered.
            return std::make_shared<TallPane>(filter, std::move(nib), filterDialogScreenArea().height() - 160);
        });
        qik::ui::registerDistortionFilterPanes();
    }
    // The undo manager is cycled and emptied after the filter joins the page, so undoRecorded()
    // reports just what happens from here on. The filter is set before loadWindow(), which needs
    // it to pick the pane. The dialog comes back loaded but not shown.
    std::unique_ptr<FilterDialogController> dialogFor(const std::shared_ptr<qik::Filter>& filter) {
        filter->setPage(page);
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
        auto dialog = std::make_unique<FilterDialogController>(store, bundle);
        dialog->setFilter(filter);
        dialog->loadWindow();
        return dialog;
    }
    // Running the cycle first lets changes still being gathered count as an undo step. It has that
    // side effect on the page's undo manager, so call it once the actions under test are done.
    bool undoRecorded() {
        page->undoManager()->runLoopCycle();
        return page->undoManager()->canUndo();
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    filtertest::TestPresetStore store;
    // Translates a built-in title, which the dialog must not use.
    std::shared_ptr<fnd::Bundle> bundle = filtertest::bundleWithTable(
        "DialogTitles", std::string(qik::Filter::presetIdentifierPrefix) + "Tint", {{"Warm", "Chaud"}});
};

TEST_F(FilterDialogTest, AFiltersAnswersDecideWhichControlsShow) {
    auto bare = dialogFor(TintFilter::make({.presets = false, .replace = false, .reset = false}));
    // The dialog is never shown here, so isVisible() would be false for every child widget.
    // isVisibleTo() asks whether the button would show if the dialog did.
    EXPECT_FALSE(bare->ui().presetsPopupButton->isVisibleTo(bare.get()));
    EXPECT_TRUE(store.askedIdentifiers.empty()) << "no presets menu is built";
    store.announce();
    // Nothing in this test subscribes the dialog to the store's notification, so the handler is
    // also called directly. The list of asked identifiers must stay empty after both.
    bare->presetsDidChange();
    EXPECT_TRUE(store.askedIdentifiers.empty()) << "nor rebuilt";
    EXPECT_FALSE(qik::ui::blendModeItem(*bare->ui().blendModeMenu, qic::BlendMode::replace)->isVisible());
    EXPECT_FALSE(bare->ui().resetButton->isVisibleTo(bare.get()));
    EXPECT_TRUE(bare->findChild<QWidget*>("filterView"));
    EXPECT_EQ(bare->windowTitle(), "Tint");

    auto full = dialogFor(TintFilter::make());
    EXPECT_TRUE(full->ui().presetsPopupButton->isVisibleTo(full.get()));
    EXPECT_TRUE(qik::ui::blendModeItem(*full->ui().blendModeMenu, qic::BlendMode::replace)->isVisible());
    EXPECT_TRUE(full->ui().resetButton->isVisibleTo(full.get()));
}

TEST_F(FilterDialogTest, ThePresetsMenuListsStoredTitlesAndEnablesManagingOnlyWithCustomPresets) {
    struct Case {
        std::vector<qtk::PresetPtr> builtins;
        std::vector<qtk::PresetPtr> customs;
        std::vector<std::string> menu;
        bool manageEnabled;
    };
    // Each menu starts with the same three entries and a separator. Built-in presets bring a
    // separator after them even when no custom preset follows, and without built-ins that second
    // separator is missing. "Warm" must appear as stored although the bundle's table maps it to
    // "Chaud".
    const std::vector<Case> cases{
        {{filtertest::preset("Warm", 10)}, {}, {"Presets", "Save Preset…", "Manage Presets…", "-", "Warm", "-"}, false},
        {{}, {filtertest::preset("Mine", 30)}, {"Presets", "Save Preset…", "Manage Presets…", "-", "Mine"}, true},
        {{filtertest::preset("Warm", 10), filtertest::preset("Cold", 20)},
         {filtertest::preset("Mine", 30)},
         {"Presets", "Save Preset…", "Manage Presets…", "-", "Warm", "Cold", "-", "Mine"},
         true},
    };
    for (const auto& c : cases) {
        store.builtins = c.builtins;
        store.customs = c.customs;
        auto dialog = dialogFor(TintFilter::make());
        EXPECT_EQ(describe(*dialog->ui().presetsMenu), c.menu);
        // Index 2 is "Manage Presets…". It counts all actions, hidden ones too, while describe()
        // leaves hidden ones out, so an entry added ahead of it would move the index even if it
        // did not show.
        EXPECT_EQ(dialog->ui().presetsMenu->actions()[2]->isEnabled(), c.manageEnabled);
    }
}

TEST_F(FilterDialogTest, AChosenPresetTakesEffectAndABadTagDoesNothing) {
    store.builtins = {filtertest::preset("Warm", 10)};
    store.customs = {filtertest::preset("Mine", 30)};
    auto filter = TintFilter::make();
    auto dialog = dialogFor(filter);
    QMenu& menu = *dialog->ui().presetsMenu;
    ASSERT_TRUE(filtertest::open(menu));
    // The amount starts at 50 and Warm holds 10, so a preview would show at once in the next
    // check.
    hover(menu, filtertest::itemTitled(menu, "Warm"));
    EXPECT_DOUBLE_EQ(filter->amount(), 50) << "the dialog does not preview presets";
    menu.hide();
    // trigger() fires the action without a pointer or an open menu, so this checks the choice
    // alone, apart from hovering.
    filtertest::itemTitled(menu, "Warm")->trigger();
    EXPECT_DOUBLE_EQ(filter->amount(), 10);
    filtertest::itemTitled(menu, "Mine")->trigger();
    EXPECT_DOUBLE_EQ(filter->amount(), 30);
    // The store has one custom preset, so a tag of 5 matches none. The amount must stay at the 30
    // that "Mine" has just set.
    QAction stray;
    stray.setData(5);
    dialog->selectCustomPreset(&stray);
    EXPECT_DOUBLE_EQ(filter->amount(), 30);
}

TEST_F(FilterDialogTest, ASavedPresetHoldsOpacityAndBlendModeButNoIdentityAndShowsInTheMenu) {
    auto filter = TintFilter::make();
    auto dialog = dialogFor(filter);
    // As the opener does: the dialog follows the store.
    fnd::NotificationCenter::defaultCenter().addObserver(
        qtk::presetsDidChangeNotification, &store, [&](const fnd::Notification&) { dialog->presetsDidChange(); },
        dialog.get());
    // This one call runs the whole path: the dialog hands its settings to the store, the store
    // appends "Saved" to its custom presets and posts the change, and the observer above rebuilds
    // the menu. The checks below read the result without waiting.
    filtertest::itemTitled(*dialog->ui().presetsMenu, "Save Preset…")->trigger();
    // An assertion that stops the test is needed, because front() on an empty vector is undefined.
    ASSERT_EQ(store.saved.size(), 1u);
    const auto& saved = store.saved.front();
    for (const char* key : {"Type", "Title", "Is Turned On", "Mask Is Turned On"}) {
        EXPECT_FALSE(saved.find(key)) << key;
    }
    for (const char* key : {"Opacity", "Blend Mode", "Amount"}) {
        EXPECT_TRUE(saved.find(key)) << key << " is kept, also at its default";
    }
    EXPECT_EQ(describe(*dialog->ui().presetsMenu).back(), "Saved");
    EXPECT_TRUE(dialog->ui().presetsMenu->actions()[2]->isEnabled());
    // The observer's lambda refers to the local dialog, so it is removed before the dialog is
    // destroyed. A later post would otherwise reach a dead object.
    fnd::NotificationCenter::defaultCenter().removeObserver(dialog.get());
}

TEST_F(FilterDialogTest, HoveringBlendModesThenClosingLeavesModeAndUndoAsTheyWere) {
    auto filter = TintFilter::make();
    auto dialog = dialogFor(filter);
    QMenu& menu = *dialog->ui().blendModeMenu;
    ASSERT_TRUE(filtertest::open(menu));
    for (const auto mode : {qic::BlendMode::multiply, qic::BlendMode::screen, qic::BlendMode::overlay}) {
        // A preview writes the mode into the filter itself, not into a copy, which is why it has
        // to be put back later.
        hover(menu, qik::ui::blendModeItem(menu, mode));
        EXPECT_EQ(filter->blendMode(), mode);
    }
    filtertest::leaveItems(menu);
    EXPECT_EQ(filter->blendMode(), qic::BlendMode::normal);
    // The menu closes while Hue is still being previewed, so restoring cannot depend on the
    // pointer leaving the items first.
    hover(menu, qik::ui::blendModeItem(menu, qic::BlendMode::hue));
    menu.hide();
    EXPECT_EQ(filter->blendMode(), qic::BlendMode::normal);
    EXPECT_FALSE(dialog->blendModeBeforePreviewing());
    // Four modes have passed through the filter by now, multiply, screen, overlay and hue, and
    // none may have left an undo step.
    EXPECT_FALSE(undoRecorded());

    // A choice survives the restore and is one undoable change.
    ASSERT_TRUE(filtertest::open(menu));
    QAction* darken = qik::ui::blendModeItem(menu, qic::BlendMode::darken);
    hover(menu, darken);
    // The click goes through the menu rather than trigger(), so choosing and closing happen in the
    // menu's own order. The restore to normal on closing must not overwrite the choice of darken.
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(darken).center());
    ASSERT_TRUE(::ui::test::waitUntil([&] { return !menu.isVisible(); }));
    EXPECT_EQ(filter->blendMode(), qic::BlendMode::darken);
    EXPECT_TRUE(undoRecorded());
}

TEST_F(FilterDialogTest, TheWindowKeepsItsBottomLeftCornerWhenThePaneResizesIt) {
    auto filter = TintFilter::make({.nib = "TallPane"});
    filter->setPage(page);
    // The dialog is built by hand instead of with dialogFor(), because its geometry must be set
    // before loadWindow() resizes it.
    FilterDialogController dialog(store, bundle);
    dialog.setFilter(filter);
    dialog.setGeometry(120, 400, 200, 80);
    const QRect before = dialog.geometry();
    dialog.loadWindow();
    const QRect after = dialog.geometry();
    EXPECT_GT(after.height(), before.height()) << "the pane made the window taller";
    EXPECT_EQ(after.left(), before.left());
    // QRect::bottom() is top + height - 1, here 400 + 80 - 1 = 479. With the bottom fixed, a
    // taller window has to grow upwards, so its top moves and this value does not.
    EXPECT_EQ(after.bottom(), before.bottom());
}

// Wherever the window was, or when it was never placed, it opens whole on the screen's
// available area; a window that fits keeps its bottom-left corner (above).
TEST_F(FilterDialogTest, TheWindowOpensOnTheScreenWhereverItWas) {
    const QRect area = filterDialogScreenArea();
    // Keeping the bottom-left corner would fail in the placed cases. The second has its bottom
    // edge 221 pixels above the area's top, the third reaches 149 pixels past the right edge, and
    // the fourth starts 500 pixels to the left.
    const struct {
        const char* where;
        std::optional<QRect> before;
    } cases[] = {
        {"never placed", std::nullopt},
        {"above the screen", QRect(area.left() + 40, area.top() - 300, 200, 80)},
        {"past the right and bottom edges", QRect(area.right() - 50, area.bottom() - 10, 200, 80)},
        {"left of the screen", QRect(area.left() - 500, area.top() + 100, 200, 80)},
    };
    for (const auto& c : cases) {
        auto filter = TintFilter::make({.nib = "TallerPane"});
        filter->setPage(page);
        FilterDialogController dialog(store, bundle);
        dialog.setFilter(filter);
        if (c.before) {
            dialog.setGeometry(*c.before);
        }
        dialog.loadWindow();
        const QRect after = dialog.geometry();
        // Without this check a window that ignored its pane would stay small and pass the next one
        // too easily.
        EXPECT_GT(after.height(), area.height() / 2) << c.where << ": the pane sized the window";
        EXPECT_TRUE(area.contains(after)) << c.where << ": (" << after.left() << ", " << after.top() << ") "
                                          << after.width() << " × " << after.height();
    }
}

// The window closes up under the rows the pane hides (Bump & Pinch's Linear subtype has no
// radius and roundness), as tall as it would have opened with them hidden, and takes the
// room back when they show again, its top edge kept.
TEST_F(FilterDialogTest, RowsThePaneHidesLeaveNoGap) {
    // The type is set before the dialog exists, so the height measured is the one it opens with.
    // Filter and dialog are returned together so the caller can go on changing the type.
    const auto opened = [&](qik::BumpFilter::Type type) {
        auto bump = qik::BumpFilter::make();
        bump->setType(type);
        auto dialog = dialogFor(bump);
        dialog->show();
        settle();
        return std::pair{bump, std::move(dialog)};
    };
    // The returned pair is a temporary, so this dialog is gone before the next one opens.
    const int roundHeight = opened(qik::BumpFilter::Type::round).second->height();
    const int linearHeight = opened(qik::BumpFilter::Type::linear).second->height();
    ASSERT_LT(linearHeight, roundHeight) << "Linear shows fewer rows";

    auto [bump, dialog] = opened(qik::BumpFilter::Type::round);
    const int top = dialog->geometry().top();
    // The sequence shrinks, grows and shrinks again, so an error that builds up from one change to
    // the next would show as a wrong height or top edge.
    for (const auto type :
         {qik::BumpFilter::Type::linear, qik::BumpFilter::Type::round, qik::BumpFilter::Type::linear}) {
        bump->setType(type);
        settle();
        const bool linear = type == qik::BumpFilter::Type::linear;
        EXPECT_EQ(dialog->height(), linear ? linearHeight : roundHeight) << (linear ? "Linear" : "Round");
        EXPECT_EQ(dialog->geometry().top(), top) << "the top edge stays under the pointer";
    }
}

TEST_F(FilterDialogTest, TheClosingControlsTagEndsTheModalLoop) {
    const auto run = [&](const std::function<void(FilterDialogController&)>& close) {
        auto dialog = dialogFor(TintFilter::make());
        // A zero timer fires once exec() has started its event loop, so the closing action runs
        // inside the modal loop. exec() blocks until then, which keeps the captured references
        // valid.
        QTimer::singleShot(0, dialog.get(), [&] { close(*dialog); });
        const int code = dialog->exec();
        EXPECT_FALSE(dialog->isVisible()) << "ordered out";
        return code;
    };
    EXPECT_EQ(run([](FilterDialogController& d) { d.ui().okButton->click(); }), FilterDialogController::okTag);
    EXPECT_EQ(run([](FilterDialogController& d) { d.ui().cancelButton->click(); }), 0);
    EXPECT_EQ(run([](FilterDialogController& d) { d.closeModalFilterDialog(FilterDialogController::cancelTag); }), 0);
    // Seven belongs to no button: the code passed in must come back from exec() unchanged.
    EXPECT_EQ(run([](FilterDialogController& d) { d.closeModalFilterDialog(7); }), 7);
}

TEST_F(FilterDialogTest, ResetWithoutFilterBeeps) {
    int beeps = 0;
    qik::setSystemBeepHandler([&] { ++beeps; });
    FilterDialogController dialog(store, bundle);
    dialog.reset();
    EXPECT_EQ(beeps, 1);
    // The handler is shared by the whole process and refers to the local counter, so it is
    // replaced before the test ends.
    qik::setSystemBeepHandler({});

    auto filter = TintFilter::make();
    auto withFilter = dialogFor(filter);
    // Reset must bring back the default of 50, so the amount is first moved away from it.
    filter->setAmount(90);
    withFilter->ui().resetButton->click();
    EXPECT_DOUBLE_EQ(filter->amount(), 50);
}

TEST_F(FilterDialogTest, Screenshot) {
    store.builtins = {filtertest::preset("Warm", 10)};
    auto dialog = dialogFor(TintFilter::make());
    dialog->show();
    settle();
    EXPECT_TRUE(::ui::test::screenshotLooksRight(*dialog, "FilterDialog"));
    dialog->hide();
}

} // namespace
