/*
 * Takes the directories that a metadata block's pointers lead to and rebuilds them at the end of a
 * finished TIFF file, then patches that file's pointer entries to the new offsets. A
 * bounds-checked view reads either structure into entries, whose value spans still point into the
 * viewed bytes. The appender re-encodes those entries for the file's layout and byte order, which
 * may both differ from the block's. Order matters: appending can move the file's buffer, so the
 * target directory is remembered as an offset, and its entries are read only after the last
 * append.
 */
#include "Platform/imageio/TIFFExif_p.hpp"

#include "Platform/imageio/ImageIOError.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace imageio {

namespace {

constexpr std::uint16_t exifTag = 34665;
constexpr std::uint16_t gpsTag = 34853;
constexpr std::uint16_t interoperabilityTag = 40965;
// These four types are accepted for an entry that holds a directory offset: 4 and 13 are four
// bytes wide, 16 and 18 eight.
constexpr std::uint16_t typeLong = 4;
constexpr std::uint16_t typeIFD = 13;
constexpr std::uint16_t typeLong8 = 16;
constexpr std::uint16_t typeIFD8 = 18;
// More entries than any EXIF directory has; a larger count means a damaged block.
constexpr std::uint64_t maxEntries = 4096;

// Callers go on as if the checked condition holds, so this must not return; that rests on fail()
// throwing.
[[noreturn]] void malformed(const std::string& what) { fail(ImageIOErrorCode::writeFailed, "TIFF EXIF: " + what); }

// Bytes per value of a TIFF field type, and the unit that byte order swaps (a rational is
// two longs); none for types this layer does not know.
struct TypeSize {
    std::uint32_t size;
    std::uint32_t unit;
};
// Type 5 gives {8, 4}: a rational takes eight bytes but is swapped as two separate four-byte
// numbers. Types with unit 1 are copied unchanged in either byte order.
std::optional<TypeSize> typeSize(std::uint16_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return TypeSize{1, 1};
    case 3:
    case 8:
        return TypeSize{2, 2};
    case 4:
    case 9:
    case 11:
    case 13:
        return TypeSize{4, 4};
    case 5:
    case 10:
        return TypeSize{8, 4};
    case 12:
    case 16:
    case 17:
    case 18:
        return TypeSize{8, 8};
    default:
        return std::nullopt;
    }
}

// A classic or BigTIFF structure in either byte order, with bounded reads.
class TiffView {
public:
    explicit TiffView(std::span<const std::uint8_t> data) : m_data(data) {
        if (data.size() < 8) {
            malformed("no TIFF header");
        }
        if (data[0] == 'I' && data[1] == 'I') {
            m_little = true;
        } else if (data[0] == 'M' && data[1] == 'M') {
            m_little = false;
        } else {
            malformed("no TIFF byte order mark");
        }
        // The byte order must be settled before this first multi-byte read, and m_big before any
        // of the size helpers is used, since they all depend on it.
        const auto magic = read(2, 2);
        if (magic == 43) {
            m_big = true;
            // A BigTIFF header is 16 bytes: its offset width at byte 4, which must be 8, and the
            // first directory's offset at byte 8.
            if (data.size() < 16 || read(4, 2) != 8) {
                malformed("bad BigTIFF header");
            }
        } else if (magic != 42) {
            malformed("bad TIFF version");
        }
    }
    [[nodiscard]] bool little() const { return m_little; }
    [[nodiscard]] bool big() const { return m_big; }
    [[nodiscard]] std::uint32_t offsetSize() const { return m_big ? 8 : 4; }
    [[nodiscard]] std::uint32_t countSize() const { return m_big ? 8 : 2; }
    [[nodiscard]] std::uint32_t entrySize() const { return m_big ? 20 : 12; }
    [[nodiscard]] std::uint64_t firstDirectory() const { return read(m_big ? 8 : 4, offsetSize()); }

