// The Color Lookup adjustment on a 4096 × 4096 RGBA8 noise image, one thread and all cores:
// through a 33-point table (the colour-cube kernel, trilinear), and through an ICC profile
// (the Little CMS processor kernel, 8-bit, a device link made from the same table and an
// abstract Lab profile between two sRGB working profiles), the latter also with the
// kernel's tiles taken one at a time, as they were before the kernel ran them at once; and
// the .cube reader on a 64-point file. Items are pixels (table points for the reader).
// Floors, one thread, rows in memory: the transform's own rows, Little CMS's per-pixel loop
// on the same link, and Little CMS on the peer's two profiles as the peer asks of it.
// The peers run in the same program, each figure one whole process on files in a temporary
// folder (start-up and output write included): `vips icc_transform` between two RGB
// profiles (sRGB in, Adobe RGB out) on a 4096 × 4096 RGB8 .v file, and ImageMagick's
// `convert -hald-clut` with a level-6 Hald table (36 points per axis, the nearest to 33)
// from its own pixel cache format to no output. bench/color_lookup_peer.sh times the same
// peers from the shell.
#include "BenchSupport.hpp"

#include "QuorvinImageKit/ColorLookup/ColorLookupFilter.hpp"
#include "QuorvinImageKit/ColorLookup/ColorLookupTable.hpp"
#include "QuorvinImageKit/ColorLookup/ProfileTransform.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Kernel.hpp"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kSide = 4096;

// A warming curve on every axis, n points per axis, red fastest.
std::string tableText(int n) {
    std::string text = "LUT_3D_SIZE " + std::to_string(n) + "\n";
    char row[64];
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                const double d = n - 1;
                std::snprintf(row, sizeof row, "%0.6f %0.6f %0.6f\n", std::sqrt(r / d), g / d, std::pow(b / d, 1.5));
                text += row;
            }
        }
    }
    return text;
}

qik::ColorLookupTable table(int n) {
    const std::string text = tableText(n);
    return qik::ColorLookupTable(fnd::plist::Data(std::vector<std::uint8_t>(text.begin(), text.end())), "bench.cube");
}

std::vector<std::uint8_t> labAbstractProfile() {
    cmsHPROFILE profile = cmsCreateBCHSWabstractProfile(33, 10, 1.1, 5, 0, 0, 0);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

void run(benchmark::State& state, const ci::Image& image) {
    static std::vector<std::uint8_t> out(static_cast<std::size_t>(kSide * kSide) * 4);
    ci::ContextOptions options;
    options.maximumThreads = static_cast<int>(state.range(0));
    const ci::Context context(options);
    bench::renderLoop(state, context, image, {0, 0, kSide, kSide}, ci::Format::RGBA8, out);
}

const ci::Image& noise() {
    static const ci::Image image = bench::noiseImage(7, kSide, kSide, bench::Alpha::opaque);
    return image;
}

void BM_TablePath33(benchmark::State& state) {
    auto filter = qik::ColorLookupFilter::make();
    filter->setLookupTable(table(33));
    run(state, filter->filteredImage(noise()));
}

void BM_ProfilePathDeviceLink33(benchmark::State& state) {
    const auto transform = qik::LCMSTransform::make(table(33).deviceLinkProfileData(), std::nullopt);
    run(state, qik::applyingProfileTransform(noise(), transform));
}

void BM_ProfilePathAbstract(benchmark::State& state) {
    const auto transform = qik::LCMSTransform::make(labAbstractProfile(), std::nullopt);
    run(state, qik::applyingProfileTransform(noise(), transform));
}

// The same kernel with its process calls one at a time.
void BM_ProfilePathAbstractTilesOneAtATime(benchmark::State& state) {
    auto kernel = std::make_shared<ci::ProcessorKernel>(*qik::profileTransformProcessor());
    kernel->concurrent = false;
    const auto transform = qik::LCMSTransform::make(labAbstractProfile(), std::nullopt);
    run(state,
        ci::ProcessorKernel::apply(kernel, noise().extent(), {noise().unpremultiplied()}, {{"transform", transform}})
            .premultiplied());
}

// The pixels of the noise image as BGRA8, and a buffer for the answers.
const std::vector<std::uint8_t>& noiseBGRA() {
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(static_cast<std::size_t>(kSide * kSide) * 4);
        ci::Context().render(noise(), noise().extent(),
                             ci::RenderDestination::memory(p.data(), kSide, kSide, kSide * 4, ci::Format::BGRA8));
        return p;
    }();
    return pixels;
}

