#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"

#include "Platform/cg/ColorTransform.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/PixelModel/LargeBytes.hpp"

#include <exception>
#include <string_view>

namespace qic {

namespace {

std::optional<std::vector<std::uint8_t>> encode(std::string_view type, const imageio::Image& image,
                                                const imageio::PropertyDictionary& properties) {
    try {
        auto destination = imageio::ImageDestination::create(type, 1);
        if (!destination) {
            return std::nullopt;
        }
        destination->addImage(image, properties);
        if (!destination->finalize()) {
            return std::nullopt;
        }
        return destination->data();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<imageio::Image> writerImage(const cg::Image& image, WriterAlpha alpha, bool eightBits) {
    const cg::PixelFormat source = image.pixelFormat();
    cg::PixelFormat target = source;
    target.reversed = false;
    if (eightBits && source.component == cg::ComponentType::uint16) {
        target.component = cg::ComponentType::uint8;
    }
    const bool keepAlpha = alpha != WriterAlpha::drop && source.hasAlpha();
    const bool straight = alpha == WriterAlpha::straight;
    target.alpha = !keepAlpha ? cg::AlphaInfo::none : straight ? cg::AlphaInfo::last : cg::AlphaInfo::premultipliedLast;
    const auto transform =
        cg::ColorTransform::make(image.colorSpace(), source, image.colorSpace(), target, image.renderingIntent());
    if (!transform) {
        return std::nullopt;
    }
    const std::size_t rowBytes = image.width() * static_cast<std::size_t>(target.bytesPerPixel());
    imageio::ByteVector pixels = zeroedLargeBytes(rowBytes * image.height());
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
    result.colorModel = target.colorChannels == 1 ? imageio::ColorModel::monochrome : imageio::ColorModel::rgb;
    result.alphaInfo = !keepAlpha ? imageio::AlphaInfo::none
                       : straight ? imageio::AlphaInfo::last
                                  : imageio::AlphaInfo::premultipliedLast;
    result.sampleFormat = target.component == cg::ComponentType::float32 ? imageio::SampleFormat::floatingPoint
                                                                         : imageio::SampleFormat::unsignedInteger;
    result.bytesPerRow = rowBytes;
    result.pixels = imageio::Bytes(std::move(pixels));
    if (const auto icc = image.colorSpace().iccData()) {
        result.iccProfile = imageio::Bytes(std::span<const std::uint8_t>(*icc));
    }
    return result;
}

std::optional<std::vector<std::uint8_t>> tiffRepresentation(const cg::Image& image) {
    const auto pixels = writerImage(image, WriterAlpha::premultiplied);
    if (!pixels) {
        return std::nullopt;
    }
    imageio::PropertyDictionary tiff;
    tiff.set(imageio::kCGImagePropertyTIFFCompression, imageio::PropertyValue(kTIFFCompressionLZW));
    imageio::PropertyDictionary properties;
    properties.set(imageio::kCGImagePropertyTIFFDictionary, imageio::PropertyValue(std::move(tiff)));
    return encode(imageio::kTypeTIFF, *pixels, properties);
}

std::optional<std::vector<std::uint8_t>> jpegRepresentation(const cg::Image& image, double quality) {
    const auto pixels = writerImage(image, WriterAlpha::drop);
    if (!pixels) {
        return std::nullopt;
    }
    imageio::PropertyDictionary properties;
    properties.set(imageio::kCGImageDestinationLossyCompressionQuality, imageio::PropertyValue(quality));
    return encode(imageio::kTypeJPEG, *pixels, properties);
}

} // namespace qic
