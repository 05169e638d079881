// FilterTool: the one tool of the filter tool group. It previews a filter live on the target
// pixel canvas, lets the filter's draggable points be moved on the canvas, and writes the
// filtered pixels into the canvas as one undo step named after the filter.
//
// It handles a filter by the way its kind is applied: a canvas kind is previewed as the
// canvas's preview filter, its points dragged on the canvas; a kind of the image graph is
// previewed through the canvas's image-graph preview (no point editing) and applied as the
// graph would run it on the canvas's pixels.
//
// Life of a preview: beginPreview(of:) attaches the filter to the tool's target canvas and
// remembers that canvas; endPreview() takes the group off the window and detaches the filter
// from the canvas it was attached to (also when the target has moved to another canvas since,
// which is how selecting another layer cancels the preview); the tool keeps its filter after
// endPreview() so that apply() can still use it. While a canvas kind is previewed the tool is one
// of its editing tools and follows its settings-change notification, so that moving a point
// (by drag, setter, undo or redo) asks the window for one coalesced overlay refresh.
//
// Subclasses (the adjustment-layer tool) keep beginPreview/endPreview/apply and the canvas
// editing, and override name(), the reaction to a target change and the mouse bodies as they
// need. Made with Tool::make<FilterTool>(controller). Main thread.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace qik {

class PaintableCanvas;

class FilterTool : public Tool, public FilterEditingTool {
public:
    static constexpr std::string_view toolName = "FilterTool";
    static constexpr std::string_view oneShotFilterMessage = "Cannot preview one shot filters.";

    [[nodiscard]] std::string_view name() const override { return toolName; }

    // The filter being previewed and applied; none before the first preview.
    [[nodiscard]] const std::shared_ptr<Filter>& filter() const { return m_filter; }
    // Leaves the old filter's editing tools, stores the new one, takes its localized name
    // (the group panel's title) and joins its editing tools.
    void setFilter(std::shared_ptr<Filter> filter);
    // True between a beginPreview(of:) that attached the filter and endPreview().
    [[nodiscard]] bool isPreviewingOnCanvas() const { return m_isPreviewingOnCanvas; }

    // Does nothing at all (not even storing the filter) unless the target canvas is a
    // PaintableCanvas. A canvas kind without settings pane (a one-shot filter) is a
    // programming error: oneShotFilterMessage.
    virtual void beginPreview(const std::shared_ptr<Filter>& filter);
    // Nothing unless previewing and owned by a group. Asks the window to pop the group, then
    // detaches the filter from the canvas it previews on (announcing that canvas's output
    // extent) and stops following it. Always leaves the previewing state, also when the
    // filter or the canvas has gone meanwhile.
    virtual void endPreview();
    // Writes the filter applied to the target canvas's pixels (a clear page-sized image
    // without pixels), under the page's selection unless the target is the selection itself,
    // as one undo group named after the filter ("&" doubled). A canvas kind is applied with
    // its mask, opacity and blend mode; a kind of the image graph writes the graph's step, the
    // pixels outside the selection kept. Throws ImageKitError code 702 when the target is no
    // PaintableCanvas or has no page; rasterizing and writing errors pass through with the
    // undo group closed. Requires a filter.
    virtual void apply();

    // The drag of one of the filter's points, as the filter returned it at mouse down.
    [[nodiscard]] const std::optional<Filter::DraggingInfo>& draggingInfo() const { return m_draggingInfo; }
    void setDraggingInfo(std::optional<Filter::DraggingInfo> info) { m_draggingInfo = std::move(info); }

    // ---- Tool
    void targetCanvasDidChange(const fnd::Notification& notification) override;
    // Later on the main queue: every panel refreshes its controls (the Apply button follows
    // the locks), then one overlay refresh.
    void canvasLocksDidChange(const fnd::Notification& notification) override;
    [[nodiscard]] bool wantsContiniuousCursorUpdates() const override;
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    [[nodiscard]] bool drawsToolOverlay() const override;
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;

    // ---- FilterEditingTool: the filter's guides changed.
    void refreshToolOverlay() override;

protected:
    explicit FilterTool(const std::shared_ptr<ImageKitDocumentController>& controller) : Tool(controller) {}
    friend class Tool;

    // The bodies behind the three mouse handlers.
    virtual void filterMouseDown(ImageKitView& view, const ToolEvent& event, float pressure);
    virtual void filterMouseDragged(ImageKitView& view, const ToolEvent& event, float pressure);
    virtual void filterMouseUp(ImageKitView& view, const ToolEvent& event, float pressure);

    // The filter when it is edited on the canvas (a canvas kind); null for a kind of the
    // image graph. None at all is a programming error.
    [[nodiscard]] Filter* canvasFilter() const;
    // The canvas the preview is attached to; null when not previewing or gone.
    [[nodiscard]] std::shared_ptr<PaintableCanvas> previewCanvas() const { return m_previewCanvas.lock(); }

private:
    void followPoints(Filter& filter);
    void stopFollowingPoints();
    void requestOverlayUpdate();

    std::shared_ptr<Filter> m_filter;
    bool m_isPreviewingOnCanvas = false;
    std::optional<Filter::DraggingInfo> m_draggingInfo;
    std::weak_ptr<PaintableCanvas> m_previewCanvas;
    // The filter whose settings notification the tool follows (its address as sender).
    const void* m_followedFilter = nullptr;
};

} // namespace qik
