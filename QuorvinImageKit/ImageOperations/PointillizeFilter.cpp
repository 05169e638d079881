#include "QuorvinImageKit/ImageOperations/PointillizeFilter.hpp"

#include "Platform/ci/Format.hpp"
#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"
#include "QuorvinImageKit/ImageOperations/CrystallizeFilter.hpp"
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

// A dot's largest radius, in pitches: a little over half, so neighbouring dots meet.
constexpr double kPointillizeDotRadius = 0.6;

// How many cells either way a dot that covers a pixel may lie.
std::int64_t pointillizeReach(double scatter) {
    return static_cast<std::int64_t>(std::ceil(0.5 + 0.5 * scatter + kPointillizeDotRadius));
}

// How many cells either way a dot that covers a pixel of the tile may lie, tighter than the
// grid's reach: a dot k cells over lies more than (k − ½ − ½·scatter)·s beyond the pixel's cell
// and its radius is at most 0.6·s, so k < 1.1 + ½·scatter. A hundredth of a pitch more absorbs
// the rounding of the positions while they stay below 2^40 pitches (`magnitude` bounds them);
// beyond, the grid's reach.
std::int64_t coveringReach(double scatter, double s, double magnitude) {
    if (!(magnitude < s * 0x1p40)) {
        return pointillizeReach(scatter);
    }
    return static_cast<std::int64_t>(std::ceil(0.5 + 0.5 * scatter + kPointillizeDotRadius + 0.01)) - 1;
}

// One cell's dot: its centre, radius and soft rim.
struct PointillizeDot {
    double x, y, radius, soft;
};

// The dots within reach of one run of a row's pixels that reach any of its pixels, in the order a
// pixel tries them (rows of cells up, then cells rightwards): each dot's x, (y − py)², r², r and
// soft rim, and where it lies in the table.
struct DotCandidates {
    std::vector<double> x, dy2, r2, radius, soft;
    std::vector<std::int32_t> dot;
    std::size_t count = 0;
    void resize(std::size_t n) {
        for (auto* v : {&x, &dy2, &r2, &radius, &soft}) {
            v->resize(n);
        }
        dot.resize(n);
    }
};

// The pixels of a run and the dot each takes, with its cover.
struct DotChoices {
    std::vector<std::int32_t> dot;
    std::vector<double> cover;
};

// For the pixels [x, x + count) of a row: the dot each takes as the one-pixel form chooses (the
// one covering most, then the nearest, the first of equals; a dot covers where d² < r²), or −1,
// two vectors at a time so that neither waits on the other.
void coveringDots(const DotCandidates& c, std::int64_t x, std::int64_t count, DotChoices& chosen) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    for (std::int64_t k = 0; k < count; k += 2 * kCellLanes) {
        CellLanes px[2];
        px[0] = kCellLaneCentres + static_cast<double>(x + k);
        px[1] = px[0] + static_cast<double>(kCellLanes);
        CellLanes bestCover[2] = {CellLanes{}, CellLanes{}};
        CellLanes bestDistance[2] = {CellLanes{} + kInfinity, CellLanes{} + kInfinity};
        CellLanes which[2] = {CellLanes{} - 1, CellLanes{} - 1};
        for (std::size_t m = 0; m < c.count; ++m) {
            const CellLanes index = CellLanes{} + static_cast<double>(c.dot[m]);
            const double soft = c.soft[m];
            for (int v = 0; v < 2; ++v) {
                const CellLanes dx = c.x[m] - px[v];
                const CellLanes d2 = dx * dx + c.dy2[m];
                const auto inside = !(d2 >= c.r2[m]);
                const CellLanes d = cellLaneSqrt(d2);
                CellLanes cover = CellLanes{} + 1;
                if (soft > 0) {
                    const CellLanes rim = (c.radius[m] - d) / soft;
                    cover = rim < 1 ? rim : cover;
                }
                const auto takes =
                    inside & ((cover > bestCover[v]) | ((cover == bestCover[v]) & (d < bestDistance[v])));
                bestCover[v] = takes ? cover : bestCover[v];
                bestDistance[v] = takes ? d : bestDistance[v];
                which[v] = takes ? index : which[v];
            }
        }
        const std::int64_t lanes = std::min<std::int64_t>(2 * kCellLanes, count - k);
        for (std::int64_t l = 0; l < lanes; ++l) {
            const auto at = static_cast<std::size_t>(k + l);
            chosen.dot[at] = static_cast<std::int32_t>(which[l / kCellLanes][l % kCellLanes]);
            chosen.cover[at] = bestCover[l / kCellLanes][l % kCellLanes];
        }
    }
}

// The uniform noise moved by (shift, shift), at (x, y): the floats its image reads there.
std::array<float, 4> shiftedNoise(std::int64_t x, std::int64_t y, std::int64_t shift) {
    constexpr std::int64_t side = qic::RandomNoiseGenerator::tileSide;
    const auto wrap = [](std::int64_t v) { return ((v % side) + side) % side; };
    const auto& level =
        qic::RandomNoiseGenerator::uniformLevels()[static_cast<std::size_t>(wrap(y - shift) * side + wrap(x - shift))];
    const std::array<float, 256>& unit = ci::levelFloats();
    return {unit[level[0]], unit[level[1]], unit[level[2]], unit[level[3]]};
}

