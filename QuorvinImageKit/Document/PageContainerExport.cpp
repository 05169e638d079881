// Flattened export of every page (or the first, for single-image types) through the image
// destination. Runs on the caller's thread; rendering bypasses the page caches.
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

#include "Platform/foundation/Log.hpp"
#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/PageRendering.hpp"

#include "Platform/cg/ColorTransform.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"

#include <algorithm>
#include <cstdio>

namespace qik {

// Checks the type and the page list, opens an in-memory destination, then renders and adds one
// page after another before finalizing and returning the bytes. Failures it detects itself leave
// as a Cocoa fileWriteUnknown error, with the destination's own text where there is one.
// savedPictures() calls it for the PDF preview when the container does not hold exactly one page,
// and there a throw only costs the preview.
std::vector<std::uint8_t> PageContainer::outputImageFileRepresentation(std::string_view type, bool includeMetadata,
                                                                       bool includeLocationData, double quality) const {
    const fnd::CocoaError cannotWrite(fnd::CocoaError::Code::fileWriteUnknown);
    const auto types = imageio::ImageDestination::typeIdentifiers();
    if (std::find(types.begin(), types.end(), type) == types.end()) {
        constexpr fnd::LogCategory exportLog{"com.quorvin-it.QuorvinImageKit", "Export"};
        exportLog.log([&] { return "CGImageDestination cannot save an image as " + std::string(type) + "."; });
        throw cannotWrite;
    }
    // Must precede the loop: the fallback destination has one slot, and m_pages[0] would be out of
    // range without a page.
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
    const imageio::PropertyDictionary options = detail::lossyQualityOptions(quality);
    // Bounded by the destination's count, not the page count: with three pages and a type that
    // refused three images, the fallback count is 1 and only m_pages[0] is rendered.
    for (std::size_t i = 0; i < destination->count(); ++i) {
        const Page& page = *m_pages[i];
        qic::ImageMetadata metadata;
        if (includeMetadata) {
            metadata = detail::pageMetadata(page);
            // Reached only with metadata included; otherwise includeLocationData has no effect.
            if (!includeLocationData) {
                metadata.removeLocationData();
            }
        }
        const imageio::Image image = detail::pageFileImage(page, "Output Buffer", type);
        // Also runs on the empty metadata of an export without metadata, so the page's resolution
        // is still handed over.
        metadata.prepareForExport(page.resolution(), type);
        try {
            destination->addImageAndMetadata(image, metadata.rawMetadata(), options);
        } catch (const imageio::ImageIOError& e) {
            // An image the destination refuses is a failed write, as a failed finalize is.
            throw fnd::CocoaError(fnd::CocoaError::Code::fileWriteUnknown, e.what());
        }
    }
    // The data is read only after finalize succeeds, so a failed export returns no partial bytes.
    if (!destination->finalize()) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileWriteUnknown, destination->error());
    }
    return destination->data();
}

} // namespace qik
