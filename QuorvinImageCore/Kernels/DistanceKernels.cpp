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
}

} // namespace qic
