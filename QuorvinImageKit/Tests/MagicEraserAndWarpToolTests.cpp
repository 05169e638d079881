// The magic eraser and the warp tool against the tool test host: what a click clears, how the
// feather, opacity and selection shape it; what a warp drag writes along its path, that a
// warp which moves nothing records nothing, and that every release leaves the canvas free for
// the next tool.
#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/FloodFill/PixelBufferFloodFill.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/WarpFilter.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTools.hpp"
#include "QuorvinImageKit/PaintingTools/MagicEraserTool.hpp"
#include "QuorvinImageKit/PaintingTools/WarpTool.hpp"
#include "QuorvinImageKit/Tests/ErrorCodeTestSupport.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace {

using qiktest::drainMainQueue;
using EraserPx = qiktest::Px;

constexpr cg::Rect kEraserPage{0, 0, 40, 30};

// A 40 × 30 page at zoom 2 with a white background: the layer red, a blue band at x 10 … 14,
// and a red island right of the band; an empty layer above for the composite.
class MagicEraserAndWarpTest : public ::testing::Test {
public:
    void SetUp() override {
        page = qik::Page::make();
        page->setSize({40, 30});
        page->outputImageCache()->setEnabled(false);
        layer = qiktest::pixelLayer(page, {1, 0, 0, 1}, kEraserPage);
        paint(qiktest::solid({0, 0, 1, 1}, {10, 0, 4, 30}));
        page->undoManager()->removeAllActions();
        controller = std::make_shared<qiktest::TestController>();
        controller->page = page;
        controller->item = layer;
        controller->canvases[layer.get()] = layer->contentCanvas();
        controller->view.shownPage = page;
        controller->view.pageRect = {{0, 0}, {80, 60}};
        qik::setSystemBeepHandler([this] { ++beeps; });
    }
    void TearDown() override {
        drainMainQueue();
        qik::setSystemBeepHandler({});
    }
    qik::PaintableCanvas& canvas() const { return qiktest::canvasOf(*layer); }
    void paint(const ci::Image& over) {
        const ci::Image painted =
            over.compositedOver(canvas().pixelBufferImage(qik::CoordinateSpace::page)->cropped(kEraserPage));
        page->undoManager()->disableUndoRegistration();
        canvas().setPixels(painted, kEraserPage, qik::CoordinateSpace::page, page->bitDepth());
        page->undoManager()->enableUndoRegistration();
    }
    template <typename T>
    std::shared_ptr<T> make() {
        auto tool = qik::Tool::make<T>(controller);
        tool->setSelectedPage(page);
        tool->setTargetCanvas(layer->contentCanvas());
        drainMainQueue();
        return tool;
    }
    qik::ToolEvent at(cg::Point pagePoint) { return qiktest::pageEvent(controller->view, pagePoint); }
    void click(qik::Tool& tool, cg::Point p) {
        tool.mouseDown(controller->view, at(p), 1);
        tool.mouseUp(controller->view, at(p), 1);
        page->undoManager()->runLoopCycle();
    }
    [[nodiscard]] EraserPx px(double x, double y) const {
        const auto image = canvas().pixelBufferImage(qik::CoordinateSpace::page);
        return image ? qiktest::pixel(*image, x, y) : EraserPx{0, 0, 0, 0};
    }
    [[nodiscard]] float alpha(double x, double y) const { return px(x, y)[3]; }

    std::shared_ptr<qik::Page> page;
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<qiktest::TestController> controller;
    int beeps = 0;
};

TEST_F(MagicEraserAndWarpTest, EraserClearsTheConnectedAreaOrEveryMatch) {
    const struct {
        bool contiguous;
        float leftRed, band, rightRed;
    } cases[] = {{true, 0, 1, 1}, {false, 0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contiguous);
        auto tool = make<qik::MagicEraserTool>();
        tool->setContiguous(c.contiguous);
        click(*tool, {3, 3});
        EXPECT_NEAR(alpha(3, 20), c.leftRed, 1.0 / 255);
        EXPECT_NEAR(alpha(12, 20), c.band, 1.0 / 255);
        EXPECT_NEAR(alpha(30, 20), c.rightRed, 1.0 / 255);
        EXPECT_EQ(page->undoManager()->undoActionName(), "Magic Eraser");
        EXPECT_EQ(page->undoManager()->undoCount(), 1U);
        page->undoManager()->undo();
        EXPECT_NEAR(alpha(3, 20), 1, 1.0 / 255);
    }
}

TEST_F(MagicEraserAndWarpTest, EraserOutsideThePageOrOnALockedLayer) {
    auto tool = make<qik::MagicEraserTool>();
    click(*tool, {40, 3});
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(page->undoManager()->canUndo());
    layer->setLocks(qik::EditingLocks::contentLocked);
    EXPECT_EQ(tool->cursor(at({3, 3}), controller->view).shape, qik::Cursor::Shape::operationNotAllowed);
    EXPECT_EQ(qiktest::failure([&] { click(*tool, {3, 3}); }), 702);
    layer->setLocks(qik::EditingLocks::transparencyLocked);
    EXPECT_EQ(qiktest::failure([&] { click(*tool, {3, 3}); }), 0);
}

