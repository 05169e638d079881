/*
 * Draws two square tiles of random bytes and hands each out as an image that repeats without end.
 * The uniform bytes are kept and feed both the image and the level table, so a kernel that reads
 * levels by index sees the same noise as one that samples the image. Each result sits in a
 * function-local static, which C++ initialises once even when several threads arrive together.
 */
#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"

#include "Platform/ci/Filter.hpp"
#include "Platform/random/RandomDistribution.hpp"

#include <array>
#include <cstddef>
#include <vector>

namespace qic {

namespace {

constexpr std::array<std::uint8_t, 16> kSeed{};

// A tile's bytes, ARGB a pixel, top row first.
std::vector<std::byte> drawnTile(gk::RandomDistribution& distribution) {
    constexpr std::size_t side = RandomNoiseGenerator::tileSide;
    std::vector<std::byte> bytes(side * side * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // Declarators are evaluated from left to right, so the stream is used up red, green, blue,
        // alpha, although alpha is stored first. Drawing the four as arguments of one call would
        // leave their order open.
        const auto r = distribution.nextInt(), g = distribution.nextInt(), b = distribution.nextInt(),
                   a = distribution.nextInt();
        bytes[i] = std::byte(a), bytes[i + 1] = std::byte(r), bytes[i + 2] = std::byte(g), bytes[i + 3] = std::byte(b);
    }
    return bytes;
}

ci::Image tiled(const std::vector<std::byte>& bytes) {
    constexpr std::size_t side = RandomNoiseGenerator::tileSide;
    const ci::Image tile = ci::Image::fromBitmap(bytes, side * 4, side, side, ci::Format::ARGB8);
    return tile.samplingNearest().applyingFilter("CIAffineTile");
}

const std::vector<std::byte>& uniformTile() {
    static const std::vector<std::byte> bytes = [] {
        gk::RandomDistribution distribution(std::make_shared<gk::ARC4RandomSource>(kSeed), 0, 255);
        return drawnTile(distribution);
    }();
    return bytes;
}

} // namespace

const ci::Image& RandomNoiseGenerator::uniform() {
    static const ci::Image image = tiled(uniformTile());
    return image;
}

const std::vector<std::array<std::uint8_t, 4>>& RandomNoiseGenerator::uniformLevels() {
    static const std::vector<std::array<std::uint8_t, 4>> levels = [] {
        constexpr std::size_t side = tileSide;
        const std::vector<std::byte>& bytes = uniformTile();
        std::vector<std::array<std::uint8_t, 4>> out(side * side);
        for (std::size_t row = 0; row < side; ++row) {
            // The bitmap's first row is the image's top one.
            const std::byte* in = bytes.data() + row * side * 4;
            // Bitmap row 0 goes to element 511 · 512 = 261632 and row 511 to element 0.
            std::array<std::uint8_t, 4>* to = out.data() + (side - 1 - row) * side;
            for (std::size_t x = 0; x < side; ++x) {
                const std::byte* p = in + 4 * x;
                to[x] = {std::to_integer<std::uint8_t>(p[1]), std::to_integer<std::uint8_t>(p[2]),
                         std::to_integer<std::uint8_t>(p[3]), std::to_integer<std::uint8_t>(p[0])};
            }
        }
        return out;
    }();
    return levels;
}

const ci::Image& RandomNoiseGenerator::gaussian() {
    static const ci::Image image = [] {
        // A fresh source makes this tile independent of whether the uniform one was drawn before.
        gk::GaussianDistribution distribution(std::make_shared<gk::ARC4RandomSource>(kSeed), 0, 255);
        return tiled(drawnTile(distribution));
    }();
    return image;
}

} // namespace qic
