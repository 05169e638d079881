// The model back end of segmentation with tiny ONNX models in a temporary user store: the
// salient-object rules, a model of the wrong output size, and files that must leave the
// classical back end serving.
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Faces/FaceDetector.hpp"
#include "QuorvinImageKit/Segmentation/ClassicalSegmentation.hpp"
#include "QuorvinImageKit/Segmentation/ModelHeader.hpp"
#include "QuorvinImageKit/Segmentation/ModelSegmentation.hpp"
#include "QuorvinImageKit/Tests/CorpusPictures.hpp"
#include "QuorvinImageKit/Tests/SegmentationModelTestSupport.hpp"
#include "QuorvinImageKit/Tests/SelectionTestSupport.hpp"

#include "Platform/ci/Context.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// A red disc on blue, width × height, at `origin`: the fixture model's map is bright on the
// disc only.
ci::Image redDiscOnBlue(int width, int height, cg::Point origin) {
    // The cast comes first so that the product is formed in size_t and not in int.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            // Distances are taken from pixel centres, hence the 0.5. At 200 × 150 the disc has its
            // centre at (100, 75) and a radius of 45.
            const bool disc = std::hypot(x + 0.5 - width * 0.5, y + 0.5 - height * 0.5) <= height * 0.3;
            p[0] = disc ? 230 : 20;
            p[1] = disc ? 30 : 40;
            p[2] = disc ? 30 : 200;
            p[3] = 255;
        }
    }
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(pixels.data()), pixels.size());
    // The offset moves the extent away from the origin, so a mask returned at (0, 0) would be
    // noticed.
    return ci::Image::fromBitmap(bytes, static_cast<std::size_t>(width) * 4, width, height, ci::Format::RGBA8)
        .offset(origin.x, origin.y);
}

// The mask's grey value at (x, y) from the top-left corner of `extent`.
int modelMaskValue(const ci::Image& mask, const cg::Rect& extent, int x, int y) {
    std::uint8_t rgba[4] = {};
    // Image coordinates run upwards while the probes count down from the top. For an extent of 200
    // × 150 at (30, -20), maxY is 130 and the probe (0, 0) reads the pixel at (30, 129).
    const cg::Rect pixel{extent.minX() + x, extent.maxY() - y - 1, 1, 1};
    // Laid over black so that transparent or uncovered places read as 0.
    ci::Context().render(mask.compositedOver(ci::Image::black()), pixel,
                         ci::RenderDestination::memory(rgba, 1, 1, 4, ci::Format::RGBA8));
    return rgba[0];
}

// Asked of the classical back end itself, so the tests compare against whatever name it gives and
// not a spelled-out one.
const std::string kClassicalName = qik::makeClassicalSegmentationServices()->backEndName();

// The store is declared before the services, so it is in place when they are made and outlives
// them.
class ModelSegmentationTest : public testing::Test {
protected:
    qiktest::ScopedSegmentationModelStore store;
    std::shared_ptr<qik::SegmentationServices> services = qik::makeModelSegmentationServices();
};

