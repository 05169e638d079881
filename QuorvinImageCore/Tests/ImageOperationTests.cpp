/*
 * Runs the image operations, mask mixing and custom gamma on small solid or hand-filled images,
 * then renders a rectangle to four floats per pixel and compares the components. Extents are
 * mostly checked apart from pixels, because right colours can still cover the wrong area. Expected
 * colours are premultiplied by alpha, so red at half strength reads 0.5, 0, 0, 0.5. The gamma
 * tests settle the scalar curve first, and the image version is then held against that curve.
 */
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/ImageOperations/CustomGamma.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"
#include "QuorvinImageCore/ImageOperations/Opacity.hpp"

#include "FilterTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using qic::test::patch;
using qic::test::render;

// Reads four consecutive floats from p, so p must point at the first component of a rendered
// pixel. The non-fatal EXPECT lets one bad pixel report all of its wrong components.
void expectPixel(const float* p, std::array<float, 4> expected, float tolerance = 1e-6f) {
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(p[c], expected[static_cast<std::size_t>(c)], tolerance) << "component " << c;
    }
}

const ci::Color kRed{1, 0, 0, 1};

TEST(ImageOperations, SettingTheExtent) {
    const ci::Image image = patch(kRed, {0, 0, 4, 4});
    // Asking for the extent the image already has must give back an equal image, not merely one
    // with the same pixels.
    EXPECT_EQ(qic::bySettingExtent(image, {0, 0, 4, 4}), image);

    // The new rectangle spans x from -2 to 6 while the image covers 0 to 4. Pixel (-1, 1) is
    // therefore padding and must be transparent, and (1, 1) must keep its red.
    const ci::Image larger = qic::bySettingExtent(image, {-2, 0, 8, 4});
    EXPECT_EQ(larger.extent(), (cg::Rect{-2, 0, 8, 4}));
    const auto p = render(larger, larger.extent());
    expectPixel(p.at(-1, 1), {0, 0, 0, 0});
    expectPixel(p.at(1, 1), {1, 0, 0, 1});

    // A constant colour has no bounds of its own, so here the setting has to cut an infinite image
    // down to a finite one.
    const ci::Image smaller = qic::bySettingExtent(ci::Image::constant(kRed), {1, 1, 2, 2});
    EXPECT_EQ(smaller.extent(), (cg::Rect{1, 1, 2, 2}));
}

TEST(ImageOperations, MaskFromTransparency) {
    // Alpha goes into all three colour components and the result is opaque. Green differs from
    // alpha in this input, so a mask that copied the colours would show 0.25 there.
    const ci::Image mask = qic::maskFromTransparency(patch({0.5, 0.25, 0, 0.5}, {0, 0, 2, 2}));
    // The mask goes on outside its 2 by 2 source, where nothing was drawn and alpha counts as 0.
    // The samples at x = -1 and x = 2 lie just past the two sides and read opaque black.
    EXPECT_TRUE(mask.extent().isInfinite());
    const auto p = render(mask, {-1, 0, 4, 2});
    expectPixel(p.at(0, 0), {0.5f, 0.5f, 0.5f, 1});
    expectPixel(p.at(-1, 0), {0, 0, 0, 1});
    expectPixel(p.at(2, 1), {0, 0, 0, 1});
    expectPixel(render(qic::maskFromTransparency(patch(kRed, {0, 0, 2, 2})), {0, 0, 1, 1}).at(0, 0), {1, 1, 1, 1});
    expectPixel(render(qic::maskFromTransparency(patch(ci::Color::clear(), {0, 0, 2, 2})), {0, 0, 1, 1}).at(0, 0),
                {0, 0, 0, 1});
}

TEST(ImageOperations, FrameColoursTheInnerRing) {
    struct Case {
        cg::Rect rect;
        // Number of pixels with non-zero alpha that the ring must have.
        int coloured;
    };
    // A 10 by 10 frame has 100 pixels less an 8 by 8 inside, which leaves 36. A 2 by 5 frame is
    // too narrow to have an inside, so all 10 are coloured, and a single pixel is its own ring.
    for (const Case& c : {Case{{0, 0, 10, 10}, 36}, Case{{3, 4, 2, 5}, 10}, Case{{0, 0, 1, 1}, 1}}) {
        SCOPED_TRACE(cg::toString(c.rect));
        const ci::Image image = qic::frame(c.rect, {0, 0.5, 1, 1});
        EXPECT_EQ(image.extent(), c.rect);
        const auto p = render(image, c.rect);
        int coloured = 0;
        // The data holds four floats per pixel, so i is the red component and i + 3 the alpha.
        for (std::size_t i = 0; i < p.data.size(); i += 4) {
            if (p.data[i + 3] == 0) {
                continue;
            }
            ++coloured;
            EXPECT_FLOAT_EQ(p.data[i + 2], 1);
            EXPECT_FLOAT_EQ(p.data[i + 1], 0.5f);
        }
        EXPECT_EQ(coloured, c.coloured);
    }
    const auto ring = render(qic::frame({0, 0, 10, 10}, kRed), {0, 0, 10, 10});
    // The ring is one pixel wide and lies within the rectangle: (0, 5) is on the left side, (9, 9)
    // is the last corner still inside, and (1, 1) is already in the hole.
    EXPECT_EQ(ring.at(0, 5)[3], 1);
    EXPECT_EQ(ring.at(9, 9)[3], 1);
    EXPECT_EQ(ring.at(1, 1)[3], 0);
}

