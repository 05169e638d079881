// The filter tool's options pane and the filter tool group's panel on the real widgets:
// previews from the presets and blend-mode menus and what they leave behind, preset titles,
// the controls a filter's answers remove, the lock reaction of Apply, and Apply, Cancel and
// Reset against the tool tests' small host.
#include "FilterTestKinds.hpp"

#include "QuorvinImageKit/UI/Filters/FilterToolGroupViewController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolViewController.hpp"
#include "QuorvinImageKit/UI/Tools/ToolTargetIndicatorView.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/FilterTools/FilterToolGroup.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using filtertest::describe;
using filtertest::GraphFilter;
using filtertest::hover;
using filtertest::itemTitled;
using filtertest::TintFilter;
using qik::ui::FilterToolGroupViewController;
using qik::ui::FilterToolViewController;
using ::ui::test::settle;

// Holds a page with one content layer of red pixels, and a tool group working on it through the
// test controller. Tests take one of two ways in: paneFor() builds an options pane directly over a
// filter, while group->beginPreview() with groupPanel() goes through the group's own panel and its
// buttons.
class FilterToolPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        qik::ui::installFilterToolPanels();
        filtertest::registerGraphPane();
        page->setSize({64, 64});
        controller->page = page;
        layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        controller->canvases[layer.get()] = layer->contentCanvas();
        controller->item = layer;
        const ci::Image red = ci::Image::constant({1, 0, 0, 1}).cropped({0, 0, 32, 32});
        static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
            .setPixels(red, red.extent(), qik::CoordinateSpace::page, page->bitDepth());
        // Ends the cycle before clearing, so that nothing the setup recorded can be taken by
        // undoRecorded() for a change made in the test.
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
        group = std::make_unique<qik::FilterToolGroup>(controller);
        // The amounts differ from each other and from the 50 a new filter starts with, so
        // filter->amount() alone tells which preset is in force: 10 Warm, 20 Cold, 30 Mine, 50
        // none.
        store.builtins = {filtertest::preset("Warm", 10), filtertest::preset("Cold", 20)};
        store.customs = {filtertest::preset("Mine", 30)};
    }
    void TearDown() override {
        // The pane works on the group's tool, so it goes first. Both are gone before settle()
        // handles the events they leave queued.
        pane.reset();
        group.reset();
        // The presenter is shared by the whole class and may hold references to a test's locals,
        // so it must not stay installed past the test.
        FilterToolGroupViewController::setErrorPresenter({});
        settle();
    }
    std::shared_ptr<qik::FilterTool> tool() {
        // Shares ownership with the group instead of wrapping the reference in a second owner. The
        // cast is needed because shared_from_this() may be typed for a base class.
        return std::static_pointer_cast<qik::FilterTool>(group->filterTool().shared_from_this());
    }
    // The pane over a filter that is the tool's without being previewed, so that its setters
    // would record undo on the page were registration left on.
    FilterToolViewController& paneFor(const std::shared_ptr<qik::Filter>& filter,
                                      std::shared_ptr<const fnd::Bundle> bundle = nullptr) {
        tool()->setFilter(filter);
        if (auto plain = std::dynamic_pointer_cast<qik::Filter>(filter)) {
            plain->setPage(page);
        }
        // Replaces the pane of an earlier call, so a reference returned before is dead from here
        // on. The store is passed as the fixture's own object, which lets a test read afterwards
        // what the pane asked of it.
        pane = std::make_unique<FilterToolViewController>(tool(), store, std::move(bundle));
        pane->setFilter(filter);
        pane->view()->show();
        settle();
        return *pane;
    }
    // Ends the current cycle first, so that changes still being grouped count as an undo step. The
    // step stays on the stack: a test that asks more than once has to clear it in between.
    bool undoRecorded() {
        page->undoManager()->runLoopCycle();
        return page->undoManager()->canUndo();
    }
    // The group hands out its controller under a more general type. The cast fails the test if the
    // installed panel is of another kind.
    FilterToolGroupViewController& groupPanel() {
        auto* panel = dynamic_cast<FilterToolGroupViewController*>(group->viewController());
        EXPECT_NE(panel, nullptr);
        return *panel;
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qiktest::TestController> controller = std::make_shared<qiktest::TestController>();
    std::shared_ptr<qik::ContentLayer> layer;
    std::unique_ptr<qik::FilterToolGroup> group;
    // Declared before the pane, and therefore destroyed after it, since the pane reads its presets
    // from here.
    filtertest::TestPresetStore store;
    std::unique_ptr<FilterToolViewController> pane;
};

