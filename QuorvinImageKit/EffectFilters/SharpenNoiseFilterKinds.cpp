#include "QuorvinImageKit/EffectFilters/SharpenNoiseFilterKinds.hpp"

#include "QuorvinImageKit/EffectFilters/ConvolutionFilter.hpp"
#include "QuorvinImageKit/EffectFilters/NoiseEffectFilters.hpp"
#include "QuorvinImageKit/EffectFilters/SharpenFilters.hpp"
#include "QuorvinImageKit/EffectFilters/TextureFilter.hpp"

#include <algorithm>
#include <vector>

namespace qik {

namespace {

template <typename F>
SharpenNoiseFilterKind sharpenNoiseKind(std::string_view category, std::string_view commandID, EffectFilterPane pane) {
    return {F::filterName,
            category,
            commandID,
            pane,
            [] { return std::static_pointer_cast<Filter>(F::make()); },
            [](const fnd::Decoder& d) { return std::static_pointer_cast<Filter>(F::decode(d)); }};
}

} // namespace

std::span<const SharpenNoiseFilterKind> sharpenNoiseFilterKinds() {
    static const std::vector<SharpenNoiseFilterKind> kinds{
        sharpenNoiseKind<UnsharpMaskFilter>("Sharpen", "unsharpMask", EffectFilterPane::declared),
        sharpenNoiseKind<SharpenEdgesFilter>("Sharpen", "sharpenEdges", EffectFilterPane::declared),
        sharpenNoiseKind<HighPassFilter>("Sharpen", "highPass", EffectFilterPane::declared),
        sharpenNoiseKind<AddNoiseFilter>("Noise", "addNoise", EffectFilterPane::declared),
        sharpenNoiseKind<ReduceNoiseFilter>("Noise", "reduceNoise", EffectFilterPane::declared),
        sharpenNoiseKind<DespeckleFilter>("Noise", "despeckle", EffectFilterPane::none),
        sharpenNoiseKind<TextureFilter>("Stylize", "texture", EffectFilterPane::declared),
        sharpenNoiseKind<ConvolutionFilter>("Other", "convolution", EffectFilterPane::own),
    };
    return kinds;
}

const SharpenNoiseFilterKind* sharpenNoiseFilterKindNamed(std::string_view name) {
    const auto kinds = sharpenNoiseFilterKinds();
    const auto it = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.name == name; });
    return it == kinds.end() ? nullptr : &*it;
}

const SharpenNoiseFilterKind* sharpenNoiseFilterKindForCommand(std::string_view commandID) {
    const auto kinds = sharpenNoiseFilterKinds();
    const auto it = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.commandID == commandID; });
    return it == kinds.end() ? nullptr : &*it;
}

} // namespace qik
