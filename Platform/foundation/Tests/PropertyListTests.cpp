/*
 * Checks the property-list values and their binary and XML readers and writers. Most tests build a
 * Value, serialize it and compare what is read back; others patch bytes or assemble whole files by
 * hand to reach input the writer would not produce. Malformed input must surface as a CocoaError
 * with the read-corrupt code, which expectCorrupt verifies for the binary form. Some tests
 * exchange files with outside programs through the temporary folder and are skipped where the
 * program is missing. The hand-built binary files share one layout: an eight-byte header, the
 * objects, a table of their offsets and a 32-byte trailer.
 */
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/PropertyList.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

using namespace fnd;
using namespace fnd::plist;

namespace {

// The buffer dies on return, so the result must own its bytes. Reading from a span copies data
// out, whereas reading from a Data object would alias it.
Value roundTrip(const Value& v) {
    const std::vector<std::uint8_t> bytes = binaryData(v);
    return readBinary(std::span<const std::uint8_t>(bytes));
}

std::vector<std::uint8_t> bytesOf(const Value& v) { return binaryData(v); }

// Depth counts the outermost array too: 1 gives an empty array and 3 gives [[[]]]. The loop
// therefore starts at 1.
Value nestedArrays(int depth) {
    Value v = Array{};
    for (int i = 1; i < depth; ++i) {
        v = Array{std::move(v)};
    }
    return v;
}

void expectCorrupt(std::span<const std::uint8_t> bytes, const char* what) {
    try {
        (void)readBinary(bytes);
        // A non-fatal failure lets the calling loop go on to its next case. An exception of
        // another type is not caught here and fails the test.
        ADD_FAILURE() << what << ": read succeeded";
    } catch (const CocoaError& e) {
        EXPECT_EQ(e.code(), CocoaError::Code::propertyListReadCorrupt) << what;
    }
}

// Trailer fields, for building hostile files from a valid one.
void storeBig(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v, int size) {
    // Fills from the last byte backwards, so the result is big-endian: 0x0102 stored in four bytes
    // becomes 00 00 01 02. Bits that do not fit are dropped, and the caller must make sure that at
    // + size lies within the vector.
    for (int i = size - 1; i >= 0; --i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
        v >>= 8;
    }
}

} // namespace

TEST(PropertyListValues, RoundTripKeepsEveryKindAndBoundary) {
    const std::vector<std::uint8_t> small{1, 2, 3};
    // Fifteen is the first count that does not fit in a marker's low four bits, because the value
    // 0xF there announces a separate length. The integers below sit likewise on both sides of the
    // one-, two- and four-byte widths.
    std::vector<std::uint8_t> fifteen(15, 0xAB);
    std::vector<std::uint8_t> large(100000);
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<std::uint8_t>(i * 7);
    }
    const std::vector<Value> cases = {
        Value(true),
        Value(false),
        Value(0),
        Value(255),
        Value(256),
        Value(65535),
        Value(65536),
        Value(std::int64_t{0xFFFFFFFF}),
        Value(std::int64_t{0x100000000}),
        Value(std::numeric_limits<std::int64_t>::max()),
        Value(-1),
        Value(std::numeric_limits<std::int64_t>::min()),
        Value(0.5),
        Value(-1e300),
        Value(std::numeric_limits<double>::infinity()),
        Value(""),
        Value("Compression"),
        Value("a string longer than fifteen characters"),
        Value("Grüße, 画像 and 🎨"),
        Value(Data()),
        Value(Data(small)),
        Value(Data(fifteen)),
        Value(Data(large)),
        Value(Date{-1.5}),
        Value(Date{789456123.25}),
        Value(Array{}),
        Value(Array{1, "two", 3.0, Array{true}, Dictionary{{"k", "v"}}}),
        Value(Dictionary{}),
    };
    for (const Value& v : cases) {
        EXPECT_EQ(roundTrip(v), v) << "type " << static_cast<int>(v.type());
    }
}

TEST(PropertyListValues, NaNSurvives) {
    // NaN is unequal to itself, so it cannot stand in the table of the round-trip test, which
    // compares with ==.
    const Value back = roundTrip(Value(std::nan("")));
    ASSERT_TRUE(back.is<double>());
    EXPECT_TRUE(std::isnan(*back.getIf<double>()));
}