TEST_F(MagicEraserAndWarpTest, EraserSamplesTheCompositeButChangesOnlyItsLayer) {
    // A layer above paints the right half green: in the composite the island is no longer red.
    auto above = qiktest::pixelLayer(page, {0, 1, 0, 1}, {20, 0, 20, 30});
    auto tool = make<qik::MagicEraserTool>();
    tool->setContiguous(false);
    tool->setSampleAllLayers(true);
    click(*tool, {3, 3});
    EXPECT_NEAR(alpha(3, 20), 0, 1.0 / 255);
    EXPECT_NEAR(alpha(30, 20), 1, 1.0 / 255);
    EXPECT_NEAR(qiktest::pixel(*qiktest::canvasOf(*above).pixelBufferImage(qik::CoordinateSpace::page), 30, 20)[3], 1,
                1.0 / 255);
}

// A contiguous click writes only the box of the filled pixels: the page must come out as a
// whole-page write of the same mask leaves it, for areas inside, at the edges and graded.
TEST_F(MagicEraserAndWarpTest, EraserWritesOnlyTheFilledBoxWithTheWholePageResult) {
    // A blue island in the left red, and a green notch at the page's top edge on the right.
    paint(qiktest::solid({0, 0, 1, 1}, {3, 12, 3, 4}));
    paint(qiktest::solid({0, 0.8, 0.2, 1}, {30, 26, 5, 4}));
    page->undoManager()->removeAllActions();
    const struct {
        cg::Point seed;
        bool antiAlias;
        double tolerance;
        cg::Rect box;
    } cases[] = {{{1, 1}, false, 0.1, {0, 0, 10, 30}},
                 {{1, 1}, true, 0.1, {0, 0, 10, 30}},
                 {{4, 13}, true, 0.1, {3, 12, 3, 4}},
                 {{32, 28}, false, 0.1, {30, 26, 5, 4}},
                 {{20, 5}, true, 0.1, {14, 0, 26, 30}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seed.x << "," << c.seed.y << " " << c.antiAlias);
        // A copy: the canvas's own image shows its buffer as it changes.
        std::vector<float> copy(40 * 30 * 4);
        const ci::Context context;
        context.render(canvas().pixelBufferImage(qik::CoordinateSpace::page)->cropped(kEraserPage), kEraserPage,
                       ci::RenderDestination::memory(copy.data(), 40, 30, 40 * 16, ci::Format::RGBAf));
        const ci::Image before =
            ci::Image::fromBitmap(std::as_bytes(std::span(copy)), 40 * 16, 40, 30, ci::Format::RGBAf);
        const qic::AnyPixelBuffer sample = qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, page->bitDepth(),
                                                                         before, kEraserPage, "Expected Sample");
        const auto antiAlias = c.antiAlias ? qic::FloodFillAntiAlias::on : qic::FloodFillAntiAlias::off;
        const auto sx = static_cast<std::int64_t>(c.seed.x), sy = static_cast<std::int64_t>(c.seed.y);
        const auto tolerance = static_cast<float>(c.tolerance);
        std::optional<qic::FloodFillArea> area;
        ci::Image wholeMask;
        const auto fill = [&](const auto& raster) {
            area = qic::floodFillMaskArea(raster, sx, sy, tolerance, antiAlias);
            wholeMask = qic::floodFillMaskImage(raster, sx, sy, std::nullopt, tolerance, antiAlias);
        };
        if (const auto* plain = sample.as<qic::PixelBuffer<qic::PixelARGB8>>()) {
            fill(*plain);
        } else if (const auto* surface = sample.as<qic::SurfacePixelBuffer<qic::PixelARGB8>>()) {
            fill(*surface);
        }
        ASSERT_TRUE(area.has_value());
        EXPECT_EQ(area->bounds, c.box);
        const ci::Image expected = qic::masked(before, qic::inverted(wholeMask));

        auto tool = make<qik::MagicEraserTool>();
        tool->setAntiAlias(c.antiAlias);
        tool->setTolerance(c.tolerance);
        click(*tool, c.seed);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                ASSERT_EQ(qiktest::pixel(area->mask, cx, cy), qiktest::pixel(wholeMask, cx, cy)) << x << "," << y;
                const EraserPx got = px(cx, cy), want = qiktest::pixel(expected, cx, cy);
                for (int k = 0; k < 4; ++k) {
                    ASSERT_NEAR(got[k], want[k], 0.5 / 255) << x << "," << y << " component " << k;
                }
            }
        }
        page->undoManager()->undo();
        qiktest::expectPixelNear(px(c.seed.x, c.seed.y), qiktest::pixel(before, c.seed.x, c.seed.y));
    }
}

