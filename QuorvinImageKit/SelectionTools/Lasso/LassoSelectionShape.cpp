/*
 * Collects clicks and drags into a polygon of page points and fills it as a white-on-black mask,
 * with an optional live wire that follows image edges between anchors. With the wire on, a press
 * lands any waiting snap, snaps its own point, appends the traced wire and a new anchor, and
 * restarts the map's search from there; callbacks then retrace the wire to the pointer. A wire
 * whose beginning holds still while it grows is frozen into the polygon between clicks. The page
 * version, raised when the watched page image changes, tells the map which image a request is for.
 * Applying the shape can delete this object, so it comes last in its branch, or the caller tests
 * the lifetime token afterwards.
 */
#include "QuorvinImageKit/SelectionTools/Lasso/LassoSelectionShape.hpp"

#include "Platform/cg/Color.hpp"
#include "Platform/cg/ColorSpace.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/ImageGraph/MemoryImageAccumulator.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageCore/Paths/Path.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LassoFeatures.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/ToolCursors.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <span>
#include <utility>

namespace qik {
namespace {

// Being noreturn, it lets a null check on the page end here, and the code below can use the page
// without another test.
[[noreturn]] void lassoInconsistency() { throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency); }

// Uses floor rather than truncation, so points left of or below the origin stay in their own
// pixel: 3.7 gives 3.5, and -0.2 gives -0.5, not 0.5.
cg::Point lassoPixelCentre(cg::Point p) { return {std::floor(p.x) + 0.5, std::floor(p.y) + 0.5}; }

double lassoDistance(cg::Point a, cg::Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Tells the shape of changes of the page image it watches (main thread, as broadcasts are).
class LassoPageWatch final : public qic::ImageConsumer {
public:
    explicit LassoPageWatch(std::function<void()> onChange) : m_onChange(std::move(onChange)) {}
    // The rectangle is ignored: a change anywhere counts as a change of the whole page image, and
    // the callback decides whether any pixel really differs.
    void invalidateInputImage(qic::ImageProvider& /*sender*/, const cg::Rect& /*rect*/) override { m_onChange(); }

private:
    std::function<void()> m_onChange;
};

} // namespace

// Turns b about a to the nearest multiple of 45 degrees and keeps its distance from a. From (0,
// 0), the point (10, 5) lies at about 26.6 degrees with length 11.18, so it lands near (7.9, 7.9);
// (10, 4) lies at about 21.8 degrees and lands on the x axis at about 10.77.
cg::Point angleSnapped(cg::Point a, cg::Point b) {
    double direction = std::fmod(std::atan2(b.y - a.y, b.x - a.x) * 180 / std::numbers::pi, 360.0);
    // atan2 gives -180 to 180 degrees; the shift brings negative directions into 0 to 360.
    if (direction < 0) {
        direction += 360;
    }
    // Adding half a step before the floor rounds to the nearest step. A direction of 350 gives
    // 372.5 / 45, floored to 8, hence 360 degrees, which has the same cosine and sine as 0.
    const double snapped = std::floor((direction + 22.5) / 45) * 45 * std::numbers::pi / 180;
    const double length = lassoDistance(a, b);
    return {a.x + std::cos(snapped) * length, a.y + std::sin(snapped) * length};
}

// The tool is held weakly, so methods lock it before use and must cope with its being gone.
LassoSelectionShape::LassoSelectionShape(const std::shared_ptr<ShapeSelectionTool>& tool) : m_tool(tool) {}

// The page watch calls back through a plain pointer to this shape, so it has to leave the page
// image's consumers here. The map's search is stopped too, as nobody is left to take its result.
LassoSelectionShape::~LassoSelectionShape() {
    if (m_liveWireMap) {
        m_liveWireMap->invalidate();
    }
    if (const auto watched = m_watchedPageImage.lock(); watched && m_pageWatch) {
        watched->removeImageConsumer(*m_pageWatch);
    }
}

// Moves the watch to the page's current output image and does nothing when that image is already
// watched. It can raise m_pageVersion, so callers run it before they pass the version to the map.
void LassoSelectionShape::watchPage(Page& page) {
    const std::shared_ptr<qic::AsyncImageCacheNode>& image = page.outputImageCache();
    if (!image || m_watchedPageImage.lock() == image) {
        return;
    }
    if (const auto watched = m_watchedPageImage.lock(); watched && m_pageWatch) {
        watched->removeImageConsumer(*m_pageWatch);
    }
    if (!m_pageWatch) {
        // The watch is the shape's; the shape removes it before it goes.
        m_pageWatch = std::make_shared<LassoPageWatch>([this] { pageImageDidChange(); });
    }
    image->addImageConsumer(m_pageWatch);
    m_watchedPageImage = image;
    // Watched before its version is read: a publication after the read either compares its
    // pixels or moves the version on.
    m_contentWatch = image->watchContent();
    // Records the content already there, so that the first notification about unchanged pixels is
    // not taken for a change.
    m_seenContentVersion = image->contentVersion();
    ++m_pageVersion; // another page's image
}

// Restarts the edge work after a real pixel change. The version rises even while the live wire is
// off or no point is set, so a later request cannot pass for one about the old image.
void LassoSelectionShape::pageImageDidChange() {
    // A publication that changed no pixel (a layer telling of a change it did not make, a
    // render of the same pixels) leaves the features and the search as they are.
    if (const auto watched = m_watchedPageImage.lock()) {
        const std::uint64_t content = watched->contentVersion();
        if (content == m_seenContentVersion) {
            return;
        }
        // If the watched image is already gone there is no version to compare, and the
        // notification counts as a change.
        m_seenContentVersion = content;
    }
    ++m_pageVersion;
    if (!m_isUsingIntelligentLiveWire || !m_liveWireMap || m_polygonPoints.empty()) {
        return;
    }
    try {
        // A waiting snap has to be settled on the new image before a search can start from its
        // anchor, so only the features are requested; otherwise the search restarts from the last
        // anchor at once.
        if (m_pendingSnap) {
            beginFeaturesForPendingSnap();
        } else {
            updateDistanceMap();
        }
    } catch (...) {
        // Without tool or page there is nothing to search; the wire stays straight.
    }
}

// Changing to regular mode with the button up ends a polygon in progress when selections confirm
// themselves: three or more points are applied, fewer enclose no area and are cleared. With the
// button down the drag goes on and mouseUp decides.
void LassoSelectionShape::setMode(Mode mode) {
    m_mode = mode;
    if (mode != Mode::regular || !m_isAutoConfirmingSelection || m_mouseIsDown) {
        return;
    }
    if (m_polygonPoints.size() < 3) {
        m_polygonPoints.clear();
        polygonPointsDidChange();
    } else if (const auto tool = m_tool.lock()) {
        // The tool drops this shape: nothing of it may be touched afterwards.
        tool->applySelectionShape();
    }
}

// With the live wire on, Option only switches between the traced and the straight wire and leaves
// the mode alone. Otherwise it inverts the tool's own mode: a polygonal lasso becomes regular
// while the key is down, a regular one polygonal. That path may apply the shape and so delete it.
void LassoSelectionShape::setOptionKeyDown(bool down) {
    if (down == m_isOptionKeyDown) {
        return;
    }
    m_isOptionKeyDown = down;
    if (m_isUsingIntelligentLiveWire) {
        updateLiveWire();
        return;
    }
    setMode(down != m_isPolygonalLassoTool ? Mode::polygonal : Mode::regular);
}

void LassoSelectionShape::setPolygonPoints(std::vector<Point> points) {
    m_polygonPoints = std::move(points);
    polygonPointsDidChange();
}

void LassoSelectionShape::setViewFactors(double zoomFactor, double backingScaleFactor) {
    m_viewZoomFactor = zoomFactor;
    m_viewBackingScaleFactor = backingScaleFactor;
}

// Has to follow each edit of m_polygonPoints, since the marching ants run exactly while there are
// points and the tool redraws from them.
void LassoSelectionShape::polygonPointsDidChange() {
    if (const auto tool = m_tool.lock()) {
        if (m_polygonPoints.empty()) {
            tool->stopMarchingAnts();
        } else {
            tool->startMarchingAnts();
        }
    }
    scheduleToolRefresh();
}

void LassoSelectionShape::scheduleToolRefresh() const {
    if (const auto tool = m_tool.lock()) {
        tool->scheduleShapeRefresh();
    }
}

// An unchanged wire is dropped here, so repeated traces to the same pixel neither redraw nor count
// towards freezing. The old wire is kept just long enough to be compared with the new one.
void LassoSelectionShape::setLiveWirePoints(std::vector<Point> points) {
    if (points == m_liveWirePoints) {
        return;
    }
    std::vector<Point> old = std::exchange(m_liveWirePoints, std::move(points));
    liveWirePointsDidChange(old);
}

// The counter and its delay live together: leaving zero starts one 250 ms wait, later increments
// do not extend it, and zero cancels it by releasing the token the closure watches.
void LassoSelectionShape::setAnnealingCounter(int counter) {
    m_annealingCounter = counter;
    if (counter == 0) {
        m_annealingTimer.reset();
        m_annealingDelayElapsed = false;
    } else if (!m_annealingTimer) {
        m_annealingTimer = std::make_shared<char>();
        dispatch::mainQueue()->asyncAfter(dispatch::now() + std::chrono::milliseconds(250),
                                          [timer = std::weak_ptr<char>(m_annealingTimer), this] {
                                              // Gone with the shape or with a reset counter.
                                              if (!timer.expired()) {
                                                  // Only the flag is set. The freezing itself waits
                                                  // for the next change of the wire, which tests the
                                                  // flag together with the other conditions.
                                                  m_annealingDelayElapsed = true;
                                              }
                                          });
    }
}

// Decides whether the beginning of the wire has settled enough to be frozen into the polygon. The
// wire runs from the anchor to the pointer, so points equal from the front are the part that
// pointer movement did not disturb.
void LassoSelectionShape::liveWirePointsDidChange(const std::vector<Point>& old) {
    const std::vector<Point>& wire = m_liveWirePoints;
    // A straight wire has one point and nothing to freeze. The zoom must be positive because it is
    // a divisor below; the negated comparison also turns away NaN.
    if (!m_isUsingIntelligentLiveWire || wire.size() < 2 || m_polygonPoints.empty() || !(m_viewZoomFactor > 0)) {
        m_annealedLiveWireNodesCount = 0;
        setAnnealingCounter(0);
        scheduleToolRefresh();
        return;
    }
    // k is the length of the common beginning: old A B C D and new A B C E F give k = 3.
    std::size_t k = 0;
    while (k < wire.size() && k < old.size() && wire[k].cgPoint == old[k].cgPoint) {
        ++k;
    }
    // The shortest stretch worth freezing, in wire points, grows when the view is zoomed out:
    // backing scale 2 at zoom 0.25 gives 32 * 8 = 256, while at zoom 4 the ratio 0.5 is raised to
    // 1 and gives 32.
    const auto minLength = static_cast<std::size_t>(32 * std::max(m_viewBackingScaleFactor / m_viewZoomFactor, 1.0));
    const double distance = lassoDistance(wire.back().cgPoint, m_polygonPoints.front().cgPoint);
    // The stable length can only shrink during a run of updates, so what is frozen was common to
    // every wire compared since the run began.
    m_annealedLiveWireNodesCount = std::min(m_annealedLiveWireNodesCount, k);
    if (k < minLength) {
        // A wire that keeps its beginning but does not grow leaves the counter as it is; only a
        // longer wire advances it, and only the first step of a run sets the stable length to k.
        setAnnealingCounter(0);
    } else if (wire.size() > old.size()) {
        if (m_annealingCounter == 0) {
            m_annealedLiveWireNodesCount = k;
        }
        setAnnealingCounter(m_annealingCounter + 1);
    }
    // Freezing needs nine growing updates, the elapsed delay, a long enough stable part and a
    // pointer farther than minLength from the first point. Near the start of the polygon the wire
    // therefore stays free to close it.
    if (m_annealingCounter >= 9 && m_annealedLiveWireNodesCount >= minLength && m_annealingDelayElapsed &&
        distance > static_cast<double>(minLength)) {
        // a is at least 32 and at most the wire's size, so both the copied range and wire[a - 1]
        // exist.
        const std::size_t a = m_annealedLiveWireNodesCount;
        m_polygonPoints.insert(m_polygonPoints.end(), wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(a));
        polygonPointsDidChange();
        // The frozen end stands twice: as a wire point, then as the new anchor.
        m_polygonPoints.push_back({wire[a - 1].cgPoint, true});
        polygonPointsDidChange();
        m_annealedLiveWireNodesCount = 0;
        setAnnealingCounter(0);
        // Cleared directly, because setLiveWirePoints would enter this function again. The
        // reference wire names the same vector, so it must not be read for its old points after
        // this.
        m_liveWirePoints.clear();
        try {
            updateDistanceMap();
        } catch (...) {
            // The wire stays straight until the next anchor.
        }
    }
    scheduleToolRefresh();
}

// Rebuilds the wire from the last anchor to the pointer: empty without polygonal mode, an anchor
// or a pointer, traced when the map can be used, and otherwise a single point that draws as a
// straight line.
void LassoSelectionShape::updateLiveWire() {
    if (m_mode != Mode::polygonal || m_polygonPoints.empty() || !m_mousePositionInPage) {
        setLiveWirePoints({});
        return;
    }
    if (m_isUsingIntelligentLiveWire && m_liveWireMap && m_liveWireMap->state() != LiveWireMapState::invalid &&
        !m_isOptionKeyDown) {
        const cg::Point pointer = lassoPixelCentre(*m_mousePositionInPage);
        std::vector<cg::Point> path{pointer};
        cg::Point start = pointer;
        const auto size = m_liveWireMap->size();
        const auto width = static_cast<double>(size.width);
        const auto height = static_cast<double>(size.height);
        // The clamp stops half a pixel short of the far border. On a page 100 wide a pointer at
        // 120.5 becomes 99.5, the last column's centre; clamping to 100 would give 100.5, outside
        // the map.
        if (pointer.x < 0 || pointer.y < 0 || pointer.x >= width || pointer.y >= height) {
            // Off the page the wire ends with a step from the nearest border pixel.
            start =
                lassoPixelCentre({std::clamp(pointer.x, 0.0, width - 0.5), std::clamp(pointer.y, 0.0, height - 0.5)});
            path.push_back(start);
        }
        m_liveWireMap->trace(start, path);
        std::vector<Point> wire;
        wire.reserve(path.size());
        // The path is gathered from the pointer backwards. Reversed, it ends at the pointer, which
        // the comparison of wire beginnings and mouseDown's dropping of the last point both rely
        // on.
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            wire.push_back({*it, false});
        }
        setLiveWirePoints(std::move(wire));
        return;
    }
    // The straight wire keeps the exact pointer position, without moving it to a pixel centre.
    setLiveWirePoints({Point{*m_mousePositionInPage, true}});
}

