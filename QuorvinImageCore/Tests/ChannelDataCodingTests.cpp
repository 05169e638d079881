/*
 * Checks how a ChannelData is written to a property list record and read back. A record holds the
 * compression name, the prediction name when there is one, and the raw stored bytes; byte counts
 * and annotations are not part of it. Because byte order is not recorded either, encoding accepts
 * big-endian channels only and decoding marks its result as big-endian. Decoding checks names and
 * types but not whether the bytes can be decompressed, which shows up in a later decompress()
 * call.
 */
#include "QuorvinImageCore/PixelModel/ChannelData.hpp"

#include "ChannelTestSupport.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"

#include <gtest/gtest.h>

namespace {

using fnd::DecodingError;
using fnd::plist::Data;
using fnd::plist::Dictionary;
using fnd::plist::Value;
using qic::ChannelByteOrder;
using qic::ChannelData;
using qic::ChannelDataCompressionType;
using qic::IneffectiveCompression;
using qic::PredictionType;
using qic::test::Bytes;
using qic::test::hostBytes;

// Encodes to a value tree instead of file bytes, so tests can look at single keys. If the result
// is no dictionary, the failure is recorded and an empty one returned, which avoids a null
// dereference.
template <typename T>
Dictionary encoded(const ChannelData<T>& channel) {
    const Value value = fnd::PropertyListEncoder().encodeValue(channel);
    const auto* dictionary = value.getIf<Dictionary>();
    EXPECT_NE(dictionary, nullptr);
    return dictionary ? *dictionary : Dictionary{};
}

// Builds the channel straight from a hand-made record, which lets tests supply records the encoder
// would not write.
template <typename T>
ChannelData<T> decoded(const Dictionary& record) {
    return fnd::PropertyListDecoder().decodeValue<ChannelData<T>>(Value(record));
}

// Keeps the dictionary's iteration order, so comparisons check the order of the keys as well as
// their names.
std::vector<std::string> keysOf(const Dictionary& dictionary) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : dictionary) {
        keys.push_back(key);
    }
    return keys;
}

TEST(ChannelDataCoding, WritesCompressionAlwaysAndPredictionUnlessNone) {
    const ChannelData<std::uint8_t> plain(Bytes{1, 2, 3}, ChannelByteOrder::bigEndian, ChannelDataCompressionType::none,
                                          PredictionType::none);
    // Compression is written even when it is "None", while a prediction of none leaves its key
    // out.
    const Dictionary a = encoded(plain);
    EXPECT_EQ(keysOf(a), (std::vector<std::string>{"Compression", "Data"}));
    EXPECT_EQ(*a.find("Compression"), Value("None"));
    EXPECT_EQ(*a.find("Data"), Value(Data(Bytes{1, 2, 3})));

    ChannelData<std::uint16_t> zipped(hostBytes<std::uint16_t>({1, 2, 3, 4, 5, 6, 7, 8}), ChannelByteOrder::host,
                                      ChannelDataCompressionType::none, PredictionType::none);
    zipped.compress(ChannelDataCompressionType::zip, PredictionType::sub, 4, 2, IneffectiveCompression::keep);
    // Sets both fields that are not stored; the exact key list below proves that neither leaks
    // into the record.
    zipped.scanlineByteCounts = {7};
    zipped.userInfo["note"] = 1;
    const Dictionary b = encoded(zipped);
    // This order is not alphabetical, so the check also pins the order in which the keys are
    // written.
    EXPECT_EQ(keysOf(b), (std::vector<std::string>{"Compression", "Prediction", "Data"}));
    EXPECT_EQ(*b.find("Compression"), Value("Zip"));
    EXPECT_EQ(*b.find("Prediction"), Value("Sub"));
    EXPECT_EQ(*b.find("Data"), Value(Data(zipped.data)));
}

// The host channel is refused by its flag, even though byte order makes no difference to 8-bit
// samples. The RLE channel is refused although it is big-endian; its byte counts have no key in
// the record, and decompress() cannot work without them.
TEST(ChannelDataCoding, RefusesHostOrderAndRLEChannels) {
    const ChannelData<std::uint8_t> host(Bytes{1}, ChannelByteOrder::host, ChannelDataCompressionType::none,
                                         PredictionType::none);
    const ChannelData<std::uint8_t> rle(Bytes{0, 1}, ChannelByteOrder::bigEndian, ChannelDataCompressionType::rle,
                                        PredictionType::none);
    for (const auto* channel : {&host, &rle}) {
        try {
            (void)fnd::PropertyListEncoder().encodeValue(*channel);
            FAIL() << "no error";
        } catch (const fnd::EncodingError& error) {
            EXPECT_EQ(error.kind(), fnd::EncodingError::Kind::invalidValue);
        }
    }
}

