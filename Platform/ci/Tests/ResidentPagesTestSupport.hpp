// Whether memory's pages are mapped in, for tests of blocks whose pages are taken ahead.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace citest {

// The share of the pages of [p, p + size) the system has mapped in.
inline double residentShare(const void* p, std::size_t size) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
    const std::size_t length = reinterpret_cast<std::uintptr_t>(p) + size - begin;
    std::vector<unsigned char> resident((length + page - 1) / page);
    if (::mincore(reinterpret_cast<void*>(begin), length, resident.data()) != 0) {
        return 0;
    }
    return static_cast<double>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; })) /
           static_cast<double>(resident.size());
}

// Whether the system maps pages in on request (without, a reserved block's pages come at their
// first write, as without a reserve).
inline bool systemPopulatesOnRequest() {
#if defined(MADV_POPULATE_WRITE)
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* p = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool ok = p != MAP_FAILED && ::madvise(p, page, MADV_POPULATE_WRITE) == 0;
    if (p != MAP_FAILED) {
        ::munmap(p, page);
    }
    return ok;
#else
    return false;
#endif
}

} // namespace citest
