// The pattern block of layered files: pattern records, each after a 32-bit length that does
// not count the zero bytes padding the record to a multiple of four.
#pragma once

#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qik {

// The patterns of the block by identifier, a later one replacing an earlier one. The block
// is only an aid to the layers that use it: a record that cannot be read is passed over by
// its length, and reading stops quietly at a length that runs past the data.
[[nodiscard]] PatternTable readPSDPatternData(std::span<const std::uint8_t> data);

// The block holding the bitmap patterns of the table; nothing when the table holds none.
// Throws the record writer's errors.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> psdPatternData(const PatternTable& patterns);

} // namespace qik
