// The distortions about a dragged point: Twirl's and Wraparound's setters, presets, pages,
// keyed form and table rows, and their images against the formulas on ramps.
#include "EffectFilterTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/EffectFilters/DistortionFilters.hpp"
#include "QuorvinImageKit/EffectFilters/DistortionKernels.hpp"
#include "QuorvinImageKit/EffectFilters/DistortionKernels_p.hpp"
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"

#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Lanes.hpp"
#include "Platform/ci/Tests/ReferenceSupport.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/UndoManager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace qiktest;
using fnd::plist::Dictionary;

// Red = (x + ½) / w, green = (y + ½) / h at pixel centres, so that a bilinear read at (x, y)
// gives back x / w and y / h.
ci::Image ramp(std::int64_t w, std::int64_t h) {
    std::vector<Px> pixels;
    pixels.reserve(static_cast<std::size_t>(w * h));
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            pixels.push_back({static_cast<float>((static_cast<double>(x) + 0.5) / static_cast<double>(w)),
                              static_cast<float>((static_cast<double>(y) + 0.5) / static_cast<double>(h)), 0, 1});
        }
    }
    return citest::floatImage(w, h, pixels);
}

class DistortionFilterTest : public EffectFilterTest {
protected:
    DistortionFilterTest() : EffectFilterTest(1000, 600) {}
};

// ---- The table

struct DistortionDefaultRow {
    std::string_view filter;
    std::string_view parameter;
    double initial, minimum, maximum;
    std::optional<double> sliderMinimum, sliderMaximum;
};

constexpr DistortionDefaultRow kDistortionDefaults[] = {
    {"Twirl", "radius", 100, 1, 32000, 1, 4000},
    {"Twirl", "roundness", 1, 0.25, 1, {}, {}},
    {"Twirl", "angle", 0, 0, 359, {}, {}},
    {"Twirl", "amount", 0.5, -2, 2, {}, {}},
    {"Wraparound", "type", 1, 0, 1, {}, {}},
    {"Polar Coordinates", "inverted", 0, 0, 1, {}, {}},
    {"Bump & Pinch", "type", 0, 0, 1, {}, {}},
    {"Bump & Pinch", "radius", 100, 1, 32000, 1, 4000},
    {"Bump & Pinch", "roundness", 1, 0.25, 1, {}, {}},
    {"Bump & Pinch", "angle", 0, 0, 359, {}, {}},
    {"Bump & Pinch", "amount", 0.5, -1, 1, {}, {}},
};

TEST(DistortionFilterDefaults, EachNewFilterHoldsItsInitialValuesAndBoundsInTheDistortGroup) {
    for (const DistortionDefaultRow& row : kDistortionDefaults) {
        const std::string where = std::string(row.filter) + " " + std::string(row.parameter);
        const qik::EffectFilterKind* kind = qik::effectFilterKindNamed(row.filter);
        ASSERT_NE(kind, nullptr) << where;
        EXPECT_EQ(kind->category, qik::EffectFilterCategory::distort) << where;
        const auto filter = kind->make();
        EXPECT_EQ(filter->name(), row.filter);
        EXPECT_EQ(filter->blendMode(), qic::BlendMode::replace) << where;
        EXPECT_FALSE(filter->clampsToPage()) << where;
        const auto value = filter->settingValue(row.parameter);
        ASSERT_TRUE(value) << where;
        EXPECT_DOUBLE_EQ(*value, row.initial) << where;
        const qik::FilterParameter* declared = filter->parameterNamed(row.parameter);
        ASSERT_NE(declared, nullptr) << where;
        EXPECT_DOUBLE_EQ(declared->minimum, row.minimum) << where;
        EXPECT_DOUBLE_EQ(declared->maximum, row.maximum) << where;
        for (const auto& setting : filter->settings()) {
            if (setting.key == row.parameter) {
                EXPECT_DOUBLE_EQ(setting.minimum, row.sliderMinimum.value_or(row.minimum)) << where;
                EXPECT_DOUBLE_EQ(setting.maximum, row.sliderMaximum.value_or(row.maximum)) << where;
            }
        }
    }
    EXPECT_EQ(qik::TwirlFilter::make()->center(), (cg::Point{0, 0}));
    EXPECT_EQ(qik::WraparoundFilter::make()->origin(), (cg::Point{0, 0}));
}

// ---- Twirl

TEST_F(DistortionFilterTest, TwirlCleansEachValueAndAnEqualValueChangesNothing) {
    const auto twirl = qik::TwirlFilter::make();
    attach(twirl);
    struct Case {
        void (qik::TwirlFilter::*set)(double);
        double (qik::TwirlFilter::*get)() const;
        double given, stored;
        bool tellsBefore;
    };
    const Case cases[] = {
        {&qik::TwirlFilter::setRadius, &qik::TwirlFilter::radius, 40000, 32000, true},
        {&qik::TwirlFilter::setRadius, &qik::TwirlFilter::radius, 99.6, 100, true},
        {&qik::TwirlFilter::setRadius, &qik::TwirlFilter::radius, 0, 1, true},
        {&qik::TwirlFilter::setRadius, &qik::TwirlFilter::radius, 150.5, 151, true},
        {&qik::TwirlFilter::setAngle, &qik::TwirlFilter::angle, 12.4, 12, false},
        {&qik::TwirlFilter::setAngle, &qik::TwirlFilter::angle, -5, 0, false},
        {&qik::TwirlFilter::setAngle, &qik::TwirlFilter::angle, 400, 359, false},
        {&qik::TwirlFilter::setRoundness, &qik::TwirlFilter::roundness, 0, 0.25, false},
        {&qik::TwirlFilter::setAmount, &qik::TwirlFilter::amount, 5, 2, false},
        {&qik::TwirlFilter::setAmount, &qik::TwirlFilter::amount, -1, -1, false},
    };
    for (const Case& c : cases) {
        const std::string where = std::to_string(c.given);
        observer->calls.clear();
        undo().removeAllActions();
        (*twirl.*c.set)(c.given);
        EXPECT_DOUBLE_EQ((*twirl.*c.get)(), c.stored) << where;
        const std::vector<std::string> told =
            c.tellsBefore ? std::vector<std::string>{"will", "did"} : std::vector<std::string>{"did"};
        EXPECT_EQ(observer->calls, told) << where;
        EXPECT_TRUE(undoable()) << where;
        observer->calls.clear();
        undo().removeAllActions();
        (*twirl.*c.set)(c.stored);
        EXPECT_TRUE(observer->calls.empty()) << where;
        EXPECT_FALSE(undoable()) << where;
    }
}

