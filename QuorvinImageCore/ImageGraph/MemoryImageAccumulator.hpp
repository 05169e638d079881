// MemoryImageAccumulator: an accumulator whose pixels live in ordinary zeroed memory (calloc's:
// a large one is taken from the system page by page as it is first written, never cleared),
// shared without copies by a bitmap context (draw in image coordinates), a render
// destination (renders wait until the pixels are written) and direct element access.
// Only reading image() copies the bytes, once per change.
//
// A requested extent that is not whole is made integral once: extent, buffer size and the
// bitmap's user-space origin all follow that integral rectangle. One thread at a time.
#pragma once

#include "Platform/cg/BitmapContext.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/ImageGraph/ImageAccumulator.hpp"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>
#include <variant>

namespace qic {

using AnyRGBAPixel = std::variant<PixelARGB8, PixelRGBA16, PixelRGBA32>;

class AnyMemoryImageAccumulator : public ImageAccumulator {
public:
    // Drawing here shows in image() after flushDrawing().
    [[nodiscard]] virtual cg::BitmapContext& bitmap() = 0;
    virtual void flushDrawing() = 0;
    // The pixel at image coordinates as a four-channel pixel of the same bit depth (grey v
    // gives (v, v, v) and full alpha). Outside the extent is fatal.
    [[nodiscard]] virtual AnyRGBAPixel color(std::int64_t x, std::int64_t y) const = 0;

protected:
    using ImageAccumulator::ImageAccumulator;
};

template <Pixel Element>
class MemoryImageAccumulator final : public AnyMemoryImageAccumulator {
public:
    // None when the memory or the bitmap context cannot be had.
    [[nodiscard]] static std::shared_ptr<MemoryImageAccumulator> make(const cg::Rect& extent,
                                                                      std::optional<std::string> title = std::nullopt);

    [[nodiscard]] ci::Image image() const override;
    void setImage(const ci::Image& image) override;
    [[nodiscard]] cg::Rect extent() const override { return m_extent; }
    // Stores the rectangle only; the pixels and cached image stay.
    void setExtent(const cg::Rect& extent) { m_extent = extent; }
    [[nodiscard]] int bitDepth() const override { return Element::bitDepth; }
    void setImage(const ci::Image& image, const cg::Rect& dirtyRect) override;
    void waitUntilCompleted() override {}

    [[nodiscard]] cg::BitmapContext& bitmap() override { return *m_bitmap; }
    void flushDrawing() override { m_cacheImage.reset(); }
    [[nodiscard]] AnyRGBAPixel color(std::int64_t x, std::int64_t y) const override;

    [[nodiscard]] std::int64_t width() const { return m_width; }
    [[nodiscard]] std::int64_t height() const { return m_height; }
    [[nodiscard]] std::size_t bytesPerRow() const { return m_bytesPerRow; }
    [[nodiscard]] std::int64_t pixelsPerRow() const {
        return static_cast<std::int64_t>(m_bytesPerRow / sizeof(Element));
    }

    // body(const Element* first, width, height, pixelsPerRow).
    template <typename Body>
    decltype(auto) withUnsafeBuffer(Body&& body) const {
        return body(elements(), m_width, m_height, pixelsPerRow());
    }
    // The same with write access; the cached image is dropped afterwards, also on a throw.
    template <typename Body>
    decltype(auto) withUnsafeMutableBuffer(Body&& body) {
        struct Drop {
            MemoryImageAccumulator* self;
            ~Drop() { self->m_cacheImage.reset(); }
        } drop{this};
        return body(elements(), m_width, m_height, pixelsPerRow());
    }

    // One pixel at image coordinates; outside the raster is fatal.
    [[nodiscard]] Element pixel(std::int64_t x, std::int64_t y) const { return elements()[index(x, y, false)]; }
    void setPixel(std::int64_t x, std::int64_t y, const Element& value) {
        elements()[index(x, y, true)] = value;
        m_cacheImage.reset();
    }

    struct FreeBytes {
        void operator()(std::byte* p) const { std::free(p); }
    };
    using Bytes = std::unique_ptr<std::byte, FreeBytes>;
    // `rawData`: bytesPerRow × height zero bytes.
    MemoryImageAccumulator(const cg::Rect& extent, std::int64_t width, std::int64_t height, std::size_t bytesPerRow,
                           Bytes rawData, std::optional<std::string> title);

private:
    [[nodiscard]] std::span<std::byte> rawBytes() const {
        return {m_rawData.get(), m_bytesPerRow * static_cast<std::size_t>(m_height)};
    }
    [[nodiscard]] Element* elements() { return reinterpret_cast<Element*>(m_rawData.get()); }
    [[nodiscard]] const Element* elements() const { return reinterpret_cast<const Element*>(m_rawData.get()); }
    [[nodiscard]] std::int64_t index(std::int64_t x, std::int64_t y, bool writing) const;

