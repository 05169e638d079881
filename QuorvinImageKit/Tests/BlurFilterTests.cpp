// The blur filters: their setters, presets, copies and keyed form; what each hands to the
// platform's blurs; the average, the diffusion, the spin and the edge-preserving box blur;
// and the Gaussian and box blurs against direct convolutions in double.
#include "EffectFilterTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/EffectFilters/AverageFilter.hpp"
#include "QuorvinImageKit/EffectFilters/BlurFilter.hpp"
#include "QuorvinImageKit/EffectFilters/BlurKernels.hpp"
#include "QuorvinImageKit/EffectFilters/GaussianBlurFilter.hpp"
#include "QuorvinImageKit/EffectFilters/MotionBlurFilter.hpp"
#include "QuorvinImageKit/EffectFilters/RadialBlurFilter.hpp"
#include "QuorvinImageKit/EffectFilters/SpinBlurRings_p.hpp"
#include "QuorvinImageKit/EffectFilters/SurfaceBlurFilter.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels_p.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Format.hpp"
#include "Platform/ci/Tests/ReferenceSupport.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/UndoManager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace qiktest;
using fnd::plist::Dictionary;
using fnd::plist::Value;

// The page of 800 by 600 is what the expectations below build on, such as a centre at 400, 300 or
// an average taken over the whole page.
class BlurFilterTest : public EffectFilterTest {
protected:
    BlurFilterTest() : EffectFilterTest(800, 600) {}
};

// ---- Blur

TEST_F(BlurFilterTest, BlurRadiusIsClampedUndoableAndAnEqualValueChangesNothing) {
    const auto blur = qik::BlurFilter::make();
    attach(blur);
    // One value lies below the range and one above it: 0.05 is stored as 0.1 and 5000 as 1000.
    // Both rounds start from a radius of 10.
    for (const auto& [set, stored] : {std::pair{0.05, 0.1}, std::pair{5000.0, 1000.0}}) {
        observer->calls.clear();
        blur->setRadius(set);
        EXPECT_DOUBLE_EQ(blur->radius(), stored) << set;
        // Exactly one pair is expected, so a setter that announced the clamping as a second change
        // would fail.
        EXPECT_EQ(observer->calls, (std::vector<std::string>{"will", "did"})) << set;
        ASSERT_TRUE(undoable()) << set;
        undo().undo();
        EXPECT_DOUBLE_EQ(blur->radius(), 10) << set << ": undo restores";
        // Clearing the manager after the undo means that the next round's undoable step can only
        // come from its own setter.
        undo().removeAllActions();
    }
    // The radius is 10 again after the undo, so this sets an equal value: the observer hears
    // nothing and no step is recorded.
    observer->calls.clear();
    blur->setRadius(10);
    EXPECT_TRUE(observer->calls.empty());
    EXPECT_FALSE(undoable());
}

TEST_F(BlurFilterTest, WhilePreviewingOrWithoutPageNoUndoButTheObserverHears) {
    const auto blur = qik::BlurFilter::make();
    attach(blur);
    // Previewing holds back only the undo step. The value itself still changes.
    blur->setPreviewing(true);
    blur->setRadius(30);
    EXPECT_FALSE(undoable());
    blur->setPreviewing(false);

    // This filter never gets a page and so has no undo manager to register with. Its setter still
    // has to work and tell the observer, which is set by hand here.
    const auto alone = qik::BlurFilter::make();
    alone->setChangeObserver(observer);
    observer->calls.clear();
    alone->setShape(qik::BlurFilter::Shape::box);
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"will", "did"}));
    EXPECT_FALSE(undoable());
}

// The Box shape spans the radius to either side (the platform's box gets twice it); the
// one-shape box blur hands its radius over as it is. The box's extent grows by its radius.
TEST_F(BlurFilterTest, EachShapeRunsItsPlatformBlurWithItsRadius) {
    const ci::Image input = solid({1, 0, 0, 1}, {0, 0, 50, 50});
    const auto blur = qik::BlurFilter::make();
    const struct {
        qik::BlurFilter::Shape shape;
        std::string_view builtin;
        // The radius expected at the platform's filter while the filter's own stays at 10: only
        // the box doubles it, to 20.
        double radius;
    } cases[] = {{qik::BlurFilter::Shape::gaussian, "CIGaussianBlur", 10},
                 {qik::BlurFilter::Shape::disc, "CIDiscBlur", 10},
                 {qik::BlurFilter::Shape::box, "CIBoxBlur", 20}};
    for (const auto& c : cases) {
        blur->setShape(c.shape);
        EXPECT_EQ(blur->builtinFilterName(), c.builtin);
        EXPECT_DOUBLE_EQ(blur->builtinRadius(), c.radius);
    }
    // The loop ends on the box, so the extent grows by the doubled radius: 50 + 2 · 20 = 90 a
    // side, starting at −20.
    EXPECT_EQ(blur->filteredImage(input).extent(), (cg::Rect{-20, -20, 90, 90}));
    const auto box = qik::BoxBlurFilter::make();
    // The same radius of 10 handed over undoubled gives 50 + 2 · 10 = 70.
    EXPECT_EQ(box->filteredImage(input).extent(), (cg::Rect{-10, -10, 70, 70}));
}

TEST_F(BlurFilterTest, BlurPresetsHoldShapeAndRadiusAndIgnoreUnknownShapes) {
    const auto blur = qik::BlurFilter::make();
    // A new filter's presets show the defaults, a disc of radius 10, which the keyed form further
    // down falls back to as well.
    const Dictionary presets = blur->presetProperties(false);
    EXPECT_EQ(*presets.find("Shape"), Value("Disc"));
    EXPECT_EQ(*presets.find("Radius"), Value(10.0));
    EXPECT_EQ(*presets.find("Type"), Value("Blur"));

    // Neither an unknown name nor a number in the place of text may move the shape or fail, and a
    // dictionary without a radius leaves the radius alone.
    blur->setPresetProperties({{"Type", "Blur"}, {"Shape", "disc"}});
    blur->setPresetProperties({{"Type", "Blur"}, {"Shape", "Triangle"}});
    blur->setPresetProperties({{"Type", "Blur"}, {"Shape", 2.0}});
    EXPECT_EQ(blur->shape(), qik::BlurFilter::Shape::disc);
    EXPECT_DOUBLE_EQ(blur->radius(), 10);
    blur->setPresetProperties({{"Type", "Blur"}, {"Shape", "Gaussian"}, {"Radius", 2000.0}});
    EXPECT_EQ(blur->shape(), qik::BlurFilter::Shape::gaussian);
    EXPECT_DOUBLE_EQ(blur->radius(), 1000) << "through the setter, clamped";

    // A copy carries the settings over in full, unlike the keyed form checked next.
    const auto copy = std::static_pointer_cast<qik::BlurFilter>(blur->copy());
    EXPECT_EQ(copy->shape(), qik::BlurFilter::Shape::gaussian);
    EXPECT_DOUBLE_EQ(copy->radius(), 1000);
    // The keyed form holds the base keys only.
    const auto decoded = throughKeyedForm(*blur);
    // The filter held a Gaussian of 1000 when it was encoded. The decoded one shows the defaults
    // instead, so code that needs these settings kept has to go through the presets or a copy.
    EXPECT_EQ(decoded->shape(), qik::BlurFilter::Shape::disc);
    EXPECT_DOUBLE_EQ(decoded->radius(), 10);
    EXPECT_EQ(qik::BlurFilter::shapeFromRawValue("Box"), qik::BlurFilter::Shape::box);
    // Raw values are matched with their case: "Box" is a shape, "box" is none and gives nothing.
    EXPECT_EQ(qik::BlurFilter::shapeFromRawValue("box"), std::nullopt);
}

// ---- the one-radius family