TEST_F(ModelSegmentationTest, ASalientObjectModelServesEveryMaskAtTheImagesExtent) {
    // The same services object is asked before and after the file is put in place: the store is
    // looked at again on a later call, not only at construction.
    EXPECT_EQ(services->backEndName(), kClassicalName) << "no model: the classical back end";
    store.put("salient-320.onnx", "SalientObject.onnx");
    // Who serves persons depends on whether a face detector is available where the test runs, so
    // both names are accepted accordingly.
    EXPECT_EQ(services->backEndName(), qik::isFaceDetectorAvailable()
                                           ? "Model (SalientObject.onnx), persons: its subjects with a face"
                                           : "Model (SalientObject.onnx), persons: " + kClassicalName);
    EXPECT_TRUE(services->givesInstances());
    for (const auto feature : {qik::SelectableFeature::foreground, qik::SelectableFeature::background,
                               qik::SelectableFeature::mainSubject}) {
        EXPECT_TRUE(services->isAvailable(feature));
    }

    const ci::Image picture = redDiscOnBlue(200, 150, {30, -20});
    const cg::Rect extent = picture.extent();
    auto segmentation = services->makeSegmentation(picture);
    // Making a segmentation computes nothing. Before performSegmentation the masks are absent,
    // which is not an error.
    EXPECT_FALSE(segmentation->foregroundMask()) << "nothing before a run";
    EXPECT_TRUE(segmentation->instanceMasks().empty());
    segmentation->performSegmentation();

    const auto foreground = segmentation->foregroundMask();
    const auto background = segmentation->backgroundMask();
    const auto subject = segmentation->mainSubjectMask();
    const auto heat = segmentation->heatMap();
    const auto instances = segmentation->instanceMasks();
    ASSERT_TRUE(foreground && background && subject && heat);
    // The checks below index instances[0], so the count is asserted and not merely expected.
    ASSERT_EQ(instances.size(), 1U) << "the one salient mask is the one object";
    for (const ci::Image& mask : {*foreground, *background, *subject, *heat, instances[0]}) {
        EXPECT_EQ(mask.extent(), extent);
    }
    struct Probe {
        int x;
        int y;
        bool onDisc;
    };
    // The disc has radius 45 about (100, 75): (85, 60) is about 21 away and inside, the other two
    // probes lie far outside.
    for (const Probe& probe : {Probe{100, 75, true}, Probe{85, 60, true}, Probe{5, 5, false}, Probe{190, 140, false}}) {
        const int value = modelMaskValue(*foreground, extent, probe.x, probe.y);
        // Together the two comparisons leave no middle ground. A value of 120 fails the first on
        // the disc and the second off it.
        EXPECT_EQ(value >= 200, probe.onDisc) << probe.x << ", " << probe.y << ": " << value;
        EXPECT_EQ(value <= 40, !probe.onDisc) << probe.x << ", " << probe.y << ": " << value;
        // Background is the exact complement, and subject and instance repeat the foreground, all
        // without tolerance: they derive from one map and not from separate runs.
        EXPECT_EQ(modelMaskValue(*background, extent, probe.x, probe.y), 255 - value);
        EXPECT_EQ(modelMaskValue(*subject, extent, probe.x, probe.y), value);
        EXPECT_EQ(modelMaskValue(instances[0], extent, probe.x, probe.y), value);
    }
}

TEST_F(ModelSegmentationTest, AnOutputOfAnotherSizeIsAnArtificialIntelligenceError) {
    store.put("salient-288.onnx", "SalientObject.onnx");
    // rfind with position 0 tests for a prefix, which leaves out the part about persons that
    // varies with the face detector.
    EXPECT_EQ(services->backEndName().rfind("Model (SalientObject.onnx)", 0), 0U) << "it loads; its output is wrong";
    auto segmentation = services->makeSegmentation(redDiscOnBlue(64, 48, {0, 0}));
    // Unlike a file that does not load, a network that runs and gives the wrong size is reported
    // to the caller and not covered by the classical back end.
    EXPECT_EQ(qiktest::errorCode([&] { segmentation->performSegmentation(); }), 300);
    // The failed run leaves no half-made mask behind.
    EXPECT_FALSE(segmentation->foregroundMask());
}

