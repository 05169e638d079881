/*
 * Turns the number held for one declared setting into the value a setter stores, a preset entry or
 * the keyed form, and reads the last two back. The declaration's type picks the branch, and
 * nothing is kept between calls, so the caller passes the bounds in force where they matter. Whole
 * numbers and choices share an integer path, while the preset and keyed functions pass over points
 * and colours. An empty optional stands for nothing to store or nothing found. The defaults of
 * EditableSettings are here too, one of which searches the owner's table.
 */
#include "QuorvinImageKit/Settings/SettingDeclaration.hpp"

#include "QuorvinImageKit/Settings/EditableSettings.hpp"

#include "QuorvinToolKit/Decoding/QuorvinToolKitError.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qik {

namespace {

using DeclaredType = SettingDeclaration::Type;

// Choices count as whole numbers, so an item's value has to be integral to survive being stored
// and read back.
[[nodiscard]] bool storedAsWholeNumber(DeclaredType type) {
    return type == DeclaredType::integer || type == DeclaredType::choice;
}

// Whether a choice's presets hold its items by name.
[[nodiscard]] bool choiceIsNamedInPresets(const SettingDeclaration& setting) {
    // The emptiness test matters because all_of is true for an empty list. A single item without a
    // name puts the whole choice back on integer entries.
    return setting.type == DeclaredType::choice && !setting.choices.empty() &&
           std::ranges::all_of(setting.choices, [](const SettingChoice& item) { return !item.presetName.empty(); });
}

} // namespace

std::optional<double> settingValueToStore(const SettingDeclaration& setting, std::pair<double, double> bounds,
                                          double value) {
    // Tested before NaN, so that a setting without bounds can hold NaN and infinities.
    if (setting.takesAnyNumber) {
        return value;
    }
    // NaN has to leave here: it would pass both comparisons below unchanged and has no whole
    // number to round to.
    if (std::isnan(value)) {
        return std::nullopt;
    }
    if (setting.type == DeclaredType::toggle) {
        return value != 0 ? 1.0 : 0.0;
    }
    // At most the upper bound, then at least the lower one (which wins should they cross).
    double next = std::min(value, bounds.second);
    // With crossed bounds of 5 and 3, a value of 4 first drops to 3 and then rises to 5, so the
    // lower bound wins. std::clamp is not defined for such a pair.
    next = next < bounds.first ? bounds.first : next;
    if (storedAsWholeNumber(setting.type)) {
        // llround takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        next = static_cast<double>(std::llround(next));
    }
    return next;
}

void addSettingPreset(fnd::plist::Dictionary& properties, const SettingDeclaration& setting, double value) {
    if (setting.presetKey.empty()) {
        return;
    }
    switch (setting.type) {
    case DeclaredType::number:
        properties.set(std::string(setting.presetKey), value);
        break;
    case DeclaredType::choice:
        if (choiceIsNamedInPresets(setting)) {
            // The match is by exact equality. A value that no item has writes no entry, rather
            // than a number that presetSettingValue would refuse for a named choice.
            const auto item = std::ranges::find(setting.choices, value, &SettingChoice::value);
            if (item != setting.choices.end()) {
                properties.set(std::string(setting.presetKey), std::string(item->presetName));
            }
            break;
        }
        [[fallthrough]];
    case DeclaredType::integer:
        // The cast drops any fraction, so 2.9 would be written as 2. Values from
        // settingValueToStore are already rounded for these types.
        properties.set(std::string(setting.presetKey), static_cast<std::int64_t>(value));
        break;
    case DeclaredType::toggle:
        properties.set(std::string(setting.presetKey), value != 0);
        break;
    case DeclaredType::point:
    case DeclaredType::color:
        break;
    }
}

std::optional<double> presetSettingValue(const fnd::plist::Dictionary& properties, const SettingDeclaration& setting) {
    // The value returned is not checked against any bounds; settingValueToStore is the step that
    // clamps.
    const auto* entry = setting.presetKey.empty() ? nullptr : properties.find(setting.presetKey);
    if (!entry) {
        return std::nullopt;
    }
    switch (setting.type) {
    case DeclaredType::number:
        if (const auto* real = entry->getIf<double>()) {
            if (setting.takesAnyNumber && !std::isfinite(*real)) {
                return std::nullopt;
            }
            return *real;
        }
        // A whole value such as 5 may stand in a property list as an integer, so a number setting
        // accepts that form as well.
        if (const auto* integer = entry->getIf<std::int64_t>()) {
            return static_cast<double>(*integer);
        }
        return std::nullopt;
    case DeclaredType::choice:
        if (choiceIsNamedInPresets(setting)) {
            const auto* name = entry->getIf<std::string>();
            // An entry that is not text and a name that no item carries both end at `end()`, so
            // one test below covers the two.
            const auto item =
                name ? std::ranges::find(setting.choices, std::string_view(*name), &SettingChoice::presetName)
                     : setting.choices.end();
            return item != setting.choices.end() ? std::optional(item->value) : std::nullopt;
        }
        [[fallthrough]];
    case DeclaredType::integer:
        if (const auto* integer = entry->getIf<std::int64_t>()) {
            return static_cast<double>(*integer);
        }
        return std::nullopt;
    case DeclaredType::toggle:
        if (const auto* on = entry->getIf<bool>()) {
            return *on ? 1.0 : 0.0;
        }
        return std::nullopt;
    case DeclaredType::point:
    case DeclaredType::color:
        return std::nullopt;
    }
    return std::nullopt;
}