// Only "Data" is required. Missing names fall back to none, and the bytes are taken over
// unswapped.
TEST(ChannelDataCoding, DecodesWithDefaultsAsBigEndian) {
    const auto channel = decoded<float>(Dictionary{{"Data", Value(Data(Bytes{0x3F, 0x80, 0, 0}))}});
    EXPECT_EQ(channel.compressionType, ChannelDataCompressionType::none);
    EXPECT_EQ(channel.predictionType, PredictionType::none);
    EXPECT_TRUE(channel.dataIsBigEndian);
    EXPECT_EQ(channel.data, (Bytes{0x3F, 0x80, 0, 0}));
    EXPECT_TRUE(channel.scanlineByteCounts.empty());
    EXPECT_TRUE(channel.userInfo.empty());

    // Reading is more lenient than writing: an RLE record decodes, although the encoder refuses
    // such channels, and empty data raises no complaint.
    const auto full = decoded<std::uint8_t>(
        Dictionary{{"Compression", Value("RLE")}, {"Prediction", Value("Paeth")}, {"Data", Value(Data(Bytes{}))}});
    EXPECT_EQ(full.compressionType, ChannelDataCompressionType::rle);
    EXPECT_EQ(full.predictionType, PredictionType::paeth);
}

TEST(ChannelDataCoding, DecodingFailures) {
    struct Case {
        const char* name;
        Dictionary record;
        DecodingError::Kind kind;
    };
    const Value data(Data(Bytes{1}));
    // Names are case-sensitive, and an unknown one is corrupt data rather than a silent fallback
    // to none. A missing key and a value of the wrong type are told apart by their own kinds. Each
    // record has a single defect, so the kind can come from nothing else.
    const Case cases[] = {
        {"lower-case zip", {{"Compression", Value("zip")}, {"Data", data}}, DecodingError::Kind::dataCorrupted},
        {"unknown prediction", {{"Prediction", Value("sub")}, {"Data", data}}, DecodingError::Kind::dataCorrupted},
        {"no data", {{"Compression", Value("None")}}, DecodingError::Kind::keyNotFound},
        {"data of the wrong type", {{"Data", Value("bytes")}}, DecodingError::Kind::typeMismatch},
        {"compression of the wrong type",
         {{"Compression", Value(2)}, {"Data", data}},
         DecodingError::Kind::typeMismatch},
    };
    for (const auto& c : cases) {
        try {
            (void)decoded<std::uint8_t>(c.record);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
        }
    }
}

// FE 01 is a valid packet for a row of three, so the missing byte counts are what makes
// decompress() fail, and not the data.
TEST(ChannelDataCoding, DecodedRLEChannelHasNoByteCountsAndFailsToDecompress) {
    auto channel =
        decoded<std::uint8_t>(Dictionary{{"Compression", Value("RLE")}, {"Data", Value(Data(Bytes{0xFE, 1}))}});
    try {
        channel.decompress(3, 1);
        FAIL() << "no error";
    } catch (const qic::ImageCoreError& error) {
        EXPECT_EQ(error.code(), qic::ImageCoreErrorCode::unknownError);
    }
}

TEST(ChannelDataCoding, StoredChannelsRoundTripThroughABinaryPropertyList) {
    constexpr std::int64_t w = 37;
    constexpr std::int64_t h = 11;
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The cast wraps on purpose-free ground for Sub: i = 68 gives 66436, stored as 900, yet
        // neighbours in a row still differ by 977 modulo 65536.
        samples[i] = static_cast<std::uint16_t>(i * 977);
    }
    std::vector<ChannelData<std::uint16_t>> channels;
    for (const auto ineffective : {IneffectiveCompression::discard, IneffectiveCompression::keep}) {
        ChannelData<std::uint16_t> channel(hostBytes(samples), ChannelByteOrder::host, ChannelDataCompressionType::none,
                                           PredictionType::none);
        channel.compress(ChannelDataCompressionType::zip, PredictionType::sub, w, h, ineffective);
        channels.push_back(std::move(channel));
    }
    const Bytes file = fnd::PropertyListEncoder().encode(channels);
    auto back = fnd::PropertyListDecoder().decode<std::vector<ChannelData<std::uint16_t>>>(file);
    // Stops the test on a mismatch, since the loop indexes `channels` by the size of `back`.
    ASSERT_EQ(back.size(), channels.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        // Compared with the channel that was encoded rather than with fixed names, because
        // `discard` may have dropped both compression and filter.
        EXPECT_EQ(back[i].compressionType, channels[i].compressionType);
        EXPECT_EQ(back[i].predictionType, channels[i].predictionType);
        EXPECT_EQ(back[i].data, channels[i].data);
        // Decompressed only after the stored bytes are compared, because this call replaces them.
        // Width and height come from the test, as the record does not hold them.
        back[i].decompress(w, h);
        EXPECT_EQ(back[i].data, hostBytes(samples));
    }
}

} // namespace
