#include "QuorvinImageKit/ImageOperations/ColorAdjustmentKernels.hpp"

#include "QuorvinImageKit/ImageOperations/ColorAdjustmentKernels_p.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/PixelLanes.hpp"

#include "Platform/ci/Lanes.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#pragma GCC diagnostic ignored "-Wpsabi" // eight-lane vectors never cross a call (see Lanes.hpp)

namespace qik {

namespace {

struct HSL {
    float h; // sixths of a turn, 0...6
    float s;
    float l;
};

float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// Chroma 0 gives hue 0: callers that need to know use `chroma`.
[[gnu::always_inline]] inline HSL toHSL(const float* c, float& chroma) {
    const float r = clamp01(c[0]), g = clamp01(c[1]), b = clamp01(c[2]);
    const float mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    chroma = mx - mn;
    const float l = (mx + mn) / 2;
    if (chroma <= 0) {
        return {0, 0, l};
    }
    const float s = chroma / (1 - std::abs(2 * l - 1));
    // The sector's difference and start chosen by selects rather than branches: colours
    // vary too much from pixel to pixel for branches to be guessed.
    const bool red = mx == r, green = !red && mx == g;
    const int sector = red ? 0 : (green ? 1 : 2);
    const float differences[3] = {g - b, b - r, r - g};
    constexpr float starts[3] = {0, 2, 4};
    float h = differences[sector] / chroma + starts[sector];
    h += red && h < 0 ? 6.0f : 0.0f;
    return {h, std::min(s, 1.0f), l};
}

[[gnu::always_inline]] inline void fromHSL(const HSL& v, float* out) {
    const float c = (1 - std::abs(2 * v.l - 1)) * v.s;
    // Hues within one turn past the range are brought back by one subtraction, exact as fmod
    // is; only others take the division.
    float h = v.h;
    if (h >= 6 && h < 12) {
        h -= 6;
    } else if (!(h >= 0 && h < 6)) {
        h = std::fmod(h, 6.0f);
    }
    if (h < 0) {
        h += 6;
    }
    // fmod(h, 2) for h in 0...6: the sector's pair start taken off, exact.
    const int sector = static_cast<int>(h);
    const float x = c * (1 - std::abs(h - static_cast<float>(2 * (sector / 2)) - 1));
    // Per sector which of c, x and 0 each of red, green and blue takes (sector 6, from a hue
    // a rounding short of a turn, is the last), read from a table: the sectors of neighbouring
    // pixels differ too often for a switch.
    constexpr int order[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
    const float values[3] = {c, x, 0};
    const int* pick = order[std::clamp(sector, 0, 5)];
    const float r = values[pick[0]], g = values[pick[1]], b = values[pick[2]];
    const float m = v.l - c / 2;
    out[0] = r + m, out[1] = g + m, out[2] = b + m;
}

// Runs `f` on the straight colour of each pixel (three floats in, three out), alpha kept.
template <typename F>
void straightRow(const ci::ColorKernelRow& row, F&& f) {
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float a = in[4 * i + 3];
        float c[3] = {0, 0, 0};
        if (a == 1) {
            c[0] = in[4 * i + 0], c[1] = in[4 * i + 1], c[2] = in[4 * i + 2];
        } else if (a > 0) {
            c[0] = in[4 * i + 0] / a, c[1] = in[4 * i + 1] / a, c[2] = in[4 * i + 2] / a;
        }
        float o[3];
        f(c, o);
        row.output[4 * i + 0] = o[0] * a;
        row.output[4 * i + 1] = o[1] * a;
        row.output[4 * i + 2] = o[2] * a;
        row.output[4 * i + 3] = a;
    }
}

float membership(float t, const float* r) {
    if (t < r[0] || t > r[3]) {
        return 0;
    }
    if (t >= r[1] && t <= r[2]) {
        return 1;
    }
    if (t < r[1]) {
        return (t - r[0]) / (r[1] - r[0]);
    }
    return (r[3] - t) / (r[3] - r[2]);
}

void hueMaskRow(const ci::ColorKernelRow& row) {
    const ci::Vector v = row.values.vector(0);
    const float range[4] = {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z()),
                            static_cast<float>(v.w())};
    const float* in = row.inputs[0];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float a = in[4 * i + 3];
        float m = 0;
        if (a > 0) {
            const float c[3] = {in[4 * i + 0] / a, in[4 * i + 1] / a, in[4 * i + 2] / a};
            float chroma = 0;
            const HSL hsl = toHSL(c, chroma);
            if (chroma > 0) {
                const float degrees = hsl.h * 60;
                // Unwrapped ranges run past 360 and may start below 0.
                m = std::max(
                    {membership(degrees - 360, range), membership(degrees, range), membership(degrees + 360, range)});
            }
        }
        for (int k = 0; k < 4; ++k) {
            row.output[4 * i + k] = in[4 * i + k] * m;
        }
    }
}

