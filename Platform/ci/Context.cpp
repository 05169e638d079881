#include "Platform/ci/Context.hpp"

#include "Platform/ci/Cache_p.hpp"
#include "Platform/ci/ColorConversion_p.hpp"
#include "Platform/ci/Node_p.hpp"
#include "Platform/ci/Surface.hpp"
#include "Platform/dispatch/BlockingWait.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"

#include "Platform/ci/Parallel_p.hpp"

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace ci {

using namespace detail;

// ---- intermediate cache

namespace {

// Memory let go by tiles and by render buffers, kept for the next block of its class: fresh
// memory is zeroed and faulted in page by page only to be written over, and neither class reads
// a block before writing it. Each class keeps its blocks within limits of its own. Tiles are
// taken only at their own size (nearly every tile is a full one), within
// IntermediateCache::kPooledBytes, the oldest going first. A render into the surface it reads
// (a brush stroke renders one per sample and square) takes the smallest kept buffer that is
// large enough, of at most eight of up to 4 MiB, the smallest going first: the larger serve
// every size it did. Under the address sanitizer a pooled block is poisoned, so a read through
// memory already let go is still reported.
class BlockPool {
public:
    struct Block {
        std::byte* data = nullptr;
        std::size_t size = 0;
    };

    [[nodiscard]] Block take(PooledMemory kind, std::size_t bytes) {
        const bool exact = limitsOf(kind).exactSize;
        {
            std::lock_guard guard(m_mutex);
            Kept& kept = m_kept[static_cast<std::size_t>(kind)];
            auto best = kept.blocks.rend();
            for (auto it = kept.blocks.rbegin(); it != kept.blocks.rend(); ++it) {
                if (it->size >= bytes && (!exact || it->size == bytes) &&
                    (best == kept.blocks.rend() || it->size < best->size)) {
                    best = it;
                    if (it->size == bytes) {
                        break; // nothing fits better
                    }
                }
            }
            if (best != kept.blocks.rend()) {
                const Block block = *best;
                kept.blocks.erase(std::next(best).base());
                kept.bytes -= block.size;
                ASAN_UNPOISON_MEMORY_REGION(block.data, block.size);
                return block;
            }
        }
        return {static_cast<std::byte*>(::operator new(bytes)), bytes};
    }

    void give(PooledMemory kind, Block block) {
        if (!block.data) {
            return;
        }
        const Limits& limits = limitsOf(kind);
        std::vector<Block> dropped;
        {
            std::lock_guard guard(m_mutex);
            Kept& kept = m_kept[static_cast<std::size_t>(kind)];
            bool keep = block.size <= limits.blockBytes;
            while (keep && (kept.bytes + block.size > limits.bytes || kept.blocks.size() >= limits.blocks)) {
                auto victim = kept.blocks.begin();
                if (!limits.exactSize) {
                    victim = std::min_element(kept.blocks.begin(), kept.blocks.end(),
                                              [](const Block& l, const Block& r) { return l.size < r.size; });
                    if (victim->size >= block.size) {
                        keep = false; // the new block is the smallest
                        break;
                    }
                }
                ASAN_UNPOISON_MEMORY_REGION(victim->data, victim->size);
                kept.bytes -= victim->size;
                dropped.push_back(*victim);
                kept.blocks.erase(victim);
            }
            if (keep) {
                ASAN_POISON_MEMORY_REGION(block.data, block.size);
                kept.blocks.push_back(block);
                kept.bytes += block.size;
            } else {
                dropped.push_back(block);
            }
        }
        release(dropped);
    }

    [[nodiscard]] std::size_t bytes(PooledMemory kind) {
        std::lock_guard guard(m_mutex);
        return m_kept[static_cast<std::size_t>(kind)].bytes;
    }

    void clear() {
        std::vector<Block> dropped;
        {
            std::lock_guard guard(m_mutex);
            for (Kept& kept : m_kept) {
                for (const Block& block : kept.blocks) {
                    ASAN_UNPOISON_MEMORY_REGION(block.data, block.size);
                    dropped.push_back(block);
                }
                kept.blocks.clear();
                kept.bytes = 0;
            }
        }
        release(dropped);
    }

private:
    struct Limits {
        std::size_t bytes;      // kept in all
        std::size_t blocks;     // kept at most
        std::size_t blockBytes; // the largest kept
        bool exactSize;         // taken only at its own size
    };
    static constexpr std::size_t kRenderBufferBytes = std::size_t(4) << 20;
    static constexpr std::size_t kRenderBuffers = 8;

    static const Limits& limitsOf(PooledMemory kind) {
        static constexpr Limits tiles{IntermediateCache::kPooledBytes, std::numeric_limits<std::size_t>::max(),
                                      IntermediateCache::kPooledBytes, true};
        static constexpr Limits renderBuffers{kRenderBuffers * kRenderBufferBytes, kRenderBuffers, kRenderBufferBytes,
                                              false};
        return kind == PooledMemory::tile ? tiles : renderBuffers;
    }

    // Freed after the lock, so takers of the other class do not wait for the system.
    static void release(const std::vector<Block>& blocks) {
        for (const Block& block : blocks) {
            ::operator delete(block.data);
        }
    }

    struct Kept {
        std::deque<Block> blocks; // oldest first
        std::size_t bytes = 0;
    };
    std::mutex m_mutex;
    std::array<Kept, 2> m_kept;
};

// Never destroyed: tiles held by statics may go during exit.
BlockPool& blockPool() {
    static auto* pool = new BlockPool();
    return *pool;
}

} // namespace

PooledBlock::PooledBlock(PooledMemory kind, std::size_t bytes) : m_kind(kind) {
    if (bytes > 0) {
        const BlockPool::Block block = blockPool().take(kind, bytes);
        m_data = block.data;
        m_size = block.size;
    }
}

PooledBlock::~PooledBlock() { blockPool().give(m_kind, {m_data, m_size}); }

std::size_t pooledBytes(PooledMemory kind) { return blockPool().bytes(kind); }

void releasePooledTileMemory() {
    blockPool().clear();
    releaseScratchPools();
    releaseKeptSurfaceMemory();
}

IntermediateCache::Pixels::Pixels(std::size_t count)
    : m_block(PooledMemory::tile, count * sizeof(float)), m_size(count) {}

std::size_t IntermediateCache::KeyHash::operator()(const Key& k) const noexcept {
    std::uint64_t h = mixHash(mixHash(mixHash(mixHash(k.node, k.digest), static_cast<std::uint64_t>(k.column)),
                                      static_cast<std::uint64_t>(k.row)),
                              static_cast<std::uint64_t>(k.form));
    return static_cast<std::size_t>(h);
}

namespace {

// Every live cache, for the nodes that go. Never destroyed: contexts held by statics go
// during exit.
struct CacheRegistry {
    std::mutex mutex;
    std::vector<IntermediateCache*> caches;
};

CacheRegistry& cacheRegistry() {
    static auto* registry = new CacheRegistry();
    return *registry;
}

} // namespace

IntermediateCache::IntermediateCache(std::size_t maximumBytes) : m_maximumBytes(maximumBytes) {
    auto& registry = cacheRegistry();
    std::lock_guard guard(registry.mutex);
    registry.caches.push_back(this);
}

IntermediateCache::~IntermediateCache() {
    auto& registry = cacheRegistry();
    std::lock_guard guard(registry.mutex);
    std::erase(registry.caches, this);
}

void IntermediateCache::dropNodeEverywhere(std::uint64_t node) {
    auto& registry = cacheRegistry();
    std::lock_guard guard(registry.mutex);
    for (IntermediateCache* cache : registry.caches) {
        cache->dropNode(node);
    }
}

std::shared_ptr<const IntermediateCache::Tile> IntermediateCache::find(const Key& key) {
    std::lock_guard guard(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        return nullptr;
    }
    m_order.splice(m_order.begin(), m_order, it->second.position);
    return it->second.tile;
}

std::shared_ptr<const IntermediateCache::Tile> IntermediateCache::eraseLocked(Entries::iterator entry) {
    std::shared_ptr<const Tile> tile = std::move(entry->second.tile);
    m_bytes -= tile->bytes();
    if (const auto count = m_tilesByNode.find(entry->first.node);
        count != m_tilesByNode.end() && --count->second == 0) {
        m_tilesByNode.erase(count);
    }
    m_order.erase(entry->second.position);
    m_entries.erase(entry);
    return tile;
}

void IntermediateCache::insert(const Key& key, std::shared_ptr<const Tile> tile) {
    const std::size_t size = tile->bytes();
    std::lock_guard guard(m_mutex);
    if (size > m_maximumBytes) {
        return;
    }
    if (auto it = m_entries.find(key); it != m_entries.end()) {
        eraseLocked(it);
    }
    while (m_bytes + size > m_maximumBytes && !m_order.empty()) {
        eraseLocked(m_entries.find(m_order.back()));
    }
    m_order.push_front(key);
    m_entries.emplace(key, Entry{std::move(tile), m_order.begin()});
    ++m_tilesByNode[key.node];
    m_bytes += size;
}

void IntermediateCache::dropNode(std::uint64_t node) {
    // The tiles go after the lock: their memory returns to the pool, which has a lock of its own.
    std::vector<std::shared_ptr<const Tile>> dropped;
    std::lock_guard guard(m_mutex);
    if (!m_tilesByNode.contains(node)) {
        return;
    }
    for (auto position = m_order.begin(); position != m_order.end();) {
        const auto next = std::next(position);
        if (position->node == node) {
            dropped.push_back(eraseLocked(m_entries.find(*position)));
        }
        position = next;
    }
}

void IntermediateCache::clear() {
    std::lock_guard guard(m_mutex);
    m_entries.clear();
    m_order.clear();
    m_tilesByNode.clear();
    m_bytes = 0;
}

std::size_t IntermediateCache::bytes() const {
    std::lock_guard guard(m_mutex);
    return m_bytes;
}

// ---- tiled rendering

namespace detail {

namespace {
constexpr std::int64_t kTile = 256;

// 8-bit memory a tile's levels go to: image row y at data + (y − rect.y) · stride bytes.
struct LevelDestination {
    std::uint8_t* data;
    std::int64_t stride;
    Format order;
};

// Each tile is stored with the index of the rectangle it is part of. With levelsAt, a tile that
// lies inside the pixels of a node with 8-bit levels is written as those levels where
// levelsAt(tile, rectangle) says, never widened to floats. With rowsApart, store may be handed a
// tile one row at a time, and a graph GroundedLayerRows knows is worked out so.
void renderTiles(const Node& node, std::span<const IRect> rects, std::int64_t tile, RenderState& state,
                 const std::function<void(const Buffer&, std::size_t)>& store,
                 const std::function<LevelDestination(const IRect&, std::size_t)>* levelsAt = nullptr,
                 bool rowsApart = false) {
    // The tiles of all the rectangles go to one parallel loop, so many small ones still
    // share the threads.
    struct Tile {
        IRect rect;
        std::size_t of;
    };
    std::vector<Tile> tiles;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const IRect& rect = rects[i];
        for (std::int64_t y = rect.y; y < rect.maxY(); y += tile) {
            for (std::int64_t x = rect.x; x < rect.maxX(); x += tile) {
                tiles.push_back({IRect{x, y, tile, tile}.intersect(rect), i});
            }
        }
    }
    const bool bytes = levelsAt && node.writesLevels();
    // Counting pixels per node needs every node's pull; levels written as they are take no rows.
    const std::optional<GroundedLayerRows> grounded =
        rowsApart && !bytes && !state.countsPixels ? GroundedLayerRows::of(node) : std::nullopt;
    const auto one = [&](std::int64_t index) {
        state.enterTile();
        const auto& [t, of] = tiles[static_cast<std::size_t>(index)];
        if (bytes && node.pixels().contains(t)) {
            const LevelDestination d = (*levelsAt)(t, of);
            node.writeBytes(t, state, d.data, d.stride, d.order);
            return;
        }
        if (grounded) {
            grounded->render(t, state, [&, piece = of](const Buffer& row) { store(row, piece); });
            return;
        }
        Scratch scratch(t);
        node.pull(scratch.buffer(), state);
        store(scratch.buffer(), of);
    };
    parallelFor(static_cast<std::int64_t>(tiles.size()), one);
}

} // namespace

void renderInto(const Node& node, const IRect& rect, std::byte* base, std::size_t bytesPerRow, Format format,
                RenderState& state) {
    const std::size_t bpp = bytesPerPixel(format);
    renderTiles(
        node, std::span(&rect, 1), kTile, state,
        [&](const Buffer& b, std::size_t) {
            for (std::int64_t y = b.rect.y; y < b.rect.maxY(); ++y) {
                std::byte* dst = base + static_cast<std::size_t>(rect.maxY() - 1 - y) * bytesPerRow +
                                 static_cast<std::size_t>(b.rect.x - rect.x) * bpp;
                storeRow(format, b.row(y).data(), dst, static_cast<std::size_t>(b.rect.w));
            }
        },
        nullptr, true);
}

} // namespace detail

