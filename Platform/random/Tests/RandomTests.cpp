/*
 * Tests the generators against fixed keystreams, repeated seeds and range limits, and the
 * distributions against statistical expectations. The statistical tests use fixed seeds, so a
 * given build draws the same values on each run and the tolerances cannot fail now and then by
 * chance. Only the comparison of two system-seeded sources depends on real entropy.
 */
#include "Platform/random/RandomDistribution.hpp"
#include "Platform/random/RandomSource.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Published keystreams of the cipher for three short keys.
TEST(ARC4RandomSource, ProducesTheCipherKeystream) {
    struct Case {
        std::string_view key;
        std::vector<std::uint8_t> keystream;
    };
    const std::vector<Case> cases = {
        {"Key", {0xEB, 0x9F, 0x77, 0x81, 0xB7, 0x34, 0xCA, 0x72, 0xA7, 0x19}},
        {"Wiki", {0x60, 0x44, 0xDB, 0x6D, 0x41, 0xB7}},
        {"Secret", {0x04, 0xD4, 0x6B, 0x05, 0x3C, 0xA8, 0x7B, 0x59}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        gk::ARC4RandomSource source(bytesOf(c.key));
        std::vector<std::uint8_t> stream;
        for (std::size_t i = 0; i < c.keystream.size(); ++i) {
            stream.push_back(source.nextByte());
        }
        EXPECT_EQ(stream, c.keystream);
    }
}

TEST(ARC4RandomSource, WordsTakeTheFirstByteAsLeastSignificant) {
    gk::ARC4RandomSource source(bytesOf("Key"));
    // The keystream starts EB 9F 77 81, and the first byte lands in the lowest position, giving
    // 0x81779FEB.
    EXPECT_EQ(source.nextBits(), 0x81779FEBu);
    EXPECT_EQ(source.nextBits(), 0x72CA34B7u);
}

TEST(ARC4RandomSource, DropValuesSkipsWholeWords) {
    gk::ARC4RandomSource dropped(bytesOf("Key"));
    dropped.dropValues(1);
    // Dropping one word skips four bytes, so this word begins at the fifth, B7, and equals the
    // second word of an undisturbed source.
    EXPECT_EQ(dropped.nextBits(), 0x72CA34B7u);
}

TEST(ARC4RandomSource, FixedSeedRepeatsAndSystemSeedsDiffer) {
    const std::array<std::uint8_t, 16> zeros{};
    gk::ARC4RandomSource a(zeros);
    gk::ARC4RandomSource b(zeros);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(a.nextBits(), b.nextBits());
    }
    gk::ARC4RandomSource c;
    gk::ARC4RandomSource d;
    EXPECT_EQ(c.seed().size(), 32u);
    // Both seeds are 32 bytes from the system, so a chance match is practically impossible.
    EXPECT_NE(c.seed(), d.seed());
}

TEST(ARC4RandomSource, EmptySeedIsUsable) {
    gk::ARC4RandomSource empty(std::span<const std::uint8_t>{});
    const std::array<std::uint8_t, 1> zero{};
    gk::ARC4RandomSource oneZero(zero);
    // The key schedule puts a single zero byte in place of an empty seed, so both sources must run
    // the same keystream.
    EXPECT_EQ(empty.nextBits(), oneZero.nextBits());
}

TEST(LinearCongruentialRandomSource, SameSeedSameSequence) {
    gk::LinearCongruentialRandomSource a(42);
    gk::LinearCongruentialRandomSource b(42);
    gk::LinearCongruentialRandomSource c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const auto bits = a.nextBits();
        ASSERT_EQ(bits, b.nextBits());
        // Once a difference is found, the short circuit stops drawing from c, which then falls
        // behind a and b. That is harmless, as only the first difference counts.
        differs = differs || bits != c.nextBits();
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(a.seed(), 42u);
    // Seed 0: the first state is the increment alone.
    gk::LinearCongruentialRandomSource zero(0);
    EXPECT_EQ(zero.nextBits(), static_cast<std::uint32_t>(1442695040888963407ull >> 32));
}

