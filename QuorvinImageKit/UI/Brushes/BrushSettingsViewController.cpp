#include "QuorvinImageKit/UI/Brushes/BrushSettingsViewController.hpp"

#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushPreviews.hpp"
#include "QuorvinImageKit/UI/Brushes/NewBrushPresetDialogController.hpp"
#include "QuorvinToolKit/UI/Extensions/Slider.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qik::ui {

namespace {

constexpr int kSettingsSliderSteps = 1000;

// How a slider's position maps to its value: straight over min … max, or centred (the
// first half min … center, the second center … max).
struct SettingsSliderRange {
    double min = 0;
    double max = 1;
    double center = 0;
    bool centered = false;
};

double settingsSliderValue(const QSlider& slider, const SettingsSliderRange& range) {
    if (range.centered) {
        return qtk::ui::doubleValue(slider, range.min, range.center, range.max);
    }
    const double position =
        static_cast<double>(slider.value() - slider.minimum()) / (slider.maximum() - slider.minimum());
    return range.min + position * (range.max - range.min);
}

void setSettingsSlider(QSlider& slider, double value, const SettingsSliderRange& range) {
    const QSignalBlocker blocker(slider);
    if (range.centered) {
        qtk::ui::setDoubleValue(slider, value, range.min, range.center, range.max);
        return;
    }
    const double position = std::clamp((value - range.min) / (range.max - range.min), 0.0, 1.0);
    slider.setValue(slider.minimum() + static_cast<int>(std::lround(position * (slider.maximum() - slider.minimum()))));
}

void setSettingsField(QLineEdit& field, double value) {
    const QSignalBlocker blocker(field);
    field.setText(QString::number(value, 'g', 6));
}

void setSettingsCheck(QAbstractButton& box, bool on) {
    const QSignalBlocker blocker(box);
    box.setChecked(on);
}

void showDirection(QToolButton& button, PencilEffectDirection direction) {
    const bool down = direction == PencilEffectDirection::down;
    // The arrow's symbol name, as the system's symbol set calls it.
    button.setProperty("symbolName", down ? "arrow.down" : "arrow.up");
    button.setText(down ? QStringLiteral("↓") : QStringLiteral("↑"));
}

void showDynamics(QToolButton& disclosure, bool dynamic) {
    QFont font = disclosure.font();
    font.setPointSize(13);
    font.setWeight(dynamic ? QFont::Black : QFont::Normal);
    disclosure.setFont(font);
}

QString settingsText(std::string_view key) { return QString::fromStdString(localizedString(key)); }

bool hasDynamics(const BrushProperty& p) { return p.pressureFactor != 0 || p.jitterFactor != 0; }
bool hasDynamics(const BrushColorComponentProperty& p) { return p.pressureFactor != 0 || p.jitterFactor != 0; }

template <typename Setting>
using SettingGetter = const Setting& (Brush::*)() const;
template <typename Setting>
using SettingSetter = void (Brush::*)(const Setting&);

// One field of a compound setting of the brush, written back through the setting's own
// (clamping) setter.
template <typename Setting, typename Value>
struct SettingField {
    SettingGetter<Setting> getter;
    SettingSetter<Setting> setter;
    Value Setting::*member;

    [[nodiscard]] Value get(const Brush& brush) const { return (brush.*getter)().*member; }
    void set(Brush& brush, Value value) const {
        Setting setting = (brush.*getter)();
        setting.*member = value;
        (brush.*setter)(setting);
    }
};

} // namespace

BrushSettingsViewController::BrushSettingsViewController(Brush brush, BrushDidChangeCallback brushDidChangeCallback,
                                                         QWidget* parent)
    : QWidget(parent), m_brush(std::move(brush)), m_brushDidChangeCallback(std::move(brushDidChangeCallback)) {
    setObjectName("BrushSettingsViewController");
    build();
    m_token = fnd::NotificationCenter::defaultCenter().addObserver(
        kRessourcesManagerDidChangeNotification, BrushManager::shared().notificationObject(),
        [this](const fnd::Notification&) { libraryDidChange(); });
    refresh();
}

