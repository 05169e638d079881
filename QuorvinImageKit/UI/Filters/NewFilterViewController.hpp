// NewFilterViewController<F>: the generic base of the settings views of image-graph filters
// of kind F. It keeps its filter alive, builds its view on first use, and refreshes its
// controls (update()) on the next turn of the main queue after every change the filter
// posts, whether it came from the view, from undo or from a preset. A concrete view names
// its layout (viewNibName), builds it in loadView() and reads the filter in update(); its
// actions only assign the filter's properties. Main thread.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/NotificationCenter.hpp"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <concepts>
#include <memory>
#include <string_view>

namespace qik::ui {

template <std::derived_from<Filter> F>
class NewFilterViewController : public QObject {
public:
    explicit NewFilterViewController(std::shared_ptr<F> filter) : m_filter(std::move(filter)) {}
    ~NewFilterViewController() override {
        if (m_observation.isValid()) {
            fnd::NotificationCenter::defaultCenter().removeObserver(m_observation);
        }
        delete m_view.data();
    }
    NewFilterViewController(const NewFilterViewController&) = delete;
    NewFilterViewController& operator=(const NewFilterViewController&) = delete;

    [[nodiscard]] const std::shared_ptr<F>& filter() const { return m_filter; }
    [[nodiscard]] virtual std::string_view viewNibName() const = 0;

    // Built on first use: the layout, then the observation, then one refresh.
    [[nodiscard]] QWidget* view() {
        if (!m_view) {
            m_view = loadView();
            viewDidLoad();
        }
        return m_view;
    }
    [[nodiscard]] bool isViewLoaded() const { return !m_view.isNull(); }

    // Reads the filter's values into the controls; the base has none.
    virtual void update() {}
    // The filter posted a change: refresh later, on the main queue.
    virtual void propertiesDidChange() {
        std::weak_ptr<int> alive = m_alive;
        dispatch::mainQueue()->async([this, alive] {
            if (alive.lock()) {
                update();
            }
        });
    }

protected:
    virtual QWidget* loadView() = 0;
    virtual void viewDidLoad() {
        const Filter* object = m_filter.get();
        m_observation = fnd::NotificationCenter::defaultCenter().addObserver(
            Filter::settingsDidChangeNotification, object, [this](const fnd::Notification&) { propertiesDidChange(); });
        update();
    }

private:
    std::shared_ptr<F> m_filter;
    QPointer<QWidget> m_view;
    fnd::ObserverToken m_observation;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace qik::ui