TEST_F(DistortionFilterTest, TwirlCentreFollowsThePageAndItsDragIsUndoable) {
    const auto twirl = qik::TwirlFilter::make();
    twirl->setPage(page);
    EXPECT_EQ(twirl->center(), (cg::Point{500, 300}));
    EXPECT_FALSE(undoable()) << "attaching leaves no step in the document";
    EXPECT_DOUBLE_EQ(twirl->amount() * 2 * std::numbers::pi, std::numbers::pi);
    twirl->setCenter({7, 8});
    twirl->setPage(page);
    EXPECT_EQ(twirl->center(), (cg::Point{7, 8})) << "the same page again leaves it";
    const auto odd = settledPage(301, 201);
    twirl->setPage(odd);
    EXPECT_EQ(twirl->center(), (cg::Point{150.5, 100.5}));

    attach(twirl);
    EXPECT_EQ(twirl->draggablePointKeyPaths(), (std::vector<std::string_view>{"center"}));
    twirl->setPointValue("center", {10, 20});
    EXPECT_EQ(twirl->pointValue("center"), (cg::Point{10, 20}));
    ASSERT_TRUE(undoable());
    undo().undo();
    EXPECT_EQ(twirl->center(), (cg::Point{500, 300}));
    twirl->setCenter({NAN, 3});
    EXPECT_EQ(twirl->center(), (cg::Point{500, 300}));
}

TEST_F(DistortionFilterTest, TwirlPresetsSetWhatTheyHoldAndCopiesAndKeyedFormKeepTheirShare) {
    const auto twirl = qik::TwirlFilter::make();
    attach(twirl);
    twirl->setAmount(1.5);
    Dictionary preset;
    preset.set("Center", std::string("{10, 20}"));
    preset.set("Radius", 250.4);
    preset.set("Angle", std::string("30")); // of another type: skipped
    twirl->setPresetProperties(preset);
    EXPECT_EQ(twirl->center(), (cg::Point{10, 20}));
    EXPECT_DOUBLE_EQ(twirl->radius(), 250);
    EXPECT_DOUBLE_EQ(twirl->angle(), 0);
    EXPECT_DOUBLE_EQ(twirl->amount(), 1.5) << "a preset without Amount leaves it";
    const Dictionary written = twirl->presetProperties(true);
    ASSERT_NE(written.find("Center"), nullptr);
    EXPECT_EQ(*written.find("Center")->getIf<std::string>(), "{10, 20}");

    twirl->setRoundness(0.5);
    twirl->setOpacity(0.25);
    const auto copy = std::static_pointer_cast<qik::TwirlFilter>(twirl->copy());
    EXPECT_EQ(copy->center(), (cg::Point{10, 20}));
    EXPECT_DOUBLE_EQ(copy->roundness(), 0.5);
    EXPECT_DOUBLE_EQ(copy->amount(), 1.5);

    const auto decoded = throughKeyedForm(*twirl);
    EXPECT_DOUBLE_EQ(decoded->opacity(), 0.25);
    EXPECT_DOUBLE_EQ(decoded->radius(), 100) << "the parameters travel in presets only";
    EXPECT_DOUBLE_EQ(decoded->amount(), 0.5);
    EXPECT_EQ(decoded->blendMode(), qic::BlendMode::replace);
}

TEST(TwirlFilterArea, RoundnessAndAngleShapeTheWarpedCircle) {
    const auto twirl = qik::TwirlFilter::make();
    twirl->setCenter({500, 300});
    twirl->setRadius(100);
    twirl->setRoundness(0.5);
    // Roundness 0.5, angle 0: the ellipse is 2 × radius wide and radius high.
    const cg::AffineTransform t = twirl->areaTransform();
    const auto warpedDistance = [&](cg::Point p) {
        const cg::Point q = cg::apply(t, p);
        const cg::Point c = cg::apply(t, twirl->center());
        return std::hypot(q.x - c.x, q.y - c.y);
    };
    EXPECT_NEAR(warpedDistance({600, 300}), 100, 1e-9);
    EXPECT_NEAR(warpedDistance({500, 350}), 100, 1e-9);
    // Angle 90: the long axis turns onto y.
    twirl->setAngle(90);
    const cg::AffineTransform turned = twirl->areaTransform();
    const cg::Point c = cg::apply(turned, twirl->center());
    const cg::Point alongY = cg::apply(turned, cg::Point{500, 400});
    const cg::Point acrossX = cg::apply(turned, cg::Point{550, 300});
    EXPECT_NEAR(std::hypot(alongY.x - c.x, alongY.y - c.y), 100, 1e-9);
    EXPECT_NEAR(std::hypot(acrossX.x - c.x, acrossX.y - c.y), 100, 1e-9);
}

TEST(TwirlFilterImage, TurnsByTheAmountLessTowardsTheRimAndTheSignGivesTheDirection) {
    // Centre on a pixel centre; the pixel 50 to its right, half way to the rim of radius 100,
    // turns by amount × 2π × ½: a quarter turn for amount ½, back to what lay 50 below (y − 50),
    // or 50 above for −½.
    const ci::Image input = ramp(200, 200);
    const auto twirl = qik::TwirlFilter::make();
    twirl->setCenter({100.5, 100.5});
    twirl->setRadius(100);
    twirl->setAmount(0.5);
    const ci::Image forward = twirl->filteredImage(input);
    expectPixelNear(pixel(forward, 150, 100), {100.5f / 200, 50.5f / 200, 0, 1}, 1e-4f);
    twirl->setAmount(-0.5);
    const ci::Image backward = twirl->filteredImage(input);
    expectPixelNear(pixel(backward, 150, 100), {100.5f / 200, 150.5f / 200, 0, 1}, 1e-4f);
    // Beyond the radius, nothing moves; the centre stays.
    expectPixelNear(pixel(backward, 100, 100), pixel(input, 100, 100), 1e-5f);
    expectPixelNear(pixel(backward, 5, 5), pixel(input, 5, 5), 1e-6f);
    EXPECT_EQ(backward.extent(), (cg::Rect{0, 0, 201, 201})) << "the input's and the disc's";

    // An ellipse twice as wide as high: the point 50 right of centre lies half way out again,
    // the point 50 above it on the rim (unchanged), the point 40 above well inside (moved).
    twirl->setRoundness(0.5);
    twirl->setAmount(0.5);
    const ci::Image oval = twirl->filteredImage(input);
    EXPECT_GT(std::abs(pixel(oval, 150, 100)[1] - pixel(input, 150, 100)[1]), 0.1f);
    expectPixelNear(pixel(oval, 100, 150), pixel(input, 100, 150), 2e-3f);
    EXPECT_GT(std::abs(pixel(oval, 100, 140)[0] - pixel(input, 100, 140)[0]), 0.01f);
}

