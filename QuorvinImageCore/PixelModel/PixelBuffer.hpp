// PixelBuffer<Element>: the byte-backed raster of one pixel type. All pixels sit in one
// zero-filled block of `bytesPerRow` × height bytes, rows of 16-byte aligned length, top row
// first, which is also the memory of the raster's bitmap context; coordinates count from the
// bottom-left, so pixel (x, y) is element (height − 1 − y) × pixelsPerRow + x.
//
// A buffer never changes after its constructor returns. Copies share the storage, the context
// and the caches (the image snapshot and the visible extent), so a cache filled through one copy
// serves all of them; the caches take a lock, as copies are used on different threads at once
// (a document's snapshot is written on a worker while the document is drawn on the main
// thread). The four-channel types hold premultiplied colour.
//
// Rendering from an image graph goes through one process-wide context (working space device
// RGB, no colour matching on output, high-quality downsampling, no cached intermediates) and
// waits for the render. Colour-space and depth changes happen by drawing (Platform/cg).
//
// Errors are ImageCoreError values, or the platform's error of a failed render, passed on.
#pragma once

#include "Platform/cg/BitmapContext.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/Paths/Path.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"
#include "QuorvinToolKit/Memory/ValueCache.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qic {

template <Pixel Element>
class PixelBuffer {
public:
    using ElementType = Element;
    using ComponentType = typename Element::ComponentType;
    using Channel = ChannelData<ComponentType>;

    // Renders `extent` of the image, made integral (origin down, far edges up), into a new
    // buffer of that size whose lower-left pixel is the image's pixel at the rounded origin.
    // An empty or infinite extent is a parameterError; an extent that misses the image gives a
    // transparent buffer.
    PixelBuffer(const ci::Image& image, const cg::Rect& extent, std::string title);
    // Draws the image into a buffer of its pixel size, converting into the target space when
    // it has the pixel type's model, else into the image's space when that has it, else into
    // the device space of the model.
    PixelBuffer(const cg::Image& image, const std::optional<cg::ColorSpace>& targetColorSpace, std::string title);
    // From one stored channel per component in stored order (red, green, blue, alpha or grey).
    // The channels are decoded straight into the pixels (range-expanded when asked) and the
    // list is left as stored. All channels' sizes are checked and the last failure thrown.
    PixelBuffer(const IntegralSize& size, std::vector<Channel>& channels, bool expand16BitColorRange,
                std::string title);
    // Indexed colours: each 8-bit sample picks an entry of the 256-colour table.
    PixelBuffer(const IntegralSize& size, std::span<const PixelARGB8> colorTable, ChannelData<std::uint8_t>& channel,
                std::string title) requires std::same_as<Element, PixelARGB8>;

    [[nodiscard]] const std::string& title() const { return m_title; }
    [[nodiscard]] IntegralSize size() const { return m_size; }
    [[nodiscard]] cg::ColorSpaceModel model() const { return Element::model; }
    [[nodiscard]] bool isMonochrome() const { return Element::componentCount == 1; }
    [[nodiscard]] int channelCount() const { return Element::componentCount; }
    [[nodiscard]] int bitDepth() const { return Element::bitDepth; }
    [[nodiscard]] std::int64_t pixelsPerRow() const { return m_pixelsPerRow; }
    [[nodiscard]] std::int64_t bytesPerRow() const { return m_bytesPerRow; }

    // A snapshot of the pixels, made on first use and cached; the same image for every copy.
    [[nodiscard]] ci::Image image() const;
    // An image over the storage itself (no copy) in the model's device space.
    [[nodiscard]] cg::Image cgImage() const;
    // parameterError for a space of another model.
    [[nodiscard]] cg::Image cgImage(const cg::ColorSpace& colorSpace, cg::RenderingIntent intent) const;

    [[nodiscard]] std::vector<AnyChannelData> compressedChannels(bool reduced16BitColorRange,
                                                                 ChannelDataCompressionType compression,
                                                                 PredictionType prediction,
                                                                 IneffectiveCompression ineffective) const;

    [[nodiscard]] std::optional<Element> subscript(std::int64_t x, std::int64_t y) const { return view().at(x, y); }

