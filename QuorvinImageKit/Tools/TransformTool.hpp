// TransformTool ("Transform"): free transform of the target canvas's placement. The pixels
// are never touched while editing: every drag step and numeric edit assigns a new placement
// (offset, scale, rotation, skew) and the canvas shows its unchanged buffer through it;
// rasterizeTarget() resamples once. A drag inside the target moves it, one of the eight
// handles scales it (Option: about the centre; Shift: both factors take the smaller one),
// an edge handle with Command skews it, and a drag outside it rotates it about the rotation
// anchor. Each drag is one "Transform" undo step, closed on the undo manager it was opened
// on at mouse-down, which the drag keeps alive.
//
// Works on a pixel canvas with a buffer that is neither position- nor fully locked; for any
// other target a mouse-down beeps and nothing is drawn. Numeric edits with a value that is
// not finite or out of range leave the placement as it is. Main thread.
#pragma once

#include "QuorvinImageKit/Editing/PixelBufferTransformAffine.hpp"
#include "QuorvinImageKit/Tools/FourPointsRect.hpp"
#include "QuorvinImageKit/Tools/GestureUndo.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace fnd {
class UndoManager;
}

namespace qik {

class CanvasOwner;
class CanvasPage;
class PaintableCanvas;

class TransformTool final : public Tool {
public:
    struct RotationAnchor {
        enum class Kind {
            custom,
            center,
            topMiddle,
            leftMiddle,
            bottomMiddle,
            rightMiddle,
            topLeftCorner,
            topRightCorner,
            bottomLeftCorner,
            bottomRightCorner,
        };
        Kind kind = Kind::center;
        // For custom only: a page point.
        cg::Point point;
        [[nodiscard]] cg::Point location(const FourPointsRect& rect) const;
    };

    static constexpr double grabHandleRadius = 5;

    ~TransformTool() override;

    static constexpr std::string_view toolName = "TransformTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }
    [[nodiscard]] const RotationAnchor& rotationAnchor() const { return m_rotationAnchor; }
    // The target as the tool can use it: a pixel canvas with a buffer; none otherwise.
    [[nodiscard]] std::shared_ptr<PaintableCanvas> usableTarget() const;
    // Usable and neither position- nor fully locked.
    [[nodiscard]] bool isTargetEditable() const;
    // The buffer's extent placed on the page.
    [[nodiscard]] std::optional<FourPointsRect> targetQuadrilateral() const;
    [[nodiscard]] FourPointsRect::Part hitTestTarget(cg::Point viewPoint, const ImageKitView& view) const;
    [[nodiscard]] bool isDragging() const { return m_mouseDownPoint.has_value(); }
    [[nodiscard]] std::optional<double> horizontalAlignmentGuide() const { return m_horizontalGuide; }
    [[nodiscard]] std::optional<double> verticalAlignmentGuide() const { return m_verticalGuide; }

    // Numeric edits, each about the rotation anchor of the current quadrilateral.
    void setRotation(double radians, bool snapping);
    void setHorizontalScale(double factor);
    void setVerticalScale(double factor);
    void setHorizontalSkew(double degrees);
    void setVerticalSkew(double degrees);
    void flipHorizontally();
    void flipVertically();
    // Code 702 without a target that can rasterize its placement.
    void rasterizeTarget();

    // Tool
    void targetCanvasDidChange(const fnd::Notification& notification) override;
    void canvasLocksDidChange(const fnd::Notification& notification) override;
    void canvasPixelBufferDidChange(const fnd::Notification& notification) override;
    [[nodiscard]] bool wantsContiniuousCursorUpdates() const override { return true; }
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void willDeactivate() override;
    [[nodiscard]] bool drawsToolOverlay() const override { return true; }
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;

protected:
    void setUp() override;

private:
    friend class Tool;
    explicit TransformTool(const std::shared_ptr<ImageKitDocumentController>& controller);

    void observeTransform();
    void schedulePanelsThenOverlay();
    void scheduleOverlayThenPanels();
    void refreshPanels();
    void requestOverlayUpdate();
    void setGuides(std::optional<double> horizontal, std::optional<double> vertical);
    // Assigns the placement edited by `edit` when the target is usable.
    template <typename Edit>
    void editPlacement(Edit&& edit);
    // The dragged canvas is pictured exactly again.
    void endPlacementDrag();

    RotationAnchor m_rotationAnchor;
    std::optional<cg::Point> m_mouseDownPoint;
    std::optional<FourPointsRect::Part> m_clickedPart;
    std::optional<PixelBufferTransformAffine> m_oldTransform;
    std::optional<cg::Rect> m_originalExtent;
    std::optional<FourPointsRect> m_oldFourPointsRect;
    std::optional<cg::Point> m_anchorPoint;
    std::optional<double> m_horizontalGuide;
    std::optional<double> m_verticalGuide;
    // The drag's step, on the manager of the canvas's owner, which is held until mouse-up.
    GestureUndo m_dragUndo;
    std::shared_ptr<CanvasOwner> m_dragOwner;
    std::shared_ptr<CanvasPage> m_dragPage;
    // Drawn at the drag's precision from mouse-down to mouse-up.
    std::weak_ptr<PaintableCanvas> m_draggedCanvas;
    const void* m_transformSender = nullptr;
};

} // namespace qik
