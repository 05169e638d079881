// HueSaturationViewController: the Hue & Saturation pane. A range selector (All Colors,
// a gap, then Reds … Magentas; ranges that differ from their defaults show their "…Edited"
// image), the range's name, the hue ring with the range's handles, hue, saturation and
// lightness (slider and field; fields in degrees and percent) and the colorize switch.
//
// The pane keeps no copy of the parameters: each control writes one whole value into the
// filter (hue reduced into (−180, 180] or, colorizing, [0, 360); saturation and lightness
// clamped), and update() re-reads everything. The filter's refresh arrives later on the
// main queue, so a typed value out of range is replaced by what was stored; one that stores
// nothing new stays as typed. While colorizing the selector shows All Colors with the colour
// segments disabled, and the selected range comes back when colorizing ends. Main thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/HueSaturationFilter.hpp"
#include "QuorvinImageKit/UI/Adjustments/HueRotationControl.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>
#include <QSlider>

#include <functional>
#include <optional>

namespace qik::ui {

class HueSaturationViewController final : public FilterViewController {
public:
    struct Ui {
        QPointer<SegmentedControl> rangeControl;
        QPointer<QLabel> rangeLabel;
        QPointer<HueRotationControl> hueRotation;
        QPointer<QLabel> hueRangeLabel;
        QPointer<QDoubleSpinBox> hueField;
        QPointer<QSlider> saturationSlider;
        QPointer<QDoubleSpinBox> saturationField;
        QPointer<QSlider> lightnessSlider;
        QPointer<QDoubleSpinBox> lightnessField;
        QPointer<QCheckBox> colorizeBox;
    };
    // Raw values are the segments' tags; segment index = raw value + 1 except All Colors (0).
    enum class SelectedColorRange { all = 0, red = 1, yellow = 2, green = 3, cyan = 4, blue = 5, magenta = 6 };
    [[nodiscard]] static std::optional<SelectedColorRange> selectedColorRange(int rawValue);
    [[nodiscard]] static int segmentIndex(SelectedColorRange range);
    // The image resource shown on a range's segment: "RedChannelIcon", "RedChannelIconEdited" …
    [[nodiscard]] static QString iconName(SelectedColorRange range, bool edited);

    HueSaturationViewController(const std::shared_ptr<Filter>& filter, std::string nibName);
    ~HueSaturationViewController() override;

    void update() override;

    [[nodiscard]] SelectedColorRange selectedColorRange() const { return m_selectedColorRange; }

    // The controls, for hosts and tests.

    // The actions the controls run.
    void updateSelectedColorRange();
    // Hue in degrees; saturation and lightness as fractions (the fields show percentages).
    void updateHue(double degrees);
    void updateSaturation(double value);
    void updateLightness(double value);
    void hueRotationDidChange();
    void updateIsColorizing();

    // The controls, for hosts and tests.
    [[nodiscard]] const Ui& ui() const { return m_ui; }

protected:
    QWidget* loadView() override;

private:
    Ui m_ui;
    [[nodiscard]] std::shared_ptr<HueSaturationFilter> hueSaturationFilter() const;
    // One setting's edit: of the colorization while colorizing, else of the selected range's
    // adjustment.
    void updateHueSaturation(const std::function<void(HueSaturationFilter::HueColorization&)>& colorize,
                             const std::function<void(HueSaturationFilter::HueAdjustment&)>& adjust);
    [[nodiscard]] HueSaturationFilter::HueAdjustment selectedAdjustment(const HueSaturationFilter& f) const;
    void writeSelectedAdjustment(HueSaturationFilter& f, const HueSaturationFilter::HueAdjustment& a) const;

    SelectedColorRange m_selectedColorRange = SelectedColorRange::all;
    fnd::ObserverToken m_ringObservation;
    bool m_isRefreshing = false;
};

// Segment images of the colour ranges: a swatch of the colour, the edited one marked.
[[nodiscard]] QIcon colorRangeIcon(const QString& name);

// Enters the colour adjustments' own panes in the pane table.
void registerColorAdjustmentPanes();

} // namespace qik::ui