TEST(ImageOperations, StampingOut) {
    const ci::Image image = patch(kRed, {0, 0, 4, 4});
    // The stamp at (10, 10) misses the image, so the rendered floats must be identical, without
    // any tolerance.
    const auto untouched = render(qic::stampingOut(image, {10, 10, 2, 2}), {0, 0, 4, 4});
    EXPECT_EQ(untouched.data, render(image, {0, 0, 4, 4}).data);
    // Stamping clears pixels but leaves the extent alone. The hole covers x and y from 1 up to but
    // not including 3, so (1, 2) is cleared and (3, 2) is the first column past it.
    const ci::Image stamped = qic::stampingOut(image, {1, 1, 2, 2});
    EXPECT_EQ(stamped.extent(), image.extent());
    const auto p = render(stamped, {0, 0, 4, 4});
    expectPixel(p.at(1, 2), {0, 0, 0, 0});
    expectPixel(p.at(3, 2), {1, 0, 0, 1});
}

TEST(ImageOperations, MovingAndTransforming) {
    // The four pixels get the red values 0, 0.25, 0.5 and 0.75, so a swapped or blended pixel can
    // be told from the others.
    std::vector<float> px;
    for (int i = 0; i < 4; ++i) {
        px.insert(px.end(), {0.25f * static_cast<float>(i), 0, 0, 1});
    }
    // The offset puts the origin at (10, 20), which moving has to undo. The two renders below read
    // different rectangles and must still hold identical data.
    const ci::Image image = qic::test::floatImage(2, 2, px).offset(10, 20);
    const ci::Image moved = qic::movedToOrigin(image);
    EXPECT_EQ(moved.extent(), (cg::Rect{0, 0, 2, 2}));
    EXPECT_EQ(render(moved, {0, 0, 2, 2}).data, render(image, {10, 20, 2, 2}).data);

    const ci::Image scaled = qic::pixelTransformed(qic::test::floatImage(2, 2, px), cg::AffineTransform::scale(2, 2));
    EXPECT_EQ(scaled.extent(), (cg::Rect{0, 0, 4, 4}));
    // Linear sampling would fail at (1, 0): its centre, 1.5, maps back to 0.75, a quarter of the
    // way from the first pixel centre to the second, and would read 0.0625.
    const auto s = render(scaled, {0, 0, 4, 4});
    EXPECT_FLOAT_EQ(s.red(1, 0), 0); // nearest sampling keeps each source pixel whole
    EXPECT_FLOAT_EQ(s.red(2, 0), 0.25f);
    EXPECT_FLOAT_EQ(s.red(3, 3), 0.75f);
}

