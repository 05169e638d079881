// The render graph behind ci::Image. Every node renders any integer rectangle of its
// output into a float RGBA buffer on request (pull), asking its inputs only for the
// rectangles it needs. Pointwise nodes work in place in the buffer their first input
// rendered into, so a chain of them needs no buffer of its own.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/BlendRows_p.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/Surface.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ci {
class Surface;
class IntermediateCache;
} // namespace ci

namespace ci::detail {

// Pixel rectangles. Infinite extents become a very large but finite rectangle so that
// coordinate arithmetic cannot overflow.
inline constexpr std::int64_t kFar = std::int64_t(1) << 40;

struct IRect {
    std::int64_t x = 0, y = 0, w = 0, h = 0;
    [[nodiscard]] bool empty() const { return w <= 0 || h <= 0; }
    [[nodiscard]] std::int64_t maxX() const { return x + w; }
    [[nodiscard]] std::int64_t maxY() const { return y + h; }
    [[nodiscard]] std::int64_t area() const { return empty() ? 0 : w * h; }
    [[nodiscard]] IRect intersect(const IRect& o) const {
        const std::int64_t x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        const std::int64_t x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        if (x1 <= x0 || y1 <= y0) {
            return {};
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    [[nodiscard]] IRect unite(const IRect& o) const {
        if (empty()) {
            return o;
        }
        if (o.empty()) {
            return *this;
        }
        const std::int64_t x0 = std::min(x, o.x), y0 = std::min(y, o.y);
        return {x0, y0, std::max(maxX(), o.maxX()) - x0, std::max(maxY(), o.maxY()) - y0};
    }
    [[nodiscard]] IRect inset(std::int64_t d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
    [[nodiscard]] bool contains(const IRect& o) const {
        return o.x >= x && o.y >= y && o.maxX() <= maxX() && o.maxY() <= maxY();
    }
    [[nodiscard]] cg::Rect toRect() const {
        return {static_cast<double>(x), static_cast<double>(y), static_cast<double>(w), static_cast<double>(h)};
    }
    friend bool operator==(const IRect&, const IRect&) = default;
};

// The pixels a rectangle touches (outward rounding); empty for a null or empty rectangle.
[[nodiscard]] IRect pixelsOf(const cg::Rect& r);

// A view of float RGBA pixels: row of image y starts at data + (y − rect.y) · stride, so
// rows run bottom-up; pixel x is at offset 4 · (x − rect.x).
struct Buffer {
    float* data = nullptr;
    std::int64_t stride = 0; // floats per row
    IRect rect;
    // The 4 · rect.w floats of image row y.
    [[nodiscard]] std::span<float> row(std::int64_t y) const {
        return {data + (y - rect.y) * stride, static_cast<std::size_t>(4 * rect.w)};
    }
    [[nodiscard]] float* at(std::int64_t x, std::int64_t y) const { return row(y).data() + 4 * (x - rect.x); }
    [[nodiscard]] Buffer sub(const IRect& r) const { return {at(r.x, r.y), stride, r}; }
    void clear() const;
    void copyFrom(const Buffer& source) const; // the overlap of the two rectangles
};

// One float a pixel (the grey of an opaque grey image): image row y starts at
// data + (y − rect.y) · stride, pixel x at offset x − rect.x.
struct GreyRows {
    const float* data = nullptr;
    std::int64_t stride = 0; // floats per row
    IRect rect;
    [[nodiscard]] const float* at(std::int64_t x, std::int64_t y) const {
        return data + (y - rect.y) * stride + (x - rect.x);
    }
};

// 8-bit levels where they lie: image row y starts at data + (y − rect.y) · stride bytes
// (negative for memory kept top-down), pixel x four bytes a pixel on from there, its
// components in the order of `order` (RGBA8, BGRA8 or ARGB8); each level stands for level / 255.
struct ByteRows {
    const std::uint8_t* data = nullptr;
    std::int64_t stride = 0;
    IRect rect;
    Format order = Format::RGBA8;
    [[nodiscard]] const std::uint8_t* at(std::int64_t x, std::int64_t y) const {
        return data + (y - rect.y) * stride + 4 * (x - rect.x);
    }
};

// 16-bit levels, RGBA, each standing for level / 65535: image row y starts at
// data + (y − rect.y) · stride elements, pixel x four elements a pixel on from there.
struct UnormRows {
    const std::uint16_t* data = nullptr;
    std::int64_t stride = 0; // elements per row
    IRect rect;
    [[nodiscard]] const std::uint16_t* at(std::int64_t x, std::int64_t y) const {
        return data + (y - rect.y) * stride + 4 * (x - rect.x);
    }
};

// count pixels of 8-bit levels from one component order into another.
void copyLevels(const std::uint8_t* src, Format from, std::uint8_t* dst, Format to, std::size_t count);
// The rows of levels into memory of an order (image row y at data + (y − rows.rect.y) · stride).
void copyLevels(const ByteRows& rows, std::uint8_t* data, std::int64_t stride, Format order);

// Per-thread scratch memory: buffers are taken from and returned to a small pool owned by
// the worker, so tiles do not allocate once the pool is warm.
class Scratch {
public:
    explicit Scratch(const IRect& rect);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    [[nodiscard]] const Buffer& buffer() const { return m_buffer; }

private:
    Buffer m_buffer;
    std::size_t m_capacity = 0;
};

// Frees the blocks every worker's pool keeps; a pool fills again with the next renders.
void releaseScratchPools();

class Node;

// What one render knows: its options, its statistics, and what it has worked out once.
class RenderState {
public:
    bool highQualityDownsample = false;
    IntermediateCache* cache = nullptr;
    // The surface the render writes (its write lock is held; nothing is written into it
    // until every tile is done); leaves that read it read this memory without locking.
    const Surface* destination = nullptr;
    const std::byte* destinationSnapshot = nullptr;
    // The render's checkpoint (Context.hpp), if it has one; enterTile calls it.
    const std::function<void()>* checkpoint = nullptr;
    void enterTile() const {
        if (checkpoint) {
            (*checkpoint)();
        }
    }

    // The pins of the surfaces the render reads, taken when it was set up; leaves read the
    // pinned state (pinnedGeneration), and digests name it.
    std::unordered_map<const Surface*, std::shared_ptr<const SurfacePin>> pins;
    // Pins every surface under the node that is not pinned yet; pins held by pinning nodes
    // come first. Call before the tiles are rendered.
    void pinSurfaces(const Node& node);

    // Whether count() keeps anything: only a caller that asked for the statistics pays the
    // lock every node's pull of every tile takes (the threads of a small render queue on it).
    bool countsPixels = false;
    void count(const Node& node, std::int64_t pixels) {
        if (countsPixels) {
            countLocked(node, pixels);
        }
    }
    [[nodiscard]] std::unordered_map<std::string, std::int64_t> statistics() const;
    // Changes whenever a surface under the node changes.
    [[nodiscard]] std::uint64_t digest(const Node& node);
    // Changes whenever a surface under the node changes, and names nothing else: the same
    // for a graph built again over the same surfaces.
    [[nodiscard]] std::uint64_t surfaceDigest(const Node& node);

    // What a sharing node (Image::sharingPulls) rendered last on the calling thread, for the
    // later readers of the tile there; the render's end lets it go.
    struct SharedPixels {
        IRect rect;
        std::shared_ptr<std::vector<float>> pixels; // rows rect.w apart; views of them hold them
    };
    [[nodiscard]] SharedPixels& sharedPixels(const Node& node);

private:
    void countLocked(const Node& node, std::int64_t pixels);

    mutable std::mutex m_mutex;
    std::unordered_map<const Node*, std::int64_t> m_pixels;
    std::unordered_map<const Node*, std::uint64_t> m_digests;
    std::unordered_map<const Node*, std::uint64_t> m_surfaceDigests;
    std::mutex m_sharedMutex;
    std::map<std::pair<const Node*, std::thread::id>, std::unique_ptr<SharedPixels>> m_shared;
};

class Node {
public:
    Node(std::string name, const cg::Rect& extent, std::vector<std::shared_ptr<const Node>> inputs);
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    [[nodiscard]] const std::string& name() const { return m_name; }
    [[nodiscard]] const cg::Rect& extent() const { return m_extent; }
    // The only pixels that may be non-zero.
    [[nodiscard]] const IRect& pixels() const { return m_pixels; }
    [[nodiscard]] std::uint64_t id() const { return m_id; }
    // Told by a render that put a tile of this node into a cache: the node's end takes its
    // tiles out again.
    void noteCachedTile() const { m_hasCachedTiles.store(true, std::memory_order_relaxed); }
    [[nodiscard]] const std::vector<std::shared_ptr<const Node>>& inputs() const { return m_inputs; }
    [[nodiscard]] virtual Sampling sampling() const { return Sampling::linear; }
    // Whether every pixel inside pixels() has red = green = blue and alpha 1, as the image's
    // maker vouched (Image::markedOpaqueGrey) and the nodes that pass pixels on keep.
    [[nodiscard]] virtual bool isOpaqueGrey() const { return false; }
    // The four floats of every pixel inside pixels() when the node is one colour throughout (a
    // constant, cropped or not); null otherwise.
    [[nodiscard]] virtual const float* uniformPixel() const { return nullptr; }
    [[nodiscard]] virtual bool isEmpty() const { return m_pixels.empty(); }
    // The surface a leaf reads, if any.
    [[nodiscard]] virtual Surface* surface() const { return nullptr; }
    // The pins a pinning node holds.
    [[nodiscard]] virtual const std::vector<std::shared_ptr<const SurfacePin>>* heldPins() const { return nullptr; }

    // Fills every pixel of out: computed inside pixels(), zero outside.
    void pull(const Buffer& out, RenderState& state) const;
    // Whether the affine sampler reads the levels where they lie instead of a tile of floats
    // made from them: a surface of 8-bit pixels and the nodes that pass its pixels on.
    [[nodiscard]] virtual bool hasBytes() const { return false; }
    // Whether readBytes can give the pixels: the node's floats are 8-bit levels / 255 with no
    // other step (every node with hasBytes(), 8-bit bitmaps, their translations, and the
    // kernels whose 8-bit form gives their float form's bits).
    [[nodiscard]] virtual bool hasLevels() const { return hasBytes(); }
    // Whether writeBytes can give what an 8-bit store of the pixels gives: every node with
    // levels, and nodes whose 8-bit form is within a level of it (the box blur).
    [[nodiscard]] virtual bool writesLevels() const { return hasLevels(); }
    using ByteReader = std::function<void(const ByteRows&)>;
    // Hands read the levels of rect, which lies inside pixels(): in place where it can (read
    // runs under the lock of their memory), else a copy. Only when hasLevels().
    void readBytes(const IRect& rect, RenderState& state, const ByteReader& read) const;
    // What readReachedBytes can give for ci::readLevels, beyond the render paths' hasLevels():
    // levels standing for every pixel (every node with levels, source over clear), for the
    // pixels whose alpha level is 255 (source over a backdrop of one colour, where an opaque
    // foreground pixel comes out with its own bits), or none; nodes that pass pixels on pass it on.
    enum class LevelReach { none, everywhere, whereOpaque };
    [[nodiscard]] virtual LevelReach levelReach() const {
        return hasLevels() ? LevelReach::everywhere : LevelReach::none;
    }
    // Hands read those levels of rect, which lies inside pixels(), as readBytes does, or levels of
    // 16-bit components (order RGBA16, eight bytes a pixel, each standing for level / 65535) from a
    // 16-bit leaf. Only when levelReach() is not none.
    void readReachedBytes(const IRect& rect, RenderState& state, const ByteReader& read) const;
    // The levels of rect written into memory of component order `order` (RGBA8, BGRA8 or
    // ARGB8): image row y at data + (y − rect.y) · stride bytes. Only when writesLevels().
    void writeBytes(const IRect& rect, RenderState& state, std::uint8_t* data, std::int64_t stride, Format order) const;

    // Pixels of a rectangle that the node holds already (a cached tile), to read in place
    // rather than pull into a buffer; `keep` holds them while the view is read.
    struct View {
        std::shared_ptr<const void> keep;
        const float* data = nullptr;
        std::int64_t stride = 0; // floats per row
        IRect rect;
        [[nodiscard]] std::span<const float> row(std::int64_t y) const {
            return {data + (y - rect.y) * stride, static_cast<std::size_t>(4 * rect.w)};
        }
    };
    // None when the node holds no such pixels for the rectangle: pull it instead.
    [[nodiscard]] virtual std::optional<View> view(const IRect&, RenderState&) const { return std::nullopt; }
    // Whether view answers for a rectangle inside the node's pixels and one cell of the
    // cache's grid (kCacheCell), so a reader cut on that grid reads the node where it lies.
    [[nodiscard]] virtual bool viewsCacheCells(const RenderState&) const { return false; }
    // Whether view answers for any rectangle inside the node's pixels, working them out if it
    // must, so a pointwise reader reads the node where it keeps them rather than a copy.
    [[nodiscard]] virtual bool viewsAnyRectangle() const { return false; }
    // The same for an opaque grey node whose cached tiles keep its grey alone (a quarter of
    // the memory to read): greyView answers instead of view, which answers none.
    struct GreyView {
        std::shared_ptr<const void> keep;
        GreyRows rows;
    };
    [[nodiscard]] virtual std::optional<GreyView> greyView(const IRect&, RenderState&) const { return std::nullopt; }
    [[nodiscard]] virtual bool viewsGreyCacheCells(const RenderState&) const { return false; }
    // The pixels of a rectangle inside the node's pixels as 16-bit levels of them clamped to
    // [0, 1] (half the memory of floats), held by a node that caches its tiles, for readers
    // that take that precision; none when the node holds no such levels.
    struct UnormView {
        std::shared_ptr<const void> keep;
        UnormRows rows;
    };
    [[nodiscard]] virtual std::optional<UnormView> unormView(const IRect&, RenderState&) const { return std::nullopt; }

    // The input a node renders into its own buffer (offset by dx, dy) before finishing that
    // buffer in place. pull walks chains of such nodes with a work list: a page's stack of
    // layers composites each layer over the one below, thousands deep, and recursion that deep
    // overflows the stack.
    struct InPlaceInput {
        const Node* node = nullptr;
        std::int64_t dx = 0, dy = 0;
    };
    [[nodiscard]] virtual InPlaceInput inPlaceInput(const RenderState&) const { return {}; }
    // The part of rect (inside pixels()) that finishInPlace writes whatever the in-place input
    // left there: that input's pull need not clear it.
    [[nodiscard]] virtual IRect writtenOverInPlace(const IRect&) const { return {}; }

protected:
    // out.rect lies inside pixels() and is not empty. The default renders the in-place input
    // and finishes; a node without one overrides it.
    virtual void compute(const Buffer& out, RenderState& state) const;
    // Runs once the in-place input has filled out (out.rect as compute's).
    virtual void finishInPlace(const Buffer&, RenderState&) const {}
    // readBytes without the counting; a node whose hasLevels() holds overrides it.
    virtual void computeBytes(const IRect& rect, RenderState& state, const ByteReader& read) const;
    // readReachedBytes without the counting, for a node that reaches levels without having
    // them; the default is computeBytes.
    virtual void computeReachedBytes(const IRect& rect, RenderState& state, const ByteReader& read) const;
    // writeBytes without the counting: by default computeBytes and a copy. A node that can
    // put its levels straight into the memory, or that passes them on, overrides it.
    virtual void computeBytesInto(const IRect& rect, RenderState& state, std::uint8_t* data, std::int64_t stride,
                                  Format order) const;
    void setPixels(const IRect& pixels) { m_pixels = pixels; }

private:
    std::string m_name;
    cg::Rect m_extent;
    IRect m_pixels;
    std::uint64_t m_id;
    mutable std::atomic<bool> m_hasCachedTiles{false};
    std::vector<std::shared_ptr<const Node>> m_inputs;
};

using NodePtr = std::shared_ptr<const Node>;

// The side of the intermediate cache's square tiles, on a grid from the origin.
inline constexpr std::int64_t kCacheCell = 256;
[[nodiscard]] inline std::int64_t cacheCell(std::int64_t v) {
    return v >= 0 ? v / kCacheCell : -((-v + kCacheCell - 1) / kCacheCell);
}

// A pointwise step applied in place to rows (count pixels starting at x, y). Inputs after
// the first that hold cached tiles are read in those tiles (the output cut on their grid),
// not copied into buffers first.
class PointwiseNode : public Node {
public:
    PointwiseNode(std::string name, const cg::Rect& extent, std::vector<NodePtr> inputs)
        : Node(std::move(name), extent, std::move(inputs)) {}

    [[nodiscard]] InPlaceInput inPlaceInput(const RenderState& state) const override;

protected:
    void compute(const Buffer& out, RenderState& state) const override;
    void finishInPlace(const Buffer& out, RenderState& state) const override;
    // rows[0] is both the first input and the output.
    virtual void applyRow(float* out, std::span<const float* const> others, std::int64_t count, std::int64_t x,
                          std::int64_t y) const = 0;
    // With readsFirstInputApart, the step reading its first input from `first`, rows apart
    // from the output's (a cached tile), so that input need not be copied into the output.
    [[nodiscard]] virtual bool readsFirstInputApart() const { return false; }
    virtual void applyRowApart(const float* first, float* out, std::span<const float* const> others, std::int64_t count,
                               std::int64_t x, std::int64_t y) const;

private:
    // Applies the step over out, the first input rendered into it already unless firstApart.
    void applyOver(const Buffer& out, RenderState& state, bool firstApart) const;
};

} // namespace ci::detail

namespace ci::detail {

using RowFunction = std::function<void(float* out, std::span<const float* const> others, std::int64_t count,
                                       std::int64_t x, std::int64_t y)>;
// A pointwise node over its inputs with an explicit extent; the function runs once per row.
[[nodiscard]] NodePtr makePointwise(std::string name, const cg::Rect& extent, std::vector<NodePtr> inputs,
                                    RowFunction function);
// The same for a step that may read its first input apart from its output (first == out
// when it lies in the output already).
using ApartRowFunction = std::function<void(const float* first, float* out, std::span<const float* const> others,
                                            std::int64_t count, std::int64_t x, std::int64_t y)>;
[[nodiscard]] NodePtr makePointwiseReadingApart(std::string name, const cg::Rect& extent, std::vector<NodePtr> inputs,
                                                ApartRowFunction function);

// out = f(foreground, background) per row, rows of equal length; out may be the background row.
using BlendFunction = std::function<void(std::span<const float> fg, std::span<const float> bg, std::span<float> out)>;
[[nodiscard]] NodePtr makeBlend(std::string name, const cg::Rect& extent, NodePtr foreground, NodePtr background,
                                BlendFunction function);
// The colour clamp of a blend's result, one pass over each row for both: when `blend` came from
// makeBlend with a BackdropKeepingBlend (Platform/ci/BlendRows.hpp) and the range keeps plain
// pixels; null otherwise.
[[nodiscard]] NodePtr makeClampedBlend(std::string name, const NodePtr& blend, const ColorClampRange& range);

// The foreground composited over clear by source over, as makeBlend with a constant clear
// background and the source-over row gives it, with the foreground's pixels.
[[nodiscard]] NodePtr makeSourceOverClear(std::string name, NodePtr foreground);
// Image over background by source over: the graph the filter of that name makes, built without
// a filter object, since a recipe's many joins (an accumulator's squares) are built on the main
// thread.
[[nodiscard]] Image sourceOverImage(const Image& image, const Image& background);
// A constant node whose four components are +0 (Image::clear()).
[[nodiscard]] bool isClear(const Node& node);
[[nodiscard]] NodePtr emptyNode();
// Pixels whose centres lie inside the rectangle.
[[nodiscard]] IRect pixelsOfCentres(const cg::Rect& r);

// A blend by source over: its foreground, its background and the clamp of its result, if any.
struct SourceOverParts {
    const Node* foreground;
    const Node* background;
    const ColorClampRange* clamp;
};
[[nodiscard]] std::optional<SourceOverParts> sourceOverParts(const Node& node);
// The input of a node that passes its input's pixels on inside its own (a pin, a crop, a
// sampling mode); null for any other node.
[[nodiscard]] const Node* pixelsPassedOn(const Node& node);
// The foreground of a source-over composite on clear (makeSourceOverClear); null for any other node.
[[nodiscard]] const Node* overClearInput(const Node& node);

// A page's picture while a stroke is drawn: leaves of 8- or 16-bit levels lying apart (the
// stroke's squares) joined by source over, over one leaf of levels (the edited layer's
// canvas), that over one colour (the page's ground) or nothing by source over, clamped by a
// clamp that keeps plain pixels, perhaps composited on clear, with pins and crops above.
// Its rows are worked out one at a time through the whole chain, each row staying in the
// nearest cache, instead of a tile of floats for every node: the bits pull gives.
class GroundedLayerRows {
public:
    // None when the node's graph is anything else.
    [[nodiscard]] static std::optional<GroundedLayerRows> of(const Node& root);
    // Every row of rect (bottom row first), as pull of the root gives it, handed to row as a
    // buffer of that one row.
    void render(const IRect& rect, RenderState& state, const std::function<void(const Buffer&)>& row) const;

    struct Leaf {
        const Node* node;
        IRect pixels;
    };

private:
    IRect m_bounds;                  // zero outside
    Leaf m_layer{};                  // node null when there is none
    std::vector<Leaf> m_above;       // apart, joined over the layer
    std::array<float, 4> m_ground{}; // over m_groundPixels
    IRect m_groundPixels;
    ColorClampRange m_clamp{};
    bool m_overClear = false;
};

} // namespace ci::detail

namespace ci::detail {

// Renders the rectangle of the node into rows top-down at base (memory row 0 holds image
// row rect.maxY() − 1), in parallel tiles. Safe to call from inside a render.
void renderInto(const Node& node, const IRect& rect, std::byte* base, std::size_t bytesPerRow, Format format,
                RenderState& state);

[[nodiscard]] inline std::uint64_t mixHash(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

} // namespace ci::detail
