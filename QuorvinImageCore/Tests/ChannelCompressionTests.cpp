/*
 * Checks how a ChannelData plane is filtered, compressed and restored for 8-bit, 16-bit and float
 * samples. Tests start from one of two states: a host-order plane without filter or compression,
 * which compress() accepts, or big-endian stored bytes, which decompress() accepts. A compress()
 * call turns the first state into the second and decompress() turns it back, so the checks compare
 * the raw bytes and the fields that describe them after each step. Several failure tests also
 * require that a rejected decompress() leaves the channel as it was.
 */
#include "QuorvinImageCore/PixelModel/ChannelData.hpp"

#include "ChannelTestSupport.hpp"
#include "Platform/compression/CompressionError.hpp"
#include "Platform/compression/PackBits.hpp"
#include "Platform/compression/Zip.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace {

using qic::ChannelByteOrder;
using qic::ChannelData;
using qic::ChannelDataCompressionType;
using qic::ImageCoreErrorCode;
using qic::IneffectiveCompression;
using qic::PredictionType;
using qic::test::Bytes;
using qic::test::hostBytes;
using qic::test::hostSamples;

// Starting state for compress(): samples in the machine's own byte order, unfiltered and
// uncompressed. T cannot be deduced from a braced list, so such calls name it, as in
// hostChannel<float>({1.0f, -2.5f}).
template <typename T>
ChannelData<T> hostChannel(const std::vector<T>& samples) {
    return ChannelData<T>(hostBytes(samples), ChannelByteOrder::host, ChannelDataCompressionType::none,
                          PredictionType::none);
}

// Only labels the bytes and does not convert them, so a test can hand decompress() contents that
// do not match their labels. RLE byte counts start empty and must be set by the test.
template <typename T>
ChannelData<T> storedChannel(Bytes bytes, ChannelDataCompressionType compression,
                             PredictionType prediction = PredictionType::none) {
    return ChannelData<T>(std::move(bytes), ChannelByteOrder::bigEndian, compression, prediction);
}

// The stored bytes of a host channel filtered by `prediction` without compression.
template <typename T>
Bytes filtered(const std::vector<T>& samples, PredictionType prediction, std::int64_t w, std::int64_t h) {
    auto channel = hostChannel(samples);
    // With `none` as the compression, the filter output itself ends up in `data` and can be
    // compared byte for byte.
    channel.compress(ChannelDataCompressionType::none, prediction, w, h, IneffectiveCompression::keep);
    EXPECT_TRUE(channel.dataIsBigEndian);
    EXPECT_EQ(channel.predictionType, prediction);
    return channel.data;
}

// Returns the code of the ImageCoreError that decompress() throws. Other exceptions, such as
// CompressionError or std::bad_alloc, pass through and fail the calling test.
template <typename T>
ImageCoreErrorCode decompressError(ChannelData<T>& channel, std::int64_t w, std::int64_t h) {
    try {
        channel.decompress(w, h);
    } catch (const qic::ImageCoreError& error) {
        return error.code();
    }
    // ADD_FAILURE does not leave the function, so a value must still be returned after the failure
    // is recorded.
    ADD_FAILURE() << "no error";
    return ImageCoreErrorCode::internalInconsistency;
}