TEST_F(MagicEraserAndWarpTest, EraserOpacityFeatherAndSelectionShapeTheMask) {
    auto tool = make<qik::MagicEraserTool>();
    tool->setOpacity(0.5);
    click(*tool, {3, 3});
    EXPECT_NEAR(alpha(3, 20), 0.5, 1.5 / 255);
    page->undoManager()->undo();

    tool->setOpacity(1);
    tool->setFeather(10);
    // The right-hand red, 26 pixels from the band to the page's edge.
    click(*tool, {30, 3});
    // Soft, reaching outside: the band beside the region lost alpha, the region's rim kept some.
    EXPECT_LT(alpha(12.5, 20), 0.9);
    EXPECT_GT(alpha(12.5, 20), alpha(15.5, 20));
    EXPECT_GT(alpha(15.5, 20), 0.1);
    // The page's edge is no edge of the region: nothing from beyond the page darkens the mask.
    EXPECT_LT(alpha(39.5, 20), 0.02);
    page->undoManager()->undo();

    tool->setFeather(0);
    const auto& mask = page->selectionMask()->canvas();
    page->undoManager()->disableUndoRegistration();
    mask->setBackgroundColor(qic::PixelGray32{0.0f});
    mask->setPixels(
        qiktest::solid({0.5, 0.5, 0.5, 1}, {0, 0, 5, 30}).compositedOver(qiktest::solid({0, 0, 0, 1}, kEraserPage)),
        kEraserPage, qik::CoordinateSpace::page, page->bitDepth());
    page->undoManager()->enableUndoRegistration();
    click(*tool, {3, 3});
    EXPECT_NEAR(alpha(2, 20), 0.5, 1.5 / 255);
    EXPECT_NEAR(alpha(8, 20), 1, 1.0 / 255);
}

TEST_F(MagicEraserAndWarpTest, EraserPresetsTouchOnlyTheirFourKeys) {
    auto tool = make<qik::MagicEraserTool>();
    tool->setContiguous(false);
    tool->applyPreset({{"Tolerance", fnd::plist::Value(0.5)},
                       {"Opacity", fnd::plist::Value(0.1)},
                       {"Feather", fnd::plist::Value(20.0)}});
    EXPECT_DOUBLE_EQ(tool->tolerance(), 0.5);
    EXPECT_FALSE(tool->contiguous());
    EXPECT_DOUBLE_EQ(tool->opacity(), 1);
    EXPECT_DOUBLE_EQ(tool->feather(), 0);
    EXPECT_EQ(tool->presetSettings().size(), 4U);
}

TEST_F(MagicEraserAndWarpTest, EraserRefreshesItsPanelsAfterALockChange) {
    auto tool = make<qik::MagicEraserTool>();
    qiktest::RecordingPanel panel;
    tool->addToolViewController(panel);
    drainMainQueue();
    panel.updates = 0;
    layer->setLocks(qik::EditingLocks::contentLocked);
    EXPECT_EQ(panel.updates, 0);
    drainMainQueue();
    EXPECT_GE(panel.updates, 1);
    tool->removeToolViewController(panel);
}

// A 40 × 30 picture for the levels route: red with a little noise at the left (so tolerances
// 0 and 0.1 take different pixels), a blue band, a half-transparent patch inside the red, a
// clear hole, and darker red on the right; premultiplied floats.
ci::Image levelsPicture() {
    // Made once: every page of the table draws it.
    static const std::vector<float> pixels = [] {
        std::vector<float> px(40 * 30 * 4);
        std::mt19937 random(11);
        for (int row = 0; row < 30; ++row) {
            for (int x = 0; x < 40; ++x) {
                float r = 0.9f, g = 0.1f, b = 0.1f, a = 1;
                if (x < 10) {
                    r -= float(random() % 40) / 255.0f;
                } else if (x < 14) {
                    r = 0, g = 0, b = 1;
                } else {
                    r = 0.6f + float(random() % 3) / 255.0f;
                }
                if (x >= 2 && x < 7 && row >= 4 && row < 9) {
                    a = 0.5f;
                }
                if (x >= 20 && x < 24 && row >= 12 && row < 16) {
                    a = 0;
                }
                float* p = px.data() + (row * 40 + x) * 4;
                p[0] = r * a, p[1] = g * a, p[2] = b * a, p[3] = a;
            }
        }
        return px;
    }();
    return ci::Image::fromBitmap(std::as_bytes(std::span(pixels)), 40 * 16, 40, 30, ci::Format::RGBAf);
}

