// LassoSelectionShape: the shape builder of the lasso tools. It holds the drawn path as page
// points and turns the closed path into the mask the tool combines with the selection.
// In regular mode a drag adds points at least a page pixel apart; in polygonal mode every
// click adds an anchor and a straight segment follows the pointer to the next one. Option
// swaps the two modes while it is held, Shift constrains polygon segments to 45 degrees.
//
// A shape that confirms itself (the freehand lasso) is applied on the mouse-up, or when a
// held Option is released after three or more clicks; fewer points are discarded. Main
// thread; the shape holds its tool weakly.
//
// With the live wire (the magnetic lasso) the segment from the last anchor to the pointer
// follows image edges: each anchor restarts a whole-page search from it in the background,
// and the wire is traced through the map as far as it is filled. Option draws a straight
// segment instead. The shape watches the page image it searches: a change of it (an undo, a
// menu command, another view's edit) prepares the features again and restarts the search.
//
// A snapping click that finds no features of the page yet returns at once: its anchor stands
// at the click until the features are begun, then moves to the snapped point and the search
// starts from there (the same anchor and wire as a click that waited). Whatever else changes
// the path or confirms it first (the next click, Delete, a move, a double click, the panel's
// confirm) waits for that snap; a closing click drops its own.
//
// Only a change of the page's pixels prepares the features again: while the shape watches it,
// the page's picture tells publications that changed no pixel apart.
#pragma once

#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireMap.hpp"
#include "QuorvinImageKit/SelectionTools/ShapeSelectionTool.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qic {
class AsyncImageCacheNode;
}

namespace qik {

class Page;

class LassoSelectionShape final : public SelectionShapeBuilder {
public:
    struct Point {
        cg::Point cgPoint;
        // Anchors: clicks and the end of a straight segment; dragged points are not.
        bool isUserPoint = false;
        bool operator==(const Point&) const = default;
    };
    enum class Mode { regular, polygonal };

    // Within this distance (view points) of the first point a release closes a polygon.
    static constexpr double closePathRadius = 5.0;

    explicit LassoSelectionShape(const std::shared_ptr<ShapeSelectionTool>& tool);
    // Cancels a running search and stops watching the page.
    ~LassoSelectionShape() override;
    LassoSelectionShape(const LassoSelectionShape&) = delete;
    LassoSelectionShape& operator=(const LassoSelectionShape&) = delete;

    [[nodiscard]] bool antiAlias() const { return m_antiAlias; }
    void setAntiAlias(bool antiAlias) { m_antiAlias = antiAlias; }
    [[nodiscard]] Mode mode() const { return m_mode; }
    // A switch to regular finishes a self-confirming shape unless the button is down.
    void setMode(Mode mode);
    [[nodiscard]] bool isPolygonalLassoTool() const { return m_isPolygonalLassoTool; }
    void setPolygonalLassoTool(bool polygonal) { m_isPolygonalLassoTool = polygonal; }
    [[nodiscard]] bool isAutoConfirmingSelection() const { return m_isAutoConfirmingSelection; }
    void setAutoConfirmingSelection(bool autoConfirming) { m_isAutoConfirmingSelection = autoConfirming; }
    [[nodiscard]] bool isUsingIntelligentLiveWire() const { return m_isUsingIntelligentLiveWire; }
    void setUsingIntelligentLiveWire(bool on) { m_isUsingIntelligentLiveWire = on; }
    // The adaptive live wire: the search and the snapping of clicks take the gradient cost
    // learned along the last committed segment. On unless turned off.
    [[nodiscard]] bool isUsingAdaptiveLiveWire() const { return m_isUsingAdaptiveLiveWire; }
    void setUsingAdaptiveLiveWire(bool on) { m_isUsingAdaptiveLiveWire = on; }
    // The live wire's map; none before the first anchor of a live wire.
    [[nodiscard]] const std::shared_ptr<LiveWireMap>& liveWireMap() const { return m_liveWireMap; }
    [[nodiscard]] bool isOptionKeyDown() const { return m_isOptionKeyDown; }
    // Option swaps freehand and polygonal while held.
    void setOptionKeyDown(bool down);
    [[nodiscard]] bool isShiftKeyDown() const { return m_isShiftKeyDown; }
    [[nodiscard]] bool mouseIsDown() const { return m_mouseIsDown; }

    [[nodiscard]] const std::vector<Point>& polygonPoints() const { return m_polygonPoints; }
    void setPolygonPoints(std::vector<Point> points);
    // The segment from the last anchor to the pointer (polygonal mode only).
    [[nodiscard]] const std::vector<Point>& liveWirePoints() const { return m_liveWirePoints; }
    // Path cooling: a live wire whose first stretch stays put over nine growing updates and a
    // quarter second, and ends far enough from the start, freezes that stretch into the path
    // with a new anchor at its end, from which the search restarts. An equal wire changes
    // nothing.
    void setLiveWirePoints(std::vector<Point> points);
    [[nodiscard]] int annealingCounter() const { return m_annealingCounter; }
    [[nodiscard]] std::size_t annealedLiveWireNodesCount() const { return m_annealedLiveWireNodesCount; }
    [[nodiscard]] std::optional<cg::Point> mousePositionInPage() const { return m_mousePositionInPage; }
    void setMousePositionInPage(std::optional<cg::Point> position) { m_mousePositionInPage = position; }
    void setViewFactors(double zoomFactor, double backingScaleFactor);