// ---- Wraparound

TEST_F(DistortionFilterTest, WraparoundOriginIsWholeUndoableAndPresetsKeepTheSubtype) {
    const auto wrap = qik::WraparoundFilter::make();
    attach(wrap);
    EXPECT_EQ(wrap->type(), qik::WraparoundFilter::Subtype::wraparound);
    wrap->setOrigin({10.4, -3.5});
    EXPECT_EQ(wrap->origin(), (cg::Point{10, -4}));
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"will", "did"}));
    ASSERT_TRUE(undoable());
    undo().removeAllActions();
    observer->calls.clear();
    wrap->setOrigin({9.6, -4.2});
    EXPECT_FALSE(undoable()) << "the same point after rounding";
    EXPECT_TRUE(observer->calls.empty());

    wrap->setType(qik::WraparoundFilter::Subtype::repeatingEdges);
    Dictionary preset;
    preset.set("Origin", std::string("{25, 40}"));
    wrap->setPresetProperties(preset);
    EXPECT_EQ(wrap->origin(), (cg::Point{25, 40}));
    EXPECT_EQ(wrap->type(), qik::WraparoundFilter::Subtype::repeatingEdges);
    EXPECT_EQ(wrap->presetProperties(true).find("Subtype"), nullptr);
    preset.set("Origin", std::string("not a point"));
    wrap->setPresetProperties(preset);
    EXPECT_EQ(wrap->origin(), (cg::Point{0, 0}));

    EXPECT_EQ(qik::WraparoundFilter::subtypeNamed("Wraparound"), qik::WraparoundFilter::Subtype::wraparound);
    EXPECT_EQ(qik::WraparoundFilter::subtypeNamed("Repeating Edges"), qik::WraparoundFilter::Subtype::repeatingEdges);
    EXPECT_EQ(qik::WraparoundFilter::subtypeNamed("wraparound"), std::nullopt);
    EXPECT_EQ(qik::WraparoundFilter::subtypeName(qik::WraparoundFilter::Subtype::repeatingEdges), "Repeating Edges");

    wrap->setOrigin({3, 4});
    const auto copy = std::static_pointer_cast<qik::WraparoundFilter>(wrap->copy());
    EXPECT_EQ(copy->origin(), (cg::Point{3, 4}));
    EXPECT_EQ(copy->type(), qik::WraparoundFilter::Subtype::repeatingEdges);
}

TEST(WraparoundFilterImage, ShiftsWithinThePageAndAlwaysHasItsExtent) {
    constexpr std::int64_t w = 20, h = 10;
    const auto page = settledPage(w, h);
    const ci::Image input = ramp(w, h);
    const auto wrap = qik::WraparoundFilter::make();
    EXPECT_EQ(wrap->filteredImage(input).extent(), input.extent()) << "without a page the input comes back";
    wrap->setPage(page);
    const auto expectShift = [&](const ci::Image& out, int dx, int dy, bool tiles, const std::string& where) {
        EXPECT_EQ(out.extent(), (cg::Rect{0, 0, w, h})) << where;
        for (const auto& [x, y] : {std::pair{0, 0}, {2, 1}, {5, 5}, {19, 9}, {10, 3}}) {
            std::int64_t sx = x - dx, sy = y - dy;
            if (tiles) {
                sx = ((sx % w) + w) % w;
                sy = ((sy % h) + h) % h;
            } else {
                sx = std::clamp<std::int64_t>(sx, 0, w - 1);
                sy = std::clamp<std::int64_t>(sy, 0, h - 1);
            }
            SCOPED_TRACE(where + " at " + std::to_string(x) + ", " + std::to_string(y));
            expectPixelNear(pixel(out, x, y), pixel(input, static_cast<double>(sx), static_cast<double>(sy)), 1e-5f);
        }
    };
    expectShift(wrap->filteredImage(input), 0, 0, true, "origin zero");
    wrap->setOrigin({3, 2});
    expectShift(wrap->filteredImage(input), 3, 2, true, "wrapped");
    wrap->setOrigin({w, 0});
    expectShift(wrap->filteredImage(input), 0, 0, true, "a whole tile");
    wrap->setType(qik::WraparoundFilter::Subtype::repeatingEdges);
    wrap->setOrigin({0, 0});
    expectShift(wrap->filteredImage(input), 0, 0, false, "edges, origin zero");
    wrap->setOrigin({3, -2});
    expectShift(wrap->filteredImage(input), 3, -2, false, "edges");
    // An input beyond the page is cut to it.
    const ci::Image wider = solid({1, 0, 0, 1}, {-5, -5, 40, 30});
    EXPECT_EQ(wrap->filteredImage(wider).extent(), (cg::Rect{0, 0, w, h}));
    wrap->setType(qik::WraparoundFilter::Subtype::wraparound);
    EXPECT_EQ(wrap->filteredImage(wider).extent(), (cg::Rect{0, 0, w, h}));
}

// ---- Polar coordinates

TEST_F(DistortionFilterTest, PolarInvertedTellsOfEveryAssignmentButOnlyAChangeIsAStep) {
    const auto polar = qik::PolarCoordinatesFilter::make();
    EXPECT_FALSE(polar->hasResetButton());
    EXPECT_TRUE(polar->draggablePointKeyPaths().empty());
    attach(polar);
    polar->setInverted(false);
    polar->setInverted(false);
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"will", "will"}));
    EXPECT_FALSE(undoable());
    polar->setSettingValue("inverted", 1);
    EXPECT_TRUE(polar->inverted()) << "the pane's key goes through the setter";
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"will", "will", "will", "did"}));
    ASSERT_TRUE(undoable());
    undo().undo();
    EXPECT_FALSE(polar->inverted());

    Dictionary preset;
    preset.set("Inverted", true);
    polar->setPresetProperties(preset);
    EXPECT_TRUE(polar->inverted());
    EXPECT_TRUE(std::static_pointer_cast<qik::PolarCoordinatesFilter>(polar->copy())->inverted());
    EXPECT_FALSE(throughKeyedForm(*polar)->inverted()) << "the switch travels in presets only";
}