TEST_F(BlurFilterTest, TheOneRadiusFamilySharesKeyAndPaneAndKeepsItsClass) {
    // All four are held as the base type, so each expectation also shows that a call through the
    // base reaches the right class.
    const std::vector<std::shared_ptr<qik::GaussianBlurFilter>> family{
        qik::GaussianBlurFilter::make(), qik::DiscBlurFilter::make(), qik::BoxBlurFilter::make(),
        qik::DiffuseFilter::make()};
    // The names are paired with the family by index and have to stay in the same order.
    const std::vector<std::string> names{"Gaussian Blur", "Disc Blur", "Box Blur", "Diffuse"};
    for (std::size_t i = 0; i < family.size(); ++i) {
        const auto& f = family[i];
        EXPECT_EQ(f->name(), names[i]);
        EXPECT_EQ(f->settingsNibName(), "GaussianBlurFilter");
        // The identifier ends in the display name as it stands, with its space, so renaming a
        // filter would also change the identifier its presets go by.
        EXPECT_EQ(f->presetIdentifier(), "com.quorvin-it.QuorvinImageKit.Filter." + names[i]);
        EXPECT_TRUE(f->clampsToPage());
        EXPECT_EQ(f->blendMode(), qic::BlendMode::replace);
        // Zero is raised to the lower bound of 0.1, so no member of the family runs with an empty
        // radius.
        f->setRadius(0);
        EXPECT_DOUBLE_EQ(f->radius(), 0.1);
        f->setPresetProperties({{"Radius", 7.0}});
        EXPECT_EQ(*f->presetProperties(false).find("Radius"), Value(7.0));
        // The copy is made through the base pointer. A copy that built the base class would come
        // back named "Gaussian Blur" for all four.
        const auto copy = f->copy();
        EXPECT_EQ(copy->name(), names[i]) << "a copy keeps its class";
        EXPECT_EQ(*copy->presetProperties(false).find("Radius"), Value(7.0));
    }
    const auto disc = qik::DiscBlurFilter::make();
    // The radius isn't in the keyed form for this family either: 55 goes in and the default of 10
    // comes out.
    disc->setRadius(55);
    EXPECT_DOUBLE_EQ(throughKeyedForm(*disc)->radius(), 10);
}

// ---- Radial Blur

TEST_F(BlurFilterTest, RadialCentreFollowsThePageAndItsDragIsUndoable) {
    const auto radial = qik::RadialBlurFilter::make();
    // Until there is a page the centre has nothing to follow and lies at the origin.
    EXPECT_EQ(radial->center(), (cg::Point{0, 0}));
    radial->setChangeObserver(observer);
    // Attaching moves the centre to the middle of the page, 800 / 2 and 600 / 2. The observer
    // hears of it once, but there is no undo step.
    radial->setPage(page);
    EXPECT_EQ(radial->center(), (cg::Point{400, 300}));
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"will", "did"}));
    EXPECT_FALSE(undoable()) << "attaching for a preview leaves no step in the document";
    const auto odd = qik::Page::make();
    // An odd size shows that the middle isn't rounded: 801 / 2 stays 400.5.
    odd->setSize({801, 601});
    // Setting the page's size leaves its own undo step. It is closed and dropped here so that it
    // isn't there when the filter is attached.
    odd->undoManager()->runLoopCycle();
    odd->undoManager()->removeAllActions();
    radial->setPage(odd);
    EXPECT_EQ(radial->center(), (cg::Point{400.5, 300.5}));
    // A centre set by hand survives being given the same page again. Only a change of page moves
    // it to the middle.
    radial->setCenter({3, 4});
    radial->setPage(odd);
    EXPECT_EQ(radial->center(), (cg::Point{3, 4})) << "the same page again leaves it";
    // Taking the page away keeps the centre too, since there is no new middle to go to.
    radial->setPage(nullptr);
    EXPECT_EQ(radial->center(), (cg::Point{3, 4}));

    // Attaching gives the filter a page again, so the centre returns to 400, 300, the value the
    // undo below restores.
    attach(radial);
    EXPECT_EQ(radial->draggablePointKeyPaths(), (std::vector<std::string_view>{"center"}));
    // The drag goes through the key path that draggablePointKeyPaths names, and it records a step
    // as a direct edit would.
    radial->setPointValue("center", {10, 20});
    EXPECT_EQ(radial->pointValue("center"), (cg::Point{10, 20}));
    ASSERT_TRUE(undoable());
    undo().undo();
    EXPECT_EQ(radial->center(), (cg::Point{400, 300}));
    undo().removeAllActions();
    // The same drag while previewing still moves the point but leaves no step.
    radial->setPreviewing(true);
    radial->setPointValue("center", {1, 2});
    EXPECT_FALSE(undoable());
}

TEST_F(BlurFilterTest, RadialTypeTellsOfEveryAssignmentAndKeepsEachStrength) {
    const auto radial = qik::RadialBlurFilter::make();
    attach(radial);
    // A new filter is a zoom already, so this assigns an equal value. Unlike the radius setter,
    // this one still says "will", though no "did" follows and nothing can be undone.
    radial->setType(qik::RadialBlurFilter::Type::zoom);
    EXPECT_EQ(observer->calls, (std::vector<std::string>{"will"}));
    EXPECT_FALSE(undoable());
    // The distance belongs to the zoom and the angle to the spin. Switching the type must not
    // reset the strength that isn't in use.
    radial->setDistance(30);
    radial->setType(qik::RadialBlurFilter::Type::spin);
    EXPECT_DOUBLE_EQ(radial->distance(), 30);
    EXPECT_TRUE(undoable());
    // The angle is held to at most 180, so 270 is stored as 180.
    radial->setAngle(270);
    EXPECT_DOUBLE_EQ(radial->angle(), 180);
    // The settings pane passes the type as a number, and 0 is the zoom.
    radial->setSettingValue("type", 0);
    EXPECT_EQ(radial->type(), qik::RadialBlurFilter::Type::zoom) << "the pane's key goes through the setter";
    // The spin depends on angle and centre only.
    const ci::Image input = solid({0, 1, 0, 1}, {0, 0, 800, 600});
    // The spin is rendered first and the distance changed afterwards. An equal pixel shows that
    // the zoom's strength has no effect on the spin.
    radial->setType(qik::RadialBlurFilter::Type::spin);
    const ci::Image spun = radial->filteredImage(input);
    radial->setDistance(200);
    EXPECT_EQ(pixel(radial->filteredImage(input), 700, 100), pixel(spun, 700, 100));
}

TEST_F(BlurFilterTest, RadialPresetsHoldSubtypeStrengthsAndCentreAsText) {
    const auto radial = qik::RadialBlurFilter::make();
    radial->setPage(page);
    // Both strengths are written whichever type is chosen, so a preset saved from a zoom also
    // holds the spin's angle. The centre is that of the page.
    const Dictionary presets = radial->presetProperties(false);
    EXPECT_EQ(*presets.find("Subtype"), Value("Zoom"));
    EXPECT_EQ(*presets.find("Distance"), Value(10.0));
    EXPECT_EQ(*presets.find("Angle"), Value(10.0));
    EXPECT_EQ(*presets.find("Center"), Value("{400, 300}"));

    // The case has to match, so "spin" leaves the zoom in place.
    radial->setPresetProperties({{"Subtype", "spin"}});
    EXPECT_EQ(radial->type(), qik::RadialBlurFilter::Type::zoom) << "only the exact text";
    // The centre's text may hold fractions and negative numbers, so a point outside the page can
    // be stored.
    radial->setPresetProperties({{"Subtype", "Spin"}, {"Center", "{12.5, -3}"}, {"Angle", 45.0}});
    EXPECT_EQ(radial->type(), qik::RadialBlurFilter::Type::spin);
    EXPECT_EQ(radial->center(), (cg::Point{12.5, -3}));
    EXPECT_DOUBLE_EQ(radial->angle(), 45);
    // Texts that read as no finite point leave the centre: the spin would have no circles.
    radial->setPresetProperties({{"Center", "{nan, inf}"}});
    EXPECT_EQ(radial->center(), (cg::Point{12.5, -3}));
    // The render that follows must come through with the centre that was kept. With a centre of
    // NaN no pixel would have a distance from it.
    radial->setType(qik::RadialBlurFilter::Type::spin);
    (void)pixel(radial->filteredImage(solid({1, 0, 0, 1}, {0, 0, 30, 30})), 5, 5);
    // Text that is no point at all reads as 0, 0. That is a finite point, so the centre does move
    // here, unlike with the nan and inf text above.
    radial->setPresetProperties({{"Center", "nonsense"}});
    EXPECT_EQ(radial->center(), (cg::Point{0, 0}));

    radial->setCenter({7, 8});
    // The copy keeps the centre it was given and doesn't go back to the middle of the page.
    const auto copy = std::static_pointer_cast<qik::RadialBlurFilter>(radial->copy());
    EXPECT_EQ(copy->center(), (cg::Point{7, 8}));
    EXPECT_EQ(copy->type(), qik::RadialBlurFilter::Type::spin);
    EXPECT_DOUBLE_EQ(copy->angle(), 45);
}

