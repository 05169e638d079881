// CurvesFilterViewController: the settings pane of the Curves adjustment: a channel chooser
// (composite, red, green, blue; a segment shows its "Edited" picture while its curve is not
// the identity), the curve editor over the histogram of the adjustment's input, the input
// and output levels of the selected point, its corner switch, and the black, gray and white
// eyedropper targets with their colours. Edits go straight into the adjustment, which
// records the undo and asks its panes to refresh; the pane records nothing itself.
//
// The composite channel's histogram is taken after the channel curves (so it shows what the
// composite curve works on); a channel's histogram is of the input itself. It is taken over
// the whole page whenever the adjustment is given a new input. Main thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/UI/Adjustments/ColorTargetRow.hpp"
#include "QuorvinImageKit/UI/Controls/HistogramDrawing.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include "Platform/foundation/NotificationCenter.hpp"

#include <QPointer>

#include <array>
#include <optional>

class QLineEdit;
class QToolButton;

namespace qik::ui {

class ColorTargetButton;
class CurvesControl;
class SegmentedControl;

class CurvesFilterViewController final : public FilterViewController {
public:
    struct Ui {
        QPointer<SegmentedControl> channels;
        QPointer<CurvesControl> curves;
        QPointer<QLineEdit> inputField;
        QPointer<QLineEdit> outputField;
        // The black, gray and white point targets.
        std::array<ColorTargetButton*, 3> targetButtons{};
    };
    CurvesFilterViewController(const std::shared_ptr<Filter>& filter, std::string nibName);
    ~CurvesFilterViewController() override;

    // Shows the adjustment: channel pictures, curves, eyedropper marks and colours, and the
    // histogram. Nothing for a filter of another kind or before the view is loaded.
    void update() override;
    void updateHistogram();
    void lastInputImageDidChange() override { updateHistogram(); }

    [[nodiscard]] HistogramDisplayType displayType() const { return m_displayType; }
    // The chooser's choice by tag (a display type's raw value; luminosity is the composite,
    // other tags are ignored).
    void updateSelectedChannel(int tag);
    // A target's define-point switch was clicked: that eyedropper on, or off when it was on.
    void defineColorPoint(ToneColorTarget target);

    // The selected point's x and y. Setting quantises to 1/255 and writes the point; the
    // input stays 1/255 inside its neighbours. None (a cleared field) is 0.
    [[nodiscard]] double selectedInput() const { return m_selectedInput; }
    void setSelectedInput(std::optional<double> value);
    [[nodiscard]] double selectedOutput() const { return m_selectedOutput; }
    void setSelectedOutput(std::optional<double> value);

    // The picture a chooser segment shows (by channel raw value 0...3).
    [[nodiscard]] QString channelIconName(int channel) const;

    // The controls, for hosts and tests.
    [[nodiscard]] const Ui& ui() const { return m_ui; }

protected:
    QWidget* loadView() override;

private:
    Ui m_ui;
    [[nodiscard]] std::shared_ptr<CurvesFilter> curvesFilter() const;
    void curvesDataDidChange();
    void selectionDidChange();
    void showSelectedValues();
    void takeColor(ToneColorTarget target, const qic::PixelRGBA32& color);

    HistogramDisplayType m_displayType = HistogramDisplayType::rgb;
    double m_selectedInput = 0;
    double m_selectedOutput = 0;
    std::array<QString, 4> m_iconNames;
    QPointer<QToolButton> m_cornerSwitch;
    ColorTargetRow m_targetRow;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// Makes Curves adjustments show this pane.
void registerCurvesFilterPane();

} // namespace qik::ui
