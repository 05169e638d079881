// Decoding and encoding a 24-megapixel photograph-like RGB image as PNG, JPEG and TIFF.
// Set QV_BENCH_FIXTURE_DIR to also write the encoded files there (to time other tools on
// the same files).
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

using namespace imageio;

namespace {

// Times encoding and decoding of one synthetic picture through ImageDestination and ImageSource.
// photo() builds the pixels once, encode() compresses them with the settings of propertiesFor(),
// and encoded() keeps one finished file per type. The decode loop reads that kept file, while the
// encode loop compresses anew each pass. Both report throughput in uncompressed bytes, 6000 × 4000
// × 3 = 72,000,000 a pass, so the formats compare directly.
constexpr std::uint32_t kWidth = 6000, kHeight = 4000;

// Smooth gradients with a little noise, so that the codecs work as on a photograph.
const Image& photo() {
    static const Image image = [] {
        Image im;
        im.width = kWidth;
        im.height = kHeight;
        im.bitsPerComponent = 8;
        im.componentsPerPixel = 3;
        im.colorModel = ColorModel::rgb;
        im.bytesPerRow = std::size_t(kWidth) * 3;
        ByteVector px(im.bytesPerRow * kHeight);
        std::uint32_t noise = 1;
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                // Unsigned arithmetic wraps modulo 2^32, and the fixed start of 1 gives the same
                // noise in each run.
                noise = noise * 1664525u + 1013904223u;
                std::uint8_t* p = px.data() + std::size_t(y) * im.bytesPerRow + std::size_t(x) * 3;
                const double base = 0.5 + 0.35 * std::sin(x * 0.002 + y * 0.0013);
                for (int c = 0; c < 3; ++c) {
                    // Each channel takes its own three noise bits, worth 0 to 7 levels of 255, and
                    // a wave shifted by 700 columns, so the channels differ.
                    const double v =
                        base + 0.1 * std::sin((x + c * 700) * 0.004) + double((noise >> (8 * c)) & 7) / 255.0;
                    p[c] = std::uint8_t(std::clamp(v, 0.0, 1.0) * 255);
                }
            }
        }
        im.pixels = Bytes(std::move(px));
        return im;
    }();
    return image;
}

PropertyDictionary propertiesFor(std::string_view type) {
    PropertyDictionary p;
    if (type == kTypeJPEG) {
        p.set(kCGImageDestinationLossyCompressionQuality, 0.9);
    }
    if (type == kTypeTIFF) {
        PropertyDictionary tiff;
        // Compression 5 is LZW in TIFF, as the tiff_lzw benchmark names say.
        tiff.set(kCGImagePropertyTIFFCompression, 5);
        p.set(kCGImagePropertyTIFFDictionary, tiff);
    }
    return p;
}

ByteVector encode(std::string_view type) {
    auto dest = ImageDestination::create(type, 1);
    dest->addImage(photo(), propertiesFor(type));
    if (!dest->finalize()) {
        std::abort();
    }
    return dest->data();
}

const ByteVector& encoded(std::string_view type) {
    // The keys are views, so the characters of a type must outlive the map. References to the
    // values stay valid when other types are added.
    static std::map<std::string_view, ByteVector> files;
    auto it = files.find(type);
    if (it == files.end()) {
        // Runs on the first request for a type only, so its fixture file is written once.
        it = files.emplace(type, encode(type)).first;
        if (const char* dir = std::getenv("QV_BENCH_FIXTURE_DIR")) {
            Bytes(it->second)
                .writeFile(std::filesystem::path(dir) /
                           ("photo24mp." + std::string(contentType(type)->preferredExtension())));
        }
    }
    return it->second;
}

void BM_Decode(benchmark::State& state, std::string_view type) {
    // The file is encoded here, before the timed loop.
    const Bytes file(encoded(type));
    for (auto _ : state) {
        auto source = ImageSource::create(file);
        benchmark::DoNotOptimize(source->createImage(0).pixels.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(photo().pixels.size()));
}

// The call to encoded() builds the photo and writes any fixture before timing starts; its result
// is dropped.
void BM_Encode(benchmark::State& state, std::string_view type) {
    (void)encoded(type);
    for (auto _ : state) {
        benchmark::DoNotOptimize(encode(type).data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(photo().pixels.size()));
}

} // namespace

// Real time bases the byte rate on the wall clock, which also covers work done on other threads.
BENCHMARK_CAPTURE(BM_Decode, png, kTypePNG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, jpeg, kTypeJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, tiff_lzw, kTypeTIFF)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Encode, png, kTypePNG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Encode, jpeg_q90, kTypeJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Encode, tiff_lzw, kTypeTIFF)->Unit(benchmark::kMillisecond)->UseRealTime();
