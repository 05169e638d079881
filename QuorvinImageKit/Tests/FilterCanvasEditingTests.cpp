// Dragging a filter's points on the canvas: the hit test, the cursor, whole-pixel moves,
// snapping to the page's edges and centre lines with the guides kept and redrawn, and the
// overlay's handles.
#include "Platform/cg/BitmapContext.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageKit/FilterTools/ImageKitFilterEditing.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qiktest {
namespace {

// Two points that a test can place on top of each other.
class TwoPointFilter final : public qik::Filter {
public:
    // The constructor is private, so std::make_shared cannot reach it and plain new is used.
    // Defaults are set up before creation is finished, and callers get a filter only after both
    // steps.
    static std::shared_ptr<TwoPointFilter> make() {
        auto f = std::shared_ptr<TwoPointFilter>(new TwoPointFilter);
        f->setUpDefaults();
        f->finishCreation();
        return f;
    }
    std::string_view name() const override { return "Two Points"; }
    ci::Image filteredImage(const ci::Image& input) const override { return input; }
    // Hands out a fresh filter with the starting points; moved points are not carried over.
    std::shared_ptr<qik::Filter> copy() const override { return make(); }
    // The order counts: the hit test takes the first point in reach, and the handles are drawn
    // from the end of this list to its start.
    std::vector<std::string_view> draggablePointKeyPaths() const override { return {"center", "origin", "radius"}; }
    std::optional<cg::Point> pointValue(std::string_view keyPath) const override {
        const auto it = points.find(std::string(keyPath));
        // A key without an entry, such as "radius", gives an empty optional.
        return it == points.end() ? std::nullopt : std::optional(it->second);
    }
    void setPointValue(std::string_view keyPath, cg::Point point) override {
        points[std::string(keyPath)] = point;
        sets.push_back(point);
    }

    // "radius" is no point: the hit test and the handles skip it.
    std::map<std::string, cg::Point> points{{"center", {20, 20}}, {"origin", {20, 20}}};
    // Logs every write, even one that leaves a point where it was, so a test can tell how often a
    // drag really set a point.
    std::vector<cg::Point> sets;

private:
    TwoPointFilter() = default;
};

// Counts the redraw requests that the filter sends when its guides change.
struct EditingTool final : qik::FilterEditingTool {
    void refreshToolOverlay() override { ++refreshes; }
    int refreshes = 0;
};

// Records the drawing calls in order instead of painting, so both the positions and the stacking
// of the handles can be compared.
struct Drawing final : qik::FilterOverlayDrawing {
    void drawAlignmentGuides(std::optional<double> h, std::optional<double> v) override { guides.push_back({h, v}); }
    void drawGrabHandle(cg::Point p) override { handles.push_back(p); }
    std::vector<std::pair<std::optional<double>, std::optional<double>>> guides;
    std::vector<cg::Point> handles;
};

// Plays the pointer events of a drag against a filter on a 100 × 100 page. A gesture is a call of
// down, whose result is handed to each drag and finally to up; that result holds the grabbed
// point's key and its original position.
class FilterCanvasEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaults->set(qik::SnappingController::snappingPrefKey, fnd::plist::Value(true));
        view.shownPage = qik::Page::make();
        view.shownPage->setSize({100, 100});
        // Page and view have the same size, so one page unit is one view point and the distances
        // in the tests can be read in either.
        view.pageRect = {{0, 0}, {100, 100}};
        // A drag moves nothing while the filter has no page.
        filter->setPage(view.shownPage);
        filter->addEditingTool(tool);
    }

    // An event with the pointer over a page point.
    qik::ImageKitEvent at(cg::Point pagePoint, qik::ToolEvent::Kind kind = qik::ToolEvent::Kind::mouseDragged) {
        qik::ImageKitEvent e;
        e.event.kind = kind;
        // Tests speak in page coordinates; the view turns them into the window position an event
        // would carry.
        e.event.locationInWindow = view.convertPointFromPage(pagePoint);
        e.event.locationInView = e.event.locationInWindow;
        e.view = &view;
        e.page = view.shownPage;
        return e;
    }
    qik::FilterCursor cursorAt(cg::Point p) {
        const auto e = at(p, qik::ToolEvent::Kind::mouseMoved);
        return filter->cursor(qik::ImageKitFilterEvent(e, snapping));
    }
    // Empty when no point is in reach of the pointer.
    std::optional<qik::Filter::DraggingInfo> down(cg::Point p) {
        const auto e = at(p, qik::ToolEvent::Kind::mouseDown);
        return filter->mouseDown(qik::ImageKitFilterEvent(e, snapping));
    }
    void drag(cg::Point p, const std::optional<qik::Filter::DraggingInfo>& info) {
        const auto e = at(p);
        filter->mouseDragged(qik::ImageKitFilterEvent(e, snapping), info);
    }
    void up(cg::Point p, const std::optional<qik::Filter::DraggingInfo>& info) {
        const auto e = at(p, qik::ToolEvent::Kind::mouseUp);
        filter->mouseUp(qik::ImageKitFilterEvent(e, snapping), info);
    }

    // Must stay above the snapping controller: members are initialised in the order they are
    // declared, and the controller's initialiser dereferences this pointer.
    std::unique_ptr<fnd::UserDefaults> defaults = fnd::UserDefaults::makeForTesting();
    qik::SnappingController snapping{*defaults};
    TestView view;
    std::shared_ptr<TwoPointFilter> filter = TwoPointFilter::make();
    std::shared_ptr<EditingTool> tool = std::make_shared<EditingTool>();
};

