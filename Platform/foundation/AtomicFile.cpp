#include "Platform/foundation/AtomicFile.hpp"

#include "Platform/foundation/CocoaError.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd {

namespace {

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

constexpr std::size_t uniqueSuffixLength = 6; // the XXXXXX of mkostemp

std::string temporaryPrefix(const std::filesystem::path& path) { return "." + path.filename().string() + "."; }

// The temporary files this process is writing now; never stale.
std::mutex& writingMutex() {
    static std::mutex mutex;
    return mutex;
}
std::set<std::string>& writing() {
    static std::set<std::string>& paths = *new std::set<std::string>();
    return paths;
}

class WritingRegistration {
public:
    explicit WritingRegistration(std::string path) : m_path(std::move(path)) {
        std::lock_guard lock(writingMutex());
        writing().insert(m_path);
    }
    ~WritingRegistration() {
        std::lock_guard lock(writingMutex());
        writing().erase(m_path);
    }
    WritingRegistration(const WritingRegistration&) = delete;
    WritingRegistration& operator=(const WritingRegistration&) = delete;

private:
    std::string m_path;
};

} // namespace

void removeStaleTemporaryFiles(const std::filesystem::path& path) noexcept {
    try {
        if (path.filename().empty()) {
            return;
        }
        std::filesystem::path folder = path.parent_path();
        if (folder.empty()) {
            folder = ".";
        }
        const std::string prefix = temporaryPrefix(path);
        const auto now = std::filesystem::file_time_type::clock::now();
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.size() != prefix.size() + uniqueSuffixLength || !name.starts_with(prefix)) {
                continue;
            }
            const std::string_view suffix = std::string_view(name).substr(prefix.size());
            if (!std::all_of(suffix.begin(), suffix.end(), [](unsigned char c) { return std::isalnum(c) != 0; })) {
                continue;
            }
            std::error_code entryError;
            if (!entry.is_regular_file(entryError) || entry.is_symlink(entryError)) {
                continue;
            }
            const auto modified = entry.last_write_time(entryError);
            if (entryError || now - modified < std::chrono::minutes(1)) {
                continue;
            }
            {
                std::lock_guard lock(writingMutex());
                if (writing().contains(entry.path().string())) {
                    continue;
                }
            }
            std::filesystem::remove(entry.path(), entryError);
        }
    } catch (...) {
    }
}

void writeFileAtomically(const std::filesystem::path& path, const std::function<void(plist::OutputStream&)>& produce) {
    const std::string target = path.string();
    if (path.filename().empty()) {
        throw CocoaError(CocoaError::Code::fileWriteInvalidFileName, target);
    }
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    removeStaleTemporaryFiles(path);
    const std::string temporaryName = temporaryPrefix(path) + std::string(uniqueSuffixLength, 'X');
    std::string pattern = (folder / temporaryName).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        throw cocoaErrorFromErrno(errno, true, target);
    }
    const WritingRegistration registration(pattern);
    auto fail = [&](const auto& error) {
        ::close(fd);
        ::unlink(pattern.c_str());
        throw error;
    };
    try {
        plist::FileOutputStream out(fd, target);
        produce(out);
        out.flush();
    } catch (...) {
        ::close(fd);
        ::unlink(pattern.c_str());
        throw;
    }
    struct stat existing {};
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        fail(cocoaErrorFromErrno(errno, true, target));
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(pattern.c_str());
        throw cocoaErrorFromErrno(err, true, target);
    }
    if (::rename(pattern.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(pattern.c_str());
        throw cocoaErrorFromErrno(err, true, target);
    }
    syncFolder(folder);
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    writeFileAtomically(path, [bytes](plist::OutputStream& out) { out.write(bytes); });
}

} // namespace fnd
