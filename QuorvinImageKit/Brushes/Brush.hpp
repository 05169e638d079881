// Brush: a brush tip as the canvas shows it: its size in pixels, how round it is and the
// angle of its tip. `brushSample()` is one dab of the tip, centred on the origin: a disc of
// the brush's size, squeezed vertically by its roundness and turned by its angle, white
// with the disc's coverage as alpha. Main thread.
#pragma once

#include "Platform/ci/Image.hpp"

namespace qik {

class Brush {
public:
    // Pixels; below 1 counts as 1.
    [[nodiscard]] double size() const { return m_size; }
    void setSize(double size);
    // 1 is round; at least 1 / size, so a dab keeps one pixel of height.
    [[nodiscard]] double roundness() const { return m_roundness; }
    void setRoundness(double roundness) { m_roundness = roundness; }
    // Degrees, counterclockwise.
    [[nodiscard]] double angle() const { return m_angle; }
    void setAngle(double degrees) { m_angle = degrees; }

    [[nodiscard]] ci::Image brushSample() const;

private:
    double m_size = 10;
    double m_roundness = 1;
    double m_angle = 0;
};

} // namespace qik
