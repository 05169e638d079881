// Bundles: an identifier, an Info dictionary and folders of resources. The main bundle
// stands for the running program; each framework registers its own bundle so that its
// resources and string tables are found by identifier.
//
// Resources are looked up in the bundle's resource folders in order (the installed data
// folder beside the program first, then a build-tree folder). Localized strings come
// from "<table>.strings" files in "<language>.lproj" subfolders of the resource folders,
// for the user's languages (LC_ALL, LC_MESSAGES, LANG) and then English; a key that no
// table translates yields the given value, or the key itself when the value is empty.
//
// Bundles are made and registered at start-up on the main thread; lookups may then run
// on any thread.
#pragma once

#include "Platform/foundation/PropertyList.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

inline constexpr std::string_view bundleIdentifierKey = "CFBundleIdentifier";
inline constexpr std::string_view bundleShortVersionStringKey = "CFBundleShortVersionString";
inline constexpr std::string_view bundleVersionKey = "CFBundleVersion";
inline constexpr std::string_view bundleNameKey = "CFBundleName";

class Bundle {
public:
    // The identifier is taken from the Info dictionary's "CFBundleIdentifier".
    Bundle(plist::Dictionary info, std::vector<std::filesystem::path> resourceFolders);

    // The running program's bundle: the one set with setMain(), else one with the Info
    // dictionary of "Info.plist" in the program's folder (if any) and that folder's
    // "Resources" as its resources.
    [[nodiscard]] static std::shared_ptr<Bundle> main();
    static void setMain(std::shared_ptr<Bundle> bundle);
    static void registerBundle(std::shared_ptr<Bundle> bundle);
    [[nodiscard]] static std::shared_ptr<Bundle> withIdentifier(std::string_view identifier);
    // The bundle folder at the path: its Info dictionary and resources under "Contents/" when
    // that folder exists (the packaged layout), else "Info.plist" and "Resources" in the folder
    // itself. An unreadable Info dictionary is an empty one.
    [[nodiscard]] static std::shared_ptr<Bundle> atPath(const std::filesystem::path& folder);
    // The folder of the running executable.
    [[nodiscard]] static std::filesystem::path executableFolder();

    [[nodiscard]] const std::optional<std::string>& bundleIdentifier() const { return m_identifier; }
    [[nodiscard]] const plist::Dictionary& infoDictionary() const { return m_info; }
    [[nodiscard]] const plist::Value* objectForInfoDictionaryKey(std::string_view key) const {
        return m_info.find(key);
    }
    // The text under the key, absent when missing or not text.
    [[nodiscard]] std::optional<std::string> infoString(std::string_view key) const;
    [[nodiscard]] const std::vector<std::filesystem::path>& resourceFolders() const { return m_resourceFolders; }

    // "<folder>/<subdirectory>/<name>.<extension>" in the first resource folder that has
    // it; an empty extension means the name is complete.
    [[nodiscard]] std::optional<std::filesystem::path> urlForResource(std::string_view name, std::string_view extension,
                                                                      std::string_view subdirectory = {}) const;

    [[nodiscard]] std::string localizedString(std::string_view key, std::string_view value = {},
                                              std::string_view table = {}) const;

private:
    using Table = std::map<std::string, std::string, std::less<>>;
    const Table& stringTable(std::string_view table) const;

    plist::Dictionary m_info;
    std::optional<std::string> m_identifier;
    std::vector<std::filesystem::path> m_resourceFolders;
    mutable std::mutex m_tablesMutex;
    mutable std::map<std::string, Table, std::less<>> m_tables;
};

// The user's preferred languages from the environment, most preferred first, each also
// without its region ("de_CH" then "de"); "en" always ends the list.
[[nodiscard]] std::vector<std::string> preferredLanguages();

// Parses the text of a ".strings" table: lines of "key" = "value"; with C escapes and
// comments. Malformed input yields the entries before the fault.
[[nodiscard]] std::map<std::string, std::string, std::less<>> parseStringsTable(std::string_view text);

// localizedString of the main bundle, default table.
[[nodiscard]] std::string localizedString(std::string_view key, std::string_view comment = {});

} // namespace fnd
