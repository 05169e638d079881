// The blur and distortion panes: choices by their tags, subtype rows shown by update()
// whoever changed the subtype, and point fields that change one coordinate.
#include "QuorvinImageKit/EffectFilters/BlurFilter.hpp"
#include "QuorvinImageKit/EffectFilters/DistortionFilters.hpp"
#include "QuorvinImageKit/EffectFilters/RadialBlurFilter.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Filters/DistortionFilterPanes.hpp"
#include "QuorvinImageKit/UI/Tests/ShownFilterPane.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

template <typename Pane>
using ShownPane = filtertest::ShownFilterPane<Pane, qik::ui::registerDistortionFilterPanes>;

bool distortionRowVisible(const qik::ui::FilterViewController& pane, std::string_view key) {
    for (const auto& c : pane.settingControls()) {
        if (c.key == key) {
            return c.label->isVisibleTo(c.label->window());
        }
    }
    ADD_FAILURE() << "no row " << key;
    return false;
}

TEST(DistortionFilterPanes, BumpShowsTheRowsOfItsSubtypeHoweverItChanged) {
    const auto bump = qik::BumpFilter::make();
    ShownPane<qik::ui::BumpFilterViewController> shown(bump);
    ASSERT_TRUE(shown.pane);
    auto& pane = *shown.pane;
    EXPECT_TRUE(distortionRowVisible(pane, "radius"));
    EXPECT_TRUE(distortionRowVisible(pane, "roundness"));
    EXPECT_FALSE(pane.widthControls()->isVisibleTo(&shown.window));
    fnd::plist::Dictionary preset;
    preset.set("Subtype", std::string("Linear"));
    bump->setPresetProperties(preset);
    shown.refresh();
    EXPECT_FALSE(distortionRowVisible(pane, "radius"));
    EXPECT_FALSE(distortionRowVisible(pane, "roundness"));
    EXPECT_TRUE(pane.widthControls()->isVisibleTo(&shown.window));
    EXPECT_EQ(pane.widthField()->text(), QStringLiteral("200"));
    filtertest::clickSegmentTagged(*pane.typeControl(), 0);
    EXPECT_EQ(bump->type(), qik::BumpFilter::Type::round);

    // The centre's x follows each keystroke; y stays.
    pane.centerXField()->setFocus();
    pane.centerXField()->selectAll();
    QTest::keyClicks(pane.centerXField(), "12");
    EXPECT_EQ(bump->center(), (cg::Point{12, 300}));
}

TEST(DistortionFilterPanes, RadialSwapsItsGroupsAndItsXFieldMovesXAtEachKeystroke) {
    const auto radial = qik::RadialBlurFilter::make();
    ShownPane<qik::ui::RadialBlurViewController> shown(radial);
    ASSERT_TRUE(shown.pane);
    auto& pane = *shown.pane;
    EXPECT_TRUE(distortionRowVisible(pane, "distance"));
    EXPECT_FALSE(distortionRowVisible(pane, "angle"));
    filtertest::clickSegmentTagged(*pane.typeControl(), 1);
    EXPECT_EQ(radial->type(), qik::RadialBlurFilter::Type::spin);
    shown.refresh();
    EXPECT_FALSE(distortionRowVisible(pane, "distance"));
    EXPECT_TRUE(distortionRowVisible(pane, "angle"));

    pane.centerXField()->setFocus();
    pane.centerXField()->selectAll();
    QTest::keyClick(pane.centerXField(), Qt::Key_7);
    EXPECT_EQ(radial->center(), (cg::Point{7, 300}));
    QTest::keyClick(pane.centerXField(), Qt::Key_5);
    EXPECT_EQ(radial->center(), (cg::Point{75, 300}));
}

