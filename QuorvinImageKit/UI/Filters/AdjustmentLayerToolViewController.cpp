/*
 * Shows and edits one adjustment layer through the pane of its tool, adding a clip row, lock
 * handling and blending state to the controls of the base class. The layer is looked up through
 * the tool at the time of use and not stored here, so the code follows the tool's current binding.
 * Loading adds the clip row, then binds the layer's filter and hooks the presets menu; later
 * refreshes copy the layer's state into the controls.
 */
#include "QuorvinImageKit/UI/Filters/AdjustmentLayerToolViewController.hpp"

#include "QuorvinImageKit/UI/Filters/AdjustmentLayerToolGroupViewController.hpp"
#include "QuorvinImageKit/UI/Filters/PaneRows.hpp"

#include "QuorvinImageKit/FilterTools/AdjustmentLayerToolGroup.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"

#include <QAction>
#include <QVBoxLayout>

namespace qik::ui {

AdjustmentLayerToolViewController::AdjustmentLayerToolViewController(const std::shared_ptr<AdjustmentLayerTool>& tool)
    : FilterToolViewController(tool) {}

AdjustmentLayerToolViewController::AdjustmentLayerToolViewController(const std::shared_ptr<AdjustmentLayerTool>& tool,
                                                                     qtk::PresetManager& store,
                                                                     std::shared_ptr<const fnd::Bundle> bundle)
    : FilterToolViewController(tool, store, std::move(bundle)) {}

std::shared_ptr<AdjustmentLayer> AdjustmentLayerToolViewController::layer() const {
    const auto t = std::dynamic_pointer_cast<AdjustmentLayerTool>(tool());
    return t ? t->adjustmentLayer() : nullptr;
}

// Without a layer this returns false, the same as for an unlocked one, so a caller that needs a
// layer must test for it separately.
bool AdjustmentLayerToolViewController::isLockedForAllEditing() const {
    const auto l = layer();
    return l && l->locks().contains(EditingLocks::editingLocked);
}

QWidget* AdjustmentLayerToolViewController::loadView() {
    QWidget* panel = FilterToolViewController::loadView();
    // A layout of another kind casts to null; then no row is made and the button pointer stays
    // null, which updateControlsFromTool checks for. In a column of four items the index passed is
    // 3, that of the stretch itself.
    auto* column = qobject_cast<QVBoxLayout*>(panel->layout());
    // Above the closing stretch of the base's column.
    SegmentedControl* clip =
        column ? insertClipRow(*column, column->count() - 1, panel, [this] { toggleIsClipped(); }) : nullptr;
    m_clipUi.isClippedButton = clip;
    return panel;
}

void AdjustmentLayerToolViewController::viewDidLoad() {
    // The pane edits the bound layer's adjustment, whatever the tool held when it was made.
    if (const auto l = layer()) {
        setFilter(l->adjustmentFilter());
    }
    // Runs after setFilter, so the base set-up starts with the layer's adjustment already in
    // place.
    FilterToolViewController::viewDidLoad();
    if (QMenu* menu = ui().filterPresetsMenu; menu && ui().presetsPopupButton) {
        // The signal comes each time the menu is about to open, so the items reflect the lock as
        // it stands then.
        connect(menu, &QMenu::aboutToShow, this, [this] { presetsMenuWillOpen(); });
    }
}

void AdjustmentLayerToolViewController::updateControlsFromTool() {
    const auto l = layer();
    if (!l) {
        return;
    }
    updateTargetIndicator();
    if (m_clipUi.isClippedButton) {
        m_clipUi.isClippedButton->setSelected(0, l->isClipped());
    }
    const bool editable = !isLockedForAllEditing();
    for (QWidget* control : {static_cast<QWidget*>(ui().blendModePopupButton),
                             static_cast<QWidget*>(ui().opacitySlider), static_cast<QWidget*>(ui().opacityTextField)}) {
        if (control) {
            control->setEnabled(editable);
        }
    }
    updateBlendingControls();
}

void AdjustmentLayerToolViewController::presetsMenuWillOpen() {
    QMenu* menu = ui().filterPresetsMenu;
    if (!menu) {
        return;
    }
    const bool editable = !isLockedForAllEditing();
    for (QAction* item : menu->actions()) {
        // Items of other kinds keep their enabled state, even on a locked layer.
        if (presetItemKind(item) == PresetItemKind::builtin) {
            item->setEnabled(editable);
        }
    }
}

void AdjustmentLayerToolViewController::toggleIsClipped() {
    // Until the view is loaded there is no window to pass, so null goes in its place.
    toggleClipping(layer(), m_clipUi.isClippedButton, isViewLoaded() ? view()->window() : nullptr);
}

// Must run before a group panel or tool pane is requested through these factories.
void installAdjustmentLayerToolPanels() {
    AdjustmentLayerToolGroup::setPanelFactory([](AdjustmentLayerToolGroup& group) {
        return std::make_unique<AdjustmentLayerToolGroupViewController>(group);
    });
    registerToolViewControllerFactory(AdjustmentLayerTool::toolName, [](const std::shared_ptr<Tool>& tool) {
        const auto bound = std::dynamic_pointer_cast<AdjustmentLayerTool>(tool);
        return std::unique_ptr<ToolViewController>(std::make_unique<AdjustmentLayerToolViewController>(bound));
    });
}

} // namespace qik::ui
