// PhotoFilterViewController: the Photo Filter pane: a colour well with its chooser for the
// filter colour, a slider and a field for the density (0...100 %, the filter takes what they
// give), and the preserve-luminosity switch. Every control writes straight into the filter;
// the filter's refresh (later, on the main queue) brings the other controls in line.
// Main thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/PhotoFilter.hpp"
#include "QuorvinImageKit/UI/Adjustments/ColorWellPair.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QSlider>

namespace qik::ui {

class PhotoFilterViewController final : public FilterViewController {
public:
    struct Ui {
        QPointer<QSlider> densitySlider;
        QPointer<QDoubleSpinBox> densityField;
        QPointer<QCheckBox> preserveBox;
    };
    // Slider positions per unit of density.
    static constexpr int sliderScale = 1000;

    PhotoFilterViewController(const std::shared_ptr<Filter>& filter, std::string nibName);

    void update() override;

    [[nodiscard]] ColorButton* colorButton() const { return m_colors.colorButton(); }
    [[nodiscard]] ColorControl* colorControl() const { return m_colors.colorControl(); }

    // What the controls run.
    void updateDensity(double density);
    void updatePreserveLuminosity();
    void takeColor(const qic::PixelRGBA32& color);

    // The controls, for hosts and tests.
    [[nodiscard]] const Ui& ui() const { return m_ui; }

protected:
    QWidget* loadView() override;

private:
    Ui m_ui;
    [[nodiscard]] std::shared_ptr<PhotoFilter> photoFilter() const;

    ColorWellPair m_colors;
    bool m_isRefreshing = false;
};

} // namespace qik::ui