TEST(RandomSource, BoundedDrawsStayInRange) {
    gk::LinearCongruentialRandomSource source(7);
    // The last bound is the hard case for rejection: its threshold is 0x7FFFFFFF, so nearly half
    // of all words are drawn again. For 1 and 2 the threshold is 0 and no word is rejected.
    for (std::uint32_t bound : {1u, 2u, 3u, 255u, 1000u, 0x8000'0001u}) {
        for (int i = 0; i < 2000; ++i) {
            ASSERT_LT(source.nextInt(bound), bound);
        }
    }
    // Zero needs its own answer, since the threshold would otherwise be a remainder by zero.
    EXPECT_EQ(source.nextInt(0u), 0u);
    for (int i = 0; i < 2000; ++i) {
        const float f = source.nextUniform();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        const double d = source.nextUniformDouble();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
    }
}

TEST(RandomDistribution, UniformCoversTheClosedRangeEvenly) {
    gk::RandomDistribution distribution(std::make_shared<gk::ARC4RandomSource>(std::array<std::uint8_t, 16>{}), 0, 255);
    EXPECT_EQ(distribution.numberOfPossibleOutcomes(), 256u);
    std::array<int, 256> counts{};
    // 102400 draws over 256 values make 400 the expected count for each.
    constexpr int draws = 256 * 400;
    for (int i = 0; i < draws; ++i) {
        const std::int64_t v = distribution.nextInt();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 255);
        ++counts[static_cast<std::size_t>(v)];
    }
    // Chi-square with 255 degrees of freedom: 350 lies far in the upper tail.
    double chi = 0;
    for (int c : counts) {
        // Each value adds its squared distance from 400, divided by 400: a count of 420 adds 1, a
        // count of 440 adds 4.
        chi += (c - 400.0) * (c - 400.0) / 400.0;
    }
    EXPECT_LT(chi, 350.0);
    EXPECT_GT(counts.front(), 0);
    EXPECT_GT(counts.back(), 0);
}

TEST(RandomDistribution, SwappedEndsAndFullRange) {
    auto source = std::make_shared<gk::LinearCongruentialRandomSource>(1);
    gk::RandomDistribution swapped(source, 5, -5);
    EXPECT_EQ(swapped.lowestValue(), -5);
    EXPECT_EQ(swapped.highestValue(), 5);
    for (int i = 0; i < 500; ++i) {
        const auto v = swapped.nextInt();
        ASSERT_GE(v, -5);
        ASSERT_LE(v, 5);
    }
    gk::RandomDistribution single(source, 9, 9);
    // Equal ends give a count of 1, so the offset can only be 0.
    EXPECT_EQ(single.nextInt(), 9);
    gk::RandomDistribution all(source, INT64_MIN, INT64_MAX);
    // The full range has 2^64 outcomes, which wraps to 0. The draw that follows has no value to
    // compare, as any 64-bit result is valid; it only exercises the two-word path.
    EXPECT_EQ(all.numberOfPossibleOutcomes(), 0u);
    (void)all.nextInt();
}

TEST(GaussianDistribution, CentredWithASixthOfTheRangeAsDeviation) {
    struct Case {
        std::int64_t lowest, highest;
    };
    // The cases cover a mean between two integers (127.5), a range far wider than the generator's
    // rounding, and one so narrow, with a deviation of 3, that rounding to integers shows.
    for (const Case c : {Case{0, 255}, Case{0, 2147483647}, Case{-9, 9}}) {
        SCOPED_TRACE(c.highest);
        gk::GaussianDistribution distribution(std::make_shared<gk::LinearCongruentialRandomSource>(3), c.lowest,
                                              c.highest);
        const double mean = (static_cast<double>(c.lowest) + static_cast<double>(c.highest)) / 2;
        const double deviation = (static_cast<double>(c.highest) - static_cast<double>(c.lowest)) / 6;
        EXPECT_DOUBLE_EQ(distribution.mean(), mean);
        EXPECT_DOUBLE_EQ(distribution.deviation(), deviation);
        constexpr int draws = 40000;
        double sum = 0;
        double squares = 0;
        int withinOne = 0;
        for (int i = 0; i < draws; ++i) {
            const std::int64_t v = distribution.nextInt();
            ASSERT_GE(v, c.lowest);
            ASSERT_LE(v, c.highest);
            const double x = static_cast<double>(v);
            sum += x;
            squares += (x - mean) * (x - mean);
            withinOne += std::abs(x - mean) <= deviation;
        }
        // The mean of 40000 draws has a standard error of about deviation / 200, so the tolerance
        // of 0.03 deviations is roughly six standard errors.
        EXPECT_NEAR(sum / draws, mean, deviation * 0.03);
        // Draws beyond three deviations are redrawn, which narrows the spread by a little.
        EXPECT_NEAR(std::sqrt(squares / draws), deviation * 0.986, deviation * 0.03);
        // Rounding blurs the one-deviation limit in narrow ranges: for -9 to 9, a real draw of 3.4
        // rounds to 3 and counts as within one deviation.
        if (c.highest - c.lowest > 1000) {
            // A normal distribution has 68.27 % of its values within one deviation and 99.73 %
            // within three. As draws beyond three are repeated, the expected share is their
            // quotient, about 0.6845.
            EXPECT_NEAR(withinOne / static_cast<double>(draws), 0.6827 / 0.9973, 0.02);
        }
    }
}

} // namespace