    // Builds the number from its most significant byte down, so a little-endian field is walked
    // backwards: bytes 2A 00 are taken as 00, then 2A, giving 42. The result holds at most eight
    // bytes, so n must not exceed 8.
    [[nodiscard]] std::uint64_t read(std::uint64_t at, std::uint32_t n) const {
        check(at, n);
        std::uint64_t v = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t b = m_data[static_cast<std::size_t>(at + (m_little ? n - 1 - i : i))];
            v = (v << 8) | b;
        }
        return v;
    }
    [[nodiscard]] std::span<const std::uint8_t> bytes(std::uint64_t at, std::uint64_t n) const {
        check(at, n);
        return m_data.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(n));
    }
    void check(std::uint64_t at, std::uint64_t n) const {
        // Comparing n with the space left avoids computing at + n, which could wrap for a huge
        // offset from the data. An empty range exactly at the end passes.
        if (at > m_data.size() || n > m_data.size() - at) {
            malformed("offset beyond the end");
        }
    }

private:
    std::span<const std::uint8_t> m_data;
    bool m_little = true;
    bool m_big = false;
};

// The span owns nothing, so an entry is usable only while the bytes it was read from stay in
// place.
struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint64_t count = 0;
    // The value in the source's byte order (inline or not).
    std::span<const std::uint8_t> value;
    // Where the value field lies in the source, for patching.
    std::uint64_t valueField = 0;
};

// Keeps the entries in stored order, duplicates included, and does not read the link to the next
// directory. Any value that lies outside the data rejects the whole directory.
std::vector<Entry> readDirectory(const TiffView& view, std::uint64_t offset) {
    const std::uint64_t n = view.read(offset, view.countSize());
    if (n > maxEntries) {
        malformed("too many directory entries");
    }
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t at = offset + view.countSize() + i * view.entrySize();
        Entry e;
        e.tag = static_cast<std::uint16_t>(view.read(at, 2));
        e.type = static_cast<std::uint16_t>(view.read(at + 2, 2));
        e.count = view.read(at + 4, view.offsetSize());
        // Tag and type take four bytes and the count takes offsetSize: for an entry at 10 the
        // value field is at 18 in a classic file and at 22 in BigTIFF.
        e.valueField = at + 4 + view.offsetSize();
        const auto size = typeSize(e.type);
        if (!size) {
            continue; // an unknown type cannot be copied faithfully
        }
        // With the count held to 32 bits and at most eight bytes per value, the product below
        // cannot overflow 64 bits.
        if (e.count > std::numeric_limits<std::uint32_t>::max()) {
            malformed("entry count out of range");
        }
        const std::uint64_t bytes = e.count * size->size;
        // A value that fits the field is stored in it, otherwise the field holds its offset. In a
        // classic file two 16-bit values (4 bytes) are inline, while three (6 bytes) are
        // elsewhere. A zero count gives an empty inline value.
        const std::uint64_t where =
            bytes <= view.offsetSize() ? e.valueField : view.read(e.valueField, view.offsetSize());
        e.value = view.bytes(where, bytes);
        entries.push_back(e);
    }
    return entries;
}

// The first matching entry wins; one with another type or a count other than 1 is passed over as
// if absent.
std::optional<std::uint64_t> pointerValue(const TiffView& view, const std::vector<Entry>& entries, std::uint16_t tag) {
    for (const Entry& e : entries) {
        if (e.tag == tag && e.count == 1 &&
            (e.type == typeLong || e.type == typeIFD || e.type == typeLong8 || e.type == typeIFD8)) {
            // The width follows the entry's type, not the field's size. A four-byte value sits at
            // the start of BigTIFF's eight-byte field, so reading all eight bytes in big-endian
            // order would give a wrong number.
            return view.read(e.valueField, e.type == typeLong || e.type == typeIFD ? 4 : 8);
        }
    }
    return std::nullopt;
}

