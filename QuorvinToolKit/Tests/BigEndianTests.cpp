/*
 * Checks that conversion to big-endian order puts the most significant byte first in memory, and
 * that converting back gives the same value again.
 */
#include "QuorvinToolKit/Numeric/BigEndian.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

template <typename T>
std::array<unsigned char, sizeof(T)> bytesOf(T value) {
    std::array<unsigned char, sizeof(T)> bytes{};
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

TEST(BigEndian, StoredBytesAreMostSignificantFirst) {
    EXPECT_EQ(bytesOf(qtk::toBigEndian(1.0f)), (std::array<unsigned char, 4>{0x3F, 0x80, 0x00, 0x00}));
    // 258 is 1 * 256 + 2, so the high byte 0x01 has to come before 0x02.
    EXPECT_EQ(bytesOf(qtk::toBigEndian(std::uint16_t{258})), (std::array<unsigned char, 2>{0x01, 0x02}));
    EXPECT_EQ(bytesOf(qtk::toBigEndian(1.0)), (std::array<unsigned char, 8>{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(qtk::toBigEndian(std::uint8_t{200}), 200);
}

TEST(BigEndian, RoundTripsEveryType) {
    for (float f : {0.0f, -0.0f, 1.5f, -3.25e-20f, 1e30f}) {
        // The bit patterns are compared because 0.0f == -0.0f holds, so comparing the floats would
        // not notice a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(qtk::fromBigEndian(qtk::toBigEndian(f))),
                  std::bit_cast<std::uint32_t>(f));
    }
    for (std::uint16_t v : {0, 1, 255, 256, 65535}) {
        EXPECT_EQ(qtk::fromBigEndian(qtk::toBigEndian(v)), v);
    }
    EXPECT_EQ(qtk::fromBigEndian(qtk::toBigEndian(-2.5)), -2.5);
}

} // namespace
