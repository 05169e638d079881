/*
 * Adds brush size and stylus pressure controls to the inherited selection panel, and a second size
 * slider and field in a context menu. Changes made in these controls go through editSize, which
 * edits a copy of the tool's brush, hands it back and refreshes. updateControlsFromTool carries
 * values the other way, from the brush to panel and menu, so both size pairs show the same number.
 * A missing or different tool ends in QTK_FATAL in both directions.
 */
#include "QuorvinImageKit/UI/SelectionTools/QuickSelectionToolViewController.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushPanelControls.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/UI/Extensions/Slider.hpp"

#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace qik::ui {
namespace {

QString quickPanelText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

} // namespace

QuickSelectionToolViewController::QuickSelectionToolViewController(const std::shared_ptr<QuickSelectionTool>& tool)
    : SelectionToolViewController(tool) {}

std::shared_ptr<QuickSelectionTool> QuickSelectionToolViewController::quickSelectionTool() const {
    // Null when the base holds no tool or one of another type; the callers treat that as fatal.
    return std::dynamic_pointer_cast<QuickSelectionTool>(tool());
}

QWidget* QuickSelectionToolViewController::loadView() {
    QWidget* panel = SelectionToolViewController::loadView();
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    // Advances with each insertion to keep the order. If the stretch is at index 3, the size form
    // goes to 3, the stylus panel to 4, and the stretch ends at 5.
    int at = column->count() - 1; // before the closing stretch
    auto& ui = m_brushUi;
    ui.sizeSlider = brushPanelSlider(panel, "sizeSlider");
    ui.sizeTextField = brushPanelField(panel, "sizeTextField");
    ui.sizePencilSettingsDisclosureButton = new QToolButton(panel);
    ui.sizePencilSettingsDisclosureButton->setObjectName("sizePencilSettingsDisclosureButton");
    ui.sizePencilSettingsDisclosureButton->setText(quickPanelText("Pencil"));
    ui.sizePencilSettingsDisclosureButton->setCheckable(true);
    auto* sizeForm = new QFormLayout;
    auto* sizeRow = brushPanelRow(ui.sizeSlider, ui.sizeTextField);
    sizeRow->addWidget(ui.sizePencilSettingsDisclosureButton);
    sizeForm->addRow(quickPanelText("Size:"), sizeRow);
    column->insertLayout(at++, sizeForm);

    // The stylus settings of the size, shown by the disclosure button.
    ui.sizePencilSettingsPanel = new QWidget(panel);
    ui.sizePencilSettingsPanel->setObjectName("sizePencilSettingsPanel");
    auto* pencilForm = new QFormLayout(ui.sizePencilSettingsPanel);
    pencilForm->setContentsMargins(0, 0, 0, 0);
    ui.sizePressureSlider = brushPanelSlider(ui.sizePencilSettingsPanel, "sizePressureSlider");
    ui.sizePressureTextField = brushPanelField(ui.sizePencilSettingsPanel, "sizePressureTextField");
    ui.sizePressureDirectionButton = new QPushButton(ui.sizePencilSettingsPanel);
    ui.sizePressureDirectionButton->setObjectName("sizePressureDirectionButton");
    auto* pressureRow = brushPanelRow(ui.sizePressureSlider, ui.sizePressureTextField);
    pressureRow->addWidget(ui.sizePressureDirectionButton);
    pencilForm->addRow(quickPanelText("Pressure:"), pressureRow);
    // Matches the unchecked disclosure button. toggled is emitted only on a change, so the
    // starting state has to be set by hand.
    ui.sizePencilSettingsPanel->setHidden(true);
    column->insertWidget(at++, ui.sizePencilSettingsPanel);

    connect(ui.sizePencilSettingsDisclosureButton, &QToolButton::toggled, this,
            [this](bool open) { m_brushUi.sizePencilSettingsPanel->setHidden(!open); });
    connectSizeControls(ui.sizeSlider, ui.sizeTextField);
    connect(ui.sizePressureSlider, &QSlider::valueChanged, this, [this](int position) {
        editSize([position](BrushProperty& size) {
            // Scales the slider position to a factor from 0 to 1: half of kBrushPanelSliderSteps
            // gives 0.5. The cast to double keeps the fraction.
            size.pressureFactor = std::clamp(static_cast<double>(position) / kBrushPanelSliderSteps, 0.0, 1.0);
        });
    });
    connect(ui.sizePressureTextField, &QLineEdit::editingFinished, this, [this] {
        const double typed = m_brushUi.sizePressureTextField->text().trimmed().toDouble();
        editSize([typed](BrushProperty& size) { size.pressureFactor = std::clamp(typed, 0.0, 1.0); });
    });
    connect(ui.sizePressureDirectionButton, &QPushButton::clicked, this, [this] {
        editSize([](BrushProperty& size) {
            // Swaps the two directions; the button's arrow follows when editSize refreshes the
            // controls.
            size.pressureDirection = size.pressureDirection == PencilEffectDirection::up ? PencilEffectDirection::down
                                                                                         : PencilEffectDirection::up;
        });
    });
    return panel;
}

