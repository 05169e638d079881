#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"

#include "Platform/cg/ColorTransform.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/PixelModel/LargeBytes.hpp"

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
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

// The straight 8-bit level of every premultiplied 8-bit colour c under alpha a, [a][c]: 64 KiB
// read instead of a division per component.
const std::array<std::array<std::uint8_t, 256>, 256>& straightEightBitLevels() {
    static const auto table = [] {
        std::array<std::array<std::uint8_t, 256>, 256> levels{};
        for (std::uint32_t a = 1; a < 256; ++a) {
            for (std::uint32_t c = 0; c < 256; ++c) {
                levels[a][c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
            }
        }
        return levels;
    }();
    return table;
}

// c · 65535 / a to nearest, clamped to 65535, for a 16-bit alpha a > 0: one reciprocal per pixel
// instead of a division per component, its estimate (off by at most one) corrected exactly.
struct SixteenBitUnpremultiplier {
    std::uint32_t alpha;
    double reciprocal;

    explicit SixteenBitUnpremultiplier(std::uint32_t a) : alpha(a), reciprocal(1.0 / static_cast<double>(a)) {}
    [[nodiscard]] std::uint32_t operator()(std::uint32_t c) const {
        const std::uint64_t n = std::uint64_t{c} * 65535 + alpha / 2;
        auto q = static_cast<std::uint64_t>(static_cast<double>(n) * reciprocal);
        if (q * alpha > n) {
            --q;
        } else if ((q + 1) * alpha <= n) {
            ++q;
        }
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(65535, q));
    }
};

// One premultiplied RGBA pixel (alpha at `alphaIndex`) → straight 8-bit RGB, alpha dropped, in
// the same space: what the colour transform makes of it (unpremultiplied at the source's depth,
// c · max / a to nearest and clamped, then 16-bit levels v · 255 / 65535 to nearest), without
// its per-pixel calls.
template <typename T, int alphaIndex>
inline void straightEightBitPixel(const std::byte* in, std::uint8_t* pixel) {
    constexpr int colour = alphaIndex == 0 ? 1 : 0;
    T p[4];
    std::memcpy(p, in, sizeof(p));
    const std::uint32_t a = p[alphaIndex];
    if constexpr (sizeof(T) == 1) {
        const auto& levels = straightEightBitLevels();
        for (int c = 0; c < 3; ++c) {
            pixel[c] = levels[a][p[colour + c]];
        }
    } else if (a == 0) {
        pixel[0] = pixel[1] = pixel[2] = 0;
    } else if (a == 65535) {
        // Opaque: the colour itself.
        for (int c = 0; c < 3; ++c) {
            pixel[c] = static_cast<std::uint8_t>((std::uint32_t{p[colour + c]} * 255 + 32767) / 65535);
        }
    } else {
        const SixteenBitUnpremultiplier unpremultiplied(a);
        for (int c = 0; c < 3; ++c) {
            pixel[c] = static_cast<std::uint8_t>((unpremultiplied(p[colour + c]) * 255 + 32767) / 65535);
        }
    }
}

#if defined(__x86_64__)
// A row of 16-bit RGBA, four opaque pixels a step (a page is mostly opaque): v · 255 / 65535
// to nearest is ((v · 0xFF01) / 2^16 + 128) / 2^8 for every 16-bit v, in 16-bit lanes. Each
// step stores 16 bytes for its 12, the rest overwritten by the next pixels, so it stops while
// the row still has room for them. Other pixels go one at a time.
[[gnu::target("ssse3")]] void straightEightBitRowRGBA16(const std::byte* in, std::uint8_t* out, std::size_t width) {
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i scale = _mm_set1_epi16(static_cast<short>(0xFF01));
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i rgb = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const auto levels = [&](__m128i v) { return _mm_srli_epi16(_mm_add_epi16(_mm_mulhi_epu16(v, scale), half), 8); };
    std::size_t x = 0;
    while (x < width) {
        if (x + 6 <= width) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x * 8));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x * 8 + 16));
            // The alpha lanes of both pairs of pixels are all ones.
            if ((_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(a, b), ones)) & 0xC0C0) == 0xC0C0) {
                const __m128i bytes = _mm_shuffle_epi8(_mm_packus_epi16(levels(a), levels(b)), rgb);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 3), bytes);
                x += 4;
                continue;
            }
        }
        straightEightBitPixel<std::uint16_t, 3>(in + x * 8, out + x * 3);
        ++x;
    }
}
#endif

