#include "QuorvinImageKit/Effects/LayerEffects.hpp"

namespace qik {

void LayerEffects::readTaggedPSDData(const PSDBlocks& blocks) {
    for (const auto* key : {"lmfx", "lfx2"}) {
        if (const auto found = blocks.find(qio::PSDFourCharCode::literal(key)); found != blocks.end()) {
            m_psdBlocks = {{found->first, found->second}};
            return;
        }
    }
}

LayerEffects::PSDBlocks LayerEffects::taggedPSDData() const { return m_psdBlocks; }

} // namespace qik