TEST_F(FilterToolPaneTest, HoveredPresetsPreviewWithoutUndoAndClosingRestoresTheExactSettings) {
    auto filter = TintFilter::make();
    // An opacity set away from the presets' concern makes the later comparison cover more than the
    // amount: a restore that only put back 50 would have to keep 0.7 as well.
    filter->setOpacity(0.7);
    page->undoManager()->runLoopCycle();
    page->undoManager()->removeAllActions();
    // The full settings are taken before the pane exists, so they can't contain anything a preview
    // wrote.
    const auto before = filter->presetProperties(true);
    auto& p = paneFor(filter);
    QMenu& menu = *p.ui().filterPresetsMenu;
    ASSERT_TRUE(filtertest::open(menu));

    hover(menu, itemTitled(menu, "Warm"));
    EXPECT_DOUBLE_EQ(filter->amount(), 10);
    hover(menu, itemTitled(menu, "Mine"));
    EXPECT_DOUBLE_EQ(filter->amount(), 30);
    // The menu stays open here; only the pointer leaves the items. Restoring must therefore not
    // depend on the menu closing.
    filtertest::leaveItems(menu);
    EXPECT_DOUBLE_EQ(filter->amount(), 50) << "leaving the items restores";
    EXPECT_FALSE(p.isPreviewingPreset());

    hover(menu, itemTitled(menu, "Cold"));
    EXPECT_DOUBLE_EQ(filter->amount(), 20);
    // Closes the menu in the middle of the Cold preview, with the amount at 20, so the hide itself
    // has to bring the settings back.
    menu.hide();
    EXPECT_EQ(filter->presetProperties(true), before);
    EXPECT_FALSE(undoRecorded()) << "previews record nothing";
}

TEST_F(FilterToolPaneTest, HoveringAFixedItemRestoresAtOnce) {
    auto filter = TintFilter::make();
    auto& p = paneFor(filter);
    QMenu& menu = *p.ui().filterPresetsMenu;
    ASSERT_TRUE(filtertest::open(menu));
    hover(menu, itemTitled(menu, "Warm"));
    ASSERT_TRUE(p.isPreviewingPreset());
    // A fixed item has no settings to preview, so reaching it must end the Warm preview: the
    // amount goes from 10 back to 50 while the menu is still open.
    hover(menu, itemTitled(menu, "Save Preset…"));
    EXPECT_DOUBLE_EQ(filter->amount(), 50);
    EXPECT_FALSE(p.isPreviewingPreset());
    // Goes through a preview once more, to show that the earlier restore did not use up the saved
    // settings or stop later previews.
    hover(menu, itemTitled(menu, "Cold"));
    hover(menu, itemTitled(menu, "Manage Presets…"));
    EXPECT_DOUBLE_EQ(filter->amount(), 50);
    menu.hide();
}

// The pane can't count on the menu's hide coming before the action's trigger. Whichever comes
// first has to restore, and the second must not undo the choice: with trigger first, a further
// restore on hide would give 50, 20, 50.
TEST_F(FilterToolPaneTest, AChosenPresetIsAppliedOnceAfterTheRestoreInEitherOrder) {
    for (const bool hideFirst : {true, false}) {
        SCOPED_TRACE(hideFirst ? "hide, then trigger" : "trigger, then hide");
        // A new filter each round starts at 50 again; the first round leaves its filter at 20.
        auto filter = TintFilter::make();
        auto& p = paneFor(filter);
        QMenu& menu = *p.ui().filterPresetsMenu;
        ASSERT_TRUE(filtertest::open(menu));
        hover(menu, itemTitled(menu, "Warm"));
        hover(menu, itemTitled(menu, "Cold"));
        // Drops the amounts noted during the hovers, 10 and 20, so the list holds only what
        // closing and choosing apply.
        filter->applied.clear();
        QAction* cold = itemTitled(menu, "Cold");
        if (hideFirst) {
            menu.hide();
            cold->trigger();
        } else {
            cold->trigger();
            menu.hide();
        }
        EXPECT_EQ(filter->applied, (std::vector<double>{50, 20})) << "the saved settings, then the choice";
        EXPECT_DOUBLE_EQ(filter->amount(), 20);
        EXPECT_TRUE(undoRecorded()) << "a choice is an ordinary change";
        // Empties the stack so that the second round's undoRecorded() speaks for its own choice.
        page->undoManager()->removeAllActions();
    }
}

