// The Curves and Levels panes: what they show of their adjustments (channel pictures,
// values, eyedropper marks, histograms) and how their edits reach the adjustments.
#include "QuorvinImageKit/UI/Adjustments/CurvesFilterViewController.hpp"
#include "QuorvinImageKit/UI/Adjustments/LevelsViewController.hpp"

#include "QuorvinImageKit/UI/Controls/ColorTargetButton.hpp"
#include "QuorvinImageKit/UI/Controls/CurvesControl.hpp"
#include "QuorvinImageKit/UI/Controls/HistogramView.hpp"
#include "QuorvinImageKit/UI/Controls/LevelsSlider.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"

#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A real click on the well's eyedropper segment.
void clickDefinePoint(qik::ui::ColorTargetButton* button) {
    // The button has more than one segment, so the place of the click matters: the centre of the
    // sampler segment, rounded to a whole pixel.
    QTest::mouseClick(button, Qt::LeftButton, {},
                      button->segmentRect(qik::ui::ColorButton::samplerSegment).center().toPoint());
}

using qik::CurvesData;
using qik::CurvesFilter;
using qik::LevelsChannel;
using qik::LevelsFilter;
using qik::ToneColorTarget;
using qik::ui::CurvesFilterViewController;
using qik::ui::HistogramDisplayType;
using qik::ui::LevelsViewController;
using ::ui::test::settle;

// Converts a level of 0 … 255 to the 0 … 1 scale of the curves. Expected values go through the
// same division, so they can be compared exactly.
double toneLevel(int n) { return n / 255.0; }

// A page of 8 × 4 pixels whose input, as the adjustment last saw it, is a red-grey ramp.
ci::Image rampImage() {
    // Static, so the bytes are made once and stay in place however long an image made from them is
    // used.
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                // Red runs 0, 32, … 224, one level per column, so each of these eight levels
                // occurs in 4 pixels, one for each row. Green has half of the level and blue a
                // quarter.
                const auto v = static_cast<std::uint8_t>(x * 32);
                p.insert(p.end(), {v, static_cast<std::uint8_t>(v / 2), static_cast<std::uint8_t>(v / 4), 255});
            }
        }
        return p;
    }();
    // A row is 32 bytes long: 8 pixels of 4 bytes.
    return ci::Image::fromBitmap(std::as_bytes(std::span(pixels)), 32, 8, 4, ci::Format::RGBA8);
}

// A photograph-like spread of levels for the screenshots: 256 × 64.
std::pair<std::shared_ptr<qik::Page>, ci::Image> picturePage() {
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 256; ++x) {
                const double t = x / 255.0;
                const auto r = static_cast<std::uint8_t>(255 * t * t);
                // The factor runs from 0.6 to 1 and repeats after seven rows, which gives each
                // column several greens. The product stays within 255, so the cast can't overflow.
                const auto g = static_cast<std::uint8_t>(255 * std::sqrt(t) * (0.6 + 0.4 * (y % 7) / 6.0));
                // Between 28 and 228, since the sine adds or takes away at most 100; this too fits
                // a byte.
                const auto b = static_cast<std::uint8_t>(128 + 100 * std::sin(t * 6 + y * 0.1));
                p.insert(p.end(), {r, g, b, 255});
            }
        }
        return p;
    }();
    auto page = qik::Page::make();
    page->setSize({256, 64});
    // The page doesn't get the image here; a test passes both to its filter. A row is 256 × 4 =
    // 1024 bytes.
    return {page, ci::Image::fromBitmap(std::as_bytes(std::span(pixels)), 1024, 256, 64, ci::Format::RGBA8)};
}

// The same 8 × 4 size as the ramp, whose 32 pixels are the full count of a histogram bin in the
// tests below.
std::shared_ptr<qik::Page> tonePaneSmallPage() {
    auto page = qik::Page::make();
    page->setSize({8, 4});
    return page;
}

void typeInto(QLineEdit& field, const QString& text) {
    field.setText(text);
    // setText() clears the modified flag, so it must be set after the text for the edit to look
    // like a user's.
    field.setModified(true);
    Q_EMIT field.editingFinished();
}

