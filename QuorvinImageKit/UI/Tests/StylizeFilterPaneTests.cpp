// The cell, screen and rank panes built from their declarations: Halftone's angle row by
// pattern whoever changed it, origin fields that change one coordinate, choices as pop-ups of
// their titled items, and the image graph's Minimum/Maximum view.
#include "QuorvinImageKit/EffectFilters/MinimumMaximumFilter.hpp"
#include "QuorvinImageKit/EffectFilters/StylizeFilters.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolViewController.hpp"
#include "QuorvinImageKit/UI/Filters/StylizeFilterPanes.hpp"
#include "QuorvinImageKit/UI/Tests/ShownFilterPane.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qik::ui::FilterViewController;
using ShownStylizePane = filtertest::ShownFilterPane<FilterViewController, qik::ui::registerStylizeFilterPanes>;

// Returns a reference into the pane's own rows, so the pane must outlive it. An unknown key
// records a failure and yields an empty static row, which stays valid after the return; callers
// check its pointers before use.
const FilterViewController::SettingControls& stylizeRow(const FilterViewController& pane, std::string_view key) {
    for (const auto& c : pane.settingControls()) {
        if (c.key == key) {
            return c;
        }
    }
    ADD_FAILURE() << "no row " << key;
    static const FilterViewController::SettingControls none;
    return none;
}

// The value is the item's data, not its index; findData() gives -1 when there is no such item. A
// failed ASSERT leaves just this helper, and the calling test goes on.
void chooseStylizeItem(QComboBox* popUp, double value) {
    ASSERT_NE(popUp, nullptr);
    const int item = popUp->findData(value);
    ASSERT_GE(item, 0) << value;
    popUp->setCurrentIndex(item);
    // Qt emits activated for a user's choice but not for setCurrentIndex(), so it is sent by hand.
    Q_EMIT popUp->activated(item);
}

