/*
 * Ties each gradient form to its tag, persisted name and display key through one constant table.
 * Lookups by form or tag index the table, lookups by name search it, and the coding functions at
 * the end store the name, not the position.
 */
#include "QuorvinImageCore/Gradients/GradientType.hpp"

#include "Platform/ci/Kernel.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <array>

namespace qic {

namespace {

struct TypeEntry {
    GradientType type;
    std::string_view rawValue;
    std::string_view nameKey;
};

// Row order must follow the enumerators, since a form's numeric value is its index here: shaped is
// 5 and reads the sixth row. Swapping two rows would give both forms each other's names.
constexpr std::array<TypeEntry, 6> kTypes{{
    {GradientType::linear, "Linear", "Linear"},
    {GradientType::radial, "Radial", "Radial"},
    {GradientType::angle, "Angle", "Angle"},
    {GradientType::reflected, "Reflected", "Reflected"},
    {GradientType::diamond, "Diamond", "Diamond"},
    {GradientType::shaped, "Shaped", "Shaped by Content"},
}};

const TypeEntry& gradientEntry(GradientType type) { return kTypes.at(static_cast<std::size_t>(type)); }

} // namespace

GradientType gradientTypeWithTag(std::int64_t tag) {
    // Tested while still signed, as a negative tag cast to size_t would become a huge index: -1
    // and 6 stop here, 5 gives shaped.
    if (tag < 0 || tag >= static_cast<std::int64_t>(kTypes.size())) {
        qtk::fatalError("QuorvinImageCore/ColorGradient", __LINE__,
                        "Unknown gradient type tag " + std::to_string(tag) + ".");
    }
    return kTypes[static_cast<std::size_t>(tag)].type;
}

std::string_view rawValue(GradientType type) { return gradientEntry(type).rawValue; }

// The match is exact and case-sensitive, so "linear" gives none.
std::optional<GradientType> gradientTypeWithRawValue(std::string_view rawValue) {
    for (const TypeEntry& e : kTypes) {
        if (e.rawValue == rawValue) {
            return e.type;
        }
    }
    return std::nullopt;
}

std::string_view localizedNameKey(GradientType type) { return gradientEntry(type).nameKey; }

std::string localizedName(GradientType type) {
    const std::string_view key = localizedNameKey(type);
    if (const auto bundle = fnd::Bundle::withIdentifier(ci::kQuorvinImageCoreBundle)) {
        return bundle->localizedString(key);
    }
    return std::string(key);
}

} // namespace qic

void fnd::Coding<qic::GradientType>::encode(Encoder& encoder, const qic::GradientType& type) {
    encoder.singleValueContainer().encode(std::string(qic::rawValue(type)));
}

qic::GradientType fnd::Coding<qic::GradientType>::decode(const Decoder& decoder) {
    const auto text = decoder.singleValueContainer().decode<std::string>();
    if (const auto type = qic::gradientTypeWithRawValue(text)) {
        return *type;
    }
    // Reached for a string that matches no row, such as the display key "Shaped by Content", whose
    // form is stored as "Shaped".
    throw DecodingError::dataCorrupted(decoder.codingPath(),
                                       "Cannot initialize GradientType from invalid String value " + text);
}
