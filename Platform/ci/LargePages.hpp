// Large blocks written through soon after they are made ask for large pages before their first
// touch: taking fresh memory one 4 KiB page at a time costs a fault each, on some kernels and
// virtual machines more than the work done in the page (a 192 MB buffer: 0.6 s in 4 KiB pages,
// 30 ms in 2 MiB ones).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

// A block of `size` bytes just allocated, advised into large pages when it spans two or more;
// null stays null.
[[nodiscard]] inline void* advisedLargeBlock(void* block, std::size_t size) {
    if (block && size >= 2 * largePageBytes) {
        adviseLargePages(block, size);
    }
    return block;
}

// `size` zero bytes from calloc, freed with std::free: a large block comes from fresh pages the
// system hands out zeroed (no fill, nothing touched until written), advised into large pages
// when it spans two or more. Null when there is no memory.
[[nodiscard]] inline void* zeroedLargeBlock(std::size_t size) { return advisedLargeBlock(std::calloc(size, 1), size); }

// One block made ahead of the work that will fill it: `reserveZeroedLargeBlock` takes a fresh
// zeroed block's pages from the system on a thread of its own (faulting 96 MB in costs some
// 100 ms of a core on some machines), so that it is spent while the caller waits on something
// else (a file being read) instead of when the block is written. The first
// `takeReservedZeroedLargeBlock` of the same size has it, as `zeroedLargeBlock` would have made
// it; a reserve not taken is freed by `releaseReservedZeroedLargeBlock`. A reserve made while one
// is held replaces it; one larger than an eighth of the machine's memory is not made. Any
// thread.
void reserveZeroedLargeBlock(std::size_t size);
[[nodiscard]] void* takeReservedZeroedLargeBlock(std::size_t size);
void releaseReservedZeroedLargeBlock();

// A reserve for the scope of a piece of work: released when it ends, taken or not.
class ScopedZeroedLargeBlockReserve {
public:
    explicit ScopedZeroedLargeBlockReserve(std::size_t size) {
        if (size > 0) {
            reserveZeroedLargeBlock(size);
        }
    }
    ~ScopedZeroedLargeBlockReserve() { releaseReservedZeroedLargeBlock(); }
    ScopedZeroedLargeBlockReserve(const ScopedZeroedLargeBlockReserve&) = delete;
    ScopedZeroedLargeBlockReserve& operator=(const ScopedZeroedLargeBlockReserve&) = delete;
};

} // namespace ci
