// The store of named presets per preset identifier (a reverse-DNS string such as
// "com.quorvin-it.QuorvinImageKit.Filter.Blur").
//
// Built-in presets are read-only resources "Presets/<identifier>.plist" of a bundle that the
// caller names; custom presets are the user's, one binary property list per identifier in
// "Presets" under the application support folder. Both are read on demand and cached; a
// lookup that finds nothing is tried again on the next call. Every change of a custom list
// rewrites its file (atomically) from the cached list and posts
// presetsDidChangeNotification with the store as its object.
//
// A custom file that exists but cannot be read, is no property list or has the wrong root
// is never overwritten: the store says so once per identifier on standard output and, just
// before the next write of that identifier, renames it to "<identifier>.plist.damaged".
//
// Threads: every operation runs on the main thread; the store takes no locks. The save
// and manage operations queue their sheet on the main dispatch queue and return at once;
// the change, the write and the notification follow when the sheet ends.
//
// Sheets and error alerts belong to the user interface: it installs a Presenter (tests
// install their own). Without one, sheets end as if cancelled and errors are written as
// one line on standard output.
#pragma once

#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinToolKit/Presets/Preset.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace fnd {
class Bundle;
}

namespace qtk {

inline constexpr std::string_view presetsDidChangeNotification =
    "com.quorvin-it.QuorvinToolKit.PresetManager.PresetsChanged";

// Positions in a list, ascending and unique.
using IndexSet = std::set<std::size_t>;

class PresetManager {
public:
    enum class InclusionEditor { shown, hidden };

    class Presenter {
    public:
        virtual ~Presenter() = default;
        // Shows the save sheet for the rows, attached to the parent window or
        // application-modal without one, and returns. When the sheet ends, calls the
        // completion on the main thread with the preset it yields (made with
        // PresetManager::makePreset) or null when the user cancelled.
        virtual void runSaveSheet(std::vector<PresetSettingPtr> rows, InclusionEditor editor, QWidget* parentWindow,
                                  std::function<void(PresetPtr)> completion) = 0;
        // Shows the manage sheet for the identifier's custom presets and returns; the sheet
        // deletes and moves through the store. Calls the completion on the main thread
        // when the sheet ends.
        virtual void runManageSheet(std::string identifier, QWidget* parentWindow,
                                    std::function<void()> completion) = 0;
        // The application's standard error presentation (an alert).
        virtual void presentError(std::exception_ptr error) = 0;
    };

    // The one shared store, made on first use (safe against concurrent first use).
    [[nodiscard]] static PresetManager& sharedPresetManager();

    virtual ~PresetManager() = default;
    PresetManager(const PresetManager&) = delete;
    PresetManager& operator=(const PresetManager&) = delete;

    void setPresenter(std::shared_ptr<Presenter> presenter) { m_presenter = std::move(presenter); }
    [[nodiscard]] const std::shared_ptr<Presenter>& presenter() const { return m_presenter; }

    // The preset that a save sheet yields: the name and, in row order, row.name → row.setting
    // for every included row (a later row of the same name wins).
    [[nodiscard]] static PresetPtr makePreset(std::string_view name, const std::vector<PresetSettingPtr>& rows);

    // The built-in presets of the identifier from the bundle's resources, cached by
    // identifier alone once a file with "Presets" has been read. A file that is no property
    // list is presented as an error.
    [[nodiscard]] virtual std::vector<PresetPtr> builtinPresetsForIdentifier(std::string_view identifier,
                                                                             const fnd::Bundle& bundle);
    // The custom presets of the identifier, cached once read.
    [[nodiscard]] virtual std::vector<PresetPtr> customPresetsForIdentifier(std::string_view identifier);
    // Runs the save sheet over the rows with the inclusion editor shown; a yielded preset
    // is appended to the custom list (names are not compared), written and notified.
    virtual void savePreset(std::vector<PresetSettingPtr> settings, std::string identifier, QWidget* parentWindow);
    // The same with one included row per entry, in the dictionary's order, and the
    // inclusion editor hidden.
    virtual void savePreset(const fnd::plist::Dictionary& settings, std::string identifier, QWidget* parentWindow);
    // Writes the cached custom list of the identifier; nothing without a support folder, a
    // cached list or an identifier. Failures are presented.
    virtual void writeCustomPresetsForIdentifier(std::string_view identifier);
    // Runs the manage sheet when the identifier has custom presets; when it ends, writes
    // and notifies. Nothing at all without custom presets.
    virtual void managePresets(std::string identifier, QWidget* parentWindow);
    // Removes the presets at the positions, writes and notifies. Every position must lie
    // inside the list: anything else is a programming error and ends the program.
    virtual void deleteCustomPresetsForIdentifier(std::string_view identifier, const IndexSet& positions);
    // Moves the presets at the positions, in their order, to stand as one block before
    // position `row` of the list as it was (drag-and-drop): ABCDE, {0, 3} to 2 gives BADCE.
    // Positions must lie inside the list and row in 0 ... count; anything else ends the
    // program.
    virtual void moveCustomPresetsForIdentifier(std::string_view identifier, const IndexSet& positions,
                                                std::size_t row);

protected:
    // For the shared instance and for subclasses (tests make their own stores).
    PresetManager() = default;

    void postPresetsDidChange();
    void presentError(std::exception_ptr error);

private:
    void runSave(std::vector<PresetSettingPtr> rows, InclusionEditor editor, std::string identifier,
                 QWidget* parentWindow);
    void noteDamagedFile(const std::string& identifier, const std::string& path);

    std::map<std::string, std::vector<PresetPtr>, std::less<>> m_builtinPresets;
    std::map<std::string, std::vector<PresetPtr>, std::less<>> m_customPresets;
    // Identifiers whose custom file must be set aside before it is next written.
    std::set<std::string, std::less<>> m_damaged;
    std::set<std::string, std::less<>> m_damageReported;
    std::shared_ptr<Presenter> m_presenter;
};

} // namespace qtk
