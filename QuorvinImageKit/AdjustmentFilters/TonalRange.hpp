// TonalRange: shadows, midtones and highlights, by the raw values panels tag their segments
// with. Shared by the colour balance adjustment and the dodge and burn tools; presets store
// it as its string ("Shadows", "Midtones", "Highlights").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qik {

enum class TonalRange { shadows = 0, midtones = 1, highlights = 2 };

// None for a raw value other than 0, 1 or 2.
[[nodiscard]] std::optional<TonalRange> tonalRange(std::int64_t rawValue);
[[nodiscard]] std::string_view string(TonalRange range);
// The exact strings only: "highlights" is none.
[[nodiscard]] std::optional<TonalRange> tonalRangeFromString(std::string_view string);
[[nodiscard]] std::string localizedName(TonalRange range);

} // namespace qik