TEST(ChannelPrediction, StoredValuesOfTheFilters) {
    struct Case {
        const char* name;
        PredictionType prediction;
        std::int64_t w, h;
        std::vector<std::uint8_t> samples;
        Bytes stored;
    };
    // Results wrap modulo 256: Sub stores 10 - 200 = -190 as 66. Average takes a neighbour outside
    // the plane as 0: 20 - (10 + 0) / 2 = 15. Paeth sees left 30, up 20 and upper left 10; 30 + 20
    // - 10 = 40 is nearest to 30, so 0 - 30 is stored as 226. PNG's Paeth would predict from the
    // left in row 0 and give 1, 49, 209 for the last case; here row 0 and column 0 stay raw.
    const Case cases[] = {
        {"Sub wraps", PredictionType::sub, 3, 1, {200, 10, 10}, {200, 66, 0}},
        {"Sub one wide", PredictionType::sub, 1, 3, {5, 9, 7}, {5, 9, 7}},
        {"Up one high", PredictionType::up, 3, 1, {5, 9, 7}, {5, 9, 7}},
        {"Up one wide", PredictionType::up, 1, 3, {1, 2, 3}, {1, 1, 1}},
        {"Average first row", PredictionType::average, 2, 1, {10, 20}, {10, 15}},
        {"Average first column", PredictionType::average, 1, 2, {10, 20}, {10, 15}},
        {"Paeth", PredictionType::paeth, 2, 2, {10, 20, 30, 0}, {10, 20, 30, 226}},
        {"Paeth keeps row 0 and column 0", PredictionType::paeth, 3, 1, {1, 50, 3}, {1, 50, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filtered(c.samples, c.prediction, c.w, c.h), c.stored) << c.name;
        // Starts from the expected bytes rather than the output of compress(), so matching
        // mistakes in both directions cannot cancel out.
        auto channel = storedChannel<std::uint8_t>(c.stored, ChannelDataCompressionType::none, c.prediction);
        channel.decompress(c.w, c.h);
        EXPECT_EQ(channel.data, hostBytes(c.samples)) << c.name;
        EXPECT_FALSE(channel.dataIsBigEndian);
        EXPECT_EQ(channel.predictionType, PredictionType::none);
    }
}

// The filter subtracts whole 16-bit values before they are split into bytes: 0 - 1 gives FF FF,
// where a bytewise filter would give 00 FF because no borrow reaches the high byte. Paeth gives 0
// - 30 = 65506, which is FF E2.
TEST(ChannelPrediction, SixteenBitSamplesAreBigEndianAndWrapAsWords) {
    EXPECT_EQ(filtered<std::uint16_t>({258}, PredictionType::none, 1, 1), (Bytes{0x01, 0x02}));
    EXPECT_EQ(filtered<std::uint16_t>({1, 0, 0x1234}, PredictionType::sub, 3, 1),
              (Bytes{0x00, 0x01, 0xFF, 0xFF, 0x12, 0x34}));
    EXPECT_EQ(filtered<std::uint16_t>({10, 20, 30, 0}, PredictionType::paeth, 2, 2),
              (Bytes{0, 10, 0, 20, 0, 30, 0xFF, 0xE2}));
}

// A filtered float row is handled as 4 × w single bytes, with the most significant bytes of all
// its samples first. For 1.0 alone, Sub gives 80 - 3F = 41 and then 00 - 80 = 80, so differences
// run across the borders between byte groups.
TEST(ChannelPrediction, FloatBytesAreRegroupedBySignificanceBeforeTheByteFilter) {
    EXPECT_EQ(filtered<float>({1.0f}, PredictionType::sub, 1, 1), (Bytes{0x3F, 0x41, 0x80, 0x00}));
    EXPECT_EQ(filtered<float>({1.0f}, PredictionType::none, 1, 1), (Bytes{0x3F, 0x80, 0x00, 0x00}));
    // A = 1.0 (3F 80 00 00), B = -2.5 (C0 20 00 00): regrouped 3F C0 80 20 00 00 00 00.
    EXPECT_EQ(filtered<float>({1.0f, -2.5f}, PredictionType::sub, 2, 1),
              (Bytes{0x3F, 0x81, 0xC0, 0xA0, 0xE0, 0x00, 0x00, 0x00}));
    // Up on rows of regrouped bytes: row 1 minus row 0, byte for byte.
    EXPECT_EQ(filtered<float>({1.0f, 1.0f}, PredictionType::up, 1, 2), (Bytes{0x3F, 0x80, 0x00, 0x00, 0, 0, 0, 0}));
}

// Planes of every shape the codec special-cases: a single sample, one row, one column, many.
template <typename T>
std::vector<T> testSamples(std::size_t count, unsigned seed) {
    // The standard fixes the sequence of mt19937, so a failing plane can be rebuilt from its seed.
    std::mt19937 random(seed);
    std::vector<T> samples(count);
    // The integer ramp (i / 3) * 7 gives 0, 0, 0, 7, 7, 7 and so on; in 8 bits it wraps at i =
    // 111, where 259 becomes 3.
    for (std::size_t i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<T, float>) {
            // Comparing floats by value would miss damage here: -0.0f equals 0.0f, and a NaN never
            // equals itself. The NaN carries payload bits, so a codec that passed it through
            // arithmetic could alter them; the round trip therefore compares bytes.
            const float specials[] = {0.0f,
                                      -0.0f,
                                      1.0f,
                                      std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::denorm_min(),
                                      std::bit_cast<float>(0x7FC01234u)};
            samples[i] = random() % 4 == 0 ? specials[random() % 6]
                                           : static_cast<float>(i % 37) / 36.0f + static_cast<float>(random() % 3);
        } else {
            // Smooth ramps with noise and flat stretches: all filters and runs get work.
            samples[i] = random() % 5 == 0 ? static_cast<T>(random()) : static_cast<T>((i / 3) * 7);
        }
    }
    return samples;
}

