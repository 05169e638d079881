// Depth and matte images of an imported image as saved selection masks of its page.

#include "QuorvinImageKit/Import/ImageFileImport.hpp"
#include "QuorvinImageKit/Import/ImportImages_p.hpp"

#include "ImportTestSupport.hpp"
#include "ModelTestSupport.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using Type = imageio::AuxiliaryDataType;
using Content = qik::AlphaChannel::ContentType;

std::shared_ptr<qik::Page> pageOf(std::int64_t width, std::int64_t height) {
    auto page = qik::Page::make();
    page->setSize({width, height});
    return page;
}

// Hands the importer a lookup in place of a file. A type absent from the map gives nullopt, as for
// an image without that auxiliary data. The importer asks type by type, so the order of the
// resulting channels comes from its requests and not from the map.
void run(qik::Page& page, const std::map<Type, imageio::Image>& auxiliary, std::int64_t orientation = 1) {
    qik::import_detail::importAuxiliaryImages(
        [&](Type type) -> std::optional<imageio::AuxiliaryImage> {
            const auto found = auxiliary.find(type);
            if (found == auxiliary.end()) {
                return std::nullopt;
            }
            return imageio::AuxiliaryImage{type, found->second};
        },
        orientation, page);
}

// One 8-bit grey sample per pixel; the callback gives its value as a fraction, with 1.0 for white.
imageio::Image grey(std::uint32_t w, std::uint32_t h, std::function<double(std::uint32_t, std::uint32_t)> value) {
    return qiktest::raster(w, h, imageio::ColorModel::monochrome, 1, 8,
                           [&](std::uint32_t x, std::uint32_t y, int) { return value(x, y); });
}

// 32-bit floating point samples, so that a disparity such as 2.0 can lie above 1 and still reach
// the importer unclipped.
imageio::Image floats(std::uint32_t w, std::uint32_t h, std::function<double(std::uint32_t, std::uint32_t)> value) {
    return qiktest::raster(
        w, h, imageio::ColorModel::monochrome, 1, 32,
        [&](std::uint32_t x, std::uint32_t y, int) { return value(x, y); }, imageio::SampleFormat::floatingPoint);
}

// The mask value over the page, the background grey where the buffer holds nothing.
float channelValue(const qik::AlphaChannel& channel, double x, double y) {
    return qiktest::pixel(channel.canvas()->outputImage(qic::RenderContext{}), x, y)[0];
}

TEST(AuxiliaryImageImport, MattesComeFirstThenTheDisparityMapEachStretchedOverThePage) {
    auto page = pageOf(32, 16);
    // Quarter-size images: the left half white in the matte, a left-to-right ramp of disparity.
    run(*page,
        {{Type::disparity, floats(8, 4, [](std::uint32_t x, std::uint32_t) { return x < 4 ? 0.5 : 2.0; })},
         {Type::portraitEffectsMatte, grey(8, 4, [](std::uint32_t x, std::uint32_t) { return x < 4 ? 1.0 : 0.0; })}});
    const auto& masks = page->savedSelectionMasks();
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0]->contentType(), Content::portraitMatte);
    EXPECT_EQ(masks[1]->contentType(), Content::disparityMap);
    // The backgrounds differ by kind: black around a matte, white around a disparity map.
    EXPECT_FLOAT_EQ(masks[0]->backgroundColor().gray(), 0.0f);
    EXPECT_FLOAT_EQ(masks[1]->backgroundColor().gray(), 1.0f);
    for (const auto& mask : masks) {
        // The 8 x 4 images cover the 32 x 16 page through the buffer's transform: 32 / 8 = 4 and
        // 16 / 4 = 4.
        EXPECT_EQ(mask->canvas()->pixelBufferTransform().scale(), (cg::Size{4, 4}));
    }
    // Inside each half, away from where the stretched pixels are interpolated.
    for (double y : {2.0, 13.0}) {
        // The halves meet at x = 16 on the page, so 5 and 26 both lie well clear of the blended
        // edge.
        EXPECT_NEAR(channelValue(*masks[0], 5, y), 1, 0.01);
        EXPECT_NEAR(channelValue(*masks[0], 26, y), 0, 0.01);
        // 0.5 ... 2.0 becomes 0 ... 1.
        EXPECT_NEAR(channelValue(*masks[1], 5, y), 0, 0.01);
        EXPECT_NEAR(channelValue(*masks[1], 26, y), 1, 0.01);
    }
}

