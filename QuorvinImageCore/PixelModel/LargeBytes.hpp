// Zero-filled byte buffers for whole planes and images. Touching fresh memory page by page
// costs more than filling it on some kernels (a 192 MB buffer: 0.6 s in 4 KiB pages, 30 ms
// in 2 MiB ones), so a large buffer asks for large pages before its first touch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qic {

inline constexpr std::size_t largePageBytes = std::size_t{2} << 20;

// Asks for the whole large pages inside [p, p + size) to be backed by large pages, before
// their first touch; a refusal, or a system without them, leaves ordinary pages.
inline void adviseLargePages([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t size) {
#if defined(__linux__)
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (begin + largePageBytes - 1) & ~(largePageBytes - 1);
    const std::uintptr_t last = (begin + size) & ~(largePageBytes - 1);
    if (last > first) {
        (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
}

// `size` zero bytes; above a few large pages the whole large pages inside get the kernel's
// large-page advice (the contents are the same either way).
[[nodiscard]] inline std::vector<std::uint8_t> zeroedLargeBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes;
    if (size >= 4 * largePageBytes) {
        bytes.reserve(size);
        adviseLargePages(bytes.data(), size);
    }
    bytes.resize(size);
    return bytes;
}

} // namespace qic