TEST(ImageOperations, OneFilterSteps) {
    const ci::Image red = patch(kRed, {0, 0, 4, 4});
    // Blue spans x from 2 to 6 and red from 0 to 4, so they overlap in x from 2 to 4. The extents
    // and the mixing samples below depend on that overlap.
    const ci::Image blue = patch({0, 0, 1, 1}, {2, 0, 4, 4});
    const ci::Image halfMask = patch({0.5, 0.5, 0.5, 1}, {0, 0, 4, 4});

    // A grey mask scales alpha along with the colour, so red under 0.5 becomes half transparent,
    // not dark red.
    expectPixel(render(qic::masked(red, halfMask), {0, 0, 1, 1}).at(0, 0), {0.5f, 0, 0, 0.5f});
    expectPixel(render(qic::masked(red, patch(ci::Color::white(), {0, 0, 4, 4})), {0, 0, 1, 1}).at(0, 0), {1, 0, 0, 1});
    expectPixel(render(qic::masked(red, patch(ci::Color::black(), {0, 0, 4, 4})), {0, 0, 1, 1}).at(0, 0), {0, 0, 0, 0});

    // Compositing atop keeps the extent of the second image, multiplying keeps the intersection,
    // and mixing keeps the union, x from 0 to 6.
    EXPECT_EQ(qic::compositedAtop(red, blue).extent(), blue.extent());
    EXPECT_EQ(qic::multiplied(red, blue).extent(), (cg::Rect{2, 0, 2, 4}));
    EXPECT_EQ(qic::mixed(red, blue, 0.5).extent(), (cg::Rect{0, 0, 6, 4}));
    // The amount is the weight of the first image: 1 gives red, 0 gives blue, and 0.25 gives a
    // quarter red with three quarters blue. Swapping the two images would turn these results
    // round.
    expectPixel(render(qic::mixed(red, blue, 1), {2, 0, 1, 1}).at(2, 0), {1, 0, 0, 1});
    expectPixel(render(qic::mixed(red, blue, 0), {2, 0, 1, 1}).at(2, 0), {0, 0, 1, 1});
    expectPixel(render(qic::mixed(red, blue, 0.25), {2, 0, 1, 1}).at(2, 0), {0.25f, 0, 0.75f, 1});

    expectPixel(render(qic::inverted(red), {0, 0, 1, 1}).at(0, 0), {0, 1, 1, 1});
    EXPECT_EQ(qic::inverted(red).extent(), red.extent());
    // Two components lie outside 0 to 1 on purpose. Saturating must bring 2 down to 1 and -1 up to
    // 0 and leave 0.5 as it is.
    const ci::Image wild = patch({2, -1, 0.5, 1}, {0, 0, 4, 4});
    expectPixel(render(qic::saturated(wild), {0, 0, 1, 1}).at(0, 0), {1, 0, 0.5f, 1});

    // The extent grows by the radius on each side, so a width of 4 becomes 3 + 4 + 3 = 10.
    EXPECT_EQ(qic::applyingBoxBlur(red, 3).extent(), (cg::Rect{-3, -3, 10, 10}));

    expectPixel(render(qic::applying(red, 1), {0, 0, 1, 1}).at(0, 0), {1, 0, 0, 1});
    expectPixel(render(qic::applying(red, 0), {0, 0, 1, 1}).at(0, 0), {0, 0, 0, 0});
}

TEST(MaskMixing, MixesTowardsTheImageWhereTheMaskIsWhite) {
    // Red covers only the left half of the mixed area. The result must still have blue's wider
    // extent, while the sample at (0, 0) lies where both images have pixels.
    const ci::Image red = patch(kRed, {0, 0, 2, 2});
    const ci::Image blue = patch({0, 0, 1, 1}, {0, 0, 4, 2});
    // One element has to be a spelled-out pair, because the type of the list cannot be deduced
    // from bare braces.
    for (const auto& [m, expected] :
         {std::pair{1.0, std::array<float, 4>{1, 0, 0, 1}}, {0.0, {0, 0, 1, 1}}, {0.25, {0.25f, 0, 0.75f, 1}}}) {
        const ci::Image mixed = qic::mixWithMask(red, blue, patch({m, m, m, 1}, {0, 0, 4, 2}));
        EXPECT_EQ(mixed.extent(), (cg::Rect{0, 0, 4, 2}));
        expectPixel(render(mixed, {0, 0, 1, 1}).at(0, 0), expected);
    }
}

TEST(MaskMixing, AntiAliasingRefusesToleranceOutsideTheUnitInterval) {
    const ci::Image mask = patch(ci::Color::white(), {0, 0, 4, 4});
    // With the accepted 1 at the end, these values mark out the range: above 0 and up to 1
    // inclusive. NaN needs its own case because it compares false with everything, so a check that
    // looks for values too small or too large would let it through.
    for (const double t : {0.0, 1.5, -0.1, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(t);
        try {
            (void)qic::antiAliasEdges(mask, mask, t);
            // Reached when no exception was thrown. An exception of another type is not caught
            // here and fails the test by itself.
            ADD_FAILURE() << "accepted";
        } catch (const qic::ImageCoreError& e) {
            EXPECT_EQ(e.code(), qic::ImageCoreErrorCode::parameterError);
        }
    }
    EXPECT_NO_THROW((void)qic::antiAliasEdges(mask, mask, 1));
}

TEST(MaskMixing, AntiAliasingGradesOnlyTheEdgeOfTheSelection) {
    // Selected: the left 4 columns of 8; the similarity falls off to the right.
    std::vector<float> hard, similarity;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Column 3 is the last selected one and has similarity 0.7. Column 4 still has 0.6 but
            // is not selected, so a result taken from the similarity alone would be noticed there.
            const float m = x < 4 ? 1.0f : 0.0f, v = 1 - 0.1f * static_cast<float>(x);
            hard.insert(hard.end(), {m, m, m, 1});
            similarity.insert(similarity.end(), {v, v, v, 1});
        }
    }
    const ci::Image mask = qic::test::floatImage(8, 4, hard), sim = qic::test::floatImage(8, 4, similarity);
    const ci::Image result = qic::antiAliasEdges(mask, sim, 1);
    EXPECT_EQ(result.extent(), mask.extent());
    const auto p = render(result, {0, 0, 8, 4});
    // With tolerance 1 the weight is the similarity: the selected edge pixel takes it.
    EXPECT_NEAR(p.red(3, 2), 0.7f, 1e-5);
    // Away from the edge, and outside the selection, the hard mask stays.
    EXPECT_FLOAT_EQ(p.red(0, 2), 1);
    EXPECT_FLOAT_EQ(p.red(1, 2), 1);
    EXPECT_FLOAT_EQ(p.red(4, 2), 0);
    EXPECT_FLOAT_EQ(p.red(6, 2), 0);
    // A tighter tolerance grades the same pixel lower: 1 − 0.3/0.5.
    EXPECT_NEAR(render(qic::antiAliasEdges(mask, sim, 0.5), {0, 0, 8, 4}).red(3, 2), 0.4f, 1e-5);
}

