// The stylize filters and Minimum/Maximum: their table rows, setters (clamping, rounding,
// notices, undo), presets, keyed form, pages, and their images on small fixtures.
#include "EffectFilterTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/EffectFilters/MinimumMaximumFilter.hpp"
#include "QuorvinImageKit/EffectFilters/StylizeFilters.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/NoiseFilters.hpp"
#include "QuorvinImageKit/ImageOperations/PointillizeFilter.hpp"

#include "Platform/ci/Tests/TestSupport.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageCore/Kernels/RandomNoiseGenerator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// The crystal cells' filter class, declared rather than included: CrystallizeFilter.hpp and
// DistortionKernels.hpp (of the distortion tests) name the same input key and cannot share a
// unity translation unit.
namespace qik {
// No header backs this declaration here, so a change to the function's return type or parameters
// has to be repeated by hand.
[[nodiscard]] std::shared_ptr<ci::Filter> crystallizeFilter();
}

namespace {

using namespace qiktest;
using fnd::plist::Dictionary;

// A 16 × 16 fixture: a diagonal ramp of colours, opaque.
ci::Image stylizeFixture() {
    // Red grows with x, green with y, and blue runs through five levels along the diagonals: at
    // (3, 4), 7 % 5 = 2 gives 0.5. Pixels are added row by row, x fastest, and the index
    // arithmetic of the tests relies on the values at given coordinates.
    std::vector<Px> pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            pixels.push_back(
                {static_cast<float>(x) / 15, static_cast<float>(y) / 15, static_cast<float>((x + y) % 5) / 4, 1});
        }
    }
    return citest::floatImage(16, 16, pixels);
}

citest::Pixels renderAll(const ci::Image& image, const cg::Rect& r) {
    // One context serves all calls, so two images compared with each other go through the same
    // renderer with the same settings. Rendering to floats keeps 8-bit rounding out of the
    // comparisons.
    static ci::Context context;
    return citest::renderFloat(context, image, r);
}

class StylizeFilterTest : public EffectFilterTest {
protected:
    // The odd height gives the page a middle at a half pixel, (500, 250.5), which the halftone
    // origin test expects.
    StylizeFilterTest() : EffectFilterTest(1000, 501) {}
};

// ---- The table

struct StylizeDefaultRow {
    // Switches and choices are held as numbers as well, for example 0 to 1 for monochrome and 0 to
    // 3 for the halftone pattern. The slider bounds are given only where they are narrower than
    // what the setter accepts.
    std::string_view filter;
    std::string_view parameter;
    double initial, minimum, maximum;
    std::optional<double> sliderMinimum, sliderMaximum;
};

// A scale shows both pairs: values from 2 to 10000 are accepted, while the slider covers only 2 to
// 200.
constexpr StylizeDefaultRow kStylizeDefaults[] = {
    {"Pixellate", "scale", 10, 2, 10000, 2, 200},   {"Crystallize", "scale", 10, 2, 10000, 2, 200},
    {"Pointillize", "scale", 10, 2, 10000, 2, 200}, {"Pointillize", "scaleJitter", 0, 0, 1, {}, {}},
    {"Pointillize", "hardness", 1, 0, 1, {}, {}},   {"Pointillize", "scatter", 1, 0, 1, {}, {}},
    {"Pointillize", "density", 1, 1, 10, {}, {}},   {"Pointillize", "colorJitter", 0.2, 0, 1, {}, {}},
    {"Halftone", "pattern", 0, 0, 3, {}, {}},       {"Halftone", "size", 10, 3, 10000, 3, 200},
    {"Halftone", "angle", 0, 0, 359, {}, {}},       {"Emboss", "angle", 135, 0, 360, {}, {}},
    {"Emboss", "height", 6, 1, 100, {}, {}},        {"Emboss", "amount", 2.25, 0.01, 5, {}, {}},
    {"Emboss", "monochrome", 0, 0, 1, {}, {}},      {"Find Edges", "monochrome", 0, 0, 1, {}, {}},
    {"MinimumMaximum", "radius", 3, 0, 100, 0, 25}, {"MinimumMaximum", "type", 0, 0, 1, {}, {}},
    {"MinimumMaximum", "shape", 1, 0, 1, {}, {}},
};

TEST(StylizeFilterDefaults, EachNewFilterHoldsItsInitialValuesAndBoundsInItsGroup) {
    for (const StylizeDefaultRow& row : kStylizeDefaults) {
        const std::string where = std::string(row.filter) + " " + std::string(row.parameter);
        // Looked up by name, so a renamed filter gives null here, and the assertion stops the test
        // before the pointer is used.
        const qik::EffectFilterKind* kind = qik::effectFilterKindNamed(row.filter);
        ASSERT_NE(kind, nullptr) << where;
        EXPECT_EQ(kind->category, row.filter == "MinimumMaximum" ? qik::EffectFilterCategory::other
                                                                 : qik::EffectFilterCategory::stylize)
            << where;
        const auto filter = kind->make();
        EXPECT_EQ(filter->name(), row.filter);
        // Halftone, Emboss and Find Edges start with the normal blend mode, the other filters of
        // the table with replace. A new row falls into the second group unless its name is added
        // here.
        const bool replaces = row.filter != "Halftone" && row.filter != "Emboss" && row.filter != "Find Edges";
        EXPECT_EQ(filter->blendMode(), replaces ? qic::BlendMode::replace : qic::BlendMode::normal) << where;
        EXPECT_EQ(filter->clampsToPage(), row.filter != "Emboss") << where;
        const auto value = filter->settingValue(row.parameter);
        ASSERT_TRUE(value) << where;
        EXPECT_DOUBLE_EQ(*value, row.initial) << where;
        const qik::FilterParameter* declared = filter->parameterNamed(row.parameter);
        ASSERT_NE(declared, nullptr) << where;
        EXPECT_DOUBLE_EQ(declared->minimum, row.minimum) << where;
        EXPECT_DOUBLE_EQ(declared->maximum, row.maximum) << where;
        // Bounds are compared only for settings shown as numbers. Where the row names no slider
        // bounds, the setting has to carry the parameter's own, as Emboss height does with 1 to
        // 100.
        for (const auto& setting : filter->settings()) {
            if (setting.key == row.parameter && setting.kind == qik::FilterSetting::Kind::number) {
                EXPECT_DOUBLE_EQ(setting.minimum, row.sliderMinimum.value_or(row.minimum)) << where;
                EXPECT_DOUBLE_EQ(setting.maximum, row.sliderMaximum.value_or(row.maximum)) << where;
            }
        }
    }
    // The twin of the image graph has no menu row.
    EXPECT_EQ(qik::effectFilterKindForCommand("newMinimumMaximum"), nullptr);
}

// ---- Pixellate and Crystallize

TEST_F(StylizeFilterTest, PixellateAndCrystallizeRoundAndClampTheCellSize) {
    struct Case {
        double set, stored;
    };
    // Halves round up (12.5 to 13) and 12.49 goes down to 12. Zero and negative values end at the
    // lower bound 2.
    constexpr Case cases[] = {{0, 2}, {1, 2}, {-5, 2}, {20000, 10000}, {12.5, 13}, {12.49, 12}};
    // Both filters are held as PixellateFilter pointers, so the same calls are run on the base
    // class and on Crystallize.
    for (const std::shared_ptr<qik::PixellateFilter>& f :
         {qik::PixellateFilter::make(), std::shared_ptr<qik::PixellateFilter>(qik::CrystallizeFilter::make())}) {
        for (const Case& c : cases) {
            f->setScale(c.set);
            EXPECT_DOUBLE_EQ(f->scale(), c.stored) << f->name() << " " << c.set;
        }
    }
}

