#include "Platform/foundation/AtomicFile.hpp"

#include "Platform/foundation/CocoaError.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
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

} // namespace

void writeFileAtomically(const std::filesystem::path& path, const std::function<void(plist::OutputStream&)>& produce) {
    const std::string target = path.string();
    if (path.filename().empty()) {
        throw CocoaError(CocoaError::Code::fileWriteInvalidFileName, target);
    }
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::string temporaryName(1, '.');
    temporaryName.append(path.filename().string()).append(".XXXXXX");
    std::string pattern = (folder / temporaryName).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        throw cocoaErrorFromErrno(errno, true, target);
    }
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