void shiftHSLRow(const ci::ColorKernelRow& row) {
    const auto hue = static_cast<float>(row.values.number(0));
    const auto factor = static_cast<float>(row.values.number(1));
    const auto offset = static_cast<float>(row.values.number(2));
    const auto scale = static_cast<float>(row.values.number(3));
    straightRow(row, [&](const float* c, float* o) {
        float chroma = 0;
        HSL v = toHSL(c, chroma);
        v.h += hue;
        v.s = std::min(1.0f, v.s * factor);
        v.l = v.l * scale + offset;
        fromHSL(v, o);
    });
}

void hslColorizeRow(const ci::ColorKernelRow& row) {
    const auto hue = static_cast<float>(row.values.number(0));
    const auto saturation = static_cast<float>(row.values.number(1));
    const auto offset = static_cast<float>(row.values.number(2));
    const auto scale = static_cast<float>(row.values.number(3));
    straightRow(row, [&](const float* c, float* o) {
        float chroma = 0;
        const HSL v = toHSL(c, chroma);
        fromHSL({hue, saturation, v.l * scale + offset}, o);
    });
}

// Four bounds, then hue (sixths), the saturation factor less one and the lightness (−1...1).
constexpr std::size_t kHueRangeFloats = 7;

// The edits of the ranges and the master on one colour's HSL and chroma, into out, in the order
// the authoring editor's files show: the hue turned once by the master's and the ranges' turns;
// the ranges' lightness moving every channel toward the colour's own largest channel (lighter)
// or smallest (darker), so that the chroma shrinks and that channel stays; the master's
// lightness moving every channel toward white or black; then the saturation multiplied by the
// factor, kept within 1, at the lightness reached. `master` holds the master's hue, saturation
// factor, lightness offset and scale.
[[gnu::always_inline]] inline void hueSaturationShifted(const HSL& v, float chroma, float hue, float factor,
                                                        float lightness, const float* master, float* out) {
    const float kept = lightness > 0 ? v.l + chroma / 2 : v.l - chroma / 2;
    const float shrunk = chroma * (1 - std::abs(lightness));
    const float moved = lightness > 0 ? kept - shrunk / 2 : kept + shrunk / 2;
    const float c = (lightness == 0 ? chroma : shrunk) * master[3];
    const float l = (lightness == 0 ? v.l : moved) * master[3] + master[2];
    const float room = 1 - std::abs(2 * l - 1);
    const float s = room > 0 ? c / room * factor : 0.0f;
    fromHSL({v.h + hue, 1 < s ? 1.0f : s, l}, out);
}

