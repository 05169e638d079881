// The "bplist00" form: a header, the objects, an offset table of object offsets and a
// 32-byte trailer (offset size, reference size, object count, top object, table offset).
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "Platform/foundation/PropertyList_p.hpp"
#include "Platform/foundation/UTF8.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace fnd::plist {

namespace {

constexpr std::uint8_t header[8] = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
constexpr std::size_t trailerSize = 32;

// The high nibble gives the kind, the low nibble a size. For integers and reals it is the power of
// two of the byte count, so 0x13 is an 8-byte integer. For data, strings and containers it is the
// count itself, with 0x0F meaning that an integer object holding the count follows. For a UID it
// is the byte count less one. Booleans and dates use the whole byte.
enum Marker : std::uint8_t {
    markerFalse = 0x08,
    markerTrue = 0x09,
    markerInt = 0x10,
    markerReal = 0x20,
    markerDate = 0x33,
    markerData = 0x40,
    markerASCII = 0x50,
    markerUTF16 = 0x60,
    markerUID = 0x80,
    markerArray = 0xA0,
    markerDict = 0xD0,
};

// Never returns, so readObject's switch can end a case with it without falling into the next one.
[[noreturn]] void corrupt(const std::string& why) {
    throw CocoaError(CocoaError::Code::propertyListReadCorrupt, "binary property list: " + why);
}

// Only powers of two are returned, because an integer object's marker can express no other size.
// 255 takes 1 byte, 256 takes 2 and 65536 takes 4.
[[nodiscard]] int bytesFor(std::uint64_t value) {
    if (value <= 0xFF) {
        return 1;
    }
    if (value <= 0xFFFF) {
        return 2;
    }
    if (value <= 0xFFFFFFFFu) {
        return 4;
    }
    return 8;
}

// Validates UTF-8 and tells whether it is plain ASCII; appends its UTF-16 units when asked.
bool utf8ToUtf16(std::string_view text, std::vector<char16_t>* out, bool& ascii) {
    // Meaningful only when the function returns true: a failure can leave it either way, and can
    // leave part of the text in the output.
    ascii = true;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        std::uint32_t c = *p;
        int extra = 0;
        if (c < 0x80) {
            ++p;
            if (out) {
                out->push_back(static_cast<char16_t>(c));
            }
            continue;
        }
        ascii = false;
        if ((c & 0xE0) == 0xC0) {
            c &= 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            c &= 0x07;
            extra = 3;
        } else {
            return false;
        }
        // The lead byte and all its continuation bytes must be left: a three-byte form (extra 2)
        // with only 2 bytes remaining fails, as 2 <= 2. This keeps the loop below inside the text.
        if (end - p <= extra) {
            return false;
        }
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (p[i] & 0x3F);
        }
        // Each length has a smallest value it may encode, so overlong forms fail: C0 80 decodes to
        // 0, below the 0x80 required of two bytes. Surrogates and values past 0x10FFFF fail too,
        // which means every accepted value has a UTF-16 form.
        static constexpr std::uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        p += extra + 1;
        if (out) {
            if (c >= 0x10000) {
                // U+1F600 leaves 0xF600 here: its upper ten bits 0x3D give D83D, its lower ten
                // bits 0x200 give DE00.
                c -= 0x10000;
                out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
                out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            } else {
                out->push_back(static_cast<char16_t>(c));
            }
        }
    }
    return true;
}

// ---- writer

class Writer {
public:
    explicit Writer(OutputStream& out) : m_out(out) {}

