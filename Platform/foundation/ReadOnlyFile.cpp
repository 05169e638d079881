/*
 * Opens a path once, keeps the descriptor for the object's lifetime and reads by absolute offset,
 * so calls share no file position. The constructor refuses folders and records the size, from
 * which readAll takes its buffer before filling it through read. Failures surface as CocoaError
 * with the path.
 */
#include "Platform/foundation/ReadOnlyFile.hpp"

#include "Platform/foundation/CocoaError.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd {

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path) : m_path(path) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        throw cocoaErrorFromErrno(errno, false, path.string());
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        // close may overwrite errno, so it is saved first. The destructor does not run when a
        // constructor throws, hence the close by hand.
        const int error = errno;
        ::close(m_fd);
        throw cocoaErrorFromErrno(error, false, path.string());
    }
    // Opening a folder read-only succeeds, so it has to be refused here.
    if (S_ISDIR(info.st_mode)) {
        ::close(m_fd);
        throw CocoaError(CocoaError::Code::fileReadUnknown, path.string() + ": a folder",
                         std::string(CocoaError::unsupportedFormatText));
    }
    m_size = std::max<std::int64_t>(info.st_size, 0);
}

ReadOnlyFile::~ReadOnlyFile() { ::close(m_fd); }

std::size_t ReadOnlyFile::read(std::int64_t offset, std::span<std::uint8_t> destination) const {
    std::size_t done = 0;
    while (done < destination.size()) {
        const ssize_t n = ::pread(m_fd, destination.data() + done, destination.size() - done,
                                  static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw cocoaErrorFromErrno(errno, false, m_path.string());
        }
        // Zero means end of file: 6 bytes asked at offset 7 of ten return 3.
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::vector<std::uint8_t> ReadOnlyFile::readAll() const {
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(m_size));
    } catch (const std::exception&) {
        throw CocoaError(CocoaError::Code::fileReadTooLarge, m_path.string());
    }
    // Cuts the unread tail when the file shrank after opening.
    bytes.resize(read(0, bytes));
    return bytes;
}

} // namespace fnd
