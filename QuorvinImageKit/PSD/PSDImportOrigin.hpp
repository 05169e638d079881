// What the PSD import kept of the record a layer was read from, for the PSD writer: raw
// blocks by key, never interpreted by the model. The import keeps a layer's vector mask
// block here ("vsms" or "vmsk": the path records as the file stored them) beside the pixel
// mask it rasterised from it.
//
// Kept beside the layer, not in it: a table from live layers to their origin, whose entries
// go with their layers. Not archived in native documents, not part of undo, not carried to
// copies of the layer. Any thread (the table is locked); an origin is immutable.
#pragma once

#include "QuorvinImageKit/Layers/ImageLayer.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qik {

struct PSDImportOrigin {
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> blocks;
};

// The origin the import attached to the layer, or null.
[[nodiscard]] std::shared_ptr<const PSDImportOrigin> psdImportOrigin(const ImageLayer& layer);
// Attaches (or with null, removes) the layer's origin.
void setPSDImportOrigin(const std::shared_ptr<ImageLayer>& layer, std::shared_ptr<const PSDImportOrigin> origin);

} // namespace qik
