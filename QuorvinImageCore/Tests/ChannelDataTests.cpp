/*
 * Checks the plain behaviour of ChannelData outside compression: the names of its enumerations,
 * its initial and copied state, and the 16-bit range conversions. Those conversions work in place
 * on host-order samples, mapping 0..65535 down to 1..32768 and 0..32768 back up, and they leave
 * other depths alone. The last test covers AnyChannelData, which holds a channel of one depth and
 * gives access to the shared fields without naming that depth.
 */
#include "QuorvinImageCore/PixelModel/ChannelData.hpp"

#include "ChannelTestSupport.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"

#include <gtest/gtest.h>

namespace {

using qic::ChannelByteOrder;
using qic::ChannelData;
using qic::ChannelDataCompressionType;
using qic::PredictionType;
using qic::test::Bytes;
using qic::test::hostBytes;
using qic::test::hostSamples;

TEST(ChannelDataEnumerations, RawStringsMatchExactly) {
    // The literals pin the spelling itself; the loops below would also pass with other names, as
    // long as both directions agreed.
    EXPECT_EQ(qic::rawValue(ChannelDataCompressionType::none), "None");
    EXPECT_EQ(qic::rawValue(ChannelDataCompressionType::rle), "RLE");
    EXPECT_EQ(qic::rawValue(ChannelDataCompressionType::zip), "Zip");
    EXPECT_EQ(qic::rawValue(PredictionType::average), "Average");
    for (auto type :
         {ChannelDataCompressionType::none, ChannelDataCompressionType::rle, ChannelDataCompressionType::zip}) {
        EXPECT_EQ(qic::channelDataCompressionType(qic::rawValue(type)), type);
    }
    for (auto type : {PredictionType::none, PredictionType::sub, PredictionType::up, PredictionType::average,
                      PredictionType::paeth}) {
        EXPECT_EQ(qic::predictionType(qic::rawValue(type)), type);
    }
    // Lookup is case-sensitive and reports an unknown name as nullopt instead of falling back to
    // none.
    EXPECT_EQ(qic::channelDataCompressionType("zip"), std::nullopt);
    EXPECT_EQ(qic::channelDataCompressionType("rle"), std::nullopt);
    EXPECT_EQ(qic::predictionType("sub"), std::nullopt);
    EXPECT_EQ(qic::predictionType(""), std::nullopt);
}

// The constructor stores its arguments as given: bytes labelled Zip are neither inflated nor
// checked. An RLE channel therefore needs its byte counts filled in afterwards.
TEST(ChannelData, StartsWithoutByteCountsOrAnnotations) {
    const ChannelData<std::uint16_t> channel(Bytes{1, 2, 3, 4}, ChannelByteOrder::bigEndian,
                                             ChannelDataCompressionType::zip, PredictionType::sub);
    EXPECT_EQ(channel.data, (Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(channel.dataIsBigEndian);
    EXPECT_EQ(channel.compressionType, ChannelDataCompressionType::zip);
    EXPECT_EQ(channel.predictionType, PredictionType::sub);
    EXPECT_TRUE(channel.scanlineByteCounts.empty());
    EXPECT_TRUE(channel.userInfo.empty());
}

// A copy owns its bytes and annotations, so changing one channel cannot alter another.
TEST(ChannelData, CopiesAreIndependent) {
    ChannelData<std::uint8_t> a(Bytes{1, 2}, ChannelByteOrder::host, ChannelDataCompressionType::none,
                                PredictionType::none);
    ChannelData<std::uint8_t> b = a;
    b.data[0] = 9;
    b.userInfo["length"] = std::int64_t{5};
    EXPECT_EQ(a.data[0], 1);
    EXPECT_TRUE(a.userInfo.empty());
}

TEST(ChannelData16BitRange, ReduceAndExpandMapTheLevels) {
    ChannelData<std::uint16_t> channel(hostBytes<std::uint16_t>({0, 1, 2, 3, 65534, 65535}), ChannelByteOrder::host,
                                       ChannelDataCompressionType::none, PredictionType::none);
    channel.reduce16BitColorRange();
    // Reducing follows v / 2 + 1 with integer division: 0 and 1 both become 1, 3 becomes 2, and
    // 65535 becomes 32767 + 1 = 32768. The result is never 0.
    EXPECT_EQ(hostSamples<std::uint16_t>(channel.data), (std::vector<std::uint16_t>{1, 1, 2, 2, 32768, 32768}));

    ChannelData<std::uint16_t> stored(hostBytes<std::uint16_t>({0, 1, 2, 16384, 32768}), ChannelByteOrder::host,
                                      ChannelDataCompressionType::none, PredictionType::none);
    stored.expand16BitColorRange();
    // Expanding follows 2v - 1, so 2 becomes 3 and 32768 becomes 65535. Zero is a special case and
    // stays 0, since 2 × 0 - 1 would wrap to 65535.
    EXPECT_EQ(hostSamples<std::uint16_t>(stored.data), (std::vector<std::uint16_t>{0, 1, 3, 32767, 65535}));
}

// Reducing merges each even level with the odd one above it, and expanding returns the odd one.
// Level 6 becomes 4 and then 7; level 7 also becomes 4 and comes back as 7. Running all 65536
// levels covers both ends.
TEST(ChannelData16BitRange, ReduceThenExpandKeepsOddLevels) {
    std::vector<std::uint16_t> levels(65536);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = static_cast<std::uint16_t>(i);
    }
    ChannelData<std::uint16_t> channel(hostBytes(levels), ChannelByteOrder::host, ChannelDataCompressionType::none,
                                       PredictionType::none);
    channel.reduce16BitColorRange();
    channel.expand16BitColorRange();
    const auto back = hostSamples<std::uint16_t>(channel.data);
    for (std::size_t v = 0; v < levels.size(); ++v) {
        // ASSERT stops at the first wrong level instead of reporting thousands of them.
        ASSERT_EQ(back[v], v == 0 ? 1 : (v % 2 == 1 ? v : v + 1)) << v;
    }
}

// 32768 is the last level that fits: 2 × 32769 - 1 = 65537 exceeds 16 bits. The bad level follows
// two valid ones, so the unchanged data shows that the call does not leave a partly converted
// plane behind.
TEST(ChannelData16BitRange, ExpandRefusesLevelsAbove32768AndLeavesTheChannel) {
    const Bytes input = hostBytes<std::uint16_t>({2, 32768, 32769, 4});
    ChannelData<std::uint16_t> channel(input, ChannelByteOrder::host, ChannelDataCompressionType::none,
                                       PredictionType::none);
    try {
        channel.expand16BitColorRange();
        FAIL() << "no error";
    } catch (const qic::ImageCoreError& error) {
        EXPECT_EQ(error.code(), qic::ImageCoreErrorCode::fileReadCorruptedDataError);
    }
    EXPECT_EQ(channel.data, input);
}

// Both calls are allowed on any depth and do nothing there, so callers need not test the depth
// first. Eight bytes make eight 8-bit samples or two floats.
TEST(ChannelData16BitRange, OtherDepthsAreLeftUnchanged) {
    const Bytes bytes{0, 1, 0x80, 0xFF, 0x12, 0x34, 0x56, 0x78};
    ChannelData<std::uint8_t> eight(bytes, ChannelByteOrder::host, ChannelDataCompressionType::none,
                                    PredictionType::none);
    ChannelData<float> floats(bytes, ChannelByteOrder::host, ChannelDataCompressionType::none, PredictionType::none);
    eight.reduce16BitColorRange();
    eight.expand16BitColorRange();
    floats.reduce16BitColorRange();
    floats.expand16BitColorRange();
    EXPECT_EQ(eight.data, bytes);
    EXPECT_EQ(floats.data, bytes);
}

// Wrong byte order is a caller's mistake and aborts, unlike a level out of range, which comes from
// the data and throws.
TEST(ChannelDataDeathTest, RangeConversionsNeedHostOrder) {
    ChannelData<std::uint16_t> channel(Bytes{0, 1}, ChannelByteOrder::bigEndian, ChannelDataCompressionType::none,
                                       PredictionType::none);
    EXPECT_DEATH(channel.reduce16BitColorRange(), "host byte order");
    EXPECT_DEATH(channel.expand16BitColorRange(), "host byte order");
}

TEST(AnyChannelData, ExposesTheSharedFieldsOfEveryDepth) {
    std::vector<qic::AnyChannelData> channels;
    channels.emplace_back(ChannelData<std::uint8_t>(Bytes{1}, ChannelByteOrder::bigEndian,
                                                    ChannelDataCompressionType::rle, PredictionType::none));
    channels.emplace_back(ChannelData<float>(Bytes{1, 2, 3, 4}, ChannelByteOrder::bigEndian,
                                             ChannelDataCompressionType::zip, PredictionType::sub));
    // The accessors return references into the held channel, so these edits are visible through
    // as<T>() below.
    channels[0].scanlineByteCounts().push_back(1);
    // std::any_cast needs the exact stored type, so the value is made an int64_t; a plain -1 would
    // be stored as int, and the cast below would throw.
    channels[0].userInfo()["channelID"] = std::int64_t{-1};
    channels[1].setPredictionType(PredictionType::paeth);
    // Leaves five bytes in a float channel: the wrapper does not hold the data to a multiple of
    // the sample size.
    channels[1].data().push_back(5);

    EXPECT_EQ(channels[0].compressionType(), ChannelDataCompressionType::rle);
    ASSERT_NE(channels[0].as<std::uint8_t>(), nullptr);
    EXPECT_EQ(channels[0].as<std::uint8_t>()->scanlineByteCounts, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(std::any_cast<std::int64_t>(channels[0].userInfo().at("channelID")), -1);
    // Asking for a depth other than the one held gives a null pointer, not a conversion or an
    // exception, so callers must test the result.
    EXPECT_EQ(channels[0].as<float>(), nullptr);
    ASSERT_NE(channels[1].as<float>(), nullptr);
    EXPECT_EQ(channels[1].as<float>()->predictionType, PredictionType::paeth);
    EXPECT_EQ(channels[1].data(), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(channels[1].as<std::uint16_t>(), nullptr);
}

} // namespace
