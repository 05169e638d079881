#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Controls/LevelsSlider.hpp"
#include "QuorvinImageKit/UI/Controls/SliderDragUndo.hpp"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace qik::ui {

namespace {

std::map<std::string, FilterPaneFactory, std::less<>>& paneFactories() {
    static std::map<std::string, FilterPaneFactory, std::less<>> factories;
    return factories;
}

QString filterNumber(double value, int digits) { return QString::number(value, 'g', digits); }

// The field's number; none for an empty field or text that is not a finite number.
std::optional<double> filterParsed(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional(v) : std::nullopt;
}

using Scale = FilterParameter::SliderScale;

double scaled(Scale scale, double value) { return scale == Scale::negatingLog10 ? -std::log10(value) : value; }
double unscaled(Scale scale, double position) {
    return scale == Scale::negatingLog10 ? std::pow(10.0, -position) : position;
}

// A declared parameter's way of being shown; the defaults for a setting that is none.
struct Presentation {
    std::string_view label;
    Scale scale = Scale::linear;
    int digits = 10;
};

Presentation presentation(const Filter& filter, const FilterSetting& setting) {
    const FilterParameter* p = filter.parameterNamed(setting.key);
    if (!p) {
        return {setting.key};
    }
    return {p->labelKey.empty() ? std::string_view(setting.key) : p->labelKey, p->sliderScale, p->fieldDigits};
}

// The slider's ends in the scale's terms, left first: the bounds as they are on a linear
// slider, the smaller scaled value at the left on another.
std::pair<double, double> sliderEnds(const FilterSetting& s, Scale scale) {
    if (scale == Scale::linear) {
        return {s.minimum, s.maximum};
    }
    const double a = scaled(scale, s.minimum);
    const double b = scaled(scale, s.maximum);
    return {std::min(a, b), std::max(a, b)};
}

int sliderPosition(const FilterSetting& s, Scale scale, double value) {
    const auto [left, right] = sliderEnds(s, scale);
    if (!(right > left)) {
        return 0;
    }
    const double t = std::clamp((scaled(scale, value) - left) / (right - left), 0.0, 1.0);
    return static_cast<int>(std::lround(t * FilterViewController::sliderSteps));
}

double sliderValue(const FilterSetting& s, Scale scale, int position) {
    const auto [left, right] = sliderEnds(s, scale);
    return unscaled(scale, left + (right - left) * position / FilterViewController::sliderSteps);
}

} // namespace

FilterViewController::FilterViewController(const std::shared_ptr<Filter>& filter, std::string nibName)
    : m_filter(filter), m_nibName(std::move(nibName)) {
    observe(filter);
}

FilterViewController::~FilterViewController() {
    for (auto* token : {&m_observation, &m_inputObservation}) {
        if (token->isValid()) {
            fnd::NotificationCenter::defaultCenter().removeObserver(*token);
        }
    }
    if (m_view) {
        // Focus leaving a field of a view that is going would still reach this controller.
        for (auto* child : m_view->findChildren<QObject*>()) {
            child->disconnect(this);
        }
        delete m_view.data();
    }
}

void FilterViewController::setFilter(const std::shared_ptr<Filter>& filter) {
    m_filter = filter;
    observe(filter);
    update();
}

void FilterViewController::observe(const std::shared_ptr<Filter>& filter) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (auto* token : {&m_observation, &m_inputObservation}) {
        if (token->isValid()) {
            center.removeObserver(*token);
            *token = {};
        }
    }
    if (!filter) {
        return;
    }
    const Filter* object = filter.get();
    m_observation = center.addObserver(Filter::settingsDidChangeNotification, object,
                                       [this](const fnd::Notification&) { scheduleUpdate(); });
    if (m_observesInput) {
        std::weak_ptr<int> alive = m_alive;
        m_inputObservation = center.addObserver(Filter::lastInputImageDidChangeNotification, object,
                                                [this, alive](const fnd::Notification&) {
                                                    dispatch::mainQueue()->async([this, alive] {
                                                        if (alive.lock()) {
                                                            lastInputImageDidChange();
                                                        }
                                                    });
                                                });
    }
}

void FilterViewController::observeLastInputImage() {
    if (!m_observesInput) {
        m_observesInput = true;
        observe(m_filter.lock());
    }
}

void FilterViewController::scheduleUpdate() {
    std::weak_ptr<int> alive = m_alive;
    dispatch::mainQueue()->async([this, alive] {
        if (alive.lock()) {
            update();
        }
    });
}

QWidget* FilterViewController::view() {
    if (!m_view) {
        m_view = loadView();
        groupSliderDrags();
        update();
    }
    return m_view;
}

