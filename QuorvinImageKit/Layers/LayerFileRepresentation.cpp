// The layer's picture as the bytes of an image file.
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"

#include "Platform/cg/ColorTransform.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"

namespace qik {

namespace {} // namespace

// Takes the state and encodes it in one go on the calling thread; writePromise runs the same two
// halves apart, the second on a queue.
std::optional<std::vector<std::uint8_t>> ImageLayer::outputImageFileRepresentation(std::string_view type) const {
    return encodedFileRepresentation(fileRepresentationState(), type);
}

// Gathers all that encoding needs into one value, so that the encoding half never has to read the
// layer or its page. A layer outside a page has no depth, colour space or resolution to give,
// hence the exception.
ImageLayer::FileRepresentationState ImageLayer::fileRepresentationState() const {
    const auto page = layerPage();
    if (!page) {
        throw ImageKitError(ImageKitErrorKind::unknown);
    }
    FileRepresentationState state{outputImage(qic::RenderContext::fileOutput()).ciImage().cropped(outputImageExtent()),
                                  page->bitDepth(),
                                  page->colorSpace(),
                                  page->resolution(),
                                  {}};
    // Metadata comes only from a paintable image canvas that has some; for other layers the empty
    // metadata set above stays.
    if (const auto* content = dynamic_cast<const ContentLayer*>(this)) {
        if (const auto* canvas = dynamic_cast<const PaintableImageCanvas*>(content->contentCanvas().get())) {
            if (canvas->metadata()) {
                state.metadata = *canvas->metadata();
            }
        }
    }
    return state;
}

std::optional<std::vector<std::uint8_t>> ImageLayer::encodedFileRepresentation(const FileRepresentationState& state,
                                                                               std::string_view type) {
    const ci::Image& picture = state.picture;
    // Nothing to draw is not an error: the caller gets no bytes, and writePromise then completes
    // without creating a file.
    if (picture.extent().isEmpty()) {
        return std::nullopt;
    }
    // Page rows run downward from the top, file rows too: the first file row is the top of
    // the layer.
    const ci::Image flipped = qic::flippedVertically(picture);
    auto destination = imageio::ImageDestination::create(type, 1);
    if (!destination) {
        throw ImageKitError(ImageKitErrorKind::unknown);
    }
    // The integral extent rounds outward to whole pixels: a picture from x 10.2 to 20.7 is
    // rendered 11 columns wide, from 10 to 21.
    const qic::AnyPixelBuffer buffer =
        qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, state.bitDepth, flipped, flipped.extent().integral(),
                                      "outputImageFileRepresentation Buffer");
    // PNG stores only straight alpha.
    const auto image =
        qic::writerImage(buffer->cgImage(state.colorSpace, cg::RenderingIntent::defaultIntent),
                         type == imageio::kTypePNG ? qic::WriterAlpha::straight : qic::WriterAlpha::premultiplied);
    if (!image) {
        throw ImageKitError(ImageKitErrorKind::unknown);
    }
    // The state is const, so the export changes are made to a copy.
    qic::ImageMetadata metadata = state.metadata;
    metadata.prepareForExport(state.resolution, type);
    imageio::PropertyDictionary options;
    // The quality is set for whatever type was asked for, without testing whether that format is
    // lossy.
    options.set(imageio::kCGImageDestinationLossyCompressionQuality, imageio::PropertyValue(0.75));
    try {
        destination->addImageAndMetadata(*image, metadata.rawMetadata(), options);
    } catch (const std::exception&) {
        // Failures of the image writer are turned into the same error as the other failing steps,
        // so callers meet one kind.
        throw ImageKitError(ImageKitErrorKind::unknown);
    }
    // The bytes are complete only after finalizing, so data() must not be read before it has
    // succeeded.
    if (!destination->finalize()) {
        throw ImageKitError(ImageKitErrorKind::unknown);
    }
    return destination->data();
}

} // namespace qik