TEST(AuxiliaryImageImport, EachMatteTypeGivesItsOwnContentType) {
    const std::vector<std::pair<Type, Content>> table = {
        {Type::portraitEffectsMatte, Content::portraitMatte},
        {Type::semanticSegmentationSkinMatte, Content::skinMatte},
        {Type::semanticSegmentationHairMatte, Content::hairMatte},
        {Type::semanticSegmentationTeethMatte, Content::teethMatte},
        {Type::semanticSegmentationGlassesMatte, Content::glassesMatte},
        {Type::semanticSegmentationSkyMatte, Content::skyMatte},
    };
    std::map<Type, imageio::Image> all;
    for (const auto& [type, content] : table) {
        // Collected while the types are tried one at a time, then used for the import of all of
        // them together below.
        all.emplace(type, grey(2, 2, [](std::uint32_t, std::uint32_t) { return 1.0; }));
        auto page = pageOf(2, 2);
        run(*page, {{type, all.at(type)}});
        ASSERT_EQ(page->savedSelectionMasks().size(), 1u);
        EXPECT_EQ(page->savedSelectionMasks()[0]->contentType(), content);
        // Compares the last five characters, so "Sky Matte" with its 9 characters is cut at 4. A
        // name shorter than five would make substr throw.
        EXPECT_EQ(qik::AlphaChannel::rawValue(content).substr(qik::AlphaChannel::rawValue(content).size() - 5),
                  "Matte");
    }
    auto page = pageOf(2, 2);
    run(*page, all);
    ASSERT_EQ(page->savedSelectionMasks().size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The map is sorted by the value of its keys, but the channels must come out in the
        // sequence of the table.
        EXPECT_EQ(page->savedSelectionMasks()[i]->contentType(), table[i].second) << "table order";
    }
}

TEST(AuxiliaryImageImport, AConstantDisparityMapIsBlackAndUnreadableImagesAreSkipped) {
    auto page = pageOf(16, 16);
    // A colour image where a grey matte is expected. It must be passed over without an error and
    // without costing the page its disparity map.
    const auto rgb = qiktest::solidRGB(2, 2, 1, 1, 1);
    // With the same value everywhere the range from lowest to highest is zero, so it can't be
    // stretched to 0 ... 1; the expected result is 0 all over.
    run(*page, {{Type::disparity, floats(8, 8, [](std::uint32_t, std::uint32_t) { return 1.5; })},
                {Type::semanticSegmentationHairMatte, rgb}});
    ASSERT_EQ(page->savedSelectionMasks().size(), 1u);
    const auto& map = *page->savedSelectionMasks()[0];
    EXPECT_EQ(map.contentType(), Content::disparityMap);
    for (double x : {2.0, 13.0}) {
        // Samples two points on the diagonal, one near each end of the page.
        EXPECT_NEAR(channelValue(map, x, x), 0, 0.001);
    }
    auto none = pageOf(4, 4);
    // Each lookup gives nullopt here, and the page must end up without any saved mask.
    run(*none, {});
    EXPECT_TRUE(none->savedSelectionMasks().empty());
}

TEST(AuxiliaryImageImport, ChannelsTurnWithTheMainImage) {
    // A 4 x 2 matte, white in the stored top-left pixel; orientation 6 makes the page 2 x 4
    // with that pixel at the top right.
    auto page = pageOf(2, 4);
    // The callback returns a truth value, which becomes 1.0 for the stored pixel (0, 0) and 0.0
    // for the other seven.
    run(*page,
        {{Type::portraitEffectsMatte, grey(4, 2, [](std::uint32_t x, std::uint32_t y) { return x == 0 && y == 0; })}},
        6);
    ASSERT_EQ(page->savedSelectionMasks().size(), 1u);
    const auto& matte = *page->savedSelectionMasks()[0];
    // The turned matte is 2 x 4 like the page, so nothing is stretched. A scale worked out from
    // the stored 4 x 2 size would be 0.5 by 2.
    EXPECT_EQ(matte.canvas()->pixelBufferTransform().scale(), (cg::Size{1, 1}));
    // Orientation 6 takes stored (x, y) to (height - 1 - y, x), so (0, 0) lands on (2 - 1 - 0, 0)
    // = (1, 0).
    EXPECT_NEAR(channelValue(matte, 1, 0), 1, 0.01);
    // The opposite corner comes from stored (3, 1), which is black.
    EXPECT_NEAR(channelValue(matte, 0, 3), 0, 0.01);
}

} // namespace