class CurvesPaneTest : public ::testing::Test {
protected:
    std::shared_ptr<CurvesFilter> filter = CurvesFilter::make();
    // Members are initialised in the order they are declared, so the filter exists by now. The
    // pane's kind is registered before it is asked for; if another kind comes back, the cast gives
    // null.
    std::shared_ptr<CurvesFilterViewController> pane = [this] {
        qik::ui::registerCurvesFilterPane();
        return std::dynamic_pointer_cast<CurvesFilterViewController>(qik::ui::makeViewController(filter));
    }();
    // A null pane gives a null view instead of a crash, so that SetUp can report the failure and
    // skip the test body.
    QWidget* view = [this] { return pane ? pane->view() : nullptr; }();

    void SetUp() override {
        ASSERT_TRUE(pane);
        settle();
    }
    qik::ui::CurvesControl& control() { return *pane->ui().curves; }
};

TEST_F(CurvesPaneTest, ChannelPicturesFollowWhetherEachCurveIsTheIdentity) {
    EXPECT_EQ(pane->displayType(), HistogramDisplayType::rgb);
    for (int c = 0; c < 4; ++c) {
        EXPECT_FALSE(pane->channelIconName(c).endsWith("Edited")) << c;
    }
    pane->updateSelectedChannel(1);
    EXPECT_EQ(control().displayedCurve(), CurvesData::Curve::red);
    // Points set in the control reach the filter at once; the channel picture is looked at after
    // settling.
    control().setControlPoints({{0, 0}, {toneLevel(100), toneLevel(140)}, {1, 1}});
    EXPECT_EQ(filter->curvesData().redControlPoints(), control().controlPoints());
    settle();
    EXPECT_EQ(pane->channelIconName(1), "RedChannelIconEdited");
    EXPECT_EQ(pane->channelIconName(0), "AllChannelIcon");
    // The two plain end points are the identity again, so the picture loses its edited form.
    control().setControlPoints({{0, 0}, {1, 1}});
    settle();
    EXPECT_EQ(pane->channelIconName(1), "RedChannelIcon");

    // A corner at an end is an edit too.
    CurvesData cornered;
    // The third value marks the point as a corner. The points are those of the identity, but the
    // mark alone must count as an edit.
    cornered.setPoints(CurvesData::Curve::gray, {{0, 0, true}, {1, 1}});
    filter->setCurvesData(cornered);
    settle();
    EXPECT_EQ(pane->channelIconName(0), "AllChannelIconEdited");
    // The control follows the adjustment (undo, presets) as well.
    EXPECT_EQ(control().curvesData(), cornered);

    // Luminosity shows the composite; an unknown tag is ignored.
    pane->updateSelectedChannel(4);
    EXPECT_EQ(pane->displayType(), HistogramDisplayType::rgb);
    // Tag 9 names no channel, so the display stays as tag 4 left it.
    pane->updateSelectedChannel(9);
    EXPECT_EQ(pane->displayType(), HistogramDisplayType::rgb);
}

TEST_F(CurvesPaneTest, SelectedValuesAreQuantisedAndKeptInsideTheNeighbours) {
    control().setControlPoints({{0, 0}, {toneLevel(60), toneLevel(50)}, {toneLevel(200), toneLevel(210)}, {1, 1}});
    control().setSelectedControlPointIndex(1);
    EXPECT_EQ(pane->selectedInput(), toneLevel(60));
    EXPECT_EQ(pane->ui().inputField->text(), "60");

    // 0.5 × 255 is 127.5, which rounds to level 128.
    pane->setSelectedInput(0.5);
    EXPECT_EQ(pane->selectedInput(), toneLevel(128));
    EXPECT_EQ(filter->curvesData().grayControlPoints()[1].x, toneLevel(128));
    // 0.001 rounds to level 0, where the first point already is, so the value stops one level to
    // its right, at 1.
    pane->setSelectedInput(0.001);
    EXPECT_EQ(pane->selectedInput(), toneLevel(1));
    // 0.9 is about level 230, past the next point at 200, so it stops one level before that, at
    // 199.
    pane->setSelectedInput(0.9);
    EXPECT_EQ(pane->selectedInput(), toneLevel(199));
    // A cleared field is 0, then kept right of the first point.
    typeInto(*pane->ui().inputField, "");
    EXPECT_EQ(pane->selectedInput(), toneLevel(1));
    EXPECT_EQ(pane->ui().inputField->text(), "1");

    typeInto(*pane->ui().outputField, "300");
    // The output is limited to 0 … 1 but not by the neighbours: it reaches 1 although the next
    // point's output is 210/255.
    EXPECT_EQ(pane->selectedOutput(), 1);
    EXPECT_EQ(filter->curvesData().grayControlPoints()[1], (CurvesData::ControlPoint{toneLevel(1), 1}));
}

