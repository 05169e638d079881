// SelectiveColorViewController: the Selective Color pane. A selector of the nine ranges
// (Reds … Magentas, a gap, Blacks, Neutrals, Whites; a range with any correction shows its
// "…Edited" image), the range's name, cyan, magenta, yellow and black (slider and field in
// percent, stored as −1...1, clamped here) and the relative switch. Each action writes the
// range's whole record; the filter's refresh re-reads everything. Starts on Neutrals.
// Main thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/SelectiveColorFilter.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>
#include <QSlider>

#include <array>
#include <optional>

namespace qik::ui {

class SelectiveColorViewController final : public FilterViewController {
public:
    struct Ui {
        QPointer<SegmentedControl> rangeControl;
        QPointer<QLabel> rangeLabel;
        QPointer<QCheckBox> relativeBox;
    };
    // Raw values are the segments' tags (the kernel's order).
    enum class SelectedColorRange {
        red = 0,
        yellow = 1,
        green = 2,
        cyan = 3,
        blue = 4,
        magenta = 5,
        black = 6,
        neutral = 7,
        white = 8,
    };
    [[nodiscard]] static std::optional<SelectedColorRange> selectedColorRange(int rawValue);
    // Segment 6 is a gap: the three tones follow at 7, 8, 9.
    [[nodiscard]] static int segmentIndex(SelectedColorRange range);
    [[nodiscard]] static QString iconName(SelectedColorRange range, bool edited);
    [[nodiscard]] static SelectiveColorRange filterRange(SelectedColorRange range);

    SelectiveColorViewController(const std::shared_ptr<Filter>& filter, std::string nibName);

    void update() override;

    [[nodiscard]] SelectedColorRange selectedColorRange() const { return m_selectedColorRange; }
    // 0 cyan, 1 magenta, 2 yellow, 3 black.
    [[nodiscard]] QSlider* slider(int component) const { return m_sliders[static_cast<std::size_t>(component)]; }
    [[nodiscard]] QDoubleSpinBox* textField(int component) const {
        return m_fields[static_cast<std::size_t>(component)];
    }

    void updateSelectedColor();
    void updateComponent(int component, double value);
    void updateRelative();

    // The controls, for hosts and tests.
    [[nodiscard]] const Ui& ui() const { return m_ui; }

protected:
    QWidget* loadView() override;

private:
    Ui m_ui;
    [[nodiscard]] std::shared_ptr<SelectiveColorFilter> selectiveColorFilter() const;

    SelectedColorRange m_selectedColorRange = SelectedColorRange::neutral;
    std::array<QPointer<QSlider>, 4> m_sliders;
    std::array<QPointer<QDoubleSpinBox>, 4> m_fields;
    bool m_isRefreshing = false;
};

} // namespace qik::ui