// The same size framed: a green band along the bottom three rows (clear in its first five
// columns, with a notch five rows up) and a yellow one along the top three, the rows between grey with a little noise,
// a half-transparent patch, and a cyan band down the right four columns. An erase of a band takes a side of the layer
// away.
ci::Image framedPicture() {
    static const std::vector<float> pixels = [] {
        std::vector<float> px(40 * 30 * 4);
        std::mt19937 random(7);
        for (int row = 0; row < 30; ++row) {
            for (int x = 0; x < 40; ++x) {
                float r = 0.5f + float(random() % 20) / 255.0f, g = 0.5f, b = 0.5f, a = 1;
                if (row < 3) {
                    r = 0.9f, g = 0.9f, b = 0.1f;
                } else if (row >= 27 || (row >= 22 && x >= 20 && x < 24)) {
                    r = 0.1f, g = 0.8f, b = 0.1f, a = x < 5 ? 0.0f : 1.0f;
                } else if (x >= 36) {
                    r = 0.1f, g = 0.8f, b = 0.8f;
                } else if (x >= 8 && x < 13 && row >= 10 && row < 14) {
                    a = 0.5f;
                }
                float* p = px.data() + (row * 40 + x) * 4;
                p[0] = r * a, p[1] = g * a, p[2] = b * a, p[3] = a;
            }
        }
        return px;
    }();
    return ci::Image::fromBitmap(std::as_bytes(std::span(pixels)), 40 * 16, 40, 30, ci::Format::RGBAf);
}

struct LevelsEraseCase {
    const char* what;
    int bitDepth;
    bool contiguous;
    bool antiAlias;
    double tolerance;
    cg::Point at;
    bool sampleAll = false;
    bool selection = false;
    bool transparencyLocked = false;
    cg::Rect layerRect = kEraserPage; // where the erased layer has pixels
    int layerBitDepth = 0;            // the page's when 0
    bool changes = true;              // false where the erase keeps every pixel
    bool framed = false;              // the framed picture rather than the bands
};

// A page of the case: the picture over the layer's rectangle, a green layer over the right
// quarter above it (seen only when all layers are sampled), the selection when asked for.
struct LevelsErasePage {
    explicit LevelsErasePage(const LevelsEraseCase& c) {
        page->setSize({40, 30});
        page->setBitDepth(c.bitDepth);
        page->outputImageCache()->setEnabled(false);
        layer = qiktest::pixelLayer(page, {0, 0, 0, 0}, kEraserPage);
        page->undoManager()->disableUndoRegistration();
        canvas().setPixels((c.framed ? framedPicture() : levelsPicture()).cropped(c.layerRect), c.layerRect,
                           qik::CoordinateSpace::page, c.layerBitDepth != 0 ? c.layerBitDepth : c.bitDepth);
        page->undoManager()->enableUndoRegistration();
        qiktest::pixelLayer(page, {0, 0.6f, 0, 1}, {30, 0, 10, 30});
        if (c.selection) {
            const auto& mask = page->selectionMask()->canvas();
            page->undoManager()->disableUndoRegistration();
            mask->setBackgroundColor(qic::PixelGray32{0.0f});
            mask->setPixels(qiktest::solid({0.5, 0.5, 0.5, 1}, {0, 0, 6, 30})
                                .compositedOver(qiktest::solid({1, 1, 1, 1}, {0, 0, 20, 30}))
                                .compositedOver(qiktest::solid({0, 0, 0, 1}, kEraserPage)),
                            kEraserPage, qik::CoordinateSpace::page, c.bitDepth);
            page->undoManager()->enableUndoRegistration();
        }
        if (c.transparencyLocked) {
            layer->setLocks(qik::EditingLocks::transparencyLocked);
        }
        page->undoManager()->removeAllActions();
    }
    qik::PaintableCanvas& canvas() const { return qiktest::canvasOf(*layer); }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer;
};

// The layer's raster as it stands: its size, placement and every byte (none without pixels).
struct ErasedRaster {
    std::optional<qic::IntegralSize> size;
    cg::Point offset;
    qic::RowBytes bytes;
    bool operator==(const ErasedRaster&) const = default;
};
ErasedRaster erasedRaster(const qik::PaintableCanvas& canvas) {
    if (!canvas.pixelBuffer()) {
        return {};
    }
    const auto size = (*canvas.pixelBuffer())->size();
    const cg::AffineTransform t = canvas.pixelBufferTransform().transform();
    return {size, {t.tx, t.ty}, qic::copiedRows(*canvas.pixelBuffer(), {0, 0, size.width, size.height}).bytes};
}

