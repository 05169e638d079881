/*
 * Builds the two nested panels for a fill layer's settings and wires their controls to the layer.
 * An edit runs from a control through an action method to the layer, which is looked up from the
 * tool each time and not stored; updateControlsFromTool carries the layer's state back into the
 * controls. loadView makes the rows and an empty placeholder, and viewDidLoad puts the fill's own
 * editor into it, so the two have to run in that order. Blend modes go through a preview object,
 * which keeps hovering over an item apart from choosing it.
 */
#include "QuorvinImageKit/UI/Fills/FillCanvasPropertiesToolViewController.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/FillCanvasTools/FillCanvasPropertiesToolGroup.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Fills/FillGeneratorViewController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterMenus.hpp"
#include "QuorvinImageKit/UI/Filters/PaneRows.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qik::ui {
namespace {

QString text(std::string_view key) { return QString::fromStdString(localizedString(key)); }

} // namespace

// --- The group's panel

void FillCanvasPropertiesToolGroupViewController::updateFromToolGroup() {
    // The base panel is refreshed first. Until its title label exists there is nothing to fill or
    // extend, and a later refresh does the rest.
    ToolGroupViewController::updateFromToolGroup();
    if (!ui().titleLabel) {
        return;
    }
    if (const auto tool = selectedTool()) {
        ui().titleLabel->setText(QString::fromStdString(tool->localizedName()));
    }
    // This method runs on every refresh, so the existing button marks the Close row as built;
    // without the check each refresh would add another row.
    if (m_groupUi.applyButton) {
        return;
    }
    // Below the tool's pane, once the base panel's view exists.
    QWidget* panel = ui().titleLabel->parentWidget();
    auto* column = panel ? qobject_cast<QVBoxLayout*>(panel->layout()) : nullptr;
    if (!column) {
        return;
    }
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 8);
    row->addStretch(1);
    m_groupUi.applyButton = new QPushButton(text("Close"), panel);
    m_groupUi.applyButton->setObjectName("applyButton");
    m_groupUi.applyButton->setDefault(true);
    row->addWidget(m_groupUi.applyButton);
    column->addLayout(row);
    connect(m_groupUi.applyButton, &QPushButton::clicked, this, [this] { close(); });
}

void FillCanvasPropertiesToolGroupViewController::close() {
    // The selected tool is the way to the document controller, so without a tool there is no one
    // to pop the group.
    const auto tool = selectedTool();
    const auto controller = tool ? tool->imageDocumentController() : nullptr;
    if (!controller) {
        return;
    }
    // The pop may release the group, and with it this panel: nothing of it is used after.
    controller->popModalToolGroup(toolGroup());
}

// --- The tool's pane

FillCanvasPropertiesToolViewController::FillCanvasPropertiesToolViewController(
    const std::shared_ptr<FillCanvasPropertiesTool>& tool)
    : ToolViewController(tool), m_blendModePreview(
                                    [this] {
                                        // Each of the three callbacks fetches the layer when it is
                                        // called, so the preview follows the tool. Without a layer
                                        // there is no mode to read, a write is dropped and the
                                        // undo manager is null.
                                        const auto l = layer();
                                        return l ? std::optional(l->blendMode()) : std::nullopt;
                                    },
                                    [this](qic::BlendMode mode) {
                                        if (const auto l = layer()) {
                                            l->setBlendMode(mode);
                                        }
                                    },
                                    [this]() -> fnd::UndoManager* {
                                        const auto l = layer();
                                        const auto page = l ? l->page() : nullptr;
                                        return page ? page->undoManager() : nullptr;
                                    }) {}

FillCanvasPropertiesToolViewController::~FillCanvasPropertiesToolViewController() = default;

std::shared_ptr<ImageLayer> FillCanvasPropertiesToolViewController::layer() const {
    const auto fillTool = std::dynamic_pointer_cast<FillCanvasPropertiesTool>(tool());
    return fillTool ? fillTool->layer() : nullptr;
}

