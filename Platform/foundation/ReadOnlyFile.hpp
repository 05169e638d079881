// A regular file opened for reading at any offset (pread), for readers that take a large
// file a part at a time instead of holding it whole. Nothing is mapped: a file that another
// program shortens or rewrites while it is read gives short reads or its new bytes, never a
// fault. size() is the size at opening. Reads on several threads at once are safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace fnd {

class ReadOnlyFile {
public:
    // Throws CocoaError: from errno as cocoaErrorFromErrno maps it, fileReadUnknown
    // ("not in a supported format") for a folder.
    explicit ReadOnlyFile(const std::filesystem::path& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::int64_t size() const { return m_size; }

    // Fills `destination` from `offset`; returns the bytes read, fewer only where the file
    // ends. Throws CocoaError for a failed read.
    [[nodiscard]] std::size_t read(std::int64_t offset, std::span<std::uint8_t> destination) const;
    // Everything the file holds now (less than size() when it shrank); fileReadTooLarge when
    // no buffer of its size can be had.
    [[nodiscard]] std::vector<std::uint8_t> readAll() const;

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    std::int64_t m_size = 0;
};

} // namespace fnd
