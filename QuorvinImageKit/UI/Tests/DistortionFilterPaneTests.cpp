// The blur and distortion panes built from their declarations: choices as pop-ups of their
// titled items, rows of a subtype shown by update() whoever changed the subtype, point fields
// that change one coordinate, and Bump & Pinch's own width section.
#include "QuorvinImageKit/EffectFilters/BlurFilter.hpp"
#include "QuorvinImageKit/EffectFilters/DistortionFilters.hpp"
#include "QuorvinImageKit/EffectFilters/RadialBlurFilter.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Filters/DistortionFilterPanes.hpp"
#include "QuorvinImageKit/UI/Tests/ShownFilterPane.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <tuple>

namespace {

using qik::ui::FilterViewController;

// Binds the registering function, so a test names just the pane type it needs: the general
// controller for declared rows, or the subclass when it looks at members of its own.
template <typename Pane>
using ShownPane = filtertest::ShownFilterPane<Pane, qik::ui::registerDistortionFilterPanes>;

// Finds a row by its key and returns a reference into the pane's own list, which is good while the
// pane keeps that list. An unknown key is recorded as a failure with ADD_FAILURE, because the
// ASSERT macros need a function returning void.
const FilterViewController::SettingControls& distortionRow(const FilterViewController& pane, std::string_view key) {
    for (const auto& c : pane.settingControls()) {
        if (c.key == key) {
            return c;
        }
    }
    ADD_FAILURE() << "no row " << key;
    // Static, because a reference to an ordinary local would be dead as soon as the function
    // returned.
    static const FilterViewController::SettingControls none;
    return none;
}

bool distortionRowVisible(const FilterViewController& pane, std::string_view key) {
    const auto& row = distortionRow(pane, key);
    // Visibility is asked relative to the window, so the answer does not depend on the window
    // itself being on screen. A row without a label counts as hidden.
    return row.label && row.label->isVisibleTo(row.label->window());
}

// Chooses the pop-up's item of that value as a user would.
void chooseItem(QComboBox* popUp, double value) {
    ASSERT_NE(popUp, nullptr);
    // Looks the item up by its stored value, not its position or title. findData() gives -1 when
    // there is none, and the test then stops before an index of -1 would clear the choice.
    const int item = popUp->findData(value);
    ASSERT_GE(item, 0) << value;
    // setCurrentIndex() does not emit activated, which Qt keeps for choices by the user, so the
    // signal is sent by hand. The index is set first, so that a handler reading the current item
    // finds the new one.
    popUp->setCurrentIndex(item);
    Q_EMIT popUp->activated(item);
}

// Types into a point's field and finishes the edit.
void typePointField(QLineEdit* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // Selecting the old text makes the typed keys replace it. Without this, "12" would be added to
    // the digits already there.
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

TEST(DistortionFilterPanes, BumpShowsTheRowsOfItsSubtypeHoweverItChanged) {
    const auto bump = qik::BumpFilter::make();
    ShownPane<qik::ui::BumpFilterViewController> shown(bump);
    ASSERT_TRUE(shown.pane);
    auto& pane = *shown.pane;
    EXPECT_TRUE(distortionRowVisible(pane, "radius"));
    EXPECT_TRUE(distortionRowVisible(pane, "roundness"));
    EXPECT_FALSE(pane.ui().widthSection->isVisibleTo(&shown.window));
    fnd::plist::Dictionary preset;
    preset.set("Subtype", std::string("Linear"));
    // Changes the filter behind the pane's back. The rows are expected to follow from refresh(),
    // not from a pop-up handler.
    bump->setPresetProperties(preset);
    shown.refresh();
    EXPECT_FALSE(distortionRowVisible(pane, "radius"));
    EXPECT_FALSE(distortionRowVisible(pane, "roundness"));
    EXPECT_TRUE(pane.ui().widthSection->isVisibleTo(&shown.window));
    // The preset names nothing but the subtype, so 200 is the filter's own width and shows that
    // the section was filled in as well as shown.
    EXPECT_EQ(pane.ui().width->text(), QStringLiteral("200"));
    EXPECT_EQ(distortionRow(pane, "type").popUp->currentText(), QStringLiteral("Linear"));
    // The way back goes through the pop-up, with 0 as the stored value of round, so both ways of
    // changing the subtype are covered.
    chooseItem(distortionRow(pane, "type").popUp, 0);
    EXPECT_EQ(bump->type(), qik::BumpFilter::Type::round);

    // The centre's x changes; y stays.
    typePointField(distortionRow(pane, "center").x, "12");
    // 300 is the y the new filter started with; typing x must write the point back with it
    // unchanged.
    EXPECT_EQ(bump->center(), (cg::Point{12, 300}));
}

TEST(DistortionFilterPanes, RadialSwapsItsGroupsAndItsXFieldMovesX) {
    const auto radial = qik::RadialBlurFilter::make();
    ShownPane<FilterViewController> shown(radial);
    ASSERT_TRUE(shown.pane);
    auto& pane = *shown.pane;
    EXPECT_TRUE(distortionRowVisible(pane, "distance"));
    EXPECT_FALSE(distortionRowVisible(pane, "angle"));
    // 1 is the stored value of spin. The filter changes at once, as the next check shows, and the
    // rows are looked at after refresh().
    chooseItem(distortionRow(pane, "type").popUp, 1);
    EXPECT_EQ(radial->type(), qik::RadialBlurFilter::Type::spin);
    shown.refresh();
    EXPECT_FALSE(distortionRowVisible(pane, "distance"));
    EXPECT_TRUE(distortionRowVisible(pane, "angle"));

    typePointField(distortionRow(pane, "center").x, "75");
    EXPECT_EQ(radial->center(), (cg::Point{75, 300}));
}

TEST(DistortionFilterPanes, ChoicesSetTheirFiltersByTheirItems) {
    {
        const auto blur = qik::BlurFilter::make();
        ShownPane<FilterViewController> shown(blur);
        ASSERT_TRUE(shown.pane);
        QComboBox* shapes = distortionRow(*shown.pane, "shape").popUp;
        // The first entry spells out std::tuple and so fixes the element type; the two braced ones
        // are converted to it.
        for (const auto& [value, shape, name] : {std::tuple{0, qik::BlurFilter::Shape::gaussian, "Gaussian"},
                                                 {1, qik::BlurFilter::Shape::disc, "Disc"},
                                                 {2, qik::BlurFilter::Shape::box, "Box"}}) {
            chooseItem(shapes, value);
            shown.refresh();
            EXPECT_EQ(blur->shape(), shape) << value;
            // The title is checked after refresh(), so it has to agree with the shape now held by
            // the filter.
            EXPECT_EQ(shapes->currentText(), QString::fromUtf8(name)) << value;
        }
    }
    {
        const auto wrap = qik::WraparoundFilter::make();
        ShownPane<FilterViewController> shown(wrap);
        ASSERT_TRUE(shown.pane);
        QComboBox* types = distortionRow(*shown.pane, "type").popUp;
        chooseItem(types, 0);
        EXPECT_EQ(wrap->type(), qik::WraparoundFilter::Subtype::repeatingEdges);
        shown.refresh();
        EXPECT_EQ(types->currentText(), QStringLiteral("Repeating Edges"));
        chooseItem(types, 1);
        EXPECT_EQ(wrap->type(), qik::WraparoundFilter::Subtype::wraparound);
        QLineEdit* y = distortionRow(*shown.pane, "origin").y;
        y->setText(QStringLiteral("40.4"));
        Q_EMIT y->editingFinished();
        // The typed 40.4 arrives as the whole number 40, and the x of 0 is left as it was.
        EXPECT_EQ(wrap->origin(), (cg::Point{0, 40}));
    }
    {
        const auto polar = qik::PolarCoordinatesFilter::make();
        ShownPane<FilterViewController> shown(polar);
        ASSERT_TRUE(shown.pane);
        QComboBox* popup = distortionRow(*shown.pane, "inverted").popUp;
        ASSERT_NE(popup, nullptr) << "the switch names its two states";
        // The index is looked up from the value 1.0, so the check below does not depend on the
        // order of the two items. The flag is kept as item data: 1 for true, 0 for false.
        const int inverted = popup->findData(1.0);
        chooseItem(popup, 1);
        EXPECT_TRUE(polar->inverted());
        shown.refresh();
        EXPECT_EQ(popup->currentIndex(), inverted) << "the pop-up shows the flag";
        chooseItem(popup, 0);
        EXPECT_FALSE(polar->inverted());
    }
}

TEST(DistortionFilterPanes, ACornerFieldChangesOneCoordinateAndTwirlsCentreFieldsMoveIt) {
    const auto perspective = qik::PerspectiveTransformFilter::make();
    // Eight different numbers, so a field wired to the wrong corner or the wrong coordinate shows
    // up as a wrong value.
    perspective->setTopLeft({1, 2});
    perspective->setTopRight({3, 4});
    perspective->setBottomLeft({5, 6});
    perspective->setBottomRight({7, 8});
    ShownPane<FilterViewController> shown(perspective);
    ASSERT_TRUE(shown.pane);
    QLineEdit* topRightY = distortionRow(*shown.pane, "topRight").y;
    ASSERT_NE(topRightY, nullptr);
    EXPECT_EQ(topRightY->text(), QStringLiteral("4"));
    topRightY->setText(QStringLiteral("44"));
    Q_EMIT topRightY->editingFinished();
    // From (3, 4) to (3, 44): the x that was not edited has to survive. The two checks after it
    // make sure that other corners did not move along.
    EXPECT_EQ(perspective->topRight(), (cg::Point{3, 44}));
    EXPECT_EQ(perspective->topLeft(), (cg::Point{1, 2}));
    EXPECT_EQ(perspective->bottomRight(), (cg::Point{7, 8}));

    const auto twirl = qik::TwirlFilter::make();
    ShownPane<FilterViewController> twirlShown(twirl);
    ASSERT_TRUE(twirlShown.pane);
    QLineEdit* centreY = distortionRow(*twirlShown.pane, "center").y;
    // The centre starts at (500, 300). After 20 is typed into y, the x of 500 must still be there.
    EXPECT_EQ(centreY->text(), QStringLiteral("300"));
    typePointField(centreY, "20");
    EXPECT_EQ(twirl->center(), (cg::Point{500, 20}));
}

} // namespace
