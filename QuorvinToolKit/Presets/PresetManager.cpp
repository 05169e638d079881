/*
 * Reads preset lists from property list files into two caches, one for built-in and one for custom
 * presets, and writes custom lists back. A change takes a copy of the custom list, edits it, puts
 * it back in the cache, then writes and notifies; the order matters because the write takes its
 * data from the cache. The copied lists share their Preset objects with the cache. A failed read
 * of a custom file leaves a mark in m_damaged, which the next write acts on by moving that file
 * aside first.
 */
#include "QuorvinToolKit/Presets/PresetManager.hpp"

#include "Platform/foundation/Log.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinToolKit/Application/ApplicationSupport.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

namespace qtk {

namespace {

namespace fs = std::filesystem;
namespace plist = fnd::plist;

constexpr std::string_view presetsFolderName = "Presets";
constexpr std::string_view presetsKey = "Presets";
constexpr std::string_view nameKey = "Name";
constexpr std::string_view settingsKey = "Settings";
constexpr std::string_view damagedSuffix = ".damaged";
constexpr std::string_view damagedFileMessage = "Could not read custom presets file: ";

fs::path customFolder(const fs::path& support) { return support / presetsFolderName; }
// The suffix is joined as text because identifiers contain dots: replace_extension would cut
// "com.a.Blur" down to "com.a.plist".
fs::path customFile(const fs::path& support, std::string_view identifier) {
    return customFolder(support) / (std::string(identifier) + ".plist");
}

constexpr fnd::LogCategory presetsLog{"com.quorvin-it.QuorvinToolKit", "Presets"};

void writeLine(const std::string& line) { presetsLog.log(line); }

// The presets of a file's root, or nothing when the root has the wrong shape or no
// "Presets": every root value must be an array of dictionaries.
std::optional<std::vector<PresetPtr>>
presetsFromRoot(const plist::Value& root, const std::function<PresetPtr(std::string, plist::Dictionary)>& make) {
    const auto* dictionary = root.getIf<plist::Dictionary>();
    if (!dictionary) {
        return std::nullopt;
    }
    // Checks all root values, not just "Presets", so a root with an extra number beside a good
    // "Presets" array is refused as a whole. The unchecked getIf dereferences further down rely on
    // this pass.
    for (const auto& [key, value] : *dictionary) {
        const auto* array = value.getIf<plist::Array>();
        if (!array) {
            return std::nullopt;
        }
        for (const plist::Value& element : *array) {
            if (!element.is<plist::Dictionary>()) {
                return std::nullopt;
            }
        }
    }
    const plist::Value* entries = dictionary->find(presetsKey);
    if (!entries) {
        return std::nullopt;
    }
    std::vector<PresetPtr> presets;
    for (const plist::Value& element : *entries->getIf<plist::Array>()) {
        const auto& entry = *element.getIf<plist::Dictionary>();
        const plist::Value* name = entry.find(nameKey);
        const plist::Value* settings = entry.find(settingsKey);
        // An entry without a text name or a settings dictionary is left out; the rest of the list
        // still counts.
        if (!name || !name->is<std::string>() || !settings || !settings->is<plist::Dictionary>()) {
            continue;
        }
        // Preset's constructor is private and open to PresetManager alone, so this free function
        // builds through a callable that the member functions supply.
        presets.push_back(make(*name->getIf<std::string>(), *settings->getIf<plist::Dictionary>()));
    }
    return presets;
}

// Binary or XML, whichever the bytes hold.
plist::Value readPropertyList(const plist::Data& data) { return plist::read(data); }

// The inverse of presetsFromRoot: both must use the same keys, or written lists would not read
// back.
plist::Value rootOf(const std::vector<PresetPtr>& presets) {
    plist::Array entries;
    entries.reserve(presets.size());
    for (const PresetPtr& preset : presets) {
        entries.emplace_back(plist::Dictionary{{std::string(nameKey), plist::Value(preset->name())},
                                               {std::string(settingsKey), plist::Value(preset->settings())}});
    }
    return plist::Dictionary{{std::string(presetsKey), plist::Value(std::move(entries))}};
}

} // namespace

PresetManager& PresetManager::sharedPresetManager() {
    // The constructor is protected, so a local subclass is what makes the instance possible.
    struct Shared final : PresetManager {};
    static Shared shared;
    return shared;
}

PresetPtr PresetManager::makePreset(std::string_view name, const std::vector<PresetSettingPtr>& rows) {
    plist::Dictionary settings;
    for (const PresetSettingPtr& row : rows) {
        if (row->included()) {
            settings.set(row->name(), row->setting());
        }
    }
    // std::make_shared could not reach the private constructor, hence the plain new.
    return PresetPtr(new Preset(std::string(name), std::move(settings)));
}

// Returns the cached list or reads the bundle's file. A missing resource, an unreadable file and a
// root of the wrong shape quietly give an empty list; only bytes that do not parse are presented
// as an error. None of these outcomes is cached.
std::vector<PresetPtr> PresetManager::builtinPresetsForIdentifier(std::string_view identifier,
                                                                  const fnd::Bundle& bundle) {
    if (const auto it = m_builtinPresets.find(identifier); it != m_builtinPresets.end()) {
        return it->second;
    }
    const std::optional<fs::path> url = bundle.urlForResource(identifier, "plist", presetsFolderName);
    if (!url) {
        return {};
    }
    plist::Data data;
    try {
        data = plist::readFileData(*url);
    } catch (const std::exception&) {
        return {};
    }
    plist::Value root;
    try {
        root = readPropertyList(data);
    } catch (...) {
        presentError(std::current_exception());
        return {};
    }
    auto presets = presetsFromRoot(root, [](std::string name, plist::Dictionary settings) {
        return PresetPtr(new Preset(std::move(name), std::move(settings)));
    });
    if (!presets) {
        return {};
    }
    // Reached with an empty "Presets" array too, so a valid empty list is cached and not read
    // again.
    m_builtinPresets.emplace(std::string(identifier), *presets);
    return *presets;
}

// Keeps two separate marks. m_damaged is dropped once the file reads well or has been moved aside,
// while m_damageReported is never cleared, so repeated failed lookups of one identifier log a
// single line.
void PresetManager::noteDamagedFile(const std::string& identifier, const std::string& path) {
    m_damaged.insert(identifier);
    if (m_damageReported.insert(identifier).second) {
        writeLine(std::string(damagedFileMessage) + path);
    }
}

std::vector<PresetPtr> PresetManager::customPresetsForIdentifier(std::string_view identifier) {
    if (const auto it = m_customPresets.find(identifier); it != m_customPresets.end()) {
        return it->second;
    }
    const std::optional<fs::path> support = applicationSupportDirectoy();
    if (!support) {
        return {};
    }
    const fs::path file = customFile(*support, identifier);
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // Only a file that is not there counts as an ordinary empty list. Any other status, such as a
    // denied permission, goes on to the read, whose failure marks the file as damaged.
    if (status.type() == fs::file_type::not_found) {
        return {};
    }
    const std::string id(identifier);
    plist::Data data;
    try {
        data = plist::readFileData(file);
    } catch (const std::exception&) {
        noteDamagedFile(id, file.string());
        return {};
    }
    plist::Value root;
    try {
        root = readPropertyList(data);
    } catch (const std::exception&) {
        noteDamagedFile(id, file.string());
        return {};
    }
    auto presets = presetsFromRoot(root, [](std::string name, plist::Dictionary settings) {
        return PresetPtr(new Preset(std::move(name), std::move(settings)));
    });
    if (!presets) {
        noteDamagedFile(id, file.string());
        return {};
    }
    // The file has become readable since an earlier failure, so the next write may replace it
    // without setting it aside.
    m_damaged.erase(id);
    m_customPresets.emplace(id, *presets);
    return *presets;
}

// Looks only in the cache and never reads the file itself: an identifier that has not been looked
// up or changed before has nothing to write. Exceptions end here, so callers go on to notify even
// when the write failed, and the cache keeps the change.
void PresetManager::writeCustomPresetsForIdentifier(std::string_view identifier) {
    const std::optional<fs::path> support = applicationSupportDirectoy();
    const auto cached = m_customPresets.find(identifier);
    // An empty identifier would name the file just ".plist".
    if (!support || cached == m_customPresets.end() || identifier.empty()) {
        return;
    }
    try {
        const fs::path folder = customFolder(*support);
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            throw fnd::cocoaErrorFromErrno(ec.value(), true, folder.string());
        }
        // Encoded before the damaged file is touched, so a failure here leaves the folder's files
        // as they were.
        const std::vector<std::uint8_t> data = plist::binaryData(rootOf(cached->second));
        const fs::path file = customFile(*support, identifier);
        if (const auto damaged = m_damaged.find(identifier); damaged != m_damaged.end()) {
            fs::path aside = file;
            // Appends to the file name without a separator, giving "<identifier>.plist.damaged";
            // operator/ would name a child of the file.
            aside += damagedSuffix;
            fs::rename(file, aside, ec);
            // A file that has vanished since the failed read needs no setting aside. Any other
            // failure throws before the write below, so the damaged file stays untouched and its
            // mark remains for the next attempt.
            if (ec && ec != std::errc::no_such_file_or_directory) {
                throw fnd::cocoaErrorFromErrno(ec.value(), true, aside.string());
            }
            m_damaged.erase(damaged);
        }
        fnd::writeFileAtomically(file, data);
    } catch (...) {
        presentError(std::current_exception());
    }
}