// Holds no state; it lets the typed test below run once for each component type.
template <typename T>
class ChannelRoundTrip : public testing::Test {};
using ComponentTypes = testing::Types<std::uint8_t, std::uint16_t, float>;
TYPED_TEST_SUITE(ChannelRoundTrip, ComponentTypes);

TYPED_TEST(ChannelRoundTrip, EveryCompressionPredictionAndShapeKeepsTheBytes) {
    using T = TypeParam;
    std::vector<ChannelDataCompressionType> compressions{ChannelDataCompressionType::none,
                                                         ChannelDataCompressionType::zip};
    // compress() ends the process when RLE is asked for on a wider sample, so the other types skip
    // it.
    if (sizeof(T) == 1) {
        compressions.push_back(ChannelDataCompressionType::rle);
    }
    const std::pair<std::int64_t, std::int64_t> shapes[] = {{1, 1}, {1, 57}, {301, 1}, {131, 29}};
    unsigned seed = 1;
    for (const auto compression : compressions) {
        for (const auto prediction : {PredictionType::none, PredictionType::sub, PredictionType::up,
                                      PredictionType::average, PredictionType::paeth}) {
            for (const auto& [w, h] : shapes) {
                for (const auto ineffective : {IneffectiveCompression::keep, IneffectiveCompression::discard}) {
                    // Each combination takes a new seed and so gets its own plane.
                    const std::vector<T> samples = testSamples<T>(static_cast<std::size_t>(w * h), seed++);
                    auto channel = hostChannel(samples);
                    channel.compress(compression, prediction, w, h, ineffective);
                    EXPECT_TRUE(channel.dataIsBigEndian);
                    // With `discard` either form is a valid outcome, depending on whether the data
                    // shrank, so the stored types are asserted for `keep` only.
                    if (ineffective == IneffectiveCompression::keep) {
                        EXPECT_EQ(channel.compressionType, compression);
                        EXPECT_EQ(channel.predictionType, prediction);
                    }
                    const bool isRLE = channel.compressionType == ChannelDataCompressionType::rle;
                    // Judged by the type the channel ended up with: an RLE result has one count
                    // per row, while a discarded one must not leave counts behind.
                    EXPECT_EQ(channel.scanlineByteCounts.size(), isRLE ? static_cast<std::size_t>(h) : 0u);
                    channel.decompress(w, h);
                    EXPECT_EQ(channel.data, hostBytes(samples))
                        << qic::rawValue(compression) << " " << qic::rawValue(prediction) << " " << w << "x" << h;
                    EXPECT_FALSE(channel.dataIsBigEndian);
                    EXPECT_EQ(channel.compressionType, ChannelDataCompressionType::none);
                    EXPECT_EQ(channel.predictionType, PredictionType::none);
                }
            }
        }
    }
}

TEST(ChannelCompression, StoredFormsAreThoseOfTheFiles) {
    const std::vector<std::uint8_t> samples(64 * 4, 7);
    auto rle = hostChannel(samples);
    rle.compress(ChannelDataCompressionType::rle, PredictionType::none, 64, 4, IneffectiveCompression::keep);
    // Each row of 64 equal bytes is one repeat packet.
    EXPECT_EQ(rle.scanlineByteCounts, (std::vector<std::int64_t>{2, 2, 2, 2}));
    // As a signed byte the PackBits header 0xC1 is -63, which means 1 + 63 = 64 copies of the next
    // byte.
    EXPECT_EQ(rle.data, (Bytes{0xC1, 7, 0xC1, 7, 0xC1, 7, 0xC1, 7}));

    auto zip = hostChannel(samples);
    zip.compress(ChannelDataCompressionType::zip, PredictionType::sub, 64, 4, IneffectiveCompression::keep);
    // Compared after inflating, because the deflate stream may differ between zlib builds while
    // its contents do not.
    EXPECT_EQ(qck::zipUncompressed(zip.data, samples.size()), filtered(samples, PredictionType::sub, 64, 4));
}