// The polar filter's square: the page's width on each side, y scaled to it and back.
TEST(PolarCoordinatesImage, SquaresThePageAndGivesItsExtentBack) {
    struct Case {
        std::int64_t w, h;
    };
    for (const Case c : {Case{1000, 500}, Case{300, 600}}) {
        const std::string where = std::to_string(c.w) + " x " + std::to_string(c.h);
        const auto page = settledPage(c.w, c.h);
        const auto polar = qik::PolarCoordinatesFilter::make();
        polar->setPage(page);
        const ci::Image out = polar->filteredImage(solid({1, 0, 0, 1}, {0, 0, 40, 40}));
        EXPECT_EQ(out.extent(), (cg::Rect{0, 0, static_cast<double>(c.w), static_cast<double>(c.h)})) << where;
    }
    // Without a page, or with an empty rectangle: the input.
    const ci::Image input = solid({1, 0, 0, 1}, {0, 0, 4, 4});
    EXPECT_EQ(qik::PolarCoordinatesFilter::make()->filteredImage(input).extent(), input.extent());
    auto raw = qik::polarCoordinatesFilter();
    raw->setValue(ci::kInputImageKey, input);
    EXPECT_FALSE(raw->outputImage()) << "no extent";
    raw->setValue(qik::kInputExtentKey, cg::Rect{0, 0, 0, 10});
    EXPECT_FALSE(raw->outputImage());
    raw->setValue(qik::kInputExtentKey, cg::Rect::infinite());
    EXPECT_FALSE(raw->outputImage());
}

TEST(PolarCoordinatesImage, TheCentreShowsTheTopEdgeAndInvertedUndoesForward) {
    // A 64 × 32 page: the square is 64 × 64 about (32, 32), radius 32. The pixel just right of
    // the centre shows the top row; the point on the circle straight left of it (angle π,
    // column 0 … the seam) shows the bottom row's ends, straight right the bottom's middle.
    constexpr std::int64_t w = 64, h = 32;
    const auto page = settledPage(w, h);
    const ci::Image input = ramp(w, h);
    const auto polar = qik::PolarCoordinatesFilter::make();
    polar->setPage(page);
    const ci::Image forward = polar->filteredImage(input);
    // Page row 16 is the square's 32 … 34: the pixel at distance ρ from the centre along +x
    // shows the row 1 − ρ / 32 of the way up, its angle's share of the way along.
    for (const std::int64_t x : {36, 40, 50, 60}) {
        const double rho = std::hypot(static_cast<double>(x) + 0.5 - 32, 1);
        const Px got = pixel(forward, static_cast<double>(x), 16);
        EXPECT_NEAR(got[1], 1 - rho / 32, 0.015) << x;
        const double dx = static_cast<double>(x) + 0.5 - 32;
        EXPECT_NEAR(got[0], (std::atan2(1, dx) + std::numbers::pi) / (2 * std::numbers::pi), 0.01) << x;
    }
    // The square's corners lie beyond the circle: the edge repeats there, opaque.
    EXPECT_FLOAT_EQ(pixel(forward, 0, 0)[3], 1);
    EXPECT_FLOAT_EQ(pixel(forward, 63, 31)[3], 1);

    // Round trip on the rows and columns away from the seam and from the top row that the
    // centre squeezes into a point.
    polar->setInverted(true);
    const ci::Image back = polar->filteredImage(forward);
    float worst = 0;
    for (std::int64_t y = 2; y < h - 8; y += 3) {
        for (std::int64_t x = 8; x < w - 8; x += 5) {
            const Px got = pixel(back, static_cast<double>(x), static_cast<double>(y));
            const Px want = pixel(input, static_cast<double>(x), static_cast<double>(y));
            worst = std::max({worst, std::abs(got[0] - want[0]), std::abs(got[1] - want[1])});
        }
    }
    EXPECT_LT(worst, 0.03f);
}

// Every pixel of either map, over an odd page in small tiles (reads across tile edges and on
// the page's rim), is the bilinear read of its mapped point worked out here in plain double
// arithmetic, to the bit.
TEST(PolarCoordinatesImage, EachPixelIsTheBilinearReadOfItsMappedPoint) {
    constexpr std::int64_t w = 97, h = 61;
    const std::vector<Px> noise = citest::uniformNoise(w, h, 11);
    const auto at = [&](std::int64_t x, std::int64_t y, std::size_t c) {
        return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : noise[static_cast<std::size_t>(y * w + x)][c];
    };
    const ci::Image input = citest::floatImage(w, h, noise);
    const cg::Rect page{0, 0, w, h};
    const double side = w, radius = side / 2, stretch = side / h, pi = std::numbers::pi;
    ci::ContextOptions options;
    options.cacheIntermediates = false;
    options.tileSize = 16;
    const ci::Context context(options);
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "forward");
        auto f = qik::polarCoordinatesFilter();
        f->setValue(ci::kInputImageKey, input);
        f->setValue(std::string(qik::kInputExtentKey), page);
        f->setValue(std::string(qik::kInputInverseKey), inverted);
        const auto got = citest::renderFloat(context, f->outputImage()->cropped(page), page);
        std::int64_t differing = 0;
        for (std::int64_t y = 0; y < h; ++y) {
            for (std::int64_t x = 0; x < w; ++x) {
                const double px = static_cast<double>(x) + 0.5, py = (static_cast<double>(y) + 0.5) * stretch;
                double sx = 0, sy = 0;
                if (!inverted) {
                    const double dx = px - radius, dy = py - radius;
                    sx = (std::atan2(dy, dx) + pi) / (2 * pi) * side;
                    sy = side * (1 - std::sqrt(dx * dx + dy * dy) / radius);
                } else {
                    const double phi = px / side * 2 * pi - pi, rho = (1 - py / side) * radius;
                    sx = radius + rho * std::cos(phi), sy = radius + rho * std::sin(phi);
                }
                const double fx = std::clamp(sx, 0.5, side - 0.5) - 0.5;
                const double fy = std::clamp(sy / stretch, 0.5, side / stretch - 0.5) - 0.5;
                const double x0 = std::floor(fx), y0 = std::floor(fy), ax = fx - x0, ay = fy - y0;
                const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
                const Px pixel = got.at(x, y);
                for (std::size_t c = 0; c < 4; ++c) {
                    const auto want =
                        static_cast<float>((1 - ax) * (1 - ay) * at(ix, iy, c) + ax * (1 - ay) * at(ix + 1, iy, c) +
                                           (1 - ax) * ay * at(ix, iy + 1, c) + ax * ay * at(ix + 1, iy + 1, c));
                    differing += pixel[c] != want;
                }
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// An 8-bit page is read as its levels where they lie, in whichever component order: either
// map gives, to the bit, what it gives over the floats those levels stand for, in tiles of
// any size.
TEST(PolarCoordinatesImage, EightBitPagesGiveTheBitsOfTheirFloats) {
    constexpr std::int64_t w = 301, h = 187;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4)); // rows top-down
    std::uint32_t seed = 3;
    for (std::uint8_t& level : rgba) {
        seed = seed * 1664525u + 1013904223u;
        level = static_cast<std::uint8_t>(seed >> 24);
    }
    std::vector<std::uint8_t> bgra = rgba;
    std::vector<Px> floats(static_cast<std::size_t>(w * h)); // rows bottom-up
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const auto i = static_cast<std::size_t>(((h - 1 - y) * w + x) * 4);
            std::swap(bgra[i], bgra[i + 2]);
            for (std::size_t c = 0; c < 4; ++c) {
                floats[static_cast<std::size_t>(y * w + x)][c] = static_cast<float>(rgba[i + c]) / 255.0f;
            }
        }
    }
    const auto bitmap = [&](const std::vector<std::uint8_t>& levels, ci::Format format) {
        return ci::Image::fromBitmap(std::as_bytes(std::span(levels)), static_cast<std::size_t>(w) * 4, w, h, format);
    };
    const cg::Rect page{0, 0, w, h};
    const auto polar = [&](const ci::Image& input, bool inverted) {
        auto f = qik::polarCoordinatesFilter();
        f->setValue(ci::kInputImageKey, input);
        f->setValue(std::string(qik::kInputExtentKey), page);
        f->setValue(std::string(qik::kInputInverseKey), inverted);
        return f->outputImage()->cropped(page);
    };
    const std::pair<const std::vector<std::uint8_t>*, ci::Format> inputs[] = {{&rgba, ci::Format::RGBA8},
                                                                              {&bgra, ci::Format::BGRA8}};
    for (const bool inverted : {false, true}) {
        ci::ContextOptions whole;
        whole.cacheIntermediates = false;
        whole.tileSize = 4096;
        const auto expected =
            citest::renderFloat(ci::Context(whole), polar(citest::floatImage(w, h, floats), inverted), page).data;
        for (const auto& [levels, format] : inputs) {
            for (const std::int64_t tile : {256, 100, 37}) {
                SCOPED_TRACE(testing::Message()
                             << (inverted ? "inverted" : "forward") << ", "
                             << (format == ci::Format::RGBA8 ? "RGBA" : "BGRA") << ", tile " << tile);
                ci::ContextOptions options;
                options.cacheIntermediates = false;
                options.tileSize = tile;
                EXPECT_EQ(
                    citest::renderFloat(ci::Context(options), polar(bitmap(*levels, format), inverted), page).data,
                    expected);
            }
        }
    }
}

