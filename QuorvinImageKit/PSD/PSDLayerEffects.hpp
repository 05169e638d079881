// The effects blocks of a layer's PSD record, reached without the effects header, whose
// names clash with the fill generator's in one translation unit.
#pragma once

#include "QuorvinImageKit/Layers/ImageLayer.hpp"

#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qik {

using PSDBlocks = std::unordered_map<qio::PSDFourCharCode, std::vector<std::uint8_t>>;

void readPSDEffectsBlocks(ImageLayer& layer, const PSDBlocks& blocks);
[[nodiscard]] PSDBlocks psdEffectsBlocks(const ImageLayer& layer);

} // namespace qik
