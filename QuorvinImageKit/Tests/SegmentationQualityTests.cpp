// The measured quality of the main subject, by both back ends, on pictures with a known
// subject: the intersection over union of the mask with the truth must reach each row's
// floor. The model column runs the real salient-object model that
// scripts/install-segmentation-model installs (.ci/run installs it); without it that column
// skips, saying why.
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Segmentation/ClassicalSegmentation.hpp"
#include "QuorvinImageKit/Segmentation/ModelSegmentation.hpp"
#include "QuorvinImageKit/Segmentation/SegmentationCancellation.hpp"
#include "QuorvinImageKit/Tests/SegmentationModelTestSupport.hpp"
#include "QuorvinImageKit/Tests/SegmentationPictures.hpp"
#include "QuorvinImageKit/Tests/SelectionTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct QualityCase {
    std::string name;
    ci::Image picture;
    std::vector<bool> truth;
    double modelFloor;
    double classicalFloor;
};

// The rows of the table; the duck's two only with the corpus.
std::vector<QualityCase> qualityCases() {
    std::vector<QualityCase> cases;
    if (const auto duck = qiktest::corpusDuck()) {
        const cg::Rect& rect = duck->rect;
        // Its yellow and red are colours of the rainbow, and it reaches two edges of its tile.
        cases.push_back(
            {"duck on rainbow", duck->duck.compositedOver(duck->rainbow).cropped(rect), duck->truth, 0.90, 0.60});
        const ci::Image noise = qiktest::texturedPicture(int(rect.width()), int(rect.height()), {}, rect.origin);
        cases.push_back({"duck on noise", duck->duck.compositedOver(noise).cropped(rect), duck->truth, 0.95, 0.93});
    } else {
        std::printf("no corpus at %s: the duck's rows are left out\n", qiktest::corpusDuckFile().c_str());
    }
    cases.push_back({"bunny on flat red", qiktest::bunnyOnRed(), qiktest::bunnyTruth(), 0.95, 0.90});
    const qiktest::Disc disc{150, 100, 55, 200, 90, 60};
    cases.push_back({"disc on texture", qiktest::texturedPicture(300, 200, {disc}), qiktest::discTruth(300, 200, disc),
                     0.99, 0.95});
    // A backdrop of colours that change across the picture, none of them at the frame the
    // colour of the middle.
    cases.push_back(
        {"disc on gradient", qiktest::discOnGradient(disc), qiktest::discTruth(300, 200, disc), 0.95, 0.95});
    return cases;
}

double mainSubjectIoU(qik::SegmentationServices& services, const QualityCase& c) {
    auto segmentation = services.makeSegmentation(c.picture);
    segmentation->performSegmentation();
    const auto mask = segmentation->mainSubjectMask();
    if (!mask) {
        return 0;
    }
    return qiktest::iou(qiktest::greyPixels(*mask, c.picture.extent()), c.truth);
}

// A uniform picture shows no subject: code 350, by either back end.
void expectUniformIsNoSubject(qik::SegmentationServices& services) {
    for (const ci::Image& picture : {qiktest::texturedPicture(96, 64, {}, {0, 0}, true),
                                     ci::Image::constant({0.2, 0.4, 0.6, 1}).cropped({0, 0, 128, 128})}) {
        const auto segmentation = services.makeSegmentation(picture);
        EXPECT_EQ(qiktest::errorCode([&] { segmentation->performSegmentation(); }), 350) << services.backEndName();
        EXPECT_FALSE(segmentation->foregroundMask().has_value());
    }
}

TEST(SegmentationQuality, ClassicalBackEnd) {
    const auto services = qik::makeClassicalSegmentationServices();
    for (const QualityCase& c : qualityCases()) {
        const double score = mainSubjectIoU(*services, c);
        std::printf("classical  %-18s main-subject IoU %.3f (floor %.2f)\n", c.name.c_str(), score, c.classicalFloor);
        EXPECT_GE(score, c.classicalFloor) << c.name;
    }
    expectUniformIsNoSubject(*services);
}

// The subject tool hands over only what its rectangle covers: a rectangle drawn loosely
// around a small green ellipse on grey selects all of the ellipse and nothing around it.
TEST(SegmentationQuality, ClassicalFindsAllOfASmallSubjectInItsRectangle) {
    constexpr int width = 300;
    constexpr int height = 200;
    const auto onEllipse = [](double x, double y) {
        const double dx = (x - 150) / 20;
        const double dy = (y - 100) / 12;
        return dx * dx + dy * dy <= 1;
    };
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            const bool inside = onEllipse(x + 0.5, y + 0.5);
            p[0] = inside ? 40 : 170;
            p[1] = inside ? 160 : 170;
            p[2] = inside ? 60 : 170;
            p[3] = 255;
        }
    }
    // Rows 70...130 and columns 110...190 from the top-left; the picture's rows run upward.
    const cg::Rect area{110, double(height - 130), 80, 60};
    const ci::Image picture = qiktest::rgbaPicture(pixels, width, height, {0, 0}).cropped(area);
    std::vector<bool> truth;
    for (int y = 70; y < 130; ++y) {
        for (int x = 110; x < 190; ++x) {
            truth.push_back(onEllipse(x + 0.5, y + 0.5));
        }
    }
    auto segmentation = qik::makeClassicalSegmentationServices()->makeSegmentation(picture);
    segmentation->performSegmentation();
    const double score = qiktest::iou(qiktest::greyPixels(*segmentation->mainSubjectMask(), area), truth);
    std::printf("classical  ellipse in its rectangle main-subject IoU %.3f\n", score);
    EXPECT_GE(score, 0.9);
}