// A zlib stream spends six bytes on header and checksum alone, so a two-byte plane cannot shrink.
TEST(ChannelCompression, IneffectiveCompressionIsDiscardedWithItsFilter) {
    auto discarded = hostChannel<std::uint16_t>({0x0102});
    discarded.compress(ChannelDataCompressionType::zip, PredictionType::sub, 1, 1, IneffectiveCompression::discard);
    EXPECT_EQ(discarded.compressionType, ChannelDataCompressionType::none);
    EXPECT_EQ(discarded.predictionType, PredictionType::none);
    // Discarding undoes the filter but does not return to host order; the channel is still in
    // stored form.
    EXPECT_TRUE(discarded.dataIsBigEndian);
    EXPECT_EQ(discarded.data, (Bytes{0x01, 0x02}));

    // A float plane, whose filter regroups bytes: discarding must put them back.
    auto floats = hostChannel<float>({1.0f, -2.5f});
    floats.compress(ChannelDataCompressionType::zip, PredictionType::paeth, 2, 1, IneffectiveCompression::discard);
    EXPECT_EQ(floats.predictionType, PredictionType::none);
    EXPECT_EQ(floats.data, (Bytes{0x3F, 0x80, 0, 0, 0xC0, 0x20, 0, 0}));

    // One row has nothing above it, so Up leaves 1, 2, 3. PackBits needs a header before that
    // literal run, making four bytes out of three.
    auto rle = hostChannel<std::uint8_t>({1, 2, 3});
    rle.compress(ChannelDataCompressionType::rle, PredictionType::up, 3, 1, IneffectiveCompression::discard);
    EXPECT_EQ(rle.compressionType, ChannelDataCompressionType::none);
    EXPECT_TRUE(rle.scanlineByteCounts.empty());
    EXPECT_EQ(rle.data, (Bytes{1, 2, 3}));

    // `keep` accepts a stream longer than its input. A single column has no left neighbour, so the
    // inflated Sub data is still 01 02.
    auto kept = hostChannel<std::uint16_t>({0x0102});
    kept.compress(ChannelDataCompressionType::zip, PredictionType::sub, 1, 1, IneffectiveCompression::keep);
    EXPECT_EQ(kept.compressionType, ChannelDataCompressionType::zip);
    EXPECT_EQ(kept.predictionType, PredictionType::sub);
    EXPECT_EQ(qck::zipUncompressed(kept.data, 2), (Bytes{0x01, 0x02}));
}

// Empty data does fit 0 × 3, so the size precondition holds and the failure is an exception, not
// an abort.
TEST(ChannelCompression, RLEOfEmptyRowsFails) {
    auto channel = hostChannel<std::uint8_t>({});
    try {
        channel.compress(ChannelDataCompressionType::rle, PredictionType::none, 0, 3, IneffectiveCompression::keep);
        FAIL() << "no error";
    } catch (const qic::ImageCoreError& error) {
        EXPECT_EQ(error.code(), ImageCoreErrorCode::unknownError);
    }
}

