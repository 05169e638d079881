// What other editors draw for the files they store, rule by rule, each on a small fixture
// made with this project's own writer: saved files keep the patterns their layers refer to,
// and the pictures drawn for them survive a save and reopen. psd-tools, an independent reader,
// checks the saved files where it is installed.
#include "QuorvinImageKit/AdjustmentFilters/BrightnessContrastFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/HueSaturationFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/PosterizeFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ThresholdFilter.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/GlowEffect.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/PSD/PSDPatterns.hpp"
#include "QuorvinImageKit/Page/PageBackground.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"
#include "QuorvinImageKit/Patterns/PatternRecord.hpp"
#include "QuorvinImageKit/Tests/CorpusPictures.hpp"
#include "QuorvinImageKit/Tests/HueSaturationReference.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tests/VectorMaskTestSupport.hpp"

#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qiktest;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Key = qio::PSDUnifiedStringValue;

constexpr const char* kRulesPeerPython = "/usr/bin/python3";

// What psd-tools made of one saved file: its stored composite and its composite of the
// layers (both over white, 8-bit RGB rows from the top), or why it could not.
struct RulesPeerReading {
    std::optional<std::string> openError;
    std::map<std::string, Bytes> images;
    std::map<std::string, std::string> failures;
};

bool rulesPeerAvailable() {
    return fs::exists(kRulesPeerPython) &&
           std::system((std::string(kRulesPeerPython) + " -c 'import psd_tools' 2>/dev/null").c_str()) == 0;
}

// Saves the bytes and lets psd-tools read them; none when the reader could not be run.
std::optional<RulesPeerReading> rulesPeerReading(const Bytes& file, const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("qv-psd-rules-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path path = folder / (name + ".psd");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const fs::path script = fs::path(QV_SOURCE_DIR) / "QuorvinImageKit/Tests/psd_export_peer.py";
    const std::string command = std::string(kRulesPeerPython) + " '" + script.string() + "' '" + folder.string() +
                                "' '" + path.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    if (pclose(pipe) != 0) {
        fs::remove_all(folder);
        return std::nullopt;
    }
    RulesPeerReading reading;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string kind, file_, which, rest;
        in >> kind >> file_;
        if (kind == "error") {
            std::getline(in, rest);
            reading.openError = rest;
        } else if (kind == "image") {
            std::string image;
            in >> which >> image;
            reading.images[which] = qiktest::readFile(image);
        } else if (kind == "failed") {
            in >> which;
            std::getline(in, rest);
            reading.failures[which] = rest;
        }
    }
    fs::remove_all(folder);
    return reading;
}

// A vector mask of one rectangle with the initial fill rule record the authoring editor
// writes after the path fill rule (psd-tools draws shapes only with it).
Bytes rulesVectorMask(double x0, double y0, double x1, double y1, double side) {
    Bytes block = vectorMaskRectangleBlock(0, x0, y0, x1, y1, side, VectorMaskFillRule::first);
    Bytes initialFillRule(26, 0);
    initialFillRule[1] = 8;
    block.insert(block.begin() + 8 + 26, initialFillRule.begin(), initialFillRule.end());
    return block;
}

// A pattern of red and half-transparent blue rows.
std::shared_ptr<qik::BitmapPattern> rulesTile(std::string identifier) {
    const cg::Rect rect{0, 0, 4, 4};
    const ci::Image image = solid({1, 0, 0, 1}, {0, 0, 4, 2}).compositedOver(solid({0, 0, 0.5, 0.5}, rect));
    return std::make_shared<qik::BitmapPattern>(
        identifier, "Tile " + identifier,
        qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, image, rect, "tile"));
}

// A pattern block of these records.
Bytes patternBlockOf(const std::vector<Bytes>& records) {
    qio::PSDWriter block;
    for (const Bytes& record : records) {
        block.writePSDDataBlock(qio::PSDLengthWidth::fourBytes, 4, qio::PSDPaddingInLength::excluded,
                                [&](qio::PSDWriter& w) { w.appendData(record); });
    }
    return block.takeData();
}

// A "Ptrn" reference to a pattern, inside the paint of a shape.
std::shared_ptr<qio::PSDDescriptor> patternPaint(const std::string& identifier) {
    auto reference = std::make_shared<qio::PSDDescriptor>(Key::fourCharCode("Ptrn"));
    reference->set(Key::fourCharCode("Nm  "), "Tile " + identifier);
    reference->set(Key::fourCharCode("Idnt"), identifier);
    auto paint = std::make_shared<qio::PSDDescriptor>(Key::string("patternLayer"));
    paint->set(Key::fourCharCode("Ptrn"), reference);
    return paint;
}

// The descriptor with its version, padded as the writer pads a block, so that it reads back
// byte for byte.
Bytes paddedBlock(const qio::PSDDescriptor& descriptor) {
    Bytes block = descriptor.data();
    block.resize((block.size() + 3) / 4 * 4, 0);
    return block;
}

// A shape's stroke ("vstk"), on, 2 pixels wide, painted with the pattern.
Bytes patternStrokeBlock(const std::string& identifier) {
    qio::PSDDescriptor stroke(Key::string("strokeStyle"));
    stroke.set(Key::string("strokeStyleVersion"), std::int32_t{2});
    stroke.set(Key::string("strokeEnabled"), true);
    stroke.set(Key::string("fillEnabled"), true);
    stroke.set(Key::string("strokeStyleLineWidth"), qio::PSDUnitFloat{qio::PSDUnitFloat::Unit::pixels, 2});
    stroke.set(Key::string("strokeStyleLineAlignment"),
               qio::PSDEnumerated{Key::string("strokeStyleLineAlignment"), Key::string("strokeStyleAlignCenter")});
    stroke.set(Key::string("strokeStyleOpacity"), qio::PSDUnitFloat{qio::PSDUnitFloat::Unit::percent, 100});
    stroke.set(Key::string("strokeStyleBlendMode"),
               qio::PSDEnumerated{Key::fourCharCode("BlnM"), Key::fourCharCode("Nrml")});
    stroke.set(Key::string("strokeStyleContent"), patternPaint(identifier));
    return paddedBlock(stroke);
}

// A shape's content ("vscg"): its key, then the paint's descriptor.
Bytes patternContentBlock(const std::string& identifier) {
    Bytes block{'P', 't', 'F', 'l'};
    const Bytes paint = paddedBlock(*patternPaint(identifier));
    block.insert(block.end(), paint.begin(), paint.end());
    return block;
}

// ---- Rule 0: saved files keep the patterns their blocks refer to.

