// Distributions of integers over a closed range, drawing from a shared random source.
// Like their source they take no lock: one thread at a time draws from a distribution and
// from every other user of the same source.
#pragma once

#include "Platform/random/RandomSource.hpp"

#include <cstdint>
#include <memory>

namespace gk {

// Every integer of lowestValue ... highestValue equally likely.
class RandomDistribution {
public:
    // A range with highestValue < lowestValue is taken with its ends swapped.
    RandomDistribution(std::shared_ptr<RandomSource> source, std::int64_t lowestValue, std::int64_t highestValue);
    virtual ~RandomDistribution() = default;

    [[nodiscard]] std::int64_t lowestValue() const { return m_lowest; }
    [[nodiscard]] std::int64_t highestValue() const { return m_highest; }
    // Zero stands for 2^64, the count of the whole 64-bit range.
    [[nodiscard]] std::uint64_t numberOfPossibleOutcomes() const;
    [[nodiscard]] const std::shared_ptr<RandomSource>& source() const { return m_source; }

    [[nodiscard]] virtual std::int64_t nextInt();

protected:
    std::shared_ptr<RandomSource> m_source;
    std::int64_t m_lowest;
    std::int64_t m_highest;
};

// A normal distribution centred on the middle of the range with the range's ends three
// deviations away: mean (lowest + highest) / 2, deviation (highest − lowest) / 6. A draw
// is rounded to the nearest integer (halves away from zero); draws outside the range are
// drawn again, so every value lies in the range.
class GaussianDistribution final : public RandomDistribution {
public:
    GaussianDistribution(std::shared_ptr<RandomSource> source, std::int64_t lowestValue, std::int64_t highestValue);

    [[nodiscard]] double mean() const { return m_mean; }
    [[nodiscard]] double deviation() const { return m_deviation; }

    [[nodiscard]] std::int64_t nextInt() override;

private:
    double m_mean;
    double m_deviation;
};

} // namespace gk
