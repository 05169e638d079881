// Writing a vector mask back as it was read. The import rasterises a layer's vector mask
// into its pixel mask and keeps the block as the layer's import origin; the export writes the
// block back beside the pixel mask only while the layer's mask is the one the import made
// (same raster, placement, background, density, feather and switch) in a document of the
// size read. An edited, moved or transformed mask, or a resized document, is written as
// pixels only. A mask that the import made from a user mask and a vector mask together is
// never written back: one mask cannot give back two.
//
// Export works on a copy of the document; copies share the mask's raster with the layer that
// was read, and the origin is found through it. Main thread.
#pragma once

#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/PSD/PSDImportOrigin.hpp"
#include "QuorvinImageKit/PSD/PSDPatterns.hpp"

#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageIOKit/PSD/PSDLayerWrapper.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qik {

// After applyPSDLayerMask: notes the layer's mask as read beside the vector mask the import
// kept, unless the mask combines both masks of the record.
void notePSDMaskAsRead(const std::shared_ptr<ImageLayer>& layer, const qio::PSDLayerWrapper& record,
                       const qic::IntegralSize& documentSize);

// After applyPSDLayerMask, for a stroked shape whose stored pixels show it
// (psdPixelsHoldTheirShape): notes the layer's pixels as read beside its blocks, and the
// records of `patterns` (the file's) that those blocks refer to.
void notePSDShapePixelsAsRead(const std::shared_ptr<ImageLayer>& layer, const qio::PSDLayerWrapper& record,
                              const qic::IntegralSize& documentSize, const PSDPatternRecords& patterns = {});

// Such a shape's vector mask, "sn2P", stroke and content blocks, by key, to write beside its
// pixels while the layer still shows them as read in a document of `documentSize` (also on a
// copy, found through the raster it shares); none once they were changed or moved, or the
// document resized: its pixels alone are then what it shows.
[[nodiscard]] std::vector<std::pair<std::string, std::vector<std::uint8_t>>>
psdShapeWriteBack(const ImageLayer& layer, const qic::IntegralSize& documentSize);
// The pattern records those blocks refer to, written with them into the file's pattern
// block; none when the blocks are not written back.
[[nodiscard]] PSDPatternRecords psdShapeWriteBackPatterns(const ImageLayer& layer,
                                                          const qic::IntegralSize& documentSize);

struct PSDVectorMaskWriteBack {
    std::string key;
    std::vector<std::uint8_t> block;
    PSDMaskAsRead::Role role;
    // The "sn2P" block read beside it, written back with it.
    std::optional<std::vector<std::uint8_t>> alignedEdges;
};

// The vector mask to write beside the layer's pixel mask in a document of `documentSize`,
// when the mask is still as read (layer in document coordinates).
[[nodiscard]] std::optional<PSDVectorMaskWriteBack> psdVectorMaskWriteBack(const ImageLayer& layer,
                                                                           const qic::IntegralSize& documentSize);

} // namespace qik
