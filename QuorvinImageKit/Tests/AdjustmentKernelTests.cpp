#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Faces/FaceDetector.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/TextureSynthesis/TextureSynthesis.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qiktest;

TEST(AdjustmentKernels, DetailSplitAddsBackToTheSource) {
    const ci::Image source =
        solid({0.7f, 0.2f, 0.4f, 1}, {0, 0, 8, 8}).compositedOver(solid({0, 0, 1, 1}, {0, 0, 16, 8}));
    const ci::Image coarse = source.clampedToExtent().applyingGaussianBlur(2);
    const ci::Image back = qik::qik_added(qik::qik_subtracted(source, coarse), coarse);
    for (double x : {1.0, 7.0, 8.0, 15.0}) {
        expectPixelNear(pixel(back, x, 3), pixel(source, x, 3), 1e-5f);
    }
    EXPECT_EQ(qik::qik_subtracted(solid({1, 1, 1, 1}, {0, 0, 2, 2}), solid({1, 1, 1, 1}, {5, 5, 2, 2})).extent(),
              (cg::Rect{0, 0, 2, 2}))
        << "the receiver's extent";
}

TEST(AdjustmentKernels, HsvMaskSelectsTheRangesWithSoftEdges) {
    const auto maskAt = [](ci::Color c) {
        return pixel(qik::qik_hsvMask(solid(c, {0, 0, 1, 1}), 0, 30, 5, 0.3, 0.7, 0.2, 0.2, 1.2, 0.2), 0, 0)[0];
    };
    EXPECT_NEAR(maskAt({0.8f, 0.6f, 0.45f, 1}), 1, 1e-5);   // skin
    EXPECT_NEAR(maskAt({0.2f, 0.45f, 0.9f, 1}), 0, 1e-5);   // sky
    EXPECT_NEAR(maskAt({0.2f, 0.8f, 0.3f, 1}), 0, 1e-5);    // foliage
    EXPECT_NEAR(maskAt({0.8f, 0.8f, 0.8f, 1}), 0, 1e-5);    // grey: no saturation
    EXPECT_NEAR(maskAt({0.8f, 0.32f, 0.34f, 1}), 0.5, 0.1); // hue just below 360 wraps into the range's soft edge
}

TEST(AdjustmentKernels, MinimumErodesSquareOrRound) {
    // White with one black pixel at (10, 10); beyond the extent counts as black.
    const ci::Image image = solid({0, 0, 0, 1}, {10, 10, 1, 1}).compositedOver(solid({1, 1, 1, 1}, {0, 0, 20, 20}));
    auto f = qik::minimumFilter();
    f->setValue(ci::kInputImageKey, image);
    f->setValue(ci::kInputRadiusKey, 3.0);
    f->setValue(qik::kInputCircularKey, 0.0);
    const ci::Image boxed = *f->outputImage();
    EXPECT_EQ(pixel(boxed, 2, 15)[0], 0) << "the edge erodes";
    EXPECT_EQ(pixel(boxed, 3, 15)[0], 1);
    EXPECT_EQ(pixel(boxed, 13, 13)[0], 0) << "the square reaches the diagonal";
    EXPECT_EQ(pixel(boxed, 14, 10)[0], 1);
    f->setValue(qik::kInputCircularKey, 1.0);
    const ci::Image round = *f->outputImage();
    EXPECT_EQ(pixel(round, 13, 10)[0], 0);
    EXPECT_EQ(pixel(round, 13, 13)[0], 1) << "the disc does not";
    f->setValue(ci::kInputRadiusKey, -1.0);
    EXPECT_FALSE(f->outputImage());
}

