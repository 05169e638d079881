#include "QuorvinImageCore/FloodFill/ColorDistance_p.hpp"

#include "Platform/ci/Kernel.hpp"

#include <algorithm>
#include <cmath>

namespace qic::detail {

ci::Image floodFillColorDistance(const ci::Image& image, const ci::Color& c) {
    static const ci::ColorKernel kernel("floodFillColorDistance", [](const ci::ColorKernelRow& row) {
        const ci::Vector colour = row.values.vector(0);
        const float ref[4] = {float(colour.at(0)), float(colour.at(1)), float(colour.at(2)), float(colour.at(3))};
        for (std::int64_t i = 0; i < row.count; ++i) {
            const float* p = row.inputs[0] + 4 * i;
            float d = 0;
            for (int k = 0; k < 4; ++k)
                d = std::max(d, std::fabs(p[k] - ref[k]));
            float* o = row.output + 4 * i;
            o[0] = d, o[1] = d, o[2] = d, o[3] = 1;
        }
    });
    return kernel.apply(image.extent(), {image, ci::Vector{c.red, c.green, c.blue, c.alpha}});
}

ci::Image floodFillSimilarity(const ci::Image& image, const ci::Color& components) {
    return floodFillColorDistance(image, components).applyingFilter("CIColorInvert");
}

} // namespace qic::detail
