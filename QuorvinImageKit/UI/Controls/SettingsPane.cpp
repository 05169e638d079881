#include "QuorvinImageKit/UI/Controls/SettingsPane.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace qik::ui {

namespace {

using PaneSettingType = SettingDeclaration::Type;
using PaneSliderScale = SettingDeclaration::SliderScale;

QString settingsPaneText(SettingTitle title) { return QString::fromStdString(localizedString(title.key())); }

QString settingsPaneNumber(double value, int digits) { return QString::number(value, 'g', digits); }

// The field's number; none for an empty field or text that is not a finite number.
std::optional<double> settingsPaneParsed(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional(v) : std::nullopt;
}

double paneScaled(PaneSliderScale scale, double value) {
    return scale == PaneSliderScale::negatingLog10 ? -std::log10(value) : value;
}
double paneUnscaled(PaneSliderScale scale, double position) {
    return scale == PaneSliderScale::negatingLog10 ? std::pow(10.0, -position) : position;
}

// The slider's ends in the scale's terms, left first: the ends as they are on a linear slider,
// the smaller scaled value at the left on another.
std::pair<double, double> paneScaledEnds(std::pair<double, double> ends, PaneSliderScale scale) {
    if (scale == PaneSliderScale::linear) {
        return ends;
    }
    const double a = paneScaled(scale, ends.first);
    const double b = paneScaled(scale, ends.second);
    return {std::min(a, b), std::max(a, b)};
}

int paneSliderPosition(std::pair<double, double> ends, PaneSliderScale scale, double value) {
    const auto [left, right] = paneScaledEnds(ends, scale);
    if (!(right > left)) {
        return 0;
    }
    const double t = std::clamp((paneScaled(scale, value) - left) / (right - left), 0.0, 1.0);
    return static_cast<int>(std::lround(t * SettingsPane::sliderSteps));
}

double paneSliderValue(std::pair<double, double> ends, PaneSliderScale scale, int position) {
    const auto [left, right] = paneScaledEnds(ends, scale);
    return paneUnscaled(scale, left + (right - left) * position / SettingsPane::sliderSteps);
}

QLineEdit* settingsPaneField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setAlignment(Qt::AlignRight);
    field->setMaximumWidth(80);
    return field;
}

// The field being typed in keeps its text while it reads as the value.
void showSettingsPaneNumber(QLineEdit* field, double value, int digits) {
    if (field->hasFocus()) {
        if (const auto typed = settingsPaneParsed(field->text()); typed && *typed == value) {
            return;
        }
    }
    field->setText(settingsPaneNumber(value, digits));
}

} // namespace

SettingsPane::SettingsPane(Source source, std::function<SliderDragUndoTarget()> dragUndo, QWidget* parent)
    : m_source(std::move(source)), m_dragUndo(std::move(dragUndo)) {
    m_ui.view = new QWidget(parent);
    m_view = m_ui.view;
    m_ui.form = new QFormLayout(m_ui.view);
    // A long label puts its control on the line below rather than widening the pane beyond
    // the sidebar.
    m_ui.form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    m_ui.form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const auto settings = m_source ? m_source() : nullptr;
    if (!settings) {
        return;
    }
    for (const SettingDeclaration& setting : settings->settingDeclarations()) {
        addRow(setting);
    }
}

SettingsPane::~SettingsPane() {
    for (const auto& token : m_wellObservations) {
        fnd::NotificationCenter::defaultCenter().removeObserver(token);
    }
}

const SettingsPane::Row* SettingsPane::row(std::string_view key) const {
    const auto it = std::ranges::find(m_ui.rows, key, &Row::key);
    return it == m_ui.rows.end() ? nullptr : &*it;
}

void SettingsPane::addSection(QWidget* section) {
    section->setParent(m_ui.view);
    m_ui.form->addRow(section);
}

