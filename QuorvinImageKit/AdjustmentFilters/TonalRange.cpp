/*
 * Maps tonal ranges to and from raw integers, strings and localized names, with one table indexed
 * by the raw value serving both string directions.
 */
#include "QuorvinImageKit/AdjustmentFilters/TonalRange.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"

#include <array>

namespace qik {
namespace {

// The order must follow the enum's raw values 0, 1 and 2: the index is cast both ways without a
// check.
constexpr std::array<std::string_view, 3> kTonalRangeStrings{"Shadows", "Midtones", "Highlights"};

} // namespace

std::optional<TonalRange> tonalRange(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 2) {
        return std::nullopt;
    }
    return static_cast<TonalRange>(rawValue);
}

std::string_view string(TonalRange range) { return kTonalRangeStrings[static_cast<std::size_t>(range)]; }

std::optional<TonalRange> tonalRangeFromString(std::string_view string) {
    for (std::size_t i = 0; i < kTonalRangeStrings.size(); ++i) {
        if (kTonalRangeStrings[i] == string) {
            return static_cast<TonalRange>(i);
        }
    }
    return std::nullopt;
}

std::string localizedName(TonalRange range) { return localizedString(string(range)); }

} // namespace qik