TEST(DistortionFilterPanes, ChoicesSetTheirFiltersByTag) {
    {
        const auto blur = qik::BlurFilter::make();
        ShownPane<qik::ui::BlurFilterViewController> shown(blur);
        ASSERT_TRUE(shown.pane);
        EXPECT_FALSE(distortionRowVisible(*shown.pane, "shape"));
        for (const auto& [tag, shape, name] : {std::tuple{0, qik::BlurFilter::Shape::gaussian, "Gaussian"},
                                               {1, qik::BlurFilter::Shape::disc, "Disc"},
                                               {2, qik::BlurFilter::Shape::box, "Box"}}) {
            filtertest::clickSegmentTagged(*shown.pane->shapeControl(), tag);
            shown.refresh();
            EXPECT_EQ(blur->shape(), shape) << tag;
            EXPECT_EQ(shown.pane->shapeLabel()->text(), QString::fromUtf8(name)) << tag;
        }
    }
    {
        const auto wrap = qik::WraparoundFilter::make();
        ShownPane<qik::ui::WraparoundFilterViewController> shown(wrap);
        ASSERT_TRUE(shown.pane);
        filtertest::clickSegmentTagged(*shown.pane->typeControl(), 0);
        EXPECT_EQ(wrap->type(), qik::WraparoundFilter::Subtype::repeatingEdges);
        shown.refresh();
        EXPECT_EQ(shown.pane->typeLabel()->text(), QStringLiteral("Repeating Edges"));
        filtertest::clickSegmentTagged(*shown.pane->typeControl(), 1);
        EXPECT_EQ(wrap->type(), qik::WraparoundFilter::Subtype::wraparound);
        shown.pane->originYField()->setText(QStringLiteral("40.4"));
        Q_EMIT shown.pane->originYField()->editingFinished();
        EXPECT_EQ(wrap->origin(), (cg::Point{0, 40}));
    }
    {
        const auto polar = qik::PolarCoordinatesFilter::make();
        ShownPane<qik::ui::PolarCoordinatesFilterViewController> shown(polar);
        ASSERT_TRUE(shown.pane);
        QComboBox* popup = shown.pane->typePopup();
        const int inverted = popup->findData(1), plain = popup->findData(0);
        ASSERT_GE(inverted, 0);
        Q_EMIT popup->activated(inverted);
        EXPECT_TRUE(polar->inverted());
        shown.refresh();
        EXPECT_EQ(popup->currentIndex(), inverted) << "the pop-up shows the flag";
        Q_EMIT popup->activated(plain);
        EXPECT_FALSE(polar->inverted());
    }
}

TEST(DistortionFilterPanes, ACornerFieldChangesOneCoordinateAndTwirlsCentreFieldsMoveIt) {
    const auto perspective = qik::PerspectiveTransformFilter::make();
    perspective->setTopLeft({1, 2});
    perspective->setTopRight({3, 4});
    perspective->setBottomLeft({5, 6});
    perspective->setBottomRight({7, 8});
    ShownPane<qik::ui::PerspectiveTransformFilterViewController> shown(perspective);
    ASSERT_TRUE(shown.pane);
    EXPECT_EQ(shown.pane->cornerField(3)->text(), QStringLiteral("4"));
    shown.pane->cornerField(3)->setText(QStringLiteral("44"));
    Q_EMIT shown.pane->cornerField(3)->editingFinished();
    EXPECT_EQ(perspective->topRight(), (cg::Point{3, 44}));
    EXPECT_EQ(perspective->topLeft(), (cg::Point{1, 2}));
    EXPECT_EQ(perspective->bottomRight(), (cg::Point{7, 8}));

    const auto twirl = qik::TwirlFilter::make();
    ShownPane<qik::ui::TwirlFilterViewController> twirlShown(twirl);
    ASSERT_TRUE(twirlShown.pane);
    EXPECT_EQ(twirlShown.pane->centerYField()->text(), QStringLiteral("300"));
    twirlShown.pane->centerYField()->setFocus();
    twirlShown.pane->centerYField()->selectAll();
    QTest::keyClicks(twirlShown.pane->centerYField(), "20");
    EXPECT_EQ(twirl->center(), (cg::Point{500, 20}));
}

} // namespace
