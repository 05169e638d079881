// The effects blocks of a layer's PSD record, reached without the effects header, whose
// names clash with the fill generator's in one translation unit.
#pragma once

#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"

#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qik {

using PSDBlocks = std::unordered_map<qio::PSDFourCharCode, std::vector<std::uint8_t>>;

void readPSDEffectsBlocks(ImageLayer& layer, const PSDBlocks& blocks);
// Also keeps the patterns of the file that the effects refer to.
void readPSDEffectsBlocks(ImageLayer& layer, const PSDBlocks& blocks, const PatternTable& filePatterns);
[[nodiscard]] PSDBlocks psdEffectsBlocks(const ImageLayer& layer);

} // namespace qik
