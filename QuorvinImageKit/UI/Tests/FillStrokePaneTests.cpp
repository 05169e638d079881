// The fill and stroke panes: the content segments and their panels with undo, the pattern's
// scale, rotation, origin and size, the gradient's end points, the colour wells' notices, the
// stroke's position menu and centred radius slider, and the fill pane's screenshot.
#include "QuorvinImageKit/UI/Filters/FillStrokeFilterPanes.hpp"

#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qik::FillFilter;
using qik::StrokeFilter;
using qik::ui::FillFilterViewController;
using qik::ui::StrokeFilterViewController;
using FillFilterContent = FillFilter::ContentType;

// setText() does not emit editingFinished, the signal a field sends on Return or loss of focus, so
// it is sent by hand; neither focus nor a visible window is needed. Nothing is refreshed here: a
// caller that reads a control afterwards calls refresh() first.
void typeIntoFillPane(QLineEdit* field, const QString& text) {
    field->setText(text);
    Q_EMIT field->editingFinished();
}

template <typename F, typename Pane>
class FillPaneTestBase : public ::testing::Test {
protected:
    // The panes have to be registered before makeViewController() can find one for the filter, and
    // settle() runs before the pane exists so that giving the filter a page leaves no undo step. A
    // pane of the wrong class ends the set-up at the ASSERT, and the test body is skipped.
    void SetUp() override {
        qik::ui::registerFillStrokeFilterPanes();
        page->setSize({200, 100});
        filter->setPage(page);
        settle();
        pane = std::dynamic_pointer_cast<Pane>(qik::ui::makeViewController(filter));
        ASSERT_TRUE(pane) << "the registered pane";
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(pane->view());
        window.resize(420, 520);
        pane->update();
    }
    fnd::UndoManager& undo() { return *page->undoManager(); }
    void settle() {
        undo().runLoopCycle();
        undo().removeAllActions();
    }
    // Takes the settle() of ui::test by its qualified name. The member settle() above would also
    // wipe the undo stack, and the undo step made by a click must outlast a refresh.
    void refresh() {
        ui::test::settle();
        pane->update();
    }
    const FillFilterViewController::Ui& controls() const { return pane->ui(); }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<F> filter = F::make();
    QWidget window;
    std::shared_ptr<Pane> pane;
};

using FillStrokePaneTest = FillPaneTestBase<FillFilter, FillFilterViewController>;
using StrokePaneTest = FillPaneTestBase<StrokeFilter, StrokeFilterViewController>;

TEST_F(FillStrokePaneTest, EachContentSegmentShowsOnlyItsPanelAndUndoBringsThePreviousBack) {
    window.show();
    refresh();
    EXPECT_TRUE(controls().colorPanel->isVisible());
    EXPECT_FALSE(controls().gradientPanel->isVisible());
    QTest::mouseClick(controls().contentTypeControl->button(2), Qt::LeftButton);
    refresh();
    EXPECT_EQ(filter->contentType(), FillFilterContent::gradient);
    EXPECT_TRUE(controls().gradientPanel->isVisible());
    EXPECT_EQ(controls().gradientTypeControl->segmentCount(), 5) << "no shaped fill";
    EXPECT_FALSE(controls().colorPanel->isVisible());
    EXPECT_FALSE(controls().patternPanel->isVisible());
    undo().runLoopCycle();
    undo().undo();
    refresh();
    EXPECT_EQ(filter->contentType(), FillFilterContent::color);
    EXPECT_TRUE(controls().colorPanel->isVisible());
    EXPECT_FALSE(controls().gradientPanel->isVisible());
    window.hide();
}

TEST_F(FillStrokePaneTest, ThePatternsScaleRotationAndSizeFollowTheirControls) {
    filter->setContentType(FillFilterContent::pattern);
    refresh();
    // The slider is logarithmic: a position p stands for a scale of 10^(p / scaleSliderSteps), so
    // the full step count gives 10. The other way round, 0.5 has a log10 of -0.301 and lands at
    // -30, which makes about a hundred steps for each factor of ten.
    controls().scaleSlider->setValue(static_cast<int>(1.0 * FillFilterViewController::scaleSliderSteps));
    EXPECT_NEAR(filter->patternTransform().scale().width, 10, 1e-9);
    typeIntoFillPane(controls().scaleField, "0.5");
    refresh();
    EXPECT_DOUBLE_EQ(filter->patternTransform().scale().width, 0.5);
    EXPECT_DOUBLE_EQ(filter->patternTransform().scale().height, 0.5);
    EXPECT_NEAR(FillFilterViewController::scaleSliderValue(0.5), -0.301, 1e-3);
    EXPECT_EQ(controls().scaleSlider->value(), -30);

    // Angles are rounded to a tenth and wrapped into one turn: -30 gives 330, and 370.04 gives 370
    // and then 10. The double nearest to 12.35 lies just below it, yet 12.4 is expected: ten times
    // the value comes out as 123.5, which rounds to 124.
    const struct {
        const char* typed;
        double stored;
    } rotations[] = {{"-30", 330}, {"370.04", 10.0}, {"12.35", 12.4}};
    for (const auto& r : rotations) {
        typeIntoFillPane(controls().rotationField, r.typed);
        EXPECT_NEAR(filter->patternTransform().rotationAngle(), r.stored, 1e-9) << r.typed;
    }
    typeIntoFillPane(controls().rotationField, "0");
    const auto tile = filter->pattern()->size();
    // The new scale replaces the 0.5 typed earlier and does not multiply it. The size fields round
    // up to whole pixels, so a tile 15 wide would show 23 for 22.5.
    typeIntoFillPane(controls().scaleField, "1.5");
    refresh();
    EXPECT_EQ(controls().widthField->text().toDouble(), std::ceil(1.5 * static_cast<double>(tile.width)));
    EXPECT_EQ(controls().heightField->text().toDouble(), std::ceil(1.5 * static_cast<double>(tile.height)));
}

