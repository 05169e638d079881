// TextureSynthesis: fills the pixels of a destination under a mask with colours taken, pixel
// by pixel, from a source. Each pixel to fill is described by its nearest known destination
// pixels (at most maxPatchNeighbors, nearest first); candidate source positions come from the
// sources of those neighbours (keeping patches together) and from random usable source
// pixels; the best match (the sum over the neighbours of the largest red, green or blue
// difference) gives the pixel its colour, alpha included. The area is visited in a shuffled
// order over shrinking passes, so that the first pixels, filled with little context, are
// filled again later.
//
// Neighbours are searched outward by squared distance (ties: dx, then dy ascending); the
// displacements are generated only as far as a search has reached, so memory follows the
// reach, not the extent. Scoring reads 8-bit rasters; on deeper documents the filled pixels
// take their source's colour at 16 bits per channel. Colours are premultiplied, as the
// images give them.
//
// One object per output extent, reusable for any number of runs; it keeps the memory of its
// 8-bit source raster from one run to the next (a repair samples the whole page each time).
// All its work runs on its own serial queue, createTexture waits for it; the random candidates of
// a large source are scored together with helpers on the other cores the process may use, which
// choose exactly as one core would. Progress goes to the indicator from work queued on the main
// queue; cancellation is looked at every 1000 visits.
#pragma once

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/ImageGraph/Image.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qtk {
class CancellationToken;
class ProgressIndicator;
} // namespace qtk

namespace qik {

// The pass sizes for `count` pixels: count, then each next size the previous times `fraction`
// truncated, while at least 1. A fraction that is not below 1 and above 0 gives one pass.
[[nodiscard]] std::vector<std::int64_t> textureSynthesisPassSchedule(std::int64_t count, double fraction);
// The first `count` displacements of the neighbour search over a width × height extent, in
// the search's order.
[[nodiscard]] std::vector<qic::IntegralVector> textureSynthesisOffsets(std::int64_t width, std::int64_t height,
                                                                       std::size_t count);

class TextureSynthesis {
public:
    explicit TextureSynthesis(const qic::IntegralRect& extent);
    ~TextureSynthesis();
    TextureSynthesis(const TextureSynthesis&) = delete;
    TextureSynthesis& operator=(const TextureSynthesis&) = delete;

    [[nodiscard]] const qic::IntegralRect& outputExtent() const { return m_extent; }

    double reprocessFraction = 0.667;
    std::int64_t maxPatchNeighbors = 9;
    std::int64_t randomSearchesCount = 128;
    bool preferToSampleInVicinity = false;
    bool tileable = false;

    // The destination (transparent without one) with the pixels under the destination mask
    // (every pixel without one) filled from the source within `sourceExtent`, where the
    // source mask (if any) is set; over exactly outputExtent(). When the destination is the
    // source itself over the same extent without a source mask, filled pixels become sources
    // for the rest of the run. Throws ImageKitError: unknownError (701) for an empty or
    // infinite extent or a mask without the mask intent, outOfMemory (700) when a raster
    // cannot be made, emptyRepairArea (360) when nothing is to be filled, noEnvironmentPixels
    // (361) without a usable source pixel, internalInconsistency (702) on mismatched rasters;
    // qtk::CancellationError once `cancellation` is cancelled. With `maskedStartUnknown` the
    // destination's pixels under the mask start transparent, as if cut out of it beforehand
    // (and so, filling the source itself, are no candidates either): a repair need not have
    // the whole page rendered through a mask to leave out what it replaces.
    [[nodiscard]] qic::Image
    createTexture(const qic::Image& source, const cg::Rect& sourceExtent, const std::optional<qic::Image>& sourceMask,
                  const std::optional<qic::Image>& destination, const std::optional<qic::Image>& destinationMask,
                  int bitDepth, qtk::ProgressIndicator* progressIndicator,
                  const qtk::CancellationToken* cancellation = nullptr, bool maskedStartUnknown = false);

    // The source position (source raster buffer coordinates, rows from the top) each
    // destination pixel received in the last run, row-major from the top; empty before.
    [[nodiscard]] std::vector<std::optional<qic::IntegralPoint>> pixelSources() const;

    struct State;

private:
    qic::IntegralRect m_extent;
    dispatch::QueuePtr m_queue;
    std::shared_ptr<State> m_state;
};

} // namespace qik