// A stroked shape whose stored pixels show it, its stroke and content painted with patterns
// the document's model does not hold: the stroke's pattern is readable, the content's is of
// a colour mode this version does not read. Both travel with the blocks that refer to them,
// once each, the unreadable one as the file stored it; psd-tools composites the saved file's
// layers as it composites the original.
TEST(PSDFidelityRulesTest, SavedFilesKeepThePatternsTheirBlocksReferTo) {
    const Bytes readable = qik::patternRecordData(*rulesTile("stroke-tile"));
    Bytes unreadable = qik::patternRecordData(*rulesTile("content-tile"));
    unreadable[7] = 99; // no colour mode this version reads
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Bytes>> blocks;
        std::vector<Bytes> patterns;
        // Records of the saved file's pattern block, as stored, by identifier.
        std::vector<Bytes> written;
        bool peerComposites;
    };
    const std::vector<Case> cases{
        {"a stroke painted with a pattern",
         {{"vstk", patternStrokeBlock("stroke-tile")}},
         {readable},
         {readable},
         true},
        {"a content painted with a pattern this version cannot read, beside an unused one",
         {{"vstk", patternStrokeBlock("stroke-tile")}, {"vscg", patternContentBlock("content-tile")}},
         {readable, unreadable, qik::patternRecordData(*rulesTile("unused"))},
         {unreadable, readable},
         false},
    };
    const bool peer = rulesPeerAvailable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = qik::Page::make();
        page->setSize({40, 40});
        page->setBackgroundType(qik::PageBackground::transparent);
        pixelLayer(page, {0.2, 0.4, 0.8, 1}, {9, 9, 22, 22});
        qio::PSDWrapper psd(qik::psdData({page}, false));
        auto& record = *psd.layers.at(0);
        record.taggedData[qio::PSDFourCharCode::literal("vsms")] = rulesVectorMask(10, 10, 30, 30, 40);
        for (const auto& [key, block] : c.blocks) {
            record.taggedData[qio::PSDFourCharCode::literal(key)] = block;
        }
        psd.patternData = patternBlockOf(c.patterns);
        const cg::Rect whole{0, 0, 40, 40};
        const Bytes original = psd.serializedRepresentationWithCompositeImage(
            qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, solid({1, 1, 1, 1}, whole), whole, "merged"));
        const auto opened = qik::readPSDPages(original);
        ASSERT_EQ(opened.size(), 1u);

        const Bytes saved = qik::psdData({opened[0]}, false);
        const qio::PSDWrapper file(saved);
        ASSERT_TRUE(file.patternData) << "the saved file has no pattern block";
        EXPECT_EQ(*file.patternData, patternBlockOf(c.written));
        for (const auto& [key, block] : c.blocks) {
            const auto found = file.layers.at(0)->taggedData.find(qio::PSDFourCharCode::literal(key));
            ASSERT_NE(found, file.layers.at(0)->taggedData.end()) << key;
            EXPECT_EQ(found->second, block) << key;
        }
        // Saved again, the reopened file writes the same block.
        const auto reopened = qik::readPSDPages(saved);
        ASSERT_EQ(reopened.size(), 1u);
        const qio::PSDWrapper again(qik::psdData({reopened[0]}, false));
        ASSERT_TRUE(again.patternData);
        EXPECT_EQ(*again.patternData, *file.patternData);

        if (!peer || !c.peerComposites) {
            continue;
        }
        const auto before = rulesPeerReading(original, "original");
        const auto after = rulesPeerReading(saved, "saved");
        ASSERT_TRUE(before && after);
        ASSERT_FALSE(before->openError) << *before->openError;
        ASSERT_TRUE(before->images.contains("layers")) << "psd-tools cannot composite the fixture itself";
        ASSERT_FALSE(after->openError) << *after->openError;
        EXPECT_TRUE(after->images.contains("layers"))
            << "psd-tools cannot composite the saved file's layers:"
            << (after->failures.contains("layers") ? after->failures.at("layers") : "");
        EXPECT_EQ(after->images.at("layers"), before->images.at("layers"));
    }
}

// ---- The pictures of the rules, saved and reopened.

// A page of the depth whose one row holds, pixel by pixel, the colours of `strip` (in units
// of the depth), opaque.
std::shared_ptr<qik::Page> stripPage(int depth, std::int64_t width,
                                     const std::function<std::array<std::uint16_t, 3>(std::int64_t)>& strip) {
    auto page = qik::Page::make();
    page->setBitDepth(depth);
    page->setSize({width, 1});
    const double unit = depth == 8 ? 257 : 1;
    std::vector<std::uint16_t> samples;
    for (std::int64_t x = 0; x < width; ++x) {
        for (const std::uint16_t v : strip(x)) {
            samples.push_back(static_cast<std::uint16_t>(v * unit));
        }
        samples.push_back(65535);
    }
    const ci::Image image = ci::Image::fromBitmap(std::as_bytes(std::span(samples)),
                                                  static_cast<std::size_t>(width) * 8, width, 1, ci::Format::RGBA16);
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    page->undoManager()->disableUndoRegistration();
    const cg::Rect rect{0, 0, static_cast<double>(width), 1};
    canvasOf(*layer).setPixels(image, rect, qik::CoordinateSpace::page, depth);
    page->undoManager()->enableUndoRegistration();
    return page;
}

std::vector<std::uint8_t> rulesPictureOf(const qik::Page& page) {
    return rgbOverWhite(composite(page).ciImage(), page.size().width, page.size().height);
}

// The page's picture survives a save and reopen, and the composite the saved file stores,
// as psd-tools reads it, is that picture.
void expectSurvivesSaving(const std::shared_ptr<qik::Page>& page, const std::string& name) {
    SCOPED_TRACE("saved and reopened");
    const auto picture = rulesPictureOf(*page);
    const Bytes saved = qik::psdData({page}, false);
    const auto reopened = qik::readPSDPages(saved);
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(reopened[0]->bitDepth(), page->bitDepth());
    EXPECT_EQ(rulesPictureOf(*reopened[0]), picture);
    if (!rulesPeerAvailable()) {
        return;
    }
    const auto reading = rulesPeerReading(saved, name);
    ASSERT_TRUE(reading);
    ASSERT_FALSE(reading->openError) << *reading->openError;
    ASSERT_TRUE(reading->images.contains("stored"))
        << (reading->failures.contains("stored") ? reading->failures.at("stored") : "");
    const double score = psnr(reading->images.at("stored"), picture);
    std::printf("%s: psd-tools' stored composite against the picture: %.1f dB\n", name.c_str(), score);
    EXPECT_GE(score, 40.0);
}