    cg::Rect m_extent;
    std::int64_t m_width;
    std::int64_t m_height;
    std::size_t m_bytesPerRow;
    Bytes m_rawData;
    std::unique_ptr<cg::BitmapContext> m_bitmap;
    ci::RenderDestination m_destination;
    mutable std::optional<ci::Image> m_cacheImage;
};

// Fatal for a bit depth other than 8, 16 or 32; none when the accumulator cannot be made.
[[nodiscard]] std::shared_ptr<AnyMemoryImageAccumulator>
makeMemoryImageAccumulator(int bitDepth, const cg::Rect& extent, bool isMask, std::optional<std::string> title);

// ---- MemoryImageAccumulator ----

template <Pixel Element>
std::shared_ptr<MemoryImageAccumulator<Element>>
MemoryImageAccumulator<Element>::make(const cg::Rect& extent, std::optional<std::string> title) {
    if (extent.isNull() || extent.isEmpty() || extent.isInfinite()) {
        return nullptr;
    }
    const cg::Rect integral = extent.integral();
    // Sides past what a row length or byte count can hold are refused before allocating.
    constexpr double limit = double(std::int64_t(1) << 31);
    if (integral.width() > limit || integral.height() > limit) {
        return nullptr;
    }
    const auto width = static_cast<std::int64_t>(integral.width());
    const auto height = static_cast<std::int64_t>(integral.height());
    const std::size_t bytesPerRow = (static_cast<std::size_t>(width) * sizeof(Element) + 15) / 16 * 16;
    // calloc rather than a cleared vector: a page's worth of mask is 24 MB at 24 megapixels,
    // whose clearing pass faulted in every page before anything was drawn.
    Bytes rawData(static_cast<std::byte*>(std::calloc(bytesPerRow * static_cast<std::size_t>(height), 1)));
    if (!rawData) {
        return nullptr;
    }
    auto accumulator = std::make_shared<MemoryImageAccumulator>(integral, width, height, bytesPerRow,
                                                                std::move(rawData), std::move(title));
    if (!accumulator->m_bitmap) {
        return nullptr;
    }
    return accumulator;
}

template <Pixel Element>
MemoryImageAccumulator<Element>::MemoryImageAccumulator(const cg::Rect& extent, std::int64_t width, std::int64_t height,
                                                        std::size_t bytesPerRow, Bytes rawData,
                                                        std::optional<std::string> title)
    : AnyMemoryImageAccumulator(std::move(title)), m_extent(extent), m_width(width), m_height(height),
      m_bytesPerRow(bytesPerRow), m_rawData(std::move(rawData)),
      m_bitmap(cg::BitmapContext::make(rawBytes(), static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                                       Element::bitDepth, bytesPerRow, Element::deviceColorSpace(),
                                       Element::bitmapInfo)),
      m_destination(ci::RenderDestination::memory(m_rawData.get(), width, height, bytesPerRow, Element::ciFormat)) {
    if (m_bitmap) {
        m_bitmap->translateBy(-extent.minX(), -extent.minY());
    }
}

template <Pixel Element>
ci::Image MemoryImageAccumulator<Element>::image() const {
    if (!m_cacheImage) {
        m_cacheImage = ci::Image::fromBitmap(rawBytes(), m_bytesPerRow, m_width, m_height, Element::ciFormat,
                                             Element::deviceColorSpace())
                           .offset(m_extent.minX(), m_extent.minY());
    }
    return *m_cacheImage;
}

template <Pixel Element>
void MemoryImageAccumulator<Element>::setImage(const ci::Image& image) {
    try {
        setImage(image, m_extent);
    } catch (...) {
    }
}

template <Pixel Element>
void MemoryImageAccumulator<Element>::setImage(const ci::Image& image, const cg::Rect& dirtyRect) {
    // Only rows and columns of the buffer are written, whatever the rectangle says.
    const cg::Rect buffer{m_extent.minX(), m_extent.minY(), double(m_width), double(m_height)};
    const cg::Rect r = dirtyRect.integral().intersection(buffer);
    if (r.isNull() || r.isEmpty() || !image.extent().intersects(r)) {
        return;
    }
    detail::memoryAccumulatorContext().render(image, r, m_destination,
                                              {r.minX() - m_extent.minX(), r.minY() - m_extent.minY()});
    m_cacheImage.reset();
}

template <Pixel Element>
std::int64_t MemoryImageAccumulator<Element>::index(std::int64_t x, std::int64_t y, bool writing) const {
    const std::int64_t column = x - static_cast<std::int64_t>(m_extent.minX());
    const std::int64_t row = m_height - y + static_cast<std::int64_t>(m_extent.minY()) - 1;
    if (column < 0 || column >= m_width || row < 0 || row >= m_height) {
        detail::pixelOutOfRange(__FILE__, __LINE__, writing, x, y);
    }
    return row * pixelsPerRow() + column;
}

template <Pixel Element>
AnyRGBAPixel MemoryImageAccumulator<Element>::color(std::int64_t x, std::int64_t y) const {
    const Element p = pixel(x, y);
    if constexpr (Element::componentCount == 4) {
        return p;
    } else if constexpr (std::same_as<Element, PixelGray8>) {
        return PixelARGB8::fromComponents(p.grayComponent, p.grayComponent, p.grayComponent, 255);
    } else if constexpr (std::same_as<Element, PixelGray16>) {
        return PixelRGBA16::fromComponents(p.grayComponent, p.grayComponent, p.grayComponent, 65535);
    } else {
        return PixelRGBA32::fromComponents(p.grayComponent, p.grayComponent, p.grayComponent, 1.0f);
    }
}

} // namespace qic