// Selecting the old text first makes the typed keys replace it instead of adding to it. Return
// finishes the edit, which is what passes the value to the filter.
void typeStylizeField(QLineEdit* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

TEST(StylizeFilterPanes, HalftoneHidesTheAngleForCirclesAlsoAfterAPreset) {
    const auto halftone = qik::HalftoneFilter::make();
    ShownStylizePane shown(halftone);
    ASSERT_TRUE(shown.pane);
    auto& pane = *shown.pane;
    // These pointers are used across the refreshes below, so the row must be hidden and shown
    // again, not built anew.
    QLabel* angle = stylizeRow(pane, "angle").label;
    QComboBox* pattern = stylizeRow(pane, "pattern").popUp;
    ASSERT_TRUE(angle && pattern);
    // isVisibleTo() asks whether the label would show if the window did, so the answer doesn't
    // depend on the window really being on screen.
    EXPECT_TRUE(angle->isVisibleTo(&shown.window));
    EXPECT_EQ(pattern->currentText(), QStringLiteral("Color Halftone"));
    chooseStylizeItem(pattern, 3);
    EXPECT_EQ(halftone->pattern(), qik::HalftoneFilter::Pattern::circles);
    shown.refresh();
    EXPECT_FALSE(angle->isVisibleTo(&shown.window));
    EXPECT_EQ(pattern->currentText(), QStringLiteral("Circles"));
    chooseStylizeItem(pattern, 2);
    shown.refresh();
    EXPECT_TRUE(angle->isVisibleTo(&shown.window));
    EXPECT_EQ(pattern->currentText(), QStringLiteral("Lines"));

    // The preset changes the filter without touching the pop-up, so the pane has to pick up the
    // pattern, and with it the angle row, from the filter. Circles hides the row and Dots brings
    // it back.
    fnd::plist::Dictionary preset;
    preset.set("Pattern", std::string("Circles"));
    halftone->setPresetProperties(preset);
    shown.refresh();
    EXPECT_FALSE(angle->isVisibleTo(&shown.window));
    EXPECT_EQ(pattern->currentText(), QStringLiteral("Circles"));
    preset.set("Pattern", std::string("Dots"));
    halftone->setPresetProperties(preset);
    shown.refresh();
    EXPECT_TRUE(angle->isVisibleTo(&shown.window));
    EXPECT_EQ(pattern->currentText(), QStringLiteral("Dots"));

    // The page's middle, then a finished edit of y alone.
    const auto& origin = stylizeRow(pane, "origin");
    ASSERT_TRUE(origin.x && origin.y);
    // On the 1000 × 600 page the middle is (500, 300).
    EXPECT_EQ(origin.x->text(), QStringLiteral("500"));
    origin.y->setFocus();
    origin.y->selectAll();
    QTest::keyClicks(origin.y, "42");
    // The typed digits alone change nothing: y is still 300 until Return finishes the edit, and x
    // remains 500 throughout.
    EXPECT_EQ(halftone->origin(), (cg::Point{500, 300}));
    QTest::keyClick(origin.y, Qt::Key_Return);
    EXPECT_EQ(halftone->origin(), (cg::Point{500, 42}));
}

TEST(StylizeFilterPanes, PointillizeAndCrystallizeOriginFieldsMoveOneCoordinateAndFollowTheFilter) {
    const auto dots = qik::PointillizeFilter::make();
    ShownStylizePane shown(dots);
    ASSERT_TRUE(shown.pane);
    const auto& origin = stylizeRow(*shown.pane, "origin");
    typeStylizeField(origin.x, "75");
    // The origin starts at (0, 0) here, so an edit of x to 75 must leave y at 0 and not write the
    // whole point from stale text.
    EXPECT_EQ(dots->origin(), (cg::Point{75, 0}));
    // A handle dragged on the canvas shows in the fields.
    dots->setOrigin({3, 9});
    shown.refresh();
    EXPECT_EQ(origin.y->text(), QStringLiteral("9"));

    // The same check for the other coordinate, with a pane and page of its own: y becomes 4 and x
    // stays 0.
    const auto crystal = qik::CrystallizeFilter::make();
    ShownStylizePane crystalShown(crystal);
    ASSERT_TRUE(crystalShown.pane);
    typeStylizeField(stylizeRow(*crystalShown.pane, "origin").y, "4");
    EXPECT_EQ(crystal->origin(), (cg::Point{0, 4}));
}

TEST(StylizeFilterPanes, MinimumMaximumChoicesWithTheirTitles) {
    const auto rank = qik::MinimumMaximumFilter::make();
    ShownStylizePane shown(rank);
    ASSERT_TRUE(shown.pane);
    QComboBox* shape = stylizeRow(*shown.pane, "shape").popUp;
    QComboBox* type = stylizeRow(*shown.pane, "type").popUp;
    ASSERT_TRUE(shape && type);
    EXPECT_EQ(shape->currentText(), QStringLiteral("Box"));
    // The chosen numbers are the items' data: 0 selects the disc here, and 1 in the type pop-up
    // selects the maximum.
    chooseStylizeItem(shape, 0);
    EXPECT_EQ(rank->shape(), qik::MinimumMaximumFilter::Shape::disc);
    shown.refresh();
    EXPECT_EQ(shape->currentText(), QStringLiteral("Disc"));
    chooseStylizeItem(type, 1);
    shown.refresh();
    EXPECT_EQ(rank->type(), qik::MinimumMaximumFilter::Subtype::maximum);
    EXPECT_EQ(type->currentText(), QStringLiteral("Maximum"));
    EXPECT_EQ(rank->localizedName(), "Minimum/Maximum");
}

TEST(StylizeFilterPanes, TheGraphViewSetsTheTwinAndShowsItsChanges) {
    // This test doesn't use ShownStylizePane, whose constructor registers the panes, so it has to
    // do so itself before asking for one.
    qik::ui::registerStylizeFilterPanes();
    const auto twin = qik::NewMinimumMaximumFilter::make();
    // Holds the owner together with the view; keep it to the end of the test, as the widgets found
    // below belong to that view.
    const qik::ui::ImageFilterPane pane = qik::ui::makeImageFilterPane(twin);
    ASSERT_TRUE(pane.owner && pane.view);
    pane.view->show();
    auto* type = pane.view->findChild<QComboBox*>("type");
    auto* shape = pane.view->findChild<QComboBox*>("shape");
    ASSERT_TRUE(type && shape);
    EXPECT_EQ(type->currentText(), QStringLiteral("Minimum"));
    chooseStylizeItem(shape, 0);
    EXPECT_EQ(twin->shape(), qik::NewMinimumMaximumFilter::Shape::disc);
    // Set on the filter, with just a settle and no update() call, so the view has to notice the
    // change by itself.
    twin->setRadius(12.5);
    ui::test::settle();
    // The field and the slider share the object name "radius"; the type given to findChild tells
    // them apart.
    auto* radius = pane.view->findChild<QLineEdit*>("radius");
    auto* slider = pane.view->findChild<QSlider*>("radius");
    ASSERT_TRUE(radius && slider);
    EXPECT_EQ(radius->text(), QStringLiteral("12.5"));
    // A QSlider holds whole numbers, so the radius is kept in tenths: 12.5 becomes 125.
    EXPECT_EQ(slider->value(), 125);
    EXPECT_EQ(shape->currentText(), QStringLiteral("Disc"));
}

} // namespace
