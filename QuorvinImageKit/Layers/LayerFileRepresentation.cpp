// The layer's picture as the bytes of an image file.
#include "QuorvinImageKit/Canvases/CanvasGeometry_p.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/cg/ColorTransform.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"

namespace qik {

namespace {

// The writers take colour first and alpha last, in the picture's own space; PNG stores
// only straight alpha.
std::optional<imageio::Image> writerImage(const cg::Image& image, bool straightAlpha) {
    const cg::PixelFormat source = image.pixelFormat();
    cg::PixelFormat target = source;
    target.reversed = false;
    const cg::AlphaInfo alpha = straightAlpha ? cg::AlphaInfo::last : cg::AlphaInfo::premultipliedLast;
    target.alpha = source.hasAlpha() ? alpha : cg::AlphaInfo::none;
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
    result.alphaInfo = !source.hasAlpha() ? imageio::AlphaInfo::none
                       : straightAlpha    ? imageio::AlphaInfo::last
                                          : imageio::AlphaInfo::premultipliedLast;
    result.bytesPerRow = rowBytes;
    result.pixels = imageio::Bytes(std::move(pixels));
    if (const auto icc = image.colorSpace().iccData()) {
        result.iccProfile = imageio::Bytes(std::span<const std::uint8_t>(*icc));
    }
    return result;
}

} // namespace

std::optional<std::vector<std::uint8_t>> ImageLayer::outputImageFileRepresentation(std::string_view type) const {
    return encodedFileRepresentation(fileRepresentationState(), type);
}

ImageLayer::FileRepresentationState ImageLayer::fileRepresentationState() const {
    const auto page = this->page();
    if (!page) {
        throw ImageKitError(ImageKitErrorKind::unknown);
    }
    FileRepresentationState state{outputImage(qic::RenderContext::fileOutput()).ciImage().cropped(outputImageExtent()),
                                  page->bitDepth(), page->colorSpace(), page->resolution(), {}};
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
    if (picture.extent().isEmpty()) {
        return std::nullopt;
    }
    // Page rows run downward from the top, file rows too: the first file row is the top of
    // the layer.
    const ci::Image flipped = detail::flippedVertically(picture);
    auto destination = imageio::ImageDestination::create(type, 1);
    if (!destination) {
        throw ImageKitError(ImageKitErrorKind::unknown);
    }
    const qic::AnyPixelBuffer buffer =
        qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, state.bitDepth, flipped, flipped.extent().integral(),
                                      "outputImageFileRepresentation Buffer");
    const auto image = writerImage(buffer->cgImage(state.colorSpace, cg::RenderingIntent::defaultIntent), type == imageio::kTypePNG);
    if (!image) {
        throw ImageKitError(ImageKitErrorKind::unknown);
    }
    qic::ImageMetadata metadata = state.metadata;
    metadata.prepareForExport(state.resolution, type);
    imageio::PropertyDictionary options;
    options.set(imageio::kCGImageDestinationLossyCompressionQuality, imageio::PropertyValue(0.75));
    try {
        destination->addImageAndMetadata(*image, metadata.rawMetadata(), options);
    } catch (const std::exception&) {
        throw ImageKitError(ImageKitErrorKind::unknown);
    }
    if (!destination->finalize()) {
        throw ImageKitError(ImageKitErrorKind::unknown);
    }
    return destination->data();
}

} // namespace qik
