/*
 * Gives colour spaces and colour-space models their shown and stored names, and builds the menu of
 * RGB working spaces. One table holds the names of the models and is searched by model or by
 * stored name, so encoding and decoding agree. Translated texts pass through a single lookup with
 * an English fallback, whereas a colour space that is not a device space shows its own name
 * untranslated.
 */
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"

#include "Platform/ci/Kernel.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"

#include <algorithm>
#include <array>

namespace qic {

namespace {

// The views point at string literals, so a name handed out from the table stays valid for the life
// of the program.
struct ModelNames {
    cg::ColorSpaceModel model;
    std::string_view persisted;
    std::string_view key;
    std::string_view display;
};

// The unknown row has to stay first, since namesOf falls back to index 0. The second column is
// stored data: a changed spelling there would make names written earlier fail to decode. When a
// model is added, raise the size and add the row together; a spare row would have empty names, and
// an empty text would then match it in colorSpaceModel.
constexpr std::array<ModelNames, 9> modelNames = {{
    {cg::ColorSpaceModel::unknown, "Unknown", "unknown", "Unknown"},
    {cg::ColorSpaceModel::monochrome, "Monochrome", "monochrome", "Grayscale"},
    {cg::ColorSpaceModel::rgb, "RGB", "rgb", "RGB"},
    {cg::ColorSpaceModel::cmyk, "CMYK", "cmyk", "CMYK"},
    {cg::ColorSpaceModel::lab, "LAB", "lab", "Lab"},
    {cg::ColorSpaceModel::deviceN, "DeviceN", "deviceN", "DeviceN"},
    {cg::ColorSpaceModel::indexed, "Indexed", "indexed", "Indexed"},
    {cg::ColorSpaceModel::pattern, "Pattern", "pattern", "Pattern"},
    {cg::ColorSpaceModel::xyz, "XYZ", "XYZ", "XYZ"},
}};

constexpr std::string_view colorSpaceModelTable = "ColorSpaceModel";

// A text of the core framework's string tables. Until the framework's bundle is registered
// (the application does so at start-up), the English text stands.
std::string colorLocalized(std::string_view key, std::string_view english, std::string_view table = {}) {
    // Looked up on each call, so a bundle registered later takes effect from the next text on.
    if (const auto bundle = fnd::Bundle::withIdentifier(ci::kQuorvinImageCoreBundle)) {
        return bundle->localizedString(key, english, table);
    }
    return std::string(english);
}

const ModelNames& namesOf(cg::ColorSpaceModel model) {
    for (const ModelNames& names : modelNames) {
        if (names.model == model) {
            return names;
        }
    }
    return modelNames[0];
}

} // namespace

std::optional<std::string> localizedName(const cg::ColorSpace& space) {
    // Tested before the wrapping check, so device spaces get this text whatever canBeWrapped says.
    // The English text doubles as the lookup key.
    if (space == cg::ColorSpace::deviceRGB() || space == cg::ColorSpace::deviceGray()) {
        return colorLocalized(noColorManagementName, noColorManagementName);
    }
    // Only spaces the platform can wrap have a display name.
    if (!space.canBeWrapped()) {
        return std::nullopt;
    }
    return space.name();
}

std::vector<ColorSpaceMenuEntry> rgbColorSpacesMenu(std::span<const cg::ColorSpace> available) {
    std::vector<cg::ColorSpace> unique;
    for (const cg::ColorSpace& space : available) {
        if (space.model() != cg::ColorSpaceModel::rgb) {
            continue;
        }
        // Keeps the first of equal spaces and so the order of `available`. The search is linear
        // for each space, which suits lists of menu length.
        if (std::find(unique.begin(), unique.end(), space) == unique.end()) {
            unique.push_back(space);
        }
    }

    const cg::ColorSpace adobeRGB = cg::ColorSpace::adobeRGB1998();
    const cg::ColorSpace sRGB = cg::ColorSpace::sRGB();
    const cg::ColorSpace deviceRGB = cg::ColorSpace::deviceRGB();

    std::vector<ColorSpaceMenuEntry> entries;
    // The literal titles stand in when localizedName has none to give, so an item is never left
    // out for lack of a name.
    entries.push_back(ColorSpaceMenuEntry::item(localizedName(adobeRGB).value_or("Adobe RGB (1998)"), adobeRGB));
    entries.push_back(ColorSpaceMenuEntry::item(localizedName(sRGB).value_or("sRGB"), sRGB));
    entries.push_back(ColorSpaceMenuEntry::separator());
    for (const cg::ColorSpace& space : unique) {
        // Compared as colour spaces, not by title, so a different space that happens to share a
        // title with a fixed one is still listed.
        if (space == deviceRGB || space == sRGB || space == adobeRGB) {
            continue;
        }
        entries.push_back(ColorSpaceMenuEntry::item(localizedName(space).value_or("<unknown>"), space));
    }
    entries.push_back(ColorSpaceMenuEntry::separator());
    entries.push_back(
        ColorSpaceMenuEntry::item(localizedName(deviceRGB).value_or("<None>"), cg::ColorSpace::deviceRGB()));
    return entries;
}

std::vector<ColorSpaceMenuEntry> rgbColorSpacesMenu() {
    return rgbColorSpacesMenu(cg::ColorSpace::available(cg::ColorSpaceModel::rgb));
}

cg::ColorSpace psdLabColorSpace() { return cg::ColorSpace::psdLab(); }

std::string_view persistedName(cg::ColorSpaceModel model) { return namesOf(model).persisted; }

// The inverse of persistedName, matching the stored column only: "LAB" gives the Lab model, while
// its display name "Lab" gives nothing.
std::optional<cg::ColorSpaceModel> colorSpaceModel(std::string_view name) {
    for (const ModelNames& names : modelNames) {
        if (names.persisted == name) {
            return names.model;
        }
    }
    return std::nullopt;
}

std::string_view localizationKey(cg::ColorSpaceModel model) { return namesOf(model).key; }

std::string localizedName(cg::ColorSpaceModel model) {
    const ModelNames& names = namesOf(model);
    return colorLocalized(names.key, names.display, colorSpaceModelTable);
}

} // namespace qic

namespace fnd {

// A value outside the enumeration is written as "Unknown" and therefore comes back as the unknown
// model, not as the value it was.
void Coding<cg::ColorSpaceModel>::encode(Encoder& encoder, const cg::ColorSpaceModel& model) {
    encoder.singleValueContainer().encode(std::string(qic::persistedName(model)));
}

cg::ColorSpaceModel Coding<cg::ColorSpaceModel>::decode(const Decoder& decoder) {
    const auto name = decoder.singleValueContainer().decode<std::string>();
    // The stored text "Unknown" is a valid name and decodes normally; only a text absent from the
    // table reaches the throw.
    if (const auto model = qic::colorSpaceModel(name)) {
        return *model;
    }
    throw CocoaError(CocoaError::Code::fileReadCorruptFile);
}

} // namespace fnd