    // Works in two passes, because the width of a reference depends on the number of objects.
    // flatten first gives every object an index and collects the references; then the objects are
    // written in index order and their offsets noted for the table. The lists hold pointers into
    // the value tree, so the root must stay alive and unchanged until this returns. Nothing is
    // reset at the end, so a Writer serves for one run.
    void run(const Value& root) {
        const std::uint64_t top = flatten(root);
        const std::uint64_t count = m_objects.size();
        // The largest reference is count - 1, so 256 objects still need only one byte. The test
        // for 0 keeps the subtraction from wrapping.
        m_refSize = bytesFor(count == 0 ? 0 : count - 1);

        put(std::span<const std::uint8_t>(header, sizeof header));
        std::vector<std::uint64_t> offsets;
        offsets.reserve(count);
        for (const Object& object : m_objects) {
            // The logical position, which includes bytes still waiting in the scratch buffer.
            offsets.push_back(m_position);
            writeObject(object);
        }
        flushScratch();
        const std::uint64_t tableOffset = m_position;
        // Every object starts before the table, so a width that holds the table's offset holds
        // each entry. A table at 300 gives 2-byte entries.
        const int offsetSize = bytesFor(tableOffset);
        for (std::uint64_t offset : offsets) {
            putInt(offset, offsetSize);
        }
        // Bytes 0 to 5 stay zero, the two sizes take one byte each, and the last three fields are
        // 8-byte big-endian numbers. Reader::run picks them up at the same positions.
        std::uint8_t trailer[trailerSize] = {};
        trailer[6] = static_cast<std::uint8_t>(offsetSize);
        trailer[7] = static_cast<std::uint8_t>(m_refSize);
        storeBig(trailer + 8, count, 8);
        storeBig(trailer + 16, top, 8);
        storeBig(trailer + 24, tableOffset, 8);
        put(std::span<const std::uint8_t>(trailer, trailerSize));
        flushScratch();
    }

private:
    // One object of the file: a value, or a dictionary key (a string).
    struct Object {
        // Exactly one of value and key is set; writeObject tests key first.
        const Value* value = nullptr;
        const std::string* key = nullptr;
        std::size_t firstRef = 0; // into m_refs, for containers
    };

    // Stores the low `size` bytes, most significant first; higher bytes are dropped, so the caller
    // must choose a size that holds v. 0x0102 in two bytes becomes 01 02.
    static void storeBig(std::uint8_t* at, std::uint64_t v, int size) {
        for (int i = size - 1; i >= 0; --i) {
            at[i] = static_cast<std::uint8_t>(v);
            v >>= 8;
        }
    }

    // Keys and string values share one map, so a key "name" and a value "name" become a single
    // object. The map's views point into the tree's own strings. The size passed to try_emplace is
    // the index that the push_back below then fills.
    std::uint64_t addString(const std::string& s, const Value* value) {
        auto [it, inserted] = m_strings.try_emplace(std::string_view(s), m_objects.size());
        if (inserted) {
            m_objects.push_back(Object{value, value ? nullptr : &s, 0});
        }
        return it->second;
    }

    // Returns the index of the value's object, adding the object if needed. Equal booleans,
    // integers, reals and strings share one object; data, dates and containers get a new one each
    // time. A container takes its index before its children, which puts the root at 0.
    std::uint64_t flatten(const Value& value) {
        switch (value.type()) {
        case Type::boolean: {
            std::uint64_t& slot = *value.getIf<bool>() ? m_true : m_false;
            if (slot == none) {
                slot = m_objects.size();
                m_objects.push_back(Object{&value});
            }
            return slot;
        }
        case Type::integer: {
            auto [it, inserted] = m_integers.try_emplace(*value.getIf<std::int64_t>(), m_objects.size());
            if (inserted) {
                m_objects.push_back(Object{&value});
            }
            return it->second;
        }
        case Type::real: {
            // Keyed by bit pattern rather than by value, so 0.0 and -0.0 stay separate and a NaN
            // can match an identical NaN.
            auto [it, inserted] =
                m_reals.try_emplace(std::bit_cast<std::uint64_t>(*value.getIf<double>()), m_objects.size());
            if (inserted) {
                m_objects.push_back(Object{&value});
            }
            return it->second;
        }
        case Type::string:
            return addString(*value.getIf<std::string>(), &value);
        case Type::data:
        case Type::date: {
            m_objects.push_back(Object{&value});
            return m_objects.size() - 1;
        }
        case Type::array: {
            const Array& array = *value.getIf<Array>();
            const std::uint64_t index = m_objects.size();
            const std::size_t first = m_refs.size();
            m_objects.push_back(Object{&value, nullptr, first});
            // The whole block is claimed before recursing, so nested containers append behind it
            // and each container's references stay contiguous. An outer array of two takes slots 0
            // and 1, an array of three inside it slots 2 to 4.
            m_refs.resize(first + array.size());
            for (std::size_t i = 0; i < array.size(); ++i) {
                const std::uint64_t ref = flatten(array[i]);
                // Addressed by index after the call, because the recursion may have grown m_refs
                // and moved its storage.
                m_refs[first + i] = ref;
            }
            return index;
        }
        case Type::dictionary: {
            const Dictionary& dict = *value.getIf<Dictionary>();
            const std::uint64_t index = m_objects.size();
            const std::size_t first = m_refs.size();
            const std::size_t n = dict.size();
            m_objects.push_back(Object{&value, nullptr, first});
            // All key references come first, then all value references. Both loops walk the
            // unchanged dictionary in the same order, so the key in slot i belongs to the value in
            // slot n + i.
            m_refs.resize(first + 2 * n);
            std::size_t i = 0;
            for (const auto& entry : dict) {
                const std::uint64_t ref = addString(entry.first, nullptr);
                m_refs[first + i++] = ref;
            }
            i = 0;
            for (const auto& entry : dict) {
                const std::uint64_t ref = flatten(entry.second);
                m_refs[first + n + i++] = ref;
            }
            return index;
        }
        }
        return 0;
    }

