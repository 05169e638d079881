#include "QuorvinImageKit/TextureSynthesis/TextureSynthesis.hpp"
#include "QuorvinImageKit/TextureSynthesis/TextureSynthesis_p.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/LargeBytes.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"
#include "QuorvinToolKit/Progress/ProgressIndicator.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <span>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace qik {

namespace {

constexpr std::uint32_t kNoPixelSource = std::numeric_limits<std::uint32_t>::max();
// Visits between progress reports, and between looks at the cancellation: a thousand visits of
// a large fill's thousands of random searches each are a fifth of a second.
constexpr std::int64_t kSynthesisProgressInterval = 1000;
constexpr std::int64_t kSynthesisCancelInterval = 50;
// A source raster of at least this many bytes is taken to be larger than the caches.
constexpr std::size_t kFarApartSourceBytes = std::size_t{32} << 20;

ImageKitError synthesisError(ImageKitErrorKind kind) { return ImageKitError::makeError(kind); }

std::atomic<bool> g_seeded{false};
std::atomic<std::uint64_t> g_seed{0};

std::uint64_t runSeed() { return g_seeded.load() ? g_seed.load() : std::uint64_t{std::random_device{}()}; }

// Runs its function when the scope ends, however it ends.
template <typename Function>
class ScopeExit {
public:
    explicit ScopeExit(Function function) : m_function(std::move(function)) {}
    ~ScopeExit() { m_function(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Function m_function;
};

// Division of raster indices by a fixed width as one multiply by its 64-bit reciprocal, exact
// for every 32-bit index: a search turns millions of indices into positions, and a divide
// instruction costs tens of cycles.
class IndexDivider {
public:
    explicit IndexDivider(std::uint32_t divisor)
        : m_divisor(divisor), m_reciprocal(divisor > 1 ? ~std::uint64_t{0} / divisor + 1 : 0) {}

    [[nodiscard]] std::uint32_t quotient(std::uint32_t index) const {
        if (m_reciprocal == 0) {
            return index;
        }
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(m_reciprocal) * index) >> 64);
    }
    // (index mod divisor, index / divisor): a pixel's column and row.
    [[nodiscard]] std::pair<std::int64_t, std::int64_t> position(std::uint32_t index) const {
        const std::uint32_t row = quotient(index);
        return {std::int64_t{index - row * m_divisor}, std::int64_t{row}};
    }

private:
    std::uint32_t m_divisor;
    std::uint64_t m_reciprocal;
};

std::atomic<unsigned> g_coresForTesting{0};

// The cores this process may run on.
unsigned usableCores() {
    if (const unsigned forced = g_coresForTesting.load(); forced > 0) {
        return forced;
    }
    return dispatch::availableProcessors();
}

// w · h elements of `channels` components, or out of memory; positions must fit 32 bits.
std::size_t synthesisRasterCount(std::int64_t w, std::int64_t h, std::size_t channels) {
    if (w <= 0 || h <= 0 || w > std::numeric_limits<std::int32_t>::max() ||
        h > std::numeric_limits<std::int32_t>::max() || w * h >= std::int64_t{kNoPixelSource}) {
        throw synthesisError(ImageKitErrorKind::outOfMemory);
    }
    return static_cast<std::size_t>(w * h) * channels;
}

template <typename Component>
struct SynthesisRaster {
    std::int64_t width = 0, height = 0;
    std::vector<Component> pixels; // four components a pixel, rows from the top

    [[nodiscard]] Component* at(std::int64_t x, std::int64_t y) {
        return pixels.data() + 4 * static_cast<std::size_t>(y * width + x);
    }
    [[nodiscard]] const Component* at(std::int64_t x, std::int64_t y) const {
        return pixels.data() + 4 * static_cast<std::size_t>(y * width + x);
    }
    [[nodiscard]] bool contains(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
};

const ci::Context& synthesisContext() {
    static const ci::Context& context = *new ci::Context(); // never destroyed: renders on workers may outlive exit
    return context;
}

// `pixels` (memory to reuse, any contents) cleared and made to hold the render of `rect`. The
// render looks at the cancellation, if any, before each tile.
template <typename Component>
std::vector<Component> renderedSynthesisPixels(const ci::Image& image, const cg::Rect& rect, std::size_t channels,
                                               ci::Format format, const qtk::CancellationToken* cancellation,
                                               std::vector<Component> pixels = {}) {
    const auto w = static_cast<std::int64_t>(rect.width());
    const auto h = static_cast<std::int64_t>(rect.height());
    try {
        const std::size_t count = synthesisRasterCount(w, h, channels);
        if (pixels.capacity() < count) {
            // A page-sized raster is read at random places, and on 4 kB pages nearly every one
            // of them would also miss the translation caches; fresh large pages also fault far
            // fewer times.
            pixels = {};
            pixels.reserve(count);
            qic::adviseLargePages(pixels.data(), count * sizeof(Component));
        }
        // Cleared again when reused and the image does not cover the rectangle: a render leaves
        // what lies outside its image's extent as the memory held it.
        if (pixels.size() != count || !image.extent().contains(rect)) {
            pixels.assign(count, Component{0});
        }
    } catch (const std::bad_alloc&) {
        throw synthesisError(ImageKitErrorKind::outOfMemory);
    } catch (const std::length_error&) {
        throw synthesisError(ImageKitErrorKind::outOfMemory);
    }
    ci::RenderCheckpoint checkpoint;
    if (cancellation) {
        checkpoint = [cancellation] { cancellation->checkCancellation(); };
    }
    synthesisContext().render(image, rect,
                              ci::RenderDestination::memory(pixels.data(), w, h,
                                                            static_cast<std::size_t>(w) * channels * sizeof(Component),
                                                            format),
                              {}, nullptr, checkpoint);
    return pixels;
}

template <typename Component>
std::shared_ptr<SynthesisRaster<Component>>
renderedSynthesisRaster(const ci::Image& image, const cg::Rect& rect, ci::Format format,
                        const qtk::CancellationToken* cancellation, std::vector<Component> reused = {}) {
    auto raster = std::make_shared<SynthesisRaster<Component>>();
    raster->width = static_cast<std::int64_t>(rect.width());
    raster->height = static_cast<std::int64_t>(rect.height());
    raster->pixels = renderedSynthesisPixels<Component>(image, rect, 4, format, cancellation, std::move(reused));
    return raster;
}

// The displacements of the neighbour search, nearest first, made only as far as a search
// has gone: all of them for a large extent would take gigabytes.
class SynthesisOffsets {
public:
    SynthesisOffsets(std::int64_t width, std::int64_t height)
        : m_width(std::abs(width)), m_height(std::abs(height)),
          m_maxRadiusSquared(
              m_width == 0 || m_height == 0 ? -1 : (m_width - 1) * (m_width - 1) + (m_height - 1) * (m_height - 1)) {}

    // The offset at `index`, extending the list when needed; none past the last one.
    [[nodiscard]] const qic::IntegralVector* at(std::size_t index) {
        while (index >= m_list.size()) {
            if (m_reachedSquared >= m_maxRadiusSquared) {
                return nullptr;
            }
            extend();
        }
        return &m_list[index];
    }

