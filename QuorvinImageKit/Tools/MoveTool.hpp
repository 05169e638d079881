// MoveTool ("Move & Align"): moves what the layer panel has selected (layers and alpha
// channels) by whole page pixels, by dragging, by the arrow keys and by the option panel's
// nudges, snapping drags to the page's edges and centre lines. With a partial selection and
// exactly one selected layer, a drag that starts on selected pixels moves those pixels of
// the target canvas instead (with Option held at mouse-down, copies them): the selection
// mask's placement follows the pointer, the tool shows the moved pixels as the canvas's
// overlay, and the pixels are written once at mouse-up. Auto-select proposes the layer
// under the pointer, outlines it and selects it on mouse-down.
//
// Undo: an item drag is one "Move" group on each undo manager of the moved items; the
// arrow keys and nudges one "Move" group on the page's undo manager; a pixel drag one
// "Move Selection" group of placements on the selection's undo manager, then the write
// named "Move Image Content" or "Duplicate Image Content" on the target's. Every group a
// drag opens is closed on the manager it was opened on, which the drag keeps alive.
//
// Settings live in the user defaults given at creation. Main thread.
#pragma once

#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Editing/PixelBufferTransformAffine.hpp"
#include "QuorvinImageKit/Tools/GestureUndo.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace fnd {
class UndoManager;
class UserDefaults;
} // namespace fnd

namespace qik {

class ImageLayer;
class PaintableCanvas;
class PaintableMaskCanvas;

class MoveTool final : public Tool, public ToolOverlayProtocol {
public:
    enum class AutoSelectMode { none, layer, group };
    [[nodiscard]] static std::string_view rawValue(AutoSelectMode mode);
    // Exact match; none otherwise.
    [[nodiscard]] static std::optional<AutoSelectMode> autoSelectMode(std::string_view rawValue);

    static constexpr std::string_view isShowingFrameKey = "com.quorvin-it.QuorvinImageKit.MoveTool.isShowingFrame";
    static constexpr std::string_view autoSelectModeKey = "com.quorvin-it.QuorvinImageKit.MoveTool.autoSelectMode";
    static constexpr std::string_view steppingAmountKey = "com.quorvin-it.QuorvinImageKit.MoveTool.steppingAmount";

    ~MoveTool() override;

    static constexpr std::string_view toolName = "MoveTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }
    [[nodiscard]] fnd::UserDefaults& defaults() const { return m_defaults; }

    // Setting a different value queues the panels' refresh, the overlay update and the
    // write of the default; the same value changes nothing.
    [[nodiscard]] bool isShowingFrame() const { return m_isShowingFrame; }
    void setShowingFrame(bool showing);
    [[nodiscard]] AutoSelectMode autoSelectMode() const { return m_autoSelectMode; }
    void setAutoSelectMode(AutoSelectMode mode);
    [[nodiscard]] std::shared_ptr<ImageLayer> autoSelectProposedLayer() const { return m_proposedLayer.lock(); }
    [[nodiscard]] bool isDraggingSelectedPixels() const { return m_isDraggingSelectedPixels; }
    [[nodiscard]] std::optional<double> horizontalAlignmentGuide() const { return m_horizontalGuide; }
    [[nodiscard]] std::optional<double> verticalAlignmentGuide() const { return m_verticalGuide; }

    // The selected items at once, in one "Move" undo group on the page's undo manager; the
    // beep when nothing is selected or anything selected cannot move. Page pixels, y down.
    void moveSelectedItems(std::int64_t deltaX, std::int64_t deltaY);

    // A drag starting now would move selected pixels.
    [[nodiscard]] bool shouldMoveSelectedPixels() const;

    // Auto-select: the layer a click at the page pixel would select (none clears it), and
    // selecting it, extending the selection on request; says whether a layer was selected.
    void updateProposedLayer(const qic::IntegralPoint& point);
    bool selectProposedLayer(const qic::IntegralPoint& point, bool extendingSelection);

    // Tool
    void selectionDidChange() override;
    void didActivate() override;
    [[nodiscard]] bool wantsContiniuousCursorUpdates() const override { return true; }
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    void mouseExited(const ToolEvent& event) override;
    void mouseMoved(ImageKitView& view, const ToolEvent& event) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    // A pixel drag that is no longer consistent fails with code 702 after closing its group.
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void flagsChanged(const ToolEvent& event) override;
    bool keyDown(const ToolEvent& event) override;
    [[nodiscard]] bool drawsToolOverlay() const override { return true; }
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;

    // The overlay of the target canvas during a pixel drag (page coordinates).
    [[nodiscard]] cg::Rect overlayExtent() const override;
    [[nodiscard]] CoordinateSpace coordinateSpace() const override { return CoordinateSpace::page; }
    [[nodiscard]] ci::Image compositing(const ci::Image& image) const override;

private:
    friend class Tool;
    explicit MoveTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    MoveTool(const std::shared_ptr<ImageKitDocumentController>& controller, fnd::UserDefaults& defaults);

    [[nodiscard]] std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>> selectedItems() const;
    void refreshObservedItems();
    void queuePanelRefresh();
    // Refreshes the panels and the overlay, then stores the setting of the key.
    void queueSettingWrite(std::string_view key);
    void setProposedLayer(const std::shared_ptr<ImageLayer>& layer);
    void setGuides(std::optional<double> horizontal, std::optional<double> vertical);
    void requestOverlayUpdate();
    [[nodiscard]] std::shared_ptr<PaintableMaskCanvas> selectionMaskCanvas() const;

    void beginMovingItems(ImageKitView& view, const ToolEvent& event);
    void moveItems(ImageKitView& view, const ToolEvent& event);
    void endMovingItems();
    void beginMovingSelectedPixels(ImageKitView& view, const ToolEvent& event);
    void moveSelectedPixels(ImageKitView& view, const ToolEvent& event);
    void endMovingSelectedPixels();
    void resetSelectedPixelsMove();

    fnd::UserDefaults& m_defaults;
    bool m_isShowingFrame = false;
    AutoSelectMode m_autoSelectMode = AutoSelectMode::layer;
    std::weak_ptr<ImageLayer> m_proposedLayer;
    std::vector<const void*> m_observedItems;
    std::optional<double> m_horizontalGuide;
    std::optional<double> m_verticalGuide;
    std::optional<qic::IntegralPoint> m_mouseDownPointInPage;
    qic::IntegralVector m_moveDelta{0, 0};
    // Held for the drag, so the undo managers they answer stay alive until mouse-up.
    std::optional<std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>>> m_itemsBeingMoved;
    std::shared_ptr<Page> m_dragPage;
    bool m_isDraggingSelectedPixels = false;
    bool m_isCopying = false;
    std::shared_ptr<CanvasOwner> m_selectionOwner;
    // The drag's step: on each moved item's manager, or on the selection's for a pixel drag.
    GestureUndo m_dragUndo;
    std::optional<ci::Image> m_originalMaskImage;
    cg::Rect m_originalMaskContentExtent = cg::Rect::null();
    PixelBufferTransformAffine m_originalMaskTransform;
    std::optional<ci::Image> m_originalTargetCanvasImage;
    qic::IntegralVector m_offset{0, 0};
};

} // namespace qik
