/*
 * Both overloads share one template, which lifts a wrapping arc past 360 so that plain comparisons
 * can decide, and logs only for angles they reject.
 */
#include "QuorvinToolKit/Numeric/Angle.hpp"

#include "Platform/foundation/Log.hpp"

#include "QuorvinToolKit/Numeric/NumberText.hpp"

#include <cstdio>
#include <string>

namespace qtk {

namespace {

template <std::floating_point T>
T clampAngle(T angle, T min, T max) {
    min = normalizedDegrees(min);
    max = normalizedDegrees(max);
    angle = normalizedDegrees(angle);
    if (max < min) {
        // Compares with max before it is raised: for 350 to 10, angle 5 becomes 365 and max 370,
        // while 355 stays.
        if (angle < max) {
            angle += 360;
        }
        max += 360;
    }
    if (min <= angle && angle <= max) {
        return angle;
    }
    // Normalising again undoes the added turn: angle 20 against 350 to 370 gives 330 and 10, so
    // 370 is returned.
    const T deltaMin = normalizedDegrees(min - angle);
    const T deltaMax = normalizedDegrees(angle - max);
    // Quoted, as a debug print of the message shows it.
    constexpr fnd::LogCategory angleLog{"com.quorvin-it.QuorvinToolKit", "Numeric"};
    angleLog.log(
        [&] { return "\"Delta max " + defaultText(deltaMax) + ", delta min " + defaultText(deltaMin) + ".\""; });
    return deltaMax < deltaMin ? max : min;
}

} // namespace

double clampAngleDegrees(double angle, double min, double max) { return clampAngle(angle, min, max); }
float clampAngleDegrees(float angle, float min, float max) { return clampAngle(angle, min, max); }

} // namespace qtk
