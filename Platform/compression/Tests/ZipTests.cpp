#include "Platform/compression/Zip.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

namespace {

using qck::Bytes;
using qck::CompressionError;
using qck::CompressionErrorCode;

Bytes sampleBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Compressible, but not trivially.
        bytes[i] = static_cast<std::uint8_t>((i / 7) + (random() % 3));
    }
    return bytes;
}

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
        ASSERT_GE(stream.size(), 6u) << size;
        EXPECT_EQ(stream[0] & 0x0F, 8) << size; // deflate
        EXPECT_EQ(((stream[0] << 8) | stream[1]) % 31, 0) << size;
        EXPECT_LT(stream.size(), input.size()) << size;
        Bytes check(input.size());
        uLongf checkSize = check.size();
        ASSERT_EQ(uncompress(check.data(), &checkSize, stream.data(), stream.size()), Z_OK) << size;
        EXPECT_EQ(checkSize, input.size()) << size;
        EXPECT_EQ(check, input) << size;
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
        EXPECT_EQ(qck::zipUncompressed(stream, size), input) << size;
        EXPECT_EQ(qck::uncompressed(stream, qck::CompressionAlgorithm::zlib), input) << size;
    }
}

TEST(Zip, ShorterStreamGivesItsBytesLongerFails) {
    const Bytes input = sampleBytes(1000, 3);
    const Bytes stream = qck::zipCompressed(input);
    EXPECT_EQ(qck::zipUncompressed(stream, 2000), input);
    EXPECT_EQ(zipErrorOf([&] { (void)qck::zipUncompressed(stream, 999); }), CompressionErrorCode::outputTooLarge);
}

TEST(Zip, DamagedStreamsFail) {
    const Bytes input = sampleBytes(5000, 4);
    const Bytes stream = qck::zipCompressed(input);
    Bytes truncated(stream.begin(), stream.end() - 10);
    Bytes badChecksum = stream;
    badChecksum.back() ^= 1;
    Bytes badHeader = stream;
    badHeader[0] = 0x12;
    for (const Bytes* bad : {&truncated, &badChecksum, &badHeader}) {
        EXPECT_EQ(zipErrorOf([&] { (void)qck::zipUncompressed(*bad, input.size()); }),
                  CompressionErrorCode::corruptData);
        EXPECT_EQ(zipErrorOf([&] { (void)qck::uncompressed(*bad, qck::CompressionAlgorithm::zlib); }),
                  CompressionErrorCode::corruptData);
    }
    EXPECT_EQ(zipErrorOf([&] { (void)qck::uncompressed(Bytes{}, qck::CompressionAlgorithm::zlib); }),
              CompressionErrorCode::corruptData);
}

TEST(Zip, UnknownSizeGrowsUpToTheCap) {
    const Bytes zeros(5'000'000, 0); // a bomb in miniature: a few dozen kilobytes of stream
    const Bytes stream = qck::zipCompressed(zeros);
    ASSERT_LT(stream.size(), zeros.size() / 100);
    EXPECT_EQ(qck::uncompressed(stream, qck::CompressionAlgorithm::zlib), zeros);
    EXPECT_EQ(qck::uncompressed(stream, qck::CompressionAlgorithm::zlib, zeros.size()), zeros);
    EXPECT_EQ(zipErrorOf([&] { (void)qck::uncompressed(stream, qck::CompressionAlgorithm::zlib, zeros.size() - 1); }),
              CompressionErrorCode::outputTooLarge);
}

TEST(Zip, KnownSizeDoesNotReserveMoreThanTheStreamCanGive) {
    const Bytes stream = qck::zipCompressed(Bytes{1, 2, 3});
    EXPECT_EQ(qck::zipUncompressed(stream, std::size_t{1} << 60), (Bytes{1, 2, 3}));
}

} // namespace
