#include "QuorvinImageKit/Brushes/BrushRandom.hpp"

#include <algorithm>
#include <cmath>
#include <random>

namespace qik {

namespace {

std::mt19937_64& brushEngine() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

} // namespace

void seedBrushRandom(std::uint64_t seed) { brushEngine().seed(seed); }

double brushRandomUnit() {
    constexpr std::uint64_t top = std::uint64_t{1} << 53;
    std::uniform_int_distribution<std::uint64_t> draw(0, top);
    return std::ldexp(static_cast<double>(draw(brushEngine())), -53);
}

double brushRandomOffset() {
    std::uniform_real_distribution<double> draw(0, 256);
    return draw(brushEngine());
}

double brushRandomGaussian() {
    constexpr double top = 2147483647.0;
    std::normal_distribution<double> draw(top / 2, top / 6);
    for (;;) {
        const double v = std::round(draw(brushEngine()));
        if (v >= 0 && v <= top) {
            return v / top;
        }
    }
}

} // namespace qik
