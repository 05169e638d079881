#include "QuorvinImageCore/FloodFill/FloodFillProcessorKernel.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Fatal.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/FloodFill.hpp"
#include "Platform/ci/Format.hpp"
#include "Platform/ci/LevelRows.hpp"
#include "Platform/ci/Surface.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/CoreFilters/ProcessorKernelArguments.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/DistanceMaps/ImageProcessingKernelCache.hpp"
#include "QuorvinImageCore/DistanceMaps/InPlaceProcessing.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/FloodFill/ColorDistance_p.hpp"
#include "QuorvinImageCore/FloodFill/RegionFill.hpp"
#include "QuorvinImageCore/FloodFill/ScanlineFill.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>

namespace qic {

namespace {

using Cache = ImageProcessingKernelCache<bool>;

[[noreturn]] void fail(ImageCoreErrorCode code) { throw ImageCoreError(code); }

template <typename T>
const T* argument(const ci::Parameters& arguments, std::string_view key) {
    const auto it = arguments.find(key);
    return it == arguments.end() ? nullptr : std::any_cast<T>(&it->second);
}

ci::Image colorMatrix(const ci::Image& image, const ci::Vector& r, const ci::Vector& g, const ci::Vector& b,
                      const ci::Vector& a, const ci::Vector& bias) {
    return image.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), r},
                                                  {std::string(ci::kInputGVectorKey), g},
                                                  {std::string(ci::kInputBVectorKey), b},
                                                  {std::string(ci::kInputAVectorKey), a},
                                                  {std::string(ci::kInputBiasVectorKey), bias}});
}

void floodProcess(std::span<const ci::ProcessorInput> inputs, const ci::Parameters& arguments,
                  const ci::ProcessorOutput& output) {
    const auto* location = argument<IntegralPoint>(arguments, "location");
    const auto* cache = argument<std::shared_ptr<Cache>>(arguments, kProcessingCacheArgument);
    if (inputs.empty() || location == nullptr || cache == nullptr || !*cache) {
        fail(ImageCoreErrorCode::parameterError);
    }
    const ci::ProcessorInput& input = inputs[0];
    detail::processOncePerSurfaceState(**cache, input, [&](ci::Surface& surface) {
        if (!ci::floodFill32(surface.baseAddress(), surface.width(), surface.height(), surface.bytesPerRow(),
                             location->x, location->y, {0, 0, 255, 255})) {
            fail(ImageCoreErrorCode::unknownError);
        }
    });
    ci::Surface& surface = *input.surface;
    ci::SurfaceLock lock(surface, ci::LockOptions::readOnly);
    constexpr std::uint8_t clear[4] = {0, 0, 0, 0};
    detail::copyRegion({static_cast<const std::byte*>(surface.baseAddress()), surface.bytesPerRow(), surface.width(),
                        surface.height(), input.region},
                       output, clear);
}

// A thread keeps a fill's plane from click to click only up to this size: a huge page's plane
// would otherwise stay in memory after its document closed.
constexpr std::size_t kLargestKeptPlane = std::size_t{64} << 20;

// The calling thread's kept Plane (one of each type), lent to one fill at a time for its
// lifetime: none (get() is null, and the fill makes a plane of its own) for a fill of more
// than kLargestKeptPlane bytes, or one started while another on this thread has it (a task
// taken up while that one waits on the workers).
template <typename Plane>
class ThreadKeptPlane {
public:
    explicit ThreadKeptPlane(std::uint64_t bytes) {
        Slot& slot = threadSlot();
        if (!slot.inUse && bytes <= kLargestKeptPlane) {
            slot.inUse = true;
            m_plane = &slot.plane;
        }
    }
    ~ThreadKeptPlane() {
        if (m_plane) {
            threadSlot().inUse = false;
        }
    }
    ThreadKeptPlane(const ThreadKeptPlane&) = delete;
    ThreadKeptPlane& operator=(const ThreadKeptPlane&) = delete;

    [[nodiscard]] Plane* get() const { return m_plane; }

private:
    struct Slot {
        Plane plane;
        bool inUse = false;
    };
    static Slot& threadSlot() {
        thread_local Slot slot;
        return slot;
    }
    Plane* m_plane = nullptr;
};

// The colour test of a fill, rendered a tile at a time where the fill first reaches, and
// the span fill over it: 4-connected pixels whose rendered BGRA8 value equals the seed's
// (the exact-value test of the whole-extent kernel above, on the same rendered values).
// Each pixel of the plane is unknown until its tile is rendered, then outside (0), inside
// (1) or filled (2). The plane is left uninitialised so that untouched tiles cost no memory
// traffic, and is the calling thread's, kept from fill to fill: a fresh page-sized block
// was faulted in on every click.
//
// Tiles are rendered one at a time, each on its own, so their values never depend on which
// others were rendered. After the seed's tile, each tile the fill reaches unrendered brings
// its unrendered neighbours in an aligned block along, rendered at once on the workers; the
// block grows with every such miss (1, 2 × 2, then 4 × 4 tiles), so a small fill renders
// little beyond its tiles and a large one keeps every core busy.
class LazyTileFill {
public:
    static constexpr std::int64_t tileSide = 256;

    LazyTileFill(ci::Image image, const cg::Rect& extent)
        : m_image(std::move(image)), m_extent(extent), m_width(static_cast<std::int64_t>(extent.width())),
          m_height(static_cast<std::int64_t>(extent.height())), m_tilesAcross((m_width + tileSide - 1) / tileSide),
          m_tilesDown((m_height + tileSide - 1) / tileSide), m_kept(static_cast<std::uint64_t>(m_width * m_height)),
          m_plane(plane(static_cast<std::size_t>(m_width * m_height))),
          m_rendered(static_cast<std::size_t>(m_tilesAcross * m_tilesDown), 0) {}
    LazyTileFill(const LazyTileFill&) = delete;
    LazyTileFill& operator=(const LazyTileFill&) = delete;