TEST(ChannelDecompression, RLEByteCountsAreChecked) {
    const Bytes rows{0xFE, 1, 0xFE, 2}; // two rows of three bytes
    struct Case {
        const char* name;
        std::vector<std::int64_t> counts;
        ImageCoreErrorCode error;
    };
    // The number of counts must equal the height, whatever they add up to: {2, 2, 0} matches the
    // four bytes present and still fails. Bad values are reported as corrupt data instead: 2 + 3
    // runs past the four bytes, 2 plus the int64 maximum would overflow a plain sum, and {2, 0}
    // yields three of the six bytes needed.
    const Case cases[] = {
        {"one count short", {2}, ImageCoreErrorCode::unknownError},
        {"one count too many", {2, 2, 0}, ImageCoreErrorCode::unknownError},
        {"counts past the data", {2, 3}, ImageCoreErrorCode::fileReadCorruptedDataError},
        {"negative count", {-1, 2}, ImageCoreErrorCode::fileReadCorruptedDataError},
        {"huge count", {2, std::numeric_limits<std::int64_t>::max()}, ImageCoreErrorCode::fileReadCorruptedDataError},
        {"rows decode short", {2, 0}, ImageCoreErrorCode::fileReadCorruptedDataError},
    };
    for (const auto& c : cases) {
        auto channel = storedChannel<std::uint8_t>(rows, ChannelDataCompressionType::rle);
        channel.scanlineByteCounts = c.counts;
        EXPECT_EQ(decompressError(channel, 3, 2), c.error) << c.name;
        // A failed call must not leave half-decoded data or changed labels behind.
        EXPECT_EQ(channel.data, rows) << c.name;
        EXPECT_EQ(channel.compressionType, ChannelDataCompressionType::rle) << c.name;
        EXPECT_TRUE(channel.dataIsBigEndian) << c.name;
    }
    auto good = storedChannel<std::uint8_t>(rows, ChannelDataCompressionType::rle);
    good.scanlineByteCounts = {2, 2};
    good.decompress(3, 2);
    EXPECT_EQ(good.data, (Bytes{1, 1, 1, 2, 2, 2}));
    // Success does not clear the counts, so they can outlast the compression they describe.
    EXPECT_EQ(good.scanlineByteCounts, (std::vector<std::int64_t>{2, 2}));
}

// The packet is valid and fills the row of three; the empty count list alone causes the error.
TEST(ChannelDecompression, RLEChannelWithoutByteCountsFails) {
    auto channel = storedChannel<std::uint8_t>({0xFE, 1}, ChannelDataCompressionType::rle);
    EXPECT_EQ(decompressError(channel, 3, 1), ImageCoreErrorCode::unknownError);
}

// The header 0xFD means four copies, one more than the row holds. The codec's own exception type
// reaches the caller unconverted, so callers of decompress() have to expect it besides
// ImageCoreError.
TEST(ChannelDecompression, PackBitsErrorsPassThrough) {
    auto overlong = storedChannel<std::uint8_t>({0xFD, 1}, ChannelDataCompressionType::rle); // four bytes
    overlong.scanlineByteCounts = {2};
    EXPECT_THROW(overlong.decompress(3, 1), qck::CompressionError);
    EXPECT_EQ(overlong.data, (Bytes{0xFD, 1}));
}

TEST(ChannelDecompression, DataOfTheWrongSizeIsCorrupt) {
    // The stream inflates without error, but to 11 bytes where 3 × 2 samples of two bytes need 12.
    auto shortZip = storedChannel<std::uint16_t>(qck::zipCompressed(Bytes(11, 0)), ChannelDataCompressionType::zip);
    EXPECT_EQ(decompressError(shortZip, 3, 2), ImageCoreErrorCode::fileReadCorruptedDataError);
    EXPECT_EQ(shortZip.compressionType, ChannelDataCompressionType::zip);

    // One byte short of 2 × 2 × 4 = 16; uncompressed data gets the same size check.
    auto plain = storedChannel<float>(Bytes(15, 0), ChannelDataCompressionType::none, PredictionType::sub);
    EXPECT_EQ(decompressError(plain, 2, 2), ImageCoreErrorCode::fileReadCorruptedDataError);

    // 78 9C is a valid zlib header; the next byte opens a stored block whose length fields are cut
    // short.
    auto badStream = storedChannel<std::uint8_t>({0x78, 0x9C, 1, 2, 3}, ChannelDataCompressionType::zip);
    EXPECT_THROW(badStream.decompress(2, 2), qck::CompressionError);
    EXPECT_EQ(badStream.data, (Bytes{0x78, 0x9C, 1, 2, 3}));
}

