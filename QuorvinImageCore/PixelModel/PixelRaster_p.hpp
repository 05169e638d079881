// Pixel loops shared by the byte-backed and the surface-backed raster: channel fill and
// split, the extent scans, pixel equality and the persisted record. Each runs over a typed
// view of rows (memory row 0 is the top row) and is instantiated per pixel type, so the inner
// loops see plain component arrays.
#pragma once

#include "Platform/cg/ColorTransform.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/ChannelData.hpp"
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

namespace qic::detail {

// The smallest rectangle (bottom-left origin) holding every pixel for which `present` holds;
// (0, 0, w, 0) when there is none. Only the rows and columns at the result's edges are read.
template <Pixel Element, typename Present>
[[nodiscard]] cg::Rect scanExtent(const RasterView<Element>& view, Present present) {
    const std::int64_t w = view.width;
    const std::int64_t h = view.height;
    if (w < 1 || h < 1 || view.base == nullptr) {
        return cg::Rect::null();
    }
    const auto rowHasPixel = [&](std::int64_t memoryRow, std::int64_t x0, std::int64_t x1) {
        const Element* r = view.row(memoryRow);
        for (std::int64_t x = x0; x < x1; ++x) {
            if (present(r[x])) {
                return true;
            }
        }
        return false;
    };
    const auto columnHasPixel = [&](std::int64_t x, std::int64_t row0, std::int64_t row1) {
        for (std::int64_t y = row0; y < row1; ++y) {
            if (present(view.row(y)[x])) {
                return true;
            }
        }
        return false;
    };
    std::int64_t minX = 0, maxX = w, minY = 0, maxY = h;
    while (maxY > minY && !rowHasPixel(h - maxY, 0, w)) {
        --maxY;
    }
    if (maxY == minY) {
        return cg::Rect(0, 0, static_cast<double>(w), 0);
    }
    while (!rowHasPixel(h - minY - 1, 0, w)) {
        ++minY;
    }
    while (!columnHasPixel(minX, h - maxY, h - minY)) {
        ++minX;
    }
    while (!columnHasPixel(maxX - 1, h - maxY, h - minY)) {
        --maxX;
    }
    return cg::Rect(static_cast<double>(minX), static_cast<double>(minY), static_cast<double>(maxX - minX),
                    static_cast<double>(maxY - minY));
}

template <Pixel Element>
[[nodiscard]] bool isVisible(const Element& p) {
    // A negative or NaN float level counts as absent.
    return p.trimComponent() > typename Element::ComponentType{0};
}

template <Pixel Element>
[[nodiscard]] cg::Rect visibleExtentOf(const RasterView<Element>& view) {
    return scanExtent(view, [](const Element& p) { return isVisible(p); });
}

template <Pixel Element>
[[nodiscard]] cg::Rect trimmedExtentOf(const RasterView<Element>& view, const Element& background) {
    return scanExtent(view, [&](const Element& p) { return !(p == background); });
}

template <Pixel Element>
[[nodiscard]] bool samePixels(const RasterView<Element>& a, const RasterView<Element>& b) {
    if (a.width != b.width || a.height != b.height || a.base == nullptr || b.base == nullptr) {
        return false;
    }
    for (std::int64_t y = 0; y < a.height; ++y) {
        const Element* ra = a.row(y);
        const Element* rb = b.row(y);
        for (std::int64_t x = 0; x < a.width; ++x) {
            if (!(ra[x] == rb[x])) {
                return false;
            }
        }
    }
    return true;
}

template <Pixel Element>
using ChannelOf = ChannelData<typename Element::ComponentType>;

// Stored channels → ready to copy: count check, every channel decompressed and sized (the
// last failure thrown after all were tried), alpha moved to the front for alpha-first
// pixels, the optional 16-bit range expansion (its first failure thrown at once). The
// caller's list keeps every change made before a failure.
template <Pixel Element>
void prepareChannels(const IntegralSize& size, std::vector<ChannelOf<Element>>& channels, bool expand16BitColorRange) {
    using C = typename Element::ComponentType;
    if (channels.size() != static_cast<std::size_t>(Element::componentCount)) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    // A stored size below 1 is refused before any channel is expanded.
    if (size.width < 1 || size.height < 1) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    std::exception_ptr failure;
    for (auto& channel : channels) {
        try {
            channel.decompress(size.width, size.height);
            // decompress has bounded the size; the product fits.
            const auto expected =
                static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height) * sizeof(C);
            if (channel.data.size() != expected) {
                throw ImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if constexpr (Element::alphaInfo == PixelAlphaInfo::first) {
        std::rotate(channels.rbegin(), channels.rbegin() + 1, channels.rend());
    }
    if (expand16BitColorRange) {
        for (auto& channel : channels) {
            channel.expand16BitColorRange();
        }
    }
}

// Prepared channels → pixels: sample y·w + x of channel c becomes component c of pixel x in
// memory row y. Float samples that are infinite or NaN stop the copy as corrupt data.
template <Pixel Element>
void copyChannels(Element* base, std::int64_t width, std::int64_t height, std::int64_t pixelsPerRow,
                  const std::vector<ChannelOf<Element>>& channels) {
    using C = typename Element::ComponentType;
    constexpr int n = Element::componentCount;
    auto* components = reinterpret_cast<C*>(base);
    for (int c = 0; c < n; ++c) {
        const std::uint8_t* samples = channels[static_cast<std::size_t>(c)].data.data();
        bool finite = true;
        for (std::int64_t y = 0; y < height; ++y) {
            C* out = components + y * pixelsPerRow * n + c;
            const std::uint8_t* in = samples + static_cast<std::size_t>(y * width) * sizeof(C);
            for (std::int64_t x = 0; x < width; ++x) {
                C v;
                std::memcpy(&v, in + static_cast<std::size_t>(x) * sizeof(C), sizeof(C));
                if constexpr (std::is_same_v<C, float>) {
                    finite &= std::isfinite(v);
                }
                out[x * n] = v;
            }
            if (!finite) {
                throw ImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError);
            }
        }
    }
}

// Pixels → uncompressed host-order channels in stored order (red, green, blue, alpha or
// grey), optionally range-reduced.
template <Pixel Element>
[[nodiscard]] std::vector<ChannelOf<Element>> splitChannels(const RasterView<Element>& view,
                                                            bool reduced16BitColorRange) {
    using C = typename Element::ComponentType;
    constexpr int n = Element::componentCount;
    if (view.base == nullptr) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    const auto* components = reinterpret_cast<const C*>(view.base);
    const auto plane = static_cast<std::size_t>(view.width * view.height) * sizeof(C);
    std::vector<ChannelOf<Element>> channels;
    channels.reserve(n);
    for (int c = 0; c < n; ++c) {
        std::vector<std::uint8_t> bytes(plane);
        for (std::int64_t y = 0; y < view.height; ++y) {
            const C* in = components + y * view.pixelsPerRow * n + c;
            std::uint8_t* out = bytes.data() + static_cast<std::size_t>(y * view.width) * sizeof(C);
            for (std::int64_t x = 0; x < view.width; ++x) {
                const C v = in[x * n];
                std::memcpy(out + static_cast<std::size_t>(x) * sizeof(C), &v, sizeof(C));
            }
        }
        ChannelOf<Element> channel(std::move(bytes), ChannelByteOrder::host, ChannelDataCompressionType::none,
                                   PredictionType::none);
        if (reduced16BitColorRange) {
            channel.reduce16BitColorRange();
        }
        channels.push_back(std::move(channel));
    }
    if constexpr (Element::alphaInfo == PixelAlphaInfo::first) {
        std::rotate(channels.begin(), channels.begin() + 1, channels.end());
    }
    return channels;
}

// Every channel compressed; a failure does not stop the loop, the last one is thrown.
template <Pixel Element>
[[nodiscard]] std::vector<AnyChannelData>
compressChannels(std::vector<ChannelOf<Element>> channels, const IntegralSize& size,
                 ChannelDataCompressionType compression, PredictionType prediction,
                 IneffectiveCompression ineffective) {
    std::exception_ptr failure;
    std::vector<AnyChannelData> result;
    result.reserve(channels.size());
    for (auto& channel : channels) {
        try {
            channel.compress(compression, prediction, size.width, size.height, ineffective);
        } catch (...) {
            failure = std::current_exception();
        }
        result.emplace_back(std::move(channel));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

// Drawing between two spaces of the pixel type's model needs a transform; drawing would
// otherwise copy the pixels unconverted and pass that off as a conversion. A target of another
// model is ignored by the drawing and copied unconverted on purpose.
// Whether converting from one space to the other changes pixels: not for the same space, and
// not between two spaces that cannot be wrapped (nothing links them), so both rasters return
// themselves then.
inline bool conversionChangesPixels(const cg::ColorSpace& from, const cg::ColorSpace& to) {
    if (from.sameObject(to)) {
        return false;
    }
    const bool fromWraps = from.canBeWrapped();
    const bool toWraps = to.canBeWrapped();
    return !((fromWraps && toWraps && from == to) || (!fromWraps && !toWraps));
}

template <Pixel Element>
void checkConversion(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent) {
    if (to.model() != Element::model) {
        return;
    }
    if (!cg::ColorTransform::make(from, Element::pixelFormat, to, Element::pixelFormat, intent)) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
}

// The persisted record; the first compression failure stops the writing.
template <Pixel Element>
void encodePersisted(fnd::Encoder& encoder, const IntegralSize& size, std::vector<ChannelOf<Element>> channels) {
    for (auto& channel : channels) {
        channel.compress(ChannelDataCompressionType::zip, PredictionType::sub, size.width, size.height,
                         IneffectiveCompression::discard);
    }
    auto container = encoder.container();
    container.encode(kPixelBufferSizeKey, size);
    container.encode(kPixelBufferModelKey, Element::model);
    container.encode(kPixelBufferBitDepthKey, Element::bitDepth);
    if (Element::model != cg::ColorSpaceModel::monochrome) {
        container.encode(kPixelBufferIsPremultipliedKey, true);
    }
    container.encode(kPixelBufferChannelsKey, channels);
}

} // namespace qic::detail
