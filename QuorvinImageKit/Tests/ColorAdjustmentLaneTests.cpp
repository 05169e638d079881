// The hue and selective colour kernels run several pixels a lane; every width must give the
// bits of the one-pixel form, over every hue sector, grey, partial and zero alpha, colours
// beyond 0 … 1, shifts that carry a hue past a turn and rows whose length leaves a tail.
#include "QuorvinImageKit/ImageOperations/ColorAdjustmentKernels_p.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The reference form is what the others are measured against, so it is not listed. A processor
// whose widest form is the reference gives an empty list, one with four lanes gives four, and one
// with eight gives both, as the narrower form is to be checked there too.
std::vector<ci::lanes::Width> laneWidths() {
    using ci::lanes::Width;
    std::vector<Width> widths;
    if (ci::lanes::widest() != Width::reference) {
        widths.push_back(Width::four);
    }
    if (ci::lanes::widest() == Width::eight) {
        widths.push_back(Width::eight);
    }
    return widths;
}

// Premultiplied pixels: the 8-bit levels on a grid of 17 (every sector, grey and the ends),
// each under several alphas, then extended and odd values, then random colours.
std::vector<float> samplePixels() {
    std::vector<float> p;
    // Colours go in premultiplied, so under alpha 0 the whole grid turns into zero pixels; a
    // colour left over zero alpha has to be written directly, as below.
    const auto add = [&](float r, float g, float b, float a) { p.insert(p.end(), {r * a, g * a, b * a, a}); };
    for (const float a : {1.0f, 0.5f, 1.0f / 255, 0.0f}) {
        // Steps of 15 give 18 levels a channel, so 18³ = 5832 colours under each of the four
        // alphas.
        for (int r = 0; r <= 255; r += 15) {
            for (int g = 0; g <= 255; g += 15) {
                for (int b = 0; b <= 255; b += 15) {
                    add(static_cast<float>(r) / 255, static_cast<float>(g) / 255, static_cast<float>(b) / 255, a);
                }
            }
        }
    }
    constexpr float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Stored as they stand, without passing through `add`. The last two are one float step away
    // from grey, where the difference between the channels is as small as it can be there, and the
    // negative zeros matter because results are compared by their bits.
    for (const std::array<float, 4> v : std::initializer_list<std::array<float, 4>>{{1.5f, -0.25f, 0.5f, 1},
                                                                                    {-0.0f, 0.0f, -0.0f, 1},
                                                                                    {inf, 0.2f, 0.1f, 1},
                                                                                    {nan, 0.4f, 0.9f, 1},
                                                                                    {0.3f, 0.2f, 0.1f, nan},
                                                                                    {0.3f, 0.2f, 0.1f, -1},
                                                                                    {0.2f, 0.1f, 0.0f, 0.0f},
                                                                                    {1, 1, 0.99999994f, 1},
                                                                                    {0.5f, 0.5f, 0.50000006f, 1}}) {
        p.insert(p.end(), v.begin(), v.end());
    }
    // A fixed seed gives the same pixels on each run, so a reported pixel index can be found
    // again.
    std::mt19937 random(81);
    std::uniform_real_distribution<float> level(0, 1);
    for (int i = 0; i < 20000; ++i) {
        const float a = i % 3 == 0 ? level(random) : 1;
        add(level(random), level(random), level(random), a);
    }
    return p;
}

// Runs the row at `width` over the pixels in rows of `rowLength` (the last one shorter) and
// returns the output; in place when asked, as the graph may run it.
template <typename Row>
std::vector<float> run(Row row, ci::lanes::Width width, const std::vector<float>& pixels,
                       const std::vector<std::any>& values, std::int64_t rowLength, bool inPlace) {
    // The filler −7 shows up a pixel that a wide form leaves unwritten, such as one in the tail.
    // In place the output starts as a copy of the input instead.
    std::vector<float> out = inPlace ? pixels : std::vector<float>(pixels.size(), -7.0f);
    const ci::KernelValues kernelValues(values);
    const auto count = static_cast<std::int64_t>(pixels.size() / 4);
    for (std::int64_t first = 0; first < count; first += rowLength) {
        // In place the row reads from the very memory it writes to, so a form that stored a result
        // before loading all it needs from those pixels would give other bits.
        const std::array<const float*, 1> in{(inPlace ? out.data() : pixels.data()) + 4 * first};
        row(width,
            ci::ColorKernelRow{in, out.data() + 4 * first, std::min(rowLength, count - first), first, 0, kernelValues});
    }
    return out;
}

