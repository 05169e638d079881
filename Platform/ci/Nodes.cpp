#include "Platform/ci/AffineSampling_p.hpp"
#include "Platform/ci/BlendRows.hpp"
#include "Platform/ci/BlendRows_p.hpp"
#include "Platform/ci/Cache_p.hpp"
#include "Platform/ci/ColorConversion_p.hpp"
#include "Platform/ci/Fatal.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Format.hpp"
#include "Platform/ci/LargePages.hpp"
#include "Platform/ci/LevelRows.hpp"
#include "Platform/ci/Node_p.hpp"
#include "Platform/ci/Surface.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace ci::detail {

namespace {

std::atomic<std::uint64_t> g_nextNodeID{1};

constexpr IRect kEverywhere{-kFar, -kFar, 2 * kFar, 2 * kFar};

std::int64_t clampCoordinate(double v) {
    if (!(v > -static_cast<double>(kFar))) {
        return -kFar;
    }
    if (!(v < static_cast<double>(kFar))) {
        return kFar;
    }
    return static_cast<std::int64_t>(v);
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

// Per-thread pool of scratch blocks. Every worker's pool is listed, so the blocks of workers
// that render no more (the document went) can be given back from outside: kept by each of
// many workers, they add up to hundreds of megabytes that no document holds.
struct Block {
    std::unique_ptr<float[]> data;
    std::size_t capacity = 0;
};
struct ScratchPool {
    std::mutex mutex;
    std::vector<Block> blocks;
};
struct ScratchPoolRegistry {
    std::mutex mutex;
    std::vector<ScratchPool*> pools;
};
// Never destroyed: workers may end during exit.
ScratchPoolRegistry& scratchPoolRegistry() {
    static auto* registry = new ScratchPoolRegistry();
    return *registry;
}
struct ListedScratchPool {
    ScratchPool pool;
    ListedScratchPool() {
        auto& registry = scratchPoolRegistry();
        std::lock_guard guard(registry.mutex);
        registry.pools.push_back(&pool);
    }
    ~ListedScratchPool() {
        auto& registry = scratchPoolRegistry();
        std::lock_guard guard(registry.mutex);
        std::erase(registry.pools, &pool);
    }
    ListedScratchPool(const ListedScratchPool&) = delete;
    ListedScratchPool& operator=(const ListedScratchPool&) = delete;
};
thread_local ListedScratchPool t_pool;
// The largest block a worker keeps: four full tiles of float pixels.
constexpr std::size_t kPooledScratchFloats = std::size_t(4) * 256 * 256 * 4;

} // namespace

IRect pixelsOf(const cg::Rect& r) {
    if (r.isNull() || r.isEmpty()) {
        return {};
    }
    if (r.isInfinite()) {
        return kEverywhere;
    }
    const std::int64_t x0 = clampCoordinate(std::floor(r.minX())), y0 = clampCoordinate(std::floor(r.minY()));
    const std::int64_t x1 = clampCoordinate(std::ceil(r.maxX())), y1 = clampCoordinate(std::ceil(r.maxY()));
    return {x0, y0, x1 - x0, y1 - y0};
}

IRect pixelsOfCentres(const cg::Rect& r) {
    if (r.isNull() || r.isEmpty()) {
        return {};
    }
    if (r.isInfinite()) {
        return kEverywhere;
    }
    const std::int64_t x0 = clampCoordinate(std::ceil(r.minX() - 0.5)), y0 = clampCoordinate(std::ceil(r.minY() - 0.5));
    const std::int64_t x1 = clampCoordinate(std::ceil(r.maxX() - 0.5)), y1 = clampCoordinate(std::ceil(r.maxY() - 0.5));
    if (x1 <= x0 || y1 <= y0) {
        return {};
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

void Buffer::clear() const {
    for (std::int64_t y = rect.y; y < rect.maxY(); ++y) {
        std::memset(row(y).data(), 0, row(y).size_bytes());
    }
}

void Buffer::copyFrom(const Buffer& source) const {
    const IRect r = rect.intersect(source.rect);
    for (std::int64_t y = r.y; y < r.maxY(); ++y) {
        std::memcpy(at(r.x, y), source.at(r.x, y), static_cast<std::size_t>(r.w) * 4 * sizeof(float));
    }
}

Scratch::Scratch(const IRect& rect) {
    // A region of interest can be unbounded (an infinite input asked for everywhere); such a
    // request fails the render instead of overflowing.
    constexpr std::int64_t kMaxSide = std::int64_t(1) << 24, kMaxArea = std::int64_t(1) << 31;
    if (rect.w > kMaxSide || rect.h > kMaxSide || rect.area() > kMaxArea) {
        throw std::length_error("region of interest too large to render");
    }
    const std::size_t need = static_cast<std::size_t>(std::max<std::int64_t>(rect.area(), 1)) * 4;
    ScratchPool& listed = t_pool.pool;
    std::unique_lock lock(listed.mutex);
    auto& pool = listed.blocks;
    std::size_t best = pool.size();
    for (std::size_t i = 0; i < pool.size(); ++i) {
        if (pool[i].capacity >= need && (best == pool.size() || pool[i].capacity < pool[best].capacity)) {
            best = i;
        }
    }
    Block block;
    if (best < pool.size()) {
        block = std::move(pool[best]);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(best));
    } else {
        lock.unlock();
        block.data.reset(new float[need]);
        block.capacity = need;
    }
    m_capacity = block.capacity;
    m_buffer = {block.data.release(), rect.w * 4, rect};
}

Scratch::~Scratch() {
    Block block{std::unique_ptr<float[]>(m_buffer.data), m_capacity};
    // Tile-sized blocks are kept; a block for a larger region (a whole page asked for at once)
    // goes back at once: kept by every worker that once made one, those add up to gigabytes no
    // document holds.
    if (block.capacity > kPooledScratchFloats) {
        return;
    }
    ScratchPool& listed = t_pool.pool;
    std::lock_guard guard(listed.mutex);
    auto& pool = listed.blocks;
    constexpr std::size_t kKeep = 8;
    if (pool.size() >= kKeep) {
        // Drop the smallest so the pool keeps the blocks that fit large tiles.
        auto smallest = std::min_element(pool.begin(), pool.end(),
                                         [](const Block& a, const Block& b) { return a.capacity < b.capacity; });
        if (smallest->capacity >= block.capacity) {
            return;
        }
        pool.erase(smallest);
    }
    pool.push_back(std::move(block));
}

void releaseScratchPools() {
    auto& registry = scratchPoolRegistry();
    std::vector<Block> released;
    std::lock_guard guard(registry.mutex);
    for (ScratchPool* pool : registry.pools) {
        std::lock_guard poolGuard(pool->mutex);
        std::ranges::move(pool->blocks, std::back_inserter(released));
        pool->blocks.clear();
    }
}

void RenderState::countLocked(const Node& node, std::int64_t pixels) {
    std::lock_guard guard(m_mutex);
    m_pixels[&node] += pixels;
}

std::unordered_map<std::string, std::int64_t> RenderState::statistics() const {
    std::lock_guard guard(m_mutex);
    std::unordered_map<std::string, std::int64_t> result;
    for (const auto& [node, pixels] : m_pixels) {
        result[node->name()] += pixels;
    }
    return result;
}

RenderState::SharedPixels& RenderState::sharedPixels(const Node& node) {
    std::lock_guard guard(m_sharedMutex);
    std::unique_ptr<SharedPixels>& kept = m_shared[{&node, std::this_thread::get_id()}];
    if (!kept) {
        kept = std::make_unique<SharedPixels>();
    }
    return *kept;
}

std::uint64_t RenderState::digest(const Node& node) {
    const auto known = [&](const Node& n) -> const std::uint64_t* {
        std::lock_guard guard(m_mutex);
        const auto it = m_digests.find(&n);
        return it == m_digests.end() ? nullptr : &it->second;
    };
    // Inputs before the node, with a work list: the graph of a page is as deep as its layer
    // stack.
    std::vector<const Node*> pending{&node};
    while (!pending.empty()) {
        const Node& n = *pending.back();
        if (known(n)) {
            pending.pop_back();
            continue;
        }
        bool ready = true;
        for (const NodePtr& input : n.inputs()) {
            if (!known(*input)) {
                pending.push_back(input.get());
                ready = false;
            }
        }
        if (!ready) {
            continue;
        }
        std::uint64_t h = mix(0, n.id());
        if (Surface* s = n.surface()) {
            // The state the render reads: the pinned one, else the live one.
            const auto pinned = pins.find(s);
            h = mix(mix(h, s->id()), pinned != pins.end() ? pinned->second->generation() : s->generation());
        }
        for (const NodePtr& input : n.inputs()) {
            h = mix(h, *known(*input));
        }
        std::lock_guard guard(m_mutex);
        m_digests[&n] = h;
        pending.pop_back();
    }
    return *known(node);
}

std::uint64_t RenderState::surfaceDigest(const Node& root) {
    {
        std::lock_guard guard(m_mutex);
        if (const auto it = m_surfaceDigests.find(&root); it != m_surfaceDigests.end()) {
            return it->second;
        }
    }
    // Every node once, in a fixed order (inputs in order, depth first), with a work list.
    std::uint64_t h = mix(0, 0x5eed);
    std::unordered_set<const Node*> seen{&root};
    std::vector<const Node*> pending{&root};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        if (Surface* s = node->surface()) {
            const auto pinned = pins.find(s);
            h = mix(mix(h, s->id()), pinned != pins.end() ? pinned->second->generation() : s->generation());
        }
        const auto& inputs = node->inputs();
        for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) {
            if (seen.insert(it->get()).second) {
                pending.push_back(it->get());
            }
        }
    }
    std::lock_guard guard(m_mutex);
    m_surfaceDigests[&root] = h;
    return h;
}

void RenderState::pinSurfaces(const Node& root) {
    // The nodes once each, parents before their inputs.
    // A work list, not recursion: the graph of a page is as deep as its layer stack.
    std::vector<const Node*> nodes;
    std::unordered_set<const Node*> seen{&root};
    std::vector<const Node*> pending{&root};
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        nodes.push_back(node);
        // A pinning node holds a pin of every surface under it, taken before any below it: the
        // walk need not go on there (a recipe pinned once is cropped and pinned again to render).
        if (node->heldPins()) {
            continue;
        }
        const auto& inputs = node->inputs();
        for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) {
            if (seen.insert(it->get()).second) {
                pending.push_back(it->get());
            }
        }
    }
    // Pins taken where the recipe was made win, the outermost first; the rest are pinned now.
    for (const Node* node : nodes) {
        if (const auto* held = node->heldPins()) {
            for (const auto& pin : *held) {
                pins.try_emplace(&pin->surface(), pin);
            }
        }
    }
    for (const Node* node : nodes) {
        // The surface the render writes is read through its snapshot, under its write lock.
        if (Surface* s = node->surface(); s != nullptr && s != destination && !pins.contains(s)) {
            pins.emplace(s, s->pin());
        }
    }
}

Node::Node(std::string name, const cg::Rect& extent, std::vector<NodePtr> inputs)
    : m_name(std::move(name)), m_extent(extent), m_pixels(pixelsOf(extent)),
      m_id(g_nextNodeID.fetch_add(1, std::memory_order_relaxed)), m_inputs(std::move(inputs)) {}

Node::~Node() {
    if (m_hasCachedTiles.load(std::memory_order_relaxed)) {
        IntermediateCache::dropNodeEverywhere(m_id);
    }
    // Inputs this node alone holds are released one at a time, their own inputs taken over
    // first: releasing a chain of thousands by nested destructors overflows the stack.
    std::vector<NodePtr> pending = std::move(m_inputs);
    while (!pending.empty()) {
        NodePtr input = std::move(pending.back());
        pending.pop_back();
        if (input.use_count() == 1) {
            auto& inputs = const_cast<Node&>(*input).m_inputs;
            std::move(inputs.begin(), inputs.end(), std::back_inserter(pending));
            inputs.clear();
        }
    }
}

