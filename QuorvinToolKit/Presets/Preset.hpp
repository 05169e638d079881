// Named presets: a name and a dictionary of setting values that the store keeps per preset
// identifier, and the rows that a client offers the save sheet.
//
// Both are reference types held by shared_ptr and used on the main thread. The store never
// interprets setting keys or values.
#pragma once

#include "Platform/foundation/PropertyList.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qtk {

class PresetManager;

// Made only by the store (from file entries and from what the save sheet yields). The
// lists the store hands out hold the cached presets themselves: renaming one, or changing
// its settings, changes the cached list, and the next write of its identifier stores it.
class Preset {
public:
    [[nodiscard]] const std::string& name() const { return m_name; }
    void setName(std::string_view name) { m_name = std::string(name); }
    [[nodiscard]] const fnd::plist::Dictionary& settings() const { return m_settings; }
    void setSettings(fnd::plist::Dictionary settings) { m_settings = std::move(settings); }

private:
    friend class PresetManager;
    Preset(std::string name, fnd::plist::Dictionary settings)
        : m_name(std::move(name)), m_settings(std::move(settings)) {}

    std::string m_name;
    fnd::plist::Dictionary m_settings;
};

using PresetPtr = std::shared_ptr<Preset>;

// One setting offered to the save sheet: its name becomes the key in the preset's
// settings, its value the value. The user may leave it out by clearing `included`.
class PresetSetting {
public:
    PresetSetting(std::string name, fnd::plist::Value setting)
        : m_name(std::move(name)), m_setting(std::move(setting)) {}

    [[nodiscard]] const std::string& name() const { return m_name; }
    [[nodiscard]] const fnd::plist::Value& setting() const { return m_setting; }
    // The name as shown to the user.
    [[nodiscard]] const std::string& localizedName() const { return m_name; }
    [[nodiscard]] bool included() const { return m_included; }
    void setIncluded(bool included) { m_included = included; }

private:
    std::string m_name;
    fnd::plist::Value m_setting;
    bool m_included = true;
};

using PresetSettingPtr = std::shared_ptr<PresetSetting>;

} // namespace qtk