// The forward warp's lanes against its per-pixel reference, bit for bit: floats (NaN and
// infinities among them) and levels in each component order, rows either way up; squares off
// the origin, stretched either way; samplers smaller than the square, so that reads fall past
// their edges; tiles round the centre, reaching past the square, and of widths that leave a
// partial vector and a partial stretch of a row.
TEST(PolarCoordinatesImage, LanesGiveTheReferenceBits) {
    if (ci::lanes::widest() != ci::lanes::Width::eight) {
        GTEST_SKIP() << "no eight lanes on this processor";
    }
    constexpr std::int64_t sw = 83, sh = 57;
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> floats(static_cast<std::size_t>(4 * sw * sh));
    for (float& f : floats) {
        f = unit(random);
    }
    floats[4 * 200 + 1] = std::numeric_limits<float>::quiet_NaN();
    floats[4 * 201 + 3] = std::numeric_limits<float>::infinity();
    floats[4 * 1500] = -std::numeric_limits<float>::infinity();
    std::vector<std::uint8_t> levels(floats.size());
    for (std::uint8_t& level : levels) {
        level = static_cast<std::uint8_t>(random() >> 24);
    }
    struct Geometry {
        double x0, y0, side, stretch;
        std::int64_t samplerX, samplerY; // where the sampler's first pixel lies
    };
    struct Tile {
        std::int64_t x, y, width, height;
    };
    for (const Geometry& g : {Geometry{0, 0, 80, 80.0 / 53, 0, 0}, Geometry{-10.25, 6.5, 97, 0.6, -8, 12},
                              Geometry{3, -40, 150, 2.5, 5, -14}}) {
        const double pageY0 = g.y0 / g.stretch, pageY1 = (g.y0 + g.side) / g.stretch;
        const auto centreX = static_cast<std::int64_t>(g.x0 + g.side / 2);
        const auto centreY = static_cast<std::int64_t>((g.y0 + g.side / 2) / g.stretch);
        const ci::KernelValues values({ci::Vector{g.x0 + g.side / 2, g.y0 + g.side / 2},
                                       ci::Vector{g.x0, g.y0, g.side, g.side}, g.side / 2, g.stretch});
        const auto firstX = static_cast<std::int64_t>(std::floor(g.x0)) - 3;
        const auto firstY = static_cast<std::int64_t>(std::floor(pageY0)) - 2;
        const Tile whole{firstX, firstY, static_cast<std::int64_t>(g.side) + 7,
                         static_cast<std::int64_t>(std::ceil(pageY1)) - firstY + 2};
        for (const Tile& tile : {whole, Tile{centreX - 3, centreY - 2, 7, 5}, Tile{firstX + 1, centreY - 1, 130, 3},
                                 Tile{centreX, firstY, 65, 9}}) {
            for (int form = 0; form < 5; ++form) {
                // Forms 0, 1: floats bottom-up, top-down; 2 … 4: RGBA8 bottom-up, BGRA8 and
                // ARGB8 top-down (the levels then read as those orders have it).
                const bool topDown = form % 2 == 1 || form == 4;
                const std::int64_t rows = topDown ? -1 : 1;
                const ci::Sampler floatSampler{
                    floats, rows * 4 * sw, g.samplerX, g.samplerY, sw, sh, topDown ? 4 * sw * (sh - 1) : 0};
                const ci::Sampler none{{}, 0, g.samplerX, g.samplerY, 0, 0};
                const ci::Format orders[] = {ci::Format::RGBA8, ci::Format::BGRA8, ci::Format::ARGB8};
                const ci::ByteSampler byteSampler{levels.data() + (topDown ? 4 * sw * (sh - 1) : 0),
                                                  rows * 4 * sw,
                                                  g.samplerX,
                                                  g.samplerY,
                                                  sw,
                                                  sh,
                                                  orders[std::max(form - 2, 0)]};
                const bool ofLevels = form >= 2;
                const auto run = [&](ci::lanes::Width width) {
                    const std::int64_t stride = 4 * tile.width + 8;
                    std::vector<float> out(static_cast<std::size_t>(stride * tile.height), -7.0f);
                    qik::polarCoordinatesRows(width, {std::span(ofLevels ? &none : &floatSampler, 1), out.data(),
                                                      stride, tile.x, tile.y, tile.width, tile.height, values,
                                                      ofLevels ? &byteSampler : nullptr});
                    return out;
                };
                const std::vector<float> expected = run(ci::lanes::Width::reference),
                                         got = run(ci::lanes::Width::eight);
                std::int64_t differing = 0;
                for (std::size_t i = 0; i < got.size(); ++i) {
                    differing += std::bit_cast<std::uint32_t>(got[i]) != std::bit_cast<std::uint32_t>(expected[i]);
                }
                EXPECT_EQ(differing, 0) << "square at " << g.x0 << ", " << g.y0 << " side " << g.side << ", tile "
                                        << tile.x << ", " << tile.y << " " << tile.width << " × " << tile.height
                                        << ", form " << form;
            }
        }
    }
}