TEST_F(StylizeFilterTest, PixellateScaleNoticesAndUndo) {
    for (const std::shared_ptr<qik::PixellateFilter>& f :
         {qik::PixellateFilter::make(), std::shared_ptr<qik::PixellateFilter>(qik::CrystallizeFilter::make())}) {
        attach(f);
        // 10.3 rounds to the 10 already stored. The comparison comes after the rounding, so there
        // is neither a notice nor an undo step.
        f->setScale(10.3);
        EXPECT_DOUBLE_EQ(f->scale(), 10);
        EXPECT_TRUE(observer->calls.empty());
        EXPECT_FALSE(undoable());

        // 200.6 rounds to 201, beyond the slider's 200 but within the accepted range. One undo
        // returns to 10 and empties the history, which confirms that the earlier call registered
        // nothing.
        f->setScale(200.6);
        EXPECT_DOUBLE_EQ(f->scale(), 201);
        EXPECT_EQ(observer->calls, (std::vector<std::string>{"will", "did"}));
        ASSERT_TRUE(undoable());
        undo().undo();
        EXPECT_DOUBLE_EQ(f->scale(), 10);
        EXPECT_FALSE(undo().canUndo());

        observer->calls.clear();
        // While previewing, a change still tells the observer but leaves no undo step. The flag is
        // taken back afterwards.
        f->setPreviewing(true);
        f->setScale(50);
        EXPECT_EQ(observer->calls, (std::vector<std::string>{"will", "did"}));
        EXPECT_FALSE(undoable());
        f->setPreviewing(false);
    }
}

TEST_F(StylizeFilterTest, PixellateOriginIsKeptAsGivenAndUndoable) {
    const auto f = qik::PixellateFilter::make();
    attach(f);
    f->setOrigin({0, 0});
    EXPECT_TRUE(observer->calls.empty());
    // Unlike the scale, the origin is neither rounded nor clamped: a fraction and a negative
    // coordinate both stay.
    f->setOrigin({10.5, -3});
    EXPECT_EQ(f->origin(), (cg::Point{10.5, -3}));
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"will", "did"}));
    ASSERT_TRUE(undoable());
    undo().undo();
    EXPECT_EQ(f->origin(), (cg::Point{0, 0}));
    // The canvas handle writes through the same setter.
    f->setPointValue(qik::CellOriginFilter::originKeyPath, {4, 5});
    EXPECT_EQ(f->origin(), (cg::Point{4, 5}));
}

TEST_F(StylizeFilterTest, CellPresetsTakeOnlyEntriesOfTheirTypeAndTheKeyedFormOnlyTheBase) {
    for (const std::shared_ptr<qik::PixellateFilter>& f :
         {qik::PixellateFilter::make(), std::shared_ptr<qik::PixellateFilter>(qik::CrystallizeFilter::make())}) {
        Dictionary preset;
        // The scale is a number given as text, so it is passed over and stays 10. A point is
        // written as text in presets, so the origin is of the right type and is taken.
        preset.set("Scale", std::string("20"));
        preset.set("Origin", std::string("{12, 34}"));
        f->setPresetProperties(preset);
        EXPECT_DOUBLE_EQ(f->scale(), 10);
        EXPECT_EQ(f->origin(), (cg::Point{12, 34}));
        const Dictionary written = f->presetProperties(true);
        ASSERT_NE(written.find("Origin"), nullptr);
        EXPECT_EQ(*written.find("Origin")->getIf<std::string>(), "{12, 34}");

        // A copy carries scale and origin over, while the keyed form brings back the defaults 10
        // and (0, 0), even though the filter now holds 40 and (12, 34).
        f->setScale(40);
        const auto copy = std::static_pointer_cast<qik::PixellateFilter>(f->copy());
        EXPECT_EQ(copy->name(), f->name());
        EXPECT_DOUBLE_EQ(copy->scale(), 40);
        EXPECT_EQ(copy->origin(), (cg::Point{12, 34}));

        const auto decoded = throughKeyedForm(*f);
        EXPECT_DOUBLE_EQ(decoded->scale(), 10);
        EXPECT_EQ(decoded->origin(), (cg::Point{0, 0}));
    }
}

// The cells of a 16 × 16 fixture at side 4: each one the average of its 16 pixels.
TEST(StylizeFilterImages, PixellatePaintsEachCellWithItsAverage) {
    const auto f = qik::PixellateFilter::make();
    // With the origin at its default (0, 0), cells of side 4 begin at multiples of 4 and split the
    // fixture into 16 whole cells, so no cell hangs over the edge.
    f->setScale(4);
    const ci::Image input = stylizeFixture();
    const auto out = renderAll(f->filteredImage(input), {0, 0, 16, 16});
    const auto in = renderAll(input, {0, 0, 16, 16});
    for (int cy = 0; cy < 4; ++cy) {
        for (int cx = 0; cx < 4; ++cx) {
            Px mean{};
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    const Px p = in.at(4 * cx + x, 4 * cy + y);
                    for (int c = 0; c < 4; ++c) {
                        // Adding a sixteenth of each of the 16 pixels makes the sum the mean, with
                        // no division afterwards. Alpha is averaged like the colours.
                        mean[static_cast<std::size_t>(c)] += p[static_cast<std::size_t>(c)] / 16;
                    }
                }
            }
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    expectPixelNear(out.at(4 * cx + x, 4 * cy + y), mean, 1e-5f);
                }
            }
        }
    }
}

TEST(StylizeFilterImages, CrystallizeKeepsItsDefaultScatterAndRepeatsItself) {
    auto crystallize = qik::crystallizeFilter();
    // Scatter is left unset on purpose: the extent checked below holds only if the filter's own
    // default of 1 is in force. The margin of 15 turns the side of 16 into 16 + 30 = 46.
    crystallize->setValue(ci::kInputImageKey, stylizeFixture());
    crystallize->setValue(std::string_view("inputScale"), 10.0);
    crystallize->setValue(ci::kInputCenterKey, ci::Vector{0, 0});
    const auto out = crystallize->outputImage();
    ASSERT_TRUE(out);
    // Margin ⌈0.5·10 + 10·1⌉ = 15 on every side.
    EXPECT_EQ(out->extent(), (cg::Rect{-15, -15, 46, 46}));
    // An empty value takes the default away, and with a required input gone the filter gives no
    // image instead of falling back to some scatter.
    crystallize->setValue(std::string_view("inputScatter"), std::any{});
    EXPECT_FALSE(crystallize->outputImage());
    const auto f = qik::CrystallizeFilter::make();
    f->setScale(4);
    // Filter output is built twice from separate input images and compared bit by bit, so the
    // cells' noise may not depend on the call or on the image object.
    const auto a = renderAll(f->filteredImage(stylizeFixture()), {0, 0, 16, 16});
    const auto b = renderAll(f->filteredImage(stylizeFixture()), {0, 0, 16, 16});
    EXPECT_EQ(a.data, b.data);
}

// A w × h fixture of random opaque colours (the same in every run), so that every seed's colour
// tells which seed a pixel took.
ci::Image randomColourFixture(std::int64_t w, std::int64_t h, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<Px> pixels;
    for (std::int64_t i = 0; i < w * h; ++i) {
        // The elements of a braced list are evaluated from left to right, so the channels draw
        // from the generator in a fixed order and the picture stays the same from run to run.
        pixels.push_back({static_cast<float>(level(random)) / 255, static_cast<float>(level(random)) / 255,
                          static_cast<float>(level(random)) / 255, 1});
    }
    return citest::floatImage(w, h, pixels);
}

// The seeds of the crystal and dot filters' grid, worked out here in double: pitch `scale`
// anchored at `centre`, each seed moved in its cell by `scatter` times the noise at the cell's
// index less ½.
struct CellSeeds {
    ci::Vector centre;
    double scale, scatter;
    std::int64_t reach;
    citest::Pixels noise;

