// A small record that lets a processor kernel which rewrites its input surface in place skip
// the work it has already done for one state of that surface. A surface state is named by
// the input's digest, the surface's identity and its seed (which every write changes).
//
// One cache belongs to one output image: the entry point that makes the image makes a new
// cache and hands it to the kernel in its arguments, so the cache lives as long as the
// image. Look-ups and insertions from render threads go under lock().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace qic {

struct ImageProcessingKernelCacheKey {
    std::uint64_t inputDigest = 0;
    std::uint32_t inputSurfaceID = 0;
    std::uint32_t inputSurfaceSeed = 0;
    friend bool operator==(const ImageProcessingKernelCacheKey&, const ImageProcessingKernelCacheKey&) = default;
};

struct ImageProcessingKernelCacheKeyHash {
    [[nodiscard]] std::size_t operator()(const ImageProcessingKernelCacheKey& key) const {
        std::size_t h = std::hash<std::uint64_t>{}(key.inputDigest);
        h ^= std::hash<std::uint32_t>{}(key.inputSurfaceID) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= std::hash<std::uint32_t>{}(key.inputSurfaceSeed) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

template <typename Value>
class ImageProcessingKernelCache {
public:
    using Map = std::unordered_map<ImageProcessingKernelCacheKey, Value, ImageProcessingKernelCacheKeyHash>;

    [[nodiscard]] static std::shared_ptr<ImageProcessingKernelCache> make() {
        return std::make_shared<ImageProcessingKernelCache>();
    }

    Map value;
    // Held across look-up, the in-place work and the insertion, so that one surface state
    // is processed at most once even when tiles are processed at the same time.
    [[nodiscard]] std::mutex& lock() { return m_mutex; }

private:
    std::mutex m_mutex;
};

// The argument key under which a kernel finds its cache.
inline constexpr const char* kProcessingCacheArgument = "cache";

} // namespace qic
