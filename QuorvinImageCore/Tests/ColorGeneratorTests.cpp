/*
 * Checks the generated colour wheels, saturation and value panels and the spectrum, first by
 * extent and then by rendering them and sampling pixels. Samples are addressed in image
 * coordinates, with y growing upwards, and not relative to the rendered rectangle. They lie
 * slightly inside rims and corners, so the expected pure colours carry a tolerance. A filter
 * returns no image until its required inputs are set.
 */
#include "QuorvinImageCore/CoreFilters/QICColorWheelFilters.hpp"
#include "QuorvinImageCore/CoreFilters/QICSaturationValuePanelFilter.hpp"
#include "QuorvinImageCore/Kernels/FilterKernels.hpp"

#include "FilterTestSupport.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using qic::test::render;

void expectColor(const float* p, std::array<float, 4> expected, float tolerance = 0.02f) {
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(p[c], expected[static_cast<std::size_t>(c)], tolerance) << "component " << c;
    }
}

TEST(ColorGenerators, HueColours) {
    struct Case {
        float hue;
        std::array<float, 3> rgb;
    };
    // The hue is counted in sixths of a turn, so whole numbers hit the primary and secondary
    // colours and 6 is red again, like 0. At 0.5 green is halfway up, which gives orange.
    for (const Case& c : {Case{0, {1, 0, 0}}, Case{1, {1, 1, 0}}, Case{2, {0, 1, 0}}, Case{3, {0, 1, 1}},
                          Case{4, {0, 0, 1}}, Case{5, {1, 0, 1}}, Case{6, {1, 0, 0}}, Case{0.5f, {1, 0.5f, 0}}}) {
        float rgb[3];
        qic::hueColor(c.hue, rgb);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(rgb[i], c.rgb[static_cast<std::size_t>(i)]) << c.hue << " channel " << i;
        }
    }
}

TEST(ColorGenerators, HueReachesThePanelKernelsInSixths) {
    // The input is in radians. A full turn comes out one float step above 6, where steps are about
    // 4.8e-7, so the kernels see a hue slightly past the end of the circle; the exact comparison
    // pins that value.
    EXPECT_EQ(qic::hueInSixths(2 * std::numbers::pi_v<float>), 6.0000005f);
    EXPECT_NE(qic::hueInSixths(2 * std::numbers::pi_v<float>), 6.0f);
    EXPECT_EQ(qic::hueInSixths(0), 0.0f);
}

TEST(ColorGenerators, DomainsOfTheWheelsAndTheTriangle) {
    qic::QICHueWheelFilter hue;
    hue.setInputRadius(100);
    hue.setInputCenter(ci::Vector{200, 200});
    hue.setInputColorSpace(cg::ColorSpace::deviceRGB());
    qic::QICColorWheelFilter color;
    // The same inputs can be set by key, as here, or by setter, as on the hue wheel above; both
    // filters must then report the same extent.
    color.setValue(qic::inputValueKey, 1.0);
    color.setValue(ci::kInputRadiusKey, 100);
    color.setValue(ci::kInputCenterKey, ci::Vector{200, 200});
    for (qic::QICWheelFilter* f :
         {static_cast<qic::QICWheelFilter*>(&hue), static_cast<qic::QICWheelFilter*>(&color)}) {
        for (auto orientation :
             {qic::HueAngleOrientation::clockwiseFromTop, qic::HueAngleOrientation::counterClockwiseFromX}) {
            f->setInputHueAngleOrientation(orientation);
            ASSERT_TRUE(f->outputImage());
            const cg::Rect e = f->outputImage()->extent();
            // Centre 200 and radius 100 span 100 to 300 on both axes. The orientation turns the
            // colours and leaves the disc in place.
            EXPECT_NEAR(e.minX(), 100, 1e-9);
            EXPECT_NEAR(e.minY(), 100, 1e-9);
            EXPECT_NEAR(e.width(), 200, 1e-9);
            EXPECT_NEAR(e.height(), 200, 1e-9);
        }
    }
    // The triangle has a corner at the right end of its circle, at x = 300, and a vertical left
    // edge at 200 - 100 / 2 = 150. It reaches 100 * sin 60° = 86.6 up and down, so y runs from
    // 113.4 to 286.6, widened to whole pixels: 113 to 287, a height of 174.
    EXPECT_EQ(qic::triangularPanelDomain({200, 200}, 100), (cg::Rect{150, 113, 150, 174}));
    const auto panel = qic::triangularSaturationValuePanel(1, {200, 200}, 100, std::nullopt, qic::PanelFlip::none);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->extent(), (cg::Rect{150, 113, 150, 174}));
}

TEST(ColorGenerators, RequiredInputsAndColourSpaces) {
    qic::QICHueWheelFilter hue;
    hue.setInputRadius(10);
    hue.setInputCenter(ci::Vector{10, 10});
    EXPECT_FALSE(hue.outputImage()); // the hue wheel needs its colour space
    hue.setInputColorSpace(cg::ColorSpace::deviceGray());
    EXPECT_TRUE(hue.outputImage());

    qic::QICColorWheelFilter color;
    color.setInputRadius(10);
    color.setInputCenter(ci::Vector{10, 10});
    EXPECT_FALSE(color.outputImage());
    color.setInputValue(1);
    ASSERT_TRUE(color.outputImage()); // read in the working space
    const auto plain = render(*color.outputImage(), {0, 0, 20, 20});
    color.setInputColorSpace(cg::ColorSpace::deviceGray()); // not RGB: ignored
    // Exact equality of the pixels shows that the grey space had no influence at all, not just a
    // small one.
    EXPECT_EQ(render(*color.outputImage(), {0, 0, 20, 20}).data, plain.data);

    qic::QICSaturationValuePanelFilter panel;
    panel.setInputHue(0);
    panel.setInputCenter(cg::Point{10, 10});
    // Hue and centre alone are not enough; the panel also waits for its radius.
    EXPECT_FALSE(panel.outputImage());
    panel.setInputRadius(8);
    EXPECT_TRUE(panel.outputImage());
}

