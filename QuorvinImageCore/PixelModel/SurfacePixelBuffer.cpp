#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"

#include "Platform/cg/BitmapContext.hpp"
#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/PixelModel/PixelRaster_p.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>
#include <type_traits>
#include <vector>

namespace qic {

namespace {

// One context for every surface raster: working space device RGB, no output matching, the
// platform's defaults otherwise.
const ci::Context& sharedSurfaceRenderContext() {
    static const ci::Context& context =
        *new ci::Context(ci::ContextOptions{}); // never destroyed: renders may outlive exit
    return context;
}

void checkSurfaceSize(std::int64_t width, std::int64_t height) {
    const std::int64_t maximum = ci::Surface::propertyMaximum();
    if (width > maximum || height > maximum) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
}

template <typename Element>
bool samePixel(const Element* a, const Element* b) {
    return std::memcmp(a, b, sizeof(Element)) == 0;
}

// Whether `bytes` bytes (a multiple of sixteen) from a are those from b, compared in sixteen-
// byte vectors without a branch: the stretches a row edit and its undo measure are often
// thousands of pixels long.
template <std::size_t bytes>
bool sameBytes(const void* a, const void* b) {
    static_assert(bytes % 16 == 0);
    typedef std::uint64_t Halves __attribute__((vector_size(16)));
    Halves differ{};
    for (std::size_t at = 0; at < bytes; at += sizeof(Halves)) {
        Halves x, y;
        std::memcpy(&x, static_cast<const std::byte*>(a) + at, sizeof x);
        std::memcpy(&y, static_cast<const std::byte*>(b) + at, sizeof y);
        differ |= x ^ y;
    }
    return (differ[0] | differ[1]) == 0;
}

// No pixel of the `block` from a is the one from b. Pixels of one to eight bytes are compared as
// words, in vector lanes (pixel by pixel this was most of the compare of a fill's rows, whose
// changed runs are often thousands of pixels long); the same bits as samePixel.
template <std::int64_t block, typename Element>
bool noSamePixel(const Element* a, const Element* b) {
    constexpr std::size_t n = sizeof(Element);
    if constexpr (n == 1 || n == 2 || n == 4 || n == 8) {
        using Word = std::conditional_t<
            n == 1, std::uint8_t,
            std::conditional_t<n == 2, std::uint16_t, std::conditional_t<n == 4, std::uint32_t, std::uint64_t>>>;
        // Sixteen bytes a vector, the processor's own width (a wider one is compared lane by
        // lane); lanes of all ones where the pixels are the same, or-ed.
        typedef Word Words __attribute__((vector_size(16)));
        static_assert(block * n % sizeof(Words) == 0);
        const auto* p = reinterpret_cast<const std::byte*>(a);
        const auto* q = reinterpret_cast<const std::byte*>(b);
        Words same{};
        for (std::size_t at = 0; at < block * n; at += sizeof(Words)) {
            Words x, y;
            std::memcpy(&x, p + at, sizeof x);
            std::memcpy(&y, q + at, sizeof y);
            same |= reinterpret_cast<Words>(x == y);
        }
        std::uint64_t halves[2];
        std::memcpy(halves, &same, sizeof halves);
        return (halves[0] | halves[1]) == 0;
    } else {
        bool none = true;
        for (std::int64_t k = 0; k < block; ++k) {
            none &= !samePixel(a + k, b + k);
        }
        return none;
    }
}

constexpr std::int64_t kRepeatedRun = 8;

// Calls put(from, n, repeated) for the stretches in which a run of `count` pixels is kept: a
// stretch of one value at least kRepeatedRun long once, the rest as it is.
template <typename Element, typename Put>
void forEachKeptStretch(const Element* values, std::int64_t count, Put&& put) {
    std::int64_t literal = 0;
    // A stretch is measured a block at a time against copies of its value: a fill's old pixels
    // are often one colour over thousands of columns.
    constexpr std::int64_t block = 16;
    Element copies[block];
    for (std::int64_t i = 0; i < count;) {
        std::int64_t j = i + 1;
        if (j + block <= count && samePixel(values + j, values + i)) {
            std::fill(std::begin(copies), std::end(copies), values[i]);
            while (j + block <= count && sameBytes<sizeof copies>(values + j, copies)) {
                j += block;
            }
        }
        while (j < count && samePixel(values + j, values + i)) {
            ++j;
        }
        if (j - i >= kRepeatedRun) {
            if (i > literal) {
                put(literal, i - literal, false);
            }
            put(i, j - i, true);
            literal = j;
        }
        i = j;
    }
    if (count > literal) {
        put(literal, count - literal, false);
    }
}

// The bytes of a kept stretch of n pixels.
template <typename Element>
constexpr std::size_t keptStretchBytes(std::int64_t n, bool repeated) {
    return sizeof(ChangedPixels::RunHeader) + static_cast<std::size_t>(repeated ? 1 : n) * sizeof(Element);
}

// Appends the run of `count` pixels from raster column `x` to a row of changed pixels.
template <typename Element>
void appendChangedRun(RowBytes& out, std::int64_t x, const Element* values, std::int64_t count) {
    forEachKeptStretch(values, count, [&](std::int64_t from, std::int64_t n, bool repeated) {
        const ChangedPixels::RunHeader header{static_cast<std::uint32_t>(x + from),
                                              static_cast<std::uint32_t>(n) |
                                                  (repeated ? ChangedPixels::RunHeader::repeatedBit : 0U)};
        const std::size_t at = out.size();
        out.resize(at + keptStretchBytes<Element>(n, repeated));
        std::memcpy(out.data() + at, &header, sizeof header);
        std::memcpy(out.data() + at + sizeof header, values + from, out.size() - at - sizeof header);
    });
}

// A changed run of a row: `pixels` from column x; for a run read from a record, its values.
struct ChangedRun {
    std::int64_t x, pixels;
    const std::byte* values;
    bool repeated;
};

// Keeps the old values of a row's changed runs (`old` the row's pixels, raster column `x` its
// first) in `out`, encoded once, in the smaller form: the runs, or, where they would take more
// bytes than one plain run over their span (scattered changes: a header for every few pixels),
// the span's values, which appendChangedRun never makes larger than that plain run. Putting
// back a pixel of the span that did not change writes the value it has, so either form undoes
// the same, and no row keeps more than one header beyond its span. The runs' size is bounded
// from their lengths first; only where that bound exceeds the span are their values measured
// (a run shorter than kRepeatedRun has no stretch to keep once and takes its bound).
// `beforePlain(first, end)` is called before the span's values are read, for a caller whose
// `old` holds only the runs' columns.
template <typename Element, typename BeforePlain>
void keepChangedRuns(RowBytes& out, std::int64_t x, const Element* old, std::span<const ChangedRun> runs,
                     BeforePlain&& beforePlain) {
    if (runs.empty()) {
        return;
    }
    std::int64_t first = runs.front().x, end = first;
    std::size_t bound = 0;
    for (const ChangedRun& run : runs) {
        first = std::min(first, run.x);
        end = std::max(end, run.x + run.pixels);
        bound += keptStretchBytes<Element>(run.pixels, false);
    }
    const std::size_t plain = keptStretchBytes<Element>(end - first, false);
    if (bound > plain) {
        std::size_t bytes = 0;
        for (const ChangedRun& run : runs) {
            if (run.pixels < kRepeatedRun) {
                bytes += keptStretchBytes<Element>(run.pixels, false);
            } else {
                forEachKeptStretch(old + run.x, run.pixels, [&](std::int64_t, std::int64_t n, bool repeated) {
                    bytes += keptStretchBytes<Element>(n, repeated);
                });
            }
        }
        if (bytes > plain) {
            beforePlain(first, end);
            appendChangedRun(out, x + first, old + first, end - first);
            return;
        }
    }
    for (const ChangedRun& run : runs) {
        appendChangedRun(out, x + run.x, old + run.x, run.pixels);
    }
}

// Calls f(header, pixels) for each run of a row of changed pixels; false, having stopped, at a
// run that does not fit the row or lies outside columns [left, right).
template <typename F>
bool forEachChangedRun(const RowBytes& row, std::size_t pixelBytes, std::int64_t left, std::int64_t right, F&& f) {
    std::size_t at = 0;
    while (at < row.size()) {
        ChangedPixels::RunHeader header{};
        if (row.size() - at < sizeof header) {
            return false;
        }
        std::memcpy(&header, row.data() + at, sizeof header);
        at += sizeof header;
        const std::size_t bytes = (header.repeated() ? 1 : std::size_t{header.pixels()}) * pixelBytes;
        if (header.pixels() == 0 || std::int64_t{header.x} < left ||
            std::int64_t{header.x} + std::int64_t{header.pixels()} > right || row.size() - at < bytes) {
            return false;
        }
        f(header, row.data() + at);
        at += bytes;
    }
    return true;
}

// Runs body(base) under the surface's write lock, the old bytes of the rectangle of memory rows
// it changes kept first: a render set up before this write keeps reading the old pixels.
template <typename Element, typename Body>
void changingInPlace(ci::Surface& surface, std::int64_t x, std::int64_t row, std::int64_t width, std::int64_t height,
                     Body&& body) {
    ci::SurfaceLock lock(surface, ci::LockOptions::readWrite);
    surface.preserveForPins(x, row, width, height);
    body(static_cast<Element*>(surface.baseAddress()));
}

// Whether every mark of the eight bytes at `marks` is set (no zero byte, or zero 16-bit word).
template <typename Mark>
bool allMarked(const Mark* marks) {
    std::uint64_t word;
    std::memcpy(&word, marks, sizeof word);
    constexpr std::uint64_t ones = sizeof(Mark) == 1 ? 0x0101010101010101 : 0x0001000100010001;
    constexpr std::uint64_t highs = ones << (8 * sizeof(Mark) - 1);
    return ((word - ones) & ~word & highs) == 0;
}

// The first (or, `fromTheRight`, the last) pixel of [from, to) that is visible and not marked
// (`marks` for pixel `from` on; null: none marked), or none. Marks set throughout are passed
// eight bytes at a time, their pixels not read: an erased side is most of its rows.
template <typename Element, typename Mark>
std::optional<std::int64_t> firstKept(const Element* pixels, const Mark* marks, std::int64_t from, std::int64_t to,
                                      bool fromTheRight) {
    constexpr std::int64_t step = sizeof(std::uint64_t) / sizeof(Mark);
    const auto kept = [&](std::int64_t x) { return detail::isVisible(pixels[x]) && (!marks || marks[x - from] == 0); };
    if (!fromTheRight) {
        for (std::int64_t x = from; x < to;) {
            while (marks && x + step <= to && allMarked(marks + (x - from))) {
                x += step;
            }
            for (const std::int64_t end = std::min(to, x + step); x < end; ++x) {
                if (kept(x)) {
                    return x;
                }
            }
        }
        return std::nullopt;
    }
    for (std::int64_t x = to; x > from;) {
        while (marks && x - step >= from && allMarked(marks + (x - step - from))) {
            x -= step;
        }
        for (const std::int64_t end = std::max(from, x - step); x > end; --x) {
            if (kept(x - 1)) {
                return x - 1;
            }
        }
    }
    return std::nullopt;
}

// The columns and rows a scan found visible pixels in, as parts of the scan join them.
struct VisibleRows {
    std::int64_t minX, maxX, first, last;