    // The noise at the indices of the cells within `reach` of those of the area's pixel centres.
    CellSeeds(const ci::Image& noiseImage, const cg::Rect& area, const ci::Vector& c, double s, double sc,
              std::int64_t r)
        : centre(c), scale(s), scatter(sc), reach(r) {
        // The range runs from the cell of the first pixel centre to that of the last, widened by
        // the reach. For an area from 0 to 16, scale 3, centre 1 and reach 1, the cells are
        // floor(-0.5 / 3) = -1 and floor(14.5 / 3) = 4, so columns -2 to 5 are read.
        const std::int64_t i0 = cell(area.minX() + 0.5, centre.x()) - reach;
        const std::int64_t j0 = cell(area.minY() + 0.5, centre.y()) - reach;
        const std::int64_t i1 = cell(area.maxX() - 0.5, centre.x()) + reach;
        const std::int64_t j1 = cell(area.maxY() - 0.5, centre.y()) + reach;
        // A cell's index is used directly as a pixel coordinate of the noise image, negative ones
        // included. Both ends belong to the range, hence the + 1 in width and height.
        noise = renderAll(noiseImage, {static_cast<double>(i0), static_cast<double>(j0),
                                       static_cast<double>(i1 - i0 + 1), static_cast<double>(j1 - j0 + 1)});
    }
    // The cell of a pixel centre p along one axis.
    [[nodiscard]] std::int64_t cell(double p, double origin) const {
        // Rounds down and not towards zero: a point just before the origin belongs to cell -1.
        // Truncation would merge the two cells around the origin into cell 0.
        return static_cast<std::int64_t>(std::floor((p - origin) / scale));
    }
    // f(noise, qx, qy) for the seed of each cell within reach of the pixel centre (px, py), rows
    // of cells up, then cells rightwards.
    template <typename F>
    void forEachInReach(double px, double py, F f) const {
        const std::int64_t ci = cell(px, centre.x()), cj = cell(py, centre.y());
        // The order of the visits is part of the contract, because callers keep the first of
        // equally near seeds.
        for (std::int64_t j = cj - reach; j <= cj + reach; ++j) {
            for (std::int64_t i = ci - reach; i <= ci + reach; ++i) {
                const Px n = noise.at(i, j);
                // Noise 0.5 leaves the seed in the middle of its cell. With scale 10, scatter 1,
                // cell 2 and noise 0.8 it lies at 10 * (2.5 + 0.3) = 28 from the centre. A scatter
                // above 1 can push it out of its own cell.
                f(n, centre.x() + scale * (static_cast<double>(i) + 0.5 + scatter * (n[0] - 0.5)),
                  centre.y() + scale * (static_cast<double>(j) + 0.5 + scatter * (n[1] - 0.5)));
            }
        }
    }
};

// f(x, y, px, py) for each pixel of the area and its centre, until f gives false.
template <typename F>
void forEachPixelOf(const cg::Rect& area, F f) {
    // The bounds are cut to integers, so an area is expected to have whole-number edges, as the
    // areas in this file do.
    for (auto y = static_cast<std::int64_t>(area.minY()); y < static_cast<std::int64_t>(area.maxY()); ++y) {
        for (auto x = static_cast<std::int64_t>(area.minX()); x < static_cast<std::int64_t>(area.maxX()); ++x) {
            // Stopping at the first false keeps a failure to one reported pixel instead of one for
            // nearly the whole area.
            if (!f(x, y, static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5)) {
                return;
            }
        }
    }
}

// The page's pixel under a seed or dot centre, clear off the page.
Px pageUnder(const citest::Pixels& page, double qx, double qy) {
    // Rounding down puts a centre at -0.5 into column -1, which is off the page and therefore
    // clear; truncation would have picked column 0.
    const auto ix = static_cast<std::int64_t>(std::floor(qx)), iy = static_cast<std::int64_t>(std::floor(qy));
    return ix < page.x0 || iy < page.y0 || ix >= page.x0 + page.width || iy >= page.y0 + page.height ? Px{0, 0, 0, 0}
                                                                                                     : page.at(ix, iy);
}

// Each pixel takes the colour under the nearest seed of the cells within reach, a seed moved in
// its cell by the noise at the cell's index: against that worked out here in double, pixel by
// pixel, for cells wider than a pixel (whose seeds a tile works out once, the pixels of a cell's
// row together) and narrower (worked out per pixel), on pages of several tiles read beyond
// their edges, where the first of two equally near seeds must win as the one-pixel form has it.
TEST(StylizeFilterImages, CrystallizeTakesTheColourUnderTheNearestSeed) {
    struct Case {
        double scale, scatter;
        ci::Vector centre;
        std::int64_t width, height;
        cg::Rect area;
    };
    // Some areas start at negative coordinates and end beyond the page, so pixels outside it are
    // compared too, and these may take either a page colour or nothing.
    const std::vector<Case> cases{
        {3, 1, {1, 2}, 16, 16, {0, 0, 16, 16}},
        {4.5, 2.5, {1, 2}, 16, 16, {0, 0, 16, 16}},
        {0.4, 1, {1, 2}, 16, 16, {0, 0, 16, 16}},
        {10, 1, {0, 0}, 600, 300, {-15, -13, 630, 326}},
        {7.3, 0.3, {-3.25, 11.5}, 530, 270, {0, 0, 530, 270}},
        {25, 3, {300, 150}, 600, 300, {-40, -40, 680, 380}},
        // Whole-pixel seeds with no scatter: pixels half-way between two lie equally near both.
        {4, 0, {0.5, 0.5}, 300, 260, {0, 0, 300, 260}},
        {2, 1, {0, 0}, 300, 40, {0, 0, 300, 40}},
    };
    for (const Case& c : cases) {
        const ci::Image input = randomColourFixture(c.width, c.height, 31);
        const auto image = renderAll(input, {0, 0, static_cast<double>(c.width), static_cast<double>(c.height)});
        auto crystallize = qik::crystallizeFilter();
        crystallize->setValue(ci::kInputImageKey, input);
        crystallize->setValue(std::string_view("inputScale"), c.scale);
        crystallize->setValue(ci::kInputCenterKey, c.centre);
        crystallize->setValue(std::string_view("inputScatter"), c.scatter);
        const auto out = renderAll(*crystallize->outputImage(), c.area);
        // A seed moves at most half the scatter, in cells, from its cell's middle, so the search
        // must widen with it: scatter 1 needs ceil(1) = 1 cell to each side, scatter 2.5 needs
        // ceil(1.75) = 2.
        const CellSeeds seeds(qic::RandomNoiseGenerator::uniform(), c.area, c.centre, c.scale, c.scatter,
                              static_cast<std::int64_t>(std::ceil(0.5 + 0.5 * c.scatter)));
        forEachPixelOf(c.area, [&](std::int64_t x, std::int64_t y, double px, double py) {
            // Starting at infinity lets the first seed replace the pixel's own position, which
            // serves only as an initial value.
            double best = std::numeric_limits<double>::infinity(), sx = px, sy = py;
            seeds.forEachInReach(px, py, [&](const Px&, double qx, double qy) {
                const double d = (qx - px) * (qx - px) + (qy - py) * (qy - py);
                // Strictly less, so that of two seeds at the same distance the one visited first
                // stays. Less-or-equal would hand the pixel to the last one and fail the case
                // without scatter.
                if (d < best) {
                    best = d, sx = qx, sy = qy;
                }
            });
            const Px expected = pageUnder(image, sx, sy);
            // Compared exactly, since a pixel copies one page colour and blends nothing. With
            // random colours, a difference nearly always means another seed was chosen.
            EXPECT_EQ(out.at(x, y), expected) << "scale " << c.scale << " at " << x << ", " << y;
            return out.at(x, y) == expected;
        });
    }
}

// ---- Pointillize