// The layout of the file being extended (it grows, so no view over its bytes is kept).
struct FileFormat {
    bool isLittle;
    bool isBig;
    [[nodiscard]] bool little() const { return isLittle; }
    [[nodiscard]] bool big() const { return isBig; }
    [[nodiscard]] std::uint32_t offsetSize() const { return isBig ? 8 : 4; }
    [[nodiscard]] std::uint32_t countSize() const { return isBig ? 8 : 2; }
    [[nodiscard]] std::uint32_t entrySize() const { return isBig ? 20 : 12; }
};

// Holds references to the file and the block, so both must outlive it. The block must not view the
// file's own buffer, because growing the file may move it.
class Appender {
public:
    Appender(ByteVector& file, FileFormat format, const TiffView& block)
        : m_file(file), m_format(format), m_block(block) {}

    // Writes the block's directory at `offset` (and the interoperability directory it points
    // to) at the end of the file; gives where it starts.
    std::uint64_t appendDirectory(std::uint64_t offset, int depth) {
        std::vector<Entry> entries = readDirectory(m_block, offset);
        // TIFF wants entries in ascending tag order. Sorting has to come before the loop below,
        // which records children by their index in the sorted list.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        std::vector<std::pair<std::size_t, std::uint64_t>> children;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Child directories are written first because their offsets go into this table. Only
            // depth 0 follows the pointer, so a block whose pointer leads back to itself cannot
            // recurse without end; deeper down the entry is copied like any other.
            if (entries[i].tag == interoperabilityTag && depth == 0) {
                if (const auto child = pointerValue(m_block, entries, interoperabilityTag)) {
                    children.emplace_back(i, appendDirectory(*child, depth + 1));
                }
            }
        }

        const std::uint32_t offsetSize = m_format.offsetSize();
        align();
        const std::uint64_t start = m_file.size();
        // For three entries in a classic file this is 2 + 3 * 12 + 4 = 42 bytes. The whole table
        // is reserved at once, so larger values appended later land behind it.
        const std::uint64_t tableSize =
            m_format.countSize() + entries.size() * std::uint64_t(m_format.entrySize()) + offsetSize;
        grow(tableSize);
        put(start, entries.size(), m_format.countSize());
        put(start + tableSize - offsetSize, 0, offsetSize); // no next directory
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            const std::uint64_t at = start + m_format.countSize() + i * std::uint64_t(m_format.entrySize());
            const auto child =
                std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.first == i; });
            if (child != children.end()) {
                put(at, e.tag, 2);
                // The pointer is written in the file's own offset type, whatever type the block
                // used, since its width must suit the new offset.
                put(at + 2, m_format.big() ? typeIFD8 : typeLong, 2);
                put(at + 4, 1, offsetSize);
                put(at + 4 + offsetSize, child->second, offsetSize);
                continue;
            }
            put(at, e.tag, 2);
            put(at + 2, e.type, 2);
            put(at + 4, e.count, offsetSize);
            const std::uint64_t valueField = at + 4 + offsetSize;
            std::uint64_t where = valueField;
            // Whether a value is inline is decided afresh for the file: a single rational, eight
            // bytes, lies outside the entry in a classic block but fits inside it in a BigTIFF
            // file.
            if (e.value.size() > offsetSize) {
                align();
                where = m_file.size();
                grow(e.value.size());
                put(valueField, where, offsetSize);
            }
            copyValue(e, where);
        }
        // Checked after writing, as the final size is known only now; offsets already cut to 32
        // bits do no harm because the throw follows.
        checkSize();
        return start;
    }

    void checkSize() const {
        if (!m_format.big() && m_file.size() > std::numeric_limits<std::uint32_t>::max()) {
            malformed("the file would pass 4 GiB");
        }
    }

