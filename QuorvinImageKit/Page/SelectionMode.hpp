// SelectionMode: how a new mask combines with the page's selection mask. The tool context
// keeps one per page; the raw values are stored, so they never change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qik {

enum class SelectionMode : std::int64_t { newSelection = 0, add = 1, subtract = 2, intersect = 3 };

[[nodiscard]] constexpr std::int64_t rawValue(SelectionMode mode) { return static_cast<std::int64_t>(mode); }
// 0 ... 3; nothing for any other number.
[[nodiscard]] std::optional<SelectionMode> selectionMode(std::int64_t rawValue);
// From the framework's default string table.
[[nodiscard]] std::string localizedName(SelectionMode mode);

} // namespace qik
