// Snapping to guides and angles: the nearest candidate per axis, the feedback filter's say,
// the Command inversion of "Snap", the side handles' axes and the 15-degree angle steps.
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageKit/Editing/PixelBufferTransformAffine.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

namespace qiktest {
namespace {

using qik::SnappingController;
using SnappingPart = qik::FourPointsRect::Part;

// Gives each test a new controller over its own preference store, and a view whose 100 by 100 page
// fills a 100 by 100 rectangle, so one page pixel is one view point until a test enlarges
// pageRect.
class SnappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaults->set(SnappingController::snappingPrefKey, fnd::plist::Value(true));
        view.shownPage = qik::Page::make();
        view.shownPage->setSize({100, 100});
        view.pageRect = {{0, 0}, {100, 100}};
    }
    // The current event lives outside the fixture, so it is cleared here. Otherwise the event the
    // angle test sets would still be there for the next test.
    void TearDown() override { qik::setCurrentEvent(std::nullopt); }

    static qik::ToolEvent event(std::uint32_t modifiers = 0) {
        qik::ToolEvent e;
        e.kind = qik::ToolEvent::Kind::mouseDragged;
        e.modifiers = modifiers;
        return e;
    }
    // A filter that takes every proposal and counts its questions.
    void takeEverything() {
        // Answering true whatever the distance takes the nearness rule out of play, so a test sees
        // only which candidate was proposed. The counter shows whether the controller asked at
        // all.
        controller.setFeedbackFilter([this](SnappingController::Axis, double, double, double, const qik::ToolEvent&) {
            ++questions;
            return true;
        });
    }
    static qik::PixelBufferTransformAffine rotatedBy(double degrees) {
        qik::PixelBufferTransformAffine t;
        t.setRotationAngle(degrees);
        return t;
    }

    // Must stay above the controller, which is built from a reference to it: members are
    // initialised in the order of their declaration.
    std::unique_ptr<fnd::UserDefaults> defaults = fnd::UserDefaults::makeForTesting();
    SnappingController controller{*defaults};
    TestView view;
    int questions = 0;
};

TEST_F(SnappingTest, ProposesTheNearestGuideOnEachAxis) {
    takeEverything();
    // Of the candidates 0, 50 and 100, x = 97 is nearest to 100, hence the offset 3. The y set is
    // empty, so that axis gets no guide and a zero offset, and the remembered point moves in x
    // only.
    const auto r = controller.snapToGuides({{97, 40}}, {0, 50, 100}, {}, event(), view, {97, 40});
    EXPECT_EQ(r.horizontalGuide, 100);
    EXPECT_EQ(r.offsetX, 3);
    EXPECT_FALSE(r.verticalGuide);
    EXPECT_EQ(r.offsetY, 0);
    EXPECT_EQ(controller.previousPoint(), (cg::Point{100, 40}));
    EXPECT_EQ(controller.previousGuides(), (SnappingController::Guides{100, std::nullopt}));

    // Both points 10 from a candidate: the earlier one wins.
    const auto tie = controller.snapToGuides({{10, 10}, {90, 90}}, {0, 100}, {}, event(), view, {10, 10});
    EXPECT_EQ(tie.horizontalGuide, 0);
    EXPECT_EQ(tie.offsetX, -10);
}

TEST_F(SnappingTest, TheDefaultRuleTakesOnlyNearAlignments) {
    // No filter is set here, so the controller's own rule decides, and a distance of 3 at zoom 1
    // is accepted.
    const auto near = controller.snapToGuides({{97, 40}}, {0, 50, 100}, {}, event(), view, {97, 40});
    EXPECT_EQ(near.horizontalGuide, 100);
    // Both points are 10 away on both axes and are refused. The refusal also empties the
    // remembered guides, which held 100 after the call before.
    const auto far = controller.snapToGuides({{10, 10}, {90, 90}}, {0, 100}, {0, 100}, event(), view, {10, 10});
    EXPECT_EQ(far, SnappingController::Result{});
    EXPECT_EQ(controller.previousGuides(), SnappingController::Guides{});
    // At zoom 4 the same 3 pixels are 12 view points: refused.
    view.pageRect = {{0, 0}, {400, 400}};
    const auto zoomed = controller.snapToGuides({{97, 40}}, {0, 50, 100}, {}, event(), view, {97, 40});
    EXPECT_FALSE(zoomed.horizontalGuide);
}

TEST_F(SnappingTest, CommandInvertsTheSetting) {
    takeEverything();
    // The guide is 3 away and the filter would accept it, yet the filter is never asked: whether
    // to snap is settled before a candidate is proposed.
    const auto off = controller.snapToGuides({{97, 40}}, {100}, {}, event(qik::ToolEvent::command), view, {97, 40});
    EXPECT_EQ(off, SnappingController::Result{});
    EXPECT_EQ(questions, 0);

    // Changed after the controller was built, so the controller has to read the preference anew
    // and not keep the value it started with.
    defaults->set(SnappingController::snappingPrefKey, fnd::plist::Value(false));
    EXPECT_FALSE(controller.isSnapping());
    EXPECT_EQ(controller.snapToGuides({{97, 40}}, {100}, {}, event(), view, {97, 40}), SnappingController::Result{});
    const auto inverted =
        controller.snapToGuides({{97, 40}}, {100}, {}, event(qik::ToolEvent::command), view, {97, 40});
    EXPECT_EQ(inverted.horizontalGuide, 100);
}