void encodeSetting(fnd::KeyedEncodingContainer& container, const SettingDeclaration& setting, double value) {
    // The default is compared exactly, so a value off by a rounding error is still written. NaN
    // equals nothing and is therefore written too.
    if (setting.codingKey.empty() ||
        (setting.coding == SettingDeclaration::Coding::unlessDefault && value == setting.defaultValue)) {
        return;
    }
    switch (setting.type) {
    case DeclaredType::number:
        container.encode(setting.codingKey, value);
        break;
    case DeclaredType::integer:
    case DeclaredType::choice:
        container.encode(setting.codingKey, static_cast<std::int64_t>(value));
        break;
    case DeclaredType::toggle:
        container.encode(setting.codingKey, value != 0);
        break;
    case DeclaredType::point:
    case DeclaredType::color:
        break;
    }
}

std::optional<double> decodedSetting(const fnd::KeyedDecodingContainer& container, const SettingDeclaration& setting,
                                     std::pair<double, double> bounds) {
    if (setting.codingKey.empty() || !setting.holdsNumber()) {
        return std::nullopt;
    }
    const auto [low, high] = bounds;
    // A switch is stored as a Boolean and needs no bounds, so it is read before they are used.
    if (setting.type == DeclaredType::toggle) {
        if (const auto on = container.decodeIfPresent<bool>(setting.codingKey)) {
            return *on ? 1.0 : 0.0;
        }
        return std::nullopt;
    }
    if (storedAsWholeNumber(setting.type)) {
        if (const auto v = container.decodeIfPresent<std::int64_t>(setting.codingKey)) {
            // Whole numbers are clamped whichever `decoding` is declared: with bounds 1 to 10, a
            // stored 40 reads as 10. std::clamp requires that the lower bound is not above the
            // upper one.
            return std::clamp(static_cast<double>(*v), low, high);
        }
        return std::nullopt;
    }
    if (setting.takesAnyNumber) {
        return container.decodeIfPresent<double>(setting.codingKey);
    }
    if (setting.decoding == SettingDeclaration::Decoding::rangeChecked) {
        return qtk::decodeIfPresent<double>(container, setting.codingKey, low, high);
    }
    const auto v = container.decodeIfPresent<double>(setting.codingKey);
    if (!v) {
        return std::nullopt;
    }
    // Out of range is brought in as the setter would; NaN has no value to become.
    if (std::isnan(*v)) {
        // Without this throw NaN would fail both comparisons below and be returned as if it were
        // in range.
        throw qtk::QuorvinToolKitError(qtk::QuorvinToolKitErrorCode::decodedValueNotANumber);
    }
    return *v < low ? low : (*v > high ? high : *v);
}

// A linear search in which the first entry wins if a key occurs twice. The pointer leads into the
// table itself, so it is valid only as long as the table's storage is.
const SettingDeclaration* findSetting(std::span<const SettingDeclaration> table, std::string_view key) {
    const auto it = std::ranges::find(table, key, &SettingDeclaration::key);
    return it == table.end() ? nullptr : &*it;
}

std::optional<SettingTitle> choiceTitle(const SettingDeclaration& setting, double value) {
    const auto it = std::ranges::find(setting.choices, value, &SettingChoice::value);
    return it == setting.choices.end() ? std::nullopt : std::optional(it->title);
}

// ---- EditableSettings' defaults

std::pair<double, double> EditableSettings::settingSliderEnds(std::string_view key) const {
    const SettingDeclaration* setting = findSetting(settingDeclarations(), key);
    // The declared bounds stand in for those in force, so an owner whose bounds move has to
    // override this. Bounds of 0 to 100 with a `sliderMaximum` of 50 give 0 to 50; an unknown key
    // gives 0 to 1.
    return setting ? setting->sliderEnds({setting->minimum, setting->maximum}) : std::pair{0.0, 1.0};
}

std::optional<cg::Point> EditableSettings::pointValue(std::string_view) const { return std::nullopt; }

// An owner without point settings needs no override: the write is dropped, matching the empty
// value read above.
void EditableSettings::setPointValue(std::string_view, cg::Point) {}

std::optional<qic::PixelRGBA32> EditableSettings::colorValue(std::string_view) const { return std::nullopt; }

void EditableSettings::setColorValue(std::string_view, const qic::PixelRGBA32&) {}

bool EditableSettings::isSettingShown(std::string_view) const { return true; }

} // namespace qik
