#include "QuorvinImageKit/UI/PaintingTools/BrushToolViewController.hpp"

#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushPanelControls.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushPresetButton.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushResources.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Colors/ColorControl.hpp"
#include "QuorvinImageKit/UI/Controls/ToolOptionsViewController.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/UI/Details/DetailBreakoutView.hpp"
#include "QuorvinToolKit/UI/Extensions/Slider.hpp"

#include <QAction>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qik::ui {
namespace {

QString brushPanelText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

// A row of a label, a slider and its field.
void addBrushRow(QFormLayout* form, std::string_view title, QSlider* slider, QLineEdit* field) {
    form->addRow(brushPanelText(title), brushPanelRow(slider, field));
}

double brushUnitClamped(double v) { return v < 0 ? 0 : std::min(v, 1.0); }

} // namespace

BrushToolViewController::BrushToolViewController(const std::shared_ptr<BrushTool>& tool) : ToolViewController(tool) {}

BrushToolViewController::~BrushToolViewController() {
    removeObservations(m_panelObservations);
    removeObservations(m_menuObservations);
}

std::shared_ptr<BrushTool> BrushToolViewController::brushTool() const {
    return std::dynamic_pointer_cast<BrushTool>(tool());
}

QWidget* BrushToolViewController::loadView() {
    QWidget* panel = ToolViewController::loadView();
    auto* column = static_cast<QVBoxLayout*>(panel->layout());
    int at = column->count() - 1; // before the closing stretch

    // The brush itself: a click picks another from the library, its small button opens
    // every setting of the brush.
    m_ui.brushPresetButton = new BrushPresetButton(panel);
    column->insertWidget(at++, m_ui.brushPresetButton);

    auto* colorRow = new QHBoxLayout;
    m_ui.colorButton = new ColorButton(panel);
    m_ui.colorButton->setObjectName("colorButton");
    m_colorLabel = new QLabel(brushPanelText("Color:"), panel);
    colorRow->addWidget(m_colorLabel);
    colorRow->addWidget(m_ui.colorButton);
    colorRow->addStretch(1);
    column->insertLayout(at++, colorRow);
    m_ui.colorDetailBreakout = new qtk::ui::DetailBreakoutView(panel);
    m_ui.colorDetailBreakout->setObjectName("colorDetailBreakout");
    m_ui.colorControl = new ColorControl(m_ui.colorDetailBreakout);
    m_ui.colorControl->setObjectName("colorControl");
    m_ui.colorDetailBreakout->setItemView(m_ui.colorButton);
    m_ui.colorDetailBreakout->setContentView(m_ui.colorControl);
    m_ui.colorDetailBreakout->awakeFromNib();
    column->insertWidget(at++, m_ui.colorDetailBreakout);

    auto* form = new QFormLayout;
    m_ui.sizeSlider = brushPanelSlider(panel, "sizeSlider");
    m_ui.sizeTextField = brushPanelField(panel, "sizeTextField");
    m_ui.hardnessSlider = brushPanelSlider(panel, "hardnessSlider");
    m_ui.hardnessTextField = brushPanelField(panel, "hardnessTextField");
    m_ui.opacitySlider = brushPanelSlider(panel, "opacitySlider");
    m_ui.opacityTextField = brushPanelField(panel, "opacityTextField");
    m_ui.inkFlowSlider = brushPanelSlider(panel, "inkFlowSlider");
    m_ui.inkFlowTextField = brushPanelField(panel, "inkFlowTextField");
    addBrushRow(form, "Size:", m_ui.sizeSlider, m_ui.sizeTextField);
    addBrushRow(form, "Hardness:", m_ui.hardnessSlider, m_ui.hardnessTextField);
    addBrushRow(form, "Opacity:", m_ui.opacitySlider, m_ui.opacityTextField);
    addBrushRow(form, "Ink Flow:", m_ui.inkFlowSlider, m_ui.inkFlowTextField);
    column->insertLayout(at++, form);
    if (!brushTool()->optionSettings().settingDeclarations().empty()) {
        m_optionsPane = makeToolOptionsPane(tool(), panel);
        m_ui.optionsPane = m_optionsPane.get();
        column->insertWidget(at++, m_optionsPane->view());
    }

    connectSizeControls(m_ui.sizeSlider, m_ui.sizeTextField);
    connectUnitControls(m_ui.hardnessSlider, m_ui.hardnessTextField, &Brush::hardness, &Brush::setHardness);
    connectUnitControls(m_ui.opacitySlider, m_ui.opacityTextField, &Brush::opacity, &Brush::setOpacity);
    connectUnitControls(m_ui.inkFlowSlider, m_ui.inkFlowTextField, &Brush::inkFlow, &Brush::setInkFlow);
    // A tool that paints with no colour (an eraser, a repair) shows no well for one.
    if (const auto t = tool(); t && !t->supportsPrimaryColor()) {
        hideBrushColorControls();
    }
    return panel;
}

