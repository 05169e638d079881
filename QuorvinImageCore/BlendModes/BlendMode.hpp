// BlendMode: the layer blend modes used by layers, effects, brushes, fills and the PSD
// mapping. A plain value, usable on any thread. Stored in keyed form as its name, in PSD
// files as its four-character key (trailing spaces included).
//
// A mode's filter is qic::filter (Filters/QICBlendModeFilters.hpp); compositing with a mode
// is qic::blended (ImageOperations/Blending.hpp).
#pragma once

#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/foundation/KeyedCoding.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qic {

enum class BlendMode : std::int64_t {
    normal = 1,
    dissolve = 2,
    darken = 3,
    multiply = 4,
    colorBurn = 5,
    linearBurn = 6,
    darkerColor = 7,
    lighten = 8,
    screen = 9,
    colorDodge = 10,
    linearDodge = 11,
    lighterColor = 12,
    overlay = 13,
    softLight = 14,
    hardLight = 15,
    vividLight = 16,
    linearLight = 17,
    pinLight = 18,
    hardMix = 19,
    difference = 20,
    exclusion = 21,
    subtract = 22,
    divide = 23,
    hue = 24,
    saturation = 25,
    color = 26,
    luminosity = 27,
    passThrough = 1000,
    replace = 1001,
};

// Every mode, in raw-value order.
extern const std::array<BlendMode, 29> allBlendModes;

inline constexpr std::string_view blendModesStringTable = "BlendModes";

[[nodiscard]] constexpr std::int64_t rawValue(BlendMode mode) { return static_cast<std::int64_t>(mode); }
[[nodiscard]] std::optional<BlendMode> blendMode(std::int64_t rawValue);
// Exact match of the name; otherwise prints "Unsupported blend mode name." and gives none.
[[nodiscard]] std::optional<BlendMode> blendModeNamed(std::string_view name);
// Exact match of the key; otherwise prints "Unsupported blend mode name <key>." and gives none.
[[nodiscard]] std::optional<BlendMode> blendModeForPSDKey(std::string_view psdKey);

[[nodiscard]] std::string_view name(BlendMode mode);
[[nodiscard]] std::string_view psdKey(BlendMode mode);
// The name from the core framework's "BlendModes" string table; the name itself where the
// table has no entry or the framework's bundle is not registered.
[[nodiscard]] std::string localizedName(BlendMode mode);

} // namespace qic

namespace fnd {

template <>
struct Coding<qic::BlendMode> {
    static void encode(Encoder& encoder, const qic::BlendMode& mode);
    // A name that is no mode's fails with the Cocoa read-corrupt-file error.
    static qic::BlendMode decode(const Decoder& decoder);
};

} // namespace fnd
