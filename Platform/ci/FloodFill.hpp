// Seed fill on 32-bit pixels: every pixel 4-connected to the seed and equal to it in all
// four bytes gets the new value. Rows are bytesPerRow apart, the seed is given as column
// and memory row. The fill runs on an explicit stack of spans, never by recursion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ci {

// False, writing nothing, for a size below 1, a row length below width × 4, or a seed
// outside the buffer.
[[nodiscard]] bool floodFill32(void* base, std::int64_t width, std::int64_t height, std::size_t bytesPerRow,
                               std::int64_t seedX, std::int64_t seedRow, std::array<std::uint8_t, 4> newValue);

} // namespace ci
