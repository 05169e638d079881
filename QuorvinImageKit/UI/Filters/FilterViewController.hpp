// FilterViewController: the base of every filter settings pane, placed by its host (the
// filter dialog, the filter tool's options panel, the adjustment-layer tool's panel). It
// holds its filter weakly and is told through update() to show the filter's current values.
//
// The plain pane (this class itself) is the settings pane builder's over the filter's declared
// parameters (SettingsPane: a labelled slider and number field per number, a check box per
// switch, a pop-up per choice, x and y fields per point). Each control writes only through
// the filter (so the filter records the undo); a cleared field writes nothing. The pane follows the filter's settings
// notification on the next turn of the main queue, so typed values show clamped and undo and redo move the controls
// back. Kinds with a pane of their own derive from it and register a factory under their settingsNibName. A drag of any
// slider of the view, generated or the kind's own, is one undo step.
//
// A pane is a controller that owns its view (built on first use); it is held by shared_ptr
// (the filter's pane table holds it weakly). Main thread.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/UI/Controls/SettingsPane.hpp"

#include "Platform/foundation/NotificationCenter.hpp"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qik::ui {

class FilterViewController : public QObject, public qik::FilterPane {
    Q_OBJECT

public:
    // The generated controls of one setting, by the setting's key.
    using SettingControls = SettingsPane::Row;
    // Slider steps between a number's bounds.
    static constexpr int sliderSteps = SettingsPane::sliderSteps;

    FilterViewController(const std::shared_ptr<Filter>& filter, std::string nibName);
    ~FilterViewController() override;

    [[nodiscard]] std::shared_ptr<Filter> filter() const { return m_filter.lock(); }
    void setFilter(const std::shared_ptr<Filter>& filter);
    // The kind's settingsNibName this pane was made for.
    [[nodiscard]] const std::string& nibName() const { return m_nibName; }

    // Built on first use, then refreshed.
    [[nodiscard]] QWidget* view();
    [[nodiscard]] bool isViewLoaded() const { return !m_view.isNull(); }
    // The generated rows, for tests and the kinds' own panes; none before the view is built.
    [[nodiscard]] const std::vector<SettingControls>& settingControls() const;

    // Shows the filter's values; the base refreshes the generated controls. Nothing once
    // the filter is gone.
    void update() override;

protected:
    // Builds the view; the base: the generated controls in a form.
    virtual QWidget* loadView();
    // A kind's own section below the generated rows (after the base's loadView).
    void addSection(QWidget* section);
    // From now on, lastInputImageDidChange() runs on the main queue after each change of the
    // filter's last input (posted by the thread that applies the filter), for this and any later
    // filter of the pane.
    void observeLastInputImage();
    virtual void lastInputImageDidChange() {}

private:
    void observe(const std::shared_ptr<Filter>& filter);
    void groupSliderDrags();
    void scheduleUpdate();

    std::weak_ptr<Filter> m_filter;
    std::string m_nibName;
    QPointer<QWidget> m_view;
    std::unique_ptr<SettingsPane> m_settingsPane;
    fnd::ObserverToken m_observation;
    fnd::ObserverToken m_inputObservation;
    bool m_observesInput = false;
    // Deferred refreshes hold this weakly: one arriving after the pane is gone does nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

using FilterPaneFactory =
    std::function<std::shared_ptr<FilterViewController>(const std::shared_ptr<Filter>& filter, std::string nibName)>;

// Kinds with panes of their own register them under their settingsNibName.
void registerFilterPane(std::string nibName, FilterPaneFactory factory);
[[nodiscard]] bool isFilterPaneRegistered(std::string_view nibName);

// The pane of the filter's kind (the registered one for its settingsNibName, else the plain
// pane), entered in the filter's pane table; none for a kind without settings.
[[nodiscard]] std::shared_ptr<FilterViewController> makeViewController(const std::shared_ptr<Filter>& filter);

} // namespace qik::ui
