#include "QuorvinImageKit/ImageOperations/MaximumFilter.hpp"

#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qik {
namespace {

// Samples outside the input are transparent (0), so starting at 0 is the identity of max.
void maximumPass(const ci::GeneralKernelTile& tile, bool horizontal) {
    const ci::Sampler& s = tile.samplers[0];
    const auto radius = static_cast<std::int64_t>(tile.values.number(0));
    for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
        for (std::int64_t x = tile.x; x < tile.x + tile.width; ++x) {
            float m[4] = {0, 0, 0, 0};
            for (std::int64_t k = -radius; k <= radius; ++k) {
                const auto p = horizontal ? s.pixel(x + k, y) : s.pixel(x, y + k);
                for (int ch = 0; ch < 4; ++ch) {
                    m[ch] = std::max(m[ch], p[ch]);
                }
            }
            std::copy(m, m + 4, tile.pixel(x, y));
        }
    }
}

void circularMaximum(const ci::GeneralKernelTile& tile) {
    const ci::Sampler& s = tile.samplers[0];
    const auto radius = static_cast<std::int64_t>(tile.values.number(0));
    for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
        for (std::int64_t x = tile.x; x < tile.x + tile.width; ++x) {
            float m[4] = {0, 0, 0, 0};
            for (std::int64_t dy = -radius; dy <= radius; ++dy) {
                for (std::int64_t dx = -radius; dx <= radius; ++dx) {
                    if (dx * dx + dy * dy > radius * radius) {
                        continue;
                    }
                    const auto p = s.pixel(x + dx, y + dy);
                    for (int ch = 0; ch < 4; ++ch) {
                        m[ch] = std::max(m[ch], p[ch]);
                    }
                }
            }
            std::copy(m, m + 4, tile.pixel(x, y));
        }
    }
}

ci::KernelLibrary& maximumLibrary();

cg::Rect grown(const cg::Rect& r, double dx, double dy) {
    if (r.isInfinite() || r.isNull()) {
        return r;
    }
    return {r.minX() - dx, r.minY() - dy, r.width() + 2 * dx, r.height() + 2 * dy};
}

ci::Image maximumFilterPass(std::string_view kernel, const ci::Image& input, std::int64_t rx, std::int64_t ry) {
    const auto dx = static_cast<double>(rx);
    const auto dy = static_cast<double>(ry);
    const std::vector<std::any> arguments{input, static_cast<double>(std::max(rx, ry))};
    return maximumLibrary().generalKernel(kernel)->apply(
        grown(input.extent(), dx, dy), [dx, dy](int, const cg::Rect& d) { return grown(d, dx, dy); }, arguments);
}

std::optional<ci::Image> maximum(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    const double radius = f.number(ci::kInputRadiusKey, 1);
    if (!input || !std::isfinite(radius) || radius < 0) {
        return std::nullopt;
    }
    const auto r = static_cast<std::int64_t>(std::round(radius));
    if (f.number(kInputCircularKey, 0) != 0) {
        return maximumFilterPass("circularMaximum", *input, r, r);
    }
    return maximumFilterPass("verticalMaximum", maximumFilterPass("horizontalMaximum", *input, r, 0), 0, r);
}

ci::KernelLibrary& maximumLibrary() {
    static std::once_flag once;
    ci::KernelLibrary& lib = imageKitKernelLibrary();
    std::call_once(once, [&] {
        lib.registerGeneralKernel("horizontalMaximum", [](const ci::GeneralKernelTile& t) { maximumPass(t, true); });
        lib.registerGeneralKernel("verticalMaximum", [](const ci::GeneralKernelTile& t) { maximumPass(t, false); });
        lib.registerGeneralKernel("circularMaximum", circularMaximum);
        ci::Filter::registerFilter("QIKMaximumFilter",
                                   {{std::string(ci::kInputRadiusKey), 1.0}, {std::string(kInputCircularKey), 0.0}},
                                   maximum);
    });
    return lib;
}

} // namespace

std::shared_ptr<ci::Filter> maximumFilter() {
    (void)maximumLibrary();
    return ci::Filter::named("QIKMaximumFilter");
}

std::optional<ci::Image> dilated(const ci::Image& image, double radius, bool circular) {
    auto f = maximumFilter();
    f->setValue(ci::kInputImageKey, image);
    f->setValue(ci::kInputRadiusKey, radius);
    f->setValue(kInputCircularKey, circular ? 1.0 : 0.0);
    return f->outputImage();
}

} // namespace qik