// ---- Motion Blur

TEST_F(BlurFilterTest, MotionAngleTurnsIntoThePlatformsAndBothDirectionsShareALine) {
    const auto motion = qik::MotionBlurFilter::make();
    const struct {
        // The platform's angle runs the other way round: it is 2π less the angle in radians. For
        // 90 degrees that is 2π − π/2 = 1.5π, and 360 degrees gives 0.
        double angle, radians;
    } cases[] = {{0, 2 * std::numbers::pi}, {90, 1.5 * std::numbers::pi}, {360, 0}};
    for (const auto& c : cases) {
        motion->setAngle(c.angle);
        EXPECT_NEAR(motion->builtinAngle(), c.radians, 1e-12) << c.angle;
    }
    // A bright column spread the same way at 0 and 180 degrees.
    const ci::Image input = solid({1, 1, 1, 1}, {20, 0, 1, 10}).compositedOver(solid({0, 0, 0, 1}, {0, 0, 40, 10}));
    motion->setDistance(6);
    motion->setAngle(0);
    const ci::Image east = motion->filteredImage(input);
    motion->setAngle(180);
    const ci::Image west = motion->filteredImage(input);
    // The samples lie on both sides of the column. A blur that spread to one side only would give
    // different values for east and west.
    for (const double x : {14.0, 17.0, 20.0, 23.0, 27.0}) {
        EXPECT_NEAR(pixel(east, x, 5)[0], pixel(west, x, 5)[0], 1e-5) << x;
    }
    // Two images left unblurred would agree as well. Four pixels from the column the input is
    // black, so this value shows that the motion reached there.
    EXPECT_GT(pixel(east, 24, 5)[0], 0.05f);
    // The upper bound of the distance is 400.
    motion->setDistance(1000);
    EXPECT_DOUBLE_EQ(motion->distance(), 400);
    // The filter held a distance of 400 and an angle of 180 here. The decoded one has the defaults
    // of 50 and 0.
    const auto decoded = throughKeyedForm(*motion);
    EXPECT_DOUBLE_EQ(decoded->distance(), 50);
    EXPECT_DOUBLE_EQ(decoded->angle(), 0);
}

// ---- Average

TEST_F(BlurFilterTest, AverageFillsWithTheMeanOfWhatIsSelected) {
    const auto average = qik::AverageFilter::make();
    EXPECT_FALSE(average->hasOptionsDialog());
    EXPECT_TRUE(average->masksInput());
    EXPECT_EQ(average->filteredImage(solid({1, 0, 0, 1}, {0, 0, 4, 4})).extent(), (cg::Rect{0, 0, 4, 4}))
        << "without a page the input comes back";
    average->setPage(page);
    // The input covers only 30 by 20 of the page. Getting its own colour back, still opaque, shows
    // that the empty rest of the page isn't counted into the mean.
    const ci::Image one = solid({0.2f, 0.4f, 0.6f, 1}, {0, 0, 30, 20});
    expectPixelNear(pixel(average->apply(one, nullptr), 7, 7), {0.2f, 0.4f, 0.6f, 1}, 1e-5f);

    // Left half red, right half blue; the selection holds the left half and a quarter of the
    // right: its mean is 2/3 red and 1/3 blue; outside it nothing changes.
    const ci::Image halves = solid({1, 0, 0, 1}, {0, 0, 30, 20}).compositedOver(solid({0, 0, 1, 1}, {0, 0, 60, 20}));
    // The mask is white over the first 45 columns and black over the rest of the page. Of the 45
    // selected columns 30 are red and 15 blue, which gives the mean of 2/3 and 1/3.
    struct Selection final : qik::EditingMask {
        bool isEmpty() const override { return false; }
        ci::Image maskImage() const override {
            return solid({1, 1, 1, 1}, {0, 0, 45, 20}).compositedOver(solid({0, 0, 0, 1}, {0, 0, 800, 600}));
        }
    } selection;
    const ci::Image out = average->apply(halves, &selection);
    const Px mean{2.0f / 3, 0, 1.0f / 3, 1};
    expectPixelNear(pixel(out, 5, 5), mean, 1e-4f);
    // This pixel was blue but is selected, so it takes the mean like the red ones.
    expectPixelNear(pixel(out, 40, 5), mean, 1e-4f);
    // Column 50 lies outside the selection and has to keep its blue.
    expectPixelNear(pixel(out, 50, 5), {0, 0, 1, 1}, 1e-6f);

    // Without bounds: the page's rectangle is averaged, and the colour covers the input.
    const ci::Image endless = solid({1, 1, 1, 1}, {0, 0, 400, 600}).compositedOver(ci::Image::constant({0, 0, 0, 1}));
    const ci::Image filled = average->filteredImage(endless);
    EXPECT_TRUE(filled.extent().isInfinite());
    // The point lies far outside the page that was averaged, yet within the endless input, and so
    // takes the colour too.
    expectPixelNear(pixel(filled, -500, 7), {0.5f, 0.5f, 0.5f, 1}, 1e-4f);
}

// ---- Diffuse

