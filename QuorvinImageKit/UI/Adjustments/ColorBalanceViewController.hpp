// ColorBalanceViewController: the Color Balance pane. One tonal range at a time (shadows,
// midtones, highlights; a range with any non-zero value shows its "…Edited" image), a slider
// and a field each for red, green and blue, and the preserve-luminosity switch. Fields and
// sliders run −100...100 in every range: shadow and highlight values ×255, midtones ×100.
// Each action writes one whole balance record; the filter clamps, and its refresh (later, on
// the main queue) shows what was stored. Starts on midtones. Main thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/ColorBalanceFilter.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>
#include <QSlider>

#include <array>

namespace qik::ui {

class ColorBalanceViewController final : public FilterViewController {
public:
    struct Ui {
        QPointer<SegmentedControl> rangeControl;
        QPointer<QCheckBox> preserveBox;
    };
    using TonalRange = ColorBalanceFilter::TonalRange;
    // The factor between a range's model values and the fields: 255 or 100.
    [[nodiscard]] static double fieldScale(TonalRange range) { return range == TonalRange::midtones ? 100 : 255; }
    [[nodiscard]] static QString iconName(TonalRange range, bool edited);

    ColorBalanceViewController(const std::shared_ptr<Filter>& filter, std::string nibName);

    void update() override;

    [[nodiscard]] TonalRange selectedTonalRange() const { return m_selectedTonalRange; }
    // A different range refreshes the controls at once.
    void setSelectedTonalRange(TonalRange range);

    // 0 red, 1 green, 2 blue.
    [[nodiscard]] QSlider* slider(int channel) const { return m_sliders[static_cast<std::size_t>(channel)]; }
    [[nodiscard]] QDoubleSpinBox* textField(int channel) const { return m_fields[static_cast<std::size_t>(channel)]; }

    // What the controls run: one channel from its slider or field, and the switch.
    void updateChannel(int channel, double modelValue);
    void updateIsPreservingLuminosity();

    // The controls, for hosts and tests.
    [[nodiscard]] const Ui& ui() const { return m_ui; }

protected:
    QWidget* loadView() override;

private:
    Ui m_ui;
    [[nodiscard]] std::shared_ptr<ColorBalanceFilter> colorBalanceFilter() const;

    TonalRange m_selectedTonalRange = TonalRange::midtones;
    std::array<QPointer<QSlider>, 3> m_sliders;
    std::array<QPointer<QDoubleSpinBox>, 3> m_fields;
    bool m_isRefreshing = false;
};

} // namespace qik::ui