    // The offsets made so far, and making more: false once there are no more.
    [[nodiscard]] const std::vector<qic::IntegralVector>& made() const { return m_list; }
    [[nodiscard]] bool makeMore() {
        if (m_reachedSquared >= m_maxRadiusSquared) {
            return false;
        }
        extend();
        return true;
    }

private:
    void extend() {
        // The radius doubles each time: the list stays within about four times the reach.
        m_radius = std::max<std::int64_t>(4, m_radius * 2);
        const std::int64_t limit = std::min(m_radius * m_radius, m_maxRadiusSquared);
        const std::int64_t rx = std::min(m_width - 1, m_radius);
        const std::int64_t ry = std::min(m_height - 1, m_radius);
        std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> ring;
        for (std::int64_t dx = -rx; dx <= rx; ++dx) {
            for (std::int64_t dy = -ry; dy <= ry; ++dy) {
                const std::int64_t d = dx * dx + dy * dy;
                if (d > m_reachedSquared && d <= limit) {
                    ring.emplace_back(d, dx, dy);
                }
            }
        }
        // Squared length, ties as generated: dx outer, dy inner, both ascending.
        std::sort(ring.begin(), ring.end());
        m_list.reserve(m_list.size() + ring.size());
        for (const auto& [d, dx, dy] : ring) {
            m_list.emplace_back(dx, dy);
        }
        m_reachedSquared = limit;
    }

    std::int64_t m_width, m_height;
    std::int64_t m_maxRadiusSquared;
    std::int64_t m_reachedSquared = -1;
    std::int64_t m_radius = 0;
    std::vector<qic::IntegralVector> m_list;
};

// The usable (not transparent) source pixels in row-major order, the k-th of them found from
// runs of neighbouring ones rather than from a list of every one: for a page such a list
// takes four bytes a pixel to build and a trip to memory for every random candidate read
// from it. A source of scattered pixels, whose runs would be nearly as many, keeps the list.
class UsableSourcePixels {
public:
    explicit UsableSourcePixels(const SynthesisRaster<std::uint8_t>& source) {
        const auto count = static_cast<std::size_t>(source.width * source.height);
        const std::uint8_t* alpha = source.pixels.data() + 3;
        // Runs no shorter than this on average, else the list.
        constexpr std::size_t kShortestMeanRun = 16;
        // A page is read in bands on the cores there are (it is all memory traffic), the runs
        // met at a band's edge joined again.
        constexpr std::size_t kShortestBand = std::size_t{1} << 20;
        const std::size_t bands = std::clamp<std::size_t>(count / kShortestBand, 1, usableCores());
        std::vector<std::vector<Run>> bandRuns(bands);
        std::vector<std::size_t> bandTotals(bands, 0);
        dispatch::retainParallelWorkers();
        tbb::parallel_for(std::size_t{0}, bands, std::size_t{1}, [&](std::size_t b) {
            bandTotals[b] = findRuns(alpha, count * b / bands, count * (b + 1) / bands, bandRuns[b]);
        });
        std::size_t total = 0;
        std::size_t runEnd = 0; // where the last run so far ends
        for (std::size_t b = 0; b < bands; ++b) {
            for (std::size_t r = 0; r < bandRuns[b].size(); ++r) {
                const Run& run = bandRuns[b][r];
                if (r > 0 || m_runs.empty() || run.start != runEnd) {
                    m_runs.push_back({static_cast<std::uint32_t>(total + run.rank), run.start});
                }
            }
            if (!bandRuns[b].empty()) {
                const Run& last = bandRuns[b].back();
                runEnd = last.start + (bandTotals[b] - last.rank);
            }
            total += bandTotals[b];
        }
        if (m_runs.size() > 64 && m_runs.size() * kShortestMeanRun > total) {
            m_runs.clear();
        }
        if (m_runs.empty() && total > 0) {
            // Scattered: every usable pixel listed.
            for (std::size_t k = 0; k < count; ++k) {
                if (alpha[4 * k] != 0) {
                    m_list.push_back(static_cast<std::uint32_t>(k));
                }
            }
            m_count = m_list.size();
            return;
        }
        m_count = total;
        // Where each block of ranks starts among the runs, so that a look-up searches only
        // the runs its block spans (one, nearly always).
        const std::size_t blocks = (m_count >> kBlockShift) + 1;
        m_blockRuns.resize(blocks + 1);
        std::size_t run = 0;
        for (std::size_t b = 0; b <= blocks; ++b) {
            const std::size_t rank = std::min(b << kBlockShift, m_count == 0 ? 0 : m_count - 1);
            while (run + 1 < m_runs.size() && m_runs[run + 1].rank <= rank) {
                ++run;
            }
            m_blockRuns[b] = static_cast<std::uint32_t>(run);
        }
    }

    [[nodiscard]] std::size_t count() const { return m_count; }

private:
    struct Run {
        std::uint32_t rank;  // usable pixels before the run
        std::uint32_t start; // its first pixel's raster index
    };

    // The runs of usable pixels of [begin, end) into `runs`, ranks from the first of them;
    // their pixel count.
    static std::size_t findRuns(const std::uint8_t* alpha, std::size_t begin, std::size_t end, std::vector<Run>& runs) {
        std::size_t total = 0;
        std::size_t i = begin;
        while (i < end) {
            for (; i < end && alpha[4 * i] == 0; ++i) {
            }
            if (i == end) {
                break;
            }
            const std::size_t start = i;
            // Sixteen pixels a step while all of them are usable: most of a page is.
            for (;;) {
                if (i + 16 > end) {
                    for (; i < end && alpha[4 * i] != 0; ++i) {
                    }
                    break;
                }
                bool all = true;
                for (std::size_t j = 0; j < 16; ++j) {
                    all &= alpha[4 * (i + j)] != 0;
                }
                if (!all) {
                    for (; alpha[4 * i] != 0; ++i) {
                    }
                    break;
                }
                i += 16;
            }
            runs.push_back({static_cast<std::uint32_t>(total), static_cast<std::uint32_t>(start)});
            total += i - start;
        }
        return total;
    }

public:
    // The raster index of the k-th usable pixel, k < count().
    [[nodiscard]] std::uint32_t at(std::size_t k) const {
        if (!m_list.empty()) {
            return m_list[k];
        }
        const std::size_t b = k >> kBlockShift;
        std::size_t lo = m_blockRuns[b], hi = m_blockRuns[b + 1];
        // The last run starting at or before rank k, within [lo, hi].
        while (lo < hi) {
            const std::size_t mid = (lo + hi + 1) / 2;
            if (m_runs[mid].rank <= k) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        return m_runs[lo].start + static_cast<std::uint32_t>(k - m_runs[lo].rank);
    }

    // Every usable pixel in row-major order.
    [[nodiscard]] std::vector<std::uint32_t> list() const {
        if (!m_list.empty()) {
            return m_list;
        }
        std::vector<std::uint32_t> all;
        all.reserve(m_count);
        for (std::size_t r = 0; r < m_runs.size(); ++r) {
            const std::size_t end = r + 1 < m_runs.size() ? m_runs[r + 1].rank : m_count;
            for (std::size_t k = m_runs[r].rank; k < end; ++k) {
                all.push_back(m_runs[r].start + static_cast<std::uint32_t>(k - m_runs[r].rank));
            }
        }
        return all;
    }

private:
    static constexpr unsigned kBlockShift = 12;
    std::vector<Run> m_runs;
    std::vector<std::uint32_t> m_blockRuns;
    std::vector<std::uint32_t> m_list;
    std::size_t m_count = 0;
};

void postSynthesisProgress(qtk::ProgressIndicator* indicator, double value) {
    if (indicator) {
        dispatch::mainQueue()->async([indicator, value] { indicator->setDoubleValue(value); });
    }
}

} // namespace

struct TextureSynthesis::State {
    std::unique_ptr<SynthesisOffsets> offsets;
    std::vector<std::uint32_t> pixelSources;
    std::int64_t pixelSourcesWidth = 0;
    std::int64_t sourceWidth = 0;
    bool isFirstRun = true;
    bool preparationFailed = false;
    // The bounding box of the pixels the last run visited (raster coordinates).
    std::int64_t visitedX = 0, visitedY = 0, visitedWidth = 0, visitedHeight = 0;
    // The memory of the last run's 8-bit source raster, for the next run: a repair samples the
    // whole page each time, and fresh memory of that size costs more to take from the system
    // than to fill.
    std::vector<std::uint8_t> sourceMemory;
};

namespace {

// A 64-bit linear congruential generator (the constants of Knuth's MMIX) whose numbers are
// the high halves of its states, the low bits of such a generator being far from random.
class SynthesisRandom {
public:
    using result_type = std::uint32_t;
    explicit SynthesisRandom(std::uint64_t seed) : m_state(seed) {}
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type operator()() {
        m_state = m_state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<result_type>(m_state >> 32);
    }
    // Uniform over 0 … count − 1 (count from 1 to 2³²), by the multiply and shift with
    // rejection of the few products that would favour the lower values.
    std::size_t below(std::uint64_t count) {
        std::uint64_t product = std::uint64_t{(*this)()} * count;
        if (static_cast<std::uint32_t>(product) < count) {
            const std::uint64_t threshold = ((std::uint64_t{1} << 32) - count) % count;
            while (static_cast<std::uint32_t>(product) < threshold) {
                product = std::uint64_t{(*this)()} * count;
            }
        }
        return static_cast<std::size_t>(product >> 32);
    }

private:
    std::uint64_t m_state;
};

// The destination mask over the rectangle of the raster (rows from the top) outside which it
// is clear: a small area to repair on a page needs no page-sized mask.
struct SynthesisMask {
    std::int64_t x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint8_t> levels; // one a pixel, rows from the top

