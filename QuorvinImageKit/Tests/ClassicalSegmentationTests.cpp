// The classical segmentation back end on synthetic pictures (discs on textures, flat
// colour, faces handed to it) and on a photographed subject of the corpus.
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/Page/FeatureSelection.hpp"
#include "QuorvinImageKit/Segmentation/ClassicalSegmentation.hpp"
#include "QuorvinImageKit/Segmentation/SegmentationCancellation.hpp"
#include "QuorvinImageKit/Tests/CorpusPictures.hpp"
#include "QuorvinImageKit/Tests/SelectionTestSupport.hpp"

#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"

#include "Platform/ci/Context.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

using qiktest::errorCode;

namespace {

// Main-subject IoU floors, a little under what the classical back end reached when they
// were set: disc on texture 0.999, duck on noise 0.979. The duck on the file's rainbow
// reached 0.002 (its yellow and red are colours of the rainbow): measured and printed, no
// floor yet.
constexpr double kDiscFloor = 0.95;
constexpr double kDuckOnNoiseFloor = 0.93;

struct Disc {
    double x;
    double y;
    double radius;
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

// A width × height RGBA picture of a fine grey-green noise texture with the discs on it,
// rows from the top, at `origin`.
ci::Image texturedPicture(int width, int height, const std::vector<Disc>& discs, cg::Point origin = {0, 0},
                          bool flat = false) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-30, 30);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            const int n = flat ? 0 : noise(random);
            p[0] = static_cast<std::uint8_t>(110 + n);
            p[1] = static_cast<std::uint8_t>(130 + n);
            p[2] = static_cast<std::uint8_t>(100 + n / 2);
            p[3] = 255;
            for (const Disc& d : discs) {
                if (std::hypot(x + 0.5 - d.x, y + 0.5 - d.y) <= d.radius) {
                    p[0] = d.r;
                    p[1] = d.g;
                    p[2] = d.b;
                }
            }
        }
    }
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(pixels.data()), pixels.size());
    return ci::Image::fromBitmap(bytes, static_cast<std::size_t>(width) * 4, width, height, ci::Format::RGBA8)
        .offset(origin.x, origin.y);
}

// The grey values of a mask over the rectangle, rows from the top.
std::vector<std::uint8_t> greyPixels(const ci::Image& mask, const cg::Rect& rect) {
    const auto width = static_cast<std::int64_t>(rect.width());
    const auto height = static_cast<std::int64_t>(rect.height());
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4));
    ci::Context().render(mask.compositedOver(ci::Image::black()), rect,
                         ci::RenderDestination::memory(rgba.data(), width, height, static_cast<std::size_t>(width) * 4,
                                                       ci::Format::RGBA8));
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < grey.size(); ++i) {
        grey[i] = rgba[i * 4];
    }
    return grey;
}

// The mask's value at (x, y) counted from the picture's top-left corner.
int valueAt(const std::vector<std::uint8_t>& grey, int width, int x, int y) {
    return grey[static_cast<std::size_t>(y) * width + x];
}

// Intersection over union of mask ≥ 128 with the truth.
double iou(const std::vector<std::uint8_t>& mask, const std::vector<bool>& truth) {
    std::size_t both = 0;
    std::size_t either = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const bool m = mask[i] >= 128;
        both += (m && truth[i]) ? 1 : 0;
        either += (m || truth[i]) ? 1 : 0;
    }
    return either == 0 ? 0.0 : double(both) / double(either);
}

std::vector<bool> discTruth(int width, int height, const Disc& d) {
    std::vector<bool> truth(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            truth[static_cast<std::size_t>(y) * width + x] = std::hypot(x + 0.5 - d.x, y + 0.5 - d.y) <= d.radius;
        }
    }
    return truth;
}

std::unique_ptr<qik::ImageSegmentation> performed(const ci::Image& image) {
    auto segmentation = qik::makeClassicalSegmentationServices()->makeSegmentation(image);
    segmentation->performSegmentation();
    return segmentation;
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
        ASSERT_TRUE(mask.has_value());
        masks.push_back(*mask);
    }
    for (const ci::Image& mask : masks) {
        EXPECT_EQ(mask.extent(), extent);
    }
    const auto foreground = greyPixels(*segmentation->foregroundMask(), extent);
    const auto background = greyPixels(*segmentation->backgroundMask(), extent);
    EXPECT_GE(valueAt(foreground, 120, 60, 45), 200) << "the disc's centre";
    EXPECT_LE(valueAt(foreground, 120, 3, 3), 40) << "the texture's corner";
    EXPECT_EQ(valueAt(background, 120, 60, 45) + valueAt(foreground, 120, 60, 45), 255);
    EXPECT_GE(iou(foreground, discTruth(120, 90, disc)), 0.85);
}

TEST(ClassicalSegmentation, SeparateObjectsAreInstancesLargestFirst) {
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
        qtk::CancellationToken cancelled;
        cancelled.cancel();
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
    const auto previous = qik::setSegmentationServices(nullptr);
    EXPECT_FALSE(qik::segmentationServices().isAvailable(qik::SelectableFeature::foreground));
    EXPECT_FALSE(qik::segmentationServices().givesInstances());
    qik::setSegmentationServices(previous);
}