// The erase as the image recipe of the click renders it: the sample drawn at the page's depth,
// the raster fill's mask (or the colour test's), limited by the selection, the layer kept by
// the inverse over the filled box (the page when not contiguous).
void renderedErase(const LevelsErasePage& on, const LevelsEraseCase& c) {
    qik::Page& page = *on.page;
    qik::PaintableCanvas& canvas = on.canvas();
    const ci::Image layerImage = *canvas.pixelBufferImage(qik::CoordinateSpace::page);
    const ci::Image source =
        c.sampleAll ? page.outputImage(qic::RenderContext::defaultContext()).ciImage() : layerImage;
    const qic::AnyPixelBuffer sample = qic::PixelBufferFactory::make(
        cg::ColorSpaceModel::rgb, c.bitDepth, source.cropped(kEraserPage), kEraserPage, "Expected Sample");
    const auto x = static_cast<std::int64_t>(c.at.x), y = static_cast<std::int64_t>(c.at.y);
    ci::Image mask;
    cg::Rect written = kEraserPage;
    if (c.contiguous) {
        const auto edges = c.antiAlias ? qic::FloodFillAntiAlias::on : qic::FloodFillAntiAlias::off;
        std::optional<qic::FloodFillArea> area;
        qic::forEachPixelType([&]<typename P>(std::type_identity<P>) {
            if (const auto* raster = sample.as<qic::SurfacePixelBuffer<P>>(); raster && !area) {
                if constexpr (P::componentCount == 4) {
                    area = qic::floodFillMaskArea(*raster, x, y, static_cast<float>(c.tolerance), edges);
                }
            }
            return false;
        });
        ASSERT_TRUE(area.has_value());
        mask = area->mask;
        written = area->bounds.intersection(kEraserPage);
    } else {
        // The colour test takes the seed's colour straight.
        const ci::Color premultiplied = std::visit([](const auto& p) { return p.ciColor(); }, *sample->subscript(x, y));
        const double a = premultiplied.alpha;
        const ci::Color color =
            a != 0 ? ci::Color{premultiplied.red / a, premultiplied.green / a, premultiplied.blue / a, a}
                   : ci::Color::clear();
        mask =
            qic::selectionMask(sample->image(), color, c.tolerance,
                               c.antiAlias && c.tolerance > 0 ? qic::EdgeAntiAliasing::on : qic::EdgeAntiAliasing::off);
    }
    page.undoManager()->disableUndoRegistration();
    if (c.selection) {
        mask = qik::qik_masked(mask, page.selectionMask()->canvas()->maskImage())
                   .compositedOver(ci::Image::black())
                   .cropped(kEraserPage);
    }
    canvas.setPixels(qic::masked(layerImage, qic::inverted(mask)), written, qik::CoordinateSpace::page, c.bitDepth);
    page.undoManager()->enableUndoRegistration();
}

// The click of a case by `tool` on a fresh page of the case (the controller shows it), held to
// the rendered erase byte for byte, then undone and redone.
void clickLevelsErase(qik::MagicEraserTool& tool, qiktest::TestController& controller, const LevelsEraseCase& c) {
    const LevelsErasePage clicked(c), reference(c);
    const ErasedRaster before = erasedRaster(clicked.canvas());
    renderedErase(reference, c);
    const ErasedRaster expected = erasedRaster(reference.canvas());
    ASSERT_EQ(expected == before, !c.changes);

    controller.page = clicked.page;
    controller.item = clicked.layer;
    controller.view.shownPage = clicked.page;
    controller.view.pageRect = {{0, 0}, {80, 60}};
    tool.setSelectedPage(clicked.page);
    tool.setTargetCanvas(clicked.layer->contentCanvas());
    drainMainQueue();
    tool.setContiguous(c.contiguous);
    tool.setAntiAlias(c.antiAlias);
    tool.setTolerance(c.tolerance);
    tool.setSampleAllLayers(c.sampleAll);
    const qik::ToolEvent event = qiktest::pageEvent(controller.view, c.at);
    tool.mouseDown(controller.view, event, 1);
    tool.mouseUp(controller.view, event, 1);
    fnd::UndoManager& undo = *clicked.page->undoManager();
    undo.runLoopCycle();
    EXPECT_TRUE(erasedRaster(clicked.canvas()) == expected);
    if (!c.changes) {
        drainMainQueue();
        return;
    }
    EXPECT_EQ(undo.undoActionName(), "Magic Eraser");
    undo.undo();
    EXPECT_TRUE(erasedRaster(clicked.canvas()) == before);
    undo.redo();
    EXPECT_TRUE(erasedRaster(clicked.canvas()) == expected);
    drainMainQueue();
}

// The clicks of the tests below.
std::span<const LevelsEraseCase> levelsEraseCases();

// An erase at 8 or 16 bits finds its region on the layer's own levels and clears it in one pass
// over its rows, a soft edge rendered alone; every click, that route or not (a selection, a
// transparency lock, the composite, a layer of another depth than the page's, 32 bits among them), leaves the layer's
// raster byte for byte as the image recipe's render, and undo and redo give back each side's bytes.
TEST(MagicEraserLevelsTest, EveryClickLeavesTheRastersBytesOfTheRenderedErase) {
    for (const auto& c : levelsEraseCases()) {
        SCOPED_TRACE(c.what);
        auto controller = std::make_shared<qiktest::TestController>();
        auto tool = qik::Tool::make<qik::MagicEraserTool>(controller);
        clickLevelsErase(*tool, *controller, c);
    }
}