// Starts a new search from the last polygon point. The old search is invalidated first, so
// updateLiveWire falls back to a straight wire until the new one reports. Throws
// internalInconsistency when the live wire is on but the tool or page is gone.
void LassoSelectionShape::updateDistanceMap() {
    if (m_liveWireMap) {
        m_liveWireMap->invalidate();
    }
    if (!m_isUsingIntelligentLiveWire) {
        return;
    }
    const auto tool = m_tool.lock();
    const auto page = tool ? tool->selectedPage() : nullptr;
    if (!page) {
        lassoInconsistency();
    }
    updateLiveWire();
    const auto size = page->size();
    if (m_polygonPoints.empty() || size.width <= 0 || size.height <= 0) {
        return;
    }
    const cg::Point seed = m_polygonPoints.back().cgPoint;
    // A seed off the page has no pixel to search from, so the old search stays invalidated and the
    // wire stays straight.
    if (seed.x < 0 || seed.y < 0 || seed.x >= static_cast<double>(size.width) ||
        seed.y >= static_cast<double>(size.height)) {
        return;
    }
    if (!m_liveWireMap) {
        m_liveWireMap = LiveWireMap::make();
    }
    watchPage(*page);
    const ci::Image pageImage = page->outputImageCache()->outputImage(qic::RenderContext::defaultContext()).ciImage();
    // The seed is not negative here, so the cast takes its pixel: 12.5 becomes 12. The callback
    // holds the lifetime token weakly and does nothing once the shape is gone.
    m_liveWireMap->restart(pageImage, size, m_pageVersion,
                           {static_cast<std::int64_t>(seed.x), static_cast<std::int64_t>(seed.y)}, trainingSegment(),
                           [alive = std::weak_ptr<char>(m_lifetime), this] {
                               if (!alive.expired()) {
                                   updateLiveWire();
                               }
                           });
}