void PresetManager::runSave(std::vector<PresetSettingPtr> rows, InclusionEditor editor, std::string identifier,
                            QWidget* parentWindow) {
    // The block and the completion hold this and parentWindow as plain pointers, so both must
    // outlive the sheet. The presenter is looked up when the block runs, so one installed after
    // the call but before then is used.
    dispatch::mainQueue()->async(
        [this, rows = std::move(rows), editor, identifier = std::move(identifier), parentWindow]() mutable {
            if (!m_presenter) {
                return;
            }
            m_presenter->runSaveSheet(std::move(rows), editor, parentWindow, [this, identifier](PresetPtr preset) {
                if (!preset) {
                    return;
                }
                // Fetched when the sheet ends, not when it opens, so changes made to the list in
                // between are kept.
                std::vector<PresetPtr> list = customPresetsForIdentifier(identifier);
                list.push_back(std::move(preset));
                // insert_or_assign, because emplace would leave an existing cached list unchanged
                // and the new preset would be lost.
                m_customPresets.insert_or_assign(identifier, std::move(list));
                writeCustomPresetsForIdentifier(identifier);
                postPresetsDidChange();
            });
        });
}

void PresetManager::savePreset(std::vector<PresetSettingPtr> settings, std::string identifier, QWidget* parentWindow) {
    runSave(std::move(settings), InclusionEditor::shown, std::move(identifier), parentWindow);
}

