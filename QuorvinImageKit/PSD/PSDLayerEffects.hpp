// The effects blocks of a layer's PSD record, reached without the effects header, whose
// names clash with the fill generator's in one translation unit.
#pragma once

#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"

#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"
#include "QuorvinImageIOKit/PSD/PSDLayerWrapper.hpp"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qik {

using PSDBlocks = std::unordered_map<qio::PSDFourCharCode, std::vector<std::uint8_t>>;

// Adds the effects of the record's blocks to the layer's stack; the document's context
// resolves the patterns and gradient frames of strokes, overlays and textures. Gradients that
// follow the layer span its bounds: those of its vector mask's path when it has one in use,
// else the record's. An effect whose content this version cannot make is left out; any other
// bad effect fails the read.
void readPSDEffectsBlocks(ImageLayer& layer, const qio::PSDLayerWrapper& record,
                          const PageContainerCodingContext* context, const qic::IntegralSize& documentSize);
[[nodiscard]] PSDBlocks psdEffectsBlocks(const ImageLayer& layer);

} // namespace qik
