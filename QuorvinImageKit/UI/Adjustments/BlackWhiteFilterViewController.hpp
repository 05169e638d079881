// BlackWhiteFilterViewController: the Black & White pane: a slider and a field per hue range
// factor (−200...300 %), the toning switch, and the toning colour's well and chooser, shown
// only while toning is on. Every control writes straight into the filter; the filter's
// refresh (later, on the main queue) brings the controls in line, and shows or hides the
// colour controls. Main thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/BlackWhiteFilter.hpp"
#include "QuorvinImageKit/UI/Adjustments/ColorWellPair.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QSlider>

#include <array>

namespace qik::ui {

class BlackWhiteFilterViewController final : public FilterViewController {
public:
    struct Ui {
        QPointer<QCheckBox> toningBox;
        QPointer<QWidget> colorDetail;
    };
    using HueRange = BlackWhiteFilter::HueRange;

    BlackWhiteFilterViewController(const std::shared_ptr<Filter>& filter, std::string nibName);

    void update() override;

    [[nodiscard]] ColorButton* colorButton() const { return m_colors.colorButton(); }
    [[nodiscard]] ColorControl* colorControl() const { return m_colors.colorControl(); }
    // Percent.
    [[nodiscard]] QSlider* factorSlider(HueRange range) const { return m_sliders[static_cast<std::size_t>(range)]; }
    [[nodiscard]] QDoubleSpinBox* factorField(HueRange range) const {
        return m_fields[static_cast<std::size_t>(range)];
    }

    // What the controls run.
    void updateIsColorizing();
    void updateFactor(HueRange range, double factor);
    void takeColor(const qic::PixelRGBA32& color);

    // The controls, for hosts and tests.
    [[nodiscard]] const Ui& ui() const { return m_ui; }

protected:
    QWidget* loadView() override;

private:
    Ui m_ui;
    [[nodiscard]] std::shared_ptr<BlackWhiteFilter> blackWhiteFilter() const;

    ColorWellPair m_colors;
    std::array<QPointer<QSlider>, 6> m_sliders;
    std::array<QPointer<QDoubleSpinBox>, 6> m_fields;
    bool m_isRefreshing = false;
};

} // namespace qik::ui
