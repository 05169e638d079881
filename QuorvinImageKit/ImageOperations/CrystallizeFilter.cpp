#include "QuorvinImageKit/ImageOperations/CrystallizeFilter.hpp"

#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/ScatteredCells_p.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

namespace qik {

namespace {

// How many cells either way a pixel's nearest seed may lie.
std::int64_t crystallizeReach(double scatter) { return static_cast<std::int64_t>(std::ceil(0.5 + 0.5 * scatter)); }

struct CrystalSeed {
    double x, y;
};

// The cells within reach of one run of a row's pixels, in the order a pixel tries them (rows of
// cells up, then cells rightwards): each seed's x, its (y − py)², and where it lies in the table.
struct CrystalCandidates {
    std::vector<double> x, dy2;
    std::vector<std::int32_t> seed;
    std::size_t count = 0;
    void resize(std::size_t n) {
        x.resize(n);
        dy2.resize(n);
        seed.resize(n);
    }
};

// Drops the candidates that lie farther than another from every pixel centre of [pa, pb] by more
// than rounding could close ((sx − px)² + dy² in double is within a few ulps of its exact value),
// keeping the order of the rest: the first nearest of those left is the first nearest of all.
// Kept as they are where any bound is not finite or near overflow.
void dropFartherCandidates(CrystalCandidates& c, double pa, double pb) {
    thread_local std::vector<double> lower;
    lower.resize(c.count);
    double nearestUpper = std::numeric_limits<double>::infinity();
    bool finite = true;
    for (std::size_t m = 0; m < c.count; ++m) {
        const double sx = c.x[m];
        const double far = std::max((sx - pa) * (sx - pa), (sx - pb) * (sx - pb));
        const double gap = sx < pa ? pa - sx : (sx > pb ? sx - pb : 0.0);
        const double upper = c.dy2[m] + far;
        lower[m] = c.dy2[m] + gap * gap;
        finite = finite && upper < 1e300;
        nearestUpper = std::min(nearestUpper, upper);
    }
    if (!finite) {
        return;
    }
    constexpr double kSlack = 1e-12;
    const double reached = nearestUpper * (1 + kSlack);
    std::size_t kept = 0;
    for (std::size_t m = 0; m < c.count; ++m) {
        if (lower[m] * (1 - kSlack) <= reached) {
            c.x[kept] = c.x[m];
            c.dy2[kept] = c.dy2[m];
            c.seed[kept] = c.seed[m];
            ++kept;
        }
    }
    c.count = kept;
}

// For the pixels [x, x + count) of row py: the seed each takes (the first of the candidates
// nearest, (sx − px)² + dy², as the one-pixel form finds it), or −1 where no distance is below
// infinity. Two vectors at a time, so that neither waits on the other's comparisons.
void nearestSeeds(const CrystalCandidates& c, std::int64_t x, std::int64_t count, std::int32_t* chosen) {
    if (c.count == 1) {
        // Left alone by dropFartherCandidates: its distances are finite.
        std::fill_n(chosen, count, c.seed[0]);
        return;
    }
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    for (std::int64_t k = 0; k < count; k += 2 * kCellLanes) {
        const CellLanes p0 = kCellLaneCentres + static_cast<double>(x + k);
        const CellLanes p1 = p0 + static_cast<double>(kCellLanes);
        CellLanes best0 = CellLanes{} + kInfinity, best1 = best0;
        CellLanes which0 = CellLanes{} - 1, which1 = which0;
        for (std::size_t m = 0; m < c.count; ++m) {
            const double sx = c.x[m], dy2 = c.dy2[m];
            const CellLanes index = CellLanes{} + static_cast<double>(c.seed[m]);
            const CellLanes dx0 = sx - p0, dx1 = sx - p1;
            const CellLanes d0 = dx0 * dx0 + dy2, d1 = dx1 * dx1 + dy2;
            const auto closer0 = d0 < best0, closer1 = d1 < best1;
            best0 = closer0 ? d0 : best0;
            best1 = closer1 ? d1 : best1;
            which0 = closer0 ? index : which0;
            which1 = closer1 ? index : which1;
        }
        const std::int64_t lanes = std::min<std::int64_t>(2 * kCellLanes, count - k);
        for (std::int64_t l = 0; l < lanes; ++l) {
            chosen[k + l] = static_cast<std::int32_t>(l < kCellLanes ? which0[l] : which1[l - kCellLanes]);
        }
    }
}

// (image, noise, pitch, centre, scatter). Seed of cell (i, j): centre + s·(i + ½ + scatter·(n − ½))
// with n the noise's red (x) and green (y) at pixel (i, j). The seeds of the cells the tile can
// see, and the colours under them, are worked out once (each seed by the same expression a pixel
// would use, so with the same bits); each pixel then takes the nearest of those within reach of
// its own cell, the pixels of a row that share a cell in vector lanes.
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
    const auto seedOf = [&](std::int64_t i, std::int64_t j) {
        const auto n = noise.pixel(i, j);
        return CrystalSeed{cx + s * (static_cast<double>(i) + 0.5 + scatter * (n[0] - 0.5)),
                           cy + s * (static_cast<double>(j) + 0.5 + scatter * (n[1] - 0.5))};
    };
    const auto colourAt = [&image](double x, double y) {
        return image.pixel(static_cast<std::int64_t>(std::floor(x)), static_cast<std::int64_t>(std::floor(y)));
    };
    // Cells narrower than a pixel would make the table larger than the reads it saves.
    const std::int64_t columns = i1 - i0 + 1;
    const bool tabled = static_cast<double>(columns) * static_cast<double>(j1 - j0 + 1) <=
                        9.0 * static_cast<double>(tile.width) * static_cast<double>(tile.height) + 64;
    if (!tabled) {
        for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
            const double py = static_cast<double>(y) + 0.5;
            const std::int64_t cj0 = cellOf(py, cy);
            for (std::int64_t x = tile.x; x < tile.x + tile.width; ++x) {
                const double px = static_cast<double>(x) + 0.5;
                const std::int64_t ci0 = cellOf(px, cx);
                double best = std::numeric_limits<double>::infinity();
                CrystalSeed nearest{px, py};
                for (std::int64_t j = cj0 - reach; j <= cj0 + reach; ++j) {
                    for (std::int64_t i = ci0 - reach; i <= ci0 + reach; ++i) {
                        const CrystalSeed seed = seedOf(i, j);
                        const double d = (seed.x - px) * (seed.x - px) + (seed.y - py) * (seed.y - py);
                        if (d < best) {
                            best = d;
                            nearest = seed;
                        }
                    }
                }
                const auto colour = colourAt(nearest.x, nearest.y);
                std::copy(colour.begin(), colour.end(), tile.pixel(x, y));
            }
        }
        return;
    }
    // The tables are a worker's, reused from tile to tile.
    thread_local std::vector<CrystalSeed> seeds;
    thread_local std::vector<std::array<float, 4>> colours;
    thread_local std::vector<CellRun> runs;
    thread_local CrystalCandidates candidates;
    thread_local std::vector<std::int32_t> chosen;
    seeds.resize(static_cast<std::size_t>(columns * (j1 - j0 + 1)));
    colours.resize(seeds.size());
    for (std::int64_t j = j0; j <= j1; ++j) {
        for (std::int64_t i = i0; i <= i1; ++i) {
            const auto at = static_cast<std::size_t>((j - j0) * columns + (i - i0));
            seeds[at] = seedOf(i, j);
            const auto colour = colourAt(seeds[at].x, seeds[at].y);
            std::copy(colour.begin(), colour.end(), colours[at].begin());
        }
    }
    cellRunsOf(
        tile.x, tile.width, [&](double p) { return cellOf(p, cx); }, runs);
    const auto side = static_cast<std::size_t>(2 * reach + 1);
    candidates.resize(side * side);
    chosen.resize(static_cast<std::size_t>(tile.width));
    for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
        const double py = static_cast<double>(y) + 0.5;
        const std::int64_t cj0 = cellOf(py, cy);
        float* out = tile.pixel(tile.x, y);
        for (const CellRun& run : runs) {
            std::size_t m = 0;
            for (std::int64_t j = cj0 - reach; j <= cj0 + reach; ++j) {
                for (std::int64_t i = run.cell - reach; i <= run.cell + reach; ++i, ++m) {
                    const auto at = static_cast<std::int32_t>((j - j0) * columns + (i - i0));
                    const CrystalSeed& seed = seeds[static_cast<std::size_t>(at)];
                    const double dy = seed.y - py;
                    candidates.x[m] = seed.x;
                    candidates.dy2[m] = dy * dy;
                    candidates.seed[m] = at;
                }
            }
            candidates.count = m;
            dropFartherCandidates(candidates, static_cast<double>(run.x) + 0.5,
                                  static_cast<double>(run.x + run.count - 1) + 0.5);
            nearestSeeds(candidates, run.x, run.count, chosen.data());
            for (std::int64_t k = 0; k < run.count; ++k) {
                const std::int64_t x = run.x + k;
                const std::int32_t which = chosen[static_cast<std::size_t>(k)];
                float* pixel = out + 4 * (x - tile.x);
                if (which >= 0) {
                    std::copy_n(colours[static_cast<std::size_t>(which)].begin(), 4, pixel);
                } else {
                    // No seed nearer than infinity: the colour under the pixel itself.
                    const auto colour = colourAt(static_cast<double>(x) + 0.5, py);
                    std::copy(colour.begin(), colour.end(), pixel);
                }
            }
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
