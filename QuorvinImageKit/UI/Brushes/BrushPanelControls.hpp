// The controls every panel of a brush shows alike (the painting tools' and the quick
// selection's): sliders and their fields, the size slider's scale, the size a brush takes.
#pragma once

#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinToolKit/UI/Extensions/Slider.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace qik::ui {

inline constexpr int kBrushPanelSliderSteps = 1000;
inline constexpr double kBrushPanelMinSliderSize = 1.0;

inline QSlider* brushPanelSlider(QWidget* parent, const char* name) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, kBrushPanelSliderSteps);
    slider->setObjectName(QString::fromUtf8(name));
    return slider;
}

inline QLineEdit* brushPanelField(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromUtf8(name));
    field->setMaximumWidth(64);
    return field;
}

// A slider and its field side by side, the slider taking the width.
inline QHBoxLayout* brushPanelRow(QSlider* slider, QLineEdit* field) {
    auto* row = new QHBoxLayout;
    row->addWidget(slider, 1);
    row->addWidget(field);
    return row;
}

// Whole pixels from one to the largest brush.
inline double brushPanelSize(double v) { return std::floor(std::min(std::max(v, 1.0), Brush::maxSize)); }

// The controls show without reporting a change back.
inline void setBrushPanelUnitSlider(QSlider* slider, double v) {
    if (slider) {
        const QSignalBlocker blocker(slider);
        slider->setValue(static_cast<int>(std::lround(v * kBrushPanelSliderSteps)));
    }
}

inline void setBrushPanelSizeSlider(QSlider* slider, double size, double centerValue, double maxValue) {
    if (slider) {
        const QSignalBlocker blocker(slider);
        qtk::ui::setDoubleValue(*slider, size, kBrushPanelMinSliderSize, centerValue, maxValue);
    }
}

inline void setBrushPanelField(QLineEdit* field, double v) {
    if (field) {
        const QSignalBlocker blocker(field);
        field->setText(QString::number(v, 'g', 6));
    }
}

} // namespace qik::ui
