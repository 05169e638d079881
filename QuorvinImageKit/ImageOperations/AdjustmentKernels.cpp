#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qik {

namespace {

void subtractRow(const ci::ColorKernelRow& row) {
    const float* a = row.inputs[0];
    const float* b = row.inputs[1];
    for (std::int64_t i = 0; i < 4 * row.count; ++i) {
        row.output[i] = a[i] - b[i];
    }
}

void addColorRow(const ci::ColorKernelRow& row) {
    const float* a = row.inputs[0];
    const float* b = row.inputs[1];
    for (std::int64_t i = 0; i < 4 * row.count; ++i) {
        row.output[i] = a[i] + b[i];
    }
}

// 1 inside [lo, hi], falling to 0 over `soft` outside it.
float band(float v, float lo, float hi, float soft) {
    if (v >= lo && v <= hi) {
        return 1;
    }
    if (soft <= 0) {
        return 0;
    }
    const float d = v < lo ? lo - v : v - hi;
    return std::max(0.0f, 1 - d / soft);
}

void hsvMaskRow(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    const auto& v = row.values;
    const auto hMin = static_cast<float>(v.number(0)), hMax = static_cast<float>(v.number(1)),
               hSoft = static_cast<float>(v.number(2)), sMin = static_cast<float>(v.number(3)),
               sMax = static_cast<float>(v.number(4)), sSoft = static_cast<float>(v.number(5)),
               vMin = static_cast<float>(v.number(6)), vMax = static_cast<float>(v.number(7)),
               vSoft = static_cast<float>(v.number(8));
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float* p = in + 4 * i;
        const float a = p[3];
        float m = 0;
        if (a > 0) {
            const float r = p[0] / a, g = p[1] / a, b = p[2] / a;
            const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
            const float delta = mx - mn;
            float hue = 0;
            if (delta > 0) {
                if (mx == r) {
                    hue = 60 * std::fmod((g - b) / delta, 6.0f);
                } else if (mx == g) {
                    hue = 60 * ((b - r) / delta + 2);
                } else {
                    hue = 60 * ((r - g) / delta + 4);
                }
                if (hue < 0) {
                    hue += 360;
                }
            }
            const float sat = mx > 0 ? delta / mx : 0;
            // The hue circle: a range near 0 also catches hues just below 360.
            const float hueBand = std::max(band(hue, hMin, hMax, hSoft), band(hue - 360, hMin, hMax, hSoft));
            m = hueBand * band(sat, sMin, sMax, sSoft) * band(mx, vMin, vMax, vSoft);
        }
        float* o = row.output + 4 * i;
        o[0] = o[1] = o[2] = m;
        o[3] = 1;
    }
}

// One pass of the edge-preserving box blur along x (dx = 1) or y.
void bilateralPass(const ci::GeneralKernelTile& tile, bool horizontal) {
    const ci::Sampler& s = tile.samplers[0];
    const auto radius = static_cast<std::int64_t>(tile.values.number(0));
    const auto threshold = static_cast<float>(tile.values.number(1));
    for (std::int64_t y = tile.y; y < tile.y + tile.height; ++y) {
        for (std::int64_t x = tile.x; x < tile.x + tile.width; ++x) {
            const auto c = s.pixel(x, y);
            float acc[4] = {0, 0, 0, 0};
            float n = 0;
            for (std::int64_t k = -radius; k <= radius; ++k) {
                const auto p = horizontal ? s.pixel(x + k, y) : s.pixel(x, y + k);
                bool near = true;
                for (int ch = 0; ch < 4 && near; ++ch) {
                    near = std::abs(p[ch] - c[ch]) <= threshold;
                }
                if (near) {
                    for (int ch = 0; ch < 4; ++ch) {
                        acc[ch] += p[ch];
                    }
                    n += 1;
                }
            }
            float* o = tile.pixel(x, y);
            for (int ch = 0; ch < 4; ++ch) {
                o[ch] = acc[ch] / n; // n ≥ 1: the centre always counts
            }
        }
    }
}

ci::RoiCallback grownBy(std::int64_t rx, std::int64_t ry) {
    return [rx, ry](int, const cg::Rect& d) {
        return cg::Rect{d.minX() - static_cast<double>(rx), d.minY() - static_cast<double>(ry),
                        d.width() + 2.0 * static_cast<double>(rx), d.height() + 2.0 * static_cast<double>(ry)};
    };
}

