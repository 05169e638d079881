/*
 * Pulls dragged points, handles and angles onto nearby guide coordinates or 15-degree steps, and
 * draws the guide lines that were hit. Callers build guide sets and candidate points with the free
 * functions at the end, pass them to the snapping methods, and add the returned page offsets to
 * their own movement. Whether snapping applies is decided per event from a cached user default
 * combined with the Command key. The last snapped point is kept between calls, because the
 * feedback filter compares a new position with it.
 */
#include "QuorvinImageKit/Tools/SnappingController.hpp"

#include "Platform/cg/Color.hpp"
#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Path.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageKit/Editing/PixelBufferTransformAffine.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <cmath>
#include <limits>

namespace qik {
namespace {

using Part = FourPointsRect::Part;

cg::Point middleOf(cg::Point a, cg::Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

} // namespace

// The observer captures `this`, so the destructor has to remove it. The explicit reload is needed
// because the notification only reports later changes.
SnappingController::SnappingController(fnd::UserDefaults& defaults)
    : m_defaults(defaults), m_feedbackFilter(defaultFeedbackFilter()) {
    m_observation = fnd::NotificationCenter::defaultCenter().addObserver(
        fnd::UserDefaults::didChangeNotification, &defaults, [this](const fnd::Notification&) { reloadSetting(); });
    reloadSetting();
}

SnappingController::~SnappingController() { fnd::NotificationCenter::defaultCenter().removeObserver(m_observation); }

void SnappingController::reloadSetting() { m_isSnapping = m_defaults.boolean(snappingPrefKey); }

// Accepts a snap by view distance alone, limit included; a replacement filter may also use the
// axis, the previous position and the event.
SnappingController::FeedbackFilter SnappingController::defaultFeedbackFilter() {
    return [](Axis, double, double aligned, double defaultPosition, const ToolEvent&) {
        return std::abs(aligned - defaultPosition) <= defaultFeedbackDistance;
    };
}

// Command inverts the setting: with snapping on it suspends it, with snapping off it turns it on.
bool SnappingController::isSnappingInForce(const ToolEvent& event) const {
    return m_isSnapping != event.has(ToolEvent::command);
}

// Picks the closest point and guide pair for x and y independently, so the two offsets may come
// from different points. The filter then accepts or drops each axis on its own.
SnappingController::Result SnappingController::snapToGuides(const std::vector<cg::Point>& points,
                                                            const std::set<double>& xs, const std::set<double>& ys,
                                                            const ToolEvent& event, const ImageKitView& view,
                                                            cg::Point location) {
    Result result;
    if (!isSnappingInForce(event)) {
        return result;
    }
    double bestX = std::numeric_limits<double>::infinity();
    double bestY = std::numeric_limits<double>::infinity();
    for (const cg::Point& p : points) {
        for (const double x : xs) {
            // Strict comparison: on a tie the earlier point wins, then the lower coordinate, as
            // the set iterates in ascending order.
            if (std::abs(p.x - x) < bestX) {
                bestX = std::abs(p.x - x);
                result.offsetX = x - p.x;
                result.horizontalGuide = x;
            }
        }
        for (const double y : ys) {
            if (std::abs(p.y - y) < bestY) {
                bestY = std::abs(p.y - y);
                result.offsetY = y - p.y;
                result.verticalGuide = y;
            }
        }
    }
    // Distances are judged in view coordinates, so the pull feels the same at any zoom: at 200% a
    // 3-pixel page offset counts as 6.
    const cg::Point defaultPosition = view.convertPointFromPage(location);
    const cg::Point previous = view.convertPointFromPage(m_previousPoint);
    const cg::Point aligned = view.convertPointFromPage({location.x + result.offsetX, location.y + result.offsetY});
    // Without a filter both axes are dropped, so nothing snaps.
    if (!m_feedbackFilter || !m_feedbackFilter(Axis::horizontal, previous.x, aligned.x, defaultPosition.x, event)) {
        result.offsetX = 0;
        result.horizontalGuide.reset();
    }
    if (!m_feedbackFilter || !m_feedbackFilter(Axis::vertical, previous.y, aligned.y, defaultPosition.y, event)) {
        result.offsetY = 0;
        result.verticalGuide.reset();
    }
    // Stored in page coordinates after filtering, so a rejected axis records the unsnapped
    // location.
    m_previousPoint = {location.x + result.offsetX, location.y + result.offsetY};
    m_previousGuides = {result.horizontalGuide, result.verticalGuide};
    return result;
}

SnappingController::Result SnappingController::snapHandle(const FourPointsRect& rect, Part handle,
                                                          const PixelBufferTransformAffine& transform,
                                                          const std::set<double>& xs, const std::set<double>& ys,
                                                          const ToolEvent& event, const ImageKitView& view,
                                                          cg::Point location, cg::Vector translation) {
    const bool side = isSideHandle(handle);
    // Tested before the general rule, so Command stops a side handle from snapping even when the
    // setting is off.
    if (event.has(ToolEvent::command) && side) {
        return {};
    }
    const cg::Point at = rect.location(handle);
    // The handle's translated position is what meets the guides: a handle at x 100 moved by 7 with
    // a guide at 110 gives offset 3.
    Result result = snapToGuides({{at.x + translation.dx, at.y + translation.dy}}, xs, ys, event, view, location);
    if (!side) {
        return result;
    }
    const double angle = transform.rotationAngle();
    // Exact comparison: at 30 degrees both flags are false, so a side handle loses both offsets.
    const bool upright = angle == 0 || angle == 180;
    const bool quarter = angle == 90 || angle == 270;
    const bool movesVertically = handle == Part::topMiddle || handle == Part::bottomMiddle;
    // The axis along which the handle moves at this rotation; none at any other angle.
    const bool keepVertical = movesVertically ? upright : quarter;
    const bool keepHorizontal = movesVertically ? quarter : upright;
    if (!keepHorizontal) {
        result.offsetX = 0;
        result.horizontalGuide.reset();
    }
    if (!keepVertical) {
        result.offsetY = 0;
        result.verticalGuide.reset();
    }
    return result;
}

// Snaps only during slow rotation, when the angle moved less than 5 degrees since the previous
// one. Having no event parameter, it reads the current event and returns the angle unchanged if
// there is none.
double SnappingController::snapAngle(double angle, double previousAngle) const {
    const auto& event = currentEvent();
    if (!event || !isSnappingInForce(*event)) {
        return angle;
    }
    double d = std::abs(previousAngle - angle);
    // Takes the short way round the circle: from 359 to 2 the difference 357 becomes 3.
    if (d > 180) {
        d = std::abs(d - 360);
    }
    if (!(d < 5)) {
        return angle;
    }
    // Handled first so that 359.5 gives 0 instead of 360.
    if (angle > 359 || angle < 1) {
        return 0;
    }
    // Within 1 degree of a multiple of 15 the angle moves onto it: 45.6 leaves 0.6 and gives 45,
    // 44.5 leaves 14.5 and gives 30 + 15 = 45.
    const double r = std::fmod(angle, 15.0);
    if (r < 1) {
        return 15 * std::floor(angle / 15);
    }
    if (r > 14) {
        return 15 * std::floor(angle / 15) + 15;
    }
    return angle;
}

SnappingController& sharedSnappingController() {
    // Never deleted, so the destructor does not run at process exit.
    static SnappingController* controller = new SnappingController(fnd::UserDefaults::standard());
    return *controller;
}

std::pair<std::set<double>, std::set<double>> alignmentGuideCoordinates(const cg::Rect& rect) {
    return {{rect.minX(), rect.midX(), rect.maxX()}, {rect.minY(), rect.midY(), rect.maxY()}};
}

// Ordered by column, left to right, each from top to bottom. Averaging corners keeps the middles
// right for rotated rectangles.
std::array<cg::Point, 9> snappingPoints(const FourPointsRect& r) {
    const cg::Point leftMiddle = middleOf(r.topLeft, r.bottomLeft);
    const cg::Point rightMiddle = middleOf(r.topRight, r.bottomRight);
    return {r.topLeft,
            leftMiddle,
            r.bottomLeft,
            middleOf(r.topLeft, r.topRight),
            middleOf(leftMiddle, rightMiddle),
            middleOf(r.bottomLeft, r.bottomRight),
            r.topRight,
            rightMiddle,
            r.bottomRight};
}

// A horizontal guide is an x coordinate and is drawn as a vertical line, a vertical guide the
// reverse.
void drawAlignmentGuides(std::optional<double> horizontalGuide, std::optional<double> verticalGuide,
                         const ImageKitView& view, cg::BitmapContext& context) {
    context.saveGState();
    const cg::Color yellow = cg::Color::rgb(cg::ColorSpace::sRGB(), 1, 0.8, 0);
    context.setStrokeColor(yellow);
    context.setFillColor(yellow);
    context.setLineWidth(1);
    const cg::Rect bounds = view.bounds();
    if (horizontalGuide) {
        // The half unit is added after conversion to view coordinates, so the 1-unit stroke covers
        // one unit instead of straddling two.
        const double x = view.convertPointFromPage({*horizontalGuide, 0}).x + 0.5;
        cg::Path line;
        line.moveTo({x, bounds.minY()});
        line.addLineTo({x, bounds.maxY()});
        context.stroke(line);
    }
    if (verticalGuide) {
        const double y = view.convertPointFromPage({0, *verticalGuide}).y + 0.5;
        cg::Path line;
        line.moveTo({bounds.minX(), y});
        line.addLineTo({bounds.maxX(), y});
        context.stroke(line);
    }
    context.restoreGState();
}

} // namespace qik