QWidget* FillCanvasPropertiesToolViewController::loadView() {
    QWidget* panel = ToolViewController::loadView();
    // The settings have no presets.
    delete panel->findChild<QToolButton*>("presetsButton");
    // The button has just been deleted, so the base is left without a presets menu as well.
    setPresetsMenu(nullptr);
    auto* column = qobject_cast<QVBoxLayout*>(panel->layout());
    if (!column) {
        QTK_FATAL("FillCanvasPropertiesToolViewController: the base panel has no column");
    }
    // Everything goes above the base's closing stretch.
    int at = column->count() - 1;

    auto* placeholder = new QWidget(panel);
    placeholder->setObjectName("placeholderView");
    auto* pinned = new QVBoxLayout(placeholder);
    pinned->setContentsMargins(0, 0, 0, 0);
    // Inserting at the stretch's index pushes the stretch down. With 3 items `at` starts at 2: the
    // placeholder takes 2, the stretch moves to 3, and the next row goes in at 3, so rows stay in
    // the order they are made.
    column->insertWidget(at++, placeholder);

    const BlendModeRow blendRow = insertBlendModeRow(*column, at++, panel);
    QToolButton* blend = blendRow.button;
    QMenu* blendMenu = blendRow.menu;
    // Replacing is no layer's mode.
    if (QAction* replace = blendModeItem(*blendMenu, qic::BlendMode::replace)) {
        replace->setVisible(false);
    }
    // An item that carries no mode gets no connection, so triggering it leaves the layer alone.
    for (QAction* item : blendMenu->actions()) {
        if (const auto mode = blendModeOfItem(item)) {
            connect(item, &QAction::triggered, this, [this, mode] { selectBlendMode(*mode); });
        }
    }
    // Hovering over an item without a mode passes none, which ends the preview instead of starting
    // another.
    connect(blendMenu, &QMenu::hovered, this, [this](QAction* item) { previewBlendMode(blendModeOfItem(item)); });
    connect(blendMenu, &QMenu::aboutToHide, this, [this] { endBlendModePreview(); });

    // The row reports percent while the layer holds 0 to 1: 35 is passed on as 0.35, and a typed
    // 150 is clamped to 100 and passed on as 1.0.
    const OpacityRow opacity = insertOpacityRow(
        *column, at++, panel, this, [this](double percent) { updateOpacity(std::clamp(percent, 0.0, 100.0) / 100.0); },
        // Not a number: the value in force again.
        [this] { updateControlsFromTool(); },
        [this] {
            // The undo manager is handed over together with its page; without a page the slider
            // gets an empty target.
            const auto l = layer();
            const auto page = l ? l->page() : nullptr;
            return page ? SliderDragUndoTarget{page->undoManager(), page} : SliderDragUndoTarget{};
        });
    SegmentedControl* clip = insertClipRow(*column, at++, panel, [this] { toggleIsClipped(); });

    // The members are QPointers: the panel owns the widgets, and a member turns null once its
    // widget is deleted.
    m_placeholderView = placeholder;
    m_ui.blendModePopupButton = blend;
    m_blendModeMenu = blendMenu;
    m_ui.opacitySlider = opacity.slider;
    m_ui.opacityTextField = opacity.field;
    m_ui.isClippedButton = clip;
    return panel;
}

void FillCanvasPropertiesToolViewController::viewDidLoad() {
    ToolViewController::viewDidLoad();
    // The pane works for a content layer whose canvas is a FillCanvas and for nothing else; any
    // other selection is a programming error, so it is treated as fatal and not shown as an empty
    // pane.
    const auto content = std::dynamic_pointer_cast<ContentLayer>(layer());
    const auto canvas = content ? std::dynamic_pointer_cast<FillCanvas>(content->contentCanvas()) : nullptr;
    if (!canvas) {
        QTK_FATAL("FillCanvasPropertiesToolViewController: the selected item is no fill layer");
    }
    // The placeholder becomes the editor's parent and so owns it. The editor holds the generator
    // weakly, so the pane does not keep the fill alive.
    auto* editor = new FillGeneratorViewController(canvas->fillGenerator(), m_placeholderView);
    editor->setObjectName("fillGeneratorViewController");
    m_placeholderView->layout()->addWidget(editor);
    m_fillGeneratorViewController = editor;
}

