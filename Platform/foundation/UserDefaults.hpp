// User defaults: the registered defaults (in memory, set at start-up) under a
// persistent domain that the user's changes go to. The persistent domain is a binary
// property list, "$XDG_CONFIG_HOME/<bundle identifier>.plist" for the standard
// defaults, rewritten atomically after every change. A missing or unreadable file
// starts an empty domain.
//
// Lookups take the persistent value first, then the registered one. Typed getters
// convert as the platform's do: booleans from booleans, numbers (non-zero) and the
// strings "YES"/"true"/"1" (any case); numbers from numbers, booleans and numeric
// strings; otherwise the getter's zero value.
//
// All calls may come from any thread. `didChangeNotification` is posted on the default
// center after a change, on the calling thread.
#pragma once

#include "Platform/foundation/PropertyList.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

class UserDefaults {
public:
    static constexpr std::string_view didChangeNotification = "NSUserDefaultsDidChangeNotification";

    // Defaults kept in the given file.
    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The program's defaults, in the file named after the main bundle's identifier (or
    // the program's name when it has none).
    [[nodiscard]] static UserDefaults& standard();
    // Defaults in a fresh file of a new temporary folder, for tests.
    [[nodiscard]] static std::unique_ptr<UserDefaults> makeForTesting();

    void registerDefaults(const plist::Dictionary& defaults);

    [[nodiscard]] std::optional<plist::Value> object(std::string_view key) const;
    [[nodiscard]] bool boolean(std::string_view key) const;
    [[nodiscard]] std::int64_t integer(std::string_view key) const;
    [[nodiscard]] double real(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> string(std::string_view key) const;
    [[nodiscard]] std::optional<plist::Data> data(std::string_view key) const;
    [[nodiscard]] std::optional<plist::Array> array(std::string_view key) const;
    [[nodiscard]] std::optional<plist::Dictionary> dictionary(std::string_view key) const;

    // Stores the value in the persistent domain and saves it. A failed save throws
    // CocoaError; the value stays set in memory.
    void set(std::string_view key, plist::Value value);
    void removeObject(std::string_view key);

    [[nodiscard]] const std::filesystem::path& file() const { return m_file; }

private:
    void save(std::unique_lock<std::mutex>& lock);
    void changed();

    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    plist::Dictionary m_registered;
    plist::Dictionary m_persistent;
};

} // namespace fnd
