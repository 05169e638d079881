/*
 * Checks the ColorGradient value itself: how stops are made, edited, reversed and converted, and
 * how colour and opacity are computed between them. A midpoint belongs to the segment that ends at
 * its stop, so the first stop's midpoint is stored and compared but has no effect on the ramp.
 * Constructors keep values as given, while most setters clamp. The evaluation tests cover
 * straight, linear-light and smoothed blending and the table of 256 entries sampled from it, which
 * is cached until an edit drops it.
 */
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/Gradients/ColorGradient.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

using namespace qic;

PixelRGBA32 colorGradientGrey(float v) { return PixelRGBA32(v, v, v, 1.0f); }

// The `auto` parameter lets one helper serve both the colour stops and the opacity stops.
std::vector<double> locations(const auto& stops) {
    std::vector<double> result;
    for (const auto& stop : stops) {
        result.push_back(stop.location());
    }
    return result;
}

std::vector<double> midPoints(const auto& stops) {
    std::vector<double> result;
    for (const auto& stop : stops) {
        result.push_back(stop.midPoint());
    }
    return result;
}

// An entry is four floats, 16 bytes, so entry 255 starts at byte 4080 and ends a table of 4096.
// The bytes are copied out because reading them through a float pointer would break aliasing
// rules.
std::array<float, 4> tableEntry(const std::vector<std::byte>& table, std::size_t i) {
    std::array<float, 4> entry{};
    std::memcpy(entry.data(), table.data() + 16 * i, 16);
    return entry;
}

TEST(ColorGradient, DefaultGradientAndPresets) {
    const ColorGradient g;
    EXPECT_FALSE(g.title());
    ASSERT_EQ(g.colorStops().size(), 2u);
    EXPECT_EQ(g.colorStops()[0], ColorStop(PixelRGBA32::blackColor(), 0.0, 0.5));
    EXPECT_EQ(g.colorStops()[1], ColorStop(PixelRGBA32::whiteColor(), 1.0, 0.5));
    EXPECT_EQ(g.opacityStops(), (std::vector{OpacityStop(1, 0, 0.5), OpacityStop(1, 1, 0.5)}));
    EXPECT_EQ(ColorGradient::blackToWhite(), g);

    const auto& toClear = ColorGradient::blackToTransparent();
    // The colour stays black at both ends and the fade lies in the opacity stops alone, so the
    // ramp does not pass through another colour on its way to clear.
    EXPECT_EQ(toClear.colorStops()[1].color(), PixelRGBA32::blackColor());
    EXPECT_EQ(toClear.opacityStops(), (std::vector{OpacityStop(1, 0), OpacityStop(0, 1)}));
    EXPECT_EQ(ColorGradient::whiteToTransparent().colorStops()[0].color(), PixelRGBA32::whiteColor());
    EXPECT_EQ(ColorGradient::whiteToTransparent().opacityStops(), toClear.opacityStops());
}