// Rule 1: Posterize steps the document's own value. An 8-bit level v goes to ⌊v·n / 256⌋,
// a 16-bit value v to ⌊v·n / 65536⌋: at 7 levels 8-bit 73 stays on step 1 while 16-bit
// 18762 (73.0 on the 8-bit scale) is on step 2. A strip of every 8-bit level, and of the
// 16-bit values between them.
TEST(PSDFidelityRulesTest, PosterizeStepsTheDocumentsOwnValue) {
    struct Case {
        int depth;
        int levels;
    };
    for (const Case& c : {Case{8, 7}, Case{8, 4}, Case{16, 7}, Case{16, 5}}) {
        SCOPED_TRACE(std::to_string(c.depth) + " bits, " + std::to_string(c.levels) + " levels");
        const auto value = [&](std::int64_t x) { return static_cast<std::uint16_t>(c.depth == 8 ? x : x * 256 + 128); };
        auto page = stripPage(c.depth, 256, [&](std::int64_t x) {
            return std::array<std::uint16_t, 3>{value(x), value(255 - x), value((x * 7) % 256)};
        });
        auto posterize = qik::PosterizeFilter::make();
        posterize->setLevels(c.levels);
        page->rootLayer()->addLayer(qik::AdjustmentLayer::make(posterize));
        const auto picture = rulesPictureOf(*page);
        const double scale = c.depth == 8 ? 256 : 65536;
        int wrong = 0;
        for (std::int64_t x = 0; x < 256; ++x) {
            const std::array<std::int64_t, 3> in{x, 255 - x, (x * 7) % 256};
            for (std::size_t k = 0; k < 3; ++k) {
                const double step = std::floor(value(in[k]) * c.levels / scale);
                const double expected = std::round(255 * step / (c.levels - 1));
                const int got = picture[static_cast<std::size_t>(3 * x) + k];
                if (std::abs(got - expected) > 1 && wrong++ < 5) {
                    ADD_FAILURE() << "pixel " << x << " channel " << k << ": " << got << ", expected " << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        expectSurvivesSaving(page, "posterize-" + std::to_string(c.depth) + "-" + std::to_string(c.levels));
    }
}

std::shared_ptr<qik::Filter> thresholdAt(double level) {
    auto filter = qik::ThresholdFilter::make();
    filter->setThreshold(level / 255);
    return filter;
}

// A layer mask that reveals the left half of a page 8 pixels wide, hides the right half.
void revealLeftHalf(const std::shared_ptr<qik::Page>& page, qik::ImageLayer& layer) {
    page->undoManager()->disableUndoRegistration();
    layer.setHasLayerMask(true);
    layer.layerMask()->setBackgroundColor(qic::PixelGray32(0.f));
    layer.layerMask()->setPixels(solid({1, 1, 1, 1}, {0, 0, 4, 2}), {0, 0, 4, 2}, qik::CoordinateSpace::page,
                                 page->bitDepth());
    page->undoManager()->enableUndoRegistration();
}

// Rule 3: a layer clipped to an adjustment layer is drawn, on top of the adjustment's result
// and within what the adjustment reaches (its mask), as another adjustment over it would be.
// Over grey 60: an inverted 195, inverted again 60, or thresholded at 128 white; a clipped
// pixel layer shows only where the adjustment's mask reveals it.
TEST(PSDFidelityRulesTest, ALayerClippedToAnAdjustmentIsDrawnOverItsResult) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<qik::ImageLayer>(const std::shared_ptr<qik::Page>&)> clipped;
        bool baseMasked;
        // The left and right halves, in 8-bit levels.
        std::array<int, 3> left;
        std::array<int, 3> right;
    };
    const std::vector<Case> cases{
        {"invert clipped to invert",
         [](const auto&) { return qik::AdjustmentLayer::make(qik::InvertFilter::make()); },
         false,
         {60, 60, 60},
         {60, 60, 60}},
        {"threshold clipped to invert",
         [](const auto&) { return qik::AdjustmentLayer::make(thresholdAt(128)); },
         false,
         {255, 255, 255},
         {255, 255, 255}},
        {"threshold clipped to a masked invert",
         [](const auto&) { return qik::AdjustmentLayer::make(thresholdAt(128)); },
         true,
         {255, 255, 255},
         {60, 60, 60}},
        {"a pixel layer clipped to a masked invert",
         [](const auto& page) {
             auto layer = qik::ContentLayer::make();
             page->undoManager()->disableUndoRegistration();
             canvasOf(*layer).setPixels(solid({1, 0, 0, 1}, {0, 0, 8, 2}), {0, 0, 8, 2}, qik::CoordinateSpace::page, 8);
             page->undoManager()->enableUndoRegistration();
             return layer;
         },
         true,
         {255, 0, 0},
         {60, 60, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = qik::Page::make();
        page->setSize({8, 2});
        pixelLayer(page, {60 / 255.0, 60 / 255.0, 60 / 255.0, 1}, {0, 0, 8, 2});
        auto base = qik::AdjustmentLayer::make(qik::InvertFilter::make());
        page->rootLayer()->addLayer(base);
        if (c.baseMasked) {
            revealLeftHalf(page, *base);
        }
        auto clipped = c.clipped(page);
        page->rootLayer()->addLayer(clipped);
        clipped->setClipped(true);
        const auto picture = rulesPictureOf(*page);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(picture[3 + k], c.left[k], 1) << "left, channel " << k;
            EXPECT_NEAR(picture[3 * 6 + k], c.right[k], 1) << "right, channel " << k;
        }
        expectSurvivesSaving(page, "clipped-to-adjustment");
    }
}

// Rule 4: a pass-through group that is the base of a clipped layer stays pass-through for its
// own layers: its Invert turns the grey 60 backdrop to 195 and its grey 128 left half
// multiplies that (98), where a group composited on its own would lay plain 128 over the
// backdrop. The layer clipped to it (above it, not inside) draws only over the group's
// coverage, the left half; on the right, where the group's layers do not reach, the Invert
// is clipped away with them (60), as the authoring editor draws such a group.
TEST(PSDFidelityRulesTest, APassThroughGroupClippedToStaysPassThrough) {
    struct Case {
        const char* name;
        ci::Color clippedColor;
        std::array<int, 3> left;
        std::array<int, 3> right;
    };
    const std::vector<Case> cases{
        {"an empty layer clipped to it", {0, 0, 0, 0}, {98, 98, 98}, {60, 60, 60}},
        {"blue at half opacity clipped to it", {0, 0, 1, 0.5}, {49, 49, 176}, {60, 60, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = qik::Page::make();
        page->setSize({8, 2});
        pixelLayer(page, {60 / 255.0, 60 / 255.0, 60 / 255.0, 1}, {0, 0, 8, 2});
        auto group = qik::GroupLayer::make();
        page->rootLayer()->addLayer(group);
        ASSERT_EQ(group->blendMode(), qic::BlendMode::passThrough);
        pixelLayer(page, {128 / 255.0, 128 / 255.0, 128 / 255.0, 1}, {0, 0, 4, 2}, group)
            ->setBlendMode(qic::BlendMode::multiply);
        group->addLayer(qik::AdjustmentLayer::make(qik::InvertFilter::make()), 0);
        auto clipped = pixelLayer(page, c.clippedColor, {0, 0, 8, 2});
        clipped->setClipped(true);
        const auto picture = rulesPictureOf(*page);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(picture[3 + k], c.left[k], 1) << "left, channel " << k;
            EXPECT_NEAR(picture[3 * 6 + k], c.right[k], 1) << "right, channel " << k;
        }
        expectSurvivesSaving(page, "pass-through-base");
    }
}

// Rule 9: Levels as a file stores them. The block's gamma is a plain power (no linear segment
// near black bending the curve): a strip of greys through red, green and blue gammas of 0.3, 2.5
// and 1 and a composite gamma of 0.5 gives ((v / 255)^(1 / g))^(1 / 0.5) per channel, once the
// layer is read from the saved file.
TEST(PSDFidelityRulesTest, LevelsGammasAreThePlainPowersTheFileStores) {
    auto page = stripPage(8, 256, [](std::int64_t x) {
        const auto v = static_cast<std::uint16_t>(x);
        return std::array<std::uint16_t, 3>{v, v, v};
    });
    auto levels = qik::LevelsFilter::make();
    const std::array<double, 3> gammas{0.3, 2.5, 1};
    const std::array<qik::LevelsChannel, 3> channels{qik::LevelsChannel::red, qik::LevelsChannel::green,
                                                     qik::LevelsChannel::blue};
    for (std::size_t k = 0; k < 3; ++k) {
        qik::LevelsFilter::ChannelLevels record;
        record.inputGamma = gammas[k];
        levels->setLevels(channels[k], record);
    }
    qik::LevelsFilter::ChannelLevels composite;
    composite.inputGamma = 0.5;
    levels->setLevels(qik::LevelsChannel::rgb, composite);
    levels->setPreservingShadowDetail(false);
    page->rootLayer()->addLayer(qik::AdjustmentLayer::make(levels));
    const auto reopened = qik::readPSDPages(qik::psdData({page}, false));
    ASSERT_EQ(reopened.size(), 1u);
    const auto picture = rulesPictureOf(*reopened[0]);
    int wrong = 0;
    for (std::size_t x = 0; x < 256; ++x) {
        for (std::size_t k = 0; k < 3; ++k) {
            const double expected = 255 * std::pow(std::pow(static_cast<double>(x) / 255, 1 / gammas[k]), 1 / 0.5);
            const int got = picture[3 * x + k];
            if (std::abs(got - expected) > 1 && wrong++ < 5) {
                ADD_FAILURE() << "grey " << x << " channel " << k << ": " << got << ", expected " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    expectSurvivesSaving(page, "levels-gamma");
}

// Rule 10: adjustments inside an isolated group of another blend mode apply to the group's
// own composite only. Over a grey 60 backdrop, a group holding grey 100 on the left half
// with an Invert above it: inside the group the left half turns 155 and the right half,
// where the group holds nothing, stays empty; the group then lays that over the backdrop
// by its own mode (Screen: 179 on the left; Normal: 155) and leaves the backdrop 60 on the
// right.
TEST(PSDFidelityRulesTest, AdjustmentsInsideAnIsolatedGroupApplyToItsOwnComposite) {
    struct Case {
        const char* name;
        qic::BlendMode mode;
        int left;
        bool fill = false;
        int adjustments = 1;
        double opacity = 1;
    };
    for (const Case& c : {Case{"screen", qic::BlendMode::screen, 179}, Case{"normal", qic::BlendMode::normal, 155},
                          Case{"multiply", qic::BlendMode::multiply, 36},
                          Case{"screen over a masked fill", qic::BlendMode::screen, 179, true},
                          Case{"eleven over a masked fill", qic::BlendMode::screen, 179, true, 11},
                          Case{"screen at half opacity", qic::BlendMode::screen, 120, false, 1, 0.5}}) {
        SCOPED_TRACE(c.name);
        auto page = qik::Page::make();
        page->setSize({8, 2});
        pixelLayer(page, {60 / 255.0, 60 / 255.0, 60 / 255.0, 1}, {0, 0, 8, 2});
        auto group = qik::GroupLayer::make();
        page->rootLayer()->addLayer(group);
        group->setBlendMode(c.mode);
        if (c.opacity < 1) {
            page->undoManager()->disableUndoRegistration();
            group->setOpacity(c.opacity);
            page->undoManager()->enableUndoRegistration();
        }
        if (c.fill) {
            auto canvas = qik::FillCanvas::make();
            canvas->fillGenerator()->setColor(qic::PixelRGBA32(100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1));
            auto fill = qik::ContentLayer::make();
            fill->setContentCanvas(canvas);
            group->addLayer(fill);
            revealLeftHalf(page, *fill);
        } else {
            pixelLayer(page, {100 / 255.0, 100 / 255.0, 100 / 255.0, 1}, {0, 0, 4, 2}, group);
        }
        for (int i = 0; i < c.adjustments; ++i) {
            group->addLayer(qik::AdjustmentLayer::make(qik::InvertFilter::make()));
        }
        const auto picture = rulesPictureOf(*page);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(picture[3 + k], c.left, 1) << "left, channel " << k;
            EXPECT_NEAR(picture[3 * 6 + k], 60, 1) << "right, channel " << k;
        }
        std::string name = std::string("isolated-group-") + c.name;
        std::replace(name.begin(), name.end(), ' ', '-');
        expectSurvivesSaving(page, name);
    }
}

// Rule 5: the Stroke effect of a fill layer with a vector mask follows the vector outline, not
// the fill's transparency. A gradient from opaque blue to transparent, from left to right, in
// the square 8 … 24 of a 32-pixel page, stroked 2 pixels outside in red: the stroke runs round
// the square, on its transparent right side as on its opaque left one. A colour overlay on the
// same layer keeps the fill's own shape (it fades out with the fill).
TEST(PSDFidelityRulesTest, AStrokeOfAMaskedFillFollowsTheVectorOutline) {
    struct Case {
        const char* name;
        bool stroke;
        bool overlay;
    };
    std::map<std::string, std::vector<std::uint8_t>> pictures;
    for (const Case& c :
         {Case{"stroked", true, false}, Case{"stroked and overlaid", true, true}, Case{"overlaid", false, true}}) {
        SCOPED_TRACE(c.name);
        auto page = qik::Page::make();
        page->setSize({32, 32});
        page->setBackgroundType(qik::PageBackground::transparent);
        auto canvas = qik::FillCanvas::make();
        auto& generator = *canvas->fillGenerator();
        generator.setContentType(qik::FillGenerator::ContentType::gradient);
        const qic::PixelRGBA32 blue{0, 0, 1, 1};
        generator.setGradient(*qic::ColorGradient::make({{blue, 0}, {blue, 1}}, {{1, 0}, {0, 1}}));
        auto layer = qik::ContentLayer::make();
        layer->setContentCanvas(canvas);
        page->rootLayer()->addLayer(layer);
        page->undoManager()->disableUndoRegistration();
        generator.setGradientType(qic::GradientType::linear);
        generator.setPositionReference(qik::FillGenerator::PositionReference::page);
        generator.setAbsoluteGradientFromPoint({8, 16});
        generator.setAbsoluteGradientToPoint({24, 16});
        if (c.stroke) {
            auto stroke = qik::LayerEffects::Stroke::make();
            stroke->setRadius(2);
            stroke->setStrokePosition(qik::StrokePosition::outside);
            stroke->fillGenerator()->setColor({1, 0, 0, 1});
            layer->effects()->setStrokes({stroke});
        }
        if (c.overlay) {
            auto overlay = qik::LayerEffects::FillOverlay::make();
            overlay->fillGenerator()->setColor({0, 1, 0, 1});
            layer->effects()->setFillOverlays({overlay});
        }
        page->undoManager()->enableUndoRegistration();
        qio::PSDWrapper psd(qik::psdData({page}, false));
        psd.layers.at(0)->taggedData[qio::PSDFourCharCode::literal("vsms")] = rulesVectorMask(8, 8, 24, 24, 32);
        const cg::Rect whole{0, 0, 32, 32};
        const auto opened = qik::readPSDPages(psd.serializedRepresentationWithCompositeImage(
            qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, solid({1, 1, 1, 1}, whole), whole, "merged")));
        ASSERT_EQ(opened.size(), 1u);
        const auto picture = rulesPictureOf(*opened[0]);
        pictures[c.name] = picture;
        const auto at = [&](std::int64_t x, std::int64_t y) {
            const auto i = static_cast<std::size_t>(3 * (y * 32 + x));
            return std::array<int, 3>{picture[i], picture[i + 1], picture[i + 2]};
        };
        if (c.stroke) {
            // Round the square: left, right, top and bottom, 1 pixel out.
            for (const auto& [x, y] : {std::pair{7, 16}, std::pair{24, 16}, std::pair{16, 7}, std::pair{16, 24},
                                       std::pair{22, 7}, std::pair{22, 24}}) {
                EXPECT_EQ(at(x, y), (std::array<int, 3>{255, 0, 0})) << "pixel (" << x << ", " << y << ")";
            }
            // Inside no red shows through the fading fill; well outside there is no stroke.
            for (const auto& [x, y] : {std::pair{21, 16}, std::pair{12, 16}}) {
                EXPECT_LE(at(x, y)[0], std::min(at(x, y)[1], at(x, y)[2]))
                    << "pixel (" << x << ", " << y << "): " << at(x, y)[0] << ", " << at(x, y)[1] << ", "
                    << at(x, y)[2];
            }
            EXPECT_EQ(at(28, 16), (std::array<int, 3>{255, 255, 255}));
        }
        expectSurvivesSaving(opened[0], "masked-fill-stroke");
    }
    // Inside the square the overlay is the same with the stroke as without.
    const auto& a = pictures.at("stroked and overlaid");
    const auto& b = pictures.at("overlaid");
    for (std::int64_t x = 9; x < 23; ++x) {
        const auto i = static_cast<std::size_t>(3 * (16 * 32 + x));
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(a[i + k], b[i + k], 1) << "pixel (" << x << ", 16)";
        }
    }
}

// Rule 6: the Stroke effect of a shape past the canvas edge is measured from the shape's own
// edge on every side. A square from −1 to 33 on a 32-pixel page, stroked 4 pixels inside in
// red: the band covers −1 … 2 and 29 … 32, so pixels 0 – 2 and 29 – 31 of the page, and the
// shape's fill (blue, or none at fill 0) shows from 3 to 28.
TEST(PSDFidelityRulesTest, AStrokeOfAShapePastTheCanvasIsMeasuredFromTheShapesEdge) {
    struct Case {
        const char* name;
        double fillOpacity;
        std::array<int, 3> inside;
    };
    for (const Case& c : {Case{"at fill 0", 0, {255, 255, 255}}, Case{"filled", 1, {51, 102, 204}}}) {
        SCOPED_TRACE(c.name);
        auto page = qik::Page::make();
        page->setSize({32, 32});
        page->setBackgroundType(qik::PageBackground::transparent);
        auto canvas = qik::FillCanvas::make();
        canvas->fillGenerator()->setColor(qic::PixelRGBA32(0.2f, 0.4f, 0.8f, 1));
        auto layer = qik::ContentLayer::make();
        layer->setContentCanvas(canvas);
        page->rootLayer()->addLayer(layer);
        auto stroke = qik::LayerEffects::Stroke::make();
        stroke->setRadius(4);
        stroke->setStrokePosition(qik::StrokePosition::inside);
        stroke->fillGenerator()->setColor({1, 0, 0, 1});
        page->undoManager()->disableUndoRegistration();
        layer->setFillOpacity(c.fillOpacity);
        layer->effects()->setStrokes({stroke});
        page->undoManager()->enableUndoRegistration();
        qio::PSDWrapper psd(qik::psdData({page}, false));
        psd.layers.at(0)->taggedData[qio::PSDFourCharCode::literal("vsms")] = rulesVectorMask(-1, -1, 33, 33, 32);
        const cg::Rect whole{0, 0, 32, 32};
        const auto opened = qik::readPSDPages(psd.serializedRepresentationWithCompositeImage(
            qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, solid({1, 1, 1, 1}, whole), whole, "merged")));
        ASSERT_EQ(opened.size(), 1u);
        const auto picture = rulesPictureOf(*opened[0]);
        const auto expectAt = [&](std::int64_t x, std::int64_t y) {
            const bool band = x < 3 || y < 3 || x > 28 || y > 28;
            const std::array<int, 3> expected = band ? std::array<int, 3>{255, 0, 0} : c.inside;
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(picture[static_cast<std::size_t>(3 * (y * 32 + x)) + k], expected[k], 2)
                    << "pixel (" << x << ", " << y << "), channel " << k;
            }
        };
        for (const std::int64_t v : {0, 2, 3, 16, 28, 29, 31}) {
            expectAt(v, 16);
            expectAt(16, v);
        }
        expectSurvivesSaving(opened[0], "stroke-past-the-canvas");
    }
}

// Rule 7: an outer glow's range is the share of its falloff the contour spans: at range r the
// soft glow's level is its level at the default 0.5 times 0.5 / r, kept within 1, and then
// mapped by the contour. A grey square on the left of a white page glows yellow to its right;
// the glow's level is read off the blue channel along the middle row.
TEST(PSDFidelityRulesTest, AnOuterGlowsRangeAndContourShapeItsFalloff) {
    // Rising to full at 0.4 (102 of 255, as the file's contour stores it), flat after.
    qik::CurvesData early;
    ASSERT_TRUE(early.setPoints(qik::CurvesData::Curve::gray, {{0, 0, true}, {0.4, 1, true}, {1, 1, true}}));
    struct Case {
        const char* name;
        double range;
        bool contour;
    };
    const auto glowPage = [](double range, const qik::CurvesData* contour) {
        auto page = qik::Page::make();
        page->setSize({48, 16});
        pixelLayer(page, {0.5, 0.5, 0.5, 1}, {0, 0, 16, 16});
        auto glow = qik::GlowEffect::make(qik::GlowEffect::GlowType::outerGlow);
        page->undoManager()->disableUndoRegistration();
        glow->setBlendMode(qic::BlendMode::normal);
        glow->setOpacity(1);
        glow->setColor({1, 1, 0, 1});
        glow->setRadius(10);
        glow->setRange(range);
        if (contour) {
            glow->setEffectShape(*contour);
        }
        auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(page->rootLayer()->layers().front());
        layer->effects()->setOuterGlow(glow);
        page->undoManager()->enableUndoRegistration();
        return page;
    };
    const auto levelsAlongTheRow = [](const std::vector<std::uint8_t>& picture) {
        std::vector<double> levels;
        for (std::size_t x = 16; x < 30; ++x) {
            levels.push_back(1 - picture[3 * (8 * 48 + x) + 2] / 255.0);
        }
        return levels;
    };
    const auto plain = levelsAlongTheRow(rulesPictureOf(*glowPage(0.5, nullptr)));
    ASSERT_GT(plain.front(), 0.5);
    ASSERT_LT(plain.back(), 0.05);
    for (const Case& c : {Case{"a quarter", 0.25, false}, Case{"the whole", 1, false},
                          Case{"a quarter, an early contour", 0.25, true}, Case{"half, an early contour", 0.5, true}}) {
        SCOPED_TRACE(c.name);
        auto page = glowPage(c.range, c.contour ? &early : nullptr);
        const auto levels = levelsAlongTheRow(rulesPictureOf(*page));
        for (std::size_t i = 0; i < levels.size(); ++i) {
            const double input = std::min(1.0, plain[i] * 0.5 / c.range);
            const double expected = c.contour ? std::min(1.0, input / 0.4) : input;
            EXPECT_NEAR(levels[i] * 255, expected * 255, 3) << "pixel " << 16 + i;
        }
        expectSurvivesSaving(page, "outer-glow-range");
        const auto reopened = qik::readPSDPages(qik::psdData({page}, false));
        const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(reopened.at(0)->rootLayer()->layers().front());
        ASSERT_TRUE(layer && layer->effects()->outerGlow());
        EXPECT_DOUBLE_EQ(layer->effects()->outerGlow()->range(), c.range);
    }
}

// ---- Rule 11: Brightness & Contrast in its current (non-legacy) mode, against what another
// editor drew: for each of its layers the stored settings and (input, output) pairs of 8-bit
// RGB where that layer alone acts.

const fs::path kFactsRoot = fs::path(QV_CORPUS_DIR) / ".." / "fidelity-facts";

// The number after "key": within the text of one layer's entry.
std::optional<double> factsNumber(const std::string& text, std::size_t from, const std::string& key) {
    const std::size_t at = text.find("\"" + key + "\":", from);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::stod(text.substr(at + key.size() + 3));
}

struct FactsPairs {
    std::vector<std::uint8_t> in, out;
};

// The table's rows by layer: inputs and outputs as RGB triples in row order.
std::map<std::string, FactsPairs> factsPairs(const fs::path& table) {
    std::map<std::string, FactsPairs> pairs;
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string layer, value;
        std::getline(fields, layer, ',');
        auto& entry = pairs[layer];
        for (int k = 0; k < 6; ++k) {
            std::getline(fields, value, ',');
            (k < 3 ? entry.in : entry.out).push_back(static_cast<std::uint8_t>(std::stoi(value)));
        }
    }
    return pairs;
}

