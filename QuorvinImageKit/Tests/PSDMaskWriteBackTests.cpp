// Vector masks read from a file are written back as read while the layer's mask is unchanged,
// and left out once the mask, the layer's place or the document's size changed.
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"

#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Page/PageBackground.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tests/VectorMaskTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace qiktest;

constexpr double kSide = 40;

// A vector mask block of one rectangle, opened by a fill rule record as the authoring editor
// writes it.
std::vector<std::uint8_t> rectangleBlock(std::uint32_t flags, double x0, double y0, double x1, double y1) {
    return vectorMaskRectangleBlock(flags, x0, y0, x1, y1, kSide, VectorMaskFillRule::first);
}

// A file of one opaque layer whose vector mask (edges off the pixel grid, so anti-aliased)
// is `block`, opened.
// With `alignedEdges` the record also says its straight edges lie on whole pixels ("sn2P").
std::shared_ptr<qik::Page> openedWithVectorMask(const std::vector<std::uint8_t>& block, bool alignedEdges = false) {
    auto page = qik::Page::make();
    page->setSize({40, 40});
    page->setBackgroundType(qik::PageBackground::transparent);
    pixelLayer(page, {0.2, 0.4, 0.8, 1}, {0, 0, kSide, kSide});
    qio::PSDWrapper psd(qik::psdData({page}, false));
    psd.layers.at(0)->taggedData[qio::PSDFourCharCode::literal("vmsk")] = block;
    if (alignedEdges) {
        psd.layers.at(0)->taggedData[qio::PSDFourCharCode::literal("sn2P")] = {0, 0, 0, 1};
    }
    auto pages = qik::pagesFromPSD(psd);
    return pages.at(0);
}

std::vector<Px> rowAcross(const qik::Page& page) {
    std::vector<Px> row;
    const auto image = composite(page);
    for (double x = 0.5; x < kSide; x += 1) {
        row.push_back(pixel(image, x, 20.5));
    }
    return row;
}

