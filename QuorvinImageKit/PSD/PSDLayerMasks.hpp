// The layer mask of an imported PSD record: its user mask, its vector mask rasterised at
// the document's pixel grid, or both multiplied into one pixel mask.
//
// A record with a vector mask stores in channel -2 either its user mask or, when the mask
// flags say the mask came from rendering other data, the authoring editor's own
// rasterisation of the vector mask; a record with both masks stores the user mask in
// channel -3 (with the real-mask fields) and that rasterisation in -2. The rasterisation is
// never used: the vector part comes from the path. A disabled vector mask is not applied.
// Main thread, like the layers it sets.
#pragma once

#include <functional>

#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageIOKit/PSD/PSDLayerWrapper.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/PSD/PSDShapeStroke.hpp"

namespace qik {

// Sets hasLayerMask, the mask's pixels, background, density and feather and
// isMaskTurnedOn from the record; a record without masks leaves the layer as it is.
// - User mask only: its pixels, with its own density and feather as the mask's.
// - Vector mask only: the rasterised path, with the vector density and feather as the
//   mask's; a disabled one is kept but turned off. The path is rasterised as far beyond the
//   document as a layer effect reads the shape (LayerEffect::maximumRadius + 1 pixels).
// - Both, both in use: the product of the two, each with its own density and feather
//   applied, over the whole document (density 1, feather 0). When one of them is disabled,
//   the other one alone.
// A record whose "sn2P" block is set draws its shape's bounds and its straight horizontal and
// vertical path edges on whole pixels (`psdVectorMaskWithAlignedEdges`), as the authoring
// editor did.
// A pixel record whose vector mask outlines a shape with its stroke turned on ("vstk") holds
// that shape's coverage and its whole stroke in its pixels: its vector mask is not applied
// (its user mask alone is), and its stroke and content blocks are kept with the vector mask's.
// The vector mask's block is kept as the layer's import origin (PSDImportOrigin.hpp). Throws the PSDError of the
// vector-mask reader (PSDVectorMask.hpp) for an unreadable block.
void applyPSDLayerMask(const std::shared_ptr<ImageLayer>& layer, const qio::PSDLayerWrapper& record,
                       const qic::IntegralSize& documentSize, int bitDepth);

// Whether the record is such a stroked shape of stored pixels.
[[nodiscard]] bool psdPixelsHoldTheirShape(const qio::PSDLayerWrapper& record);

// The stroke of a fill layer's record (solid colour, gradient or pattern fill outlined by a
// vector mask) whose stroke is on and painted with a solid colour; such a shape is imported as
// the pixels psdDrawnFillShape draws, its vector mask not applied again and its fill, path,
// stroke and content blocks kept for the way back out.
[[nodiscard]] std::optional<PSDShapeStroke> psdFillShapeStroke(const qio::PSDLayerWrapper& record);

// Whether the layer shows a stroked shape in its pixels: a pixel record's stored ones, or a
// pixel layer made for a fill layer's stroked shape.
[[nodiscard]] bool psdLayerPixelsHoldTheirShape(const ImageLayer& layer, const qio::PSDLayerWrapper& record);

// The shape of a record with a psdFillShapeStroke, drawn as the authoring editor draws it:
// `fill` (the fill's premultiplied picture, document pixels y down) inside the path when the
// stroke leaves the fill on, and the stroke band over it. Only the pixels the shape and its
// band reach are drawn (the whole document for a shape covering what lies far from its
// path), a band of rows at a time, each handed to `write` with its rectangle. False, with
// nothing written, for another record. Throws the vector-mask reader's PSDError.
bool psdDrawFillShape(const qio::PSDLayerWrapper& record, const ci::Image& fill, const qic::IntegralSize& documentSize,
                      const std::function<void(const ci::Image&, const qic::IntegralRect&)>& write);

} // namespace qik
