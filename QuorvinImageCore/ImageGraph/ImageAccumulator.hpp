// Image accumulators: writable rasters of a fixed pixel type that image recipes are
// rendered into rectangle by rectangle, readable at any time as an image placed at the
// accumulator's extent (y up, as for every image).
//
// Rasters keep their rows from the top of the image down; the pixel at (x, y) lies in
// column x − minX and row height − 1 − (y − minY), at element row × pixelsPerRow + column.
//
// An accumulator takes no locks of its own and is used by one thread at a time. Renders
// into surfaces are started, not awaited: direct pixel access waits for them through the
// surface's lock, and waitUntilCompleted() waits for them and reports their failures.
//
// Pixel types by mask flag and bit depth: masks PixelGray8, PixelGray16, PixelGray32;
// colour PixelARGB8, PixelRGBA16, PixelRGBA32. Another bit depth is a programming error.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Context.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/ImageAccumulator.hpp"
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/PixelModel/AreaAveraging.hpp"
#include "QuorvinImageCore/PixelModel/GrayPixel.hpp"
#include "QuorvinImageCore/PixelModel/Pixel.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qic {

// The stored rows of a part of an accumulator, for a writer that changes pixels in place:
// memory row 0 holds the top row of `extent` (integral), rows `bytesPerRow` apart, pixels in
// `format`.
struct WritableRows {
    std::byte* first = nullptr;
    std::size_t bytesPerRow = 0;
    ci::Format format = ci::Format::RGBAf;
    cg::Rect extent;
};
// Changes the pixels of `rows` inside `rect` (integral, within the rows' extent), reading only
// those.
using PixelWriter = std::function<void(const WritableRows& rows, const cg::Rect& rect)>;

class ImageAccumulator {
public:
    virtual ~ImageAccumulator() = default;

    // The whole content, with the accumulator's extent.
    [[nodiscard]] virtual ci::Image image() const = 0;
    // Renders the image over the whole area the accumulator covers; errors are discarded.
    virtual void setImage(const ci::Image& image) = 0;
    [[nodiscard]] virtual cg::Rect extent() const = 0;
    [[nodiscard]] virtual int bitDepth() const = 0;
    // A free label for debugging; never read by the accumulators.
    [[nodiscard]] const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    // Renders the part of the image inside the dirty rectangle (made integral); pixels
    // outside it keep their values. Throws when the render cannot be started.
    virtual void setImage(const ci::Image& image, const cg::Rect& dirtyRect) = 0;
    // What setImage(image, piece) for each piece gives, for pieces (made integral) apart from
    // one another; a surface accumulator renders them all in one render, on the calling thread
    // before this returns when nothing is queued into its surface before it (waited for next).
    virtual void setImagePieces(const ci::Image& image, std::span<const cg::Rect> pieces) {
        for (const cg::Rect& piece : pieces) {
            setImage(image, piece);
        }
    }
    // What setImage(over(image()), dirtyRect) gives, for an `over` that reads the content it is
    // given only at the pixels it writes (pointwise work over it, as dabs composited over a
    // stroke). A tiled accumulator gives each square its own content instead of the squares
    // joined, so a render meets no joins and pins no other square. Throws as setImage does.
    virtual void setImageOver(const std::function<ci::Image(const ci::Image&)>& over, const cg::Rect& dirtyRect) {
        setImage(over(image()), dirtyRect);
    }
    // Starts write(rows, part) for each part of the pixels the rectangle (made integral) touches,
    // `part` the rectangle's share of it: each runs on a worker after the renders and writes
    // started before it into that part, and before those started after. For a writer that reads
    // only the pixels it changes, what it gives is what a render of the same pointwise work
    // gives, without the trip through float images. False, with nothing started, where the
    // accumulator keeps no 8- or 16-bit pixels of its own; the caller then renders. Taken by
    // value: a writer handed over is moved to the part's write rather than copied (its copy
    // costs an allocation).
    virtual bool startWritingPixels(const cg::Rect& dirtyRect, PixelWriter write) {
        (void)dirtyRect;
        (void)write;
        return false;
    }
    // Returns when every render started so far has finished; throws the error of the first
    // one that failed. Callers that publish what they rendered wait here first.
    virtual void waitUntilCompleted() = 0;
    // Copies the source's pixels inside the rectangle (made integral) as they are, when both
    // keep them the same way (same kind, pixel type and placement): what rendering the
    // source's image there gives, without the trip through float. False, with nothing
    // written, when they differ; the caller then renders.
    virtual bool copyPixels(const ImageAccumulator& source, const cg::Rect& rect) {
        (void)source;
        (void)rect;
        return false;
    }
    // Whether the pixels inside the rectangle (made integral) hold the same bits as the other's,
    // when both keep them the same way (as for copyPixels); none when they do not. Reads under
    // both surfaces' read locks, so it waits for renders still running into either.
    [[nodiscard]] virtual std::optional<bool> hasSamePixels(const ImageAccumulator& other, const cg::Rect& rect) const {
        (void)other;
        (void)rect;
        return std::nullopt;
    }
    // The pixels reduced to `size` by area averaging over at most `maximumSpan` pixels across
    // and down of each block (see qic::areaAveragedRows), rows from the top, placed at (0, 0);
    // none where the accumulator does not keep its pixels in one surface or the size is not
    // 1 ... the extent's on each side. Reads on the calling thread, under the surface's read
    // lock (a render into it waits), and touches nothing else, so another thread may call it
    // beside the accumulator's user.
    [[nodiscard]] virtual std::optional<ci::Image> areaAveraged(const IntegralSize& size,
                                                                std::int64_t maximumSpan) const {
        (void)size;
        (void)maximumSpan;
        return std::nullopt;
    }

protected:
    ImageAccumulator() = default;
    explicit ImageAccumulator(std::optional<std::string> title) : m_title(std::move(title)) {}

private:
    std::optional<std::string> m_title;
};