BrushSettingsViewController::~BrushSettingsViewController() {
    if (m_token.isValid()) {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_token);
    }
}

QWidget* BrushSettingsViewController::control(std::string_view name) const {
    const auto found = m_controls.find(name);
    return found == m_controls.end() ? nullptr : found->second;
}

void BrushSettingsViewController::build() {
    auto* column = new QVBoxLayout(this);
    m_ui.brushNameTextField = new QLabel(this);
    m_ui.brushNameTextField->setObjectName("brushNameTextField");
    QFont nameFont = m_ui.brushNameTextField->font();
    nameFont.setBold(true);
    m_ui.brushNameTextField->setFont(nameFont);
    column->addWidget(m_ui.brushNameTextField);
    auto* previews = new QHBoxLayout;
    m_ui.brushTipPreview = new BrushTipPreviewView(this);
    m_ui.brushTipPreview->setObjectName("brushTipPreview");
    m_ui.brushTipPreview->setFixedSize(64, 64);
    m_ui.brushStrokePreview = new BrushStrokePreviewView(this);
    m_ui.brushStrokePreview->setObjectName("brushStrokePreview");
    m_ui.brushStrokePreview->setMinimumSize(160, 64);
    previews->addWidget(m_ui.brushTipPreview);
    previews->addWidget(m_ui.brushStrokePreview, 1);
    column->addLayout(previews);

    auto* grid = new QGridLayout;
    column->addLayout(grid);
    int line = 0;
    const auto named = [this](QWidget* widget, const std::string& name) {
        widget->setObjectName(QString::fromStdString(name));
        m_controls.emplace(name, widget);
        return widget;
    };
    // A slider and its field over one number of the brush.
    const auto numberRow = [&](QWidget* header, const std::string& prefix, const SettingsSliderRange& range,
                               std::function<double(const Brush&)> get, std::function<void(Brush&, double)> set,
                               QGridLayout* into, int row) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(0, kSettingsSliderSteps);
        auto* field = new QLineEdit(this);
        field->setMaximumWidth(64);
        named(slider, prefix + "Slider");
        named(field, prefix + "TextField");
        into->addWidget(header, row, 0);
        into->addWidget(slider, row, 1);
        into->addWidget(field, row, 2);
        m_refreshers.push_back([this, slider, field, range, get] {
            setSettingsSlider(*slider, get(m_brush), range);
            setSettingsField(*field, get(m_brush));
        });
        connect(slider, &QSlider::valueChanged, this, [this, slider, range, set] {
            const double value = settingsSliderValue(*slider, range);
            editBrush([&](Brush& b) { set(b, value); });
        });
        connect(field, &QLineEdit::editingFinished, this, [this, field, set] {
            const double value = field->text().trimmed().toDouble();
            editBrush([&](Brush& b) { set(b, value); });
        });
    };
    const auto directionButton = [&](const std::string& name, std::function<PencilEffectDirection(const Brush&)> get,
                                     std::function<void(Brush&)> flip) {
        auto* button = new QToolButton(this);
        named(button, name);
        m_refreshers.push_back([this, button, get] { showDirection(*button, get(m_brush)); });
        connect(button, &QToolButton::clicked, this, [this, flip] { editBrush(flip); });
        return button;
    };
    const auto checkBox = [&](const std::string& name, std::string_view title, std::function<bool(const Brush&)> get,
                              std::function<void(Brush&, bool)> set) {
        auto* box = new QCheckBox(settingsText(title), this);
        named(box, name);
        m_refreshers.push_back([this, box, get] { setSettingsCheck(*box, get(m_brush)); });
        connect(box, &QCheckBox::toggled, this, [this, set](bool on) { editBrush([&](Brush& b) { set(b, on); }); });
        return box;
    };
    // The title of a setting that hides its dynamics under it, bold while they are on.
    const auto disclosure = [&](const std::string& prefix, std::string_view title, QWidget* details,
                                std::function<bool(const Brush&)> dynamic) {
        auto* button = new QToolButton(this);
        named(button, prefix + "PencilSettingsDisclosureButton");
        button->setText(settingsText(title));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setArrowType(Qt::RightArrow);
        details->setVisible(false);
        connect(button, &QToolButton::toggled, this, [button, details](bool open) {
            details->setVisible(open);
            button->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        });
        m_refreshers.push_back([this, button, dynamic] { showDynamics(*button, dynamic(m_brush)); });
        return button;
    };
    const auto detailsBox = [&]() {
        auto* details = new QWidget(this);
        auto* detailsGrid = new QGridLayout(details);
        detailsGrid->setContentsMargins(16, 0, 0, 0);
        grid->addWidget(details, line++, 0, 1, 4);
        return std::pair{details, detailsGrid};
    };
    const SettingsSliderRange unit{0, 1};
    // The control of one field of a compound setting: a slider row, a direction button or a
    // check box.
    const auto fieldRow = [&]<typename Setting>(QWidget* header, const std::string& prefix,
                                                const SettingsSliderRange& range, SettingField<Setting, double> field,
                                                QGridLayout* into, int row) {
        numberRow(
            header, prefix, range, [field](const Brush& b) { return field.get(b); },
            [field](Brush& b, double v) { field.set(b, v); }, into, row);
    };
    const auto fieldDirectionButton = [&]<typename Setting>(const std::string& name,
                                                            SettingField<Setting, PencilEffectDirection> field) {
        return directionButton(
            name, [field](const Brush& b) { return field.get(b); },
            [field](Brush& b) { field.set(b, toggled(field.get(b))); });
    };
    const auto fieldCheckBox = [&]<typename Setting>(const std::string& name, std::string_view title,
                                                     SettingField<Setting, bool> field) {
        return checkBox(
            name, title, [field](const Brush& b) { return field.get(b); },
            [field](Brush& b, bool on) { field.set(b, on); });
    };
    // Pressure factor and direction over jitter, under a setting's disclosure.
    const auto dynamicsRows = [&]<typename Setting>(const std::string& prefix, QWidget* details,
                                                    QGridLayout* detailsGrid, SettingGetter<Setting> get,
                                                    SettingSetter<Setting> set, const std::string& directionName) {
        fieldRow(new QLabel(settingsText("Pressure"), details), prefix + "Pressure", unit,
                 SettingField{get, set, &Setting::pressureFactor}, detailsGrid, 0);
        detailsGrid->addWidget(fieldDirectionButton(directionName, SettingField{get, set, &Setting::pressureDirection}),
                               0, 3);
        fieldRow(new QLabel(settingsText("Jitter"), details), prefix + "Jitter", unit,
                 SettingField{get, set, &Setting::jitterFactor}, detailsGrid, 1);
    };

    const auto propertyRows = [&](const std::string& prefix, std::string_view title, SettingGetter<BrushProperty> get,
                                  SettingSetter<BrushProperty> set, const SettingsSliderRange& range,
                                  const std::string& directionName) {
        const int headerLine = line++;
        auto [details, detailsGrid] = detailsBox();
        QToolButton* header =
            disclosure(prefix, title, details, [get](const Brush& b) { return hasDynamics((b.*get)()); });
        fieldRow(header, prefix, range, SettingField{get, set, &BrushProperty::value}, grid, headerLine);
        dynamicsRows(prefix, details, detailsGrid, get, set, directionName);
    };
    propertyRows("size", "Size", &Brush::size, &Brush::setSize,
                 {1, maxBrushSizeSliderValue, centerBrushSizeSliderValue, true}, "sizePressureDirectionButton");
    propertyRows("hardness", "Hardness", &Brush::hardness, &Brush::setHardness, unit,
                 "hardnessPressureDirectoinButton");
    propertyRows("opacity", "Opacity", &Brush::opacity, &Brush::setOpacity, unit, "opacityPressureDirectionButton");
    propertyRows("inkFlow", "Ink Flow", &Brush::inkFlow, &Brush::setInkFlow, unit, "inkFlowPressureDirectionButton");
    propertyRows("roundness", "Roundness", &Brush::roundness, &Brush::setRoundness, unit,
                 "roundnessPressureDirectionButton");

    numberRow(
        new QLabel(settingsText("Spacing"), this), "spacing",
        {Brush::minTappingDistance, Brush::maxTappingDistance, centerBrushSpacingSliderValue, true},
        [](const Brush& b) { return b.tappingDistance().value; }, [](Brush& b, double v) { b.setTappingDistance({v}); },
        grid, line++);

    {
        const int headerLine = line++;
        auto [details, detailsGrid] = detailsBox();
        QToolButton* header = disclosure("scatter", "Scatter", details, [](const Brush& b) {
            return b.scatter().bothAxes || b.scatter().pressureFactor != 0;
        });
        const auto scatter = [](auto member) { return SettingField{&Brush::scatter, &Brush::setScatter, member}; };
        fieldRow(header, "scatter", {0, Brush::maxScatter}, scatter(&BrushScatterProperty::value), grid, headerLine);
        detailsGrid->addWidget(
            fieldCheckBox("scatterBothAxesCheckbox", "Both Axes", scatter(&BrushScatterProperty::bothAxes)), 0, 1);
        fieldRow(new QLabel(settingsText("Pressure"), details), "scatterPressure", unit,
                 scatter(&BrushScatterProperty::pressureFactor), detailsGrid, 1);
        detailsGrid->addWidget(
            fieldDirectionButton("scatterPressureDirectionButton", scatter(&BrushScatterProperty::pressureDirection)),
            1, 3);
    }
    {
        const int headerLine = line++;
        auto [details, detailsGrid] = detailsBox();
        QToolButton* header = disclosure("angle", "Angle", details, [](const Brush& b) {
            return b.tipAngle().followStrokeDirection || b.tipAngle().jitterFactor != 0;
        });
        const auto angle = [](auto member) { return SettingField{&Brush::tipAngle, &Brush::setTipAngle, member}; };
        fieldRow(header, "angle", {0, 359}, angle(&BrushTipAngleProperty::value), grid, headerLine);
        detailsGrid->addWidget(fieldCheckBox("angleFollowDirectionButton", "Follow Direction",
                                             angle(&BrushTipAngleProperty::followStrokeDirection)),
                               0, 1);
        fieldRow(new QLabel(settingsText("Jitter"), details), "angleJitter", unit,
                 angle(&BrushTipAngleProperty::jitterFactor), detailsGrid, 1);
    }

    const auto colorRows = [&](const std::string& prefix, std::string_view title,
                               SettingGetter<BrushColorComponentProperty> get,
                               SettingSetter<BrushColorComponentProperty> set) {
        const int headerLine = line++;
        auto [details, detailsGrid] = detailsBox();
        grid->addWidget(disclosure(prefix, title, details, [get](const Brush& b) { return hasDynamics((b.*get)()); }),
                        headerLine, 0);
        dynamicsRows(prefix, details, detailsGrid, get, set, prefix + "PressureDirectionButton");
    };
    colorRows("hueDynamics", "Hue", &Brush::hueDynamics, &Brush::setHueDynamics);
    colorRows("saturationDynamics", "Saturation", &Brush::saturationDynamics, &Brush::setSaturationDynamics);
    colorRows("brightnessDynamics", "Brightness", &Brush::brightnessDynamics, &Brush::setBrightnessDynamics);

    grid->addWidget(checkBox(
                        "alignToPixelsButton", "Align to Pixels", [](const Brush& b) { return b.alignToPixels(); },
                        [](Brush& b, bool on) { b.setAlignToPixels(on); }),
                    line++, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    m_ui.newPresetButton = new QPushButton(settingsText("New Preset…"), this);
    m_ui.newPresetButton->setObjectName("newPresetButton");
    m_ui.updatePresetButton = new QPushButton(settingsText("Update Preset"), this);
    m_ui.updatePresetButton->setObjectName("updatePresetButton");
    buttons->addWidget(m_ui.newPresetButton);
    buttons->addStretch(1);
    buttons->addWidget(m_ui.updatePresetButton);
    column->addLayout(buttons);
    column->addStretch(1);
    connect(m_ui.newPresetButton, &QPushButton::clicked, this, [this] { runNewBrushPresetDialog(); });
    connect(m_ui.updatePresetButton, &QPushButton::clicked, this, [this] { updateCustomBrushPreset(); });
}