TEST_F(FilterToolPaneTest, AChosenBlendModeSurvivesReopeningTheMenu) {
    // Two kinds of filter with different panes of their own, as the blend-mode menu has to behave
    // alike over both.
    const std::vector<std::shared_ptr<qik::Filter>> filters{TintFilter::make(), GraphFilter::make()};
    for (const auto& filter : filters) {
        SCOPED_TRACE(filter->localizedName());
        auto& p = paneFor(filter);
        QMenu& menu = *p.ui().blendModeMenu;
        ASSERT_TRUE(filtertest::open(menu));
        hover(menu, qik::ui::blendModeItem(menu, qic::BlendMode::multiply));
        EXPECT_EQ(filter->blendMode(), qic::BlendMode::multiply);
        QAction* screen = qik::ui::blendModeItem(menu, qic::BlendMode::screen);
        hover(menu, screen);
        // A real click on the item, where the preset test calls trigger() itself, so Qt decides in
        // which order the menu hides and the action fires.
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(screen).center());
        // The menu may close only after further events, so the result is read once it is really
        // hidden.
        ASSERT_TRUE(::ui::test::waitUntil([&] { return !menu.isVisible(); }));
        EXPECT_EQ(filter->blendMode(), qic::BlendMode::screen);

        ASSERT_TRUE(filtertest::open(menu));
        // The second opening must save the mode anew. Were the one from the first opening kept,
        // hiding would bring back the mode from before screen was chosen.
        hover(menu, qik::ui::blendModeItem(menu, qic::BlendMode::darken));
        EXPECT_EQ(filter->blendMode(), qic::BlendMode::darken);
        menu.hide();
        EXPECT_EQ(filter->blendMode(), qic::BlendMode::screen);
        EXPECT_TRUE(screen->isChecked());
        EXPECT_EQ(p.ui().blendModePopupButton->text(), screen->text());
    }
}

TEST_F(FilterToolPaneTest, BuiltinTitlesAreTranslatedByTheTableOfTheIdentifierCustomOnesNever) {
    // The custom preset bears the same title as a built-in one, and the table has an entry for it.
    // Only the built-in Warm becomes Chaud; Cold has no entry and keeps its title.
    store.customs = {filtertest::preset("Warm", 30)};
    auto filter = TintFilter::make();
    auto bundle = filtertest::bundleWithTable("PaneTitles", filter->presetIdentifier(), {{"Warm", "Chaud"}});
    auto& p = paneFor(filter, bundle);
    EXPECT_EQ(
        describe(*p.ui().filterPresetsMenu),
        (std::vector<std::string>{"Presets", "Save Preset…", "Manage Presets…", "-", "Chaud", "Cold", "-", "Warm"}));
    EXPECT_EQ(store.askedIdentifiers.back(), "com.quorvin-it.QuorvinImageKit.Filter.Tint");
}

TEST_F(FilterToolPaneTest, AFiltersAnswersRemoveItsControls) {
    auto& plain = paneFor(TintFilter::make({.presets = false, .replace = false}));
    // The presets button is taken out of the pane altogether: the pointer is null and no child of
    // that name is left. The replace item stays in its menu and is merely hidden, so it can still
    // be looked up.
    EXPECT_EQ(plain.ui().presetsPopupButton, nullptr);
    EXPECT_FALSE(plain.view()->findChild<QToolButton*>("presetsPopupButton"));
    EXPECT_FALSE(qik::ui::blendModeItem(*plain.ui().blendModeMenu, qic::BlendMode::replace)->isVisible());
    EXPECT_TRUE(plain.view()->findChild<QWidget*>("filterView")) << "the filter's own pane is embedded";

    // Destroys the pane behind `plain`, which must not be used below. The defaults show that the
    // controls are missing because of the answers, not in general.
    auto& full = paneFor(TintFilter::make());
    EXPECT_NE(full.ui().presetsPopupButton, nullptr);
    EXPECT_TRUE(qik::ui::blendModeItem(*full.ui().blendModeMenu, qic::BlendMode::replace)->isVisible());
}