namespace {

// The parts of whole outside inner (which lies inside it or is empty): bands below and above it
// across the whole width, then the pieces left and right of it.
std::array<IRect, 4> partsOutside(const IRect& whole, const IRect& inner) {
    if (inner.empty()) {
        return {whole, IRect{}, IRect{}, IRect{}};
    }
    return {IRect{whole.x, whole.y, whole.w, inner.y - whole.y},
            IRect{whole.x, inner.maxY(), whole.w, whole.maxY() - inner.maxY()},
            IRect{whole.x, inner.y, inner.x - whole.x, inner.h},
            IRect{inner.maxX(), inner.y, whole.maxX() - inner.maxX(), inner.h}};
}

// Zeros in the buffer outside inside, but for what the node that pulled it in place writes over.
void clearAround(const Buffer& buffer, const IRect& inside, const IRect& writtenOver) {
    if (writtenOver.empty()) {
        buffer.clear();
        return;
    }
    for (const IRect& part : partsOutside(buffer.rect, inside)) {
        for (const IRect& piece : partsOutside(part, part.intersect(writtenOver))) {
            if (!piece.empty()) {
                buffer.sub(piece).clear();
            }
        }
    }
}

} // namespace

void Node::pull(const Buffer& out, RenderState& state) const {
    // Down the chain of in-place inputs first, then the nodes finish bottom-up: the order of
    // the recursive form, in constant stack depth. Finishing may pull other inputs, which
    // reenters here with the list's later part.
    struct Step {
        const Node* node;
        Buffer out;
    };
    thread_local std::vector<Step> t_steps;
    const std::size_t base = t_steps.size();
    struct Unwind {
        std::size_t base;
        ~Unwind() { t_steps.resize(base); }
    } unwind{base};
    const Node* node = this;
    Buffer buffer = out;
    IRect writtenOver; // by the node that pulls this one in place
    for (;;) {
        const IRect inside = buffer.rect.intersect(node->m_pixels);
        if (inside != buffer.rect) {
            clearAround(buffer, inside, writtenOver);
        }
        if (inside.empty()) {
            break;
        }
        state.count(*node, inside.area());
        buffer = buffer.sub(inside);
        const InPlaceInput next = node->inPlaceInput(state);
        if (!next.node) {
            node->compute(buffer, state);
            break;
        }
        t_steps.push_back({node, buffer});
        writtenOver = node->writtenOverInPlace(buffer.rect);
        buffer.rect.x -= next.dx;
        buffer.rect.y -= next.dy;
        writtenOver.x -= next.dx;
        writtenOver.y -= next.dy;
        node = next.node;
    }
    while (t_steps.size() > base) {
        const Step step = t_steps.back();
        t_steps.pop_back();
        step.node->finishInPlace(step.out, state);
    }
}

void Node::readBytes(const IRect& rect, RenderState& state, const ByteReader& read) const {
    state.count(*this, rect.area());
    computeBytes(rect, state, read);
}

void Node::computeBytes(const IRect&, RenderState&, const ByteReader&) const {
    CI_FATAL("computeBytes of a node without 8-bit pixels");
}

void Node::readReachedBytes(const IRect& rect, RenderState& state, const ByteReader& read) const {
    state.count(*this, rect.area());
    if (hasLevels()) {
        computeBytes(rect, state, read);
        return;
    }
    computeReachedBytes(rect, state, read);
}

void Node::computeReachedBytes(const IRect& rect, RenderState& state, const ByteReader& read) const {
    computeBytes(rect, state, read);
}

void Node::writeBytes(const IRect& rect, RenderState& state, std::uint8_t* data, std::int64_t stride,
                      Format order) const {
    state.count(*this, rect.area());
    computeBytesInto(rect, state, data, stride, order);
}

void Node::computeBytesInto(const IRect& rect, RenderState& state, std::uint8_t* data, std::int64_t stride,
                            Format order) const {
    computeBytes(rect, state, [&](const ByteRows& rows) { copyLevels(rows, data, stride, order); });
}

namespace {
// One order into another with the positions known when compiling: each pixel is one 32-bit
// word shifted and masked, which the compiler does many pixels at a time; moving byte by byte
// through positions known only at run time costs several times a page's copy.
template <Format From, Format To>
void reorderLevels(const std::uint8_t* src, std::uint8_t* dst, std::size_t count) {
    constexpr std::array<std::size_t, 4> in = levelPositions(From), out = levelPositions(To);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t word = 0;
        std::memcpy(&word, src + 4 * i, 4);
        std::uint32_t moved = 0;
        for (std::size_t c = 0; c < 4; ++c) {
            // Byte order in memory is the word's from its low end on every supported processor.
            moved |= ((word >> (8 * in[c])) & 0xffu) << (8 * out[c]);
        }
        std::memcpy(dst + 4 * i, &moved, 4);
    }
}

template <Format From>
bool reorderLevelsFrom(const std::uint8_t* src, std::uint8_t* dst, Format to, std::size_t count) {
    switch (to) {
    case Format::RGBA8:
        reorderLevels<From, Format::RGBA8>(src, dst, count);
        return true;
    case Format::BGRA8:
        reorderLevels<From, Format::BGRA8>(src, dst, count);
        return true;
    case Format::ARGB8:
        reorderLevels<From, Format::ARGB8>(src, dst, count);
        return true;
    default:
        return false;
    }
}
} // namespace

void copyLevels(const std::uint8_t* src, Format from, std::uint8_t* dst, Format to, std::size_t count) {
    if (from == to) {
        std::memcpy(dst, src, 4 * count);
        return;
    }
    if constexpr (std::endian::native == std::endian::little) {
        const bool done = from == Format::RGBA8   ? reorderLevelsFrom<Format::RGBA8>(src, dst, to, count)
                          : from == Format::BGRA8 ? reorderLevelsFrom<Format::BGRA8>(src, dst, to, count)
                          : from == Format::ARGB8 ? reorderLevelsFrom<Format::ARGB8>(src, dst, to, count)
                                                  : false;
        if (done) {
            return;
        }
    }
    const std::array<std::size_t, 4> in = levelPositions(from), out = levelPositions(to);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t c = 0; c < 4; ++c) {
            dst[4 * i + out[c]] = src[4 * i + in[c]];
        }
    }
}

void copyLevels(const ByteRows& rows, std::uint8_t* data, std::int64_t stride, Format order) {
    for (std::int64_t y = rows.rect.y; y < rows.rect.maxY(); ++y) {
        copyLevels(rows.at(rows.rect.x, y), rows.order, data + (y - rows.rect.y) * stride, order,
                   static_cast<std::size_t>(rows.rect.w));
    }
}

void Node::compute(const Buffer& out, RenderState& state) const {
    const InPlaceInput next = inPlaceInput(state);
    if (!next.node) {
        return;
    }
    Buffer moved = out;
    moved.rect.x -= next.dx;
    moved.rect.y -= next.dy;
    next.node->pull(moved, state);
    finishInPlace(out, state);
}

Node::InPlaceInput PointwiseNode::inPlaceInput(const RenderState& state) const {
    if (inputs().empty() || (readsFirstInputApart() && inputs()[0]->viewsCacheCells(state))) {
        return {};
    }
    return {inputs()[0].get()};
}

void PointwiseNode::compute(const Buffer& out, RenderState& state) const {
    if (inputs().empty()) {
        for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
            applyRow(out.row(y).data(), {}, out.rect.w, out.rect.x, y);
        }
        return;
    }
    if (inPlaceInput(state).node) {
        Node::compute(out, state);
        return;
    }
    applyOver(out, state, true);
}

void PointwiseNode::finishInPlace(const Buffer& out, RenderState& state) const { applyOver(out, state, false); }

void PointwiseNode::applyRowApart(const float* first, float* out, std::span<const float* const> others,
                                  std::int64_t count, std::int64_t x, std::int64_t y) const {
    if (first != out) {
        std::memmove(out, first, static_cast<std::size_t>(count) * 4 * sizeof(float));
    }
    applyRow(out, others, count, x, y);
}

void PointwiseNode::applyOver(const Buffer& out, RenderState& state, bool firstApart) const {
    const auto& in = inputs();
    // Inputs that hold cached tiles are read in them, piece by piece of the cache's grid; the
    // others are pulled whole into scratch (the first, when not read apart, lies in out), except
    // those that answer a view of any rectangle, which are read where they keep it.
    const std::size_t from = firstApart ? 0 : 1;
    const std::size_t n = in.size() - from;
    struct Rows {
        const float* data = nullptr;
        std::int64_t stride = 0;
        IRect rect;
        [[nodiscard]] const float* row(std::int64_t y) const { return data + (y - rect.y) * stride; }
    };
    // An input's rows: set once where the input is read whole, else for each piece.
    struct Read {
        bool cut = false;
        std::unique_ptr<Scratch> scratch;
        std::optional<View> kept;
        Rows rows;
    };
    std::vector<Read> reads(n);
    bool cuts = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Node& input = *in[from + i];
        Read& read = reads[i];
        read.cut = input.viewsCacheCells(state);
        cuts = cuts || read.cut;
        if (read.cut) {
            continue;
        }
        if (from + i == 0) {
            input.pull(out, state);
            read.rows = {out.data, out.stride, out.rect};
            continue;
        }
        if (input.viewsAnyRectangle()) {
            read.kept = input.view(out.rect, state);
            if (read.kept) {
                read.rows = {read.kept->data, read.kept->stride, read.kept->rect};
                continue;
            }
        }
        read.scratch = std::make_unique<Scratch>(out.rect);
        const Buffer& b = read.scratch->buffer();
        input.pull(b, state);
        read.rows = {b.data, b.stride, b.rect};
    }
    std::vector<View> views;
    views.reserve(n);
    std::vector<const float*> others(in.size() > 1 ? in.size() - 1 : 0);
    const auto apply = [&](const IRect& piece) {
        for (std::size_t i = 0; i < n; ++i) {
            Read& read = reads[i];
            if (!read.cut) {
                continue;
            }
            if (auto view = in[from + i]->view(piece, state)) {
                read.rows = {view->data, view->stride, view->rect};
                views.push_back(std::move(*view));
                continue;
            }
            // Not held whole (it crosses the input's pixels, say): pulled as any other input.
            const Buffer* b = &out;
            if (from + i != 0) {
                if (!read.scratch) {
                    read.scratch = std::make_unique<Scratch>(out.rect);
                }
                b = &read.scratch->buffer();
            }
            in[from + i]->pull(b->sub(piece), state);
            read.rows = {b->data, b->stride, b->rect};
        }
        for (std::int64_t y = piece.y; y < piece.maxY(); ++y) {
            const std::int64_t dx = 4 * (piece.x - out.rect.x);
            for (std::size_t i = from == 0 ? 1 : 0; i < n; ++i) {
                others[from + i - 1] = reads[i].rows.row(y) + 4 * (piece.x - reads[i].rows.rect.x);
            }
            float* row = out.row(y).data() + dx;
            if (from == 0) {
                applyRowApart(reads[0].rows.row(y) + 4 * (piece.x - reads[0].rows.rect.x), row, others, piece.w,
                              piece.x, y);
            } else {
                applyRow(row, others, piece.w, piece.x, y);
            }
        }
        views.clear();
    };
    if (!cuts) {
        apply(out.rect);
        return;
    }
    for (std::int64_t row = cacheCell(out.rect.y); row <= cacheCell(out.rect.maxY() - 1); ++row) {
        for (std::int64_t column = cacheCell(out.rect.x); column <= cacheCell(out.rect.maxX() - 1); ++column) {
            apply(IRect{column * kCacheCell, row * kCacheCell, kCacheCell, kCacheCell}.intersect(out.rect));
        }
    }
}