const KernelUnit& bilateralUnit() {
    static const KernelUnit unit(
        "QuorvinImageKit/QIKBilateralBoxBlurFilter",
        {{"bilateralBoxBlurHorizontal", [](const ci::GeneralKernelTile& t) { bilateralPass(t, true); }},
         {"bilateralBoxBlurVertical", [](const ci::GeneralKernelTile& t) { bilateralPass(t, false); }}});
    return unit;
}

ci::Image pass(std::string_view kernel, const ci::Image& input, std::int64_t rx, std::int64_t ry,
               std::vector<std::any> values) {
    std::vector<std::any> arguments{input};
    arguments.insert(arguments.end(), values.begin(), values.end());
    return bilateralUnit().generalKernel(kernel)->apply(input.extent(), grownBy(rx, ry), arguments);
}

std::optional<ci::Image> bilateralBoxBlur(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    const double radius = f.number(ci::kInputRadiusKey, 10);
    if (!input || !std::isfinite(radius) || radius < 0) {
        return std::nullopt;
    }
    const auto r = static_cast<std::int64_t>(std::round(radius));
    const double threshold = f.number(kInputThresholdKey, 0.25);
    const ci::Image across = pass("bilateralBoxBlurHorizontal", *input, r, 0, {static_cast<double>(r), threshold});
    return pass("bilateralBoxBlurVertical", across, 0, r, {static_cast<double>(r), threshold});
}

// A kernel of two images over the receiver's extent only: the other image is read where the
// receiver is, transparent where it has no pixels.
ci::Image receiverExtentKernel(const KernelUnit& unit, std::string_view name, const ci::Image& image,
                               const ci::Image& other) {
    const cg::Rect extent = image.extent();
    if (extent.isEmpty()) {
        return ci::Image::empty();
    }
    return unit.colorKernel(name)->apply(extent, {image, other});
}

} // namespace

ci::Image qik_masked(const ci::Image& image, const ci::Image& mask) {
    auto f = ci::Filter::named("CIBlendWithRedMask");
    f->setValue(ci::kInputImageKey, image);
    f->setValue(ci::kInputBackgroundImageKey, ci::Image::empty());
    f->setValue(ci::kInputMaskImageKey, mask);
    return *f->outputImage();
}

ci::Image qik_erasing(const ci::Image& image, const ci::Image& mask) { return qik_masked(image, qic::inverted(mask)); }

ci::Image qik_subtracted(const ci::Image& image, const ci::Image& other) {
    static const KernelUnit unit("QuorvinImageKit/QIKColorSubtractionFilter", {{"subtract", subtractRow}});
    return receiverExtentKernel(unit, "subtract", image, other);
}

ci::Image qik_added(const ci::Image& image, const ci::Image& other) {
    static const KernelUnit unit("QuorvinImageKit/QIKColorAdditionFilter", {{"addColor", addColorRow}});
    return receiverExtentKernel(unit, "addColor", image, other);
}

ci::Image qik_hsvMask(const ci::Image& image, double hueMin, double hueMax, double hueSmoothness, double saturationMin,
                      double saturationMax, double saturationSmoothness, double valueMin, double valueMax,
                      double valueSmoothness) {
    const cg::Rect extent = image.extent();
    if (extent.isNull() || extent.isEmpty()) {
        return ci::Image::empty();
    }
    static const KernelUnit unit("QuorvinImageKit/QIKHSVSelectionFilter", {{"hsvMask", hsvMaskRow}});
    static const auto kernel = unit.colorKernel("hsvMask");
    return kernel->apply(extent, {image, hueMin, hueMax, hueSmoothness, saturationMin, saturationMax,
                                  saturationSmoothness, valueMin, valueMax, valueSmoothness});
}

std::shared_ptr<ci::Filter> bilateralBoxBlurFilter() {
    static std::once_flag once;
    std::call_once(once, [] {
        ci::Filter::registerFilter("QIKBilateralBoxBlurFilter",
                                   {{std::string(ci::kInputRadiusKey), 10.0}, {std::string(kInputThresholdKey), 0.25}},
                                   bilateralBoxBlur);
    });
    return ci::Filter::named("QIKBilateralBoxBlurFilter");
}

} // namespace qik
