// What the PSD import kept of the record a layer was read from, for the PSD writer: raw
// blocks by key, never interpreted by the model. The import keeps a layer's vector mask
// block here ("vsms" or "vmsk": the path records as the file stored them) beside the pixel
// mask it rasterised from it, with its "sn2P" block when there is one, and a stroked shape's
// stroke and content blocks.
//
// Kept beside the layer, not in it: a table from live layers to their origin, whose entries
// go with their layers. Not archived in native documents, not part of undo, not carried to
// copies of the layer. Any thread (the table is locked); an origin is immutable.
#pragma once

#include "QuorvinImageKit/Editing/PixelBufferTransformAffine.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"

#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qik {

// The layer mask as the import left it beside a kept vector mask (PSDMaskWriteBack.hpp):
// what the export compares with the mask it finds, to write the vector mask back only while
// both masks are as read.
struct PSDMaskAsRead {
    // What the pixel mask holds: the vector mask rasterised, or the file's user mask beside a
    // vector mask that is not applied.
    enum class Role { rasterisedVectorMask, userMask };
    Role role = Role::rasterisedVectorMask;
    // The mask's raster, kept so that its identity can be compared (rasters never change; an
    // edit makes a new one).
    std::optional<qic::AnyPixelBuffer> pixels;
    PixelBufferTransformAffine transform;
    float background = 1;
    double density = 1;
    double feather = 0;
    bool turnedOn = true;
    // The vector mask's points are fractions of the document's size.
    qic::IntegralSize documentSize;
};

// The record's "sn2P" block, kept beside its vector mask: the layer's straight edges lie on
// whole pixels, so the paths are drawn so and must be written back with it.
inline constexpr const char* psdAlignedEdgesKey = "sn2P";

// A stroked shape's blocks, kept beside its vector mask where its stored pixels show the
// shape and its stroke (PSDLayerMasks.hpp): "vstk" its stroke, "vscg" its content.
inline constexpr const char* psdShapeStrokeKey = "vstk";
inline constexpr const char* psdShapeContentKey = "vscg";

// Such a shape's pixels as the import placed them: its blocks are written back only while
// the layer shows them (same raster and placement) in a document of the size read.
struct PSDShapePixelsAsRead {
    std::optional<qic::AnyPixelBuffer> pixels;
    PixelBufferTransformAffine transform;
    qic::IntegralSize documentSize;
};

struct PSDImportOrigin {
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> blocks;
    // The file's pattern records (as stored, by identifier) that the kept blocks refer to:
    // a stroke or fill painted with a pattern the model does not hold keeps it for the writer.
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> patternRecords;
    std::optional<PSDMaskAsRead> maskAsRead;
    std::optional<PSDShapePixelsAsRead> shapePixelsAsRead;
};

// The origin the import attached to the layer, or null.
[[nodiscard]] std::shared_ptr<const PSDImportOrigin> psdImportOrigin(const ImageLayer& layer);
// Attaches (or with null, removes) the layer's origin.
void setPSDImportOrigin(const std::shared_ptr<ImageLayer>& layer, std::shared_ptr<const PSDImportOrigin> origin);

} // namespace qik
