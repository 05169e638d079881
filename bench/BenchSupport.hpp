// What the benchmarks share: seeded noise to render from, and the loop that renders one
// rectangle of a recipe into memory each iteration. Every figure depends on the exact
// pixels and loop, so a change here changes the measurements of every benchmark using it.
#pragma once

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Image.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

enum class Alpha { opaque, varying };

// Premultiplied RGBA8 noise of width × height from std::mt19937(seed), one draw a pixel:
// its low three bytes are red, green and blue; with varying alpha its top byte is the alpha
// and the colours are scaled by it.
[[nodiscard]] ci::Image noiseImage(std::uint32_t seed, std::int64_t width, std::int64_t height, Alpha alpha);

// Opaque RGBA16 noise of width × height from std::mt19937(seed), two draws a pixel: red and
// green are the first draw's halves, blue the second's low half.
[[nodiscard]] ci::Image noiseImage16(std::uint32_t seed, std::int64_t width, std::int64_t height);

// Premultiplied float RGBA noise of count pixels from std::mt19937(seed), levels uniform in
// [0, 1): the alpha first when it varies, then red, green and blue (scaled by the alpha).
[[nodiscard]] std::vector<float> noisePixels(std::uint32_t seed, std::int64_t count, Alpha alpha);

// Float RGBA pixels, rows packed, as an image of width × height.
[[nodiscard]] ci::Image floatImage(std::span<const float> pixels, std::int64_t width, std::int64_t height);

// Each iteration renders rect of the image into out, packed rows in the given format; items
// are the rect's pixels. out holds at least the rect's pixels.
void renderLoop(benchmark::State& state, const ci::Context& context, const ci::Image& image, const cg::Rect& rect,
                ci::Format format, std::span<std::byte> out);

template <typename T>
void renderLoop(benchmark::State& state, const ci::Context& context, const ci::Image& image, const cg::Rect& rect,
                ci::Format format, std::vector<T>& out) {
    renderLoop(state, context, image, rect, format, std::as_writable_bytes(std::span(out)));
}

// renderLoop on a context of range(0) threads (0: all cores) into one output buffer that all
// benchmarks of the program share, so its pages are touched once.
void renderWithThreads(benchmark::State& state, const ci::Image& image, const cg::Rect& rect, ci::Format format);

// The cores this process may run on (a taskset narrows them), as our renders and vips count
// them: what an in-process peer's "all cores" is set to.
[[nodiscard]] int allowedCores();

// The vips peer: a folder of input files in vips's own format, made on first use by setup
// (shell commands run inside the folder) and removed when the program ends. Each iteration of
// run() times the commands as whole processes, start-up and file writes included; with
// threadsFromRange, range(0) > 0 sets VIPS_CONCURRENCY for every command of the line. Items
// are the given pixels per iteration; the counter cpu_ms is the processor time of the commands
// an iteration (all their threads). Without vips, or when setup fails, the benchmark is skipped with an error.
class VipsPeer {
public:
    VipsPeer(std::string_view name, std::string setup);
    ~VipsPeer();
    VipsPeer(const VipsPeer&) = delete;
    VipsPeer& operator=(const VipsPeer&) = delete;

    void run(benchmark::State& state, const std::string& commands, std::int64_t pixels,
             bool threadsFromRange = true) const;

private:
    const std::filesystem::path& folder() const;

    std::string m_name;
    std::string m_setup;
    mutable std::filesystem::path m_folder;
    mutable bool m_made = false;
};

} // namespace bench
