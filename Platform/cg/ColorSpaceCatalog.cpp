// The list of colour spaces offered to the user: named spaces and installed ICC profiles.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "Platform/cg/ColorSpace.hpp"

namespace cg {

namespace {

// Installed profiles are small; anything far larger is not read.
constexpr std::uintmax_t maximumProfileBytes = 64u << 20;

// Builds the search list in the order in which available() lists the profiles: the user's folders
// first, then the system's. A variable set to an empty string counts as unset, and no folder is
// checked for existence here.
std::vector<std::string> defaultProfileFolders() {
    std::vector<std::string> folders;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && *dataHome != '\0') {
        folders.push_back(std::string(dataHome) + "/icc");
    } else if (home != nullptr && *home != '\0') {
        folders.push_back(std::string(home) + "/.local/share/icc");
    }
    if (home != nullptr && *home != '\0') {
        folders.push_back(std::string(home) + "/.color/icc");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // Splits at colons and skips empty entries. When no colon is left, find() gives npos, which
    // min() cuts to the string's length, so the last entry is taken too. "/a::/b" (length 6) gives
    // ends 2, 3 and 6, adds /a/color/icc and /b/color/icc, then stops at start 7.
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (end > start) {
            folders.push_back(dirs.substr(start, end - start) + "/color/icc");
        }
        start = end + 1;
    }
    return folders;
}

std::optional<ColorSpace> readProfile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    const auto size = std::filesystem::file_size(path, error);
    // The size is bounded before the buffer is allocated; a file of exactly the maximum still
    // passes.
    if (error || size > maximumProfileBytes) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A read that delivers fewer bytes than the size taken above fails, so a file that shrank in
    // between is skipped.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return std::nullopt;
    }
    return ColorSpace::fromICCData(bytes);
}

} // namespace

std::vector<ColorSpace> ColorSpace::available(ColorSpaceModel model) {
    const auto folders = defaultProfileFolders();
    return available(model, folders);
}

std::vector<ColorSpace> ColorSpace::available(ColorSpaceModel model, std::span<const std::string> profileFolders) {
    std::vector<ColorSpace> spaces;
    if (model == ColorSpaceModel::rgb) {
        spaces = {sRGB(), displayP3(), adobeRGB1998(), linearSRGB()};
    } else if (model == ColorSpaceModel::monochrome) {
        spaces = {genericGrayGamma2_2()};
    }
    for (const std::string& folder : profileFolders) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        // With the error code, a folder that is missing or unreadable ends the loop instead of
        // throwing; files collected before a failure are still used.
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            std::string extension = it->path().extension().string();
            // The cast through unsigned char matters, since tolower() is undefined for negative
            // values other than EOF.
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (extension == ".icc" || extension == ".icm") {
                files.push_back(it->path());
            }
        }
        // Directory order is unspecified. Sorting within each folder gives a stable list and keeps
        // the folders' own order.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            if (auto space = readProfile(file); space && space->model() == model) {
                spaces.push_back(std::move(*space));
            }
        }
    }
    return spaces;
}

} // namespace cg