TEST_F(FillStrokePaneTest, ColourContentIgnoresTheScaleButTheOriginStillMoves) {
    typeIntoFillPane(controls().scaleField, "3");
    EXPECT_DOUBLE_EQ(filter->patternTransform().scale().width, 1);
    typeIntoFillPane(controls().originXField, "7");
    EXPECT_DOUBLE_EQ(filter->patternTransform().offset().dx, 7);
    typeIntoFillPane(controls().originYField, "not a number");
    refresh();
    EXPECT_EQ(controls().originYField->text(), "0") << "the value shows again";
}

TEST_F(FillStrokePaneTest, GradientEndsTakeWholePagePixels) {
    filter->setContentType(FillFilterContent::gradient);
    refresh();
    // The fraction is cut off, not rounded: 12.7 becomes 12 where rounding would give 13. The
    // other coordinate keeps its starting 0.
    typeIntoFillPane(controls().startXField, "12.7");
    EXPECT_EQ(filter->gradientFromPoint(), (cg::Point{12, 0}));
    typeIntoFillPane(controls().endYField, "40");
    EXPECT_EQ(filter->gradientToPoint(), (cg::Point{0, 40}));
}

TEST_F(FillStrokePaneTest, AColourNoticeWithoutAColourIsIgnored) {
    const auto before = filter->color();
    fnd::NotificationCenter::defaultCenter().post(qik::ui::ColorButton::colorDidChangeNotification,
                                                  controls().colorButton);
    EXPECT_EQ(filter->color(), before);
    fnd::NotificationCenter::defaultCenter().post(
        qik::ui::ColorButton::colorDidChangeNotification, controls().colorButton,
        {{std::string(qik::ui::colorUserInfoKey), std::any(qic::PixelRGBA32{1, 0, 0, 1})}});
    EXPECT_EQ(filter->color(), (qic::PixelRGBA32{1, 0, 0, 1}));
}

TEST_F(StrokePaneTest, ThePositionMenuAndTheCentredRadiusSlider) {
    const auto& s = pane->strokeUi();
    ASSERT_EQ(s.positionMenu->count(), 3);
    // Rows are found by their data, so the menu may order them freely, but the data has to equal
    // the numbers of the position enum. setCurrentIndex() does not emit activated, which belongs
    // to a user's choice, so the signal is sent by hand.
    for (int tag = 0; tag < 3; ++tag) {
        s.positionMenu->setCurrentIndex(s.positionMenu->findData(tag));
        Q_EMIT s.positionMenu->activated(s.positionMenu->findData(tag));
        EXPECT_EQ(static_cast<int>(filter->position()), tag);
    }
    // The slider is not linear: half way stands for 10, where an even scale from 0 to 250 would
    // give 125. Typed values are held to the same top, so 400 is stored as 250 and puts the slider
    // at its end.
    s.radiusSlider->setValue(StrokeFilterViewController::radiusSliderSteps / 2);
    EXPECT_NEAR(filter->radius(), 10, 1e-9) << "the middle is 10";
    typeIntoFillPane(s.radiusField, "400");
    refresh();
    EXPECT_DOUBLE_EQ(filter->radius(), 250);
    EXPECT_EQ(s.radiusField->text(), "250");
    EXPECT_EQ(s.radiusSlider->value(), StrokeFilterViewController::radiusSliderSteps);
    EXPECT_TRUE(pane->ui().colorPanel) << "the fill's controls are there too";
    EXPECT_EQ(pane->ui().gradientTypeControl->segmentCount(), 6) << "a stroke may be shaped by its content";
}

TEST_F(FillStrokePaneTest, Screenshot) {
    filter->setContentType(FillFilterContent::gradient);
    filter->setGradientFromPoint({10, 50});
    filter->setGradientToPoint({190, 50});
    window.show();
    refresh();
    EXPECT_TRUE(::ui::test::screenshotLooksRight(window, "FillFilterPane"));
    window.hide();
}

} // namespace
