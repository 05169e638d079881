// The geometry of the chooser's wheel and triangle pages, without widgets. Everything is y-up
// (origin at the bottom left): hue 0 points straight up and hues grow clockwise. The pages flip
// the widget's y once before asking.
#pragma once

#include <utility>

namespace qik::ui {

struct PickerHSV {
    float hue = 0;        // degrees, 0 to below 360
    float saturation = 0; // 0…1
    float value = 0;      // 0…1
    friend bool operator==(const PickerHSV&, const PickerHSV&) = default;
};

struct PickerPoint {
    double x = 0;
    double y = 0;
};

struct PickerRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    [[nodiscard]] PickerPoint centre() const { return {x + width * 0.5, y + height * 0.5}; }
};

// Hue into 0…<360 (a negative remainder gains 360), saturation and value clamped to 0…1.
[[nodiscard]] PickerHSV normalisedHSV(PickerHSV hsv);

// The wheel square of a page of the given bounds: the area left of the swatch columns (58
// points), above the read-out's band (46) when there is one, inset by 5; a square of even side
// resting on the area's bottom, centred across a wide area.
[[nodiscard]] PickerRect pickerWheelRect(const PickerRect& bounds, bool hasInspector);

// The wheel page: the disc of radius R (wheel square's half side minus the 3-point rim).
[[nodiscard]] double wheelDiscRadius(const PickerRect& wheel);
// Hue and saturation at a point; the centre gives (0, 0); saturation is not clamped.
[[nodiscard]] std::pair<float, float> wheelHueSaturation(const PickerRect& wheel, PickerPoint point);
[[nodiscard]] PickerPoint wheelKnobPoint(const PickerRect& wheel, float hue, float saturation);
// Whether a press there starts a drag: within the square grown by 4 and nearer than R + 8.
[[nodiscard]] bool wheelAcceptsPress(const PickerRect& wheel, PickerPoint point);

// The triangle page. The ring runs from the wheel square's edge to R − 19; the triangle's corners
// (black, white, pure hue) touch its inner edge and turn with the hue.
struct TriangleCorners {
    PickerPoint black;
    PickerPoint white;
    PickerPoint hue;
};
[[nodiscard]] double triangleRadius(const PickerRect& wheel);
[[nodiscard]] TriangleCorners triangleCorners(const PickerRect& wheel, float hue);
// The raw hue of a point on the ring (not yet brought into 0…<360).
[[nodiscard]] float triangleHueAt(const PickerRect& wheel, PickerPoint point);
// Raw saturation and value of a point for the given hue (outside the triangle outside 0…1).
[[nodiscard]] std::pair<float, float> triangleSaturationValueAt(const PickerRect& wheel, float hue, PickerPoint point);
[[nodiscard]] PickerPoint triangleMarkerPoint(const PickerRect& wheel, PickerHSV hsv);
[[nodiscard]] bool triangleRingContains(const PickerRect& wheel, PickerPoint point);
[[nodiscard]] bool triangleContains(const PickerRect& wheel, float hue, PickerPoint point);

} // namespace qik::ui
