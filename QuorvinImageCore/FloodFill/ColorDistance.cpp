#include "QuorvinImageCore/FloodFill/ColorDistance_p.hpp"

#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

namespace qic::detail {

ci::Image floodFillSimilarity(const ci::Image& image, const ci::Color& premultiplied) {
    // The distance kernel premultiplies the colour it is given; the fills sample theirs
    // already premultiplied, so hand it over straight to compare like with like. A clear
    // seed is all zeros when premultiplied, which alpha 0 gives as well.
    const double a = premultiplied.alpha;
    const ci::Color straight =
        a != 0 ? ci::Color{premultiplied.red / a, premultiplied.green / a, premultiplied.blue / a, a}
               : ci::Color{0, 0, 0, a};
    return inverted(maxDistanceMask(image, straight));
}

} // namespace qic::detail