namespace detail {

[[noreturn]] void unsupportedBitDepth(const char* file, int line);
[[noreturn]] void pixelOutOfRange(const char* file, int line, bool writing, std::int64_t x, std::int64_t y);
// The shared contexts: working space device RGB, no output colour management.
[[nodiscard]] const ci::Context& surfaceAccumulatorContext();
[[nodiscard]] const ci::Context& memoryAccumulatorContext();
// Touches each page of the rows' pixels inside `rect` for writing, leaving their bytes: a page
// of fresh memory the writer would read first comes as the system's shared zero page, and the
// store after it faults again, flushing the page's mapping on every core the process runs on.
// Touched for writing first, it faults once.
void touchForWriting(const WritableRows& rows, const cg::Rect& rect);

// Calls f.template operator()<P>() with the pixel type of the mask flag and bit depth.
template <typename F>
decltype(auto) withAccumulatorPixelType(bool isMask, int bitDepth, F&& f) {
    switch (bitDepth) {
    case 8:
        return isMask ? f.template operator()<PixelGray8>() : f.template operator()<PixelARGB8>();
    case 16:
        return isMask ? f.template operator()<PixelGray16>() : f.template operator()<PixelRGBA16>();
    case 32:
        return isMask ? f.template operator()<PixelGray32>() : f.template operator()<PixelRGBA32>();
    default:
        unsupportedBitDepth(__FILE__, __LINE__);
    }
}

// Copies `rows` rows of `rowBytes` bytes. A large copy (a raster just made, brought up to date
// with a whole page) runs in bands on every core: the first touch of its fresh pages costs
// more than the copy.
void copyRows(std::byte* to, std::size_t toStride, const std::byte* from, std::size_t fromStride, std::size_t rowBytes,
              std::int64_t rows);

// Surface pixel-format code of a pixel type's (bit depth, component count); none outside
// the six pairs of the pixel model.
[[nodiscard]] std::optional<std::uint32_t> surfacePixelFormat(int bitDepth, int componentCount);

// wait(item) for every item, also after one fails, then the first failure rethrown: no write is
// left running behind a caller that catches it.
template <typename Range, typename Wait>
void waitForEach(const Range& items, Wait wait) {
    std::exception_ptr first;
    for (const auto& item : items) {
        try {
            wait(item);
        } catch (...) {
            if (!first) {
                first = std::current_exception();
            }
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

} // namespace detail

// An accumulator over one surface. The extent is the requested one made integral and
// never changes.
template <Pixel Element>
class SurfaceImageAccumulator final : public ImageAccumulator {
public:
    // None when a side exceeds the surface maximum, the row length is unaligned or the
    // surface cannot be made. The surface is cleared as `clearing` says: byFirstLock only for
    // an accumulator whose surface no one reads without its lock (a tiled one's squares).
    [[nodiscard]] static std::shared_ptr<SurfaceImageAccumulator>
    make(const cg::Rect& extent, std::optional<std::string> title = std::nullopt,
         ci::SurfaceClearing clearing = ci::SurfaceClearing::whenMade);

    [[nodiscard]] ci::Image image() const override;
    void setImage(const ci::Image& image) override { setImageDiscardingErrors(image, m_extent); }
    [[nodiscard]] cg::Rect extent() const override { return m_extent; }
    [[nodiscard]] int bitDepth() const override { return Element::bitDepth; }
    void setImage(const ci::Image& image, const cg::Rect& dirtyRect) override;
    void setImagePieces(const ci::Image& image, std::span<const cg::Rect> pieces) override;
    // 8 and 16 bits; floats render.
    bool startWritingPixels(const cg::Rect& dirtyRect, PixelWriter write) override;
    void waitUntilCompleted() override;
    // The last render or write started and not yet waited for (it ends after the others); an
    // invalid task when there is none.
    [[nodiscard]] ci::RenderTask lastPendingTask() const {
        return m_pending.empty() ? ci::RenderTask{} : m_pending.back();
    }
    // From another surface accumulator of the same pixel type and extent, row by row.
    bool copyPixels(const ImageAccumulator& source, const cg::Rect& rect) override;
    [[nodiscard]] std::optional<bool> hasSamePixels(const ImageAccumulator& other, const cg::Rect& rect) const override;
    [[nodiscard]] std::optional<ci::Image> areaAveraged(const IntegralSize& size,
                                                        std::int64_t maximumSpan) const override;

    [[nodiscard]] const std::shared_ptr<ci::Surface>& ioSurface() const { return m_surface; }

    // body(const Element* first, width, height, pixelsPerRow) under the surface's read lock.
    template <typename Body>
    decltype(auto) withUnsafeBuffer(Body&& body) const {
        ci::SurfaceLock lock(*m_surface, ci::LockOptions::readOnly);
        return body(static_cast<const Element*>(m_surface->baseAddress()), m_surface->width(), m_surface->height(),
                    pixelsPerRow());
    }
    // The same with write access; writes do not drop the cached image (it is live).
    template <typename Body>
    decltype(auto) withUnsafeMutableBuffer(Body&& body) {
        ci::SurfaceLock lock(*m_surface, ci::LockOptions::readWrite);
        return body(static_cast<Element*>(m_surface->baseAddress()), m_surface->width(), m_surface->height(),
                    pixelsPerRow());
    }
    template <typename Body>
    decltype(auto) withLockedIOSurface(ci::LockOptions options, Body&& body) const {
        ci::SurfaceLock lock(*m_surface, options);
        return body(*m_surface);
    }
    [[nodiscard]] std::int64_t pixelsPerRow() const {
        return static_cast<std::int64_t>(m_surface->bytesPerRow() / sizeof(Element));
    }

    // One pixel at image coordinates; outside the extent is fatal.
    [[nodiscard]] Element unsafePixel(std::int64_t x, std::int64_t y) const;
    void setUnsafePixel(std::int64_t x, std::int64_t y, const Element& value);

    SurfaceImageAccumulator(const cg::Rect& extent, std::shared_ptr<ci::Surface> surface,
                            std::optional<std::string> title)
        : ImageAccumulator(std::move(title)), m_extent(extent), m_surface(std::move(surface)),
          m_destination(ci::RenderDestination::forSurface(m_surface)) {}

private:
    void setImageDiscardingErrors(const ci::Image& image, const cg::Rect& rect);
    // What setImage renders of the rectangle: its integral part within the extent, where the
    // image reaches; none where nothing is written.
    [[nodiscard]] std::optional<cg::Rect> renderedPart(const cg::Rect& imageExtent, const cg::Rect& dirtyRect) const;
    [[nodiscard]] std::int64_t elementIndex(std::int64_t x, std::int64_t y, bool writing) const;
    // The stored rows of the rectangle (made integral, within the extent): the first column and
    // memory row, the pixels across and the rows; none when it covers no pixel.
    struct StoredRows {
        std::int64_t column;
        std::int64_t top;
        std::size_t width;
        std::int64_t rows;
    };
    [[nodiscard]] std::optional<StoredRows> storedRows(const cg::Rect& rect) const;

    cg::Rect m_extent;
    std::shared_ptr<ci::Surface> m_surface;
    ci::RenderDestination m_destination;
    mutable std::optional<ci::Image> m_image;
    std::vector<ci::RenderTask> m_pending;
};

// None when the surface cannot be made.
[[nodiscard]] std::shared_ptr<ImageAccumulator>
makeSurfaceImageAccumulator(const cg::Rect& extent, int bitDepth, bool isMask, std::optional<std::string> title);

// The platform's own accumulator, the last resort of makeImageAccumulator(). Renders are
// synchronous; their errors pass on.
class SystemImageAccumulator final : public ImageAccumulator {
public:
    [[nodiscard]] static std::shared_ptr<SystemImageAccumulator> make(const cg::Rect& extent, int bitDepth,
                                                                      const cg::ColorSpace& colorSpace,
                                                                      std::optional<std::string> title = std::nullopt);

    [[nodiscard]] ci::Image image() const override { return m_accumulator->image(); }
    void setImage(const ci::Image& image) override;
    [[nodiscard]] cg::Rect extent() const override { return m_extent; }
    [[nodiscard]] int bitDepth() const override { return m_bitDepth; }
    void setImage(const ci::Image& image, const cg::Rect& dirtyRect) override {
        m_accumulator->setImage(image, dirtyRect);
    }
    void waitUntilCompleted() override {}
    [[nodiscard]] const cg::ColorSpace& colorSpace() const { return m_colorSpace; }

    SystemImageAccumulator(std::shared_ptr<ci::ImageAccumulator> accumulator, const cg::Rect& extent, int bitDepth,
                           cg::ColorSpace colorSpace, std::optional<std::string> title)
        : ImageAccumulator(std::move(title)), m_accumulator(std::move(accumulator)), m_extent(extent),
          m_bitDepth(bitDepth), m_colorSpace(std::move(colorSpace)) {}

private:
    std::shared_ptr<ci::ImageAccumulator> m_accumulator;
    cg::Rect m_extent;
    int m_bitDepth;
    cg::ColorSpace m_colorSpace;
};

// ---- SurfaceImageAccumulator ----

template <Pixel Element>
std::shared_ptr<SurfaceImageAccumulator<Element>>
SurfaceImageAccumulator<Element>::make(const cg::Rect& extent, std::optional<std::string> title,
                                       ci::SurfaceClearing clearing) {
    if (extent.isNull() || extent.isInfinite()) {
        return nullptr;
    }
    const cg::Rect integral = extent.integral();
    const auto maximum = static_cast<double>(ci::Surface::propertyMaximum());
    if (integral.width() > maximum || integral.height() > maximum) {
        return nullptr;
    }
    const auto w = static_cast<std::int64_t>(integral.width()), h = static_cast<std::int64_t>(integral.height());
    const std::size_t bytesPerRow = ci::Surface::alignBytesPerRow(static_cast<std::size_t>(w) * sizeof(Element));
    if (bytesPerRow % sizeof(Element) != 0) {
        return nullptr;
    }
    const auto code = detail::surfacePixelFormat(Element::bitDepth, Element::componentCount);
    if (!code) {
        return nullptr;
    }
    auto surface = ci::Surface::make(w, h, *code, clearing);
    if (!surface) {
        return nullptr;
    }
    return std::make_shared<SurfaceImageAccumulator>(integral, std::move(surface), std::move(title));
}

template <Pixel Element>
ci::Image SurfaceImageAccumulator<Element>::image() const {
    if (!m_image) {
        m_image =
            ci::Image::fromSurface(m_surface, Element::deviceColorSpace()).offset(m_extent.minX(), m_extent.minY());
    }
    return *m_image;
}

template <Pixel Element>
std::optional<cg::Rect> SurfaceImageAccumulator<Element>::renderedPart(const cg::Rect& imageExtent,
                                                                       const cg::Rect& dirtyRect) const {
    if (!imageExtent.intersects(dirtyRect)) {
        return std::nullopt;
    }
    // Pixels beyond the surface are never written, so the render stops at the extent.
    const cg::Rect r = dirtyRect.integral().intersection(m_extent);
    if (r.isNull() || r.isEmpty() || !imageExtent.intersects(r)) {
        return std::nullopt;
    }
    return r;
}

template <Pixel Element>
void SurfaceImageAccumulator<Element>::setImage(const ci::Image& image, const cg::Rect& dirtyRect) {
    const std::optional<cg::Rect> r = renderedPart(image.extent(), dirtyRect);
    if (!r) {
        return;
    }
    const cg::Point at{r->minX() - m_extent.minX(), r->minY() - m_extent.minY()};
    m_pending.push_back(detail::surfaceAccumulatorContext().startTaskToRender(image, *r, m_destination, at));
    m_image.reset();
}

template <Pixel Element>
void SurfaceImageAccumulator<Element>::setImagePieces(const ci::Image& image, std::span<const cg::Rect> pieces) {
    const cg::Rect imageExtent = image.extent();
    std::vector<cg::Rect> inside;
    for (const cg::Rect& piece : pieces) {
        if (const std::optional<cg::Rect> r = renderedPart(imageExtent, piece)) {
            inside.push_back(*r);
        }
    }
    if (inside.empty()) {
        return;
    }
    m_pending.push_back(detail::surfaceAccumulatorContext().renderPiecesInOrder(image, std::move(inside), m_destination,
                                                                                {m_extent.minX(), m_extent.minY()}));
    m_image.reset();
}

template <Pixel Element>
bool SurfaceImageAccumulator<Element>::startWritingPixels(const cg::Rect& dirtyRect, PixelWriter write) {
    if constexpr (Element::bitDepth == 32) {
        (void)dirtyRect;
        (void)write;
        return false;
    } else {
        if (dirtyRect.isNull() || dirtyRect.isInfinite()) {
            return true;
        }
        const cg::Rect r = dirtyRect.integral().intersection(m_extent);
        if (r.isNull() || r.isEmpty()) {
            return true;
        }
        const WritableRows rows{static_cast<std::byte*>(m_surface->baseAddress()), m_surface->bytesPerRow(),
                                m_surface->format(), m_extent};
        // The writer changes the pixels inside `r` only: the surface keeps which rows were written.
        const ci::SurfaceRows written{static_cast<std::int64_t>(m_extent.maxY() - r.maxY()),
                                      static_cast<std::int64_t>(m_extent.maxY() - r.minY())};
        m_pending.push_back(detail::surfaceAccumulatorContext().startTaskToWrite(
            m_surface,
            [write = std::move(write), rows, r] {
                detail::touchForWriting(rows, r);
                write(rows, r);
            },
            written));
        m_image.reset();
        return true;
    }
}

template <Pixel Element>
void SurfaceImageAccumulator<Element>::waitUntilCompleted() {
    std::vector<ci::RenderTask> pending;
    pending.swap(m_pending);
    // They run one after another in the surface's order: once the last has ended, so have the
    // others, and the caller is woken once rather than by each (a stroke's square holds dozens).
    if (!pending.empty()) {
        try {
            pending.back().waitUntilCompleted();
        } catch (...) {
            // Told below, after the failures before it.
        }
    }
    detail::waitForEach(pending, [](const ci::RenderTask& task) { task.waitUntilCompleted(); });
}

template <Pixel Element>
std::optional<typename SurfaceImageAccumulator<Element>::StoredRows>
SurfaceImageAccumulator<Element>::storedRows(const cg::Rect& rect) const {
    const cg::Rect r = rect.integral().intersection(m_extent);
    if (r.isNull() || r.isEmpty()) {
        return std::nullopt;
    }
    return StoredRows{static_cast<std::int64_t>(r.minX() - m_extent.minX()),
                      static_cast<std::int64_t>(m_extent.maxY() - r.maxY()), static_cast<std::size_t>(r.width()),
                      static_cast<std::int64_t>(r.height())};
}

template <Pixel Element>
bool SurfaceImageAccumulator<Element>::copyPixels(const ImageAccumulator& source, const cg::Rect& rect) {
    const auto* from = dynamic_cast<const SurfaceImageAccumulator<Element>*>(&source);
    if (!from || from == this || from->m_extent != m_extent || rect.isNull() || rect.isInfinite()) {
        return false;
    }
    const auto stored = storedRows(rect);
    if (!stored) {
        return true;
    }
    // The locks wait for renders still running into either surface; the write lock's
    // release moves the destination's seed on, as a render's does.
    from->withUnsafeBuffer([&](const Element* in, auto, auto, std::int64_t inStride) {
        withUnsafeMutableBuffer([&](Element* out, auto, auto, std::int64_t outStride) {
            detail::copyRows(reinterpret_cast<std::byte*>(out + stored->top * outStride + stored->column),
                             static_cast<std::size_t>(outStride) * sizeof(Element),
                             reinterpret_cast<const std::byte*>(in + stored->top * inStride + stored->column),
                             static_cast<std::size_t>(inStride) * sizeof(Element), stored->width * sizeof(Element),
                             stored->rows);
        });
    });
    m_image.reset();
    return true;
}

template <Pixel Element>
std::optional<bool> SurfaceImageAccumulator<Element>::hasSamePixels(const ImageAccumulator& other,
                                                                    const cg::Rect& rect) const {
    const auto* with = dynamic_cast<const SurfaceImageAccumulator<Element>*>(&other);
    if (!with || with->m_extent != m_extent || rect.isNull() || rect.isInfinite()) {
        return std::nullopt;
    }
    const auto stored = storedRows(rect);
    if (with == this || !stored) {
        return true;
    }
    return with->withUnsafeBuffer([&](const Element* theirs, auto, auto, std::int64_t theirStride) {
        return withUnsafeBuffer([&](const Element* ours, auto, auto, std::int64_t ourStride) {
            for (std::int64_t y = stored->top; y < stored->top + stored->rows; ++y) {
                if (std::memcmp(ours + y * ourStride + stored->column, theirs + y * theirStride + stored->column,
                                stored->width * sizeof(Element)) != 0) {
                    return false;
                }
            }
            return true;
        });
    });
}

template <Pixel Element>
std::optional<ci::Image> SurfaceImageAccumulator<Element>::areaAveraged(const IntegralSize& size,
                                                                        std::int64_t maximumSpan) const {
    if (size.width < 1 || size.height < 1 || size.width > m_surface->width() || size.height > m_surface->height()) {
        return std::nullopt;
    }
    return withUnsafeBuffer([&](const Element* first, std::int64_t width, std::int64_t height, std::int64_t stride) {
        return areaAveragedRows(detail::RasterView<Element>{first, width, height, stride}, size, false, maximumSpan);
    });
}

template <Pixel Element>
void SurfaceImageAccumulator<Element>::setImageDiscardingErrors(const ci::Image& image, const cg::Rect& rect) {
    try {
        setImage(image, rect);
    } catch (...) {
    }
}

template <Pixel Element>
std::int64_t SurfaceImageAccumulator<Element>::elementIndex(std::int64_t x, std::int64_t y, bool writing) const {
    const auto minX = static_cast<std::int64_t>(m_extent.minX()), minY = static_cast<std::int64_t>(m_extent.minY());
    const auto width = static_cast<std::int64_t>(m_extent.width()),
               height = static_cast<std::int64_t>(m_extent.height());
    const std::int64_t column = x - minX, row = height - y + minY - 1;
    if (column < 0 || column >= width || row < 0 || row >= height) {
        detail::pixelOutOfRange(__FILE__, __LINE__, writing, x, y);
    }
    return row * pixelsPerRow() + column;
}

template <Pixel Element>
Element SurfaceImageAccumulator<Element>::unsafePixel(std::int64_t x, std::int64_t y) const {
    const std::int64_t index = elementIndex(x, y, false);
    return withUnsafeBuffer([&](const Element* p, auto, auto, auto) { return p[index]; });
}

template <Pixel Element>
void SurfaceImageAccumulator<Element>::setUnsafePixel(std::int64_t x, std::int64_t y, const Element& value) {
    const std::int64_t index = elementIndex(x, y, true);
    withUnsafeMutableBuffer([&](Element* p, auto, auto, auto) { p[index] = value; });
}

} // namespace qic