    [[nodiscard]] bool fits(std::int64_t rasterWidth, std::int64_t rasterHeight) const {
        return x >= 0 && y >= 0 && width >= 0 && height >= 0 && x + width <= rasterWidth &&
               y + height <= rasterHeight && levels.size() == static_cast<std::size_t>(width * height);
    }
};

struct SynthesisRun {
    TextureSynthesis::State& state;
    SynthesisRaster<std::uint8_t>& source;
    SynthesisRaster<std::uint8_t>& destination;
    const SynthesisMask& destinationMask;
    // At 16 bits per channel, beside the 8-bit rasters when the document is deeper.
    SynthesisRaster<std::uint16_t>* deepSource = nullptr;
    SynthesisRaster<std::uint16_t>* deepDestination = nullptr;
    std::int64_t maxNeighbors = 1;
    std::int64_t randomSearches = 0;
    bool preferVicinity = false;
    bool tileable = false;
    std::int64_t outsidePixelMalus = 1024;
    qtk::ProgressIndicator* progress = nullptr;
    const qtk::CancellationToken* cancellation = nullptr;

    std::vector<qic::IntegralVector> neighbours;
    std::vector<std::uint32_t> drawn; // raster indices of the random candidates of a visit
    struct PatchNeighbour {
        std::int64_t dx, dy;
        std::array<std::uint8_t, 3> colour; // the destination's red, green and blue there
    };
    std::vector<PatchNeighbour> patch;
    std::vector<std::size_t> rowEnds;       // where each row of the patch ends
    std::vector<std::int64_t> rowDys;       // scratch of the patch's grouping: each row's dy,
    std::vector<std::size_t> rowSlots;      // its size, then where its next neighbour goes,
    std::vector<std::size_t> neighbourRows; // and each neighbour's row
    std::vector<std::int64_t> firstRowSums; // each drawn candidate's score over the first row
    std::vector<std::uint32_t> coherent;    // the visit's candidates from its neighbours' sources
    IndexDivider sourceColumns{1}, destinationColumns{1};
    std::int64_t knownCount = 0;
    // Whether each destination pixel around the area is known, one byte a pixel: the search
    // reads many pixels near each visit, and rows of a wide raster lie far apart in memory.
    std::vector<std::uint8_t> nearKnown;
    std::int64_t nearX = 0, nearY = 0, nearWidth = 0, nearHeight = 0;
    std::vector<std::int32_t> nearSteps; // each offset's step through the window, as far as made

    [[nodiscard]] bool known(std::int64_t x, std::int64_t y) const {
        const std::int64_t nx = x - nearX, ny = y - nearY;
        if (nx >= 0 && ny >= 0 && nx < nearWidth && ny < nearHeight) {
            return nearKnown[static_cast<std::size_t>(ny * nearWidth + nx)] != 0;
        }
        return destination.at(x, y)[3] != 0;
    }