// A figure: a pale head over a dark body, on the texture.
ci::Image figurePicture() {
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
    const auto services = qik::makeClassicalSegmentationServices({.faces = [&](const ci::Image&) { return faces; }});
    EXPECT_FALSE(services->personMatte(picture).has_value());

    faces = {{46, 160 - 54, 28, 28}};
    const auto matte = services->personMatte(picture);
    ASSERT_TRUE(matte.has_value());
    EXPECT_EQ(matte->extent(), picture.extent());
    const auto grey = greyPixels(*matte, picture.extent());
    EXPECT_GE(valueAt(grey, 120, 60, 40), 200) << "the face";
    EXPECT_GE(valueAt(grey, 120, 60, 100), 200) << "the body below it";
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
    EXPECT_TRUE(page->selectionMask()->isEmpty());
}

// The measured quality of the main subject on pictures with a known subject. The floors sit
// a little under what this back end reached when they were set (stated beside each).
TEST(ClassicalSegmentationQuality, DiscOnTexture) {
    const Disc disc{150, 100, 55, 200, 90, 60};
    const ci::Image picture = texturedPicture(300, 200, {disc});
    const auto mask = greyPixels(*performed(picture)->mainSubjectMask(), picture.extent());
    const double score = iou(mask, discTruth(300, 200, disc));
    std::printf("disc on texture: main-subject IoU %.3f\n", score);
    EXPECT_GE(score, kDiscFloor);
}

// The photographed duck of the corpus file (its alpha at one half and above is the truth),
// over the file's rainbow and over a noise texture.
TEST(ClassicalSegmentationQuality, DuckOnRainbowAndOnTexture) {
    const std::filesystem::path path =
        std::filesystem::path(QV_CORPUS_DIR) / "psd" / "blend-modes" / "rgb-blend-modes.psd";
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "no corpus at " << path;
    }
    const auto pages = qik::pagesFromPSD(qio::PSDWrapper(qiktest::readFile(path)));
    ASSERT_FALSE(pages.empty());
    const auto& page = *pages.front();
    std::shared_ptr<qik::ImageLayer> duck;
    std::shared_ptr<qik::ImageLayer> rainbow;
    std::string titles;
    const std::function<void(const qik::GroupLayer&)> walk = [&](const qik::GroupLayer& group) {
        for (const auto& layer : group.layers()) {
            const std::string title = layer->title().value_or("");
            titles += "'" + title + "' ";
            // The first group, "Normal", holds the rainbow rectangle under the duck.
            if (title.find("duck") != std::string::npos && !duck) {
                duck = layer;
            } else if (title.find("Rectangle") != std::string::npos && !rainbow) {
                rainbow = layer;
            }
            if (const auto* sub = dynamic_cast<const qik::GroupLayer*>(layer.get())) {
                walk(*sub);
            }
        }
    };
    walk(*page.rootLayer());
    ASSERT_TRUE(duck && rainbow) << "layers: " << titles;
    const cg::Rect pageRect{double(page.origin().x), double(page.origin().y), double(page.size().width),
                            double(page.size().height)};
    // The group's tile: the rainbow's rectangle.
    const ci::Image rainbowImage = rainbow->outputImage(qic::RenderContext::defaultContext()).ciImage();
    const cg::Rect rect = rainbowImage.extent().intersection(pageRect).integral();
    ASSERT_FALSE(rect.isEmpty());
    const ci::Image duckImage = duck->outputImage(qic::RenderContext::defaultContext()).ciImage().cropped(rect);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(rect.width() * rect.height() * 4));
    ci::Context().render(duckImage, rect,
                         ci::RenderDestination::memory(rgba.data(), std::int64_t(rect.width()),
                                                       std::int64_t(rect.height()),
                                                       static_cast<std::size_t>(rect.width()) * 4, ci::Format::RGBA8));
    std::vector<bool> truth(rgba.size() / 4);
    for (std::size_t i = 0; i < truth.size(); ++i) {
        truth[i] = rgba[i * 4 + 3] >= 128;
    }
    const ci::Image noise = texturedPicture(int(rect.width()), int(rect.height()), {}, rect.origin);
    struct Backdrop {
        const char* name;
        ci::Image image;
        std::optional<double> floor;
    };
    for (const Backdrop& backdrop :
         {Backdrop{"rainbow", rainbowImage.cropped(rect), std::nullopt}, Backdrop{"noise", noise, kDuckOnNoiseFloor}}) {
        const ci::Image picture = duckImage.compositedOver(backdrop.image).cropped(rect);
        const auto mask = greyPixels(*performed(picture)->mainSubjectMask(), rect);
        const double score = iou(mask, truth);
        std::printf("duck on %s: main-subject IoU %.3f\n", backdrop.name, score);
        ASSERT_EQ(mask.size(), truth.size());
        if (backdrop.floor) {
            EXPECT_GE(score, *backdrop.floor) << backdrop.name;
        }
    }
}

} // namespace