// The ranges and then the master, in one pass. A pixel's hue gives each range its weight; the
// ranges' hue turns and lightness add up by weight, and their saturation factors less one add
// up by weight in range order, the sum never falling below no saturation (one range's full
// desaturation is not undone by a later one that weighs less). The master's saturation factor
// multiplies that. Weights and edits are those of the straight colour, so that a pixel's alpha
// does not weaken its edit; a pixel without alpha is taken as black. Without a master, pixels
// that no range weighs keep their bits.
// The one-pixel form of the kernel, from pixel `first` on.
void hueSaturationPixels(const ci::ColorKernelRow& row, const float* ranges, std::size_t count, bool master,
                         const float* masterShift, std::int64_t first) {
    const float* in = row.inputs[0];
    for (std::int64_t i = first; i < row.count; ++i) {
        float d[4] = {in[4 * i + 0], in[4 * i + 1], in[4 * i + 2], in[4 * i + 3]};
        const float a = d[3];
        const bool covered = a > 0;
        const float c[3] = {!covered ? 0 : (a == 1 ? d[0] : d[0] / a), !covered ? 0 : (a == 1 ? d[1] : d[1] / a),
                            !covered ? 0 : (a == 1 ? d[2] : d[2] / a)};
        float chroma = 0;
        const HSL hsl = toHSL(c, chroma);
        float hue = masterShift[0], factor = 1, lightness = 0;
        bool weighs = false;
        if (covered && chroma > 0) {
            const float degrees = hsl.h * 60;
            for (std::size_t r = 0; r < count; ++r) {
                const float* range = &ranges[r * kHueRangeFloats];
                const float m = std::max(
                    {membership(degrees - 360, range), membership(degrees, range), membership(degrees + 360, range)});
                if (m == 0) {
                    continue;
                }
                hue += m * range[4];
                const float summed = factor + m * range[5];
                factor = summed < 0 ? 0.0f : summed;
                lightness += m * range[6];
                weighs = true;
            }
        }
        if (weighs || master) {
            lightness = lightness < -1 ? -1.0f : (1 < lightness ? 1.0f : lightness);
            float o[3];
            hueSaturationShifted(hsl, chroma, hue, factor * masterShift[1], lightness, masterShift, o);
            d[0] = o[0] * a, d[1] = o[1] * a, d[2] = o[2] * a;
        }
        for (int k = 0; k < 4; ++k) {
            row.output[4 * i + k] = d[k];
        }
    }
}

// Ranges in the kernel's argument order.
enum Range { reds, yellows, greens, cyans, blues, magentas, blacks, neutrals, whites, rangeCount };

// The selective colour correction of one straight colour.
[[gnu::always_inline]] inline void selectiveColorPixel(const std::array<std::array<float, 3>, rangeCount>& corrections,
                                                       bool relative, const float* in, float* o) {
    const float c[3] = {clamp01(in[0]), clamp01(in[1]), clamp01(in[2])};
    const float mx = std::max(c[0], std::max(c[1], c[2])), mn = std::min(c[0], std::min(c[1], c[2]));
    const float mid = c[0] + c[1] + c[2] - mx - mn;
    // As integers from the comparisons, so that no branch depends on the colour.
    const int redLargest = c[0] == mx, greenLargest = c[1] == mx;
    const int blueSmallest = c[2] == mn, redSmallest = c[0] == mn;
    const int largest = (1 - redLargest) * (2 - greenLargest);
    const int smallest = 2 * blueSmallest + (1 - blueSmallest) * (1 - redSmallest);
    // Only five ranges can weigh: the primary of the largest channel, the secondary
    // opposite the smallest (no blue is yellow, no red cyan, no green magenta), blacks,
    // neutrals and whites; they are summed in the ranges' order, a zero weight adding
    // nothing.
    constexpr Range primaries[3] = {reds, greens, blues};
    constexpr Range secondaries[3] = {cyans, magentas, yellows};
    const Range primary = primaries[largest], secondary = secondaries[smallest];
    const float primaryWeight = mx - mid, secondaryWeight = mid - mn;
    const float whiteWeight = std::max(0.0f, 2 * mn - 1);
    const float blackWeight = std::max(0.0f, 1 - 2 * mx);
    const float neutralWeight = std::max(0.0f, 1 - std::abs(mx + mn - 1) - whiteWeight - blackWeight);
    const bool primaryFirst = primary < secondary;
    const Range first = primaryFirst ? primary : secondary, second = primaryFirst ? secondary : primary;
    const float firstWeight = primaryFirst ? primaryWeight : secondaryWeight;
    const float secondWeight = primaryFirst ? secondaryWeight : primaryWeight;
    for (std::size_t ch = 0; ch < 3; ++ch) {
        const float ink = 1 - c[ch];
        const float base = relative ? ink : 1.0f;
        float change = 0;
        change += firstWeight * corrections[first][ch];
        change += secondWeight * corrections[second][ch];
        change += blackWeight * corrections[blacks][ch];
        change += neutralWeight * corrections[neutrals][ch];
        change += whiteWeight * corrections[whites][ch];
        o[ch] = 1 - clamp01(ink + change * base);
    }
}

#if defined(__x86_64__)
// ---- Eight or four pixels at a time
//
// The hue and selective-colour kernels again, one pixel a lane (the row's pixels turned into
// planes of red, green, blue and alpha), doing in every lane what the one-pixel kernels above
// do, with the same operations in the same order: the same bits. Both arms of each choice are
// computed (a division by zero in the unused one raises nothing); the rare hue that a shift
// carries past one turn either way goes through fmod lane by lane, as above.