    // The bounding box of the filled pixels in image coordinates; the seed is a column and a
    // memory row inside the extent.
    cg::Rect run(std::int64_t seedX, std::int64_t seedRow) {
        m_seedX = seedX;
        m_seedRow = seedRow;
        ensureTile(seedX, seedRow);
        m_left = m_right = seedX;
        m_top = m_bottom = seedRow;
        // The seed always joins: the whole-extent fill starts from its value too.
        fillRow(seedX, seedRow);
        return cg::Rect(m_extent.minX() + double(m_left), m_extent.maxY() - double(m_bottom + 1),
                        double(m_right - m_left + 1), double(m_bottom - m_top + 1));
    }

    // 255 for the filled pixels of memory row `row`, columns left … left + count − 1, else 0.
    void copyFilledRow(std::int64_t row, std::int64_t left, std::int64_t count, std::uint8_t* out) const {
        const std::uint8_t* p = m_plane + row * m_width;
        const std::int64_t end = left + count;
        for (std::int64_t x = left; x < end;) {
            const std::int64_t tileEnd = std::min(end, (x / tileSide + 1) * tileSide);
            if (isRendered(x, row)) {
                for (std::int64_t i = x; i < tileEnd; ++i) {
                    out[i - left] = p[i] == kFilled ? 255 : 0;
                }
            } else {
                // Pixels of tiles never rendered were never reached.
                std::memset(out + (x - left), 0, static_cast<std::size_t>(tileEnd - x));
            }
            x = tileEnd;
        }
    }

private:
    static constexpr std::uint8_t kOutside = 0, kInside = 1, kFilled = 2;
    static constexpr std::int64_t kLargestBlock = 4;

    // The thread's kept plane of at least `size` bytes, or else one of the fill's own; contents
    // undefined.
    struct TilePlane {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
    };
    std::uint8_t* plane(std::size_t size) {
        TilePlane* kept = m_kept.get();
        if (!kept) {
            m_ownPlane.reset(new std::uint8_t[size]);
            return m_ownPlane.get();
        }
        if (kept->size < size) {
            kept->bytes.reset();
            kept->bytes.reset(new std::uint8_t[size]);
            kept->size = size;
        }
        return kept->bytes.get();
    }

    [[nodiscard]] bool isRendered(std::int64_t x, std::int64_t row) const {
        return m_rendered[static_cast<std::size_t>((row / tileSide) * m_tilesAcross + x / tileSide)] != 0;
    }

