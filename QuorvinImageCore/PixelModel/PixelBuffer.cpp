/*
 * Creates rasters over one zero-filled block of memory and reads them back as images, channels,
 * extents and copies. The constructors that take an image, channels or a colour table all delegate
 * to the StorageTag one, which checks the size, allocates padded rows and wraps them in a bitmap
 * context; they then fill the pixels in place. Readers mostly go through view(), a typed window on
 * that same memory, and leave the per-pixel work to helpers in detail. image() and visibleExtent()
 * keep their results in caches, so the pixels must be final before the first call to either.
 */
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"

#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/PixelModel/PixelRaster_p.hpp"

#include <cstdlib>
#include <limits>

namespace qic {

namespace {

// One context for every byte-backed raster, made on first use (thread-safe static).
const ci::Context& sharedRenderContext() {
    static const ci::Context& context = *new ci::Context([] {
        ci::ContextOptions options;
        options.cacheIntermediates = false;
        options.highQualityDownsample = true;
        return options;
    }()); // never destroyed: renders on workers may outlive exit
    return context;
}

// The colour space of an image drawn into a buffer of `model`.
cg::ColorSpace drawingSpace(const std::optional<cg::ColorSpace>& target, const cg::ColorSpace& own,
                            cg::ColorSpaceModel model, const cg::ColorSpace& device) {
    // A space is taken only if its model is the buffer's, because the bitmap context pairs it with
    // the element's component layout. The requested space wins, then the image's own, then the
    // device space: an RGB image drawn into a grey buffer with no target gets device grey.
    if (target && target->model() == model) {
        return *target;
    }
    if (own.model() == model) {
        return own;
    }
    return device;
}

// Whether every pixel of the view passes `test`.
template <typename View, typename Test>
bool everyPixel(const View& v, Test test) {
    // Each row is walked to its width, not to its stride, so the padding after the last pixel
    // never affects the answer. The walk ends at the first pixel that fails, and a view with no
    // rows passes.
    for (std::int64_t y = 0; y < v.height; ++y) {
        const auto* row = v.row(y);
        for (std::int64_t x = 0; x < v.width; ++x) {
            if (!test(row[x])) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

template <Pixel Element>
PixelBuffer<Element>::PixelBuffer(StorageTag, const IntegralSize& size, const cg::ColorSpace& colorSpace,
                                  std::string title)
    : m_title(std::move(title)), m_size(size), m_imageCache(qtk::ValueCache<ci::Image>::make()),
      m_visibleExtent(qtk::ValueCache<cg::Rect>::make()),
      m_outlinePathCache(qtk::ValueCache<std::vector<Path>>::make()) {
    // This test comes first because the row size is a divisor further down; a width of at least 1
    // makes it at least 16.
    if (size.width < 1 || size.height < 1) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    constexpr auto pixelBytes = static_cast<std::int64_t>(sizeof(Element));
    constexpr auto maximum = std::numeric_limits<std::int64_t>::max();
    // Rounding up adds 15 to the byte width, so the limit leaves room for that before the sum is
    // formed.
    if (size.width > (maximum - 15) / pixelBytes) {
        throw ImageCoreError(ImageCoreErrorCode::memoryError);
    }
    // Rounds up to a multiple of 16 bytes. A PixelGray32 row of 5 pixels needs 20 bytes: (20 + 15)
    // / 16 is 2, which gives 32 bytes, or 8 pixels from one row to the next.
    const std::int64_t rowBytes = (size.width * pixelBytes + 15) / 16 * 16;
    // Keeps rowBytes * height within 64 bits, here and in the methods that later form the same
    // product from m_bytesPerRow.
    if (size.height > maximum / rowBytes) {
        throw ImageCoreError(ImageCoreErrorCode::memoryError);
    }
    const std::int64_t total = rowBytes * size.height;
    // calloc hands out zeroed pages for large blocks without touching them.
    auto* bytes = static_cast<std::byte*>(std::calloc(static_cast<std::size_t>(total), 1));
    if (bytes == nullptr) {
        throw ImageCoreError(ImageCoreErrorCode::memoryError);
    }
    // Ownership passes to m_storage before the context is made, so a throw below still releases
    // the block. Memory from calloc has to go back through free, hence the custom deleter.
    m_storage = std::shared_ptr<std::byte>(bytes, [](std::byte* p) { std::free(p); });
    m_bitmap =
        cg::BitmapContext::make(std::span<std::byte>(bytes, static_cast<std::size_t>(total)),
                                static_cast<std::size_t>(size.width), static_cast<std::size_t>(size.height),
                                Element::bitDepth, static_cast<std::size_t>(rowBytes), colorSpace, Element::bitmapInfo);
    if (!m_bitmap) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    m_bytesPerRow = rowBytes;
    // The stride in pixels is exact for element sizes that divide 16, the row alignment. Typed row
    // access depends on this.
    m_pixelsPerRow = rowBytes / pixelBytes;
}

template <Pixel Element>
PixelBuffer<Element>::PixelBuffer(const ci::Image& image, const cg::Rect& extent, std::string title)
    : PixelBuffer(
          StorageTag{},
          [&] {
              // This runs while the delegated constructor's arguments are formed, so an unusable
              // extent throws before anything is allocated.
              if (extent.isEmpty() || extent.isInfinite()) {
                  throw ImageCoreError(ImageCoreErrorCode::parameterError);
              }
              return IntegralRect(extent).size;
          }(),
          Element::deviceColorSpace(), std::move(title)) {
    // Graph images carry no colour space of their own, so the device space of the model is
    // the one the bitmap context gets.
    const IntegralRect r(extent);
    // Moves the requested area to the origin of the buffer: with r.origin at (10, 20) the image
    // shifts by (-10, -20). The size above comes from the same IntegralRect, so both agree on the
    // rounding.
    const ci::Image translated = image.offset(-static_cast<double>(r.origin.x), -static_cast<double>(r.origin.y));
    const cg::Rect target(0, 0, static_cast<double>(m_size.width), static_cast<double>(m_size.height));
    // Nothing of the image falls inside the buffer, so the zeroed pixels already are the result
    // and no render is started.
    if (translated.extent().intersection(target).isEmpty()) {
        return;
    }
    const auto destination = ci::RenderDestination::memory(m_storage.get(), m_size.width, m_size.height,
                                                           static_cast<std::size_t>(m_bytesPerRow), Element::ciFormat);
    // The destination holds a bare pointer into m_storage, so the constructor must not return
    // before the render has finished writing.
    sharedRenderContext().startTaskToRender(translated, target, destination).waitUntilCompleted();
}

template <Pixel Element>
PixelBuffer<Element>::PixelBuffer(const cg::Image& image, const std::optional<cg::ColorSpace>& targetColorSpace,
                                  std::string title)
    : PixelBuffer(StorageTag{},
                  IntegralSize(static_cast<std::int64_t>(image.width()), static_cast<std::int64_t>(image.height())),
                  drawingSpace(targetColorSpace, image.colorSpace(), Element::model, Element::deviceColorSpace()),
                  std::move(title)) {
    // Copy mode replaces the zeroed pixels, alpha included, instead of blending over them. The
    // saved state keeps that mode from staying on for later drawing into m_bitmap.
    m_bitmap->saveGState();
    m_bitmap->setBlendMode(cg::BlendMode::copy);
    m_bitmap->draw(image, cg::Rect(0, 0, static_cast<double>(m_size.width), static_cast<double>(m_size.height)));
    m_bitmap->restoreGState();
}

template <Pixel Element>
PixelBuffer<Element>::PixelBuffer(const IntegralSize& size, std::vector<Channel>& channels, bool expand16BitColorRange,
                                  std::string title)
    : PixelBuffer(
          StorageTag{}, size,
          [&] {
              // The check runs before the StorageTag constructor has looked at the size or
              // allocated anything, so it receives the size exactly as the caller gave it.
              detail::checkStoredChannels<Element>(size, channels);
              return Element::deviceColorSpace();
          }(),
          std::move(title)) {
    detail::decodeChannels(reinterpret_cast<Element*>(m_storage.get()), m_size.width, m_size.height, m_pixelsPerRow,
                           channels, expand16BitColorRange);
}

template <Pixel Element>
PixelBuffer<Element>::PixelBuffer(const IntegralSize& size, std::span<const PixelARGB8> colorTable,
                                  ChannelData<std::uint8_t>& channel,
                                  std::string title) requires std::same_as<Element, PixelARGB8>
    : PixelBuffer(
          StorageTag{}, size,
          [&] {
              // With exactly 256 entries every byte value is a valid index, which is why the
              // lookup loop has no range test.
              if (colorTable.size() != 256) {
                  QTK_FATAL("A colour table holds 256 colours.");
              }
              // Repeats the StorageTag constructor's test because decompress uses the size before
              // that constructor runs.
              if (size.width < 1 || size.height < 1) {
                  throw ImageCoreError(ImageCoreErrorCode::parameterError);
              }
              // Works on the caller's channel, whose data is afterwards read as the plain index
              // plane.
              channel.decompress(size.width, size.height);
              if (channel.data.size() !=
                  static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height)) {
                  throw ImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError);
              }
              return Element::deviceColorSpace();
          }(),
          std::move(title)) {
    // The constraint holds here already; clang 14 still instantiates constrained
    // out-of-line members for every explicit instantiation, so the body says it again.
    if constexpr (std::same_as<Element, PixelARGB8>) {
        auto* pixels = reinterpret_cast<Element*>(m_storage.get());
        for (std::int64_t y = 0; y < m_size.height; ++y) {
            // Index rows are packed while pixel rows are padded, so the two sides advance
            // differently. At width 5 with 4-byte pixels, row 2 starts at index 10 in the channel
            // and at pixel 16 in the raster.
            const std::uint8_t* in = channel.data.data() + y * m_size.width;
            Element* out = pixels + y * m_pixelsPerRow;
            for (std::int64_t x = 0; x < m_size.width; ++x) {
                out[x] = colorTable[in[x]];
            }
        }
    }
}

template <Pixel Element>
detail::RasterView<Element> PixelBuffer<Element>::view() const {
    // The view borrows the memory and holds no share of it, so it must not outlive the storage.
    return {reinterpret_cast<const Element*>(m_storage.get()), m_size.width, m_size.height, m_pixelsPerRow};
}

template <Pixel Element>
ci::Image PixelBuffer<Element>::image() const {
    return m_imageCache->valueOrMake([&] {
        const auto bytes =
            std::span<const std::byte>(m_storage.get(), static_cast<std::size_t>(m_bytesPerRow * m_size.height));
        return ci::Image::fromBitmap(bytes, static_cast<std::size_t>(m_bytesPerRow), m_size.width, m_size.height,
                                     Element::ciFormat, Element::deviceColorSpace());
    });
}

template <Pixel Element>
cg::Image PixelBuffer<Element>::cgImage() const {
    // Uses the device space even if the raster was drawn in another one; a caller who needs that
    // space passes it to the overload below.
    return cgImage(Element::deviceColorSpace(), cg::RenderingIntent::defaultIntent);
}

template <Pixel Element>
cg::Image PixelBuffer<Element>::cgImage(const cg::ColorSpace& colorSpace, cg::RenderingIntent intent) const {
    // A space of another model would not fit the component count of the stored pixels.
    if (colorSpace.model() != Element::model) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    if (!m_storage) {
        throw ImageCoreError(ImageCoreErrorCode::memoryError);
    }
    const auto length = static_cast<std::size_t>(m_bytesPerRow * m_size.height);
    // The shared_ptr takes a share of m_storage, so the bytes behind the span stay alive for the
    // image data even after this raster is gone.
    cg::ImageData data{std::shared_ptr<const void>(m_storage, m_storage.get()),
                       std::span<const std::byte>(m_storage.get(), length)};
    auto made = cg::Image::make(static_cast<std::size_t>(m_size.width), static_cast<std::size_t>(m_size.height),
                                Element::bitDepth, Element::componentCount * Element::bitDepth,
                                static_cast<std::size_t>(m_bytesPerRow), colorSpace, Element::bitmapInfo,
                                std::move(data), false, intent);
    if (!made) {
        throw ImageCoreError(ImageCoreErrorCode::memoryError);
    }
    return *made;
}

template <Pixel Element>
std::vector<typename PixelBuffer<Element>::Channel> PixelBuffer<Element>::channels(bool reduced16BitColorRange) const {
    return detail::splitChannels(view(), reduced16BitColorRange);
}

template <Pixel Element>
std::vector<AnyChannelData>
PixelBuffer<Element>::compressedChannels(bool reduced16BitColorRange, ChannelDataCompressionType compression,
                                         PredictionType prediction, IneffectiveCompression ineffective) const {
    // The 16-bit range reduction happens while the channels are split, so prediction and
    // compression work on values already reduced.
    return detail::compressChannels<Element>(channels(reduced16BitColorRange), m_size, compression, prediction,
                                             ineffective);
}

template <Pixel Element>
void PixelBuffer<Element>::encode(fnd::Encoder& encoder) const {
    // Only the size and the filtered planes are handed on for encoding; the title and the colour
    // space are not passed.
    detail::encodePersisted<Element>(encoder, m_size, detail::persistedChannels(detail::filteredPlanes(view())));
}

template <Pixel Element>
cg::Rect PixelBuffer<Element>::visibleExtent() const {
    // Tested outside the cache, so the null rectangle of a raster without storage is never stored
    // as its extent.
    if (!m_storage) {
        return cg::Rect::null();
    }
    return m_visibleExtent->valueOrMake([&] { return detail::visibleExtentOf(view()); });
}

template <Pixel Element>
cg::Rect PixelBuffer<Element>::trimmedExtentOf(const Element& background) const {
    // Computed on every call, since the answer depends on the background and one cached value
    // could not serve them all.
    return detail::trimmedExtentOf(view(), background);
}

template <Pixel Element>
bool PixelBuffer<Element>::samePixels(const PixelBuffer& other) const {
    // Only the views are compared, so titles and colour spaces play no part.
    return detail::samePixels(view(), other.view());
}

template <Pixel Element>
std::optional<PixelBuffer<Element>> PixelBuffer<Element>::cropped(const cg::Rect& rect) const {
    return detail::RasterCrop::cropped(*this, rect);
}

template <Pixel Element>
PixelBuffer<Element> PixelBuffer<Element>::copiedRect(const IntegralRect& rect) const {
    PixelBuffer result(StorageTag{}, rect.size, Element::deviceColorSpace(), m_title);
    // The rectangle counts y from the bottom while rows are stored top first. In a raster 100
    // high, y = 10 and height 20 give first row 100 - 10 - 20 = 70, so rows 70 to 89 are copied.
    // The result has its own, usually shorter, stride.
    detail::copyRowsOnWorkers(view(), rect.origin.x, m_size.height - rect.origin.y - rect.size.height, rect.size.width,
                              rect.size.height, reinterpret_cast<Element*>(result.m_storage.get()),
                              result.m_pixelsPerRow);
    return result;
}

template <Pixel Element>
PixelBuffer<Element> PixelBuffer<Element>::converted(const cg::ColorSpace& from, const cg::ColorSpace& to,
                                                     cg::RenderingIntent intent) const {
    return detail::convertedRaster(*this, from, to, intent);
}

template <Pixel Element>
AnyPixelBuffer PixelBuffer<Element>::converted(int bitDepth) const {
    // The depth is known only at run time, so the element type of the result cannot be part of the
    // signature.
    return detail::convertedDepth(*this, bitDepth);
}

template <Pixel Element>
bool PixelBuffer<Element>::isWhiteImage() const requires RGBAPixel<Element> {
    if constexpr (!RGBAPixel<Element>) { // see the colour-table constructor
        return false;
    } else {
        if (!m_storage) {
            return false;
        }
        // Colours are read as premultiplied, where white equals alpha at any opacity: (128, 128,
        // 128) under alpha 128 passes. Fully transparent zero pixels pass as well.
        return everyPixel(view(), [](const Element& p) {
            return p.redComponent == p.alphaComponent && p.greenComponent == p.alphaComponent &&
                   p.blueComponent == p.alphaComponent;
        });
    }
}

template <Pixel Element>
bool PixelBuffer<Element>::isBlackImage() const requires RGBAPixel<Element> {
    if constexpr (!RGBAPixel<Element>) { // see the colour-table constructor
        return false;
    } else {
        if (!m_storage) {
            return false;
        }
        using C = typename Element::ComponentType;
        // A pixel with zero alpha counts as black whatever its colour components hold. A raster
        // left all zero therefore passes both this test and isWhiteImage().
        return everyPixel(view(), [](const Element& p) {
            return p.alphaComponent == C{0} ||
                   (p.redComponent == C{0} && p.greenComponent == C{0} && p.blueComponent == C{0});
        });
    }
}

// The member bodies are defined in this source file, so other units can link only against the
// element types instantiated here; a new pixel type needs its own line.
template class PixelBuffer<PixelARGB8>;
template class PixelBuffer<PixelRGBA16>;
template class PixelBuffer<PixelRGBA32>;
template class PixelBuffer<PixelGray8>;
template class PixelBuffer<PixelGray16>;
template class PixelBuffer<PixelGray32>;

} // namespace qic
