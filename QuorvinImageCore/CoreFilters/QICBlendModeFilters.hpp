// The core framework's blend-mode filters: one class per mode that Core Image's built-ins
// do not cover. Each has "inputImage" (the top image) and "inputBackgroundImage"; the
// output is absent until both are set. Reading the output builds a recipe whose extent is
// the union of the two inputs, the missing side read as transparent; the kernel is fetched
// from the core kernel library on the first read with both inputs set.
//
// A filter object is used by one thread at a time. The colour filter writes its inputs
// into its inner luminosity filter on every read, so even reads must not overlap.
#pragma once

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/Kernels/BlendKernels.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace qic {

inline constexpr std::string_view inputOpacityKey = "inputOpacity";

// A blend filter over one blend kernel of the core library; Tag names the class and the
// kernel function.
template <typename Tag>
class QICBlendKernelFilter final : public ci::Filter {
public:
    QICBlendKernelFilter() : ci::Filter(std::string(Tag::className), {}, nullptr) {}

    [[nodiscard]] std::optional<ci::Image> outputImage() const override {
        const auto top = image(ci::kInputImageKey), background = image(ci::kInputBackgroundImageKey);
        if (!top || !background) {
            return std::nullopt;
        }
        return kernel()->apply(*top, *background);
    }

    // The class's kernel, made on first use and kept for the process.
    [[nodiscard]] static const std::shared_ptr<const ci::BlendKernel>& kernel() {
        static const std::shared_ptr<const ci::BlendKernel> k = coreBlendKernel(Tag::kernelName);
        return k;
    }
};

#define QIC_BLEND_TAG(Class, Kernel)                                                                                   \
    struct Class##Tag {                                                                                                \
        static constexpr std::string_view className = #Class;                                                          \
        static constexpr std::string_view kernelName = Kernel;                                                         \
    };                                                                                                                 \
    using Class = QICBlendKernelFilter<Class##Tag>;

QIC_BLEND_TAG(QICColorBurnBlendMode, blendModeColorBurnKernel)
QIC_BLEND_TAG(QICLinearBurnBlendMode, blendModeLinearBurnKernel)
QIC_BLEND_TAG(QICDarkerColorBlendMode, blendModeDarkerColorKernel)
QIC_BLEND_TAG(QICColorDodgeBlendMode, blendModeColorDodgeKernel)
QIC_BLEND_TAG(QICLinearDodgeBlendMode, blendModeLinearDodgeKernel)
QIC_BLEND_TAG(QICLighterColorBlendMode, blendModeLighterColorKernel)
QIC_BLEND_TAG(QICVividLightBlendMode, blendModeVividLightKernel)
QIC_BLEND_TAG(QICLinearLightBlendMode, blendModeLinearLightKernel)
QIC_BLEND_TAG(QICPinLightBlendMode, blendModePinLightKernel)
QIC_BLEND_TAG(QICHardMixBlendMode, blendModeHardMixKernel)
QIC_BLEND_TAG(QICSubtractBlendMode, blendModeSubtractKernel)
QIC_BLEND_TAG(QICDivideBlendMode, blendModeDivideKernel)
QIC_BLEND_TAG(QICHueBlendMode, blendModeHueKernel)
QIC_BLEND_TAG(QICSaturationBlendMode, blendModeSaturationKernel)
QIC_BLEND_TAG(QICLuminosityBlendMode, blendModeLuminosityKernel)

#undef QIC_BLEND_TAG

// The colour mode: the luminosity kernel with the two images exchanged.
class QICColorBlendMode final : public ci::Filter {
public:
    QICColorBlendMode();
    [[nodiscard]] std::optional<ci::Image> outputImage() const override;

private:
    std::shared_ptr<QICLuminosityBlendMode> m_luminosityFilter;
};

// Dissolve: "inputOpacity" (1.0 in a new filter) is the share of the top image's pixels
// that show, chosen by the shared uniform noise, so a dissolve renders the same every time.
class QICDissolveBlendMode final : public ci::Filter {
public:
    QICDissolveBlendMode();
    [[nodiscard]] std::optional<ci::Image> outputImage() const override;
};

// Makes new, unconfigured filters of its class whatever name it is asked for.
template <typename F>
struct QICFilterConstructor {
    [[nodiscard]] std::shared_ptr<ci::Filter> filterWithName(std::string_view) const { return std::make_shared<F>(); }
};

using QICLinearBurnBlendModeGenerator = QICFilterConstructor<QICLinearBurnBlendMode>;
using QICDarkerColorBlendModeGenerator = QICFilterConstructor<QICDarkerColorBlendMode>;
using QICLighterColorBlendModeGenerator = QICFilterConstructor<QICLighterColorBlendMode>;
using QICVividLightBlendModeGenerator = QICFilterConstructor<QICVividLightBlendMode>;
using QICLinearLightBlendModeGenerator = QICFilterConstructor<QICLinearLightBlendMode>;
using QICPinLightBlendModeGenerator = QICFilterConstructor<QICPinLightBlendMode>;
using QICHardMixBlendModeGenerator = QICFilterConstructor<QICHardMixBlendMode>;
using QICSubtractBlendModeGenerator = QICFilterConstructor<QICSubtractBlendMode>;
using QICDivideBlendModeGenerator = QICFilterConstructor<QICDivideBlendMode>;
using QICHueBlendModeGenerator = QICFilterConstructor<QICHueBlendMode>;
using QICSaturationBlendModeGenerator = QICFilterConstructor<QICSaturationBlendMode>;
using QICLuminosityBlendModeGenerator = QICFilterConstructor<QICLuminosityBlendMode>;
using QICColorBlendModeGenerator = QICFilterConstructor<QICColorBlendMode>;

// A new, unconfigured filter for the mode on every call: a built-in filter or one of the
// classes above. Pass-through and replace have none: asking is a programming error (fatal).
[[nodiscard]] std::shared_ptr<ci::Filter> filter(BlendMode mode);

} // namespace qic
