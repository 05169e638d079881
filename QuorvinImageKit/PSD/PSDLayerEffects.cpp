#include "QuorvinImageKit/PSD/PSDLayerEffects.hpp"

#include "QuorvinImageKit/Effects/LayerEffects.hpp"

namespace qik {

void readPSDEffectsBlocks(ImageLayer& layer, const PSDBlocks& blocks, const PageContainerCodingContext* context) {
    layer.effects()->readTaggedPSDData(blocks, context);
}

PSDBlocks psdEffectsBlocks(const ImageLayer& layer) { return layer.effects()->taggedPSDData(); }

} // namespace qik