void BrushToolViewController::hideBrushColorControls() {
    m_showsBrushColor = false;
    for (QWidget* widget :
         {m_colorLabel, static_cast<QWidget*>(m_ui.colorButton), static_cast<QWidget*>(m_ui.colorDetailBreakout),
          static_cast<QWidget*>(m_ui.colorControl)}) {
        if (widget) {
            widget->setHidden(true);
        }
    }
}

void BrushToolViewController::loadToolContextMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName("BrushToolContextMenu");
    m_ui.contextMenuBrushMenu = new BrushResourcesMenu(QObject::tr("Brushes"), menu.get());
    m_ui.contextMenuBrushMenu->onSelect = [this](RessourcesMenu& sender) {
        selectBrush(static_cast<const BrushResourcesMenu&>(sender));
    };
    menu->addMenu(m_ui.contextMenuBrushMenu);
    // Every setting of the brush, as the preset button's "…" opens them.
    QAction* settings = menu->addAction(brushPanelText("Brush Settings…"));
    settings->setObjectName("brushSettingsMenuItem");
    connect(settings, &QAction::triggered, this, [this] {
        if (m_ui.brushPresetButton) {
            m_ui.brushPresetButton->showAdvancesBrushSettings();
        }
    });
    menu->addSeparator();
    auto* holder = new QWidget(menu.get());
    auto* column = new QVBoxLayout(holder);
    auto* form = new QFormLayout;
    m_ui.contextMenuSizeSlider = brushPanelSlider(holder, "contextMenuSizeSlider");
    m_ui.contextMenuSizeTextField = brushPanelField(holder, "contextMenuSizeTextField");
    m_ui.contextMenuHardnessSlider = brushPanelSlider(holder, "contextMenuHardnessSlider");
    m_ui.contextMenuHardnessTextField = brushPanelField(holder, "contextMenuHardnessTextField");
    m_ui.contextMenuOpacitySlider = brushPanelSlider(holder, "contextMenuOpacitySlider");
    m_ui.contextMenuOpacityTextField = brushPanelField(holder, "contextMenuOpacityTextField");
    addBrushRow(form, "Size:", m_ui.contextMenuSizeSlider, m_ui.contextMenuSizeTextField);
    addBrushRow(form, "Hardness:", m_ui.contextMenuHardnessSlider, m_ui.contextMenuHardnessTextField);
    addBrushRow(form, "Opacity:", m_ui.contextMenuOpacitySlider, m_ui.contextMenuOpacityTextField);
    column->addLayout(form);
    m_ui.contextMenuColorControlPanel = new QWidget(holder);
    m_ui.contextMenuColorControlPanel->setObjectName("contextMenuColorControlPanel");
    auto* colorColumn = new QVBoxLayout(m_ui.contextMenuColorControlPanel);
    colorColumn->setContentsMargins(0, 0, 0, 0);
    m_ui.contextMenuColorControl = new ColorControl(m_ui.contextMenuColorControlPanel);
    m_ui.contextMenuColorControl->setObjectName("contextMenuColorControl");
    colorColumn->addWidget(m_ui.contextMenuColorControl);
    column->addWidget(m_ui.contextMenuColorControlPanel);
    auto* action = new QWidgetAction(menu.get());
    action->setDefaultWidget(holder);
    menu->addAction(action);

    connectSizeControls(m_ui.contextMenuSizeSlider, m_ui.contextMenuSizeTextField);
    connectUnitControls(m_ui.contextMenuHardnessSlider, m_ui.contextMenuHardnessTextField, &Brush::hardness,
                        &Brush::setHardness);
    connectUnitControls(m_ui.contextMenuOpacitySlider, m_ui.contextMenuOpacityTextField, &Brush::opacity,
                        &Brush::setOpacity);
    QMenu* raw = menu.get();
    connect(raw, &QMenu::aboutToShow, this, [this] { menuWillOpen(); });
    connect(raw, &QMenu::aboutToHide, this, [this] { menuDidClose(); });
    // A panel without a colour chooser it shows has no colour in its menu either.
    // A collapsed section hides its chooser for the moment only; that still counts as shown.
    const bool collapsed = m_ui.colorDetailBreakout && m_ui.colorDetailBreakout->isCollapsed();
    if (!m_showsBrushColor || !m_ui.colorControl || (m_ui.colorControl->isHidden() && !collapsed)) {
        m_ui.contextMenuColorControlPanel->setHidden(true);
    }
    setToolContextMenu(std::move(menu));
}