TEST_F(FilterToolPaneTest, ALockedCanvasDisablesApplyAtOnceAndLeavesCancelAndReset) {
    auto filter = TintFilter::make();
    group->beginPreview(filter);
    QWidget* view = groupPanel().view();
    view->show();
    settle();
    auto* toolPane = dynamic_cast<FilterToolViewController*>(groupPanel().currentToolViewController());
    ASSERT_NE(toolPane, nullptr);
    ASSERT_TRUE(groupPanel().buttonsUi().applyButton);
    EXPECT_TRUE(groupPanel().buttonsUi().applyButton->isEnabled());
    EXPECT_EQ(groupPanel().ui().titleLabel->text(), "Tint");
    EXPECT_EQ(toolPane->ui().opacityTextField->text(), "100") << "the filter's values from the first showing";

    auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
    // Apply is the button that writes to the canvas, so it alone follows the lock. Cancel drops
    // the preview and Reset only changes the filter's settings.
    canvas.setLocks(qik::EditingLocks::contentLocked);
    settle();
    EXPECT_FALSE(groupPanel().buttonsUi().applyButton->isEnabled());
    EXPECT_TRUE(toolPane->panelUi().toolTargetIndicator->isDrawingLockedBadge());
    EXPECT_TRUE(groupPanel().buttonsUi().cancelButton->isEnabled());
    EXPECT_TRUE(groupPanel().buttonsUi().resetButton->isEnabled());

    // An empty set of locks frees the canvas; the button and the badge have to follow in this
    // direction too, without a new preview.
    canvas.setLocks({});
    settle();
    EXPECT_TRUE(groupPanel().buttonsUi().applyButton->isEnabled());
    EXPECT_FALSE(toolPane->panelUi().toolTargetIndicator->isDrawingLockedBadge());
    view->hide();
}

TEST_F(FilterToolPaneTest, TheGroupPanelAppliesCancelsAndResets) {
    auto filter = TintFilter::make({.reset = false});
    group->beginPreview(filter);
    ASSERT_TRUE(groupPanel().view());
    settle();
    // The view is never shown in this test, so isVisible() would be false for every button.
    // isVisibleTo() asks whether the button would appear if its view did.
    EXPECT_FALSE(groupPanel().buttonsUi().resetButton->isVisibleTo(groupPanel().view())) << "no reset for this kind";

    filter->setAmount(80);
    // click() works on a hidden button as long as it is enabled, so the action is tested although
    // this kind offers no button: 80 goes back to 50.
    groupPanel().buttonsUi().resetButton->click();
    EXPECT_DOUBLE_EQ(filter->amount(), 50);

    groupPanel().buttonsUi().cancelButton->click();
    EXPECT_FALSE(tool()->isPreviewingOnCanvas());
    EXPECT_FALSE(undoRecorded()) << "cancel writes nothing";

    // The same filter is previewed again after the cancel, which must have left the tool ready for
    // it.
    group->beginPreview(filter);
    groupPanel().buttonsUi().applyButton->click();
    EXPECT_FALSE(tool()->isPreviewingOnCanvas());
    ASSERT_TRUE(undoRecorded());
    EXPECT_EQ(page->undoManager()->undoActionName(), "Tint");
}

TEST_F(FilterToolPaneTest, ApplyWithoutPagePresentsTheInternalInconsistency) {
    std::vector<int> codes;
    // Rethrowing is the way to get at the typed error inside an exception_ptr. Any other type is
    // noted as -1, so it fails the comparison at the end instead of escaping through the panel.
    FilterToolGroupViewController::setErrorPresenter([&](QWidget*, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const qik::ImageKitError& e) {
            codes.push_back(e.code());
            EXPECT_EQ(e.localizedDescription(), "An internal inconsistency has been detected.");
        } catch (...) {
            codes.push_back(-1);
        }
    });
    auto lone = qik::PaintableImageCanvas::make();
    auto channel = qik::AlphaChannel::make();
    // The channel is never added to the page and its canvas stands alone, so the target can be
    // drawn on but leads to no page.
    controller->canvases[channel.get()] = lone;
    controller->item = channel;
    // The controller's fields were set directly, which tells nobody; the notification makes the
    // tool take up the new target before the preview begins.
    controller->post(qik::ImageKitDocumentController::targetCanvasDidChangeNotification);
    group->beginPreview(TintFilter::make());
    // Previewing works without a page. Only Apply fails, and the exact list below asks for a
    // single report of it.
    ASSERT_TRUE(tool()->isPreviewingOnCanvas());
    ASSERT_TRUE(groupPanel().view());
    groupPanel().buttonsUi().applyButton->click();
    EXPECT_EQ(codes, (std::vector<int>{702}));
}

} // namespace
