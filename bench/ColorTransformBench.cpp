// Converting a 24-megapixel RGBA8 image between two ICC spaces (sRGB to Adobe RGB (1998)),
// as opening or re-tagging a photo does; beside it the same work as one plain Little CMS
// call on one thread, the floor the parallel split is measured against. The clear case is a
// transparent premultiplied picture (a blank layer thumbnail, the clear part of a layer).
#include "Platform/cg/ColorTransform.hpp"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <random>
#include <vector>

namespace {

// One 4-byte-per-pixel image at this size takes 6000 × 4000 × 4 = 96,000,000 bytes, and each
// benchmark holds an input and an output of that size.
constexpr std::size_t width = 6000;
constexpr std::size_t height = 4000;

// Filled on the first call and then shared. The fixed seed gives every run the same bytes, and
// alpha is as random as the colours.
const std::vector<std::byte>& photo() {
    static const std::vector<std::byte> pixels = [] {
        std::vector<std::byte> p(width * height * 4);
        std::mt19937 rng(7);
        for (auto& b : p) {
            b = std::byte(rng() & 0xFF);
        }
        return p;
    }();
    return pixels;
}

// The row stride is fixed at width * 4, so `format` must take four bytes per pixel and `in` must
// hold width * height * 4 bytes. The default input is built while the arguments are evaluated,
// before timing starts.
void convert(benchmark::State& state, cg::PixelFormat format, cg::Concurrency concurrency,
             const std::vector<std::byte>& in = photo()) {
    const auto transform = cg::ColorTransform::make(cg::ColorSpace::sRGB(), format, cg::ColorSpace::adobeRGB1998(),
                                                    format, cg::RenderingIntent::perceptual);
    if (!transform) {
        state.SkipWithError("no transform");
        return;
    }
    // Allocated once outside the loop, so neither the allocation nor the zero fill is timed.
    std::vector<std::byte> out(in.size());
    for (auto _ : state) {
        const bool ok =
            transform->convert({in, width, height, width * 4}, {out, width, height, width * 4}, concurrency);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(width * height));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(in.size()));
}

void BM_ColorTransformRGBA8(benchmark::State& state) {
    convert(state, {cg::ComponentType::uint8, 3, cg::AlphaInfo::last, false}, cg::Concurrency::automatic);
}

void BM_ColorTransformRGBA8Serial(benchmark::State& state) {
    // Same format and pixels as the automatic case, so the two figures differ only by the
    // concurrency setting.
    convert(state, {cg::ComponentType::uint8, 3, cg::AlphaInfo::last, false}, cg::Concurrency::serial);
}

void BM_ColorTransformPremultipliedARGB8(benchmark::State& state) {
    convert(state, cg::PixelFormat::argb8(), cg::Concurrency::automatic);
}

void BM_ColorTransformClearPremultipliedARGB8(benchmark::State& state) {
    // Value-initialised bytes are zero, so every pixel has alpha 0 and no colour.
    static const std::vector<std::byte> clear(width * height * 4);
    convert(state, cg::PixelFormat::argb8(), cg::Concurrency::automatic, clear);
}

void BM_LittleCMSOneCallRGBA8(benchmark::State& state) {
    const auto srgb = *cg::ColorSpace::sRGB().iccData();
    const auto adobe = *cg::ColorSpace::adobeRGB1998().iccData();
    cmsHPROFILE in = cmsOpenProfileFromMem(srgb.data(), static_cast<cmsUInt32Number>(srgb.size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(adobe.data(), static_cast<cmsUInt32Number>(adobe.size()));
    // Little CMS leaves the output's alpha bytes unwritten unless asked to copy them. Its
    // one-pixel cache is turned off.
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGBA_8, out, TYPE_RGBA_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
    const auto& pixels = photo();
    std::vector<std::byte> result(pixels.size());
    for (auto _ : state) {
        // The count is in pixels, not bytes. Rows have no padding, so the whole image passes as
        // one run of 24,000,000 pixels.
        cmsDoTransform(t, pixels.data(), result.data(), static_cast<cmsUInt32Number>(width * height));
        benchmark::ClobberMemory();
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(width * height));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pixels.size()));
}

} // namespace

// Wall-clock time is used because the main thread's CPU time would miss work done on other
// threads.
BENCHMARK(BM_ColorTransformRGBA8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorTransformRGBA8Serial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorTransformPremultipliedARGB8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorTransformClearPremultipliedARGB8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LittleCMSOneCallRGBA8)->Unit(benchmark::kMillisecond)->UseRealTime();