// Requests the page's features alone, because the search's seed is not known until the snap has
// moved the anchor. m_pendingSnap must be set, as its number is read here. Throws when there is no
// page.
void LassoSelectionShape::beginFeaturesForPendingSnap() {
    const auto tool = m_tool.lock();
    const auto page = tool ? tool->selectedPage() : nullptr;
    if (!page) {
        lassoInconsistency();
    }
    if (!m_liveWireMap) {
        m_liveWireMap = LiveWireMap::make();
    }
    watchPage(*page);
    const ci::Image pageImage = page->outputImageCache()->outputImage(qic::RenderContext::defaultContext()).ciImage();
    m_liveWireMap->beginFeaturesOnly(pageImage, page->size(), m_pageVersion,
                                     [alive = std::weak_ptr<char>(m_lifetime), this, number = m_pendingSnap->number] {
                                         // The number ties the callback to one snap: if that snap
                                         // has landed and a later click has left another, a late
                                         // callback must not resolve the newer one.
                                         if (alive.expired() || !m_pendingSnap || m_pendingSnap->number != number) {
                                             return;
                                         }
                                         try {
                                             resolvePendingSnap();
                                         } catch (...) {
                                             // The tool or page went meanwhile: nothing to search.
                                         }
                                     });
    updateLiveWire(); // straight until the search starts
}

