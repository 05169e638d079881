/*
 * Finds the base data folder from the environment, appends the main bundle's identifier and makes
 * sure the result exists as a directory.
 */
#include "QuorvinToolKit/Application/ApplicationSupport.hpp"

#include "Platform/foundation/Bundle.hpp"

#include <cstdlib>
#include <system_error>

namespace qtk {

namespace {

std::optional<std::filesystem::path> userDataFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        std::filesystem::path path(data);
        // A relative value falls through to HOME: with "data" and HOME=/home/u the base is
        // /home/u/.local/share.
        if (path.is_absolute()) {
            return path;
        }
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> applicationSupportDirectoy() {
    const std::optional<std::string> identifier = fnd::Bundle::main()->bundleIdentifier();
    if (!identifier || identifier->empty()) {
        return std::nullopt;
    }
    const std::optional<std::filesystem::path> base = userDataFolder();
    if (!base) {
        return std::nullopt;
    }
    std::filesystem::path folder = *base / *identifier;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // create_directories returns false for a folder that already exists, so ec is tested instead
    // of its result.
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        return std::nullopt;
    }
    return folder;
}

} // namespace qtk
