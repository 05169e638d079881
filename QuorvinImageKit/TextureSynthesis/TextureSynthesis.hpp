// TextureSynthesis: fills the pixels of a destination under a mask with colours taken, patch
// by patch, from a source where the source mask is set. Pixels are filled from the edge of
// what is known inward; each takes the colour of the source pixel whose surroundings (up to
// maxPatchNeighbors known neighbours in the 3 × 3 window) match best among
// randomSearchesCount source pixels drawn at random (a fixed seed: the same inputs give the
// same result). Colours are taken as the images give them (callers hand in unpremultiplied
// images); the result is opaque wherever the destination has pixels or the mask was filled,
// transparent elsewhere. Masks count as set at 0.5 and above; an absent mask is white.
//
// One synthesiser per run; createTexture runs on the synthesiser's own serial queue and
// waits for it; progress goes to the indicator from work queued on the main queue.
#pragma once

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/ImageGraph/Image.hpp"

#include <optional>
#include <stdexcept>

namespace qtk {
class ProgressIndicator;
}

namespace qik {

class TextureSynthesisError : public std::runtime_error {
public:
    enum class Kind { nothingToFill, noSourcePixels };
    explicit TextureSynthesisError(Kind kind);
    [[nodiscard]] Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class TextureSynthesis {
public:
    explicit TextureSynthesis(const qic::IntegralRect& extent);

    std::int64_t maxPatchNeighbors = 8;
    std::int64_t randomSearchesCount = 256;

    // Throws ImageKitError code 701 for an empty output or source extent, an infinite source
    // extent or a mask without the mask intent, code 700 when the rasters cannot be made,
    // and TextureSynthesisError when the destination mask selects nothing or the source mask
    // leaves no source pixel. The indicator (main thread) is moved over its range.
    [[nodiscard]] qic::Image createTexture(const qic::Image& source, const cg::Rect& sourceExtent,
                                           const std::optional<qic::Image>& sourceMask, const qic::Image& destination,
                                           const std::optional<qic::Image>& destinationMask, int bitDepth,
                                           qtk::ProgressIndicator* progressIndicator);

private:
    qic::IntegralRect m_extent;
    dispatch::QueuePtr m_queue;
};

} // namespace qik
