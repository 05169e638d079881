#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"

#include "Platform/cg/ColorTransform.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/PixelModel/LargeBytes.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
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

// Premultiplied RGBA (alpha at `alphaIndex`) → straight 8-bit RGB, alpha dropped, in the same
// space: what the colour transform makes of it (unpremultiplied at the source's depth,
// c · max / a to nearest and clamped, then 16-bit levels v · 255 / 65535 to nearest), without
// its per-pixel calls.
template <typename T, int alphaIndex>
void straightEightBitRows(const cg::Image& image, std::uint8_t* out, std::size_t outRowBytes) {
    constexpr int colour = alphaIndex == 0 ? 1 : 0;
    const std::size_t width = image.width();
    const auto rows = [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t y = range.begin(); y < range.end(); ++y) {
            const std::byte* in = image.bytes().data() + y * image.bytesPerRow();
            std::uint8_t* o = out + y * outRowBytes;
            for (std::size_t x = 0; x < width; ++x) {
                T p[4];
                std::memcpy(p, in + x * sizeof(p), sizeof(p));
                const std::uint32_t a = p[alphaIndex];
                for (int c = 0; c < 3; ++c) {
                    std::uint32_t v = 0;
                    if (a != 0) {
                        constexpr std::uint64_t max = std::numeric_limits<T>::max();
                        v = static_cast<std::uint32_t>(std::min<std::uint64_t>(max, (p[colour + c] * max + a / 2) / a));
                    }
                    if constexpr (sizeof(T) == 2) {
                        v = (v * 255 + 32767) / 65535;
                    }
                    o[x * 3 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(v);
                }
            }
        }
    };
    dispatch::retainParallelWorkers();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(
                          0, image.height(), std::max<std::size_t>(1, 65536 / std::max<std::size_t>(1, width))),
                      rows);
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
    // The page's own layouts, dropping alpha for 8 bits (a JPEG file), skip the transform.
    const bool eightBitRGB = target == cg::PixelFormat{cg::ComponentType::uint8, 3, cg::AlphaInfo::none, false} &&
                             image.bytes().size() >= image.bytesPerRow() * image.height() &&
                             image.bytesPerRow() >= image.width() * static_cast<std::size_t>(source.bytesPerPixel());
    if (eightBitRGB && source == cg::PixelFormat::rgba16()) {
        straightEightBitRows<std::uint16_t, 3>(image, pixels.data(), rowBytes);
    } else if (eightBitRGB && source == cg::PixelFormat::argb8()) {
        straightEightBitRows<std::uint8_t, 0>(image, pixels.data(), rowBytes);
    } else {
        const cg::ConstPixelRows from{image.bytes(), image.width(), image.height(), image.bytesPerRow()};
        const cg::PixelRows to{std::as_writable_bytes(std::span<std::uint8_t>(pixels)), image.width(), image.height(),
                               rowBytes};
        if (!transform->convert(from, to)) {
            return std::nullopt;
        }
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
