/*
 * Derives bounded integers, fractions and booleans from the one virtual nextBits(), so a generator
 * only has to supply 32-bit words. Two generators do so: one assembles words from a byte
 * keystream, the other steps a 64-bit state. Every draw advances the generator, and bounded draws
 * may consume several words, so the order and kind of calls determine what later calls return.
 */
#include "Platform/random/RandomSource.hpp"

#include <algorithm>
#include <random>
#include <utility>

namespace gk {

std::uint64_t systemSeed() {
    std::random_device device;
    return (std::uint64_t{device()} << 32) | device();
}

std::int32_t RandomSource::nextInt() { return static_cast<std::int32_t>(nextBits()); }

std::uint32_t RandomSource::nextInt(std::uint32_t upperBound) {
    if (upperBound == 0) {
        return 0;
    }
    // Reject the top partial block of 2^32 so that every residue is equally likely.
    const std::uint32_t threshold = static_cast<std::uint32_t>(-upperBound) % upperBound;
    for (;;) {
        const std::uint32_t bits = nextBits();
        if (bits >= threshold) {
            return bits % upperBound;
        }
    }
}

std::uint64_t RandomSource::nextInt64(std::uint64_t upperBound) {
    if (upperBound == 0) {
        return 0;
    }
    if (upperBound <= 0xFFFF'FFFFu) {
        return nextInt(static_cast<std::uint32_t>(upperBound));
    }
    const std::uint64_t threshold = static_cast<std::uint64_t>(-upperBound) % upperBound;
    for (;;) {
        // The high word is drawn in its own statement, which fixes the order of the two draws and
        // so keeps a seeded sequence reproducible.
        const std::uint64_t high = nextBits();
        const std::uint64_t bits = (high << 32) | nextBits();
        if (bits >= threshold) {
            return bits % upperBound;
        }
    }
}

// A float holds 24 significant bits exactly, so the largest result is 1 - 2^-24 and cannot round
// up to 1.
float RandomSource::nextUniform() { return static_cast<float>(nextBits() >> 8) * 0x1p-24f; }

double RandomSource::nextUniformDouble() {
    const std::uint64_t high = nextBits() >> 6; // 26 bits
    const std::uint64_t low = nextBits() >> 5;  // 27 bits
    // 26 and 27 bits fill the 53 bits that a double holds exactly, so no rounding can reach 1.
    return static_cast<double>((high << 27) | low) * 0x1p-53;
}

bool RandomSource::nextBool() { return (nextBits() >> 31) != 0; }

ARC4RandomSource::ARC4RandomSource() {
    m_seed.resize(32);
    std::random_device device;
    for (std::size_t i = 0; i < m_seed.size(); i += 4) {
        const unsigned int word = device();
        for (std::size_t k = 0; k < 4; ++k) {
            m_seed[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
    }
    schedule();
}

ARC4RandomSource::ARC4RandomSource(std::span<const std::uint8_t> seed) : m_seed(seed.begin(), seed.end()) {
    schedule();
}

void ARC4RandomSource::schedule() {
    for (int i = 0; i < 256; ++i) {
        m_state[i] = static_cast<std::uint8_t>(i);
    }
    const std::uint8_t zero = 0;
    const std::span<const std::uint8_t> key =
        m_seed.empty() ? std::span<const std::uint8_t>(&zero, 1)
                       : std::span<const std::uint8_t>(m_seed.data(), std::min<std::size_t>(m_seed.size(), 256));
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        // The key repeats over the 256 steps. Swapping only reorders the table, so it still holds
        // each byte value once.
        j = static_cast<std::uint8_t>(j + m_state[i] + key[i % key.size()]);
        std::swap(m_state[i], m_state[j]);
    }
    m_i = 0;
    m_j = 0;
}

std::uint8_t ARC4RandomSource::nextByte() {
    m_i = static_cast<std::uint8_t>(m_i + 1);
    m_j = static_cast<std::uint8_t>(m_j + m_state[m_i]);
    std::swap(m_state[m_i], m_state[m_j]);
    return m_state[static_cast<std::uint8_t>(m_state[m_i] + m_state[m_j])];
}

std::uint32_t ARC4RandomSource::nextBits() {
    std::uint32_t word = 0;
    for (int k = 0; k < 4; ++k) {
        word |= std::uint32_t{nextByte()} << (8 * k);
    }
    return word;
}

void ARC4RandomSource::dropValues(std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) {
        (void)nextBits();
    }
}

LinearCongruentialRandomSource::LinearCongruentialRandomSource() : LinearCongruentialRandomSource(systemSeed()) {}

std::uint32_t LinearCongruentialRandomSource::nextBits() {
    m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
    // In a generator modulo 2^64 the low bits repeat with short periods, so the upper half is
    // handed out.
    return static_cast<std::uint32_t>(m_state >> 32);
}

} // namespace gk
