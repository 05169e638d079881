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

// `size` zero bytes; above a few large pages the whole large pages inside get the kernel's
// large-page advice (a refusal leaves ordinary pages, the contents are the same).
[[nodiscard]] inline std::vector<std::uint8_t> zeroedLargeBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes;
#if defined(__linux__)
    constexpr std::uintptr_t largePage = std::uintptr_t{2} << 20;
    if (size >= 4 * largePage) {
        bytes.reserve(size);
        const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
        const std::uintptr_t first = (begin + largePage - 1) & ~(largePage - 1);
        const std::uintptr_t last = (begin + size) & ~(largePage - 1);
        if (last > first) {
            (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        }
    }
#endif
    bytes.resize(size);
    return bytes;
}

} // namespace qic