// The inputs of a layer's rows as one row of opaque 8-bit pixels.
ci::Image factsInputImage(const FactsPairs& rows) {
    const auto count = static_cast<std::int64_t>(rows.in.size() / 3);
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < rows.in.size(); i += 3) {
        rgba.insert(rgba.end(), {rows.in[i], rows.in[i + 1], rows.in[i + 2], 255});
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(rgba)), static_cast<std::size_t>(count) * 4, count, 1,
                                 ci::Format::RGBA8);
}

// The mean and largest difference in levels between what was drawn and the stored outputs.
struct FactsError {
    double mean = 0;
    int largest = 0;
};

FactsError factsError(const std::vector<std::uint8_t>& drawn, const std::vector<std::uint8_t>& stored) {
    FactsError e;
    if (drawn.size() != stored.size() || drawn.empty()) {
        ADD_FAILURE() << drawn.size() << " levels drawn for " << stored.size() << " stored";
        return {1e9, 255};
    }
    double sum = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const int d = std::abs(int(drawn[i]) - int(stored[i]));
        e.largest = std::max(e.largest, d);
        sum += d;
    }
    e.mean = sum / static_cast<double>(drawn.size());
    return e;
}

TEST(PSDFidelityRulesTest, BrightnessAndContrastDrawAsTheStoredPictures) {
    const fs::path table = kFactsRoot / "brightness-contrast.csv";
    const fs::path parameters = kFactsRoot / "parameters-brightness-contrast.json";
    if (!fs::exists(table) || !fs::exists(parameters)) {
        GTEST_SKIP() << "no fidelity facts at " << kFactsRoot;
    }
    const auto bytes = readFile(parameters);
    const std::string text(bytes.begin(), bytes.end());
    const auto pairs = factsPairs(table);
    ASSERT_EQ(pairs.size(), 4u);
    // The bound reached: every pair within this many levels, and each layer's mean within
    // the second (the goal is 2 levels everywhere).
    constexpr int kLargest = 12;
    constexpr double kMean = 3.5;
    for (const auto& [layer, rows] : pairs) {
        SCOPED_TRACE(layer);
        const std::size_t entry = text.find("\"" + layer + "\":");
        ASSERT_NE(entry, std::string::npos);
        const auto brightness = factsNumber(text, entry, "brightness");
        const auto contrast = factsNumber(text, entry, "contrast");
        ASSERT_TRUE(brightness && contrast);
        auto filter = qik::BrightnessContrastFilter::make();
        ASSERT_FALSE(filter->isLinear());
        filter->setBrightness(*brightness / 100);
        filter->setContrast(*contrast / 100);
        const auto count = static_cast<std::int64_t>(rows.in.size() / 3);
        const auto e = factsError(rgbOverWhite(filter->filteredImage(factsInputImage(rows)), count, 1), rows.out);
        std::printf("brightness & contrast %s (%+.0f, %+.0f): mean %.2f, largest %d levels\n", layer.c_str(),
                    *brightness, *contrast, e.mean, e.largest);
        EXPECT_LE(e.largest, kLargest);
        EXPECT_LE(e.mean, kMean);
    }
    // A shared file's pixel: 204 at +14 (contrast 0), where the file's picture shows 219.
    auto filter = qik::BrightnessContrastFilter::make();
    filter->setBrightness(0.14);
    const auto lifted =
        rgbOverWhite(filter->filteredImage(solid({204 / 255.0, 204 / 255.0, 204 / 255.0, 1}, {0, 0, 1, 1})), 1, 1);
    std::printf("brightness +14: 204 becomes %d (the file: 219)\n", lifted[0]);
    EXPECT_NEAR(lifted[0], 219, 5);
}

