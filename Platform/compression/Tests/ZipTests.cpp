/*
 * Checks the zlib streams that zipCompressed writes, and the two decoders zipUncompressed and
 * uncompressed, against zlib and libdeflate called directly. The compressor is chosen by input
 * size and then by how often the value changes, so the inputs lie on both sides of
 * kLibdeflateMinimumSize and range from flat planes to patterned ones. Inputs come from fixed
 * seeds or formulas, which makes a failure repeatable. Expected failures pass through a helper
 * that turns the thrown error into its code.
 */
#include "Platform/compression/Zip.hpp"

#include <gtest/gtest.h>

#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

using qck::Bytes;
using qck::CompressionError;
using qck::CompressionErrorCode;

// A slow ramp with noise of 0 to 2 on top: around i = 700 the values are 100 to 102. The ramp
// wraps to 0 at i = 1792, where i / 7 reaches 256.
Bytes sampleBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Compressible, but not trivially.
        bytes[i] = static_cast<std::uint8_t>((i / 7) + (random() % 3));
    }
    return bytes;
}

// Catches CompressionError alone; another exception type goes on to GoogleTest and fails the test.
// If nothing is thrown, the failure is already recorded, and the code returned is one that no test
// here expects.
template <typename F>
CompressionErrorCode zipErrorOf(F&& f) {
    try {
        f();
    } catch (const CompressionError& error) {
        return error.code();
    }
    ADD_FAILURE() << "no error";
    return CompressionErrorCode::compressionFailed;
}

// Both compressors (small inputs through zlib, large ones through libdeflate) write a
// stream that zlib itself inflates.
TEST(Zip, WritesAZlibStreamThatZlibReads) {
    for (const std::size_t size :
         {std::size_t{1000}, qck::kLibdeflateMinimumSize - 1, qck::kLibdeflateMinimumSize, std::size_t{3} << 20}) {
        const Bytes input = sampleBytes(size, 1);
        const Bytes stream = qck::zipCompressed(input);
        // The zlib wrapper alone takes six bytes: two of header and four of Adler-32 checksum.
        ASSERT_GE(stream.size(), 6u) << size;
        EXPECT_EQ(stream[0] & 0x0F, 8) << size; // deflate
        // The two header bytes, read as a big-endian number, must be a multiple of 31: 0x78 0x9C
        // is 30876 = 31 * 996.
        EXPECT_EQ(((stream[0] << 8) | stream[1]) % 31, 0) << size;
        EXPECT_LT(stream.size(), input.size()) << size;
        Bytes check(input.size());
        // Goes in as the room available and comes back as the length written, so it is set afresh
        // before each call.
        uLongf checkSize = check.size();
        ASSERT_EQ(uncompress(check.data(), &checkSize, stream.data(), stream.size()), Z_OK) << size;
        EXPECT_EQ(checkSize, input.size()) << size;
        EXPECT_EQ(check, input) << size;
    }
}

// Large planes of long runs go to zlib's run-length strategy, planes of short patterns among
// zeros to libdeflate's matches: whichever is taken, the stream inflates to the plane and is
// no longer than libdeflate's of the same bytes (run lengths of halftone dots or repeated
// glyphs come out tens of times longer).
TEST(Zip, EachLargePlaneGetsAStreamNoLongerThanLibdeflates) {
    constexpr std::size_t width = 1500, height = 1400;
    const auto plane = [&](auto level) {
        Bytes bytes(width * height);
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                bytes[y * width + x] = static_cast<std::uint8_t>(level(x, y));
            }
        }
        return bytes;
    };
    std::mt19937 random(9);
    std::vector<int> glyph(10 * 14);
    for (int& g : glyph) {
        g = random() % 3 == 0 ? 255 : 0;
    }
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // For 2,100,000 bytes isLongRuns allows 2,100,000 / 1024 = 2050 changes of value. The clear
    // and one-level planes have none. The predicted one has two in each of its 1299 marked rows,
    // 2598 in all, and so does not count as long runs.
    const Case cases[] = {
        {"clear", Bytes(width * height, 0)},
        {"flat, predicted", plane([](std::size_t x, std::size_t y) { return x == 0 && y > 100 ? 0x9c : 0; })},
        {"one level", Bytes(width * height, 0x7f)},
        {"halftone dots", plane([](std::size_t x, std::size_t y) {
             // Distances are taken from the middle of each 8 by 8 cell. Squared sums of 0.5 and
             // 2.5 pass and 4.5 does not, which leaves a dot of 12 pixels.
             const double dx = static_cast<double>(x % 8) - 3.5, dy = static_cast<double>(y % 8) - 3.5;
             return dx * dx + dy * dy < 3 ? 255 : 0;
         })},
        {"repeated glyphs", plane([&](std::size_t x, std::size_t y) {
             // Columns 10 and 11 of each 12 are the gap between glyphs. Testing for them first
             // keeps the index within the 140 entries, at most 13 * 10 + 9.
             return (y / 14) % 3 == 0 || x % 12 >= 10 ? 0 : glyph[(y % 14) * 10 + x % 12];
         })},
        // Where a sample of a few places would see clear rows only.
        {"a line of glyphs on a clear plane", plane([&](std::size_t x, std::size_t y) {
             return y < 700 || y >= 770 || x % 12 >= 10 ? 0 : glyph[(y % 14) * 10 + x % 12];
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = qck::zipCompressed(c.bytes);
        Bytes check(c.bytes.size());
        uLongf checkSize = check.size();
        ASSERT_EQ(uncompress(check.data(), &checkSize, stream.data(), stream.size()), Z_OK);
        EXPECT_EQ(check, c.bytes);
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(qck::kLibdeflateLevel);
        Bytes other(libdeflate_zlib_compress_bound(compressor, c.bytes.size()));
        other.resize(libdeflate_zlib_compress(compressor, c.bytes.data(), c.bytes.size(), other.data(), other.size()));
        libdeflate_free_compressor(compressor);
        // The comparison leaves a margin of one twentieth: against 2000 bytes, 2100 still pass.
        EXPECT_LE(stream.size(), other.size() + other.size() / 20) << stream.size() << " against " << other.size();
    }
}

// Below the threshold the stream is zlib's own at the documented level, byte for byte: the
// tiny flat channels whose stored choice (zipped or raw) files and tests rely on.
TEST(Zip, SmallInputsAreZlibsStreamAtItsLevel) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{32}, std::size_t{4096}, qck::kLibdeflateMinimumSize - 1}) {
        const Bytes input = size == 32 ? Bytes(size, 0x7F) : sampleBytes(size, 5);
        Bytes expected(compressBound(static_cast<uLong>(size)));
        uLongf expectedSize = expected.size();
        // compress2 uses zlib's default window, memory level and strategy, so the bytes match only
        // while DeflateStream is set up with the same values.
        ASSERT_EQ(compress2(expected.data(), &expectedSize, input.data(), input.size(), qck::kDeflateLevel), Z_OK);
        expected.resize(expectedSize);
        EXPECT_EQ(qck::zipCompressed(input), expected) << size;
    }
}