private:
    void align() {
        const std::size_t a = m_format.big() ? 8 : 2;
        // Rounds the size up with zero bytes: 101 becomes 102 in a classic file and 104 in
        // BigTIFF.
        m_file.resize((m_file.size() + a - 1) / a * a, 0);
    }
    void grow(std::uint64_t n) { m_file.resize(m_file.size() + static_cast<std::size_t>(n), 0); }
    // Overwrites bytes that must already exist, so grow() comes first. Positions are indexes
    // rather than pointers, which stay right when the vector reallocates.
    void put(std::uint64_t at, std::uint64_t value, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t shift = 8 * (m_format.little() ? i : n - 1 - i);
            m_file[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(value >> shift);
        }
    }
    // Copies the value, swapping each unit when the block and the file differ in byte order.
    void copyValue(const Entry& e, std::uint64_t at) {
        // The lookup cannot be empty here, because readDirectory drops entries of unknown type.
        const std::uint32_t unit = typeSize(e.type)->unit;
        const bool swap = m_block.little() != m_format.little() && unit > 1;
        for (std::size_t i = 0; i < e.value.size(); ++i) {
            // Mirrors the index within its unit: with unit 4, byte 5 comes from 4 + (3 - 1) = 6. A
            // value shorter than its field leaves the remaining bytes zero.
            const std::size_t source = swap ? (i / unit) * unit + (unit - 1 - i % unit) : i;
            m_file[static_cast<std::size_t>(at + i)] = e.value[source];
        }
    }

    ByteVector& m_file;
    FileFormat m_format;
    const TiffView& m_block;
};

} // namespace

// Uses the same pointer test as appendExifDirectories, so a true here means that call will look
// for a matching pointer entry in the file. The directories pointed to are not read here.
ExifPointers exifPointers(std::span<const std::uint8_t> exifBlock) {
    const TiffView block(exifBlock);
    const auto ifd0 = readDirectory(block, block.firstDirectory());
    return {pointerValue(block, ifd0, exifTag).has_value(), pointerValue(block, ifd0, gpsTag).has_value()};
}

void appendExifDirectories(ByteVector& file, std::size_t directoryIndex, std::span<const std::uint8_t> exifBlock) {
    const TiffView block(exifBlock);
    const auto blockIFD0 = readDirectory(block, block.firstDirectory());

    // The directory libtiff wrote; views over the file are re-made after appending, since
    // the vector may move.
    std::uint64_t directory = 0;
    {
        const TiffView view(file);
        directory = view.firstDirectory();
        for (std::size_t i = 0; i < directoryIndex; ++i) {
            const std::uint64_t n = view.read(directory, view.countSize());
            // The link to the next directory follows the last entry: a classic directory at 8 with
            // three entries has it at 8 + 2 + 36 = 46. A zero link ends the chain.
            directory = view.read(directory + view.countSize() + n * view.entrySize(), view.offsetSize());
            if (directory == 0) {
                malformed("missing directory");
            }
        }
    }

    std::vector<std::pair<std::uint16_t, std::uint64_t>> written;
    for (const std::uint16_t tag : {exifTag, gpsTag}) {
        const auto source = pointerValue(block, blockIFD0, tag);
        if (!source) {
            continue;
        }
        // The temporary views serve only to read the header; the format is kept by value, so it
        // stays valid while the file grows.
        Appender appender(file, FileFormat{TiffView(file).little(), TiffView(file).big()}, block);
        written.emplace_back(tag, appender.appendDirectory(*source, 0));
    }

    // From here on the file is changed in place and never resized, so this view and the entries
    // read through it remain valid.
    const TiffView view(file);
    const auto entries = readDirectory(view, directory);
    for (const auto& [tag, offset] : written) {
        // A named copy: clang 14 cannot capture structured bindings.
        const std::uint16_t wanted = tag;
        const auto placeholder = std::find_if(entries.begin(), entries.end(),
                                              [&](const Entry& e) { return e.tag == wanted && e.count == 1; });
        if (placeholder == entries.end()) {
            malformed("no pointer entry to set");
        }
        // The placeholder's type sets how many bytes are written, and they start at the front of
        // the field, matching how pointerValue reads them.
        const std::uint32_t n = placeholder->type == typeLong || placeholder->type == typeIFD ? 4 : 8;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t shift = 8 * (view.little() ? i : n - 1 - i);
            file[static_cast<std::size_t>(placeholder->valueField + i)] = static_cast<std::uint8_t>(offset >> shift);
        }
    }
}

} // namespace imageio
