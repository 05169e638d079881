// The classical segmentation back end on synthetic pictures (discs on textures, flat
// colour, faces handed to it); its quality beside the model's is SegmentationQualityTests.cpp.
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Page/FeatureSelection.hpp"
#include "QuorvinImageKit/Segmentation/ClassicalSegmentation.hpp"
#include "QuorvinImageKit/Segmentation/SegmentationCancellation.hpp"
#include "QuorvinImageKit/Segmentation/SegmentationRasters.hpp"
#include "QuorvinImageKit/Tests/SegmentationPictures.hpp"
#include "QuorvinImageKit/Tests/SelectionTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using qiktest::Disc;
using qiktest::discTruth;
using qiktest::errorCode;
using qiktest::greyPixels;
using qiktest::iou;
using qiktest::texturedPicture;
using qiktest::valueAt;

namespace {

// Callers get a segmentation whose analysis has already succeeded: performSegmentation throws when
// it finds no subject, so a picture without one fails here and not at a later query. The order
// matters to the tests below, as instanceMasks and mainSubjectMask refuse to answer before the
// analysis has run.
std::unique_ptr<qik::ImageSegmentation> performed(const ci::Image& image) {
    auto segmentation = qik::makeClassicalSegmentationServices()->makeSegmentation(image);
    segmentation->performSegmentation();
    return segmentation;
}

// A large page is read at the working size as the mean of what each working pixel covers,
// shares of pixels at its edges included, a band of the page at a time: a split between red
// and blue lands in the one pixel whose area it crosses, in that pixel's proportion, also
// where that pixel's rows lie in two bands (16 MB bands: 1677 rows of 2500 pixels), and a fine
// checkerboard is an even mean, not a pattern of its own.
TEST(ClassicalSegmentation, APageIsReadAtTheWorkingSizeAsTheMeanOfWhatEachPixelCovers) {
    // The split falls inside one working pixel either way. By rows each pixel covers 2000 / 9 ≈
    // 222.2 rows, so row 7 spans about 1555.6 to 1777.8 and is 0.65 red; that span also holds the
    // band border at 1677. By columns each covers 2500 / 7 ≈ 357.1, so column 4 starts near 1428.6
    // and is 0.76 red.
    constexpr int width = 2500, height = 2000, split = 1700;
    struct Case {
        const char* what;
        bool acrossRows;
        bool checkerboard;
    };
    for (const Case& c : {Case{"split along a row", true, false}, Case{"split along a column", false, false},
                          Case{"checkerboard", false, true}}) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
                const bool first = c.checkerboard ? (x + y) % 2 == 0 : (c.acrossRows ? y : x) < split;
                p[0] = first ? 255 : 0;
                p[1] = 0;
                p[2] = first ? 0 : 255;
                p[3] = 255;
            }
        }
        // The origin lies away from zero, so a reader that took buffer positions for image
        // coordinates would sample the wrong place.
        const ci::Image picture = qiktest::rgbaPicture(pixels, width, height, {-40, 25});
        // Neither 2500 by 7 nor 2000 by 9 divides evenly, so working pixels begin and end partway
        // through page pixels and the shares at their edges count.
        const cv::Size size(7, 9);
        const cv::Mat rgb = qik::segmentationRGB(picture, picture.extent(), size);
        ASSERT_EQ(rgb.size(), size) << c.what;
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                // The share of red in the area this pixel covers (rows from the top).
                const double from = c.acrossRows ? y * double(height) / size.height : x * double(width) / size.width;
                const double span = c.acrossRows ? double(height) / size.height : double(width) / size.width;
                // The quotient passes 1 for a pixel wholly before the split and drops below 0 for
                // one wholly after it; the clamp turns these into full red and full blue.
                const double red = c.checkerboard ? 0.5 : std::clamp((split - from) / span, 0.0, 1.0);
                const cv::Vec3b& v = rgb.at<cv::Vec3b>(y, x);
                // One level of slack covers rounding to whole bytes: a share of 0.65 is 165.75 in
                // red and 89.25 in blue.
                EXPECT_LE(std::abs(v[0] - 255 * red), 1.0) << c.what << " at " << x << ", " << y;
                EXPECT_LE(std::abs(v[2] - 255 * (1 - red)), 1.0) << c.what << " at " << x << ", " << y;
                EXPECT_EQ(v[1], 0) << c.what;
            }
        }
    }
}