TEST(PSDMaskWriteBackTest, AnUnchangedVectorMaskIsWrittenBackAsReadAndAnEditedOneIsNot) {
    const auto block = rectangleBlock(0, 10.5, 8.25, 29.5, 31.75);
    struct Case {
        const char* name;
        std::function<void(qik::Page&, qik::ImageLayer&)> edit;
        bool writtenBack;
    };
    const Case cases[] = {
        {"unchanged", [](qik::Page&, qik::ImageLayer&) {}, true},
        {"mask painted",
         [](qik::Page&, qik::ImageLayer& layer) {
             layer.layerMask()->setPixels(solid({1, 1, 1, 1}, {0, 0, 4, 4}), {0, 0, 4, 4}, qik::CoordinateSpace::page,
                                          8);
         },
         false},
        {"layer moved", [](qik::Page&, qik::ImageLayer& layer) { layer.move(1, 0); }, false},
        {"mask turned off", [](qik::Page&, qik::ImageLayer& layer) { layer.setMaskTurnedOn(false); }, false},
        {"mask density", [](qik::Page&, qik::ImageLayer& layer) { layer.layerMask()->setDensity(0.5); }, false},
        {"document resized",
         [](qik::Page& page, qik::ImageLayer&) {
             page.setSize({48, 40});
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto opened = openedWithVectorMask(block);
        opened->undoManager()->disableUndoRegistration();
        c.edit(*opened, *opened->rootLayer()->layer(0));
        opened->undoManager()->enableUndoRegistration();
        // Saving writes a copy of the document, as Save As does.
        const auto snapshot = opened->copy();
        const qio::PSDWrapper saved(qik::psdData({snapshot}, false));
        ASSERT_EQ(saved.layers.size(), 1u);
        const auto& record = *saved.layers[0];
        EXPECT_TRUE(record.hasLayerMask);
        EXPECT_FALSE(record.taggedData.contains(qio::PSDFourCharCode::literal("vsms")));
        const auto written = record.taggedData.find(qio::PSDFourCharCode::literal("vmsk"));
        ASSERT_EQ(written != record.taggedData.end(), c.writtenBack);
        if (!c.writtenBack) {
            EXPECT_FALSE(record.maskCameFromRenderingOtherData);
            continue;
        }
        EXPECT_EQ(written->second, block);
        // The pixel mask beside it is the vector mask's rasterisation, marked so: a reader
        // that draws the path does not apply it twice, so the file opens as it was saved.
        EXPECT_TRUE(record.maskCameFromRenderingOtherData);
        const auto reopened = qik::pagesFromPSD(saved);
        ASSERT_EQ(reopened.size(), 1u);
        EXPECT_EQ(rowAcross(*reopened[0]), rowAcross(*opened));
    }
}

// A layer drawn with aligned edges keeps them through a save: "sn2P" goes back beside the
// vector mask, so the reopened file draws the path on whole pixels again.
TEST(PSDMaskWriteBackTest, AlignedEdgesGoBackWithTheirVectorMask) {
    const auto block = rectangleBlock(0, 10.5, 8.25, 29.5, 31.75);
    const auto opened = openedWithVectorMask(block, true);
    ASSERT_NE(rowAcross(*opened), rowAcross(*openedWithVectorMask(block)));
    const qio::PSDWrapper saved(qik::psdData({opened->copy()}, false));
    const auto& record = *saved.layers.at(0);
    ASSERT_TRUE(record.taggedData.contains(qio::PSDFourCharCode::literal("sn2P")));
    EXPECT_EQ(record.taggedData.at(qio::PSDFourCharCode::literal("sn2P")), (std::vector<std::uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(rowAcross(*qik::pagesFromPSD(saved).at(0)), rowAcross(*opened));

    opened->undoManager()->disableUndoRegistration();
    opened->rootLayer()->layer(0)->move(1, 0);
    const qio::PSDWrapper moved(qik::psdData({opened->copy()}, false));
    EXPECT_FALSE(moved.layers.at(0)->taggedData.contains(qio::PSDFourCharCode::literal("sn2P")));
}

// A vector mask that is switched off keeps the user mask the layer shows; both go back.
TEST(PSDMaskWriteBackTest, ADisabledVectorMaskGoesBackBesideTheUserMask) {
    auto page = qik::Page::make();
    page->setSize({40, 40});
    page->setBackgroundType(qik::PageBackground::transparent);
    auto layer = pixelLayer(page, {0.2, 0.4, 0.8, 1}, {0, 0, kSide, kSide});
    page->undoManager()->disableUndoRegistration();
    layer->setHasLayerMask(true);
    layer->layerMask()->setBackgroundColor(qic::PixelGray32(0.0f));
    layer->layerMask()->setPixels(solid({1, 1, 1, 1}, {5, 5, 10, 10}), {5, 5, 10, 10}, qik::CoordinateSpace::page, 8);
    page->undoManager()->enableUndoRegistration();
    qio::PSDWrapper psd(qik::psdData({page}, false));
    const auto block = rectangleBlock(0x4, 10.5, 8.25, 29.5, 31.75);
    psd.layers.at(0)->taggedData[qio::PSDFourCharCode::literal("vmsk")] = block;
    const auto opened = qik::pagesFromPSD(psd).at(0);

    const qio::PSDWrapper saved(qik::psdData({opened->copy()}, false));
    const auto& record = *saved.layers.at(0);
    ASSERT_TRUE(record.taggedData.contains(qio::PSDFourCharCode::literal("vmsk")));
    EXPECT_EQ(record.taggedData.at(qio::PSDFourCharCode::literal("vmsk")), block);
    EXPECT_FALSE(record.maskCameFromRenderingOtherData);
    EXPECT_EQ(rowAcross(*qik::pagesFromPSD(saved).at(0)), rowAcross(*opened));
}

// A shape running 1 pixel past the canvas's right edge, with an inside stroke of 3 pixels:
// the stroke is measured from the shape's edge beyond the canvas, so 2 of its pixels show,
// not 3 from the canvas's edge; also once saved and read back.
TEST(PSDMaskWriteBackTest, AShapePastTheCanvasEdgeIsStrokedFromItsOwnEdge) {
    auto page = qik::Page::make();
    page->setSize({40, 40});
    page->setBackgroundType(qik::PageBackground::transparent);
    auto layer = pixelLayer(page, {0.2, 0.4, 0.8, 1}, {0, 0, 48, 40});
    auto stroke = qik::LayerEffects::Stroke::make();
    stroke->setRadius(3);
    stroke->setStrokePosition(qik::StrokePosition::inside);
    stroke->fillGenerator()->setColor({1, 0, 0, 1});
    page->undoManager()->disableUndoRegistration();
    layer->effects()->setStrokes({stroke});
    page->undoManager()->enableUndoRegistration();
    qio::PSDWrapper psd(qik::psdData({page}, false));
    psd.layers.at(0)->taggedData[qio::PSDFourCharCode::literal("vmsk")] = rectangleBlock(0, 10, 10, 41, 30);
    const auto opened = qik::pagesFromPSD(psd).at(0);
    const auto expectStrokedFromTheShapesEdge = [](const qik::Page& shown) {
        const auto row = rowAcross(shown);
        expectPixelNear(row[37], {0.2f, 0.4f, 0.8f, 1}, 2.0f / 255);
        expectPixelNear(row[38], {1, 0, 0, 1}, 2.0f / 255);
        expectPixelNear(row[39], {1, 0, 0, 1}, 2.0f / 255);
        // The left edge lies on the canvas: 3 pixels.
        expectPixelNear(row[12], {1, 0, 0, 1}, 2.0f / 255);
        expectPixelNear(row[13], {0.2f, 0.4f, 0.8f, 1}, 2.0f / 255);
    };
    {
        SCOPED_TRACE("opened");
        expectStrokedFromTheShapesEdge(*opened);
    }
    {
        SCOPED_TRACE("saved and read back");
        expectStrokedFromTheShapesEdge(
            *qik::pagesFromPSD(qio::PSDWrapper(qik::psdData({opened->copy()}, false))).at(0));
    }
}

// A shape's stroke block ("vstk"): a descriptor whose "strokeEnabled" is `enabled`.
std::vector<std::uint8_t> strokeBlock(bool enabled) {
    std::vector<std::uint8_t> b;
    const auto u32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            b.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    };
    const auto text = [&](std::string_view t) {
        u32(static_cast<std::uint32_t>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
    };
    const auto type = [&](std::string_view code) { b.insert(b.end(), code.begin(), code.end()); };
    u32(16);
    u32(0); // no name
    text("strokeStyle");
    u32(2);
    text("strokeStyleVersion");
    type("long");
    u32(2);
    text("strokeEnabled");
    type("bool");
    b.push_back(enabled ? 1 : 0);
    b.resize((b.size() + 3) / 4 * 4, 0);
    return b;
}

void expectRowNear(const std::vector<Px>& actual, const std::vector<Px>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t x = 0; x < actual.size(); ++x) {
        SCOPED_TRACE(x);
        expectPixelNear(actual[x], expected[x], 1.0f / 255);
    }
}

// A stroked shape as its file stores it: pixels that hold the shape (the vector mask's
// rectangle, its edges anti-aliased) and a stroke reaching 2 pixels beyond it, whose
// stored picture the layer shows as it is while it is unchanged, and whose stroke, content
// and vector mask blocks then go back with it.
TEST(PSDMaskWriteBackTest, AStrokedShapeShowsItsStoredPixelsAndGoesBackWithItsStroke) {
    const auto vectorMask = rectangleBlock(0, 10.5, 10.5, 29.5, 29.5);
    const std::vector<std::uint8_t> content{0, 0, 0, 16, 0, 0, 0, 0};
    const auto opened = [&](bool strokeOn) {
        auto page = qik::Page::make();
        page->setSize({40, 40});
        page->setBackgroundType(qik::PageBackground::transparent);
        // The stroke, the shape inside it and a rim pixel of the stroke, partly covered.
        const ci::Image stroke = solid({0.1, 0.1, 0.1, 1}, {8, 8, 24, 24});
        const ci::Image shape = solid({0.2, 0.4, 0.8, 1}, {11, 11, 18, 18});
        const ci::Image rim = solid({0.044, 0.044, 0.044, 0.44}, {32, 20, 1, 1});
        const cg::Rect extent{8, 8, 25, 24};
        auto layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        page->undoManager()->disableUndoRegistration();
        canvasOf(*layer).setPixels(rim.compositedOver(shape.compositedOver(stroke)).cropped(extent), extent,
                                   qik::CoordinateSpace::page, 8);
        page->undoManager()->enableUndoRegistration();
        const auto stored = rowAcross(*page);
        qio::PSDWrapper psd(qik::psdData({page}, false));
        auto& record = *psd.layers.at(0);
        record.taggedData[qio::PSDFourCharCode::literal("vsms")] = vectorMask;
        record.taggedData[qio::PSDFourCharCode::literal("vstk")] = strokeBlock(strokeOn);
        record.taggedData[qio::PSDFourCharCode::literal("vscg")] = content;
        return std::pair{qik::pagesFromPSD(psd).at(0), stored};
    };
    {
        SCOPED_TRACE("stroke off: the pixels under the vector mask");
        const auto [page, stored] = opened(false);
        EXPECT_TRUE(page->rootLayer()->layer(0)->hasLayerMask());
        EXPECT_NE(rowAcross(*page), stored);
        EXPECT_NEAR(rowAcross(*page)[9][3], 0, 1.0 / 255);
    }
    struct Case {
        const char* name;
        std::function<void(qik::Page&, qik::ImageLayer&)> edit;
        bool writtenBack;
    };
    const Case cases[] = {
        {"unchanged", [](qik::Page&, qik::ImageLayer&) {}, true},
        {"pixels painted",
         [](qik::Page&, qik::ImageLayer& layer) {
             canvasOf(static_cast<qik::ContentLayer&>(layer))
                 .setPixels(solid({1, 0, 0, 1}, {0, 0, 4, 4}), {0, 0, 4, 4}, qik::CoordinateSpace::page, 8);
         },
         false},
        {"layer moved", [](qik::Page&, qik::ImageLayer& layer) { layer.move(1, 0); }, false},
        {"document resized",
         [](qik::Page& page, qik::ImageLayer&) {
             page.setSize({48, 40});
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [page, stored] = opened(true);
        auto& layer = *page->rootLayer()->layer(0);
        EXPECT_FALSE(layer.hasLayerMask()) << "its own vector mask is not laid over it again";
        const auto shown = rowAcross(*page);
        expectRowNear(shown, stored);
        EXPECT_NEAR(shown[9][3], 1, 1.0 / 255) << "the stroke beyond the path";
        EXPECT_NEAR(shown[32][3], 0.44, 1.0 / 255) << "a rim pixel keeps its coverage";
        page->undoManager()->disableUndoRegistration();
        c.edit(*page, layer);
        page->undoManager()->enableUndoRegistration();
        const qio::PSDWrapper saved(qik::psdData({page->copy()}, false));
        const auto& record = *saved.layers.at(0);
        EXPECT_FALSE(record.hasLayerMask);
        for (const auto& [key, block] :
             {std::pair{"vsms", vectorMask}, {"vstk", strokeBlock(true)}, {"vscg", content}}) {
            SCOPED_TRACE(key);
            const auto written = record.taggedData.find(qio::PSDFourCharCode::literal(key));
            ASSERT_EQ(written != record.taggedData.end(), c.writtenBack);
            if (c.writtenBack) {
                EXPECT_EQ(written->second, block);
            }
        }
        if (c.writtenBack) {
            SCOPED_TRACE("reopened");
            const auto reopened = qik::pagesFromPSD(saved).at(0);
            EXPECT_FALSE(reopened->rootLayer()->layer(0)->hasLayerMask());
            expectRowNear(rowAcross(*reopened), stored);
        }
    }
}

} // namespace

namespace {

// A "vstk" block as the authoring editor writes it for a shape: on, the fill on, a solid
// colour of `width` pixels and `alignment` ("strokeStyleAlignInside", …).
std::vector<std::uint8_t> fillShapeStrokeBlock(double width, const char* alignment, double opacityPercent) {
    using Key = qio::PSDUnifiedStringValue;
    qio::PSDDescriptor stroke(Key::string("strokeStyle"));
    stroke.set(Key::string("strokeStyleVersion"), std::int32_t{2});
    stroke.set(Key::string("strokeEnabled"), true);
    stroke.set(Key::string("fillEnabled"), true);
    stroke.set(Key::string("strokeStyleLineWidth"), qio::PSDUnitFloat{qio::PSDUnitFloat::Unit::pixels, width});
    stroke.set(Key::string("strokeStyleLineAlignment"),
               qio::PSDEnumerated{Key::string("strokeStyleLineAlignment"), Key::string(alignment)});
    stroke.set(Key::string("strokeStyleOpacity"), qio::PSDUnitFloat{qio::PSDUnitFloat::Unit::percent, opacityPercent});
    auto content = std::make_shared<qio::PSDDescriptor>(Key::string("solidColorLayer"));
    content->set(Key::fourCharCode("Clr "), qio::colorPSDDescriptor({1, 0, 0}));
    stroke.set(Key::string("strokeStyleContent"), content);
    // Padded as the writer pads a block, so that it reads back byte for byte.
    auto block = stroke.data();
    block.resize((block.size() + 3) / 4 * 4, 0);
    return block;
}

} // namespace

// A fill layer's shape with its stroke on stores no pixels: it is drawn from its path, the
// stroke band over the fill, and goes back with its fill, path and stroke. The rectangle's
// edges lie at 10.5 and 29.5; the stroke is 4 pixels wide and red, the fill blue.
TEST(PSDMaskWriteBackTest, AFillLayersStrokedShapeIsDrawnFromItsPath) {
    const auto vectorMask = rectangleBlock(0, 10.5, 10.5, 29.5, 29.5);
    const Px red{1, 0, 0, 1}, blue{0.2f, 0.4f, 0.8f, 1}, clear{0, 0, 0, 0};
    const auto mix = [](Px a, float t, Px b) {
        return Px{a[0] * t + b[0] * (1 - t), a[1] * t + b[1] * (1 - t), a[2] * t + b[2] * (1 - t),
                  a[3] * t + b[3] * (1 - t)};
    };
    struct Case {
        const char* name;
        const char* alignment;
        double opacity;
        // Pixels 5 to 16 of the row across the middle.
        std::vector<Px> left;
    };
    const Px halfRed = mix(red, 0.5f, clear);
    const std::vector<Case> cases{
        {"inside",
         "strokeStyleAlignInside",
         100,
         {clear, clear, clear, clear, clear, halfRed, red, red, red, mix(red, 0.5f, blue), blue, blue}},
        {"centre",
         "strokeStyleAlignCenter",
         100,
         {clear, clear, clear, halfRed, red, red, red, mix(red, 0.5f, blue), blue, blue, blue, blue}},
        {"outside",
         "strokeStyleAlignOutside",
         100,
         {clear, halfRed, red, red, red, mix(red, 0.5f, blue), blue, blue, blue, blue, blue, blue}},
        {"inside at half opacity",
         "strokeStyleAlignInside",
         50,
         {clear, clear, clear, clear, clear, mix(mix(red, 0.5f, blue), 0.5f, clear), mix(red, 0.5f, blue),
          mix(red, 0.5f, blue), mix(red, 0.5f, blue), mix(red, 0.25f, blue), blue, blue}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = qik::Page::make();
        page->setSize({40, 40});
        page->setBackgroundType(qik::PageBackground::transparent);
        auto canvas = qik::FillCanvas::make();
        canvas->fillGenerator()->setColor(qic::PixelRGBA32(0.2f, 0.4f, 0.8f, 1));
        auto layer = qik::ContentLayer::make();
        layer->setContentCanvas(canvas);
        page->rootLayer()->addLayer(layer);
        qio::PSDWrapper psd(qik::psdData({page}, false));
        auto& record = *psd.layers.at(0);
        ASSERT_TRUE(record.taggedData.contains(qio::PSDFourCharCode::literal("SoCo")));
        const auto stroke = fillShapeStrokeBlock(4, c.alignment, c.opacity);
        record.taggedData[qio::PSDFourCharCode::literal("vmsk")] = vectorMask;
        record.taggedData[qio::PSDFourCharCode::literal("vstk")] = stroke;
        const auto opened = qik::pagesFromPSD(psd).at(0);
        const auto row = rowAcross(*opened);
        for (std::size_t i = 0; i < c.left.size(); ++i) {
            SCOPED_TRACE(5 + i);
            expectPixelNear(row[5 + i], c.left[i], 1.5f / 255);
        }
        // The right side mirrors the left.
        for (std::size_t x = 0; x < 20; ++x) {
            SCOPED_TRACE(x);
            expectPixelNear(row[39 - x], row[x], 1.5f / 255);
        }
        const qio::PSDWrapper saved(qik::psdData({opened}, false));
        const auto& written = *saved.layers.at(0);
        for (const auto& [key, block] : {std::pair{"vmsk", vectorMask}, {"vstk", stroke}}) {
            SCOPED_TRACE(key);
            const auto found = written.taggedData.find(qio::PSDFourCharCode::literal(key));
            ASSERT_NE(found, written.taggedData.end());
            EXPECT_EQ(found->second, block);
        }
        EXPECT_TRUE(written.taggedData.contains(qio::PSDFourCharCode::literal("SoCo")));
        expectRowNear(rowAcross(*qik::pagesFromPSD(saved).at(0)), row);
    }
}
