// Property-list values and their binary form ("bplist00").
//
// `plist::Value` holds one of: boolean, integer (signed 64-bit), real (double), string
// (UTF-8), data, date, array, dictionary. Dictionaries keep their keys unique and in
// insertion order; equality of dictionaries ignores order, as property lists have none.
//
// `plist::Data` is immutable shared bytes: copies share one buffer, and data values read
// from a buffer alias that buffer instead of copying it, so a document of many gigabytes
// is held once. Values are plain values without locks: use one from one thread at a time
// (copies on other threads are fine, Data's sharing is thread-safe).
//
// The binary reader trusts nothing it reads: every offset, count and length is checked
// against the bytes present (in 64 bits), nesting is bounded, and the decoded tree never
// has more nodes than the input has bytes nor copies out more string and data bytes than a
// small multiple of its size, so shared references cannot blow it up. Any failure is a CocoaError
// propertyListReadCorrupt.
#pragma once

#include "Platform/foundation/Date.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace fnd::plist {

class Data {
public:
    Data() = default;
    // Takes the bytes over without copying them.
    explicit Data(std::vector<std::uint8_t> bytes);
    explicit Data(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    // Bytes that some other object owns; `owner` keeps them alive.
    Data(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes)
        : m_owner(std::move(owner)), m_data(bytes.data()), m_size(bytes.size()) {}

    [[nodiscard]] static Data copy(std::span<const std::uint8_t> bytes);

    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {m_data, m_size}; }
    [[nodiscard]] const std::uint8_t* data() const { return m_data; }
    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] bool empty() const { return m_size == 0; }
    // A part of these bytes, sharing the buffer. The range must lie inside.
    [[nodiscard]] Data slice(std::size_t offset, std::size_t count) const;
    // A private copy of the bytes, for callers that must change them.
    [[nodiscard]] std::vector<std::uint8_t> toVector() const { return {m_data, m_data + m_size}; }

    friend bool operator==(const Data& a, const Data& b);

private:
    std::shared_ptr<const void> m_owner;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

class Value;
using Array = std::vector<Value>;

// String keys, unique, in insertion order. Setting an existing key keeps its position.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);
    Dictionary(const Dictionary& other);
    Dictionary(Dictionary&& other) noexcept;
    Dictionary& operator=(const Dictionary& other);
    Dictionary& operator=(Dictionary&& other) noexcept;
    ~Dictionary();

    using const_iterator = std::vector<Entry>::const_iterator;

    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const;
    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;
    [[nodiscard]] const std::vector<Entry>& entries() const { return m_entries; }

    [[nodiscard]] bool contains(std::string_view key) const { return indexOf(key) != npos; }
    [[nodiscard]] const Value* find(std::string_view key) const;
    [[nodiscard]] Value* find(std::string_view key);
    // The value of the key, inserted as an empty dictionary value when missing.
    Value& operator[](std::string_view key);
    void set(std::string key, Value value);
    bool erase(std::string_view key);
    void reserve(std::size_t count);

    friend bool operator==(const Dictionary& a, const Dictionary& b);

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // Small dictionaries are searched linearly; larger ones keep a hash index.
    static constexpr std::size_t indexThreshold = 16;

    [[nodiscard]] std::size_t indexOf(std::string_view key) const;
    void rebuildIndex();

    std::vector<Entry> m_entries;
    std::unordered_map<std::string, std::size_t> m_index;
};

enum class Type { boolean, integer, real, string, data, date, array, dictionary };

[[nodiscard]] std::string_view typeName(Type type);

class Value {
public:
    // A default value is an empty dictionary.
    Value() : m_storage(Dictionary{}) {}
    Value(bool v) : m_storage(v) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T v) : m_storage(checkedInteger(v)) {}
    Value(double v) : m_storage(v) {}
    Value(float v) : m_storage(static_cast<double>(v)) {}
    Value(std::string v) : m_storage(std::move(v)) {}
    Value(std::string_view v) : m_storage(std::string(v)) {}
    Value(const char* v) : m_storage(std::string(v)) {}
    Value(Data v) : m_storage(std::move(v)) {}
    Value(Date v) : m_storage(v) {}
    Value(Array v) : m_storage(std::move(v)) {}
    Value(Dictionary v) : m_storage(std::move(v)) {}

    [[nodiscard]] Type type() const { return static_cast<Type>(m_storage.index()); }

    // T is one of bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary.
    template <typename T>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<T>(m_storage);
    }
    template <typename T>
    [[nodiscard]] const T* getIf() const {
        return std::get_if<T>(&m_storage);
    }
    template <typename T>
    [[nodiscard]] T* getIf() {
        return std::get_if<T>(&m_storage);
    }

    friend bool operator==(const Value& a, const Value& b) { return a.m_storage == b.m_storage; }

