#include "QuorvinImageKit/UI/Colors/ColorPickerGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace qik::ui {

namespace {

constexpr double kPickerPi = 3.141592653589793;
constexpr double kHalfRoot3 = 0.866025403784439;
constexpr double kRoot3 = 1.732050807568878;
constexpr double kPickerRimWidth = 3.0;
constexpr double kPickerRingWidth = 16.0;

// Rotation by the hue's angle (450 − hue degrees) about the centre.
PickerPoint rotatedAbout(PickerPoint p, PickerPoint c, double degrees) {
    const double a = degrees * kPickerPi / 180.0;
    const double dx = p.x - c.x;
    const double dy = p.y - c.y;
    return {c.x + dx * std::cos(a) - dy * std::sin(a), c.y + dx * std::sin(a) + dy * std::cos(a)};
}

double sideOf(PickerPoint a, PickerPoint b, PickerPoint p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

} // namespace

PickerHSV normalisedHSV(PickerHSV hsv) {
    float hue = std::fmod(hsv.hue, 360.0f);
    if (hue < 0) {
        hue += 360.0f;
    }
    if (!(hue < 360.0f)) {
        hue = 0;
    }
    return {hue, std::clamp(hsv.saturation, 0.0f, 1.0f), std::clamp(hsv.value, 0.0f, 1.0f)};
}

PickerRect pickerWheelRect(const PickerRect& bounds, bool hasInspector) {
    PickerRect area{bounds.x, bounds.y, bounds.width - 58.0, bounds.height};
    if (hasInspector) {
        area.y += 46.0;
        area.height -= 46.0;
    }
    area = {area.x + 5.0, area.y + 5.0, area.width - 10.0, area.height - 10.0};
    const double dx = std::max(0.0, std::floor((area.width - area.height) * 0.5));
    const double side = std::max(0.0, 2.0 * std::floor(std::min(area.width, area.height) * 0.5));
    return {area.x + dx, area.y, side, side};
}

double wheelDiscRadius(const PickerRect& wheel) { return wheel.height * 0.5 - kPickerRimWidth; }

std::pair<float, float> wheelHueSaturation(const PickerRect& wheel, PickerPoint point) {
    const double r = wheelDiscRadius(wheel);
    const PickerPoint c = wheel.centre();
    const double u = r > 0 ? (point.x - c.x) / r : 0.0;
    const double v = r > 0 ? (point.y - c.y) / r : 0.0;
    const double d = std::hypot(u, v);
    if (d == 0) {
        return {0.0f, 0.0f};
    }
    double hue = std::fmod(450.0 - std::atan2(v, u) * 180.0 / kPickerPi, 360.0);
    if (hue < 0) {
        hue += 360.0;
    }
    return {static_cast<float>(hue), static_cast<float>(d)};
}

PickerPoint wheelKnobPoint(const PickerRect& wheel, float hue, float saturation) {
    const double angle = (450.0 - hue) * kPickerPi / 180.0;
    const double distance = wheelDiscRadius(wheel) * saturation;
    const PickerPoint c = wheel.centre();
    return {c.x + distance * std::cos(angle), c.y + distance * std::sin(angle)};
}

bool wheelAcceptsPress(const PickerRect& wheel, PickerPoint point) {
    const bool inSquare = point.x >= wheel.x - 4 && point.x <= wheel.x + wheel.width + 4 && point.y >= wheel.y - 4 &&
                          point.y <= wheel.y + wheel.height + 4;
    const PickerPoint c = wheel.centre();
    return inSquare && std::hypot(point.x - c.x, point.y - c.y) < wheelDiscRadius(wheel) + 8.0;
}

double triangleRadius(const PickerRect& wheel) {
    return std::max(0.0, wheel.height * 0.5 - kPickerRimWidth - kPickerRingWidth);
}

TriangleCorners triangleCorners(const PickerRect& wheel, float hue) {
    const PickerPoint c = wheel.centre();
    const double r = triangleRadius(wheel);
    const double turn = 450.0 - hue;
    return {rotatedAbout({c.x - r / 2, c.y + r * kHalfRoot3}, c, turn),
            rotatedAbout({c.x - r / 2, c.y - r * kHalfRoot3}, c, turn), rotatedAbout({c.x + r, c.y}, c, turn)};
}

float triangleHueAt(const PickerRect& wheel, PickerPoint point) {
    const PickerPoint c = wheel.centre();
    const double theta = std::atan2(point.y - c.y, point.x - c.x);
    return static_cast<float>(theta * -180.0 / kPickerPi + 450.0);
}

std::pair<float, float> triangleSaturationValueAt(const PickerRect& wheel, float hue, PickerPoint point) {
    const PickerPoint c = wheel.centre();
    const double r = wheel.height * 0.5 - kPickerRimWidth - kPickerRingWidth;
    const PickerPoint p = rotatedAbout(point, c, -(450.0 - hue));
    const double dx = p.x - c.x;
    const double dy = p.y - c.y;
    const double v = (r + 0.5 * dx - kHalfRoot3 * dy) / (1.5 * r);
    double t = 0;
    if (v != 0) {
        t = (((kHalfRoot3 * r + kHalfRoot3 * dx + 0.5 * dy) / (-kRoot3 * r)) + 1.0 - (1.0 - v) * 0.5) / v;
    }
    return {static_cast<float>(1.0 - t), static_cast<float>(v)};
}

PickerPoint triangleMarkerPoint(const PickerRect& wheel, PickerHSV hsv) {
    const PickerPoint c = wheel.centre();
    const double r = wheel.height * 0.5 - kPickerRimWidth - kPickerRingWidth;
    const double s = hsv.saturation;
    const double v = hsv.value;
    const double u = 1.5 * r * v - r;
    const double q = kRoot3 * r * (1.0 - ((1.0 - v) * 0.5 + (1.0 - s) * v)) - kHalfRoot3 * r;
    return rotatedAbout({c.x + 0.5 * u + kHalfRoot3 * q, c.y + 0.5 * q - kHalfRoot3 * u}, c, 450.0 - hsv.hue);
}

bool triangleRingContains(const PickerRect& wheel, PickerPoint point) {
    const PickerPoint c = wheel.centre();
    const double d = std::hypot(point.x - c.x, point.y - c.y);
    const double outer = wheel.height * 0.5;
    return d <= outer && d >= outer - kPickerRingWidth - kPickerRimWidth;
}

bool triangleContains(const PickerRect& wheel, float hue, PickerPoint point) {
    const TriangleCorners t = triangleCorners(wheel, hue);
    const double a = sideOf(t.black, t.white, point);
    const double b = sideOf(t.white, t.hue, point);
    const double d = sideOf(t.hue, t.black, point);
    return (a >= 0 && b >= 0 && d >= 0) || (a <= 0 && b <= 0 && d <= 0);
}

} // namespace qik::ui