namespace {

class FunctionPointwiseNode final : public PointwiseNode {
public:
    FunctionPointwiseNode(std::string name, const cg::Rect& extent, std::vector<NodePtr> inputs, RowFunction f)
        : PointwiseNode(std::move(name), extent, std::move(inputs)), m_function(std::move(f)) {}

protected:
    void applyRow(float* out, std::span<const float* const> others, std::int64_t count, std::int64_t x,
                  std::int64_t y) const override {
        m_function(out, others, count, x, y);
    }

private:
    RowFunction m_function;
};

class ApartPointwiseNode final : public PointwiseNode {
public:
    ApartPointwiseNode(std::string name, const cg::Rect& extent, std::vector<NodePtr> inputs, ApartRowFunction f)
        : PointwiseNode(std::move(name), extent, std::move(inputs)), m_function(std::move(f)) {}

protected:
    void applyRow(float* out, std::span<const float* const> others, std::int64_t count, std::int64_t x,
                  std::int64_t y) const override {
        m_function(out, out, others, count, x, y);
    }
    [[nodiscard]] bool readsFirstInputApart() const override { return true; }
    void applyRowApart(const float* first, float* out, std::span<const float* const> others, std::int64_t count,
                       std::int64_t x, std::int64_t y) const override {
        m_function(first, out, others, count, x, y);
    }

private:
    ApartRowFunction m_function;
};

// The pixels a pull of rect from node would count, counted without rendering them.
void countPull(const Node& start, IRect rect, RenderState& state) {
    for (const Node* node = &start; node;) {
        rect = rect.intersect(node->pixels());
        if (rect.empty()) {
            return;
        }
        state.count(*node, rect.area());
        const Node::InPlaceInput next = node->inPlaceInput(state);
        rect.x -= next.dx, rect.y -= next.dy;
        node = next.node;
    }
}

// The buffer a clamped blend last left with every pixel plain.
struct PlainBlendBuffer {
    const Node* node = nullptr;
    const float* data = nullptr;
    std::int64_t stride = 0;
    IRect rect;
    [[nodiscard]] bool isBuffer(const Node* n, const Buffer& b) const {
        return node == n && data == b.data && stride == b.stride && rect == b.rect;
    }
    // Whether it is the part of b that an in-place pull of n into b gave to n; the pull left +0,
    // which is plain, in the rest.
    [[nodiscard]] bool isPullInto(const Node* n, const Buffer& b) const {
        const IRect inside = b.rect.intersect(n->pixels());
        return !inside.empty() && isBuffer(n, b.sub(inside));
    }
};
// Only the blend that finished last on this thread leaves a note.
thread_local PlainBlendBuffer t_plainBuffer;

// out = f(fg, bg) in place over the background, row by row. Where the foreground has no pixels
// it reads as clear: a backdrop-keeping blend visits only the background pixels there that are
// not plain, any other blend runs over a row of zeros; the foreground is rendered only where it
// has pixels. The clamped form clamps each row of the result as soon as it is blended.
//
// Over a background of one colour (a layer over the page's background, or over an empty group)
// the foreground renders in place instead, the colour is written only around it, and each row
// of it is blended from a copy of itself over a row of the background's pixels: the same
// operands, so the same bits, without a tile of the colour and a tile of the foreground to
// write and read again.
// A tile's rows are short runs a whole row of the memory apart, which the processor's own
// prefetching follows poorly: the rows a few steps on are asked for while this one converts.
constexpr std::int64_t kRowsAhead = 2;
void prefetchRun(const std::byte* run, std::size_t bytes) {
    for (std::size_t offset = 0; offset < bytes; offset += 64) {
        __builtin_prefetch(run + offset);
    }
}

class BlendNode final : public Node {
public:
    BlendNode(std::string name, const cg::Rect& extent, NodePtr fg, NodePtr bg, BlendFunction f)
        : Node(std::move(name), extent, {std::move(fg), std::move(bg)}), m_function(std::move(f)),
          m_keepsBackdrop(m_function.target<BackdropKeepingBlend>() != nullptr),
          m_plainRow(m_keepsBackdrop ? m_function.target<BackdropKeepingBlend>()->plainRow : nullptr),
          m_foregroundMayBeOut(m_keepsBackdrop && m_function.target<BackdropKeepingBlend>()->foregroundMayBeOut),
          m_keepsForegroundOverClear(m_keepsBackdrop &&
                                     m_function.target<BackdropKeepingBlend>()->overClearKeepsForeground),
          m_backdropColour(inputs()[1]->uniformPixel()),
          m_uniformBackdrop(m_backdropColour != nullptr || inputs()[1]->pixels().empty()) {}
    // The blend's result clamped to a range that keeps plain pixels, under the clamp's name;
    // its pixels are counted under the blend's name too.
    BlendNode(std::string name, std::shared_ptr<const BlendNode> blend, const ColorClampRange& range)
        : Node(std::move(name), blend->extent(), blend->inputs()), m_function(blend->m_function),
          m_keepsBackdrop(blend->m_keepsBackdrop), m_plainRow(blend->m_plainRow),
          m_foregroundMayBeOut(blend->m_foregroundMayBeOut),
          m_keepsForegroundOverClear(blend->m_keepsForegroundOverClear), m_backdropColour(blend->m_backdropColour),
          m_uniformBackdrop(blend->m_uniformBackdrop), m_clamp(range), m_blend(std::move(blend)) {}

    [[nodiscard]] bool keepsBackdrop() const { return m_keepsBackdrop; }
    [[nodiscard]] bool isSourceOver() const { return m_keepsForegroundOverClear; }
    [[nodiscard]] const ColorClampRange* clampRange() const { return m_clamp ? &*m_clamp : nullptr; }
    [[nodiscard]] InPlaceInput inPlaceInput(const RenderState&) const override {
        return {inputs()[m_uniformBackdrop ? 0 : 1].get()};
    }
    // Source over puts its foreground straight into the buffer beyond the background's pixels
    // (finishInPlace), and the background writes the rest of the foreground's pixels.
    [[nodiscard]] IRect writtenOverInPlace(const IRect& rect) const override {
        return m_writesForegroundInPlace ? rect.intersect(inputs()[0]->pixels()) : IRect{};
    }
    // Source over a clear background (a lone layer on a transparent page) reaches the
    // foreground's levels as they are, zero where it has no pixels; over any one colour (a
    // page's opaque ground) where the foreground is opaque. The clamp, which keeps [0, 1],
    // changes none of them.
    [[nodiscard]] LevelReach levelReach() const override {
        // Asked of every join of a stroke's squares: the foreground's chain is walked only where
        // the blend itself could pass levels on.
        if (!m_keepsForegroundOverClear || !m_uniformBackdrop) {
            return LevelReach::none;
        }
        const LevelReach above = inputs()[0]->levelReach();
        if (above == LevelReach::none) {
            return LevelReach::none;
        }
        const bool clearBelow = !m_backdropColour || std::ranges::all_of(std::span(m_backdropColour, 4), [](float v) {
            return v == 0 && !std::signbit(v);
        });
        return clearBelow ? above : LevelReach::whereOpaque;
    }

protected:
    // The foreground's levels over rect, zero (clear) beyond its pixels.
    void computeReachedBytes(const IRect& rect, RenderState& state, const ByteReader& read) const override {
        const Node& fg = *inputs()[0];
        const IRect drawn = rect.intersect(fg.pixels());
        if (drawn == rect) {
            fg.readReachedBytes(rect, state, read);
            return;
        }
        const auto copied = [&](const ByteRows* source) {
            const Format order = source ? source->order : Format::RGBA8;
            const auto bpp = static_cast<std::int64_t>(bytesPerPixel(order));
            const Scratch memory(IRect{0, 0, (rect.w * bpp + 15) / 16, rect.h});
            auto* copy = reinterpret_cast<std::uint8_t*>(memory.buffer().data);
            const auto stride = static_cast<std::int64_t>(memory.buffer().stride * sizeof(float));
            for (std::int64_t y = rect.y; y < rect.maxY(); ++y) {
                std::uint8_t* row = copy + (y - rect.y) * stride;
                std::memset(row, 0, static_cast<std::size_t>(bpp * rect.w));
                if (source && y >= drawn.y && y < drawn.maxY()) {
                    std::memcpy(row + bpp * (drawn.x - rect.x), source->data + (y - drawn.y) * source->stride,
                                static_cast<std::size_t>(bpp * drawn.w));
                }
            }
            read({copy, stride, rect, order});
        };
        if (drawn.empty()) {
            copied(nullptr);
            return;
        }
        fg.readReachedBytes(drawn, state, [&](const ByteRows& source) { copied(&source); });
    }
    void finishInPlace(const Buffer& out, RenderState& state) const override {
        if (m_blend) {
            state.count(*m_blend, out.rect.area());
        }
        // A clamped blend right below, over this very buffer, may have left it wholly plain;
        // then nothing outside the foreground needs a look. Taken before the foreground is
        // rendered, which may run blends of its own; only the blend that finished last on this
        // thread leaves a note, and it is right below only when it finished just now.
        const PlainBlendBuffer below = std::exchange(t_plainBuffer, PlainBlendBuffer{});
        const bool plainBelow = m_keepsBackdrop && !m_uniformBackdrop && below.isPullInto(inputs()[1].get(), out);
        bool plain = m_clamp.has_value() || m_overClearKept; // the result, as far as seen
        const IRect drawn = out.rect.intersect(inputs()[0]->pixels());
        // Over one colour out holds the foreground and zeros around it (as the in-place pull
        // left it): the background's pixels go around it first.
        const IRect backdrop = m_backdropColour ? out.rect.intersect(inputs()[1]->pixels()) : IRect{};
        if (m_uniformBackdrop) {
            countPull(*inputs()[1], out.rect, state);
        }
        const auto around = [&](std::span<float> part, std::int64_t x, std::int64_t y) {
            if (y >= backdrop.y && y < backdrop.maxY()) {
                paintBackdrop(part, x, backdrop);
            }
            return underClear(part);
        };
        for (std::int64_t y = out.rect.y; y < out.rect.maxY() && !plainBelow; ++y) {
            const std::span<float> row = out.row(y);
            if (drawn.empty() || y < drawn.y || y >= drawn.maxY()) {
                plain = around(row, out.rect.x, y) && plain;
                continue;
            }
            plain = around(row.first(static_cast<std::size_t>(4 * (drawn.x - out.rect.x))), out.rect.x, y) && plain;
            plain = around(row.subspan(static_cast<std::size_t>(4 * (drawn.maxX() - out.rect.x))), drawn.maxX(), y) &&
                    plain;
        }
        if (!drawn.empty()) {
            // Over one colour: the background's pixels under the foreground's span, in the rows
            // the background covers (zeros in the others).
            thread_local std::vector<float> t_row, t_under;
            if (m_uniformBackdrop) {
                t_under.assign(static_cast<std::size_t>(4 * drawn.w), 0.0f);
                paintBackdrop(t_under, drawn.x, backdrop);
            }
            const auto blendRow = [&](std::int64_t y, std::span<const float> top, const IRect& span = {}) {
                const IRect& across = span.empty() ? drawn : span;
                const std::span<float> o = out.row(y).subspan(static_cast<std::size_t>(4 * (across.x - out.rect.x)),
                                                              static_cast<std::size_t>(4 * across.w));
                std::span<const float> under = o;
                if (top.empty()) {
                    // Over one colour the foreground lies in o. A copy of the row unless the blend
                    // reads each pixel before writing it.
                    if (m_foregroundMayBeOut) {
                        top = o;
                    } else {
                        t_row.assign(o.begin(), o.end());
                        top = t_row;
                    }
                    under =
                        y >= backdrop.y && y < backdrop.maxY() ? std::span<const float>(t_under) : clearRow(o.size());
                }
                if (m_overClearKept) {
                    if (m_plainRow) {
                        plain = m_plainRow(top, under, o) && plain;
                    } else {
                        m_function(top, under, o);
                        plain = false;
                    }
                    return;
                }
                if (m_clamp && m_plainRow) {
                    // The clamp keeps plain pixels as they are: a row left wholly plain is done.
                    plain = (m_plainRow(top, under, o) || colorClampRowIsPlain(*m_clamp, o)) && plain;
                    return;
                }
                m_function(top, under, o);
                if (m_clamp) {
                    plain = colorClampRowIsPlain(*m_clamp, o) && plain;
                }
            };
            const Node& above = *inputs()[0];
            if (m_uniformBackdrop && m_overClearKept && !m_backdropColour) {
                // Over nothing (a square of an accumulator): out holds the foreground over +0.
                const auto part = out.sub(drawn);
                for (std::int64_t y = drawn.y; y < drawn.maxY(); ++y) {
                    plain = overClear(part.row(y)) && plain;
                }
            } else if (m_uniformBackdrop) {
                for (std::int64_t y = drawn.y; y < drawn.maxY(); ++y) {
                    blendRow(y, {});
                }
            } else if (above.hasLevels()) {
                // Levels stand for level / 255 with no other step, which is what loading their rows
                // gives: each row made floats just before its blend, in a row that stays in the
                // nearest cache, rather than the whole tile of them first.
                thread_local std::vector<float> t_above;
                t_above.resize(static_cast<std::size_t>(4 * drawn.w));
                above.readBytes(drawn, state, [&](const ByteRows& rows) {
                    const auto runBytes = static_cast<std::size_t>(4 * drawn.w);
                    for (std::int64_t y = drawn.y; y < drawn.maxY(); ++y) {
                        if (y + kRowsAhead < drawn.maxY()) {
                            prefetchRun(reinterpret_cast<const std::byte*>(rows.at(drawn.x, y + kRowsAhead)), runBytes);
                        }
                        loadRow(rows.order, rows.at(drawn.x, y), t_above.data(), static_cast<std::size_t>(drawn.w));
                        blendRow(y, t_above);
                    }
                });
            } else if (m_writesForegroundInPlace) {
                // Beyond the background's pixels out holds +0, over which source over leaves a
                // plain foreground pixel's bits as they are: the foreground goes straight into
                // out there and only its other pixels are blended, in place. An accumulator's
                // squares, joined by source over, never overlap, so most of each join is that.
                const IRect under = drawn.intersect(inputs()[1]->pixels());
                for (const IRect& part : partsOutside(drawn, under)) {
                    if (part.empty()) {
                        continue;
                    }
                    const Buffer into = out.sub(part);
                    t_plainBuffer = {};
                    above.pull(into, state);
                    if (std::exchange(t_plainBuffer, PlainBlendBuffer{}).isBuffer(&above, into)) {
                        continue;
                    }
                    for (std::int64_t y = part.y; y < part.maxY(); ++y) {
                        plain = overClear(into.row(y)) && plain;
                    }
                }
                if (!under.empty()) {
                    const Scratch fg(under);
                    above.pull(fg.buffer(), state);
                    for (std::int64_t y = under.y; y < under.maxY(); ++y) {
                        blendRow(y, fg.buffer().row(y), under);
                    }
                }
            } else {
                const Scratch fg(drawn);
                above.pull(fg.buffer(), state);
                for (std::int64_t y = drawn.y; y < drawn.maxY(); ++y) {
                    blendRow(y, fg.buffer().row(y));
                }
            }
        }
        if (plain) {
            t_plainBuffer = {this, out.data, out.stride, out.rect};
        }
    }

private:
    void clamp(std::span<float> pixels) const {
        if (m_clamp) {
            colorClampRow(*m_clamp, pixels);
        }
    }
    // The background's colour into the pixels of part (x its first) that lie in the columns of
    // backdrop.
    void paintBackdrop(std::span<float> part, std::int64_t x, const IRect& backdrop) const {
        const std::int64_t to = std::min(x + std::ssize(part) / 4, backdrop.maxX());
        for (std::int64_t i = std::max(x, backdrop.x); i < to; ++i) {
            std::memcpy(&part[static_cast<std::size_t>(4 * (i - x))], m_backdropColour, 4 * sizeof(float));
        }
    }
    // The blend (and clamp) of background pixels under a clear foreground; true when every
    // one of them was plain (and so is unchanged).
    bool underClear(std::span<float> bg) const {
        if (bg.empty()) {
            return true;
        }
        if (!m_keepsBackdrop) {
            m_function(clearRow(bg.size()), bg, bg);
            clamp(bg);
            return false;
        }
        std::size_t i = 4 * plainPixels(bg);
        const bool plain = i == bg.size();
        while (i < bg.size()) {
            const std::span<float> run = bg.subspan(i, 4 * unplainPixels(bg.subspan(i)));
            m_function(clearRow(run.size()), run, run);
            clamp(run);
            i += run.size();
            i += 4 * plainPixels(bg.subspan(i));
        }
        return plain;
    }
    // The blend of foreground pixels over +0, in place, for a blend that keeps a plain
    // foreground pixel's bits there: only the pixels that are not plain are blended. True when
    // every one of them was plain (and so is unchanged).
    bool overClear(std::span<float> fg) const {
        std::size_t i = 4 * plainPixels(fg);
        const bool plain = i == fg.size();
        while (i < fg.size()) {
            const std::span<float> run = fg.subspan(i, 4 * unplainPixels(fg.subspan(i)));
            m_function(run, clearRow(run.size()), run);
            i += run.size();
            i += 4 * plainPixels(fg.subspan(i));
        }
        return plain;
    }
    // At least n floats of zeros.
    static std::span<const float> clearRow(std::size_t n) {
        thread_local std::vector<float> t_zeros;
        if (t_zeros.size() < n) {
            t_zeros.resize(n);
        }
        return {t_zeros.data(), n};
    }