using ci::lanes::F4;
using ci::lanes::F8;
using namespace pixellanes;

template <typename V>
struct HSLLanes {
    V h, s, l;
    V chroma;
};

// toHSL in lanes.
template <typename V>
[[gnu::always_inline]] inline HSLLanes<V> laneHSL(V r0, V g0, V b0) {
    const V r = laneClamp01(r0), g = laneClamp01(g0), b = laneClamp01(b0);
    const V mx = laneMax(r, laneMax(g, b)), mn = laneMin(r, laneMin(g, b));
    const V chroma = mx - mn;
    const V l = (mx + mn) / 2;
    const V s = chroma / (1 - ci::lanes::abs(2 * l - 1));
    const LaneMask<V> red = mx == r, green = (red == 0) & (mx == g);
    const V difference = red ? g - b : (green ? b - r : r - g);
    const V start = red ? V{} : (green ? laneSplat<V>(2) : laneSplat<V>(4));
    V h = difference / chroma + start;
    h += (red & (h < 0)) ? laneSplat<V>(6) : V{};
    const LaneMask<V> grey = chroma <= 0;
    return {grey ? V{} : h, grey ? V{} : laneMin(s, laneSplat<V>(1)), l, chroma};
}

// fromHSL in lanes, into red, green and blue.
template <typename V>
[[gnu::always_inline]] inline void laneRGB(V h0, V s, V l, V& r, V& g, V& b) {
    using I = LaneMask<V>;
    const V c = (1 - ci::lanes::abs(2 * l - 1)) * s;
    // Within a turn below 0 fmod gives the hue itself; within one past, a subtraction is exact.
    const I inTurn = (h0 >= 0) & (h0 < 6), nextTurn = (h0 >= 6) & (h0 < 12), lastTurn = (h0 > -6) & (h0 < 0);
    V h = nextTurn ? h0 - 6 : h0;
    if (!ci::lanes::all(inTurn | nextTurn | lastTurn)) {
        for (std::size_t k = 0; k < ci::lanes::kWidth<V>; ++k) {
            if (!(inTurn[k] | nextTurn[k] | lastTurn[k])) {
                h[k] = std::fmod(h0[k], 6.0f);
            }
        }
    }
    h = h < 0 ? h + 6 : h;
    const I sector = __builtin_convertvector(h, I);
    const V pairStart = __builtin_convertvector(sector & ~1, V);
    const V x = c * (1 - ci::lanes::abs(h - pairStart - 1));
    // The table of fromHSL as choices; sector 6 (a rounding short of a turn) is the last.
    // A sector below 0 (only from a NaN hue) is the first, as the table's clamp takes it.
    const I s0 = sector <= 0, s1 = sector == 1, s2 = sector == 2, s3 = sector == 3, s4 = sector == 4, s5 = sector >= 5;
    const V m = l - c / 2;
    r = ((s0 | s5) ? c : ((s1 | s4) ? x : V{})) + m;
    g = ((s1 | s2) ? c : ((s0 | s3) ? x : V{})) + m;
    b = ((s3 | s4) ? c : ((s2 | s5) ? x : V{})) + m;
}

// hueSaturationShifted in lanes; `master` holds the master's lightness offset and scale.
template <typename V>
[[gnu::always_inline]] inline void laneHueSaturationShifted(const HSLLanes<V>& v, V hue, V factor, V lightness,
                                                            const V* master, V& r, V& g, V& b) {
    const V kept = lightness > 0 ? v.l + v.chroma / 2 : v.l - v.chroma / 2;
    const V shrunk = v.chroma * (1 - ci::lanes::abs(lightness));
    const V moved = lightness > 0 ? kept - shrunk / 2 : kept + shrunk / 2;
    const LaneMask<V> still = lightness == 0;
    const V c = (still ? v.chroma : shrunk) * master[1];
    const V l = (still ? v.l : moved) * master[1] + master[0];
    const V room = 1 - ci::lanes::abs(2 * l - 1);
    const V s = c / room * factor;
    laneRGB(v.h + hue, room > 0 ? (1 < s ? laneSplat<V>(1) : s) : V{}, l, r, g, b);
}

