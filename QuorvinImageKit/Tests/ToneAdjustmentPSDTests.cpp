/*
 * Drives tone adjustment layers through PSD export and import and checks what survives. A page
 * with one pixel layer and adjustment layers goes through psdData to bytes; these are inspected
 * raw or patched, then turned back into pages by readPSDPages. Filters are found again by casting
 * the layers of the root, and pictures are compared by compositing the page before and after.
 * Parameters lose precision on the way, since the file holds whole steps, so values are compared
 * with their quantised form and pixels with a tolerance.
 */
#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/PosterizeFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ThresholdFilter.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/PSD/PSDContainer.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/PSD/PSDTaggedBlocksFilter.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using namespace qiktest;
using ToneCurve = qik::CurvesData::Curve;

// The chosen parameters mostly fall between whole steps, so the values read back show that writing
// truncates: 0.05 × 255 = 12.75 comes back as 12/255 and 0.3 × 255 = 76.5 as 76/255. Rounding to
// nearest would give 13 for the first.
TEST(ToneAdjustmentPSDTest, CurvesAndLevelsLayersTravelInTheirBlocks) {
    auto page = qik::Page::make();
    page->setSize({8, 8});
    pixelLayer(page, {0.2, 0.4, 0.8, 1}, {0, 0, 8, 8})->setTitle("Base");
    auto curves = qik::CurvesFilter::make();
    curves->setControlPoints(ToneCurve::red, {{0, 0.2, false}, {0.5, 0.3, false}, {1, 1, false}});
    auto levels = qik::LevelsFilter::make();
    levels->setLevels(qik::LevelsChannel::rgb, {0.1, 1.5, 0.9, 0.05, 0.95});
    page->rootLayer()->addLayer(qik::AdjustmentLayer::make(curves));
    page->rootLayer()->addLayer(qik::AdjustmentLayer::make(levels));

    const auto bytes = qik::psdData({page}, false);
    const qio::PSDWrapper file(bytes);
    // Gives the first block with this key in the order of the file's layers, or null when no layer
    // has it. The pointer leads into the wrapper's own map, so it is good only while file lives
    // and is unchanged.
    const auto block = [&](std::string_view key) -> const std::vector<std::uint8_t>* {
        for (const auto& record : file.layers) {
            if (const auto found = record->taggedData.find(qio::PSDFourCharCode::literal(key));
                found != record->taggedData.end()) {
                return &found->second;
            }
        }
        return nullptr;
    };
    // Asserted before use, because the next check dereferences the pointer and takes seven bytes
    // from its start.
    const auto* curv = block("curv");
    ASSERT_TRUE(curv);
    EXPECT_EQ(std::vector<std::uint8_t>(curv->begin(), curv->begin() + 7),
              (std::vector<std::uint8_t>{0, 0, 1, 0, 0, 0, 15}));
    ASSERT_TRUE(block("levl"));
    EXPECT_EQ(block("levl")->size(), 292u);

    const auto pages = qik::readPSDPages(bytes);
    ASSERT_EQ(pages.size(), 1u);
    std::shared_ptr<qik::CurvesFilter> readCurves;
    std::shared_ptr<qik::LevelsFilter> readLevels;
    const auto& root = *pages[0]->rootLayer();
    // The pixel layer fails the first cast and is passed over. A filter that came back as another
    // kind leaves its pointer null, which the assertions below report before anything is
    // dereferenced.
    for (std::int64_t i = 0; i < root.layerCount(); ++i) {
        if (const auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(root.layer(i))) {
            if (auto c = std::dynamic_pointer_cast<qik::CurvesFilter>(adjustment->adjustmentFilter())) {
                readCurves = c;
            }
            if (auto l = std::dynamic_pointer_cast<qik::LevelsFilter>(adjustment->adjustmentFilter())) {
                readLevels = l;
            }
        }
    }
    ASSERT_TRUE(readCurves);
    // Levels are whole 1/255 steps in the file.
    EXPECT_EQ(readCurves->curvesData().redControlPoints(),
              (qik::CurvesData::Points{{0, 51 / 255.0, false}, {127 / 255.0, 76 / 255.0, false}, {1, 1, false}}));
    ASSERT_TRUE(readLevels);
    EXPECT_EQ(readLevels->levels(qik::LevelsChannel::rgb),
              (qik::LevelsFilter::ChannelLevels{25 / 255.0, 1.5, 229 / 255.0, 12 / 255.0, 242 / 255.0}));
    // The filters read back hold truncated parameters, so the two composites can't match exactly;
    // three 8-bit levels are allowed.
    expectPixelNear(pixel(composite(*pages[0]), 4, 4), pixel(composite(*page), 4, 4), 3.0f / 255);
}