TEST_F(StylizeFilterTest, PointillizeClampsEachSettingAndNoticesAsItsTableSays) {
    const auto f = qik::PointillizeFilter::make();
    attach(f);
    // The density is clamped at both ends, 0 to 1 and 11 to 10. The scale below is rounded as
    // well, 2.4 to 2, while the jitter keeps its 0.37.
    f->setDensity(0);
    EXPECT_EQ(f->density(), 1);
    f->setDensity(11);
    EXPECT_EQ(f->density(), 10);
    f->setScale(2.4);
    EXPECT_DOUBLE_EQ(f->scale(), 2);
    f->setScale(1e6);
    EXPECT_DOUBLE_EQ(f->scale(), 10000);
    f->setScaleJitter(0.37);
    EXPECT_DOUBLE_EQ(f->scaleJitter(), 0.37);
    f->setColorJitter(-0.1);
    EXPECT_DOUBLE_EQ(f->colorJitter(), 0);
    observer->calls.clear();
    // 1.5 is clamped to 1, the value already held, so nothing is sent. The calls are cleared first
    // because the settings above have sent notices of their own.
    f->setHardness(1.5);
    EXPECT_DOUBLE_EQ(f->hardness(), 1);
    EXPECT_TRUE(observer->calls.empty());
    // A real change of hardness sends only the second notice, whereas scatter below sends both.
    // The pair is not a general rule for this filter's settings.
    f->setHardness(0.5);
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"did"}));
    observer->calls.clear();
    f->setScatter(0.5);
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"will", "did"}));
}

TEST_F(StylizeFilterTest, PointillizePresetsSkipMistypedEntriesAndDecodeToDefaults) {
    const auto f = qik::PointillizeFilter::make();
    Dictionary preset;
    // The density wants an integer entry, so 2.5 is passed over without rounding, as is a number
    // in place of the origin's text. The hardness between them still applies.
    preset.set("Density", 2.5);
    preset.set("Origin", 7.0);
    preset.set("Hardness", 0.25);
    f->setPresetProperties(preset);
    EXPECT_EQ(f->density(), 1);
    EXPECT_EQ(f->origin(), (cg::Point{0, 0}));
    EXPECT_DOUBLE_EQ(f->hardness(), 0.25);
    preset.set("Density", std::int64_t{4});
    f->setPresetProperties(preset);
    EXPECT_EQ(f->density(), 4);
    // The filter holds density 4 and hardness 0.25 by now, yet the decoded one starts from the
    // defaults: these settings travel in presets, not in the keyed form.
    const auto decoded = throughKeyedForm(*f);
    EXPECT_EQ(decoded->density(), 1);
    EXPECT_DOUBLE_EQ(decoded->hardness(), 1);
    EXPECT_DOUBLE_EQ(decoded->colorJitter(), 0.2);
}

// A w × h page of random levels (the same in every run), opaque or of random alpha with the
// colour premultiplied, as floats or as 8-bit levels in the given order.
ci::Image randomLevelsPage(std::int64_t w, std::int64_t h, std::uint32_t seed, bool translucent,
                           std::optional<ci::Format> levels) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<std::uint8_t> rgba;
    for (std::int64_t i = 0; i < w * h; ++i) {
        const int a = translucent ? level(random) : 255;
        for (int c = 0; c < 3; ++c) {
            // Premultiplies in whole levels, rounding down, so a colour never exceeds its alpha:
            // level 200 with alpha 128 gives 25600 / 255 = 100. With alpha 255 the level is
            // unchanged.
            rgba.push_back(static_cast<std::uint8_t>(level(random) * a / 255));
        }
        rgba.push_back(static_cast<std::uint8_t>(a));
    }
    // Without a format the same levels are handed over as floats divided by 255, so float and
    // 8-bit pages can describe the same colours.
    if (!levels) {
        std::vector<Px> pixels;
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            pixels.push_back({static_cast<float>(rgba[i]) / 255.0f, static_cast<float>(rgba[i + 1]) / 255.0f,
                              static_cast<float>(rgba[i + 2]) / 255.0f, static_cast<float>(rgba[i + 3]) / 255.0f});
        }
        return citest::floatImage(w, h, pixels);
    }
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // The four bytes are copied out before they are written back in the new order. Permuting
        // them in place would overwrite channels not yet moved.
        const std::array<std::uint8_t, 4> p{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
        // BGRA8 swaps red and blue, ARGB8 brings alpha to the front, and any other format keeps
        // the red, green, blue, alpha order.
        const std::array<std::uint8_t, 4> ordered = *levels == ci::Format::BGRA8   ? std::array{p[2], p[1], p[0], p[3]}
                                                    : *levels == ci::Format::ARGB8 ? std::array{p[3], p[0], p[1], p[2]}
                                                                                   : p;
        std::copy(ordered.begin(), ordered.end(), rgba.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(rgba)), static_cast<std::size_t>(w) * 4, w, h, *levels);
}

