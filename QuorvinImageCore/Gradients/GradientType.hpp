// The six geometric forms in which a gradient is rendered. The tag is the position (the tag
// of menu items and segmented controls), the raw value the persisted name; the display name
// comes from the core framework's default string table under its own key.
//
// Keyed form: the raw value as one string; any other string is dataCorrupted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {
class Encoder;
class Decoder;
template <typename T>
struct Coding;
} // namespace fnd

namespace qic {

enum class GradientType { linear, radial, angle, reflected, diamond, shaped };

// The tags come from the program's own controls: one outside 0…5 is a fatal error.
[[nodiscard]] GradientType gradientTypeWithTag(std::int64_t tag);
[[nodiscard]] constexpr std::int64_t tag(GradientType type) { return static_cast<std::int64_t>(type); }

// "Linear", "Radial", "Angle", "Reflected", "Diamond", "Shaped".
[[nodiscard]] std::string_view rawValue(GradientType type);
[[nodiscard]] std::optional<GradientType> gradientTypeWithRawValue(std::string_view rawValue);

// The key of the display name: the raw value, except "Shaped by Content" for `shaped`.
[[nodiscard]] std::string_view localizedNameKey(GradientType type);
// The translation of the key, or the key itself when the table lacks it.
[[nodiscard]] std::string localizedName(GradientType type);

} // namespace qic

template <>
struct fnd::Coding<qic::GradientType> {
    static void encode(Encoder& encoder, const qic::GradientType& type);
    [[nodiscard]] static qic::GradientType decode(const Decoder& decoder);
};
