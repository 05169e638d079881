/*
 * Checks the bytes a growing write buffer produces for numbers, strings, codes, rectangles and
 * length-prefixed blocks, and what is left in it when a value is refused. One test feeds the
 * result to PSDScanner to show that both sides agree on the layout. A block writes a zero length
 * first and the real one after its body has run on the same writer. The last tests change bytes
 * already written.
 */
#include <gtest/gtest.h>

#include <functional>

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"

using namespace qio;

namespace {

using Buffer = std::vector<std::uint8_t>;

struct WriteCase {
    const char* name;
    std::function<void(PSDWriter&)> write;
    Buffer expected;
};

// The byte 7 written first makes a partial append visible: after the refusal the buffer must still
// hold exactly that byte.
void expectWriteError(const std::function<void(PSDWriter&)>& write) {
    PSDWriter w;
    w.appendUInt8(7);
    try {
        write(w);
        ADD_FAILURE() << "no error thrown";
    } catch (const PSDError& e) {
        EXPECT_EQ(e.code(), PSDErrorCode::writeUnknownError) << e.what();
    }
    // A refused value appends nothing.
    EXPECT_EQ(w.data(), Buffer{7});
}

} // namespace

TEST(PSDWriter, valuesAreWrittenBigEndianInTheScannersLayout) {
    // The length byte can state at most 255, so 45 of the 300 characters are dropped. Length byte
    // and text make 256 bytes, already even, so a padding of 2 adds nothing.
    const std::string roman300(300, 'x');
    Buffer roman300Bytes{0xFF};
    roman300Bytes.insert(roman300Bytes.end(), 255, 'x');
    // The fraction of a fixed value is scaled by 65535 and cut: 0.5 gives 32767.5 and is stored as
    // 0x7FFF. Pascal padding counts the length byte, so "abcd" takes 5 bytes and grows to 8. A
    // Unicode count includes the terminator, and text that already ends in a zero unit gets no
    // second one. With padding 4, count and three units take 4 + 6 = 10 bytes and grow to 12.
    const WriteCase cases[] = {
        {"int16 -2", [](PSDWriter& w) { w.appendInt16(-2); }, {0xFF, 0xFE}},
        {"uint16", [](PSDWriter& w) { w.appendUInt16(65535); }, {0xFF, 0xFF}},
        {"uint32 max", [](PSDWriter& w) { w.appendUInt32(4294967295); }, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"int32 min", [](PSDWriter& w) { w.appendInt32(-2147483648); }, {0x80, 0, 0, 0}},
        {"int64 1", [](PSDWriter& w) { w.appendInt64(1); }, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"float32 1", [](PSDWriter& w) { w.appendFloat32(1.0); }, {0x3F, 0x80, 0, 0}},
        {"float64 1", [](PSDWriter& w) { w.appendFloat64(1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"fixed 72", [](PSDWriter& w) { w.appendFixed32(72.0); }, {0x00, 0x48, 0x00, 0x00}},
        {"fixed 72.5", [](PSDWriter& w) { w.appendFixed32(72.5); }, {0x00, 0x48, 0x7F, 0xFF}},
        {"fixed 0.5", [](PSDWriter& w) { w.appendFixed32(0.5); }, {0x00, 0x00, 0x7F, 0xFF}},
        {"rect",
         [](PSDWriter& w) { w.appendMacRect(PSDMacRect(1, -1, 3, 4)); },
         {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 3, 0, 0, 0, 4}},
        {"padding", [](PSDWriter& w) { w.appendPadding(3); }, {0, 0, 0}},
        {"four char code", [](PSDWriter& w) { w.appendFourCharCode(PSDFourCharCode("8BIM")); }, {'8', 'B', 'I', 'M'}},
        {"mac roman code",
         [](PSDWriter& w) { w.appendFourCharCode(PSDFourCharCode("a\u00E9\u2020b")); },
         {'a', 0x8E, 0xA0, 'b'}},
        {"pascal empty pad 2", [](PSDWriter& w) { w.appendPascalString("", 2); }, {0, 0}},
        {"pascal empty pad 0", [](PSDWriter& w) { w.appendPascalString("", 0); }, {0}},
        {"pascal abc pad 2", [](PSDWriter& w) { w.appendPascalString("abc", 2); }, {3, 'a', 'b', 'c'}},
        {"pascal abcd pad 4", [](PSDWriter& w) { w.appendPascalString("abcd", 4); }, {4, 'a', 'b', 'c', 'd', 0, 0, 0}},
        {"pascal lossy", [](PSDWriter& w) { w.appendPascalString("a\u4E00", 0); }, {2, 'a', '?'}},
        {"pascal cut at 255", [&](PSDWriter& w) { w.appendPascalString(roman300, 2); }, roman300Bytes},
        {"unicode terminated pad 4",
         [](PSDWriter& w) { w.appendUnicodeString("ab", PSDZeroTerminator::added, 4); },
         {0, 0, 0, 3, 0, 'a', 0, 'b', 0, 0, 0, 0}},
        {"unicode plain",
         [](PSDWriter& w) { w.appendUnicodeString("ab", PSDZeroTerminator::none, 0); },
         {0, 0, 0, 2, 0, 'a', 0, 'b'}},
        {"unicode already terminated",
         [](PSDWriter& w) { w.appendUnicodeString(std::string("a\0", 2), PSDZeroTerminator::added, 0); },
         {0, 0, 0, 2, 0, 'a', 0, 0}},
        {"unicode empty terminated",
         [](PSDWriter& w) { w.appendUnicodeString("", PSDZeroTerminator::added, 0); },
         {0, 0, 0, 1, 0, 0}},
        {"unicode surrogate pair",
         [](PSDWriter& w) { w.appendUnicodeString("\U0001F600", PSDZeroTerminator::none, 0); },
         {0, 0, 0, 2, 0xD8, 0x3D, 0xDE, 0x00}},
        {"c string", [](PSDWriter& w) { w.appendCString("abc"); }, {0, 0, 0, 3, 'a', 'b', 'c'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PSDWriter w;
        c.write(w);
        EXPECT_EQ(w.data(), c.expected);
    }
}

TEST(PSDWriter, whatIsWrittenReadsBackThroughTheScanner) {
    PSDWriter w;
    w.appendFixed32(300.25);
    w.appendFourCharCode(PSDFourCharCode("\u00C4\u00E7\u00FC\u2122"));
    // No padding here, because scanPascalString stops after the text and would leave pad bytes in
    // front of the next value.
    w.appendPascalString("Ebene \u00FC", 0);
    w.appendUnicodeString("Ebene \u4E00\U0001F600", PSDZeroTerminator::none, 0);
    w.appendCString("abc");
    w.appendMacRect(PSDMacRect(-5, 0, 10, 20));
    w.appendFloat32(0.1);

    PSDScanner s(w.data());
    // 0.25 * 65535 is 16383.75 and is cut to 16383, so the value comes back lower by less than one
    // fraction step.
    EXPECT_NEAR(s.scanFixed32(), 300.25, 1.0 / 65535);
    EXPECT_EQ(s.scanFourCharCode(), PSDFourCharCode("\u00C4\u00E7\u00FC\u2122"));
    EXPECT_EQ(s.scanPascalString(), "Ebene \u00FC");
    EXPECT_EQ(s.scanUnicodeString(), "Ebene \u4E00\U0001F600");
    EXPECT_EQ(s.scanCString(), "abc");
    EXPECT_EQ(s.scanMacRect(), PSDMacRect(-5, 0, 10, 20));
    EXPECT_EQ(s.scanFloat32(), static_cast<double>(0.1f));
    EXPECT_EQ(s.bytesRemaining(), 0);
}

TEST(PSDWriter, valuesOutsideTheirFieldOrTextThatCannotBeEncodedAreRefused) {
    // Fixed values must be non-negative and below 65536. The rectangle fails on its last edge,
    // 2147483648, so the three good edges must not be written before it is checked. U+4E00 is
    // refused in a code and a C string, although a Pascal string replaces it with a question mark.
    // Malformed UTF-8 is refused in Pascal strings too.
    const std::function<void(PSDWriter&)> cases[] = {
        [](PSDWriter& w) { w.appendUInt8(256); },
        [](PSDWriter& w) { w.appendUInt8(-1); },
        [](PSDWriter& w) { w.appendInt16(32768); },
        [](PSDWriter& w) { w.appendUInt16(-1); },
        [](PSDWriter& w) { w.appendInt32(2147483648); },
        [](PSDWriter& w) { w.appendUInt32(4294967296); },
        [](PSDWriter& w) { w.appendFixed32(65536.0); },
        [](PSDWriter& w) { w.appendFixed32(-0.5); },
        [](PSDWriter& w) { w.appendFixed32(std::nan("")); },
        [](PSDWriter& w) { w.appendMacRect(PSDMacRect(0, 0, 1, std::int64_t(1) << 31)); },
        [](PSDWriter& w) { w.appendPadding(-1); },
        [](PSDWriter& w) { w.appendFourCharCode(PSDFourCharCode("ab\u4E00c")); },
        [](PSDWriter& w) { w.appendCString("\u4E00"); },
        [](PSDWriter& w) { w.appendPascalString("\xFF\xFE", 2); },
        [](PSDWriter& w) { w.appendUnicodeString("\xC0\x80", PSDZeroTerminator::none, 0); },
        [](PSDWriter& w) { w.setInt16(40000, 0); },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        expectWriteError(cases[i]);
    }
}

TEST(PSDWriter, blocksPatchTheirLengthAfterTheBody) {
    const auto body = [](std::size_t n) { return [n](PSDWriter& w) { w.appendData(Buffer(n, 0xAA)); }; };
    struct BlockCase {
        const char* name;
        PSDLengthWidth width;
        std::int64_t padding;
        PSDPaddingInLength inLength;
        std::size_t bodySize;
        Buffer expected;
    };
    // Padding fills the body to a multiple: 3 bytes with padding 2 gain one, and the length says 4
    // when it includes the pad byte and 3 when it does not. An empty body needs none.
    const BlockCase cases[] = {
        {"pad 2 excluded",
         PSDLengthWidth::fourBytes,
         2,
         PSDPaddingInLength::excluded,
         3,
         {0, 0, 0, 3, 0xAA, 0xAA, 0xAA, 0}},
        {"pad 2 included",
         PSDLengthWidth::fourBytes,
         2,
         PSDPaddingInLength::included,
         3,
         {0, 0, 0, 4, 0xAA, 0xAA, 0xAA, 0}},
        {"8-byte pad 4",
         PSDLengthWidth::eightBytes,
         4,
         PSDPaddingInLength::excluded,
         5,
         {0, 0, 0, 0, 0, 0, 0, 5, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0, 0, 0}},
        {"empty pad 4", PSDLengthWidth::fourBytes, 4, PSDPaddingInLength::included, 0, {0, 0, 0, 0}},
        {"no padding", PSDLengthWidth::fourBytes, 0, PSDPaddingInLength::included, 1, {0, 0, 0, 1, 0xAA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PSDWriter w;
        w.writePSDDataBlock(c.width, c.padding, c.inLength, body(c.bodySize));
        EXPECT_EQ(w.data(), c.expected);
    }
}

TEST(PSDWriter, nestedBlocksPatchEachLengthAtItsOwnPlace) {
    PSDWriter w;
    w.appendUInt8(0x11);
    w.writePSDDataBlock(PSDLengthWidth::fourBytes, 0, PSDPaddingInLength::included, [](PSDWriter& outer) {
        outer.appendUInt8(0x22);
        outer.writePSDDataBlock(PSDLengthWidth::eightBytes, 4, PSDPaddingInLength::included,
                                [](PSDWriter& inner) { inner.appendUInt16(0x3344); });
    });
    // The outer length is 1 + 8 + 4 = 13, the inner one 2 + 2 = 4. The inner body ends at position
    // 16, already a multiple of 4, and still gets two pad bytes: padding follows the length of the
    // body, not the position in the buffer.
    EXPECT_EQ(w.data(), (Buffer{0x11, 0, 0, 0, 13, 0x22, 0, 0, 0, 0, 0, 0, 0, 4, 0x33, 0x44, 0, 0}));
}

TEST(PSDWriter, aFailingBodyIsPassedOnWithTheLengthUnpatched) {
    PSDWriter w;
    EXPECT_THROW(w.writePSDDataBlock(PSDLengthWidth::fourBytes, 2, PSDPaddingInLength::excluded,
                                     [](PSDWriter& body) {
                                         body.appendUInt8(9);
                                         body.appendUInt8(300);
                                     }),
                 PSDError);
    // The placeholder and the byte 9 remain and no padding is added. A refused append leaves
    // nothing behind, but a failed block does, so a caller that goes on after the error has to
    // drop these bytes.
    EXPECT_EQ(w.data(), (Buffer{0, 0, 0, 0, 9}));
}

TEST(PSDWriter, overwritesChangeBytesInPlace) {
    PSDWriter w;
    w.appendInt32(0);
    w.setInt32(-1, 0);
    EXPECT_EQ(w.data(), (Buffer{0xFF, 0xFF, 0xFF, 0xFF}));
    w.appendInt64(0);
    // Offset 4 is the start of the eight bytes just appended; the 16-bit write at 2 then covers
    // the second half of the first integer. The size stays 12.
    w.setInt64(0x0102030405060708, 4);
    w.setInt16(0x0A0B, 2);
    EXPECT_EQ(w.data(), (Buffer{0xFF, 0xFF, 0x0A, 0x0B, 1, 2, 3, 4, 5, 6, 7, 8}));
    const std::uint16_t raw = 0x1234;
    // This copies the value in the byte order of the host, unlike the set methods, so the expected
    // bytes come from memcpy and not from a literal.
    w.replace(raw, 0);
    Buffer expected(2);
    std::memcpy(expected.data(), &raw, 2);
    EXPECT_EQ(Buffer(w.data().begin(), w.data().begin() + 2), expected);
    EXPECT_EQ(w.size(), 12);
}

// A range written earlier is replaced by bytes of any length, what follows moving with it;
// bytes past a length are dropped and their room kept.
TEST(PSDWriter, rangesAreReplacedAndTheEndTruncated) {
    struct Case {
        std::int64_t offset, length;
        Buffer bytes, expected;
    };
    // A length of 0 inserts, also at offset 5, which is the end of the five bytes. Removing all
    // five and giving none leaves an empty buffer.
    const Case cases[] = {
        {1, 2, {9, 9}, {1, 9, 9, 4, 5}}, {1, 2, {9}, {1, 9, 4, 5}},       {1, 2, {9, 8, 7, 6}, {1, 9, 8, 7, 6, 4, 5}},
        {0, 0, {7}, {7, 1, 2, 3, 4, 5}}, {5, 0, {7}, {1, 2, 3, 4, 5, 7}}, {0, 5, {}, {}},
    };
    for (const auto& c : cases) {
        PSDWriter w;
        w.appendData(Buffer{1, 2, 3, 4, 5});
        w.replaceRange(c.offset, c.length, c.bytes);
        EXPECT_EQ(w.data(), c.expected);
    }
    PSDWriter w;
    w.reserve(64);
    w.appendData(Buffer{1, 2, 3});
    w.appendPadding(40);
    // Taken after the appends, since reserving 64 bytes may give more room than asked. Truncating
    // from 43 bytes to 2 must not change it.
    const std::int64_t room = w.capacity();
    w.truncate(2);
    EXPECT_EQ(w.data(), (Buffer{1, 2}));
    EXPECT_EQ(w.capacity(), room);
}
