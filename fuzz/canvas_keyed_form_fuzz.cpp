// A pixel canvas as a document stores it: a binary property list holding the canvas's
// keyed form (placement through its coder, pixel buffer, feather, metadata). Reading must
// end in a canvas whose placement fields are finite, or a clean error; a canvas that reads
// must write again.
#include "FuzzTarget.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>

QV_FUZZ_TARGET(fuzz_canvas_keyed_form) {
    std::shared_ptr<qik::PaintableImageCanvas> canvas;
    try {
        canvas = fnd::PropertyListDecoder().decode<std::shared_ptr<qik::PaintableImageCanvas>>(
            std::span<const std::uint8_t>(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    const auto& t = canvas->pixelBufferTransform();
    for (double v :
         {t.offset().dx, t.offset().dy, t.scale().width, t.scale().height, t.rotationAngle(), t.skew().x, t.skew().y}) {
        if (!std::isfinite(v)) {
            std::abort();
        }
    }
    if (!(canvas->feather() >= 0 && canvas->feather() <= qik::PaintableCanvas::featherMax)) {
        std::abort();
    }
    try {
        (void)fnd::PropertyListEncoder().encode(static_cast<const qik::Canvas&>(*canvas));
    } catch (const std::exception&) {
        std::abort();
    }
    return 0;
}
