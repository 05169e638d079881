#include "Platform/compression/PackBits.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using qck::Bytes;
using qck::CompressionError;
using qck::CompressionErrorCode;

CompressionErrorCode errorOf(const Bytes& packed, std::size_t capacity) {
    try {
        (void)qck::unpackBits(packed, capacity);
    } catch (const CompressionError& error) {
        return error.code();
    }
    ADD_FAILURE() << "no error";
    return CompressionErrorCode::compressionFailed;
}

TEST(PackBits, EncodesRunsAndLiterals) {
    struct Case {
        Bytes row;
        Bytes packed;
    };
    const Case cases[] = {
        {{}, {}},
        {{7}, {0x00, 7}},
        {{7, 7}, {0xFF, 7}},
        {{1, 2, 3}, {0x02, 1, 2, 3}},
        {{5, 5, 5, 5, 1, 2}, {0xFD, 5, 0x01, 1, 2}},
        // A pair inside a literal stays in it; a triple breaks it.
        {{1, 2, 2, 3}, {0x03, 1, 2, 2, 3}},
        {{1, 2, 2, 2, 3}, {0x00, 1, 0xFE, 2, 0x00, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qck::packBits(c.row), c.packed);
        EXPECT_EQ(qck::unpackBits(c.packed, c.row.size()), c.row);
    }
}

TEST(PackBits, PacketsStopAt128Bytes) {
    const Bytes run(300, 9);
    EXPECT_EQ(qck::packBits(run), (Bytes{0x81, 9, 0x81, 9, 0xD5, 9}));
    Bytes literal(129);
    for (std::size_t i = 0; i < literal.size(); ++i) {
        literal[i] = static_cast<std::uint8_t>(i);
    }
    const Bytes packed = qck::packBits(literal);
    ASSERT_EQ(packed.size(), 131u);
    EXPECT_EQ(packed[0], 127);
    EXPECT_EQ(packed[129], 0);
    EXPECT_EQ(qck::unpackBits(packed, literal.size()), literal);
}

TEST(PackBits, RoundTripsRandomRowsWithinTheBound) {
    std::mt19937 random(42);
    for (int trial = 0; trial < 200; ++trial) {
        Bytes row(random() % 1000);
        // Few distinct values make runs of every length.
        const unsigned spread = 1 + random() % 4;
        for (auto& b : row) {
            b = static_cast<std::uint8_t>(random() % spread);
        }
        const Bytes packed = qck::packBits(row);
        EXPECT_LE(packed.size(), qck::packBitsBound(row.size()));
        EXPECT_EQ(qck::unpackBits(packed, row.size()), row);
    }
}

TEST(PackBits, AppendingFormAddsToTheBuffer) {
    Bytes out{0xAA};
    qck::packBits(Bytes{3, 3, 3}, out);
    qck::packBits(Bytes{4}, out);
    EXPECT_EQ(out, (Bytes{0xAA, 0xFE, 3, 0x00, 4}));
}

TEST(PackBits, DecodingSkipsTheNoOpHeader) {
    EXPECT_EQ(qck::unpackBits(Bytes{0x80, 0xFE, 1, 0x80}, 3), (Bytes{1, 1, 1}));
}

TEST(PackBits, DecodingErrors) {
    EXPECT_EQ(errorOf({0x02, 1, 2}, 10), CompressionErrorCode::corruptData);    // literal cut short
    EXPECT_EQ(errorOf({0x00, 1, 0xFE}, 10), CompressionErrorCode::corruptData); // repeat without its byte
    EXPECT_EQ(errorOf({0xFE, 1}, 2), CompressionErrorCode::outputTooLarge);
    EXPECT_EQ(errorOf({0x02, 1, 2, 3}, 2), CompressionErrorCode::outputTooLarge);
}

TEST(PackBits, DecodingIntoASpanReportsTheLength) {
    std::uint8_t buffer[8] = {};
    const Bytes packed{0xFD, 6, 0x00, 1};
    EXPECT_EQ(qck::unpackBits(packed, std::span<std::uint8_t>(buffer)), 5u);
    EXPECT_EQ(buffer[3], 6);
    EXPECT_EQ(buffer[4], 1);
}

TEST(PackBits, DecodingDoesNotReserveTheWholeCapacityForTinyInput) {
    // A hostile capacity with two bytes of input must not try to reserve it.
    EXPECT_EQ(qck::unpackBits(Bytes{0x00, 5}, std::size_t{1} << 60), (Bytes{5}));
}

} // namespace