TEST_F(SnappingTest, SideHandlesSnapOnlyAlongTheirAxis) {
    takeEverything();
    const qik::FourPointsRect rect(cg::Rect{{10, 10}, {80, 80}});
    // Both guides are equally near the handle, +2 in x and -2 in y, so distance cannot decide
    // between them. What differs in the results comes from the handle's axis alone.
    const std::set<double> xs{52};
    const std::set<double> ys{88};
    // The top-middle handle lies at (50, 90): 2 from the x guide, 2 from the y guide.
    const auto upright =
        controller.snapHandle(rect, SnappingPart::topMiddle, rotatedBy(0), xs, ys, event(), view, {50, 90}, {});
    EXPECT_FALSE(upright.horizontalGuide);
    EXPECT_EQ(upright.verticalGuide, 88);
    EXPECT_EQ(upright.offsetY, -2);
    // A quarter turn lays the handle's axis along x, so the same point now takes the x guide and
    // ignores the y guide.
    const auto quarter =
        controller.snapHandle(rect, SnappingPart::topMiddle, rotatedBy(90), xs, ys, event(), view, {50, 90}, {});
    EXPECT_EQ(quarter.horizontalGuide, 52);
    EXPECT_FALSE(quarter.verticalGuide);
    // At 45 degrees the side handle's axis follows neither x nor y, so both guides are ignored
    // although they are near.
    const auto slanted =
        controller.snapHandle(rect, SnappingPart::topMiddle, rotatedBy(45), xs, ys, event(), view, {50, 90}, {});
    EXPECT_EQ(slanted, SnappingController::Result{});
    // A corner is not tied to one axis: at the same 45 degrees it takes both guides, 92 and 88,
    // from (90, 90).
    const auto corner = controller.snapHandle(rect, SnappingPart::topRightCorner, rotatedBy(45), {92}, {88}, event(),
                                              view, {90, 90}, {});
    EXPECT_EQ(corner.horizontalGuide, 92);
    EXPECT_EQ(corner.verticalGuide, 88);

    // Earlier calls have already raised the counter, so the check is that it stays where it was,
    // not that it is zero.
    const int asked = questions;
    const auto held = controller.snapHandle(rect, SnappingPart::topMiddle, rotatedBy(0), xs, ys,
                                            event(qik::ToolEvent::command), view, {50, 90}, {});
    EXPECT_EQ(held, SnappingController::Result{});
    EXPECT_EQ(questions, asked);
}

TEST_F(SnappingTest, AnglesNearFifteenDegreeStepsSnapOnSmallMoves) {
    // snapAngle gets no event as an argument and looks at the current one. Without it 14.5 stays,
    // though the same move snaps to 15 in the table below.
    EXPECT_EQ(controller.snapAngle(14.5, 10), 14.5); // no current event
    qik::setCurrentEvent(event());
    // A distance of 0.8 from a step still snaps (14.2 to 15), a distance of exactly 1 does not (14
    // stays). Steps work across the full turn: 359.5 goes to 0, not 360, and 358 to 0.5 counts as
    // a small move.
    const struct {
        double angle, previous, expected;
    } cases[] = {
        {14.5, 10, 15},    {16, 10, 16}, {0.5, 358, 0}, {359.5, 359, 0}, {14.2, 14, 15},   {15.8, 16, 15},
        {344.5, 344, 345}, {1, 1.5, 1},  {14, 13, 14},  {359, 358, 359}, {45.5, 45.5, 45},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(controller.snapAngle(c.angle, c.previous), c.expected) << c.angle << " from " << c.previous;
    }
    qik::setCurrentEvent(event(qik::ToolEvent::command));
    EXPECT_EQ(controller.snapAngle(14.5, 10), 14.5);
}

TEST(SnappingGuidesTest, CandidatesAndDraggedPoints) {
    const auto [xs, ys] = qik::alignmentGuideCoordinates({{0, 0}, {100, 60}});
    EXPECT_EQ(xs, (std::set<double>{0, 50, 100}));
    EXPECT_EQ(ys, (std::set<double>{0, 30, 60}));
    // The array comparison fixes the order too: columns from left to right, and within a column
    // from the highest y down.
    const auto points = qik::snappingPoints(qik::FourPointsRect(cg::Rect{{0, 0}, {10, 20}}));
    const std::array<cg::Point, 9> expected{cg::Point{0, 20}, {0, 10},  {0, 0},   {5, 20}, {5, 10},
                                            {5, 0},           {10, 20}, {10, 10}, {10, 0}};
    EXPECT_EQ(points, expected);
}

} // namespace
} // namespace qiktest