    // The window: the area's bounding box and a margin, within the destination.
    void gatherNearKnown(const std::vector<std::uint32_t>& toFill) {
        constexpr std::int64_t margin = 32;
        std::int64_t minX = destination.width, minY = destination.height, maxX = -1, maxY = -1;
        for (const std::uint32_t i : toFill) {
            const std::int64_t x = std::int64_t{i} % destination.width, y = std::int64_t{i} / destination.width;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        state.visitedX = minX;
        state.visitedY = minY;
        state.visitedWidth = maxX - minX + 1;
        state.visitedHeight = maxY - minY + 1;
        nearX = std::max<std::int64_t>(0, minX - margin);
        nearY = std::max<std::int64_t>(0, minY - margin);
        const std::int64_t endX = std::min(destination.width, maxX + margin + 1);
        const std::int64_t endY = std::min(destination.height, maxY + margin + 1);
        nearKnown.assign(static_cast<std::size_t>((endX - nearX) * (endY - nearY)), 0);
        for (std::int64_t y = nearY; y < endY; ++y) {
            for (std::int64_t x = nearX; x < endX; ++x) {
                nearKnown[static_cast<std::size_t>((y - nearY) * (endX - nearX) + (x - nearX))] =
                    destination.at(x, y)[3] != 0 ? 1 : 0;
            }
        }
        nearWidth = endX - nearX;
        nearHeight = endY - nearY;
    }

    // q = p + o inside the destination (wrapped when tileable); false when it falls outside.
    [[nodiscard]] bool destinationPoint(std::int64_t px, std::int64_t py, const qic::IntegralVector& o,
                                        std::int64_t& qx, std::int64_t& qy) const {
        qx = px + o.dx;
        qy = py + o.dy;
        if (tileable) {
            qx = ((qx % destination.width) + destination.width) % destination.width;
            qy = ((qy % destination.height) + destination.height) % destination.height;
            return true;
        }
        return destination.contains(qx, qy);
    }

    // The first known pixels around (px, py) in the search's order into `found`.
    void findNeighbours(std::int64_t px, std::int64_t py, std::vector<qic::IntegralVector>& found) {
        found.clear();
        // Without wrapping every known pixel is found once: past the last there is nothing.
        const std::int64_t reachable = tileable ? std::numeric_limits<std::int64_t>::max() : knownCount;
        const std::int64_t wanted = std::min(maxNeighbors, reachable);
        if (wanted <= 0) {
            return;
        }
        // The walk is most of a visit's own work: the list read in place, and the window of
        // known pixels tested before the raster.
        SynthesisOffsets& offsets = *state.offsets;
        std::size_t i = 0;
        // Within the largest disc around the pixel that the window holds, each offset is one
        // step through the window's bytes, with no bounds to test.
        const std::int64_t inside =
            std::min({px - nearX, nearX + nearWidth - 1 - px, py - nearY, nearY + nearHeight - 1 - py});
        if (!tileable && inside >= 0) {
            const std::int64_t reach = inside * inside;
            const auto& made = offsets.made();
            const auto end =
                static_cast<std::size_t>(std::upper_bound(made.begin(), made.end(), reach,
                                                          [](std::int64_t d, const qic::IntegralVector& o) {
                                                              return d < o.dx * o.dx + o.dy * o.dy;
                                                          }) -
                                         made.begin());
            // Steps of offsets inside such a disc fit 32 bits: the window has fewer than 2^32 pixels.
            for (std::size_t k = nearSteps.size(); k < end; ++k) {
                nearSteps.push_back(static_cast<std::int32_t>(made[k].dy * nearWidth + made[k].dx));
            }
            const std::uint8_t* centre = nearKnown.data() + (py - nearY) * nearWidth + (px - nearX);
            // Eight offsets at a time into a mask, then the known ones among them in order: few
            // are known early on, and a branch on each would be mispredicted.
            for (; i + 8 <= end; i += 8) {
                unsigned mask = 0;
                for (unsigned j = 0; j < 8; ++j) {
                    mask |= unsigned{centre[nearSteps[i + j]] != 0} << j;
                }
                for (; mask != 0; mask &= mask - 1) {
                    found.push_back(made[i + static_cast<std::size_t>(__builtin_ctz(mask))]);
                    if (static_cast<std::int64_t>(found.size()) == wanted) {
                        return;
                    }
                }
            }
            for (; i < end; ++i) {
                if (centre[nearSteps[i]] != 0) {
                    found.push_back(made[i]);
                    if (static_cast<std::int64_t>(found.size()) == wanted) {
                        return;
                    }
                }
            }
        }
        for (;; ++i) {
            if (i == offsets.made().size() && !offsets.makeMore()) {
                return;
            }
            const qic::IntegralVector o = offsets.made()[i];
            std::int64_t qx = px + o.dx, qy = py + o.dy;
            bool isKnown = false;
            const auto nx = static_cast<std::uint64_t>(qx - nearX), ny = static_cast<std::uint64_t>(qy - nearY);
            if (!tileable && nx < static_cast<std::uint64_t>(nearWidth) &&
                ny < static_cast<std::uint64_t>(nearHeight)) {
                isKnown = nearKnown[static_cast<std::size_t>(ny) * static_cast<std::size_t>(nearWidth) +
                                    static_cast<std::size_t>(nx)] != 0;
            } else {
                isKnown = destinationPoint(px, py, o, qx, qy) && known(qx, qy);
            }
            if (isKnown) {
                found.push_back(o);
                if (static_cast<std::int64_t>(found.size()) == wanted) {
                    return;
                }
            }
        }
    }

    // The visit's neighbours with the destination colours they compare against, taken once
    // a visit rather than once a candidate; grouped by row, the fullest row first, the others
    // in the order their first neighbour comes. A score is a sum, so its order does not change
    // it, and a row's neighbours lie in one or two cache lines of the source.
    void gatherPatch(std::int64_t px, std::int64_t py) {
        // Each neighbour's row, the rows in the order their first neighbour comes.
        rowDys.clear();
        rowSlots.clear();
        neighbourRows.resize(neighbours.size());
        for (std::size_t i = 0; i < neighbours.size(); ++i) {
            const auto row =
                static_cast<std::size_t>(std::find(rowDys.begin(), rowDys.end(), neighbours[i].dy) - rowDys.begin());
            if (row == rowDys.size()) {
                rowDys.push_back(neighbours[i].dy);
                rowSlots.push_back(0);
            }
            neighbourRows[i] = row;
            ++rowSlots[row];
        }
        // The row with the most neighbours first (the earliest of those): scoring reads every
        // random candidate's first row, and only the candidates still able to win after it
        // read on, so the more that row holds, the fewer go on.
        const auto densest =
            static_cast<std::size_t>(std::max_element(rowSlots.begin(), rowSlots.end()) - rowSlots.begin());
        rowEnds.clear();
        std::size_t end = 0;
        const auto place = [&](std::size_t row) {
            const std::size_t size = rowSlots[row];
            rowSlots[row] = end; // from here on, where the row's next neighbour goes
            end += size;
            rowEnds.push_back(end);
        };
        if (!rowSlots.empty()) {
            place(densest);
        }
        for (std::size_t row = 0; row < rowSlots.size(); ++row) {
            if (row != densest) {
                place(row);
            }
        }
        patch.resize(neighbours.size());
        for (std::size_t i = 0; i < neighbours.size(); ++i) {
            const qic::IntegralVector& o = neighbours[i];
            std::int64_t qx = 0, qy = 0;
            (void)destinationPoint(px, py, o, qx, qy);
            const std::uint8_t* d = destination.at(qx, qy);
            patch[rowSlots[neighbourRows[i]]++] = {o.dx, o.dy, {d[0], d[1], d[2]}};
        }
    }

    // `sum` plus the scores of patch[first, last) for source position (cx, cy), given up as
    // soon as it exceeds `cutOff`.
    [[nodiscard]] std::int64_t patchDistance(std::int64_t cx, std::int64_t cy, std::size_t first, std::size_t last,
                                             std::int64_t sum, std::int64_t cutOff) const {
        for (std::size_t i = first; i < last; ++i) {
            const PatchNeighbour& o = patch[i];
            const std::int64_t tx = cx + o.dx, ty = cy + o.dy;
            const std::uint8_t* s = source.contains(tx, ty) ? source.at(tx, ty) : nullptr;
            if (!s || s[3] == 0) {
                sum += outsidePixelMalus;
            } else {
                sum += std::max({std::abs(int(s[0]) - int(o.colour[0])), std::abs(int(s[1]) - int(o.colour[1])),
                                 std::abs(int(s[2]) - int(o.colour[2]))});
            }
            if (sum > cutOff) {
                return sum;
            }
        }
        return sum;
    }

    // Inlined: out of line, a function that only fetches counts as doing nothing, and its
    // calls are dropped.
    [[gnu::always_inline]] void prefetchRows(std::uint32_t c, std::size_t firstRow, std::size_t lastRow) const {
        const auto [cx, cy] = sourceColumns.position(c);
        for (std::size_t r = firstRow; r < lastRow; ++r) {
            const std::size_t begin = r == 0 ? 0 : rowEnds[r - 1];
            std::int64_t left = patch[begin].dx, right = left;
            for (std::size_t i = begin + 1; i < rowEnds[r]; ++i) {
                left = std::min(left, patch[i].dx);
                right = std::max(right, patch[i].dx);
            }
            const std::int64_t ty = cy + patch[begin].dy;
            if (ty < 0 || ty >= source.height) {
                continue;
            }
            const std::int64_t x0 = std::max<std::int64_t>(0, cx + left);
            const std::int64_t x1 = std::min(source.width - 1, cx + right);
            if (x0 <= x1) {
                __builtin_prefetch(source.at(x0, ty));
                __builtin_prefetch(source.at(x1, ty));
            }
        }
    }

    // The best of drawn[first, last) against `best` (the score to beat): its score and rank,
    // or `best` and −1 when none beats it. The lowest score wins, the earliest among equal
    // ones. Since a score is a sum of terms that are never negative, a candidate whose first
    // row alone exceeds a score already reached cannot win, whatever the order it is looked
    // at in. So every candidate's first row is read (fetched all together: they lie anywhere
    // in a large source), the candidate best on it is scored in full, and only the
    // candidates still in the running after that have their other rows fetched; most are out
    // by then. `sums` is scratch memory.
    struct DrawnChoice {
        std::int64_t score;
        std::ptrdiff_t winner;
    };
    [[nodiscard]] DrawnChoice scoreDrawn(std::size_t first, std::size_t last, std::int64_t best,
                                         std::vector<std::int64_t>& sums) const {
        // So few left that fetching the rest of their rows at once costs less than another
        // wait for memory.
        constexpr std::size_t kFewLeft = 4;
        const bool far = source.pixels.size() >= kFarApartSourceBytes;
        const std::size_t rows = rowEnds.size();
        if (far) {
            for (std::size_t k = first; k < last; ++k) {
                prefetchRows(drawn[k], 0, 1);
            }
        }
        sums.resize(last - first);
        std::size_t lowest = first;
        for (std::size_t k = first; k < last; ++k) {
            const auto [cx, cy] = sourceColumns.position(drawn[k]);
            sums[k - first] = patchDistance(cx, cy, 0, rowEnds.front(), 0, best);
            if (sums[k - first] < sums[lowest - first]) {
                lowest = k;
            }
        }
        // The candidate chosen so far; −1 while the score to beat stands, which only a lower
        // score beats. A candidate beats a later one of its score.
        std::ptrdiff_t winner = -1;
        const auto beats = [&](std::int64_t score, std::size_t k) {
            return score < best || (score == best && winner >= 0 && static_cast<std::ptrdiff_t>(k) < winner);
        };
        // The neighbours each sum holds so far: the candidates still in hold the same rows.
        std::size_t summed = rowEnds.front();
        const auto consider = [&](std::size_t k) {
            if (!beats(sums[k - first], k)) {
                return;
            }
            const auto [cx, cy] = sourceColumns.position(drawn[k]);
            const std::int64_t score = patchDistance(cx, cy, summed, patch.size(), sums[k - first], best);
            if (beats(score, k)) {
                best = score;
                winner = static_cast<std::ptrdiff_t>(k);
            }
        };
        consider(lowest);
        // Most of those left are out after another row or two: a row at a time for all of
        // them while that leaves many to fetch the rest for, then the rest for those still in.
        const auto stillIn = [&](std::size_t k) { return k != lowest && sums[k - first] <= best; };
        std::size_t row = 1;
        for (; far && row + 1 < rows; ++row) {
            std::size_t left = 0;
            for (std::size_t k = first; k < last; ++k) {
                if (stillIn(k)) {
                    prefetchRows(drawn[k], row, row + 1);
                    ++left;
                }
            }
            if (left <= kFewLeft) {
                break;
            }
            for (std::size_t k = first; k < last; ++k) {
                if (stillIn(k)) {
                    const auto [cx, cy] = sourceColumns.position(drawn[k]);
                    sums[k - first] = patchDistance(cx, cy, rowEnds[row - 1], rowEnds[row], sums[k - first], best);
                }
            }
            summed = rowEnds[row];
        }
        if (far && row < rows) {
            for (std::size_t k = first; k < last; ++k) {
                if (stillIn(k)) {
                    prefetchRows(drawn[k], row, rows);
                }
            }
        }
        // Past a perfect score nothing later can win.
        for (std::size_t k = first; k < last && !(best == 0 && winner >= 0 && static_cast<std::ptrdiff_t>(k) > winner);
             ++k) {
            if (k != lowest) {
                consider(k);
            }
        }
        return {best, winner};
    }

    // The drawn candidates chosen as scoring them one after the other in the order drawn would
    // choose, the best so far (a neighbour's source) keeping its place unless beaten. With
    // helpers, the candidates are scored in chunks by whichever thread takes each: the choice
    // is the lowest (score, rank) among the chunks' bests, which is the one the order gives.
    void scoreDrawn(std::int64_t& best, std::optional<std::uint32_t>& chosen) {
        DrawnChoice choice{best, -1};
        if (!sharing) {
            choice = scoreDrawn(0, drawn.size(), best, firstRowSums);
        } else {
            sharing->best = best;
            sharing->done.store(0, std::memory_order_relaxed);
            sharing->claim.store(++sharing->generation << SearchSharing::kChunkBits, std::memory_order_release);
            scoreChunks(firstRowSums);
            // A helper that took a chunk may have lost its core to another thread meanwhile.
            for (unsigned spins = 1; sharing->done.load(std::memory_order_acquire) < sharing->chunkCount; ++spins) {
                if (spins % 4096 == 0) {
                    std::this_thread::yield();
                } else {
                    __builtin_ia32_pause();
                }
            }
            for (std::size_t c = 0; c < sharing->chunkCount; ++c) {
                const DrawnChoice& result = sharing->results[c].choice;
                // Chunks in rank order: a later one wins only with a lower score.
                if (result.winner >= 0 && (choice.winner < 0 || result.score < choice.score)) {
                    choice = result;
                }
            }
        }
        if (choice.winner >= 0) {
            best = choice.score;
            chosen = drawn[static_cast<std::size_t>(choice.winner)];
        }
    }

    // The search's candidates shared with helper threads on other cores: a large source's
    // candidates each wait for memory, and each core can wait for only so many at once.
    struct SearchSharing {
        static constexpr unsigned kChunkBits = 8;
        static constexpr std::size_t kMaxChunks = 8;
        // The search's generation above kChunkBits, the next chunk to take below.
        alignas(64) std::atomic<std::uint64_t> claim{0};
        alignas(64) std::atomic<std::size_t> done{0};
        std::atomic<bool> stop{false};
        struct alignas(64) Result {
            DrawnChoice choice{0, -1};
        };
        std::array<Result, kMaxChunks> results;
        std::int64_t best = 0; // the score to beat, set before the generation moves on
        std::uint64_t generation = 0;
        std::size_t chunkCount = 1;
        std::array<std::size_t, kMaxChunks + 1> chunkStarts{}; // and where the last ends
    };
    std::unique_ptr<SearchSharing> sharing;

    // Takes and scores chunks of the current search until none is left.
    void scoreChunks(std::vector<std::int64_t>& sums) const {
        for (;;) {
            const std::uint64_t taken = sharing->claim.fetch_add(1, std::memory_order_acq_rel);
            const std::size_t chunk = taken & ((std::uint64_t{1} << SearchSharing::kChunkBits) - 1);
            if (chunk >= sharing->chunkCount) {
                return;
            }
            sharing->results[chunk].choice =
                scoreDrawn(sharing->chunkStarts[chunk], sharing->chunkStarts[chunk + 1], sharing->best, sums);
            sharing->done.fetch_add(1, std::memory_order_release);
        }
    }

    // A helper: waits, spinning, for each search and takes chunks of it, until stopped.
    void help() const {
        std::vector<std::int64_t> sums;
        try {
            sums.reserve(static_cast<std::size_t>(randomSearches));
        } catch (const std::bad_alloc&) {
            return; // the run's thread takes every chunk
        }
        const std::uint64_t chunkMask = (std::uint64_t{1} << SearchSharing::kChunkBits) - 1;
        for (unsigned spins = 1; !sharing->stop.load(std::memory_order_relaxed); ++spins) {
            if ((sharing->claim.load(std::memory_order_acquire) & chunkMask) < sharing->chunkCount) {
                scoreChunks(sums);
            } else if (spins % 4096 == 0) {
                std::this_thread::yield();
            } else {
                __builtin_ia32_pause();
            }
        }
    }

    // Fetches what the visit of (px, py) with these neighbours reads first: their colours and
    // sources, and around the candidates those sources give. The visit before may still change
    // a few of them, which costs only the fetch.
    void prefetchVisit(std::int64_t px, std::int64_t py, const std::vector<qic::IntegralVector>& found) {
        std::array<std::uint32_t, 4> fetched{};
        std::size_t fetchedCount = 0;
        for (const auto& o : found) {
            std::int64_t qx = 0, qy = 0;
            (void)destinationPoint(px, py, o, qx, qy);
            __builtin_prefetch(destination.at(qx, qy));
            const std::uint32_t s = state.pixelSources[static_cast<std::size_t>(qy * destination.width + qx)];
            if (s == kNoPixelSource) {
                continue;
            }
            const auto [sx, sy] = sourceColumns.position(s);
            const std::int64_t cx = sx - o.dx, cy = sy - o.dy;
            const auto c = static_cast<std::uint32_t>(cy * source.width + cx);
            if (!source.contains(cx, cy) ||
                std::find(fetched.begin(), fetched.begin() + static_cast<std::ptrdiff_t>(fetchedCount), c) !=
                    fetched.begin() + static_cast<std::ptrdiff_t>(fetchedCount)) {
                continue;
            }
            if (fetchedCount < fetched.size()) {
                fetched[fetchedCount++] = c;
            }
            for (const auto& n : found) {
                if (source.contains(cx + n.dx, cy + n.dy)) {
                    __builtin_prefetch(source.at(cx + n.dx, cy + n.dy));
                }
            }
        }
    }

    // The visit of (px, py) with its neighbours found; `knownAhead` when the pixel was marked
    // known before it. `candidate(index)` is the raster index of the usable source pixel of
    // that rank.
    template <typename Candidate, typename Draw>
    void visit(std::int64_t px, std::int64_t py, const Candidate& candidate, Draw& draw, bool knownAhead) {
        gatherPatch(px, py);
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        std::optional<std::uint32_t> chosen;
        const auto choose = [&](std::int64_t cx, std::int64_t cy, std::int64_t score) {
            if (score < best) {
                best = score;
                chosen = static_cast<std::uint32_t>(cy * source.width + cx);
            }
        };
        // The neighbours' sources lie anywhere in the source: all of them are fetched before
        // the first is scored. A candidate met again scores as before and cannot win again.
        coherent.clear();
        for (const auto& o : neighbours) {
            std::int64_t qx = 0, qy = 0;
            (void)destinationPoint(px, py, o, qx, qy);
            const std::uint32_t s = state.pixelSources[static_cast<std::size_t>(qy * destination.width + qx)];
            if (s == kNoPixelSource) {
                continue;
            }
            const auto [sx, sy] = sourceColumns.position(s);
            const std::int64_t cx = sx - o.dx, cy = sy - o.dy;
            // Only usable pixels are sources: a shifted neighbour's source may land on a
            // transparent one (outside the source mask), which would fill the pixel with nothing.
            if (source.contains(cx, cy) &&
                source.pixels[4 * static_cast<std::size_t>(cy * source.width + cx) + 3] != 0) {
                const auto c = static_cast<std::uint32_t>(cy * source.width + cx);
                if (std::find(coherent.begin(), coherent.end(), c) == coherent.end()) {
                    coherent.push_back(c);
                }
            }
        }
        if (source.pixels.size() >= kFarApartSourceBytes) {
            for (const std::uint32_t c : coherent) {
                prefetchRows(c, 0, rowEnds.size());
            }
        }
        for (const std::uint32_t c : coherent) {
            const auto [cx, cy] = sourceColumns.position(c);
            choose(cx, cy, patchDistance(cx, cy, 0, patch.size(), 0, best));
        }
        if (best != 0 && randomSearches > 0) {
            // Drawn ahead and fetched together: the candidates lie anywhere in a large source,
            // and waiting for each in turn would cost a trip to memory per candidate. Draws
            // past a perfect score go unused, which leaves the choice as it would be.
            drawn.resize(static_cast<std::size_t>(randomSearches));
            for (auto& c : drawn) {
                c = candidate(draw());
            }
            if (neighbours.empty()) {
                const auto [cx, cy] = sourceColumns.position(drawn.front());
                choose(cx, cy, 0);
            } else {
                scoreDrawn(best, chosen);
            }
        }
        std::uint8_t* target = destination.at(px, py);
        const bool wasKnown = target[3] != 0;
        if (chosen) {
            std::memcpy(target, source.pixels.data() + 4 * std::size_t{*chosen}, 4);
        } else {
            std::memset(target, 0, 4);
        }
        if (!knownAhead) {
            knownCount += int(target[3] != 0) - int(wasKnown);
            nearKnown[static_cast<std::size_t>((py - nearY) * nearWidth + (px - nearX))] = target[3] != 0 ? 1 : 0;
        }
        if (deepDestination) {
            std::uint16_t* deep = deepDestination->at(px, py);
            if (chosen) {
                std::memcpy(deep, deepSource->pixels.data() + 4 * std::size_t{*chosen}, 4 * sizeof(std::uint16_t));
            } else {
                std::memset(deep, 0, 4 * sizeof(std::uint16_t));
            }
        }
        state.pixelSources[static_cast<std::size_t>(py * destination.width + px)] = chosen.value_or(kNoPixelSource);
    }

    // Helpers on the other cores the process may use (a few: past them the memory itself is
    // the limit), when the candidates lie far apart in memory and a search draws enough of
    // them to be worth sharing.
    void startHelpers(dispatch::Group& helpers) {
        constexpr unsigned kMostHelpers = 3;
        constexpr std::int64_t kShortestSharedSearch = 64;
        const unsigned cores = usableCores();
        if (source.pixels.size() < kFarApartSourceBytes || randomSearches < kShortestSharedSearch || cores < 2) {
            return;
        }
        const unsigned count = std::min(cores - 1, kMostHelpers);
        sharing = std::make_unique<SearchSharing>();
        sharing->chunkCount = count + 1;
        for (std::size_t c = 0; c <= sharing->chunkCount; ++c) {
            sharing->chunkStarts[c] = static_cast<std::size_t>(randomSearches) * c / sharing->chunkCount;
        }
        // Nothing to take before the first search.
        sharing->claim.store(sharing->chunkCount, std::memory_order_relaxed);
        for (unsigned i = 0; i < count; ++i) {
            dispatch::globalQueue(dispatch::QoS::userInitiated)->async(helpers, [this] { help(); });
        }
    }

    void run(double reprocessFraction) {
        if (state.preparationFailed) {
            throw synthesisError(ImageKitErrorKind::outOfMemory);
        }
        if (destination.width != state.pixelSourcesWidth ||
            static_cast<std::size_t>(destination.width * destination.height) != state.pixelSources.size() ||
            !destinationMask.fits(destination.width, destination.height)) {
            throw synthesisError(ImageKitErrorKind::internalInconsistency);
        }
        const std::int64_t w = destination.width, h = destination.height;
        sourceColumns = IndexDivider(static_cast<std::uint32_t>(source.width));
        destinationColumns = IndexDivider(static_cast<std::uint32_t>(w));
        std::vector<std::uint32_t> toFill;
        for (std::int64_t y = 0; y < destinationMask.height; ++y) {
            const std::uint8_t* levels = destinationMask.levels.data() + y * destinationMask.width;
            for (std::int64_t x = 0; x < destinationMask.width; ++x) {
                if (levels[x] != 0) {
                    toFill.push_back(static_cast<std::uint32_t>((destinationMask.y + y) * w + destinationMask.x + x));
                }
            }
        }
        std::mt19937_64 generator{runSeed()};
        std::shuffle(toFill.begin(), toFill.end(), generator);
        if (toFill.empty()) {
            throw synthesisError(ImageKitErrorKind::emptyRepairArea);
        }
        std::int64_t centreX = 0, centreY = 0;
        if (preferVicinity) {
            std::int64_t sumX = 0, sumY = 0;
            for (const std::uint32_t i : toFill) {
                sumX += std::int64_t{i} % w;
                sumY += std::int64_t{i} / w;
            }
            centreX = sumX / static_cast<std::int64_t>(toFill.size());
            centreY = sumY / static_cast<std::int64_t>(toFill.size());
        }
        const UsableSourcePixels usable(source);
        // Drawn by rank among the nearest first, so listed and sorted by distance.
        std::vector<std::uint32_t> nearestFirst;
        if (preferVicinity) {
            nearestFirst = usable.list();
            const auto distance = [&](std::uint32_t i) {
                const std::int64_t dx = std::int64_t{i} % source.width - centreX;
                const std::int64_t dy = std::int64_t{i} / source.width - centreY;
                return dx * dx + dy * dy;
            };
            std::stable_sort(nearestFirst.begin(), nearestFirst.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return distance(a) < distance(b); });
        }
        if (usable.count() == 0) {
            throw synthesisError(ImageKitErrorKind::noEnvironmentPixels);
        }
        const auto candidate = [&](std::size_t index) {
            return preferVicinity ? nearestFirst[index] : usable.at(index);
        };
        const auto n = static_cast<std::int64_t>(toFill.size());
        const std::vector<std::int64_t> schedule = textureSynthesisPassSchedule(n, reprocessFraction);
        // The map holds entries only where the last run visited.
        if (!state.isFirstRun) {
            for (std::int64_t y = state.visitedY; y < state.visitedY + state.visitedHeight; ++y) {
                const auto row = state.pixelSources.begin() + static_cast<std::ptrdiff_t>(y * w + state.visitedX);
                std::fill(row, row + static_cast<std::ptrdiff_t>(state.visitedWidth), kNoPixelSource);
            }
        }
        state.isFirstRun = false;
        gatherNearKnown(toFill);

        const auto last = static_cast<std::int64_t>(usable.count()) - 1;
        // The random positions from a linear congruential source seeded once a run: a page's
        // repair draws millions of them.
        SynthesisRandom positions{generator()};
        // Centred on the nearest candidates, three deviations reaching the farthest.
        std::normal_distribution<double> gaussian(0.0, std::max(1e-9, static_cast<double>(last) / 3.0));
        const auto draw = [&]() -> std::size_t {
            if (!preferVicinity) {
                return positions.below(static_cast<std::uint64_t>(last) + 1);
            }
            const auto drawn = static_cast<std::int64_t>(std::llround(gaussian(positions)));
            return static_cast<std::size_t>(std::min(last, std::abs(drawn)));
        };

        std::int64_t total = 0;
        for (const std::int64_t size : schedule) {
            total += size;
        }
        if (progress) {
            dispatch::mainQueue()->async([indicator = progress, total] {
                indicator->setMinValue(0);
                indicator->setMaxValue(static_cast<double>(total));
            });
        }
        if (&source == &destination) {
            knownCount = static_cast<std::int64_t>(usable.count());
        } else {
            // Only whether fewer than the neighbours wanted are known matters: past that many
            // and the pixels to fill, the count cannot fall below it.
            const std::int64_t ample = maxNeighbors > std::numeric_limits<std::int64_t>::max() - n
                                           ? std::numeric_limits<std::int64_t>::max()
                                           : maxNeighbors + n;
            const std::uint8_t* alpha = destination.pixels.data() + 3;
            for (std::int64_t i = 0; i < w * h && knownCount < ample; ++i) {
                knownCount += int(alpha[4 * i] != 0);
            }
        }
        dispatch::Group helpers;
        const ScopeExit stopHelpers([&] {
            if (sharing) {
                sharing->stop.store(true, std::memory_order_relaxed);
                helpers.wait();
                sharing.reset();
            }
        });
        startHelpers(helpers);
        std::vector<std::uint32_t> sequence;
        sequence.reserve(static_cast<std::size_t>(total));
        for (auto pass = schedule.rbegin(); pass != schedule.rend(); ++pass) {
            sequence.insert(sequence.end(), toFill.begin(), toFill.begin() + std::min(*pass, n));
        }
        // With random candidates every visit fills its pixel from a usable source, so which
        // pixels are known when a visit comes does not hang on the choices made before it: the
        // next visit's neighbours are found, and what it will read fetched, while this one is
        // scored.
        const bool ahead = randomSearches > 0;
        std::vector<qic::IntegralVector> upcoming;
        if (ahead && !sequence.empty()) {
            const auto [px, py] = destinationColumns.position(sequence.front());
            findNeighbours(px, py, upcoming);
        }
        std::int64_t visits = 0;
        for (std::size_t v = 0; v < sequence.size(); ++v) {
            const auto [px, py] = destinationColumns.position(sequence[v]);
            if (ahead) {
                std::swap(neighbours, upcoming);
                const auto at = static_cast<std::size_t>((py - nearY) * nearWidth + (px - nearX));
                knownCount += int(nearKnown[at] == 0);
                nearKnown[at] = 1;
                if (v + 1 < sequence.size()) {
                    const auto [nx, ny] = destinationColumns.position(sequence[v + 1]);
                    findNeighbours(nx, ny, upcoming);
                    prefetchVisit(nx, ny, upcoming);
                }
            } else {
                findNeighbours(px, py, neighbours);
            }
            visit(px, py, candidate, draw, ahead);
            if (++visits % kSynthesisCancelInterval == 0 && cancellation) {
                cancellation->checkCancellation();
            }
            if (visits % kSynthesisProgressInterval == 0) {
                postSynthesisProgress(progress, static_cast<double>(visits));
            }
        }
    }
};

} // namespace

void detail::setTextureSynthesisSeedForTesting(std::optional<std::uint64_t> seed) {
    g_seed.store(seed.value_or(0));
    g_seeded.store(seed.has_value());
}

void detail::setTextureSynthesisCoresForTesting(std::optional<unsigned> cores) {
    g_coresForTesting.store(cores ? std::max(1u, *cores) : 0);
}

std::vector<std::int64_t> textureSynthesisPassSchedule(std::int64_t count, double fraction) {
    std::vector<std::int64_t> sizes{count};
    if (!(fraction > 0 && fraction < 1)) {
        return sizes;
    }
    for (;;) {
        const auto next = static_cast<std::int64_t>(fraction * static_cast<double>(sizes.back()));
        if (next < 1) {
            return sizes;
        }
        sizes.push_back(next);
    }
}

std::vector<qic::IntegralVector> textureSynthesisOffsets(std::int64_t width, std::int64_t height, std::size_t count) {
    SynthesisOffsets offsets(width, height);
    std::vector<qic::IntegralVector> list;
    for (std::size_t i = 0; i < count; ++i) {
        const qic::IntegralVector* o = offsets.at(i);
        if (!o) {
            break;
        }
        list.push_back(*o);
    }
    return list;
}

TextureSynthesis::TextureSynthesis(const qic::IntegralRect& extent)
    : m_extent(extent), m_queue(dispatch::makeSerialQueue("com.quorvin-it.QuorvinImageKit.TextureSynthesis")),
      m_state(std::make_shared<State>()) {
    // Prepared while the caller goes on (the user is still painting); a run waits behind it.
    m_queue->async([state = m_state, extent] {
        state->offsets = std::make_unique<SynthesisOffsets>(extent.width(), extent.height());
        const std::int64_t w = std::abs(extent.width()), h = std::abs(extent.height());
        try {
            const std::size_t count = synthesisRasterCount(w, h, 1);
            state->pixelSources.reserve(count);
            qic::adviseLargePages(state->pixelSources.data(), count * sizeof(std::uint32_t));
            state->pixelSources.assign(count, kNoPixelSource);
            state->pixelSourcesWidth = w;
        } catch (...) {
            // Too large or no memory: the run finds no map and refuses.
            state->preparationFailed = true;
        }
    });
}

TextureSynthesis::~TextureSynthesis() = default;

std::vector<std::optional<qic::IntegralPoint>> TextureSynthesis::pixelSources() const {
    std::vector<std::optional<qic::IntegralPoint>> sources;
    m_queue->sync([&] {
        if (m_state->isFirstRun) {
            return;
        }
        sources.reserve(m_state->pixelSources.size());
        for (const std::uint32_t s : m_state->pixelSources) {
            if (s == kNoPixelSource) {
                sources.emplace_back();
            } else {
                sources.emplace_back(
                    qic::IntegralPoint(std::int64_t{s} % m_state->sourceWidth, std::int64_t{s} / m_state->sourceWidth));
            }
        }
    });
    return sources;
}

qic::Image TextureSynthesis::createTexture(const qic::Image& source, const cg::Rect& sourceExtent,
                                           const std::optional<qic::Image>& sourceMask,
                                           const std::optional<qic::Image>& destination,
                                           const std::optional<qic::Image>& destinationMask, int bitDepth,
                                           qtk::ProgressIndicator* progressIndicator,
                                           const qtk::CancellationToken* cancellation, bool maskedStartUnknown) {
    const cg::Rect out = m_extent.cgRect();
    const cg::Rect sourceRect = sourceExtent.integral();
    if (out.isNull() || out.isEmpty() || out.isInfinite() || sourceRect.isNull() || sourceRect.isEmpty() ||
        sourceRect.isInfinite()) {
        throw synthesisError(ImageKitErrorKind::unknownError);
    }
    if ((sourceMask && sourceMask->intent() != qic::Image::Intent::mask) ||
        (destinationMask && destinationMask->intent() != qic::Image::Intent::mask)) {
        throw synthesisError(ImageKitErrorKind::unknownError);
    }
    std::optional<qic::Image> result;
    std::exception_ptr failure;
    m_queue->sync([&] {
        try {
            const bool deep = bitDepth != 8;
            const ci::Image sampled =
                sourceMask ? qic::masked(source.ciImage(), sourceMask->ciImage()) : source.ciImage();
            const auto src = renderedSynthesisRaster<std::uint8_t>(sampled, sourceRect, ci::Format::RGBA8, cancellation,
                                                                   std::move(m_state->sourceMemory));
            const ScopeExit keep([&] { m_state->sourceMemory = std::move(src->pixels); });
            std::shared_ptr<SynthesisRaster<std::uint16_t>> deepSrc;
            if (deep) {
                deepSrc = renderedSynthesisRaster<std::uint16_t>(sampled, sourceRect, ci::Format::RGBA16, cancellation);
            }
            // Filling the raster it samples from: what is filled becomes a source in turn.
            const bool shared = destination && *destination == source && sourceRect == out && !sourceMask;
            auto dst = src;
            auto deepDst = deepSrc;
            if (!shared) {
                const ci::Image known = destination ? destination->ciImage() : ci::Image::empty();
                dst = renderedSynthesisRaster<std::uint8_t>(known, out, ci::Format::RGBA8, cancellation);
                if (deep) {
                    deepDst = renderedSynthesisRaster<std::uint16_t>(known, out, ci::Format::RGBA16, cancellation);
                }
            }
            SynthesisMask mask;
            const ci::Image maskImage = destinationMask ? destinationMask->ciImage() : ci::Image::white();
            const cg::Rect maskExtent = maskImage.extent();
            const cg::Rect window = maskExtent.isInfinite() ? out : maskExtent.integral().intersection(out);
            if (!window.isNull() && !window.isEmpty()) {
                mask.x = static_cast<std::int64_t>(window.minX() - out.minX());
                mask.y = static_cast<std::int64_t>(out.maxY() - window.maxY());
                mask.width = static_cast<std::int64_t>(window.width());
                mask.height = static_cast<std::int64_t>(window.height());
                mask.levels = renderedSynthesisPixels<std::uint8_t>(maskImage, window, 1, ci::Format::L8, cancellation);
            }
            if (dst->width != m_extent.width() || dst->height != m_extent.height() ||
                !mask.fits(dst->width, dst->height)) {
                throw synthesisError(ImageKitErrorKind::internalInconsistency);
            }
            if (maskedStartUnknown) {
                for (std::int64_t y = 0; y < mask.height; ++y) {
                    for (std::int64_t x = 0; x < mask.width; ++x) {
                        if (mask.levels[static_cast<std::size_t>(y * mask.width + x)] != 0) {
                            std::memset(dst->at(mask.x + x, mask.y + y), 0, 4);
                            if (deepDst) {
                                std::memset(deepDst->at(mask.x + x, mask.y + y), 0, 4 * sizeof(std::uint16_t));
                            }
                        }
                    }
                }
            }
            m_state->sourceWidth = src->width;
            SynthesisRun run{*m_state, *src, *dst, mask, deepSrc.get(), deepDst.get()};
            run.maxNeighbors = std::max<std::int64_t>(1, maxPatchNeighbors);
            run.randomSearches = std::max<std::int64_t>(0, randomSearchesCount);
            run.preferVicinity = preferToSampleInVicinity;
            run.tileable = tileable;
            run.progress = progressIndicator;
            run.cancellation = cancellation;
            run.run(reprocessFraction);

            const auto w = dst->width, h = dst->height;
            if (shared && (mask.width < w || mask.height < h)) {
                // Only the mask's window can differ from the source: a spot repaired on a page
                // is copied out, not the page, and the rest is the source itself.
                const auto first = static_cast<std::size_t>(mask.y * w + mask.x);
                const auto count = static_cast<std::size_t>((mask.height - 1) * w + mask.width);
                const ci::Image filled =
                    deep
                        ? ci::Image::fromBitmap(std::as_bytes(std::span(deepDst->pixels).subspan(4 * first, 4 * count)),
                                                static_cast<std::size_t>(w) * 8, mask.width, mask.height,
                                                ci::Format::RGBA16)
                        : ci::Image::fromBitmap(std::as_bytes(std::span(dst->pixels).subspan(4 * first, 4 * count)),
                                                static_cast<std::size_t>(w) * 4, mask.width, mask.height,
                                                ci::Format::RGBA8);
                const ci::Image cut = ci::Image::black().cropped(window).compositedOver(ci::Image::white());
                const ci::Image around = qic::masked(source.ciImage(), cut).cropped(out);
                result = qic::Image::image(filled.offset(window.minX(), window.minY())
                                               .compositedOver(around)
                                               .compositedOver(ci::Image::clear().cropped(out)));
            } else {
                const ci::Image bitmap =
                    deep ? ci::Image::fromBitmap(std::as_bytes(std::span(deepDst->pixels)),
                                                 static_cast<std::size_t>(w) * 8, w, h, ci::Format::RGBA16)
                         : ci::Image::fromBitmap(std::as_bytes(std::span(dst->pixels)), static_cast<std::size_t>(w) * 4,
                                                 w, h, ci::Format::RGBA8);
                result = qic::Image::image(bitmap.offset(out.minX(), out.minY()));
            }
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) {
        std::rethrow_exception(failure);
    }
    return *result;
}

} // namespace qik