    void ensureTile(std::int64_t x, std::int64_t row) {
        const std::int64_t tx = x / tileSide, ty = row / tileSide;
        if (m_rendered[static_cast<std::size_t>(ty * m_tilesAcross + tx)] != 0) {
            return;
        }
        if (!m_seedKnown) {
            // The first tile rendered holds the seed; every other tile is sorted by its value.
            std::vector<std::uint32_t> tile(static_cast<std::size_t>(tileSide * tileSide));
            renderTile(tx, ty, tile.data());
            return;
        }
        const std::int64_t side = m_blockSide;
        m_blockSide = std::min(kLargestBlock, m_blockSide * 2);
        const std::int64_t bx = tx / side * side, by = ty / side * side;
        std::vector<std::int64_t> missing;
        for (std::int64_t j = by; j < std::min(by + side, m_tilesDown); ++j) {
            for (std::int64_t i = bx; i < std::min(bx + side, m_tilesAcross); ++i) {
                if (m_rendered[static_cast<std::size_t>(j * m_tilesAcross + i)] == 0) {
                    missing.push_back(j * m_tilesAcross + i);
                }
            }
        }
        std::exception_ptr failure;
        std::mutex failureMutex;
        tbb::parallel_for(std::size_t{0}, missing.size(), [&](std::size_t k) {
            thread_local std::vector<std::uint32_t> tile;
            tile.resize(static_cast<std::size_t>(tileSide * tileSide));
            try {
                renderTile(missing[k] % m_tilesAcross, missing[k] / m_tilesAcross, tile.data());
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                failure = std::current_exception();
            }
        });
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    // Renders tile (tx, ty) through `scratch` into the plane; the first tile sets the seed value.
    void renderTile(std::int64_t tx, std::int64_t ty, std::uint32_t* scratch) {
        const std::int64_t x0 = tx * tileSide, row0 = ty * tileSide;
        const std::int64_t w = std::min(tileSide, m_width - x0), h = std::min(tileSide, m_height - row0);
        const cg::Rect rect(m_extent.minX() + double(x0), m_extent.maxY() - double(row0 + h), double(w), double(h));
        m_context.render(
            m_image, rect,
            ci::RenderDestination::memory(scratch, w, h, static_cast<std::size_t>(tileSide) * 4, ci::Format::BGRA8));
        if (!m_seedKnown) {
            m_seedKnown = true;
            m_seedValue = scratch[static_cast<std::size_t>((m_seedRow - row0) * tileSide + (m_seedX - x0))];
        }
        for (std::int64_t i = 0; i < h; ++i) {
            std::uint8_t* out = m_plane + (row0 + i) * m_width + x0;
            const std::uint32_t* in = scratch + i * tileSide;
            for (std::int64_t j = 0; j < w; ++j) {
                out[j] = in[j] == m_seedValue ? kInside : kOutside;
            }
        }
        m_rendered[static_cast<std::size_t>(ty * m_tilesAcross + tx)] = 1;
    }

    bool join(std::int64_t x, std::int64_t row) {
        ensureTile(x, row);
        std::uint8_t& p = m_plane[row * m_width + x];
        if (p != kInside) {
            return false;
        }
        p = kFilled;
        return true;
    }

    // The span fill over the plane, from the seed's run.
    void fillRow(std::int64_t x0, std::int64_t row0) {
        scanlineWalk(
            x0, row0, ScanlineBounds{0, 0, m_width, m_height},
            [this](std::int64_t x, std::int64_t row) { return join(x, row); },
            [this](std::int64_t left, std::int64_t right, std::int64_t row) { note(left, right, row); });
    }

    void note(std::int64_t left, std::int64_t right, std::int64_t row) {
        m_left = std::min(m_left, left);
        m_right = std::max(m_right, right);
        m_top = std::min(m_top, row);
        m_bottom = std::max(m_bottom, row);
    }

    ci::Image m_image;
    cg::Rect m_extent;
    std::int64_t m_width, m_height, m_tilesAcross, m_tilesDown;
    ThreadKeptPlane<TilePlane> m_kept;
    std::unique_ptr<std::uint8_t[]> m_ownPlane;
    std::uint8_t* m_plane;
    // One byte a tile (not a bit), so that workers may mark tiles side by side.
    std::vector<std::uint8_t> m_rendered;
    const ci::Context m_context{{.cacheIntermediates = false, .maximumThreads = 1}};
    bool m_seedKnown = false;
    std::int64_t m_blockSide = 1;
    std::int64_t m_seedX = 0, m_seedRow = 0;
    std::uint32_t m_seedValue = 0;
    std::int64_t m_left = 0, m_right = 0, m_top = 0, m_bottom = 0;
};

// The rendered route's colour test made on levels (8- or 16-bit components C). It keeps a
// pixel where 1 − d ≥ the level (in float), d the largest difference of its components
// (level / max) from the seed colour as the distance kernel holds it. 1 − d never grows with
// d, so a pixel passes exactly when each component passes on its own, and the levels of one
// component that pass are a single run (|v / max − c| falls and then grows with v): the test
// is a box of levels, one run per component, in the levels' memory order.
template <typename C>
struct LevelBox {
    std::array<C, 4> low{}, span{}; // a level v passes where v − low ≤ span (wrapping)
    [[nodiscard]] bool holds(const C* p) const {
        // One branch for the four tests, not four: on a noisy page each is a coin toss.
        const auto within = [&](int k) { return int(C(p[k] - low[k]) <= span[k]); };
        return (within(0) & within(1) & within(2) & within(3)) != 0;
    }
};

// Memory positions of red, green, blue and alpha in an order of levels the test reads; none
// for any other format.
std::optional<std::array<std::size_t, 4>> componentPositions(ci::Format order) {
    switch (order) {
    case ci::Format::RGBA8:
    case ci::Format::RGBA16:
    case ci::Format::BGRA8:
    case ci::Format::ARGB8:
        return ci::levelPositions(order);
    default:
        return std::nullopt;
    }
}

// The box of the test against the sampled seed colour at threshold level 1 − t; none when a
// component's passing levels are not one run (never so for finite colours: then the rendered
// route is taken). A component with no passing level gives a test no pixel passes.
template <typename C>
std::optional<LevelBox<C>> levelBox(const PixelRGBA32& seed, double t, ci::Format order, bool& nonePass) {
    const auto positions = componentPositions(order);
    if (!positions) {
        return std::nullopt;
    }
    // The colour as the distance kernel is handed it (floodFillSimilarity's straight colour)
    // and holds it (premultiplied again in double, then single precision).
    const std::array<float, 4> colour = ci::premultipliedFloats(
        ci::straightened({seed.redComponent, seed.greenComponent, seed.blueComponent, seed.alphaComponent}));
    const auto level = static_cast<float>(1 - t);
    // Every level as the graph widens it.
    constexpr int count = int(std::numeric_limits<C>::max()) + 1;
    std::vector<C> probe(4 * count);
    for (int v = 0; v < count; ++v) {
        std::fill_n(probe.begin() + 4 * v, 4, static_cast<C>(v));
    }
    std::vector<float> units(4 * count);
    ci::loadRow(sizeof(C) == 1 ? ci::Format::RGBA8 : ci::Format::RGBA16, probe.data(), units.data(), count);
    LevelBox<C> box;
    nonePass = false;
    for (int k = 0; k < 4; ++k) {
        int first = -1, last = -1;
        for (int v = 0; v < count; ++v) {
            const float d = std::max(0.0f, std::fabs(units[static_cast<std::size_t>(4 * v)] - colour[k]));
            if (!(1.0f - d >= level)) {
                continue;
            }
            if (last >= 0 && last != v - 1) {
                return std::nullopt;
            }
            first = first < 0 ? v : first;
            last = v;
        }
        if (first < 0) {
            nonePass = true;
            continue;
        }
        const std::size_t at = (*positions)[static_cast<std::size_t>(k)];
        box.low[at] = static_cast<C>(first);
        box.span[at] = static_cast<C>(last - first);
    }
    return box;
}

// Each pixel's test, one byte a pixel, for memory row r of the extent: kJoins where the test
// says of it what it says of the seed (the rendered route compares rendered values with the
// seed's), kUnknown where the levels stand for the image only where opaque and the pixel is
// not, else 0; pixels already filled (kFilledLevel) stay so.
constexpr std::uint8_t kJoins = 1, kUnknown = 2, kFilledLevel = 255;

template <typename C>
void classifyRow(const ci::LevelRows& rows, const LevelBox<C>& box, bool allPass, bool seedPasses, std::size_t alphaAt,
                 std::uint8_t* plane, std::int64_t planeStride, std::int64_t r) {
    constexpr C opaque = std::numeric_limits<C>::max();
    const std::int64_t width = rows.width, height = rows.height;
    // Four 8-bit pixels a vector: each component's test in a lane, a pixel's four lanes one word.
    typedef std::uint8_t Bytes __attribute__((vector_size(16)));
    typedef std::uint32_t Words __attribute__((vector_size(16)));
    typedef std::uint8_t Four __attribute__((vector_size(4)));
    Bytes low{}, span{}, opaqueLow{}, opaqueSpan{};
    for (int i = 0; i < 16; ++i) {
        const auto k = static_cast<std::size_t>(i % 4);
        low[i] = allPass ? 0 : static_cast<std::uint8_t>(box.low[k]);
        span[i] = allPass ? 255 : static_cast<std::uint8_t>(box.span[k]);
        opaqueLow[i] = k == alphaAt ? 255 : 0;
        opaqueSpan[i] = k == alphaAt ? 0 : 255;
    }
    thread_local std::vector<std::uint8_t> t_row;
    t_row.resize(static_cast<std::size_t>(width));
    const auto row = [&](std::int64_t r, auto opaqueOnly) {
        const auto* p = reinterpret_cast<const C*>(rows.data + (height - 1 - r) * rows.stride);
        std::uint8_t* out = t_row.data();
        std::int64_t x = 0;
        if constexpr (sizeof(C) == 1) {
            for (; x + 4 <= width; x += 4, p += 16) {
                Bytes v;
                std::memcpy(&v, p, 16);
                const Words passes = reinterpret_cast<Words>(Bytes(v - low) <= span) == ~std::uint32_t{0};
                Words joins = seedPasses ? passes : ~passes;
                joins &= Words{} + kJoins;
                if constexpr (decltype(opaqueOnly)::value) {
                    const Words opaque =
                        reinterpret_cast<Words>(Bytes(v - opaqueLow) <= opaqueSpan) == ~std::uint32_t{0};
                    joins = (joins & opaque) | (~opaque & (Words{} + kUnknown));
                }
                const Four packed = __builtin_convertvector(joins, Four);
                std::memcpy(out + x, &packed, 4);
            }
        }
        for (; x < width; ++x, p += 4) {
            const bool joins = (allPass || box.holds(p)) == seedPasses;
            std::uint8_t v = joins ? kJoins : 0;
            if constexpr (decltype(opaqueOnly)::value) {
                v = p[alphaAt] == opaque ? v : kUnknown;
            }
            out[x] = v;
        }
    };
    if (rows.onlyWhereOpaque) {
        row(r, std::true_type{});
    } else {
        row(r, std::false_type{});
    }
    // Pixels filled before the row was classified stay filled.
    std::uint8_t* out = plane + r * planeStride;
    const std::uint8_t* made = t_row.data();
    for (std::int64_t x = 0; x < width; ++x) {
        out[x] = out[x] == kFilledLevel ? kFilledLevel : made[x];
    }
}

// Four pixels of levels in one vector.
typedef std::uint8_t ByteBlock __attribute__((vector_size(16)));
typedef std::uint16_t WordBlock __attribute__((vector_size(32)));
template <typename C>
using LevelBlock = std::conditional_t<sizeof(C) == 1, ByteBlock, WordBlock>;

// The plane of a fill on levels: the calling thread's, kept from fill to fill with a record of
// where the last fill left bytes that are not 0, so that the next one clears those alone (a
// small region's click then costs what it fills, not a page-sized clear or fresh block). A
// fill started while the thread's plane is taken (a task picked up while this one waits on
// the workers), or on a page of another size, gets a fresh plane. Every byte is 0 when handed
// out. Until the fill says what it wrote, the whole plane counts as written.
class LevelsPlane {
public:
    LevelsPlane(std::int64_t width, std::int64_t height)
        : m_lent(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height)) {
        Kept* const lent = m_lent.get();
        if (!lent) {
            m_surface = ci::Surface::make(width, height, ci::kPixelFormatL8);
            return;
        }
        Kept& kept = *lent;
        if (!kept.surface || kept.surface->width() != width || kept.surface->height() != height) {
            kept.surface.reset();
            kept.surface = ci::Surface::make(width, height, ci::kPixelFormatL8);
        } else {
            kept.clearWritten();
        }
        m_surface = kept.surface;
        kept.written = Written::everything();
    }
    LevelsPlane(const LevelsPlane&) = delete;
    LevelsPlane& operator=(const LevelsPlane&) = delete;