    BlendFunction m_function;
    bool m_keepsBackdrop;
    BackdropKeepingBlend::PlainRow m_plainRow;
    bool m_foregroundMayBeOut;
    bool m_keepsForegroundOverClear; // source over: a plain foreground pixel over +0 keeps its bits
    const float* m_backdropColour;   // the background's one colour, if it has one
    bool m_uniformBackdrop;          // one colour, or no pixels at all
    std::optional<ColorClampRange> m_clamp;
    std::shared_ptr<const BlendNode> m_blend;
    // Source over, unclamped, tells whether it left out plain too: the joins of an accumulator's
    // squares then look at each pixel once, not once for each join above it.
    bool m_overClearKept = m_keepsForegroundOverClear && m_foregroundMayBeOut && !m_clamp;
    // The same over a background with pixels of its own and a foreground without levels: the
    // foreground goes into the buffer beyond the background's pixels.
    bool m_writesForegroundInPlace = m_overClearKept && !m_uniformBackdrop && !inputs()[0]->hasLevels();
};

// A source-over composite on clear: the foreground renders in place and each row becomes
// Sca + 0·(1 − Sa), as the blend over a row of zeros gives it (−0, NaN and infinities alike).
// Where a clamped blend right below left the buffer plain that is every pixel as it is, and
// nothing is done. Outside the foreground's pixels both are zero.
class OverClearNode final : public Node {
public:
    OverClearNode(std::string name, NodePtr fg) : Node(std::move(name), cg::Rect::infinite(), {std::move(fg)}) {
        setPixels(inputs()[0]->pixels());
    }
    [[nodiscard]] InPlaceInput inPlaceInput(const RenderState&) const override { return {inputs()[0].get()}; }
    // Levels are finite: each comes out as it went in.
    [[nodiscard]] LevelReach levelReach() const override { return inputs()[0]->levelReach(); }

protected:
    void computeReachedBytes(const IRect& rect, RenderState& state, const ByteReader& read) const override {
        inputs()[0]->readReachedBytes(rect, state, read);
    }
    void finishInPlace(const Buffer& out, RenderState&) const override {
        const PlainBlendBuffer below = std::exchange(t_plainBuffer, PlainBlendBuffer{});
        if (below.isBuffer(inputs()[0].get(), out)) {
            t_plainBuffer = {this, out.data, out.stride, out.rect};
            return;
        }
        thread_local std::vector<float> t_zeros;
        t_zeros.resize(static_cast<std::size_t>(4 * out.rect.w));
        for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
            const std::span<float> row = out.row(y);
            sourceOverRow(row, t_zeros, row);
        }
    }
};

class EmptyNode final : public Node {
public:
    EmptyNode() : Node("empty", cg::Rect::null(), {}) {}

protected:
    void compute(const Buffer&, RenderState&) const override {}
};

class ConstantNode final : public Node {
public:
    explicit ConstantNode(const Color& c) : Node("constant", cg::Rect::infinite(), {}) {
        const std::array<float, 4> value = premultipliedFloats(c);
        std::copy(value.begin(), value.end(), m_value);
    }

protected:
    void compute(const Buffer& out, RenderState&) const override {
        // One row pixel by pixel, the others copied from it in wide stores.
        const std::span<float> first = out.row(out.rect.y);
        for (std::size_t i = 0; i < first.size(); i += 4) {
            std::memcpy(&first[i], m_value, sizeof m_value);
        }
        for (std::int64_t y = out.rect.y + 1; y < out.rect.maxY(); ++y) {
            std::memcpy(out.row(y).data(), first.data(), first.size_bytes());
        }
    }

public:
    [[nodiscard]] const float* uniformPixel() const override { return m_value; }
    // All four components +0.
    [[nodiscard]] bool isPositiveZero() const {
        return std::ranges::all_of(m_value, [](float v) { return std::bit_cast<std::uint32_t>(v) == 0; });
    }

private:
    float m_value[4];
};

// Rows top-down in memory; image row y is memory row height − 1 − y.
void loadRows(const Buffer& out, const std::byte* base, std::size_t bytesPerRow, std::int64_t height, Format format) {
    const std::size_t bpp = bytesPerPixel(format);
    const auto rowAt = [&](std::int64_t y) {
        return base + static_cast<std::size_t>(height - 1 - y) * bytesPerRow +
               static_cast<std::size_t>(out.rect.x) * bpp;
    };
    const std::size_t runBytes = static_cast<std::size_t>(out.rect.w) * bpp;
    for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
        if (y + kRowsAhead < out.rect.maxY()) {
            prefetchRun(rowAt(y + kRowsAhead), runBytes);
        }
        loadRow(format, rowAt(y), out.row(y).data(), static_cast<std::size_t>(out.rect.w));
    }
}

class BitmapNode final : public Node {
public:
    struct FreeBytes {
        void operator()(std::byte* p) const { std::free(p); }
    };
    using Bytes = std::unique_ptr<std::byte[], FreeBytes>;
    // A copy of size bytes; a large one asks for large pages before its first touch, so that
    // reading it tile by tile (a row a page apart from the next) does not miss the address
    // cache on every row, as a surface's memory does not.
    static Bytes copyOf(const std::byte* data, std::size_t size) {
        Bytes copy(static_cast<std::byte*>(std::malloc(std::max<std::size_t>(size, 1))));
        if (!copy) {
            throw std::bad_alloc();
        }
        if (size >= 2 * largePageBytes) {
            adviseLargePages(copy.get(), size);
        }
        std::memcpy(copy.get(), data, size);
        return copy;
    }
    BitmapNode(Bytes data, std::size_t bytesPerRow, std::int64_t w, std::int64_t h, Format f)
        : Node("bitmap", cg::Rect(0, 0, static_cast<double>(w), static_cast<double>(h)), {}), m_data(std::move(data)),
          m_bytesPerRow(bytesPerRow), m_height(h), m_format(f) {}
    [[nodiscard]] bool hasLevels() const override {
        return m_format == Format::RGBA8 || m_format == Format::BGRA8 || m_format == Format::ARGB8;
    }
    // 16-bit levels too, for ci::readLevels alone.
    [[nodiscard]] LevelReach levelReach() const override {
        return hasLevels() || m_format == Format::RGBA16 ? LevelReach::everywhere : LevelReach::none;
    }

    // Float pixels are read where they lie: rows top-down, so a negative stride.
    [[nodiscard]] std::optional<View> view(const IRect& rect, RenderState& state) const override {
        if (m_format != Format::RGBAf || m_bytesPerRow % sizeof(float) != 0 || rect.empty() ||
            rect.intersect(pixels()) != rect) {
            return std::nullopt;
        }
        state.count(*this, rect.area());
        const auto* base = reinterpret_cast<const float*>(
            m_data.get() + static_cast<std::size_t>(m_height - 1 - rect.y) * m_bytesPerRow);
        const auto stride = static_cast<std::int64_t>(m_bytesPerRow / sizeof(float));
        return View{nullptr, base + 4 * rect.x, -stride, rect};
    }

protected:
    void compute(const Buffer& out, RenderState&) const override {
        loadRows(out, m_data.get(), m_bytesPerRow, m_height, m_format);
    }
    // The bitmap's own memory, rows top-down, never written.
    void computeBytes(const IRect& rect, RenderState&, const ByteReader& read) const override {
        const auto bytesPerRow = static_cast<std::int64_t>(m_bytesPerRow);
        const auto bpp = static_cast<std::int64_t>(bytesPerPixel(m_format));
        read(
            {reinterpret_cast<const std::uint8_t*>(m_data.get()) + (m_height - 1 - rect.y) * bytesPerRow + bpp * rect.x,
             -bytesPerRow, rect, m_format});
    }

private:
    Bytes m_data;
    std::size_t m_bytesPerRow;
    std::int64_t m_height;
    Format m_format;
};