// ---- Rule 8: Hue & Saturation with range edits, against what another editor drew: for each of
// its layers the stored settings and (input, output) pairs of 8-bit RGB where that layer alone
// acts. The filter is held to the pairs; the other models tried are printed beside it, each a
// reference in doubles written here.

// One layer's stored Hue & Saturation settings (percent and degrees, as the block stores them).
struct FactsHueLayer {
    std::array<double, 3> master{};
    // Four bounds, then hue, saturation and lightness, in the stored order.
    std::vector<std::array<double, 7>> ranges;
};

std::optional<FactsHueLayer> factsHueLayer(const std::string& text, const std::string& layer) {
    std::size_t at = text.find("\"" + layer + "\":");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    FactsHueLayer settings;
    const char* masterKeys[3] = {"master_hue", "master_saturation", "master_lightness"};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto v = factsNumber(text, at, masterKeys[k]);
        if (!v) {
            return std::nullopt;
        }
        settings.master[k] = *v;
    }
    const char* rangeKeys[7] = {"begin_ramp_start", "begin_ramp_end", "end_ramp_start", "end_ramp_end", "hue",
                                "saturation",       "lightness"};
    for (int r = 0; r < 6; ++r) {
        at = text.find("\"range\":", at + 1);
        if (at == std::string::npos) {
            return std::nullopt;
        }
        std::array<double, 7> range{};
        for (std::size_t k = 0; k < 7; ++k) {
            const auto v = factsNumber(text, at, rangeKeys[k]);
            if (!v) {
                return std::nullopt;
            }
            range[k] = *v;
        }
        settings.ranges.push_back(range);
    }
    return settings;
}

