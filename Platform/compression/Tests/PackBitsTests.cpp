#include "Platform/compression/PackBits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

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

// The encoder one byte at a time, as the scheme reads: a run of two or more starts a repeat
// packet, a literal ends at 128 bytes or where three equal bytes begin.
Bytes referencePackBits(const Bytes& row) {
    Bytes out;
    const std::size_t n = row.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (run < std::min<std::size_t>(n - i, 128) && row[i + run] == row[i]) {
            ++run;
        }
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        const std::size_t start = i, end = std::min(n, i + 128);
        for (++i; i < end && !(i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2]); ++i) {
        }
        out.push_back(static_cast<std::uint8_t>(i - start - 1));
        out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(start),
                   row.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return out;
}

// Literals are searched for runs many bytes at a time: a run of three, two or four planted
// at every place near the ends of a row and of a 128-byte packet, and rows of sparse runs,
// give the one-byte encoder's bytes, and the counting form gives their size.
TEST(PackBits, LiteralsEndWhereTheOneByteEncoderEndsThem) {
    std::mt19937 random(7);
    const auto noise = [&](std::size_t size) {
        Bytes row(size);
        for (auto& b : row) {
            b = static_cast<std::uint8_t>(random());
        }
        // Noise without runs of its own, so that only the planted run breaks a literal.
        for (std::size_t i = 2; i < row.size(); ++i) {
            if (row[i] == row[i - 1]) {
                row[i] = static_cast<std::uint8_t>(row[i] + 1);
            }
        }
        return row;
    };
    std::vector<Bytes> rows;
    for (const std::size_t size : {1u, 2u, 3u, 17u, 18u, 19u, 33u, 127u, 128u, 129u, 130u, 200u, 257u}) {
        for (const std::size_t runLength : {2u, 3u, 4u}) {
            for (std::size_t at = 0; at + runLength <= size; ++at) {
                Bytes row = noise(size);
                std::fill_n(row.begin() + static_cast<std::ptrdiff_t>(at), runLength, row[at]);
                rows.push_back(std::move(row));
            }
        }
        rows.push_back(noise(size));
    }
    for (int trial = 0; trial < 200; ++trial) {
        Bytes row(random() % 5000);
        for (auto& b : row) {
            b = static_cast<std::uint8_t>(random() % 512 < 8 ? 0 : random());
        }
        rows.push_back(std::move(row));
    }
    for (const Bytes& row : rows) {
        const Bytes packed = qck::packBits(row);
        ASSERT_EQ(packed, referencePackBits(row)) << "row of " << row.size();
        EXPECT_EQ(qck::packedSize(row), packed.size());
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
