#include "QuorvinImageKit/ImageOperations/TileFilter.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>

namespace qik {

namespace {

constexpr std::string_view kTileFilterName = "QIKTileFilter";
// Beyond this a side has no whole-pixel value the kernel can step by.
constexpr double kTileSideLimit = 1e15;

std::int64_t tileWrapped(std::int64_t v, std::int64_t origin, std::int64_t period) {
    const std::int64_t m = (v - origin) % period;
    return (m < 0 ? m + period : m) + origin;
}

// Every output pixel copies the tile's pixel a whole number of periods away, a row at a time
// in runs of at most one period. Arguments: the tile rectangle (x, y, width, height). Pixel
// centres land on pixel centres, so nothing is interpolated and no neighbour across a seam is
// read: the tile itself is sampled, without a mosaic of copies around it.
void tileKernelTile(const ci::GeneralKernelTile& t) {
    const ci::Sampler& s = t.samplers[0];
    const ci::Vector rect = t.values.vector(0);
    const auto tx = static_cast<std::int64_t>(rect.x());
    const auto ty = static_cast<std::int64_t>(rect.y());
    const auto tw = static_cast<std::int64_t>(rect.z());
    const auto th = static_cast<std::int64_t>(rect.w());
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        const std::int64_t sy = tileWrapped(y, ty, th);
        std::int64_t x = t.x;
        while (x < t.x + t.width) {
            const std::int64_t sx = tileWrapped(x, tx, tw);
            const std::int64_t run = std::min(t.x + t.width - x, tx + tw - sx);
            float* out = t.pixel(x, y);
            if (sx >= s.x && sy >= s.y && sx + run <= s.x + s.width && sy < s.y + s.height) {
                const auto row = s.row(sx, sy);
                std::copy_n(row.begin(), 4 * run, out);
            } else {
                for (std::int64_t i = 0; i < run; ++i) {
                    const auto p = s.pixel(sx + i, sy);
                    std::copy(p.begin(), p.end(), out + 4 * i);
                }
            }
            x += run;
        }
    }
}

std::optional<ci::Image> tiledOutput(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    if (!input) {
        return std::nullopt;
    }
    const cg::Rect e = input->extent();
    if (e.isEmpty() || e.isInfinite() || !(std::fabs(e.minX()) < kTileSideLimit) ||
        !(std::fabs(e.minY()) < kTileSideLimit) || !(e.size.width < kTileSideLimit) ||
        !(e.size.height < kTileSideLimit)) {
        return ci::Image::empty();
    }
    const double w = std::trunc(e.size.width);
    const double h = std::trunc(e.size.height);
    if (w < 1 || h < 1) {
        return ci::Image::empty();
    }
    static const KernelUnit unit("QuorvinImageKit/QIKTileFilter", {{"tile", tileKernelTile}});
    static const auto kernel = unit.generalKernel("tile");
    const cg::Rect tile{std::floor(e.minX()), std::floor(e.minY()), w, h};
    return kernel->apply(cg::Rect::infinite(),
                         [e](int index, const cg::Rect& r) { return tileRegionOfInterest(e, index, r); },
                         {*input, ci::Vector{tile.minX(), tile.minY(), tile.size.width, tile.size.height}});
}

} // namespace

cg::Rect tileRegionOfInterest(const cg::Rect& tileExtent, int index, const cg::Rect& destination) {
    return index == 0 ? tileExtent.insetBy(-1, -1) : destination;
}

std::shared_ptr<ci::Filter> tileFilter() {
    static std::once_flag once;
    std::call_once(once, [] { ci::Filter::registerFilter(std::string(kTileFilterName), {}, tiledOutput); });
    return ci::Filter::named(kTileFilterName);
}

ci::Image qik_tiled(const ci::Image& image) {
    auto f = tileFilter();
    f->setValue(ci::kInputImageKey, image);
    return f->outputImage().value_or(ci::Image::empty());
}

} // namespace qik