    [[nodiscard]] const std::shared_ptr<ci::Surface>& surface() const { return m_surface; }
    // What the fill left not 0: the box of columns left … right and rows top … bottom, and the
    // rows flagged in `wholeRows` across their width.
    void wrote(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
               std::vector<std::uint8_t> wholeRows) {
        if (Kept* const kept = m_lent.get()) {
            kept->written = Written{left, top, right, bottom, std::move(wholeRows), false};
        }
    }
    // The plane becomes the caller's: the thread keeps none until its next fill.
    [[nodiscard]] std::shared_ptr<ci::Surface> handOver() {
        if (Kept* const kept = m_lent.get()) {
            kept->surface.reset();
        }
        return m_surface;
    }

private:
    struct Written {
        std::int64_t left = 0, top = 0, right = -1, bottom = -1;
        std::vector<std::uint8_t> wholeRows;
        bool all = false;
        static Written everything() { return Written{0, 0, -1, -1, {}, true}; }
    };
    struct Kept {
        std::shared_ptr<ci::Surface> surface;
        Written written;
        void clearWritten() {
            const ci::SurfaceLock lock(*surface, ci::LockOptions::readWrite);
            auto* bytes = static_cast<std::uint8_t*>(surface->baseAddress());
            const auto stride = static_cast<std::size_t>(surface->bytesPerRow());
            const auto width = static_cast<std::size_t>(surface->width());
            const std::int64_t height = surface->height();
            const RegionFillPlane plane{bytes, static_cast<std::int64_t>(stride)};
            const auto w = static_cast<std::int64_t>(width);
            dispatch::retainParallelWorkers();
            if (written.all) {
                clearRegionRows(plane, w, height, ScanlineBounds{0, 0, w, height});
                return;
            }
            clearRegionRows(plane, w, height,
                            ScanlineBounds{written.left, written.top, written.right - written.left + 1,
                                           written.bottom - written.top + 1});
            for (std::size_t row = 0; row < written.wholeRows.size(); ++row) {
                if (written.wholeRows[row] != 0) {
                    std::memset(bytes + row * stride, 0, width);
                }
            }
        }
    };
    ThreadKeptPlane<Kept> m_lent;
    std::shared_ptr<ci::Surface> m_surface;
};

