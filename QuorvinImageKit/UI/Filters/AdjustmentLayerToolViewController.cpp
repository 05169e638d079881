#include "QuorvinImageKit/UI/Filters/AdjustmentLayerToolViewController.hpp"

#include "QuorvinImageKit/UI/Filters/AdjustmentLayerToolGroupViewController.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/FilterTools/AdjustmentLayerToolGroup.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qik::ui {
namespace {

QString adjustmentText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

} // namespace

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

bool AdjustmentLayerToolViewController::isLockedForAllEditing() const {
    const auto l = layer();
    return l && l->locks().contains(EditingLocks::editingLocked);
}

QWidget* AdjustmentLayerToolViewController::loadView() {
    QWidget* panel = FilterToolViewController::loadView();
    auto* column = qobject_cast<QVBoxLayout*>(panel->layout());
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(adjustmentText("Clip to Layer Below:"), panel));
    auto* clip = new SegmentedControl({{adjustmentText("Clip"), 0}}, SegmentedControl::Mode::selectAny, panel);
    clip->setObjectName("isClippedButton");
    clip->setToolTip(adjustmentText("Clip to the content below"));
    clip->onAction = [this] { toggleIsClipped(); };
    row->addWidget(clip);
    row->addStretch(1);
    // Above the closing stretch of the base's column.
    if (column) {
        column->insertLayout(column->count() - 1, row);
    }
    m_isClippedButton = clip;
    return panel;
}

void AdjustmentLayerToolViewController::viewDidLoad() {
    // The pane edits the bound layer's adjustment, whatever the tool held when it was made.
    if (const auto l = layer()) {
        setFilter(l->adjustmentFilter());
    }
    FilterToolViewController::viewDidLoad();
    if (QMenu* menu = filterPresetsMenu(); menu && ui().presetsPopupButton) {
        connect(menu, &QMenu::aboutToShow, this, [this] { presetsMenuWillOpen(); });
    }
}

void AdjustmentLayerToolViewController::updateControlsFromTool() {
    const auto l = layer();
    if (!l) {
        return;
    }
    updateTargetIndicator();
    if (m_isClippedButton) {
        m_isClippedButton->setSelected(0, l->isClipped());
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
    QMenu* menu = filterPresetsMenu();
    if (!menu) {
        return;
    }
    const bool editable = !isLockedForAllEditing();
    for (QAction* item : menu->actions()) {
        if (presetItemKind(item) == PresetItemKind::builtin) {
            item->setEnabled(editable);
        }
    }
}

void AdjustmentLayerToolViewController::toggleIsClipped() {
    const auto l = layer();
    if (!l) {
        FilterToolGroupViewController::presentError(
            isViewLoaded() ? view()->window() : nullptr,
            std::make_exception_ptr(ImageKitError(ImageKitErrorKind::internalInconsistency)));
        return;
    }
    l->setClipped(!l->isClipped());
    // The layer's notice refreshes the switch later; until then it shows what was clicked.
    if (m_isClippedButton) {
        m_isClippedButton->setSelected(0, l->isClipped());
    }
}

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
