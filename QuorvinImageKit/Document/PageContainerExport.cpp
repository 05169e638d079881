// Flattened export of every page (or the first, for single-image types) through the image
// destination. Runs on the caller's thread; rendering bypasses the page caches.
#include "QuorvinImageKit/Document/PageContainer.hpp"

#include "QuorvinImageKit/Canvases/CanvasGeometry_p.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageRendering_p.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

#include "Platform/cg/ColorTransform.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"

#include <algorithm>
#include <cstdio>

namespace qik {

namespace detail {

ci::Image renderedPage(const Page& page) {
    const ci::Image output = page.outputImage(qic::RenderContext::fileOutput()).ciImage();
    return bySettingExtent(output, page.extent());
}

std::optional<imageio::Image> writerImage(const cg::Image& image) {
    const cg::PixelFormat source = image.pixelFormat();
    cg::PixelFormat target = source;
    target.reversed = false;
    // Straight alpha: every writer takes it, and PNG takes nothing else.
    target.alpha = source.hasAlpha() ? cg::AlphaInfo::last : cg::AlphaInfo::none;
    const auto transform =
        cg::ColorTransform::make(image.colorSpace(), source, image.colorSpace(), target, image.renderingIntent());
    if (!transform) {
        return std::nullopt;
    }
    const std::size_t rowBytes = image.width() * static_cast<std::size_t>(target.bytesPerPixel());
    imageio::ByteVector pixels(rowBytes * image.height());
    const cg::ConstPixelRows from{image.bytes(), image.width(), image.height(), image.bytesPerRow()};
    const cg::PixelRows to{std::as_writable_bytes(std::span<std::uint8_t>(pixels)), image.width(), image.height(),
                           rowBytes};
    if (!transform->convert(from, to)) {
        return std::nullopt;
    }
    imageio::Image result;
    result.width = static_cast<std::uint32_t>(image.width());
    result.height = static_cast<std::uint32_t>(image.height());
    result.bitsPerComponent = static_cast<std::uint32_t>(target.bitsPerComponent());
    result.componentsPerPixel = static_cast<std::uint32_t>(target.channelCount());
    result.colorModel = imageio::ColorModel::rgb;
    result.alphaInfo = source.hasAlpha() ? imageio::AlphaInfo::last : imageio::AlphaInfo::none;
    result.bytesPerRow = rowBytes;
    result.pixels = imageio::Bytes(std::move(pixels));
    if (const auto icc = image.colorSpace().iccData()) {
        result.iccProfile = imageio::Bytes(std::span<const std::uint8_t>(*icc));
    }
    return result;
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

} // namespace detail

std::vector<std::uint8_t> PageContainer::outputImageFileRepresentation(std::string_view type, bool includeMetadata,
                                                                       bool includeLocationData, double quality) const {
    const fnd::CocoaError cannotWrite(fnd::CocoaError::Code::fileWriteUnknown);
    const auto types = imageio::ImageDestination::typeIdentifiers();
    if (std::find(types.begin(), types.end(), type) == types.end()) {
        std::printf("CGImageDestination cannot save an image as %.*s.\n", static_cast<int>(type.size()), type.data());
        throw cannotWrite;
    }
    if (m_pages.empty()) {
        throw cannotWrite;
    }
    // Types that hold a single image get the first page only.
    auto destination = imageio::ImageDestination::create(type, m_pages.size());
    if (!destination) {
        destination = imageio::ImageDestination::create(type, 1);
    }
    if (!destination) {
        throw cannotWrite;
    }
    imageio::PropertyDictionary options;
    options.set(imageio::kCGImageDestinationLossyCompressionQuality, imageio::PropertyValue(quality));
    for (std::size_t i = 0; i < destination->count(); ++i) {
        const Page& page = *m_pages[i];
        // File rows run from the top of the page.
        const ci::Image flipped = detail::flippedVertically(detail::renderedPage(page));
        const qic::AnyPixelBuffer buffer = qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, page.bitDepth(),
                                                                         flipped, page.extent(), "Output Buffer");
        const auto image = detail::writerImage(buffer->cgImage(page.colorSpace(), cg::RenderingIntent::defaultIntent));
        if (!image) {
            throw ImageKitError(ImageKitErrorKind::unknown);
        }
        qic::ImageMetadata metadata;
        if (includeMetadata) {
            metadata = detail::pageMetadata(page);
            if (!includeLocationData) {
                metadata.removeLocationData();
            }
        }
        metadata.prepareForExport(page.resolution(), type);
        destination->addImageAndMetadata(*image, metadata.rawMetadata(), options);
    }
    if (!destination->finalize()) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileWriteUnknown, destination->error());
    }
    return destination->data();
}

} // namespace qik