// ---- context

RenderDestination RenderDestination::forSurface(std::shared_ptr<Surface> surface) {
    RenderDestination d;
    d.data = surface->baseAddress();
    d.width = surface->width();
    d.height = surface->height();
    d.bytesPerRow = surface->bytesPerRow();
    d.format = surface->format();
    d.surface = std::move(surface);
    return d;
}

Context::Context(ContextOptions options)
    : m_options(options), m_cache(std::make_unique<IntermediateCache>(options.cacheBytes)),
      m_output(OutputConversion::make(options.outputColorSpace)) {}

Context::~Context() = default;

void Context::clearCaches() const { m_cache->clear(); }
std::size_t Context::cachedBytes() const { return m_cache->bytes(); }

namespace {

// A float destination at least this large (the processor's last-level cache) is written past
// the caches: written through them, each line would first be read in only to be overwritten.
constexpr std::size_t kStreamedBytes = std::size_t(32) << 20;

// A row of float pixels written past the caches; false (nothing written) when the row is not
// on a pixel's 16-byte boundary.
bool streamRow(const float* src, std::byte* dst, std::size_t pixels) {
#if defined(__x86_64__)
    if (reinterpret_cast<std::uintptr_t>(dst) % 16 != 0) {
        return false;
    }
    auto* d = reinterpret_cast<float*>(dst);
    for (std::size_t i = 0; i < 4 * pixels; i += 4) {
        _mm_stream_ps(d + i, _mm_loadu_ps(src + i));
    }
    return true;
#else
    (void)src, (void)dst, (void)pixels;
    return false;
#endif
}

// Streamed stores are ordered before the render's end is seen by other threads.
void finishStreaming() {
#if defined(__x86_64__)
    _mm_sfence();
#endif
}

bool reads(const Node& root, const Surface* surface) {
    // A work list, not recursion: the graph of a page is as deep as its layer stack.
    std::unordered_set<const Node*> seen{&root};
    std::vector<const Node*> pending{&root};
    while (!pending.empty()) {
        const Node& node = *pending.back();
        pending.pop_back();
        if (node.surface() == surface) {
            return true;
        }
        // A pinning node holds a pin of every surface under it.
        if (const auto* held = node.heldPins()) {
            if (std::ranges::any_of(*held, [&](const auto& pin) { return &pin->surface() == surface; })) {
                return true;
            }
            continue;
        }
        for (const NodePtr& input : node.inputs()) {
            if (seen.insert(input.get()).second) {
                pending.push_back(input.get());
            }
        }
    }
    return false;
}

void requireDestinationHoldsItsSize(const RenderDestination& destination) {
    if (!destination.data || destination.width < 1 || destination.height < 1 ||
        destination.bytesPerRow < static_cast<std::size_t>(destination.width) * bytesPerPixel(destination.format)) {
        throw std::invalid_argument("render destination cannot hold its size");
    }
}

// Renders and writes into one surface run in the order they were started, one after another
// under its write lock: the next caller joins the queue rather than waiting.
void queueRender(const RenderDestination& destination, std::function<void()> work) {
    if (destination.surface) {
        destination.surface->writeInOrder(std::move(work));
    } else {
        dispatch::globalQueue()->async(std::move(work));
    }
}

} // namespace