TEST_F(CurvesPaneTest, EyedroppersToggleAndTargetColoursReachTheAdjustment) {
    auto* black = pane->ui().targetButtons.at(0);
    auto* gray = pane->ui().targetButtons.at(1);
    clickDefinePoint(black);
    EXPECT_EQ(filter->colorTarget(), ToneColorTarget::black);
    EXPECT_TRUE(black->isDefining());
    EXPECT_FALSE(gray->isDefining());
    // One eyedropper is active at a time: choosing gray releases black. Clicking the active one
    // again sets the target to none.
    clickDefinePoint(gray);
    EXPECT_EQ(filter->colorTarget(), ToneColorTarget::gray);
    EXPECT_FALSE(black->isDefining());
    EXPECT_TRUE(gray->isDefining());
    clickDefinePoint(gray);
    EXPECT_EQ(filter->colorTarget(), ToneColorTarget::none);
    EXPECT_FALSE(gray->isDefining());

    const qic::PixelRGBA32 warm{0.9f, 0.85f, 0.8f, 1};
    pane->ui().targetButtons.at(2)->colorButton()->setColor(warm);
    EXPECT_EQ(filter->targetColors().white, warm);
    // Refreshing the pane shows the filter's colours in the wells; it must not write a changed
    // colour back, so the value is compared exactly.
    pane->update();
    EXPECT_EQ(filter->targetColors().white, warm);
}

TEST_F(CurvesPaneTest, TheCompositeHistogramIsTakenAfterTheChannelCurves) {
    // No page or no input yet: no histogram.
    pane->updateHistogram();
    EXPECT_FALSE(control().histogram());

    const auto page = tonePaneSmallPage();
    filter->setPage(page);
    filter->setLastInputImage(rampImage());
    // The histogram may arrive later than the input image, so the test waits for it instead of
    // reading at once.
    ASSERT_TRUE(::ui::test::waitUntil([&] { return control().histogram().has_value(); }));
    const qic::Histogram plain = *control().histogram();
    // Three of the ramp's red levels with 4 pixels each make 12.
    EXPECT_EQ(plain.red[0] + plain.red[32] + plain.red[224], 12);

    // Red pulled to black: the composite histogram shows it, the red channel's does not.
    CurvesData dark;
    dark.setPoints(CurvesData::Curve::red, {{0, 0}, {1, 0}});
    filter->setCurvesData(dark);
    settle();
    // The flat red curve sends all 32 pixels to level 0.
    EXPECT_EQ(control().histogram()->red[0], 32);
    pane->updateSelectedChannel(1);
    settle();
    EXPECT_EQ(control().displayType(), HistogramDisplayType::red);
    // A single channel's histogram is that of the input before its curve, so the dark curve leaves
    // no trace in it.
    EXPECT_EQ(*control().histogram(), plain);
    // Drops whatever undo actions the edits have left with the page while the filter still exists.
    page->undoManager()->removeAllActions();
}