TEST_F(FilterCanvasEditingTest, TheFirstPointInReachIsGrabbedAndItsHandleDrawnOnTop) {
    // (25, 24) is 5 and 4 away from (20, 20), about 6.4 in a straight line and so within 8; (29,
    // 20) is 9 away.
    EXPECT_EQ(cursorAt({25, 24}), qik::FilterCursor::move);
    EXPECT_EQ(cursorAt({29, 20}), qik::FilterCursor::arrow) << "beyond 8 view points";
    EXPECT_FALSE(down({29, 20}));

    const auto info = down({25, 24});
    ASSERT_TRUE(info);
    // Both points lie at (20, 20), so only their order in the list decides, and "center" comes
    // first.
    EXPECT_EQ(info->clickedPointKeyPath, "center");
    EXPECT_EQ(info->originalPositionOfPoint, (cg::Point{20, 20}));

    Drawing drawing;
    filter->drawOverlay(drawing);
    EXPECT_EQ(drawing.handles, (std::vector<cg::Point>{{20, 20}, {20, 20}}));
    // With both points in one place the drawing order cannot be seen, so one is moved away.
    // "center", which wins the hit test, is then drawn last and lies on top.
    filter->points["origin"] = {70, 30};
    drawing.handles.clear();
    filter->drawOverlay(drawing);
    EXPECT_EQ(drawing.handles, (std::vector<cg::Point>{{70, 30}, {20, 20}})) << "last to first";

    // On a high-density screen the reach doubles.
    view.backing = 2;
    // The pointer is 12 away, out of reach at 8 but within the doubled 16.
    EXPECT_EQ(cursorAt({32, 20}), qik::FilterCursor::move);
}

TEST_F(FilterCanvasEditingTest, ADragMovesByWholePixelsFromWhereThePointWas) {
    const auto info = down({22, 21});
    ASSERT_TRUE(info);
    // The pointer went down at (22, 21), beside the point. Only its travel counts: 20 + 10.4 lands
    // on 30 and 20 - 3.5 on 16, so the point does not jump to the pointer.
    drag({22 + 10.4, 21 - 3.5}, info);
    EXPECT_EQ(filter->points["center"], (cg::Point{30, 16}));
    EXPECT_EQ(filter->points["origin"], (cg::Point{20, 20}));
    EXPECT_EQ(tool->refreshes, 0) << "no guide met";

    // Without a page, or without a grabbed point, nothing moves.
    drag({60, 60}, std::nullopt);
    filter->setPage(nullptr);
    drag({60, 60}, info);
    // Only the first drag wrote a point; the two later ones left no entry.
    EXPECT_EQ(filter->sets.size(), 1u);
}

