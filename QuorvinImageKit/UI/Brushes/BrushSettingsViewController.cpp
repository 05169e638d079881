#include "QuorvinImageKit/UI/Brushes/BrushSettingsViewController.hpp"

#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Brushes/BrushPreviews.hpp"
#include "QuorvinImageKit/UI/Brushes/NewBrushPresetDialogController.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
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

} // namespace

BrushSettingsViewController::BrushSettingsViewController(Brush brush, BrushDidChangeCallback brushDidChangeCallback,
                                                         QWidget* parent)
    : QWidget(parent), m_brush(std::move(brush)), m_brushDidChangeCallback(std::move(brushDidChangeCallback)) {
    setObjectName("BrushSettingsViewController");
    build();
    m_token = fnd::NotificationCenter::defaultCenter().addObserver(kRessourcesManagerDidChangeNotification,
                                                                   BrushManager::shared().notificationObject(),
                                                                   [this](const fnd::Notification&) { refresh(); });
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
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName("brushNameTextField");
    QFont nameFont = m_nameLabel->font();
    nameFont.setBold(true);
    m_nameLabel->setFont(nameFont);
    column->addWidget(m_nameLabel);
    auto* previews = new QHBoxLayout;
    m_tipPreview = new BrushTipPreviewView(this);
    m_tipPreview->setObjectName("brushTipPreview");
    m_tipPreview->setFixedSize(64, 64);
    m_strokePreview = new BrushStrokePreviewView(this);
    m_strokePreview->setObjectName("brushStrokePreview");
    m_strokePreview->setMinimumSize(160, 64);
    previews->addWidget(m_tipPreview);
    previews->addWidget(m_strokePreview, 1);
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
        m_editors[slider] = [slider, range, set](Brush& b, QObject*) { set(b, settingsSliderValue(*slider, range)); };
        m_editors[field] = [field, set](Brush& b, QObject*) { set(b, field->text().trimmed().toDouble()); };
        m_refreshers.push_back([this, slider, field, range, get] {
            setSettingsSlider(*slider, get(m_brush), range);
            setSettingsField(*field, get(m_brush));
        });
        connect(slider, &QSlider::valueChanged, this, [this, slider] { updateBrushProperty(slider); });
        connect(field, &QLineEdit::editingFinished, this, [this, field] { updateBrushProperty(field); });
    };
    const auto directionButton = [&](const std::string& name, std::function<PencilEffectDirection(const Brush&)> get,
                                     std::function<void(Brush&)> flip) {
        auto* button = new QToolButton(this);
        named(button, name);
        m_editors[button] = [flip](Brush& b, QObject*) { flip(b); };
        m_refreshers.push_back([this, button, get] { showDirection(*button, get(m_brush)); });
        connect(button, &QToolButton::clicked, this, [this, button] { updateBrushProperty(button); });
        return button;
    };
    const auto checkBox = [&](const std::string& name, std::string_view title, std::function<bool(const Brush&)> get,
                              std::function<void(Brush&, bool)> set) {
        auto* box = new QCheckBox(settingsText(title), this);
        named(box, name);
        m_editors[box] = [box, set](Brush& b, QObject*) { set(b, box->isChecked()); };
        m_refreshers.push_back([this, box, get] { setSettingsCheck(*box, get(m_brush)); });
        connect(box, &QCheckBox::toggled, this, [this, box] { updateBrushProperty(box); });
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

    using Get = const BrushProperty& (Brush::*)() const;
    using Set = void (Brush::*)(const BrushProperty&);
    const auto propertyRows = [&](const std::string& prefix, std::string_view title, Get get, Set set,
                                  const SettingsSliderRange& range, const std::string& directionName) {
        const int headerLine = line++;
        auto [details, detailsGrid] = detailsBox();
        QToolButton* header =
            disclosure(prefix, title, details, [get](const Brush& b) { return hasDynamics((b.*get)()); });
        numberRow(
            header, prefix, range, [get](const Brush& b) { return (b.*get)().value; },
            [get, set](Brush& b, double v) {
                BrushProperty p = (b.*get)();
                p.value = v;
                (b.*set)(p);
            },
            grid, headerLine);
        numberRow(
            new QLabel(settingsText("Pressure"), details), prefix + "Pressure", unit,
            [get](const Brush& b) { return (b.*get)().pressureFactor; },
            [get, set](Brush& b, double v) {
                BrushProperty p = (b.*get)();
                p.pressureFactor = v;
                (b.*set)(p);
            },
            detailsGrid, 0);
        detailsGrid->addWidget(directionButton(
                                   directionName, [get](const Brush& b) { return (b.*get)().pressureDirection; },
                                   [get, set](Brush& b) {
                                       BrushProperty p = (b.*get)();
                                       p.pressureDirection = toggled(p.pressureDirection);
                                       (b.*set)(p);
                                   }),
                               0, 3);
        numberRow(
            new QLabel(settingsText("Jitter"), details), prefix + "Jitter", unit,
            [get](const Brush& b) { return (b.*get)().jitterFactor; },
            [get, set](Brush& b, double v) {
                BrushProperty p = (b.*get)();
                p.jitterFactor = v;
                (b.*set)(p);
            },
            detailsGrid, 1);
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
        const auto scatterSet = [](auto change) {
            return [change](Brush& b, double v) {
                BrushScatterProperty s = b.scatter();
                change(s, v);
                b.setScatter(s);
            };
        };
        numberRow(
            header, "scatter", {0, Brush::maxScatter}, [](const Brush& b) { return b.scatter().value; },
            scatterSet([](BrushScatterProperty& s, double v) { s.value = v; }), grid, headerLine);
        detailsGrid->addWidget(checkBox(
                                   "scatterBothAxesCheckbox", "Both Axes",
                                   [](const Brush& b) { return b.scatter().bothAxes; },
                                   [](Brush& b, bool on) {
                                       BrushScatterProperty s = b.scatter();
                                       s.bothAxes = on;
                                       b.setScatter(s);
                                   }),
                               0, 1);
        numberRow(
            new QLabel(settingsText("Pressure"), details), "scatterPressure", unit,
            [](const Brush& b) { return b.scatter().pressureFactor; },
            scatterSet([](BrushScatterProperty& s, double v) { s.pressureFactor = v; }), detailsGrid, 1);
        detailsGrid->addWidget(directionButton(
                                   "scatterPressureDirectionButton",
                                   [](const Brush& b) { return b.scatter().pressureDirection; },
                                   [](Brush& b) {
                                       BrushScatterProperty s = b.scatter();
                                       s.pressureDirection = toggled(s.pressureDirection);
                                       b.setScatter(s);
                                   }),
                               1, 3);
    }
    {
        const int headerLine = line++;
        auto [details, detailsGrid] = detailsBox();
        QToolButton* header = disclosure("angle", "Angle", details, [](const Brush& b) {
            return b.tipAngle().followStrokeDirection || b.tipAngle().jitterFactor != 0;
        });
        const auto angleSet = [](auto change) {
            return [change](Brush& b, double v) {
                BrushTipAngleProperty a = b.tipAngle();
                change(a, v);
                b.setTipAngle(a);
            };
        };
        numberRow(
            header, "angle", {0, 359}, [](const Brush& b) { return b.tipAngle().value; },
            angleSet([](BrushTipAngleProperty& a, double v) { a.value = v; }), grid, headerLine);
        detailsGrid->addWidget(checkBox(
                                   "angleFollowDirectionButton", "Follow Direction",
                                   [](const Brush& b) { return b.tipAngle().followStrokeDirection; },
                                   [](Brush& b, bool on) {
                                       BrushTipAngleProperty a = b.tipAngle();
                                       a.followStrokeDirection = on;
                                       b.setTipAngle(a);
                                   }),
                               0, 1);
        numberRow(
            new QLabel(settingsText("Jitter"), details), "angleJitter", unit,
            [](const Brush& b) { return b.tipAngle().jitterFactor; },
            angleSet([](BrushTipAngleProperty& a, double v) { a.jitterFactor = v; }), detailsGrid, 1);
    }

    using GetColor = const BrushColorComponentProperty& (Brush::*)() const;
    using SetColor = void (Brush::*)(const BrushColorComponentProperty&);
    const auto colorRows = [&](const std::string& prefix, std::string_view title, GetColor get, SetColor set) {
        const int headerLine = line++;
        auto [details, detailsGrid] = detailsBox();
        grid->addWidget(disclosure(prefix, title, details, [get](const Brush& b) { return hasDynamics((b.*get)()); }),
                        headerLine, 0);
        numberRow(
            new QLabel(settingsText("Pressure"), details), prefix + "Pressure", unit,
            [get](const Brush& b) { return (b.*get)().pressureFactor; },
            [get, set](Brush& b, double v) {
                BrushColorComponentProperty p = (b.*get)();
                p.pressureFactor = v;
                (b.*set)(p);
            },
            detailsGrid, 0);
        detailsGrid->addWidget(directionButton(
                                   prefix + "PressureDirectionButton",
                                   [get](const Brush& b) { return (b.*get)().pressureDirection; },
                                   [get, set](Brush& b) {
                                       BrushColorComponentProperty p = (b.*get)();
                                       p.pressureDirection = toggled(p.pressureDirection);
                                       (b.*set)(p);
                                   }),
                               0, 3);
        numberRow(
            new QLabel(settingsText("Jitter"), details), prefix + "Jitter", unit,
            [get](const Brush& b) { return (b.*get)().jitterFactor; },
            [get, set](Brush& b, double v) {
                BrushColorComponentProperty p = (b.*get)();
                p.jitterFactor = v;
                (b.*set)(p);
            },
            detailsGrid, 1);
    };
    colorRows("hueDynamics", "Hue", &Brush::hueDynamics, &Brush::setHueDynamics);
    colorRows("saturationDynamics", "Saturation", &Brush::saturationDynamics, &Brush::setSaturationDynamics);
    colorRows("brightnessDynamics", "Brightness", &Brush::brightnessDynamics, &Brush::setBrightnessDynamics);

    grid->addWidget(checkBox(
                        "alignToPixelsButton", "Align to Pixels", [](const Brush& b) { return b.alignToPixels(); },
                        [](Brush& b, bool on) { b.setAlignToPixels(on); }),
                    line++, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    m_newPresetButton = new QPushButton(settingsText("New Preset…"), this);
    m_newPresetButton->setObjectName("newPresetButton");
    m_updatePresetButton = new QPushButton(settingsText("Update Preset"), this);
    m_updatePresetButton->setObjectName("updatePresetButton");
    buttons->addWidget(m_newPresetButton);
    buttons->addStretch(1);
    buttons->addWidget(m_updatePresetButton);
    column->addLayout(buttons);
    column->addStretch(1);
    connect(m_newPresetButton, &QPushButton::clicked, this, [this] { runNewBrushPresetDialog(); });
    connect(m_updatePresetButton, &QPushButton::clicked, this, [this] { updateCustomBrushPreset(); });
}

NewBrushPresetDialogController* BrushSettingsViewController::newBrushPresetDialog() const {
    return m_newPresetDialog.data();
}

bool BrushSettingsViewController::isModified() const {
    std::shared_ptr<const Brush> stored;
    try {
        stored = std::dynamic_pointer_cast<const Brush>(BrushManager::shared().ressource(m_brush.identifier()));
    } catch (const std::exception&) {
        return false;
    }
    return stored && !m_brush.matchesPreset(*stored);
}

void BrushSettingsViewController::refresh() {
    const bool modified = isModified();
    const std::string name = m_brush.localizedName();
    m_nameLabel->setText(QString::fromStdString(modified ? std::string(modifiedMark) + name : name));
    m_tipPreview->setBrush(m_brush);
    m_strokePreview->setBrush(m_brush);
    for (const auto& refresher : m_refreshers) {
        refresher();
    }
    m_updatePresetButton->setVisible(modified && BrushManager::shared().ressourceIsCustom(m_brush.identifier()));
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

void BrushSettingsViewController::updateBrushProperty(QObject* sender) {
    const auto editor = m_editors.find(sender);
    if (editor == m_editors.end()) {
        QTK_FATAL("BrushSettingsViewController: unknown sender " +
                  (sender ? sender->objectName().toStdString() : std::string("(none)")) + ".");
    }
    Brush changed = m_brush;
    editor->second(changed, sender);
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