TEST(CustomGamma, CurveKeepsOneAndRoundTrips) {
    const double p = 0.018, g = 2.2;
    // The coefficients take gamma first, while the curve functions take the transition point
    // first. Both are doubles, so swapping them would compile.
    const auto [s, o] = qic::customGammaCoefficients(g, p);
    // Above the transition the curve is (o + 1) * x^g - o, which is 1 at x = 1 whatever o is.
    // Below it the curve is the straight line s * x.
    EXPECT_DOUBLE_EQ(qic::applyingCustomGamma(1.0, p, g, qic::GammaDirection::forward), 1);
    EXPECT_DOUBLE_EQ(qic::applyingCustomGamma(p, p, g, qic::GammaDirection::forward), s * p);
    // Value and slope meet at the transition point.
    EXPECT_NEAR(s * p, (o + 1) * std::pow(p, g) - o, 1e-12);
    // The right side is the derivative of the power part at p. Without this match the curve would
    // have a kink where the two parts join.
    EXPECT_NEAR(s, (o + 1) * g * std::pow(p, g - 1), 1e-9);
    // The samples lie on both sides of the transition, on it, and at both ends, so the inverse has
    // to choose the right part for each value.
    for (const double x : {0.0, 0.005, 0.018, 0.02, 0.1, 0.5, 0.9, 1.0}) {
        const double forward = qic::applyingCustomGamma(x, p, g, qic::GammaDirection::forward);
        EXPECT_NEAR(qic::applyingCustomGamma(forward, p, g, qic::GammaDirection::inverse), x, 1e-12) << x;
        // The float overload is held against the double result, so the two cannot drift apart.
        const float f = qic::applyingCustomGamma(static_cast<float>(x), 0.018f, 2.2f, qic::GammaDirection::forward);
        EXPECT_NEAR(f, forward, 1e-6) << x;
    }
}

TEST(CustomGamma, ImageFollowsTheScalarCurvePerComponent) {
    const ci::Vector gamma{2.2, 2.2, 1.8, 1};
    // Green, 0.01, is below the transition of 0.018 and takes the straight part, while red and
    // blue take the power part. Blue also has its own gamma, 1.8, so using one gamma for all
    // components would fail.
    const ci::Color c{0.5, 0.01, 0.9, 1};
    const ci::Image image = patch(c, {0, 0, 2, 2});
    const auto forward =
        render(qic::applyingCustomGamma(image, gamma, 0.018, qic::GammaDirection::forward), {0, 0, 1, 1});
    const double in[3] = {c.red, c.green, c.blue};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(
            forward.data[static_cast<std::size_t>(i)],
            qic::applyingCustomGamma(in[i], 0.018, gamma.at(static_cast<std::size_t>(i)), qic::GammaDirection::forward),
            1e-6);
    }
    EXPECT_FLOAT_EQ(forward.data[3], 1);
    // The inverse has to get the same gamma and transition point as the forward pass. Rounding
    // from both passes adds up in the pixels, so the comparison below allows 1e-5.
    const ci::Image back =
        qic::applyingCustomGamma(qic::applyingCustomGamma(image, gamma, 0.018, qic::GammaDirection::forward), gamma,
                                 0.018, qic::GammaDirection::inverse);
    EXPECT_EQ(back.extent(), image.extent());
    expectPixel(render(back, {0, 0, 1, 1}).at(0, 0), {0.5f, 0.01f, 0.9f, 1}, 1e-5f);
}

TEST(CustomGammaDeathTest, NeedsFourComponents) {
    // A vector with three components must end the process, not throw. The text is matched against
    // what the dying process writes to standard error.
    EXPECT_DEATH((void)qic::applyingCustomGamma(ci::Image::white(), ci::Vector{2.2, 2.2, 2.2}, 0.018,
                                                qic::GammaDirection::forward),
                 "four components");
}

} // namespace