private:
    template <std::integral T>
    static std::int64_t checkedInteger(T v) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (v > static_cast<T>(INT64_MAX)) {
                throw std::out_of_range("property-list integers are signed 64-bit");
            }
        }
        return static_cast<std::int64_t>(v);
    }

    std::variant<bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary> m_storage;
};

// Output of the writers. Large spans may be passed through without copying.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

class ByteOutputStream final : public OutputStream {
public:
    void write(std::span<const std::uint8_t> bytes) override {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    [[nodiscard]] std::vector<std::uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Writes to an open file descriptor through a buffer; spans larger than the buffer go to
// the file directly. Failures throw CocoaError (fileWriteUnknown, fileWriteOutOfSpace...).
class FileOutputStream final : public OutputStream {
public:
    explicit FileOutputStream(int fd, std::string pathForErrors = {});
    ~FileOutputStream() override;
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;

    void write(std::span<const std::uint8_t> bytes) override;
    // Writes out what is buffered. The destructor does not flush: call it.
    void flush();

private:
    void writeAll(const std::uint8_t* data, std::size_t size);

    int m_fd;
    std::string m_path;
    std::vector<std::uint8_t> m_buffer;
};

// The binary form. Writing throws CocoaError propertyListWriteInvalid for a string that is
// not valid UTF-8, and the stream's errors.
void writeBinary(const Value& value, OutputStream& out);
[[nodiscard]] std::vector<std::uint8_t> binaryData(const Value& value);

// Reads a binary property list. Data values alias `bytes` (no copy).
[[nodiscard]] Value readBinary(const Data& bytes);
// Reads a binary property list; data values are copied out of the span.
[[nodiscard]] Value readBinary(std::span<const std::uint8_t> bytes);
[[nodiscard]] bool isBinary(std::span<const std::uint8_t> bytes);

// The XML form, read through pugixml (no DTD or entity processing). Dates are whole
// seconds in UTC, as XML property lists store them. Writing throws CocoaError
// propertyListWriteInvalid for strings that XML cannot hold.
void writeXML(const Value& value, OutputStream& out);
[[nodiscard]] std::vector<std::uint8_t> xmlData(const Value& value);
[[nodiscard]] Value readXML(std::span<const std::uint8_t> bytes);

enum class Format { binary, xml };

// Reads either form, telling which it was. Binary data values alias `bytes`.
[[nodiscard]] Value read(const Data& bytes, Format* format = nullptr);
[[nodiscard]] Value read(std::span<const std::uint8_t> bytes, Format* format = nullptr);
[[nodiscard]] std::vector<std::uint8_t> serialize(const Value& value, Format format);

// The deepest nesting of arrays and dictionaries the readers accept.
inline constexpr int maxNestingDepth = 1000;

// Reads a whole file into one buffer, which the data values read from it share.
// Failures throw CocoaError (fileReadNoSuchFile, fileReadNoPermission, fileReadUnknown).
[[nodiscard]] Data readFileData(const std::filesystem::path& path);

// ---- inline parts of Dictionary that need Value complete

inline Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    m_entries.reserve(entries.size());
    for (const auto& entry : entries) {
        set(entry.first, entry.second);
    }
}
inline Dictionary::Dictionary(const Dictionary& other) = default;
inline Dictionary::Dictionary(Dictionary&& other) noexcept = default;
inline Dictionary& Dictionary::operator=(const Dictionary& other) = default;
inline Dictionary& Dictionary::operator=(Dictionary&& other) noexcept = default;
inline Dictionary::~Dictionary() = default;
inline std::size_t Dictionary::size() const { return m_entries.size(); }
inline bool Dictionary::empty() const { return m_entries.empty(); }
inline Dictionary::const_iterator Dictionary::begin() const { return m_entries.cbegin(); }
inline Dictionary::const_iterator Dictionary::end() const { return m_entries.cend(); }
inline void Dictionary::reserve(std::size_t count) { m_entries.reserve(count); }

} // namespace fnd::plist