// The fill on levels of components C into `levels` (cleared; rows from the top, filled pixels
// kFilledLevel, told what it wrote) and the box of the filled pixels; none when the test is no
// box of levels or the fill reaches a pixel whose levels do not stand for the image.
//
// A row is tested on its levels (five bytes a pixel to read, runs four pixels at a time) until
// the fill has tested its pixels one by one kTestsBeforeClassifying times; then it is
// classified (classifyRow) and read there, one byte a pixel, runs sixteen at a time. A uniform
// region is filled straight from its levels; a noisy one, whose runs are short and whose loads
// wait on memory, from its compact plane.
struct LevelMarks {
    ScanlineBounds filled;
    // Per row: whether it was classified (holds other values than 0 and kFilledLevel).
    std::vector<std::uint8_t> classified;
};

template <typename C>
std::optional<LevelMarks> marksOnLevels(const ci::LevelRows& rows, const PixelRGBA32& seed, double t,
                                        std::int64_t seedX, std::int64_t seedRow, LevelsPlane& levels) {
    constexpr std::uint32_t kTestsBeforeClassifying = 256;
    constexpr C opaque = std::numeric_limits<C>::max();
    bool nonePass = false;
    const auto box = levelBox<C>(seed, t, rows.order, nonePass);
    if (!box) {
        levels.wrote(0, 0, -1, -1, {});
        return std::nullopt;
    }
    const std::int64_t width = rows.width, height = rows.height;
    const std::size_t alphaAt = (*componentPositions(rows.order))[3];
    const auto pixels = [&](std::int64_t row) {
        return reinterpret_cast<const C*>(rows.data + (height - 1 - row) * rows.stride);
    };
    const C* seedPixel = pixels(seedRow) + 4 * seedX;
    if (rows.onlyWhereOpaque && seedPixel[alphaAt] != opaque) {
        levels.wrote(0, 0, -1, -1, {});
        return std::nullopt;
    }
    // No pixel passing is every pixel alike: all of them join the seed.
    const bool allPass = nonePass;
    const bool seedPasses = allPass || box->holds(seedPixel);
    ci::Surface& planeSurface = *levels.surface();
    ci::SurfaceLock lock(planeSurface, ci::LockOptions::readWrite);
    auto* plane = static_cast<std::uint8_t*>(planeSurface.baseAddress());
    const auto stride = static_cast<std::int64_t>(planeSurface.bytesPerRow());
    // Per row: tests made one by one, or kClassified.
    constexpr std::uint32_t kClassified = ~std::uint32_t{0};
    std::vector<std::uint32_t> tests(static_cast<std::size_t>(height), 0);

    // Blocks of four taken straight from the levels where every pixel passes (and is opaque,
    // where only opaque levels count).
    LevelBox<C> blocks = *box;
    if (allPass) {
        blocks.low.fill(0);
        blocks.span.fill(opaque);
    }
    if (rows.onlyWhereOpaque) {
        blocks.low[alphaAt] = opaque;
        blocks.span[alphaAt] = 0;
    }
    using Block = LevelBlock<C>;
    Block low, span;
    for (int i = 0; i < 16; ++i) {
        low[i] = blocks.low[static_cast<std::size_t>(i % 4)];
        span[i] = blocks.span[static_cast<std::size_t>(i % 4)];
    }

    bool unknown = false;
    std::int64_t left = seedX, right = seedX, top = seedRow, bottom = seedRow;
    const auto note = [&](std::int64_t l, std::int64_t r, std::int64_t row) {
        left = std::min(left, l);
        right = std::max(right, r);
        top = std::min(top, row);
        bottom = std::max(bottom, row);
    };
    const auto run = [&](auto opaqueOnly) {
        const auto join = [&](std::int64_t x, std::int64_t row) {
            if (unknown) {
                return false; // the walk runs out: every join fails from here on
            }
            std::uint32_t& tested = tests[static_cast<std::size_t>(row)];
            std::uint8_t& m = plane[row * stride + x];
            if (tested != kClassified && ++tested > kTestsBeforeClassifying) {
                classifyRow(rows, *box, allPass, seedPasses, alphaAt, plane, stride, row);
                tested = kClassified;
            }
            if (tested == kClassified) {
                if (m != kJoins) {
                    unknown = m == kUnknown;
                    return false;
                }
                m = kFilledLevel;
                return true;
            }
            if (m != 0) {
                return false;
            }
            const C* p = pixels(row) + 4 * x;
            if constexpr (decltype(opaqueOnly)::value) {
                if (p[alphaAt] != opaque) {
                    unknown = true;
                    return false;
                }
            }
            if ((allPass || box->holds(p)) != seedPasses) {
                return false;
            }
            m = kFilledLevel;
            return true;
        };
        const auto extend = [&](std::int64_t x, std::int64_t row, std::int64_t end) {
            std::uint8_t* m = plane + row * stride;
            if (tests[static_cast<std::size_t>(row)] == kClassified) {
                for (; x + 16 <= end; x += 16) {
                    std::uint64_t words[2];
                    std::memcpy(words, m + x, 16);
                    constexpr std::uint64_t joining = 0x0101010101010101ull * kJoins;
                    if (words[0] != joining || words[1] != joining) {
                        break;
                    }
                    std::memset(m + x, kFilledLevel, 16);
                }
            } else if (seedPasses) {
                const C* p = pixels(row);
                for (; x + 4 <= end; x += 4) {
                    std::uint32_t marked = 0;
                    std::memcpy(&marked, m + x, 4);
                    Block v;
                    std::memcpy(&v, p + 4 * x, sizeof v);
                    const auto within = Block(v - low) <= span;
                    std::array<std::uint64_t, sizeof(Block) / 8> words{};
                    std::memcpy(words.data(), &within, sizeof words);
                    bool all = marked == 0;
                    for (const std::uint64_t word : words) {
                        all = all && word == ~std::uint64_t{0};
                    }
                    if (!all) {
                        break;
                    }
                    std::memset(m + x, kFilledLevel, 4);
                }
            }
            while (x < end && join(x, row)) {
                ++x;
            }
            return x;
        };
        scanlineWalk(seedX, seedRow, ScanlineBounds{0, 0, width, height}, join, note, extend);
    };
    if (rows.onlyWhereOpaque) {
        run(std::true_type{});
    } else {
        run(std::false_type{});
    }
    if (unknown) {
        return std::nullopt; // the plane counts as written everywhere: the walk stopped half-way
    }
    // Filled pixels lie in the box; a classified row holds its tests across.
    std::vector<std::uint8_t> classified(tests.size());
    std::transform(tests.begin(), tests.end(), classified.begin(),
                   [](std::uint32_t n) { return std::uint8_t(n == kClassified ? 1 : 0); });
    levels.wrote(left, top, right, bottom, classified);
    return LevelMarks{ScanlineBounds{left, top, right - left + 1, bottom - top + 1}, std::move(classified)};
}