TEST_F(BlurFilterTest, DiffuseGrowsByTheWholeRadiusAndRepeatsItself) {
    // Red fills the columns up to 30 and blue those from 30 to 60, so the edge the diffusion mixes
    // lies at x = 30.
    const ci::Image input =
        ci::Image::constant({1, 0, 0, 1}).cropped({0, 0, 30, 30}).compositedOver(solid({0, 0, 1, 1}, {0, 0, 60, 30}));
    auto kernel = qik::diffuseFilter();
    kernel->setValue(ci::kInputImageKey, input);
    // The kernel filter gives no image until a radius has been set; it doesn't assume a default.
    EXPECT_FALSE(kernel->outputImage()) << "no radius yet";
    kernel->setValue(ci::kInputRadiusKey, 0.5);
    EXPECT_EQ(kernel->outputImage()->extent(), input.extent());
    // Column 29 touches the blue half, so it would be the first to change if half a pixel were
    // enough to fetch a neighbour.
    EXPECT_EQ(pixel(*kernel->outputImage(), 29, 3), pixel(input, 29, 3)) << "half a pixel moves nothing";
    // What a tile reads: the destination grown by the radius (to whole pixels).
    const auto readOf = [](double radius) {
        auto f = qik::diffuseFilter();
        // The colour inversion is there to be counted: the pixels it produces are the ones the
        // diffusion asked for.
        f->setValue(ci::kInputImageKey, solid({0.5f, 0.5f, 0.5f, 1}, {0, 0, 100, 100}).applyingFilter("CIColorInvert"));
        f->setValue(ci::kInputRadiusKey, radius);
        ci::RenderStatistics statistics;
        (void)citest::renderFloat(ci::Context(ci::ContextOptions{.cacheIntermediates = false}), *f->outputImage(),
                                  {40, 40, 10, 10}, &statistics);
        return statistics.pixelsOf("CIColorInvert");
    };
    // A radius of 0.5 is rounded up to 1, so a tile of 10 reads 10 + 2 · 1 = 12 a side. With a
    // radius of 10 it reads 30.
    EXPECT_EQ(readOf(0.5), 12 * 12);
    EXPECT_EQ(readOf(10), 30 * 30);

    const auto diffuse = qik::DiffuseFilter::make();
    // The default radius of 10 is added on every side: 60 + 20 across and 30 + 20 up.
    EXPECT_EQ(diffuse->filteredImage(input).extent(), (cg::Rect{-10, -10, 80, 50}));
    // With a page set the filter clamps to it, so an input that covers the page doesn't grow past
    // its edges.
    diffuse->setPage(page);
    const ci::Image canvas = solid({0, 1, 0, 1}, {0, 0, 800, 600});
    EXPECT_EQ(diffuse->apply(canvas, nullptr).extent(), canvas.extent()) << "a canvas over the page keeps its extent";
    // Near the edge between the halves both colours appear; far from it none but its own.
    const auto a = citest::renderFloat(ci::Context(), diffuse->filteredImage(input), {20, 0, 20, 30});
    const auto b = citest::renderFloat(ci::Context(), diffuse->filteredImage(input), {20, 0, 20, 30});
    EXPECT_EQ(a.data, b.data) << "the same noise each time";
    int red = 0, blue = 0;
    // The loop covers 300 pixels around the edge, five columns to either side. Each colour has to
    // fill more than a tenth of them. The index is relative to the page, not to the rendered area.
    for (std::int64_t y = 0; y < 30; ++y) {
        for (std::int64_t x = 25; x < 35; ++x) {
            red += a.at(x, y)[0] > 0.5f ? 1 : 0;
            blue += a.at(x, y)[2] > 0.5f ? 1 : 0;
        }
    }
    EXPECT_GT(red, 30);
    EXPECT_GT(blue, 30);
}

// ---- the spin class

TEST(SpinBlurFilter, RefusesWhatItCannotUseAndSizesItsDomain) {
    const ci::Image input = solid({1, 1, 1, 1}, {0, 0, 40, 30});
    // An angle or a centre passed as nothing leaves its key unset, which is how the missing inputs
    // are tried below.
    const auto spin = [&](std::optional<double> angle, std::optional<ci::Vector> centre, const ci::Image& image) {
        auto f = qik::spinBlurFilter();
        f->setValue(ci::kInputImageKey, image);
        if (angle) {
            f->setValue(qik::kInputAngleKey, *angle);
        }
        if (centre) {
            f->setValue(ci::kInputCenterKey, *centre);
        }
        return f->outputImage();
    };
    // Both ends of the range are accepted, 0 and a full turn.
    for (const double angle : {0.0, 360.0}) {
        EXPECT_TRUE(spin(angle, ci::Vector{20, 15}, input)) << angle;
    }
    // NaN needs a case of its own: comparisons with it are false, so a check that only looked for
    // values below 0 or above 360 would let it pass.
    for (const double angle : {360.5, -0.1, std::nan("")}) {
        EXPECT_FALSE(spin(angle, ci::Vector{20, 15}, input)) << angle;
    }
    // A centre has to have exactly two components, and both must be numbers.
    EXPECT_FALSE(spin(10.0, ci::Vector{20, 15, 0}, input));
    EXPECT_FALSE(spin(10.0, ci::Vector{std::nan(""), 15}, input));
    // A centre far beyond any pixel still renders (transparent where its arcs leave the input).
    (void)pixel(*spin(10.0, ci::Vector{1e200, 0}, input), 5, 5);
    // Neither input has a default. Without an angle or a centre there is no image at all.
    EXPECT_FALSE(spin(10.0, std::nullopt, input));
    EXPECT_FALSE(spin(std::nullopt, ci::Vector{20, 15}, input));
    // An input without bounds gives a result without bounds, since no farthest corner exists to
    // size it by.
    EXPECT_TRUE(spin(10.0, ci::Vector{20, 15}, input.clampedToExtent())->extent().isInfinite());
    // Centre far away: the square of the farthest corner's distance.
    const double r = std::hypot(1040.0, 30.0);
    EXPECT_EQ(spin(10.0, ci::Vector{1040, 0}, input)->extent(), (cg::Rect{1040 - r, -r, 2 * r, 2 * r}));
}

TEST(SpinBlurFilter, RegionOfInterestHoldsTheWholeSweep) {
    const cg::Rect r{100, -2, 4, 4};
    // Without an angle nothing turns, so the region is the rectangle itself and not one grown by
    // rounding.
    EXPECT_EQ(qik::spinBlurRegionOfInterest(0, {0, 0}, 0, r), r);
    // Only sampler 0 is read along the arcs. For another index the rectangle comes back unchanged.
    EXPECT_EQ(qik::spinBlurRegionOfInterest(30, {0, 0}, 1, r), r) << "another sampler";
    const cg::Rect square{-10, -10, 20, 20};
    // The square's corners lie hypot(10, 10), about 14.14, from the centre. On the way they cross
    // the axes, which makes the region 28.28 wide although the square is 20 wide at both ends of
    // the turn.
    const cg::Rect turned = qik::spinBlurRegionOfInterest(90, {0, 0}, 0, square);
    EXPECT_NEAR(turned.width(), std::hypot(10.0, 10.0) * 2, 1e-9) << "a square turned by 45° on the way";
    // Turning a rectangle right of the centre by ±180° passes the top and bottom of its
    // circle; the rectangle and its two turned copies alone would miss them.
    const cg::Rect swept = qik::spinBlurRegionOfInterest(180, {0, 0}, 0, r);
    // The rectangle's near edge lies 100 from the centre and its far edge 104. The sweep thus has
    // to reach at least 100 up and down and, on the opposite side, x = −104.
    EXPECT_LE(swept.minY(), -100);
    EXPECT_GE(swept.maxY(), 100);
    EXPECT_LE(swept.minX(), -104);
}

// A large spin rendered in small tiles equals one rendered in a single tile: each tile reads
// all it needs.
TEST(SpinBlurFilter, TilesAgreeWithOneRenderAtHalfATurn) {
    std::vector<Px> pixels(48 * 40);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0, 1);
    // Noise makes any wrongly read pixel visible. In an even picture a tile that read too little
    // could still look right.
    for (Px& p : pixels) {
        p = {unit(random), unit(random), unit(random), 1};
    }
    auto f = qik::spinBlurFilter();
    f->setValue(ci::kInputImageKey, citest::floatImage(48, 40, pixels));
    f->setValue(qik::kInputAngleKey, 180.0);
    f->setValue(ci::kInputCenterKey, ci::Vector{30, 22});
    const ci::Image out = *f->outputImage();
    // Tiles of 16 cut the image of 48 by 40 into several, while a tile of 4096 holds it whole.
    ci::ContextOptions small;
    small.tileSize = 16;
    ci::ContextOptions large;
    large.tileSize = 4096;
    const cg::Rect area{0, 0, 48, 40};
    // The floats are compared exactly, not within a tolerance, because a pixel's samples must not
    // depend on the tile it falls in.
    EXPECT_EQ(citest::renderFloat(ci::Context(small), out, area).data,
              citest::renderFloat(ci::Context(large), out, area).data);
}

