// The blend kernels of the core kernel library, over premultiplied float RGBA rows.
//
// Every kernel composites with the same alpha rule, with Cs = Sca/Sa and Cb = Dca/Da:
//   Dca' = Sca·(1 − Da) + Dca·(1 − Sa) + Sa·Da·B(Cb, Cs),  Da' = Sa + Da − Sa·Da
// so where only one image has pixels, the other reads as transparent and the result is
// that image. B is the mode's mixing function (see BlendKernels.cpp).
//
// Each kernel has two forms: the row loop the library registers (branch-free, so the
// compiler vectorises it) and a plain per-pixel reference written straight from the
// formula; tests hold the first to the second. Both are pure and thread-safe.
#pragma once

#include "Platform/ci/Lanes.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qic {

inline constexpr std::string_view blendModeColorBurnKernel = "blendModeColorBurn";
inline constexpr std::string_view blendModeLinearBurnKernel = "blendModeLinearBurn";
inline constexpr std::string_view blendModeDarkerColorKernel = "blendModeDarkerColor";
inline constexpr std::string_view blendModeColorDodgeKernel = "blendModeColorDodge";
inline constexpr std::string_view blendModeLinearDodgeKernel = "blendModeLinearDodge";
inline constexpr std::string_view blendModeLighterColorKernel = "blendModeLighterColor";
inline constexpr std::string_view blendModeVividLightKernel = "blendModeVividLight";
inline constexpr std::string_view blendModeLinearLightKernel = "blendModeLinearLight";
inline constexpr std::string_view blendModePinLightKernel = "blendModePinLight";
inline constexpr std::string_view blendModeHardMixKernel = "blendModeHardMix";
inline constexpr std::string_view blendModeSubtractKernel = "blendModeSubtract";
inline constexpr std::string_view blendModeDivideKernel = "blendModeDivide";
inline constexpr std::string_view blendModeHueKernel = "blendModeHue";
inline constexpr std::string_view blendModeSaturationKernel = "blendModeSaturation";
inline constexpr std::string_view blendModeLuminosityKernel = "blendModeLuminosity";
inline constexpr std::string_view blendModeDissolveKernel = "blendModeDissolve";

// The modes that have a blend kernel of their own (the fifteen above).
[[nodiscard]] bool hasBlendKernel(BlendMode mode);
// The kernel's function name; none for modes without one.
[[nodiscard]] std::optional<std::string_view> blendKernelName(BlendMode mode);

// Rows hold four floats a pixel; every input row is at least as long as out, and out may be bg.

// The registered row loop of a mode with a kernel, at the widest lanes. Fatal for other modes.
void blendRow(BlendMode mode, std::span<const float> fg, std::span<const float> bg, std::span<float> out);
// The same at a given width: every mode runs in lanes, every width with the bits of the
// one-pixel loop (the reference width).
void blendRow(BlendMode mode, std::span<const float> fg, std::span<const float> bg, std::span<float> out,
              ci::lanes::Width width);
// Red, green and blue planes of opaque pixels (alpha 1).
struct OpaquePlanes {
    const float* r;
    const float* g;
    const float* b;
};
// blendRow(luminosity) of `count` such pixels, fg over bg, into out's first `count` pixels, to
// the bit: for a caller that makes the planes itself, with no pixels taken apart on the way in.
void luminosityOfOpaquePlanes(OpaquePlanes fg, OpaquePlanes bg, std::size_t count, std::span<float> out,
                              ci::lanes::Width width = ci::lanes::widest());
// The per-pixel reference of the same kernel.
void blendRowReference(BlendMode mode, std::span<const float> fg, std::span<const float> bg, std::span<float> out);

// Dissolve: where the noise byte v (its red level) gives (v + ½)/256 below opacity·Sa, the top pixel
// shows at full strength over the background; elsewhere the background stays.
void dissolveRow(std::span<const float> fg, std::span<const float> bg, std::span<const float> noise, float opacity,
                 std::span<float> out);
// The same at a given width, every width with the bits of the one-pixel loop (the reference).
void dissolveRow(std::span<const float> fg, std::span<const float> bg, std::span<const float> noise, float opacity,
                 std::span<float> out, ci::lanes::Width width);

} // namespace qic