void Context::render(const Image& image, const cg::Rect& fromRect, const RenderDestination& destination,
                     cg::Point atPoint, RenderStatistics* statistics, const RenderCheckpoint& checkpoint) const {
    if (destination.surface) {
        SurfaceLock lock(*destination.surface, LockOptions::readWrite);
        renderLocked(image, fromRect, destination, atPoint, statistics, checkpoint);
    } else {
        renderLocked(image, fromRect, destination, atPoint, statistics, checkpoint);
    }
}

void Context::renderLocked(const Image& image, const cg::Rect& fromRect, const RenderDestination& destination,
                           cg::Point atPoint, RenderStatistics* statistics, const RenderCheckpoint& checkpoint) const {
    requireDestinationHoldsItsSize(destination);
    IRect from = pixelsOf(fromRect);
    if (from.empty()) {
        return;
    }
    const auto px = static_cast<std::int64_t>(std::floor(atPoint.x)),
               py = static_cast<std::int64_t>(std::floor(atPoint.y));
    // The part of the rectangle that lands inside the destination, in image coordinates.
    const IRect window = IRect{px, py, from.w, from.h}.intersect({0, 0, destination.width, destination.height});
    if (window.empty()) {
        return;
    }
    const std::int64_t shiftX = from.x - px, shiftY = from.y - py;
    const IRect rect{window.x + shiftX, window.y + shiftY, window.w, window.h};
    renderPiecesLocked(image, std::span(&rect, 1), shiftX, shiftY, destination, statistics, checkpoint);
}

