// Colour-space services of the core framework: display names of colour spaces, the PSD Lab
// space, and the persisted names of colour-space models (the "Model" entry of persisted
// pixel buffers).
//
// Colour-space equality is cg::ColorSpace's own (same object, else both wrappable and equal
// device spaces or identical ICC bytes). Everything here may run on any thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qic {

// The display name of the device RGB and device grey spaces.
inline constexpr std::string_view noColorManagementName = "No Color Management";

// "No Color Management" for the device spaces; otherwise the space's own name, or none when
// it has none or cannot be wrapped (a Lab space made from a white point).
[[nodiscard]] std::optional<std::string> localizedName(const cg::ColorSpace& space);

// One entry of the menu of RGB working spaces; the UI builds its menu from these, reading
// the chosen item's colour space.
struct ColorSpaceMenuEntry {
    enum class Kind { item, separator };
    Kind kind = Kind::separator;
    std::string title;
    // The space an item stands for; none for a separator.
    std::optional<cg::ColorSpace> colorSpace;

    [[nodiscard]] static ColorSpaceMenuEntry separator() { return {}; }
    [[nodiscard]] static ColorSpaceMenuEntry item(std::string title, cg::ColorSpace space) {
        return {Kind::item, std::move(title), std::move(space)};
    }
};

// The RGB working spaces in menu order: Adobe RGB (1998), sRGB, a separator, the other RGB
// spaces of `available` in their order (repeats, non-RGB spaces and the three fixed ones
// left out), a separator, and device RGB ("No Color Management"). Built anew on each call.
[[nodiscard]] std::vector<ColorSpaceMenuEntry> rgbColorSpacesMenu(std::span<const cg::ColorSpace> available);
// The same over the RGB spaces the system offers (its named spaces, then the installed
// profiles). Reads the profile folders on every call.
[[nodiscard]] std::vector<ColorSpaceMenuEntry> rgbColorSpacesMenu();

// A new PSD Lab space: white point X 96.4212, Y 100, Z 82.5188, black 0, a and b −128…127.
[[nodiscard]] cg::ColorSpace psdLabColorSpace();

// "Unknown", "Monochrome", "RGB", "CMYK", "LAB", "DeviceN", "Indexed", "Pattern", "XYZ";
// a value outside the enumeration is "Unknown".
[[nodiscard]] std::string_view persistedName(cg::ColorSpaceModel model);
// The nine names exactly (case-sensitive); anything else gives nothing.
[[nodiscard]] std::optional<cg::ColorSpaceModel> colorSpaceModel(std::string_view persistedName);
// The key of the model in the "ColorSpaceModel" string table ("rgb", "lab", …).
[[nodiscard]] std::string_view localizationKey(cg::ColorSpaceModel model);
// The display name of a model ("RGB", "Grayscale", …).
[[nodiscard]] std::string localizedName(cg::ColorSpaceModel model);

} // namespace qic

namespace fnd {
template <typename T>
struct Coding;
class Encoder;
class Decoder;

// A model is persisted as its name, a single string; an unknown name fails to decode with
// fnd::CocoaError fileReadCorruptFile (259).
template <>
struct Coding<cg::ColorSpaceModel> {
    static void encode(Encoder& encoder, const cg::ColorSpaceModel& model);
    [[nodiscard]] static cg::ColorSpaceModel decode(const Decoder& decoder);
};
} // namespace fnd