    // After every change of the path: the marching ants run while it has points.
    void polygonPointsDidChange();
    // A later overlay update and panel refresh of the tool.
    void scheduleToolRefresh() const;
    // The traced or straight segment to the pointer, or none.
    void updateLiveWire();
    // With the live wire: restarts the search from the last anchor, when it lies on the page.
    // internalInconsistency without tool or page.
    void updateDistanceMap();
    // With the live wire and snapping on: the centre of the darkest pixel of the edge cost
    // within 4.5 view points of a click on the page, when it is dark enough (below 128 of
    // 255; the nearer of equals, then the lower row and column); otherwise the point itself.
    // The edge cost is the mean of the zero crossings and the gradient cost, the learned one
    // when the wire is adaptive and a search has prepared the features; it is read from the
    // live wire's features (begun here on the shape's first click), through the image graphs
    // only while another preparation is beginning them.
    [[nodiscard]] cg::Point snapToEdge(cg::Point point, ImageKitView& view);
    // Removes the last anchor and the points that led to it from the previous anchor.
    void removeLastUserPoint();
    // Moves the anchor of a snap still pending onto its snapped point, waiting for the features
    // it reads, and starts no search: what confirming the shape does first. False when none was
    // pending.
    bool landPendingSnap();

    [[nodiscard]] cg::Rect bounds() const override;
    // White inside the closed path over opaque black; a path off the page gives all black.
    [[nodiscard]] ci::Image makeShapeImage() const override;
    void move(const qic::IntegralVector& offset) override;
    void flagsChanged(const ToolEvent& event) override;
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;

private:
    void liveWirePointsDidChange(const std::vector<Point>& old);
    // Every write re-evaluates the quarter-second delay: 0 stops it.
    void setAnnealingCounter(int counter);
    void readShift(const ToolEvent& event);
    void readModifiers(const ToolEvent& event);
    [[nodiscard]] cg::Path closedPagePath() const;
    // The segment the gradient cost learns from; none when the wire is not adaptive.
    [[nodiscard]] std::vector<cg::Point> trainingSegment() const;
    // Dark (near 0) on edges; throws when the image has no gradient or a curve cannot apply.
    [[nodiscard]] ci::Image edgeCostImage(const ci::Image& image) const;
    // The edge cost of the page pixels of the window (within the page) through the graphs,
    // rows upwards.
    [[nodiscard]] std::vector<float> graphEdgeCosts(const ci::Image& image, const cg::Rect& window) const;

    // A click to snap: where, the page pixels looked at, and the segment the cost learns from.
    struct SnapRequest {
        cg::Point point;
        cg::Rect window;
        std::vector<cg::Point> training;
    };
    // None when the click does not snap (no live wire or "Snap", no page, off the page).
    [[nodiscard]] std::optional<SnapRequest> snapRequest(cg::Point point, ImageKitView& view) const;
    // The snapped point of a request; the point itself on any failure. With the adaptive wire
    // the cost learns from the request's segment once the features it lies on are ready, so the
    // point is the same whenever it is worked out.
    [[nodiscard]] cg::Point snapped(const SnapRequest& request);
    // Moves the anchor of a deferred snap onto its snapped point (waiting for the features)
    // and starts the search from it.
    void resolvePendingSnap();
    // Begins the features for the deferred snap off the main thread; it resolves when they are.
    void beginFeaturesForPendingSnap();
    // Watches the output of the page's image cache, whose changes move the page version on.
    void watchPage(Page& page);
    void pageImageDidChange();

    std::weak_ptr<ShapeSelectionTool> m_tool;
    bool m_antiAlias = true;
    Mode m_mode = Mode::regular;
    std::vector<Point> m_polygonPoints;
    double m_viewZoomFactor = 1.0;
    double m_viewBackingScaleFactor = 1.0;
    std::vector<Point> m_liveWirePoints;
    bool m_isPolygonalLassoTool = false;
    bool m_isAutoConfirmingSelection = true;
    bool m_isUsingIntelligentLiveWire = false;
    bool m_isUsingAdaptiveLiveWire = true;
    std::size_t m_annealedLiveWireNodesCount = 0;
    int m_annealingCounter = 0;
    // The running delay: dropping it cancels the pending expiry.
    std::shared_ptr<char> m_annealingTimer;
    bool m_annealingDelayElapsed = false;
    std::shared_ptr<LiveWireMap> m_liveWireMap;
    // Moves on with every change of the watched page image: the features of another version
    // are prepared again.
    std::uint64_t m_pageVersion = 0;
    std::shared_ptr<qic::ImageConsumer> m_pageWatch;
    std::weak_ptr<qic::AsyncImageCacheNode> m_watchedPageImage;
    // Keeps the watched picture comparing its publications with the one before.
    std::shared_ptr<const void> m_contentWatch;
    // The watched picture's content version when the page version last moved on.
    std::uint64_t m_seenContentVersion = 0;
    struct PendingSnap {
        SnapRequest request;
        std::size_t anchor; // index into m_polygonPoints
        std::uint64_t number;
    };
    std::optional<PendingSnap> m_pendingSnap;
    std::uint64_t m_snapsDeferred = 0;
    bool m_isShiftKeyDown = false;
    bool m_isOptionKeyDown = false;
    bool m_mouseIsDown = false;
    std::optional<cg::Point> m_mousePositionInPage;
    // Expires with the shape: a mode switch may apply it, and the tool then drops it.
    std::shared_ptr<char> m_lifetime = std::make_shared<char>();
};

// b moved onto the nearest multiple of 45 degrees around a, at the same distance from a.
[[nodiscard]] cg::Point angleSnapped(cg::Point a, cg::Point b);

} // namespace qik