// Each pixel is the mean of bilinear samples along its arc, a sample per pixel of the arc's
// length up to 128, worked out here in double: near the centre (few samples), far from it
// (the most), and where arcs leave the input.
TEST(SpinBlurFilter, IsTheMeanOfBilinearSamplesAlongEachArc) {
    const std::int64_t w = 37, h = 29;
    // The noise has varying alpha and is premultiplied, so the means can be taken component by
    // component.
    const std::vector<Px> pixels = citest::premultipliedNoise(w, h, 23);
    const citest::DoublePixels reference{pixels, w, h};
    ci::ContextOptions tiny;
    // Small tiles without cached intermediates make the arcs reach well beyond the tile that is
    // being rendered.
    tiny.tileSize = 16;
    tiny.cacheIntermediates = false;
    // The turn of 40 degrees has its centre inside the image. At −300 all arcs are long and nearly
    // straight. The half turn reaches the limit of 128 samples in the corner farthest from its
    // centre.
    const struct {
        double degrees;
        ci::Vector centre;
    } cases[] = {{40, ci::Vector{20, 13}}, {12, ci::Vector{-300, 10}}, {180, ci::Vector{5.5, 27}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees about " << c.centre.x() << ", " << c.centre.y());
        auto f = qik::spinBlurFilter();
        f->setValue(ci::kInputImageKey, citest::floatImage(w, h, pixels));
        f->setValue(qik::kInputAngleKey, c.degrees);
        f->setValue(ci::kInputCenterKey, c.centre);
        // Two more pixels on each side take in destinations outside the input, whose arcs may
        // still cross it.
        const cg::Rect area{-2, -2, w + 4.0, h + 4.0};
        const auto got = citest::renderFloat(ci::Context(tiny), *f->outputImage(), area);
        const double theta = c.degrees * std::numbers::pi / 180;
        const auto expected = [&](std::int64_t x, std::int64_t y) {
            const double vx = static_cast<double>(x) + 0.5 - c.centre.x();
            const double vy = static_cast<double>(y) + 0.5 - c.centre.y();
            // The count follows the arc's length: 10 pixels from the centre at 40 degrees the arc
            // is 10 · 0.698 = 6.98 long, rounded up to 7, plus one makes 8 samples.
            const auto n = static_cast<std::int64_t>(std::min(std::ceil(std::hypot(vx, vy) * theta) + 1, 128.0));
            return reference.meanOfBilinearSamples(n, [&](std::int64_t i) {
                // The samples run evenly from half the angle before the pixel to half after it,
                // both ends included. A count of 1 occurs only where the arc has no length, and it
                // is taken apart because n − 1 would divide by zero.
                const double phi = n == 1 ? 0 : theta * (static_cast<double>(i) / static_cast<double>(n - 1) - 0.5);
                // The offset from the centre is turned by phi. The 0.5 taken off at the end goes
                // from pixel centres back to indices, so a sample at phi = 0 falls exactly on its
                // own pixel.
                return std::array{c.centre.x() + vx * std::cos(phi) - vy * std::sin(phi) - 0.5,
                                  c.centre.y() + vx * std::sin(phi) + vy * std::cos(phi) - 0.5};
            });
        };
        EXPECT_EQ(citest::mismatches(got, 1e-6, expected), 0);
    }
}

// Far pixels whose arcs take the most samples are summed from rings (a few bilinear reads a
// pixel); they stay within a small tolerance of the samples themselves (in levels: at most 3.5
// and 0.2 on average on a picture, 11.5 and 1.4 on noise, the worst case: no two neighbours
// alike), and every other pixel keeps the samples' bits. Read as floats (rows top-down, in
// place) or as 8-bit levels in either order, the rings give the same bits.
TEST(SpinBlurFilter, FarPixelsFromRingsStayNearTheirSamples) {
    constexpr std::int64_t w = 640, h = 480;
    // A picture: soft gradients, hard-edged discs and a little grain.
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(w * h * 4)), noise(picture.size());
    // The generator runs on unsigned 32-bit arithmetic that wraps, so the picture and the noise
    // are the same on every run and the limits below can be tight.
    std::uint32_t seed = 5;
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const auto i = static_cast<std::size_t>((y * w + x) * 4);
            const double dx = static_cast<double>(x % 160) - 80, dy = static_cast<double>(y % 120) - 60;
            // One disc of radius 45 lies in the middle of each cell of 160 by 120.
            const bool disc = dx * dx + dy * dy < 45 * 45;
            const double v[3] = {disc ? 0.9 : 0.2 + 0.6 * static_cast<double>(x) / w,
                                 disc ? 0.1 : 0.3 + 0.5 * static_cast<double>(y) / h, (x + y) % 97 < 48 ? 0.7 : 0.4};
            for (std::size_t c = 0; c < 4; ++c) {
                seed = seed * 1664525u + 1013904223u;
                noise[i + c] = static_cast<std::uint8_t>(seed >> 24);
                // The top four bits give a grain of 0 to 15 levels, while the noise above takes
                // the top eight.
                const double grain = static_cast<double>(seed >> 28) / 255.0;
                // The factor keeps the sum within a byte: at most (0.9 + 15/255) · 0.95 · 255,
                // about 232. Alpha is settled first, so v, which has three entries, is never read
                // at index 3.
                picture[i + c] = c == 3 ? 255 : static_cast<std::uint8_t>(std::lround(255 * (v[c] + grain) * 0.95));
            }
        }
    }
    const cg::Rect page{0, 0, w, h};
    const auto levelsImage = [&](const std::vector<std::uint8_t>& levels, ci::Format format) {
        std::vector<std::uint8_t> ordered = levels;
        // Red and blue are swapped to suit the format, so both orders describe the same picture
        // and have to give the same result.
        if (format == ci::Format::BGRA8) {
            for (std::size_t i = 0; i < ordered.size(); i += 4) {
                std::swap(ordered[i], ordered[i + 2]);
            }
        }
        return ci::Image::fromBitmap(std::as_bytes(std::span(ordered)), static_cast<std::size_t>(w) * 4, w, h, format);
    };
    const auto floatsImage = [&](const std::vector<std::uint8_t>& levels) {
        // The levels hold the top row first and the float image takes the bottom row first, so row
        // y is read from row h − 1 − y. Without the turn the float and level images would be
        // mirrored against each other.
        std::vector<Px> bottomUp(static_cast<std::size_t>(w * h));
        for (std::int64_t y = 0; y < h; ++y) {
            for (std::int64_t x = 0; x < w; ++x) {
                for (std::size_t c = 0; c < 4; ++c) {
                    bottomUp[static_cast<std::size_t>(y * w + x)][c] =
                        static_cast<float>(levels[static_cast<std::size_t>(((h - 1 - y) * w + x) * 4) + c]) / 255.0f;
                }
            }
        }
        return citest::floatImage(w, h, bottomUp);
    };
    ci::ContextOptions options;
    options.cacheIntermediates = false;
    const ci::Context context(options);
    // Most and mean level differences allowed over the ring pixels.
    const struct {
        const char* name;
        const std::vector<std::uint8_t>& levels;
        double most, mean;
    } inputs[] = {{"picture", picture, 3.5, 0.2}, {"noise", noise, 11.5, 1.4}};
    const struct {
        double degrees;
        cg::Point centre;
    } spins[] = {{30, {320, 240}}, {10, {-900, 200}}, {180, {100, 400}}, {360, {320, 240}}};
    for (const auto& input : inputs) {
        for (const auto& spin : spins) {
            SCOPED_TRACE(testing::Message() << input.name << ", " << spin.degrees << " degrees about " << spin.centre.x
                                            << ", " << spin.centre.y);
            // The spin's own extent is a larger square around its centre, so the result is cut to
            // the page before it is rendered.
            const auto render = [&](const ci::Image& image, qik::spin_detail::SpinSums sums) {
                return citest::renderFloat(
                    context, qik::spin_detail::spinBlurred(image, spin.degrees, spin.centre, sums).cropped(page), page);
            };
            // The samples taken one by one are the standard here, rendered once for each spin and
            // used for all three kinds of image.
            const auto samples = render(floatsImage(input.levels), qik::spin_detail::SpinSums::samplesOnly);
            // The geometry has the same angle, centre and bounds as the blurred image. The test
            // can then ask it which pixels take the rings, without a rule of its own that might
            // drift from the kernel's.
            const qik::spin_detail::SpinGeometry geometry{.theta = spin.degrees * std::numbers::pi / 180,
                                                          .cx = spin.centre.x,
                                                          .cy = spin.centre.y,
                                                          .minX = 0,
                                                          .minY = 0,
                                                          .maxX = w,
                                                          .maxY = h};
            const std::pair<ci::Image, const char*> images[] = {{floatsImage(input.levels), "floats"},
                                                                {levelsImage(input.levels, ci::Format::RGBA8), "RGBA"},
                                                                {levelsImage(input.levels, ci::Format::BGRA8), "BGRA"}};
            const auto fromFloats = render(images[0].first, qik::spin_detail::SpinSums::rings);
            for (const auto& [image, kind] : images) {
                SCOPED_TRACE(kind);
                const auto rings = render(image, qik::spin_detail::SpinSums::rings);
                // The limits below tolerate small errors, but between the three ways of reading
                // the input not a bit may differ.
                EXPECT_EQ(rings.data, fromFloats.data);
                double most = 0, total = 0;
                std::int64_t ringPixels = 0, changedElsewhere = 0;
                for (std::int64_t y = 0; y < h; ++y) {
                    for (std::int64_t x = 0; x < w; ++x) {
                        const Px a = rings.at(x, y), b = samples.at(x, y);
                        // The distance and the direction are measured from the pixel's centre,
                        // hence the added halves.
                        const double vx = static_cast<double>(x) + 0.5 - spin.centre.x,
                                     vy = static_cast<double>(y) + 0.5 - spin.centre.y;
                        const bool far = geometry.takesRings(std::hypot(vx, vy), std::atan2(vy, vx));
                        ringPixels += far ? 1 : 0;
                        for (std::size_t c = 0; c < 4; ++c) {
                            // The difference is scaled to levels: 1/255 in the floats counts as 1.
                            const double d = std::abs(static_cast<double>(a[c]) - b[c]) * 255;
                            // A pixel that doesn't take the rings must match its samples exactly,
                            // so any difference there is counted, however small, and kept out of
                            // the mean.
                            if (!far) {
                                changedElsewhere += d != 0 ? 1 : 0;
                                continue;
                            }
                            most = std::max(most, d);
                            total += d;
                        }
                    }
                }
                // More than a quarter of the page, 76,800 pixels, has to come from rings. The
                // assertion stops the test before the division below, which would fail with none.
                ASSERT_GT(ringPixels, w * h / 4);
                EXPECT_EQ(changedElsewhere, 0);
                // Four components were added up for each ring pixel.
                const double mean = total / static_cast<double>(4 * ringPixels);
                EXPECT_LE(most, input.most);
                EXPECT_LE(mean, input.mean);
            }
        }
    }
}

