// Colour spaces backed by ICC profiles (Little CMS), with the platform's models, rendering
// intents and equality rules.
//
// A ColorSpace is a cheap handle to an immutable shared space: copies refer to the same
// space (sameObject() is then true). Every factory call makes a new space object, as the
// platform's creation functions do; equal spaces made by separate calls compare equal with
// operator== but are not the same object. Spaces may be read and compared from any thread.
//
// Device RGB and device grey are the "no colour management" spaces. They convert like sRGB
// and like a grey space with the sRGB tone curve (so device grey v and device RGB (v, v, v)
// correspond), yet they carry no ICC data and equal only device spaces of their own model.
//
// Equality (the platform's wrapping rule): the same object is equal; otherwise each space
// is wrapped, which works for device spaces and for spaces with ICC data. Two spaces that
// cannot be wrapped are equal, a wrappable and an unwrappable one differ, and two wrapped
// spaces are equal when both are device spaces of one model or their ICC data are the same
// bytes. Lab spaces made from a white point (the PSD Lab space among them) have no ICC data
// and so cannot be wrapped.
#pragma once

#include "Platform/cg/ColorSpaceModel.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace cg {

// The platform's rendering intents with their raw values. `defaultIntent` resolves to
// perceptual when pixels (images) are converted and to relative colorimetric when single
// colours (fills, strokes, gradient stops, Color::converted) are.
enum class RenderingIntent : std::int32_t {
    defaultIntent = 0,
    absoluteColorimetric = 1,
    relativeColorimetric = 2,
    perceptual = 3,
    saturation = 4,
};

// What is converted, which decides what the default intent stands for.
enum class ConversionContent { pixels, colors };

[[nodiscard]] RenderingIntent resolvedIntent(RenderingIntent intent, ConversionContent content);

// CIE XYZ tristimulus values.
struct XYZ {
    double x = 0;
    double y = 0;
    double z = 0;
    friend bool operator==(const XYZ&, const XYZ&) = default;
};

namespace detail {
struct ColorSpaceData;
struct ColorSpaceAccess;
} // namespace detail

class ColorSpace {
public:
    // The device spaces ("no colour management").
    [[nodiscard]] static ColorSpace deviceRGB();
    [[nodiscard]] static ColorSpace deviceGray();

    // Named spaces, each with ICC data.
    [[nodiscard]] static ColorSpace sRGB();
    [[nodiscard]] static ColorSpace linearSRGB();
    [[nodiscard]] static ColorSpace displayP3();
    // Built from its published primaries (D65 white, gamma 563/256).
    [[nodiscard]] static ColorSpace adobeRGB1998();
    // Grey with gamma 2.2 and a D50 white.
    [[nodiscard]] static ColorSpace genericGrayGamma2_2();
    // XYZ relative to D50, white Y = 1.
    [[nodiscard]] static ColorSpace genericXYZ();
    // CIE Lab relative to D50: L 0…100, a and b −128…127.
    [[nodiscard]] static ColorSpace genericLab();

    // A Lab space from a white point (any scale: only its chromaticity matters), a black
    // point (checked, but conversions take Lab's own black, as they do for every space made
    // this way) and the ranges [aMin, aMax, bMin, bMax] that a and b are clamped to. No result
    // for a white point with Y ≤ 0 or a non-finite value, or a range whose minimum exceeds
    // its maximum. It has no ICC data.
    [[nodiscard]] static std::optional<ColorSpace> lab(XYZ whitePoint, XYZ blackPoint, std::array<double, 4> range);
    // The Lab space of PSD data: white point X 96.4212, Y 100, Z 82.5188 (D50), black point
    // 0, range −128…127 for a and b.
    [[nodiscard]] static ColorSpace psdLab();

    // A space from ICC profile data, which iccData() returns unchanged. No result for data
    // that is not a profile, or a profile that cannot describe colours (device links,
    // abstract and named-colour profiles).
    [[nodiscard]] static std::optional<ColorSpace> fromICCData(std::span<const std::uint8_t> data);

    // The spaces the system offers for a model, in its order: the named spaces of that
    // model (RGB: sRGB, Display P3, Adobe RGB (1998), linear sRGB; monochrome: grey gamma
    // 2.2), then the ICC profiles of that model installed in the user's and the system's
    // profile folders ($XDG_DATA_HOME/icc, ~/.color/icc, and color/icc below each of
    // $XDG_DATA_DIRS), each folder's files by name. Device spaces are not listed.
    [[nodiscard]] static std::vector<ColorSpace> available(ColorSpaceModel model);
    // The same with the profile folders given.
    [[nodiscard]] static std::vector<ColorSpace> available(ColorSpaceModel model,
                                                           std::span<const std::string> profileFolders);

    [[nodiscard]] ColorSpaceModel model() const;
    // Colour components, alpha not counted.
    [[nodiscard]] int numberOfComponents() const;
    // The profile's description, or the name of a named space; none for device spaces and
    // Lab spaces made from a white point.
    [[nodiscard]] std::optional<std::string> name() const;
    // The ICC profile's bytes: none for device spaces and Lab spaces made from a white point.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> iccData() const;
    [[nodiscard]] bool isDevice() const;
    // Whether the space can be wrapped for the equality rule above.
    [[nodiscard]] bool canBeWrapped() const;
    // The range of component i (for Lab: L 0…100, then the a and b ranges; others 0…1).
    [[nodiscard]] std::pair<double, double> componentRange(int i) const;

    [[nodiscard]] bool sameObject(const ColorSpace& other) const { return m_data == other.m_data; }
    friend bool operator==(const ColorSpace& a, const ColorSpace& b);

    // A short text for diagnostics ("<ColorSpace sRGB IEC61966-2.1; RGB>").
    [[nodiscard]] std::string description() const;

private:
    friend struct detail::ColorSpaceAccess;
    explicit ColorSpace(std::shared_ptr<const detail::ColorSpaceData> data) : m_data(std::move(data)) {}
    std::shared_ptr<const detail::ColorSpaceData> m_data;
};

} // namespace cg