void SettingsPane::addRow(const SettingDeclaration& setting) {
    Row row{std::string(setting.key), &setting};
    const std::size_t index = m_ui.rows.size();
    QWidget* view = m_ui.view;
    switch (setting.type) {
    case PaneSettingType::number:
    case PaneSettingType::integer:
        row.label = new QLabel(settingsPaneText(setting.title), view);
        addNumberRow(row);
        m_ui.form->addRow(row.label, row.fieldRow);
        break;
    case PaneSettingType::toggle:
        if (!setting.choices.empty()) {
            addPopUpRow(row);
            break;
        }
        // The check box carries its title, so the row reads as one control.
        row.checkBox = new QCheckBox(settingsPaneText(setting.title), view);
        connect(row.checkBox, &QCheckBox::toggled, this, [this, index](bool on) {
            if (const auto settings = m_source(); settings && !m_isUpdating) {
                settings->setSettingValue(m_ui.rows[index].key, on ? 1.0 : 0.0);
            }
        });
        m_ui.form->addRow(row.checkBox);
        break;
    case PaneSettingType::choice:
        addPopUpRow(row);
        break;
    case PaneSettingType::point:
        row.label = new QLabel(settingsPaneText(setting.title), view);
        addPointRow(row);
        m_ui.form->addRow(row.label, row.fieldRow);
        break;
    case PaneSettingType::color:
        row.label = new QLabel(settingsPaneText(setting.title), view);
        row.well = new ColorButton(view);
        m_wellObservations.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
            ColorButton::colorDidChangeNotification, row.well, [this, index](const fnd::Notification&) {
                const Row& r = m_ui.rows[index];
                if (const auto settings = m_source(); settings && !m_isUpdating) {
                    settings->setColorValue(r.key, r.well->color());
                }
            }));
        m_ui.form->addRow(row.label, row.well);
        break;
    }
    // Named by their key, so that a test or a screenshot's fault finds them.
    const QString name = QString::fromUtf8(setting.key.data(), static_cast<qsizetype>(setting.key.size()));
    for (QWidget* control :
         {static_cast<QWidget*>(row.slider), static_cast<QWidget*>(row.field), static_cast<QWidget*>(row.checkBox),
          static_cast<QWidget*>(row.popUp), static_cast<QWidget*>(row.well)}) {
        if (control) {
            control->setObjectName(name);
        }
    }
    if (row.x) {
        row.x->setObjectName(name + QStringLiteral("X"));
        row.y->setObjectName(name + QStringLiteral("Y"));
    }
    m_ui.rows.push_back(std::move(row));
}

void SettingsPane::addPopUpRow(Row& row) {
    const std::size_t index = m_ui.rows.size();
    row.label = new QLabel(settingsPaneText(row.declaration->title), m_ui.view);
    row.popUp = new QComboBox(m_ui.view);
    row.popUp->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (const SettingChoice& item : row.declaration->choices) {
        row.popUp->addItem(settingsPaneText(item.title), item.value);
    }
    connect(row.popUp, &QComboBox::activated, this, [this, index](int item) {
        const auto settings = m_source();
        const Row& r = m_ui.rows[index];
        if (settings && !m_isUpdating && item >= 0) {
            settings->setSettingValue(r.key, r.popUp->itemData(item).toDouble());
        }
    });
    m_ui.form->addRow(row.label, row.popUp);
}

void SettingsPane::addNumberRow(Row& row) {
    const std::size_t index = m_ui.rows.size();
    row.fieldRow = new QWidget(m_ui.view);
    auto* layout = new QHBoxLayout(row.fieldRow);
    layout->setContentsMargins(0, 0, 0, 0);
    row.slider = new QSlider(Qt::Horizontal, row.fieldRow);
    row.slider->setRange(0, sliderSteps);
    row.field = settingsPaneField(row.fieldRow);
    layout->addWidget(row.slider, 1);
    layout->addWidget(row.field);
    connect(row.slider, &QSlider::valueChanged, this, [this, index](int position) { sliderMoved(index, position); });
    connect(row.field, &QLineEdit::editingFinished, this, [this, index] { fieldEdited(index); });
    groupSliderDragsIntoOneUndoStep(*row.slider, [this, alive = std::weak_ptr(m_alive)] {
        return alive.lock() && m_dragUndo ? m_dragUndo() : SliderDragUndoTarget{};
    });
}

