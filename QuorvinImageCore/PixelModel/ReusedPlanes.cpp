#include "QuorvinImageCore/PixelModel/ReusedPlanes.hpp"

#include "QuorvinImageCore/PixelModel/LargeBytes.hpp"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace qic {

namespace {

// A layer has at most five channels (colour, alpha and a user mask); more kept would only
// be memory no layer takes.
constexpr std::size_t kMostKept = 5;

struct Kept {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};

struct Pool {
    std::mutex mutex;
    int scopes = 0;
    std::vector<Kept> kept;
};

Pool& pool() {
    static Pool shared;
    return shared;
}

} // namespace

ReusedPlanes::ReusedPlanes() {
    std::lock_guard lock(pool().mutex);
    ++pool().scopes;
}

ReusedPlanes::~ReusedPlanes() {
    std::vector<Kept> freed;
    {
        std::lock_guard lock(pool().mutex);
        if (--pool().scopes == 0) {
            freed.swap(pool().kept);
        }
    }
}

std::unique_ptr<std::uint8_t[]> ReusedPlanes::take(std::size_t size) {
    std::vector<Kept> freed;
    {
        std::lock_guard lock(pool().mutex);
        auto& kept = pool().kept;
        auto best = kept.end();
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->size >= size && (best == kept.end() || it->size < best->size)) {
                best = it;
            }
        }
        if (best != kept.end()) {
            auto bytes = std::move(best->bytes);
            kept.erase(best);
            return bytes;
        }
        // None fits: the kept ones go, so a save holds no more than the layer at hand.
        freed.swap(kept);
    }
    freed.clear();
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    adviseLargePages(bytes.get(), size);
    return bytes;
}

void ReusedPlanes::give(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size) {
    std::lock_guard lock(pool().mutex);
    if (pool().scopes > 0 && pool().kept.size() < kMostKept) {
        pool().kept.push_back({std::move(bytes), size});
    }
}

std::size_t ReusedPlanes::keptBytes() {
    std::lock_guard lock(pool().mutex);
    std::size_t total = 0;
    for (const Kept& k : pool().kept) {
        total += k.size;
    }
    return total;
}

} // namespace qic