TEST(ColorGenerators, ClockwiseFromTopPutsHueZeroAtTheTop) {
    qic::QICColorWheelFilter f;
    f.setInputValue(1);
    f.setInputRadius(50);
    f.setInputCenter(ci::Vector{50, 50});
    // Near the rim: the top and the right of the disc.
    auto p = render(*f.outputImage(), {0, 0, 100, 100});
    // The sample lies about 46 of 50 from the centre, so saturation is near 0.92 and the other
    // components near 0.08, hence the wide tolerance. A quarter turn on the next line is hue 90
    // degrees, 1.5 sixths, where red has fallen to 0.5.
    expectColor(p.at(50, 96), {1, 0, 0, 1}, 0.1f);
    expectColor(p.at(96, 50), {0.5f, 1, 0, 1}, 0.1f); // a quarter turn clockwise
    expectColor(p.at(50, 50), {1, 1, 1, 1}, 0.05f);   // no saturation at the centre
    expectColor(p.at(2, 2), {0, 0, 0, 0});            // outside the disc
    f.setInputHueAngleOrientation(qic::HueAngleOrientation::counterClockwiseFromX);
    p = render(*f.outputImage(), {0, 0, 100, 100});
    expectColor(p.at(96, 50), {1, 0, 0, 1}, 0.1f);
    expectColor(p.at(50, 96), {0.5f, 1, 0, 1}, 0.1f);

    // Value scales the disc.
    f.setInputValue(0.5);
    // Renders a single pixel at the centre, where saturation is near 0 and the colour is therefore
    // grey at the level of the value.
    expectColor(render(*f.outputImage(), {50, 50, 1, 1}).at(50, 50), {0.5f, 0.5f, 0.5f, 1}, 0.03f);
}

TEST(ColorGenerators, TriangularPanelCornersAndFlip) {
    const cg::Point c{100, 100};
    const auto upright = qic::triangularSaturationValuePanel(0, c, 60, std::nullopt, qic::PanelFlip::none);
    const auto flipped = qic::triangularSaturationValuePanel(0, c, 60, std::nullopt, qic::PanelFlip::flipped);
    ASSERT_TRUE(upright && flipped);
    EXPECT_EQ(flipped->extent(), upright->extent());
    const cg::Rect e = upright->extent();
    const auto a = render(*upright, e), b = render(*flipped, e);
    // Just inside the corners: right (hue), upper-left (white), lower-left (black).
    const std::int64_t right = 157, left = 72, upper = 148, lower = 51;
    expectColor(a.at(right, 100), {1, 0, 0, 1}, 0.1f);
    expectColor(a.at(left, upper), {1, 1, 1, 1}, 0.15f);
    expectColor(a.at(left, lower), {0, 0, 0, 1}, 0.15f);
    expectColor(a.at(left - 4, 100 + 30), {0, 0, 0, 0}); // outside the triangle
    expectColor(b.at(right, 99), {1, 0, 0, 1}, 0.1f);
    // The flip mirrors about y = 100. Pixel row 148 covers 148 to 149 and lands on 51 to 52, which
    // is row 199 - 148 = 51.
    expectColor(b.at(left, 199 - upper), {1, 1, 1, 1}, 0.15f);
    expectColor(b.at(left, 199 - lower), {0, 0, 0, 1}, 0.15f);
}

TEST(ColorGenerators, SquarePanelAndSpectrumFillTheirRectangle) {
    const cg::Rect r{10, 20, 64, 32};
    // This function takes radians: 2π / 3 is a third of a turn.
    const auto panel = qic::saturationValuePanel(2 * std::numbers::pi_v<float> / 3, r); // green
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->extent(), r);
    const auto p = render(*panel, r);
    // Saturation grows along x and value along y. The last pixel of the rectangle is at 10 + 64 -
    // 1 = 73 and 20 + 32 - 1 = 51.
    expectColor(p.at(10, 20), {0, 0, 0, 1}, 0.05f);
    expectColor(p.at(73, 51), {0, 1, 0, 1}, 0.05f);
    expectColor(p.at(10, 51), {1, 1, 1, 1}, 0.05f);

    const auto spectrum = qic::colorSpectrumImage(r);
    ASSERT_TRUE(spectrum);
    EXPECT_EQ(spectrum->extent(), r);
    const auto s = render(*spectrum, r);
    expectColor(s.at(10, 20), {0, 0, 0, 1}, 0.05f);
    expectColor(s.at(10, 51), {1, 1, 1, 1}, 0.05f);
    // Hue runs along x, and halfway up, between black and white, it is pure. At x = 31 the
    // position is 21.5 / 64 = 0.34 of the width, close to the third of a turn that is green.
    expectColor(s.at(10, 36), {1, 0, 0, 1}, 0.1f);
    expectColor(s.at(31, 36), {0, 1, 0, 1}, 0.1f);
}

} // namespace
