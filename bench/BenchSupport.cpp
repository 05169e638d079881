/*
 * Makes repeatable noise pictures, times their rendering into memory, and times shell commands as
 * a yardstick for the same work. The noise functions seed their own generator, so equal arguments
 * give equal pixels from run to run. renderWithThreads sets up a context and a buffer and leaves
 * the timed loop to renderLoop. A VipsPeer prepares its input folder on first use, runs commands
 * inside it, and removes it when destroyed.
 */
#include "bench/BenchSupport.hpp"

#include "Platform/ci/Format.hpp"

#include <cassert>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace bench {

ci::Image noiseImage(std::uint32_t seed, std::int64_t width, std::int64_t height, Alpha alpha) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width * height * 4));
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // One draw supplies the whole pixel: the low three bytes are the colours and the top byte
        // the alpha.
        const std::uint32_t r = random();
        const std::uint8_t a = alpha == Alpha::opaque ? 255 : static_cast<std::uint8_t>(r >> 24);
        for (int c = 0; c < 3; ++c) {
            // Colours are premultiplied, so none exceeds its alpha: a colour of 200 under alpha
            // 128 is stored as 200 * 128 / 255 = 100.
            bytes[i + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(((r >> (8 * c)) & 255) * a / 255);
        }
        bytes[i + 3] = a;
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(bytes)), static_cast<std::size_t>(width) * 4, width, height,
                                 ci::Format::RGBA8);
}

ci::Image noiseImage16(std::uint32_t seed, std::int64_t width, std::int64_t height) {
    std::vector<std::uint16_t> p(static_cast<std::size_t>(width * height * 4));
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < p.size(); i += 4) {
        // Two draws fill three 16-bit colours, and the upper half of the second goes unused. Alpha
        // is always full, so the colours need no premultiplying.
        const std::uint32_t a = random(), b = random();
        p[i] = static_cast<std::uint16_t>(a), p[i + 1] = static_cast<std::uint16_t>(a >> 16);
        p[i + 2] = static_cast<std::uint16_t>(b), p[i + 3] = 65535;
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(p)), static_cast<std::size_t>(width) * 8, width, height,
                                 ci::Format::RGBA16);
}

void renderWithThreads(benchmark::State& state, const ci::Image& image, const cg::Rect& rect, ci::Format format) {
    // Kept between calls and only ever grown, so a later benchmark of the same or a smaller size
    // renders into memory that is already allocated.
    static std::vector<std::byte> out;
    const auto bytes = static_cast<std::size_t>(rect.size.width * rect.size.height) * ci::bytesPerPixel(format);
    if (out.size() < bytes) {
        out.resize(bytes);
    }
    ci::ContextOptions options;
    // The benchmark must be registered with an argument, as its first one is the thread limit.
    options.maximumThreads = static_cast<int>(state.range(0));
    const ci::Context context(options);
    renderLoop(state, context, image, rect, format, std::span(out).first(bytes));
}

std::vector<float> noisePixels(std::uint32_t seed, std::int64_t count, Alpha alpha) {
    std::vector<float> pixels(static_cast<std::size_t>(count * 4));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(0, 1);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // Opaque pixels take three draws and varying ones four, so the same seed gives different
        // colours in the two modes.
        const float a = alpha == Alpha::opaque ? 1 : level(random);
        for (int c = 0; c < 3; ++c) {
            pixels[i + static_cast<std::size_t>(c)] = level(random) * a;
        }
        pixels[i + 3] = a;
    }
    return pixels;
}

ci::Image floatImage(std::span<const float> pixels, std::int64_t width, std::int64_t height) {
    // A row is width * 16 bytes, four floats a pixel, so the span must hold width * height * 4
    // floats.
    return ci::Image::fromBitmap(std::as_bytes(pixels), static_cast<std::size_t>(width) * 16, width, height,
                                 ci::Format::RGBAf);
}

void renderLoop(benchmark::State& state, const ci::Context& context, const ci::Image& image, const cg::Rect& rect,
                ci::Format format, std::span<std::byte> out) {
    // Fractions of a pixel are dropped from each side, so a 10.5 x 10.5 rectangle is rendered as
    // 10 x 10.
    const auto w = static_cast<std::int64_t>(rect.width()), h = static_cast<std::int64_t>(rect.height());
    const std::size_t bytesPerRow = static_cast<std::size_t>(w) * ci::bytesPerPixel(format);
    assert(out.size() >= bytesPerRow * static_cast<std::size_t>(h));
    for (auto _ : state) {
        context.render(image, rect, ci::RenderDestination::memory(out.data(), w, h, bytesPerRow, format));
        benchmark::DoNotOptimize(out.data());
    }
    // Items are pixels, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * w * h);
}

int allowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this process may run on, not those of the machine: pinned to 4 of 16,
    // it gives 4. The hardware count serves only if the mask can't be read.
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                       : static_cast<int>(std::thread::hardware_concurrency());
}

VipsPeer::VipsPeer(std::string_view name, std::string setup) : m_name(name), m_setup(std::move(setup)) {}

VipsPeer::~VipsPeer() {
    if (!m_folder.empty()) {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

const std::filesystem::path& VipsPeer::folder() const {
    if (!m_made) {
        // Set before the attempt, so a setup that fails is not tried again; the folder path then
        // stays empty, which is how run() learns of it.
        m_made = true;
        // Memory-backed where there is one: the inputs are hundreds of megabytes.
        const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        auto dir = base / (m_name + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string line = "cd " + dir.string() + " && " + m_setup + " >/dev/null 2>&1";
        if (std::system(line.c_str()) == 0) {
            m_folder = std::move(dir);
        } else {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
    return m_folder;
}

void VipsPeer::run(benchmark::State& state, const std::string& commands, std::int64_t pixels,
                   bool threadsFromRange) const {
    // The setup runs here at the latest, before any clock or processor time is read, so it is not
    // part of the figures.
    const auto& dir = folder();
    if (dir.empty()) {
        state.SkipWithError("vips is not available");
        return;
    }
    // Exported, so that every command of a chain (a && b) runs on the threads asked for, not
    // only the first.
    const std::string threads = threadsFromRange && state.range(0) != 0
                                    ? "export VIPS_CONCURRENCY=" + std::to_string(state.range(0)) + " && "
                                    : std::string();
    const std::string line = "cd " + dir.string() + " && " + threads + commands + " >/dev/null 2>&1";
    // The processor time of the commands too (all their threads): on a loaded machine it
    // compares the work where the clock does not.
    const auto childSeconds = [] {
        rusage usage{};
        // Covers children that have ended and been waited for, which std::system does before it
        // returns.
        getrusage(RUSAGE_CHILDREN, &usage);
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    };
    const double before = childSeconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(line.c_str()) != 0) {
            state.SkipWithError("vips failed");
            return;
        }
        // Counts only if the benchmark is registered with UseManualTime.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Mean per iteration, user and system time together: 6 s over 3 iterations gives 2000.
    state.counters["cpu_ms"] =
        benchmark::Counter(1000 * (childSeconds() - before) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * pixels);
}

} // namespace bench