TEST_F(CurvesPaneTest, Screenshot) {
    CurvesData curves;
    curves.setPoints(CurvesData::Curve::gray,
                     {{0, 0}, {toneLevel(70), toneLevel(50)}, {toneLevel(190), toneLevel(215)}, {1, 1}});
    curves.setPoints(CurvesData::Curve::blue, {{0, toneLevel(20)}, {1, toneLevel(235)}});
    // An S-shaped composite curve plus a blue one drawn in to levels 20 … 235, so the picture has
    // edited and unedited channels.
    filter->setCurvesData(curves);
    const auto [page, image] = picturePage();
    filter->setPage(page);
    filter->setLastInputImage(image);
    settle();
    // A fixed size keeps the picture independent of the size the layout would choose; settling
    // again after showing lets the layout and painting finish.
    view->resize(300, 400);
    view->show();
    settle();
    EXPECT_TRUE(::ui::test::screenshotLooksRight(*view, "CurvesPane"));
    view->hide();
}

class LevelsPaneTest : public ::testing::Test {
protected:
    std::shared_ptr<LevelsFilter> filter = LevelsFilter::make();
    // Registered and then cast as in the curves fixture, with null for a pane of another kind;
    // SetUp stops the test in that case.
    std::shared_ptr<LevelsViewController> pane = [this] {
        qik::ui::registerLevelsPane();
        return std::dynamic_pointer_cast<LevelsViewController>(qik::ui::makeViewController(filter));
    }();
    QWidget* view = [this] { return pane ? pane->view() : nullptr; }();

    void SetUp() override {
        ASSERT_TRUE(pane);
        settle();
    }
};

TEST_F(LevelsPaneTest, FieldsStoreClampedValuesAndShowThem) {
    EXPECT_EQ(pane->selectedChannel(), LevelsChannel::rgb);
    EXPECT_EQ(pane->channelIconName(0), "AllChannelIcon");
    struct Case {
        int field;
        QString typed;
        double stored;
        // A pointer to the member lets one loop check a different value of the same channel in
        // each case.
        double LevelsFilter::ChannelLevels::*member;
    };
    using L = LevelsFilter::ChannelLevels;
    // Low, high and output fields are typed on the 0 … 255 scale and stored divided by 255: 382.5
    // gives 1.5, kept at 1, and 252.45 gives 0.99. Gamma is stored as typed, within 0.01 … 9.99.
    // Input low has a limit of its own, largestInputLow.
    const std::vector<Case> cases{{2, "382.5", 1, &L::inputHigh},
                                  {0, "-3", 0, &L::inputLow},
                                  {1, "20", 9.99, &L::inputGamma},
                                  {1, "0", 0.01, &L::inputGamma},
                                  {0, "255", LevelsFilter::largestInputLow, &L::inputLow},
                                  {4, "252.45", 0.99, &L::outputHigh}};
    for (const auto& c : cases) {
        typeInto(*pane->ui().fields.at(c.field), c.typed);
        EXPECT_DOUBLE_EQ(filter->levels(LevelsChannel::rgb).*c.member, c.stored) << c.typed.toStdString();
    }
    // The cases share one channel, so the fields show the last value given to each: 0.01 for
    // gamma, and for input low its limit, which is displayed as 255.
    EXPECT_EQ(pane->ui().fields.at(1)->text(), "0.01");
    EXPECT_EQ(pane->ui().fields.at(0)->text(), "255");
    settle();
    EXPECT_EQ(pane->channelIconName(0), "AllChannelIconEdited");
    EXPECT_EQ(pane->channelIconName(1), "RedChannelIcon");

    // Input low above input high is kept as typed; the slider keeps its own order.
    pane->updateSelectedChannel(LevelsChannel::green);
    typeInto(*pane->ui().fields.at(2), "51");
    typeInto(*pane->ui().fields.at(0), "153");
    // 153 / 255 is 0.6 and 51 / 255 is 0.2, so the filter keeps low above high.
    EXPECT_DOUBLE_EQ(filter->levels(LevelsChannel::green).inputLow, 0.6);
    EXPECT_DOUBLE_EQ(filter->levels(LevelsChannel::green).inputHigh, 0.2);
    EXPECT_LT(pane->ui().inputSlider->blackValue(), pane->ui().inputSlider->whiteValue());
}

