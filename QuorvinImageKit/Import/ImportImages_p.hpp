// Shared by the image-file importer and its auxiliary-image step: a decoded raster as an
// image of the page graph, and the orientation and flip that bring it upright into page
// rows (the top row of the picture at y = 0).
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/ci/Surface.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/imageio/Image.hpp"
#include "Platform/imageio/ImageSource.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace qik {
class Page;
}

namespace qik::import_detail {

// The transform of EXIF orientation 1 ... 8 followed by the vertical flip, for a raster of
// w x h pixels made with ci::Image::fromBitmap. Other values count as 1.
[[nodiscard]] cg::AffineTransform orientAndFlipTransform(std::int64_t orientation, double width, double height);

// The samples taken as they are (no colour matching), widened to RGBA of the raster's
// sample width where the graph has no format of its own for them. Only 8 and 16 bits per
// component are accepted; the caller checks that first.
[[nodiscard]] ci::Image imageFromRaster(const imageio::Image& raster);

// The surface format (ARGB8 for 8-bit samples, RGBA16 for 16-bit ones) whose rows a raster
// of this description can be decoded into and then turned into the page's pixels in place:
// unsigned grey, grey and alpha, RGB, RGB and alpha or CMYK samples, or 8-bit indices.
// Nothing for every other kind, which goes through imageFromRaster.
[[nodiscard]] std::optional<std::uint32_t> inPlaceSurfaceFormat(const imageio::Image& description);

// Whether EXIF orientation `orientation` exchanges the raster's sides (5 ... 8).
[[nodiscard]] bool exchangesSides(std::int64_t orientation);

// Rows of `description` that a decoder wrote at the start of each row of `surface` (of the
// format above, the raster's size) become its premultiplied pixels, in place, mirrored and
// turned over as `orientation` (one that keeps the sides) and the rasters' row order ask,
// bands of rows in parallel: the pixels that imageFromRaster and a render of it through
// orientAndFlipTransform give.
void convertRowsInPlace(const imageio::Image& description, ci::Surface& surface, std::int64_t orientation);

// The same for rows `first` ... `first + count - 1` of `description` held at `band` (rows
// `description.bytesPerRow` apart), written as premultiplied pixels to their place in
// `surface`, whose sides are the raster's turned by `orientation`: a turned image is built
// band by band and never held twice.
void placeBand(const imageio::Image& description, const std::uint8_t* band, std::uint32_t first, std::uint32_t count,
               ci::Surface& surface, std::int64_t orientation);

using RegistrationOff = fnd::UndoRegistrationOff;

// The auxiliary step over any supplier of auxiliary images of one image.
using AuxiliaryFetch = std::function<std::optional<imageio::AuxiliaryImage>(imageio::AuxiliaryDataType)>;
void importAuxiliaryImages(const AuxiliaryFetch& fetch, std::int64_t orientation, Page& page);

} // namespace qik::import_detail
