// WarpTool: a press at an origin and a drag push the target canvas's content towards the
// pointer (qik_warped, radius half the brush size). While dragging, the canvas shows the warp
// of its unchanged content as its tool overlay; the release writes the square of the brush's
// size around the release point as one undo step "Warp". Every release detaches the overlay
// and ends the drag, written or not, so the next brush can install its own overlay; a write
// that fails is thrown after that. DistortToolGroup holds the one warp tool. Main thread.
#pragma once

#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace qik {

class PaintableCanvas;

class WarpTool final : public Tool, public ToolOverlayProtocol {
public:
    static constexpr std::string_view toolName = "WarpTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }

    [[nodiscard]] const std::string& actionName() const { return m_actionName; }
    [[nodiscard]] const Brush& brush() const { return m_brush; }
    // The warp's diameter (Brush::minSize … Brush::maxSize); refreshes cursor and outline.
    void setBrushSize(double size);
    [[nodiscard]] std::shared_ptr<PaintableCanvas> warpTarget() const { return m_warpTarget.lock(); }
    [[nodiscard]] cg::Point warpOrigin() const { return m_warpOrigin; }
    [[nodiscard]] cg::Point warpDestination() const { return m_warpDestination; }
    // The square of the brush's size centred on the destination.
    [[nodiscard]] cg::Rect destinationSquare() const;

    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    [[nodiscard]] std::shared_ptr<Brush> activeBrush() const override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;
    // A tool switch in the middle of a drag drops it, so no overlay stays on the canvas.
    bool cancelOperation() override;
    void brushDidChange(const fnd::Notification& notification);

    [[nodiscard]] cg::Rect overlayExtent() const override { return destinationSquare(); }
    [[nodiscard]] CoordinateSpace coordinateSpace() const override { return CoordinateSpace::page; }
    [[nodiscard]] ci::Image compositing(const ci::Image& image) const override;

private:
    friend class Tool;
    explicit WarpTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    // The most selected item's paintable canvas, open for content edits.
    [[nodiscard]] bool canWarp() const;
    [[nodiscard]] double radius() const { return m_brush.size().value / 2; }
    void endWarp();

    std::string m_actionName;
    Brush m_brush;
    std::weak_ptr<PaintableCanvas> m_warpTarget;
    cg::Point m_warpOrigin{0, 0};
    cg::Point m_warpDestination{0, 0};
};

class DistortToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "DistortToolGroup";
    explicit DistortToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::string_view name() const override { return groupName; }
};

} // namespace qik
