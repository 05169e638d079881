/*
 * Lists the sharpen, noise, texture and convolution filters in one constant table, pairing each
 * filter class with its identifier, menu title, category and kind of settings pane.
 */
#include "QuorvinImageKit/EffectFilters/ConvolutionFilter.hpp"
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/EffectFilters/NoiseEffectFilters.hpp"
#include "QuorvinImageKit/EffectFilters/SharpenFilters.hpp"
#include "QuorvinImageKit/EffectFilters/TextureFilter.hpp"

#include <array>

namespace qik {

std::span<const EffectFilterKind> sharpenNoiseFilterKinds() {
    using Category = EffectFilterCategory;
    using Pane = EffectFilterPane;
    // Built on the first call and kept for the life of the program, so the returned span stays
    // valid. The stated size has to follow the number of rows. Despeckle alone has no pane, and
    // its title alone lacks the trailing dots.
    static const std::array<EffectFilterKind, 8> kinds{
        effectFilterKind<UnsharpMaskFilter>("unsharpMask", "Unsharp Mask...", Category::sharpen, Pane::declared),
        effectFilterKind<SharpenEdgesFilter>("sharpenEdges", "Sharpen Edges...", Category::sharpen, Pane::declared),
        effectFilterKind<HighPassFilter>("highPass", "High Pass...", Category::sharpen, Pane::declared),
        effectFilterKind<AddNoiseFilter>("addNoise", "Add Noise...", Category::noise, Pane::declared),
        effectFilterKind<ReduceNoiseFilter>("reduceNoise", "Reduce Noise...", Category::noise, Pane::declared),
        effectFilterKind<DespeckleFilter>("despeckle", "Despeckle", Category::noise, Pane::none),
        effectFilterKind<TextureFilter>("texture", "Texture...", Category::stylize, Pane::declared),
        effectFilterKind<ConvolutionFilter>("convolution", "Convolution...", Category::other, Pane::own),
    };
    return kinds;
}

} // namespace qik
