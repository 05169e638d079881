/*
 * Adds to the brush panel what the background eraser and the colour replacement brush need, with
 * one flag choosing between the two variants. Controls write to the tool through their handlers,
 * and updateControlsFromTool() reads the tool back into whichever controls exist, since the panel
 * and the context menu are built separately. The two custom colour wells report through the
 * notification centre instead of Qt signals, so their observers are added and removed as the panel
 * appears and disappears. The tool is the one holder of the state; the controls merely mirror it.
 */
#include "QuorvinImageKit/UI/PaintingTools/SamplingToolViewControllers.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <any>
#include <cmath>

namespace qik::ui {
namespace {

// The slider counts in whole steps, the tool in fractions: position 250 stands for a tolerance of
// 0.25, and one step is 0.001.
constexpr int kToleranceSliderSteps = 1000;

QString samplingPanelText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

// The array order is the order of the items in the eraser's context menu.
constexpr std::array kSamplingModes{BackgroundColorSampling::once, BackgroundColorSampling::continuous,
                                    BackgroundColorSampling::customColor};
constexpr std::array kReplacementBlendModes{qic::BlendMode::hue, qic::BlendMode::saturation, qic::BlendMode::color,
                                            qic::BlendMode::luminosity};

std::optional<qic::PixelRGBA32> samplingNotifiedColor(const fnd::Notification& notification) {
    const auto it = notification.userInfo.find("Color");
    if (it == notification.userInfo.end()) {
        return std::nullopt;
    }
    // The pointer form of any_cast returns null for a value of another type instead of throwing,
    // so a notification with an unexpected payload is ignored just like one without a colour.
    const auto* color = std::any_cast<qic::PixelRGBA32>(&it->second);
    return color ? std::optional(*color) : std::nullopt;
}

} // namespace

SamplingToolViewController::SamplingToolViewController(const std::shared_ptr<SamplingBrushTool>& tool,
                                                       bool isEraserPanel)
    : BrushToolViewController(tool), m_isEraserPanel(isEraserPanel) {}

// The observers' handlers capture this, so they must be gone before the object is.
SamplingToolViewController::~SamplingToolViewController() { removeCustomColorObservations(); }

std::shared_ptr<SamplingBrushTool> SamplingToolViewController::samplingTool() const {
    // The panels' constructors take their own tool class only.
    auto t = std::static_pointer_cast<SamplingBrushTool>(tool());
    // The static cast does not check the class; this catches a missing tool only.
    if (!t) {
        QTK_FATAL("SamplingToolViewController: no sampling tool");
    }
    return t;
}

QWidget* SamplingToolViewController::loadView() {
    QWidget* panel = BrushToolViewController::loadView();
    if (m_isEraserPanel) {
        // The eraser's brush colour plays no part.
        hideBrushColorControls();
    }
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    auto& ui = m_samplingUi;
    // The sampling mode and the tolerance are the declared options' rows, above.
    if (!m_isEraserPanel) {
        auto* form = new QFormLayout;
        ui.blendModePopupButton = new QComboBox(panel);
        ui.blendModePopupButton->setObjectName("blendModePopupButton");
        for (const auto mode : kReplacementBlendModes) {
            ui.blendModePopupButton->addItem(samplingPanelText(qic::name(mode)), static_cast<int>(mode));
        }
        form->addRow(samplingPanelText("Mode:"), ui.blendModePopupButton);
        // activated fires for a user's pick, not for an index set by code, so filling the list and
        // refreshing it leave the tool alone.
        connect(ui.blendModePopupButton, &QComboBox::activated, this, [this] {
            const auto t = samplingTool();
            t->setBlendMode(static_cast<qic::BlendMode>(m_samplingUi.blendModePopupButton->currentData().toInt()));
            updateControlsFromTool();
        });
        // Goes in before the column's last item, as does the custom colour panel below. In a
        // column of 4 items the form takes index 3 and the colour panel then 4, which puts the
        // blend mode above the colour and keeps the last item at the end.
        column->insertLayout(column->count() - 1, form);
    }

    ui.customBackgroundColorPanel = new QWidget(panel);
    ui.customBackgroundColorPanel->setObjectName("customBackgroundColorPanel");
    auto* customColumn = new QVBoxLayout(ui.customBackgroundColorPanel);
    customColumn->setContentsMargins(0, 0, 0, 0);
    auto* wellRow = new QHBoxLayout;
    ui.customBackgroundColorButton = new ColorButton(ui.customBackgroundColorPanel);
    ui.customBackgroundColorButton->setObjectName("customBackgroundColorButton");
    wellRow->addWidget(new QLabel(samplingPanelText("Background:"), ui.customBackgroundColorPanel));
    wellRow->addWidget(ui.customBackgroundColorButton);
    wellRow->addStretch(1);
    customColumn->addLayout(wellRow);
    ui.customBackgroundColorControl = new ColorControl(ui.customBackgroundColorPanel);
    ui.customBackgroundColorControl->setObjectName("customBackgroundColorControl");
    customColumn->addWidget(ui.customBackgroundColorControl);
    column->insertWidget(column->count() - 1, ui.customBackgroundColorPanel);

    // Comes after both wells are made, because the observers are registered for these two objects
    // as senders.
    observeCustomColor();
    return panel;
}

void SamplingToolViewController::observeCustomColor() {
    // Dropping earlier observers first keeps a repeated call from registering the handler twice
    // for the same well.
    removeCustomColorObservations();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // One handler serves both wells. It writes to the tool alone; the other well takes over the
    // colour at the next updateControlsFromTool().
    const auto take = [this](const fnd::Notification& notification) {
        if (const auto color = samplingNotifiedColor(notification)) {
            samplingTool()->setCustomBackgroundColor(*color);
        }
    };
    m_customColorObservations.push_back(
        center.addObserver(ColorButton::colorDidChangeNotification, m_samplingUi.customBackgroundColorButton, take));
    m_customColorObservations.push_back(
        center.addObserver(ColorControl::colorDidChangeNotification, m_samplingUi.customBackgroundColorControl, take));
}

void SamplingToolViewController::removeCustomColorObservations() {
    for (const auto& token : m_customColorObservations) {
        fnd::NotificationCenter::defaultCenter().removeObserver(token);
    }
    m_customColorObservations.clear();
}

void SamplingToolViewController::viewWillAppear() {
    BrushToolViewController::viewWillAppear();
    // loadView() has already registered the observers by the first appearance, so this acts when
    // the panel returns after viewWillDisappear() removed them. A null button means that the view
    // is not loaded yet.
    if (m_customColorObservations.empty() && m_samplingUi.customBackgroundColorButton) {
        observeCustomColor();
    }
}

void SamplingToolViewController::viewWillDisappear() {
    // Only while shown, as the brush colour: a hidden panel's wells follow nobody.
    removeCustomColorObservations();
    BrushToolViewController::viewWillDisappear();
}

void SamplingToolViewController::loadToolContextMenu() {
    BrushToolViewController::loadToolContextMenu();
    // The base call above has to come first, as the rows below are appended to the menu it leaves
    // here; without a menu the tolerance and sampling pointers stay as they are.
    QMenu* menu = panelUi().toolContextMenu.get();
    if (!menu) {
        return;
    }
    auto& ui = m_samplingUi;
    auto* holder = new QWidget(menu);
    auto* row = new QHBoxLayout(holder);
    ui.contextMenuToleranceSlider = new QSlider(Qt::Horizontal, holder);
    ui.contextMenuToleranceSlider->setObjectName("contextMenuToleranceSlider");
    ui.contextMenuToleranceSlider->setRange(0, kToleranceSliderSteps);
    ui.contextMenuToleranceTextField = new QLineEdit(holder);
    ui.contextMenuToleranceTextField->setObjectName("contextMenuToleranceTextField");
    ui.contextMenuToleranceTextField->setMaximumWidth(64);
    row->addWidget(new QLabel(samplingPanelText("Tolerance:"), holder));
    row->addWidget(ui.contextMenuToleranceSlider, 1);
    row->addWidget(ui.contextMenuToleranceTextField);
    auto* action = new QWidgetAction(menu);
    // The action takes ownership of the holder, and the menu owns the action, so slider and field
    // are deleted along with the menu.
    action->setDefaultWidget(holder);
    menu->addAction(action);
    // The cast comes before the division, which would otherwise be done in integers and give 0 for
    // each position below 1000.
    connect(ui.contextMenuToleranceSlider, &QSlider::valueChanged, this,
            [this](int position) { updateTolerance(static_cast<double>(position) / kToleranceSliderSteps); });
    // The field takes the fraction itself, such as 0.25, not a percentage; text that is not a
    // number converts to 0.
    connect(ui.contextMenuToleranceTextField, &QLineEdit::editingFinished, this,
            [this] { updateTolerance(m_samplingUi.contextMenuToleranceTextField->text().trimmed().toDouble()); });
    if (m_isEraserPanel) {
        menu->addSeparator();
        for (const auto mode : kSamplingModes) {
            QAction* item = menu->addAction(samplingPanelText(string(mode)));
            item->setCheckable(true);
            item->setData(static_cast<int>(mode));
            connect(item, &QAction::triggered, this,
                    [this, mode] { updateBackgroundColorSampling(static_cast<int>(mode)); });
            ui.contextMenuSamplingItems.push_back(item);
        }
        // The items are in no exclusive group, so a click toggles just the clicked one. Setting
        // each mark from the tool whenever the menu opens leaves the current mode alone checked,
        // even if it was changed elsewhere.
        connect(menu, &QMenu::aboutToShow, this, [this] {
            const auto current = static_cast<int>(samplingTool()->backgroundColorSampling());
            for (QAction* item : m_samplingUi.contextMenuSamplingItems) {
                item->setChecked(item->data().toInt() == current);
            }
        });
    }
}

void SamplingToolViewController::updateTolerance(double tolerance) {
    samplingTool()->setTolerance(tolerance);
    // A clamped value that the tool already holds sends no refresh back.
    updateControlsFromTool();
}

void SamplingToolViewController::updateBackgroundColorSampling(int tag) {
    // Turns the raw tag into a mode, or into no value when no mode has that tag. The context menu
    // passes the modes' own values.
    const auto sampling = backgroundColorSampling(tag);
    if (!sampling) {
        QTK_FATAL("Unknown case.");
    }
    samplingTool()->setBackgroundColorSampling(*sampling);
}

void SamplingToolViewController::updateControlsFromTool() {
    BrushToolViewController::updateControlsFromTool();
    const auto t = samplingTool();
    auto& ui = m_samplingUi;
    if (!ui.customBackgroundColorPanel || !ui.customBackgroundColorButton || !ui.customBackgroundColorControl) {
        // Before the view is made there is nothing to show.
        return;
    }
    ui.customBackgroundColorPanel->setHidden(t->backgroundColorSampling() != BackgroundColorSampling::customColor);
    // A well is set only if its colour differs, so the well in which the user is choosing a colour
    // is not set again with the same one.
    if (!(ui.customBackgroundColorButton->color() == t->customBackgroundColor())) {
        ui.customBackgroundColorButton->setColor(t->customBackgroundColor());
    }
    if (!(ui.customBackgroundColorControl->color() == t->customBackgroundColor())) {
        ui.customBackgroundColorControl->setColor(t->customBackgroundColor());
    }
    if (ui.contextMenuToleranceSlider) {
        // Without the blocker a refresh could change the tolerance: 0.2504 rounds to position 250,
        // and valueChanged would then write 0.25 to the tool.
        const QSignalBlocker blocker(ui.contextMenuToleranceSlider);
        ui.contextMenuToleranceSlider->setValue(static_cast<int>(std::lround(t->tolerance() * kToleranceSliderSteps)));
    }
    if (ui.contextMenuToleranceTextField) {
        const QSignalBlocker blocker(ui.contextMenuToleranceTextField);
        // Shows at most six significant digits, so 0.12345678 reads 0.123457; the tool keeps its
        // full value.
        ui.contextMenuToleranceTextField->setText(QString::number(t->tolerance(), 'g', 6));
    }
    if (ui.blendModePopupButton) {
        const QSignalBlocker blocker(ui.blendModePopupButton);
        // The list holds four modes; for any other mode of the tool findData() gives -1, which
        // leaves the pop-up without a selection.
        ui.blendModePopupButton->setCurrentIndex(ui.blendModePopupButton->findData(static_cast<int>(t->blendMode())));
    }
}

std::unique_ptr<ToolViewController> makeBackgroundEraserToolViewController(const std::shared_ptr<Tool>& tool) {
    // This cast and the one in the next function are unchecked: each factory must be given a tool
    // of its own class.
    return std::make_unique<BackgroundEraserToolViewController>(std::static_pointer_cast<BackgroundEraserTool>(tool));
}

std::unique_ptr<ToolViewController> makeColorReplacementBrushToolViewController(const std::shared_ptr<Tool>& tool) {
    return std::make_unique<ColorReplacementBrushToolViewController>(
        std::static_pointer_cast<ColorReplacementBrushTool>(tool));
}

} // namespace qik::ui
