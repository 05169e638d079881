// FillCanvasPropertiesTool: the canvas tool of a fill layer's settings, the one tool of the
// fill settings group. Dragging on the page moves the fill's pattern origin, or the start or
// end point of its gradient (the start wins where both handles meet), snapping to the page's
// edges and centre lines; each drag is one undo group of the fill canvas's undo manager,
// and the generator's own setters record the changes. The tool draws grab handles at the
// draggable points (none for a shaped gradient) and the guides met while dragging.
//
// The tool follows the most selected layer's clipping, opacity, blend-mode and lock
// notifications and its target's property notification with a deferred refresh of its
// panels. A change of the target from one canvas to another ends the settings: the tool asks
// the window to pop its group; the first target does not.
//
// Made with Tool::make<FillCanvasPropertiesTool>(controller). Main thread.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "QuorvinImageKit/Tools/GestureUndo.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace fnd {
class UndoManager;
}

namespace qik {

class FillCanvas;
class FillGenerator;
class ImageLayer;

class FillCanvasPropertiesTool final : public Tool {
public:
    static constexpr std::string_view toolName = "FillCanvasPropertiesTool";
    enum class DraggedPoint { patternOrigin, gradientFrom, gradientTo };

    [[nodiscard]] std::string_view name() const override { return toolName; }

    // The target when it is exactly a fill canvas.
    [[nodiscard]] std::shared_ptr<FillCanvas> fillCanvas() const;
    // The most selected item when it is a layer.
    [[nodiscard]] std::shared_ptr<ImageLayer> layer() const;
    [[nodiscard]] std::optional<DraggedPoint> draggedPoint() const {
        return m_drag ? std::optional(m_drag->point) : std::nullopt;
    }
    [[nodiscard]] std::optional<double> horizontalAlignmentGuide() const { return m_horizontalGuide; }
    [[nodiscard]] std::optional<double> verticalAlignmentGuide() const { return m_verticalGuide; }

    // ---- Tool
    void setTargetCanvas(const std::shared_ptr<Canvas>& canvas) override;
    void setMostSelectedItem(const std::shared_ptr<ImageLayerOrAlphaChannel>& item) override;
    void targetCanvasDidChange(const fnd::Notification& notification) override;
    void canvasLocksDidChange(const fnd::Notification& notification) override;
    [[nodiscard]] bool wantsContiniuousCursorUpdates() const override;
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    // Throw the internal inconsistency without a fill canvas with a page (and, at mouse-down,
    // without a selected layer).
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;
    [[nodiscard]] bool drawsToolOverlay() const override { return wantsContiniuousCursorUpdates(); }
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;

    // Ends a drag: closes its undo group and clears the guides.
    void endDragging();

private:
    explicit FillCanvasPropertiesTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    friend class Tool;

    struct Drag {
        std::shared_ptr<FillGenerator> generator;
        DraggedPoint point;
        // Page coordinates of the point at mouse-down, and the mouse-down event.
        cg::Point original;
        ImageKitEvent mouseDown;
    };

    [[nodiscard]] bool isValid() const;
    [[nodiscard]] static bool isEditingLocked(const ImageLayer& layer);
    // The handle under the pointer, if any (the start first).
    [[nodiscard]] std::optional<DraggedPoint> hitHandle(const FillGenerator& generator, const ImageKitView& view,
                                                        const ToolEvent& event) const;
    void setGuides(std::optional<double> horizontal, std::optional<double> vertical);
    void requestOverlay();

    std::optional<double> m_horizontalGuide;
    std::optional<double> m_verticalGuide;
    std::optional<Drag> m_drag;
    // The drag's step, on the canvas's manager.
    GestureUndo m_dragUndo;
    // The layer's address as the sender of the observed notifications.
    const void* m_observedLayer = nullptr;
};

} // namespace qik
