// The steps the retouch and toning tools' brush defaults share. One assignment per step, as
// each runs the white-brush rule.
#pragma once

#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTool.hpp"

#include <algorithm>
#include <cmath>

namespace qik {

// The large brush the retouch and toning tools start with.
inline void setLargeRetouchBrushSize(BrushTool& tool) {
    tool.modifyBrush([](Brush& b) { b.setSizeValue(std::floor(std::min(150.0, Brush::maxSize))); });
}

// A property of 0 … 1 (opacity, hardness) that the pen's pressure no longer changes, brought
// into its bounds.
inline void setUnitPropertyWithoutPressure(BrushTool& tool, const BrushProperty& (Brush::*property)() const,
                                           void (Brush::*setProperty)(const BrushProperty&)) {
    tool.modifyBrush([&](Brush& b) {
        BrushProperty p = (b.*property)();
        p.pressureFactor = 0;
        p.value = std::clamp(p.value, 0.0, 1.0);
        (b.*setProperty)(p);
    });
}

// Dabs a third of the brush apart.
inline void setRetouchTappingDistance(BrushTool& tool) {
    tool.modifyBrush([](Brush& b) { b.setTappingDistance({0.33}); });
}

} // namespace qik
