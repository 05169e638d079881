// ColorLabel: the colour label of pages and layers. The framework holds no display names
// or colours for the labels; the layer panel supplies both. Persisted as one string; any
// other string fails with the Cocoa corrupt-file error (259).
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace qik {

inline constexpr std::string_view colorLabelDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.colorLabelDidChangeNotification";

enum class ColorLabel : std::int64_t {
    none = 0,
    red = 1,
    orange = 2,
    yellow = 3,
    green = 4,
    blue = 5,
    purple = 6,
    gray = 7
};

[[nodiscard]] std::optional<ColorLabel> colorLabel(std::int64_t rawValue);
[[nodiscard]] std::string_view persistedName(ColorLabel label);

} // namespace qik

namespace fnd {

template <>
struct Coding<qik::ColorLabel> {
    static void encode(Encoder& encoder, const qik::ColorLabel& label);
    static qik::ColorLabel decode(const Decoder& decoder);
};

} // namespace fnd
