// ThresholdViewController: the settings pane of the Threshold adjustment: the level
// control (the generated slider and field of the plain pane) and the histogram of the
// image the filter last worked on, over the page's rectangle, so the user sees where the
// level falls. The histogram is recomputed when the view loads, when the filter asks its
// panes to refresh, and (on the next turn of the main queue) after every change of the
// filter's last input, which may be announced on a rendering thread.
//
// The histogram is drawn above the level control by a histogram view in its luminosity
// form; whatever is set with setHistogramDisplay is told it too. Main thread.
#pragma once

#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include "QuorvinImageKit/UI/Controls/HistogramView.hpp"

#include "QuorvinImageCore/CoreFilters/Histogram.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"

#include <functional>
#include <optional>

namespace qik::ui {

class ThresholdViewController final : public FilterViewController {
    Q_OBJECT

public:
    struct Ui {
        QPointer<HistogramView> histogramView;
    };
    using HistogramDisplay = std::function<void(const std::optional<qic::Histogram>&)>;

    ThresholdViewController(const std::shared_ptr<Filter>& filter, std::string nibName);

    void update() override;
    // None without a page or before the filter has been applied, or when it cannot be had.
    [[nodiscard]] const std::optional<qic::Histogram>& histogram() const { return m_histogram; }
    // Told the histogram now and whenever it changes.
    void setHistogramDisplay(HistogramDisplay display);
    void updateHistogram();
    void lastInputImageDidChange() override { updateHistogram(); }

    // The controls, for hosts and tests (none before the view is loaded).
    [[nodiscard]] const Ui& ui() const { return m_ui; }

protected:
    QWidget* loadView() override;

private:
    Ui m_ui;
    std::optional<qic::Histogram> m_histogram;
    // What the histogram was made from: the same image over the same page is not counted again.
    std::optional<ci::Image> m_source;
    qic::IntegralSize m_sourceSize;
    HistogramDisplay m_display;
};

} // namespace qik::ui
