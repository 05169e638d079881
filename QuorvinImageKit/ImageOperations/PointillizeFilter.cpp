#include "QuorvinImageKit/ImageOperations/PointillizeFilter.hpp"

#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"
#include "QuorvinImageKit/ImageOperations/CrystallizeFilter.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/NoiseFilters.hpp"
#include "QuorvinImageKit/ImageOperations/ScatteredCells_p.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

namespace qik {

namespace {

// A dot's largest radius, in pitches: a little over half, so neighbouring dots meet.
constexpr double kPointillizeDotRadius = 0.6;

// How many cells either way a dot that covers a pixel may lie.
std::int64_t pointillizeReach(double scatter) {
    return static_cast<std::int64_t>(std::ceil(0.5 + 0.5 * scatter + kPointillizeDotRadius));
}

// One cell's dot: its centre, radius and soft rim.
struct PointillizeDot {
    double x, y, radius, soft;
};

// (image, noise, pitch, centre, hardness, scatter, size jitter). The dots of the cells the tile
// can see are made once; each pixel then tries those of the cells within reach of its own.
void pointillizeTile(const ci::GeneralKernelTile& tile) {
    const ci::Sampler& image = tile.samplers[0];
    const ci::Sampler& noise = tile.samplers[1];
    const double s = tile.values.number(0);
    const ci::Vector centre = tile.values.vector(1);
    const double hardness = std::clamp(tile.values.number(2), 0.0, 1.0);
    const double scatter = tile.values.number(3);
    const double jitter = std::clamp(tile.values.number(4), 0.0, 1.0);
    const std::int64_t reach = pointillizeReach(scatter);
    const auto cellOf = [s](double p, double origin) {
        return static_cast<std::int64_t>(std::floor((p - origin) / s));
    };
    const std::int64_t i0 = cellOf(static_cast<double>(tile.x) + 0.5, centre.x()) - reach;
    const std::int64_t i1 = cellOf(static_cast<double>(tile.x + tile.width) - 0.5, centre.x()) + reach;
    const std::int64_t j0 = cellOf(static_cast<double>(tile.y) + 0.5, centre.y()) - reach;
    const std::int64_t j1 = cellOf(static_cast<double>(tile.y + tile.height) - 0.5, centre.y()) + reach;
    const std::int64_t columns = i1 - i0 + 1;
    // The tables are a worker's, reused from tile to tile.
    thread_local std::vector<PointillizeDot> dots;
    dots.resize(static_cast<std::size_t>(columns * (j1 - j0 + 1)));
    for (std::int64_t j = j0; j <= j1; ++j) {
        for (std::int64_t i = i0; i <= i1; ++i) {
            const auto n = noise.pixel(i, j);
            const double radius = s * kPointillizeDotRadius * (1 - jitter * n[2]);
            dots[static_cast<std::size_t>((j - j0) * columns + (i - i0))] = {
                centre.x() + s * (static_cast<double>(i) + 0.5 + scatter * (n[0] - 0.5)),
                centre.y() + s * (static_cast<double>(j) + 0.5 + scatter * (n[1] - 0.5)), radius,
                radius * (1 - hardness)};
        }
    }
    // A dot whose rows lie wholly above or below a pixel's (dy² ≥ r², so dx² + dy² ≥ r²) is
    // skipped as its own test would skip it: marked once a row, for the rows of cells in reach.
    const std::int64_t reachedRows = 2 * reach + 1;
    thread_local std::vector<std::uint8_t> across;
    thread_local std::vector<std::uint8_t> rowAcross;
    across.assign(static_cast<std::size_t>(reachedRows * columns), 0);
    rowAcross.assign(static_cast<std::size_t>(reachedRows), 0);
    for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
        const double py = static_cast<double>(y) + 0.5;
        const std::int64_t cj0 = cellOf(py, centre.y());
        for (std::int64_t r = 0; r < reachedRows; ++r) {
            const std::int64_t j = cj0 - reach + r;
            const PointillizeDot* row = &dots[static_cast<std::size_t>((j - j0) * columns)];
            std::uint8_t any = 0;
            for (std::int64_t c = 0; c < columns; ++c) {
                const double dy = row[c].y - py;
                const auto reaches = static_cast<std::uint8_t>(!(dy * dy >= row[c].radius * row[c].radius));
                across[static_cast<std::size_t>(r * columns + c)] = reaches;
                any |= reaches;
            }
            rowAcross[static_cast<std::size_t>(r)] = any;
        }
        for (std::int64_t x = tile.x; x < tile.x + tile.width; ++x) {
            const double px = static_cast<double>(x) + 0.5;
            const std::int64_t ci0 = cellOf(px, centre.x());
            double bestCover = 0;
            double bestDistance = std::numeric_limits<double>::infinity();
            const PointillizeDot* best = nullptr;
            for (std::int64_t j = cj0 - reach; j <= cj0 + reach; ++j) {
                const std::int64_t r = j - (cj0 - reach);
                if (rowAcross[static_cast<std::size_t>(r)] == 0) {
                    continue;
                }
                const PointillizeDot* row = &dots[static_cast<std::size_t>((j - j0) * columns)];
                const std::uint8_t* reaches = &across[static_cast<std::size_t>(r * columns)];
                for (std::int64_t i = ci0 - reach; i <= ci0 + reach; ++i) {
                    if (reaches[i - i0] == 0) {
                        continue;
                    }
                    const PointillizeDot& dot = row[i - i0];
                    const double dx = dot.x - px;
                    const double dy = dot.y - py;
                    const double d2 = dx * dx + dy * dy;
                    if (d2 >= dot.radius * dot.radius) {
                        continue;
                    }
                    const double d = std::sqrt(d2);
                    const double cover = dot.soft > 0 ? std::min(1.0, (dot.radius - d) / dot.soft) : 1.0;
                    if (cover > bestCover || (cover == bestCover && d < bestDistance)) {
                        bestCover = cover;
                        bestDistance = d;
                        best = &dot;
                    }
                }
            }
            float* out = tile.pixel(x, y);
            if (!best) {
                std::fill(out, out + 4, 0.0f);
                continue;
            }
            const auto colour = image.pixel(static_cast<std::int64_t>(std::floor(best->x)),
                                            static_cast<std::int64_t>(std::floor(best->y)));
            for (std::size_t c = 0; c < 4; ++c) {
                out[c] = static_cast<float>(colour[c] * bestCover);
            }
        }
    }
}

std::optional<ci::Image> pointillizeOutput(const ci::Filter& filter) {
    const auto image = filter.image(ci::kInputImageKey);
    const ci::Vector centre = filter.vector(ci::kInputCenterKey);
    for (const std::string_view key : {kInputScaleKey, kInputSizeJitterKey, kInputHardnessKey, kInputScatterKey,
                                       kInputDensityKey, kInputColorNoiseKey, ci::kInputCenterKey}) {
        if (!filter.value(key)) {
            return std::nullopt;
        }
    }
    if (!image || centre.count() != 2) {
        return std::nullopt;
    }
    const double s = filter.number(kInputScaleKey);
    const double scatter = filter.number(kInputScatterKey);
    const auto grid = scatteredCellGrid(image->extent(), s, scatter, centre, pointillizeReach);
    const double density = std::floor(filter.number(kInputDensityKey));
    if (!grid || !(density >= 1) || density > 1000) {
        return std::nullopt;
    }
    const double hardness = filter.number(kInputHardnessKey);
    const double jitter = filter.number(kInputSizeJitterKey);
    const double colourNoise = filter.number(kInputColorNoiseKey);
    const auto kernel = imageKitKernelLibrary().generalKernel("pointillize");
    ci::Image noise = qic::RandomNoiseGenerator::uniform();
    std::optional<ci::Image> result;
    for (double pass = 0; pass < density; ++pass) {
        const ci::Image source = colourNoise > 0 ? addingNoise(*image, noise, colourNoise) : *image;
        ci::Image dots = kernel->apply(grid->domain, grid->roi, {source, noise, s, centre, hardness, scatter, jitter});
        result = result ? dots.compositedOver(*result) : dots;
        noise = noise.offset(7, 7);
    }
    return result;
}

void registerPointillize() {
    static std::once_flag once;
    std::call_once(once, [] {
        imageKitKernelLibrary().registerGeneralKernel("pointillize", pointillizeTile);
        ci::Filter::registerFilter("QIKPointillizeFilter", {}, pointillizeOutput);
    });
}

} // namespace

std::shared_ptr<ci::Filter> pointillizeFilter() {
    registerPointillize();
    return ci::Filter::named("QIKPointillizeFilter");
}

} // namespace qik