// Premultiplied RGBA rows → straight 8-bit RGB rows (straightEightBitPixel), in parallel.
template <typename T, int alphaIndex>
void straightEightBitRows(const cg::Image& image, std::uint8_t* out, std::size_t outRowBytes, WriterRows order) {
    const std::size_t width = image.width();
#if defined(__x86_64__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
#endif
    const auto rows = [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t y = range.begin(); y < range.end(); ++y) {
            const std::size_t from = order == WriterRows::reversed ? image.height() - 1 - y : y;
            const std::byte* in = image.bytes().data() + from * image.bytesPerRow();
            std::uint8_t* o = out + y * outRowBytes;
#if defined(__x86_64__)
            if constexpr (sizeof(T) == 2 && alphaIndex == 3) {
                if (ssse3) {
                    straightEightBitRowRGBA16(in, o, width);
                    continue;
                }
            }
#endif
            for (std::size_t x = 0; x < width; ++x) {
                straightEightBitPixel<T, alphaIndex>(in + x * 4 * sizeof(T), o + x * 3);
            }
        }
    };
    dispatch::retainParallelWorkers();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(
                          0, image.height(), std::max<std::size_t>(1, 65536 / std::max<std::size_t>(1, width))),
                      rows);
}

} // namespace

std::optional<imageio::Image> writerImage(const cg::Image& image, WriterAlpha alpha, bool eightBits, WriterRows order) {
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
    const std::size_t size = rowBytes * image.height();
    // The page's own layouts, dropping alpha for 8 bits (a JPEG file), skip the transform.
    const bool eightBitRGB = target == cg::PixelFormat{cg::ComponentType::uint8, 3, cg::AlphaInfo::none, false} &&
                             image.bytes().size() >= image.bytesPerRow() * image.height() &&
                             image.bytesPerRow() >= image.width() * static_cast<std::size_t>(source.bytesPerPixel());
    imageio::Bytes pixels;
    if (eightBitRGB && (source == cg::PixelFormat::rgba16() || source == cg::PixelFormat::argb8())) {
        // Every byte is written by the rows in parallel, which also take the first touches
        // of the fresh pages: no fill beforehand.
        auto rows = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        if (size >= 4 * largePageBytes) {
            adviseLargePages(rows.get(), size);
        }
        if (source == cg::PixelFormat::rgba16()) {
            straightEightBitRows<std::uint16_t, 3>(image, rows.get(), rowBytes, order);
        } else {
            straightEightBitRows<std::uint8_t, 0>(image, rows.get(), rowBytes, order);
        }
        pixels = imageio::Bytes(std::move(rows), size);
    } else {
        imageio::ByteVector converted = zeroedLargeBytes(size);
        const cg::ConstPixelRows from{image.bytes(), image.width(), image.height(), image.bytesPerRow()};
        const cg::PixelRows to{std::as_writable_bytes(std::span<std::uint8_t>(converted)), image.width(),
                               image.height(), rowBytes};
        if (!transform->convert(from, to)) {
            return std::nullopt;
        }
        if (order == WriterRows::reversed) {
            for (std::size_t top = 0, bottom = image.height(); top + 1 < bottom; ++top, --bottom) {
                std::swap_ranges(converted.begin() + static_cast<std::ptrdiff_t>(top * rowBytes),
                                 converted.begin() + static_cast<std::ptrdiff_t>((top + 1) * rowBytes),
                                 converted.begin() + static_cast<std::ptrdiff_t>((bottom - 1) * rowBytes));
            }
        }
        pixels = imageio::Bytes(std::move(converted));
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
    result.pixels = std::move(pixels);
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
