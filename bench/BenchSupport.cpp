#include "bench/BenchSupport.hpp"

#include <cassert>
#include <random>

namespace bench {

ci::Image noiseImage(std::uint32_t seed, std::int64_t width, std::int64_t height, Alpha alpha) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width * height * 4));
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t r = random();
        const std::uint8_t a = alpha == Alpha::opaque ? 255 : static_cast<std::uint8_t>(r >> 24);
        for (int c = 0; c < 3; ++c) {
            bytes[i + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(((r >> (8 * c)) & 255) * a / 255);
        }
        bytes[i + 3] = a;
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(bytes)), static_cast<std::size_t>(width) * 4, width, height,
                                 ci::Format::RGBA8);
}

std::vector<float> noisePixels(std::uint32_t seed, std::int64_t count, Alpha alpha) {
    std::vector<float> pixels(static_cast<std::size_t>(count * 4));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(0, 1);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const float a = alpha == Alpha::opaque ? 1 : level(random);
        for (int c = 0; c < 3; ++c) {
            pixels[i + static_cast<std::size_t>(c)] = level(random) * a;
        }
        pixels[i + 3] = a;
    }
    return pixels;
}

ci::Image floatImage(std::span<const float> pixels, std::int64_t width, std::int64_t height) {
    return ci::Image::fromBitmap(std::as_bytes(pixels), static_cast<std::size_t>(width) * 16, width, height,
                                 ci::Format::RGBAf);
}

void renderLoop(benchmark::State& state, const ci::Context& context, const ci::Image& image, const cg::Rect& rect,
                ci::Format format, std::span<std::byte> out) {
    const auto w = static_cast<std::int64_t>(rect.width()), h = static_cast<std::int64_t>(rect.height());
    const std::size_t bytesPerRow = static_cast<std::size_t>(w) * ci::bytesPerPixel(format);
    assert(out.size() >= bytesPerRow * static_cast<std::size_t>(h));
    for (auto _ : state) {
        context.render(image, rect, ci::RenderDestination::memory(out.data(), w, h, bytesPerRow, format));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

} // namespace bench