template <typename Row>
void expectEveryWidthAsTheReference(Row row, const std::vector<std::any>& values, const std::string& label) {
    const std::vector<float> pixels = samplePixels();
    // One reference run, out of place in rows of 1000, serves all comparisons, so the result may
    // not depend on row length or on running in place either.
    const std::vector<float> expected = run(row, ci::lanes::Width::reference, pixels, values, 1000, false);
    for (const ci::lanes::Width width : laneWidths()) {
        // A row of 13 leaves a tail of one pixel after groups of four and of five after a group of
        // eight. Rows of 1000 leave none until the last, which has 337 of the 43337 pixels and so
        // a tail of one.
        for (const std::int64_t rowLength : {std::int64_t{1000}, std::int64_t{13}}) {
            for (const bool inPlace : {false, true}) {
                const std::vector<float> got = run(row, width, pixels, values, rowLength, inPlace);
                std::size_t mismatches = 0, firstMismatch = 0;
                for (std::size_t i = 0; i < got.size(); ++i) {
                    // Comparing bits tells −0 from 0, which == would not. Two NaNs count as equal
                    // whatever their bits.
                    if (std::bit_cast<std::uint32_t>(got[i]) != std::bit_cast<std::uint32_t>(expected[i]) &&
                        !(std::isnan(got[i]) && std::isnan(expected[i]))) {
                        firstMismatch = mismatches++ == 0 ? i : firstMismatch;
                    }
                }
                EXPECT_EQ(mismatches, 0U)
                    << label << (width == ci::lanes::Width::four ? ", four" : ", eight") << " lanes, rows of "
                    << rowLength << (inPlace ? ", in place" : "") << ": first at pixel " << firstMismatch / 4
                    << " component " << firstMismatch % 4 << " (" << got[firstMismatch] << " for "
                    << expected[firstMismatch] << ")";
            }
        }
    }
}

using qik::HueRangeShift;

TEST(ColorAdjustmentLanes, HueSaturationGivesTheOnePixelBitsAtEveryWidth) {
    // With no widths to compare the loops would do nothing and the test would pass without
    // checking; a skip says so.
    if (laneWidths().empty()) {
        GTEST_SKIP() << "no lanes on this processor";
    }
    // Starts below 0, so the range lies across the point where hue wraps round; it shares 15 to 45
    // with the yellows.
    const HueRangeShift reds{{-45, -15, 15, 45}, 30, -0.3, 0.1};
    const HueRangeShift yellows{{15, 45, 75, 105}, -60, 0.4, -0.2};
    // Overlapping the yellows, and reaching past a turn once unwrapped.
    const HueRangeShift wide{{60, 120, 300, 400}, 170, 1, 1};
    const HueRangeShift narrow{{200, 200, 200, 200}, -170, -1, -1};
    const HueRangeShift master{{}, 40, 0.2, -0.1};
    // Hue turns that carry a pixel past a turn either way, and far beyond it.
    const HueRangeShift farTurns{{}, 1000, 1, -1};
    const HueRangeShift farBack{{0, 90, 180, 270}, -1000, 0.5, 0.5};
    struct Case {
        std::string label;
        std::vector<HueRangeShift> ranges;
        std::optional<HueRangeShift> master;
    };
    const std::vector<Case> cases{
        {"master alone", {}, master},
        {"master far past a turn", {}, farTurns},
        {"one range", {reds}, std::nullopt},
        {"overlapping ranges", {reds, yellows, wide}, std::nullopt},
        {"a single-hue range and one far back", {narrow, farBack}, std::nullopt},
        {"six ranges and the master", {reds, yellows, wide, narrow, farBack, reds}, master},
        {"ranges and a master far past a turn", {yellows, wide}, farTurns},
    };
    for (const Case& c : cases) {
        // The values are packed by the filter's own function, so the rows are fed the layout used
        // for rendering.
        expectEveryWidthAsTheReference(qik::hueSaturationRowAt, qik::hueSaturationKernelValues(c.ranges, c.master),
                                       c.label);
    }
}

TEST(ColorAdjustmentLanes, SelectiveColorGivesTheOnePixelBitsAtEveryWidth) {
    if (laneWidths().empty()) {
        GTEST_SKIP() << "no lanes on this processor";
    }
    std::mt19937 random(18);
    std::uniform_real_distribution<double> correction(-1, 1);
    for (const bool relative : {true, false}) {
        std::vector<std::any> values;
        for (int r = 0; r < 9; ++r) {
            // The kernel takes nine vectors of four corrections, one a range, followed by the
            // relative flag as a number. Fixing one component at 1 makes sure that a correction at
            // the very end of its range is among the random ones.
            values.emplace_back(ci::Vector{correction(random), correction(random), correction(random),
                                           r == 7 ? 1.0 : correction(random)});
        }
        values.emplace_back(relative ? 1.0 : 0.0);
        expectEveryWidthAsTheReference(qik::selectiveColorRowAt, values, relative ? "relative" : "absolute");
    }
}

} // namespace