void Context::renderPiecesLocked(const Image& image, std::span<const IRect> pieces, std::int64_t shiftX,
                                 std::int64_t shiftY, const RenderDestination& destination,
                                 RenderStatistics* statistics, const RenderCheckpoint& checkpoint) const {
    // The pieces lie inside the destination and apart; the rows they span bound the buffer.
    IRect rect;
    for (const IRect& piece : pieces) {
        rect = rect.unite(piece);
    }
    if (rect.empty()) {
        return;
    }

    RenderState state;
    state.highQualityDownsample = m_options.highQualityDownsample;
    state.cache = m_options.cacheIntermediates ? m_cache.get() : nullptr;
    state.checkpoint = checkpoint ? &checkpoint : nullptr;
    state.countsPixels = statistics != nullptr;
    const std::size_t bpp = bytesPerPixel(destination.format);
    auto* base = static_cast<std::byte*>(destination.data);
    // The memory row of the destination's row dy (counted up from its bottom).
    const bool bottomUp = destination.rowsBottomUp && !destination.surface;
    const auto memoryRow = [&](std::int64_t dy) {
        return static_cast<std::size_t>(bottomUp ? dy : destination.height - 1 - dy);
    };
    // An image that reads the surface it is rendered into (accumulating strokes) reads it as
    // it was before the render: the tiles go to a buffer that holds the pieces one after
    // another (a thin stroke's pieces cover little of their box), copied in at the end, and the
    // surface is read in place under the write lock this render holds.
    std::optional<PooledBlock> pending;
    std::vector<std::size_t> pendingOffsets; // of each piece's first byte
    if (destination.surface) {
        if (reads(*image.node(), destination.surface.get())) {
            state.destination = destination.surface.get();
            state.destinationSnapshot = static_cast<const std::byte*>(destination.surface->baseAddress());
            std::size_t bytes = 0;
            for (const IRect& piece : pieces) {
                pendingOffsets.push_back(bytes);
                bytes += static_cast<std::size_t>(piece.area()) * bpp;
            }
            pending.emplace(PooledMemory::renderBuffer, bytes);
        }
    }
    // Where pixel (x, y) of piece p goes in the pending buffer; its rows run top-down.
    const auto pendingAt = [&](std::size_t p, std::int64_t x, std::int64_t y) {
        const IRect& piece = pieces[p];
        return pending->data() + pendingOffsets[p] +
               static_cast<std::size_t>((piece.maxY() - 1 - y) * piece.w + (x - piece.x)) * bpp;
    };
    state.pinSurfaces(*image.node());
    const auto* output = static_cast<const OutputConversion*>(m_output.get());
    const bool streamed = !pending && destination.format == Format::RGBAf &&
                          static_cast<std::size_t>(rect.area()) * bpp >= kStreamedBytes;
    const auto store = [&](const Buffer& b, std::size_t piece) {
        if (output) {
            output->convert(b);
        }
        if (streamed) {
            for (std::int64_t y = b.rect.y; y < b.rect.maxY(); ++y) {
                const std::int64_t dy = y - shiftY, dx = b.rect.x - shiftX;
                std::byte* dst = base + memoryRow(dy) * destination.bytesPerRow + static_cast<std::size_t>(dx) * bpp;
                if (!streamRow(b.row(y).data(), dst, static_cast<std::size_t>(b.rect.w))) {
                    std::memcpy(dst, b.row(y).data(), static_cast<std::size_t>(b.rect.w) * bpp);
                }
            }
            finishStreaming();
            return;
        }
        for (std::int64_t y = b.rect.y; y < b.rect.maxY(); ++y) {
            std::byte* dst;
            if (pending) {
                dst = pendingAt(piece, b.rect.x, y);
            } else {
                const std::int64_t dy = y - shiftY, dx = b.rect.x - shiftX;
                dst = base + memoryRow(dy) * destination.bytesPerRow + static_cast<std::size_t>(dx) * bpp;
            }
            storeRow(destination.format, b.row(y).data(), dst, static_cast<std::size_t>(b.rect.w));
        }
    };
    // 8-bit levels go into 8-bit memory as they are: a level / 255 written as 8 bits is that
    // level again.
    const bool byteDestination =
        !output && (destination.format == Format::RGBA8 || destination.format == Format::BGRA8 ||
                    destination.format == Format::ARGB8);
    // Memory rows run top-down, in the pending buffer as in the destination.
    const std::function<LevelDestination(const IRect&, std::size_t)> levelsAt =
        [&](const IRect& t, std::size_t piece) -> LevelDestination {
        if (pending) {
            return {reinterpret_cast<std::uint8_t*>(pendingAt(piece, t.x, t.y)),
                    -pieces[piece].w * static_cast<std::int64_t>(bpp), destination.format};
        }
        const std::int64_t dy = t.y - shiftY, dx = t.x - shiftX;
        const auto bytesPerRow = static_cast<std::int64_t>(destination.bytesPerRow);
        return {reinterpret_cast<std::uint8_t*>(base) + static_cast<std::int64_t>(memoryRow(dy)) * bytesPerRow +
                    dx * static_cast<std::int64_t>(bpp),
                bottomUp ? bytesPerRow : -bytesPerRow, destination.format};
    };
    const auto* bytes = byteDestination ? &levelsAt : nullptr;
    // A colour conversion is handed whole tiles, as it always was.
    const bool rowsApart = !output;
    // Small renders use smaller tiles so that every thread gets work; pixels do not depend
    // on the tiling.
    std::int64_t tile = std::max<std::int64_t>(16, m_options.tileSize);
    const int threads =
        m_options.maximumThreads > 0 ? m_options.maximumThreads : tbb::this_task_arena::max_concurrency();
    const auto tiles = [&](std::int64_t t) {
        std::int64_t count = 0;
        for (const IRect& piece : pieces) {
            count += ((piece.w + t - 1) / t) * ((piece.h + t - 1) / t);
        }
        return count;
    };
    while (tile > 64 && tiles(tile) < 2 * threads) {
        tile /= 2;
    }
    dispatch::retainParallelWorkers();
    if (m_options.maximumThreads > 0) {
        tbb::task_arena arena(m_options.maximumThreads);
        arena.execute([&] { renderTiles(*image.node(), pieces, tile, state, store, bytes, rowsApart); });
    } else {
        renderTiles(*image.node(), pieces, tile, state, store, bytes, rowsApart);
    }
    if (pending) {
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            const IRect& piece = pieces[p];
            for (std::int64_t y = piece.y; y < piece.maxY(); ++y) {
                const std::int64_t dy = y - shiftY;
                std::memcpy(base + memoryRow(dy) * destination.bytesPerRow +
                                static_cast<std::size_t>(piece.x - shiftX) * bpp,
                            pendingAt(p, piece.x, y), static_cast<std::size_t>(piece.w) * bpp);
            }
        }
    }
    if (statistics) {
        statistics->pixels = state.statistics();
    }
}

