#include "QuorvinImageKit/ImageOperations/CrystallizeFilter.hpp"

#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/ScatteredCells_p.hpp"

#include <cmath>
#include <limits>
#include <mutex>

namespace qik {

namespace {

// How many cells either way a pixel's nearest seed may lie.
std::int64_t crystallizeReach(double scatter) { return static_cast<std::int64_t>(std::ceil(0.5 + 0.5 * scatter)); }

// (image, noise, pitch, centre, scatter). Seed of cell (i, j): centre + s·(i + ½ + scatter·(n − ½))
// with n the noise's red (x) and green (y) at pixel (i, j).
void crystallizeTile(const ci::GeneralKernelTile& tile) {
    const ci::Sampler& image = tile.samplers[0];
    const ci::Sampler& noise = tile.samplers[1];
    const double s = tile.values.number(0);
    const ci::Vector centre = tile.values.vector(1);
    const double scatter = tile.values.number(2);
    const std::int64_t reach = crystallizeReach(scatter);
    for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
        const double py = static_cast<double>(y) + 0.5;
        for (std::int64_t x = tile.x; x < tile.x + tile.width; ++x) {
            const double px = static_cast<double>(x) + 0.5;
            const auto ci0 = static_cast<std::int64_t>(std::floor((px - centre.x()) / s));
            const auto cj0 = static_cast<std::int64_t>(std::floor((py - centre.y()) / s));
            double best = std::numeric_limits<double>::infinity();
            double seedX = px;
            double seedY = py;
            for (std::int64_t j = cj0 - reach; j <= cj0 + reach; ++j) {
                for (std::int64_t i = ci0 - reach; i <= ci0 + reach; ++i) {
                    const auto n = noise.pixel(i, j);
                    const double sx = centre.x() + s * (static_cast<double>(i) + 0.5 + scatter * (n[0] - 0.5));
                    const double sy = centre.y() + s * (static_cast<double>(j) + 0.5 + scatter * (n[1] - 0.5));
                    const double d = (sx - px) * (sx - px) + (sy - py) * (sy - py);
                    if (d < best) {
                        best = d;
                        seedX = sx;
                        seedY = sy;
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
