// Rendering a page for files: its flat output, its metadata and the image a writer takes.
#include "QuorvinImageKit/Page/PageRendering.hpp"

#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"

namespace qik {

namespace detail {

ci::Image renderedPage(const Page& page) {
    const ci::Image output = page.outputImage(qic::RenderContext::fileOutput()).ciImage();
    return qic::bySettingExtent(output, page.extent());
}

qic::ImageMetadata pageMetadata(const Page& page) {
    for (ImageLayer* layer : page.rootLayer()->allLayers()) {
        const auto* content = dynamic_cast<const ContentLayer*>(layer);
        const auto* owner =
            content ? dynamic_cast<const qic::ImageMetadataOwner*>(content->contentCanvas().get()) : nullptr;
        if (owner) {
            return owner->metadata().value_or(qic::ImageMetadata{});
        }
    }
    return {};
}

qic::AnyPixelBuffer pageFileBuffer(const Page& page, std::string_view bufferTitle) {
    // File rows run from the top of the page.
    const ci::Image flipped = qic::flippedVertically(renderedPage(page));
    return qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, page.bitDepth(), flipped, page.extent(),
                                         std::string(bufferTitle));
}

qic::AnyPixelBuffer pageFileBufferFromPicture(const Page& page, std::string_view bufferTitle) {
    // The page's own picture is held until its pixels are read, against the node's renders.
    std::optional<qic::AsyncImageCacheNode::HeldPicture> held;
    const qic::Image* picture = page.heldPicture() ? &*page.heldPicture() : nullptr;
    if (!picture) {
        held = page.outputImageCache()->holdCurrentPicture();
        picture = held ? &held->picture : nullptr;
    }
    if (!picture) {
        return pageFileBuffer(page, bufferTitle);
    }
    const ci::Image flipped = qic::flippedVertically(qic::bySettingExtent(picture->ciImage(), page.extent()));
    return qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, page.bitDepth(), flipped, page.extent(),
                                         std::string(bufferTitle));
}

imageio::Image fileImage(const Page& page, const qic::AnyPixelBuffer& buffer, std::string_view type) {
    const bool eightBits = type == imageio::kTypeJPEG;
    auto image = qic::writerImage(buffer->cgImage(page.colorSpace(), cg::RenderingIntent::defaultIntent),
                                  eightBits ? qic::WriterAlpha::drop : qic::WriterAlpha::straight, eightBits);
    if (!image) {
        throw ImageKitError(ImageKitErrorKind::unknown);
    }
    return std::move(*image);
}

imageio::Image pageFileImage(const Page& page, std::string_view bufferTitle, std::string_view type) {
    return fileImage(page, pageFileBuffer(page, bufferTitle), type);
}

imageio::PropertyDictionary lossyQualityOptions(double quality) {
    imageio::PropertyDictionary options;
    options.set(imageio::kCGImageDestinationLossyCompressionQuality, imageio::PropertyValue(quality));
    return options;
}

} // namespace detail

} // namespace qik