template <typename V>
[[gnu::always_inline]] inline V laneMembership(V t, const float* r) {
    const V lower = (t - r[0]) / (r[1] - r[0]), upper = (r[3] - t) / (r[3] - r[2]);
    const V edge = t < r[1] ? lower : upper;
    const V inner = ((t >= r[1]) & (t <= r[2])) ? laneSplat<V>(1) : edge;
    return ((t < r[0]) | (t > r[3])) ? V{} : inner;
}

// hueSaturationPixels' pixels from `first`, kWidth<V> at a time; returns the first pixel left.
template <typename V>
[[gnu::always_inline]] inline std::int64_t hueSaturationLanes(const ci::ColorKernelRow& row, const float* ranges,
                                                              std::size_t count, bool master,
                                                              const float* masterShift) {
    using I = LaneMask<V>;
    constexpr std::int64_t w = ci::lanes::kWidth<V>;
    const V lightnessShift[2] = {laneSplat<V>(masterShift[2]), laneSplat<V>(masterShift[3])};
    std::int64_t i = 0;
    for (; i + w <= row.count; i += w) {
        PixelLanes<V> d = loadPixelLanes<V>(row.inputs[0] + 4 * i);
        const V a = d.a;
        const I opaque = a == 1, covered = a > 0;
        const HSLLanes<V> hsl =
            laneHSL(covered ? (opaque ? d.r : d.r / a) : V{}, covered ? (opaque ? d.g : d.g / a) : V{},
                    covered ? (opaque ? d.b : d.b / a) : V{});
        const I hued = covered & (hsl.chroma > 0);
        const V degrees = hsl.h * 60;
        V hue = laneSplat<V>(masterShift[0]), factor = laneSplat<V>(1), lightness{};
        I weighing{};
        for (std::size_t r = 0; r < count; ++r) {
            const float* range = &ranges[r * kHueRangeFloats];
            const V m = laneMax(laneMax(laneMembership(degrees - 360, range), laneMembership(degrees, range)),
                                laneMembership(degrees + 360, range));
            const I weighs = hued & (m != 0);
            hue = weighs ? hue + m * range[4] : hue;
            const V summed = factor + m * range[5];
            factor = weighs ? (summed < 0 ? V{} : summed) : factor;
            lightness = weighs ? lightness + m * range[6] : lightness;
            weighing |= weighs;
        }
        if (!master && ci::lanes::all(weighing == 0)) {
            storePixelLanes<V>(row.output + 4 * i, d);
            continue;
        }
        lightness = lightness < -1 ? laneSplat<V>(-1) : (1 < lightness ? laneSplat<V>(1) : lightness);
        V o[3];
        laneHueSaturationShifted(hsl, hue, factor * masterShift[1], lightness, lightnessShift, o[0], o[1], o[2]);
        const I changed = master ? (I{} == I{}) : weighing;
        d.r = changed ? o[0] * a : d.r, d.g = changed ? o[1] * a : d.g, d.b = changed ? o[2] * a : d.b;
        storePixelLanes<V>(row.output + 4 * i, d);
    }
    return i;
}