// Settles the waiting snap without starting a search. Returns true whenever a snap was waiting,
// even if its anchor no longer matched, so resolvePendingSnap still restarts the search that had
// been held back.
bool LassoSelectionShape::landPendingSnap() {
    if (!m_pendingSnap) {
        return false;
    }
    const PendingSnap pending = std::move(*m_pendingSnap);
    // Taken out before the snapping work, so the same snap cannot be landed a second time.
    m_pendingSnap.reset();
    const cg::Point point = snapped(pending.request);
    // The anchor moves only if it still stands where the click put it. Points removed or replaced
    // in the meantime would make the stored index name another point.
    if (pending.anchor < m_polygonPoints.size() && m_polygonPoints[pending.anchor].cgPoint == pending.request.point) {
        m_polygonPoints[pending.anchor].cgPoint = point;
        // The pointer follows the anchor only if it has not moved since the click; otherwise the
        // wire would jump back from its real position.
        if (m_mousePositionInPage == pending.request.point) {
            m_mousePositionInPage = point;
        }
        polygonPointsDidChange();
    }
    return true;
}

void LassoSelectionShape::resolvePendingSnap() {
    if (landPendingSnap()) {
        updateDistanceMap();
    }
}

// Removes the last anchor and the traced points that led to it. With anchor A, traced t1 and t2,
// then anchor B, it takes away B, t2 and t1, and leaves A as the start of the next wire. A waiting
// snap is settled first, since it refers to a point by index.
void LassoSelectionShape::removeLastUserPoint() {
    resolvePendingSnap();
    if (m_polygonPoints.empty()) {
        return;
    }
    m_polygonPoints.pop_back();
    polygonPointsDidChange();
    while (!m_polygonPoints.empty() && !m_polygonPoints.back().isUserPoint) {
        m_polygonPoints.pop_back();
        polygonPointsDidChange();
    }
    if (m_isUsingIntelligentLiveWire) {
        updateDistanceMap();
    } else {
        updateLiveWire();
    }
}