void QuickSelectionToolViewController::loadToolContextMenu() {
    // The holder and the action are children of the menu, so the size controls live exactly as
    // long as it does. m_brushUi keeps plain pointers to them and does not own them.
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName("QuickSelectionToolContextMenu");
    auto* holder = new QWidget(menu.get());
    auto* form = new QFormLayout(holder);
    m_brushUi.contextMenuSizeSlider = brushPanelSlider(holder, "contextMenuSizeSlider");
    m_brushUi.contextMenuSizeTextField = brushPanelField(holder, "contextMenuSizeTextField");
    form->addRow(quickPanelText("Size:"),
                 brushPanelRow(m_brushUi.contextMenuSizeSlider, m_brushUi.contextMenuSizeTextField));
    auto* action = new QWidgetAction(menu.get());
    // A QWidgetAction is what lets a QMenu show the slider and field as an entry.
    action->setDefaultWidget(holder);
    menu->addAction(action);
    connectSizeControls(m_brushUi.contextMenuSizeSlider, m_brushUi.contextMenuSizeTextField);
    setToolContextMenu(std::move(menu));
    // The new slider and field hold no brush value yet, so they are filled from the tool once the
    // menu is in place.
    updateControlsFromTool();
}

void QuickSelectionToolViewController::updateControlsFromTool() {
    SelectionToolViewController::updateControlsFromTool();
    const auto t = quickSelectionTool();
    if (!t) {
        // The code below uses the tool unchecked, so it counts on this not returning.
        QTK_FATAL("QuickSelectionToolViewController: no quick selection tool");
    }
    const BrushProperty& size = t->brush().size();
    const auto& ui = m_brushUi;
    // The centre and maximum here must match those in connectSizeControls. If they differed, a
    // size set by dragging would be shown at another slider position after the refresh.
    setBrushPanelSizeSlider(ui.sizeSlider, size.value, centerBrushSizeSliderValue, maxBrushSizeSliderValue);
    setBrushPanelField(ui.sizeTextField, size.value);
    setBrushPanelSizeSlider(ui.contextMenuSizeSlider, size.value, centerBrushSizeSliderValue, maxBrushSizeSliderValue);
    setBrushPanelField(ui.contextMenuSizeTextField, size.value);
    setBrushPanelUnitSlider(ui.sizePressureSlider, size.pressureFactor);
    setBrushPanelField(ui.sizePressureTextField, size.pressureFactor);
    // A refresh may come before loadView has made the button, for instance from
    // loadToolContextMenu.
    if (ui.sizePencilSettingsDisclosureButton) {
        // Heavy while the size follows the stylus or jitters, so a changed setting shows when
        // closed; its size is its neighbours'.
        QFont font = ui.sizePencilSettingsDisclosureButton->font();
        // Jitter counts too, though this panel has no control for it: pressure 0 with jitter 0.2
        // is still heavy, and the weight is normal only when both are 0.
        font.setWeight(size.pressureFactor != 0 || size.jitterFactor != 0 ? QFont::Black : QFont::Normal);
        ui.sizePencilSettingsDisclosureButton->setFont(font);
    }
    if (ui.sizePressureDirectionButton) {
        ui.sizePressureDirectionButton->setText(
            size.pressureDirection == PencilEffectDirection::down ? QStringLiteral("↓") : QStringLiteral("↑"));
    }
}

// Shared by the panel's and the menu's size pair. The lambdas hold the control's plain pointer,
// which works because Qt drops the connection when the sending control is destroyed.
void QuickSelectionToolViewController::connectSizeControls(QSlider* slider, QLineEdit* field) {
    connect(slider, &QSlider::valueChanged, this, [this, slider] {
        const double value = qtk::ui::doubleValue(*slider, kBrushPanelMinSliderSize, centerBrushSizeSliderValue,
                                                  maxBrushSizeSliderValue);
        editSize([value](BrushProperty& size) { size.value = value; });
    });
    connect(field, &QLineEdit::editingFinished, this, [this, field] {
        // Unreadable text becomes 0 here and is not rejected; editSize passes the number through
        // brushPanelSize before it reaches the brush.
        const double typed = field->text().trimmed().toDouble();
        editSize([typed](BrushProperty& size) { size.value = typed; });
    });
}

void QuickSelectionToolViewController::editSize(const std::function<void(BrushProperty&)>& edit) {
    const auto t = quickSelectionTool();
    if (!t) {
        QTK_FATAL("QuickSelectionToolViewController: no quick selection tool");
    }
    // Both the brush and its size property are copies, so the edit reaches the tool only through
    // setSize and then setBrush. Starting from the current brush keeps its other settings as they
    // were.
    Brush brush = t->brush();
    BrushProperty size = brush.size();
    edit(size);
    // Applied after the callback, so the size passes through brushPanelSize even when the edit
    // touched just the pressure.
    size.value = brushPanelSize(size.value);
    brush.setSize(size);
    t->setBrush(std::move(brush));
    // A value clamped to what the brush holds changes nothing, so no refresh comes back: the
    // control would keep showing what was typed.
    updateControlsFromTool();
}

std::unique_ptr<ToolViewController> makeQuickSelectionToolViewController(const std::shared_ptr<Tool>& tool) {
    // The cast is unchecked: the caller must pass a QuickSelectionTool, or later calls would work
    // on the wrong type.
    return std::make_unique<QuickSelectionToolViewController>(std::static_pointer_cast<QuickSelectionTool>(tool));
}

} // namespace qik::ui