// Dimensions are judged against the stored length before decoding. Deflate expands at most 1032 to
// 1, and PackBits at most 64 to 1, as two bytes give up to 128. An attempt to allocate first would
// surface as a different exception and escape decompressError().
TEST(ChannelDecompression, ClaimedSizesAreCheckedBeforeAnythingIsReserved) {
    constexpr std::int64_t big = std::int64_t{1} << 40;
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const Bytes stream = qck::zipCompressed(Bytes(1000, 0));
    struct Case {
        const char* name;
        ChannelDataCompressionType compression;
        Bytes data;
        std::int64_t w, h;
        std::size_t counts;
    };
    // In the second case 10321 samples already exceed 10 × 1032 = 10320. 2^31 × 2^31 = 2^62 still
    // fits in int64, and only the two bytes per sample overflow it. -1 × -4 gives a
    // harmless-looking 4, so each dimension's sign matters, not just the product's.
    const Case cases[] = {
        // One terabyte from a thousand bytes of zip data or sixty-four kilobytes of PackBits.
        {"zip past 1032×", ChannelDataCompressionType::zip, stream, big, 1, 0},
        {"zip just past 1032×", ChannelDataCompressionType::zip, Bytes(10, 0), 1032 * 10 + 1, 1, 0},
        {"PackBits past 64×", ChannelDataCompressionType::rle, Bytes(64, 0x81), big / 64, 64, 64},
        {"W × H overflows", ChannelDataCompressionType::zip, stream, max, max, 0},
        {"W × H × S overflows", ChannelDataCompressionType::none, Bytes(4, 0), std::int64_t{1} << 31,
         std::int64_t{1} << 31, 0},
        {"negative width", ChannelDataCompressionType::zip, stream, -4, 250, 0},
        {"negative width uncompressed", ChannelDataCompressionType::none, Bytes(4, 0), -1, -4, 0},
    };
    for (const auto& c : cases) {
        auto channel = storedChannel<std::uint16_t>(c.data, c.compression);
        // For PackBits, 64 counts of 1 agree with both the 64 rows and the 64 data bytes, leaving
        // the claimed size as the reason to fail.
        channel.scanlineByteCounts.assign(c.counts, 1);
        EXPECT_EQ(decompressError(channel, c.w, c.h), ImageCoreErrorCode::fileReadCorruptedDataError) << c.name;
        EXPECT_EQ(channel.data, c.data) << c.name;
    }
}

// The plane has no samples although one dimension is 2^40. A scratch buffer sized by one row, or a
// list sized by the row count, would ask for terabytes here.
TEST(ChannelDecompression, EmptyPlanesOfHugeWidthReserveNothing) {
    constexpr std::int64_t huge = std::int64_t{1} << 40;
    for (const auto prediction : {PredictionType::sub, PredictionType::paeth}) {
        auto floats = storedChannel<float>({}, ChannelDataCompressionType::none, prediction);
        floats.decompress(huge, 0);
        EXPECT_TRUE(floats.data.empty());
        floats.compress(ChannelDataCompressionType::none, prediction, huge, 0, IneffectiveCompression::keep);
        EXPECT_TRUE(floats.data.empty());
        auto rows = storedChannel<std::uint16_t>({}, ChannelDataCompressionType::none, prediction);
        rows.decompress(0, huge);
        EXPECT_TRUE(rows.data.empty());
    }
}

// Broken preconditions abort instead of throwing. EXPECT_DEATH runs its statement in a child
// process, so `sixteen` is unchanged here and can be used again; the text is matched against the
// child's error output.
TEST(ChannelCompressionDeathTest, MisuseByCallersIsFatal) {
    auto compressed = storedChannel<std::uint8_t>({1}, ChannelDataCompressionType::zip);
    EXPECT_DEATH(
        compressed.compress(ChannelDataCompressionType::zip, PredictionType::none, 1, 1, IneffectiveCompression::keep),
        "already compressed");
    auto sixteen = hostChannel<std::uint16_t>({1, 2});
    EXPECT_DEATH(
        sixteen.compress(ChannelDataCompressionType::rle, PredictionType::none, 2, 1, IneffectiveCompression::keep),
        "8-bit channels only");
    EXPECT_DEATH(
        sixteen.compress(ChannelDataCompressionType::zip, PredictionType::none, 3, 1, IneffectiveCompression::keep),
        "width × height");
    // The channel is still in host order, while decompress() takes the stored form only.
    EXPECT_DEATH(sixteen.decompress(2, 1), "big-endian");
}

} // namespace
