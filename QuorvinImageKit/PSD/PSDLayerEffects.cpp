#include "QuorvinImageKit/PSD/PSDLayerEffects.hpp"

#include "QuorvinImageKit/Effects/LayerEffects.hpp"

namespace qik {

void readPSDEffectsBlocks(ImageLayer& layer, const PSDBlocks& blocks) { layer.effects()->readTaggedPSDData(blocks); }

void readPSDEffectsBlocks(ImageLayer& layer, const PSDBlocks& blocks, const PatternTable& filePatterns) {
    layer.effects()->readTaggedPSDData(blocks, filePatterns);
}

PSDBlocks psdEffectsBlocks(const ImageLayer& layer) { return layer.effects()->taggedPSDData(); }

} // namespace qik