// The levels route of floodFillLevels: none when the image's pixels are no levels where they
// lie or the test is no box of them.
std::optional<FloodFillLevels> levelsFill(const ci::Image& image, const cg::Rect& r, const PixelRGBA32& seed, double t,
                                          std::int64_t seedX, std::int64_t seedRow, const ci::Image& similarity) {
    const auto width = static_cast<std::int64_t>(r.width()), height = static_cast<std::int64_t>(r.height());
    // The fill alone runs under the image's read locks, on this thread; the rest, on the
    // workers, after them.
    std::optional<LevelMarks> made;
    std::optional<LevelsPlane> kept;
    const bool read = ci::readLevels(image, r, [&](const ci::LevelRows& rows) {
        kept.emplace(width, height);
        if (!kept->surface()) {
            fail(ImageCoreErrorCode::unknownError);
        }
        made = rows.order == ci::Format::RGBA16 ? marksOnLevels<std::uint16_t>(rows, seed, t, seedX, seedRow, *kept)
                                                : marksOnLevels<std::uint8_t>(rows, seed, t, seedX, seedRow, *kept);
    });
    if (!read || !made) {
        return std::nullopt;
    }
    const ScanlineBounds filled = made->filled;
    const cg::Rect bounds(r.minX() + double(filled.x), r.maxY() - double(filled.y + filled.height),
                          double(filled.width), double(filled.height));
    // The filled pixels' levels over the box, every other pixel 0: in place when the box is
    // the whole plane.
    const bool whole = filled.width == width && filled.height == height;
    const std::shared_ptr<ci::Surface> plane = whole ? kept->handOver() : kept->surface();
    auto levels = whole ? plane : ci::Surface::make(filled.width, filled.height, ci::kPixelFormatL8);
    if (!levels) {
        fail(ImageCoreErrorCode::unknownError);
    }
    const bool plain = std::ranges::none_of(made->classified, [](std::uint8_t c) { return c != 0; });
    if (!whole || !plain) {
        ci::SurfaceLock lock(*plane, ci::LockOptions::readWrite);
        std::optional<ci::SurfaceLock> to;
        if (!whole) {
            to.emplace(*levels, ci::LockOptions::readWrite);
        }
        const auto* source = static_cast<const std::uint8_t*>(plane->baseAddress());
        auto* target = static_cast<std::uint8_t*>(levels->baseAddress());
        tbb::parallel_for(std::int64_t{0}, filled.height, [&](std::int64_t row) {
            const std::uint8_t* from =
                source + static_cast<std::size_t>(filled.y + row) * plane->bytesPerRow() + filled.x;
            std::uint8_t* out = target + static_cast<std::size_t>(row) * levels->bytesPerRow();
            if (whole) {
                if (made->classified[static_cast<std::size_t>(row)] == 0) {
                    return; // 0 and kFilledLevel alone
                }
                // One pointer, so that the loop runs in vector lanes.
                for (std::int64_t x = 0; x < filled.width; ++x) {
                    out[x] = out[x] == kFilledLevel ? kFilledLevel : 0;
                }
                return;
            }
            for (std::int64_t x = 0; x < filled.width; ++x) {
                out[x] = from[x] == kFilledLevel ? kFilledLevel : 0;
            }
        });
    }
    return FloodFillLevels{std::move(levels), bounds, similarity};
}

// The first and last non-zero byte of a row of levels; none when all are 0. Eight at a time:
// a row that matches nowhere is read to its end.
std::optional<std::pair<std::int64_t, std::int64_t>> setSpan(const std::uint8_t* m, std::int64_t width) {
    std::int64_t first = 0;
    for (; first + 8 <= width; first += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, m + first, 8);
        if (word != 0) {
            break;
        }
    }
    while (first < width && m[first] == 0) {
        ++first;
    }
    if (first == width) {
        return std::nullopt;
    }
    std::int64_t last = width;
    for (; last - 8 > first; last -= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, m + last - 8, 8);
        if (word != 0) {
            break;
        }
    }
    while (m[last - 1] == 0) {
        --last;
    }
    return std::pair{first, last - 1};
}