void BrushToolViewController::selectBrush(const BrushResourcesMenu& sender) {
    const auto t = brushTool();
    const auto& identifier = sender.selectedRessourceIdentifier();
    if (!t || !identifier) {
        return;
    }
    std::shared_ptr<const Brush> picked;
    try {
        picked = std::dynamic_pointer_cast<const Brush>(BrushManager::shared().ressource(*identifier));
    } catch (const std::exception&) {
        return;
    }
    if (picked) {
        t->setBrushValue(*picked);
    }
}

void BrushToolViewController::updateControlsFromTool() {
    ToolViewController::updateTargetIndicator();
    const auto t = brushTool();
    if (!t) {
        QTK_FATAL("BrushToolViewController: no brush tool");
    }
    if (auto* indicator = panelUi().toolTargetIndicator.data()) {
        const auto target = t->targetCanvas();
        const bool invalid = !std::dynamic_pointer_cast<PaintableCanvas>(target);
        const bool locked =
            target && target->locks().containsAny(EditingLocks::contentLocked | EditingLocks::editingLocked);
        if (indicator->isDrawingInvalidTargetOverlay() != invalid) {
            indicator->setDrawingInvalidTargetOverlay(invalid);
        }
        if (indicator->isDrawingLockedBadge() != locked) {
            indicator->setDrawingLockedBadge(locked);
        }
    }
    if (m_optionsPane) {
        m_optionsPane->update();
    }
    const Brush& brush = t->brush();
    if (m_ui.brushPresetButton) {
        // Showing the tool's brush is no pick: the tool is not told back.
        auto callback = std::exchange(m_ui.brushPresetButton->brushDidChangeCallback, nullptr);
        m_ui.brushPresetButton->setBrush(brush);
        m_ui.brushPresetButton->brushDidChangeCallback = std::move(callback);
    }
    const auto page = t->selectedPage();
    const cg::ColorSpace space = page ? page->colorSpace() : cg::ColorSpace::deviceRGB();
    if (m_ui.colorButton) {
        m_ui.colorButton->setColorSpace(space);
        if (!(m_ui.colorButton->color() == brush.color())) {
            m_ui.colorButton->setColor(brush.color());
        }
        m_ui.colorButton->update();
    }
    for (ColorControl* control : {m_ui.colorControl, m_ui.contextMenuColorControl}) {
        if (control) {
            control->setColorSpace(space);
            if (!(control->color() == brush.color())) {
                control->setColor(brush.color());
            }
        }
    }
    const double size = brush.size().value;
    setBrushPanelSizeSlider(m_ui.sizeSlider, size, centerBrushSizeSliderValue, maxBrushSizeSliderValue);
    setBrushPanelSizeSlider(m_ui.contextMenuSizeSlider, size, centerBrushSizeSliderValue, maxBrushSizeSliderValue);
    setBrushPanelField(m_ui.sizeTextField, size);
    setBrushPanelField(m_ui.contextMenuSizeTextField, size);
    const double hardness = brush.hardness().value;
    const double opacity = brush.opacity().value;
    const double inkFlow = brush.inkFlow().value;
    for (QSlider* s : {m_ui.hardnessSlider, m_ui.contextMenuHardnessSlider}) {
        setBrushPanelUnitSlider(s, hardness);
    }
    for (QLineEdit* f : {m_ui.hardnessTextField, m_ui.contextMenuHardnessTextField}) {
        setBrushPanelField(f, hardness);
    }
    for (QSlider* s : {m_ui.opacitySlider, m_ui.contextMenuOpacitySlider}) {
        setBrushPanelUnitSlider(s, opacity);
    }
    for (QLineEdit* f : {m_ui.opacityTextField, m_ui.contextMenuOpacityTextField}) {
        setBrushPanelField(f, opacity);
    }
    setBrushPanelUnitSlider(m_ui.inkFlowSlider, inkFlow);
    setBrushPanelField(m_ui.inkFlowTextField, inkFlow);
}

void BrushToolViewController::connectSizeControls(QSlider* slider, QLineEdit* field) {
    connect(slider, &QSlider::valueChanged, this, [this, slider] {
        writeSize(qtk::ui::doubleValue(*slider, kBrushPanelMinSliderSize, centerBrushSizeSliderValue,
                                       maxBrushSizeSliderValue));
    });
    connect(field, &QLineEdit::editingFinished, this, [this, field] { writeSize(field->text().trimmed().toDouble()); });
}

void BrushToolViewController::connectUnitControls(QSlider* slider, QLineEdit* field, BrushPropertyGetter get,
                                                  BrushPropertySetter set) {
    connect(slider, &QSlider::valueChanged, this, [this, get, set](int position) {
        writeUnit(static_cast<double>(position) / kBrushPanelSliderSteps, get, set);
    });
    connect(field, &QLineEdit::editingFinished, this,
            [this, field, get, set] { writeUnit(field->text().trimmed().toDouble(), get, set); });
}