// Collects what a snap needs while the view is at hand, so that it can also be carried out later
// without the view. Returns nothing when the wire or snapping is off, there is no page, or the
// point lies outside it.
std::optional<LassoSelectionShape::SnapRequest> LassoSelectionShape::snapRequest(cg::Point point,
                                                                                 ImageKitView& view) const {
    if (!m_isUsingIntelligentLiveWire || !sharedSnappingController().isSnapping()) {
        return std::nullopt;
    }
    const auto tool = m_tool.lock();
    const auto page = tool ? tool->selectedPage() : nullptr;
    if (!page) {
        return std::nullopt;
    }
    const auto size = page->size();
    const cg::Rect pageRect{{0, 0}, {static_cast<double>(size.width), static_cast<double>(size.height)}};
    if (pageRect.isEmpty() || !pageRect.contains(point)) {
        return std::nullopt;
    }
    const cg::Point c = lassoPixelCentre(view.convertPointFromPage(point));
    // The window is 9 by 9 in view units, so its page size follows the zoom. Where two view units
    // cover one page pixel it spans 4.5 pixels, widened by integral() to 5 or 6. The union keeps
    // the clicked pixel inside and the intersection keeps the window on the page.
    const cg::Rect window = view.convertRectToPage(cg::Rect{{c.x - 4.5, c.y - 4.5}, {9, 9}})
                                .integral()
                                .unionWith(cg::Rect{{std::floor(point.x), std::floor(point.y)}, {1, 1}})
                                .intersection(pageRect);
    if (window.isNull() || window.isEmpty()) {
        return std::nullopt;
    }
    // The training segment is copied before the click adds its points, so a deferred snap learns
    // from the same segment as an immediate one.
    return SnapRequest{point, window, trainingSegment()};
}

cg::Point LassoSelectionShape::snapToEdge(cg::Point point, ImageKitView& view) {
    const auto request = snapRequest(point, view);
    return request ? snapped(*request) : point;
}

// Looks for the cheapest pixel in the window and returns its centre, or the point unchanged when
// no pixel is cheap enough or anything fails.
cg::Point LassoSelectionShape::snapped(const SnapRequest& request) {
    const cg::Point point = request.point;
    const auto tool = m_tool.lock();
    const auto page = tool ? tool->selectedPage() : nullptr;
    if (!page) {
        return point;
    }
    try {
        const ci::Image image = page->outputImageCache()->outputImage(qic::RenderContext::defaultContext()).ciImage();
        const cg::Rect& window = request.window;
        if (!m_liveWireMap) {
            m_liveWireMap = LiveWireMap::make();
        }
        watchPage(*page);
        const qic::IntegralRect rect{static_cast<std::int64_t>(window.minX()), static_cast<std::int64_t>(window.minY()),
                                     static_cast<std::int64_t>(window.width()),
                                     static_cast<std::int64_t>(window.height())};
        auto costs = m_liveWireMap->edgeCosts(image, page->size(), m_pageVersion, rect,
                                              m_isUsingAdaptiveLiveWire ? std::span<const cg::Point>(request.training)
                                                                        : std::span<const cg::Point>());
        // Without costs from the map, the same window is rendered from the image graph, in the
        // same row order.
        if (!costs) {
            costs = graphEdgeCosts(image, window);
        }
        int best = 255;
        double bestDistance = std::numeric_limits<double>::infinity();
        cg::Point winner = point;
        // Page rows upwards, as the costs run.
        for (std::int64_t row = 0; row < rect.size.height; ++row) {
            for (std::int64_t column = 0; column < rect.size.width; ++column) {
                // As an 8-bit render rounds.
                const double level = std::clamp(
                    static_cast<double>((*costs)[static_cast<std::size_t>(row * rect.size.width + column)]) * 255, 0.0,
                    255.0);
                // Costs become whole levels from 0 to 255, so tiny differences count as ties:
                // 0.200 and 0.201 both give 51, and the pixel nearer to the click wins.
                const int value = static_cast<int>(level + 0.5);
                const cg::Point at{window.minX() + static_cast<double>(column),
                                   window.minY() + static_cast<double>(row)};
                const double distance = lassoDistance(at, point);
                if (value < best || (value == best && distance < bestDistance)) {
                    best = value;
                    bestDistance = distance;
                    winner = at;
                }
            }
        }
        // Level 128 is reached at a cost of 0.5, so a winner has to cost less than that to move
        // the click.
        return best < 128 ? lassoPixelCentre(winner) : point;
    } catch (...) {
        // No gradient, nothing rendered: the click stays where it is.
        return point;
    }
}