void PresetManager::savePreset(const plist::Dictionary& settings, std::string identifier, QWidget* parentWindow) {
    std::vector<PresetSettingPtr> rows;
    rows.reserve(settings.size());
    for (const auto& [key, value] : settings) {
        rows.push_back(std::make_shared<PresetSetting>(key, value));
    }
    runSave(std::move(rows), InclusionEditor::hidden, std::move(identifier), parentWindow);
}

void PresetManager::managePresets(std::string identifier, QWidget* parentWindow) {
    dispatch::mainQueue()->async([this, identifier = std::move(identifier), parentWindow] {
        // Tested when the block runs, so a save that completes before then counts.
        if (!m_presenter || customPresetsForIdentifier(identifier).empty()) {
            return;
        }
        m_presenter->runManageSheet(identifier, parentWindow, [this, identifier] {
            // Presets renamed through their shared pointers change without passing through the
            // store; this write is what puts such edits on disk.
            writeCustomPresetsForIdentifier(identifier);
            postPresetsDidChange();
        });
    });
}

void PresetManager::deleteCustomPresetsForIdentifier(std::string_view identifier, const IndexSet& positions) {
    std::vector<PresetPtr> list = customPresetsForIdentifier(identifier);
    // The set is ascending, so checking its last position covers them all. An empty set passes and
    // still leads to a write and a notification.
    if (!positions.empty() && *positions.rbegin() >= list.size()) {
        QTK_FATAL("Preset position to delete lies outside the list");
    }
    // From the highest down, so that each position means the list before the deletion.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    m_customPresets.insert_or_assign(std::string(identifier), std::move(list));
    writeCustomPresetsForIdentifier(identifier);
    postPresetsDidChange();
}

void PresetManager::moveCustomPresetsForIdentifier(std::string_view identifier, const IndexSet& positions,
                                                   std::size_t row) {
    std::vector<PresetPtr> list = customPresetsForIdentifier(identifier);
    // row may equal the list's size, which means behind the last preset: ABC with {0} to 3 gives
    // BCA.
    if ((!positions.empty() && *positions.rbegin() >= list.size()) || row > list.size()) {
        QTK_FATAL("Preset positions to move lie outside the list");
    }
    // Takes the presets out from the lowest position up. target is row less the number of presets
    // removed from before it, and removed corrects later positions for the gaps already closed.
    // ABCDE with {0, 3} to 2: A leaves, target becomes 1; D is then found at 3 - 1 = 2; BCE
    // remains, and AD goes in at 1.
    std::size_t target = row;
    std::size_t removed = 0;
    std::vector<PresetPtr> moved;
    for (const std::size_t position : positions) {
        if (position < row) {
            --target;
        }
        const auto at = list.begin() + static_cast<std::ptrdiff_t>(position - removed);
        // Copied before the erase, which overwrites or destroys the element at this place.
        moved.push_back(*at);
        list.erase(at);
        ++removed;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(target), moved.begin(), moved.end());
    m_customPresets.insert_or_assign(std::string(identifier), std::move(list));
    writeCustomPresetsForIdentifier(identifier);
    postPresetsDidChange();
}

void PresetManager::postPresetsDidChange() {
    fnd::NotificationCenter::defaultCenter().post(presetsDidChangeNotification, this);
}

// Without a presenter the exception is thrown again just to learn its type and text. The pointer
// must not be null; the callers here pass std::current_exception() from inside a handler.
void PresetManager::presentError(std::exception_ptr error) {
    if (m_presenter) {
        m_presenter->presentError(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        writeLine(e.what());
    } catch (...) {
        writeLine("Unknown error.");
    }
}

} // namespace qtk