// The image's pixel (px, py) as floats, from its tile of floats or its 8-bit levels where they
// lie; clear outside what the tile was given of it, and then false.
bool imagePixel(const ci::GeneralKernelTile& tile, std::int64_t px, std::int64_t py, std::array<float, 4>& out) {
    if (const ci::ByteSampler* s = tile.levels) {
        if (px < s->x || py < s->y || px >= s->x + s->width || py >= s->y + s->height) {
            out = {0, 0, 0, 0};
            return false;
        }
        const std::uint8_t* p = s->row(px, py);
        const std::array<std::size_t, 4> at = ci::levelPositions(s->order);
        const std::array<float, 256>& unit = ci::levelFloats();
        for (std::size_t c = 0; c < 4; ++c) {
            out[c] = unit[p[at[c]]];
        }
        return true;
    }
    const ci::Sampler& s = tile.samplers[0];
    const auto pixel = s.pixel(px, py);
    std::copy(pixel.begin(), pixel.end(), out.begin());
    return px >= s.x && py >= s.y && px < s.x + s.width && py < s.y + s.height;
}

// (image, pitch, centre, hardness, scatter, size jitter, colour noise, noise shift). The dots of
// the cells the tile can see, and the colours under their centres, are made once; each pixel
// then tries those of the cells within reach of its own, the pixels of a row that share a cell
// in vector lanes. The noise is read at the cells' indices and, for the colour noise, at the
// dots' pixels only, rather than added to the whole image first: c + n·(noise − ½)·a there, in
// float as the noise filter adds it, the same bits at the few pixels the dots read.
void pointillizeTile(const ci::GeneralKernelTile& tile) {
    const double s = tile.values.number(0);
    const ci::Vector centre = tile.values.vector(1);
    const double hardness = std::clamp(tile.values.number(2), 0.0, 1.0);
    const double scatter = tile.values.number(3);
    const double jitter = std::clamp(tile.values.number(4), 0.0, 1.0);
    const double colourNoise = tile.values.number(5);
    const auto shift = static_cast<std::int64_t>(tile.values.number(6));
    const auto intensity = static_cast<float>(colourNoise);
    const double magnitude = std::max({std::abs(centre.x()), std::abs(centre.y())}) +
                             std::max({std::abs(static_cast<double>(tile.x)), std::abs(static_cast<double>(tile.y)),
                                       std::abs(static_cast<double>(tile.x + tile.width)),
                                       std::abs(static_cast<double>(tile.y + tile.height))}) +
                             2 * s;
    const std::int64_t reach = coveringReach(scatter, s, magnitude);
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
    thread_local std::vector<std::array<float, 4>> colours;
    thread_local std::vector<CellRun> runs;
    thread_local DotCandidates candidates;
    thread_local DotChoices chosen;
    dots.resize(static_cast<std::size_t>(columns * (j1 - j0 + 1)));
    colours.resize(dots.size());
    for (std::int64_t j = j0; j <= j1; ++j) {
        for (std::int64_t i = i0; i <= i1; ++i) {
            const auto n = shiftedNoise(i, j, shift);
            const double radius = s * kPointillizeDotRadius * (1 - jitter * n[2]);
            const auto at = static_cast<std::size_t>((j - j0) * columns + (i - i0));
            dots[at] = {centre.x() + s * (static_cast<double>(i) + 0.5 + scatter * (n[0] - 0.5)),
                        centre.y() + s * (static_cast<double>(j) + 0.5 + scatter * (n[1] - 0.5)), radius,
                        radius * (1 - hardness)};
            const auto px = static_cast<std::int64_t>(std::floor(dots[at].x));
            const auto py = static_cast<std::int64_t>(std::floor(dots[at].y));
            std::array<float, 4>& colour = colours[at];
            if (imagePixel(tile, px, py, colour) && colourNoise > 0) {
                const auto noise = shiftedNoise(px, py, shift);
                const float a = colour[3];
                for (std::size_t c = 0; c < 3; ++c) {
                    colour[c] = colour[c] + intensity * (noise[c] - 0.5f) * a;
                }
            }
        }
    }
    cellRunsOf(
        tile.x, tile.width, [&](double p) { return cellOf(p, centre.x()); }, runs);
    const std::int64_t side = 2 * reach + 1;
    candidates.resize(static_cast<std::size_t>(side * side));
    chosen.dot.resize(static_cast<std::size_t>(tile.width));
    chosen.cover.resize(static_cast<std::size_t>(tile.width));
    // For each row of cells in reach, the dots whose rows the row's pixel centres may lie
    // inside (dy² < r²) with their dy², left to right, a row at a time, and how many of them lie
    // left of each column: a run then tries those of the columns in reach, in the same order,
    // rather than every cell's dot.
    thread_local std::vector<std::int32_t> reaching;
    thread_local std::vector<double> reachingDy2;
    thread_local std::vector<std::int32_t> leftOf;
    reaching.resize(static_cast<std::size_t>(side * columns));
    reachingDy2.resize(reaching.size());
    leftOf.resize(static_cast<std::size_t>(side * (columns + 1)));
    for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
        const double py = static_cast<double>(y) + 0.5;
        const std::int64_t cj0 = cellOf(py, centre.y());
        for (std::int64_t r = 0; r < side; ++r) {
            const std::int64_t rowAt = (cj0 - reach + r - j0) * columns;
            std::int32_t* list = &reaching[static_cast<std::size_t>(r * columns)];
            double* squares = &reachingDy2[static_cast<std::size_t>(r * columns)];
            std::int32_t* left = &leftOf[static_cast<std::size_t>(r * (columns + 1))];
            std::int32_t n = 0;
            for (std::int64_t c = 0; c < columns; ++c) {
                const PointillizeDot& dot = dots[static_cast<std::size_t>(rowAt + c)];
                const double dy = dot.y - py;
                const double dyy = dy * dy;
                left[c] = n;
                list[n] = static_cast<std::int32_t>(rowAt + c);
                squares[n] = dyy;
                n += dyy >= dot.radius * dot.radius ? 0 : 1;
            }
            left[columns] = n;
        }
        float* out = tile.pixel(tile.x, y);
        for (const CellRun& run : runs) {
            const double pa = static_cast<double>(run.x) + 0.5;
            const double pb = static_cast<double>(run.x + run.count - 1) + 0.5;
            std::size_t m = 0;
            for (std::int64_t r = 0; r < side; ++r) {
                const std::int32_t* left = &leftOf[static_cast<std::size_t>(r * (columns + 1))];
                const auto first = static_cast<std::size_t>(r * columns + left[run.cell - reach - i0]);
                const auto end = static_cast<std::size_t>(r * columns + left[run.cell + reach - i0 + 1]);
                for (std::size_t k = first; k < end; ++k) {
                    const auto at = static_cast<std::size_t>(reaching[k]);
                    const PointillizeDot& dot = dots[at];
                    const double dyy = reachingDy2[k];
                    const double r2 = dot.radius * dot.radius;
                    // A dot no pixel of the run lies inside (d² ≥ r² at each): beyond the run's
                    // nearest pixel, the others' d² being no smaller (as rounding keeps the
                    // order). Written either way, kept without a branch.
                    const double nearest = dot.x <= pa ? pa : (dot.x >= pb ? pb : dot.x);
                    const double dx = dot.x - nearest;
                    const bool reaches = !(dx * dx + dyy >= r2);
                    candidates.x[m] = dot.x;
                    candidates.dy2[m] = dyy;
                    candidates.r2[m] = r2;
                    candidates.radius[m] = dot.radius;
                    candidates.soft[m] = dot.soft;
                    candidates.dot[m] = static_cast<std::int32_t>(at);
                    m += reaches ? 1 : 0;
                }
            }
            float* pixels = out + 4 * (run.x - tile.x);
            if (m == 0) {
                std::fill(pixels, pixels + 4 * run.count, 0.0f);
                continue;
            }
            candidates.count = m;
            coveringDots(candidates, run.x, run.count, chosen);
            for (std::int64_t k = 0; k < run.count; ++k) {
                float* pixel = pixels + 4 * k;
                const std::int32_t which = chosen.dot[static_cast<std::size_t>(k)];
                if (which < 0) {
                    std::fill(pixel, pixel + 4, 0.0f);
                    continue;
                }
                const auto& colour = colours[static_cast<std::size_t>(which)];
                const double cover = chosen.cover[static_cast<std::size_t>(k)];
                for (std::size_t c = 0; c < 4; ++c) {
                    pixel[c] = static_cast<float>(colour[c] * cover);
                }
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
    // A pixel takes only a dot that covers it, whose centre lies within a radius of it: the image
    // is read that far from the tile (two pixels more for the floor of the centre and rounding).
    const auto grid =
        scatteredCellGrid(image->extent(), s, scatter, centre, pointillizeReach, s * kPointillizeDotRadius + 2);
    const double density = std::floor(filter.number(kInputDensityKey));
    if (!grid || !(density >= 1) || density > 1000) {
        return std::nullopt;
    }
    const double hardness = filter.number(kInputHardnessKey);
    const double jitter = filter.number(kInputSizeJitterKey);
    const double colourNoise = filter.number(kInputColorNoiseKey);
    // The page is read where it lies, a float bitmap's pixels or an 8-bit page's levels: the
    // dots read one pixel each of it.
    ci::GeneralKernel kernel = *imageKitKernelLibrary().generalKernel("pointillize");
    kernel.readInputsInPlace();
    kernel.readLevelsInPlace();
    std::optional<ci::Image> result;
    for (double pass = 0; pass < density; ++pass) {
        ci::Image dots = kernel.apply(grid->domain, grid->roi,
                                      {*image, s, centre, hardness, scatter, jitter, colourNoise, 7 * pass});
        result = result ? dots.compositedOver(*result) : dots;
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