void FillCanvasPropertiesToolViewController::updateControlsFromTool() {
    updateTargetIndicator();
    // A refresh may come before the view is built; then only the target indicator is brought up to
    // date.
    if (!isViewLoaded() || !m_ui.opacitySlider) {
        return;
    }
    const auto l = layer();
    // A missing layer counts as not editable: the pane then shows the normal mode and full
    // opacity, both disabled.
    const bool editable = l && !l->locks().contains(EditingLocks::editingLocked);
    const auto mode = l ? l->blendMode() : qic::BlendMode::normal;
    const double opacity = l ? l->opacity() : 1.0;
    for (QAction* item : m_blendModeMenu->actions()) {
        const auto itemMode = blendModeOfItem(item);
        item->setChecked(itemMode && *itemMode == mode);
        // The popup's own text repeats the checked item, since the menu is closed most of the
        // time.
        if (itemMode && *itemMode == mode) {
            m_ui.blendModePopupButton->setText(item->text());
        }
    }
    showOpacity(OpacityRow{m_ui.opacitySlider, m_ui.opacityTextField}, opacity);
    for (QWidget* control :
         {static_cast<QWidget*>(m_ui.blendModePopupButton.data()), static_cast<QWidget*>(m_ui.opacitySlider.data()),
          static_cast<QWidget*>(m_ui.opacityTextField.data())}) {
        control->setEnabled(editable);
    }
    m_ui.isClippedButton->setSelected(0, l && l->isClipped());
    if (m_fillGeneratorViewController) {
        // The flag goes in before updateControls, which reads it to enable or disable the editor's
        // controls one by one.
        m_fillGeneratorViewController->setEditable(editable);
        m_fillGeneratorViewController->setEnabled(editable);
        m_fillGeneratorViewController->updateControls();
    }
}

void FillCanvasPropertiesToolViewController::updateOpacity(double opacity) {
    // An unchanged value is not written, so leaving the opacity field without typing makes no
    // edit.
    if (const auto l = layer(); l && l->opacity() != opacity) {
        l->setOpacity(opacity);
    }
}

void FillCanvasPropertiesToolViewController::toggleIsClipped() {
    // The window is null while no view is loaded.
    toggleClipping(layer(), m_ui.isClippedButton, isViewLoaded() ? view()->window() : nullptr);
}

void FillCanvasPropertiesToolViewController::previewBlendMode(std::optional<qic::BlendMode> mode) {
    if (mode) {
        m_blendModePreview.preview(*mode);
    } else {
        m_blendModePreview.end();
    }
}

void FillCanvasPropertiesToolViewController::endBlendModePreview() { m_blendModePreview.end(); }

// From the mode before the menu opened: one step.
void FillCanvasPropertiesToolViewController::selectBlendMode(qic::BlendMode mode) { m_blendModePreview.choose(mode); }

// Registers factories, not panels: a panel is made when a group or tool asks for one. The static
// cast relies on the tool name, so no other tool class may be registered under
// FillCanvasPropertiesTool::toolName.
void installFillCanvasPropertiesToolPanels() {
    FillCanvasPropertiesToolGroup::setPanelFactory([](FillCanvasPropertiesToolGroup& group) {
        return std::make_unique<FillCanvasPropertiesToolGroupViewController>(group);
    });
    registerToolViewControllerFactory(FillCanvasPropertiesTool::toolName, [](const std::shared_ptr<Tool>& tool) {
        return std::unique_ptr<ToolViewController>(std::make_unique<FillCanvasPropertiesToolViewController>(
            std::static_pointer_cast<FillCanvasPropertiesTool>(tool)));
    });
}

} // namespace qik::ui
