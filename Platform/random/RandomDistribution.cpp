/*
 * Maps random words onto a closed integer range, either evenly or as a bell curve cut off at the
 * ends. The even draw adds a bounded offset to the lowest value; the Gaussian draw repeats until a
 * rounded value falls inside. The base constructor puts the ends in order first, so the derived
 * mean and deviation are computed from ordered members.
 */
#include "Platform/random/RandomDistribution.hpp"

#include <cmath>
#include <numbers>
#include <utility>

namespace gk {

RandomDistribution::RandomDistribution(std::shared_ptr<RandomSource> source, std::int64_t lowestValue,
                                       std::int64_t highestValue)
    : m_source(std::move(source)), m_lowest(lowestValue), m_highest(highestValue) {
    if (m_highest < m_lowest) {
        std::swap(m_lowest, m_highest);
    }
}

std::uint64_t RandomDistribution::numberOfPossibleOutcomes() const {
    // Unsigned arithmetic wraps where a signed difference could overflow: -5 to 5 gives 11, and
    // INT64_MIN to INT64_MAX gives 2^64, which wraps to 0.
    return static_cast<std::uint64_t>(m_highest) - static_cast<std::uint64_t>(m_lowest) + 1;
}

std::int64_t RandomDistribution::nextInt() {
    const std::uint64_t count = numberOfPossibleOutcomes();
    // With a count of 0 every 64-bit value is an outcome, so two words are joined directly;
    // nextInt64(0) would answer 0 each time.
    const std::uint64_t offset =
        count == 0 ? (std::uint64_t{m_source->nextBits()} << 32) | m_source->nextBits() : m_source->nextInt64(count);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(m_lowest) + offset);
}

GaussianDistribution::GaussianDistribution(std::shared_ptr<RandomSource> source, std::int64_t lowestValue,
                                           std::int64_t highestValue)
    : RandomDistribution(std::move(source), lowestValue, highestValue),
      m_mean((static_cast<double>(m_lowest) + static_cast<double>(m_highest)) / 2),
      m_deviation((static_cast<double>(m_highest) - static_cast<double>(m_lowest)) / 6) {}

std::int64_t GaussianDistribution::nextInt() {
    const double lowest = static_cast<double>(m_lowest);
    const double highest = static_cast<double>(m_highest);
    for (;;) {
        // Box–Muller: u1 in (0, 1] keeps the logarithm finite.
        const double u1 = 1.0 - m_source->nextUniformDouble();
        const double u2 = m_source->nextUniformDouble();
        const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
        const double value = std::round(m_mean + m_deviation * z);
        if (value >= lowest && value <= highest) {
            // The range check above keeps the conversion inside the 64-bit range, except at
            // its very top where a double of 2^63 would not fit.
            if (value >= 0x1p63) {
                continue;
            }
            return static_cast<std::int64_t>(value);
        }
    }
}

} // namespace gk
