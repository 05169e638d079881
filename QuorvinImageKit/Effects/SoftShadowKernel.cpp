#include "QuorvinImageKit/Effects/SoftShadowKernel_p.hpp"

#include "Platform/ci/BoxBlurPlane.hpp"
#include "Platform/ci/Kernel.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace qik {

namespace {

constexpr int kShadowBoxPasses = 2;

// Whole pixels; x and y grow as the image's do.
struct ShadowPixelRect {
    std::int64_t x = 0, y = 0, w = 0, h = 0;
    [[nodiscard]] std::int64_t maxX() const { return x + w; }
    [[nodiscard]] std::int64_t maxY() const { return y + h; }
    [[nodiscard]] std::int64_t area() const { return w > 0 && h > 0 ? w * h : 0; }
    [[nodiscard]] ShadowPixelRect grown(std::int64_t d) const { return {x - d, y - d, w + 2 * d, h + 2 * d}; }
    [[nodiscard]] ShadowPixelRect united(const ShadowPixelRect& o) const {
        const std::int64_t x0 = std::min(x, o.x), y0 = std::min(y, o.y);
        return {x0, y0, std::max(maxX(), o.maxX()) - x0, std::max(maxY(), o.maxY()) - y0};
    }
    [[nodiscard]] cg::Rect rect() const {
        return {static_cast<double>(x), static_cast<double>(y), static_cast<double>(w), static_cast<double>(h)};
    }
};

// Where a tile's pixels come from. The moved mask at output pixel x is the bilinear mix of
// blurred pixels x + shift and x + shift + 1 (the same for y): the translation's sampling of
// pixel centres, with its weights worked out once for the tile.
struct ShadowTilePlan {
    ShadowPixelRect tile;
    ShadowPixelRect blurred;     // the blurred mask the tile reads
    ShadowPixelRect coverage;    // what the blur needs, grown by the passes' reach
    ShadowPixelRect read;        // what input 0 holds: the coverage, with the tile when it knocks out
    bool readsTileApart = false; // the knock-out reads the tile from input 1
    float wx = 0, wy = 0;
};

struct ShadowAxis {
    std::int64_t shift;
    float weight;
};

ShadowAxis shadowAxis(std::int64_t first, double offset) {
    // As a transform samples: the centre of output pixel `first` lands at first + ½ − offset,
    // read between the input centres either side of it.
    const double u = ((static_cast<double>(first) + 0.5) - offset) - 0.5;
    const double floor = std::floor(u);
    return {static_cast<std::int64_t>(floor) - first, static_cast<float>(u - floor)};
}

ShadowTilePlan shadowTilePlan(const SoftShadowSettings& settings, const ShadowPixelRect& tile) {
    ShadowTilePlan plan;
    plan.tile = tile;
    const ShadowAxis ax = shadowAxis(tile.x, settings.offset.dx), ay = shadowAxis(tile.y, settings.offset.dy);
    plan.wx = ax.weight;
    plan.wy = ay.weight;
    plan.blurred = {tile.x + ax.shift, tile.y + ay.shift, tile.w + 1, tile.h + 1};
    plan.coverage = plan.blurred.grown(static_cast<std::int64_t>(kShadowBoxPasses) * settings.boxRadius);
    plan.read = plan.coverage;
    if (settings.knocksOut) {
        // One read of both when they overlap enough; a far offset reads the tile apart.
        const ShadowPixelRect both = plan.coverage.united(tile);
        if (both.area() <= plan.coverage.area() + tile.area()) {
            plan.read = both;
        } else {
            plan.readsTileApart = true;
        }
    }
    return plan;
}

ShadowPixelRect shadowPixelRect(const cg::Rect& r) {
    return {static_cast<std::int64_t>(std::floor(r.minX())), static_cast<std::int64_t>(std::floor(r.minY())),
            static_cast<std::int64_t>(std::ceil(r.maxX()) - std::floor(r.minX())),
            static_cast<std::int64_t>(std::ceil(r.maxY()) - std::floor(r.minY()))};
}

// The coverage of rows `rect` into a plane `stride` floats a row, 0 where the sampler holds
// nothing. A non-finite level reads as 0: running sums would carry it along the whole row.
void shadowCoveragePlane(const ci::Sampler& sampler, int channel, const ShadowPixelRect& rect, float* plane,
                         std::int64_t stride) {
    const std::int64_t x0 = std::max(rect.x, sampler.x), x1 = std::min(rect.maxX(), sampler.x + sampler.width);
    for (std::int64_t y = rect.y; y < rect.maxY(); ++y) {
        float* row = plane + (y - rect.y) * stride;
        if (y < sampler.y || y >= sampler.y + sampler.height || x1 <= x0) {
            std::fill(row, row + rect.w, 0.0f);
            continue;
        }
        std::fill(row, row + (x0 - rect.x), 0.0f);
        const float* in = sampler.row(x0, y).data() + channel;
        float* out = row + (x0 - rect.x);
        for (std::int64_t i = 0; i < x1 - x0; ++i) {
            const float v = in[4 * i];
            constexpr std::uint32_t kExponent = 0x7f800000u;
            out[i] = (std::bit_cast<std::uint32_t>(v) & kExponent) == kExponent ? 0.0f : v;
        }
        std::fill(row + (x1 - rect.x), row + rect.w, 0.0f);
    }
}

// Whether the sampler holds coverage 1 at every pixel of the rectangle.
bool shadowTileIsCovered(const ci::Sampler& sampler, int channel, const ShadowPixelRect& rect) {
    if (rect.x < sampler.x || rect.y < sampler.y || rect.maxX() > sampler.x + sampler.width ||
        rect.maxY() > sampler.y + sampler.height) {
        return false;
    }
    for (std::int64_t y = rect.y; y < rect.maxY(); ++y) {
        const float* in = sampler.row(rect.x, y).data() + channel;
        bool covered = true;
        for (std::int64_t i = 0; i < rect.w; ++i) {
            covered &= in[4 * i] == 1;
        }
        if (!covered) {
            return false;
        }
    }
    return true;
}

struct ShadowPlanes {
    std::vector<float> coverage, across, down;
    std::vector<const float*> in;
    std::vector<float*> out;
};

// The worker's planes, kept between tiles.
ShadowPlanes& shadowPlanes() {
    thread_local ShadowPlanes planes;
    return planes;
}

// The kernel's settings, premultiplied once.
struct ShadowKernelState {
    SoftShadowSettings settings;
    std::array<float, 4> color;
};

// The spread's gain, and the clamp to 0 … 1 where the graph clamps, of `rows` rows.
void shadowLevels(float* plane, std::int64_t stride, std::int64_t width, std::int64_t rows, float gain, bool clamps) {
    for (std::int64_t y = 0; y < rows; ++y) {
        float* row = plane + y * stride;
        for (std::int64_t i = 0; i < width; ++i) {
            const float v = gain * row[i];
            row[i] = clamps ? (v < 0 ? 0.0f : (v > 1 ? 1.0f : v)) : v;
        }
    }
}

// A transform's four bilinear weights, for the samples at (x, y), (x + 1, y), (x, y + 1)
// and (x + 1, y + 1).
struct ShadowSampleWeights {
    float w0, w1, w2, w3;
    ShadowSampleWeights(float wx, float wy)
        : w0((1 - wx) * (1 - wy)), w1(wx * (1 - wy)), w2((1 - wx) * wy), w3(wx * wy) {}
};

// The moved mask of a row from blurred rows y and y + 1, the terms added in the order a
// transform adds them, then knocked out by the shape (if any).
void shadowMaskRow(float* __restrict m, const float* __restrict b0, const float* __restrict b1,
                   const float* __restrict shape, const ShadowSampleWeights& w, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
        float v = w.w0 * b0[i];
        v += w.w1 * b0[i + 1];
        v += w.w2 * b1[i];
        v += w.w3 * b1[i + 1];
        m[i] = v;
    }
    if (shape) {
        for (std::int64_t i = 0; i < n; ++i) {
            m[i] *= 1 - shape[i];
        }
    }
}