struct RenderTask::State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr error;
    // The surface whose writes in order it is one of, for a waiter to help with.
    std::weak_ptr<Surface> surface;
};

namespace {

// `body`, then the task's end and its error told to whoever waits (the state's type is deduced:
// it is the task's own).
template <typename State>
std::function<void()> finishing(std::shared_ptr<State> state, std::function<void()> body) {
    return [state = std::move(state), body = std::move(body)] {
        std::exception_ptr error;
        try {
            body();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard guard(state->mutex);
            state->error = error;
            state->finished = true;
        }
        state->done.notify_all();
    };
}

} // namespace

void RenderTask::helpUntilCompleted(std::span<const RenderTask> tasks) {
    std::vector<std::shared_ptr<Surface>> surfaces;
    surfaces.reserve(tasks.size());
    const auto unfinished = [&](std::size_t i) {
        std::lock_guard guard(tasks[i].m_state->mutex);
        return !tasks[i].m_state->finished;
    };
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        surfaces.push_back(tasks[i].m_state && unfinished(i) ? tasks[i].m_state->surface.lock() : nullptr);
    }
    // A task's end is told by its own write, the last the waiter may run of its surface.
    Surface::helpWritesInOrder(surfaces, unfinished);
}

void RenderTask::waitUntilCompleted() const {
    if (!m_state) {
        return;
    }
    // A bare write in order run here that throws is told after the task's own end and error.
    std::exception_ptr helped;
    try {
        helpUntilCompleted({this, 1});
    } catch (...) {
        helped = std::current_exception();
    }
    // A pool worker that waits does not count as runnable, so the render it waits for
    // always finds a worker.
    dispatch::blockingBegin();
    std::unique_lock guard(m_state->mutex);
    m_state->done.wait(guard, [&] { return m_state->finished; });
    dispatch::blockingEnd();
    if (m_state->error) {
        std::rethrow_exception(m_state->error);
    }
    if (helped) {
        std::rethrow_exception(helped);
    }
}