// Damaged, hostile or absurd files never load and never stop the classical back end.
TEST_F(ModelSegmentationTest, FilesThatDoNotLoadLeaveTheClassicalBackEndServing) {
    const std::filesystem::path file = store.folder() / "SalientObject.onnx";
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(11);
    std::string noise(4096, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    // A protobuf field header announcing a gigabyte-long graph in a file of a few bytes.
    const std::string lyingLength = std::string("\x3a\xff\xff\xff\xff\x03", 6) + "graph";
    // With a `fixture` the file is copied from the test data; when it is null, `bytes` is written
    // out, which may be empty.
    struct Case {
        const char* what;
        const char* fixture;
        std::string bytes;
    };
    for (const Case& c :
         {Case{"cut short", "damaged.onnx", ""}, Case{"needs gigabytes to run", "hungry.onnx", ""},
          Case{"empty", nullptr, ""}, Case{"noise", nullptr, noise}, Case{"lying length", nullptr, lyingLength}}) {
        if (c.fixture) {
            // Each case replaces the file the one before it left under the same name.
            std::filesystem::copy_file(qiktest::segmentationModelFixture(c.fixture), file,
                                       std::filesystem::copy_options::overwrite_existing);
        } else {
            // The stream is a temporary and closes at the end of this statement, so the file is
            // complete before the services look at it.
            std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        }
        // A new segmentation for each case, made after the file was changed.
        auto segmentation = services->makeSegmentation(redDiscOnBlue(64, 48, {0, 0}));
        EXPECT_NO_THROW(segmentation->performSegmentation()) << c.what;
        EXPECT_GE(segmentation->instanceMasks().size(), 1U) << c.what;
        EXPECT_TRUE(segmentation->foregroundMask() && segmentation->heatMap()) << c.what;
        // Asked after the run on purpose: a file with a sound header is still named as the model
        // until a run has failed to use it.
        EXPECT_EQ(services->backEndName(), kClassicalName) << c.what;
    }
    // Larger than any model is refused unread (sparse: no disk is used).
    std::filesystem::resize_file(file, qik::kMaximumSegmentationModelBytes + 1);
    EXPECT_EQ(services->backEndName(), kClassicalName) << "too large";
    // A good file put in place later is found without a restart.
    std::filesystem::remove(file);
    store.put("salient-320.onnx", "SalientObject.onnx");
    // The refusals above are not held against the path: a new file there is judged afresh.
    EXPECT_EQ(services->backEndName().rfind("Model (", 0), 0U);
}

// The panel asks for the name and the features on the main thread: they come from the file
// and its header, and the 100-megabyte network of a real model is loaded by the first run.
TEST_F(ModelSegmentationTest, WhatIsServedIsToldWithoutLoadingTheNetwork) {
    store.put("salient-320.onnx", "SalientObject.onnx");
    // The counter is shared by the whole process and other tests load models too, so only
    // differences from this value are compared.
    const std::uint64_t before = qik::segmentationModelLoads();
    EXPECT_EQ(services->backEndName().rfind("Model (SalientObject.onnx)", 0), 0U);
    EXPECT_TRUE(services->isAvailable(qik::SelectableFeature::mainSubject));
    EXPECT_TRUE(services->givesInstances());
    auto segmentation = services->makeSegmentation(redDiscOnBlue(64, 48, {0, 0}));
    EXPECT_EQ(qik::segmentationModelLoads(), before) << "nothing is loaded before a run";
    segmentation->performSegmentation();
    EXPECT_EQ(qik::segmentationModelLoads(), before + 1);
    // A second segmentation from the same services reuses the network loaded by the first.
    services->makeSegmentation(redDiscOnBlue(64, 48, {0, 0}))->performSegmentation();
    EXPECT_EQ(qik::segmentationModelLoads(), before + 1) << "loaded once";

    // A sound header over a network that cannot run is named until a run finds it out; that
    // run is served by the classical back end, and so is every later one.
    std::filesystem::copy_file(qiktest::segmentationModelFixture("hungry.onnx"), store.folder() / "SalientObject.onnx",
                               std::filesystem::copy_options::overwrite_existing);
    // The name comes from the header alone, so at this point the file still looks usable.
    EXPECT_EQ(services->backEndName().rfind("Model (SalientObject.onnx)", 0), 0U);
    segmentation = services->makeSegmentation(redDiscOnBlue(64, 48, {0, 0}));
    // The failure to load stays inside the run: the caller gets classical masks and no exception.
    ASSERT_NO_THROW(segmentation->performSegmentation());
    EXPECT_GE(segmentation->instanceMasks().size(), 1U);
    EXPECT_EQ(services->backEndName(), kClassicalName);
    EXPECT_TRUE(services->isAvailable(qik::SelectableFeature::mainSubject)) << "by the classical back end";
    // The failed attempt counts as a load as well, which is what makes the next check able to show
    // that it is not repeated.
    EXPECT_EQ(qik::segmentationModelLoads(), before + 2);
    services->makeSegmentation(redDiscOnBlue(64, 48, {0, 0}))->performSegmentation();
    EXPECT_EQ(qik::segmentationModelLoads(), before + 2) << "not tried again until the file changes";
}

TEST_F(ModelSegmentationTest, APortraitModelGivesThePersonMatte) {
    // This face finder never reports a face, so the classical back end has no person to offer and
    // a matte can only come from the model.
    const auto classical =
        qik::makeClassicalSegmentationServices({.faces = [](const ci::Image&) { return std::vector<cg::Rect>{}; }});
    services = qik::makeModelSegmentationServices(classical);
    const ci::Image picture = redDiscOnBlue(120, 90, {-10, 7});
    EXPECT_FALSE(services->personMatte(picture)) << "no face, no model: no matte";
    // The same network as in the salient-object tests, stored under another name: the file name
    // decides what a model is used for.
    store.put("salient-320.onnx", "PortraitMatting.onnx");
    EXPECT_EQ(services->backEndName(), kClassicalName + ", persons: model (PortraitMatting.onnx)");
    EXPECT_TRUE(services->isAvailable(qik::SelectableFeature::persons));
    // The matte is asked for directly from the services, without a segmentation and its run.
    const auto matte = services->personMatte(picture);
    ASSERT_TRUE(matte);
    EXPECT_EQ(matte->extent(), picture.extent());
    // At 120 × 90 the disc has its centre at (60, 45) and a radius of 27, so the first probe is
    // its middle and (3, 3) is plain blue.
    EXPECT_GE(modelMaskValue(*matte, picture.extent(), 60, 45), 200);
    EXPECT_LE(modelMaskValue(*matte, picture.extent(), 3, 3), 40);
    store.put("salient-320.onnx", "SalientObject.onnx");
    // With both files present each keeps its role, and the portrait model takes persons over from
    // the salient one.
    EXPECT_EQ(services->backEndName(), "Model (SalientObject.onnx, PortraitMatting.onnx)");
}

} // namespace

