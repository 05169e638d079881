// The context's cache of intermediate tiles, bounded by memory, least recently used first out.
#pragma once

#include "Platform/ci/Node_p.hpp"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ci {

class IntermediateCache {
public:
    struct Key {
        std::uint64_t node;
        std::uint64_t digest;
        std::int64_t column;
        std::int64_t row;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Tile {
        detail::IRect rect;
        std::vector<float> pixels;
    };

    explicit IntermediateCache(std::size_t maximumBytes) : m_maximumBytes(maximumBytes) {}

    [[nodiscard]] std::shared_ptr<const Tile> find(const Key& key);
    void insert(const Key& key, std::shared_ptr<const Tile> tile);
    void clear();
    [[nodiscard]] std::size_t bytes() const;

private:
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    using Order = std::list<Key>;
    struct Entry {
        std::shared_ptr<const Tile> tile;
        Order::iterator position;
    };
    mutable std::mutex m_mutex;
    std::size_t m_maximumBytes;
    std::size_t m_bytes = 0;
    Order m_order; // most recent first
    std::unordered_map<Key, Entry, KeyHash> m_entries;
};

} // namespace ci
