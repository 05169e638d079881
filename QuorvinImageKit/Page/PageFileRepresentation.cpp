// The page alone as the bytes of one image file: what the pasteboard offers other programs
// and what a dragged page promises. Runs on the caller's thread; rendering bypasses the
// page's display cache.
#include "QuorvinImageKit/Page/PageFileRepresentation.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Page/PageRendering.hpp"

#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"

namespace qik {

std::vector<std::uint8_t> outputImageFileRepresentation(const Page& page, std::string_view type) {
    const ImageKitError failed(ImageKitErrorKind::unknown);
    if (page.outputImageCache()->outputImage(qic::RenderContext::fileOutput()).extent().isEmpty()) {
        throw failed;
    }
    auto destination = imageio::ImageDestination::create(type, 1);
    if (!destination) {
        throw failed;
    }
    const imageio::Image image = detail::pageFileImage(page, "Copy Output Buffer", type);
    // The page's own file keeps everything its photo carried, location included.
    qic::ImageMetadata metadata = detail::pageMetadata(page);
    metadata.prepareForExport(page.resolution(), type);
    try {
        destination->addImageAndMetadata(image, metadata.rawMetadata(), detail::lossyQualityOptions(0.75));
    } catch (const imageio::ImageIOError&) {
        throw failed;
    }
    if (!destination->finalize()) {
        throw failed;
    }
    return destination->data();
}

} // namespace qik
