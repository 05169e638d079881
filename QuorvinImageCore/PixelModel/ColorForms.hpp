// Colour forms shared by every pixel type, on float levels: hue/saturation/value, the
// plain-text form ("%f" levels separated by single spaces) and the hexadecimal form
// ("FF8000"). The pixel types call these through their float levels, so 8- and 16-bit
// pixels clamp and round what is stored. Stateless; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qic {

struct HSVComponents {
    // Degrees in [0, 360); absent for colours without chroma.
    std::optional<float> hue;
    float saturation = 0;
    float value = 0;
};

// max and min as the colour forms define them: ties between green and blue go to blue,
// then red against that.
[[nodiscard]] HSVComponents hsvFromRGB(float red, float green, float blue);

// Red, green, blue of a hue in degrees (wrapped into [0, 360); not finite counts as 0),
// saturation and value. Saturation and value are used as given, unchecked.
[[nodiscard]] std::array<float, 3> rgbFromHSV(float hue, float saturation, float value);

// "%f" of each level, separated by single spaces, in the POSIX notation whatever the
// process locale.
[[nodiscard]] std::string formatLevels(std::span<const float> levels);

// Up to four float levels, as the text and persisted forms carry them.
struct LevelList {
    std::array<float, 4> values{};
    std::size_t count = 0;
    [[nodiscard]] std::span<const float> span() const { return {values.data(), count}; }
};

// Splits at every single space (no trimming) and reads each part completely as a float in
// the POSIX notation. Gives the parts only when their count is 1, 3 or 4 (or exactly 1 when
// `singleOnly`).
[[nodiscard]] std::optional<LevelList> parseLevels(std::string_view text, bool singleOnly);

// Six upper-case hexadecimal digits of three 8-bit levels, no "#".
[[nodiscard]] std::string formatHex(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// A leading "#" is removed, then white space and line breaks are trimmed from both ends;
// exactly six characters must remain, from which a hexadecimal integer (optionally with a
// "0x" prefix) is read up to the first character that is not a hex digit. Gives 0xRRGGBB.
[[nodiscard]] std::optional<std::uint32_t> parseHex(std::string_view text);

} // namespace qic
