// Large blocks written through soon after they are made ask for large pages before their first
// touch: taking fresh memory one 4 KiB page at a time costs a fault each, on some kernels and
// virtual machines more than the work done in the page (a 192 MB buffer: 0.6 s in 4 KiB pages,
// 30 ms in 2 MiB ones).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ci {

inline constexpr std::size_t largePageBytes = std::size_t{2} << 20;

// Asks for the whole large pages inside [p, p + size) to be backed by large pages; a refusal, or
// a system without them, leaves ordinary pages (the contents are the same either way).
inline void adviseLargePages([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (begin + largePageBytes - 1) & ~(largePageBytes - 1);
    const std::uintptr_t last = (begin + size) & ~(largePageBytes - 1);
    if (last > first) {
        (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
}

} // namespace ci