namespace {

// Protobuf pieces, to write the few fields of an ONNX file the header reader looks at.
std::string protoVarint(std::uint64_t value) {
    // Seven bits at a time, lowest first, with the high bit set on every byte but the last. 300
    // gives 0xAC 0x02: 300 & 0x7F is 44, more follows, and 300 >> 7 is 2. The loop tests at its
    // end so that 0 still writes one byte.
    std::string out;
    do {
        auto byte = static_cast<std::uint8_t>(value & 0x7FU);
        value >>= 7;
        if (value != 0) {
            byte |= 0x80U;
        }
        out.push_back(static_cast<char>(byte));
    } while (value != 0);
    return out;
}
// A length-delimited field: key, payload size, payload. Field 1 holding "w" becomes 0x0A 0x01
// 0x77. Nested messages are built from the inside out, because the size has to be known before the
// payload.
std::string protoBytes(int field, const std::string& payload) {
    return protoVarint(static_cast<std::uint64_t>(field) << 3 | 2) + protoVarint(payload.size()) + payload;
}
// A field with wire type 0, so the key is the field number shifted by three and nothing more.
// Field 1 with value 8 becomes 0x08 0x08.
std::string protoNumber(int field, std::uint64_t value) {
    return protoVarint(static_cast<std::uint64_t>(field) << 3) + protoVarint(value);
}
// A model whose graph has the weight "w" listed among its inputs first (as older files do),
// then the picture "input" of `shape`, and the metadata entries; with `weightBytes`, a weight
// of that many bytes comes first.
std::string onnxWithInput(const std::vector<std::int64_t>& shape,
                          const std::vector<std::pair<std::string, std::string>>& metadata = {},
                          std::size_t weightBytes = 0) {
    std::string dims;
    for (const std::int64_t d : shape) {
        // A positive size is written as a number; 0 or less becomes a dimension with the name "N",
        // which the reader is expected to give back as 0.
        dims += protoBytes(1, d > 0 ? protoNumber(1, static_cast<std::uint64_t>(d)) : protoBytes(2, "N"));
    }
    const std::string tensorType = protoNumber(1, 1) + protoBytes(2, dims);
    const std::string input = protoBytes(1, "input") + protoBytes(2, protoBytes(1, tensorType));
    // This entry has an element type but no shape. A reader that simply took the first input would
    // end up with it.
    const std::string weight = protoBytes(1, "w") + protoBytes(2, protoBytes(1, protoNumber(1, 1)));
    // The weight is recognised by its name: "w" appears in field 5, among the stored weights, as
    // well as among the inputs in field 11.
    std::string graph = protoBytes(5, protoBytes(8, "w")) + protoBytes(11, weight) + protoBytes(11, input);
    if (weightBytes > 0) {
        // Put in front, so that the reader has to get past all these bytes to reach the inputs.
        graph = protoBytes(5, protoBytes(8, "big") + protoBytes(9, std::string(weightBytes, 'x'))) + graph;
    }
    std::string model = protoNumber(1, 8) + protoBytes(7, graph);
    // The metadata follows the graph, so reading may not stop once the input has been found.
    for (const auto& [key, value] : metadata) {
        model += protoBytes(14, protoBytes(1, key) + protoBytes(2, value));
    }
    return model;
}
std::optional<qik::SegmentationModelHeader> parsedHeader(const std::string& bytes) {
    return qik::readSegmentationModelHeader(std::span<const char>(bytes.data(), bytes.size()));
}

} // namespace