RenderTask Context::startTaskToRender(const Image& image, const cg::Rect& fromRect,
                                      const RenderDestination& destination, cg::Point atPoint) const {
    RenderTask task;
    task.m_state = std::make_shared<RenderTask::State>();
    task.m_state->surface = destination.surface;
    // The surfaces are pinned here, so the render sees them as they are when it is started; the
    // destination is read as the renders queued before this one leave it.
    std::function<void()> work =
        finishing(task.m_state, [this, image = image.pinningSurfaces(), fromRect, destination, atPoint] {
            renderLocked(image, fromRect, destination, atPoint, nullptr, {});
        });
    queueRender(destination, std::move(work));
    return task;
}

std::function<void()> Context::renderingPieces(const std::shared_ptr<RenderTask::State>& task, const Image& image,
                                               std::vector<cg::Rect> pieces, const RenderDestination& destination,
                                               cg::Point origin) const {
    return finishing(task, [this, image = image.pinningSurfaces(), pieces = std::move(pieces), destination, origin] {
        requireDestinationHoldsItsSize(destination);
        const auto shiftX = static_cast<std::int64_t>(std::floor(origin.x)),
                   shiftY = static_cast<std::int64_t>(std::floor(origin.y));
        const IRect window{shiftX, shiftY, destination.width, destination.height};
        std::vector<IRect> inside;
        for (const cg::Rect& piece : pieces) {
            if (const IRect p = pixelsOf(piece).intersect(window); !p.empty()) {
                inside.push_back(p);
            }
        }
        renderPiecesLocked(image, inside, shiftX, shiftY, destination, nullptr, {});
    });
}

