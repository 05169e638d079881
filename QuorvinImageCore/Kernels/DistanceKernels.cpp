#include "QuorvinImageCore/Kernels/DistanceKernels.hpp"

#include <cstdint>
#include <limits>
#include <string>

namespace qic {

void registerDistanceKernels(ci::KernelLibrary& library) {
    // A pixel at least half covered is a seed; partial coverage below that is outside.
    library.registerColorKernel(std::string(prepareDistanceTransformKernel), [](const ci::ColorKernelRow& row) {
        constexpr float far = std::numeric_limits<float>::infinity();
        const float* in = row.inputs[0];
        for (std::int64_t i = 0; i < row.count; ++i) {
            const float v = in[4 * i] >= 0.5f ? 0.0f : far;
            float* o = row.output + 4 * i;
            o[0] = v, o[1] = v, o[2] = v, o[3] = 1;
        }
    });
    // An edge pixel of coverage c lies, along the edge's normal, c − ½ inside the half-coverage
    // line; seeding it with 1 − c carries that offset into every distance taken from it.
    library.registerColorKernel(std::string(prepareSoftDistanceTransformKernel), [](const ci::ColorKernelRow& row) {
        constexpr float far = std::numeric_limits<float>::infinity();
        const float* in = row.inputs[0];
        for (std::int64_t i = 0; i < row.count; ++i) {
            const float c = in[4 * i];
            const float v = c >= 1.0f ? 0.0f : c > 0.0f ? 1.0f - c : far;
            float* o = row.output + 4 * i;
            o[0] = v, o[1] = v, o[2] = v, o[3] = 1;
        }
    });
}

} // namespace qic