class SurfaceNode final : public Node {
public:
    explicit SurfaceNode(std::shared_ptr<Surface> s)
        : Node("surface", cg::Rect(0, 0, static_cast<double>(s->width()), static_cast<double>(s->height())), {}),
          m_surface(std::move(s)) {}
    [[nodiscard]] Surface* surface() const override { return m_surface.get(); }
    [[nodiscard]] bool hasBytes() const override {
        const Format f = m_surface->format();
        return f == Format::RGBA8 || f == Format::BGRA8 || f == Format::ARGB8;
    }
    // 16-bit levels too, for ci::readLevels alone.
    [[nodiscard]] LevelReach levelReach() const override {
        return hasBytes() || m_surface->format() == Format::RGBA16 ? LevelReach::everywhere : LevelReach::none;
    }

protected:
    void compute(const Buffer& out, RenderState& state) const override {
        const auto load = [&](const std::byte* row, std::int64_t x, std::int64_t y, std::int64_t n) {
            loadRow(m_surface->format(), row, out.at(x, y), static_cast<std::size_t>(n));
        };
        if (state.destination == m_surface.get()) {
            eachRow(out.rect, state.destinationSnapshot, {}, load);
            return;
        }
        SurfaceLock lock(*m_surface, LockOptions::readOnly);
        eachRow(out.rect, static_cast<const std::byte*>(m_surface->baseAddress()), patches(state), load);
    }
    void computeBytes(const IRect& rect, RenderState& state, const ByteReader& read) const override {
        const std::int64_t height = m_surface->height();
        const auto bytesPerRow = static_cast<std::int64_t>(m_surface->bytesPerRow());
        const auto bpp = static_cast<std::int64_t>(bytesPerPixel(m_surface->format()));
        const auto inPlace = [&](const std::byte* base) {
            read({reinterpret_cast<const std::uint8_t*>(base) + (height - 1 - rect.y) * bytesPerRow + bpp * rect.x,
                  -bytesPerRow, rect, m_surface->format()});
        };
        if (state.destination == m_surface.get()) {
            inPlace(state.destinationSnapshot);
            return;
        }
        SurfaceLock lock(*m_surface, LockOptions::readOnly);
        const auto* base = static_cast<const std::byte*>(m_surface->baseAddress());
        const auto laid = patches(state);
        if (std::ranges::none_of(laid, [&](const auto& patch) { return !patchRect(*patch).intersect(rect).empty(); })) {
            inPlace(base);
            return;
        }
        // Written in place since the pin: a copy with the old bytes laid over, rows bottom-up.
        const Scratch memory(IRect{0, 0, (rect.w * bpp + 15) / 16, rect.h});
        auto* copy = reinterpret_cast<std::uint8_t*>(memory.buffer().data);
        const auto stride = static_cast<std::int64_t>(memory.buffer().stride * sizeof(float));
        eachRow(rect, base, laid, [&](const std::byte* row, std::int64_t x, std::int64_t y, std::int64_t n) {
            std::memcpy(copy + (y - rect.y) * stride + bpp * (x - rect.x), row, static_cast<std::size_t>(n * bpp));
        });
        read({copy, stride, rect, m_surface->format()});
    }

private:
    using Patches = std::vector<std::shared_ptr<const SurfacePatch>>;
    // The rectangles written in place since the render's pin, whose old bytes the pin shows,
    // newest first. Call with the read lock held.
    [[nodiscard]] Patches patches(const RenderState& state) const {
        const auto pinned = state.pins.find(m_surface.get());
        return pinned == state.pins.end() ? Patches{} : m_surface->patchesSince(pinned->second->generation());
    }
    // Memory rows [row, row + height) are image rows (height − row − h, height − row].
    [[nodiscard]] IRect patchRect(const SurfacePatch& patch) const {
        return {patch.x, m_surface->height() - patch.row - patch.height, patch.width, patch.height};
    }
    // Hands each part of a row of rect to convert(bytes, x, y, count): base's rows, then the
    // patches' old bytes, the oldest laid last.
    template <typename Convert>
    void eachRow(const IRect& rect, const std::byte* base, const Patches& laid, Convert convert) const {
        const std::int64_t height = m_surface->height();
        const std::size_t bpp = bytesPerPixel(m_surface->format()), bytesPerRow = m_surface->bytesPerRow();
        // Image row y is memory row height − 1 − y.
        const auto rowAt = [&](std::int64_t y) {
            return base + static_cast<std::size_t>(height - 1 - y) * bytesPerRow +
                   static_cast<std::size_t>(rect.x) * bpp;
        };
        const std::size_t runBytes = static_cast<std::size_t>(rect.w) * bpp;
        for (std::int64_t y = rect.y; y < rect.maxY(); ++y) {
            if (y + kRowsAhead < rect.maxY()) {
                prefetchRun(rowAt(y + kRowsAhead), runBytes);
            }
            convert(rowAt(y), rect.x, y, rect.w);
        }
        for (const auto& patch : laid) {
            const IRect r = patchRect(*patch).intersect(rect);
            for (std::int64_t y = r.y; y < r.maxY(); ++y) {
                const std::int64_t memoryRow = height - 1 - y - patch->row;
                convert(patch->bytes.get() + static_cast<std::size_t>(memoryRow) * patch->bytesPerRow +
                            static_cast<std::size_t>(r.x - patch->x) * bpp,
                        r.x, y, r.w);
            }
        }
    }

    std::shared_ptr<Surface> m_surface;
};

// A node whose input's bytes and levels, where it has them, are its own for any rectangle.
class BytesPassingNode : public Node {
public:
    using Node::Node;
    [[nodiscard]] bool hasBytes() const override { return inputs()[0]->hasBytes(); }
    [[nodiscard]] bool hasLevels() const override { return inputs()[0]->hasLevels(); }
    [[nodiscard]] LevelReach levelReach() const override { return inputs()[0]->levelReach(); }
    [[nodiscard]] bool writesLevels() const override { return inputs()[0]->writesLevels(); }

protected:
    void computeBytes(const IRect& rect, RenderState& state, const ByteReader& read) const override {
        inputs()[0]->readBytes(rect, state, read);
    }
    void computeReachedBytes(const IRect& rect, RenderState& state, const ByteReader& read) const override {
        inputs()[0]->readReachedBytes(rect, state, read);
    }
    void computeBytesInto(const IRect& rect, RenderState& state, std::uint8_t* data, std::int64_t stride,
                          Format order) const override {
        inputs()[0]->writeBytes(rect, state, data, stride, order);
    }
};

// Holds the pins of every surface under its input (Image::pinningSurfaces makes it so, and
// RenderState::pinSurfaces relies on it); pixels pass through.
class PinningNode final : public BytesPassingNode {
public:
    PinningNode(NodePtr input, std::vector<std::shared_ptr<const SurfacePin>> pins)
        : BytesPassingNode("pinning", input->extent(), {input}), m_pins(std::move(pins)) {
        setPixels(inputs()[0]->pixels());
    }
    [[nodiscard]] Sampling sampling() const override { return inputs()[0]->sampling(); }
    [[nodiscard]] const std::vector<std::shared_ptr<const SurfacePin>>* heldPins() const override { return &m_pins; }

protected:
    void compute(const Buffer& out, RenderState& state) const override { inputs()[0]->pull(out, state); }

private:
    std::vector<std::shared_ptr<const SurfacePin>> m_pins;
};

class CropNode final : public BytesPassingNode {
public:
    CropNode(NodePtr input, const cg::Rect& rect)
        : BytesPassingNode("crop", input->extent().intersection(rect), {input}) {
        setPixels(pixelsOfCentres(rect).intersect(input->pixels()));
    }
    [[nodiscard]] Sampling sampling() const override { return inputs()[0]->sampling(); }
    [[nodiscard]] InPlaceInput inPlaceInput(const RenderState&) const override { return {inputs()[0].get()}; }
    [[nodiscard]] const float* uniformPixel() const override { return inputs()[0]->uniformPixel(); }
};

class SamplingNode final : public BytesPassingNode {
public:
    SamplingNode(NodePtr input, Sampling s) : BytesPassingNode("sampling", input->extent(), {input}), m_sampling(s) {
        setPixels(input->pixels());
    }
    [[nodiscard]] Sampling sampling() const override { return m_sampling; }
    [[nodiscard]] InPlaceInput inPlaceInput(const RenderState&) const override { return {inputs()[0].get()}; }

private:
    Sampling m_sampling;
};

class TranslateNode final : public Node {
public:
    TranslateNode(NodePtr input, std::int64_t dx, std::int64_t dy)
        : Node("translate", input->extent().offsetBy(static_cast<double>(dx), static_cast<double>(dy)), {input}),
          m_dx(dx), m_dy(dy) {
        IRect p = input->pixels();
        if (p != kEverywhere) {
            p.x += dx, p.y += dy;
        }
        setPixels(p);
    }
    [[nodiscard]] Sampling sampling() const override { return inputs()[0]->sampling(); }
    [[nodiscard]] bool isOpaqueGrey() const override { return inputs()[0]->isOpaqueGrey(); }
    [[nodiscard]] InPlaceInput inPlaceInput(const RenderState&) const override {
        return {inputs()[0].get(), m_dx, m_dy};
    }
    [[nodiscard]] bool hasLevels() const override { return inputs()[0]->hasLevels(); }
    [[nodiscard]] LevelReach levelReach() const override { return inputs()[0]->levelReach(); }
    [[nodiscard]] bool writesLevels() const override { return inputs()[0]->writesLevels(); }

protected:
    // The input's levels where they lie, named by this node's coordinates.
    void computeBytes(const IRect& rect, RenderState& state, const ByteReader& read) const override {
        inputs()[0]->readBytes({rect.x - m_dx, rect.y - m_dy, rect.w, rect.h}, state, [&](const ByteRows& source) {
            read({source.data, source.stride, rect, source.order});
        });
    }
    void computeReachedBytes(const IRect& rect, RenderState& state, const ByteReader& read) const override {
        inputs()[0]->readReachedBytes({rect.x - m_dx, rect.y - m_dy, rect.w, rect.h}, state,
                                      [&](const ByteRows& source) {
                                          read({source.data, source.stride, rect, source.order});
                                      });
    }

    void computeBytesInto(const IRect& rect, RenderState& state, std::uint8_t* data, std::int64_t stride,
                          Format order) const override {
        inputs()[0]->writeBytes({rect.x - m_dx, rect.y - m_dy, rect.w, rect.h}, state, data, stride, order);
    }

private:
    std::int64_t m_dx, m_dy;
};

