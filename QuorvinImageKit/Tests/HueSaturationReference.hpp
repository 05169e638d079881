// Hue & Saturation worked out in doubles, pixel by pixel, for tests that hold the one-pass
// kernel to its rule and compare other models with what another editor drew. Colours are
// straight RGB of 0...1, hues in degrees, saturations and lightnesses fractions of −1...1.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/HueSaturationFilter.hpp"
#include "QuorvinImageKit/ImageOperations/ColorAdjustmentKernels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qiktest::hueref {

using Rgb = std::array<double, 3>;

struct Hsl {
    double h = 0; // degrees; 0 without chroma
    double s = 0, l = 0, chroma = 0;
};

inline Hsl hslOf(const Rgb& c) {
    const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    Hsl v{0, 0, (mx + mn) / 2, mx - mn};
    if (v.chroma <= 0) {
        return v;
    }
    v.s = std::min(1.0, v.chroma / (1 - std::abs(2 * v.l - 1)));
    const double h = mx == c[0] ? (c[1] - c[2]) / v.chroma
                                : (mx == c[1] ? 2 + (c[2] - c[0]) / v.chroma : 4 + (c[0] - c[1]) / v.chroma);
    v.h = std::fmod(h * 60 + 360, 360);
    return v;
}

inline Rgb rgbOf(double hue, double s, double l) {
    const double c = (1 - std::abs(2 * l - 1)) * s;
    double h = std::fmod(hue, 360) / 60;
    h += h < 0 ? 6 : 0;
    const double x = c * (1 - std::abs(std::fmod(h, 2) - 1)), m = l - c / 2;
    const std::array<Rgb, 6> sectors{Rgb{c, x, 0}, Rgb{x, c, 0}, Rgb{0, c, x},
                                     Rgb{0, x, c}, Rgb{x, 0, c}, Rgb{c, 0, x}};
    const Rgb& v = sectors[static_cast<std::size_t>(std::clamp(static_cast<int>(h), 0, 5))];
    return {v[0] + m, v[1] + m, v[2] + m};
}

// How far inside the range (as stored; unwrapped here) the hue lies: 1 between the inner
// bounds, 0 outside the outer ones, linear (or smoothstepped) between.
inline double rampWeight(double hue, const qik::HueSaturationFilter::FuzzyColorRange& range, bool smooth = false) {
    const auto r = range.unwrapped();
    double best = 0;
    for (const double t : {hue - 360, hue, hue + 360}) {
        double m = 0;
        if (t >= r.lowerInner && t <= r.upperInner) {
            m = 1;
        } else if (t > r.lowerOuter && t < r.lowerInner) {
            m = (t - r.lowerOuter) / (r.lowerInner - r.lowerOuter);
        } else if (t > r.upperInner && t < r.upperOuter) {
            m = (r.upperOuter - t) / (r.upperOuter - r.upperInner);
        }
        best = std::max(best, smooth ? m * m * (3 - 2 * m) : m);
    }
    return best;
}

// Every channel moved by |lightness| toward the target: the colour's own largest channel
// (lighter) or smallest (darker) when `own`, else white or black.
inline Rgb towardLightness(const Rgb& c, double lightness, bool own) {
    const double target =
        own ? (lightness > 0 ? std::max({c[0], c[1], c[2]}) : std::min({c[0], c[1], c[2]})) : (lightness > 0 ? 1 : 0);
    const double t = std::abs(lightness);
    return {c[0] + (target - c[0]) * t, c[1] + (target - c[1]) * t, c[2] + (target - c[2]) * t};
}

// The HSL saturation multiplied by the factor, within 1, hue and lightness kept.
inline Rgb saturated(const Rgb& c, double factor) {
    const Hsl v = hslOf(c);
    return v.chroma > 0 ? rgbOf(v.h, std::min(1.0, v.s * factor), v.l) : c;
}

// One range's edits and the weight the pixel's hue gives it.
struct WeighedEdit {
    double weight = 0;
    double hue = 0, saturation = 0, lightness = 0;
};

// The kernel's rule: the hue turned once by the master's and the weighted turns, the ranges'
// weighted lightness toward the colour's own channels, the master's toward white or black,
// then the saturation multiplied by the master's factor times 1 plus the ranges' factors less
// one by weight (kept at 0 or more after each when `keptPositive`); full saturation's factor
// is `fullSaturation`.
inline Rgb edited(const Rgb& input, const std::array<double, 3>& master, const std::vector<WeighedEdit>& edits,
                  double fullSaturation = 1 / (1 - qik::kHueRangeFullSaturation), bool keptPositive = true) {
    const auto factorOf = [&](double s) { return s < 0 ? 1 + s : (s >= 1 ? fullSaturation : 1 / (1 - s)); };
    double hue = master[0], lightness = 0, factor = 1;
    for (const WeighedEdit& e : edits) {
        hue += e.weight * e.hue;
        lightness += e.weight * e.lightness;
        factor += e.weight * (factorOf(e.saturation) - 1);
        factor = keptPositive ? std::max(factor, 0.0) : factor;
    }
    const Hsl v = hslOf(input);
    Rgb c = hue != 0 && v.chroma > 0 ? rgbOf(v.h + hue, v.s, v.l) : input;
    c = towardLightness(c, std::clamp(lightness, -1.0, 1.0), true);
    c = towardLightness(c, master[2], false);
    return saturated(c, std::max(factor, 0.0) * factorOf(master[1]));
}

} // namespace qiktest::hueref
