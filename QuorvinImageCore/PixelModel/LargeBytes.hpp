// Zero-filled byte buffers for whole planes and images; a large one asks for large pages before
// its first touch (Platform/ci/LargePages.hpp says why).
#pragma once

#include "Platform/ci/LargePages.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qic {

using ci::adviseLargePages;
using ci::largePageBytes;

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
