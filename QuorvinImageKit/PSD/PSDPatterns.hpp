// The pattern block of layered files: pattern records, each after a 32-bit length that does
// not count the zero bytes padding the record to a multiple of four.
#pragma once

#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qik {

// The patterns of the block by identifier, a later one replacing an earlier one. The block
// is only an aid to the layers that use it: a record that cannot be read is passed over by
// its length, and reading stops quietly at a length that runs past the data.
[[nodiscard]] PatternTable readPSDPatternData(std::span<const std::uint8_t> data);

// Pattern records as a file stored them (without their length and padding), by the
// identifier each names, whether this version can read the pattern or not.
using PSDPatternRecords = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

// Every record of the block that names an identifier, a later one replacing an earlier one;
// the block is walked as readPSDPatternData walks it.
[[nodiscard]] PSDPatternRecords readPSDPatternRecords(std::span<const std::uint8_t> data);

// The identifiers of the patterns a block's descriptors refer to (each "Ptrn" reference
// names its pattern by the text item "Idnt"), in the order met, each once.
[[nodiscard]] std::vector<std::string> psdReferencedPatternIdentifiers(std::span<const std::uint8_t> block);

// The block holding the bitmap patterns of the table, then each record of `stored` whose
// identifier the table does not hold, as it was stored: every pattern once. Nothing when
// there is none. Throws the record writer's errors.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> psdPatternData(const PatternTable& patterns,
                                                                      const PSDPatternRecords& stored = {});

} // namespace qik