TEST(SegmentationModelHeader, ReadsThePicturesInputAndTheNormalisation) {
    const auto plain = parsedHeader(onnxWithInput({1, 3, 1024, 1024}));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->inputShape, (std::vector<std::int64_t>{1, 3, 1024, 1024})) << "the weight's entry is passed by";
    // Without metadata the mean is 0 and the deviation 1, which leaves pixel values as they are.
    EXPECT_EQ(plain->mean, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(plain->deviation, (std::array<float, 3>{1, 1, 1}));
    const auto dynamic = parsedHeader(onnxWithInput({0, 3, 0, 0}));
    ASSERT_TRUE(dynamic);
    EXPECT_EQ(dynamic->inputShape, (std::vector<std::int64_t>{0, 3, 0, 0}));
    // A single number applies to all three channels.
    const auto one = parsedHeader(onnxWithInput({1, 3, 8, 8}, {{"input_mean", "0.5"}, {"input_std", "1.0"}}));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->mean, (std::array<float, 3>{0.5F, 0.5F, 0.5F}));
    const auto three =
        parsedHeader(onnxWithInput({1, 3, 8, 8}, {{"input_mean", "0.485, 0.456,0.406"}, {"other", "x"}}));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->mean, (std::array<float, 3>{0.485F, 0.456F, 0.406F}));
    // The checked-in fixture, written by the onnx package.
    const auto bytes = qiktest::readFile(qiktest::segmentationModelFixture("salient-320.onnx"));
    const auto fixture = parsedHeader(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(fixture);
    EXPECT_EQ(fixture->inputShape, (std::vector<std::int64_t>{1, 3, 320, 320}));
}