// Each pixel takes the dot covering it most (d² < r², the cover min(1, (r − d) / soft rim)
// where the rim is not 0), then the nearest of those, the first of equals in the order of the
// cells within reach (rows up, then rightwards), its colour the page's under its centre times
// the cover; transparent where no dot covers it. With colour noise the page is the noise
// filter's of the pass's noise; passes go one over the other, the noise moved by (7, 7) a pass.
// Against that worked out here pixel by pixel from the noise image and the noise filter, over
// pages of several tiles, hard and soft, jittered or not, as floats and as 8-bit levels read
// where they lie in each order.
TEST(StylizeFilterImages, PointillizeTakesTheDotCoveringMostThenTheNearest) {
    struct Case {
        double scale, scatter, hardness, jitter;
        ci::Vector centre;
        std::int64_t width, height;
        cg::Rect area;
        double colourNoise = 0;
        int passes = 1;
        std::optional<ci::Format> levels = std::nullopt;
        bool translucent = false;
    };
    const std::vector<Case> cases{
        {10, 1, 1, 0, {0, 0}, 600, 300, {-15, -13, 630, 326}},
        {4, 1, 0.5, 0.5, {0, 0}, 16, 16, {0, 0, 16, 16}},
        {7.3, 0.3, 0, 1, {-3.25, 11.5}, 530, 270, {0, 0, 530, 270}},
        {25, 2.5, 0.8, 0.2, {300, 150}, 600, 300, {-40, -40, 680, 380}},
        // Whole-pixel centres with no scatter: pixels between two dots lie equally near both.
        {5, 0, 1, 0, {0.5, 0.5}, 300, 260, {0, 0, 300, 260}},
        {2, 1, 0.3, 0, {0, 0}, 300, 40, {0, 0, 300, 40}},
        // The menu's defaults on an 8-bit page, and colour noise over translucent pixels, with
        // passes whose noise lies beyond the tile's 512 pixels.
        {10, 1, 1, 0, {0, 0}, 600, 300, {-15, -13, 630, 326}, 0.2, 1, ci::Format::RGBA8},
        {7.3, 0.3, 0.4, 1, {-3.25, 11.5}, 530, 270, {0, 0, 530, 270}, 0.5, 3, ci::Format::BGRA8, true},
        {4, 1, 0.5, 0.5, {-600, 700}, 120, 90, {-6, -6, 132, 102}, 1, 2, ci::Format::ARGB8, true},
        {25, 2.5, 0.8, 0.2, {300, 150}, 600, 300, {-40, -40, 680, 380}, 0.3, 2, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", colour noise " << c.colourNoise << ", " << c.passes
                                        << " passes, " << (c.levels ? "levels" : "floats"));
        const ci::Image input = randomLevelsPage(c.width, c.height, 37, c.translucent, c.levels);
        auto f = qik::pointillizeFilter();
        f->setValue(ci::kInputImageKey, input);
        f->setValue(std::string_view("inputScale"), c.scale);
        f->setValue(qik::kInputSizeJitterKey, c.jitter);
        f->setValue(qik::kInputHardnessKey, c.hardness);
        f->setValue(std::string_view("inputScatter"), c.scatter);
        f->setValue(qik::kInputDensityKey, static_cast<double>(c.passes));
        f->setValue(qik::kInputColorNoiseKey, c.colourNoise);
        f->setValue(ci::kInputCenterKey, c.centre);
        const auto out = renderAll(*f->outputImage(), c.area);
        const auto aw = static_cast<std::int64_t>(c.area.width()), ah = static_cast<std::int64_t>(c.area.height());
        std::optional<ci::Image> expected;
        for (int pass = 0; pass < c.passes; ++pass) {
            // The first pass uses the noise unmoved, the second moved by 7 and the third by 14 in
            // both directions, so each pass gets its own dots from the same noise image.
            const ci::Image noise = qic::RandomNoiseGenerator::uniform().offset(7.0 * pass, 7.0 * pass);
            // Colour noise is added to the whole page before dots pick their colours, so a dot
            // stays of one colour. At 0 the input is used as it is.
            const auto page = renderAll(c.colourNoise > 0 ? qik::addingNoise(input, noise, c.colourNoise) : input,
                                        {0, 0, static_cast<double>(c.width), static_cast<double>(c.height)});
            // A dot reaches up to 0.6 of a cell from its centre, which is added to the seed's own
            // movement: scatter 1 gives ceil(1.6) = 2 cells to each side, where the crystals need
            // only 1.
            const CellSeeds seeds(noise, c.area, c.centre, c.scale, c.scatter,
                                  static_cast<std::int64_t>(std::ceil(0.5 + 0.5 * c.scatter + 0.6)));
            std::vector<Px> dots(static_cast<std::size_t>(aw * ah));
            std::int64_t covered = 0;
            forEachPixelOf(c.area, [&](std::int64_t x, std::int64_t y, double px, double py) {
                double bestCover = 0, bestDistance = std::numeric_limits<double>::infinity();
                std::optional<std::pair<double, double>> best;
                seeds.forEachInReach(px, py, [&](const Px& n, double qx, double qy) {
                    // Jitter can only shrink a dot. At scale 10 without jitter the radius is 6, so
                    // dots are wider than their cells and neighbours may overlap; jitter 1 with
                    // noise 1 shrinks the radius to nothing.
                    const double radius = c.scale * 0.6 * (1 - c.jitter * n[2]);
                    // The rim is the part of the radius over which the cover falls off: radius 6
                    // at hardness 0.5 has a full core of 3 and a rim of 3.
                    const double soft = radius * (1 - c.hardness);
                    const double d2 = (qx - px) * (qx - px) + (qy - py) * (qy - py);
                    // A pixel exactly on the radius is not covered. The test also drops dots of
                    // radius 0, for which no pixel can be inside.
                    if (d2 >= radius * radius) {
                        return;
                    }
                    const double d = std::sqrt(d2);
                    // Radius 6 and rim 3 at distance 4.5 give (6 - 4.5) / 3 = 0.5, and from
                    // distance 3 inwards the cover stays at 1. A hard dot has rim 0 and must skip
                    // the division.
                    const double cover = soft > 0 ? std::min(1.0, (radius - d) / soft) : 1.0;
                    // For hard dots the cover is 1 throughout, so the rule comes down to the
                    // nearest centre. Both comparisons are strict, which keeps the dot visited
                    // first when cover and distance are equal.
                    if (cover > bestCover || (cover == bestCover && d < bestDistance)) {
                        bestCover = cover, bestDistance = d, best = {qx, qy};
                    }
                });
                // The area may start below zero, so its lower corner is subtracted before the
                // pixel's place in the row-by-row list is worked out.
                const auto at = (y - static_cast<std::int64_t>(c.area.minY())) * aw +
                                (x - static_cast<std::int64_t>(c.area.minX()));
                Px& dot = dots[static_cast<std::size_t>(at)];
                if (best) {
                    const Px colour = pageUnder(page, best->first, best->second);
                    // Page colours are premultiplied, so scaling all four channels by the cover
                    // fades the dot without changing its hue.
                    for (std::size_t k = 0; k < 4; ++k) {
                        dot[k] = static_cast<float>(colour[k] * bestCover);
                    }
                    ++covered;
                }
                // This walk fills the expected picture and must visit the whole area, so it never
                // stops early, unlike the comparison further down.
                return true;
            });
            // The dots cover much of the page, not none of it.
            EXPECT_GT(covered, aw * ah / 4);
            // The image made from the list starts at (0, 0) and is moved to where the area lies,
            // or the comparison would be shifted by the area's corner.
            const ci::Image laid = citest::floatImage(aw, ah, dots).offset(c.area.minX(), c.area.minY());
            // The newer pass goes on top of what the earlier ones have left. Reversing the order
            // would change the colours wherever dots of two passes meet.
            expected = expected ? laid.compositedOver(*expected) : laid;
        }
        const auto want = renderAll(*expected, c.area);
        forEachPixelOf(c.area, [&](std::int64_t x, std::int64_t y, double, double) {
            EXPECT_EQ(out.at(x, y), want.at(x, y)) << "at " << x << ", " << y;
            return out.at(x, y) == want.at(x, y);
        });
    }
}

TEST(StylizeFilterImages, PointillizePassesAreLaidOverEachOtherAndRepeatThemselves) {
    auto dots = [](double density, double colourNoise) {
        auto f = qik::pointillizeFilter();
        f->setValue(ci::kInputImageKey, stylizeFixture());
        f->setValue(std::string_view("inputScale"), 4.0);
        f->setValue(qik::kInputSizeJitterKey, 0.5);
        f->setValue(qik::kInputHardnessKey, 0.5);
        f->setValue(std::string_view("inputScatter"), 1.0);
        f->setValue(qik::kInputDensityKey, density);
        f->setValue(qik::kInputColorNoiseKey, colourNoise);
        f->setValue(ci::kInputCenterKey, ci::Vector{0, 0});
        return f->outputImage();
    };
    // With no pass there is nothing to lay down, and the filter gives no image at all instead of a
    // clear one.
    EXPECT_FALSE(dots(0, 0));
    const auto one = dots(1, 0);
    const auto three = dots(3, 0);
    // Both are dereferenced below, so a missing image has to end the test here.
    ASSERT_TRUE(one && three);
    const auto a = renderAll(*one, {0, 0, 16, 16});
    // The second image comes from a newly made filter with the same inputs, so equality to the bit
    // rules out any state or randomness of its own.
    EXPECT_EQ(a.data, renderAll(*dots(1, 0), {0, 0, 16, 16}).data);
    // Negative colour noise adds none.
    EXPECT_EQ(a.data, renderAll(*dots(1, -0.5), {0, 0, 16, 16}).data);
    EXPECT_NE(a.data, renderAll(*dots(1, 0.5), {0, 0, 16, 16}).data);
    // More passes cover more: no pixel loses coverage.
    const auto b = renderAll(*three, {0, 0, 16, 16});
    EXPECT_NE(a.data, b.data);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The first pass lies at the bottom, and laying more over it gives an alpha of top +
            // bottom * (1 - top), which is never below bottom. The small allowance is for float
            // rounding.
            EXPECT_GE(b.at(x, y)[3] + 1e-5f, a.at(x, y)[3]) << x << " " << y;
        }
    }
}

// ---- Halftone