RenderTask Context::startTaskToRenderPieces(const Image& image, std::vector<cg::Rect> pieces,
                                            const RenderDestination& destination, cg::Point origin) const {
    RenderTask task;
    task.m_state = std::make_shared<RenderTask::State>();
    task.m_state->surface = destination.surface;
    queueRender(destination, renderingPieces(task.m_state, image, std::move(pieces), destination, origin));
    return task;
}

RenderTask Context::renderPiecesInOrder(const Image& image, std::vector<cg::Rect> pieces,
                                        const RenderDestination& destination, cg::Point origin) const {
    RenderTask task;
    task.m_state = std::make_shared<RenderTask::State>();
    task.m_state->surface = destination.surface;
    // The loops' workers take tens of microseconds to wake: woken now, they do so while the
    // image is pinned and its graph looked at, and join the first tiles. That counts in a render
    // of a tile or so a thread (a large one gained nothing, and lost a little with it); two are
    // enough (a third only added its own cost on four threads); a render that has to queue wakes
    // them for nothing (as does one with no surface, which always queues), and one piece of a
    // tile or less runs on this thread alone.
    const int threads = m_options.maximumThreads > 0 ? 0 : tbb::this_task_arena::max_concurrency();
    double area = 0;
    for (const cg::Rect& piece : pieces) {
        area += piece.width() * piece.height();
    }
    const auto side = static_cast<double>(std::max<std::int64_t>(16, m_options.tileSize));
    const double smallestTile = 64.0 * 64.0, tile = side * side;
    if (destination.surface && threads > 1 && (pieces.size() > 1 || area > smallestTile) && area <= tile * threads) {
        detail::wakeLoopWorkers(std::min(2, threads - 1));
    }
    std::function<void()> work = renderingPieces(task.m_state, image, std::move(pieces), destination, origin);
    if (!destination.surface || !destination.surface->writeInOrderHere(work)) {
        queueRender(destination, std::move(work));
    }
    return task;
}

RenderTask Context::startTaskToWrite(const std::shared_ptr<Surface>& surface, std::function<void()> write,
                                     std::optional<SurfaceRows> rows) const {
    RenderTask task;
    task.m_state = std::make_shared<RenderTask::State>();
    task.m_state->surface = surface;
    surface->writeInOrder(finishing(task.m_state, std::move(write)), rows);
    return task;
}

} // namespace ci