TEST_F(LevelsPaneTest, KnobDragsWriteTheirRowOnEveryStep) {
    // The slider needs its laid-out size before the drag, as the mouse positions are worked out
    // from its slot.
    view->resize(300, 420);
    view->show();
    settle();
    pane->updateSelectedChannel(LevelsChannel::red);
    qik::ui::LevelsSlider* slider = pane->ui().inputSlider;
    // Turns a fraction of the slot's width into a whole pixel on its middle line, so the knob can
    // land slightly off the fraction asked for.
    const auto at = [&](double fraction) {
        const QRectF slot = slider->slotRect();
        return QPoint(static_cast<int>(std::lround(slot.left() + fraction * slot.width())),
                      static_cast<int>(std::lround(slot.center().y())));
    };
    // The white knob, two steps to the left.
    QTest::mousePress(slider, Qt::LeftButton, {}, at(1));
    QTest::mouseMove(slider, at(0.9));
    // Compared with the slider's own value rather than 0.9 because of that rounding. The button is
    // still down, which shows that the filter is written during the drag and not on release.
    EXPECT_NEAR(filter->levels(LevelsChannel::red).inputHigh, slider->whiteValue(), 1e-12);
    EXPECT_LT(filter->levels(LevelsChannel::red).inputHigh, 1);
    QTest::mouseMove(slider, at(0.8));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at(0.8));
    const auto red = filter->levels(LevelsChannel::red);
    EXPECT_NEAR(red.inputHigh, 0.8, 0.01);
    // The other two values of the row agree with their knobs, and the composite channel is
    // untouched because red was selected.
    EXPECT_EQ(red.inputLow, slider->blackValue());
    EXPECT_EQ(red.inputGamma, slider->grayValue());
    EXPECT_TRUE(filter->levels(LevelsChannel::rgb).isIdentity());
    settle();
    EXPECT_EQ(pane->channelIconName(1), "RedChannelIconEdited");
    view->hide();
}

TEST_F(LevelsPaneTest, HistogramShowsTheSelectedChannelOfTheInput) {
    EXPECT_FALSE(pane->ui().histogram->histogram());
    const auto page = tonePaneSmallPage();
    filter->setPage(page);
    filter->setLastInputImage(rampImage());
    ASSERT_TRUE(::ui::test::waitUntil([&] { return pane->ui().histogram->histogram().has_value(); }));
    const qic::Histogram plain = *pane->ui().histogram->histogram();

    // Composite levels leave the composite histogram; channel levels change it.
    filter->setLevels(LevelsChannel::rgb, {0, 1, 1, 0, 0.5});
    settle();
    EXPECT_EQ(*pane->ui().histogram->histogram(), plain);
    // With both output ends at 0, blue is 0 everywhere, and all 32 pixels fall in its first bin.
    filter->setLevels(LevelsChannel::blue, {0, 1, 1, 0, 0});
    settle();
    EXPECT_EQ(pane->ui().histogram->histogram()->blue[0], 32);
    pane->updateSelectedChannel(LevelsChannel::blue);
    settle();
    EXPECT_EQ(pane->ui().histogram->displayType(), HistogramDisplayType::blue);
    // With blue selected the histogram is taken before blue's own levels, so it equals the first
    // one again.
    EXPECT_EQ(*pane->ui().histogram->histogram(), plain);

    auto* black = pane->ui().targetButtons.at(0);
    clickDefinePoint(black);
    EXPECT_EQ(filter->colorTarget(), ToneColorTarget::black);
    clickDefinePoint(black);
    EXPECT_EQ(filter->colorTarget(), ToneColorTarget::none);
    page->undoManager()->removeAllActions();
}

TEST_F(LevelsPaneTest, Screenshot) {
    // No value is at its default, so each field and knob of the composite row is drawn away from
    // its resting place.
    filter->setLevels(LevelsChannel::rgb, {0.1, 1.4, 0.9, 0.05, 0.95});
    const auto [page, image] = picturePage();
    filter->setPage(page);
    filter->setLastInputImage(image);
    settle();
    view->resize(300, 420);
    view->show();
    settle();
    EXPECT_TRUE(::ui::test::screenshotLooksRight(*view, "LevelsPane"));
    view->hide();
}

} // namespace
