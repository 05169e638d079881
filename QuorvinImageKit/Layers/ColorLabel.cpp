/*
 * Converts colour labels to and from numbers and stored names through one table indexed by the
 * label's number. The names must keep the enum's order: "Green" at index 4 is green in both
 * directions.
 */
#include "QuorvinImageKit/Layers/ColorLabel.hpp"

#include "Platform/foundation/CocoaError.hpp"

#include <array>
#include <string>

namespace qik {

namespace {
constexpr std::array<std::string_view, 8> kNames{"None", "Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray"};
} // namespace

// Accepts 0 to 7; -1 and 8 give nothing.
std::optional<ColorLabel> colorLabel(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue >= static_cast<std::int64_t>(kNames.size())) {
        return std::nullopt;
    }
    return static_cast<ColorLabel>(rawValue);
}

// A value cast from outside the table makes at() throw std::out_of_range.
std::string_view persistedName(ColorLabel label) { return kNames.at(static_cast<std::size_t>(label)); }

} // namespace qik

namespace fnd {

void Coding<qik::ColorLabel>::encode(Encoder& encoder, const qik::ColorLabel& label) {
    encoder.singleValueContainer().encode(std::string(qik::persistedName(label)));
}

qik::ColorLabel Coding<qik::ColorLabel>::decode(const Decoder& decoder) {
    const auto text = decoder.singleValueContainer().decode<std::string>();
    for (std::size_t i = 0; i < qik::kNames.size(); ++i) {
        if (text == qik::kNames[i]) {
            return static_cast<qik::ColorLabel>(i);
        }
    }
    throw CocoaError(CocoaError::Code::fileReadCorruptFile);
}

} // namespace fnd
