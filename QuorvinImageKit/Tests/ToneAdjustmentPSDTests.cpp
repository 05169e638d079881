#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/PSD/PSDContainer.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/PSD/PSDTaggedBlocksFilter.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qiktest;
using ToneCurve = qik::CurvesData::Curve;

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
    const auto block = [&](std::string_view key) -> const std::vector<std::uint8_t>* {
        for (const auto& record : file.layers) {
            if (const auto found = record->taggedData.find(qio::PSDFourCharCode::literal(key));
                found != record->taggedData.end()) {
                return &found->second;
            }
        }
        return nullptr;
    };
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
    auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    ASSERT_NE(at, bytes.end());
    *(at + 8) = 1;
    const auto pages = qik::readPSDPages(bytes);
    ASSERT_EQ(pages.size(), 1u);
    const auto& root = *pages[0]->rootLayer();
    bool kept = false;
    for (std::int64_t i = 0; i < root.layerCount(); ++i) {
        if (const auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(root.layer(i))) {
            kept = kept || std::dynamic_pointer_cast<qik::PSDTaggedBlocksFilter>(adjustment->adjustmentFilter());
        }
    }
    EXPECT_TRUE(kept);
}

} // namespace