TEST_F(StylizeFilterTest, HalftoneAngleAndSizeAsTheirRulesSay) {
    const auto f = qik::HalftoneFilter::make();
    EXPECT_EQ(f->pattern(), qik::HalftoneFilter::Pattern::cmyk);
    EXPECT_EQ(f->origin(), (cg::Point{0, 0}));
    struct Case {
        double set, stored;
    };
    // The upper bound is 359 and a full turn is clamped to it, not wrapped to 0. Negative angles
    // end at 0.
    constexpr Case angles[] = {{360, 359}, {400, 359}, {-10, 0}};
    for (const Case& c : angles) {
        f->setAngle(c.set);
        EXPECT_DOUBLE_EQ(f->angle(), c.stored) << c.set;
    }
    f->setAngle(45.5);
    EXPECT_DOUBLE_EQ(f->angle(), 46);
    constexpr Case sizes[] = {{2, 3}, {12.5, 13}};
    for (const Case& c : sizes) {
        f->setSize(c.set);
        EXPECT_DOUBLE_EQ(f->size(), c.stored) << c.set;
    }

    attach(f);
    f->setSize(10);
    f->setAngle(10);
    // Size and angle were set with the observer attached, so their undo steps and notices are
    // dropped before the next part starts from 10 and 10.
    undo().runLoopCycle();
    undo().removeAllActions();
    observer->calls.clear();
    // The size is compared after rounding, and 10.3 counts as the 10 already held. The angle below
    // is compared before rounding, which is why its 10.4 does leave an undo step.
    f->setSize(10.3);
    EXPECT_TRUE(observer->calls.empty());
    EXPECT_FALSE(undoable());
    // 10.4 differs from 10 before rounding: a step that keeps 10.
    f->setAngle(10.4);
    EXPECT_DOUBLE_EQ(f->angle(), 10);
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"did"}));
    ASSERT_TRUE(undoable());
    undo().undo();
    EXPECT_DOUBLE_EQ(f->angle(), 10);
}

TEST_F(StylizeFilterTest, HalftoneMovesItsOriginToTheMiddleOfANewPageOnly) {
    const auto f = qik::HalftoneFilter::make();
    // The middle of a 1000 by 501 page is (500, 250.5). The move belongs to the change of page and
    // can't be undone on its own.
    f->setPage(page);
    EXPECT_EQ(f->origin(), (cg::Point{500, 250.5}));
    EXPECT_FALSE(undoable());
    f->setOrigin({3, 4});
    // Giving the same page again, or none, must keep the origin the user has moved. Recentring
    // each time would throw (3, 4) away.
    f->setPage(page);
    EXPECT_EQ(f->origin(), (cg::Point{3, 4}));
    f->setPage(nullptr);
    EXPECT_EQ(f->origin(), (cg::Point{3, 4}));
    const auto decoded = throughKeyedForm(*f);
    EXPECT_EQ(decoded->origin(), (cg::Point{0, 0}));
    EXPECT_DOUBLE_EQ(decoded->size(), 10);
}

TEST_F(StylizeFilterTest, HalftonePresetsNameOneOfTheFourPatterns) {
    const auto f = qik::HalftoneFilter::make();
    Dictionary preset;
    // Pattern names are matched with their capital: "lines" is unknown and leaves the default in
    // place, and "Lines" below is taken.
    preset.set("Pattern", std::string("lines"));
    f->setPresetProperties(preset);
    EXPECT_EQ(f->pattern(), qik::HalftoneFilter::Pattern::cmyk);
    preset.set("Pattern", std::string("Lines"));
    f->setPresetProperties(preset);
    EXPECT_EQ(f->pattern(), qik::HalftoneFilter::Pattern::lines);
    EXPECT_EQ(qik::HalftoneFilter::screenFilterName(f->pattern()), "CILineScreen");
    EXPECT_EQ(*f->presetProperties(true).find("Pattern")->getIf<std::string>(), "Lines");
}

TEST(StylizeFilterImages, HalftoneCirclesIgnoreTheAngleTheOthersTurn) {
    const ci::Image input = stylizeFixture();
    for (const auto pattern : {qik::HalftoneFilter::Pattern::cmyk, qik::HalftoneFilter::Pattern::dots,
                               qik::HalftoneFilter::Pattern::lines, qik::HalftoneFilter::Pattern::circles}) {
        const auto f = qik::HalftoneFilter::make();
        f->setPattern(pattern);
        f->setSize(5);
        // The origin lies in the middle of the fixture. Rings around it look the same after a
        // turn, so circles must match to the bit, while the other three patterns must differ
        // somewhere.
        f->setOrigin({8, 8});
        const auto straight = renderAll(f->filteredImage(input), {0, 0, 16, 16});
        f->setAngle(30);
        const auto turned = renderAll(f->filteredImage(input), {0, 0, 16, 16});
        const bool same = straight.data == turned.data;
        EXPECT_EQ(same, pattern == qik::HalftoneFilter::Pattern::circles) << qik::HalftoneFilter::patternName(pattern);
    }
    // A white page gets no ink on any screen.
    const ci::Image white = solid(ci::Color::white(), {0, 0, 8, 8});
    for (const auto pattern : {qik::HalftoneFilter::Pattern::cmyk, qik::HalftoneFilter::Pattern::dots}) {
        const auto f = qik::HalftoneFilter::make();
        f->setPattern(pattern);
        // The filter is left at its default size and angle here, and the white has to come through
        // the screen unchanged, apart from the helper's tolerance.
        expectPixelNear(pixel(f->filteredImage(white), 3, 3), {1, 1, 1, 1});
    }
}

// A row rendered whole gives each pixel what it gives rendered alone, however far along it.
TEST(StylizeFilterImages, HalftoneScreensAreTheSameAlongARowAsAtEachPixel) {
    // The colour is flat, so differences along the row can come only from the screen. A turned
    // angle, a fractional origin and an odd size keep the pattern from lining up with the pixels.
    const ci::Image grey = solid(ci::Color{0.4, 0.5, 0.6, 1}, {0, 0, 600, 2});
    for (const auto pattern : {qik::HalftoneFilter::Pattern::cmyk, qik::HalftoneFilter::Pattern::dots,
                               qik::HalftoneFilter::Pattern::lines}) {
        const auto f = qik::HalftoneFilter::make();
        f->setPattern(pattern);
        f->setAngle(37);
        f->setSize(7);
        f->setOrigin({11.5, -3});
        const ci::Image screened = f->filteredImage(grey);
        const auto row = renderAll(screened, {0, 0, 600, 1});
        // Takes pixels near both ends, on either side of 128 and in the middle, so an error that
        // builds up along the row would show at the far ones.
        for (const int x : {1, 127, 128, 300, 599}) {
            expectPixelNear(row.at(x, 0), pixel(screened, x, 0), 1e-5f);
        }
    }
}

// ---- Emboss and Find Edges

TEST_F(StylizeFilterTest, EmbossClampsAndPresetsKeepWhatIsMissingOrMistyped) {
    const auto f = qik::EmbossFilter::make();
    f->setHeight(0);
    EXPECT_DOUBLE_EQ(f->height(), 1);
    f->setAmount(10);
    EXPECT_DOUBLE_EQ(f->amount(), 5);
    f->setAngle(-10);
    EXPECT_DOUBLE_EQ(f->angle(), 0);
    // For Emboss a full turn is a valid value and stays 360, whereas the halftone angle ends at
    // 359.
    f->setAngle(400);
    EXPECT_DOUBLE_EQ(f->angle(), 360);
    // The preset has no amount, so the 5 set above stays. Monochrome is given as an integer
    // instead of a truth value and is passed over; only the height applies.
    Dictionary preset;
    preset.set("Monochrome", std::int64_t{1});
    preset.set("Height", 9.0);
    f->setPresetProperties(preset);
    EXPECT_DOUBLE_EQ(f->amount(), 5);
    EXPECT_FALSE(f->isMonochrome());
    EXPECT_DOUBLE_EQ(f->height(), 9);
    attach(f);
    f->setHeight(9);
    EXPECT_TRUE(observer->calls.empty());
    EXPECT_FALSE(undoable());
}

