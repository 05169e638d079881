/*
 * Scales an image's alpha through a colour matrix that leaves the other channels as they are.
 */
#include "QuorvinImageCore/ImageOperations/Opacity.hpp"

#include "Platform/ci/Filter.hpp"

namespace qic {

// The matrix acts on unpremultiplied colour, so only the alpha row changes: alpha 0.8 at opacity
// 0.5 becomes 0.4. The opacity is not clamped here.
ci::Image applying(const ci::Image& image, double opacity) {
    return image.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), ci::Vector{1, 0, 0, 0}},
                                                  {std::string(ci::kInputGVectorKey), ci::Vector{0, 1, 0, 0}},
                                                  {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, 1, 0}},
                                                  {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, opacity}},
                                                  {std::string(ci::kInputBiasVectorKey), ci::Vector{0, 0, 0, 0}}});
}

} // namespace qic