TEST_F(FilterCanvasEditingTest, NearTheCentreLineItSnapsAndKeepsTheGuideUntilMouseUp) {
    filter->points["center"] = {30, 70};
    const auto info = down({30, 70});
    ASSERT_TRUE(info);
    // 48.2 is 1.8 short of the centre line at 50, so x snaps to it, while y = 70 meets no guide.
    drag({48.2, 70}, info);
    EXPECT_EQ(filter->points["center"], (cg::Point{50, 70}));
    // The horizontal guide is a position along x, although the line it stands for runs vertically.
    EXPECT_EQ(filter->horizontalAlignmentGuide(), 50);
    EXPECT_FALSE(filter->verticalAlignmentGuide());
    EXPECT_EQ(tool->refreshes, 1);

    Drawing drawing;
    filter->drawOverlay(drawing);
    ASSERT_EQ(drawing.guides.size(), 1u);
    EXPECT_EQ(drawing.guides[0].first, 50);

    // The position is worked out from where the drag began, 30 + 6 = 36, and not from the snapped
    // 50, so a snapped point can be pulled free again.
    drag({36, 70}, info);
    EXPECT_EQ(filter->points["center"], (cg::Point{36, 70}));
    EXPECT_FALSE(filter->horizontalAlignmentGuide());
    EXPECT_EQ(tool->refreshes, 2) << "moving away clears the guide and redraws";

    // Now both axes snap, x to the centre line at 50 and y to the page's edge at 100. Two guides
    // appear, which takes the count from 2 to 4; releasing the mouse clears both and takes it to
    // 6.
    drag({49, 98}, info);
    EXPECT_EQ(filter->points["center"], (cg::Point{50, 100}));
    EXPECT_EQ(tool->refreshes, 4) << "one request per guide that changed";
    up({49, 98}, info);
    EXPECT_FALSE(filter->horizontalAlignmentGuide());
    EXPECT_FALSE(filter->verticalAlignmentGuide());
    EXPECT_EQ(tool->refreshes, 6);
}

TEST_F(FilterCanvasEditingTest, AFilterWithoutPointsDrawsNothingAndGrabsNothing) {
    // Overrides only what it must, so the answers below are the base class's own.
    class Plain final : public qik::Filter {
    public:
        std::string_view name() const override { return "Plain"; }
        ci::Image filteredImage(const ci::Image& input) const override { return input; }
        std::shared_ptr<qik::Filter> copy() const override { return nullptr; }
    };
    auto plain = std::make_shared<Plain>();
    const auto e = at({20, 20}, qik::ToolEvent::Kind::mouseDown);
    const qik::ImageKitFilterEvent event(e, snapping);
    EXPECT_FALSE(plain->drawsOverlay());
    EXPECT_EQ(plain->cursor(event), qik::FilterCursor::arrow);
    EXPECT_FALSE(plain->mouseDown(event));
    Drawing drawing;
    plain->drawOverlay(drawing);
    EXPECT_TRUE(drawing.guides.empty());
    EXPECT_TRUE(drawing.handles.empty());
    // Compares addresses: looking up the move cursor must give the very object that moveCursor
    // returns.
    EXPECT_EQ(&qik::cursor(qik::FilterCursor::move), &qik::moveCursor());
}

TEST_F(FilterCanvasEditingTest, HandlesSitOnWholeViewPixels) {
    // Starts out as zeros, so a pixel that was not painted reads 0. The context draws into this
    // buffer, 400 bytes a row for 100 pixels of 4 bytes, so the buffer is declared first and
    // outlives it.
    std::vector<std::byte> pixels(100 * 100 * 4);
    const auto context = cg::BitmapContext::make(pixels, 100, 100, 8, 400, cg::ColorSpace::sRGB(), 1);
    ASSERT_TRUE(context);
    qik::ImageKitFilterOverlay overlay(view, *context);
    view.pageRect = {{0.3, 0}, {100, 100}};
    // (20.3, 80) rounds to (20, 80); the 9-pixel handle starts 5 pixels before.
    EXPECT_EQ(overlay.grabHandleRect({20, 20}), (cg::Rect{15, 75, 9, 9}));
    overlay.drawGrabHandle({20, 20});
    // Row 80 from the bottom is row 19 from the top in memory; the rim is dark, the inside light.
    const auto at = [&](int x, int yUp) { return static_cast<int>(pixels[((99 - yUp) * 100 + x) * 4]); };
    EXPECT_GT(at(19, 79), 200);
    EXPECT_EQ(at(40, 40), 0) << "nothing drawn elsewhere";
}

} // namespace
} // namespace qiktest