// Renders the edge costs for the window alone and returns them row by row from the lowest page
// row, the order in which snapped() indexes them.
std::vector<float> LassoSelectionShape::graphEdgeCosts(const ci::Image& image, const cg::Rect& window) const {
    const qic::PixelBuffer<qic::PixelGray32> buffer(edgeCostImage(image).cropped(window), window, "");
    const auto width = buffer.size().width;
    const auto height = buffer.size().height;
    const auto pixelsPerRow = buffer.pixelsPerRow();
    return buffer.withUnsafeBuffer([&](std::span<const qic::PixelGray32> pixels) {
        std::vector<float> costs;
        // Page rows upwards; the buffer's rows run from the top.
        for (std::int64_t row = 0; row < height; ++row) {
            for (std::int64_t column = 0; column < width; ++column) {
                // Flips the rows: in a window 9 high, page row 0 reads buffer row 8. The step is
                // pixelsPerRow, which need not equal the width.
                costs.push_back(
                    pixels[static_cast<std::size_t>((height - 1 - row) * pixelsPerRow + column)].grayComponent);
            }
        }
        return costs;
    });
}

// An empty segment stands for no learning, so callers need not test the adaptive setting again
// before passing it on.
std::vector<cg::Point> LassoSelectionShape::trainingSegment() const {
    if (!m_isUsingAdaptiveLiveWire) {
        return {};
    }
    return liveWireTrainingSegment(std::span<const Point>(m_polygonPoints));
}

// Averages the zero-crossing cost and the gradient cost. On a crossing at both scales a gradient
// cost of 0.2 gives 0.1; away from crossings it gives 0.6, too much for a snap. A page without a
// gradient makes this throw, which snapped() turns into no snap.
ci::Image LassoSelectionShape::edgeCostImage(const ci::Image& image) const {
    ci::Image gradient = gradientMagnitudeCostImage(partialDerivativeXImage(image), partialDerivativeYImage(image));
    // The same curve as the search's, learned from the same segment.
    if (m_isUsingAdaptiveLiveWire && m_liveWireMap) {
        if (const auto curve = m_liveWireMap->learnedCurve(trainingSegment())) {
            const auto learned = qic::mapped(gradient, *curve, *curve, *curve);
            if (!learned) {
                throw ImageKitError::makeError(ImageKitErrorKind::unknown);
            }
            gradient = *learned;
        }
    }
    return laplacianZeroCrossingImage(image)
        .applyingFilter("CIMix", {{"inputBackgroundImage", gradient}, {"inputAmount", 0.5}})
        .cropped(image.extent());
}

// Uses pixel centres, as bounds() does, so the filled area and the reported bounds come from the
// same corners. An empty path is left open, having no subpath to close.
cg::Path LassoSelectionShape::closedPagePath() const {
    std::vector<cg::Point> centres;
    centres.reserve(m_polygonPoints.size());
    for (const Point& p : m_polygonPoints) {
        centres.push_back(lassoPixelCentre(p.cgPoint));
    }
    qic::Path path = qic::Path::polygonPoints(centres);
    if (!path.isEmpty()) {
        path.closeSubPath();
    }
    return path.cgPath();
}

cg::Rect LassoSelectionShape::bounds() const {
    std::vector<cg::Point> centres;
    centres.reserve(m_polygonPoints.size());
    for (const Point& p : m_polygonPoints) {
        centres.push_back(lassoPixelCentre(p.cgPoint));
    }
    // The margin leaves one pixel around the rounded box: centres from 2.5 to 10.5 round out to 2
    // to 11 and are reported as 1 to 12.
    return qic::Path::polygonPoints(centres).bounds().integral().insetBy(-1, -1);
}

// Draws the polygon in white only where its box meets the page and lays it over an endless black,
// so pixels beyond the drawn box read as unselected. Throws without a page or when the bitmap
// cannot be made.
ci::Image LassoSelectionShape::makeShapeImage() const {
    const auto tool = m_tool.lock();
    const auto page = tool ? tool->selectedPage() : nullptr;
    if (!page) {
        lassoInconsistency();
    }
    const ci::Image black = ci::Image::constant(qic::qik_deviceBlack);
    const cg::Path path = closedPagePath();
    const auto size = page->size();
    const cg::Rect pageRect{{0, 0}, {static_cast<double>(size.width), static_cast<double>(size.height)}};
    const cg::Rect extent = path.boundingBox().integral().intersection(pageRect);
    // A path that misses the page selects nothing there, like a rectangle beside the page.
    if (extent.isNull() || extent.isEmpty()) {
        return black;
    }
    const auto accumulator = qic::makeMemoryImageAccumulator(page->bitDepth(), extent, true, std::nullopt);
    if (!accumulator) {
        throw ImageKitError::makeError(ImageKitErrorKind::outOfMemory);
    }
    cg::BitmapContext& context = accumulator->bitmap();
    context.saveGState();
    context.setShouldAntialias(m_antiAlias);
    context.setFillColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 1, 1));
    context.fill(path);
    // Drawing is flushed before the image is taken, so that the image holds the fill.
    accumulator->flushDrawing();
    const ci::Image shape = accumulator->image();
    context.restoreGState();
    return shape.compositedOver(black);
}

void LassoSelectionShape::move(const qic::IntegralVector& offset) {
    // The snap has to land before the points move: its window and its stored click point are in
    // the old position, and a shifted anchor would no longer match.
    resolvePendingSnap();
    for (Point& p : m_polygonPoints) {
        p.cgPoint.x += static_cast<double>(offset.dx);
        p.cgPoint.y += static_cast<double>(offset.dy);
    }
    polygonPointsDidChange();
    scheduleToolRefresh();
}

