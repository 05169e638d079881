// Random sources: generators of uniformly distributed 32-bit words, either seeded by the
// caller (the same seed gives the same sequence on every machine) or by the system.
//
// A source has no lock: it is used from one thread at a time. Distributions
// (RandomDistribution.hpp) hold their source by shared_ptr and draw from it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace gk {

class RandomSource {
public:
    virtual ~RandomSource() = default;

    // The next 32 uniformly distributed bits.
    [[nodiscard]] virtual std::uint32_t nextBits() = 0;

    // A uniform integer over the whole signed 32-bit range.
    [[nodiscard]] std::int32_t nextInt();
    // A uniform integer in 0 ..< upperBound, without modulo bias; 0 when upperBound is 0.
    [[nodiscard]] std::uint32_t nextInt(std::uint32_t upperBound);
    // A uniform integer in 0 ..< upperBound for bounds past 32 bits; 0 when upperBound is 0.
    [[nodiscard]] std::uint64_t nextInt64(std::uint64_t upperBound);
    // A uniform value in [0, 1) with 24 random bits.
    [[nodiscard]] float nextUniform();
    // A uniform value in [0, 1) with 53 random bits (two draws).
    [[nodiscard]] double nextUniformDouble();
    [[nodiscard]] bool nextBool();

protected:
    RandomSource() = default;
    RandomSource(const RandomSource&) = default;
    RandomSource& operator=(const RandomSource&) = default;
};

// The keystream of the ARC4 cipher keyed with the seed. Words are assembled from four
// keystream bytes, the first byte the least significant.
class ARC4RandomSource final : public RandomSource {
public:
    // Seeded from the system with 32 bytes.
    ARC4RandomSource();
    // The cipher takes at most 256 key bytes: a longer seed counts by its first 256. An
    // empty seed counts as one zero byte, since the key schedule needs at least one.
    explicit ARC4RandomSource(std::span<const std::uint8_t> seed);

    [[nodiscard]] const std::vector<std::uint8_t>& seed() const { return m_seed; }
    [[nodiscard]] std::uint32_t nextBits() override;
    // The next keystream byte.
    [[nodiscard]] std::uint8_t nextByte();
    // Discards the next `count` words (4 bytes each), as cipher users do to skip the
    // weak start of the keystream.
    void dropValues(std::size_t count);

private:
    void schedule();

    std::vector<std::uint8_t> m_seed;
    std::uint8_t m_state[256];
    std::uint8_t m_i = 0;
    std::uint8_t m_j = 0;
};

// A 64-bit linear congruential generator (multiplier 6364136223846793005, increment
// 1442695040888963407); each word is the upper half of the new state.
class LinearCongruentialRandomSource final : public RandomSource {
public:
    // Seeded from the system.
    LinearCongruentialRandomSource();
    explicit LinearCongruentialRandomSource(std::uint64_t seed) : m_seed(seed), m_state(seed) {}

    [[nodiscard]] std::uint64_t seed() const { return m_seed; }
    [[nodiscard]] std::uint32_t nextBits() override;

private:
    std::uint64_t m_seed;
    std::uint64_t m_state;
};

// 64 bits from the system's entropy source.
[[nodiscard]] std::uint64_t systemSeed();

} // namespace gk