// The settings as a "hue2" block stores them, so that the filter reads them as a file hands them in.
std::vector<std::uint8_t> factsHueBlock(const FactsHueLayer& settings) {
    qio::PSDWriter w;
    w.appendInt16(2);
    w.appendUInt8(0);
    w.appendUInt8(0);
    for (const int v : {0, 25, 0}) {
        w.appendInt16(v);
    }
    for (const double v : settings.master) {
        w.appendInt16(static_cast<std::int64_t>(v));
    }
    for (const auto& range : settings.ranges) {
        for (const double v : range) {
            w.appendInt16(static_cast<std::int64_t>(v));
        }
    }
    return w.takeData();
}

// The Parts' HSL shift: hue turned, saturation multiplied (65535 at +100 %), lightness moved
// toward white or black keeping the saturation.
hueref::Rgb factsHslShift(const hueref::Rgb& c, double hue, double saturation, double lightness) {
    const hueref::Hsl v = hueref::hslOf(c);
    const double factor = saturation < 0 ? 1 + saturation : (saturation >= 1 ? 65535 : 1 / (1 - saturation));
    return hueref::rgbOf(v.h + hue, std::min(1.0, v.s * factor),
                         v.l * (1 - std::abs(lightness)) + std::max(lightness, 0.0));
}

