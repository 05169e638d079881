// LayerCheckbox: the visibility checkbox of a layer row, inside the row's
// ColorTableCellView (its layer is the cell's). A click toggles the layer as one undo step;
// pressing and dragging over the rows of sibling layers gives every layer between the
// pressed one and the one under the pointer the new visibility, live, scrolling the outline
// while the pointer is outside it; Escape during such a drag puts every sibling back; an
// Option-click (exactly Alt, or exactly Meta) isolates the layer through the window.
//
// The press is tracked by grabbing the mouse and the keyboard until the release, without a
// nested event loop. A drag shows its changes without undo registration and records them
// at the release as one undo step, also when it ends over a row with no layer of the group
// (the range applied last is then recorded). Main thread.
#pragma once

#include <QCheckBox>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>

class QTreeView;

namespace fnd {
class UndoManager;
}
namespace qik {
class GroupLayer;
class ImageLayer;
} // namespace qik

namespace corvalo {

class ColorTableCellView;

class LayerCheckbox final : public QCheckBox {
public:
    static constexpr int autoscrollIntervalMilliseconds = 1000 / 60;

    explicit LayerCheckbox(ColorTableCellView* cell);
    ~LayerCheckbox() override;

    // The layer of the enclosing cell; none when it shows no layer.
    [[nodiscard]] std::shared_ptr<qik::ImageLayer> imageLayer() const;
    // Whether a press is being tracked, and whether it has reached a sibling's row.
    [[nodiscard]] bool isTracking() const { return m_tracking != nullptr; }
    [[nodiscard]] bool isDragSwitching() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The record of one press.
    struct TrackingInfo {
        enum class Mode { button, dragSwitch };
        Mode mode = Mode::button;
        fnd::UndoManager* undoManager = nullptr;
        std::shared_ptr<qik::ImageLayer> imageLayer;
        std::shared_ptr<qik::GroupLayer> group;
        // Found again through qobject_cast on use: a view being destroyed is no tree view.
        QPointer<QWidget> outlineView;
        bool newState = true;
        // Every sibling's visibility at the press, by index in the group.
        std::map<std::size_t, bool> oldState;
        // The sibling index the range reached last.
        std::optional<std::size_t> lastTargetIndex;
        std::optional<QPointF> lastDragPosition; // global
        QTimer* autoscrollTimer = nullptr;
    };

    void trackingPass(QPointF globalPosition, bool registersUndo);
    void restoreOldState();
    void applyRange(std::size_t target);
    [[nodiscard]] std::optional<std::size_t> siblingIndex(const qik::ImageLayer& layer) const;
    [[nodiscard]] std::shared_ptr<qik::ImageLayer> layerAt(QPointF globalPosition) const;
    void updateAutoscrollTimer();
    void autoscroll();
    void endTracking();

    std::unique_ptr<TrackingInfo> m_tracking;
};

} // namespace corvalo
