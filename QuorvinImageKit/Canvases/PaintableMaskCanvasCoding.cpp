/*
 * Builds an empty mask canvas and fills it through the shared base-key decoding.
 */
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"

namespace qik {

std::shared_ptr<PaintableMaskCanvas> PaintableMaskCanvas::decode(const fnd::Decoder& decoder) {
    auto canvas = make();
    canvas->decodeBaseKeys(decoder);
    return canvas;
}

} // namespace qik