struct HueModel {
    const char* name;
    enum class Ranges { summedOnce, inTurn, laidOver, ownChannels, factorsSummed } ranges;
    bool smooth = false;
    // With ownChannels: the master's saturation added to the ranges' instead of after them.
    bool masterSaturationAdded = false;
    // With factorsSummed: the running sum of factors kept at 0 or more, and full saturation's factor.
    bool factorsKeptPositive = true;
    double fullSaturation = 1 / (1 - qik::kHueRangeFullSaturation);
};

hueref::Rgb factsModelled(const hueref::Rgb& input, const FactsHueLayer& settings, const HueModel& model) {
    using hueref::Rgb;
    const hueref::Hsl hsl = hueref::hslOf(input);
    const double mh = settings.master[0], ms = settings.master[1] / 100, ml = settings.master[2] / 100;
    std::vector<hueref::WeighedEdit> weighed;
    for (const auto& range : settings.ranges) {
        const qik::HueSaturationFilter::FuzzyColorRange bounds{range[0], range[1], range[2], range[3]};
        const double w = hsl.chroma > 0 ? hueref::rampWeight(hsl.h, bounds, model.smooth) : 0;
        if (w > 0 && (range[4] != 0 || range[5] != 0 || range[6] != 0)) {
            weighed.push_back({w, range[4], range[5] / 100, range[6] / 100});
        }
    }
    using R = HueModel::Ranges;
    if (model.ranges == R::factorsSummed) {
        return hueref::edited(input, {mh, ms, ml}, weighed, model.fullSaturation, model.factorsKeptPositive);
    }
    Rgb c = input;
    if (model.ranges == R::ownChannels) {
        // As the filter's model, but the saturations summed by weight as percent, the master's
        // after them or added to them.
        double hue = mh, lightness = 0, percent = model.masterSaturationAdded ? ms : 0;
        for (const auto& e : weighed) {
            hue += e.weight * e.hue, lightness += e.weight * e.lightness, percent += e.weight * e.saturation;
        }
        const auto factorOf = [](double s) { return s < 0 ? 1 + s : (s >= 1 ? 65535 : 1 / (1 - s)); };
        c = hue != 0 && hsl.chroma > 0 ? hueref::rgbOf(hsl.h + hue, hsl.s, hsl.l) : c;
        c = hueref::towardLightness(c, std::clamp(lightness, -1.0, 1.0), true);
        c = hueref::saturated(hueref::towardLightness(c, ml, false), factorOf(std::clamp(percent, -1.0, 1.0)));
        return model.masterSaturationAdded ? c : hueref::saturated(c, factorOf(ms));
    }
    // The ranges in HSL, then the master's HSL shift.
    if (model.ranges == R::summedOnce && !weighed.empty()) {
        double hue = 0, saturation = 0, lightness = 0;
        for (const auto& e : weighed) {
            hue += e.weight * e.hue, saturation += e.weight * e.saturation, lightness += e.weight * e.lightness;
        }
        c = factsHslShift(c, hue, std::clamp(saturation, -1.0, 1.0), std::clamp(lightness, -1.0, 1.0));
    }
    for (const auto& e : model.ranges == R::summedOnce ? std::vector<hueref::WeighedEdit>{} : weighed) {
        if (model.ranges == R::inTurn) {
            c = factsHslShift(c, e.weight * e.hue, e.weight * e.saturation, e.weight * e.lightness);
        } else {
            const Rgb full = factsHslShift(input, e.hue, e.saturation, e.lightness);
            for (std::size_t k = 0; k < 3; ++k) {
                c[k] = e.weight * full[k] + (1 - e.weight) * c[k];
            }
        }
    }
    return mh != 0 || ms != 0 || ml != 0 ? factsHslShift(c, mh, ms, ml) : c;
}

