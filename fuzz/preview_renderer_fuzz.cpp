// A document's bytes through the preview renderer, as the thumbnailer reads them: the
// "Preview" entry pulled out and drawn at two thumbnail sizes. Bytes that are no property
// list are taken as the preview itself, so the JPEG and PDF paths see them too. Every
// failure must be one of the renderer's errors, never a crash or an unbounded allocation.
#include "FuzzTarget.hpp"
#include "Glimmora/Rendering/PreviewRenderer.hpp"

#include <cstdlib>
#include <span>

namespace {

void renderAt(const fnd::plist::Data& preview) {
    for (const std::uint32_t size : {48u, 200u}) {
        try {
            const auto image = glimmora::PreviewRenderer::render(preview, size);
            if (std::max(image.width, image.height) != size ||
                image.rgba.size() != std::size_t(image.width) * image.height * 4) {
                std::abort();
            }
        } catch (const std::exception&) {
            (void)glimmora::describeError(std::current_exception());
        }
    }
}

} // namespace

QV_FUZZ_TARGET(fuzz_preview_renderer) {
    const auto bytes = fnd::plist::Data::copy(std::span(data, size));
    try {
        renderAt(glimmora::PreviewRenderer::previewData(bytes));
    } catch (const std::exception&) {
        (void)glimmora::describeError(std::current_exception());
        renderAt(bytes);
    }
    return 0;
}