class AffineNode final : public Node {
public:
    AffineNode(NodePtr input, const cg::AffineTransform& t, Image::Precision precision = Image::Precision::exact)
        : Node("transform", input->extent().applying(t), {input}), m_transform(t), m_inverse(t.inverted()),
          m_sampling(input->sampling()), m_opaqueGrey(input->isOpaqueGrey()), m_precision(precision) {
        // How far apart input samples of neighbouring output pixels lie; supersampling
        // covers that footprint when the context asks for high-quality downsampling.
        const double sx = std::hypot(m_inverse.a, m_inverse.b), sy = std::hypot(m_inverse.c, m_inverse.d);
        m_superX = static_cast<int>(std::clamp(std::ceil(sx), 1.0, 8.0));
        m_superY = static_cast<int>(std::clamp(std::ceil(sy), 1.0, 8.0));
        // Whole-pixel shifts and flips map pixel centres onto pixel centres: every sample
        // takes one input pixel whole, so the transform is a copy of rows.
        const auto whole = [](double v) { return std::isfinite(v) && v == std::floor(v) && std::abs(v) < 0x1p52; };
        m_copiesRows = m_inverse.b == 0 && m_inverse.c == 0 && std::abs(m_inverse.a) == 1 &&
                       std::abs(m_inverse.d) == 1 && whole(m_inverse.tx) && whole(m_inverse.ty);
        m_translates = m_inverse.b == 0 && m_inverse.c == 0 && m_inverse.a == 1 && m_inverse.d == 1 &&
                       std::isfinite(m_inverse.tx) && std::isfinite(m_inverse.ty);
    }
    // A whole-pixel shift or upside-down flip copies rows, so the input's levels stand as they
    // are, read with the rows' order turned over for the flip.
    [[nodiscard]] LevelReach levelReach() const override {
        const bool copies = m_copiesRows && m_inverse.a > 0 && m_transform.determinant() != 0;
        return copies ? inputs()[0]->levelReach() : LevelReach::none;
    }

protected:
    void computeReachedBytes(const IRect& rect, RenderState& state, const ByteReader& read) const override {
        const auto tx = static_cast<std::int64_t>(m_inverse.tx), ty = static_cast<std::int64_t>(m_inverse.ty);
        const bool flipY = m_inverse.d < 0;
        const IRect from{rect.x + tx, flipY ? ty - rect.maxY() : rect.y + ty, rect.w, rect.h};
        inputs()[0]->readReachedBytes(from, state, [&](const ByteRows& source) {
            if (!flipY) {
                read({source.data, source.stride, rect, source.order});
                return;
            }
            // Output row y is input row ty − 1 − y (the source's rows are from's).
            read({source.data + (ty - 1 - rect.y - from.y) * source.stride, -source.stride, rect, source.order});
        });
    }

    void compute(const Buffer& out, RenderState& state) const override {
        if (m_transform.determinant() == 0) {
            out.clear();
            return;
        }
        if (m_copiesRows) {
            copyRows(out, state);
            return;
        }
        const IRect need = sourceOf(out.rect);
        if (need.empty()) {
            out.clear();
            return;
        }
        const bool supersample = state.highQualityDownsample && (m_superX > 1 || m_superY > 1);
        const AffineSampling sampling{m_inverse, m_sampling, supersample ? m_superX : 1, supersample ? m_superY : 1,
                                      m_opaqueGrey};
        const bool readsLevels =
            affineSamplesBytes(sampling) && (inputs()[0]->hasBytes() || m_precision == Image::Precision::unorm16);
        if (!supersample && !readsLevels && m_inverse.b == 0 && m_inverse.c == 0 && std::abs(m_inverse.d) >= 8) {
            sampleRowsOfAReduction(sampling, need, out, state);
            return;
        }
        constexpr std::int64_t kMaxSource = std::int64_t(1) << 24;
        if (need.area() > kMaxSource && out.rect.area() > 1) {
            // A strong reduction: render the output in parts so the source stays bounded.
            if (out.rect.w >= out.rect.h) {
                const std::int64_t half = out.rect.w / 2;
                compute(out.sub({out.rect.x, out.rect.y, half, out.rect.h}), state);
                compute(out.sub({out.rect.x + half, out.rect.y, out.rect.w - half, out.rect.h}), state);
            } else {
                const std::int64_t half = out.rect.h / 2;
                compute(out.sub({out.rect.x, out.rect.y, out.rect.w, half}), state);
                compute(out.sub({out.rect.x, out.rect.y + half, out.rect.w, out.rect.h - half}), state);
            }
            return;
        }
        if (affineSamplesBytes(sampling) && inputs()[0]->hasBytes()) {
            inputs()[0]->readBytes(need, state,
                                   [&](const ByteRows& source) { affineSampleBytes(sampling, source, out); });
            return;
        }
        if (m_precision == Image::Precision::unorm16 && affineSamplesBytes(sampling)) {
            if (const auto levels = inputs()[0]->unormView(need, state)) {
                affineSampleUnorm(sampling, levels->rows, out);
                return;
            }
        }
        if (m_translates && !supersample &&
            (inputs()[0]->viewsCacheCells(state) ||
             (affineSamplesGrey(sampling) && inputs()[0]->viewsGreyCacheCells(state)))) {
            sampleWhereCached(sampling, out, state);
            return;
        }
        Scratch source(need);
        inputs()[0]->pull(source.buffer(), state);
        affineSampleRows(sampling, source.buffer(), out);
    }

private:
    // A reduction along y by 8 or more, one sample a pixel: each output row's samples take their
    // taps from two input rows, so it pulls those (a row of margin either side; the strips of
    // neighbouring rows never overlap) an output row at a time instead of every input row between (a 24-megapixel
    // mask's thumbnail rendered all of it as floats). Every tap inside the input lies inside the rows pulled, and one
    // outside reads nothing either way, so a pixel reads the same taps and has the same bits.
    void sampleRowsOfAReduction(const AffineSampling& sampling, const IRect& need, const Buffer& out,
                                RenderState& state) const {
        for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
            const Buffer row = out.sub({out.rect.x, y, out.rect.w, 1});
            const double qy = m_inverse.d * (static_cast<double>(y) + 0.5) + m_inverse.ty;
            const IRect rows =
                std::isfinite(qy)
                    ? IRect{need.x, static_cast<std::int64_t>(std::floor(qy - 0.5)) - 1, need.w, 4}.intersect(need)
                    : IRect{};
            if (rows.empty()) {
                row.clear();
                continue;
            }
            Scratch source(rows);
            inputs()[0]->pull(source.buffer(), state);
            affineSampleRows(sampling, source.buffer(), row);
        }
    }

    // Input pixels that an output rectangle can read, one pixel of margin for the filter.
    [[nodiscard]] IRect sourceOf(const IRect& rect) const {
        const IRect need = pixelsOf(rect.toRect().applying(m_inverse));
        return IRect{need.x - 1, need.y - 1, need.w + 2, need.h + 2}.intersect(inputs()[0]->pixels());
    }

    // A shift of a cached input (a blurred shape moved by a fractional offset, say) samples
    // the cached tiles where they lie: the output is cut where its source crosses the cache's
    // grid, each piece reading one tile, and only the thin strips whose taps straddle two
    // tiles are pulled into a buffer. A pixel reads the same taps either way, so the bits
    // are those of a render from one buffer.
    void sampleWhereCached(const AffineSampling& sampling, const Buffer& out, RenderState& state) const {
        const IRect need = sourceOf(out.rect);
        if (need.empty()) {
            out.clear();
            return;
        }
        if (auto view = inputs()[0]->view(need, state)) {
            affineSampleRows(sampling, Buffer{const_cast<float*>(view->data), view->stride, view->rect}, out);
            return;
        }
        if (auto grey = inputs()[0]->greyView(need, state)) {
            affineSampleGrey(sampling, grey->rows, out);
            return;
        }
        const auto cutAt = [&](bool alongX) {
            const std::int64_t from = alongX ? need.x : need.y, to = alongX ? need.maxX() : need.maxY();
            const std::int64_t start = alongX ? out.rect.x : out.rect.y,
                               end = alongX ? out.rect.maxX() : out.rect.maxY();
            if (cacheCell(from) == cacheCell(to - 1)) {
                return false;
            }
            const std::int64_t boundary = (cacheCell(from) + 1) * kCacheCell;
            const double shift = alongX ? m_inverse.tx : m_inverse.ty;
            const auto span = [&](std::int64_t a, std::int64_t b) {
                return alongX ? IRect{a, out.rect.y, b - a, out.rect.h} : IRect{out.rect.x, a, out.rect.w, b - a};
            };
            const auto lo = [&](const IRect& r) { return alongX ? r.x : r.y; };
            const auto hi = [&](const IRect& r) { return alongX ? r.maxX() : r.maxY(); };
            // The pieces before the boundary and after it read one side each; a few pixels
            // between read both.
            auto before = std::clamp(static_cast<std::int64_t>(std::floor(boundary - shift)) - 2, start, end);
            while (before > start && hi(sourceOf(span(start, before))) > boundary) {
                --before;
            }
            auto after = std::clamp(static_cast<std::int64_t>(std::ceil(boundary - shift)) + 2, before, end);
            while (after > before && after < end && lo(sourceOf(span(after, end))) < boundary) {
                ++after;
            }
            while (after > before && lo(sourceOf(span(after - 1, end))) >= boundary) {
                --after;
            }
            if (before == start && after == end) {
                return false;
            }
            if (before > start) {
                sampleWhereCached(sampling, out.sub(span(start, before)), state);
            }
            if (after > before) {
                pullAndSample(sampling, out.sub(span(before, after)), state);
            }
            if (end > after) {
                sampleWhereCached(sampling, out.sub(span(after, end)), state);
            }
            return true;
        };
        if (!cutAt(true) && !cutAt(false)) {
            pullAndSample(sampling, out, state);
        }
    }

    void pullAndSample(const AffineSampling& sampling, const Buffer& out, RenderState& state) const {
        const IRect need = sourceOf(out.rect);
        if (need.empty()) {
            out.clear();
            return;
        }
        if (affineSamplesGrey(sampling) && inputs()[0]->viewsGreyCacheCells(state) &&
            sampleGreyCells(sampling, need, out, state)) {
            return;
        }
        Scratch source(need);
        inputs()[0]->pull(source.buffer(), state);
        affineSampleRows(sampling, source.buffer(), out);
    }

    // The grey of the tiles a strip straddles, gathered into one plane: a quarter of the floats
    // to copy, none to expand, and the one-channel sampler reads it. False, with nothing
    // written, when a tile does not answer.
    bool sampleGreyCells(const AffineSampling& sampling, const IRect& need, const Buffer& out,
                         RenderState& state) const {
        const Scratch source(need);
        float* plane = source.buffer().data;
        for (std::int64_t row = cacheCell(need.y); row <= cacheCell(need.maxY() - 1); ++row) {
            for (std::int64_t column = cacheCell(need.x); column <= cacheCell(need.maxX() - 1); ++column) {
                const IRect piece =
                    IRect{column * kCacheCell, row * kCacheCell, kCacheCell, kCacheCell}.intersect(need);
                const auto grey = inputs()[0]->greyView(piece, state);
                if (!grey) {
                    return false;
                }
                for (std::int64_t y = piece.y; y < piece.maxY(); ++y) {
                    std::memcpy(plane + (y - need.y) * need.w + (piece.x - need.x), grey->rows.at(piece.x, y),
                                static_cast<std::size_t>(piece.w) * sizeof(float));
                }
            }
        }
        affineSampleGrey(sampling, GreyRows{plane, need.w, need}, out);
        return true;
    }

    // Output pixel x reads input pixel x + tx, or tx − 1 − x when the axis is flipped.
    void copyRows(const Buffer& out, RenderState& state) const {
        const auto tx = static_cast<std::int64_t>(m_inverse.tx), ty = static_cast<std::int64_t>(m_inverse.ty);
        const bool flipX = m_inverse.a < 0, flipY = m_inverse.d < 0;
        const IRect from{flipX ? tx - out.rect.maxX() : out.rect.x + tx, flipY ? ty - out.rect.maxY() : out.rect.y + ty,
                         out.rect.w, out.rect.h};
        if (!flipX && !flipY) {
            // A shift: the input renders straight into the output's memory.
            inputs()[0]->pull(Buffer{out.data, out.stride, from}, state);
            return;
        }
        Scratch source(from);
        const Buffer& src = source.buffer();
        inputs()[0]->pull(src, state);
        const auto w = static_cast<std::size_t>(out.rect.w);
        for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
            const float* in = src.row(flipY ? ty - 1 - y : y + ty).data();
            float* o = out.row(y).data();
            if (!flipX) {
                std::memcpy(o, in, 4 * w * sizeof(float));
                continue;
            }
            for (std::size_t i = 0; i < w; ++i) {
                std::memcpy(o + 4 * i, in + 4 * (w - 1 - i), 4 * sizeof(float));
            }
        }
    }

    cg::AffineTransform m_transform, m_inverse;
    Sampling m_sampling;
    bool m_opaqueGrey;
    Image::Precision m_precision;
    int m_superX = 1, m_superY = 1;
    bool m_copiesRows = false;
    bool m_translates = false;
};