NewBrushPresetDialogController* BrushSettingsViewController::newBrushPresetDialog() const {
    return m_newPresetDialog.data();
}

std::shared_ptr<const Brush> brushLibraryPreset(std::string_view identifier) {
    try {
        return std::dynamic_pointer_cast<const Brush>(BrushManager::shared().ressource(identifier));
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool BrushSettingsViewController::isModified() const {
    const auto stored = brushLibraryPreset(m_brush.identifier());
    return stored && !m_brush.matchesPreset(*stored);
}

std::optional<Brush> BrushSettingsViewController::renamedAsItsPreset(const Brush& brush) {
    const auto stored = brushLibraryPreset(brush.identifier());
    if (!stored || stored->name() == brush.name()) {
        return std::nullopt;
    }
    Brush renamed = brush;
    renamed.setName(stored->name());
    return renamed;
}

void BrushSettingsViewController::libraryDidChange() {
    // A preset renamed in the library: the edited brush is that preset under its new name,
    // not a modified one under the old.
    if (auto renamed = renamedAsItsPreset(m_brush)) {
        setBrush(std::move(*renamed));
        return;
    }
    refresh();
}

void BrushSettingsViewController::refresh() {
    const bool modified = isModified();
    const std::string name = m_brush.localizedName();
    m_ui.brushNameTextField->setText(QString::fromStdString(modified ? std::string(modifiedMark) + name : name));
    m_ui.brushTipPreview->setBrush(m_brush);
    m_ui.brushStrokePreview->setBrush(m_brush);
    for (const auto& refresher : m_refreshers) {
        refresher();
    }
    m_ui.updatePresetButton->setVisible(modified && BrushManager::shared().ressourceIsCustom(m_brush.identifier()));
}

void BrushSettingsViewController::setBrush(Brush brush) {
    if (brush == m_brush) {
        return;
    }
    m_brush = std::move(brush);
    refresh();
    if (m_brushDidChangeCallback) {
        m_brushDidChangeCallback(m_brush);
    }
}

void BrushSettingsViewController::editBrush(const std::function<void(Brush&)>& edit) {
    Brush changed = m_brush;
    edit(changed);
    setBrush(std::move(changed));
    // A value clamped back to what the brush holds changes nothing: show the held value again.
    refresh();
}

void BrushSettingsViewController::runNewBrushPresetDialog() {
    if (m_newPresetDialog) {
        return;
    }
    auto* dialog = new NewBrushPresetDialogController(m_brush, false);
    m_newPresetDialog = dialog;
    // Out of a popup, which would close under the sheet, onto the window it came from.
    QWidget* host = window();
    if (host->windowType() == Qt::Popup && host->parentWidget()) {
        host = host->parentWidget()->window();
    }
    dialog->beginSheet(host, [this, dialog](int response) {
        if (response != NewBrushPresetDialogController::kOkResponse) {
            return;
        }
        // The sheet gave it its name, the two inclusion choices and an identifier of its own.
        Brush saved = dialog->newBrush();
        try {
            BrushManager::shared().addCustomRessource(saved, dialog->targetBrushGroup());
        } catch (...) {
            presentError(std::current_exception());
            return;
        }
        setBrush(std::move(saved));
    });
}

void BrushSettingsViewController::updateCustomBrushPreset() {
    try {
        BrushManager::shared().updateCustomRessource(m_brush);
    } catch (...) {
        presentError(std::current_exception());
    }
}

} // namespace qik::ui