// selectiveColorRow's pixels, kWidth<V> at a time; returns the first pixel left.
template <typename V>
[[gnu::always_inline]] inline std::int64_t
selectiveColorLanes(const ci::ColorKernelRow& row, const std::array<std::array<float, 3>, rangeCount>& corrections,
                    bool relative) {
    using I = LaneMask<V>;
    constexpr std::int64_t w = ci::lanes::kWidth<V>;
    std::int64_t i = 0;
    for (; i + w <= row.count; i += w) {
        const PixelLanes<V> d = loadPixelLanes<V>(row.inputs[0] + 4 * i);
        const V a = d.a;
        const I opaque = a == 1, covered = a > 0;
        const V straight[3] = {opaque ? d.r : (covered ? d.r / a : V{}), opaque ? d.g : (covered ? d.g / a : V{}),
                               opaque ? d.b : (covered ? d.b / a : V{})};
        const V c[3] = {laneClamp01(straight[0]), laneClamp01(straight[1]), laneClamp01(straight[2])};
        const V mx = laneMax(c[0], laneMax(c[1], c[2])), mn = laneMin(c[0], laneMin(c[1], c[2]));
        const V mid = c[0] + c[1] + c[2] - mx - mn;
        const I redLargest = c[0] == mx, greenLargest = c[1] == mx;
        const I blueSmallest = c[2] == mn, redSmallest = c[0] == mn;
        const I primary = redLargest ? I{} + int{reds} : (greenLargest ? I{} + int{greens} : I{} + int{blues});
        const I secondary = blueSmallest ? I{} + int{yellows} : (redSmallest ? I{} + int{cyans} : I{} + int{magentas});
        const V primaryWeight = mx - mid, secondaryWeight = mid - mn;
        const V whiteWeight = laneMax(V{}, 2 * mn - 1);
        const V blackWeight = laneMax(V{}, 1 - 2 * mx);
        const V neutralWeight = laneMax(V{}, 1 - ci::lanes::abs(mx + mn - 1) - whiteWeight - blackWeight);
        const I primaryFirst = primary < secondary;
        const V firstWeight = primaryFirst ? primaryWeight : secondaryWeight;
        const V secondWeight = primaryFirst ? secondaryWeight : primaryWeight;
        V o[3];
        for (std::size_t ch = 0; ch < 3; ++ch) {
            const V primaryCorrection = redLargest ? laneSplat<V>(corrections[reds][ch])
                                                   : (greenLargest ? laneSplat<V>(corrections[greens][ch])
                                                                   : laneSplat<V>(corrections[blues][ch]));
            const V secondaryCorrection = blueSmallest ? laneSplat<V>(corrections[yellows][ch])
                                                       : (redSmallest ? laneSplat<V>(corrections[cyans][ch])
                                                                      : laneSplat<V>(corrections[magentas][ch]));
            const V ink = 1 - c[ch];
            const V base = relative ? ink : laneSplat<V>(1);
            V change{};
            change += firstWeight * (primaryFirst ? primaryCorrection : secondaryCorrection);
            change += secondWeight * (primaryFirst ? secondaryCorrection : primaryCorrection);
            change += blackWeight * corrections[blacks][ch];
            change += neutralWeight * corrections[neutrals][ch];
            change += whiteWeight * corrections[whites][ch];
            o[ch] = 1 - laneClamp01(ink + change * base);
        }
        storePixelLanes<V>(row.output + 4 * i, {o[0] * a, o[1] * a, o[2] * a, a});
    }
    return i;
}
#endif

#if defined(__x86_64__)
std::int64_t hueSaturationFour(const ci::ColorKernelRow& row, const float* ranges, std::size_t count, bool master,
                               const float* masterShift) {
    return hueSaturationLanes<F4>(row, ranges, count, master, masterShift);
}
[[gnu::target("avx2"), gnu::flatten]] std::int64_t hueSaturationEight(const ci::ColorKernelRow& row,
                                                                      const float* ranges, std::size_t count,
                                                                      bool master, const float* masterShift) {
    return hueSaturationLanes<F8>(row, ranges, count, master, masterShift);
}
using SelectiveCorrections = std::array<std::array<float, 3>, rangeCount>;
std::int64_t selectiveColorFour(const ci::ColorKernelRow& row, const SelectiveCorrections& corrections, bool relative) {
    return selectiveColorLanes<F4>(row, corrections, relative);
}
[[gnu::target("avx2"), gnu::flatten]] std::int64_t
selectiveColorEight(const ci::ColorKernelRow& row, const SelectiveCorrections& corrections, bool relative) {
    return selectiveColorLanes<F8>(row, corrections, relative);
}
#endif

void channelGammaRow(const ci::ColorKernelRow& row) {
    const ci::Vector v = row.values.vector(0);
    const float p[3] = {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
    straightRow(row, [&](const float* c, float* o) {
        for (int k = 0; k < 3; ++k) {
            o[k] = p[k] == 1 ? c[k] : std::copysign(std::pow(std::abs(c[k]), p[k]), c[k]);
        }
    });
}

double lightnessOffset(double l) { return l > 0 ? l : 0; }
double lightnessScale(double l) { return l > 0 ? 1 - l : (l < 0 ? 1 + l : 1); }

} // namespace