class ClampNode final : public Node {
public:
    ClampNode(NodePtr input, const IRect& area) : Node("clamp", cg::Rect::infinite(), {input}), m_area(area) {
        if (area.empty()) {
            setPixels({});
        }
    }

protected:
    void compute(const Buffer& out, RenderState& state) const override {
        const auto cx = [&](std::int64_t x) { return std::clamp(x, m_area.x, m_area.maxX() - 1); };
        const auto cy = [&](std::int64_t y) { return std::clamp(y, m_area.y, m_area.maxY() - 1); };
        const IRect need{cx(out.rect.x), cy(out.rect.y), cx(out.rect.maxX() - 1) - cx(out.rect.x) + 1,
                         cy(out.rect.maxY() - 1) - cy(out.rect.y) + 1};
        if (out.rect.intersect(need) == need) {
            // The area's part lies within the rectangle (most tiles): read there, then repeat its
            // edge rows and columns outward.
            inputs()[0]->pull(out.sub(need), state);
            const auto bytes = static_cast<std::size_t>(4 * need.w) * sizeof(float);
            for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
                if (y < need.y || y >= need.maxY()) {
                    std::memcpy(out.at(need.x, y), out.at(need.x, cy(y)), bytes);
                }
                for (std::int64_t x = out.rect.x; x < need.x; ++x) {
                    std::memcpy(out.at(x, y), out.at(need.x, y), 4 * sizeof(float));
                }
                for (std::int64_t x = need.maxX(); x < out.rect.maxX(); ++x) {
                    std::memcpy(out.at(x, y), out.at(need.maxX() - 1, y), 4 * sizeof(float));
                }
            }
            return;
        }
        Scratch source(need);
        inputs()[0]->pull(source.buffer(), state);
        const Buffer& src = source.buffer();
        for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
            const std::span<const float> s = src.row(cy(y));
            const std::span<float> o = out.row(y);
            for (std::int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
                std::memcpy(&o[static_cast<std::size_t>(4 * (x - out.rect.x))],
                            &s[static_cast<std::size_t>(4 * (cx(x) - need.x))], 4 * sizeof(float));
            }
        }
    }

private:
    IRect m_area;
};

class IntermediateNode final : public Node {
public:
    explicit IntermediateNode(NodePtr input, std::shared_ptr<const KeptTiles> kept = nullptr)
        : Node("intermediate", input->extent(), {input}), m_grey(input->isOpaqueGrey()), m_kept(std::move(kept)) {
        setPixels(input->pixels());
    }
    [[nodiscard]] Sampling sampling() const override { return inputs()[0]->sampling(); }
    [[nodiscard]] bool isOpaqueGrey() const override { return m_grey; }
    // Without a cache it only passes its input on.
    [[nodiscard]] InPlaceInput inPlaceInput(const RenderState& state) const override {
        return {state.cache ? nullptr : inputs()[0].get()};
    }

    [[nodiscard]] bool viewsCacheCells(const RenderState& state) const override {
        return state.cache != nullptr && !m_grey;
    }
    [[nodiscard]] bool viewsGreyCacheCells(const RenderState& state) const override {
        return state.cache != nullptr && m_grey;
    }
    // A rectangle inside one cached tile is read from the tile itself.
    [[nodiscard]] std::optional<View> view(const IRect& rect, RenderState& state) const override {
        if (m_grey || !inOneCell(rect, state)) {
            return std::nullopt;
        }
        state.count(*this, rect.area());
        auto tile = tileAt(cell(rect.x), cell(rect.y), digest(state), state);
        const float* data =
            tile->pixels.data() + ((rect.y - tile->rect.y) * tile->rect.w + (rect.x - tile->rect.x)) * 4;
        const std::int64_t stride = tile->rect.w * 4;
        return View{std::move(tile), data, stride, rect};
    }
    [[nodiscard]] std::optional<GreyView> greyView(const IRect& rect, RenderState& state) const override {
        if (!m_grey || !inOneCell(rect, state)) {
            return std::nullopt;
        }
        state.count(*this, rect.area());
        auto tile = tileAt(cell(rect.x), cell(rect.y), digest(state), state);
        const GreyRows rows{tile->pixels.data(), tile->rect.w, tile->rect};
        return GreyView{std::move(tile), rows};
    }
    // The levels lie in one plane over the node's pixels, so a reader whose source crosses
    // cells of the grid reads them where they lie; each cell's are made from its float tile the
    // first time a reader asks for them. None when the plane would take more than a quarter of
    // the cache.
    [[nodiscard]] std::optional<UnormView> unormView(const IRect& rect, RenderState& state) const override {
        if (m_grey || !state.cache || rect.empty() || rect.intersect(pixels()) != rect) {
            return std::nullopt;
        }
        const IRect& all = pixels();
        const auto planeBytes = static_cast<double>(all.w) * static_cast<double>(all.h) * 4 * sizeof(std::uint16_t);
        if (planeBytes > static_cast<double>(state.cache->maximumBytes()) / 4) {
            return std::nullopt;
        }
        state.count(*this, rect.area());
        const std::uint64_t named = digest(state);
        auto plane = unormPlane(named, state);
        const std::int64_t columns = cell(all.maxX() - 1) - cell(all.x) + 1;
        for (std::int64_t row = cell(rect.y); row <= cell(rect.maxY() - 1); ++row) {
            for (std::int64_t column = cell(rect.x); column <= cell(rect.maxX() - 1); ++column) {
                const std::int64_t index = (row - cell(all.y)) * columns + (column - cell(all.x));
                std::call_once(plane->made[static_cast<std::size_t>(index)],
                               [&] { fillLevels(*plane, *tileAt(column, row, named, state)); });
            }
        }
        const UnormRows rows{plane->levels.get(), all.w * 4, all};
        return UnormView{std::move(plane), UnormRows{rows.at(rect.x, rect.y), rows.stride, rect}};
    }

protected:
    void compute(const Buffer& out, RenderState& state) const override {
        const std::uint64_t named = digest(state);
        for (std::int64_t row = cell(out.rect.y); row <= cell(out.rect.maxY() - 1); ++row) {
            for (std::int64_t column = cell(out.rect.x); column <= cell(out.rect.maxX() - 1); ++column) {
                const auto tile = tileAt(column, row, named, state);
                if (!m_grey) {
                    out.copyFrom({tile->pixels.data(), tile->rect.w * 4, tile->rect});
                    continue;
                }
                // The pixels the grey stands for: grey, grey, grey, 1.
                const IRect both = tile->rect.intersect(out.rect);
                for (std::int64_t y = both.y; y < both.maxY(); ++y) {
                    const float* g = tile->pixels.data() + (y - tile->rect.y) * tile->rect.w + (both.x - tile->rect.x);
                    float* o = out.at(both.x, y);
                    for (std::int64_t i = 0; i < both.w; ++i) {
                        o[4 * i] = o[4 * i + 1] = o[4 * i + 2] = g[i];
                        o[4 * i + 3] = 1;
                    }
                }
            }
        }
    }

private:
    static constexpr std::int64_t kCell = kCacheCell;
    [[nodiscard]] static std::int64_t cell(std::int64_t v) { return cacheCell(v); }

    [[nodiscard]] bool inOneCell(const IRect& rect, const RenderState& state) const {
        return state.cache && !rect.empty() && rect.intersect(pixels()) == rect &&
               cell(rect.x) == cell(rect.maxX() - 1) && cell(rect.y) == cell(rect.maxY() - 1);
    }

    [[nodiscard]] std::uint64_t digest(RenderState& state) const {
        return m_kept ? state.surfaceDigest(*this) : state.digest(*this);
    }

    [[nodiscard]] std::shared_ptr<const IntermediateCache::Tile>
    tileAt(std::int64_t column, std::int64_t row, std::uint64_t digest, RenderState& state) const {
        const IntermediateCache::Key key{m_kept ? m_kept->id() : id(), digest, column, row,
                                         IntermediateCache::Form::floats};
        auto tile = state.cache->find(key);
        if (!tile) {
            const IRect rect = IRect{column * kCell, row * kCell, kCell, kCell}.intersect(pixels());
            auto made = std::make_shared<IntermediateCache::Tile>(rect, m_grey ? 1 : 4);
            if (m_grey) {
                // Rendered as RGBA, kept as its red.
                const Scratch scratch(rect);
                inputs()[0]->pull(scratch.buffer(), state);
                float* g = made->pixels.data();
                for (std::int64_t y = rect.y; y < rect.maxY(); ++y) {
                    const float* p = scratch.buffer().row(y).data();
                    for (std::int64_t i = 0; i < rect.w; ++i) {
                        *g++ = p[4 * i];
                    }
                }
            } else {
                inputs()[0]->pull({made->pixels.data(), made->rect.w * 4, made->rect}, state);
            }
            state.cache->insert(key, made);
            if (!m_kept) {
                noteCachedTile();
            }
            tile = std::move(made);
        }
        return tile;
    }

    // The plane of levels of the node's pixels, made (unfilled) by the first reader.
    [[nodiscard]] std::shared_ptr<const IntermediateCache::Tile> unormPlane(std::uint64_t digest,
                                                                            RenderState& state) const {
        const IntermediateCache::Key key{m_kept ? m_kept->id() : id(), digest, 0, 0, IntermediateCache::Form::unorm16};
        const std::lock_guard lock(m_planeMutex);
        if (auto plane = state.cache->find(key)) {
            return plane;
        }
        const IRect& all = pixels();
        const auto cells = static_cast<std::size_t>((cell(all.maxX() - 1) - cell(all.x) + 1) *
                                                    (cell(all.maxY() - 1) - cell(all.y) + 1));
        auto made = std::make_shared<IntermediateCache::Tile>(all, IntermediateCache::Form::unorm16, cells);
        state.cache->insert(key, made);
        if (!m_kept) {
            noteCachedTile();
        }
        return made;
    }

    // round(65535 · v) of each component v of the float tile clamped to [0, 1] (not a number
    // as 0), into the plane.
    static void fillLevels(const IntermediateCache::Tile& plane, const IntermediateCache::Tile& floats) {
        const IRect& r = floats.rect;
        for (std::int64_t y = r.y; y < r.maxY(); ++y) {
            const float* from = floats.pixels.data() + (y - r.y) * r.w * 4;
            std::uint16_t* to = plane.levels.get() + ((y - plane.rect.y) * plane.rect.w + (r.x - plane.rect.x)) * 4;
            // Clamped to [0, 1] (NaN to 0) and rounded, as the 16-bit store does, in lanes.
            ci::storeRow(Format::RGBA16, from, to, static_cast<std::size_t>(r.w));
        }
    }

    // Its input vouches for opaque grey: the tiles keep one channel.
    bool m_grey;
    // Names the tiles instead of this node, which then leaves them to it as it goes.
    std::shared_ptr<const KeptTiles> m_kept;
    // Held while the plane of levels is looked up or made, so that readers share one.
    mutable std::mutex m_planeMutex;
};

// Passes its input on, vouched for as opaque grey by the image's maker.
class OpaqueGreyNode final : public Node {
public:
    explicit OpaqueGreyNode(NodePtr input) : Node("opaqueGrey", input->extent(), {input}) {
        setPixels(input->pixels());
    }
    [[nodiscard]] Sampling sampling() const override { return inputs()[0]->sampling(); }
    [[nodiscard]] bool isOpaqueGrey() const override { return true; }
    [[nodiscard]] InPlaceInput inPlaceInput(const RenderState&) const override { return {inputs()[0].get()}; }
};

// Renders what its first reader on a thread asks for grown by a margin, and hands later readers
// inside that the same pixels: a blur reads its input grown by its reach where another reader
// of the same input reads the tile alone, and the input is then worked out once, not twice.
class SharingNode final : public Node {
public:
    SharingNode(NodePtr input, std::int64_t margin) : Node("sharing", input->extent(), {input}), m_margin(margin) {
        setPixels(input->pixels());
    }
    [[nodiscard]] Sampling sampling() const override { return inputs()[0]->sampling(); }
    [[nodiscard]] bool isOpaqueGrey() const override { return inputs()[0]->isOpaqueGrey(); }
    [[nodiscard]] const float* uniformPixel() const override { return inputs()[0]->uniformPixel(); }
    [[nodiscard]] bool viewsAnyRectangle() const override { return true; }

