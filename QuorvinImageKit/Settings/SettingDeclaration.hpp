// SettingDeclaration: one setting a user sets, declared once in a kind's table: a filter's, an
// adjustment's or a tool's. From the table its owner derives the setter (clamped, undoable,
// reported), the settings offered by key, the preset entries, the keyed form and the copy, and
// the plain pane builds its controls from it. Settings a table cannot hold (curves, gradients,
// brush dynamics, per-channel records) stay the kind's own code.
//
// Every declaration has a title: `SettingTitle` has no default, so a table entry without
// `.title` does not compile. The table is static (owners keep a view of it). No widgets here:
// engine and tool code include it alike.
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/PropertyList.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace qik {

class EditableSettings;

// The localisation key of what the user reads for a setting or a choice's item (its English
// text is the table of strings' entry of that key).
class SettingTitle {
public:
    // NOLINTNEXTLINE(google-explicit-constructor): a table names it as a plain string.
    constexpr SettingTitle(std::string_view key) : m_key(key) {}
    // NOLINTNEXTLINE(google-explicit-constructor)
    constexpr SettingTitle(const char* key) : m_key(key) {}
    [[nodiscard]] constexpr std::string_view key() const { return m_key; }

private:
    std::string_view m_key;
};

// One item of a choice: the value stored for it and its title. A choice whose presets were
// first written by name keeps that form: its items name what a preset stores (in every item),
// and a preset then holds that text instead of the value, so stored presets still load.
struct SettingChoice {
    double value = 0;
    SettingTitle title;
    std::string_view presetName = {};
};

struct SettingDeclaration {
    // A real number; a whole number (stored as one, set by key rounded); a switch (0 or 1); one
    // of the titled items (stored as the item's value); a point (page coordinates, x and y);
    // a colour.
    enum class Type { number, integer, toggle, choice, point, color };
    // In the keyed form: always written, written only off the default.
    enum class Coding { always, unlessDefault };
    // Read from the keyed form: NaN or out of the bounds fails; or brought into the bounds (NaN
    // still fails).
    enum class Decoding { rangeChecked, clamped };
    // How a pane's slider runs between its ends: evenly, or evenly in −log10 of the value
    // (the smaller value at the right end).
    enum class SliderScale { linear, negatingLog10 };

    std::string_view key;
    Type type = Type::number;
    // The bounds the setter clamps into (and the keyed form is checked against); a choice's
    // span its items' values.
    double minimum = 0;
    double maximum = 1;
    double defaultValue = 0;
    // The keyed form's key and the preset dictionary's key; empty for none. A point or a
    // colour is coded by its owner's own code.
    std::string_view codingKey;
    std::string_view presetKey;
    Coding coding = Coding::always;
    Decoding decoding = Decoding::rangeChecked;
    // A slider's ends where they are not the bounds.
    std::optional<double> sliderMinimum;
    std::optional<double> sliderMaximum;
    // A change may move how far the output reaches (a blur radius): the change observer is
    // told before it too.
    bool movesReach = false;
    // No bounds: every number is stored as it is, NaN and infinities too; the keyed form is
    // read as it is, presets give finite numbers only.
    bool takesAnyNumber = false;
    // What the pane's label (or check box) reads: required.
    SettingTitle title;
    // How the plain pane shows a number: its slider's scale and the significant digits of
    // its number field.
    SliderScale sliderScale = SliderScale::linear;
    int fieldDigits = 10;
    // A number's field shows the value times this (100: a percentage) and reads what is typed
    // divided by it; the slider, presets and keyed form keep the value itself.
    double fieldScale = 1;
    // A setting that does more than store itself (it moves other settings or their bounds) is
    // set through this; nothing else of the kind's own calls it. The owner is the table's.
    void (*set)(EditableSettings& owner, double value) = nullptr;
    // A choice's items, in the order a pop-up lists them.
    std::span<const SettingChoice> choices;

    // Whether a value of this type is one number (number, integer, toggle, choice).
    [[nodiscard]] constexpr bool holdsNumber() const { return type != Type::point && type != Type::color; }
    // A slider's ends from the bounds in force.
    [[nodiscard]] constexpr std::pair<double, double> sliderEnds(std::pair<double, double> bounds) const {
        return {sliderMinimum.value_or(bounds.first), sliderMaximum.value_or(bounds.second)};
    }
};

// ---- What every owner of a table does alike.

// The value a setter stores for `value` under the bounds in force: a number at most the upper
// bound then at least the lower one (which wins should they cross), a whole number (and a
// choice) rounded; a switch 0 or 1; without bounds as it is. None for NaN (nothing changes),
// except where the setting takes any number.
[[nodiscard]] std::optional<double> settingValueToStore(const SettingDeclaration& setting,
                                                        std::pair<double, double> bounds, double value);

// The preset entry of a value: a real for a number, an integer for a whole number or a choice
// (the item's name for a choice whose items are named), a Boolean for a switch. Nothing
// without a preset key or for a point or colour.
void addSettingPreset(fnd::plist::Dictionary& properties, const SettingDeclaration& setting, double value);
// The value a preset dictionary gives the setting; none where the entry is missing or of
// another type (a real or an integer for a number, a finite one for a setting without bounds;
// an integer for a whole number or a choice, the name of one of its items for a choice whose
// items are named; a Boolean for a switch).
[[nodiscard]] std::optional<double> presetSettingValue(const fnd::plist::Dictionary& properties,
                                                       const SettingDeclaration& setting);

// Writes the value as the keyed form holds it: nothing without a keyed-form key, or at its
// default where it is written only off it.
void encodeSetting(fnd::KeyedEncodingContainer& container, const SettingDeclaration& setting, double value);
// The value the keyed form holds for the setting, checked (or clamped, as declared) against
// the bounds in force; none where it holds none. Out of range or NaN throws the toolkit's
// decoding error.
[[nodiscard]] std::optional<double> decodedSetting(const fnd::KeyedDecodingContainer& container,
                                                   const SettingDeclaration& setting, std::pair<double, double> bounds);

// The declaration of that key in a table; none for another key.
[[nodiscard]] const SettingDeclaration* findSetting(std::span<const SettingDeclaration> table, std::string_view key);
// The title of a choice's item of that value; none for a value no item has.
[[nodiscard]] std::optional<SettingTitle> choiceTitle(const SettingDeclaration& setting, double value);

} // namespace qik
