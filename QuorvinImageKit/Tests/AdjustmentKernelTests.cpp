/*
 * Checks image kernels, texture synthesis and face detection on small drawn pictures whose results
 * can be worked out by hand. Most tests build solid rectangles, composite them, run one operation
 * and read single pixels back through the shared test helpers. The face tests depend on installed
 * cascade files and skip the parts that need them. One of them takes its expected boxes from
 * OpenCV's own classifier instead of from fixed numbers.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Faces/FaceDetector.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/TextureSynthesis/TextureSynthesis.hpp"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <span>
#include <tuple>
#include <vector>

namespace {

using namespace qiktest;

TEST(AdjustmentKernels, DetailSplitAddsBackToTheSource) {
    const ci::Image source =
        solid({0.7f, 0.2f, 0.4f, 1}, {0, 0, 8, 8}).compositedOver(solid({0, 0, 1, 1}, {0, 0, 16, 8}));
    // Clamping first extends the edge pixels outwards, so the blur does not mix transparency into
    // the border.
    const ci::Image coarse = source.clampedToExtent().applyingGaussianBlur(2);
    const ci::Image back = qik::qik_added(qik::qik_subtracted(source, coarse), coarse);
    // Columns 7 and 8 lie on either side of the colour seam, where the detail is largest. At 8 the
    // source has no red but the blur does, so the difference is negative there and has to survive
    // for the sum to match.
    for (double x : {1.0, 7.0, 8.0, 15.0}) {
        expectPixelNear(pixel(back, x, 3), pixel(source, x, 3), 1e-5f);
    }
    // The two rectangles do not overlap, so neither a union nor an intersection of extents would
    // give this result.
    EXPECT_EQ(qik::qik_subtracted(solid({1, 1, 1, 1}, {0, 0, 2, 2}), solid({1, 1, 1, 1}, {5, 5, 2, 2})).extent(),
              (cg::Rect{0, 0, 2, 2}))
        << "the receiver's extent";
}

TEST(AdjustmentKernels, HsvMaskSelectsTheRangesWithSoftEdges) {
    const auto maskAt = [](ci::Color c) {
        return pixel(qik::qik_hsvMask(solid(c, {0, 0, 1, 1}), 0, 30, 5, 0.3, 0.7, 0.2, 0.2, 1.2, 0.2), 0, 0)[0];
    };
    // Hue is about 26 degrees, saturation 0.44 and value 0.8, each well inside its range.
    EXPECT_NEAR(maskAt({0.8f, 0.6f, 0.45f, 1}), 1, 1e-5);   // skin
    EXPECT_NEAR(maskAt({0.2f, 0.45f, 0.9f, 1}), 0, 1e-5);   // sky
    EXPECT_NEAR(maskAt({0.2f, 0.8f, 0.3f, 1}), 0, 1e-5);    // foliage
    // Saturation 0 is 0.3 below the lower limit of 0.3, further than its soft edge of 0.2 reaches.
    EXPECT_NEAR(maskAt({0.8f, 0.8f, 0.8f, 1}), 0, 1e-5);    // grey: no saturation
    // Green 0.32 and blue 0.34 give a hue of 60 × (-0.02 / 0.48) = -2.5, that is 357.5 degrees.
    // That is halfway through the soft edge of 5 below 0, hence about 0.5.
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
    // Radius 3 from column 2 reaches column -1, outside the image; from column 3 it stops at
    // column 0, still white. Row 15 keeps the black pixel at row 10 out of reach in both cases.
    EXPECT_EQ(pixel(boxed, 2, 15)[0], 0) << "the edge erodes";
    EXPECT_EQ(pixel(boxed, 3, 15)[0], 1);
    // Pixel (13, 13) is 3 away from the black one on each axis, just within the square, while
    // column 14 is 4 away.
    EXPECT_EQ(pixel(boxed, 13, 13)[0], 0) << "the square reaches the diagonal";
    EXPECT_EQ(pixel(boxed, 14, 10)[0], 1);
    f->setValue(qik::kInputCircularKey, 1.0);
    const ci::Image round = *f->outputImage();
    EXPECT_EQ(pixel(round, 13, 10)[0], 0);
    // The diagonal distance is √18, about 4.24, which is beyond a radius of 3; (13, 10) is exactly
    // 3 away and still erodes.
    EXPECT_EQ(pixel(round, 13, 13)[0], 1) << "the disc does not";
    // A negative radius gives no image at all, not an unchanged copy of the input.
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
    // Columns 9 and 10 touch the edge, and its step of 1 is far above the threshold of 0.25, so
    // neither side may take anything from the other.
    expectPixelNear(pixel(out, 9, 5), {0, 0, 0, 1}, 1e-6f);
    expectPixelNear(pixel(out, 10, 5), {1, 1, 1, 1}, 1e-6f);
    // Below the threshold it averages.
    f->setValue(ci::kInputImageKey, solid({0.5f, 0.5f, 0.5f, 1}, {0, 0, 10, 10})
                                        .compositedOver(solid({0.6f, 0.6f, 0.6f, 1}, {0, 0, 20, 10}))
                                        .clampedToExtent());
    // The step is now 0.1, below the threshold. A plain mean over columns 6 to 14 would be (4 ×
    // 0.5 + 5 × 0.6) / 9, about 0.556, which the limits below allow while ruling out an untouched
    // 0.6.
    const float mid = pixel(*f->outputImage(), 10, 5)[0];
    EXPECT_GT(mid, 0.52f);
    EXPECT_LT(mid, 0.58f);
}

TEST(TextureSynthesis, FillsTheMaskFromTheSourceAndRefusesBadInput) {
    // Left half known red, right half to fill; the source offers only red.
    const ci::Image source = solid({1, 0, 0, 1}, {0, 0, 16, 8});
    const ci::Image destination = solid({1, 0, 0, 1}, {0, 0, 8, 8});
    // White marks what to fill: columns 8 to 15, which the destination does not cover.
    const ci::Image fill = solid({0, 0, 0, 1}, {0, 0, 8, 8}).compositedOver(solid({1, 1, 1, 1}, {0, 0, 16, 8}));
    qik::TextureSynthesis synthesis({0, 0, 16, 8});
    const qic::Image out = synthesis.createTexture(qic::Image::image(source), source.extent(), std::nullopt,
                                                   qic::Image::image(destination), qic::Image::mask(fill), 8, nullptr);
    EXPECT_EQ(out.intent(), qic::Image::Intent::image);
    // The tolerance is 0 because red is the only colour on offer, so any blending with another
    // would show.
    expectPixelNear(pixel(out, 12, 4), {1, 0, 0, 1}, 0);
    expectPixelNear(pixel(out, 3, 4), {1, 0, 0, 1}, 0);

    // Gives the error's code, or 0 when nothing is thrown; an exception of another type escapes
    // and fails the test.
    const auto code = [&](auto&& f) {
        try {
            f();
        } catch (const qik::ImageKitError& e) {
            return e.code();
        }
        return 0;
    };
    // The picture is the same one that serves as fill mask, but wrapped as an image, so only its
    // intent can be what is refused.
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
    // This source mask is of the right kind but black everywhere, so it passes the intent check
    // and fails later with a code of its own.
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
    // This and the next check come before the skip, so they have to hold whether or not the
    // cascade files are installed.
    EXPECT_TRUE(qik::detectFaces(ci::Image::empty()).empty());
    EXPECT_TRUE(qik::detectFaces(ci::Image::white()).empty()) << "infinite extent";
    if (!qik::isFaceDetectorAvailable()) {
        GTEST_SKIP() << "cascade files not installed";
    }
    EXPECT_TRUE(qik::detectFaces(plain).empty());
}

// Three drawn faces of different sizes, on grey: light ovals with dark eyes and mouth.
cv::Mat drawnFaces() {
    // cv::Mat takes rows first, so the picture is 400 wide and 300 high.
    cv::Mat grey(300, 400, CV_8U, cv::Scalar(120));
    for (const auto& [x, y, side] : {std::tuple{100, 125, 60}, std::tuple{260, 150, 100}, std::tuple{350, 50, 30}}) {
        const cv::Point centre(x, y);
        // cv::Size holds half axes here: a side of 60 draws an oval 60 wide and about 72 high.
        cv::ellipse(grey, centre, cv::Size(side / 2, side * 6 / 10), 0, 0, 360, cv::Scalar(200), cv::FILLED,
                    cv::LINE_AA);
        for (const int eye : {-1, 1}) {
            // Rows grow downwards, so the negative offset puts the eyes above the centre. For a
            // side of 60 they sit 12 to each side and 7 up.
            cv::ellipse(grey, centre + cv::Point(eye * side / 5, -side / 8), cv::Size(side / 9, side / 16), 0, 0, 360,
                        cv::Scalar(40), cv::FILLED, cv::LINE_AA);
        }
        cv::ellipse(grey, centre + cv::Point(0, side / 4), cv::Size(side / 6, side / 22), 0, 0, 360, cv::Scalar(80),
                    cv::FILLED, cv::LINE_AA);
    }
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 1.5);
    return grey;
}

// The search looks at its token between scales, one classifier call a scale: it must find what
// one multi-scale call of the classifier over the same levels finds.
TEST(FaceDetector, FindsWhatOneMultiScaleSearchFindsAndStopsWhenCancelled) {
    if (!qik::isFaceDetectorAvailable()) {
        GTEST_SKIP() << "cascade files not installed";
    }
    const cv::Mat grey = drawnFaces();
    // Filling with 255 sets the alpha bytes; the loop then overwrites just the three colour bytes
    // of each pixel. Indexing `data` as a single run relies on the matrix having no gaps between
    // rows.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(grey.total()) * 4, 255);
    for (std::size_t i = 0; i < grey.total(); ++i) {
        std::fill_n(rgba.begin() + static_cast<std::ptrdiff_t>(4 * i), 3, grey.data[i]);
    }
    const ci::Image picture =
        ci::Image::fromBitmap(std::as_bytes(std::span(rgba)), 4 * grey.cols, grey.cols, grey.rows, ci::Format::RGBA8);

    cv::Mat equalised;
    cv::equalizeHist(grey, equalised);
    cv::CascadeClassifier classifier("/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml");
    ASSERT_FALSE(classifier.empty());
    std::vector<cv::Rect> found;
    // The scale step is 1.1, a face needs 3 neighbouring hits, and the smallest window is 24 × 24,
    // below the smallest drawn side of 30. The exact comparison further down holds only while
    // detectFaces searches with equivalent settings.
    classifier.detectMultiScale(equalised, found, 1.1, 3, 0, cv::Size(24, 24));
    using Box = std::tuple<double, double, double, double>;
    std::vector<Box> expected;
    for (const cv::Rect& r : found) {
        // OpenCV measures from the top and the image from the bottom, so a box at row 90 with
        // height 70 gets y = 300 - 90 - 70 = 140.
        expected.emplace_back(r.x, grey.rows - r.y - r.height, r.width, r.height);
    }
    std::vector<Box> faces;
    for (const qik::FaceFeature& face : qik::detectFaces(picture)) {
        faces.emplace_back(face.bounds.minX(), face.bounds.minY(), face.bounds.width(), face.bounds.height());
    }
    // Both lists are sorted because the order in which faces are reported is not part of the
    // comparison.
    std::sort(expected.begin(), expected.end());
    std::sort(faces.begin(), faces.end());
    // Without this count, two empty lists would pass as equal.
    EXPECT_EQ(expected.size(), 3u) << "the drawn faces are found";
    EXPECT_EQ(faces, expected);

    // The token is cancelled before the call, and the search has to throw rather than return an
    // empty list, which would read as no faces found.
    qtk::CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW((void)qik::detectFaces(picture, {}, cancelled), qtk::CancellationError);
}

} // namespace
