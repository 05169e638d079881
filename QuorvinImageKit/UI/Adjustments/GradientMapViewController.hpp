// GradientMapViewController: the Gradient Map pane: the histogram of the image the filter
// last worked on (over the page's rectangle; none before the first application) and the
// gradient editor for the filter's gradient. One change the editor reports is one
// assignment of the filter's gradient (one undo step); the refresh that follows sets an
// equal gradient, which the editor does not report back. The histogram is recomputed on the
// main queue after every change of the filter's last input, which may be announced on a
// rendering thread. Main thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/GradientMapFilter.hpp"
#include "QuorvinImageKit/UI/Colors/ColorGradientEditor.hpp"
#include "QuorvinImageKit/UI/Controls/HistogramView.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include <QPointer>

namespace qik::ui {

class GradientMapViewController final : public FilterViewController, public ColorGradientEditorDelegate {
public:
    struct Ui {
        QPointer<HistogramView> histogramView;
        QPointer<ColorGradientEditor> gradientEditor;
    };
    GradientMapViewController(const std::shared_ptr<Filter>& filter, std::string nibName);

    void update() override;
    void updateHistogram();
    void lastInputImageDidChange() override { updateHistogram(); }

    void colorGradientEditorDidChange(ColorGradientEditor& editor) override;

    // The controls, for hosts and tests.
    [[nodiscard]] const Ui& ui() const { return m_ui; }

protected:
    QWidget* loadView() override;

private:
    Ui m_ui;
    [[nodiscard]] std::shared_ptr<GradientMapFilter> gradientMapFilter() const;
};

} // namespace qik::ui
