#include "QuorvinImageKit/UI/Filters/StylizeFilterPanes.hpp"

#include "QuorvinImageKit/EffectFilters/MinimumMaximumFilter.hpp"
#include "QuorvinImageKit/UI/Controls/SettingsPane.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolViewController.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/NotificationCenter.hpp"

#include <QObject>

#include <memory>
#include <string>

namespace qik::ui {

namespace {

// The plain pane of an image-graph filter, keeping its filter alive and refreshed after each of
// its changes, from the view, an undo or a preset.
class DeclaredImageFilterPane final : public QObject {
public:
    explicit DeclaredImageFilterPane(std::shared_ptr<Filter> filter)
        : m_filter(std::move(filter)),
          m_pane([filter = m_filter]() -> std::shared_ptr<EditableSettings> { return filter; },
                 [filter = std::weak_ptr(m_filter)] {
                     const auto f = filter.lock();
                     return f ? SliderDragUndoTarget{f->undoManager(), f} : SliderDragUndoTarget{};
                 }) {
        m_observation = fnd::NotificationCenter::defaultCenter().addObserver(
            Filter::settingsDidChangeNotification, m_filter.get(),
            [this, alive = std::weak_ptr(m_alive)](const fnd::Notification&) {
                dispatch::mainQueue()->async([this, alive] {
                    if (alive.lock()) {
                        m_pane.update();
                    }
                });
            });
        m_pane.update();
    }
    ~DeclaredImageFilterPane() override {
        fnd::NotificationCenter::defaultCenter().removeObserver(m_observation);
        // The view goes with its pane, wherever its host put it.
        delete m_pane.view();
    }
    DeclaredImageFilterPane(const DeclaredImageFilterPane&) = delete;
    DeclaredImageFilterPane& operator=(const DeclaredImageFilterPane&) = delete;

    [[nodiscard]] QWidget* view() const { return m_pane.view(); }

private:
    std::shared_ptr<Filter> m_filter;
    SettingsPane m_pane;
    fnd::ObserverToken m_observation;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace

void registerStylizeFilterPanes() {
    registerImageFilterPane(std::string(NewMinimumMaximumFilter::filterName), [](const std::shared_ptr<Filter>& f) {
        auto pane = std::make_shared<DeclaredImageFilterPane>(f);
        QWidget* view = pane->view();
        return ImageFilterPane{pane, view};
    });
}

} // namespace qik::ui