// The tool keeps its marks plane from click to click and clears only what the last click
// marked: one tool making every click in turn (pages of one size, 8- and 16-bit marks, global
// and contiguous in between), and then each click again after a global one of its page's depth
// (which writes only the first half of a 16-bit click's plane), leaves each raster as a fresh
// tool does.
TEST(MagicEraserLevelsTest, OneToolMakingEveryClickInTurnLeavesEachRasterAsAFreshToolDoes) {
    auto controller = std::make_shared<qiktest::TestController>();
    auto tool = qik::Tool::make<qik::MagicEraserTool>(controller);
    for (const auto& c : levelsEraseCases()) {
        SCOPED_TRACE(c.what);
        clickLevelsErase(*tool, *controller, c);
    }
    for (const auto& c : levelsEraseCases()) {
        const auto global = std::ranges::find_if(levelsEraseCases(), [&](const LevelsEraseCase& g) {
            return !g.contiguous && g.bitDepth == c.bitDepth && !g.sampleAll;
        });
        ASSERT_NE(global, levelsEraseCases().end());
        for (const LevelsEraseCase* click : {&c, &*global, &c}) {
            SCOPED_TRACE(testing::Message() << click->what << ", after " << c.what);
            clickLevelsErase(*tool, *controller, *click);
        }
    }
}

std::span<const LevelsEraseCase> levelsEraseCases() {
    static const LevelsEraseCase cases[] = {
        {"8-bit contiguous", 8, true, false, 0.1, {1.5, 20.5}},
        {"8-bit contiguous, tolerance 0", 8, true, false, 0, {1.5, 20.5}},
        {"8-bit contiguous, anti-aliased at tolerance 0", 8, true, true, 0, {1.5, 20.5}},
        {"8-bit contiguous, soft edge", 8, true, true, 0.1, {1.5, 20.5}},
        {"8-bit contiguous from a half-transparent seed", 8, true, false, 0.1, {3.5, 24.5}},
        {"8-bit contiguous over the whole layer", 8, true, false, 1, {1.5, 20.5}},
        {"8-bit global", 8, false, false, 0.1, {1.5, 20.5}},
        {"8-bit global, wide", 8, false, false, 0.3, {20.5, 3.5}},
        {"8-bit global, anti-aliased at tolerance 0", 8, false, true, 0, {12.5, 3.5}},
        {"8-bit global, soft edge", 8, false, true, 0.3, {1.5, 20.5}},
        {"8-bit global from a half-transparent seed", 8, false, false, 0.1, {3.5, 24.5}},
        {"16-bit contiguous", 16, true, false, 0.1, {1.5, 20.5}},
        {"16-bit contiguous from a half-transparent seed", 16, true, false, 0.05, {3.5, 24.5}},
        {"16-bit global", 16, false, false, 0.1, {16.5, 3.5}},
        {"16-bit contiguous, soft edge", 16, true, true, 0.1, {1.5, 20.5}},
        {"16-bit global, soft edge", 16, false, true, 0.3, {1.5, 20.5}},
        {.what = "a 32-bit layer on a 16-bit page, contiguous",
         .bitDepth = 16,
         .contiguous = true,
         .antiAlias = false,
         .tolerance = 0.1,
         .at = {1.5, 20.5},
         .layerBitDepth = 32},
        {.what = "a 32-bit layer on a 16-bit page, global",
         .bitDepth = 16,
         .contiguous = false,
         .antiAlias = false,
         .tolerance = 0.1,
         .at = {1.5, 20.5},
         .layerBitDepth = 32},
        {"a 16-bit layer on an 8-bit page", 8, true, false, 0.1, {1.5, 20.5}, false, false, false, kEraserPage, 16},
        {"8-bit contiguous on the composite", 8, true, false, 0.1, {20.5, 3.5}, true},
        {"8-bit global on the composite", 8, false, false, 0.1, {20.5, 3.5}, true},
        {"8-bit contiguous in a selection", 8, true, false, 0.1, {1.5, 20.5}, false, true},
        // The lock keeps the alpha, and the erased colour falls back to what lay there.
        {"8-bit contiguous, transparency locked",
         8,
         true,
         false,
         0.1,
         {1.5, 20.5},
         false,
         false,
         true,
         kEraserPage,
         0,
         false},
        {"8-bit contiguous, layer short of the page",
         8,
         true,
         false,
         0.1,
         {16.5, 10.5},
         false,
         false,
         false,
         {5, 3, 30, 22}},
        {"8-bit global, layer short of the page, on the composite",
         8,
         false,
         false,
         0.1,
         {16.5, 10.5},
         true,
         false,
         false,
         {5, 3, 30, 22}},
        // A band along a side: the layer's raster loses it.
        {.what = "8-bit contiguous, the bottom band",
         .bitDepth = 8,
         .contiguous = true,
         .antiAlias = false,
         .tolerance = 0.1,
         .at = {20.5, 1.5},
         .framed = true},
        {.what = "8-bit contiguous, the top band, soft edge",
         .bitDepth = 8,
         .contiguous = true,
         .antiAlias = true,
         .tolerance = 0.1,
         .at = {20.5, 28.5},
         .framed = true},
        {.what = "8-bit global, the top band, soft edge",
         .bitDepth = 8,
         .contiguous = false,
         .antiAlias = true,
         .tolerance = 0.1,
         .at = {20.5, 28.5},
         .framed = true},
        {.what = "16-bit global, the bottom band",
         .bitDepth = 16,
         .contiguous = false,
         .antiAlias = false,
         .tolerance = 0.1,
         .at = {20.5, 1.5},
         .framed = true},
        {.what = "16-bit contiguous, the top band, soft edge",
         .bitDepth = 16,
         .contiguous = true,
         .antiAlias = true,
         .tolerance = 0.1,
         .at = {20.5, 28.5},
         .framed = true},
        {.what = "8-bit contiguous, the right band, layer short of the page",
         .bitDepth = 8,
         .contiguous = true,
         .antiAlias = false,
         .tolerance = 0.1,
         .at = {37.5, 15.5},
         .layerRect = {0, 3, 40, 24},
         .framed = true},
        {.what = "8-bit global, the right band, layer short of the page, soft edge",
         .bitDepth = 8,
         .contiguous = false,
         .antiAlias = true,
         .tolerance = 0.1,
         .at = {37.5, 15.5},
         .layerRect = {0, 3, 40, 24},
         .framed = true},
        {.what = "8-bit global, the grey, leaving the bands",
         .bitDepth = 8,
         .contiguous = false,
         .antiAlias = false,
         .tolerance = 0.1,
         .at = {20.5, 15.5},
         .framed = true},
    };
    return cases;
}

