/*
 * Keeps one number per row of a declaration table, paired by index, and runs the setters, the
 * presets and the keyed form over that pairing. After construction every write ends in store,
 * which asks settingValueToStore for the value to keep. The table is held as a span, so the
 * declarations must outlive the object.
 */
#include "QuorvinImageKit/Tools/ToolSettings.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace qik {

ToolSettings::ToolSettings(std::span<const SettingDeclaration> table, std::function<void()> didChange)
    : m_table(table), m_didChange(std::move(didChange)) {
    // Defaults go in directly, without passing through store, so nothing is reported while the
    // object is built.
    m_values.reserve(table.size());
    for (const SettingDeclaration& setting : table) {
        m_values.push_back(setting.defaultValue);
    }
}

std::size_t ToolSettings::indexOf(std::string_view key) const {
    const auto it = std::ranges::find(m_table, key, &SettingDeclaration::key);
    if (it == m_table.end()) {
        QTK_FATAL("ToolSettings: no setting \"" + std::string(key) + "\"");
    }
    return static_cast<std::size_t>(it - m_table.begin());
}

// An undeclared key, or one that holds no number, gives nullopt here, whereas value sends an
// undeclared key to QTK_FATAL.
std::optional<double> ToolSettings::settingValue(std::string_view key) const {
    const SettingDeclaration* setting = findSetting(m_table, key);
    return setting && setting->holdsNumber() ? std::optional(m_values[indexOf(key)]) : std::nullopt;
}

void ToolSettings::setSettingValue(std::string_view key, std::optional<double> value) {
    const SettingDeclaration* setting = findSetting(m_table, key);
    if (setting && setting->holdsNumber() && value) {
        store(indexOf(key), *value);
    }
}

double ToolSettings::value(std::string_view key) const { return m_values[indexOf(key)]; }

void ToolSettings::setValue(std::string_view key, double value) { store(indexOf(key), value); }

bool ToolSettings::store(std::size_t index, double value) {
    const SettingDeclaration& setting = m_table[index];
    const auto next = settingValueToStore(setting, {setting.minimum, setting.maximum}, value);
    // An equal value ends here without a report, so a listener that writes the same value back
    // does not start a loop.
    if (!next || *next == m_values[index]) {
        return false;
    }
    m_values[index] = *next;
    if (m_didChange) {
        m_didChange();
    }
    return true;
}

std::vector<qtk::PresetSettingPtr> ToolSettings::presetSettings() const {
    fnd::plist::Dictionary entries;
    std::vector<qtk::PresetSettingPtr> rows;
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        const SettingDeclaration& setting = m_table[i];
        addSettingPreset(entries, setting, m_values[i]);
        // The entry is looked up after addSettingPreset has run; a setting with nothing under its
        // key gets no row.
        if (const fnd::plist::Value* entry = setting.presetKey.empty() ? nullptr : entries.find(setting.presetKey)) {
            rows.push_back(std::make_shared<qtk::PresetSetting>(std::string(setting.presetKey), *entry));
        }
    }
    return rows;
}

void ToolSettings::applyPreset(const fnd::plist::Dictionary& settings) {
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        if (m_table[i].presetKey.empty()) {
            continue;
        }
        // Every preset row is assigned, its own value where the preset has none of the right
        // type, and reported all the same: the window keeps what the preset left.
        const auto value = presetSettingValue(settings, m_table[i]);
        // A changed value was already reported inside store; the second half covers the unchanged
        // one, so each preset row gives one report.
        if (!store(i, value.value_or(m_values[i])) && m_didChange) {
            m_didChange();
        }
    }
}

void ToolSettings::encode(fnd::KeyedEncodingContainer& container) const {
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        encodeSetting(container, m_table[i], m_values[i]);
    }
}

void ToolSettings::decode(const fnd::KeyedDecodingContainer& container) {
    // Read whole before anything is stored: a value out of range leaves every setting as it was.
    std::vector<std::optional<double>> read;
    read.reserve(m_table.size());
    for (const SettingDeclaration& setting : m_table) {
        read.push_back(decodedSetting(container, setting, {setting.minimum, setting.maximum}));
    }
    for (std::size_t i = 0; i < read.size(); ++i) {
        // Rows without a value keep their present one. The rest are stored and reported one by
        // one, so a callback can run while later settings still hold old values.
        if (read[i]) {
            store(i, *read[i]);
        }
    }
}

} // namespace qik
