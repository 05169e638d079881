/*
 * Turns a keyed archive into a pixel colour by following references from its top entry into the
 * object table. The kind stored in the root object decides which text holds the components and how
 * many there must be. An embedded profile or else a device space gives them meaning, and
 * conversion into the caller's space comes last. The lookups are chained through null pointers: a
 * missing or wrongly typed entry makes the following ones null, and a check ends the chain with no
 * colour.
 */
#include "QuorvinImageKit/PSD/ArchivedColor.hpp"

#include "Platform/cg/Color.hpp"

#include <charconv>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

namespace qik {

namespace {

using fnd::plist::Array;
using fnd::plist::Dictionary;
using fnd::plist::Value;

// The object a reference names; references nest at most a few levels in a colour.
const Dictionary* referenced(const Array& objects, const Value* reference) {
    const auto* ref = reference ? reference->getIf<Dictionary>() : nullptr;
    const auto* uid = ref ? ref->find("CF$UID") : nullptr;
    const auto* index = uid ? uid->getIf<std::int64_t>() : nullptr;
    // With 4 objects the indices 0 to 3 pass; the sign is tested before the conversion to
    // unsigned.
    if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= objects.size()) {
        return nullptr;
    }
    return objects[static_cast<std::size_t>(*index)].getIf<Dictionary>();
}

// Components written as text, with a trailing zero byte.
std::vector<double> componentsOf(const Value* value) {
    std::vector<double> components;
    const auto* data = value ? value->getIf<fnd::plist::Data>() : nullptr;
    if (!data) {
        return components;
    }
    std::string text(reinterpret_cast<const char*>(data->data()), data->size());
    std::size_t at = 0;
    // The limit is one above the longest valid list, r g b a. A text with too many numbers thus
    // yields 5 and fails the caller's count check instead of being cut to a valid 4.
    while (components.size() < 5) {
        // The length 4 is given because the set contains a zero byte, at which a plain C string
        // would end. It makes the trailing zero count as a separator.
        at = text.find_first_not_of(" \t\n\0", at, 4);
        if (at == std::string::npos) {
            break;
        }
        const std::size_t end = text.find_first_of(" \t\n\0", at, 4);
        const char* first = text.data() + at;
        const char* last = end == std::string::npos ? text.data() + text.size() : text.data() + end;
        double number = 0;
        const auto [stop, error] = std::from_chars(first, last, number);
        // The number must fill its whole token: "0.5x" stops at the x and discards the entire
        // list. from_chars also accepts "inf" and "nan", which the last test rejects.
        if (error != std::errc() || stop != last || !std::isfinite(number)) {
            return {};
        }
        components.push_back(number);
        // After the last token this may be npos; the next search then finds nothing and the loop
        // ends.
        at = end;
    }
    return components;
}

} // namespace

std::optional<qic::PixelRGBA32> unarchivedColor(std::span<const std::uint8_t> archive, const cg::ColorSpace& rgbSpace) {
    Value root;
    try {
        root = fnd::plist::read(archive);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto* top = root.getIf<Dictionary>();
    const auto* objectsValue = top ? top->find("$objects") : nullptr;
    const auto* objects = objectsValue ? objectsValue->getIf<Array>() : nullptr;
    const auto* topEntry = top ? top->find("$top") : nullptr;
    const auto* topDictionary = topEntry ? topEntry->getIf<Dictionary>() : nullptr;
    if (!objects || !topDictionary) {
        return std::nullopt;
    }
    const Dictionary* color = referenced(*objects, topDictionary->find("root"));
    const auto* kindValue = color ? color->find("NSColorSpace") : nullptr;
    const auto* kind = kindValue ? kindValue->getIf<std::int64_t>() : nullptr;
    if (!kind) {
        return std::nullopt;
    }
    const bool rgb = *kind == 1 || *kind == 2;
    const bool white = *kind == 3 || *kind == 4;
    if (!rgb && !white) {
        return std::nullopt;
    }
    std::vector<double> components = componentsOf(color->find(rgb ? "NSRGB" : "NSWhite"));
    const std::size_t count = rgb ? 3 : 1;
    // RGB takes 3 or 4 numbers, white 1 or 2; an empty list from unreadable text fails here too.
    if (components.size() != count && components.size() != count + 1) {
        return std::nullopt;
    }
    // Alpha may be left out and then means opaque: "0.2 0.4 0.6" becomes 0.2, 0.4, 0.6, 1.
    if (components.size() == count) {
        components.push_back(1.0);
    }
    std::optional<cg::ColorSpace> space;
    if (const Dictionary* custom = referenced(*objects, color->find("NSCustomColorSpace"))) {
        if (const auto* icc = custom->find("NSICC"); icc && icc->getIf<fnd::plist::Data>()) {
            const auto& data = *icc->getIf<fnd::plist::Data>();
            space = cg::ColorSpace::fromICCData(data.bytes());
            // The profile must have as many channels as the kind, alpha not counted. A
            // four-channel CMYK profile on an RGB colour is dropped, and the device space is used
            // instead.
            if (space && space->numberOfComponents() != static_cast<int>(count)) {
                space.reset();
            }
        }
    }
    if (!space) {
        space = rgb ? cg::ColorSpace::deviceRGB() : cg::ColorSpace::deviceGray();
    }
    const auto made = cg::Color::make(*space, components);
    if (!made) {
        return std::nullopt;
    }
    return qic::PixelRGBA32::fromSystemColor(*made, rgbSpace);
}

} // namespace qik
