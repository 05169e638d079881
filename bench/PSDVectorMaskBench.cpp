// Vector masks against the import they belong to: a 4096 x 4096 document of 20 shape
// layers (colour fills, each with a vector mask: an ellipse of Bezier arcs 800 pixels
// across, spread over the page), opened whole as a document does, beside the
// rasterisation of its 20 masks alone. The masks' share of the import is the ratio of the
// two figures. No peer reads vector masks, so none is measured.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/PSD/PSDVectorMaskRaster.hpp"

#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageIOKit/PSD/PSDLayerWrapper.hpp"
#include "QuorvinImageIOKit/PSD/PSDVectorMask.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"

namespace {

constexpr std::int64_t kSide = 4096;
constexpr int kShapes = 20;

// Appends big-endian values, the byte order of PSD files, to a growing byte vector.
struct Writer {
    std::vector<std::uint8_t> bytes;
    void u16(std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    // The high half goes first, so 0x00800000 is stored as 00 80 00 00.
    void u32(std::uint32_t v) {
        u16(v >> 16);
        u16(v & 0xffff);
    }
    // Writes a path point as PSD does: vertical coordinate first, each a fraction of the page side
    // in signed fixed point with 24 fractional bits. On the 4096 page, 2048 becomes 0.5 * 2^24 =
    // 8388608. The step through int32 keeps a negative coordinate defined, since converting a
    // negative double straight to unsigned is not.
    void point(double x, double y) {
        u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(y / kSide * (1 << 24))));
        u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(x / kSide * (1 << 24))));
    }
};

// Builds an 8-byte header and five 26-byte records, 138 bytes in all: one that announces four
// knots, then the knots themselves.
std::vector<std::uint8_t> ellipseBlock(double cx, double cy, double rx, double ry) {
    Writer w;
    w.u32(3);
    w.u32(0);
    auto at = w.bytes.size();
    w.u16(0);
    w.u16(4);
    w.u16(1);
    // Only 6 bytes of this record are written so far; 20 zeros fill it to the fixed record length.
    w.bytes.resize(at + 26, 0);
    // This factor, 4/3 * (sqrt(2) - 1), makes a cubic Bezier approximate a quarter ellipse; a
    // radius of 400 gives handles about 221 long.
    const double kx = 0.5522847498 * rx;
    const double ky = 0.5522847498 * ry;
    // Top, right, bottom and left knots, each as incoming handle, anchor, outgoing handle. Keep
    // both orders in step, or the curve twists.
    const double knots[4][6] = {
        {cx - kx, cy - ry, cx, cy - ry, cx + kx, cy - ry},
        {cx + rx, cy - ky, cx + rx, cy, cx + rx, cy + ky},
        {cx + kx, cy + ry, cx, cy + ry, cx - kx, cy + ry},
        {cx - rx, cy + ky, cx - rx, cy, cx - rx, cy - ky},
    };
    for (const auto& k : knots) {
        at = w.bytes.size();
        w.u16(1);
        w.point(k[0], k[1]);
        w.point(k[2], k[3]);
        w.point(k[4], k[5]);
        w.bytes.resize(at + 26, 0);
    }
    return w.bytes;
}

struct Fixture {
    std::vector<std::uint8_t> file;
    std::vector<std::vector<std::uint8_t>> masks;
    Fixture() {
        qio::PSDWrapper psd;
        psd.imageWidth = kSide;
        psd.imageHeight = kSide;
        psd.bitDepth = 8;
        const auto fill = qik::FillGenerator::make();
        fill->setColor(qic::PixelRGBA32(0.2f, 0.4f, 0.8f, 1.0f));
        const auto soco = fill->taggedPSDData();
        for (int i = 0; i < kShapes; ++i) {
            auto record = std::make_shared<qio::PSDLayerWrapper>(8);
            record->name = "Ellipse " + std::to_string(i + 1);
            for (const auto& [key, block] : soco) {
                record->taggedData.insert_or_assign(key, block);
            }
            // Five columns and four rows: the last shape, i = 19, is centred at (3580, 3500) and
            // ends at (3980, 3900), inside the page. Neighbours in a row overlap by 30 pixels.
            const double cx = 500 + (i % 5) * 770;
            const double cy = 500 + (i / 5) * 1000;
            // The block is kept here as well, so both benchmarks work on the same mask bytes.
            masks.push_back(ellipseBlock(cx, cy, 400, 400));
            record->taggedData.insert_or_assign(qio::PSDFourCharCode::literal("vmsk"), masks.back());
            record->pixelDataIrrelevantToAppearanceOfDocument = true;
            psd.addLayerWrapper(record);
        }
        const ci::Image white = ci::Image::white().cropped({0, 0, double(kSide), double(kSide)});
        const auto merged = qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, white, white.extent(), "merged");
        file = psd.serializedRepresentationWithCompositeImage(merged);
    }
};

const Fixture& fixture() {
    // Built on the first call, which both benchmarks make before their timed loop.
    static const Fixture f;
    return f;
}

void BM_PSDImportTwentyShapes4096(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        auto pages = qik::readPSDPages(f.file);
        benchmark::DoNotOptimize(pages);
    }
}
BENCHMARK(BM_PSDImportTwentyShapes4096)->Unit(benchmark::kMillisecond);

void BM_PSDVectorMasksOfTwentyShapes4096(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        for (const auto& block : f.masks) {
            // Parsing the block is timed along with the rasterisation, and one iteration covers
            // all twenty masks, each over the full page rectangle.
            const auto mask = qio::readPSDVectorMask(block);
            auto raster = qik::rasterizePSDVectorMask(mask, {kSide, kSide}, {0, 0, kSide, kSide});
            benchmark::DoNotOptimize(raster);
        }
    }
}
BENCHMARK(BM_PSDVectorMasksOfTwentyShapes4096)->Unit(benchmark::kMillisecond);

} // namespace