TEST(Zip, RoundTripsKnownAndUnknownSizes) {
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{300000}}) {
        const Bytes input = sampleBytes(size, static_cast<unsigned>(size));
        const Bytes stream = qck::zipCompressed(input);
        // For size 0 there is no room to fill, so zipUncompressed goes straight to its one-byte
        // probe, which must find the stream's end without getting a byte.
        EXPECT_EQ(qck::zipUncompressed(stream, size), input) << size;
        EXPECT_EQ(qck::uncompressed(stream, qck::CompressionAlgorithm::zlib), input) << size;
    }
}

TEST(Zip, ShorterStreamGivesItsBytesLongerFails) {
    const Bytes input = sampleBytes(1000, 3);
    const Bytes stream = qck::zipCompressed(input);
    EXPECT_EQ(qck::zipUncompressed(stream, 2000), input);
    // The first 999 bytes fill the output; the probe then receives the 1000th, which makes this an
    // error and not a silent cut.
    EXPECT_EQ(zipErrorOf([&] { (void)qck::zipUncompressed(stream, 999); }), CompressionErrorCode::outputTooLarge);
}

TEST(Zip, DamagedStreamsFail) {
    const Bytes input = sampleBytes(5000, 4);
    const Bytes stream = qck::zipCompressed(input);
    // Takes off the four checksum bytes and the last six of the compressed data.
    Bytes truncated(stream.begin(), stream.end() - 10);
    Bytes badChecksum = stream;
    // All the data still inflates correctly; only the comparison with the trailer can tell.
    badChecksum.back() ^= 1;
    Bytes badHeader = stream;
    // The low four bits of the first byte name the method and must be 8 for deflate; here they are
    // 2.
    badHeader[0] = 0x12;
    for (const Bytes* bad : {&truncated, &badChecksum, &badHeader}) {
        EXPECT_EQ(zipErrorOf([&] { (void)qck::zipUncompressed(*bad, input.size()); }),
                  CompressionErrorCode::corruptData);
        EXPECT_EQ(zipErrorOf([&] { (void)qck::uncompressed(*bad, qck::CompressionAlgorithm::zlib); }),
                  CompressionErrorCode::corruptData);
    }
    // Empty input makes the limit 0, so the error comes from the probe, which has room for a byte
    // but no input.
    EXPECT_EQ(zipErrorOf([&] { (void)qck::uncompressed(Bytes{}, qck::CompressionAlgorithm::zlib); }),
              CompressionErrorCode::corruptData);
}

TEST(Zip, UnknownSizeGrowsUpToTheCap) {
    const Bytes zeros(5'000'000, 0); // a bomb in miniature: a few dozen kilobytes of stream
    const Bytes stream = qck::zipCompressed(zeros);
    // The buffer starts at four times the stream, here under 200,000 bytes, and at most doubles
    // each time, so reaching 5,000,000 takes at least five growths.
    ASSERT_LT(stream.size(), zeros.size() / 100);
    EXPECT_EQ(qck::uncompressed(stream, qck::CompressionAlgorithm::zlib), zeros);
    // The cap is inclusive: a stream that ends exactly there passes, and one byte less fails.
    EXPECT_EQ(qck::uncompressed(stream, qck::CompressionAlgorithm::zlib, zeros.size()), zeros);
    EXPECT_EQ(zipErrorOf([&] { (void)qck::uncompressed(stream, qck::CompressionAlgorithm::zlib, zeros.size() - 1); }),
              CompressionErrorCode::outputTooLarge);
}

TEST(Zip, KnownSizeDoesNotReserveMoreThanTheStreamCanGive) {
    const Bytes stream = qck::zipCompressed(Bytes{1, 2, 3});
    // The reservation is limited by what so short a stream could expand to. Reserving 2^60 bytes
    // would fail and surface as outOfMemory.
    EXPECT_EQ(qck::zipUncompressed(stream, std::size_t{1} << 60), (Bytes{1, 2, 3}));
}

} // namespace