// Shift alters no stored point, only how the last stretch is drawn and where the next click goes,
// so a change asks for a new overlay and nothing more.
void LassoSelectionShape::readShift(const ToolEvent& event) {
    const bool shift = event.has(ToolEvent::shift);
    if (shift == m_isShiftKeyDown) {
        return;
    }
    m_isShiftKeyDown = shift;
    if (const auto tool = m_tool.lock()) {
        tool->requestOverlayUpdate();
    }
}

// Reading Option may change the mode and thereby apply the shape, which can delete it. Callers
// that go on afterwards hold a weak copy of m_lifetime and test it first.
void LassoSelectionShape::readModifiers(const ToolEvent& event) {
    readShift(event);
    setOptionKeyDown(event.has(ToolEvent::option));
}

void LassoSelectionShape::flagsChanged(const ToolEvent& event) { readModifiers(event); }

Cursor LassoSelectionShape::cursor(const ToolEvent& event, ImageKitView& view) {
    // Only Shift is read here. Option could apply the shape, and this method goes on using its
    // members.
    readShift(event);
    cg::Point p = event.locationInView;
    if (m_mode == Mode::polygonal) {
        // The close test uses the constrained position, where the next corner would go, instead of
        // the raw pointer.
        if (m_isShiftKeyDown && !m_polygonPoints.empty()) {
            p = view.convertPointFromPage(
                angleSnapped(m_polygonPoints.back().cgPoint, view.convertPointToPage(event.locationInView)));
        }
        // The radius is measured in view coordinates, so the closing area keeps its size on screen
        // at any zoom.
        if (m_polygonPoints.size() >= 3 &&
            lassoDistance(p, view.convertPointFromPage(m_polygonPoints.front().cgPoint)) <= closePathRadius) {
            return crosshairClosePathCursor();
        }
    }
    return crosshairCursor();
}

void LassoSelectionShape::mouseDown(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    setViewFactors(view.zoomFactor(), view.backingScaleFactor());
    if (m_mode == Mode::polygonal && event.clickCount == 2 && m_polygonPoints.size() >= 3) {
        if (const auto tool = m_tool.lock()) {
            // The second click of a double click finishes the polygon and adds no point; the
            // first click's snap lands before.
            landPendingSnap();
            tool->applySelectionShape();
            return;
        }
    }
    // A local copy, because the test below has to work after the shape and its members may have
    // been destroyed.
    const std::weak_ptr<char> alive = m_lifetime;
    readModifiers(event);
    if (alive.expired()) {
        return;
    }
    // The previous click's snap lands first: this click's wire starts at its anchor.
    resolvePendingSnap();
    cg::Point p = selectionPagePoint(view, event);
    auto request = snapRequest(p, view);
    const auto tool = m_tool.lock();
    const auto page = tool ? tool->selectedPage() : nullptr;
    // Without features of the page the click does not wait for them: it snaps once they are.
    const bool deferred =
        request && page && !(m_liveWireMap && m_liveWireMap->hasFeatures(page->size(), m_pageVersion));
    // The snapped position becomes the pointer position below, so the wire is traced to the
    // snapped point and not to the raw click.
    if (request && !deferred) {
        p = snapped(*request);
    }
    m_mousePositionInPage = p;
    updateLiveWire();
    if (m_isUsingIntelligentLiveWire) {
        // The traced segment up to the click; its last point stands for the click itself.
        if (!m_liveWirePoints.empty()) {
            // A straight wire has just the one point, so nothing is inserted. A traced one adds
            // its points as non-user points, which removeLastUserPoint later removes together with
            // the anchor.
            m_polygonPoints.insert(m_polygonPoints.end(), m_liveWirePoints.begin(), m_liveWirePoints.end() - 1);
            polygonPointsDidChange();
        }
    } else if (m_mode == Mode::polygonal && m_isShiftKeyDown && !m_polygonPoints.empty()) {
        p = angleSnapped(m_polygonPoints.back().cgPoint, p);
    }
    m_polygonPoints.push_back({p, true});
    polygonPointsDidChange();
    setLiveWirePoints({});
    if (deferred) {
        // The index names the anchor just added, and the raised number sets this snap apart from
        // earlier ones. The search waits until the anchor has its final place; without a deferral
        // it starts at once.
        m_pendingSnap = PendingSnap{std::move(*request), m_polygonPoints.size() - 1, ++m_snapsDeferred};
        beginFeaturesForPendingSnap();
    } else if (m_isUsingIntelligentLiveWire) {
        updateDistanceMap();
    }
    m_mouseIsDown = true;
}