// ---- Bump and pinch

TEST_F(DistortionFilterTest, BumpCleansItsValuesAndItsPresetsSetOnlyWhatTheyHold) {
    const auto bump = qik::BumpFilter::make();
    const Dictionary defaults = bump->presetProperties(true);
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, fnd::plist::Value>>{{"Subtype", std::string("Round")},
                                                                {"Radius", 100.0},
                                                                {"Roundness", 1.0},
                                                                {"Angle", 0.0},
                                                                {"Amount", 0.5},
                                                                {"Center", std::string("{0, 0}")}}) {
        ASSERT_NE(defaults.find(key), nullptr) << key;
        EXPECT_EQ(*defaults.find(key), value) << key;
    }
    Dictionary preset;
    preset.set("Center", std::string("{7, 9}"));
    preset.set("Subtype", std::string("Oval"));
    preset.set("Radius", std::string("250"));
    bump->setPresetProperties(preset);
    EXPECT_EQ(bump->center(), (cg::Point{7, 9}));
    EXPECT_EQ(bump->type(), qik::BumpFilter::Type::round) << "only the exact texts";
    EXPECT_DOUBLE_EQ(bump->radius(), 100) << "a text radius is ignored";
    attach(bump);
    EXPECT_EQ(bump->center(), (cg::Point{500, 300})) << "attaching re-centres after a preset";

    struct Case {
        std::string_view key;
        double given, stored;
    };
    for (const Case c :
         {Case{"radius", 100.4, 100}, Case{"radius", 100.5, 101}, Case{"radius", 0.3, 1}, Case{"radius", 50000, 32000},
          Case{"angle", 400, 359}, Case{"angle", 10.6, 11}, Case{"roundness", 0.1, 0.25}, Case{"amount", -3, -1}}) {
        const std::string where = std::string(c.key) + " " + std::to_string(c.given);
        bump->setSettingValue(c.key, c.given);
        EXPECT_DOUBLE_EQ(*bump->settingValue(c.key), c.stored) << where;
        undo().removeAllActions();
        observer->calls.clear();
        bump->setSettingValue(c.key, c.stored);
        EXPECT_FALSE(undoable()) << where;
        EXPECT_TRUE(observer->calls.empty()) << where;
    }
    bump->setRadius(60);
    ASSERT_TRUE(undoable());
    undo().undo();
    EXPECT_DOUBLE_EQ(bump->radius(), 32000);
    EXPECT_TRUE(undo().canRedo());

    observer->calls.clear();
    bump->setType(qik::BumpFilter::Type::round);
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"will"})) << "told of every assignment";
    preset = Dictionary{};
    preset.set("Subtype", std::string("Linear"));
    bump->setPresetProperties(preset);
    EXPECT_EQ(bump->type(), qik::BumpFilter::Type::linear);
    const auto copy = std::static_pointer_cast<qik::BumpFilter>(bump->copy());
    EXPECT_EQ(copy->type(), qik::BumpFilter::Type::linear);
    EXPECT_EQ(copy->center(), bump->center());
    EXPECT_DOUBLE_EQ(throughKeyedForm(*bump)->radius(), 100) << "parameters travel in presets only";
}

TEST(BumpFilterOutline, RoundIsTheEllipsesBoxAndLinearReachesFarPastAnyPage) {
    const auto bump = qik::BumpFilter::make();
    bump->setCenter({100, 50});
    bump->setRadius(40);
    bump->setRoundness(0.5);
    const auto box = bump->outlineCorners();
    EXPECT_EQ(box[0], (cg::Point{60, 30}));
    EXPECT_EQ(box[2], (cg::Point{140, 70}));
    bump->setType(qik::BumpFilter::Type::linear);
    const auto band = bump->outlineCorners();
    EXPECT_DOUBLE_EQ(band[1].x - band[0].x, 32767);
    EXPECT_DOUBLE_EQ(band[3].y - band[0].y, 80) << "2 × radius, roundness unused";
    bump->setAngle(90);
    const auto turned = bump->outlineCorners();
    EXPECT_NEAR(std::abs(turned[1].y - turned[0].y), 32767, 1e-6);
    EXPECT_NEAR(std::abs(turned[1].x - turned[0].x), 0, 1e-6);
}

TEST(BumpKernels, DomainsAndRegionsOfInterestHoldTheArea) {
    const cg::Rect e = qik::bumpEffectSquare({100, 100}, 50);
    EXPECT_EQ(e, (cg::Rect{50, 50, 100, 100}));
    EXPECT_EQ(qik::bumpRegionOfInterest(e, 0, {0, 0, 10, 10}), (cg::Rect{0, 0, 10, 10}));
    EXPECT_EQ(qik::bumpRegionOfInterest(e, 0, {60, 60, 10, 10}), e);
    EXPECT_EQ(qik::bumpRegionOfInterest(e, 1, {60, 60, 10, 10}), (cg::Rect{60, 60, 10, 10}));
    const cg::Rect band = qik::linearBumpBand({0, 0, 300, 200}, {100, 40}, 10);
    EXPECT_EQ(band, (cg::Rect{0, 30, 300, 20}));
    EXPECT_EQ(qik::bumpRegionOfInterest(band, 0, {0, 100, 50, 50}), (cg::Rect{0, 100, 50, 50}));
    EXPECT_EQ(qik::bumpRegionOfInterest(band, 0, {0, 35, 50, 10}), band);

    // The output covers the square even for a small input; a missing input gives none.
    auto round = qik::bumpFilter();
    EXPECT_FALSE(round->outputImage());
    round->setValue(ci::kInputImageKey, solid({1, 0, 0, 1}, {0, 0, 10, 10}));
    round->setValue(ci::kInputCenterKey, ci::Vector{100, 100});
    round->setValue(ci::kInputRadiusKey, 50.0);
    round->setValue(qik::kInputRoundnessKey, 1.0);
    EXPECT_FALSE(round->outputImage()) << "no scale";
    round->setValue(qik::kInputScaleKey, 0.75);
    ASSERT_TRUE(round->outputImage());
    EXPECT_EQ(round->outputImage()->extent(), (cg::Rect{0, 0, 150, 150}));
}