// A file is read in small pieces, seeking past what the walk skips: it reads as its bytes do.
TEST(SegmentationModelHeader, AFileReadsAsItsBytes) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qik-model-header-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Case {
        const char* what;
        std::string bytes;
        bool reads;
    };
    for (const Case& c : {
             Case{"plain", onnxWithInput({1, 3, 1024, 1024}, {{"input_mean", "0.5"}}), true},
             // Many windows of weight before the picture's input, passed unread.
             Case{"a weight of a megabyte", onnxWithInput({1, 3, 512, 512}, {{"input_std", "0.25"}}, 1 << 20), true},
             Case{"cut short", onnxWithInput({1, 3, 64, 64}).substr(0, 20), false},
             Case{"empty", "", false},
         }) {
        const std::filesystem::path file = folder / "model.onnx";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        const auto fromFile = qik::readSegmentationModelHeader(file);
        const auto fromBytes = parsedHeader(c.bytes);
        // Both ways of reading must first agree on whether there is a header at all; being
        // asserted, this also guards the dereferences below.
        ASSERT_EQ(fromFile.has_value(), c.reads) << c.what;
        ASSERT_EQ(fromBytes.has_value(), c.reads) << c.what;
        if (fromFile) {
            EXPECT_EQ(fromFile->inputShape, fromBytes->inputShape) << c.what;
            EXPECT_EQ(fromFile->mean, fromBytes->mean) << c.what;
            EXPECT_EQ(fromFile->deviation, fromBytes->deviation) << c.what;
        }
    }
    // A missing file gives an empty result, like a damaged one, and does not throw.
    EXPECT_FALSE(qik::readSegmentationModelHeader(folder / "missing.onnx"));
    const auto fixture = qik::readSegmentationModelHeader(qiktest::segmentationModelFixture("salient-320.onnx"));
    ASSERT_TRUE(fixture);
    EXPECT_EQ(fixture->inputShape, (std::vector<std::int64_t>{1, 3, 320, 320}));
    std::filesystem::remove_all(folder);
}

// Damaged and hostile bytes and nonsense normalisations give nothing, reading no byte
// beyond the end (the sanitizers watch).
TEST(SegmentationModelHeader, RefusesWhatIsNotAWellFormedModel) {
    // Sound by itself, so the shortened copy below is refused for its missing end and for nothing
    // else.
    const std::string good = onnxWithInput({1, 3, 64, 64});
    std::mt19937 random(5);
    std::string noise(2048, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The first cases break the encoding or the structure. The later ones are well formed but
    // carry a shape or normalisation that cannot be used, and then the whole header is refused:
    // falling back to mean 0 and deviation 1 would feed the network wrongly scaled pixels
    // unnoticed.
    for (const Case& c : {
             Case{"empty", ""},
             Case{"cut short", good.substr(0, good.size() - 3)},
             Case{"noise", noise},
             Case{"a length beyond the end", std::string("\x3a\xff\xff\xff\xff\x0f", 6) + "graph"},
             Case{"a varint that never ends", std::string(12, '\xff')},
             Case{"a group", std::string("\x3b\x3c", 2)},
             Case{"no graph", protoNumber(1, 8)},
             Case{"nine dimensions", onnxWithInput({1, 3, 4, 4, 1, 1, 1, 1, 1})},
             Case{"a zero deviation", onnxWithInput({1, 3, 8, 8}, {{"input_std", "0"}})},
             Case{"a negative deviation", onnxWithInput({1, 3, 8, 8}, {{"input_std", "1,-1,1"}})},
             Case{"two values", onnxWithInput({1, 3, 8, 8}, {{"input_mean", "0.1,0.2"}})},
             Case{"four values", onnxWithInput({1, 3, 8, 8}, {{"input_mean", "0,0,0,0"}})},
             Case{"not a number", onnxWithInput({1, 3, 8, 8}, {{"input_mean", "half"}})},
             Case{"infinite", onnxWithInput({1, 3, 8, 8}, {{"input_mean", "inf"}})},
         }) {
        EXPECT_FALSE(parsedHeader(c.bytes)) << c.what;
    }
}
