// ChannelMixerViewController: the Channel Mixer pane: an output channel selector (red,
// green, blue, and the grey mix, whose choice is the monochrome switch) and a slider and a
// field for the selected mix's red, green and blue weights and constant, in percent
// (−200...200; typed values are clamped). A colour segment shows its "…Edited" image while
// its mix is not the identity (outside monochrome mode). The pane opens on red, or on the
// grey mix for a monochrome filter. Main thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/ChannelMixerFilter.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QSlider>

#include <array>

namespace qik::ui {

class ChannelMixerViewController final : public FilterViewController {
public:
    struct Ui {
        QPointer<SegmentedControl> channelControl;
        QPointer<QCheckBox> monochromeBox;
    };
    // The tags of the selector's segments.
    enum class SelectedChannel { red = 0, green = 1, blue = 2, monochrome = 3 };
    // None for a raw value above 3.
    [[nodiscard]] static std::optional<SelectedChannel> selectedChannel(std::int64_t rawValue);
    [[nodiscard]] static QString iconName(SelectedChannel channel, bool edited);

    ChannelMixerViewController(const std::shared_ptr<Filter>& filter, std::string nibName);

    void update() override;

    [[nodiscard]] SelectedChannel selectedChannel() const { return m_selectedChannel; }
    // A different channel switches the filter's monochrome mode to match and refreshes.
    void setSelectedChannel(SelectedChannel channel);

    // 0 red, 1 green, 2 blue, 3 constant.
    [[nodiscard]] QSlider* slider(int field) const { return m_sliders[static_cast<std::size_t>(field)]; }
    [[nodiscard]] QDoubleSpinBox* textField(int field) const { return m_fields[static_cast<std::size_t>(field)]; }

    // What the controls run: one field of the selected mix (model units), the switch.
    void updateField(int field, double value);
    void updateIsMonochrome();

    // The controls, for hosts and tests.
    [[nodiscard]] const Ui& ui() const { return m_ui; }

protected:
    QWidget* loadView() override;

private:
    Ui m_ui;
    [[nodiscard]] std::shared_ptr<ChannelMixerFilter> channelMixerFilter() const;

    SelectedChannel m_selectedChannel = SelectedChannel::red;
    std::array<QPointer<QSlider>, 4> m_sliders;
    std::array<QPointer<QDoubleSpinBox>, 4> m_fields;
    bool m_isRefreshing = false;
};

} // namespace qik::ui