TEST(BumpKernels, ABumpMagnifiesThePinchShrinksAndNothingMovesOutsideTheArea) {
    // On the ramp, a point half way out on +x reads nearer the centre for a bump (its red
    // below the ramp's) and farther out for a pinch; its green (y) stays; beyond the radius
    // and at the centre nothing moves. Roundness 1: any angle gives the same output.
    const ci::Image input = ramp(200, 200);
    for (const bool linear : {false, true}) {
        SCOPED_TRACE(linear ? "linear" : "round");
        const auto made = [&](double scale, double angle) {
            auto bump = linear ? qik::linearBumpFilter() : qik::bumpFilter();
            bump->setValue(ci::kInputImageKey, input);
            bump->setValue(ci::kInputCenterKey, ci::Vector{100.5, 100.5});
            bump->setValue(ci::kInputRadiusKey, 60.0);
            bump->setValue(qik::kInputRoundnessKey, 1.0);
            bump->setValue("inputAngle", angle);
            bump->setValue(qik::kInputScaleKey, scale);
            return *bump->outputImage();
        };
        // Linear at angle 90°: the band runs up through the centre, so x is what moves.
        const double across = linear ? std::numbers::pi / 2 : 0;
        const ci::Image bumped = made(1, across), pinched = made(-1, across);
        const float plain = pixel(input, 130, 100)[0];
        // (1 − ⅓ × ¼) of the way out: 30 × 11/12 = 27.5 from the centre.
        EXPECT_NEAR(pixel(bumped, 130, 100)[0], (100.5 + 27.5) / 200, 1e-3);
        EXPECT_GT(pixel(pinched, 130, 100)[0], plain);
        EXPECT_NEAR(pixel(bumped, 130, 100)[1], pixel(input, 130, 100)[1], 1e-3);
        expectPixelNear(pixel(bumped, 170, 100), pixel(input, 170, 100), 1e-5f);
        expectPixelNear(pixel(bumped, 100, 100), pixel(input, 100, 100), 1e-3f);
        if (!linear) {
            expectPixelNear(pixel(made(1, 1.0), 130, 100), pixel(bumped, 130, 100), 1e-5f);
        }
    }
}

// Rendered in 16-pixel tiles each tile reads only what it samples: the pixels equal those of
// one whole tile, and the input is read a few times over at most, not once per tile.
TEST(DistortionKernelReads, TilesReadWhatTheySampleAndNoMore) {
    constexpr std::int64_t w = 160, h = 96;
    std::vector<Px> noise = citest::uniformNoise(w, h, 7);
    for (Px& p : noise) {
        p[3] = 1;
    }
    const ci::Image input = citest::floatImage(w, h, noise);
    const cg::Rect page{0, 0, w, h};
    const auto bump = [&](bool linear, double roundness, double angle, double scale) {
        auto f = linear ? qik::linearBumpFilter() : qik::bumpFilter();
        f->setValue(ci::kInputImageKey, input);
        f->setValue(ci::kInputCenterKey, ci::Vector{70.3, 41.7});
        f->setValue(ci::kInputRadiusKey, 37.0);
        f->setValue(qik::kInputRoundnessKey, roundness);
        f->setValue("inputAngle", angle);
        f->setValue(qik::kInputScaleKey, scale);
        return f->outputImage()->cropped(page);
    };
    const auto polar = [&](bool inverted) {
        auto f = qik::polarCoordinatesFilter();
        f->setValue(ci::kInputImageKey, input);
        f->setValue(std::string(qik::kInputExtentKey), page);
        f->setValue(std::string(qik::kInputInverseKey), inverted);
        return f->outputImage()->cropped(page);
    };
    const struct {
        const char* what;
        ci::Image image;
    } cases[] = {
        {"polar", polar(false)},
        {"polar inverted", polar(true)},
        {"bump", bump(false, 1, 0, 1)},
        {"pinch", bump(false, 1, 0, -1)},
        {"oval bump, turned", bump(false, 0.4, 0.6, 1)},
        {"linear bump", bump(true, 1, 0, 1)},
        {"linear pinch, turned", bump(true, 1, 2.2, -1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t read = citest::tilesAgreeWithOneTile(c.image, page);
        EXPECT_GT(read, 0) << "the input's pixels are counted";
        EXPECT_LT(read, 8 * w * h) << "read " << read << " input pixels for " << w * h;
    }
}

// ---- Perspective

TEST_F(DistortionFilterTest, PerspectiveStartsOnTheVisiblePixelsOfEachNewCanvas) {
    const auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 20, 400, 300});
    auto& canvas = canvasOf(*layer);
    const auto perspective = qik::PerspectiveTransformFilter::make();
    EXPECT_TRUE(perspective->sourceExtent().isNull());
    EXPECT_EQ(perspective->topLeft(), (cg::Point{0, 0}));
    perspective->setPage(page);
    const auto canvasObserver = std::shared_ptr<qik::FilterChangeObserver>(layer, &canvas);
    perspective->setChangeObserver(canvasObserver);
    EXPECT_EQ(perspective->topLeft(), (cg::Point{10, 20}));
    EXPECT_EQ(perspective->topRight(), (cg::Point{410, 20}));
    EXPECT_EQ(perspective->bottomLeft(), (cg::Point{10, 320}));
    EXPECT_EQ(perspective->bottomRight(), (cg::Point{410, 320}));
    EXPECT_EQ(perspective->sourceExtent(), (cg::Rect{10, 20, 400, 300}));
    const ci::Image input = ramp(420, 330);
    for (const auto& [x, y] : {std::pair{10.0, 20.0}, {200.0, 100.0}, {409.0, 319.0}}) {
        expectPixelNear(pixel(perspective->filteredImage(input), x, y), pixel(input, x, y), 1e-4f);
    }

    // A drag of one corner moves that corner only, undoably.
    undo().runLoopCycle();
    undo().removeAllActions();
    perspective->setPointValue("topRight", {460, 20});
    EXPECT_EQ(perspective->topRight(), (cg::Point{460, 20}));
    EXPECT_EQ(perspective->topLeft(), (cg::Point{10, 20}));
    EXPECT_EQ(perspective->sourceExtent(), (cg::Rect{10, 20, 400, 300}));
    ASSERT_TRUE(undoable());
    undo().undo();
    EXPECT_EQ(perspective->topRight(), (cg::Point{410, 20}));
    undo().removeAllActions();
    perspective->setTopLeft({10, 20});
    EXPECT_FALSE(undoable()) << "the same corner again";

    // The same observer again keeps the corners; another canvas, here turned a quarter,
    // takes its own: 300 wide and 400 high.
    perspective->setTopRight({460, 20});
    perspective->setChangeObserver(canvasObserver);
    EXPECT_EQ(perspective->topRight(), (cg::Point{460, 20}));
    const auto turned = pixelLayer(page, {0, 1, 0, 1}, {10, 20, 400, 300});
    auto& turnedCanvas = canvasOf(*turned);
    qik::PixelBufferTransformAffine placement = turnedCanvas.pixelBufferTransform();
    placement.setRotationAngle(90);
    turnedCanvas.setPixelBufferTransform(placement);
    perspective->setChangeObserver(std::shared_ptr<qik::FilterChangeObserver>(turned, &turnedCanvas));
    const cg::Rect extent = perspective->sourceExtent();
    EXPECT_NEAR(extent.width(), 300, 1e-6);
    EXPECT_NEAR(extent.height(), 400, 1e-6);
    EXPECT_NEAR(std::hypot(perspective->topRight().x - perspective->topLeft().x,
                           perspective->topRight().y - perspective->topLeft().y),
                400, 1e-6);
    EXPECT_NEAR(perspective->topRight().x, perspective->topLeft().x, 1e-6) << "the top edge turned upright";
}