// Rings depend on themselves alone, never on the tile that asks for them: small tiles, whose
// stretches of each ring start and end anywhere, give the bits of one tile, across the turn
// where the angle wraps (left of the centre) too.
TEST(SpinBlurFilter, RingsGiveTheSameBitsInAnyTiles) {
    constexpr std::int64_t w = 420, h = 300;
    const std::vector<Px> pixels = citest::uniformNoise(w, h, 9);
    // The first centre lies within the page, so the pixels to its left straddle the angle's jump
    // from π to −π. The second is far outside, where the rings are long and only a short stretch
    // of each is needed.
    for (const auto& [degrees, centre] : {std::pair{40.0, cg::Point{380, 150}}, std::pair{12.0, cg::Point{-700, 20}}}) {
        SCOPED_TRACE(degrees);
        const ci::Image out = qik::spin_detail::spinBlurred(citest::floatImage(w, h, pixels), degrees, centre,
                                                            qik::spin_detail::SpinSums::rings);
        EXPECT_GT(citest::tilesAgreeWithOneTile(out, {0, 0, w, h}), 0);
    }
}

// The rings' points read in vector lanes, four a step (in the widest lanes the processor has,
// and in eight), their sums, the far pixels' turns and the pixels interpolated from the sums
// in lanes give the bits of the points, sums, turns and pixels worked one at a time: arcs
// crossing the page's edges (points with some, all or none of their four pixels on the page),
// a centre far outside it, a wide spin, and floats with values too large for the exact sums
// (summed directly) or not numbers; levels in either byte order.
TEST(SpinBlurFilter, RingPointsInLanesGiveTheBitsOfPointsOneAtATime) {
    constexpr std::int64_t w = 600, h = 400;
    std::vector<Px> floats = citest::uniformNoise(w, h, 21);
    // Every 997th pixel gets one odd value, its kind chosen by i % 3 and its component by i % 4.
    // Pixel 0 has 3e6 in the first, pixel 997 minus infinity in the second and pixel 1994 NaN in
    // the third.
    for (std::size_t i = 0; i < floats.size(); i += 997) {
        floats[i][i % 4] = i % 3 == 0 ? 3e6f : (i % 3 == 1 ? -std::numeric_limits<float>::infinity() : NAN);
    }
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(w * h * 4));
    std::mt19937 random(8);
    for (std::uint8_t& level : levels) {
        level = static_cast<std::uint8_t>(random() >> 24);
    }
    // The last two images share the same bytes under two orders, so they show different colours.
    // Each is compared only with other renders of itself.
    const ci::Image images[] = {citest::floatImage(w, h, floats),
                                ci::Image::fromBitmap(std::as_bytes(std::span(levels)), static_cast<std::size_t>(w) * 4,
                                                      w, h, ci::Format::RGBA8),
                                ci::Image::fromBitmap(std::as_bytes(std::span(levels)), static_cast<std::size_t>(w) * 4,
                                                      w, h, ci::Format::BGRA8)};
    // The centres lie in the middle, on a corner, outside and near an edge, so some arcs stay on
    // the page while others cross its border.
    const struct {
        double degrees;
        cg::Point centre;
    } spins[] = {{30, {300, 200}}, {45, {0, 0}}, {12, {-700, 150}}, {180, {590, 20}}};
    ci::ContextOptions options;
    options.cacheIntermediates = false;
    const ci::Context context(options);
    const cg::Rect page{0, 0, w, h};
    for (std::size_t i = 0; i < std::size(images); ++i) {
        for (const auto& spin : spins) {
            SCOPED_TRACE(testing::Message() << "image " << i << ", " << spin.degrees << " degrees about "
                                            << spin.centre.x << ", " << spin.centre.y);
            const auto render = [&](qik::spin_detail::SpinSums sums) {
                return citest::renderFloat(
                    context, qik::spin_detail::spinBlurred(images[i], spin.degrees, spin.centre, sums).cropped(page),
                    page);
            };
            // The same spin is rendered four ways: with the rings in the widest lanes, in eight,
            // point by point, and from the samples alone.
            const auto lanes = render(qik::spin_detail::SpinSums::rings);
            const auto eight = render(qik::spin_detail::SpinSums::ringsInEightLanes);
            const auto one = render(qik::spin_detail::SpinSums::ringsPointByPoint);
            const auto samples = render(qik::spin_detail::SpinSums::samplesOnly);
            const std::size_t bytes = lanes.data.size() * sizeof(float);
            // The bytes are compared because the floats include NaN, which is unequal even to
            // itself: comparing values would fail on identical results.
            EXPECT_EQ(std::memcmp(lanes.data.data(), one.data.data(), bytes), 0);
            EXPECT_EQ(std::memcmp(eight.data.data(), one.data.data(), bytes), 0) << "in eight lanes";
            // If no pixel had taken the rings, the first three renders would be equal without
            // having tested anything. A difference from the plain samples rules that out.
            EXPECT_NE(std::memcmp(lanes.data.data(), samples.data.data(), bytes), 0) << "no pixel took rings";
        }
    }
}

