// Image data another program put on the pasteboard, read as a pixel layer and as an alpha
// channel: either nothing or an object whose picture has the decoded image's size.
#include "FuzzTarget.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Pasteboard/LayerPasteboard.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>

QV_FUZZ_TARGET(fuzz_pasteboard_image) {
    if (size < 1) {
        return 0;
    }
    const std::string_view type = data[0] & 1 ? fnd::pasteboardType::png : fnd::pasteboardType::tiff;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    if (const auto layer = qik::contentLayerFromPasteboard(bytes, type)) {
        const cg::Rect extent = layer->contentExtent();
        if (extent.isEmpty() || extent.minX() != 0 || extent.minY() != 0) {
            std::abort();
        }
    }
    if (const auto channel = qik::alphaChannelFromPasteboard(bytes, type)) {
        if (channel->canvas()->pixelBuffer() && !(*channel->canvas()->pixelBuffer())->isMonochrome()) {
            std::abort();
        }
    }
    return 0;
}