// The box of the non-zero levels found so far in rows of a plane `width` × `height` (rows
// from the top): each row's first and last non-zero column noted, boxes of bands joined.
struct LevelsBox {
    std::int64_t left, right, top, bottom;
    [[nodiscard]] static LevelsBox none(std::int64_t width, std::int64_t height) { return {width, -1, height, -1}; }
    void note(std::int64_t row, const std::uint8_t* levels, std::int64_t width) {
        if (const auto set = setSpan(levels, width)) {
            left = std::min(left, set->first);
            right = std::max(right, set->second);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    }
    [[nodiscard]] LevelsBox joined(const LevelsBox& other) const {
        return {std::min(left, other.left), std::max(right, other.right), std::min(top, other.top),
                std::max(bottom, other.bottom)};
    }
    // In image coordinates of the plane's extent `r`; null when no level was non-zero.
    [[nodiscard]] cg::Rect rect(const cg::Rect& r) const {
        if (right < 0) {
            return cg::Rect::null();
        }
        return {r.minX() + double(left), r.maxY() - double(bottom + 1), double(right - left + 1),
                double(bottom - top + 1)};
    }
};

typedef std::uint8_t LevelBytes __attribute__((vector_size(16)));
typedef std::uint32_t LevelWords __attribute__((vector_size(16)));

// The even bytes of a, then those of b: two of these pack the tests of sixteen pixels (each
// a word of 0 or all ones) into sixteen bytes in a few vector operations, which a conversion
// of words to bytes is not (it is made lane by lane).
[[gnu::always_inline]] inline LevelBytes evenBytes(LevelBytes a, LevelBytes b) {
    return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}

// The 8-bit test of the pixels of a row from p, sixteen at a time while sixteen are left:
// kFilledLevel where a pixel's levels v pass (v − low ≤ span in each byte) and `keep` is set,
// 0 elsewhere, into out; their levels and-ed into `all`. Returns how many pixels it tested.
// The arguments are the function's own, so that nothing is reloaded for each vector.
std::int64_t matchBytesInLanes(const std::uint8_t* p, std::uint8_t* out, std::int64_t width, LevelBytes low,
                               LevelBytes span, LevelWords keep, LevelBytes& all) {
    std::int64_t x = 0;
    for (; x + 16 <= width; x += 16, p += 64) {
        LevelBytes passes[4];
        for (int k = 0; k < 4; ++k) {
            LevelBytes v;
            std::memcpy(&v, p + 16 * k, 16);
            all &= v;
            passes[k] = reinterpret_cast<LevelBytes>(
                (reinterpret_cast<LevelWords>(LevelBytes(v - low) <= span) == ~std::uint32_t{0}) & keep);
        }
        const LevelBytes packed = evenBytes(evenBytes(passes[0], passes[1]), evenBytes(passes[2], passes[3]));
        std::memcpy(out + x, &packed, 16);
    }
    return x;
}

// The global colour test on levels of components C (see matchingLevels), on the workers.
template <typename C>
std::optional<cg::Rect> matchOnLevels(const ci::LevelRows& rows, const cg::Rect& r, const PixelRGBA32& seed, double t,
                                      std::uint8_t* plane, std::size_t bytesPerRow) {
    bool nonePass = false;
    const auto box = levelBox<C>(seed, t, rows.order, nonePass);
    if (!box) {
        return std::nullopt;
    }
    constexpr C opaque = std::numeric_limits<C>::max();
    const std::int64_t width = rows.width, height = rows.height;
    const std::size_t alphaAt = (*componentPositions(rows.order))[3];
    LevelBytes low{}, span{};
    for (int i = 0; i < 16; ++i) {
        low[i] = static_cast<std::uint8_t>(box->low[static_cast<std::size_t>(i % 4)]);
        span[i] = static_cast<std::uint8_t>(box->span[static_cast<std::size_t>(i % 4)]);
    }
    // No pixel passes where a component has no passing level.
    const LevelWords keep = nonePass ? LevelWords{} : ~LevelWords{};
    struct Found {
        LevelsBox box;
        bool unknown;
    };
    const Found none{LevelsBox::none(width, height), false};
    dispatch::retainParallelWorkers();
    const Found found = tbb::parallel_reduce(
        tbb::blocked_range<std::int64_t>(0, height, 16), none,
        [&](const tbb::blocked_range<std::int64_t>& band, Found f) {
            for (std::int64_t row = band.begin(); row < band.end() && !f.unknown; ++row) {
                const auto* p = reinterpret_cast<const C*>(rows.data + (height - 1 - row) * rows.stride);
                std::uint8_t* out = plane + static_cast<std::size_t>(row) * bytesPerRow;
                // All the row's levels and-ed, component by component: alpha stays opaque only
                // where every pixel is (which counts where the levels stand only for those).
                C alphaAll = opaque;
                std::int64_t x = 0;
                if constexpr (sizeof(C) == 1) {
                    LevelBytes all = ~LevelBytes{};
                    x = matchBytesInLanes(p, out, width, low, span, keep, all);
                    p += 4 * x;
                    for (int k = 0; k < 4; ++k) {
                        alphaAll &= static_cast<C>(all[4 * k + static_cast<int>(alphaAt)]);
                    }
                }
                for (; x < width; ++x, p += 4) {
                    out[x] = !nonePass && box->holds(p) ? kFilledLevel : 0;
                    alphaAll &= p[alphaAt];
                }
                if (rows.onlyWhereOpaque && alphaAll != opaque) {
                    f.unknown = true;
                    break;
                }
                f.box.note(row, out, width);
            }
            return f;
        },
        [](const Found& a, const Found& b) {
            return Found{a.box.joined(b.box), a.unknown || b.unknown};
        });
    if (found.unknown) {
        return std::nullopt;
    }
    return found.box.rect(r);
}

} // namespace

const std::shared_ptr<const ci::ProcessorKernel>& floodFillProcessorKernel() {
    static const std::shared_ptr<const ci::ProcessorKernel> kernel = [] {
        ci::ProcessorKernel k;
        k.name = "FloodFillProcessorKernel";
        k.outputFormat = ci::Format::BGRA8;
        k.inputFormat = [](int) { return ci::Format::BGRA8; };
        k.outputIsOpaque = true;
        k.roi = [](int, const ci::Parameters& arguments, const cg::Rect&) { return detail::extentOf(arguments); };
        k.tileRegion = [](int, const ci::Parameters& arguments, const cg::Rect&) -> std::optional<cg::Rect> {
            return detail::extentOf(arguments);
        };
        k.process = floodProcess;
        return std::make_shared<const ci::ProcessorKernel>(std::move(k));
    }();
    return kernel;
}

ci::Image floodFillMask(const ci::Image& image, const cg::Rect& extent, const IntegralPoint& location, double tolerance,
                        FloodFillAntiAlias antiAliased) {
    return floodFillArea(image, extent, location, tolerance, antiAliased).mask;
}

