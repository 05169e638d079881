#include "QuorvinImageKit/PSD/PSDLayerEffects.hpp"

#include "QuorvinImageKit/Effects/LayerEffects.hpp"

namespace qik {

void readPSDEffectsBlocks(ImageLayer& layer, const PSDBlocks& blocks, const PageContainerCodingContext* context) {
    // A layer keeps the effects this version can make: one it cannot (a noise gradient
    // stroke, say) is left out rather than refusing the whole document.
    layer.effects()->readTaggedPSDData(blocks, context, true);
}

PSDBlocks psdEffectsBlocks(const ImageLayer& layer) { return layer.effects()->taggedPSDData(); }

} // namespace qik