    // Read where they are kept, as a blur or a pointwise step reads its source.
    [[nodiscard]] std::optional<View> view(const IRect& rect, RenderState& state) const override {
        if (rect.empty() || !pixels().contains(rect)) {
            return std::nullopt;
        }
        state.count(*this, rect.area());
        const RenderState::SharedPixels& kept = keptAround(rect, state);
        const float* data = kept.pixels->data() + 4 * ((rect.y - kept.rect.y) * kept.rect.w + (rect.x - kept.rect.x));
        return View{kept.pixels, data, 4 * kept.rect.w, rect};
    }

protected:
    void compute(const Buffer& out, RenderState& state) const override {
        const RenderState::SharedPixels& kept = keptAround(out.rect, state);
        out.copyFrom({kept.pixels->data(), 4 * kept.rect.w, kept.rect});
    }

private:
    // The kept pixels, made anew unless they hold rect (inside pixels()).
    const RenderState::SharedPixels& keptAround(const IRect& rect, RenderState& state) const {
        RenderState::SharedPixels& kept = state.sharedPixels(*this);
        if (kept.pixels && kept.rect.contains(rect)) {
            return kept;
        }
        const IRect wanted =
            IRect{rect.x - m_margin, rect.y - m_margin, rect.w + 2 * m_margin, rect.h + 2 * m_margin}.intersect(
                pixels());
        // Pixels a view still reads are left to it; nothing is kept while the pull runs, so one
        // that throws leaves no half-made pixels behind.
        if (!kept.pixels || kept.pixels.use_count() > 1) {
            kept.pixels = std::make_shared<std::vector<float>>();
        }
        kept.rect = {};
        kept.pixels->resize(static_cast<std::size_t>(4 * wanted.area()));
        inputs()[0]->pull({kept.pixels->data(), 4 * wanted.w, wanted}, state);
        kept.rect = wanted;
        return kept;
    }

private:
    std::int64_t m_margin;
};

} // namespace

NodePtr makePointwise(std::string name, const cg::Rect& extent, std::vector<NodePtr> inputs, RowFunction function) {
    return std::make_shared<FunctionPointwiseNode>(std::move(name), extent, std::move(inputs), std::move(function));
}

NodePtr makePointwiseReadingApart(std::string name, const cg::Rect& extent, std::vector<NodePtr> inputs,
                                  ApartRowFunction function) {
    return std::make_shared<ApartPointwiseNode>(std::move(name), extent, std::move(inputs), std::move(function));
}

NodePtr makeBlend(std::string name, const cg::Rect& extent, NodePtr foreground, NodePtr background,
                  BlendFunction function) {
    return std::make_shared<BlendNode>(std::move(name), extent, std::move(foreground), std::move(background),
                                       std::move(function));
}

NodePtr makeClampedBlend(std::string name, const NodePtr& blend, const ColorClampRange& range) {
    auto b = std::dynamic_pointer_cast<const BlendNode>(blend);
    if (!b || !b->keepsBackdrop() || !keepsPlainPixels(range)) {
        return nullptr;
    }
    return std::make_shared<BlendNode>(std::move(name), std::move(b), range);
}

NodePtr makeSourceOverClear(std::string name, NodePtr foreground) {
    return std::make_shared<OverClearNode>(std::move(name), std::move(foreground));
}

bool isClear(const Node& node) {
    const auto* constant = dynamic_cast<const ConstantNode*>(&node);
    return constant && constant->isPositiveZero();
}

NodePtr emptyNode() {
    static const NodePtr empty = std::make_shared<EmptyNode>();
    return empty;
}

std::optional<SourceOverParts> sourceOverParts(const Node& node) {
    const auto* blend = dynamic_cast<const BlendNode*>(&node);
    if (!blend || !blend->isSourceOver()) {
        return std::nullopt;
    }
    return SourceOverParts{blend->inputs()[0].get(), blend->inputs()[1].get(), blend->clampRange()};
}

const Node* pixelsPassedOn(const Node& node) {
    if (dynamic_cast<const PinningNode*>(&node) || dynamic_cast<const CropNode*>(&node) ||
        dynamic_cast<const SamplingNode*>(&node)) {
        return node.inputs()[0].get();
    }
    return nullptr;
}

const Node* overClearInput(const Node& node) {
    return dynamic_cast<const OverClearNode*>(&node) ? node.inputs()[0].get() : nullptr;
}

} // namespace ci::detail

namespace ci {

using namespace detail;

Image::Image() : m_node(emptyNode()) {}

Image Image::empty() { return Image(); }

Image Image::constant(const Color& color) { return Image(std::make_shared<ConstantNode>(color)); }

namespace {
bool isOneChannelGrey(Format f) { return f == Format::L8 || f == Format::L16 || f == Format::Lf; }
NodePtr tagged(NodePtr leaf, Format format, const std::optional<cg::ColorSpace>& colorSpace) {
    return colorSpace ? convertedToWorkingSpace(std::move(leaf), *colorSpace, isOneChannelGrey(format)) : leaf;
}
} // namespace

Image Image::fromBitmap(std::span<const std::byte> data, std::size_t bytesPerRow, std::int64_t width,
                        std::int64_t height, Format format, const std::optional<cg::ColorSpace>& colorSpace) {
    if (width < 1 || height < 1) {
        return empty();
    }
    const std::size_t bpp = bytesPerPixel(format);
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    if (w > std::numeric_limits<std::size_t>::max() / bpp || bytesPerRow < w * bpp) {
        return empty();
    }
    if (h > std::numeric_limits<std::size_t>::max() / bytesPerRow || data.size() < (h - 1) * bytesPerRow + w * bpp) {
        return empty();
    }
    return Image(tagged(std::make_shared<BitmapNode>(BitmapNode::copyOf(data.data(), (h - 1) * bytesPerRow + w * bpp),
                                                     bytesPerRow, width, height, format),
                        format, colorSpace));
}

Image Image::fromSurface(std::shared_ptr<Surface> surface, const std::optional<cg::ColorSpace>& colorSpace) {
    if (!surface) {
        return empty();
    }
    const Format format = surface->format();
    return Image(tagged(std::make_shared<SurfaceNode>(std::move(surface)), format, colorSpace));
}

bool readLevels(const Image& image, const cg::Rect& rect, const std::function<void(const LevelRows&)>& read) {
    const Node& node = *image.node();
    const IRect r = pixelsOf(rect.integral());
    const Node::LevelReach reach = node.levelReach();
    if (r.empty() || reach == Node::LevelReach::none || !node.pixels().contains(r)) {
        return false;
    }
    RenderState state;
    state.pinSurfaces(node);
    node.readReachedBytes(r, state, [&](const ByteRows& rows) {
        read({rows.data, rows.stride, r.x, r.y, r.w, r.h, rows.order, reach == Node::LevelReach::whereOpaque});
    });
    return true;
}

Image Image::pinningSurfaces() const {
    if (m_node->isEmpty()) {
        return *this;
    }
    RenderState state;
    state.pinSurfaces(*m_node);
    if (state.pins.empty()) {
        return *this;
    }
    std::vector<std::shared_ptr<const SurfacePin>> pins;
    pins.reserve(state.pins.size());
    for (auto& [surface, pin] : state.pins) {
        pins.push_back(std::move(pin));
    }
    return Image(std::make_shared<PinningNode>(m_node, std::move(pins)));
}

cg::Rect Image::extent() const { return m_node->extent(); }

Image Image::cropped(const cg::Rect& rect) const {
    if (m_node->isEmpty()) {
        return *this;
    }
    return Image(std::make_shared<CropNode>(m_node, rect));
}

Image Image::transformed(const cg::AffineTransform& t) const {
    if (m_node->isEmpty() || t.isIdentity()) {
        return *this;
    }
    if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && std::floor(t.tx) == t.tx && std::floor(t.ty) == t.ty &&
        std::abs(t.tx) < static_cast<double>(kFar) && std::abs(t.ty) < static_cast<double>(kFar)) {
        return Image(
            std::make_shared<TranslateNode>(m_node, static_cast<std::int64_t>(t.tx), static_cast<std::int64_t>(t.ty)));
    }
    return Image(std::make_shared<AffineNode>(m_node, t));
}

Image Image::transformed(const cg::AffineTransform& t, Precision precision) const {
    if (precision == Precision::exact || m_node->isEmpty() || t.isIdentity() ||
        (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && std::floor(t.tx) == t.tx && std::floor(t.ty) == t.ty)) {
        return transformed(t);
    }
    return Image(std::make_shared<AffineNode>(m_node, t, precision));
}

Image Image::samplingNearest() const { return Image(std::make_shared<SamplingNode>(m_node, Sampling::nearest)); }
Image Image::samplingLinear() const { return Image(std::make_shared<SamplingNode>(m_node, Sampling::linear)); }

Image Image::clamped(const cg::Rect& rect) const {
    if (m_node->isEmpty()) {
        return *this;
    }
    return Image(std::make_shared<ClampNode>(m_node, pixelsOfCentres(rect)));
}

Image Image::premultiplied() const {
    return Image(makePointwise("premultiply", m_node->extent(), {m_node},
                               [](float* p, std::span<const float* const>, std::int64_t n, std::int64_t, std::int64_t) {
                                   detail::premultiplyRow({p, static_cast<std::size_t>(4 * n)});
                               }));
}

Image Image::unpremultiplied() const {
    return Image(makePointwise("unpremultiply", m_node->extent(), {m_node},
                               [](float* p, std::span<const float* const>, std::int64_t n, std::int64_t, std::int64_t) {
                                   detail::unpremultiplyRow({p, static_cast<std::size_t>(4 * n)});
                               }));
}

Image Image::settingAlphaOne() const {
    return Image(makePointwise("alphaOne", m_node->extent(), {m_node},
                               [](float* p, std::span<const float* const>, std::int64_t n, std::int64_t, std::int64_t) {
                                   for (std::int64_t i = 0; i < n; ++i) {
                                       p[4 * i + 3] = 1;
                                   }
                               }));
}

Image Image::insertingIntermediate() const {
    if (m_node->isEmpty()) {
        return *this;
    }
    return Image(std::make_shared<IntermediateNode>(m_node));
}

Image Image::insertingIntermediate(std::shared_ptr<const KeptTiles> kept) const {
    if (m_node->isEmpty()) {
        return *this;
    }
    return Image(std::make_shared<IntermediateNode>(m_node, std::move(kept)));
}

KeptTiles::KeptTiles() : m_id(g_nextNodeID.fetch_add(1, std::memory_order_relaxed)) {}

KeptTiles::~KeptTiles() { IntermediateCache::dropNodeEverywhere(m_id); }

Image Image::markedOpaqueGrey() const {
    if (m_node->isEmpty() || m_node->isOpaqueGrey()) {
        return *this;
    }
    return Image(std::make_shared<OpaqueGreyNode>(m_node));
}

Image Image::sharingPulls(std::int64_t margin) const {
    if (m_node->isEmpty() || m_node->uniformPixel() || margin < 0) {
        return *this;
    }
    return Image(std::make_shared<SharingNode>(m_node, std::min(margin, kFar)));
}

Image Image::compositedOver(const Image& background) const { return detail::sourceOverImage(*this, background); }

Image Image::applyingGaussianBlur(double sigma) const {
    return applyingFilter("CIGaussianBlur", {{"inputRadius", sigma}});
}

Image Image::applyingFilter(std::string_view name, const Parameters& parameters) const {
    auto filter = Filter::named(name); // throws UnknownFilterError
    filter->setValue(kInputImageKey, *this);
    for (const auto& [key, value] : parameters) {
        filter->setValue(key, value);
    }
    auto output = filter->outputImage();
    if (!output) {
        CI_FATAL("Filter " + std::string(name) + " gave no output image.");
    }
    return *output;
}

} // namespace ci