    // None found yet, in a scan of `width` × `height`.
    static VisibleRows none(std::int64_t width, std::int64_t height) { return {width, 0, height, -1}; }

    // Row y visible from x0 to x1 (exclusive).
    [[nodiscard]] VisibleRows with(std::int64_t x0, std::int64_t x1, std::int64_t y) const {
        return {std::min(minX, x0), std::max(maxX, x1), std::min(first, y), std::max(last, y)};
    }

    static VisibleRows joined(const VisibleRows& a, const VisibleRows& b) {
        return {std::min(a.minX, b.minX), std::max(a.maxX, b.maxX), std::min(a.first, b.first),
                std::max(a.last, b.last)};
    }

    // As the scan reports it, rows counted from the bottom: (0, 0, width, 0) when nothing is
    // visible.
    [[nodiscard]] cg::Rect extent(std::int64_t width, std::int64_t height) const {
        if (last < 0) {
            return cg::Rect(0, 0, static_cast<double>(width), 0);
        }
        return cg::Rect(static_cast<double>(minX), static_cast<double>(height - 1 - last),
                        static_cast<double>(maxX - minX), static_cast<double>(last - first + 1));
    }
};

// The visible extent with the marked pixels clear (ClearingMarks), row by row on the workers:
// each row read from either end until a pixel that stays, in three stretches (before the
// marks, over them, after them).
template <typename Element, typename Mark>
cg::Rect extentClearing(const detail::RasterView<Element>& view, std::int64_t height, const ClearingMarks& marks) {
    const IntegralRect& r = marks.rect;
    const std::int64_t w = view.width;
    const std::int64_t top = height - r.origin.y - r.size.height;
    const std::int64_t r0 = r.origin.x, r1 = r.origin.x + r.size.width;
    dispatch::retainParallelWorkers();
    const VisibleRows all = tbb::parallel_reduce(
        tbb::blocked_range<std::int64_t>(0, height, 16), VisibleRows::none(w, height),
        [&](const tbb::blocked_range<std::int64_t>& rows, VisibleRows f) {
            for (std::int64_t y = rows.begin(); y < rows.end(); ++y) {
                const Element* row = view.row(y);
                // The row's marks, for column r0 on (none outside the marks' rows).
                const Mark* mark = nullptr;
                if (y >= top && y < top + r.size.height) {
                    mark = reinterpret_cast<const Mark*>(marks.rows +
                                                         static_cast<std::size_t>(y - top) * marks.bytesPerRow);
                }
                const Mark* none = nullptr;
                std::optional<std::int64_t> x0 = firstKept(row, none, 0, mark ? r0 : w, false);
                if (!x0 && mark) {
                    x0 = firstKept(row, mark, r0, r1, false);
                    if (!x0) {
                        x0 = firstKept(row, none, r1, w, false);
                    }
                }
                if (!x0) {
                    continue;
                }
                std::optional<std::int64_t> x1 = mark ? firstKept(row, none, r1, w, true) : std::nullopt;
                if (mark && !x1) {
                    const std::int64_t from = std::max(r0, *x0);
                    x1 = firstKept(row, mark + (from - r0), from, r1, true);
                }
                if (!x1) {
                    x1 = firstKept(row, none, *x0, mark ? std::min(r0, w) : w, true);
                }
                f = f.with(*x0, *x1 + 1, y);
            }
            return f;
        },
        VisibleRows::joined);
    return all.extent(w, height);
}

} // namespace

template <Pixel Element>
void SurfacePixelBuffer<Element>::makeSurface(const IntegralSize& size) {
    constexpr auto code = surfacePixelFormat<Element>();
    if (!code) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    const std::size_t bytesPerRow = ci::Surface::alignBytesPerRow(
        static_cast<std::size_t>(std::max<std::int64_t>(size.width, 0)) * sizeof(Element));
    if (bytesPerRow % sizeof(Element) != 0) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    m_surface = ci::Surface::make(size.width, size.height, *code);
    if (!m_surface) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    m_size = size;
    m_pixelsPerRow = static_cast<std::int64_t>(m_surface->bytesPerRow() / sizeof(Element));
    m_image = qtk::ValueCache<ci::Image>::make();
    m_visibleExtent = qtk::ValueCache<cg::Rect>::make();
}

template <Pixel Element>
SurfacePixelBuffer<Element>::SurfacePixelBuffer(const cg::Image& image,
                                                const std::optional<cg::ColorSpace>& targetColorSpace,
                                                std::string title)
    : m_title(std::move(title)) {
    const auto w = static_cast<std::int64_t>(image.width());
    const auto h = static_cast<std::int64_t>(image.height());
    checkSurfaceSize(w, h);
    makeSurface(IntegralSize(w, h));
    cg::ColorSpace space = Element::deviceColorSpace();
    if (targetColorSpace && targetColorSpace->model() == Element::model) {
        space = *targetColorSpace;
    } else if (image.colorSpace().model() == Element::model) {
        space = image.colorSpace();
    }
    ci::SurfaceLock lock(*m_surface, ci::LockOptions::readWrite);
    auto context = cg::BitmapContext::make(
        std::span<std::byte>(static_cast<std::byte*>(m_surface->baseAddress()), m_surface->allocationSize()),
        static_cast<std::size_t>(w), static_cast<std::size_t>(h), Element::bitDepth, m_surface->bytesPerRow(), space,
        Element::bitmapInfo);
    if (!context) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    context->saveGState();
    context->setBlendMode(cg::BlendMode::copy);
    context->draw(image, cg::Rect(0, 0, static_cast<double>(w), static_cast<double>(h)));
    context->restoreGState();
}

template <Pixel Element>
SurfacePixelBuffer<Element>::SurfacePixelBuffer(const ci::Image& image, const cg::Rect& extent, std::string title)
    : m_title(std::move(title)) {
    if (extent.isEmpty() || extent.isInfinite()) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    const IntegralRect r(extent);
    checkSurfaceSize(r.size.width, r.size.height);
    makeSurface(r.size);
    // Rendered here rather than on a queue the caller would only wait for: a file of
    // thousands of small pages made one worker wake-up per page.
    sharedSurfaceRenderContext().render(image, r.cgRect(), ci::RenderDestination::forSurface(m_surface),
                                        cg::Point{0, 0});
}

template <Pixel Element>
SurfacePixelBuffer<Element>::SurfacePixelBuffer(std::shared_ptr<ci::Surface> surface, std::string title)
    : m_title(std::move(title)) {
    if (!surface || surface.use_count() != 1 || surface->pixelFormat() != surfacePixelFormat<Element>() ||
        surface->bytesPerRow() % sizeof(Element) != 0) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    m_surface = std::move(surface);
    m_size = IntegralSize(m_surface->width(), m_surface->height());
    m_pixelsPerRow = static_cast<std::int64_t>(m_surface->bytesPerRow() / sizeof(Element));
    m_image = qtk::ValueCache<ci::Image>::make();
    m_visibleExtent = qtk::ValueCache<cg::Rect>::make();
}

template <Pixel Element>
SurfacePixelBuffer<Element>::SurfacePixelBuffer(const IntegralSize& size, std::vector<Channel>& channels,
                                                bool expand16BitColorRange, std::string title, StoredRows rows)
    : m_title(std::move(title)) {
    checkSurfaceSize(size.width, size.height);
    // Checked here rather than by the allocator, so that nothing is decompressed for it.
    if (size.width < 1 || size.height < 1) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    detail::checkStoredChannels<Element>(size, channels);
    makeSurface(size);
    ci::SurfaceLock lock(*m_surface, ci::LockOptions::readWrite);
    auto* base = static_cast<Element*>(m_surface->baseAddress());
    if (rows == StoredRows::bottomFirst) {
        // The decode steps from row to row by the stride it is given: from the last row, up.
        detail::decodeChannels(base + (size.height - 1) * m_pixelsPerRow, size.width, size.height, -m_pixelsPerRow,
                               channels, expand16BitColorRange);
    } else {
        detail::decodeChannels(base, size.width, size.height, m_pixelsPerRow, channels, expand16BitColorRange);
    }
}

template <Pixel Element>
detail::RasterView<Element> SurfacePixelBuffer<Element>::view() const {
    return {static_cast<const Element*>(m_surface->baseAddress()), m_size.width, m_size.height, m_pixelsPerRow};
}

template <Pixel Element>
ci::Image SurfacePixelBuffer<Element>::image() const {
    return m_image->valueOrMake([&] { return ci::Image::fromSurface(m_surface, Element::deviceColorSpace()); });
}

template <Pixel Element>
cg::Image SurfacePixelBuffer<Element>::cgImage() const {
    return cgImage(Element::deviceColorSpace(), cg::RenderingIntent::defaultIntent);
}

template <Pixel Element>
cg::Image SurfacePixelBuffer<Element>::cgImage(const cg::ColorSpace& colorSpace, cg::RenderingIntent intent) const {
    if (colorSpace.model() != Element::model) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    // Over the surface's own memory: the image keeps the surface and this raster's caches
    // alive, so while it lives the raster is not the sole copy of its pixels and nothing
    // writes them in place (see isSoleCopy).
    struct Kept {
        std::shared_ptr<ci::Surface> surface;
        std::shared_ptr<qtk::ValueCache<ci::Image>> caches;
    };
    const auto kept = std::make_shared<const Kept>(Kept{m_surface, m_image});
    cg::ImageData data{std::shared_ptr<const void>(kept, m_surface->baseAddress()),
                       std::span<const std::byte>(static_cast<const std::byte*>(m_surface->baseAddress()),
                                                  m_surface->allocationSize())};
    auto made =
        cg::Image::make(static_cast<std::size_t>(m_size.width), static_cast<std::size_t>(m_size.height),
                        Element::bitDepth, Element::componentCount * Element::bitDepth, m_surface->bytesPerRow(),
                        colorSpace, Element::bitmapInfo, std::move(data), false, intent);
    if (!made) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    return *made;
}

template <Pixel Element>
std::vector<typename SurfacePixelBuffer<Element>::Channel>
SurfacePixelBuffer<Element>::channels(bool reduced16BitColorRange, bool rowsReversed) const {
    ci::SurfaceLock lock(*m_surface, ci::LockOptions::readOnly);
    auto result = detail::splitChannels(detail::rowsInOrder(view(), rowsReversed), reduced16BitColorRange);
    if (result.size() != static_cast<std::size_t>(Element::componentCount)) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    return result;
}

template <Pixel Element>
std::vector<AnyChannelData>
SurfacePixelBuffer<Element>::compressedChannels(bool reduced16BitColorRange, ChannelDataCompressionType compression,
                                                PredictionType prediction, IneffectiveCompression ineffective) const {
    return detail::compressChannels<Element>(channels(reduced16BitColorRange), m_size, compression, prediction,
                                             ineffective);
}

namespace {

// The stored planes read under the surface's read lock, which is let go before they deflate.
template <Pixel Element>
detail::FilteredPlanes<Element> lockedFilteredPlanes(const SurfacePixelBuffer<Element>& buffer, bool rowsReversed) {
    ci::SurfaceLock lock(*buffer.surface(), ci::LockOptions::readOnly);
    return detail::filteredPlanes(detail::rowsInOrder(buffer.view(), rowsReversed));
}

} // namespace

template <Pixel Element>
void SurfacePixelBuffer<Element>::encode(fnd::Encoder& encoder) const {
    detail::encodePersisted<Element>(encoder, m_size, detail::persistedChannels(lockedFilteredPlanes(*this, false)));
}

template <Pixel Element>
void SurfacePixelBuffer<Element>::encodeMirroredVertically(fnd::Encoder& encoder) const {
    detail::encodePersisted<Element>(encoder, m_size, detail::persistedChannels(lockedFilteredPlanes(*this, true)));
}

template <Pixel Element>
std::optional<Element> SurfacePixelBuffer<Element>::subscript(std::int64_t x, std::int64_t y) const {
    if (x < 0 || y < 0 || x >= m_size.width || y >= m_size.height) {
        return std::nullopt;
    }
    ci::SurfaceLock lock(*m_surface, ci::LockOptions::readOnly);
    return view().at(x, y);
}

template <Pixel Element>
cg::Rect SurfacePixelBuffer<Element>::visibleExtent() const {
    return m_visibleExtent->valueOrMake([&] {
        ci::SurfaceLock lock(*m_surface, ci::LockOptions::readOnly);
        return detail::visibleExtentOf(view());
    });
}

template <Pixel Element>
cg::Rect SurfacePixelBuffer<Element>::trimmedExtentOf(const Element& background) const {
    ci::SurfaceLock lock(*m_surface, ci::LockOptions::readOnly);
    return detail::trimmedExtentOf(view(), background);
}

template <Pixel Element>
std::optional<SurfacePixelBuffer<Element>> SurfacePixelBuffer<Element>::cropped(const cg::Rect& rect) const {
    return detail::RasterCrop::cropped(*this, rect);
}

// The rows are copied on the workers: a crop is a copy of the same pixel format, and a render
// of it wrote the fresh surface from one thread, taking its first-touch page faults there (a
// layer trimmed after an erase is most of a page).
template <Pixel Element>
SurfacePixelBuffer<Element> SurfacePixelBuffer<Element>::copiedRect(const IntegralRect& rect) const {
    SurfacePixelBuffer result = *this;
    result.makeSurface(rect.size);
    ci::SurfaceLock from(*m_surface, ci::LockOptions::readOnly);
    ci::SurfaceLock to(*result.m_surface, ci::LockOptions::readWrite);
    detail::copyRowsOnWorkers(view(), rect.origin.x, m_size.height - rect.origin.y - rect.size.height, rect.size.width,
                              rect.size.height, static_cast<Element*>(result.m_surface->baseAddress()),
                              result.m_pixelsPerRow);
    return result;
}

template <Pixel Element>
SurfacePixelBuffer<Element> SurfacePixelBuffer<Element>::editedCrop(const IntegralRect& crop,
                                                                    const RowEdit& edit) const {
    checkRows(crop);
    const std::int64_t w = crop.size.width, h = crop.size.height;
    SurfacePixelBuffer result = *this;
    result.makeSurface(crop.size);
    tbb::enumerable_thread_specific<VisibleRows> found(VisibleRows::none(w, h));
    {
        ci::SurfaceLock from(*m_surface, ci::LockOptions::readOnly);
        ci::SurfaceLock to(*result.m_surface, ci::LockOptions::readWrite);
        const auto source = view();
        auto* target = static_cast<Element*>(result.m_surface->baseAddress());
        const std::int64_t top = m_size.height - crop.origin.y - h;
        detail::inRowBands(h, 16, [&](std::int64_t first, std::int64_t end) {
            VisibleRows& f = found.local();
            for (std::int64_t y = first; y < end; ++y) {
                Element* row = target + y * result.m_pixelsPerRow;
                std::memcpy(row, source.row(top + y) + crop.origin.x, static_cast<std::size_t>(w) * sizeof(Element));
                edit(y, reinterpret_cast<std::byte*>(row));
                // The row's visible ends while it is in the cache.
                std::int64_t x0 = 0;
                while (x0 < w && !detail::isVisible(row[x0])) {
                    ++x0;
                }
                if (x0 == w) {
                    continue;
                }
                std::int64_t x1 = w;
                while (!detail::isVisible(row[x1 - 1])) {
                    --x1;
                }
                f = f.with(x0, x1, y);
            }
        });
    }
    result.m_visibleExtent->setValue(found.combine(VisibleRows::joined).extent(w, h));
    return result;
}

template <Pixel Element>
cg::Rect SurfacePixelBuffer<Element>::visibleExtentClearing(const ClearingMarks& marks) const {
    const IntegralRect& r = marks.rect;
    checkRows(r);
    if ((marks.bytesPerMark != 1 && marks.bytesPerMark != 2) || marks.bytesPerRow % marks.bytesPerMark != 0 ||
        reinterpret_cast<std::uintptr_t>(marks.rows) % marks.bytesPerMark != 0 ||
        marks.bytesPerRow < static_cast<std::size_t>(r.size.width) * marks.bytesPerMark) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    ci::SurfaceLock lock(*m_surface, ci::LockOptions::readOnly);
    if (marks.bytesPerMark == 1) {
        return extentClearing<Element, std::uint8_t>(view(), m_size.height, marks);
    }
    return extentClearing<Element, std::uint16_t>(view(), m_size.height, marks);
}

template <Pixel Element>
cg::Rect SurfacePixelBuffer<Element>::visibleExtentOfRows(const PixelRows& rows) {
    if (rows.bytesPerPixel != sizeof(Element) || rows.bytesPerRow % sizeof(Element) != 0 ||
        rows.bytesPerRow < static_cast<std::size_t>(rows.rect.size.width) * sizeof(Element) ||
        rows.bytes.size() < rows.bytesPerRow * static_cast<std::size_t>(rows.rect.size.height)) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    const cg::Rect inRows = detail::visibleExtentOf(detail::RasterView<Element>{
        reinterpret_cast<const Element*>(rows.bytes.data()), rows.rect.size.width, rows.rect.size.height,
        static_cast<std::int64_t>(rows.bytesPerRow / sizeof(Element))});
    return inRows.isEmpty()
               ? cg::Rect::null()
               : inRows.offsetBy(static_cast<double>(rows.rect.origin.x), static_cast<double>(rows.rect.origin.y));
}

template <Pixel Element>
SurfacePixelBuffer<Element> SurfacePixelBuffer<Element>::converted(const cg::ColorSpace& from, const cg::ColorSpace& to,
                                                                   cg::RenderingIntent intent) const {
    return detail::convertedRaster(*this, from, to, intent);
}

template <Pixel Element>
AnyPixelBuffer SurfacePixelBuffer<Element>::converted(int bitDepth) const {
    return detail::convertedDepth(*this, bitDepth);
}

template <Pixel Element>
void SurfacePixelBuffer<Element>::checkRows(const IntegralRect& rect) const {
    if (rect.size.width < 1 || rect.size.height < 1 || rect.origin.x < 0 || rect.origin.y < 0 ||
        rect.origin.x + rect.size.width > m_size.width || rect.origin.y + rect.size.height > m_size.height) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
}

template <Pixel Element>
PixelRows SurfacePixelBuffer<Element>::rows(const IntegralRect& rect) const {
    PixelRows out;
    rows(rect, out);
    return out;
}

template <Pixel Element>
void SurfacePixelBuffer<Element>::shapeRows(const IntegralRect& rect, PixelRows& out) const {
    checkRows(rect);
    out.rect = rect;
    out.bytesPerPixel = sizeof(Element);
    out.bytesPerRow = static_cast<std::size_t>(rect.size.width) * sizeof(Element);
    out.bytes.resize(out.bytesPerRow * static_cast<std::size_t>(rect.size.height));
}

template <Pixel Element>
void SurfacePixelBuffer<Element>::rows(const IntegralRect& rect, PixelRows& out) const {
    shapeRows(rect, out);
    ci::SurfaceLock lock(*m_surface, ci::LockOptions::readOnly);
    const auto v = view();
    const std::int64_t top = m_size.height - rect.origin.y - rect.size.height;
    for (std::int64_t y = 0; y < rect.size.height; ++y) {
        std::memcpy(out.bytes.data() + static_cast<std::size_t>(y) * out.bytesPerRow, v.row(top + y) + rect.origin.x,
                    out.bytesPerRow);
    }
}

template <Pixel Element>
void SurfacePixelBuffer<Element>::renderedRows(const ci::Image& image, const IntegralRect& rect, PixelRows& out) const {
    shapeRows(rect, out);
    sharedSurfaceRenderContext().render(image, rect.cgRect(),
                                        ci::RenderDestination::memory(out.bytes.data(), rect.size.width,
                                                                      rect.size.height, out.bytesPerRow,
                                                                      m_surface->format()));
}

template <Pixel Element>
std::optional<cg::Rect> SurfacePixelBuffer<Element>::visibleExtentAfter(const PixelRows& rows) const {
    return visibleExtentAfter(rows.rect,
                              {reinterpret_cast<const Element*>(rows.bytes.data()), rows.rect.size.width,
                               rows.rect.size.height, static_cast<std::int64_t>(rows.bytesPerRow / sizeof(Element))});
}

template <Pixel Element>
std::optional<cg::Rect> SurfacePixelBuffer<Element>::visibleExtentAfter(const IntegralRect& rect,
                                                                        const detail::RasterView<Element>& own) const {
    const auto& cached = m_visibleExtent->value();
    if (!cached) {
        return std::nullopt;
    }
    const cg::Rect r = rect.cgRect();
    cg::Rect inRows = detail::visibleExtentOf(own);
    inRows = inRows.isEmpty() ? cg::Rect::null() : inRows.offsetBy(r.minX(), r.minY());
    const cg::Rect& v = *cached;
    if (v.isEmpty()) {
        // Nothing was visible outside the rows either.
        return inRows.isNull() ? v : inRows;
    }
    // A side of the old extent stays decided by the pixels outside the rows when the rows
    // stop short of it, or by the rows when their own visible pixels reach it.
    const bool left = r.minX() > v.minX() || (!inRows.isNull() && inRows.minX() <= v.minX());
    const bool right = r.maxX() < v.maxX() || (!inRows.isNull() && inRows.maxX() >= v.maxX());
    const bool bottom = r.minY() > v.minY() || (!inRows.isNull() && inRows.minY() <= v.minY());
    const bool top = r.maxY() < v.maxY() || (!inRows.isNull() && inRows.maxY() >= v.maxY());
    const bool outside = r.intersection(v).isEmpty();
    if (!outside && !(left && right && bottom && top)) {
        return std::nullopt;
    }
    return inRows.isNull() ? v : v.unionWith(inRows);
}

template <Pixel Element>
SurfacePixelBuffer<Element> SurfacePixelBuffer<Element>::toWrite(RowWrite write) const {
    SurfacePixelBuffer result = *this;
    if (write == RowWrite::onCopy) {
        result.makeSurface(m_size);
        ci::SurfaceLock from(*m_surface, ci::LockOptions::readOnly);
        ci::SurfaceLock to(*result.m_surface, ci::LockOptions::readWrite);
        // Every edit of a shared raster copies it whole (a 24-megapixel 16-bit page is 190 MB):
        // whole rows, their padding too, as the crop takes its rows. Both rasters have one size,
        // so one row length; the shorter would bound the copy.
        detail::copyRowsOnWorkers(view(), 0, 0, std::min(m_pixelsPerRow, result.m_pixelsPerRow), m_size.height,
                                  static_cast<Element*>(result.m_surface->baseAddress()), result.m_pixelsPerRow);
    }
    return result;
}

template <Pixel Element>
SurfacePixelBuffer<Element> SurfacePixelBuffer<Element>::replacingRows(const PixelRows& rows, RowWrite write) const {
    checkRows(rows.rect);
    if (rows.bytesPerPixel != sizeof(Element) ||
        rows.bytesPerRow < static_cast<std::size_t>(rows.rect.size.width) * sizeof(Element) ||
        rows.bytes.size() < rows.bytesPerRow * static_cast<std::size_t>(rows.rect.size.height)) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    const std::optional<cg::Rect> visible = visibleExtentAfter(rows);
    SurfacePixelBuffer result = toWrite(write);
    const std::int64_t top = m_size.height - rows.rect.origin.y - rows.rect.size.height;
    changingInPlace<Element>(*result.m_surface, rows.rect.origin.x, top, rows.rect.size.width, rows.rect.size.height,
                             [&](Element* base) {
                                 for (std::int64_t y = 0; y < rows.rect.size.height; ++y) {
                                     std::memcpy(base + (top + y) * result.m_pixelsPerRow + rows.rect.origin.x,
                                                 rows.bytes.data() + static_cast<std::size_t>(y) * rows.bytesPerRow,
                                                 static_cast<std::size_t>(rows.rect.size.width) * sizeof(Element));
                                 }
                             });
    result.m_visibleExtent->setValue(visible);
    return result;
}

template <Pixel Element>
SurfacePixelBuffer<Element>
SurfacePixelBuffer<Element>::editingRows(const IntegralRect& rect, const RowEdit& edit, RowWrite write,
                                         std::optional<ChangedPixels>& previous, const RowSpans& spans) const {
    checkRows(rect);
    previous.reset();
    const std::int64_t w = rect.size.width, h = rect.size.height;
    const std::int64_t top = m_size.height - rect.origin.y - h;
    // One pass: each row's old pixels are kept in a row of the worker's own, the row is edited
    // where it stands and compared with them, and only the runs that changed are kept. A copy
    // of the whole rectangle for undo wrote as much fresh memory as the rectangle holds (a
    // global fill's box is most of the page). With spans, only their columns are kept and
    // compared.
    std::vector<RowBytes> runs(static_cast<std::size_t>(h));
    struct Bounds {
        std::int64_t minX, maxX, first, last;
    };
    const Bounds none{w, -1, h, -1};
    tbb::enumerable_thread_specific<Bounds> found(none);
    tbb::enumerable_thread_specific<std::vector<Element>> keptRows;
    tbb::enumerable_thread_specific<std::vector<ChangedRun>> rowRuns;
    tbb::enumerable_thread_specific<std::vector<ColumnSpan>> rowSpans;
    SurfacePixelBuffer result = toWrite(write);
    std::optional<cg::Rect> visible;
    std::optional<IntegralRect> changed;
    Bounds b = none;
    changingInPlace<Element>(*result.m_surface, rect.origin.x, top, w, h, [&](Element* base) {
        detail::inRowBands(h, 16, [&](std::int64_t first, std::int64_t end) {
            Bounds& f = found.local();
            std::vector<Element>& kept = keptRows.local();
            std::vector<ChangedRun>& changes = rowRuns.local();
            std::vector<ColumnSpan>& parts = rowSpans.local();
            kept.resize(static_cast<std::size_t>(w));
            for (std::int64_t y = first; y < end; ++y) {
                Element* row = base + (top + y) * result.m_pixelsPerRow + rect.origin.x;
                parts.clear();
                bool ordered = true;
                if (spans) {
                    spans(y, parts);
                    if (parts.empty()) {
                        continue;
                    }
                    for (std::size_t i = 0; i < parts.size() && ordered; ++i) {
                        ordered = parts[i].from >= (i == 0 ? 0 : parts[i - 1].to) && parts[i].to > parts[i].from &&
                                  parts[i].to <= w;
                    }
                }
                if (!spans || !ordered) {
                    // Spans that do not describe the row stand for all of it: a wrong hint costs
                    // time, never an undo that misses a change.
                    parts.assign(1, {0, w});
                }
                for (const ColumnSpan& part : parts) {
                    std::memcpy(kept.data() + part.from, row + part.from,
                                static_cast<std::size_t>(part.to - part.from) * sizeof(Element));
                }
                edit(y, reinterpret_cast<std::byte*>(row));
                const Element* old = kept.data();
                changes.clear();
                for (const ColumnSpan& part : parts) {
                    // Both kinds of stretch a block at a time, then pixel by pixel: a fill's
                    // changed runs are often thousands of pixels long.
                    constexpr std::int64_t block = 16;
                    for (std::int64_t x = part.from; x < part.to;) {
                        while (x + block <= part.to && sameBytes<block * sizeof(Element)>(row + x, old + x)) {
                            x += block;
                        }
                        while (x < part.to && samePixel(row + x, old + x)) {
                            ++x;
                        }
                        if (x == part.to) {
                            break;
                        }
                        const std::int64_t start = x;
                        while (x + block <= part.to && noSamePixel<block>(row + x, old + x)) {
                            x += block;
                        }
                        while (x < part.to && !samePixel(row + x, old + x)) {
                            ++x;
                        }
                        changes.push_back({start, x - start, nullptr, false});
                    }
                }
                if (changes.empty()) {
                    continue;
                }
                // The plain form reads the old values between the spans too: the edit left those
                // pixels as they were.
                keepChangedRuns<Element>(runs[static_cast<std::size_t>(y)], rect.origin.x, old, changes,
                                         [&](std::int64_t from, std::int64_t to) {
                                             std::int64_t at = from;
                                             for (const ColumnSpan& part : parts) {
                                                 if (part.from > at && at < to) {
                                                     const std::int64_t gap = std::min(part.from, to) - at;
                                                     std::memcpy(kept.data() + at, row + at,
                                                                 static_cast<std::size_t>(gap) * sizeof(Element));
                                                 }
                                                 at = std::max(at, part.to);
                                             }
                                             if (at < to) {
                                                 std::memcpy(kept.data() + at, row + at,
                                                             static_cast<std::size_t>(to - at) * sizeof(Element));
                                             }
                                         });
                const std::int64_t rowFirst = changes.front().x, rowEnd = changes.back().x + changes.back().pixels;
                f.minX = std::min(f.minX, rowFirst);
                f.maxX = std::max(f.maxX, rowEnd - 1);
                f.first = std::min(f.first, y);
                f.last = std::max(f.last, y);
            }
        });
        b = found.combine([](const Bounds& p, const Bounds& q) {
            return Bounds{std::min(p.minX, q.minX), std::max(p.maxX, q.maxX), std::min(p.first, q.first),
                          std::max(p.last, q.last)};
        });
        if (b.last >= 0) {
            changed = IntegralRect(rect.origin.x + b.minX, rect.origin.y + (h - 1 - b.last), b.maxX - b.minX + 1,
                                   b.last - b.first + 1);
            visible = visibleExtentAfter(*changed, {base + (top + b.first) * result.m_pixelsPerRow + changed->origin.x,
                                                    changed->size.width, changed->size.height, result.m_pixelsPerRow});
        }
    });
    if (!changed) {
        // Every row is as it was (a copy made for the edit is dropped).
        return *this;
    }
    result.m_visibleExtent->setValue(visible);
    ChangedPixels kept{*changed, sizeof(Element), {}};
    kept.rows.assign(std::make_move_iterator(runs.begin() + b.first),
                     std::make_move_iterator(runs.begin() + b.last + 1));
    previous = std::move(kept);
    return result;
}

template <Pixel Element>
SurfacePixelBuffer<Element> SurfacePixelBuffer<Element>::replacingPixels(const ChangedPixels& pixels, RowWrite write,
                                                                         ChangedPixels& replaced) const {
    const IntegralRect& r = pixels.rect;
    checkRows(r);
    const std::int64_t w = r.size.width, h = r.size.height;
    if (pixels.bytesPerPixel != sizeof(Element) || pixels.rows.size() != static_cast<std::size_t>(h)) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    // Every run is checked before anything is written: a bad one changes nothing.
    for (const RowBytes& row : pixels.rows) {
        if (!forEachChangedRun(row, sizeof(Element), r.origin.x, r.origin.x + w,
                               [](const ChangedPixels::RunHeader&, const std::byte*) {})) {
            throw ImageCoreError(ImageCoreErrorCode::parameterError);
        }
    }
    const std::int64_t top = m_size.height - r.origin.y - h;
    replaced = ChangedPixels{r, sizeof(Element), std::vector<RowBytes>(static_cast<std::size_t>(h))};
    SurfacePixelBuffer result = toWrite(write);
    std::optional<cg::Rect> visible;
    tbb::enumerable_thread_specific<std::vector<ChangedRun>> rowRuns;
    changingInPlace<Element>(*result.m_surface, r.origin.x, top, w, h, [&](Element* base) {
        detail::inRowBands(h, 16, [&](std::int64_t first, std::int64_t end) {
            std::vector<ChangedRun>& runs = rowRuns.local();
            for (std::int64_t y = first; y < end; ++y) {
                Element* row = base + (top + y) * result.m_pixelsPerRow;
                runs.clear();
                (void)forEachChangedRun(
                    pixels.rows[static_cast<std::size_t>(y)], sizeof(Element), r.origin.x, r.origin.x + w,
                    [&](const ChangedPixels::RunHeader& run, const std::byte* values) {
                        runs.push_back({std::int64_t{run.x}, std::int64_t{run.pixels()}, values, run.repeated()});
                    });
                // What the runs replace is kept before any of them is written.
                keepChangedRuns<Element>(replaced.rows[static_cast<std::size_t>(y)], 0, row, runs,
                                         [](std::int64_t, std::int64_t) {});
                for (const ChangedRun& run : runs) {
                    Element* at = row + run.x;
                    if (run.repeated) {
                        Element value;
                        std::memcpy(&value, run.values, sizeof value);
                        std::fill(at, at + run.pixels, value);
                    } else {
                        std::memcpy(at, run.values, static_cast<std::size_t>(run.pixels) * sizeof(Element));
                    }
                }
            }
        });
        visible = visibleExtentAfter(r, {base + top * result.m_pixelsPerRow + r.origin.x, w, h, result.m_pixelsPerRow});
    });
    result.m_visibleExtent->setValue(visible);
    return result;
}

template <Pixel Element>
SurfacePixelBuffer<Element> SurfacePixelBuffer<Element>::mirroredVertically(RowWrite write) const {
    SurfacePixelBuffer result = *this;
    const auto rowBytes = static_cast<std::size_t>(m_size.width) * sizeof(Element);
    const auto row = [](const ci::Surface& s, std::int64_t y) {
        return static_cast<std::byte*>(s.baseAddress()) + static_cast<std::size_t>(y) * s.bytesPerRow();
    };
    // Bands of rows in parallel: an open turns every layer over, and the first touch of a new
    // surface's pages costs more than the copy.
    const auto inBands = [&](std::int64_t rowCount, const auto& body) {
        detail::inRowBands(rowCount, 64, [&](std::int64_t first, std::int64_t end) {
            for (std::int64_t y = first; y < end; ++y) {
                body(y);
            }
        });
    };
    if (write == RowWrite::onCopy) {
        result.makeSurface(m_size);
        ci::SurfaceLock from(*m_surface, ci::LockOptions::readOnly);
        ci::SurfaceLock to(*result.m_surface, ci::LockOptions::readWrite);
        inBands(m_size.height, [&](std::int64_t y) {
            std::memcpy(row(*result.m_surface, y), row(*m_surface, m_size.height - 1 - y), rowBytes);
        });
    } else {
        changingInPlace<std::byte>(*m_surface, 0, 0, m_size.width, m_size.height, [&](std::byte*) {
            inBands(m_size.height / 2, [&](std::int64_t y) {
                auto* a = static_cast<std::byte*>(row(*m_surface, y));
                auto* b = static_cast<std::byte*>(row(*m_surface, m_size.height - 1 - y));
                std::swap_ranges(a, a + rowBytes, b);
            });
        });
    }
    std::optional<cg::Rect> visible;
    if (const auto& cached = m_visibleExtent->value()) {
        visible = cached->isEmpty() ? *cached
                                    : cg::Rect(cached->minX(), static_cast<double>(m_size.height) - cached->maxY(),
                                               cached->width(), cached->height());
    }
    result.m_visibleExtent->setValue(visible);
    return result;
}

template class SurfacePixelBuffer<PixelARGB8>;
template class SurfacePixelBuffer<PixelRGBA16>;
template class SurfacePixelBuffer<PixelRGBA32>;
template class SurfacePixelBuffer<PixelGray8>;
template class SurfacePixelBuffer<PixelGray16>;
template class SurfacePixelBuffer<PixelGray32>;

} // namespace qic