void hueSaturationRowAt(ci::lanes::Width width, const ci::ColorKernelRow& row) {
    const std::span<const std::byte> data = row.values.data(0);
    std::array<float, 6 * kHueRangeFloats> ranges{};
    const std::size_t count = std::min<std::size_t>(data.size() / (kHueRangeFloats * sizeof(float)), 6);
    if (count > 0) {
        // Without ranges the data may be empty, its pointer null.
        std::memcpy(ranges.data(), data.data(), count * kHueRangeFloats * sizeof(float));
    }
    const bool master = row.values.number(1) != 0;
    const float masterShift[4] = {static_cast<float>(row.values.number(2)), static_cast<float>(row.values.number(3)),
                                  static_cast<float>(row.values.number(4)), static_cast<float>(row.values.number(5))};
    std::int64_t first = 0;
#if defined(__x86_64__)
    if (width == ci::lanes::Width::eight) {
        first = hueSaturationEight(row, ranges.data(), count, master, masterShift);
    } else if (width == ci::lanes::Width::four) {
        first = hueSaturationFour(row, ranges.data(), count, master, masterShift);
    }
#endif
    hueSaturationPixels(row, ranges.data(), count, master, masterShift, first);
}

void selectiveColorRowAt(ci::lanes::Width width, const ci::ColorKernelRow& row) {
    // Per range and channel the ink's and the black's correction, summed once.
    std::array<std::array<float, 3>, rangeCount> corrections{};
    for (std::size_t r = 0; r < rangeCount; ++r) {
        const ci::Vector v = row.values.vector(r);
        for (std::size_t k = 0; k < 3; ++k) {
            corrections[r][k] = static_cast<float>(v.at(k)) + static_cast<float>(v.at(3));
        }
    }
    const bool relative = row.values.number(rangeCount) != 0;
    std::int64_t first = 0;
#if defined(__x86_64__)
    if (width == ci::lanes::Width::eight) {
        first = selectiveColorEight(row, corrections, relative);
    } else if (width == ci::lanes::Width::four) {
        first = selectiveColorFour(row, corrections, relative);
    }
#endif
    if (first == 0) {
        straightRow(row, [&](const float* in, float* o) { selectiveColorPixel(corrections, relative, in, o); });
        return;
    }
    // The pixels after the last whole group, through the one-pixel form.
    const std::array<const float*, 1> rest{row.inputs[0] + 4 * first};
    const ci::ColorKernelRow tail{rest, row.output + 4 * first, row.count - first, row.x + first, row.y, row.values};
    straightRow(tail, [&](const float* in, float* o) { selectiveColorPixel(corrections, relative, in, o); });
}

HSLKernelArguments shiftHSLArguments(double hue, double saturation, double lightness) {
    double factor = 1;
    if (saturation < 0) {
        factor = 1 + saturation;
    } else if (saturation >= 1) {
        factor = 65535;
    } else if (saturation > 0) {
        factor = 1 / (1 - saturation);
    }
    return {hue / 60, factor, lightnessOffset(lightness), lightnessScale(lightness)};
}

HSLKernelArguments hslColorizeArguments(double hue, double saturation, double lightness) {
    double wrapped = std::fmod(hue, 360.0);
    if (wrapped < 0) {
        wrapped += 360;
    }
    return {wrapped / 60, saturation, lightnessOffset(lightness), lightnessScale(lightness)};
}

ci::Image qik_hueMask(const ci::Image& image, const ci::Vector& range) {
    if (image.extent().isEmpty()) {
        return ci::Image::empty();
    }
    static const KernelUnit unit("QuorvinImageKit/QIKHueMaskFilter", {{"hueMask", hueMaskRow}});
    static const auto kernel = unit.colorKernel("hueMask");
    return kernel->apply(image.extent(), {image, range});
}

ci::Image qik_imageByShifting(const ci::Image& image, double hue, double saturation, double lightness) {
    static const KernelUnit unit("QuorvinImageKit/QIKHSLFilter", {{"shiftHSL", shiftHSLRow}});
    static const auto kernel = unit.colorKernel("shiftHSL");
    const HSLKernelArguments a = shiftHSLArguments(hue, saturation, lightness);
    return kernel->apply(image.extent(), {image, a.hue, a.saturation, a.offset, a.scale});
}

double hueRangeSaturationFactor(double saturation) {
    if (saturation < 0) {
        return 1 + std::max(saturation, -1.0);
    }
    // The authoring editor's full saturation multiplies by about 131 rather than without bound:
    // a range at +100 % weighing a tenth still leaves a master's −97 % most of its effect.
    return 1 / (1 - std::min(saturation, kHueRangeFullSaturation));
}