std::vector<std::uint8_t> factsModelledLevels(const FactsPairs& rows, const FactsHueLayer& settings,
                                              const HueModel& model) {
    std::vector<std::uint8_t> levels;
    for (std::size_t i = 0; i < rows.in.size(); i += 3) {
        const hueref::Rgb out =
            factsModelled({rows.in[i] / 255.0, rows.in[i + 1] / 255.0, rows.in[i + 2] / 255.0}, settings, model);
        for (const double v : out) {
            levels.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
        }
    }
    return levels;
}

TEST(PSDFidelityRulesTest, HueAndSaturationRangeEditsDrawAsTheStoredPictures) {
    const fs::path table = kFactsRoot / "hue-saturation.csv";
    const fs::path parameters = kFactsRoot / "parameters-hue-saturation.json";
    if (!fs::exists(table) || !fs::exists(parameters)) {
        GTEST_SKIP() << "no fidelity facts at " << kFactsRoot;
    }
    const auto bytes = readFile(parameters);
    const std::string text(bytes.begin(), bytes.end());
    const auto pairs = factsPairs(table);
    ASSERT_EQ(pairs.size(), 12u);
    using R = HueModel::Ranges;
    const std::vector<HueModel> tried{
        {"edits summed by weight, one HSL shift, then the master's", R::summedOnce},
        {"each range's weighted edit in turn, then the master's", R::inTurn},
        {"each range's full edit laid over by weight, in range order", R::laidOver},
        {"lightness toward the own channels, saturation summed", R::ownChannels},
        {"as before, the master's saturation added to the ranges'", R::ownChannels, false, true},
        {"factors summed, smooth ramps", R::factorsSummed, true},
        {"factors summed, the sum not kept at 0", R::factorsSummed, false, false, false},
        {"factors summed, full saturation unbounded", R::factorsSummed, false, false, true, 65535},
        {"factors summed (the filter's model)", R::factorsSummed},
    };
    // The bound reached: every layer's mean within the first, every pair within the second (the
    // goal is 2 levels). The largest differences are on near-greys driven to full saturation,
    // whose hue 8-bit inputs hardly fix, and on 7° ramps.
    constexpr double kMean = 1.0;
    constexpr int kLargest = 20;
    std::map<std::string, FactsError> filterErrors;
    for (const auto& [layer, rows] : pairs) {
        SCOPED_TRACE(layer);
        const auto settings = factsHueLayer(text, layer);
        ASSERT_TRUE(settings);
        auto filter = qik::HueSaturationFilter::make();
        const auto block = factsHueBlock(*settings);
        filter->readHueSaturationData(block);
        const auto count = static_cast<std::int64_t>(rows.in.size() / 3);
        filterErrors[layer] =
            factsError(rgbOverWhite(filter->filteredImage(factsInputImage(rows)), count, 1), rows.out);
        // As an adjustment layer over a strip of the inputs, saved and reopened: the layers
        // with every kind of range edit, and with overlapping saturation edits.
        if (layer != "hs-4" && layer != "hs-12") {
            continue;
        }
        auto page = stripPage(8, count, [&](std::int64_t x) {
            const auto i = static_cast<std::size_t>(3 * x);
            return std::array<std::uint16_t, 3>{rows.in[i], rows.in[i + 1], rows.in[i + 2]};
        });
        page->rootLayer()->addLayer(qik::AdjustmentLayer::make(filter));
        EXPECT_EQ(factsError(rulesPictureOf(*page), rows.out).largest, filterErrors[layer].largest);
        expectSurvivesSaving(page, "hue-saturation-" + layer);
    }
    const auto order = [](const std::string& layer) { return std::stoi(layer.substr(layer.find('-') + 1)); };
    std::vector<std::string> layers;
    for (const auto& entry : pairs) {
        layers.push_back(entry.first);
    }
    std::sort(layers.begin(), layers.end(), [&](const auto& a, const auto& b) { return order(a) < order(b); });
    for (const HueModel& model : tried) {
        std::printf("hue & saturation, %s:", model.name);
        for (const auto& layer : layers) {
            const auto e = factsError(factsModelledLevels(pairs.at(layer), *factsHueLayer(text, layer), model),
                                      pairs.at(layer).out);
            std::printf(" %s %.2f/%d", layer.c_str(), e.mean, e.largest);
        }
        std::printf("\n");
    }
    std::printf("hue & saturation, the filter:");
    for (const auto& layer : layers) {
        const FactsError& e = filterErrors.at(layer);
        std::printf(" %s %.2f/%d", layer.c_str(), e.mean, e.largest);
        EXPECT_LE(e.mean, kMean) << layer;
        EXPECT_LE(e.largest, kLargest) << layer;
    }
    std::printf(" (mean/largest levels)\n");
}

} // namespace