TEST(ClassicalSegmentation, MasksOfAnImageAwayFromTheOriginCoverExactlyItsExtent) {
    const Disc disc{60, 45, 24, 220, 40, 50};
    const ci::Image picture = texturedPicture(120, 90, {disc}, {37, -12});
    const auto segmentation = performed(picture);
    const cg::Rect extent = picture.extent();
    ASSERT_EQ(extent, (cg::Rect{37, -12, 120, 90}));
    const auto instances = segmentation->instanceMasks();
    ASSERT_FALSE(instances.empty());
    std::vector<ci::Image> masks = instances;
    for (const auto& mask : {segmentation->foregroundMask(), segmentation->backgroundMask(),
                             segmentation->mainSubjectMask(), segmentation->heatMap()}) {
        // A missing mask ends the test here, before its optional is dereferenced in the next line
        // or in the pixel checks further down.
        ASSERT_TRUE(mask.has_value());
        masks.push_back(*mask);
    }
    for (const ci::Image& mask : masks) {
        EXPECT_EQ(mask.extent(), extent);
    }
    // Reading over the picture's own extent lets the disc's coordinates 60, 45 be used below
    // without adding the origin 37, −12.
    const auto foreground = greyPixels(*segmentation->foregroundMask(), extent);
    const auto background = greyPixels(*segmentation->backgroundMask(), extent);
    EXPECT_GE(valueAt(foreground, 120, 60, 45), 200) << "the disc's centre";
    EXPECT_LE(valueAt(foreground, 120, 3, 3), 40) << "the texture's corner";
    // No tolerance here: the background has to be the foreground's complement even after rounding
    // to bytes.
    EXPECT_EQ(valueAt(background, 120, 60, 45) + valueAt(foreground, 120, 60, 45), 255);
    EXPECT_GE(iou(foreground, discTruth(120, 90, disc)), 0.85);
}

TEST(ClassicalSegmentation, SeparateObjectsAreInstancesLargestFirst) {
    // The small disc is drawn first and lies further left, so neither drawing order nor a scan
    // from the left gives the expected result; area does, as 24² is almost three times 14².
    const Disc small{40, 50, 14, 230, 200, 30};
    const Disc large{110, 50, 24, 40, 60, 220};
    const ci::Image picture = texturedPicture(160, 100, {small, large});
    const auto segmentation = performed(picture);
    const auto instances = segmentation->instanceMasks();
    ASSERT_EQ(instances.size(), 2U);
    const auto first = greyPixels(instances[0], picture.extent());
    const auto second = greyPixels(instances[1], picture.extent());
    EXPECT_GE(valueAt(first, 160, 110, 50), 200);
    EXPECT_LE(valueAt(first, 160, 40, 50), 40);
    EXPECT_GE(valueAt(second, 160, 40, 50), 200);
    EXPECT_LE(valueAt(second, 160, 110, 50), 40);
}

TEST(ClassicalSegmentation, TheMainSubjectIsTheObjectOfHighestMeanSaliency) {
    const ci::Image picture = texturedPicture(160, 100, {{40, 50, 14, 230, 200, 30}, {110, 50, 24, 40, 60, 220}});
    const auto segmentation = performed(picture);
    const auto instances = segmentation->instanceMasks();
    ASSERT_GE(instances.size(), 2U);
    const auto heat = greyPixels(*segmentation->heatMap(), picture.extent());
    std::size_t best = 0;
    // Below any possible score, so the first instance is taken even if its score is 0; the strict
    // comparison keeps the earlier one on a tie.
    double bestScore = -1;
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const auto mask = greyPixels(instances[i], picture.extent());
        double sum = 0;
        for (std::size_t p = 0; p < mask.size(); ++p) {
            sum += (mask[p] / 255.0) * (heat[p] / 255.0);
        }
        if (sum > bestScore) {
            bestScore = sum;
            best = i;
        }
    }
    EXPECT_EQ(greyPixels(*segmentation->mainSubjectMask(), picture.extent()),
              greyPixels(instances[best], picture.extent()));
}

TEST(ClassicalSegmentation, NothingToFindIsNoSubject) {
    const auto services = qik::makeClassicalSegmentationServices();
    // One services object serves all three pictures, so a failed run must not spoil the next. The
    // failure is an error from performSegmentation, and afterwards the foreground query answers
    // with an empty optional instead of throwing.
    for (const ci::Image& picture :
         {texturedPicture(64, 48, {}, {0, 0}, true), ci::Image::empty(), ci::Image::constant({0.2, 0.4, 0.6, 1})}) {
        const auto segmentation = services->makeSegmentation(picture);
        EXPECT_EQ(errorCode([&] { segmentation->performSegmentation(); }), 350);
        EXPECT_FALSE(segmentation->foregroundMask().has_value());
    }
}

// A cancelled run stops at its next stage with nothing found; outside the scope the same
// segmentation then runs through.
TEST(ClassicalSegmentation, ACancelledRunStopsAndFindsNothing) {
    const ci::Image picture = texturedPicture(120, 90, {Disc{60, 45, 24, 220, 40, 50}});
    auto segmentation = qik::makeClassicalSegmentationServices()->makeSegmentation(picture);
    {
        // Declared before the scope and therefore destroyed after it, so the scope never refers to
        // a token that is gone.
        qtk::CancellationToken cancelled;
        cancelled.cancel();
        // performSegmentation takes no token; the run finds this one through the scope, and the
        // closing brace must come before the second run or that would be cancelled too.
        const qik::SegmentationCancellationScope scope(cancelled);
        EXPECT_THROW(segmentation->performSegmentation(), qtk::CancellationError);
    }
    EXPECT_FALSE(segmentation->foregroundMask().has_value());
    segmentation->performSegmentation();
    EXPECT_FALSE(segmentation->instanceMasks().empty());
}

