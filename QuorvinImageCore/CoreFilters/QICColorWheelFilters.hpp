// Colour-picking surfaces drawn by generator kernels from the pixel position alone:
//
// - QICHueWheelFilter: the pure hue of the angle about "inputCenter", over the square of side
//   2·"inputRadius" centred there (the caller clips it to its ring). Its kernel output is
//   read in "inputColorSpace", which it needs: without one there is no image.
// - QICColorWheelFilter: a disc of hues (by angle) and saturations (by distance) at the
//   brightness "inputValue"; read in "inputColorSpace" only when that is an RGB space,
//   otherwise in the working space. Outside the disc the square is transparent.
//
// Both inputs of the table are settable by key and start absent; the output is absent until
// the required ones are set. The orientation is set directly (not by key) and starts at
// clockwiseFromTop: hue 0 at the top, growing clockwise, which the filters make by mirroring
// the kernel's layout (hue 0 on the positive x axis, growing counter-clockwise) about the
// line through the centre at 45°. Filters are used by one thread at a time.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/ci/Filter.hpp"

#include <optional>
#include <string_view>

namespace qic {

inline constexpr std::string_view inputValueKey = "inputValue";
inline constexpr std::string_view inputColorSpaceKey = "inputColorSpace";

enum class HueAngleOrientation { clockwiseFromTop, counterClockwiseFromX };

// The square (cx − r, cy − r, 2r, 2r) around the centre, not made integral.
[[nodiscard]] cg::Rect wheelDomain(double radius, const cg::Point& center);
// The mirror that takes the kernel's layout to clockwiseFromTop: what the kernel drew at the
// angle θ lands at 90° − θ.
[[nodiscard]] cg::AffineTransform clockwiseFromTopTransform(const cg::Point& center);

class QICWheelFilter : public ci::Filter {
public:
    [[nodiscard]] std::optional<double> inputRadius() const;
    void setInputRadius(const std::optional<double>& radius);
    [[nodiscard]] std::optional<ci::Vector> inputCenter() const;
    void setInputCenter(const std::optional<ci::Vector>& center);
    [[nodiscard]] std::optional<cg::ColorSpace> inputColorSpace() const;
    void setInputColorSpace(const std::optional<cg::ColorSpace>& space);
    [[nodiscard]] HueAngleOrientation inputHueAngleOrientation() const { return m_orientation; }
    void setInputHueAngleOrientation(HueAngleOrientation orientation) { m_orientation = orientation; }

protected:
    explicit QICWheelFilter(std::string name) : ci::Filter(std::move(name), {}, nullptr) {}
    [[nodiscard]] ci::Image oriented(const ci::Image& image, const ci::Vector& center) const;

private:
    HueAngleOrientation m_orientation = HueAngleOrientation::clockwiseFromTop;
};

class QICHueWheelFilter final : public QICWheelFilter {
public:
    QICHueWheelFilter() : QICWheelFilter("QICHueWheelFilter") {}
    [[nodiscard]] std::optional<ci::Image> outputImage() const override;
};

class QICColorWheelFilter final : public QICWheelFilter {
public:
    QICColorWheelFilter() : QICWheelFilter("QICColorWheelFilter") {}
    [[nodiscard]] std::optional<double> inputValue() const;
    void setInputValue(const std::optional<double>& value);
    [[nodiscard]] std::optional<ci::Image> outputImage() const override;
};

} // namespace qic