TEST(AdjustmentKernels, BilateralBlurKeepsStrongEdges) {
    const ci::Image image = solid({0, 0, 0, 1}, {0, 0, 10, 10}).compositedOver(solid({1, 1, 1, 1}, {0, 0, 20, 10}));
    auto f = qik::bilateralBoxBlurFilter();
    f->setValue(ci::kInputImageKey, image.clampedToExtent());
    f->setValue(ci::kInputRadiusKey, 4.0);
    f->setValue(qik::kInputThresholdKey, 0.25);
    const ci::Image out = *f->outputImage();
    expectPixelNear(pixel(out, 9, 5), {0, 0, 0, 1}, 1e-6f);
    expectPixelNear(pixel(out, 10, 5), {1, 1, 1, 1}, 1e-6f);
    // Below the threshold it averages.
    f->setValue(ci::kInputImageKey, solid({0.5f, 0.5f, 0.5f, 1}, {0, 0, 10, 10})
                                        .compositedOver(solid({0.6f, 0.6f, 0.6f, 1}, {0, 0, 20, 10}))
                                        .clampedToExtent());
    const float mid = pixel(*f->outputImage(), 10, 5)[0];
    EXPECT_GT(mid, 0.52f);
    EXPECT_LT(mid, 0.58f);
}

TEST(TextureSynthesis, FillsTheMaskFromTheSourceAndRefusesBadInput) {
    // Left half known red, right half to fill; the source offers only red.
    const ci::Image source = solid({1, 0, 0, 1}, {0, 0, 16, 8});
    const ci::Image destination = solid({1, 0, 0, 1}, {0, 0, 8, 8});
    const ci::Image fill = solid({0, 0, 0, 1}, {0, 0, 8, 8}).compositedOver(solid({1, 1, 1, 1}, {0, 0, 16, 8}));
    qik::TextureSynthesis synthesis({0, 0, 16, 8});
    const qic::Image out = synthesis.createTexture(qic::Image::image(source), source.extent(), std::nullopt,
                                                   qic::Image::image(destination), qic::Image::mask(fill), 8, nullptr);
    EXPECT_EQ(out.intent(), qic::Image::Intent::image);
    expectPixelNear(pixel(out, 12, 4), {1, 0, 0, 1}, 0);
    expectPixelNear(pixel(out, 3, 4), {1, 0, 0, 1}, 0);

    const auto code = [&](auto&& f) {
        try {
            f();
        } catch (const qik::ImageKitError& e) {
            return e.code();
        }
        return 0;
    };
    EXPECT_EQ(code([&] {
                  (void)synthesis.createTexture(qic::Image::image(source), source.extent(), qic::Image::image(fill),
                                                qic::Image::image(destination), qic::Image::mask(fill), 8, nullptr);
              }),
              701)
        << "a mask without the mask intent";
    EXPECT_EQ(code([&] {
                  (void)synthesis.createTexture(qic::Image::image(source), cg::Rect::infinite(), std::nullopt,
                                                qic::Image::image(destination), qic::Image::mask(fill), 8, nullptr);
              }),
              701);
    EXPECT_EQ(code([&] {
                  (void)synthesis.createTexture(qic::Image::image(source), source.extent(),
                                                qic::Image::mask(ci::Image::black()), qic::Image::image(destination),
                                                qic::Image::mask(fill), 8, nullptr);
              }),
              361)
        << "no usable source pixel";
}

TEST(FaceDetector, FindsNoFacesWithoutCascadeOrInPlainImages) {
    const ci::Image plain = solid({0.8f, 0.6f, 0.5f, 1}, {0, 0, 120, 120});
    qik::FaceDetectorOptions missing;
    missing.cascadeDirectory = "/nonexistent/cascades";
    EXPECT_FALSE(qik::isFaceDetectorAvailable(missing));
    EXPECT_TRUE(qik::detectFaces(plain, missing).empty());
    EXPECT_TRUE(qik::detectFaces(ci::Image::empty()).empty());
    EXPECT_TRUE(qik::detectFaces(ci::Image::white()).empty()) << "infinite extent";
    if (!qik::isFaceDetectorAvailable()) {
        GTEST_SKIP() << "cascade files not installed";
    }
    EXPECT_TRUE(qik::detectFaces(plain).empty());
}

} // namespace
