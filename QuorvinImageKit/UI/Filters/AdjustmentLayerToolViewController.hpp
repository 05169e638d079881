// AdjustmentLayerToolViewController: the options pane of the adjustment-layer tool. It is
// the filter tool's pane over the bound layer's adjustment (its settings pane embedded, the
// presets pull-down with live preview of the highlighted preset, the blend-mode pull-down
// with live preview, the opacity slider and field) and adds a one-segment switch that clips
// the layer to the content below.
//
// Locks: under the layer's all-editing lock the blend mode, the opacity and the built-in
// presets are off; custom presets, the clip switch and the settings pane stay usable. There
// is no Apply to enable: the layer already holds every change. Main thread.
#pragma once

#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolViewController.hpp"

#include "QuorvinImageKit/FilterTools/AdjustmentLayerTool.hpp"

#include <QPointer>

#include <memory>

namespace qik::ui {

class AdjustmentLayerToolViewController final : public FilterToolViewController {
public:
    explicit AdjustmentLayerToolViewController(const std::shared_ptr<AdjustmentLayerTool>& tool);
    // With another preset store and bundle (tests).
    AdjustmentLayerToolViewController(const std::shared_ptr<AdjustmentLayerTool>& tool, qtk::PresetManager& store,
                                      std::shared_ptr<const fnd::Bundle> bundle);

    // The clip switch (for tests); null before the view is loaded.
    struct ClipUi {
        QPointer<SegmentedControl> isClippedButton;
    };
    [[nodiscard]] const ClipUi& clipUi() const { return m_clipUi; }

    void updateControlsFromTool() override;
    // The clip switch's action: the bound layer clipped or unclipped, on its undo.
    void toggleIsClipped();
    // Before the presets pull-down opens: built-in presets follow the all-editing lock.
    void presetsMenuWillOpen();

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    [[nodiscard]] std::shared_ptr<AdjustmentLayer> layer() const;
    [[nodiscard]] bool isLockedForAllEditing() const;

    ClipUi m_clipUi;
};

// The adjustment-layer group's panel and the tool's options pane; installFilterToolPanels()
// calls it.
void installAdjustmentLayerToolPanels();

} // namespace qik::ui
