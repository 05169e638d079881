// The image framework's own image operations and kernels: resampling scale filters for the
// cubic and Lanczos placement qualities, the clamp of every component to 0...1, the opaque
// form of removing transparency (clipping groups start from it), the luminance grey of an
// image, and proportional scaling down.
//
// Kernels live in the kernel library of the framework's bundle. Each source unit registers
// its own kernels there once, the first time it needs one of them (a complete output of its
// filter, the first call of its operation), from whichever thread comes first; making a
// filter or reaching the library registers nothing. Every function only builds a recipe.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/Kernel.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qik {

// The framework's library, with whatever the units registered so far.
[[nodiscard]] ci::KernelLibrary& imageKitKernelLibrary();

// The kernels one source unit owns, each registered in the library under its function
// name once per process, the first time the unit asks for it, whichever thread comes first.
// `path` names the unit ("QuorvinImageKit/QIKMinimumFilter") in the fatal error of a
// kernel it does not define or defines of another kind. Units are process-wide constants.
struct KernelDefinition {
    std::string name;
    std::variant<ci::ColorKernelFunction, ci::GeneralKernelFunction> function;
    // A general kernel's 8-bit form, if it has one.
    ci::GeneralKernelByteFunction bytes = {};
};

class KernelUnit {
public:
    KernelUnit(std::string_view path, std::vector<KernelDefinition> kernels);
    ~KernelUnit();
    KernelUnit(const KernelUnit&) = delete;
    KernelUnit& operator=(const KernelUnit&) = delete;

    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] std::shared_ptr<const ci::ColorKernel> colorKernel(std::string_view name,
                                                                     int line = __builtin_LINE()) const;
    [[nodiscard]] std::shared_ptr<const ci::GeneralKernel> generalKernel(std::string_view name,
                                                                         int line = __builtin_LINE()) const;

private:
    struct Entry;
    const Entry& registered(std::string_view name, std::size_t kind, int line) const;

    std::string m_path;
    std::vector<std::unique_ptr<Entry>> m_entries;
};

// How often the kernel of that function name has been registered in this process: 0 before
// its unit first asks for it, then 1.
[[nodiscard]] int kernelRegistrationCount(std::string_view name);

// Scale filters, inputs "inputImage", "inputScale" (vertical factor), "inputAspectRatio"
// (horizontal over vertical); the bicubic one also "inputB" and "inputC". The scale is
// about the origin; content is resampled with the kernel widened when shrinking, and the
// extent is the input's scaled.
[[nodiscard]] std::shared_ptr<ci::Filter> bicubicScaleFilter();
[[nodiscard]] std::shared_ptr<ci::Filter> lanczosScaleFilter();

// Every colour and alpha component clamped to 0...1.
[[nodiscard]] ci::Image saturated(const ci::Image& image);
// Over the image's extent (the empty image for an empty one), opaque = true: every pixel
// made opaque with its own unpremultiplied colour (kernel "removeAlpha"). Opaque = false
// (kernel "conditionallyRemoveAlpha"): a pixel with any coverage is made opaque the same way,
// a fully transparent one stays transparent black, so an image without holes is opaque and
// what lies beyond the input's coverage stays out. Callers put the input's alpha back.
[[nodiscard]] ci::Image qik_transparencyRemoved(const ci::Image& image, bool opaque = true);
// The luminance grey 0.3 red + 0.59 green + 0.11 blue of every pixel, alpha kept
// (kernel "desaturate").
[[nodiscard]] ci::Image qik_desaturated(const ci::Image& image);
// Scaled by min(1, width ratio, height ratio) so that it fits `size` and is never enlarged.
[[nodiscard]] ci::Image qik_proportionallyScaledDown(const ci::Image& image, const cg::Size& size);
// The image clamped at the page edge: its extent grown by one transparent pixel on every
// side that does not lie on the page's edge (qic::adjustedForConditionallyClamping), then its
// border repeated without end. So a neighbourhood filter sees the page's own edge pixels at
// the page border and transparency elsewhere. An infinite or empty image is only clamped to
// its extent.
[[nodiscard]] ci::Image qik_conditionallyClamped(const ci::Image& image, const cg::Rect& page);

} // namespace qik