// The rings' points in lanes read every level as the float level / 255.0f a division gives,
// which the points one at a time read (a float off by a bit would move the points' sums).
TEST(SpinBlurFilter, RingPointsInLanesReadEveryLevelAsItsQuotient) {
    const std::array<float, 256>& unit = ci::levelFloats();
    // Steps of eight take in all 256 levels, 32 groups in all.
    for (std::int32_t first = 0; first < 256; first += 8) {
        std::array<std::int32_t, 8> levels{};
        std::array<float, 8> floats{};
        for (std::int32_t i = 0; i < 8; ++i) {
            levels[static_cast<std::size_t>(i)] = first + i;
        }
        // The function reports whether eight lanes are there, and the whole test is skipped if
        // they aren't.
        if (!qik::spin_detail::levelFloatsInLanes(levels, floats)) {
            GTEST_SKIP() << "no eight lanes here";
        }
        for (std::size_t i = 0; i < 8; ++i) {
            const auto level = static_cast<std::size_t>(levels[i]);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(floats[i]), std::bit_cast<std::uint32_t>(unit[level])) << level;
        }
    }
}

// ---- the edge-preserving box blur and the surface blur

// The mean over the square of the pixels within the threshold of the centre, in double.
TEST(BilateralBoxBlur, AveragesTheSquaresNearPixelsOnly) {
    const std::int64_t w = 21, h = 17;
    std::vector<Px> pixels(static_cast<std::size_t>(w * h));
    std::mt19937 random(2);
    std::uniform_real_distribution<float> unit(0, 1);
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            // Two kinds of surface in a checker, each with a little noise.
            const float base = ((x / 4 + y / 3) % 2) ? 0.7f : 0.2f;
            // The noise stays below 0.1, so two pixels of the same kind are always within the
            // threshold of 0.15. Pixels of different kinds are at least 0.4 apart, so neither kind
            // may leak into the other.
            const float v = base + 0.1f * unit(random);
            pixels[static_cast<std::size_t>(y * w + x)] = {v, v * 0.5f, 1 - v, 1};
        }
    }
    const double radius = 3, threshold = 0.15;
    auto f = qik::bilateralBoxBlurFilter();
    f->setValue(ci::kInputImageKey, citest::floatImage(w, h, pixels));
    f->setValue(ci::kInputRadiusKey, radius);
    // The radius alone isn't enough. The filter gives no image until the threshold has been set
    // too.
    EXPECT_FALSE(f->outputImage()) << "no threshold: none assumed";
    f->setValue(qik::kInputThresholdKey, threshold);
    const ci::Image out = *f->outputImage();
    EXPECT_EQ(out.extent(), (cg::Rect{0, 0, 21, 17}));
    const auto got = citest::renderFloat(ci::Context(), out, out.extent());
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const Px c = pixels[static_cast<std::size_t>(y * w + x)];
            double sum[4] = {0, 0, 0, 0}, n = 0;
            for (std::int64_t dy = -3; dy <= 3; ++dy) {
                for (std::int64_t dx = -3; dx <= 3; ++dx) {
                    const std::int64_t sx = x + dx, sy = y + dy;
                    // Places outside the image are left out of both the sum and the count, not
                    // taken as transparent. At a corner only 4 · 4 = 16 of the 49 places remain.
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
                        continue;
                    }
                    const Px p = pixels[static_cast<std::size_t>(sy * w + sx)];
                    // All four components have to be within the threshold, and a difference
                    // exactly equal to it still counts.
                    bool near = true;
                    for (std::size_t ch = 0; ch < 4; ++ch) {
                        near = near && std::abs(p[ch] - c[ch]) <= threshold;
                    }
                    if (near) {
                        for (std::size_t ch = 0; ch < 4; ++ch) {
                            sum[ch] += p[ch];
                        }
                        n += 1;
                    }
                }
            }
            // The count can't be zero, because the centre pixel is always within the threshold of
            // itself.
            for (std::size_t ch = 0; ch < 4; ++ch) {
                ASSERT_NEAR(got.at(x, y)[ch], sum[ch] / n, 1e-5) << x << ", " << y;
            }
        }
    }
}

// The lanes forms against the reference, bit for bit: tiles reaching past the sampler on every
// side, widths that leave a partial vector, noise near the threshold, NaN and infinities among
// the pixels, and thresholds of 0, −0, negative and infinite. The sixteen-lane form where the
// processor has it.
TEST(BilateralBoxBlur, LanesGiveTheReferenceBits) {
    std::vector<ci::lanes::Width> widths;
    if (ci::lanes::widest() != ci::lanes::Width::reference) {
        widths.push_back(ci::lanes::Width::four);
    }
    if (ci::lanes::widest() == ci::lanes::Width::eight) {
        widths.push_back(ci::lanes::Width::eight);
    }
    if (widths.empty()) {
        GTEST_SKIP() << "no lanes on this processor";
    }
    // Both sides are odd, so rows don't fill whole vectors.
    const std::int64_t sw = 29, sh = 19;
    std::vector<float> pixels(static_cast<std::size_t>(4 * sw * sh));
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0, 1);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The surface changes with the pixel's index modulo 7: 0.3 to 0.5 for four pixels, then
        // 0.6 to 0.8 for three. Differences thus fall on both sides of most thresholds below.
        pixels[i] = (i / 4 % 7 < 4 ? 0.3f : 0.6f) + 0.2f * unit(random);
    }
    // The same page opaque but for one translucent pixel (row 2) and an infinite alpha (row
    // 10): rows of the square wholly opaque leave the alphas out of the test.
    std::vector<float> opaque = pixels;
    for (std::size_t i = 3; i < opaque.size(); i += 4) {
        opaque[i] = 1;
    }
    // This is pixel 5 of row 2. Its alpha of 0.5 breaks a run of opaque pixels, so a shortcut for
    // opaque rows has to notice it.
    opaque[4 * (2 * sw + 5) + 3] = 0.5f;
    // Both pages get the same odd values: NaN and infinities in the colours of three neighbours in
    // row 1, and infinite alphas in two neighbours of row 10.
    for (std::vector<float>* page : {&pixels, &opaque}) {
        (*page)[4 * 40 + 1] = std::numeric_limits<float>::quiet_NaN();
        (*page)[4 * 41] = std::numeric_limits<float>::infinity();
        (*page)[4 * 42 + 2] = -std::numeric_limits<float>::infinity();
        (*page)[4 * 300 + 3] = std::numeric_limits<float>::infinity();
        (*page)[4 * 301 + 3] = std::numeric_limits<float>::infinity();
    }
    struct Case {
        std::int64_t k;
        float threshold;
        std::int64_t x, y, width, height; // the tile
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The sampler covers x from 3 to 31 and y from −2 to 16. The first tile, from 0, −5 and 37 by
    // 30 in size, overlaps it on all four sides, while the tile at 30, 10 crosses only its right
    // edge.
    for (const Case& c : {Case{3, 0.2f, 0, -5, 37, 30}, Case{0, 0.1f, 4, 0, 13, 6}, Case{1, 0.05f, 3, -2, 29, 19},
                          Case{5, 0.3f, -1, 1, 23, 11}, Case{2, 0, 10, 3, 9, 9}, Case{2, -0.1f, 2, 2, 8, 4},
                          Case{4, inf, -4, -6, 40, 30}, Case{7, 0.25f, 30, 10, 5, 5}, Case{2, -0.0f, 1, -1, 21, 7}}) {
        for (const std::vector<float>* page : {&pixels, &opaque}) {
            const ci::Sampler sampler{*page, 4 * sw, 3, -2, sw, sh};
            // A width, or none for the sixteen lanes; empty where those are missing.
            const auto run = [&](std::optional<ci::lanes::Width> width) {
                // Each row has eight floats more than the tile needs, filled with −7. The
                // comparison covers them too, so a vector store that runs past the end of a row is
                // caught.
                const std::int64_t stride = 4 * c.width + 8;
                std::vector<float> out(static_cast<std::size_t>(stride * c.height), -7.0f);
                const qik::BilateralBoxBlurTile tile{sampler, c.k, c.threshold, out.data(), stride,
                                                     c.x,     c.y, c.width,     c.height};
                if (!width) {
                    // An empty result stands for a processor without the sixteen lanes, and the
                    // loop below passes over it.
                    return qik::bilateralBoxBlurSixteen(tile) ? out : std::vector<float>{};
                }
                qik::bilateralBoxBlurRows(*width, tile);
                return out;
            };
            const std::vector<float> expected = run(ci::lanes::Width::reference);
            std::vector<std::optional<ci::lanes::Width>> forms(widths.begin(), widths.end());
            // The entry without a width stands for the sixteen lanes, which ci::lanes::Width isn't
            // used for here.
            forms.push_back(std::nullopt);
            for (const auto width : forms) {
                const std::vector<float> got = run(width);
                if (got.empty()) {
                    continue; // no sixteen lanes here
                }
                for (std::size_t i = 0; i < got.size(); ++i) {
                    // The bits are compared because NaN may reach the output, and because 0 and −0
                    // have to be told apart.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(expected[i]))
                        << (page == &opaque ? "opaque page, " : "") << "k " << c.k << " threshold " << c.threshold
                        << " width " << (width ? static_cast<int>(*width) : 16) << " float " << i << ": " << got[i]
                        << " for " << expected[i];
                }
            }
        }
    }
}