TEST(ToneAdjustmentPSDTest, UnreadableBlocksAreKeptAndTheDocumentOpens) {
    auto page = qik::Page::make();
    page->setSize({4, 4});
    pixelLayer(page, {0.5, 0.5, 0.5, 1}, {0, 0, 4, 4});
    page->rootLayer()->addLayer(qik::AdjustmentLayer::make(qik::CurvesFilter::make()));
    auto bytes = qik::psdData({page}, false);
    // Make the block's leading byte 1, which this version does not read.
    const std::vector<std::uint8_t> key{'c', 'u', 'r', 'v'};
    // Finds the first "curv" in the whole file. In a tagged block the key's four bytes are
    // followed by a four-byte length, so the body starts eight bytes after the match.
    auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    ASSERT_NE(at, bytes.end());
    *(at + 8) = 1;
    const auto pages = qik::readPSDPages(bytes);
    ASSERT_EQ(pages.size(), 1u);
    const auto& root = *pages[0]->rootLayer();
    bool kept = false;
    // One adjustment layer holding the raw blocks is enough. A reader that dropped the layer, or
    // put a default curve in its place, would leave kept false.
    for (std::int64_t i = 0; i < root.layerCount(); ++i) {
        if (const auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(root.layer(i))) {
            kept = kept || std::dynamic_pointer_cast<qik::PSDTaggedBlocksFilter>(adjustment->adjustmentFilter());
        }
    }
    EXPECT_TRUE(kept);
}

// Threshold weighs the channels 0.30, 0.59, 0.11 and compares the luminance rounded to whole
// levels in 8-bit documents and as it is in 16-bit ones; Posterize's steps are 256 wide on the
// 8-bit scale in 8-bit documents and step the 16-bit value in 16-bit ones, as the pictures
// stored in other editors' files show. Each case is saved as PSD and read back; values are
// in units of the depth.
TEST(ToneAdjustmentPSDTest, ThresholdAndPosterizeRoundAsStoredPictures) {
    struct Case {
        const char* what;
        int depth;
        std::array<double, 3> value;
        std::shared_ptr<qik::Filter> filter;
        double expected; // in 8-bit levels
    };
    // Takes the level on the 8-bit scale for both depths, so 60 means 60/255 in a 16-bit document
    // too.
    const auto threshold = [](double level) {
        auto f = qik::ThresholdFilter::make();
        f->setThreshold(level / 255);
        return std::shared_ptr<qik::Filter>(f);
    };
    const auto posterize = [](std::int64_t levels) {
        auto f = qik::PosterizeFilter::make();
        f->setLevels(static_cast<double>(levels));
        return std::shared_ptr<qik::Filter>(f);
    };
    // Worked cases: 0.30·60 + 0.59·60 + 0.11·56 = 59.56 rounds to 60 and is white at 8 bits, while
    // the 16-bit grey 15317 / 257 = 59.599 stays below 60. For seven levels, 73·7/256 = 1.996 is
    // step 1 and 74·7/256 = 2.02 is step 2. At 16 bits 18762 is about 73.004 in 8-bit terms yet
    // gives step 2, so it can't have been rounded to 8 bits first.
    const Case cases[] = {
        {"luminance 59.56 at 60 is white", 8, {60, 60, 56}, threshold(60), 255},
        {"luminance 59.30 at 60 is black", 8, {60, 59, 59}, threshold(60), 0},
        // 0.299, 0.587, 0.114 would give 87.77, white.
        {"luminance 87.05 at 88 is black", 8, {0, 100, 255}, threshold(88), 0},
        // 0.299, 0.587, 0.114 would give 140.88, black.
        {"luminance 141.6 at 142 is white", 8, {0, 240, 0}, threshold(142), 255},
        {"grey 59.599 at 60 is black: not rounded", 16, {15317, 15317, 15317}, threshold(60), 0},
        {"grey 60.004 at 60 is white", 16, {15421, 15421, 15421}, threshold(60), 255},
        {"grey 59.4 at 60 is black", 16, {15266, 15266, 15266}, threshold(60), 0},
        {"luminance 87.05 at 88 is black", 16, {0, 25700, 65535}, threshold(88), 0},
        {"73 at 7 levels is step 1", 8, {73, 73, 73}, posterize(7), 255.0 / 6},
        {"74 at 7 levels is step 2", 8, {74, 74, 74}, posterize(7), 255.0 / 3},
        {"128 at 2 levels is step 1", 8, {128, 128, 128}, posterize(2), 255},
        {"18762 at 7 levels is step 2", 16, {18762, 18762, 18762}, posterize(7), 255.0 / 3},
        {"just under the boundary at 7 levels is step 1", 16, {18724, 18724, 18724}, posterize(7), 255.0 / 6},
        {"on the boundary at 7 levels is step 2", 16, {18725, 18725, 18725}, posterize(7), 255.0 / 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.depth) + " bits");
        // Turns the case's integers into the 0 to 1 range of the page's own depth.
        const double unit = c.depth == 8 ? 255 : 65535;
        auto page = qik::Page::make();
        page->setBitDepth(c.depth);
        page->setSize({4, 4});
        pixelLayer(page, {c.value[0] / unit, c.value[1] / unit, c.value[2] / unit, 1}, {0, 0, 4, 4});
        page->rootLayer()->addLayer(qik::AdjustmentLayer::make(c.filter));
        const float expected = static_cast<float>(c.expected / 255);
        // Checked before saving as well, so a failure here points at the filter and a failure only
        // further down points at the file round trip.
        expectPixelNear(pixel(composite(*page), 2, 2), {expected, expected, expected, 1}, 0.6f / 255);
        const auto pages = qik::readPSDPages(qik::psdData({page}, false));
        ASSERT_EQ(pages.size(), 1u);
        // The rounding rule depends on the depth, so a page that came back at another depth could
        // give a different picture from the same filter.
        EXPECT_EQ(pages[0]->bitDepth(), c.depth);
        expectPixelNear(pixel(composite(*pages[0]), 2, 2), {expected, expected, expected, 1}, 0.6f / 255);
    }
}

} // namespace
