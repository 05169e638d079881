/*
 * Implements the byte buffer, the keyed container and the file input and output beneath property
 * lists. A byte buffer is a pointer and a size with a shared owner, so a slice passes the owner on
 * instead of copying. The dictionary keeps its entries in a vector in insertion order and, once it
 * outgrows a threshold, an index from key to position that must be kept in step with the vector.
 * Output gathers in a buffer until it is full or flushed, while input reads a regular file whole;
 * failed system calls in both are thrown as errors carrying the path.
 */
#include "Platform/foundation/PropertyList.hpp"

#include "Platform/foundation/CocoaError.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd::plist {

// ---- Data

Data::Data(std::vector<std::uint8_t> bytes) {
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // Pointer and size are read before the owner is moved away. Moving the shared pointer leaves
    // the vector where it is, so the pointer stays valid.
    m_data = owned->data();
    m_size = owned->size();
    m_owner = std::move(owned);
}

// Shares the caller's vector without copying, so nobody may resize it afterwards through another
// pointer. A null pointer skips the assignments.
Data::Data(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    if (bytes) {
        m_data = bytes->data();
        m_size = bytes->size();
        m_owner = std::move(bytes);
    }
}

Data Data::copy(std::span<const std::uint8_t> bytes) {
    return Data(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

Data Data::slice(std::size_t offset, std::size_t count) const {
    // Written as a subtraction so that a huge count cannot wrap: with 10 bytes and offset 4, any
    // count above 6 is refused. An empty slice at the very end is allowed.
    if (offset > m_size || count > m_size - offset) {
        throw std::out_of_range("Data::slice outside the bytes");
    }
    return Data(m_owner, std::span<const std::uint8_t>(m_data + offset, count));
}

bool operator==(const Data& a, const Data& b) {
    if (a.m_size != b.m_size) {
        return false;
    }
    // Slices of the same bytes compare equal without reading them, and the size test keeps a null
    // pointer of empty data away from memcmp.
    return a.m_data == b.m_data || a.m_size == 0 || std::memcmp(a.m_data, b.m_data, a.m_size) == 0;
}

// ---- Dictionary

std::size_t Dictionary::indexOf(std::string_view key) const {
    // Above the threshold the index alone is trusted, so an entry missing from it would count as
    // absent. Smaller dictionaries are searched in order.
    if (m_entries.size() > indexThreshold) {
        auto it = m_index.find(std::string(key));
        return it == m_index.end() ? npos : it->second;
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first == key) {
            return i;
        }
    }
    return npos;
}

void Dictionary::rebuildIndex() {
    // Cleared first because emplace keeps an existing key's old position.
    m_index.clear();
    if (m_entries.size() > indexThreshold) {
        m_index.reserve(m_entries.size());
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            m_index.emplace(m_entries[i].first, i);
        }
    }
}

// The pointer leads into the entry vector, so adding or erasing a key can invalidate it.
const Value* Dictionary::find(std::string_view key) const {
    const std::size_t i = indexOf(key);
    return i == npos ? nullptr : &m_entries[i].second;
}

Value* Dictionary::find(std::string_view key) {
    const std::size_t i = indexOf(key);
    return i == npos ? nullptr : &m_entries[i].second;
}

void Dictionary::set(std::string key, Value value) {
    const std::size_t i = indexOf(key);
    if (i != npos) {
        m_entries[i].second = std::move(value);
        return;
    }
    m_entries.emplace_back(std::move(key), std::move(value));
    // The entry that first exceeds the threshold builds the index for all entries; later ones add
    // only themselves. The key is taken from the stored entry because the parameter has been moved
    // from.
    if (m_entries.size() == indexThreshold + 1) {
        rebuildIndex();
    } else if (m_entries.size() > indexThreshold + 1) {
        m_index.emplace(m_entries.back().first, m_entries.size() - 1);
    }
}

Value& Dictionary::operator[](std::string_view key) {
    std::size_t i = indexOf(key);
    if (i == npos) {
        set(std::string(key), Value());
        // The key was absent, so set() appended it at the end.
        i = m_entries.size() - 1;
    }
    return m_entries[i].second;
}

