#include "Platform/ci/LargePages.hpp"

#include <mutex>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace ci {

namespace {

struct Reserve {
    std::mutex mutex;
    void* block = nullptr;
    std::size_t size = 0;
    std::thread populating;
};

// Never destroyed: a reserve may be released while the process exits.
Reserve& reserve() {
    static Reserve& r = *new Reserve;
    return r;
}

// Maps every page of the block writable, as a first write would, without writing: its bytes
// stay the zeros the system gave. A system without the request leaves the pages to their first
// writes, as without a reserve.
void populate([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const auto pageBytes = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = begin & ~(pageBytes - 1);
    (void)::madvise(reinterpret_cast<void*>(first), begin + size - first, MADV_POPULATE_WRITE);
#endif
}

// With the mutex held: the block handed on or freed, its thread done first.
void* takeLocked(Reserve& r) {
    if (r.populating.joinable()) {
        r.populating.join();
    }
    void* block = r.block;
    r.block = nullptr;
    r.size = 0;
    return block;
}

} // namespace

void reserveZeroedLargeBlock(std::size_t size) {
    Reserve& r = reserve();
    std::lock_guard lock(r.mutex);
    std::free(takeLocked(r));
    // Taking the pages of a block that large ahead could press the system for work that may
    // not even come (the size is often read from a file not yet known to be sound).
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageBytes <= 0 ||
        size > static_cast<std::size_t>(pages) / 8 * static_cast<std::size_t>(pageBytes)) {
        return;
    }
    r.block = zeroedLargeBlock(size);
    if (!r.block) {
        return;
    }
    r.size = size;
    try {
        r.populating = std::thread(populate, r.block, size);
    } catch (const std::system_error&) {
        // No thread to spare: the block is still a zeroed block.
    }
}

void* takeReservedZeroedLargeBlock(std::size_t size) {
    Reserve& r = reserve();
    std::lock_guard lock(r.mutex);
    if (!r.block || r.size != size) {
        return nullptr;
    }
    return takeLocked(r);
}

void releaseReservedZeroedLargeBlock() {
    Reserve& r = reserve();
    std::lock_guard lock(r.mutex);
    std::free(takeLocked(r));
}

} // namespace ci