TEST(StylizeFilterImages, EmbossAtZeroAndAFullTurnAlikeAndGreyWhenMonochrome) {
    const ci::Image input = stylizeFixture();
    const auto f = qik::EmbossFilter::make();
    f->setAngle(0);
    const auto zero = renderAll(f->filteredImage(input), {0, 0, 16, 16});
    // 360 is stored as such and not reduced to 0, so the two directions go through different sines
    // and cosines and agree only to within rounding.
    f->setAngle(360);
    const auto full = renderAll(f->filteredImage(input), {0, 0, 16, 16});
    for (std::size_t i = 0; i < zero.data.size(); ++i) {
        EXPECT_NEAR(zero.data[i], full.data[i], 1e-5f);
    }
    // A relief, not the input: the ramp's pixels change.
    EXPECT_NE(zero.data, renderAll(input, {0, 0, 16, 16}).data);
    f->setMonochrome(true);
    const auto grey = renderAll(f->filteredImage(input), {0, 0, 16, 16});
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const Px p = grey.at(x, y);
            EXPECT_NEAR(p[0], p[1], 1e-5f);
            EXPECT_NEAR(p[1], p[2], 1e-5f);
        }
    }
}

// Lit from 0°: the offset is (height / 2, 0), so on the fixture's red ramp (x / 15) each pixel
// gains amount × (red 3 pixels left − red 3 pixels right) = −amount × 6 / 15; green, constant
// along x, stays.
TEST(StylizeFilterImages, EmbossOfTheRampMatchesItsReliefWithinATolerance) {
    const auto f = qik::EmbossFilter::make();
    f->setAngle(0);
    f->setHeight(6);
    f->setAmount(0.5);
    const auto out = renderAll(f->filteredImage(stylizeFixture()), {0, 0, 16, 16});
    for (int y = 0; y < 16; ++y) {
        // Stops 3 pixels short of both sides, so that x - 3 and x + 3 stay on the page and the
        // repeated edge plays no part. At x = 3 the expected red is 0.2 - 0.2 = 0, so no result in
        // this range falls below zero.
        for (int x = 3; x < 13; ++x) {
            const Px p = out.at(x, y);
            EXPECT_NEAR(p[0], static_cast<float>(x) / 15 - 0.5f * 6 / 15, 1e-4f) << x << " " << y;
            EXPECT_NEAR(p[1], static_cast<float>(y) / 15, 1e-4f) << x << " " << y;
            EXPECT_NEAR(p[3], 1, 1e-6f);
        }
    }
}

// Against the relief worked out here, per pixel in doubles, on premultiplied noise with clear
// pixels, wider than a render tile, at whole and fractional offsets: every pixel, the page's
// edges (which repeat) included.
TEST(StylizeFilterImages, EmbossMatchesItsReliefWorkedOutPixelByPixel) {
    constexpr std::int64_t w = 600, h = 90;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> level(0, 1);
    std::vector<Px> pixels;
    for (std::int64_t i = 0; i < w * h; ++i) {
        // About a fifth of the pixels become fully clear. Colours are multiplied by the alpha
        // below, so clear pixels have no colour either, and the clamp to alpha has real cases to
        // work on.
        const float a = level(random) < 0.2f ? 0 : level(random);
        pixels.push_back({level(random) * a, level(random) * a, level(random) * a, a});
    }
    const ci::Image input = citest::floatImage(w, h, pixels);
    const auto at = [&](std::int64_t x, std::int64_t y) {
        // Coordinates beyond the page are pulled back to its nearest pixel: (-3, 5) reads (0, 5).
        // This is how the edges repeat.
        return pixels[static_cast<std::size_t>(std::clamp<std::int64_t>(y, 0, h - 1) * w +
                                               std::clamp<std::int64_t>(x, 0, w - 1))];
    };
    const auto read = [&](double fx, double fy, std::size_t c) {
        // Bilinear reading: the fractions are the weights of the next column and row, so x = 2.25
        // takes three quarters of column 2 and one quarter of column 3. Rounding down keeps the
        // fractions positive left of the page too.
        const double x0 = std::floor(fx), y0 = std::floor(fy), ax = fx - x0, ay = fy - y0;
        const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
        return (1 - ax) * (1 - ay) * at(ix, iy)[c] + ax * (1 - ay) * at(ix + 1, iy)[c] +
               (1 - ax) * ay * at(ix, iy + 1)[c] + ax * ay * at(ix + 1, iy + 1)[c];
    };
    const auto f = qik::EmbossFilter::make();
    // Height 4 at angle 0 gives a whole offset of 2 pixels; the other two settings give fractional
    // offsets in both directions.
    for (const auto& [angle, height, amount] :
         {std::tuple{135.0, 6.0, 2.25}, std::tuple{0.0, 4.0, 1.0}, std::tuple{30.0, 5.0, 0.7}}) {
        f->setAngle(angle);
        f->setHeight(height);
        f->setAmount(amount);
        const auto out = renderAll(f->filteredImage(input), {0, 0, static_cast<double>(w), static_cast<double>(h)});
        // The angle is turned the other way round, to 360 degrees less the setting. For 135 and
        // height 6 that is 225 degrees, and the offset is 3 * cos and 3 * sin of it, about (-2.12,
        // -2.12).
        const double theta = 2 * std::numbers::pi - angle * std::numbers::pi / 180;
        const double ox = height / 2 * std::cos(theta), oy = height / 2 * std::sin(theta);
        double worst = 0;
        std::int64_t alphaChanged = 0;
        for (std::int64_t y = 0; y < h; ++y) {
            for (std::int64_t x = 0; x < w; ++x) {
                const Px here = at(x, y), got = out.at(x, y);
                for (std::size_t c = 0; c < 3; ++c) {
                    // The relief is the pixel plus the amount times the difference between the
                    // readings at minus and plus the offset, so flat regions cancel out and stay
                    // as they are.
                    const double v =
                        here[c] + amount * (read(static_cast<double>(x) - ox, static_cast<double>(y) - oy, c) -
                                            read(static_cast<double>(x) + ox, static_cast<double>(y) + oy, c));
                    // A result is held between 0 and the pixel's own alpha, which keeps it a valid
                    // premultiplied colour; a clear pixel therefore stays black. Only the largest
                    // deviation is kept, giving one check instead of 162,000.
                    worst = std::max(worst, std::abs(got[c] - std::clamp(v, 0.0, std::max(0.0, double(here[3])))));
                }
                // Alpha is compared exactly, as the relief must leave it untouched. The
                // comparison's result counts as 0 or 1.
                alphaChanged += got[3] != here[3];
            }
        }
        EXPECT_LT(worst, 2e-6) << angle;
        EXPECT_EQ(alphaChanged, 0) << angle;
    }
}

TEST(StylizeFilterImages, FindEdgesWhiteOnFlatInputHueOnColourEdgesGreyWhenMonochrome) {
    const auto f = qik::FindEdgesFilter::make();
    const cg::Rect page{0, 0, 8, 8};
    const ci::Image flat = qik::qik_conditionallyClamped(solid(ci::Color{0.2, 0.6, 0.3, 1}, page), page);
    const auto white = renderAll(f->filteredImage(flat), page);
    // All 64 pixels are checked, the border included, so the outline of the page must not itself
    // appear as an edge.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            expectPixelNear(white.at(x, y), {1, 1, 1, 1});
        }
    }
    // A red step: the edge takes the inverse of red only.
    const ci::Image step = qik::qik_conditionallyClamped(
        solid(ci::Color{1, 0, 0, 1}, {4, 0, 4, 8}).compositedOver(solid(ci::Color{0, 0, 0, 1}, page)), page);
    // Column 4 is the first red one beside the black half. Only red changes there, so only red
    // drops from white, which leaves green and blue at 1.
    const Px edge = renderAll(f->filteredImage(step), page).at(4, 4);
    EXPECT_LT(edge[0], 0.5f);
    EXPECT_NEAR(edge[1], 1, 1e-5f);
    EXPECT_NEAR(edge[2], 1, 1e-5f);
    f->setMonochrome(true);
    const Px grey = renderAll(f->filteredImage(step), page).at(4, 4);
    EXPECT_NEAR(grey[0], grey[1], 1e-5f);
    EXPECT_NEAR(grey[1], grey[2], 1e-5f);
}