void FilterViewController::groupSliderDrags() {
    // The view may outlive the pane: a drag then groups nothing.
    const auto target = [this, alive = std::weak_ptr(m_alive)] {
        const auto filter = alive.lock() ? m_filter.lock() : nullptr;
        return filter ? SliderDragUndoTarget{filter->undoManager(), filter->page()} : SliderDragUndoTarget{};
    };
    for (QSlider* slider : m_view->findChildren<QSlider*>()) {
        groupSliderDragsIntoOneUndoStep(*slider, target);
    }
    // The knob rows declare no meta-object of their own, so they are told apart by their type.
    for (QWidget* child : m_view->findChildren<QWidget*>()) {
        if (auto* slider = dynamic_cast<LevelsSlider*>(child)) {
            groupSliderDragsIntoOneUndoStep(*slider, target);
        }
    }
}

QWidget* FilterViewController::loadView() {
    auto* view = new QWidget;
    auto* form = new QFormLayout(view);
    m_controls.clear();
    const auto filter = m_filter.lock();
    if (!filter) {
        return view;
    }
    for (const FilterSetting& setting : filter->settings()) {
        SettingControls c{setting};
        const std::size_t index = m_controls.size();
        c.label = new QLabel(QString::fromStdString(localizedString(presentation(*filter, setting).label)), view);
        if (setting.kind == FilterSetting::Kind::toggle) {
            c.checkBox = new QCheckBox(view);
            connect(c.checkBox, &QCheckBox::toggled, this, [this, index](bool on) { checkBoxToggled(index, on); });
            form->addRow(c.label, c.checkBox);
        } else {
            auto* row = new QWidget(view);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            c.slider = new QSlider(Qt::Horizontal, row);
            c.slider->setRange(0, sliderSteps);
            c.field = new QLineEdit(row);
            c.field->setAlignment(Qt::AlignRight);
            c.field->setMaximumWidth(80);
            layout->addWidget(c.slider, 1);
            layout->addWidget(c.field);
            connect(c.slider, &QSlider::valueChanged, this,
                    [this, index](int position) { sliderMoved(index, position); });
            connect(c.field, &QLineEdit::editingFinished, this, [this, index] { fieldEdited(index); });
            form->addRow(c.label, row);
        }
        m_controls.push_back(c);
    }
    return view;
}

void FilterViewController::update() {
    const auto filter = m_filter.lock();
    if (!filter) {
        return;
    }
    m_isUpdating = true;
    // Bounds may move with another setting (a mode that swaps ranges): the slider maps
    // between the bounds in force now.
    const std::vector<FilterSetting> current = filter->settings();
    for (SettingControls& c : m_controls) {
        const auto it = std::find_if(current.begin(), current.end(),
                                     [&](const FilterSetting& s) { return s.key == c.setting.key; });
        if (it != current.end()) {
            c.setting.minimum = it->minimum;
            c.setting.maximum = it->maximum;
        }
    }
    for (const SettingControls& c : m_controls) {
        const auto value = filter->settingValue(c.setting.key);
        if (!value) {
            continue;
        }
        if (c.checkBox) {
            c.checkBox->setChecked(*value != 0);
        }
        const Presentation shown = presentation(*filter, c.setting);
        if (c.slider) {
            c.slider->setValue(sliderPosition(c.setting, shown.scale, *value));
        }
        if (c.field) {
            c.field->setText(filterNumber(*value, shown.digits));
        }
    }
    m_isUpdating = false;
}

void FilterViewController::sliderMoved(std::size_t index, int position) {
    const auto filter = m_filter.lock();
    if (m_isUpdating || !filter) {
        return;
    }
    const FilterSetting& s = m_controls[index].setting;
    filter->setSettingValue(s.key, sliderValue(s, presentation(*filter, s).scale, position));
}

void FilterViewController::fieldEdited(std::size_t index) {
    const auto filter = m_filter.lock();
    if (m_isUpdating || !filter) {
        return;
    }
    const auto value = filterParsed(m_controls[index].field->text());
    filter->setSettingValue(m_controls[index].setting.key, value);
    // A cleared or unreadable field (or a value the filter kept) shows the filter's value again.
    scheduleUpdate();
}

void FilterViewController::checkBoxToggled(std::size_t index, bool on) {
    const auto filter = m_filter.lock();
    if (m_isUpdating || !filter) {
        return;
    }
    filter->setSettingValue(m_controls[index].setting.key, on ? 1.0 : 0.0);
}

void registerFilterPane(std::string nibName, FilterPaneFactory factory) {
    paneFactories()[std::move(nibName)] = std::move(factory);
}

bool isFilterPaneRegistered(std::string_view nibName) {
    const auto& factories = paneFactories();
    const auto it = factories.find(nibName);
    return it != factories.end() && it->second;
}

std::shared_ptr<FilterViewController> makeViewController(const std::shared_ptr<Filter>& filter) {
    if (!filter) {
        return nullptr;
    }
    const auto nib = filter->settingsNibName();
    if (!nib) {
        return nullptr;
    }
    std::shared_ptr<FilterViewController> pane;
    const auto& factories = paneFactories();
    if (const auto it = factories.find(*nib); it != factories.end() && it->second) {
        pane = it->second(filter, std::string(*nib));
    } else {
        pane = std::make_shared<FilterViewController>(filter, std::string(*nib));
    }
    filter->addViewController(pane);
    return pane;
}

} // namespace qik::ui
