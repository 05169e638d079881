/*
 * Keeps the eyedropper colours in the user defaults as a dictionary of texts, and derives the
 * colour used to compare casts. Saving and loading find each other's entries only when both get
 * the same key and gray entry name.
 */
#include "QuorvinImageKit/AdjustmentFilters/ToneTargetColors.hpp"

#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageCore/PixelModel/ColorForms.hpp"

namespace qik {

namespace {

constexpr std::string_view kBlackEntry = "Black Point";
constexpr std::string_view kWhiteEntry = "White Point";

// Changes the colour only when the entry exists, is text and parses, so one bad entry does not
// cost the other two.
void loadColor(const fnd::plist::Dictionary& stored, std::string_view entry, qic::PixelRGBA32& color) {
    const fnd::plist::Value* value = stored.find(entry);
    const std::string* text = value ? value->getIf<std::string>() : nullptr;
    if (!text) {
        return;
    }
    if (const auto parsed = qic::PixelRGBA32::fromStringRepresentation(*text)) {
        color = *parsed;
    }
}

} // namespace

std::string ToneTargetColors::preferencesKey(std::string_view typeTag) {
    return "com.quorvin-it.QuorvinImageKit." + std::string(typeTag);
}

void ToneTargetColors::load(const fnd::UserDefaults& defaults, std::string_view key, std::string_view grayEntry) {
    const auto stored = defaults.dictionary(key);
    if (!stored) {
        return;
    }
    loadColor(*stored, kBlackEntry, black);
    loadColor(*stored, grayEntry, gray);
    loadColor(*stored, kWhiteEntry, white);
}

void ToneTargetColors::save(fnd::UserDefaults& defaults, std::string_view key, std::string_view grayEntry) const {
    // Built anew from the three colours, not merged with the dictionary already stored.
    fnd::plist::Dictionary stored;
    stored.set(std::string(kBlackEntry), black.stringRepresentation());
    stored.set(std::string(grayEntry), gray.stringRepresentation());
    stored.set(std::string(kWhiteEntry), white.stringRepresentation());
    defaults.set(key, fnd::plist::Value(std::move(stored)));
}

qic::PixelRGBA32 neutralizedHue(const qic::PixelRGBA32& color) {
    // A gray has no hue but also saturation 0, so the 0 put in changes nothing: (0.2, 0.2, 0.2)
    // becomes (0.5, 0.5, 0.5).
    const auto hsv = qic::hsvFromRGB(color.red(), color.green(), color.blue());
    return qic::PixelRGBA32::fromHSV(hsv.hue.value_or(0.0f), hsv.saturation, 0.5f, 1);
}

} // namespace qik