TEST(ClassicalSegmentation, QueriesBeforeTheAnalysisAreRefused) {
    const auto segmentation =
        qik::makeClassicalSegmentationServices()->makeSegmentation(texturedPicture(64, 48, {{32, 24, 10, 250, 0, 0}}));
    // Two kinds of answer before the analysis: the instance and main subject queries throw 702,
    // while the three below return an empty optional, so callers must handle both.
    EXPECT_EQ(errorCode([&] { (void)segmentation->instanceMasks(); }), 702);
    EXPECT_EQ(errorCode([&] { (void)segmentation->mainSubjectMask(); }), 702);
    EXPECT_FALSE(segmentation->foregroundMask().has_value());
    EXPECT_FALSE(segmentation->backgroundMask().has_value());
    EXPECT_FALSE(segmentation->heatMap().has_value());
}

TEST(ClassicalSegmentation, IsTheDefaultAndNullInstallsNone) {
    EXPECT_TRUE(qik::segmentationServices().isAvailable(qik::SelectableFeature::foreground));
    EXPECT_TRUE(qik::segmentationServices().isAvailable(qik::SelectableFeature::mainSubject));
    EXPECT_TRUE(qik::segmentationServices().givesInstances());
    EXPECT_FALSE(qik::segmentationServices().backEndName().empty());
    // The services are shared by the whole process, so the previous ones are kept and put back at
    // the end. The checks between are EXPECT, not ASSERT, so that a failure still reaches the
    // restoring line.
    const auto previous = qik::setSegmentationServices(nullptr);
    // After null is installed segmentationServices() can still be called and simply reports
    // nothing as available.
    EXPECT_FALSE(qik::segmentationServices().isAvailable(qik::SelectableFeature::foreground));
    EXPECT_FALSE(qik::segmentationServices().givesInstances());
    qik::setSegmentationServices(previous);
}

// A figure: a pale head over a dark body, on the texture.
ci::Image figurePicture() {
    // The head covers rows 26 to 54 and the topmost body disc starts at row 57, so head and body
    // neither touch nor share a colour; the three body discs overlap into one shape.
    return texturedPicture(120, 160,
                           {{60, 40, 14, 230, 190, 160},
                            {60, 75, 18, 40, 40, 150},
                            {60, 100, 20, 40, 40, 150},
                            {60, 125, 22, 40, 40, 150}});
}

TEST(ClassicalSegmentation, PersonMattesGrowFromTheFaces) {
    const ci::Image picture = figurePicture();
    // The head in image coordinates: rows 26...54 from the top of 160.
    std::vector<cg::Rect> faces;
    // The lambda holds `faces` by reference, so the assignment further down reaches these same
    // services without building new ones.
    const auto services = qik::makeClassicalSegmentationServices({.faces = [&](const ci::Image&) { return faces; }});
    EXPECT_FALSE(services->personMatte(picture).has_value());

    // Image coordinates count up from the bottom: row 54 from the top becomes y = 106, and 28 is
    // twice the head's radius of 14.
    faces = {{46, 160 - 54, 28, 28}};
    const auto matte = services->personMatte(picture);
    ASSERT_TRUE(matte.has_value());
    EXPECT_EQ(matte->extent(), picture.extent());
    const auto grey = greyPixels(*matte, picture.extent());
    EXPECT_GE(valueAt(grey, 120, 60, 40), 200) << "the face";
    EXPECT_GE(valueAt(grey, 120, 60, 100), 200) << "the body below it";
    // The body is at most 22 wide on either side of column 60, so column 8 is well outside it.
    EXPECT_LE(valueAt(grey, 120, 8, 100), 40) << "beside the body";
    EXPECT_LE(valueAt(grey, 120, 60, 8), 40) << "above the head";
}

TEST(ClassicalSegmentation, SelectingPersonsWithoutAFaceIsNoSubject) {
    const auto previous = qik::setSegmentationServices(
        qik::makeClassicalSegmentationServices({.faces = [](const ci::Image&) { return std::vector<cg::Rect>{}; }}));
    auto page = qiktest::smallPage();
    EXPECT_EQ(errorCode([&] {
                  qik::selectFeature(*page, qik::SelectableFeature::persons, qik::SelectionMode::newSelection, 1, 0);
              }),
              350);
    qik::setSegmentationServices(previous);
    // The refused selection must leave the page without any selected pixels.
    EXPECT_TRUE(page->selectionMask()->isEmpty());
}

} // namespace
