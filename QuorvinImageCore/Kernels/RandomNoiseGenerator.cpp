#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"

#include "Platform/ci/Filter.hpp"
#include "Platform/random/RandomDistribution.hpp"

#include <array>
#include <cstddef>
#include <vector>

namespace qic {

namespace {

constexpr std::array<std::uint8_t, 16> kSeed{};

ci::Image makeTile(gk::RandomDistribution& distribution) {
    constexpr std::size_t side = RandomNoiseGenerator::tileSide;
    std::vector<std::byte> bytes(side * side * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const auto r = distribution.nextInt(), g = distribution.nextInt(), b = distribution.nextInt(),
                   a = distribution.nextInt();
        bytes[i] = std::byte(a), bytes[i + 1] = std::byte(r), bytes[i + 2] = std::byte(g), bytes[i + 3] = std::byte(b);
    }
    const ci::Image tile = ci::Image::fromBitmap(bytes, side * 4, side, side, ci::Format::ARGB8);
    return tile.samplingNearest().applyingFilter("CIAffineTile");
}

} // namespace

const ci::Image& RandomNoiseGenerator::uniform() {
    static const ci::Image image = [] {
        gk::RandomDistribution distribution(std::make_shared<gk::ARC4RandomSource>(kSeed), 0, 255);
        return makeTile(distribution);
    }();
    return image;
}

const ci::Image& RandomNoiseGenerator::gaussian() {
    static const ci::Image image = [] {
        gk::GaussianDistribution distribution(std::make_shared<gk::ARC4RandomSource>(kSeed), 0, 255);
        return makeTile(distribution);
    }();
    return image;
}

} // namespace qic
