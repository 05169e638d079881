#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/UI/Controls/LevelsSlider.hpp"
#include "QuorvinImageKit/UI/Controls/SliderDragUndo.hpp"

#include <QSlider>

#include <map>
#include <string_view>
#include <utility>

namespace qik::ui {

namespace {

std::map<std::string, FilterPaneFactory, std::less<>>& paneFactories() {
    static std::map<std::string, FilterPaneFactory, std::less<>> factories;
    return factories;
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
            if (m_settingsPane) {
                child->disconnect(m_settingsPane.get());
            }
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
    m_settingsPane = std::make_unique<SettingsPane>(
        [this, alive = std::weak_ptr(m_alive)]() -> std::shared_ptr<EditableSettings> {
            return alive.lock() ? m_filter.lock() : nullptr;
        },
        [this, alive = std::weak_ptr(m_alive)] {
            const auto filter = alive.lock() ? m_filter.lock() : nullptr;
            return filter ? SliderDragUndoTarget{filter->undoManager(), filter->page()} : SliderDragUndoTarget{};
        });
    return m_settingsPane->view();
}

void FilterViewController::addSection(QWidget* section) {
    if (m_settingsPane) {
        m_settingsPane->addSection(section);
    }
}

const std::vector<FilterViewController::SettingControls>& FilterViewController::settingControls() const {
    static const std::vector<SettingControls> none;
    return m_settingsPane ? m_settingsPane->ui().rows : none;
}

void FilterViewController::update() {
    if (m_settingsPane) {
        m_settingsPane->update();
    }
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