TEST(ColorGradient, PresetsAreMadeOnceAcrossThreads) {
    std::vector<const ColorGradient*> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // `i` is captured by value because the loop goes on changing it. Each thread writes its
        // own element and all are joined before the vector is read, so no lock is needed.
        threads.emplace_back([&, i] { seen[i] = &ColorGradient::whiteToTransparent(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto* p : seen) {
        // Comparing addresses shows that all threads got the same object, which equal contents
        // would not prove.
        EXPECT_EQ(p, seen[0]);
    }
}

TEST(ColorGradient, StopSettersClampButConstructorsKeepValues) {
    ColorStop c(PixelRGBA32(0.1f, 0.2f, 0.3f, 0.4f), 1.5, 0.01);
    EXPECT_EQ(c.location(), 1.5);
    EXPECT_EQ(c.midPoint(), 0.01);
    EXPECT_EQ(c.color().alphaComponent, 0.4f);
    // setColor makes the colour opaque: the alpha of 0.2 passed in is stored as 1, although the
    // constructor above kept 0.4.
    c.setColor(PixelRGBA32(0.5f, 0.6f, 0.7f, 0.2f));
    EXPECT_EQ(c.color(), PixelRGBA32(0.5f, 0.6f, 0.7f, 1.0f));

    // The same input goes to both setters. Locations are clamped to 0…1 and midpoints to
    // 0.05…0.95, so 1.5 becomes 1.0 and 0.95, while 0.01 stays as a location and becomes 0.05 as a
    // midpoint.
    struct Case {
        double in, location, midPoint;
    };
    for (const Case k : {Case{1.5, 1.0, 0.95}, Case{-0.2, 0.0, 0.05}, Case{0.01, 0.01, 0.05}, Case{0.99, 0.99, 0.95},
                         Case{0.3, 0.3, 0.3}}) {
        OpacityStop o;
        o.setLocation(k.in);
        o.setMidPoint(k.in);
        EXPECT_EQ(o.location(), k.location) << k.in;
        EXPECT_EQ(o.midPoint(), k.midPoint) << k.in;
    }
    OpacityStop o;
    o.setOpacity(1.7);
    // Opacity is the exception among the setters: it is stored unclamped, so callers can read back
    // a value above 1.
    EXPECT_EQ(o.opacity(), 1.7);
}

TEST(ColorGradient, MakeNeedsTwoStopsOfEachKindAndSorts) {
    const std::vector twoOpacities{OpacityStop(1, 0), OpacityStop(1, 1)};
    // Each kind of stop needs at least two. Falling short in either list gives an empty result,
    // even when the other list is complete.
    EXPECT_FALSE(ColorGradient::make({ColorStop(colorGradientGrey(0), 0)}, twoOpacities));
    EXPECT_FALSE(ColorGradient::make({ColorStop(colorGradientGrey(0), 0), ColorStop(colorGradientGrey(1), 1)},
                                     {OpacityStop(1, 0)}));

    // The stops are passed out of order, and two opacity stops share location 1.0, so that sorting
    // and the handling of ties can both be seen.
    const auto g = ColorGradient::make({ColorStop(colorGradientGrey(1), 1.0), ColorStop(colorGradientGrey(0), 0.0),
                                        ColorStop(colorGradientGrey(0.5f), 0.5, 0.01)},
                                       {OpacityStop(0.2, 1.0, 2.0), OpacityStop(0.4, 0.0), OpacityStop(0.6, 1.0)});
    ASSERT_TRUE(g);
    EXPECT_EQ(locations(g->colorStops()), (std::vector{0.0, 0.5, 1.0}));
    EXPECT_EQ(g->colorStops()[1].midPoint(), 0.01); // taken unclamped
    // Stable: the two stops at 1.0 keep their order.
    EXPECT_EQ(g->opacityStops()[1].opacity(), 0.2);
    EXPECT_EQ(g->opacityStops()[2].opacity(), 0.6);
    EXPECT_FALSE(g->title());
}

TEST(ColorGradient, AddingStopsReplacesEqualLocations) {
    ColorGradient g;
    // A new stop goes in by location, between the two default ones, and keeps the alpha it was
    // made with.
    g.addColorStop(ColorStop(PixelRGBA32(1, 0, 0, 0.3f), 0.5));
    ASSERT_EQ(locations(g.colorStops()), (std::vector{0.0, 0.5, 1.0}));
    EXPECT_EQ(g.colorStops()[1].color().alphaComponent, 0.3f);

    // An equal location replaces the existing stop instead of adding one, so the count stays at
    // three. The same holds for the stop at 0.0 below.
    g.addColorStop(ColorStop(PixelRGBA32(0, 1, 0, 1), 0.5));
    ASSERT_EQ(g.colorStops().size(), 3u);
    EXPECT_EQ(g.colorStops()[1].color(), PixelRGBA32(0, 1, 0, 1));

    g.addColorStop(ColorStop(colorGradientGrey(0.25f), 0.0));
    ASSERT_EQ(g.colorStops().size(), 3u);
    EXPECT_EQ(g.colorStops()[0].color(), colorGradientGrey(0.25f));

    g.addOpacityStop(OpacityStop(0.5, 0.75));
    EXPECT_EQ(locations(g.opacityStops()), (std::vector{0.0, 0.75, 1.0}));

    g.changeColorOfStop(1, PixelRGBA32(0.1f, 0.2f, 0.3f, 0.4f));
    // Changing the colour by index makes it opaque, in contrast to addColorStop, which left the
    // alpha of 0.3 alone.
    EXPECT_EQ(g.colorStops()[1].color(), PixelRGBA32(0.1f, 0.2f, 0.3f, 1.0f));
}

TEST(ColorGradient, RemovingKeepsTwoStopsAndIgnoresBadIndices) {
    ColorGradient g;
    // With two stops left, removal does nothing, so a gradient cannot be edited to below the count
    // that make() asks for.
    g.removeColorStop(0);
    g.removeOpacityStop(1);
    EXPECT_EQ(g, ColorGradient());

    g.addColorStop(ColorStop(colorGradientGrey(0.5f), 0.5));
    // 3 is one past the last colour stop and -1 lies before the first. The low 32 bits of 2^40 are
    // zero, so cutting the index down to 32 bits would turn it into the valid index 0.
    for (const std::int64_t bad : {std::int64_t{3}, std::int64_t{-1}, std::int64_t{1} << 40}) {
        const ColorGradient before = g;
        g.removeColorStop(bad);
        g.changeColorOfStop(bad, colorGradientGrey(0.9f));
        g.changeLocationOfColorStop(bad, 0.1);
        g.changeMidpointOfColorStop(bad, 0.1);
        g.changeOpacityOfStop(bad, 0.1);
        g.changeLocationOfOpacityStop(bad, 0.1);
        g.changeMidpointOfOpacityStop(bad, 0.1);
        EXPECT_EQ(g, before) << bad;
    }
    g.removeColorStop(1);
    EXPECT_EQ(locations(g.colorStops()), (std::vector{0.0, 1.0}));
}

TEST(ColorGradient, ChangingALocationClampsAndDoesNotReorder) {
    ColorGradient g;
    g.addColorStop(ColorStop(colorGradientGrey(0.5f), 0.5));
    g.changeLocationOfColorStop(0, 0.9);
    // The stop moved to 0.9 stays at index 0 although it now lies beyond its neighbour, so an
    // index held by a caller still means the same stop during an edit.
    EXPECT_EQ(locations(g.colorStops()), (std::vector{0.9, 0.5, 1.0}));
    g.changeLocationOfColorStop(1, 1.5);
    g.changeLocationOfOpacityStop(0, -0.2);
    EXPECT_EQ(g.colorStops()[1].location(), 1.0);
    EXPECT_EQ(g.opacityStops()[0].location(), 0.0);

    g.changeMidpointOfOpacityStop(1, 0.01);
    EXPECT_EQ(g.opacityStops()[1].midPoint(), 0.05);
    g.changeMidpointOfOpacityStop(1, 0.99);
    EXPECT_EQ(g.opacityStops()[1].midPoint(), 0.95);
    // Midpoints and locations are clamped when changed by index, but the opacity is kept at 1.7,
    // as with OpacityStop's own setter.
    g.changeOpacityOfStop(0, 1.7);
    EXPECT_EQ(g.opacityStops()[0].opacity(), 1.7);
}

TEST(ColorGradient, ReverseMovesComplementedMidpoints) {
    auto g =
        *ColorGradient::make({ColorStop(colorGradientGrey(0), 0.0, 0.5), ColorStop(colorGradientGrey(0.3f), 0.25, 0.3),
                              ColorStop(colorGradientGrey(1), 1.0, 0.8)},
                             {OpacityStop(1, 0.0, 0.5), OpacityStop(0.2, 0.25, 0.3), OpacityStop(0.6, 1.0, 0.8)});
    const ColorGradient original = g;
    g.reverse();
    // Locations are mirrored as 1 - x and the order is turned round, so 0, 0.25, 1 becomes 0,
    // 0.75, 1.
    for (const auto& got : {locations(g.colorStops()), locations(g.opacityStops())}) {
        ASSERT_EQ(got.size(), 3u);
        EXPECT_NEAR(got[0], 0.0, 1e-9);
        EXPECT_NEAR(got[1], 0.75, 1e-9);
        EXPECT_NEAR(got[2], 1.0, 1e-9);
    }
    // A midpoint has to move to the stop that now ends its segment. The segment from 0.25 to 1
    // with 0.8 becomes 0 to 0.75 with 1 - 0.8 = 0.2, and the one with 0.3 ends at the last stop
    // with 0.7. The new first stop keeps its own 0.8, which no segment reads.
    for (const auto& got : {midPoints(g.colorStops()), midPoints(g.opacityStops())}) {
        EXPECT_NEAR(got[0], 0.8, 1e-9);
        EXPECT_NEAR(got[1], 0.2, 1e-9);
        EXPECT_NEAR(got[2], 0.7, 1e-9);
    }
    EXPECT_EQ(g.colorStops()[0].color(), colorGradientGrey(1)); // colours travel with their stops

    // The mirror image, midpoints included.
    for (double x = 0; x <= 1.0; x += 1.0 / 64) {
        EXPECT_NEAR(g.colorAtLocation(x).redComponent, original.colorAtLocation(1 - x).redComponent, 1e-5) << x;
        EXPECT_NEAR(g.opacityAtLocation(x), original.opacityAtLocation(1 - x), 1e-9) << x;
    }

    // Twice: all back except the first stop's midpoint, which no segment uses.
    g.reverse();
    EXPECT_NEAR(g.colorStops()[1].location(), 0.25, 1e-12);
    EXPECT_NEAR(g.colorStops()[1].midPoint(), 0.3, 1e-12);
    EXPECT_NEAR(g.colorStops()[2].midPoint(), 0.8, 1e-12);
    // The first stop's old 0.5 was lost in the first reversal. It now carries 0.7, the midpoint
    // its stop had while it was last.
    EXPECT_NEAR(g.colorStops()[0].midPoint(), 0.7, 1e-12);
}

TEST(ColorGradient, ConvertColorSpace) {
    auto g =
        *ColorGradient::make({ColorStop(PixelRGBA32(1, 0, 0, 0.5f), 0.0, 0.3), ColorStop(colorGradientGrey(1), 1.0)},
                             {OpacityStop(0.4, 0), OpacityStop(1, 1)});
    const ColorGradient before = g;
    try {
        // The target has to be a colour space with RGB components. The refusal comes before
        // anything is changed, as the comparison with `before` shows.
        g.convertColorSpace(cg::ColorSpace::sRGB(), cg::ColorSpace::deviceGray(), cg::RenderingIntent::defaultIntent);
        FAIL() << "a grey target must be refused";
    } catch (const ImageCoreError& e) {
        EXPECT_EQ(e.code(), ImageCoreErrorCode::parameterError);
    }
    EXPECT_EQ(g, before);

    g.convertColorSpace(cg::ColorSpace::sRGB(), cg::ColorSpace::displayP3(), cg::RenderingIntent::perceptual);
    // Only the colours are converted: locations, midpoints and opacities stay as they were. The
    // stop's alpha of 0.5 does not survive and comes back as 1.
    EXPECT_EQ(locations(g.colorStops()), locations(before.colorStops()));
    EXPECT_EQ(midPoints(g.colorStops()), midPoints(before.colorStops()));
    EXPECT_EQ(g.opacityStops(), before.opacityStops());
    const PixelRGBA32 red = g.colorStops()[0].color();
    EXPECT_EQ(red.alphaComponent, 1.0f);
    // sRGB red lies inside Display P3: less red, some green.
    EXPECT_LT(red.redComponent, 0.95f);
    EXPECT_GT(red.greenComponent, 0.1f);
    // White is white in both spaces, so the second stop hardly moves while the red one does.
    EXPECT_NEAR(g.colorStops()[1].color().redComponent, 1.0f, 1e-3);
}

TEST(ColorGradient, EqualityComparesStopsAndTitles) {
    ColorGradient a, b;
    a.setTitle("Sunset");
    EXPECT_NE(a, b);
    b.setTitle("Sunset");
    EXPECT_EQ(a, b);
    (void)a.mappingData();
    EXPECT_EQ(a, ColorGradient(a));
    b.changeMidpointOfColorStop(0, 0.4); // a stored number, even if no segment uses it
    EXPECT_NE(a, b);
    ColorGradient smooth;
    // Smoothness counts in the comparison as well: both gradients have the default stops and no
    // title.
    smooth.setSmoothness(1);
    EXPECT_NE(smooth, ColorGradient());
}

// ---- evaluation

TEST(ColorGradientEvaluation, DefaultGradient) {
    const ColorGradient g;
    EXPECT_EQ(g.colorAtLocation(0.25), colorGradientGrey(0.25f));
    // Locations outside 0…1 take the colour of the nearest end and are not extrapolated.
    EXPECT_EQ(g.colorAtLocation(-1), colorGradientGrey(0));
    EXPECT_EQ(g.colorAtLocation(2), colorGradientGrey(1));
    for (const double x : {-1.0, 0.0, 0.3, 1.0, 5.0}) {
        EXPECT_EQ(g.opacityAtLocation(x), 1.0);
    }
}

TEST(ColorGradientEvaluation, MidpointsBendTheirSegment) {
    ColorGradient g;
    g.changeMidpointOfColorStop(1, 0.25);
    const struct {
        double x;
        // Each half of the segment is straight. At 0.125, half of the way to the midpoint, the
        // grey is 0.25; 0.625 is halfway from 0.25 to 1 and gives 0.75, halfway from 0.5 to 1.
        float v;
    } cases[] = {{0.25, 0.5f}, {0.125, 0.25f}, {0.625, 0.75f}, {1.0, 1.0f}};
    for (const auto& k : cases) {
        EXPECT_NEAR(g.colorAtLocation(k.x).redComponent, k.v, 1e-6) << k.x;
    }
    // The bend is expressed as an extra stop at 0.25. A midpoint of 0.5 lies on the straight line
    // already, so the default gradient gets none.
    ASSERT_EQ(locations(g.expandedColorStops()), (std::vector{0.0, 0.25, 1.0}));
    EXPECT_EQ(ColorGradient().expandedColorStops().size(), 2u);

    g.changeMidpointOfOpacityStop(1, 0.8);
    g.changeOpacityOfStop(1, 0.0);
    EXPECT_NEAR(g.opacityAtLocation(0.8), 0.5, 1e-12);
    // Opacity falls from 1 to 0.5 at the midpoint 0.8, so half of that way, at 0.4, it is 0.75.
    EXPECT_NEAR(g.opacityAtLocation(0.4), 0.75, 1e-12);
}

// The linear method blends in linear light, the halfway colour of a midpoint too, smoothed
// segments as well; opacity blends straight, and the stops themselves come back as stored.
TEST(ColorGradientEvaluation, LinearInterpolationBlendsInLinearLight) {
    ColorGradient g;
    g.changeMidpointOfColorStop(1, 0.25);
    g.changeOpacityOfStop(1, 0.0);
    g.setInterpolation(ColorGradient::Interpolation::linear);
    // sRGB-encoded values of linear 0.5 and 0.25.
    const float half = 0.7353570f, quarter = 0.5370987f;
    const struct {
        double x;
        float v;
    } cases[] = {{0.0, 0.0f}, {0.25, half}, {0.125, quarter}, {1.0, 1.0f}};
    for (const auto& k : cases) {
        EXPECT_NEAR(g.colorAtLocation(k.x).redComponent, k.v, 1e-5) << k.x;
        // Table entries lie at i / 255, not at `x`: 0.25 * 255 is cut to entry 63, which lies at
        // about 0.247. The direct evaluation has to use that same location to be comparable.
        EXPECT_NEAR(tableEntry(g.mappingData(), static_cast<std::size_t>(k.x * 255))[1],
                    g.colorAtLocation(static_cast<double>(static_cast<std::size_t>(k.x * 255)) / 255).greenComponent,
                    1e-6)
            << k.x;
    }
    EXPECT_NEAR(g.opacityAtLocation(0.5), 0.5, 1e-12);
    g.setSmoothness(1);
    // Blending the encoded values would give 0.5 at this midpoint, so a result above 0.6 can come
    // only from linear light.
    EXPECT_GT(g.colorAtLocation(0.25).redComponent, 0.6f) << "a smoothed segment blends in linear light too";
    for (const auto method : {ColorGradient::Interpolation::classic, ColorGradient::Interpolation::perceptual}) {
        // Smoothness was left at 1 by the check above and has to go back to 0, so that the two
        // methods are compared on the straight ramp.
        g.setSmoothness(0);
        g.setInterpolation(method);
        EXPECT_NEAR(g.colorAtLocation(0.25).redComponent, 0.5f, 1e-6);
    }
}

TEST(ColorGradientEvaluation, HardEdgesAndFirstStopAfterZero) {
    // Two stops at one location form a jump with no width. The later stop wins at the location
    // itself: 0.4999 is still black and 0.5 already white.
    const auto edge = *ColorGradient::make({ColorStop(colorGradientGrey(0), 0.5), ColorStop(colorGradientGrey(1), 0.5)},
                                           {OpacityStop(1, 0), OpacityStop(1, 1)});
    EXPECT_EQ(edge.colorAtLocation(0.4999), colorGradientGrey(0));
    EXPECT_EQ(edge.colorAtLocation(0.5), colorGradientGrey(1));
    EXPECT_EQ(edge.colorAtLocation(0.9), colorGradientGrey(1));

    // Before the first stop its own colour holds, alpha as stored; its midpoint changes nothing.
    const PixelRGBA32 firstColor(0.2f, 0.4f, 0.6f, 0.5f);
    auto late = *ColorGradient::make({ColorStop(firstColor, 0.2, 0.1), ColorStop(colorGradientGrey(1), 1.0)},
                                     {OpacityStop(0.5, 0.2), OpacityStop(1, 1)});
    EXPECT_EQ(late.colorAtLocation(0.1), firstColor);
    EXPECT_EQ(late.colorAtLocation(0.0), firstColor);
    EXPECT_EQ(late.opacityAtLocation(0.0), 0.5);
    // 0.6 is the middle of the segment from 0.2 to 1. The value is taken before the first stop's
    // midpoint changes, to show that the change does not reach it.
    const PixelRGBA32 between = late.colorAtLocation(0.6);
    late.changeMidpointOfColorStop(0, 0.9);
    EXPECT_EQ(late.colorAtLocation(0.6), between);
    // Between stops the colour is opaque, although the first stop has an alpha of 0.5. That alpha
    // shows only in the flat run before the stop.
    EXPECT_EQ(between.alphaComponent, 1.0f);
}

// Uses the same number for the grey and the opacity of each stop, so both ramps have the same
// shape. Stops without an entry in `midPoints` get 0.5. At least two stops are needed, because the
// result of make() is dereferenced unchecked.
ColorGradient smoothedGreys(std::vector<std::pair<double, float>> stops, double smoothness,
                            std::vector<double> midPoints = {}) {
    std::vector<ColorStop> colors;
    std::vector<OpacityStop> opacities;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const double midPoint = i < midPoints.size() ? midPoints[i] : 0.5;
        colors.emplace_back(colorGradientGrey(stops[i].second), stops[i].first, midPoint);
        opacities.emplace_back(stops[i].second, stops[i].first, midPoint);
    }
    ColorGradient g = *ColorGradient::make(colors, opacities);
    g.setSmoothness(smoothness);
    return g;
}

// The slope at x, from the side of `direction`, of the opacity, which runs as the grey does
// in double precision.
double greySlope(const ColorGradient& g, double x, double direction) {
    constexpr double h = 1e-6;
    return (g.opacityAtLocation(x + direction * h) - g.opacityAtLocation(x)) / (direction * h);
}

TEST(ColorGradientEvaluation, SmoothnessEasesSegmentsAndKeepsTheirStops) {
    // Halfway at a midpoint where the slopes at both ends are the same share of the straight
    // one (elsewhere the cubic leans towards the steeper end). One way only from stop to stop
    // unless a segment's slopes differ very much (a slope at a stop over about three times the
    // straight one of the segment, as after a short steep segment, may overshoot and come back).
    const struct {
        const char* name;
        ColorGradient gradient;
        bool halfwayAtMidpoints;
        bool monotonic;
    } cases[] = {
        {"two stops", smoothedGreys({{0, 0}, {1, 1}}, 1), true, true},
        {"half smooth", smoothedGreys({{0, 0}, {1, 1}}, 0.5), true, true},
        {"bent by its midpoint", smoothedGreys({{0, 0}, {1, 1}}, 1, {0.5, 0.3}), true, true},
        {"plateau", smoothedGreys({{0, 0}, {0.4, 1}, {1, 1}}, 1), true, true},
        {"peak", smoothedGreys({{0, 0}, {0.5, 1}, {1, 0}}, 1), false, true},
        {"midpoints", smoothedGreys({{0, 0.1f}, {0.6, 0.8f}, {1, 0.3f}}, 0.75, {0.5, 0.2, 0.9}), false, true},
        {"rising, uneven", smoothedGreys({{0.1, 0.2f}, {0.3, 0.9f}, {0.9, 1}}, 1), false, false},
    };
    for (const auto& c : cases) {
        const ColorGradient& g = c.gradient;
        const auto& stops = g.colorStops();
        for (std::size_t i = 0; i < stops.size(); ++i) {
            // Smoothing changes the way between stops but must still pass through each of them.
            EXPECT_NEAR(g.colorAtLocation(stops[i].location()).redComponent, stops[i].color().redComponent, 1e-6)
                << c.name << " stop " << i;
            EXPECT_NEAR(g.opacityAtLocation(stops[i].location()), stops[i].color().redComponent, 1e-6) << c.name;
        }
        for (std::size_t i = 1; i < stops.size(); ++i) {
            const double from = stops[i - 1].location(), to = stops[i].location();
            // Halfway at the midpoint, and the grey runs one way only from stop to stop.
            const double mid = from + (to - from) * stops[i].midPoint();
            const float halfway = (stops[i - 1].color().redComponent + stops[i].color().redComponent) / 2;
            if (c.halfwayAtMidpoints) {
                EXPECT_NEAR(g.colorAtLocation(mid).redComponent, halfway, 1e-6) << c.name << " segment " << i;
            }
            if (!c.monotonic) {
                continue;
            }
            // Multiplying by the segment's direction lets one check serve rising and falling
            // segments: in a falling one both factors are negative. The small allowance covers
            // float rounding.
            const double sign = stops[i].color().redComponent - stops[i - 1].color().redComponent;
            float previous = g.colorAtLocation(from).redComponent;
            for (int k = 1; k <= 200; ++k) {
                const float v = g.colorAtLocation(from + (to - from) * k / 200).redComponent;
                EXPECT_GE((v - previous) * sign, -1e-6) << c.name << " segment " << i << " step " << k;
                previous = v;
            }
        }
        // Never beyond the values the stops hold (a cubic into a plateau would overshoot).
        for (int k = 0; k <= 1000; ++k) {
            const double o = g.opacityAtLocation(k / 1000.0);
            EXPECT_TRUE(o >= -1e-12 && o <= 1 + 1e-12) << c.name << " at " << k;
        }
        // Mirrored, it shows the same ramp the other way.
        ColorGradient mirrored = g;
        mirrored.reverse();
        for (const double x : {0.05, 0.2, 0.37, 0.5, 0.81}) {
            EXPECT_NEAR(mirrored.colorAtLocation(x).redComponent, g.colorAtLocation(1 - x).redComponent, 1e-5)
                << c.name << " at " << x;
        }
        // Without smoothness it is the straight gradient again, table and all.
        ColorGradient straight = g;
        straight.setSmoothness(0);
        // Compares whole tables byte for byte with a gradient newly made from the same stops, so
        // nothing of the earlier smoothness may be left behind.
        EXPECT_EQ(straight.computedMappingData(),
                  ColorGradient::make(g.colorStops(), g.opacityStops())->computedMappingData())
            << c.name;
    }
}

TEST(ColorGradientEvaluation, SmoothnessSetsTheSlopesAtTheStops) {
    // Two stops leave and enter at 1 − k/2 of the straight slope and are steepest halfway.
    for (const double k : {0.25, 0.5, 1.0}) {
        const ColorGradient g = smoothedGreys({{0, 0}, {1, 1}}, k);
        // With k = 1 the slope is 0.5 at both ends and 1.25 in the middle: a cubic's middle slope
        // is 1.5 times the straight one less a quarter of the sum of its end slopes, 1.5 - 0.25.
        EXPECT_NEAR(greySlope(g, 0, 1), 1 - k / 2, 1e-3) << k;
        EXPECT_NEAR(greySlope(g, 1, -1), 1 - k / 2, 1e-3) << k;
        EXPECT_NEAR(greySlope(g, 0.5, 1), 1 + k / 4, 1e-3) << k;
    }
    // A peak flattens at its stop; a stop inside a rise keeps the mean of its two slopes.
    const ColorGradient peak = smoothedGreys({{0, 0}, {0.5, 1}, {1, 0}}, 1);
    // The slopes on the two sides are 2 and -2, and their mean is 0.
    EXPECT_NEAR(greySlope(peak, 0.5, -1), 0, 1e-3);
    EXPECT_NEAR(greySlope(peak, 0.5, 1), 0, 1e-3);
    const ColorGradient rise = smoothedGreys({{0, 0}, {0.5, 0.2f}, {1, 1}}, 1);
    // The stop rises by 0.2 over 0.5 before it and by 0.8 over 0.5 after it, slopes of 0.4 and
    // 1.6. Both sides meet at the mean, 1.0, so there is no kink.
    EXPECT_NEAR(greySlope(rise, 0.5, -1), (0.4 + 1.6) / 2, 1e-3);
    EXPECT_NEAR(greySlope(rise, 0.5, 1), (0.4 + 1.6) / 2, 1e-3);
    // A first stop after 0 eases out of the flat run before it.
    const ColorGradient late = smoothedGreys({{0.2, 0}, {1, 1}}, 1);
    // The straight slope is 1 / 0.8 = 1.25, and the stop starts at the mean of that and the flat
    // run's 0.
    EXPECT_NEAR(greySlope(late, 0.2, 1), 1.25 / 2, 1e-3);
    EXPECT_EQ(late.colorAtLocation(0.1).redComponent, 0.0f);
}

TEST(ColorGradientEvaluation, SmoothnessIsHeldToItsRange) {
    ColorGradient g;
    // Out-of-range values are clamped and NaN becomes 0. The last pair has to stay last, because
    // it leaves `g` at smoothness 1 for the drawing checks that follow.
    for (const auto& [given, held] : std::vector<std::pair<double, double>>{
             {0.5, 0.5}, {-1, 0}, {7, 1}, {std::numeric_limits<double>::quiet_NaN(), 0}, {1, 1}}) {
        g.setSmoothness(given);
        EXPECT_EQ(g.smoothness(), held) << given;
    }
    // Drawing follows the curve: the platform gradient's locations divide every span.
    EXPECT_EQ(g.drawingLocations().size(), std::size_t(ColorGradient::kSmoothDrawingSteps) + 1);
    const auto locations = g.drawingLocations();
    for (std::size_t i = 1; i < locations.size(); ++i) {
        const double x = (locations[i - 1] + locations[i]) / 2;
        const double chord =
            (g.colorAtLocation(locations[i - 1]).redComponent + g.colorAtLocation(locations[i]).redComponent) / 2;
        // The platform gradient draws straight lines between its locations. Halfway along each
        // line the distance from the curve must stay under half a step of an 8-bit channel, about
        // 0.002.
        EXPECT_NEAR(chord, g.colorAtLocation(x).redComponent, 0.5 / 255) << x;
    }
}

TEST(ColorGradientEvaluation, MappingTable) {
    const ColorGradient g;
    const auto& table = g.mappingData();
    // 256 entries of 16 bytes each.
    ASSERT_EQ(table.size(), 4096u);
    EXPECT_EQ(tableEntry(table, 0), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(tableEntry(table, 255), (std::array<float, 4>{1, 1, 1, 1}));
    const auto e51 = tableEntry(table, 51);
    // Entry i is the colour at i / 255, so the last entry reaches 1.0 exactly and entry 51 lies at
    // 0.2.
    EXPECT_NEAR(e51[0], 0.2f, 1e-7);
    EXPECT_EQ(e51[0], e51[1]);
    EXPECT_EQ(e51[3], 1.0f);
    EXPECT_NEAR(tableEntry(table, 128)[0], 128.0f / 255.0f, 1e-7);

    // Opacity in the fourth float, from the opacity stops.
    const auto fading = ColorGradient::blackToTransparent().computedMappingData();
    EXPECT_NEAR(tableEntry(fading, 51)[3], 0.8f, 1e-6);
    EXPECT_EQ(tableEntry(fading, 51)[0], 0.0f);
}

TEST(ColorGradientEvaluation, CacheBelongsToTheStopsItWasMadeFrom) {
    ColorGradient g;
    // The table is made on the first call of mappingData(), not when the gradient is made.
    EXPECT_FALSE(g.cachedMappingData());
    const std::byte* first = g.mappingData().data();
    EXPECT_EQ(g.mappingData().data(), first); // served from the cache

    // A copy shares the table until one of them changes its stops.
    ColorGradient copy = g;
    EXPECT_EQ(copy.cachedMappingData()->data(), first);
    // The edit lets go of the copy's share of the table and leaves the original's alone, so the
    // two last entries read below differ.
    copy.changeColorOfStop(1, PixelRGBA32(1, 0, 0, 1));
    EXPECT_FALSE(copy.cachedMappingData());
    EXPECT_EQ(tableEntry(copy.mappingData(), 255), (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(tableEntry(g.mappingData(), 255), (std::array<float, 4>{1, 1, 1, 1}));

    // Every kind of edit empties the cache.
    using Edit = void (*)(ColorGradient&);
    // Lambdas without captures convert to plain function pointers, so they fit in one array. A new
    // editing method needs a row here to have its effect on the cache checked.
    const Edit edits[] = {
        [](ColorGradient& x) { x.addColorStop(ColorStop(colorGradientGrey(0.5f), 0.5)); },
        [](ColorGradient& x) { x.addOpacityStop(OpacityStop(0.5, 0.5)); },
        [](ColorGradient& x) { x.changeOpacityOfStop(0, 0.5); },
        [](ColorGradient& x) { x.changeLocationOfColorStop(0, 0.1); },
        [](ColorGradient& x) { x.changeLocationOfOpacityStop(0, 0.1); },
        [](ColorGradient& x) { x.changeMidpointOfColorStop(1, 0.1); },
        [](ColorGradient& x) { x.changeMidpointOfOpacityStop(1, 0.1); },
        [](ColorGradient& x) { x.reverse(); },
        [](ColorGradient& x) { x.setSmoothness(0.5); },
        [](ColorGradient& x) { x.setInterpolation(ColorGradient::Interpolation::linear); },
        [](ColorGradient& x) {
            // Converting from sRGB to sRGB still counts as an edit and drops the table.
            x.convertColorSpace(cg::ColorSpace::sRGB(), cg::ColorSpace::sRGB(), cg::RenderingIntent::defaultIntent);
        },
    };
    for (const Edit edit : edits) {
        ColorGradient x;
        // The extra stops make three of each kind, and the table is then filled, so that there is
        // something for the edit to drop.
        x.addColorStop(ColorStop(colorGradientGrey(0.3f), 0.3));
        x.addOpacityStop(OpacityStop(0.3, 0.3));
        (void)x.mappingData();
        edit(x);
        // This has to come before the next line, where mappingData() fills the cache again. The
        // table made then must match one computed without the cache.
        EXPECT_FALSE(x.cachedMappingData());
        EXPECT_EQ(x.mappingData(), x.computedMappingData());
    }
    ColorGradient x;
    x.addColorStop(ColorStop(colorGradientGrey(0.3f), 0.3));
    (void)x.mappingData();
    // With three stops the removal takes effect. With two it would be ignored, and the test would
    // show nothing about the cache.
    x.removeColorStop(1);
    EXPECT_FALSE(x.cachedMappingData());
}

} // namespace
