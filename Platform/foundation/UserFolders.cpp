/*
 * Picks each folder from its environment variable when that holds an absolute path, and otherwise
 * from a fallback; nothing is created or checked on disk.
 */
#include "Platform/foundation/UserFolders.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace fnd {

namespace {

// An empty HOME counts as unset; the password database comes next, then the root folder.
std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    return "/";
}

std::filesystem::path fromEnvironment(const char* variable, const std::filesystem::path& fallback) {
    // The slash test also turns away an empty value, whose first character is the terminator.
    if (const char* value = std::getenv(variable); value && *value == '/') {
        return value;
    }
    return fallback;
}

} // namespace

std::filesystem::path userConfigFolder() { return fromEnvironment("XDG_CONFIG_HOME", homeFolder() / ".config"); }

std::filesystem::path userDataFolder() { return fromEnvironment("XDG_DATA_HOME", homeFolder() / ".local" / "share"); }

std::filesystem::path temporaryFolder() { return fromEnvironment("TMPDIR", "/tmp"); }

} // namespace fnd
