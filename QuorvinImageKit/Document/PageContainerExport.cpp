// Flattened export of every page (or the first, for single-image types) through the image
// destination. Runs on the caller's thread; rendering bypasses the page caches.
#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"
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
        const auto image = qic::writerImage(buffer->cgImage(page.colorSpace(), cg::RenderingIntent::defaultIntent),
                                            qic::WriterAlpha::straight);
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
