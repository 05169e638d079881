// ToolSettings: a tool's options as its table of declared settings (Settings/
// SettingDeclaration.hpp), declared in the tool's own folder. It keeps one value per
// declaration and derives from the table what every tool did by hand: the setter (clamped into
// the bounds, a whole number or a choice rounded, a switch 0 or 1, and reported), the preset
// rows and their application, and the keyed form. The options pane reads and writes it through
// `EditableSettings`. A tool's options are no part of the document: a change is reported
// (restorable state, the tool's panels), never recorded for undo.
//
// Points and colours are the tool's own code; a table here holds numbers, whole numbers,
// switches and choices. Main thread.
#pragma once

#include "QuorvinImageKit/Settings/EditableSettings.hpp"
#include "QuorvinToolKit/Presets/Preset.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qik {

// A declaration shared by several tools, with another tool's default.
[[nodiscard]] constexpr SettingDeclaration withDefaultValue(SettingDeclaration setting, double defaultValue) {
    setting.defaultValue = defaultValue;
    return setting;
}

// A declaration shared by several tools, its field in percent in this tool's pane.
[[nodiscard]] constexpr SettingDeclaration shownInPercent(SettingDeclaration setting) {
    setting.fieldScale = 100;
    return setting;
}

// A declaration shared by several tools, kept out of this tool's presets.
[[nodiscard]] constexpr SettingDeclaration withoutPreset(SettingDeclaration setting) {
    setting.presetKey = {};
    return setting;
}

class ToolSettings final : public EditableSettings {
public:
    // Every setting at its default; `didChange` runs after a stored value changed.
    explicit ToolSettings(std::span<const SettingDeclaration> table = {}, std::function<void()> didChange = {});

    [[nodiscard]] std::span<const SettingDeclaration> settingDeclarations() const override { return m_table; }
    [[nodiscard]] std::optional<double> settingValue(std::string_view key) const override;
    void setSettingValue(std::string_view key, std::optional<double> value) override;

    // The value of a declared key; a key the table does not hold is a programming error.
    [[nodiscard]] double value(std::string_view key) const;
    [[nodiscard]] bool isOn(std::string_view key) const { return value(key) != 0; }
    // Stores the value the declaration allows (NaN changes nothing) and reports a change.
    void setValue(std::string_view key, double value);

    // One row per setting with a preset key, in the table's order.
    [[nodiscard]] std::vector<qtk::PresetSettingPtr> presetSettings() const;
    // Each entry of the right type sets its setting (clamped); others are left as they are.
    // Every setting with a preset key is reported, changed or not.
    void applyPreset(const fnd::plist::Dictionary& settings);

    // The settings with a keyed-form key; reading checks (or clamps) as declared, and throws
    // the toolkit's decoding error for a value out of range.
    void encode(fnd::KeyedEncodingContainer& container) const;
    void decode(const fnd::KeyedDecodingContainer& container);

private:
    [[nodiscard]] std::size_t indexOf(std::string_view key) const;
    // Whether the value changed (and was reported).
    bool store(std::size_t index, double value);

    std::span<const SettingDeclaration> m_table;
    std::vector<double> m_values;
    std::function<void()> m_didChange;
};

} // namespace qik
