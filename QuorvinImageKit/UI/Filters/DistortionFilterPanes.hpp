// The distortion and blur filters' panes. Blur, Radial Blur, Twirl, Wraparound, Polar
// Coordinates and Perspective have the plain pane of their declarations (their shapes and types
// are choices, their centres, origins and corners points; Radial Blur shows the distance of a
// zoom or the angle of a spin). Bump & Pinch adds one section to its plain pane: the linear
// band's width, twice the radius, shown in place of the radius and roundness the linear type
// hides. Registered by registerDistortionFilterPanes(). Main thread.
#pragma once

#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

class QLineEdit;

namespace qik::ui {

void registerDistortionFilterPanes();

class BumpFilterViewController final : public FilterViewController {
public:
    struct Ui {
        // The width's row, shown for the linear type.
        QWidget* widthSection = nullptr;
        QLineEdit* width = nullptr;
    };
    using FilterViewController::FilterViewController;
    void update() override;
    [[nodiscard]] const Ui& ui() const { return m_ui; }

protected:
    QWidget* loadView() override;

private:
    Ui m_ui;
};

} // namespace qik::ui