FloodFillLevels floodFillLevels(const ci::Image& image, const cg::Rect& extent, const IntegralPoint& location,
                                double tolerance, FloodFillRoute route) {
    if (!(tolerance >= 0 && tolerance <= 1)) {
        fail(ImageCoreErrorCode::parameterError);
    }
    // A zero tolerance still keeps the seed's own colour (its similarity is exactly 1).
    const double t = tolerance == 0 ? std::numeric_limits<double>::min() : tolerance;
    const cg::Rect r = extent.integral();
    if (r.isEmpty() || r.isInfinite()) {
        fail(ImageCoreErrorCode::parameterError);
    }
    const auto lx = static_cast<double>(location.x), ly = static_cast<double>(location.y);
    if (!(lx >= r.minX() && lx < r.maxX() && ly >= r.minY() && ly < r.maxY())) {
        fail(ImageCoreErrorCode::parameterError);
    }
    const auto c = color(image, location);
    if (!c) {
        fail(ImageCoreErrorCode::internalInconsistency);
    }
    const ci::Image similarity =
        detail::floodFillSimilarity(image, {c->redComponent, c->greenComponent, c->blueComponent, c->alphaComponent});
    const auto height = static_cast<std::int64_t>(r.height());
    const std::int64_t seedX = location.x - static_cast<std::int64_t>(r.minX());
    const std::int64_t seedRow = height - 1 - (location.y - static_cast<std::int64_t>(r.minY()));
    if (route == FloodFillRoute::fastest) {
        if (auto levels = levelsFill(image, r, *c, t, seedX, seedRow, similarity)) {
            return std::move(*levels);
        }
    }
    const ci::Image matching = threshold(similarity, 1 - t);
    const ci::Image green = colorMatrix(matching, {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0});
    LazyTileFill fill(green, r);
    const cg::Rect box = fill.run(seedX, seedRow);
    // Rows of the box from its top, as the bitmap wants them.
    const auto boxWidth = static_cast<std::int64_t>(box.width()), boxHeight = static_cast<std::int64_t>(box.height());
    const auto left = static_cast<std::int64_t>(box.minX() - r.minX());
    const auto top = static_cast<std::int64_t>(r.maxY() - box.maxY());
    auto levels = ci::Surface::make(boxWidth, boxHeight, ci::kPixelFormatL8);
    if (!levels) {
        fail(ImageCoreErrorCode::unknownError);
    }
    {
        ci::SurfaceLock lock(*levels, ci::LockOptions::readWrite);
        auto* rows = static_cast<std::uint8_t*>(levels->baseAddress());
        tbb::parallel_for(std::int64_t{0}, boxHeight, [&](std::int64_t row) {
            fill.copyFilledRow(top + row, left, boxWidth, rows + static_cast<std::size_t>(row) * levels->bytesPerRow());
        });
    }
    return {std::move(levels), box, similarity};
}

std::optional<cg::Rect> matchingLevels(const ci::Image& image, const cg::Rect& extent, const PixelRGBA32& seed,
                                       double tolerance, std::uint8_t* plane, std::size_t bytesPerRow) {
    const cg::Rect r = extent.integral();
    if (r.isEmpty() || r.isInfinite() || bytesPerRow < static_cast<std::size_t>(r.width())) {
        fail(ImageCoreErrorCode::parameterError);
    }
    std::optional<cg::Rect> bounds;
    const bool read = ci::readLevels(image, r, [&](const ci::LevelRows& rows) {
        bounds = rows.order == ci::Format::RGBA16
                     ? matchOnLevels<std::uint16_t>(rows, r, seed, tolerance, plane, bytesPerRow)
                     : matchOnLevels<std::uint8_t>(rows, r, seed, tolerance, plane, bytesPerRow);
    });
    return read ? bounds : std::nullopt;
}

std::optional<cg::Rect> nonZeroLevelsBounds(const std::uint8_t* plane, std::size_t bytesPerRow,
                                            const cg::Rect& extent) {
    const auto width = static_cast<std::int64_t>(extent.width()), height = static_cast<std::int64_t>(extent.height());
    dispatch::retainParallelWorkers();
    const LevelsBox box = tbb::parallel_reduce(
        tbb::blocked_range<std::int64_t>(0, height, 64), LevelsBox::none(width, height),
        [&](const tbb::blocked_range<std::int64_t>& rows, LevelsBox found) {
            for (std::int64_t row = rows.begin(); row < rows.end(); ++row) {
                found.note(row, plane + static_cast<std::size_t>(row) * bytesPerRow, width);
            }
            return found;
        },
        [](const LevelsBox& a, const LevelsBox& b) { return a.joined(b); });
    const cg::Rect bounds = box.rect(extent);
    return bounds.isNull() ? std::nullopt : std::optional(bounds);
}

FloodFillArea floodFillArea(const FloodFillLevels& levels, const cg::Rect& extent, double tolerance,
                            FloodFillAntiAlias antiAliased) {
    ci::Surface& surface = *levels.levels;
    ci::SurfaceLock lock(surface, ci::LockOptions::readOnly);
    const auto bytes = std::span(static_cast<const std::byte*>(surface.baseAddress()), surface.allocationSize());
    const ci::Image filled =
        ci::Image::fromBitmap(bytes, surface.bytesPerRow(), surface.width(), surface.height(), ci::Format::L8)
            .samplingNearest()
            .offset(levels.bounds.minX(), levels.bounds.minY());
    const ci::Image mask = filled.compositedOver(ci::Image::black()).cropped(extent.integral());
    if (antiAliased == FloodFillAntiAlias::off) {
        return {mask, levels.bounds};
    }
    const double t = tolerance == 0 ? std::numeric_limits<double>::min() : tolerance;
    return {antiAliasEdges(mask, levels.similarity, t), levels.bounds};
}

FloodFillArea floodFillArea(const ci::Image& image, const cg::Rect& extent, const IntegralPoint& location,
                            double tolerance, FloodFillAntiAlias antiAliased) {
    return floodFillArea(floodFillLevels(image, extent, location, tolerance), extent, tolerance, antiAliased);
}

} // namespace qic
