// The cell, screen and rank panes: Halftone's angle row by pattern whoever changed it,
// origin fields that change one coordinate, choices by their tags with their names, and the
// image graph's Minimum/Maximum view.
#include "QuorvinImageKit/EffectFilters/MinimumMaximumFilter.hpp"
#include "QuorvinImageKit/EffectFilters/StylizeFilters.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Filters/StylizeFilterPanes.hpp"
#include "QuorvinImageKit/UI/Tests/ShownFilterPane.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

template <typename Pane>
using ShownStylizePane = filtertest::ShownFilterPane<Pane, qik::ui::registerStylizeFilterPanes>;

TEST(StylizeFilterPanes, HalftoneHidesTheAngleForCirclesAlsoAfterAPreset) {
    const auto halftone = qik::HalftoneFilter::make();
    ShownStylizePane<qik::ui::HalftoneFilterViewController> shown(halftone);
    ASSERT_TRUE(shown.pane);
    auto& pane = *shown.pane;
    ASSERT_NE(pane.anglePanel(), nullptr);
    EXPECT_TRUE(pane.anglePanel()->isVisibleTo(&shown.window));
    EXPECT_EQ(pane.selectedPatternLabel()->text(), QStringLiteral("Color Halftone"));
    filtertest::clickSegmentTagged(*pane.selectedPatternControl(), 3);
    EXPECT_EQ(halftone->pattern(), qik::HalftoneFilter::Pattern::circles);
    shown.refresh();
    EXPECT_FALSE(pane.anglePanel()->isVisibleTo(&shown.window));
    EXPECT_EQ(pane.selectedPatternLabel()->text(), QStringLiteral("Circles"));
    filtertest::clickSegmentTagged(*pane.selectedPatternControl(), 2);
    shown.refresh();
    EXPECT_TRUE(pane.anglePanel()->isVisibleTo(&shown.window));
    EXPECT_EQ(pane.selectedPatternLabel()->text(), QStringLiteral("Lines"));

    fnd::plist::Dictionary preset;
    preset.set("Pattern", std::string("Circles"));
    halftone->setPresetProperties(preset);
    shown.refresh();
    EXPECT_FALSE(pane.anglePanel()->isVisibleTo(&shown.window));
    EXPECT_EQ(pane.selectedPatternControl()->selectedTag(), 3);
    preset.set("Pattern", std::string("Dots"));
    halftone->setPresetProperties(preset);
    shown.refresh();
    EXPECT_TRUE(pane.anglePanel()->isVisibleTo(&shown.window));
    EXPECT_EQ(pane.selectedPatternLabel()->text(), QStringLiteral("Dots"));

    // The page's middle, then a finished edit of y alone.
    EXPECT_EQ(pane.originXField()->text(), QStringLiteral("500"));
    pane.originYField()->setFocus();
    pane.originYField()->selectAll();
    QTest::keyClicks(pane.originYField(), "42");
    EXPECT_EQ(halftone->origin(), (cg::Point{500, 300}));
    QTest::keyClick(pane.originYField(), Qt::Key_Return);
    EXPECT_EQ(halftone->origin(), (cg::Point{500, 42}));
}

TEST(StylizeFilterPanes, PointillizeXOriginMovesAtEachKeystrokeAndFollowsTheFilter) {
    const auto dots = qik::PointillizeFilter::make();
    ShownStylizePane<qik::ui::PointillizeFilterViewController> shown(dots);
    ASSERT_TRUE(shown.pane);
    auto& pane = *shown.pane;
    pane.originXField()->setFocus();
    pane.originXField()->selectAll();
    QTest::keyClick(pane.originXField(), Qt::Key_7);
    EXPECT_EQ(dots->origin(), (cg::Point{7, 0}));
    QTest::keyClick(pane.originXField(), Qt::Key_5);
    EXPECT_EQ(dots->origin(), (cg::Point{75, 0}));
    // A handle dragged on the canvas shows in the fields.
    dots->setOrigin({3, 9});
    shown.refresh();
    EXPECT_EQ(pane.originYField()->text(), QStringLiteral("9"));
}

TEST(StylizeFilterPanes, CrystallizeSharesThePixellatePane) {
    const auto crystal = qik::CrystallizeFilter::make();
    ShownStylizePane<qik::ui::PixellateFilterViewController> shown(crystal);
    ASSERT_TRUE(shown.pane);
    shown.pane->originYField()->setFocus();
    QTest::keyClicks(shown.pane->originYField(), "4");
    EXPECT_EQ(crystal->origin(), (cg::Point{0, 4}));
}

TEST(StylizeFilterPanes, MinimumMaximumChoicesByTagWithTheirNames) {
    const auto rank = qik::MinimumMaximumFilter::make();
    ShownStylizePane<qik::ui::MinimumMaximumFilterViewController> shown(rank);
    ASSERT_TRUE(shown.pane);
    auto& pane = *shown.pane;
    EXPECT_EQ(pane.selectedShapeLabel()->text(), QStringLiteral("Box"));
    filtertest::clickSegmentTagged(*pane.selectedShapeControl(), 1);
    EXPECT_EQ(rank->shape(), qik::MinimumMaximumFilter::Shape::disc);
    shown.refresh();
    EXPECT_EQ(pane.selectedShapeLabel()->text(), QStringLiteral("Disc"));
    filtertest::clickSegmentTagged(*pane.selectedShapeControl(), 2);
    shown.refresh();
    EXPECT_EQ(rank->shape(), qik::MinimumMaximumFilter::Shape::box);
    EXPECT_EQ(pane.selectedShapeLabel()->text(), QStringLiteral("Box"));
    filtertest::clickSegmentTagged(*pane.selectedTypeControl(), 1);
    shown.refresh();
    EXPECT_EQ(rank->type(), qik::MinimumMaximumFilter::Subtype::maximum);
    EXPECT_EQ(pane.selectedTypeLabel()->text(), QStringLiteral("Maximum"));
}

TEST(StylizeFilterPanes, TheGraphViewSetsTheTwinAndShowsItsChanges) {
    const auto twin = qik::NewMinimumMaximumFilter::make();
    qik::ui::NewMinimumMaximumFilterView view(twin);
    QWidget* widget = view.view();
    widget->show();
    EXPECT_EQ(view.selectedTypeLabel()->text(), QStringLiteral("Minimum"));
    filtertest::clickSegmentTagged(*view.selectedShapeControl(), 1);
    EXPECT_EQ(twin->shape(), qik::NewMinimumMaximumFilter::Shape::disc);
    twin->setRadius(12.5);
    ui::test::settle();
    EXPECT_EQ(view.radiusTextField()->text(), QStringLiteral("12.5"));
    EXPECT_EQ(view.radiusSlider()->value(), 125);
    EXPECT_EQ(view.selectedShapeLabel()->text(), QStringLiteral("Disc"));
}

} // namespace