// ---- warp

TEST_F(MagicEraserAndWarpTest, WarpRectangleExtentAndUnchangedOutside) {
    const cg::Rect w = qik::warpRectangle({100, 100}, {140, 100}, 15);
    EXPECT_EQ(w, (cg::Rect{85, 85, 70, 30}));
    // Stripes: red left of x = 100, blue from there.
    const ci::Image stripes =
        qiktest::solid({0, 0, 1, 1}, {100, 0, 200, 200}).compositedOver(qiktest::solid({1, 0, 0, 1}, {0, 0, 300, 200}));
    const ci::Image warped = qik::qik_warped(stripes, {90, 100}, {130, 100}, 15, 15);
    EXPECT_EQ(warped.extent(), stripes.extent().unionWith(qik::warpRectangle({90, 100}, {130, 100}, 15)));
    // At the destination the content of the origin: red pushed into the blue.
    EXPECT_EQ(qiktest::pixel(warped, 130.5, 100.5), (EraserPx{1, 0, 0, 1}));
    // Outside the destination's radius nothing moved.
    EXPECT_EQ(qiktest::pixel(warped, 130.5, 120.5), (EraserPx{0, 0, 1, 1}));
    EXPECT_EQ(qiktest::pixel(warped, 50.5, 50.5), (EraserPx{1, 0, 0, 1}));
}

TEST_F(MagicEraserAndWarpTest, WarpOptionsAreItsSizeAndPressure) {
    auto tool = make<qik::WarpTool>();
    const auto declared = tool->optionSettings().settingDeclarations();
    ASSERT_EQ(declared.size(), 2U);
    EXPECT_EQ(declared[0].title.key(), "Size");
    EXPECT_EQ(declared[1].title.key(), "Pressure");
    EXPECT_EQ(tool->brush().size().value, 30);
    EXPECT_EQ(tool->pressure(), 1);
    // The size is the brush's, whole and held within the brush's bounds; the radius its half.
    const std::pair<double, double> sizes[] = {{12.4, 12.0}, {0.0, qik::Brush::minSize}, {1e9, qik::Brush::maxSize}};
    for (const auto& [given, kept] : sizes) {
        tool->setBrushSize(given);
        EXPECT_EQ(tool->brush().size().value, kept) << given;
    }
    EXPECT_TRUE(tool->presetSettings().empty()) << "the tool keeps no presets";
}