TEST_F(StylizeFilterTest, FindEdgesTwoTogglesTwoUndos) {
    const auto f = qik::FindEdgesFilter::make();
    attach(f);
    f->setMonochrome(true);
    // Ending the cycle between the two changes puts them into separate undo groups. Without it
    // both toggles could fall into one group and a single undo would take back both.
    undo().runLoopCycle();
    f->setMonochrome(false);
    undo().runLoopCycle();
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"did", "did"}));
    // Undo runs backwards: the first brings back the switched-on state, the second the original
    // off, after which nothing is left.
    undo().undo();
    EXPECT_TRUE(f->isMonochrome());
    undo().undo();
    EXPECT_FALSE(f->isMonochrome());
    EXPECT_FALSE(undo().canUndo());
}

// ---- Minimum/Maximum

TEST_F(StylizeFilterTest, MinimumMaximumSettersPresetsAndKeyedForm) {
    const auto f = qik::MinimumMaximumFilter::make();
    EXPECT_EQ(f->type(), qik::MinimumMaximumFilter::Subtype::minimum);
    EXPECT_EQ(f->shape(), qik::MinimumMaximumFilter::Shape::box);
    EXPECT_DOUBLE_EQ(f->radius(), 3);
    EXPECT_EQ(f->blendMode(), qic::BlendMode::replace);
    // Done before the filter is attached, so clamping 250 to 100 sends nothing to the observer.
    // Setting 100 again afterwards is then a plain repeat.
    f->setRadius(250);
    EXPECT_DOUBLE_EQ(f->radius(), 100);
    attach(f);
    f->setRadius(100);
    EXPECT_TRUE(observer->calls.empty());
    EXPECT_FALSE(undoable());
    f->setPreviewing(true);
    f->setRadius(50);
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"will", "did"}));
    EXPECT_FALSE(undoable());
    f->setPreviewing(false);

    Dictionary preset;
    // The radius is not rounded, so 0.5 stays. "maximum" lacks its capital and "Circle" is not one
    // of the shapes, so both choices remain at their defaults while the radius beside them
    // applies.
    preset.set("Radius", 0.5);
    preset.set("Type", std::string("maximum"));
    preset.set("Shape", std::string("Circle"));
    f->setPresetProperties(preset);
    EXPECT_DOUBLE_EQ(f->radius(), 0.5);
    EXPECT_EQ(f->type(), qik::MinimumMaximumFilter::Subtype::minimum);
    EXPECT_EQ(f->shape(), qik::MinimumMaximumFilter::Shape::box);
    EXPECT_EQ(*f->presetProperties(true).find("Type")->getIf<std::string>(), "Minimum");
    preset.set("Type", std::string("Maximum"));
    preset.set("Shape", std::string("Disc"));
    f->setPresetProperties(preset);
    EXPECT_EQ(*f->presetProperties(true).find("Type")->getIf<std::string>(), "Maximum");
    EXPECT_EQ(*f->presetProperties(true).find("Shape")->getIf<std::string>(), "Disc");

    // The filter now holds 0.5, maximum and disc, but the decoded one has the defaults again, as
    // with the other filters of this file.
    const auto decoded = throughKeyedForm(*f);
    EXPECT_DOUBLE_EQ(decoded->radius(), 3);
    EXPECT_EQ(decoded->type(), qik::MinimumMaximumFilter::Subtype::minimum);
    EXPECT_EQ(decoded->shape(), qik::MinimumMaximumFilter::Shape::box);
}

TEST(StylizeFilterImages, MinimumMaximumSpreadsDarkOrLightByBoxOrDisc) {
    // One black pixel at (8, 8) on white.
    const cg::Rect r{0, 0, 17, 17};
    const ci::Image dot = solid(ci::Color::black(), {8, 8, 1, 1}).compositedOver(solid(ci::Color::white(), r));
    const auto f = qik::MinimumMaximumFilter::make();
    f->setRadius(2);
    // With radius 2 the square window carries the dark pixel to columns and rows 6 to 10. So (10,
    // 10) turns black and (11, 8), three away, stays white.
    const auto box = renderAll(f->filteredImage(dot), r);
    EXPECT_NEAR(box.at(10, 10)[0], 0, 1e-5f);
    EXPECT_NEAR(box.at(11, 8)[0], 1, 1e-5f);
    f->setShape(qik::MinimumMaximumFilter::Shape::disc);
    // The corner (10, 10) is about 2.83 from the dot, outside a disc of radius 2, and stays white.
    // (10, 8) lies exactly at distance 2 and still counts as inside.
    const auto disc = renderAll(f->filteredImage(dot), r);
    EXPECT_NEAR(disc.at(10, 10)[0], 1, 1e-5f);
    EXPECT_NEAR(disc.at(10, 8)[0], 0, 1e-5f);
    // Maximum takes the lightest pixel in reach, so the white around it swallows the single dark
    // one.
    f->setType(qik::MinimumMaximumFilter::Subtype::maximum);
    EXPECT_NEAR(renderAll(f->filteredImage(dot), r).at(8, 8)[0], 1, 1e-5f);
}

// ---- The image graph's twin

struct StylizeConsumer final : qic::ImageConsumer {
    // Keeps the rectangle of each call, so a test can check both how often the filter broadcast
    // and what area it named.
    void invalidateInputImage(qic::ImageProvider&, const cg::Rect& rect) override { rects.push_back(rect); }
    std::vector<cg::Rect> rects;
};

TEST(NewMinimumMaximumFilter, BroadcastsAsAskedAndPostsOnlyOnAChange) {
    const auto f = qik::NewMinimumMaximumFilter::make();
    const auto consumer = std::make_shared<StylizeConsumer>();
    f->addImageConsumer(consumer);
    fnd::UndoManager undo;
    f->setUndoManager(&undo);
    int posted = 0;
    // Listens for this filter alone. The handler refers to the local counter and sits in a shared
    // centre, so it must be removed before the test returns.
    const auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        qik::Filter::settingsDidChangeNotification, f.get(), [&](const fnd::Notification&) { ++posted; });
    // Puts the radius at its upper bound first, then drops what that recorded, so the next call
    // can only repeat the stored value.
    f->setRadius(100);
    consumer->rects.clear();
    posted = 0;
    // 120 is clamped to the 100 already held. The radius still broadcasts once, but no
    // notification is posted, since nothing changed.
    f->setRadius(120);
    EXPECT_DOUBLE_EQ(f->radius(), 100);
    ASSERT_EQ(consumer->rects.size(), 1U);
    // No input: the null rectangle.
    EXPECT_TRUE(consumer->rects[0].isNull());
    EXPECT_EQ(posted, 0);
    consumer->rects.clear();
    // Setting the type it already has stays silent even towards consumers, unlike the repeated
    // radius above. A real change broadcasts twice and posts once.
    f->setType(qik::NewMinimumMaximumFilter::Subtype::minimum);
    EXPECT_TRUE(consumer->rects.empty());
    f->setType(qik::NewMinimumMaximumFilter::Subtype::maximum);
    EXPECT_EQ(consumer->rects.size(), 2U);
    EXPECT_EQ(posted, 1);
    // The cycle closes the undo group, so the type change can be undone as one step.
    undo.runLoopCycle();
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(f->type(), qik::NewMinimumMaximumFilter::Subtype::minimum);
    EXPECT_EQ(*f->presetProperties(true).find("Type")->getIf<std::string>(), "Minimum");
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
    // The undo manager is declared after the filter and so is destroyed before it. Clearing the
    // pointer keeps the filter from holding on to a manager that is gone.
    f->setUndoManager(nullptr);
}

} // namespace