std::vector<std::any> hueSaturationKernelValues(std::span<const HueRangeShift> ranges,
                                                const std::optional<HueRangeShift>& master) {
    if (ranges.size() > 6) {
        QTK_FATAL("Internal inconsistency: at most six hue ranges are shifted.");
    }
    std::vector<std::byte> data(ranges.size() * kHueRangeFloats * sizeof(float));
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        const std::array<float, kHueRangeFloats> floats{
            static_cast<float>(ranges[r].range[0]),
            static_cast<float>(ranges[r].range[1]),
            static_cast<float>(ranges[r].range[2]),
            static_cast<float>(ranges[r].range[3]),
            static_cast<float>(ranges[r].hueRotation / 60),
            static_cast<float>(hueRangeSaturationFactor(ranges[r].saturation) - 1),
            static_cast<float>(std::clamp(ranges[r].lightness, -1.0, 1.0))};
        std::memcpy(data.data() + r * sizeof(floats), floats.data(), sizeof(floats));
    }
    if (!master) {
        return {std::move(data), 0.0, 0.0, 1.0, 0.0, 1.0};
    }
    const double lightness = std::clamp(master->lightness, -1.0, 1.0);
    return {std::move(data),
            1.0,
            master->hueRotation / 60,
            hueRangeSaturationFactor(master->saturation),
            lightnessOffset(lightness),
            lightnessScale(lightness)};
}

ci::Image qik_hueSaturationAdjusted(const ci::Image& image, std::span<const HueRangeShift> ranges,
                                    const std::optional<HueRangeShift>& master) {
    std::vector<std::any> arguments = hueSaturationKernelValues(ranges, master);
    arguments.insert(arguments.begin(), image);
    static const KernelUnit unit(
        "QuorvinImageKit/QIKHueSaturationFilter",
        {{"hueSaturation", [](const ci::ColorKernelRow& row) { hueSaturationRowAt(ci::lanes::widest(), row); }}});
    static const auto kernel = unit.colorKernel("hueSaturation");
    return kernel->apply(image.extent(), arguments);
}

ci::Image qik_hslColorize(const ci::Image& image, double hue, double saturation, double lightness) {
    static const KernelUnit unit("QuorvinImageKit/QIKHSLColorizeFilter", {{"hslColorize", hslColorizeRow}});
    static const auto kernel = unit.colorKernel("hslColorize");
    const HSLKernelArguments a = hslColorizeArguments(hue, saturation, lightness);
    return kernel->apply(image.extent(), {image, a.hue, a.saturation, a.offset, a.scale});
}

ci::Image selectiveColorAdjusted(const ci::Image& image, const ci::Vector& red, const ci::Vector& yellow,
                                 const ci::Vector& green, const ci::Vector& cyan, const ci::Vector& blue,
                                 const ci::Vector& magenta, const ci::Vector& black, const ci::Vector& neutral,
                                 const ci::Vector& white, bool isRelative) {
    for (const ci::Vector* v : {&red, &yellow, &green, &cyan, &blue, &magenta, &black, &neutral, &white}) {
        if (v->count() != 4) {
            QTK_FATAL("Internal inconsistency: a selective colour correction needs four components.");
        }
    }
    if (image.extent().isEmpty()) {
        return ci::Image::empty();
    }
    static const KernelUnit unit(
        "QuorvinImageKit/QIKSelectiveColorFilter",
        {{"selectiveColor", [](const ci::ColorKernelRow& row) { selectiveColorRowAt(ci::lanes::widest(), row); }}});
    static const auto kernel = unit.colorKernel("selectiveColor");
    return kernel->apply(image.extent(), {image, red, yellow, green, cyan, blue, magenta, black, neutral, white,
                                          isRelative ? 1.0 : 0.0});
}

ci::Image qik_channelGamma(const ci::Image& image, const ci::Vector& power) {
    static const KernelUnit unit("QuorvinImageKit/QIKChannelGammaFilter", {{"channelGamma", channelGammaRow}});
    static const auto kernel = unit.colorKernel("channelGamma");
    return kernel->apply(image.extent(), {image, power});
}

} // namespace qik
