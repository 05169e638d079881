// The two stop records of a colour gradient. A colour stop carries an opaque colour, an
// opacity stop an opacity; both sit at a location in 0…1 and carry the midpoint of the
// segment that ends at them (the fraction of that segment at which the value is halfway
// between the two stops). The midpoint of a list's first stop belongs to no segment: it is
// kept and persisted but never evaluated.
//
// The setters hold a location to 0…1 and a midpoint to 0.05…0.95; the constructors store
// what they are given, so stops read from outside keep their values. Equality compares the
// stored numbers exactly.
//
// Keyed form (see ColorGradientCoding.cpp): "Color" (the colour's float list) or "Opacity",
// "Location", and "Midpoint" when it is not exactly 0.5. Reading checks the ranges and
// fails with QuorvinToolKitError; writing holds every value to its range first.
//
// Plain values, any thread.
#pragma once

#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"

#include <concepts>

namespace fnd {
class Encoder;
class Decoder;
} // namespace fnd

namespace qic {

inline constexpr double kGradientMinimumMidPoint = 0.05;
inline constexpr double kGradientMaximumMidPoint = 0.95;
inline constexpr double kGradientDefaultMidPoint = 0.5;

// Below low gives low, otherwise the smaller of value and high (so NaN stays NaN).
[[nodiscard]] constexpr double clampedGradientValue(double value, double low, double high) {
    if (value < low) {
        return low;
    }
    return high < value ? high : value;
}
[[nodiscard]] constexpr double clampedGradientLocation(double location) {
    return clampedGradientValue(location, 0.0, 1.0);
}
[[nodiscard]] constexpr double clampedGradientMidPoint(double midPoint) {
    return clampedGradientValue(midPoint, kGradientMinimumMidPoint, kGradientMaximumMidPoint);
}

class ColorStop {
public:
    // Opaque black at 0 with the midpoint 0.5.
    ColorStop() = default;
    // Stored as given: no clamping, and the colour's alpha is kept.
    ColorStop(const PixelRGBA32& color, double location, double midPoint = kGradientDefaultMidPoint)
        : m_color(color), m_location(location), m_midPoint(midPoint) {}

    [[nodiscard]] const PixelRGBA32& color() const { return m_color; }
    // Keeps red, green and blue; alpha becomes 1, since transparency lives in the opacity stops.
    void setColor(const PixelRGBA32& color) {
        m_color = color;
        m_color.alphaComponent = 1.0f;
    }
    [[nodiscard]] double location() const { return m_location; }
    void setLocation(double location) { m_location = clampedGradientLocation(location); }
    [[nodiscard]] double midPoint() const { return m_midPoint; }
    void setMidPoint(double midPoint) { m_midPoint = clampedGradientMidPoint(midPoint); }

    void encode(fnd::Encoder& encoder) const;
    [[nodiscard]] static ColorStop decode(const fnd::Decoder& decoder);

    friend bool operator==(const ColorStop& a, const ColorStop& b) {
        return a.m_color == b.m_color && a.m_location == b.m_location && a.m_midPoint == b.m_midPoint;
    }

private:
    PixelRGBA32 m_color = PixelRGBA32::blackColor();
    double m_location = 0.0;
    double m_midPoint = kGradientDefaultMidPoint;
};

class OpacityStop {
public:
    // Opacity 1 at 0 with the midpoint 0.5.
    OpacityStop() = default;
    // Stored as given, without clamping.
    OpacityStop(double opacity, double location, double midPoint = kGradientDefaultMidPoint)
        : m_opacity(opacity), m_location(location), m_midPoint(midPoint) {}

    [[nodiscard]] double opacity() const { return m_opacity; }
    // Unchanged, also outside 0…1.
    void setOpacity(double opacity) { m_opacity = opacity; }
    [[nodiscard]] double location() const { return m_location; }
    void setLocation(double location) { m_location = clampedGradientLocation(location); }
    [[nodiscard]] double midPoint() const { return m_midPoint; }
    void setMidPoint(double midPoint) { m_midPoint = clampedGradientMidPoint(midPoint); }

    void encode(fnd::Encoder& encoder) const;
    [[nodiscard]] static OpacityStop decode(const fnd::Decoder& decoder);

    friend bool operator==(const OpacityStop&, const OpacityStop&) = default;

private:
    double m_opacity = 1.0;
    double m_location = 0.0;
    double m_midPoint = kGradientDefaultMidPoint;
};

// What both stop records share.
template <typename S>
concept GradientStop = requires(S stop, const S& c, double v) {
    { c.location() } -> std::same_as<double>;
    { c.midPoint() } -> std::same_as<double>;
    stop.setLocation(v);
    stop.setMidPoint(v);
    { c == c } -> std::same_as<bool>;
};

static_assert(GradientStop<ColorStop> && GradientStop<OpacityStop>);

} // namespace qic
