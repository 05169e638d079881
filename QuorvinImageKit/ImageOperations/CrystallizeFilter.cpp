#include "QuorvinImageKit/ImageOperations/CrystallizeFilter.hpp"

#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/ScatteredCells_p.hpp"

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace qik {

namespace {

// How many cells either way a pixel's nearest seed may lie.
std::int64_t crystallizeReach(double scatter) { return static_cast<std::int64_t>(std::ceil(0.5 + 0.5 * scatter)); }

// (image, noise, pitch, centre, scatter). Seed of cell (i, j): centre + s·(i + ½ + scatter·(n − ½))
// with n the noise's red (x) and green (y) at pixel (i, j). The seeds of the cells the tile can
// see are worked out once (each by the same expression a pixel would use, so with the same
// bits); each pixel then takes the nearest of those within reach of its own cell.
void crystallizeTile(const ci::GeneralKernelTile& tile) {
    const ci::Sampler& image = tile.samplers[0];
    const ci::Sampler& noise = tile.samplers[1];
    const double s = tile.values.number(0);
    const ci::Vector centre = tile.values.vector(1);
    const double scatter = tile.values.number(2);
    const std::int64_t reach = crystallizeReach(scatter);
    const double cx = centre.x(), cy = centre.y();
    const auto cellOf = [s](double p, double origin) {
        return static_cast<std::int64_t>(std::floor((p - origin) / s));
    };
    const std::int64_t i0 = cellOf(static_cast<double>(tile.x) + 0.5, cx) - reach;
    const std::int64_t i1 = cellOf(static_cast<double>(tile.x + tile.width) - 0.5, cx) + reach;
    const std::int64_t j0 = cellOf(static_cast<double>(tile.y) + 0.5, cy) - reach;
    const std::int64_t j1 = cellOf(static_cast<double>(tile.y + tile.height) - 0.5, cy) + reach;
    struct Seed {
        double x, y;
    };
    const auto seedOf = [&](std::int64_t i, std::int64_t j) {
        const auto n = noise.pixel(i, j);
        return Seed{cx + s * (static_cast<double>(i) + 0.5 + scatter * (n[0] - 0.5)),
                    cy + s * (static_cast<double>(j) + 0.5 + scatter * (n[1] - 0.5))};
    };
    // Cells narrower than a pixel would make the table larger than the reads it saves.
    const std::int64_t columns = i1 - i0 + 1;
    const bool tabled = static_cast<double>(columns) * static_cast<double>(j1 - j0 + 1) <=
                        9.0 * static_cast<double>(tile.width) * static_cast<double>(tile.height) + 64;
    // One table a worker, reused from tile to tile.
    thread_local std::vector<Seed> seeds;
    if (tabled) {
        seeds.resize(static_cast<std::size_t>(columns * (j1 - j0 + 1)));
        for (std::int64_t j = j0; j <= j1; ++j) {
            for (std::int64_t i = i0; i <= i1; ++i) {
                seeds[static_cast<std::size_t>((j - j0) * columns + (i - i0))] = seedOf(i, j);
            }
        }
    }
    for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
        const double py = static_cast<double>(y) + 0.5;
        const std::int64_t cj0 = cellOf(py, cy);
        for (std::int64_t x = tile.x; x < tile.x + tile.width; ++x) {
            const double px = static_cast<double>(x) + 0.5;
            const std::int64_t ci0 = cellOf(px, cx);
            double best = std::numeric_limits<double>::infinity();
            double seedX = px;
            double seedY = py;
            for (std::int64_t j = cj0 - reach; j <= cj0 + reach; ++j) {
                const Seed* row = tabled ? &seeds[static_cast<std::size_t>((j - j0) * columns)] : nullptr;
                for (std::int64_t i = ci0 - reach; i <= ci0 + reach; ++i) {
                    const Seed seed = tabled ? row[i - i0] : seedOf(i, j);
                    const double d = (seed.x - px) * (seed.x - px) + (seed.y - py) * (seed.y - py);
                    if (d < best) {
                        best = d;
                        seedX = seed.x;
                        seedY = seed.y;
                    }
                }
            }
            const auto colour =
                image.pixel(static_cast<std::int64_t>(std::floor(seedX)), static_cast<std::int64_t>(std::floor(seedY)));
            std::copy(colour.begin(), colour.end(), tile.pixel(x, y));
        }
    }
}

std::optional<ci::Image> crystallizeOutput(const ci::Filter& filter) {
    const auto image = filter.image(ci::kInputImageKey);
    const ci::Vector centre = filter.vector(ci::kInputCenterKey);
    if (!image || !filter.value(kInputScaleKey) || !filter.value(kInputScatterKey) ||
        !filter.value(ci::kInputCenterKey) || centre.count() != 2) {
        return std::nullopt;
    }
    const double s = filter.number(kInputScaleKey);
    const double scatter = filter.number(kInputScatterKey);
    const auto grid = scatteredCellGrid(image->extent(), s, scatter, centre, crystallizeReach);
    if (!grid) {
        return std::nullopt;
    }
    return imageKitKernelLibrary()
        .generalKernel("crystallize")
        ->apply(grid->domain, grid->roi, {*image, qic::RandomNoiseGenerator::uniform(), s, centre, scatter});
}

void registerCrystallize() {
    static std::once_flag once;
    std::call_once(once, [] {
        imageKitKernelLibrary().registerGeneralKernel("crystallize", crystallizeTile);
        ci::Filter::registerFilter("QIKCrystallizeFilter", {{std::string(kInputScatterKey), 1.0}}, crystallizeOutput);
    });
}

} // namespace

std::shared_ptr<ci::Filter> crystallizeFilter() {
    registerCrystallize();
    return ci::Filter::named("QIKCrystallizeFilter");
}

std::optional<ci::Image> crystallized(const ci::Image& image, double scale, cg::Point center, double scatter) {
    auto filter = crystallizeFilter();
    filter->setValue(ci::kInputImageKey, image);
    filter->setValue(kInputScaleKey, scale);
    filter->setValue(ci::kInputCenterKey, ci::Vector::fromPoint(center));
    filter->setValue(kInputScatterKey, scatter);
    return filter->outputImage();
}

} // namespace qik