void BrushToolViewController::writeSize(double size) {
    requiredBrushTool().modifyBrush([size](Brush& brush) { brush.setSizeValue(brushPanelSize(size)); });
    // A value clamped to what the brush already holds changes nothing, so no refresh would
    // come back: the control would keep showing what was typed.
    updateControlsFromTool();
}

void BrushToolViewController::writeUnit(double value, BrushPropertyGetter get, BrushPropertySetter set) {
    requiredBrushTool().modifyBrush([&](Brush& brush) {
        BrushProperty property = (brush.*get)();
        property.value = brushUnitClamped(value);
        (brush.*set)(property);
    });
    updateControlsFromTool();
}

BrushTool& BrushToolViewController::requiredBrushTool() const {
    const auto t = brushTool();
    if (!t) {
        QTK_FATAL("BrushToolViewController: no brush tool");
    }
    return *t;
}

void BrushToolViewController::observeColors(std::vector<fnd::ObserverToken>& into, const void* control,
                                            std::string_view notification,
                                            const std::function<void(const fnd::Notification&)>& take) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    const auto t = brushTool();
    if (!t) {
        return;
    }
    std::weak_ptr<BrushTool> weakTool = t;
    into.push_back(center.addObserver(notification, control, [weakTool](const fnd::Notification& n) {
        if (const auto tool = weakTool.lock()) {
            tool->takeColorFromNotification(n);
        }
    }));
    into.push_back(center.addObserver(BrushTool::brushColorDidChangeNotification, t.get(), take));
}

void BrushToolViewController::removeObservations(std::vector<fnd::ObserverToken>& tokens) {
    for (const auto& token : tokens) {
        fnd::NotificationCenter::defaultCenter().removeObserver(token);
    }
    tokens.clear();
}

void BrushToolViewController::viewWillAppear() {
    // Its controls first: a panel may be told it appears before anyone asked for its view.
    (void)view();
    ToolViewController::viewWillAppear();
    removeObservations(m_panelObservations);
    if (!m_ui.brushPresetButton) {
        QTK_FATAL("BrushToolViewController: no brush preset button");
    }
    // A brush picked or edited through the button keeps the tool's size and colour unless
    // the preset sets them.
    m_ui.brushPresetButton->brushDidChangeCallback =
        [weak = QPointer<BrushToolViewController>(this)](const Brush& picked) {
            if (const auto t = weak ? weak->brushTool() : nullptr) {
                t->setBrush(picked);
            }
        };
    if (m_ui.colorButton) {
        QPointer<ColorButton> button = m_ui.colorButton;
        QPointer<qtk::ui::DetailBreakoutView> breakout = m_ui.colorDetailBreakout;
        m_ui.colorButton->onToggleColorControl = [breakout] {
            if (breakout) {
                breakout->toggle();
            }
        };
        observeColors(m_panelObservations, m_ui.colorButton, ColorButton::colorDidChangeNotification,
                      [button](const fnd::Notification& n) {
                          if (button) {
                              button->takeColorFromNotification(n);
                          }
                      });
    }
    if (m_ui.colorControl) {
        QPointer<ColorControl> control = m_ui.colorControl;
        observeColors(m_panelObservations, m_ui.colorControl, ColorControl::colorDidChangeNotification,
                      [control](const fnd::Notification& n) {
                          if (control) {
                              control->takeColorFromNotification(n);
                          }
                      });
    }
}

void BrushToolViewController::viewWillDisappear() {
    removeObservations(m_panelObservations);
    ToolViewController::viewWillDisappear();
}

void BrushToolViewController::startColorSampling() {
    if (m_ui.colorButton) {
        m_ui.colorButton->sampleScreenColor(true);
    }
}

void BrushToolViewController::menuWillOpen() {
    const auto t = brushTool();
    if (!t) {
        return;
    }
    if (m_ui.contextMenuColorControl) {
        m_ui.contextMenuColorControl->setColor(t->brush().color());
        removeObservations(m_menuObservations);
        QPointer<ColorControl> control = m_ui.contextMenuColorControl;
        observeColors(m_menuObservations, m_ui.contextMenuColorControl, ColorControl::colorDidChangeNotification,
                      [control](const fnd::Notification& n) {
                          if (control) {
                              control->takeColorFromNotification(n);
                          }
                      });
    }
    updateControlsFromTool();
}

void BrushToolViewController::menuDidClose() {
    if (brushTool()) {
        removeObservations(m_menuObservations);
    }
}

std::unique_ptr<ToolViewController> makeBrushToolViewController(const std::shared_ptr<Tool>& tool) {
    return std::make_unique<BrushToolViewController>(std::static_pointer_cast<BrushTool>(tool));
}

} // namespace qik::ui