TEST_F(DistortionFilterTest, PerspectiveEndingAPreviewKeepsOpacityBlendModeAndCorners) {
    const auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 20, 400, 300});
    auto& canvas = canvasOf(*layer);
    const auto perspective = qik::PerspectiveTransformFilter::make();
    perspective->setPage(page);
    perspective->setChangeObserver(std::shared_ptr<qik::FilterChangeObserver>(layer, &canvas));
    perspective->setOpacity(0.5);
    perspective->setBlendMode(qic::BlendMode::multiply);
    perspective->setBottomLeft({0, 330});
    // The filter tool's apply ends the preview before it applies.
    perspective->setChangeObserver(nullptr);
    EXPECT_DOUBLE_EQ(perspective->opacity(), 0.5);
    EXPECT_EQ(perspective->blendMode(), qic::BlendMode::multiply);
    EXPECT_EQ(perspective->bottomLeft(), (cg::Point{0, 330}));
}

TEST(PerspectiveTransformImage, WithoutAPreviewZeroCornersGiveAnImageAndCornersMapTheExtent) {
    const auto perspective = qik::PerspectiveTransformFilter::make();
    const ci::Image input = ramp(40, 30);
    EXPECT_EQ(perspective->filteredImage(input).extent(), input.extent()) << "no failure, the input";
    EXPECT_DOUBLE_EQ(throughKeyedForm(*perspective)->topLeft().x, 0);

    // The right edge pressed to half its height about the middle row: the top and bottom
    // edges stay straight, so at x the column is squeezed by 1 − x / 80 about y = 15, and the
    // ramp's green there reads back 15 + (y − 15) / (1 − x / 80).
    perspective->setSourceExtent({0, 0, 40, 30});
    perspective->setTopLeft({0, 0});
    perspective->setBottomLeft({0, 30});
    perspective->setTopRight({40, 7.5});
    perspective->setBottomRight({40, 22.5});
    const ci::Image out = perspective->filteredImage(input);
    EXPECT_EQ(out.extent(), (cg::Rect{0, 0, 40, 30}));
    for (const auto& [x, y] : {std::pair{10, 5}, {20, 25}, {39, 8}, {30, 15}}) {
        const double px = x + 0.5, py = y + 0.5;
        EXPECT_NEAR(pixel(out, x, y)[1], (15 + (py - 15) / (1 - px / 80)) / 30, 1e-3) << x << ", " << y;
    }
    EXPECT_FLOAT_EQ(pixel(out, 39, 2)[3], 0) << "outside the quadrilateral";
    const auto copy = std::static_pointer_cast<qik::PerspectiveTransformFilter>(perspective->copy());
    EXPECT_EQ(copy->topRight(), (cg::Point{40, 7.5}));
    EXPECT_EQ(copy->sourceExtent(), (cg::Rect{0, 0, 40, 30}));
}

} // namespace
namespace {

TEST(PseudoEmbossKernel, RefusesWhatItCannotUseReadsWithinTheOffsetAndKeepsTheExtent) {
    EXPECT_EQ(qik::pseudoEmbossRegionOfInterest(ci::Vector{-4, 3}, {0, 0, 10, 10}), (cg::Rect{-4, -3, 18, 16}));
    EXPECT_EQ(qik::pseudoEmbossRegionOfInterest(std::nullopt, {0, 0, 10, 10}), (cg::Rect{0, 0, 10, 10}));
    const ci::Image input = ramp(40, 30);
    auto emboss = qik::pseudoEmbossFilter();
    emboss->setValue(ci::kInputImageKey, input);
    emboss->setValue(qik::kInputOffsetKey, ci::Vector{1, 0, 0});
    emboss->setValue(qik::kInputIntensityKey, 1.0);
    EXPECT_FALSE(emboss->outputImage()) << "three components";
    emboss->setValue(qik::kInputOffsetKey, ci::Vector{2, 0});
    auto noIntensity = qik::pseudoEmbossFilter();
    noIntensity->setValue(ci::kInputImageKey, input);
    noIntensity->setValue(qik::kInputOffsetKey, ci::Vector{2, 0});
    EXPECT_FALSE(noIntensity->outputImage());
    const ci::Image out = *emboss->outputImage();
    EXPECT_EQ(out.extent(), input.extent());
    // On the ramp (red rising by 1/40 a pixel) the relief along x darkens red by 4/40; the
    // edge repeats, so at the left the behind read is the edge pixel itself.
    EXPECT_NEAR(pixel(out, 20, 10)[0], pixel(input, 20, 10)[0] - 4.0 / 40, 1e-4);
    EXPECT_NEAR(pixel(out, 20, 10)[1], pixel(input, 20, 10)[1], 1e-5) << "green does not vary along x";
    EXPECT_FLOAT_EQ(pixel(out, 0, 10)[3], 1);
    EXPECT_NEAR(pixel(out, 0, 10)[0], std::max(0.0, 0.5 / 40 - 2.0 / 40), 1e-4);
}

} // namespace