bool Dictionary::erase(std::string_view key) {
    const std::size_t i = indexOf(key);
    if (i == npos) {
        return false;
    }
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
    // Erasing moves each later entry down by one, which makes their indexed positions wrong. The
    // rebuild also leaves the index empty once the count is back at the threshold.
    rebuildIndex();
    return true;
}

bool operator==(const Dictionary& a, const Dictionary& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Order does not matter: {a, b} equals {b, a}. With equal sizes and no key held twice,
    // checking one direction is enough.
    return std::all_of(a.m_entries.begin(), a.m_entries.end(), [&](const Dictionary::Entry& entry) {
        const Value* other = b.find(entry.first);
        return other != nullptr && *other == entry.second;
    });
}

std::string_view typeName(Type type) {
    switch (type) {
    case Type::boolean:
        return "a boolean";
    case Type::integer:
        return "a number";
    case Type::real:
        return "a number";
    case Type::string:
        return "a string";
    case Type::data:
        return "data";
    case Type::date:
        return "a date";
    case Type::array:
        return "an array";
    case Type::dictionary:
        return "a dictionary";
    }
    return "a value";
}

// ---- File output

namespace {
constexpr std::size_t fileBufferSize = 1 << 20;
}

FileOutputStream::FileOutputStream(int fd, std::string pathForErrors) : m_fd(fd), m_path(std::move(pathForErrors)) {
    m_buffer.reserve(fileBufferSize);
}

// Buffered bytes are not written here; the owner must call flush() first, which can also report a
// failure.
FileOutputStream::~FileOutputStream() = default;

void FileOutputStream::writeAll(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // The system may accept fewer bytes than asked, so the loop advances by what was written.
        // An interrupted call wrote nothing and is repeated unchanged.
        const ssize_t written = ::write(m_fd, data, std::min<std::size_t>(size, std::size_t{1} << 30));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw cocoaErrorFromErrno(errno, true, m_path);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void FileOutputStream::write(std::span<const std::uint8_t> bytes) {
    if (m_buffer.size() + bytes.size() <= fileBufferSize) {
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
        return;
    }
    // What is already buffered must go out first to keep the bytes in order. With 1,000,000 bytes
    // waiting, another 100,000 exceed the 1,048,576 limit: the old ones are written and the new
    // ones start the buffer again. Pieces of at least the buffer's size skip it.
    flush();
    if (bytes.size() >= fileBufferSize) {
        writeAll(bytes.data(), bytes.size());
    } else {
        m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    }
}

void FileOutputStream::flush() {
    if (!m_buffer.empty()) {
        writeAll(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }
}

// ---- File input

Data readFileData(const std::filesystem::path& path) {
    const std::string name = path.string();
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw cocoaErrorFromErrno(errno, false, name);
    }
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw cocoaErrorFromErrno(errno, false, name);
    }
    if (!S_ISREG(info.st_mode)) {
        throw CocoaError(CocoaError::Code::fileReadUnknown, name + ": not a regular file");
    }
    // The size is only a first estimate, since the file may change while it is read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    auto readSome = [&](std::uint8_t* into, std::size_t count) -> std::size_t {
        for (;;) {
            const ssize_t got = ::read(fd, into, std::min<std::size_t>(count, std::size_t{1} << 30));
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            if (errno != EINTR) {
                throw cocoaErrorFromErrno(errno, false, name);
            }
        }
    };
    while (filled < bytes.size()) {
        const std::size_t got = readSome(bytes.data() + filled, bytes.size() - filled);
        if (got == 0) {
            // The file became shorter than fstat said; the unread zero bytes are cut off by the
            // final resize.
            break;
        }
        filled += got;
    }
    // A file that grew after fstat is read to its end.
    std::uint8_t chunk[65536];
    // Entered only if the estimate was filled completely, which includes a reported size of 0.
    // Both counts grow together, so the loop runs until a read finds the end.
    while (filled == bytes.size()) {
        const std::size_t got = readSome(chunk, sizeof chunk);
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        filled += got;
    }
    bytes.resize(filled);
    return Data(std::move(bytes));
}

} // namespace fnd::plist