    // The position advances by what is handed in, whether or not it has reached the stream. A span
    // of at least the scratch limit goes straight to the stream, after a flush that keeps the
    // bytes in order.
    void put(std::span<const std::uint8_t> bytes) {
        m_position += bytes.size();
        if (bytes.size() >= scratchLimit) {
            flushScratch();
            m_out.write(bytes);
            return;
        }
        m_scratch.insert(m_scratch.end(), bytes.begin(), bytes.end());
        if (m_scratch.size() >= scratchLimit) {
            flushScratch();
        }
    }

    void putByte(std::uint8_t b) {
        m_scratch.push_back(b);
        ++m_position;
        if (m_scratch.size() >= scratchLimit) {
            flushScratch();
        }
    }

    void putInt(std::uint64_t v, int size) {
        std::uint8_t bytes[8];
        storeBig(bytes, v, size);
        put(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(size)));
    }

    void flushScratch() {
        if (!m_scratch.empty()) {
            m_out.write(m_scratch);
            m_scratch.clear();
        }
    }

    void putIntObject(std::int64_t v) {
        // Negative numbers take the full 8 bytes because readInteger doesn't sign-extend the
        // shorter forms: -1 stored as the single byte FF would come back as 255.
        if (v < 0) {
            putByte(markerInt | 3);
            putInt(static_cast<std::uint64_t>(v), 8);
            return;
        }
        const int size = bytesFor(static_cast<std::uint64_t>(v));
        // The number of trailing zeros is the power of two: size 4 gives 2, hence the marker 0x12.
        putByte(static_cast<std::uint8_t>(markerInt | std::countr_zero(static_cast<unsigned>(size))));
        putInt(static_cast<std::uint64_t>(v), size);
    }

    void putHeader(std::uint8_t marker, std::uint64_t count) {
        // 14 still fits the nibble. 15 can't, since 0x0F is the sign that a count follows, so it
        // is written as marker | 0x0F, then 10 0F.
        if (count < 15) {
            putByte(static_cast<std::uint8_t>(marker | count));
        } else {
            putByte(static_cast<std::uint8_t>(marker | 0x0F));
            putIntObject(static_cast<std::int64_t>(count));
        }
    }

    void putString(const std::string& s) {
        bool ascii = true;
        // A first pass without output validates the text and picks the form, so plain ASCII is
        // written directly and no units are collected for it.
        if (!utf8ToUtf16(s, nullptr, ascii)) {
            throw CocoaError(CocoaError::Code::propertyListWriteInvalid, "string is not valid UTF-8");
        }
        if (ascii) {
            putHeader(markerASCII, s.size());
            put(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
            return;
        }
        m_units.clear();
        utf8ToUtf16(s, &m_units, ascii);
        // The count is in 16-bit units, not bytes: "é" becomes 61 00 E9.
        putHeader(markerUTF16, m_units.size());
        for (char16_t unit : m_units) {
            putByte(static_cast<std::uint8_t>(unit >> 8));
            putByte(static_cast<std::uint8_t>(unit));
        }
    }

    void putRefs(const Object& object, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            putInt(m_refs[object.firstRef + i], m_refSize);
        }
    }

    void writeObject(const Object& object) {
        if (object.key) {
            putString(*object.key);
            return;
        }
        const Value& value = *object.value;
        switch (value.type()) {
        case Type::boolean:
            putByte(*value.getIf<bool>() ? markerTrue : markerFalse);
            return;
        case Type::integer:
            putIntObject(*value.getIf<std::int64_t>());
            return;
        case Type::real:
            putByte(markerReal | 3);
            putInt(std::bit_cast<std::uint64_t>(*value.getIf<double>()), 8);
            return;
        case Type::date:
            putByte(markerDate);
            putInt(std::bit_cast<std::uint64_t>(value.getIf<Date>()->timeIntervalSinceReferenceDate), 8);
            return;
        case Type::string:
            putString(*value.getIf<std::string>());
            return;
        case Type::data: {
            const Data& data = *value.getIf<Data>();
            putHeader(markerData, data.size());
            put(data.bytes());
            return;
        }
        case Type::array: {
            const std::size_t n = value.getIf<Array>()->size();
            putHeader(markerArray, n);
            putRefs(object, n);
            return;
        }
        case Type::dictionary: {
            const std::size_t n = value.getIf<Dictionary>()->size();
            putHeader(markerDict, n);
            putRefs(object, 2 * n);
            return;
        }
        }
    }

    // Marks a boolean that has no object yet; no index can reach this value.
    static constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::size_t scratchLimit = 1 << 16;

    OutputStream& m_out;
    std::vector<Object> m_objects;
    std::vector<std::uint64_t> m_refs;
    std::unordered_map<std::string_view, std::uint64_t> m_strings;
    std::unordered_map<std::int64_t, std::uint64_t> m_integers;
    std::unordered_map<std::uint64_t, std::uint64_t> m_reals;
    std::uint64_t m_true = none;
    std::uint64_t m_false = none;
    int m_refSize = 1;
    std::uint64_t m_position = 0;
    std::vector<std::uint8_t> m_scratch;
    std::vector<char16_t> m_units;
};