// The premultiplied colour scaled by the mask. The mask is finite and not negative, so a 0
// component stays 0 as a multiplied composite keeps it.
void shadowColorRow(float* __restrict o, const float* __restrict m, const float* color, std::int64_t n) {
    const float c0 = color[0], c1 = color[1], c2 = color[2], c3 = color[3];
    for (std::int64_t i = 0; i < n; ++i) {
        o[4 * i + 0] = c0 * m[i];
        o[4 * i + 1] = c1 * m[i];
        o[4 * i + 2] = c2 * m[i];
        o[4 * i + 3] = c3 * m[i];
    }
}

void renderShadowTile(const ShadowKernelState& state, const ci::GeneralKernelTile& k) {
    const SoftShadowSettings& s = state.settings;
    const ShadowTilePlan plan = shadowTilePlan(s, {k.x, k.y, k.width, k.height});
    const ci::Sampler& sampler = k.samplers[0];
    const auto clearTile = [&] {
        for (std::int64_t y = k.y; y < k.y + k.height; ++y) {
            std::fill(k.pixel(k.x, y), k.pixel(k.x, y) + 4 * k.width, 0.0f);
        }
    };
    // No coverage within the blur's reach: the mask is 0 all over the tile.
    if (sampler.width <= 0 || sampler.height <= 0 || sampler.x >= plan.coverage.maxX() ||
        sampler.x + sampler.width <= plan.coverage.x || sampler.y >= plan.coverage.maxY() ||
        sampler.y + sampler.height <= plan.coverage.y) {
        clearTile();
        return;
    }

    // Under a wholly opaque shape the knock-out leaves nothing, whatever the blur.
    if (s.knocksOut && !plan.readsTileApart && shadowTileIsCovered(sampler, s.coverageChannel, plan.tile)) {
        clearTile();
        return;
    }

    ShadowPlanes& p = shadowPlanes();
    const std::int64_t readStride = plan.read.w;
    p.coverage.resize(static_cast<std::size_t>(plan.read.area()));
    shadowCoveragePlane(sampler, s.coverageChannel, plan.read, p.coverage.data(), readStride);

    // Two box passes, each across the rows and then down the columns, as the graph's two
    // blurs run; the plane shrinks by the radius on every side at every step.
    const int r = s.boxRadius;
    const float* current =
        p.coverage.data() + (plan.coverage.y - plan.read.y) * readStride + (plan.coverage.x - plan.read.x);
    std::int64_t stride = readStride;
    if (r > 0) {
        const std::int64_t planeStride = plan.coverage.w;
        p.across.resize(static_cast<std::size_t>(plan.coverage.area()));
        p.down.resize(static_cast<std::size_t>(plan.coverage.area()));
        std::int64_t width = plan.coverage.w, height = plan.coverage.h;
        for (int pass = 0; pass < kShadowBoxPasses; ++pass) {
            p.in.resize(static_cast<std::size_t>(height));
            p.out.resize(static_cast<std::size_t>(height));
            for (std::int64_t y = 0; y < height; ++y) {
                p.in[static_cast<std::size_t>(y)] = current + y * stride + r;
                p.out[static_cast<std::size_t>(y)] = p.across.data() + y * planeStride;
            }
            width -= 2 * r;
            ci::boxBlurPlaneRows(p.in, p.out, r, width);
            for (std::int64_t y = 0; y < height; ++y) {
                p.in[static_cast<std::size_t>(y)] = p.across.data() + y * planeStride;
            }
            height -= 2 * r;
            p.out.resize(static_cast<std::size_t>(height));
            for (std::int64_t y = 0; y < height; ++y) {
                p.out[static_cast<std::size_t>(y)] = p.down.data() + y * planeStride;
            }
            ci::boxBlurPlaneColumns(p.in, p.out, r, static_cast<std::size_t>(width));
            current = p.down.data();
            stride = planeStride;
        }
    }

    // The gain and clamp on every blurred pixel the tile reads, once (the plane is this
    // worker's own unless no blur ran).
    const std::int64_t levelledWidth = k.width + 1, levelledRows = k.height + 1;
    if (s.gain != 1 || s.clamps) {
        if (r == 0) {
            p.down.resize(static_cast<std::size_t>(levelledWidth * levelledRows));
            for (std::int64_t y = 0; y < levelledRows; ++y) {
                std::copy_n(current + y * stride, levelledWidth, p.down.data() + y * levelledWidth);
            }
            current = p.down.data();
            stride = levelledWidth;
        }
        shadowLevels(p.down.data(), stride, levelledWidth, levelledRows, s.gain, s.clamps);
    }

    const ShadowSampleWeights weights(plan.wx, plan.wy);
    const ci::Sampler* apart = plan.readsTileApart ? &k.samplers[1] : nullptr;
    thread_local std::vector<float> shapeRow, maskRow;
    shapeRow.resize(static_cast<std::size_t>(k.width));
    maskRow.resize(static_cast<std::size_t>(k.width));
    for (std::int64_t y = k.y; y < k.y + k.height; ++y) {
        const float* b0 = current + (y - k.y) * stride;
        const float* shape = nullptr;
        if (s.knocksOut) {
            if (apart) {
                shadowCoveragePlane(*apart, s.coverageChannel, {k.x, y, k.width, 1}, shapeRow.data(), k.width);
                shape = shapeRow.data();
            } else {
                shape = p.coverage.data() + (y - plan.read.y) * readStride + (k.x - plan.read.x);
            }
        }
        shadowMaskRow(maskRow.data(), b0, b0 + stride, shape, weights, k.width);
        shadowColorRow(k.pixel(k.x, y), maskRow.data(), state.color.data(), k.width);
    }
}

} // namespace

ci::Image softShadowImage(const ci::Image& shape, const SoftShadowSettings& settings) {
    auto state = std::make_shared<ShadowKernelState>();
    state->settings = settings;
    state->settings.boxRadius = std::max(0, settings.boxRadius);
    // Premultiplied as a constant image keeps its colour.
    state->color = ci::premultipliedFloats(settings.color);
    const ci::GeneralKernel kernel("softShadow",
                                   [state](const ci::GeneralKernelTile& tile) { renderShadowTile(*state, tile); });
    const auto roi = [state](int index, const cg::Rect& destination) {
        const ShadowTilePlan plan = shadowTilePlan(state->settings, shadowPixelRect(destination));
        if (index == 0) {
            return plan.read.rect();
        }
        return plan.readsTileApart ? plan.tile.rect() : cg::Rect::null();
    };
    return kernel.apply(settings.extent, roi, {shape, shape});
}

} // namespace qik