class SalientObjectModelTest : public testing::Test {
protected:
    void SetUp() override {
        model = qiktest::installedSalientObjectModel();
        if (!model) {
            GTEST_SKIP() << qiktest::missingSalientObjectModelReason();
        }
        store.link(*model, "SalientObject.onnx");
        services = qik::makeModelSegmentationServices();
        // The name is told from the file's header; a run loads the network, and a network
        // that does not load would leave the classical back end serving under the tests.
        const std::uint64_t loads = qik::segmentationModelLoads();
        services->makeSegmentation(qiktest::bunnyOnRed())->performSegmentation();
        ASSERT_EQ(qik::segmentationModelLoads(), loads + 1);
        ASSERT_EQ(services->backEndName().rfind("Model (SalientObject.onnx)", 0), 0U)
            << "the installed model does not load: " << services->backEndName();
    }

    std::optional<std::filesystem::path> model;
    qiktest::ScopedSegmentationModelStore store;
    std::shared_ptr<qik::SegmentationServices> services;
};

TEST_F(SalientObjectModelTest, QualityTable) {
    for (const QualityCase& c : qualityCases()) {
        const double score = mainSubjectIoU(*services, c);
        std::printf("model      %-18s main-subject IoU %.3f (floor %.2f)\n", c.name.c_str(), score, c.modelFloor);
        EXPECT_GE(score, c.modelFloor) << c.name;
    }
    expectUniformIsNoSubject(*services);
}

// The run reports its progress from start to end, and a cancel while the network runs ends
// the run at once, long before the network is done.
TEST_F(SalientObjectModelTest, ReportsProgressAndStopsWhenCancelled) {
    const ci::Image picture = qiktest::bunnyOnRed();
    std::vector<double> reported;
    {
        const qik::SegmentationProgressScope progress([&](double fraction) { reported.push_back(fraction); });
        services->makeSegmentation(picture)->performSegmentation();
    }
    ASSERT_GE(reported.size(), 3U);
    EXPECT_EQ(reported.back(), 1.0);
    for (std::size_t i = 1; i < reported.size(); ++i) {
        EXPECT_GE(reported[i], reported[i - 1]) << "progress never goes back";
    }

    qtk::CancellationToken token;
    std::atomic<bool> cancelledOnce{false};
    auto segmentation = services->makeSegmentation(picture);
    std::chrono::steady_clock::time_point cancelledAt;
    const qik::SegmentationCancellationScope scope(token);
    // The first report inside the network's run cancels.
    const qik::SegmentationProgressScope progress([&](double fraction) {
        if (fraction > 0.1 && !cancelledOnce.exchange(true)) {
            cancelledAt = std::chrono::steady_clock::now();
            token.cancel();
        }
    });
    EXPECT_THROW(segmentation->performSegmentation(), qtk::CancellationError);
    const auto waited = std::chrono::steady_clock::now() - cancelledAt;
    EXPECT_TRUE(cancelledOnce.load());
    EXPECT_LT(waited, std::chrono::milliseconds(500)) << "the run gave up at once";
    EXPECT_FALSE(segmentation->mainSubjectMask().has_value());
}

// Persons: the model's subject where a face is, nothing without a face.
TEST_F(SalientObjectModelTest, PersonsAreItsSubjectsWithAFace) {
    std::vector<cg::Rect> faces;
    const auto withFaces = qik::makeModelSegmentationServices(nullptr, [&](const ci::Image&) { return faces; });
    const ci::Image picture = qiktest::bunnyOnRed();
    EXPECT_FALSE(withFaces->personMatte(picture).has_value()) << "no face, no person";
    // The bunny's head (rows 62...114 from the top of 200).
    faces = {{125, 200 - 110, 50, 44}};
    const auto matte = withFaces->personMatte(picture);
    ASSERT_TRUE(matte.has_value());
    EXPECT_GE(qiktest::iou(qiktest::greyPixels(*matte, picture.extent()), qiktest::bunnyTruth()), 0.9);
    // A "face" on the backdrop selects nothing of it.
    faces = {{10, 10, 30, 30}};
    EXPECT_FALSE(withFaces->personMatte(picture).has_value());
}

} // namespace
