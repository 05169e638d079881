// Large blocks that are written through soon after they are made are taken in huge pages where
// the system hands them out on request: taking one page of 4 KiB at a time costs a fault each
// (on a virtual machine more than the work done in the page).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ci::detail {

// Only the whole huge pages inside the block are advised; the rest stays as it is, and where
// the advice is refused the block is used in small pages as before.
inline void adviseHugePages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    if (size < 2 * kHugePage) {
        return;
    }
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) / kHugePage * kHugePage;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / kHugePage * kHugePage;
    if (end > start) {
        (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
#endif
}

} // namespace ci::detail