void LassoSelectionShape::mouseDragged(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    setViewFactors(view.zoomFactor(), view.backingScaleFactor());
    const std::weak_ptr<char> alive = m_lifetime;
    readModifiers(event);
    if (alive.expired()) {
        return;
    }
    const cg::Point p = selectionPagePoint(view, event);
    m_mousePositionInPage = p;
    // In regular mode a drag adds a point once it is at least one page unit from the last, which
    // keeps tiny movements from piling up points. In polygonal mode only the pointer position is
    // recorded.
    if (m_mode == Mode::regular && !m_polygonPoints.empty() &&
        lassoDistance(m_polygonPoints.back().cgPoint, p) >= 1.0) {
        m_polygonPoints.push_back({p, false});
        polygonPointsDidChange();
    }
}

void LassoSelectionShape::mouseUp(ImageKitView& view, const ToolEvent& event, float /*pressure*/) {
    // Released first: applying the shape ends the tool's use of this builder, which deletes it.
    m_mouseIsDown = false;
    const auto tool = m_tool.lock();
    if (!tool) {
        lassoInconsistency();
    }
    if (m_mode == Mode::polygonal) {
        // Four points are needed because the press has already added its own: a triangle's three
        // corners and the closing click make four.
        if (m_polygonPoints.size() >= 4 &&
            lassoDistance(event.locationInView, view.convertPointFromPage(m_polygonPoints.front().cgPoint)) <=
                closePathRadius) {
            // The closing click stands on the first point: its own point is dropped, and its
            // snap with it (any other has landed with this click).
            m_polygonPoints.pop_back();
            // After the removal, an index equal to the size belongs to the dropped point, and a
            // snap for it would have nothing to move.
            if (m_pendingSnap && m_pendingSnap->anchor >= m_polygonPoints.size()) {
                m_pendingSnap.reset();
            }
            polygonPointsDidChange();
            landPendingSnap();
            tool->applySelectionShape();
        }
    } else if (m_isAutoConfirmingSelection) {
        // Fewer than three points enclose no area, so a plain click clears the outline instead of
        // applying it.
        if (m_polygonPoints.size() >= 3) {
            tool->applySelectionShape();
        } else {
            m_polygonPoints.clear();
            polygonPointsDidChange();
        }
    }
}

// Draws the polygon and the live wire as one open outline, then the anchor squares and the start
// cross, all in view coordinates, so the markers keep their size at any zoom.
void LassoSelectionShape::drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& /*dirty*/) {
    const auto tool = m_tool.lock();
    if (!tool || m_polygonPoints.empty()) {
        return;
    }
    std::vector<cg::Point> points;
    points.reserve(m_polygonPoints.size() + m_liveWirePoints.size());
    for (const Point& p : m_polygonPoints) {
        points.push_back(p.cgPoint);
    }
    for (const Point& p : m_liveWirePoints) {
        // Shift bends only the straight, single-point wire; turning the points of a traced wire
        // one by one would tear it off its edge.
        const bool constrained = m_mode == Mode::polygonal && m_isShiftKeyDown && m_liveWirePoints.size() == 1;
        points.push_back(constrained ? angleSnapped(m_polygonPoints.back().cgPoint, p.cgPoint) : p.cgPoint);
    }
    strokeSelectionOutline(qic::Path::polygonPoints(points).cgPath(), *tool, view, context);

    // Live-wire anchors after the first: a white square in a black one.
    if (m_isUsingIntelligentLiveWire) {
        // The half side follows the backing scale: 2 gives 3.5 and a square of 7 units, while 1
        // gives 3.0 and a square of 6.
        const double h = std::remainder(view.backingScaleFactor(), 2.0) == 0 ? 3.5 : 3.0;
        context.saveGState();
        context.setShouldAntialias(false);
        context.setLineWidth(1);
        for (std::size_t i = 1; i < m_polygonPoints.size(); ++i) {
            if (!m_polygonPoints[i].isUserPoint) {
                continue;
            }
            const cg::Point a = lassoPixelCentre(view.convertPointFromPage(m_polygonPoints[i].cgPoint));
            const cg::Rect square{{a.x - h, a.y - h}, {2 * h, 2 * h}};
            context.setStrokeColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 1, 1));
            context.stroke(square);
            context.setStrokeColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 0, 1));
            // One unit larger on each side, so the black square encloses the white one and the
            // marker shows on light and dark images.
            context.stroke(square.insetBy(-1, -1));
        }
        context.restoreGState();
    }

    // The start point: a cross, black under white.
    const cg::Point v = view.convertPointFromPage(m_polygonPoints.front().cgPoint);
    const cg::Point c = lassoPixelCentre(v);
    cg::Path cross;
    cross.moveTo({c.x - 5, c.y});
    cross.addLineTo({c.x + 5, c.y});
    cross.moveTo({c.x, c.y - 5});
    cross.addLineTo({c.x, c.y + 5});
    context.saveGState();
    context.setShouldAntialias(false);
    context.setLineCap(cg::LineCap::square);
    // The wide black stroke has to come first; the thin white one then covers only its middle and
    // leaves a dark rim.
    context.setLineWidth(3);
    context.setStrokeColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 0, 1));
    context.stroke(cross);
    context.setLineWidth(1);
    context.setStrokeColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 1, 1));
    context.stroke(cross);
    context.restoreGState();
}

} // namespace qik