TEST(BilateralBoxBlur, ReadsOnlyWithinTheRadiusAndKeepsTheExtentForLargeRadii) {
    // The colour inversion in front is there to be counted, as in the diffusion's test: its pixels
    // are the ones the blur read.
    const ci::Image input = solid({0.5f, 0.5f, 0.5f, 1}, {0, 0, 100, 100}).applyingFilter("CIColorInvert");
    auto f = qik::bilateralBoxBlurFilter();
    f->setValue(ci::kInputImageKey, input);
    f->setValue(ci::kInputRadiusKey, 3.0);
    f->setValue(qik::kInputThresholdKey, 0.2);
    ci::RenderStatistics statistics;
    (void)citest::renderFloat(ci::Context(ci::ContextOptions{.cacheIntermediates = false}), *f->outputImage(),
                              {40, 40, 10, 10}, &statistics);
    // A tile of 10 with a radius of 3 reads 10 + 2 · 3 = 16 a side and nothing beyond.
    EXPECT_EQ(statistics.pixelsOf("CIColorInvert"), 16 * 16);
    // Even a radius of 40 on an image of 100 doesn't enlarge the result, unlike with the box blur,
    // whose extent grows.
    f->setValue(ci::kInputRadiusKey, 40.0);
    EXPECT_EQ(f->outputImage()->extent(), input.extent());
}

TEST(SurfaceBlurFilter, RadiusIsWholeAndBoundedAndPresetsSetOnlyWhatTheyHold) {
    const auto surface = qik::SurfaceBlurFilter::make();
    // The radius is rounded first, with halves going up, and held between 1 and 25: 2.5 becomes 3,
    // 2.4 becomes 2, 0 becomes 1 and 40 becomes 25.
    const struct { double set, stored; } radii[] = {{2.5, 3}, {2.4, 2}, {0, 1}, {40, 25}};
    for (const auto& c : radii) {
        surface->setRadius(c.set);
        EXPECT_DOUBLE_EQ(surface->radius(), c.stored) << c.set;
    }
    // A negative threshold is raised to 0.
    surface->setThreshold(-1);
    EXPECT_DOUBLE_EQ(surface->threshold(), 0);
    surface->setThreshold(0.4);
    // The preset holds only a radius, so the threshold has to stay at 0.4 and not go back to a
    // default.
    surface->setPresetProperties({{"Radius", 7.0}});
    EXPECT_DOUBLE_EQ(surface->radius(), 7);
    EXPECT_DOUBLE_EQ(surface->threshold(), 0.4);
    EXPECT_TRUE(surface->clampsToPage());
    EXPECT_EQ(surface->blendMode(), qic::BlendMode::normal);
}

// ---- against direct convolutions

// A small fixture blurred by the filters and by a direct 2-D convolution in double over the
// same taps (the Gaussian's to ±3σ, normalised there; the box's 2r + 1 alike), transparent
// beyond the fixture. A Gaussian this wide runs as a recursion, within an 8-bit level of the
// taps.
TEST(BlurReference, GaussianAndBoxMatchADirectConvolution) {
    const std::int64_t w = 40, h = 32;
    std::vector<Px> pixels(static_cast<std::size_t>(w * h));
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            // Every fifth diagonal is half transparent, and the colours are multiplied by that
            // alpha. The second colour has a hard edge at x = 20, where errors in the taps would
            // show best.
            const float a = (x + y) % 5 == 0 ? 0.5f : 1.0f;
            pixels[static_cast<std::size_t>(y * w + x)] = {a * static_cast<float>((x * 7 + y * 3) % 11) / 10,
                                                           a * (x < 20 ? 1.0f : 0.0f),
                                                           a * static_cast<float>(y % 4) / 3, a};
        }
    }
    const ci::Image input = citest::floatImage(w, h, pixels);
    // The taps are used across and up, and their product is the weight. This takes (2k + 1)² reads
    // a pixel, which the small fixture allows.
    const auto direct = [&](const std::vector<double>& taps, std::int64_t x, std::int64_t y, std::size_t ch) {
        const auto k = static_cast<std::int64_t>(taps.size()) / 2;
        double sum = 0;
        for (std::int64_t dy = -k; dy <= k; ++dy) {
            for (std::int64_t dx = -k; dx <= k; ++dx) {
                const std::int64_t sx = x + dx, sy = y + dy;
                // Pixels outside add nothing and the weights aren't scaled up to make up for them,
                // so the result fades towards the border as it does over transparency.
                if (sx >= 0 && sy >= 0 && sx < w && sy < h) {
                    sum += taps[static_cast<std::size_t>(dx + k)] * taps[static_cast<std::size_t>(dy + k)] *
                           pixels[static_cast<std::size_t>(sy * w + sx)][ch];
                }
            }
        }
        return sum;
    };
    std::vector<double> gauss;
    double total = 0;
    // The standard deviation is the filter's default radius of 10: the divisor 200 is 2 · 10², and
    // 30 taps to either side make three deviations.
    for (int j = -30; j <= 30; ++j) {
        gauss.push_back(std::exp(-(j * j) / 200.0));
        total += gauss.back();
    }
    // The cut-off tails leave a sum that isn't 1. Dividing by it keeps an even area at its own
    // level.
    for (double& g : gauss) {
        g /= total;
    }
    // A radius of 5 gives 2 · 5 + 1 = 11 equal taps.
    const std::vector<double> box(11, 1.0 / 11);

    const auto gaussian = qik::GaussianBlurFilter::make();
    const auto boxBlur = qik::BoxBlurFilter::make();
    boxBlur->setRadius(5);
    const struct {
        const char* name;
        ci::Image out;
        const std::vector<double>& taps;
        // The Gaussian is allowed one level of 255 because it isn't worked from the taps. The box
        // has to match almost exactly.
        double tolerance;
    } cases[] = {{"Gaussian 10", gaussian->filteredImage(input), gauss, 1.0 / 255},
                 {"Box 5", boxBlur->filteredImage(input), box, 1e-5}};
    for (const auto& c : cases) {
        // The area reaches 12 pixels past the fixture on each side, so the blur's spill is
        // compared as well. That includes places the box, with its 5 pixels, leaves empty.
        const cg::Rect area{-12, -12, w + 24.0, h + 24.0};
        const auto got = citest::renderFloat(ci::Context(), c.out, area);
        double worst = 0;
        for (std::int64_t y = -12; y < h + 12; ++y) {
            for (std::int64_t x = -12; x < w + 12; ++x) {
                for (std::size_t ch = 0; ch < 4; ++ch) {
                    worst = std::max(worst, std::abs(got.at(x, y)[ch] - direct(c.taps, x, y, ch)));
                }
            }
        }
        // Only the largest error over all pixels and components is judged, so a single bad pixel
        // can't hide in an average.
        EXPECT_LT(worst, c.tolerance) << c.name;
    }
}

} // namespace
