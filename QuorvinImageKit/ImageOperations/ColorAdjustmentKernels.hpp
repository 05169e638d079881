// The kernels of the colour adjustments: hue ranges, shifts and colorizing in HSL, the
// selective colour corrections and the per-channel power of the colour balance.
//
// All of them work on the straight (unpremultiplied) colour of each pixel and premultiply
// again; hue, saturation and lightness are those of the HSL double hexcone, with hue in
// sixths of a turn inside the kernels and in degrees at these functions. Colours are taken
// within 0...1 for the HSL kernels (values outside are clamped first); the power keeps the
// sign of a value below 0, so that extended values never turn into NaN.
//
// Kernels are registered once, on first use, in the framework's kernel library. Every
// function only builds a recipe and may run on any thread.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/ci/Values.hpp"

#include <array>
#include <optional>
#include <span>

namespace qik {

// Kernel "hueMask": the input's colours with every component scaled by the membership of
// the pixel's hue in the range (x ≤ y ≤ z ≤ w degrees, possibly beyond 360 once unwrapped):
// 1 from y to z, 0 outside x...w, linear between. Grey pixels (no hue) have no membership.
// The empty image for an empty input.
[[nodiscard]] ci::Image qik_hueMask(const ci::Image& image, const ci::Vector& range);

// Kernel "shiftHSL": hue turned by `hue` degrees (not reduced), saturation multiplied by
// 1 + s (s ≤ 0), 1 / (1 − s) (0 < s < 1) or 65535 (s = 1) and kept within 1, lightness
// moved toward black by −l (l < 0) or toward white by l (l > 0).
[[nodiscard]] ci::Image qik_imageByShifting(const ci::Image& image, double hue, double saturation, double lightness);

// Kernel "hueSaturation": the ranges (bounds as for the mask) and the master in one pass, as
// the authoring editor's files show them drawn. Each range weighs a pixel by the membership of
// its hue. The hue is turned once, by the master's turn and the ranges' turns by weight. The
// ranges' lightness (summed by weight, kept within −1...1) moves every channel toward the
// colour's own largest channel (lighter) or smallest one (darker); the master's lightness then
// moves every channel toward white or black. Last the HSL saturation is multiplied, within 1, by
// the master's saturation factor times the ranges' one: 1 plus each range's factor less one by
// weight, added in range order and never below 0. A saturation s gives the factor 1 + s for
// s ≤ 0 and 1 / (1 − s) above, s taken at most kHueRangeFullSaturation. Weights and edits are
// taken on the straight colour, so alpha does not weaken an edit. At most six ranges (fatal
// otherwise); without a master, pixels that no range weighs are handed back as they are.
inline constexpr double kHueRangeFullSaturation = 1 - 1.0 / 131;
[[nodiscard]] double hueRangeSaturationFactor(double saturation);
struct HueRangeShift {
    std::array<double, 4> range{};
    double hueRotation = 0;
    double saturation = 0;
    double lightness = 0;
};
[[nodiscard]] ci::Image qik_hueSaturationAdjusted(const ci::Image& image, std::span<const HueRangeShift> ranges,
                                                  const std::optional<HueRangeShift>& master);

// Kernel "hslColorize": every pixel given the hue (degrees, wrapped) and saturation, its
// own lightness moved toward white or black as for the shift.
[[nodiscard]] ci::Image qik_hslColorize(const ci::Image& image, double hue, double saturation, double lightness);

// The arguments the two functions above hand their kernels after the image: hue in sixths
// (the colorize wraps it into 0...6 first), the saturation factor or value, and the
// lightness offset and scale.
struct HSLKernelArguments {
    double hue;
    double saturation;
    double offset;
    double scale;
};
[[nodiscard]] HSLKernelArguments shiftHSLArguments(double hue, double saturation, double lightness);
[[nodiscard]] HSLKernelArguments hslColorizeArguments(double hue, double saturation, double lightness);

// Kernel "selectiveColor": nine cyan, magenta, yellow, black corrections (four components
// each, −1...1) for reds, yellows, greens, cyans, blues, magentas, blacks, neutrals and whites,
// relative or absolute. With the straight colour's channels sorted max ≥ mid ≥ min:
//   reds, greens, blues (the range of the largest channel) weigh max − mid;
//   yellows, magentas, cyans (the range opposite the smallest channel) weigh mid − min;
//   whites weigh max(0, 2·min − 1), blacks max(0, 1 − 2·max), neutrals 1 − |max + min − 1|
//   less the whites' and blacks' weights (never below 0).
// Each channel's ink k = 1 − channel changes by Σ weight × (ink correction + black
// correction) × (k when relative, 1 when absolute), and the ink is kept within 0...1.
// A vector without exactly four components is a programming error (fatal).
[[nodiscard]] ci::Image selectiveColorAdjusted(const ci::Image& image, const ci::Vector& red, const ci::Vector& yellow,
                                               const ci::Vector& green, const ci::Vector& cyan, const ci::Vector& blue,
                                               const ci::Vector& magenta, const ci::Vector& black,
                                               const ci::Vector& neutral, const ci::Vector& white, bool isRelative);

// Kernel "channelGamma": red, green and blue raised to the first three components of the
// power vector (the sign of a negative value kept), alpha unchanged, over the input's
// extent.
[[nodiscard]] ci::Image qik_channelGamma(const ci::Image& image, const ci::Vector& power);

} // namespace qik