    // Calls f once with the storage (rows of pixelsPerRow elements, top row first); valid only
    // during the call.
    template <typename F>
    decltype(auto) withUnsafeBuffer(F&& f) const {
        if (!m_storage) {
            throw ImageCoreError(ImageCoreErrorCode::internalInconsistency);
        }
        return std::forward<F>(f)(std::span<const Element>(reinterpret_cast<const Element*>(m_storage.get()),
                                                           static_cast<std::size_t>(m_pixelsPerRow * m_size.height)));
    }

    // The cache of the outlines of the visible pixels, shared by every copy; filled by
    // qic::outlinePath (ImageOperations/PixelBufferOutline.hpp).
    [[nodiscard]] qtk::ValueCache<std::vector<Path>>& outlinePathCache() const { return *m_outlinePathCache; }

    // Bounding box of the pixels whose alpha (grey for grey types) is above 0; (0, 0, w, 0)
    // when there is none. Cached.
    [[nodiscard]] cg::Rect visibleExtent() const;
    // Bounding box of the pixels that differ from the background, converted to Element.
    template <Pixel Background>
    [[nodiscard]] cg::Rect trimmedExtent(const Background& background) const {
        return trimmedExtentOf(Element(background));
    }

    // None for an empty intersection with the buffer, this buffer for a covering rectangle;
    // parameterError for the infinite rectangle.
    [[nodiscard]] std::optional<PixelBuffer> cropped(const cg::Rect& rect) const;
    // Colours drawn from one space into another; this buffer when the spaces are equal.
    [[nodiscard]] PixelBuffer converted(const cg::ColorSpace& from, const cg::ColorSpace& to,
                                        cg::RenderingIntent intent) const;
    // The buffer of the same model at 8, 16 or 32 bits (parameterError otherwise); this buffer
    // for its own depth.
    [[nodiscard]] AnyPixelBuffer converted(int bitDepth) const;

    // The persisted record.
    void encode(fnd::Encoder& encoder) const;

    // Premultiplied white at any opacity, transparent pixels included.
    [[nodiscard]] bool isWhiteImage() const requires RGBAPixel<Element>;
    // Every pixel transparent or with zero colour.
    [[nodiscard]] bool isBlackImage() const requires RGBAPixel<Element>;

    // Same size and every pixel equal (floats exactly).
    friend bool operator==(const PixelBuffer& a, const PixelBuffer& b) { return a.samePixels(b); }

    // Typed read access to the rows, for the operations that live above the pixel model.
    [[nodiscard]] detail::RasterView<Element> view() const;

private:
    friend struct detail::RasterCrop;
    struct StorageTag {};
    PixelBuffer(StorageTag, const IntegralSize& size, const cg::ColorSpace& colorSpace, std::string title);

    // A new buffer of the pixels of `rect` (inside this one), in the device space as a render
    // of them would be.
    [[nodiscard]] PixelBuffer copiedRect(const IntegralRect& rect) const;

    [[nodiscard]] cg::Rect trimmedExtentOf(const Element& background) const;
    [[nodiscard]] bool samePixels(const PixelBuffer& other) const;
    [[nodiscard]] std::vector<Channel> channels(bool reduced16BitColorRange) const;

    std::string m_title;
    IntegralSize m_size;
    std::shared_ptr<cg::BitmapContext> m_bitmap;
    std::int64_t m_pixelsPerRow = 0;
    std::int64_t m_bytesPerRow = 0;
    std::shared_ptr<std::byte> m_storage;
    std::shared_ptr<qtk::ValueCache<ci::Image>> m_imageCache;
    std::shared_ptr<qtk::ValueCache<cg::Rect>> m_visibleExtent;
    std::shared_ptr<qtk::ValueCache<std::vector<Path>>> m_outlinePathCache;
};

extern template class PixelBuffer<PixelARGB8>;
extern template class PixelBuffer<PixelRGBA16>;
extern template class PixelBuffer<PixelRGBA32>;
extern template class PixelBuffer<PixelGray8>;
extern template class PixelBuffer<PixelGray16>;
extern template class PixelBuffer<PixelGray32>;

} // namespace qic