void SettingsPane::addPointRow(Row& row) {
    const std::size_t index = m_ui.rows.size();
    row.fieldRow = new QWidget(m_ui.view);
    auto* layout = new QHBoxLayout(row.fieldRow);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const bool isX : {true, false}) {
        auto* name = new QLabel(isX ? QStringLiteral("X") : QStringLiteral("Y"), row.fieldRow);
        QLineEdit* field = settingsPaneField(row.fieldRow);
        name->setBuddy(field);
        layout->addWidget(name);
        layout->addWidget(field, 1);
        (isX ? row.x : row.y) = field;
        connect(field, &QLineEdit::editingFinished, this, [this, index, isX] { pointEdited(index, isX); });
    }
}

void SettingsPane::sliderMoved(std::size_t index, int position) {
    const auto settings = m_source();
    if (m_isUpdating || !settings) {
        return;
    }
    const Row& r = m_ui.rows[index];
    settings->setSettingValue(
        r.key, paneSliderValue(settings->settingSliderEnds(r.key), r.declaration->sliderScale, position));
}

void SettingsPane::fieldEdited(std::size_t index) {
    const auto settings = m_source();
    if (m_isUpdating || !settings) {
        return;
    }
    const Row& r = m_ui.rows[index];
    const auto typed = settingsPaneParsed(r.field->text());
    settings->setSettingValue(r.key, typed ? std::optional(*typed / r.declaration->fieldScale) : std::nullopt);
    // A cleared or unreadable field (or a value the owner kept) shows the owner's value again.
    scheduleUpdate();
}

void SettingsPane::pointEdited(std::size_t index, bool isX) {
    const auto settings = m_source();
    if (m_isUpdating || !settings) {
        return;
    }
    const Row& r = m_ui.rows[index];
    const auto point = settings->pointValue(r.key);
    const auto typed = settingsPaneParsed((isX ? r.x : r.y)->text());
    if (point && typed) {
        settings->setPointValue(r.key, isX ? cg::Point{*typed, point->y} : cg::Point{point->x, *typed});
    }
    scheduleUpdate();
}

void SettingsPane::scheduleUpdate() {
    dispatch::mainQueue()->async([this, alive = std::weak_ptr(m_alive)] {
        if (alive.lock()) {
            update();
        }
    });
}

void SettingsPane::update() {
    const auto settings = m_source && m_view ? m_source() : nullptr;
    if (!settings) {
        return;
    }
    m_isUpdating = true;
    for (const Row& r : m_ui.rows) {
        showRow(*settings, r);
    }
    m_isUpdating = false;
}

void SettingsPane::showRow(const EditableSettings& settings, const Row& r) {
    const bool shown = settings.isSettingShown(r.key);
    for (QWidget* w : {static_cast<QWidget*>(r.label), r.fieldRow, static_cast<QWidget*>(r.checkBox),
                       static_cast<QWidget*>(r.popUp), static_cast<QWidget*>(r.well)}) {
        if (w) {
            w->setVisible(shown);
        }
    }
    const SettingDeclaration& d = *r.declaration;
    if (d.type == PaneSettingType::point) {
        if (const auto p = settings.pointValue(r.key)) {
            showSettingsPaneNumber(r.x, p->x, d.fieldDigits);
            showSettingsPaneNumber(r.y, p->y, d.fieldDigits);
        }
        return;
    }
    if (d.type == PaneSettingType::color) {
        if (const auto color = settings.colorValue(r.key)) {
            r.well->setColor(*color);
        }
        return;
    }
    const auto value = settings.settingValue(r.key);
    if (!value) {
        return;
    }
    if (r.checkBox) {
        r.checkBox->setChecked(*value != 0);
    }
    if (r.popUp) {
        r.popUp->setCurrentIndex(r.popUp->findData(*value));
    }
    if (r.slider) {
        // Bounds may move with another setting (a mode that swaps ranges): the slider maps
        // between the ends in force now.
        r.slider->setValue(paneSliderPosition(settings.settingSliderEnds(r.key), d.sliderScale, *value));
    }
    if (r.field) {
        r.field->setText(settingsPaneNumber(*value * d.fieldScale, d.fieldDigits));
    }
}

} // namespace qik::ui