// ---- reader

class Reader {
public:
    // With an owner, `bytes` must be the owner's own bytes, because data objects are sliced from
    // it by their offset in m_bytes.
    Reader(std::span<const std::uint8_t> bytes, const Data* owner) : m_bytes(bytes), m_owner(owner) {}

    // Starts from the trailer at the end, checks every field that later arithmetic relies on, then
    // reads the tree from the top object down. The checks build on one another, so their order
    // matters.
    Value run() {
        const std::uint64_t size = m_bytes.size();
        // At least 40 bytes, so the subtractions of the trailer size below can't wrap.
        if (size < sizeof header + trailerSize) {
            corrupt("too short");
        }
        if (std::memcmp(m_bytes.data(), header, sizeof header) != 0) {
            corrupt("no bplist00 header");
        }
        const std::uint8_t* trailer = m_bytes.data() + size - trailerSize;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_count = loadBig(trailer + 8, 8);
        const std::uint64_t top = loadBig(trailer + 16, 8);
        m_tableOffset = loadBig(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8) {
            corrupt("bad integer sizes in the trailer");
        }
        const std::uint64_t tableLimit = size - trailerSize;
        if (m_tableOffset < sizeof header || m_tableOffset > tableLimit) {
            corrupt("offset table outside the file");
        }
        // Dividing the room avoids the overflow that multiplying a huge count could cause. With a
        // table at 260 in a 300-byte file, 268 - 260 = 8 bytes hold at most 8 one-byte offsets.
        // This is what keeps objectOffset's table reads in bounds.
        if (m_count == 0 || m_count > (tableLimit - m_tableOffset) / m_offsetSize) {
            corrupt("object count does not fit the offset table");
        }
        if (top >= m_count) {
            corrupt("top object outside the object table");
        }
        // One node per byte of the file. A shared object is read again for each reference, so
        // without this limit 30 nested arrays that each name the next one twice would expand to
        // about 2^30 values.
        m_budget = size;
        // A 1,000-byte file gets the minimum of 1,048,576 bytes; a 100,000-byte file gets
        // 1,600,000.
        m_byteBudget = std::max<std::uint64_t>(minimumByteBudget, size * byteBudgetFactor);
        return readObject(top, 0);
    }

private:
    static std::uint64_t loadBig(const std::uint8_t* at, int size) {
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i) {
            v = (v << 8) | at[i];
        }
        return v;
    }

    // The offset returned always leaves at least one byte before the table, so readObject can
    // fetch the marker without another check.
    std::uint64_t objectOffset(std::uint64_t index) const {
        if (index >= m_count) {
            corrupt("object reference " + std::to_string(index) + " outside the object table");
        }
        const std::uint64_t offset = loadBig(m_bytes.data() + m_tableOffset + index * m_offsetSize, m_offsetSize);
        if (offset < sizeof header || offset >= m_tableOffset) {
            corrupt("object offset outside the object area");
        }
        return offset;
    }

    // Bytes available from `at` to the end of the object area.
    std::uint64_t available(std::uint64_t at) const { return at <= m_tableOffset ? m_tableOffset - at : 0; }

    // Compares the count with the room left instead of adding it to the position, so a huge count
    // can't wrap around.
    void need(std::uint64_t at, std::uint64_t count, const char* what) const {
        if (count > available(at)) {
            corrupt(std::string(what) + " runs past the object area");
        }
    }

    // Children are counted as they are read; a container only checks that they could fit.
    void checkBudget(std::uint64_t nodes) const {
        if (nodes > m_budget) {
            corrupt("more objects than the file can hold");
        }
    }

    void spend(std::uint64_t nodes) {
        if (nodes > m_budget) {
            corrupt("more objects than the file can hold");
        }
        m_budget -= nodes;
    }

    // A string or data object referenced many times is copied once per reference, so the
    // bytes copied out are budgeted too: without it, one long string referenced from every
    // slot of an array costs count × length.
    void spendBytes(std::uint64_t bytes) {
        // Short strings live inside their value (no allocation); the node budget covers them.
        if (bytes <= shortStringBytes) {
            return;
        }
        if (bytes > m_byteBudget) {
            corrupt("shared objects expand past what the file can hold");
        }
        m_byteBudget -= bytes;
    }

    // Reads the length that follows a marker with a low nibble; `at` moves past it.
    std::uint64_t readLength(std::uint8_t marker, std::uint64_t& at) const {
        // Below 15 the nibble is the length and `at` stays put. For 5F 10 14 the length is 0x14 =
        // 20 and `at` moves on by 2, to the first character.
        const std::uint64_t nibble = marker & 0x0F;
        if (nibble != 0x0F) {
            return nibble;
        }
        need(at, 1, "length");
        const std::uint8_t intMarker = m_bytes[at];
        if ((intMarker & 0xF0) != markerInt || (intMarker & 0x0F) > 3) {
            corrupt("bad length marker");
        }
        const int size = 1 << (intMarker & 0x0F);
        need(at + 1, static_cast<std::uint64_t>(size), "length");
        const std::uint64_t length = loadBig(m_bytes.data() + at + 1, size);
        if (size == 8 && length > static_cast<std::uint64_t>(INT64_MAX)) {
            corrupt("negative length");
        }
        at += 1 + static_cast<std::uint64_t>(size);
        return length;
    }

    // Has no bounds check of its own: the container cases first make sure that all their
    // references fit.
    std::uint64_t readRef(std::uint64_t at) const { return loadBig(m_bytes.data() + at, m_refSize); }

    // Builds the value for one object, calling itself for the children of containers. Every call
    // spends a node, shared objects included. A reference cycle is not looked for; it ends when
    // the depth limit or the node budget is reached.
    Value readObject(std::uint64_t index, int depth) {
        spend(1);
        std::uint64_t at = objectOffset(index);
        const std::uint8_t marker = m_bytes[at++];
        switch (marker & 0xF0) {
        case 0x00:
            if (marker == markerFalse) {
                return Value(false);
            }
            if (marker == markerTrue) {
                return Value(true);
            }
            corrupt("unsupported object marker");
        case markerInt:
            return Value(readInteger(marker, at));
        case markerReal: {
            // The nibble allows sizes up to 32768, but only 4-byte floats and 8-byte doubles are
            // accepted; floats are widened.
            const int size = 1 << (marker & 0x0F);
            if (size != 4 && size != 8) {
                corrupt("bad real size");
            }
            need(at, static_cast<std::uint64_t>(size), "real");
            const std::uint64_t bits = loadBig(m_bytes.data() + at, size);
            if (size == 4) {
                return Value(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits))));
            }
            return Value(std::bit_cast<double>(bits));
        }
        case 0x30: {
            if (marker != markerDate) {
                corrupt("bad date marker");
            }
            need(at, 8, "date");
            return Value(Date{std::bit_cast<double>(loadBig(m_bytes.data() + at, 8))});
        }
        case markerData: {
            const std::uint64_t length = readLength(marker, at);
            need(at, length, "data");
            const std::span<const std::uint8_t> bytes(m_bytes.data() + at, static_cast<std::size_t>(length));
            if (m_owner) {
                // A slice isn't charged to the byte budget, unlike the copy below.
                return Value(m_owner->slice(static_cast<std::size_t>(at), static_cast<std::size_t>(length)));
            }
            spendBytes(length);
            return Value(Data::copy(bytes));
        }
        case markerASCII: {
            const std::uint64_t length = readLength(marker, at);
            need(at, length, "string");
            spendBytes(length);
            const char* chars = reinterpret_cast<const char*>(m_bytes.data() + at);
            for (std::uint64_t i = 0; i < length; ++i) {
                if (static_cast<unsigned char>(chars[i]) >= 0x80) {
                    corrupt("non-ASCII byte in an ASCII string");
                }
            }
            return Value(std::string(chars, static_cast<std::size_t>(length)));
        }
        case markerUTF16: {
            const std::uint64_t units = readLength(marker, at);
            // Halving the room avoids doubling an unchecked count. It also bounds units by the
            // file size, so 3 * units below can't overflow.
            if (units > available(at) / 2) {
                corrupt("string runs past the object area");
            }
            // Up to three UTF-8 bytes per unit.
            spendBytes(3 * units);
            return Value(readUtf16(at, units));
        }
        case markerUID: {
            // Keyed archives refer to their objects by UID; read as the XML form spells one.
            const std::uint64_t size = (marker & 0x0F) + 1u;
            if (size > 8) {
                corrupt("uid too large");
            }
            need(at, size, "uid");
            Dictionary reference;
            reference.set("CF$UID",
                          Value(static_cast<std::int64_t>(loadBig(m_bytes.data() + at, static_cast<int>(size)))));
            return Value(std::move(reference));
        }
        case markerArray: {
            // Only containers are refused at the limit; a scalar at that depth is still read.
            if (depth >= maxNestingDepth) {
                corrupt("nesting too deep or cyclic");
            }
            const std::uint64_t n = readLength(marker, at);
            // Bounds n by the bytes present, before the reserve below allocates for it.
            if (n > available(at) / m_refSize) {
                corrupt("array runs past the object area");
            }
            checkBudget(n);
            Array array;
            array.reserve(static_cast<std::size_t>(n));
            for (std::uint64_t i = 0; i < n; ++i) {
                array.push_back(readObject(readRef(at + i * m_refSize), depth + 1));
            }
            return Value(std::move(array));
        }
        case markerDict: {
            if (depth >= maxNestingDepth) {
                corrupt("nesting too deep or cyclic");
            }
            const std::uint64_t n = readLength(marker, at);
            // Each entry needs two references, hence the second division.
            if (n > available(at) / m_refSize / 2) {
                corrupt("dictionary runs past the object area");
            }
            checkBudget(2 * n);
            Dictionary dict;
            dict.reserve(static_cast<std::size_t>(n));
            for (std::uint64_t i = 0; i < n; ++i) {
                Value key = readObject(readRef(at + i * m_refSize), depth + 1);
                std::string* keyString = key.getIf<std::string>();
                if (!keyString) {
                    corrupt("dictionary key is not a string");
                }
                // Values start after all n keys: with n = 3 and one-byte references, key 1 is at
                // `at` + 1 and its value at `at` + 4. keyString points into key, which therefore
                // has to live until the set below.
                Value value = readObject(readRef(at + (n + i) * m_refSize), depth + 1);
                dict.set(std::move(*keyString), std::move(value));
            }
            return Value(std::move(dict));
        }
        default:
            corrupt("unsupported object marker");
        }
    }

    // Sizes 1, 2 and 4 are read as unsigned, 8 and 16 as two's complement, which matches what
    // putIntObject writes.
    std::int64_t readInteger(std::uint8_t marker, std::uint64_t at) const {
        const int size = 1 << (marker & 0x0F);
        if (size > 16) {
            corrupt("bad integer size");
        }
        need(at, static_cast<std::uint64_t>(size), "integer");
        if (size == 16) {
            // Only values that fit a signed 64-bit integer are kept.
            const std::uint64_t high = loadBig(m_bytes.data() + at, 8);
            const std::uint64_t low = loadBig(m_bytes.data() + at + 8, 8);
            // The upper half must merely repeat the sign of the lower one: all zeros above a clear
            // top bit, or all ones above a set one. So sixteen FF bytes are -1, while a high half
            // of 0 with a low half of 2^63 is refused.
            const bool fits = (high == 0 && low <= static_cast<std::uint64_t>(INT64_MAX)) ||
                              (high == ~std::uint64_t{0} && low > static_cast<std::uint64_t>(INT64_MAX));
            if (!fits) {
                corrupt("integer out of the 64-bit range");
            }
            return static_cast<std::int64_t>(low);
        }
        return static_cast<std::int64_t>(loadBig(m_bytes.data() + at, size));
    }

    // The caller has checked that 2 * units bytes are there. The reserve is exact for ASCII text;
    // other text may make the string grow.
    std::string readUtf16(std::uint64_t at, std::uint64_t units) const {
        std::string out;
        out.reserve(static_cast<std::size_t>(units));
        const std::uint8_t* p = m_bytes.data() + at;
        for (std::uint64_t i = 0; i < units; ++i) {
            std::uint32_t c = (std::uint32_t{p[2 * i]} << 8) | p[2 * i + 1];
            if (c >= 0xD800 && c <= 0xDBFF) {
                // A high half in the last unit has no partner, and reading one would pass the end
                // of the string.
                if (i + 1 >= units) {
                    corrupt("unpaired surrogate in a string");
                }
                const std::uint32_t low = (std::uint32_t{p[2 * i + 2]} << 8) | p[2 * i + 3];
                if (low < 0xDC00 || low > 0xDFFF) {
                    corrupt("unpaired surrogate in a string");
                }
                // Reverses the split in utf8ToUtf16: D83D DE00 gives 0x10000 + (0x3D << 10) +
                // 0x200 = 0x1F600. The extra increment skips the low half just used.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else if (c >= 0xDC00 && c <= 0xDFFF) {
                corrupt("unpaired surrogate in a string");
            }
            appendUTF8(out, static_cast<char32_t>(c));
        }
        return out;
    }

    std::span<const std::uint8_t> m_bytes;
    // Null when reading from a bare span; data objects are then copied.
    const Data* m_owner;
    int m_offsetSize = 0;
    int m_refSize = 0;
    std::uint64_t m_count = 0;
    std::uint64_t m_tableOffset = 0;
    // Both budgets cover the whole read and only go down; leaving a container gives nothing back.
    std::uint64_t m_budget = 0;
    std::uint64_t m_byteBudget = 0;
    // Keys shared by every dictionary of a document are copied per dictionary (a reference
    // of two bytes to a key of thirty, say); legitimate files stay far below this.
    static constexpr std::uint64_t byteBudgetFactor = 16;
    static constexpr std::uint64_t shortStringBytes = 15;
    static constexpr std::uint64_t minimumByteBudget = std::uint64_t{1} << 20;
};

} // namespace

// Runs the same decoder without output, so this check and the writer accept exactly the same
// strings.
bool detail::isValidUtf8(std::string_view text) {
    bool ascii = true;
    return utf8ToUtf16(text, nullptr, ascii);
}

void writeBinary(const Value& value, OutputStream& out) { Writer(out).run(value); }

std::vector<std::uint8_t> binaryData(const Value& value) {
    ByteOutputStream out;
    writeBinary(value, out);
    return std::move(out.bytes());
}

// Passes the Data as owner as well, so data objects become slices of it.
Value readBinary(const Data& bytes) { return Reader(bytes.bytes(), &bytes).run(); }

// Without an owner, data objects are copied out of the span and charged to the byte budget.
Value readBinary(std::span<const std::uint8_t> bytes) { return Reader(bytes, nullptr).run(); }

// Looks at the first 8 bytes only, so a true result doesn't mean that readBinary will accept the
// rest.
bool isBinary(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof header && std::memcmp(bytes.data(), header, sizeof header) == 0;
}

} // namespace fnd::plist