// The band's blue at x 10 … 14 lies on the path of a drag from x 5 to x 30 along y 15: the red
// behind the pointer is carried over it, far from where the drag ends.
TEST_F(MagicEraserAndWarpTest, WarpDragPushesAlongItsWholePathAsOneStep) {
    auto tool = make<qik::WarpTool>();
    tool->setBrushSize(6);
    tool->mouseDown(controller->view, at({5.3, 15.2}), 1);
    EXPECT_EQ(tool->warpOrigin(), (cg::Point{5, 15}));
    for (double x = 8; x <= 30; x += 3) {
        tool->mouseDragged(controller->view, at({x + 0.4, 15.2}), 1);
    }
    EXPECT_EQ(tool->warpDestination(), (cg::Point{29, 15}));
    tool->mouseUp(controller->view, at({30.4, 15.2}), 1);
    page->undoManager()->runLoopCycle();
    // Released where the pointer is, unrounded.
    EXPECT_NEAR(tool->warpDestination().x, 30.4, 1e-9);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Warp");
    EXPECT_EQ(page->undoManager()->undoCount(), 1U);
    EXPECT_EQ(canvas().toolOverlay(), nullptr);
    EXPECT_EQ(tool->warpTarget(), nullptr);
    for (const double x : {10.5, 12.5, 13.5}) {
        EXPECT_GT(px(x, 15.5)[0], 0.9) << x;
        EXPECT_LT(px(x, 15.5)[2], 0.1) << x;
    }
    // Beyond the radius of the path nothing changed.
    EXPECT_EQ(px(12.5, 25.5), (EraserPx{0, 0, 1, 1}));
    page->undoManager()->undo();
    EXPECT_EQ(px(12.5, 15.5), (EraserPx{0, 0, 1, 1}));
}

TEST_F(MagicEraserAndWarpTest, WarpThatMovesNothingRecordsNothingAndLockedContentBeeps) {
    auto tool = make<qik::WarpTool>();
    tool->setBrushSize(6);
    const struct {
        const char* what;
        cg::Point from, to;
    } cases[] = {
        {"a click", {12, 15}, {12, 15}},
        {"a drag over flat red", {25, 5}, {35, 5}},
    };
    for (const auto& c : cases) {
        tool->mouseDown(controller->view, at(c.from), 1);
        tool->mouseDragged(controller->view, at(c.to), 1);
        tool->mouseUp(controller->view, at(c.to), 1);
        page->undoManager()->runLoopCycle();
        EXPECT_EQ(page->undoManager()->undoCount(), 0U) << c.what;
        EXPECT_EQ(tool->warpTarget(), nullptr) << c.what;
    }
    EXPECT_EQ(px(12.5, 15.5), (EraserPx{0, 0, 1, 1}));
    EXPECT_EQ(px(9.5, 15.5), (EraserPx{1, 0, 0, 1}));
    EXPECT_EQ(canvas().toolOverlay(), nullptr);
    layer->setLocks(qik::EditingLocks::contentLocked);
    EXPECT_EQ(tool->cursor(at({20, 15}), controller->view).shape, qik::Cursor::Shape::operationNotAllowed);
    EXPECT_EQ(tool->activeBrush(), nullptr);
    tool->mouseDown(controller->view, at({20, 15}), 1);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(tool->warpTarget(), nullptr);
}

TEST_F(MagicEraserAndWarpTest, WarpCancelledInTheMiddleOfADragTakesItsDabsBack) {
    auto tool = make<qik::WarpTool>();
    tool->setBrushSize(6);
    tool->mouseDown(controller->view, at({5, 15}), 1);
    tool->mouseDragged(controller->view, at({13, 15}), 1);
    ASSERT_GT(px(12.5, 15.5)[0], 0.5) << "the drag shows as it goes";
    EXPECT_TRUE(tool->cancelOperation());
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(px(12.5, 15.5), (EraserPx{0, 0, 1, 1}));
    EXPECT_EQ(page->undoManager()->undoCount(), 0U);
    EXPECT_EQ(tool->warpTarget(), nullptr);
}

TEST_F(MagicEraserAndWarpTest, WarpReleaseWithoutPixelsFreesTheCanvasForABrush) {
    auto empty = qik::ContentLayer::make();
    page->rootLayer()->addLayer(empty);
    controller->item = empty;
    controller->canvases[empty.get()] = empty->contentCanvas();
    auto tool = make<qik::WarpTool>();
    tool->setTargetCanvas(empty->contentCanvas());
    tool->mouseDown(controller->view, at({20, 15}), 1);
    tool->mouseDragged(controller->view, at({25, 15}), 1);
    tool->mouseUp(controller->view, at({25, 15}), 1);
    auto& emptyCanvas = qiktest::canvasOf(*empty);
    EXPECT_EQ(emptyCanvas.toolOverlay(), nullptr);
    EXPECT_EQ(tool->warpTarget(), nullptr);
    EXPECT_FALSE(emptyCanvas.pixelBuffer().has_value());

    auto brush = qik::Tool::make<qik::RegularBrushTool>(controller);
    brush->setTargetCanvas(empty->contentCanvas());
    brush->mouseDown(controller->view, at({20, 15}), 1);
    brush->mouseDragged(controller->view, at({24, 15}), 1);
    brush->mouseUp(controller->view, at({24, 15}), 1);
    drainMainQueue();
    EXPECT_TRUE(emptyCanvas.pixelBuffer().has_value());
}

TEST_F(MagicEraserAndWarpTest, DistortGroupHoldsTheWarpTool) {
    qik::DistortToolGroup group(controller);
    ASSERT_EQ(group.tools().size(), 1U);
    EXPECT_EQ(group.tools()[0]->name(), "WarpTool");
}

} // namespace
