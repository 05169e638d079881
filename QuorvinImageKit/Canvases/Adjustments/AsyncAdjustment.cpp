/*
 * Turns an image recipe into finished pixels on the calling thread: the extent is rounded to whole
 * pixels, rendered into a tightly packed buffer and wrapped as a bitmap image.
 */
#include "QuorvinImageKit/Canvases/Adjustments/AsyncAdjustment_p.hpp"

#include "Platform/ci/Context.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace qik::adjustments {

RenderedAdjustment renderOffMainThread(const ci::Image& image, int bitDepth, const qtk::CancellationToken& token) {
    const cg::Rect extent = image.extent().integral();
    // Checked before the buffer is sized, since neither extent gives a usable pixel count.
    if (extent.isEmpty() || extent.isInfinite()) {
        return {ci::Image::empty(), extent};
    }
    const auto w = static_cast<std::int64_t>(extent.width()), h = static_cast<std::int64_t>(extent.height());
    const ci::Format format = bitDepth == 8 ? ci::Format::RGBA8 : ci::Format::RGBA16;
    const std::size_t rowBytes = static_cast<std::size_t>(w) * ci::bytesPerPixel(format);
    std::vector<std::byte> pixels(rowBytes * static_cast<std::size_t>(h));
    static const ci::Context& context = *new ci::Context(); // never destroyed: renders on workers may outlive exit
    context.render(image, extent, ci::RenderDestination::memory(pixels.data(), w, h, rowBytes, format), {}, nullptr,
                   [&token] { token.checkCancellation(); });
    const ci::Image bitmap = ci::Image::fromBitmap(pixels, rowBytes, w, h, format);
    // The bitmap starts at (0, 0); the offset puts it back where the source lay, for example at
    // (10, 20).
    return {bitmap.offset(extent.minX(), extent.minY()), extent};
}

} // namespace qik::adjustments