TEST(PropertyListValues, LongContainersAndSharedStrings) {
    Array array;
    Dictionary dict;
    // Three hundred different keys make more than 256 objects, so references no longer fit in one
    // byte. Both containers also need a separate length.
    for (int i = 0; i < 300; ++i) {
        array.push_back(Dictionary{{"Compression", "Zip"}, {"Index", i}});
        dict.set("key " + std::to_string(i), i * 0.25);
    }
    const Value v(Dictionary{{"array", array}, {"dict", dict}});
    EXPECT_EQ(roundTrip(v), v);
    // The repeated key and value strings are written once each.
    const std::vector<std::uint8_t> bytes = bytesOf(v);
    const std::string text(bytes.begin(), bytes.end());
    std::size_t count = 0;
    // The search restarts one character after each hit. ASCII text is stored one byte per
    // character, so the raw file can be scanned for the word.
    for (std::size_t at = text.find("Compression"); at != std::string::npos; at = text.find("Compression", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1u);
}

TEST(PropertyListDictionary, KeepsInsertionOrderAndReplacesInPlace) {
    Dictionary d;
    for (int i = 0; i < 40; ++i) {
        // Keys go in from k39 down to k0, so key kN lands at index 39 - N and carries that index
        // as its value: k20 sits at 19.
        d.set("k" + std::to_string(39 - i), i);
    }
    d.set("k20", "replaced");
    ASSERT_EQ(d.size(), 40u);
    EXPECT_EQ(d.entries()[19].first, "k20");
    EXPECT_EQ(*d.find("k20"), Value("replaced"));
    // Erasing the first entry moves the others down by one. The lookup of k0, which was last,
    // shows that finding by key still works after the shift.
    EXPECT_TRUE(d.erase("k39"));
    EXPECT_FALSE(d.contains("k39"));
    EXPECT_EQ(d.entries()[0].first, "k38");
    EXPECT_EQ(*d.find("k0"), Value(39));

    const Value back = roundTrip(Value(d));
    const Dictionary& r = *back.getIf<Dictionary>();
    ASSERT_EQ(r.size(), d.size());
    // Value equality ignores the order of keys, so the order has to be compared entry by entry.
    for (std::size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(r.entries()[i].first, d.entries()[i].first);
    }
}

TEST(PropertyListDictionary, EqualityIgnoresOrder) {
    EXPECT_EQ(Value(Dictionary{{"a", 1}, {"b", 2}}), Value(Dictionary{{"b", 2}, {"a", 1}}));
    EXPECT_NE(Value(Dictionary{{"a", 1}, {"b", 2}}), Value(Dictionary{{"a", 1}, {"b", 3}}));
}

TEST(PropertyListData, ReadDataAliasesTheInputBuffer) {
    std::vector<std::uint8_t> payload(1 << 16);
    payload[100] = 42;
    const Data file(binaryData(Value(Dictionary{{"Data", Data(std::move(payload))}})));
    // The overload taking Data is what allows sharing; the span overload has no owner to keep the
    // bytes alive.
    const Value v = readBinary(file);
    const Data& read = *v.getIf<Dictionary>()->find("Data")->getIf<Data>();
    ASSERT_EQ(read.size(), 1u << 16);
    // The payload's first and last addresses fall inside the file's buffer, which a copy could not
    // do.
    EXPECT_GE(read.data(), file.data());
    EXPECT_LE(read.data() + read.size(), file.data() + file.size());
    EXPECT_EQ(read.bytes()[100], 42);
}

TEST(PropertyListData, CopiesShareBytes) {
    const Data a(std::vector<std::uint8_t>{1, 2, 3, 4});
    const Data b = a;
    EXPECT_EQ(a.data(), b.data());
    // The arguments are offset and length: slice(2, 2) ends at 4, the size of the data, and is
    // allowed, while slice(3, 2) would end at 5 and throws.
    const Data tail = a.slice(2, 2);
    EXPECT_EQ(tail.data(), a.data() + 2);
    EXPECT_EQ(tail.toVector(), (std::vector<std::uint8_t>{3, 4}));
    EXPECT_THROW((void)a.slice(3, 2), std::out_of_range);
}

// The byte 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is a plain parenthesis and not a
// continuation byte.
TEST(PropertyListWriter, InvalidUtf8IsRefused) {
    try {
        (void)binaryData(Value(std::string("\xC3\x28")));
        FAIL() << "written";
    } catch (const CocoaError& e) {
        EXPECT_EQ(e.code(), CocoaError::Code::propertyListWriteInvalid);
    }
}

TEST(PropertyListWriter, StreamsToAFile) {
    char name[] = "/tmp/plistXXXXXX";
    // The call overwrites the six X characters with the chosen name, so the name must be a
    // writable array.
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    std::vector<std::uint8_t> big(3 << 20, 7);
    const Value v(Dictionary{{"Big", Data(std::move(big))}, {"Small", 1}});
    {
        // The stream lives in its own scope, so it is flushed and destroyed before the descriptor
        // it writes to is closed. The file is read only after that.
        FileOutputStream out(fd, name);
        writeBinary(v, out);
        out.flush();
    }
    ::close(fd);
    EXPECT_EQ(readBinary(readFileData(name)), v);
    std::remove(name);
}

TEST(PropertyListFiles, MissingFileIsANoSuchFileError) {
    try {
        (void)readFileData("/nonexistent/folder/file.plist");
        FAIL();
    } catch (const CocoaError& e) {
        EXPECT_EQ(e.code(), CocoaError::Code::fileReadNoSuchFile);
    }
}

TEST(PropertyListReader, NestingUpToTheLimitIsRead) {
    const Value deep = nestedArrays(maxNestingDepth);
    EXPECT_EQ(roundTrip(deep), deep);
    // Only the reader enforces the limit. The writer must accept one level more, or there would be
    // no input for this check.
    const std::vector<std::uint8_t> tooDeep = bytesOf(nestedArrays(maxNestingDepth + 1));
    expectCorrupt(tooDeep, "too deep");
}

TEST(PropertyListReader, HostileFilesAreCorruptErrors) {
    const std::vector<std::uint8_t> valid = bytesOf(Value(Dictionary{{"a", Array{1, 2, "x"}}, {"b", Data()}}));
    // Within the trailer, byte 6 is the width of a table offset and byte 7 the width of a
    // reference. Three eight-byte big-endian numbers follow: the object count at 8, the top object
    // at 16 and the offset of the table at 24. The cases below patch these fields.
    const std::size_t t = valid.size() - 32; // trailer start
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> mutate;
    };
    // Each change breaks one thing only. The table offset of 2^64 - 4 is there because adding the
    // table's length to it wraps around to a small number, which a check on the plain sum would
    // let through.
    const std::vector<Case> cases = {
        {"empty", [](auto& b) { b.clear(); }},
        {"truncated trailer", [](auto& b) { b.erase(b.end() - 5, b.end()); }},
        {"bad magic", [](auto& b) { b[0] = 'x'; }},
        {"version 01", [](auto& b) { b[7] = '1'; }},
        {"offset size 0", [t](auto& b) { b[t + 6] = 0; }},
        {"offset size 9", [t](auto& b) { b[t + 6] = 9; }},
        {"reference size 0", [t](auto& b) { b[t + 7] = 0; }},
        {"no objects", [t](auto& b) { storeBig(b, t + 8, 0, 8); }},
        {"huge object count", [t](auto& b) { storeBig(b, t + 8, std::uint64_t{1} << 62, 8); }},
        {"top object outside", [t](auto& b) { storeBig(b, t + 16, 1000, 8); }},
        {"table offset past end", [t](auto& b) { storeBig(b, t + 24, ~std::uint64_t{0} - 3, 8); }},
        {"table offset in header", [t](auto& b) { storeBig(b, t + 24, 2, 8); }},
        {"object offset past table",
         [t](auto& b) {
             // The last trailer byte is the low byte of the table offset, and it suffices because
             // this small file is far shorter than 256 bytes. Setting the first one-byte entry to
             // 0xFF then sends object 0 to offset 255, past the table.
             const std::size_t table = static_cast<std::size_t>(b[t + 31]);
             b[table] = 0xFF;
         }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so the changes do not add up.
        std::vector<std::uint8_t> bytes = valid;
        c.mutate(bytes);
        expectCorrupt(bytes, c.name);
    }
}

TEST(PropertyListReader, HandBuiltHostileObjectsAreCorruptErrors) {
    // One-object files: header, the object bytes at offset 8, a one-byte offset table.
    auto file = [](std::vector<std::uint8_t> object, std::uint64_t count = 1, std::uint8_t refSize = 1) {
        std::vector<std::uint8_t> b{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        b.insert(b.end(), object.begin(), object.end());
        const std::uint64_t table = b.size();
        for (std::uint64_t i = 0; i < count; ++i) {
            // The object follows the eight-byte header, so its offset is 8.
            b.push_back(8);
        }
        std::vector<std::uint8_t> trailer(32, 0);
        trailer[6] = 1;
        trailer[7] = refSize;
        // The top object field at 16 keeps its zeros and thus names object 0.
        storeBig(trailer, 8, count, 8);
        storeBig(trailer, 24, table, 8);
        b.insert(b.end(), trailer.begin(), trailer.end());
        return b;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // A marker's high four bits give the kind and its low four the count. So 0xA1 0x00 is an array
    // of one element, object 0, which is the array itself. After 0x4F or 0xAF the count comes as
    // an integer object, where 0x13 means eight bytes. The string 0x5E claims 14 characters but
    // has two; table and trailer add 33 bytes, so it would fit in the file. The reader must
    // therefore stop objects at the table, not at the end of the file.
    const std::vector<Case> cases = {
        {"array contains itself", file({0xA1, 0x00})},
        {"dictionary is its own key", file({0xD1, 0x00, 0x00})},
        {"array of a huge declared count", file({0xAF, 0x13, 0x10, 0, 0, 0, 0, 0, 0, 0})},
        {"data longer than the file", file({0x4F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"negative length", file({0x4F, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"string past the end", file({0x5E, 'a', 'b'})},
        {"length marker not an integer", file({0x4F, 0x22, 0, 0, 0, 0})},
        {"non-ASCII in an ASCII string", file({0x51, 0xE9})},
        {"unpaired surrogate", file({0x61, 0xD8, 0x00})},
        {"reversed surrogates", file({0x62, 0xDC, 0x00, 0xD8, 0x00})},
        {"integer cut short", file({0x13, 0x01, 0x02})},
        {"128-bit integer out of range", file({0x14, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"real of two bytes", file({0x21, 0, 0})},
        {"unknown marker", file({0x70})},
        {"uid of nine bytes", file({0x88, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
        {"uid cut short", file({0x81, 0x01})},
        {"null marker", file({0x00})},
        {"reference outside the table", file({0xA1, 0x05})},
    };
    for (const Case& c : cases) {
        expectCorrupt(c.bytes, c.name);
    }
    // Keyed archives' object references read as their XML spelling.
    EXPECT_EQ(readBinary(file({0x81, 0x01, 0x02})), Value(Dictionary{{"CF$UID", std::int64_t{258}}}));
}

TEST(PropertyListReader, SharedReferencesCannotExplode) {
    // Object i is an array holding object i+1 twice: 2^60 nodes if expanded naively.
    constexpr int levels = 60;
    std::vector<std::uint8_t> b{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    for (int i = 0; i < levels; ++i) {
        // Each array takes three bytes, so the offsets run 8, 11, 14 and so on, and the final
        // object lands at 8 + 60 * 3 = 188. They all fit in the one-byte table entries.
        offsets.push_back(b.size());
        b.insert(b.end(), {0xA2, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 1)});
    }
    offsets.push_back(b.size());
    // The innermost object is the boolean true. It has number 60, which the last array refers to
    // twice.
    b.push_back(0x09);
    const std::uint64_t table = b.size();
    for (std::uint64_t o : offsets) {
        b.push_back(static_cast<std::uint8_t>(o));
    }
    std::vector<std::uint8_t> trailer(32, 0);
    trailer[6] = 1;
    trailer[7] = 1;
    storeBig(trailer, 8, offsets.size(), 8);
    storeBig(trailer, 24, table, 8);
    b.insert(b.end(), trailer.begin(), trailer.end());
    expectCorrupt(b, "exponential sharing");
}

// An array of `count` references to one object: a string of `length` characters or, when
// `data` is set, data of that many bytes.
std::vector<std::uint8_t> sharedObjectList(std::size_t length, std::size_t count, bool data) {
    std::vector<std::uint8_t> b{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    // The marker 0xAF says that the count follows as an integer, and 0x13 makes that integer eight
    // bytes long. The space for it is added first and then filled, since storeBig only overwrites.
    b.insert(b.end(), {0xAF, 0x13});
    b.resize(b.size() + 8);
    storeBig(b, b.size() - 8, count, 8);
    for (std::size_t i = 0; i < count; ++i) {
        // References are four bytes wide here, and each one names object 1.
        b.insert(b.end(), {0, 0, 0, 1});
    }
    // The second object begins after the header, ten bytes of array head and the references: with
    // 20 references at 8 + 10 + 80 = 98.
    const std::uint64_t second = b.size();
    b.insert(b.end(), {static_cast<std::uint8_t>(data ? 0x4F : 0x5F), 0x13});
    b.resize(b.size() + 8);
    storeBig(b, b.size() - 8, length, 8);
    b.insert(b.end(), length, 'x');
    const std::uint64_t table = b.size();
    // The table has two eight-byte entries, the array at 8 and the shared object behind it. The
    // widths 8 and 4 in the trailer must match what was written above.
    b.resize(b.size() + 16);
    storeBig(b, table, 8, 8);
    storeBig(b, table + 8, second, 8);
    std::vector<std::uint8_t> trailer(32, 0);
    trailer[6] = 8;
    trailer[7] = 4;
    storeBig(trailer, 8, 2, 8);
    storeBig(trailer, 24, table, 8);
    b.insert(b.end(), trailer.begin(), trailer.end());
    return b;
}

TEST(PropertyListReader, SharedLongObjectsCannotMultiplyTheInput) {
    // Every reference copies the object: 200 kB of references to a 10 kB string would be 500 MB.
    const struct {
        const char* name;
        std::size_t length, count;
        bool data, refused;
    } cases[] = {
        {"long string, many references", 10000, 50000, false, true},
        {"long data copied out, many references", 10000, 50000, true, true},
        {"long string, a few references", 10000, 20, false, false},
        {"short key shared by many dictionaries' slots", 20, 50000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = sharedObjectList(c.length, c.count, c.data);
        if (c.refused) {
            expectCorrupt(bytes, c.name);
            continue;
        }
        const Value value = readBinary(std::span<const std::uint8_t>(bytes));
        // A fatal check, because getIf is dereferenced on the next line.
        ASSERT_TRUE(value.is<Array>());
        EXPECT_EQ(value.getIf<Array>()->size(), c.count);
    }
    // Data read from a shared buffer aliases it, so references cost nothing there.
    const auto aliased = sharedObjectList(10000, 50000, true);
    // These are the same bytes that the second row above must see refused when they are read
    // through a span.
    const Value value = readBinary(Data(std::vector<std::uint8_t>(aliased)));
    EXPECT_EQ(value.getIf<Array>()->size(), 50000u);
}

TEST(PropertyListReader, SharedScalarsAreAccepted) {
    // Two references to one string object, as other writers produce.
    std::vector<std::uint8_t> b{'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xA2, 0x01, 0x01, 0x51, 'x'};
    const std::uint64_t table = b.size();
    // The array at 8 takes three bytes, the marker and two references, so the string starts at 11.
    b.insert(b.end(), {8, 11});
    std::vector<std::uint8_t> trailer(32, 0);
    trailer[6] = 1;
    trailer[7] = 1;
    storeBig(trailer, 8, 2, 8);
    storeBig(trailer, 24, table, 8);
    b.insert(b.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(readBinary(std::span<const std::uint8_t>(b)), Value(Array{"x", "x"}));
}

// An independent reader and writer: Python's plistlib.
class PythonPlistlib : public ::testing::Test {
protected:
    // Skipping in SetUp also keeps the test body from running. The interpreter is looked for
    // first, then asked whether it can import the module.
    void SetUp() override {
        if (::access("/usr/bin/python3", X_OK) != 0 ||
            std::system("/usr/bin/python3 -c 'import plistlib' 2>/dev/null") != 0) {
            GTEST_SKIP() << "python3 with plistlib not available";
        }
    }
};

TEST_F(PythonPlistlib, ReadsWhatWeWriteAndWeReadWhatItWrites) {
    const std::string dir = ::testing::TempDir();
    const std::string ours = dir + "/ours.plist";
    const std::string theirs = dir + "/theirs.plist";
    std::vector<std::uint8_t> blob(70000);
    for (std::size_t i = 0; i < blob.size(); ++i) {
        // The script rebuilds the blob from the same formula, so the two must change together. A
        // period of 251 does not divide a power of two, so a block displaced by 256 bytes would
        // show.
        blob[i] = static_cast<std::uint8_t>(i % 251);
    }
    const Value v(Dictionary{
        {"Type", "Image Document"},
        {"Ünïcödé 🎨", "値"},
        {"Numbers", Array{0, -1, 300, 70000, std::int64_t{1} << 40, std::numeric_limits<std::int64_t>::min(), 0.25}},
        {"Flags", Array{true, false}},
        {"Creation Date", Date{700000000.5}},
        {"Data", Data(blob)},
        {"Nested", Dictionary{{"Empty", Array{}}, {"EmptyDict", Dictionary{}}}},
    });
    {
        const auto bytes = binaryData(v);
        // The stream is a temporary that closes the file at the end of the statement, so the bytes
        // are on disk before Python opens it. The script below is written in the same way.
        std::ofstream(ours, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Python checks our file against the same values, then writes its own form of them.
    const std::string script = R"PY(
import plistlib, sys, datetime
with open(sys.argv[1], 'rb') as f:
    v = plistlib.load(f)
blob = bytes(i % 251 for i in range(70000))
assert v['Type'] == 'Image Document', v['Type']
assert v['Ünïcödé 🎨'] == '値'
assert v['Numbers'] == [0, -1, 300, 70000, 1 << 40, -(1 << 63), 0.25], v['Numbers']
assert v['Flags'] == [True, False]
d = v['Creation Date']
ref = datetime.datetime(2001, 1, 1) + datetime.timedelta(seconds=700000000.5)
assert abs((d - ref).total_seconds()) < 1e-3, d
assert v['Data'] == blob
assert v['Nested'] == {'Empty': [], 'EmptyDict': {}}
assert list(v.keys()) == ['Type', 'Ünïcödé 🎨', 'Numbers', 'Flags', 'Creation Date', 'Data', 'Nested']
with open(sys.argv[2], 'wb') as f:
    plistlib.dump(v, f, fmt=plistlib.FMT_BINARY, sort_keys=False)
)PY";
    const std::string scriptPath = dir + "/check.py";
    std::ofstream(scriptPath) << script;
    const std::string command = "/usr/bin/python3 " + scriptPath + " " + ours + " " + theirs;
    // A failed assertion in the script gives a non-zero exit status. The check is fatal because
    // the script writes its own file only after all its assertions hold.
    ASSERT_EQ(std::system(command.c_str()), 0) << "plistlib disagreed with our file";
    const Value back = readBinary(readFileData(theirs));
    // plistlib keeps dates at microsecond precision.
    Dictionary expected = *v.getIf<Dictionary>();
    const Dictionary& got = *back.getIf<Dictionary>();
    ASSERT_TRUE(got.find("Creation Date") && got.find("Creation Date")->is<Date>());
    EXPECT_NEAR(got.find("Creation Date")->getIf<Date>()->timeIntervalSinceReferenceDate, 700000000.5, 1e-3);
    // The date was compared with a tolerance above. Copying the one that was read into the
    // expected values lets the rest be compared exactly.
    expected.set("Creation Date", *got.find("Creation Date"));
    EXPECT_EQ(back, Value(expected));
}

TEST(XmlPropertyList, RoundTripsAndDetectsTheForm) {
    std::vector<std::uint8_t> blob(1000);
    for (std::size_t i = 0; i < blob.size(); ++i) {
        blob[i] = static_cast<std::uint8_t>(i * 31);
    }
    // Dates count seconds from the start of 2001. Minus 10^9 falls in 1969, before the Unix epoch,
    // and 3.9e13 is over a million years away, so the year needs more than four digits or a minus
    // sign. These dates are whole seconds, unlike those in the binary tests.
    const Value v(Dictionary{
        {"Text", "a < b & c > d"},
        {"Unicode", "Grüße 🎨"},
        {"Numbers", Array{0, -5, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                          0.1, -2.5e-300, std::numeric_limits<double>::infinity()}},
        {"Flags", Array{true, false}},
        {"When", Date{700000000}},
        {"Before 1970", Date{-1000000000}},
        {"Far future", Date{3.9e13}},
        {"Far past", Date{-3.9e13}},
        {"Blob", Data(blob)},
        {"Short", Data(std::vector<std::uint8_t>{1, 2})},
        {"Empty", Dictionary{{"a", Array{}}, {"d", Dictionary{}}, {"s", ""}, {"z", Data()}}},
    });
    const std::vector<std::uint8_t> xml = xmlData(v);
    // The variable starts with the wrong answer, so the check below shows that read() sets it. The
    // second read starts from xml for the same effect.
    Format format = Format::binary;
    EXPECT_EQ(read(std::span<const std::uint8_t>(xml), &format), v);
    EXPECT_EQ(format, Format::xml);
    const std::vector<std::uint8_t> binary = serialize(v, Format::binary);
    EXPECT_EQ(read(std::span<const std::uint8_t>(binary), &format), v);
    EXPECT_EQ(format, Format::binary);
}

TEST(XmlPropertyList, ReadsForeignSpellings) {
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist SYSTEM "x.dtd">
<plist version="1.0">
<dict>
  <!-- a comment -->
  <key>hex</key><integer>0x1F</integer>
  <key>plus</key><integer>+7</integer>
  <key>nan</key><real>NaN</real>
  <key>ninf</key><real>-infinity</real>
  <key>wrapped</key><data>
    AAEC
    Aw==
  </data>
  <key>cdata</key><string><![CDATA[<raw>]]></string>
  <key>entity</key><string>&lt;&amp;&gt;</string>
  <key>date</key><date>2001-01-01T00:01:00Z</date>
</dict>
</plist>)";
    const Value v = readXML(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    const Dictionary& d = *v.getIf<Dictionary>();
    EXPECT_EQ(*d.find("hex"), Value(31));
    EXPECT_EQ(*d.find("plus"), Value(7));
    EXPECT_TRUE(std::isnan(*d.find("nan")->getIf<double>()));
    EXPECT_EQ(*d.find("ninf"), Value(-std::numeric_limits<double>::infinity()));
    // The base64 groups decode to 0, 1, 2 and to 3. The line break and the indentation between
    // them must be ignored.
    EXPECT_EQ(*d.find("wrapped"), Value(Data(std::vector<std::uint8_t>{0, 1, 2, 3})));
    // Text inside a CDATA section is taken literally, so the angle brackets do not open an
    // element.
    EXPECT_EQ(*d.find("cdata"), Value("<raw>"));
    EXPECT_EQ(*d.find("entity"), Value("<&>"));
    // The text lies one minute after the reference date, the start of 2001 in UTC, hence 60.
    EXPECT_EQ(*d.find("date"), Value(Date{60}));
}

TEST(XmlPropertyList, BadDocumentsAreCorruptErrors) {
    std::string deep = "<plist>";
    // Counting up to and including the limit opens maxNestingDepth + 1 arrays, one more than is
    // allowed.
    for (int i = 0; i <= maxNestingDepth; ++i) {
        deep += "<array>";
    }
    for (int i = 0; i <= maxNestingDepth; ++i) {
        deep += "</array>";
    }
    deep += "</plist>";
    // The two long integers are 2^63 and -2^63 - 1, each one step outside the 64-bit range. The
    // key with the stray byte 0xB0 is split into two literals because the letter a is a
    // hexadecimal digit and would otherwise be taken into the escape.
    const std::vector<std::string> cases = {
        "",
        "<plist>",
        "<plist></plist>",
        "<plist><string>a</string><string>b</string></plist>",
        "<plist><dict><string>no key</string></dict></plist>",
        "<plist><dict><key>k</key></dict></plist>",
        "<plist><integer>12x</integer></plist>",
        "<plist><integer>9223372036854775808</integer></plist>",
        "<plist><integer>-9223372036854775809</integer></plist>",
        "<plist><real>1.5.5</real></plist>",
        "<plist><date>2001-13-01T00:00:00Z</date></plist>",
        "<plist><date>yesterday</date></plist>",
        "<plist><data>@@@@</data></plist>",
        "<plist><true>x</true></plist>",
        "<plist><string><b/></string></plist>",
        "<plist><unknown/></plist>",
        "<plist><array>text</array></plist>",
        "<plist><dict><key>\xB0"
        "a</key><true/></dict></plist>",
        "<plist><string>\xC3\x28</string></plist>",
        deep,
    };
    for (const std::string& text : cases) {
        try {
            (void)read(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            // The nested case is very long, so messages show just the first 80 characters.
            ADD_FAILURE() << "read: " << text.substr(0, 80);
        } catch (const CocoaError& e) {
            EXPECT_EQ(e.code(), CocoaError::Code::propertyListReadCorrupt) << text.substr(0, 80);
        }
    }
}

TEST(XmlPropertyList, ControlCharactersCannotBeWritten) {
    // XML 1.0 does not allow U+0001 even as a character reference, so the writer has no way to
    // spell it and must throw.
    EXPECT_THROW((void)xmlData(Value(std::string("a\x01"))), CocoaError);
}

TEST_F(PythonPlistlib, ReadsOurXml) {
    const std::string path = ::testing::TempDir() + "/ours.xml.plist";
    const Value v(Dictionary{{"Name", "Grüße & <tags>"},
                             {"List", Array{1, 2.5, true}},
                             {"Blob", Data(std::vector<std::uint8_t>{0, 255, 7})}});
    const auto bytes = xmlData(v);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The shell sees the program in double quotes and Python uses single quotes inside it. That
    // keeps the ampersand and angle brackets from acting as shell operators.
    const std::string command =
        "/usr/bin/python3 -c \"import plistlib,sys; v=plistlib.load(open(sys.argv[1],'rb')); "
        "assert v=={'Name':'Grüße & <tags>','List':[1,2.5,True],'Blob':bytes([0,255,7])}, v\" " +
        path;
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// A second independent reader: the command-line converter of another property-list
// library turns our binary form into its XML form, which our XML reader reads back.
TEST(PropertyListPeers, ConverterReadsOurBinaryForm) {
    if (::access("/usr/bin/plistutil", X_OK) != 0) {
        GTEST_SKIP() << "plistutil not installed";
    }
    const std::string dir = ::testing::TempDir();
    const std::string in = dir + "/peer-in.plist";
    const std::string out = dir + "/peer-out.plist";
    const Value v(Dictionary{{"Name", "Ünïcödé"},
                             {"Numbers", Array{1, -2, std::int64_t{1} << 40, 0.5}},
                             {"Flags", Array{true, false}},
                             {"Blob", Data(std::vector<std::uint8_t>(300, 0x5A))},
                             {"Nested", Dictionary{{"Empty", Array{}}}}});
    const auto bytes = binaryData(v);
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string command = "/usr/bin/plistutil -i " + in + " -o " + out + " -f xml";
    // Fatal, as there may be no output file to read if the converter fails.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The general read() has to recognise the XML form by itself here, and the values must match
    // those first written as binary.
    EXPECT_EQ(read(readFileData(out)), v);
}

namespace {
// Counts what is written and keeps only the last bytes: large outputs without memory.
class TailStream final : public OutputStream {
public:
    // Copies at most the last 4096 bytes of each piece, then trims the front. With 4000 bytes
    // kept, a write of 500 makes 4500 and drops the oldest 404. The tail thus holds the last 4096
    // bytes of the whole output, or all of it if shorter, even when a single piece spans
    // gigabytes.
    void write(std::span<const std::uint8_t> bytes) override {
        total += bytes.size();
        const std::size_t keep = std::min<std::size_t>(bytes.size(), tailSize);
        tail.insert(tail.end(), bytes.end() - static_cast<std::ptrdiff_t>(keep), bytes.end());
        if (tail.size() > tailSize) {
            tail.erase(tail.begin(), tail.end() - static_cast<std::ptrdiff_t>(tailSize));
        }
    }
    // Must be large enough for the trailer and the whole offset table. The test below needs 32 + 7
    // * 8 = 88 bytes.
    static constexpr std::size_t tailSize = 4096;
    std::uint64_t total = 0;
    std::vector<std::uint8_t> tail;
};
} // namespace

TEST(PropertyListWriter, OffsetsPastFourGigabytesUseEightBytes) {
    // Reserved, never touched address space stands for 5 GiB of data.
    constexpr std::size_t size = std::size_t{5} << 30;
    void* memory = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        GTEST_SKIP() << "cannot reserve address space";
    }
    // The mapping is released when the last holder of the pointer lets go, so the data stays valid
    // while the values refer to it. The size is a compile-time constant, so the deleter needs no
    // capture.
    std::shared_ptr<void> mapping(memory, [](void* p) { ::munmap(p, size); });
    const Data big(mapping, std::span(static_cast<const std::uint8_t*>(memory), size));
    // The data object is written first after its keys, so the values behind it sit past 4 GiB.
    const Value v(Dictionary{{"Data", big}, {"After", "tail value"}, {"Count", 7}});
    TailStream out;
    writeBinary(v, out);
    ASSERT_GT(out.total, size);
    const std::vector<std::uint8_t>& t = out.tail;
    const std::size_t trailer = t.size() - 32;
    // The reverse of storeBig: the bytes 01 02 are read as 258. Positions are indexes into the
    // kept tail, not offsets in the file.
    auto loadBig = [&](std::size_t at, int n) {
        std::uint64_t x = 0;
        for (int i = 0; i < n; ++i) {
            x = (x << 8) | t[at + static_cast<std::size_t>(i)];
        }
        return x;
    };
    const int offsetSize = t[trailer + 6];
    const std::uint64_t count = loadBig(trailer + 8, 8);
    const std::uint64_t tableOffset = loadBig(trailer + 24, 8);
    // Five bytes could hold an offset just above 5 GiB, but the writer is expected to go up to
    // eight.
    EXPECT_EQ(offsetSize, 8);
    EXPECT_GT(tableOffset, std::uint64_t{1} << 32);
    // The table must run right up to the trailer, with nothing between or after them. The
    // positions computed below depend on this.
    ASSERT_EQ(out.total, tableOffset + count * 8 + 32);
    // The last object ("tail value" or 7) lies past the data.
    const std::size_t tableInTail = t.size() - 32 - static_cast<std::size_t>(count) * 8;
    const std::uint64_t lastOffset = loadBig(tableInTail + static_cast<std::size_t>(count - 1) * 8, 8);
    // An offset cut to 32 bits would be below 4 GiB and fail here.
    EXPECT_GT(lastOffset, std::uint64_t{size});
}
