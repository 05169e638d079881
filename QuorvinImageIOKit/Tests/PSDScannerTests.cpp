/*
 * Drives the byte scanner and the small value types it returns over hand-written buffers,
 * comparing decoded values, error codes and the position afterwards. A scanner carries its
 * position from one call to the next, so statements inside a test depend on their order: a read
 * starts where the one before it ended or failed. Failures go through expectError, which runs a
 * lambda and compares the code of the PSDError it throws.
 */
#include <gtest/gtest.h>

#include <functional>
#include <unordered_set>

#include "QuorvinImageIOKit/PSD/PSDColorMode.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"

using namespace qio;

namespace {

using Buffer = std::vector<std::uint8_t>;

// A call that returns normally is recorded as a failure, and so is a PSDError with another code.
// Other exception types are not caught here and leave through the test body.
template <typename F>
void expectError(PSDErrorCode expected, F&& f) {
    try {
        f();
        ADD_FAILURE() << "no error thrown";
    } catch (const PSDError& e) {
        EXPECT_EQ(e.code(), expected) << e.what();
    }
}

struct IntegerCase {
    const char* name;
    Buffer bytes;
    std::function<std::int64_t(PSDScanner&)> scan;
    std::int64_t expected;
};

} // namespace

TEST(PSDScanner, integersAreBigEndianWithTheirSignedness) {
    const IntegerCase cases[] = {
        {"int16", {0xFF, 0xFE}, [](PSDScanner& s) { return s.scanInt16(); }, -2},
        {"uint16", {0xFF, 0xFE}, [](PSDScanner& s) { return s.scanUInt16(); }, 65534},
        {"uint32", {0xFF, 0xFF, 0xFF, 0xFE}, [](PSDScanner& s) { return s.scanUInt32(); }, 4294967294},
        {"int32", {0xFF, 0xFF, 0xFF, 0xFE}, [](PSDScanner& s) { return s.scanInt32(); }, -2},
        {"int64",
         {0x80, 0, 0, 0, 0, 0, 0, 1},
         [](PSDScanner& s) { return s.scanInt64(); },
         std::numeric_limits<std::int64_t>::min() + 1},
        {"uint8", {0xFF}, [](PSDScanner& s) { return s.scanUInt8(); }, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PSDScanner s(c.bytes);
        EXPECT_EQ(c.scan(s), c.expected);
        EXPECT_EQ(s.offset(), static_cast<std::int64_t>(c.bytes.size()));
    }
}

// With the position at 1, two of three bytes remain, so the 4-byte and 8-byte reads fail as a
// whole. The following 16-bit read returns 0x0203, which shows that neither failure consumed a
// byte.
TEST(PSDScanner, shortReadsFailWithoutMovingThePosition) {
    const Buffer bytes{1, 2, 3};
    PSDScanner s(bytes);
    s.skip(1);
    expectError(PSDErrorCode::readUnexpectedEndOfFile, [&] { (void)s.scanInt32(); });
    EXPECT_EQ(s.offset(), 1);
    expectError(PSDErrorCode::readUnexpectedEndOfFile, [&] { (void)s.scanFloat64(); });
    EXPECT_EQ(s.offset(), 1);
    EXPECT_EQ(s.scanInt16(), 0x0203);
    s.skip(0);
    expectError(PSDErrorCode::readUnexpectedEndOfFile, [&] { (void)s.scanUInt8(); });
    expectError(PSDErrorCode::readParameterError, [&] { s.skip(-1); });
    expectError(PSDErrorCode::readParameterError, [&] { s.skipBackwards(4); });
    expectError(PSDErrorCode::readParameterError, [&] { (void)s.scanData(-1); });
    s.skipBackwards(3);
    EXPECT_EQ(s.offset(), 0);
    expectError(PSDErrorCode::readUnexpectedEndOfFile, [&] { (void)s.scanData(4); });
    EXPECT_EQ(s.scanData(3), bytes);
}

TEST(PSDScanner, positionBeyondTheEndFailsEveryRead) {
    const Buffer bytes{1, 2};
    PSDScanner s(bytes);
    // Setting the position does not compare it with the size: 2 - 10 gives -8 remaining bytes, and
    // the failure comes with the next read.
    s.setOffset(10);
    EXPECT_EQ(s.bytesRemaining(), -8);
    expectError(PSDErrorCode::readUnexpectedEndOfFile, [&] { (void)s.scanUInt8(); });
    expectError(PSDErrorCode::readUnexpectedEndOfFile, [&] { s.skip(1); });
    // Even a read of no bytes fails once the position lies past the end.
    expectError(PSDErrorCode::readUnexpectedEndOfFile, [&] { (void)s.scanData(0); });
    expectError(PSDErrorCode::readParameterError, [&] { s.setOffset(-1); });
    EXPECT_EQ(s.offset(), 10);
}

// The upper 16 bits are the whole part and the lower 16 the fraction: 0x0048 is 72 and 0x8000 is
// 32768, so the result is slightly above 72.5 because the divisor is 65535 and not 65536.
TEST(PSDScanner, fixedPointDividesTheFractionBy65535) {
    const Buffer half{0x00, 0x48, 0x80, 0x00};
    PSDScanner a(half);
    EXPECT_DOUBLE_EQ(a.scanFixed32(), 72.0 + 32768.0 / 65535.0);
    const Buffer whole{0x00, 0x48, 0x00, 0x00};
    PSDScanner b(whole);
    EXPECT_EQ(b.scanFixed32(), 72.0);
    const Buffer cut{0x00, 0x48, 0x00};
    PSDScanner c(cut);
    expectError(PSDErrorCode::readUnexpectedEndOfFile, [&] { (void)c.scanFixed32(); });
    // The two halves are read one after the other, so a missing fraction leaves the position
    // behind the whole part. Unlike a plain integer, this read is not undone.
    EXPECT_EQ(c.offset(), 2);
}

TEST(PSDScanner, floatsAreWidened) {
    const Buffer bytes{0x3F, 0x80, 0x00, 0x00, 0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18};
    PSDScanner s(bytes);
    EXPECT_EQ(s.scanFloat32(), 1.0);
    EXPECT_DOUBLE_EQ(s.scanFloat64(), 3.141592653589793);
}

TEST(PSDScanner, unicodeStringsKeepTheirTerminatorAndSkipEmptyCounts) {
    const Buffer zero{0, 0, 0, 0, 0x41};
    PSDScanner a(zero);
    EXPECT_EQ(a.scanUnicodeString(), "");
    EXPECT_EQ(a.offset(), 4);
    const Buffer negative{0xFF, 0xFF, 0xFF, 0xFB};
    PSDScanner b(negative);
    EXPECT_EQ(b.scanUnicodeString(), "");
    EXPECT_EQ(b.offset(), 4);
    const Buffer two{0, 0, 0, 2, 0x00, 0x41, 0x00, 0x00};
    PSDScanner c(two);
    EXPECT_EQ(c.scanUnicodeString(), std::string("A\0", 2));
    // 0xD83D and 0xDE00 combine to U+1F600, which takes four bytes in UTF-8. The count is in
    // 16-bit units, so one character counts as 2 here.
    const Buffer surrogatePair{0, 0, 0, 2, 0xD8, 0x3D, 0xDE, 0x00};
    PSDScanner d(surrogatePair);
    EXPECT_EQ(d.scanUnicodeString(), "\xF0\x9F\x98\x80");
    const Buffer lone{0, 0, 0, 1, 0xDC, 0x00};
    PSDScanner e(lone);
    expectError(PSDErrorCode::readUnknownError, [&] { (void)e.scanUnicodeString(); });
    // The unit is consumed before decoding refuses it: 4 bytes of count plus 2 of text. When units
    // are missing, as in the next case, the position stays behind the count.
    EXPECT_EQ(e.offset(), 6);
    const Buffer shortUnits{0, 0, 0, 3, 0x00, 0x41};
    PSDScanner f(shortUnits);
    expectError(PSDErrorCode::readUnexpectedEndOfFile, [&] { (void)f.scanUnicodeString(); });
    EXPECT_EQ(f.offset(), 4);
}

TEST(PSDScanner, pascalAndCountedStringsDecodeMacRoman) {
    // The second zero is left unread: the scanner takes the length byte and the text, and skipping
    // padding is up to the caller.
    const Buffer empty{0x00, 0x00};
    PSDScanner a(empty);
    EXPECT_EQ(a.scanPascalString(), "");
    EXPECT_EQ(a.offset(), 1);
    const Buffer roman{0x03, 'a', 0x8A, 0xDB};
    PSDScanner b(roman);
    EXPECT_EQ(b.scanPascalString(), "a\xC3\xA4\xE2\x82\xAC"); // a, a-umlaut, euro sign
    const Buffer cut{0x05, 'a'};
    PSDScanner c(cut);
    expectError(PSDErrorCode::readUnexpectedEndOfFile, [&] { (void)c.scanPascalString(); });
    EXPECT_EQ(c.offset(), 1);
    const Buffer counted{0, 0, 0, 2, 'h', 'i'};
    PSDScanner d(counted);
    EXPECT_EQ(d.scanCString(), "hi");
}

TEST(PSDScanner, fourCharacterCodes) {
    const Buffer signature{0x38, 0x42, 0x49, 0x4D};
    PSDScanner a(signature);
    EXPECT_EQ(a.scanFourCharCode(), PSDFourCharCode("8BIM"));
    // A carriage return and a line feed are one character, so these bytes make three.
    const Buffer crlf{0x0D, 0x0A, 0x41, 0x42};
    PSDScanner b(crlf);
    expectError(PSDErrorCode::readParameterError, [&] { (void)b.scanFourCharCode(); });
    // The four bytes are consumed before the characters are counted, whereas a code cut short
    // leaves the position at 0.
    EXPECT_EQ(b.offset(), 4);
    const Buffer high{0xA9, 0x80, 0xFF, 0x20};
    PSDScanner c(high);
    EXPECT_EQ(c.scanFourCharCode().rawValue(), "\xC2\xA9\xC3\x84\xCB\x87 ");
    const Buffer shortCode{0x41, 0x42};
    PSDScanner d(shortCode);
    expectError(PSDErrorCode::readUnexpectedEndOfFile, [&] { (void)d.scanFourCharCode(); });
    EXPECT_EQ(d.offset(), 0);
}

TEST(PSDFourCharCode, textMustHaveFourUserPerceivedCharacters) {
    EXPECT_EQ(PSDFourCharCode("norm").rawValue(), "norm");
    EXPECT_EQ(PSDFourCharCode("norm").debugDescription(), "'norm'");
    // "e" with a combining acute accent is one character.
    EXPECT_EQ(PSDFourCharCode("abce\xCC\x81").rawValue(), "abce\xCC\x81");
    for (const char* text : {"abc", "abcde", "", "ab\r\n"}) {
        SCOPED_TRACE(text);
        expectError(PSDErrorCode::readParameterError, [&] { (void)PSDFourCharCode(text); });
    }
    std::unordered_set<PSDFourCharCode> set{PSDFourCharCode("8BIM"), PSDFourCharCode::literal("8BIM")};
    EXPECT_EQ(set.size(), 1u);
    // A bad literal ends the process and throws nothing, so expectError could not observe it.
    EXPECT_DEATH((void)PSDFourCharCode::literal("toolong"), "four characters");
}

TEST(PSDMacRect, rectanglesReadCheckedAndConverted) {
    // Fields come in the order top, left, bottom, right. Top 10 with bottom 5 is refused after the
    // four values are read, hence offset 16.
    const Buffer inverted{0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0};
    PSDScanner a(inverted);
    expectError(PSDErrorCode::readCorruptFile, [&] { (void)a.scanMacRect(); });
    EXPECT_EQ(a.offset(), 16);
    const Buffer empty(16, 0);
    PSDScanner b(empty);
    EXPECT_TRUE(b.scanMacRect().isEmpty());

    // Negative sizes are turned around: x 10 with width -4 spans 6 to 10, and y 10 with height -6
    // spans 4 to 10.
    EXPECT_EQ(PSDMacRect(qic::IntegralRect(10, 10, -4, -6)), PSDMacRect(4, 6, 10, 10));
    EXPECT_EQ(PSDMacRect(2, 3, 12, 8).size(), qic::IntegralSize(5, 10));
    const PSDMacRect r(2, 3, 12, 8);
    EXPECT_EQ(r.width(), 5);
    EXPECT_EQ(r.height(), 10);
    EXPECT_EQ(r.cgRect(), cg::Rect(3, 2, 5, 10));
    EXPECT_FALSE(PSDMacRect(0, 5, 1, 3).isEmpty()); // a negative width is not empty
    // Fractional edges round outwards: 0.5 to 2.5 becomes 0 to 3, and 1.25 to 4.25 becomes 1 to 5.
    EXPECT_EQ(PSDMacRect(cg::Rect(0.5, 1.25, 2.0, 3.0)), PSDMacRect(1, 0, 5, 3));
    EXPECT_EQ(PSDMacRect(cg::Rect::null()), PSDMacRect());
}

TEST(PSDColorMode, rawValues) {
    EXPECT_EQ(psdColorModeFromRawValue(9), PSDColorMode::lab);
    EXPECT_EQ(psdColorModeFromRawValue(3), PSDColorMode::rgb);
    for (const std::int64_t raw : {5, 6, 10, -1}) {
        EXPECT_EQ(psdColorModeFromRawValue(raw), std::nullopt) << raw;
    }
    EXPECT_EQ(rawValue(PSDColorMode::duotone), 8);
}