// Rows of the noise image through `row` on the calling thread, one call per row.
template <typename Row>
void rowsAlone(benchmark::State& state, std::size_t bytesPerPixel, Row row) {
    const std::vector<std::uint8_t>& pixels = noiseBGRA();
    std::vector<std::uint8_t> out(pixels.size());
    for (auto _ : state) {
        for (std::int64_t y = 0; y < kSide; ++y) {
            const std::size_t offset = static_cast<std::size_t>(y * kSide) * bytesPerPixel;
            row(pixels.data() + offset, out.data() + offset);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// The transform's own rows alone (the lattice taken from Little CMS): the floor of the
// profile path on one thread.
void BM_TransformRowsAloneDeviceLink33(benchmark::State& state) {
    const auto transform = qik::LCMSTransform::make(table(33).deviceLinkProfileData(), std::nullopt);
    if (!transform->runsOwnLattice()) {
        state.SkipWithError("the transform runs through Little CMS");
        return;
    }
    rowsAlone(state, 4, [&](const std::uint8_t* from, std::uint8_t* to) { transform->transform(from, to, kSide); });
}

// Little CMS's own per-pixel loop on the same link and pixels, as the path ran before.
void BM_LittleCMSAloneDeviceLink33(benchmark::State& state) {
    const auto bytes = table(33).deviceLinkProfileData();
    cmsHPROFILE link = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    cmsHTRANSFORM transform =
        cmsCreateTransform(link, TYPE_BGRA_8, nullptr, TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    cmsCloseProfile(link);
    rowsAlone(state, 4,
              [&](const std::uint8_t* from, std::uint8_t* to) { cmsDoTransform(transform, from, to, kSide); });
    cmsDeleteTransform(transform);
}

// Little CMS alone on the peer's own work: sRGB to Adobe RGB, 8-bit RGB in and out without
// the one-pixel cache, as the peer asks of it (a matrix and curves, no table).
void BM_LittleCMSAlonePeersProfiles(benchmark::State& state) {
    cmsHPROFILE in = cmsOpenProfileFromFile("/usr/share/color/icc/sRGB.icc", "r");
    cmsHPROFILE out = cmsOpenProfileFromFile("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", "r");
    if (!in || !out) {
        state.SkipWithError("the peer's profiles are missing");
        return;
    }
    cmsHTRANSFORM transform = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    rowsAlone(state, 3,
              [&](const std::uint8_t* from, std::uint8_t* to) { cmsDoTransform(transform, from, to, kSide); });
    cmsDeleteTransform(transform);
}

void BM_ReadCube64(benchmark::State& state) {
    const std::string text = tableText(64);
    const fnd::plist::Data bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(qik::ColorLookupTable(bytes, std::string("bench.cube")));
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64 * 64);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// ---- the peers

// A 4096 × 4096 RGB8 noise file tagged sRGB (written beside the input: vips reads .v files
// mapped, so a copy onto its own input truncates the pages it is reading).
const bench::VipsPeer& peer() {
    static const bench::VipsPeer files(
        "color-lookup-bench",
        "vips gaussnoise n.v 4096 4096 --mean 128 --sigma 60 && vips bandjoin \"n.v n.v n.v\" n3.v && "
        "vips cast n3.v c.v uchar && vips copy c.v rgb.v --interpretation srgb && rm n.v n3.v c.v");
    return files;
}

void BM_VipsICCTransform(benchmark::State& state) {
    peer().run(state,
               "vips icc_transform rgb.v out.v /usr/share/color/icc/compatibleWithAdobeRGB1998.icc "
               "--input-profile /usr/share/color/icc/sRGB.icc",
               kSide * kSide);
}

// ImageMagick's own pixel cache (.mpc) in, nothing out, so the figure is the table's work;
// one thread is MAGICK_THREAD_LIMIT=1. Skipped without ImageMagick.
void BM_ImageMagickHaldClut(benchmark::State& state) {
    static const bench::VipsPeer files(
        "color-lookup-bench-im",
        "/usr/bin/convert -version | grep -q ImageMagick && vips gaussnoise n.v 4096 4096 --mean 128 --sigma 60 && "
        "vips bandjoin \"n.v n.v n.v\" n3.v && vips cast n3.v rgb.v uchar && vips pngsave rgb.v rgb.png "
        "--compression 1 && /usr/bin/convert rgb.png rgb.mpc && /usr/bin/convert hald:6 -gamma 1.2 hald.png && "
        "rm n.v n3.v rgb.v rgb.png");
    const std::string threads =
        state.range(0) != 0 ? "MAGICK_THREAD_LIMIT=" + std::to_string(state.range(0)) + " " : std::string();
    files.run(state, threads + "/usr/bin/convert rgb.mpc hald.png -hald-clut null:", kSide * kSide, false);
}

BENCHMARK(BM_TablePath33)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageMagickHaldClut)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ProfilePathDeviceLink33)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProfilePathAbstract)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProfilePathAbstractTilesOneAtATime)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsICCTransform)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_TransformRowsAloneDeviceLink33)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LittleCMSAloneDeviceLink33)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LittleCMSAlonePeersProfiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadCube64)->Unit(benchmark::kMillisecond);

} // namespace
