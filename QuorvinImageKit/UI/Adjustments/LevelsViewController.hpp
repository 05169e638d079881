// LevelsViewController: the settings pane of the Levels adjustment. It edits one channel at
// a time (composite, red, green, blue; a segment shows its "Edited" picture while its record
// is not the identity): the input row's black, gray (gamma) and white knobs, the output row's
// black and white knobs, a field for each of the five values, the histogram of the
// adjustment's input (which also takes and hands out .alv files), and the black, gray and
// white eyedropper targets with their colours.
//
// The pane keeps no copy of the levels: every value written copies the channel's record from
// the adjustment, replaces one field and assigns the record back, so each is its own change
// of the adjustment (which records the undo and refreshes its panes). Levels show as 0...255,
// the gamma as itself. The composite histogram is taken after the channel levels; a
// channel's histogram is of the input itself. Main thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"
#include "QuorvinImageKit/UI/Adjustments/ColorTargetRow.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include "Platform/foundation/NotificationCenter.hpp"

#include <QPointer>

#include <array>

class QCheckBox;
class QLineEdit;

namespace qik::ui {

class ColorTargetButton;
class LevelsHistogram;
class LevelsSlider;
class SegmentedControl;

class LevelsViewController final : public FilterViewController {
public:
    struct Ui {
        QPointer<SegmentedControl> channels;
        QPointer<LevelsHistogram> histogram;
        QPointer<LevelsSlider> inputSlider;
        QPointer<LevelsSlider> outputSlider;
        std::array<QPointer<QLineEdit>, 5> fields{};
        // The black, gray and white point targets.
        std::array<ColorTargetButton*, 3> targetButtons{};
    };
    static constexpr double minimumGamma = 0.01;
    static constexpr double maximumGamma = 9.99;

    LevelsViewController(const std::shared_ptr<Filter>& filter, std::string nibName);
    ~LevelsViewController() override;

    // Nothing before the view is loaded or for a filter of another kind.
    void update() override;
    void updateHistogram();
    void lastInputImageDidChange() override { updateHistogram(); }

    [[nodiscard]] LevelsChannel selectedChannel() const { return m_selectedChannel; }
    void updateSelectedChannel(LevelsChannel channel);
    void defineColorPoint(ToneColorTarget target);

    // The selected channel's values; writing clamps (input low below 1, input high above 0,
    // gamma 0.01...9.99, outputs 0...1) and assigns the record.
    [[nodiscard]] double inputLow() const;
    void setInputLow(double value);
    [[nodiscard]] double inputGamma() const;
    void setInputGamma(double value);
    [[nodiscard]] double inputHigh() const;
    void setInputHigh(double value);
    [[nodiscard]] double outputLow() const;
    void setOutputLow(double value);
    [[nodiscard]] double outputHigh() const;
    void setOutputHigh(double value);

    [[nodiscard]] QString channelIconName(int channel) const;

    // The controls, for hosts and tests.
    [[nodiscard]] const Ui& ui() const { return m_ui; }

protected:
    QWidget* loadView() override;

private:
    Ui m_ui;
    using Field = double LevelsFilter::ChannelLevels::*;
    [[nodiscard]] std::shared_ptr<LevelsFilter> levelsFilter() const;
    [[nodiscard]] double value(Field field) const;
    void write(Field field, double value);
    void sliderDidChange(const LevelsSlider& slider);
    void fieldDidChange(int index);
    void takeColor(ToneColorTarget target, const qic::PixelRGBA32& color);

    LevelsChannel m_selectedChannel = LevelsChannel::rgb;
    std::array<QString, 4> m_iconNames;
    QPointer<QWidget> m_preserveShadowDetailPanel;
    QPointer<QCheckBox> m_preserveShadowDetailCheckbox;
    ColorTargetRow m_targetRow;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// Makes Levels adjustments show this pane.
void registerLevelsPane();

} // namespace qik::ui
