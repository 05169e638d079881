// The context's cache of intermediate tiles, bounded by memory, least recently used first out.
// A tile's pixel memory is not zero-filled (its render writes every pixel) and goes back to a
// bounded pool shared by every cache when the tile goes, so a tile made after others were let
// go writes into pages the process already has instead of faulting fresh ones in. Tiles are
// keyed by their node's id, never reused: a node that goes takes its tiles out of every cache,
// since nothing can ask for them again (a closed document's would otherwise stay until pushed
// out by newer ones).
#pragma once

#include "Platform/ci/LargePages.hpp"
#include "Platform/ci/Node_p.hpp"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace ci {

// The two classes of memory kept for reuse once let go: intermediate tiles, and the buffers
// of renders into a surface they read.
enum class PooledMemory : std::uint8_t { tile, renderBuffer };

// Uninitialised memory from the pool of its class, or new when the pool holds no block that
// serves (a tile's block has exactly the bytes asked for, a render buffer's at least); it
// goes back to the pool with this. No memory for 0 bytes.
class PooledBlock {
public:
    PooledBlock(PooledMemory kind, std::size_t bytes);
    ~PooledBlock();
    PooledBlock(const PooledBlock&) = delete;
    PooledBlock& operator=(const PooledBlock&) = delete;
    [[nodiscard]] std::byte* data() const { return m_data; }

private:
    PooledMemory m_kind;
    std::byte* m_data = nullptr;
    std::size_t m_size = 0;
};

// The bytes the pool of that class keeps now (for tests).
[[nodiscard]] std::size_t pooledBytes(PooledMemory kind);

class IntermediateCache {
public:
    // How a tile keeps its pixels: floats, or 16-bit levels of them clamped to [0, 1].
    enum class Form : std::uint8_t { floats, unorm16 };
    struct Key {
        std::uint64_t node;
        std::uint64_t digest;
        std::int64_t column;
        std::int64_t row;
        Form form;
        friend bool operator==(const Key&, const Key&) = default;
    };
    // Uninitialised floats from the tile pool, or new ones when it holds none of this size.
    class Pixels {
    public:
        explicit Pixels(std::size_t count);
        Pixels(const Pixels&) = delete;
        Pixels& operator=(const Pixels&) = delete;
        [[nodiscard]] float* data() const { return reinterpret_cast<float*>(m_block.data()); }
        [[nodiscard]] std::size_t size() const { return m_size; }

    private:
        PooledBlock m_block;
        std::size_t m_size;
    };
    // Four floats a pixel (RGBA), or one (the grey of an opaque grey image), rows rect.w
    // pixels long; or, made with Form::unorm16, four 16-bit levels a pixel (RGBA) in levels,
    // filled cell by cell of the cache's grid over rect, each once through its flag in made.
    struct Tile {
        explicit Tile(const detail::IRect& r, int channelCount = 4)
            : rect(r), channels(channelCount), pixels(static_cast<std::size_t>(r.area() * channelCount)) {}
        Tile(const detail::IRect& r, Form, std::size_t cells)
            : rect(r), channels(4), pixels(0),
              levels(std::make_unique_for_overwrite<std::uint16_t[]>(static_cast<std::size_t>(r.area() * 4))),
              made(std::make_unique<std::once_flag[]>(cells)) {
            // A plane of a large image, written once through at its readers' first look.
            adviseLargePages(levels.get(), static_cast<std::size_t>(r.area() * 4) * sizeof(std::uint16_t));
        }
        [[nodiscard]] std::size_t bytes() const {
            return pixels.size() * sizeof(float) +
                   (levels ? static_cast<std::size_t>(rect.area() * 4) * sizeof(std::uint16_t) : 0);
        }
        detail::IRect rect;
        int channels;
        Pixels pixels;
        std::unique_ptr<std::uint16_t[]> levels;
        std::unique_ptr<std::once_flag[]> made;
    };
    // The most bytes of tile memory the pool keeps.
    static constexpr std::size_t kPooledBytes = std::size_t(64) << 20;

    explicit IntermediateCache(std::size_t maximumBytes);
    ~IntermediateCache();
    IntermediateCache(const IntermediateCache&) = delete;
    IntermediateCache& operator=(const IntermediateCache&) = delete;

    [[nodiscard]] std::shared_ptr<const Tile> find(const Key& key);
    void insert(const Key& key, std::shared_ptr<const Tile> tile);
    void clear();
    [[nodiscard]] std::size_t bytes() const;
    [[nodiscard]] std::size_t maximumBytes() const { return m_maximumBytes; }
    // The node's tiles leave this cache.
    void dropNode(std::uint64_t node);
    // The node's tiles leave every cache; called as a node that cached tiles goes.
    static void dropNodeEverywhere(std::uint64_t node);

private:
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    using Order = std::list<Key>;
    struct Entry {
        std::shared_ptr<const Tile> tile;
        Order::iterator position;
    };
    using Entries = std::unordered_map<Key, Entry, KeyHash>;
    // Under m_mutex; answers the tile, for the caller to let go after the lock.
    std::shared_ptr<const Tile> eraseLocked(Entries::iterator entry);

    mutable std::mutex m_mutex;
    std::size_t m_maximumBytes;
    std::size_t m_bytes = 0;
    Order m_order; // most recent first
    Entries m_entries;
    // How many tiles each node has here: a node with none is passed over without a search.
    std::unordered_map<std::uint64_t, std::size_t> m_tilesByNode;
};

} // namespace ci
