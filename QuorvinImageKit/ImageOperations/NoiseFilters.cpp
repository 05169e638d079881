#include "QuorvinImageKit/ImageOperations/NoiseFilters.hpp"

#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <mutex>

namespace qik {

namespace {

// c' = c + intensity·(n − ½)·a for red, green and blue; alpha kept.
void addNoiseRow(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    const float* noise = row.inputs[1];
    const auto intensity = static_cast<float>(row.values.number(0));
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float a = in[4 * i + 3];
        for (int c = 0; c < 3; ++c) {
            row.output[4 * i + c] = in[4 * i + c] + intensity * (noise[4 * i + c] - 0.5f) * a;
        }
        row.output[4 * i + 3] = a;
    }
}

std::optional<ci::Image> addNoiseOutput(const ci::Filter& filter) {
    const auto image = filter.image(ci::kInputImageKey);
    if (!image || !filter.value(kInputIntensityKey) || !filter.value(kInputMonochromeKey) ||
        !filter.value(kInputGaussianKey)) {
        return std::nullopt;
    }
    ci::Image noise = filter.number(kInputGaussianKey) != 0 ? qic::RandomNoiseGenerator::gaussian()
                                                            : qic::RandomNoiseGenerator::uniform();
    if (filter.number(kInputMonochromeKey) != 0) {
        noise = noise.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), ci::Vector{0, 1, 0, 0}},
                                                       {std::string(ci::kInputGVectorKey), ci::Vector{0, 1, 0, 0}},
                                                       {std::string(ci::kInputBVectorKey), ci::Vector{0, 1, 0, 0}},
                                                       {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 1}},
                                                       {std::string(ci::kInputBiasVectorKey), ci::Vector{0, 0, 0, 0}}});
    }
    return addingNoise(*image, noise, filter.number(kInputIntensityKey));
}

std::optional<ci::Image> softNoiseOutput(const ci::Filter& filter) {
    if (!filter.value(kInputNoiseScaleKey)) {
        return std::nullopt;
    }
    const double s = filter.number(kInputNoiseScaleKey);
    return qic::RandomNoiseGenerator::gaussian()
        .transformed(cg::AffineTransform::scale(s, s))
        .applyingGaussianBlur(s * 0.5);
}

void registerNoiseFilters() {
    static std::once_flag once;
    std::call_once(once, [] {
        ci::Filter::registerFilter("QIKAddNoiseFilter", {}, addNoiseOutput);
        ci::Filter::registerFilter("QIKSoftNoiseFilter", {}, softNoiseOutput);
    });
}

} // namespace

ci::Image addingNoise(const ci::Image& image, const ci::Image& noise, double intensity) {
    static const KernelUnit unit("QuorvinImageKit/QIKAddNoiseFilter", {{"addNoise", addNoiseRow}});
    return unit.colorKernel("addNoise")->apply(image.extent(), {image, noise, intensity});
}

std::shared_ptr<ci::Filter> addNoiseFilter() {
    registerNoiseFilters();
    return ci::Filter::named("QIKAddNoiseFilter");
}

std::shared_ptr<ci::Filter> softNoiseFilter() {
    registerNoiseFilters();
    return ci::Filter::named("QIKSoftNoiseFilter");
}

} // namespace qik
