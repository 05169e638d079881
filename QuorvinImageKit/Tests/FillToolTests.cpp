// The paint bucket and the gradient tool against the tool test host: which pixels a click or a
// drag changes, the settings, keys and presets, and the one undo step each makes.
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/FloodFill/FloodFillProcessorKernel.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/ImageOperations/Opacity.hpp"
#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/PaintingTools/FillTools.hpp"
#include "QuorvinImageKit/PaintingTools/SoftEdgePatches.hpp"
#include "QuorvinImageKit/Tests/ErrorCodeTestSupport.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

namespace {

using qiktest::drainMainQueue;
using qiktest::expectPixelNear;
using FillPx = qiktest::Px;

// Has to match the size SetUp gives the page, since it serves as the crop and the write rectangle
// for the base layer and the selection.
constexpr cg::Rect kFillPage{0, 0, 40, 30};

// A 40 × 30 page at zoom 2: a base layer red on the left half, blue on the right, with a blue
// island at (4 … 8, 4 … 8) inside the red; an empty layer above it.
class FillToolTest : public ::testing::Test {
public:
    // The base is painted before the actions are removed, so the tests start with an empty undo
    // stack. The output cache is off, which makes a rendered page come from the layers as they
    // are. A page rectangle of 80 × 60 in the view over a 40 × 30 page gives the zoom of 2.
    void SetUp() override {
        page = qik::Page::make();
        page->setSize({40, 30});
        page->outputImageCache()->setEnabled(false);
        base = qiktest::pixelLayer(page, {1, 0, 0, 1}, kFillPage);
        paintBase(qiktest::solid({0, 0, 1, 1}, {20, 0, 20, 30}));
        paintBase(qiktest::solid({0, 0, 1, 1}, {4, 4, 4, 4}));
        empty = qik::ContentLayer::make();
        page->rootLayer()->addLayer(empty);
        page->undoManager()->removeAllActions();
        controller = std::make_shared<qiktest::TestController>();
        controller->page = page;
        controller->view.shownPage = page;
        controller->view.pageRect = {{0, 0}, {80, 60}};
        // The handler is global and captures this fixture, so TearDown has to replace it before
        // the fixture is gone.
        qik::setSystemBeepHandler([this] { ++beeps; });
    }
    // Work that the tools put on the main queue is run first, while the page and controller it may
    // refer to still exist.
    void TearDown() override {
        drainMainQueue();
        qik::setSystemBeepHandler({});
    }

    // Reads the layer's present pixels, lays the image over them and writes the whole page back.
    // Undo registration is off during the write, and the calls that disable and enable it have to
    // stay paired.
    void paintBase(const ci::Image& over) {
        auto& canvas = qiktest::canvasOf(*base);
        const ci::Image painted =
            over.compositedOver(canvas.pixelBufferImage(qik::CoordinateSpace::page)->cropped(kFillPage));
        page->undoManager()->disableUndoRegistration();
        canvas.setPixels(painted, kFillPage, qik::CoordinateSpace::page, page->bitDepth());
        page->undoManager()->enableUndoRegistration();
    }
    // Builds a tool as if the user had picked it: first the page, then the canvas it paints on.
    // The queue is drained at the end, so the updates caused by this setup are over before a test
    // starts to count its own.
    template <typename T>
    std::shared_ptr<T> make(const std::shared_ptr<qik::Canvas>& target) {
        auto tool = qik::Tool::make<T>(controller);
        tool->setSelectedPage(page);
        tool->setTargetCanvas(target);
        drainMainQueue();
        return tool;
    }
    std::shared_ptr<qik::Canvas> baseCanvas() const { return base->contentCanvas(); }
    std::shared_ptr<qik::Canvas> emptyCanvas() const { return empty->contentCanvas(); }
    // Takes page coordinates and turns them into a view event through the controller's view, so
    // the result depends on the page rectangle set there.
    qik::ToolEvent at(cg::Point pagePoint, std::uint32_t modifiers = 0) {
        return qiktest::pageEvent(controller->view, pagePoint, modifiers);
    }
    static qik::ToolEvent key(const char* characters, std::uint32_t modifiers = 0, bool repeat = false,
                              bool capsLock = false) {
        qik::ToolEvent event;
        event.characters = characters;
        event.modifiers = modifiers;
        event.isRepeat = repeat;
        event.capsLock = capsLock;
        return event;
    }
    // Sends the press and the release at one point and then closes the undo group, so that one
    // click is at most one step on the stack.
    void click(qik::Tool& tool, cg::Point p) {
        tool.mouseDown(controller->view, at(p), 1);
        tool.mouseUp(controller->view, at(p), 1);
        page->undoManager()->runLoopCycle();
    }
    // Moves in a single jump from start to end, with the same modifiers for all three events, and
    // closes the undo group like click does.
    void drag(qik::Tool& tool, cg::Point from, cg::Point to, std::uint32_t modifiers = 0) {
        tool.mouseDown(controller->view, at(from, modifiers), 1);
        tool.mouseDragged(controller->view, at(to, modifiers), 1);
        tool.mouseUp(controller->view, at(to, modifiers), 1);
        page->undoManager()->runLoopCycle();
    }
    // The cast is not checked, so the canvas has to be a paintable one. A canvas that has no
    // pixels yet reads as clear, which lets the tests sample the empty layer before and after a
    // fill.
    static FillPx on(const qik::Canvas& canvas, double x, double y) {
        const auto& paintable = static_cast<const qik::PaintableCanvas&>(canvas);
        const auto image = paintable.pixelBufferImage(qik::CoordinateSpace::page);
        return image ? qiktest::pixel(*image, x, y) : FillPx{0, 0, 0, 0};
    }
    // The selection: white over (x, y, w, h), black elsewhere.
    void select(const cg::Rect& rect, float grey = 1) {
        // The selection is a mask canvas: the background colour holds where it has no pixels, so
        // it is set to black as well. A grey between 0 and 1 makes a partial selection. Nothing
        // here is registered for undo, so it does not add to the steps a test counts.
        const auto& mask = page->selectionMask()->canvas();
        page->undoManager()->disableUndoRegistration();
        mask->setBackgroundColor(qic::PixelGray32{0.0f});
        mask->setPixels(
            qiktest::solid({grey, grey, grey, 1}, rect).compositedOver(qiktest::solid({0, 0, 0, 1}, kFillPage)),
            kFillPage, qik::CoordinateSpace::page, page->bitDepth());
        page->undoManager()->enableUndoRegistration();
    }

    std::shared_ptr<qik::Page> page;
    std::shared_ptr<qik::ContentLayer> base;
    std::shared_ptr<qik::ContentLayer> empty;
    std::shared_ptr<qiktest::TestController> controller;
    int beeps = 0;
};

// The colour a new bucket fills with, expected wherever a test sets no colour of its own.
constexpr FillPx kGrey{0.5f, 0.5f, 0.5f, 1};
constexpr FillPx kClear{0, 0, 0, 0};

// A picture of three colours in patches, each pixel a few levels off its patch's colour, so
// that the tolerance decides which pixels a fill takes.
// With `split`, one colour over the rows from the top above `split`, left of x = 300, another
// right of it, and the third below.
ci::Image patchyFillPicture(std::int64_t w, std::int64_t h, std::optional<std::int64_t> split = std::nullopt) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
    // The seed is fixed, so each call with the same size and split gives the same picture. The
    // tests depend on this when they paint it again and compare two ways of filling it pixel by
    // pixel.
    std::uint32_t state = 11;
    // The comma first advances the state, with unsigned wrap-around, and then returns its top
    // eight bits. In such a generator the low bits repeat after short periods and would show as a
    // regular grain.
    const auto next = [&] { return state = state * 1664525u + 1013904223u, state >> 24; };
    const std::uint8_t colours[3][3] = {{200, 120, 40}, {30, 160, 90}, {90, 90, 200}};
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            // Without a split the patch number comes from blocks of 5 × 4 pixels plus a term that
            // scatters single pixels. For x = 7, y = 9 it is (1 + 2 + 63 % 3) % 3 = 0, the first
            // colour.
            const auto patch = split ? (y < *split ? (x < 300 ? 0 : 1) : 2) : ((x / 5) + (y / 4) + (x * y) % 3) % 3;
            const auto& c = colours[patch];
            std::uint8_t* p = &rgba[static_cast<std::size_t>((y * w + x) * 4)];
            for (int k = 0; k < 3; ++k) {
                // The remainder gives an offset from -10 to 10. With base values between 30 and
                // 200 the results stay within 20 … 210, and a change to the colours that leaves
                // the byte range is caught by the clamp.
                p[k] = static_cast<std::uint8_t>(std::clamp(int(c[k]) + int(next() % 21) - 10, 0, 255));
            }
            p[3] = 255;
        }
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(rgba)), static_cast<std::size_t>(w * 4), w, h,
                                 ci::Format::RGBA8);
}

// Reads row by row, so the pixel at (x, y) has the index y × width + x. The buffer must exist;
// callers that are not sure of it assert so first.
std::vector<qic::AnyPixel> rasterPixels(const qic::AnyPixelBuffer& buffer) {
    std::vector<qic::AnyPixel> all;
    for (std::int64_t y = 0; y < buffer->size().height; ++y) {
        for (std::int64_t x = 0; x < buffer->size().width; ++x) {
            all.push_back(*buffer->subscript(x, y));
        }
    }
    return all;
}

// The pixels of `canvas` after the image write of the fill a click of `tool` at `at` makes, as
// every fill the levels do not write makes it.
std::vector<qic::AnyPixel> imageWriteOfFill(qik::Page& page, qik::PaintableCanvas& canvas, const qik::FillTool& tool,
                                            cg::Point at) {
    const cg::Rect pageRect(0, 0, double(page.size().width), double(page.size().height));
    // Samples what the tool would sample, the rendered page or the canvas alone, stretched to the
    // page so that places without pixels take part as clear ones. It reads the present state: a
    // caller has to put back the picture from before the click first.
    const ci::Image sample =
        qic::bySettingExtent((tool.sampleAllLayers() ? page.outputImage(qic::RenderContext::defaultContext())
                                                     : canvas.outputImage(qic::RenderContext::defaultContext()))
                                 .ciImage(),
                             pageRect);
    const qic::IntegralPoint seed(at);
    ci::Image area;
    cg::Rect written = pageRect;
    // A contiguous fill spreads from the seed and also yields the box around its area, and only
    // that box is written. A global one compares the whole page with the seed's colour and keeps
    // the whole page as its box.
    if (tool.contiguous()) {
        const auto levels = qic::floodFillLevels(sample, pageRect, seed, tool.tolerance());
        const auto filled =
            qic::floodFillArea(levels, pageRect, tool.tolerance(),
                               tool.antiAlias() ? qic::FloodFillAntiAlias::on : qic::FloodFillAntiAlias::off);
        area = filled.mask;
        written = filled.bounds;
    } else {
        const auto seedColour = qic::color(sample, seed);
        // The sampled components are multiplied by alpha, while the mask is asked for with a
        // straight colour, so they are divided by it. At alpha 0 there is no colour to recover,
        // which the expectation rules out.
        const double a = seedColour ? double(seedColour->alphaComponent) : 0;
        EXPECT_NE(a, 0);
        const ci::Color straight{seedColour->redComponent / a, seedColour->greenComponent / a,
                                 seedColour->blueComponent / a, a};
        // At tolerance 0 the soft edge is turned off even if the tool asks for it, since an exact
        // match has no range to fade over.
        area = qic::selectionMask(sample, straight, tool.tolerance(),
                                  tool.antiAlias() && tool.tolerance() > 0 ? qic::EdgeAntiAliasing::on
                                                                           : qic::EdgeAntiAliasing::off);
    }
    // The generator's output has no edges, so it is cropped to the page. The fill is then masked,
    // given full opacity and blended over the layer's present pixels, and only the rectangle found
    // above is written back, at 8 bits.
    const ci::Image content = tool.fillGenerator()->filteredImage(ci::Image::empty()).cropped(pageRect);
    const ci::Image fill = qic::applying(qic::masked(content, area).cropped(pageRect), 1.0);
    canvas.setPixels(
        qic::blended(fill, *canvas.pixelBufferImage(qik::CoordinateSpace::page), qic::BlendMode::normal, 1.0), written,
        qik::CoordinateSpace::page, 8);
    return rasterPixels(*canvas.pixelBuffer());
}

// An opaque colour at full opacity in mode normal is written into the raster straight from
// the fill's levels (contiguous or not), with only its soft edge (when anti-aliased) rendered:
// the pixels the image write of the same fill gives. The layer, shown and drawn as a thumbnail
// as the window does, is written where it stands; undo and redo give back each side's pixels.
TEST_F(FillToolTest, AnOpaqueFillWritesThePixelsOfTheImageWriteOfItsArea) {
    // The cases cover contiguous and global fills, hard and soft edges, and tolerance 0 up to 0.5,
    // sampled from the page or from the layer alone. Several click on a corner pixel, such as
    // (39.5, 29.5) in the last column and row, where the neighbours are missing on two sides.
    const struct {
        const char* what;
        bool contiguous;
        double tolerance;
        bool sampleAll;
        bool antiAlias;
        cg::Point at;
        qic::PixelRGBA32 colour;
    } cases[] = {
        {"composite", true, 0.1, true, false, {3.5, 3.5}, {0.5f, 0.5f, 0.5f, 1}},
        {"zero tolerance", true, 0, true, false, {12.5, 20.5}, {0.2f, 0.4f, 0.6f, 1}},
        {"own pixels, wide tolerance", true, 0.5, false, false, {30.5, 9.5}, {1, 0, 0.25f, 1}},
        {"the corner", true, 0.2, false, false, {39.5, 29.5}, {0.01f, 0.99f, 0.5f, 1}},
        {"soft edge", true, 0.1, true, true, {3.5, 3.5}, {0.5f, 0.5f, 0.5f, 1}},
        {"soft edge, zero tolerance", true, 0, false, true, {12.5, 20.5}, {0.2f, 0.4f, 0.6f, 1}},
        {"soft edge to the page's border", true, 0.5, true, true, {0.5, 0.5}, {1, 0, 0.25f, 1}},
        {"soft edge, the corner", true, 0.3, false, true, {39.5, 29.5}, {0.01f, 0.99f, 0.5f, 1}},
        {"global", false, 0.1, true, false, {3.5, 3.5}, {0.5f, 0.5f, 0.5f, 1}},
        {"global, zero tolerance", false, 0, false, false, {12.5, 20.5}, {0.2f, 0.4f, 0.6f, 1}},
        {"global, wide tolerance, the corner", false, 0.5, false, false, {39.5, 29.5}, {1, 0, 0.25f, 1}},
        {"global soft edge", false, 0.1, true, true, {3.5, 3.5}, {0.5f, 0.5f, 0.5f, 1}},
        {"global soft edge, zero tolerance (hard)", false, 0, true, true, {12.5, 20.5}, {0.2f, 0.4f, 0.6f, 1}},
        {"global soft edge, wide tolerance", false, 0.35, false, true, {30.5, 9.5}, {0.01f, 0.99f, 0.5f, 1}},
        {"global soft edge, the corner", false, 0.2, true, true, {0.5, 29.5}, {1, 0, 0.25f, 1}},
    };
    // Also empties the undo stack, so the undo further down can only take back the click of the
    // current case.
    const auto paintPicture = [&] {
        page->undoManager()->disableUndoRegistration();
        qiktest::canvasOf(*base).setPixels(patchyFillPicture(40, 30), kFillPage, qik::CoordinateSpace::page, 8);
        page->undoManager()->enableUndoRegistration();
        page->undoManager()->removeAllActions();
    };
    // Returns the surface behind the raster. Comparing it before and after a click tells a write
    // into the same memory from a replacement of the whole buffer, which could hold equal pixels.
    const auto surfaceOf = [&] {
        return (*qiktest::canvasOf(*base).pixelBuffer()).as<qic::SurfacePixelBuffer<qic::PixelARGB8>>()->surface();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        paintPicture();
        auto& canvas = qiktest::canvasOf(*base);
        (void)qiktest::pixel(page->outputImage(qic::RenderContext::defaultContext()), 20, 15);
        (void)canvas.thumbnail();
        const auto before = rasterPixels(*canvas.pixelBuffer());
        const auto surface = surfaceOf();
        auto tool = make<qik::FillTool>(baseCanvas());
        tool->setContiguous(c.contiguous);
        tool->setTolerance(c.tolerance);
        tool->setSampleAllLayers(c.sampleAll);
        tool->setAntiAlias(c.antiAlias);
        tool->setPrimaryColor(c.colour);
        click(*tool, c.at);
        ASSERT_TRUE(canvas.pixelBuffer());
        EXPECT_EQ(surfaceOf(), surface) << "written in place";
        // Kept for two comparisons: with the pixels after redo, and with the image write made from
        // the repainted picture.
        const auto clicked = rasterPixels(*canvas.pixelBuffer());
        EXPECT_EQ(page->undoManager()->undoActionName(), "Paint Bucket Fill");
        page->undoManager()->undo();
        ASSERT_TRUE(canvas.pixelBuffer());
        EXPECT_TRUE(rasterPixels(*canvas.pixelBuffer()) == before);
        page->undoManager()->redo();
        ASSERT_TRUE(canvas.pixelBuffer());
        EXPECT_TRUE(rasterPixels(*canvas.pixelBuffer()) == clicked);

        // The image write of the same area, as every other fill makes it.
        paintPicture();
        // Compared for exact equality and not within a tolerance, so a rounding difference of one
        // level between the two ways of writing fails here.
        EXPECT_TRUE(clicked == imageWriteOfFill(*page, canvas, *tool, c.at));
        // Guards the checks above, which would all pass if the click had changed nothing.
        EXPECT_FALSE(clicked == before);
    }
    // The page shown through its cache, as the window shows it, holds images of the layer,
    // not its raster.
    paintPicture();
    page->outputImageCache()->setEnabled(true);
    (void)qiktest::pixel(page->outputImage(qic::RenderContext::defaultContext()), 20, 15);
    // The cache works asynchronously; what it has queued is run before the surface is noted and
    // the click made.
    drainMainQueue();
    const auto before = rasterPixels(*qiktest::canvasOf(*base).pixelBuffer());
    const auto surface = surfaceOf();
    click(*make<qik::FillTool>(baseCanvas()), {30.5, 9.5});
    EXPECT_EQ(surfaceOf(), surface);
    EXPECT_FALSE(rasterPixels(*qiktest::canvasOf(*base).pixelBuffer()) == before);
}

// On a page larger than the tiles the soft edge is found by, its pieces meet across the
// tiles' and bands' borders (an edge along the first row of a band, one across a tile), or
// stand alone in their tiles (a fill's only edge its box's first column): still the image
// write's pixels.
TEST_F(FillToolTest, AFillsLevelsOverManyTilesAreTheImageWritesPixels) {
    auto large = qik::Page::make();
    // The page is larger than a tile in both directions. With the split at row 256 and the
    // vertical border at column 300, one edge runs along the first row of a band and another
    // through the inside of a tile.
    large->setSize({600, 700});
    large->outputImageCache()->setEnabled(false);
    const auto layer = qiktest::pixelLayer(large, {1, 0, 0, 1}, {0, 0, 600, 700});
    auto& canvas = qiktest::canvasOf(*layer);
    const auto paintPicture = [&](std::int64_t split) {
        large->undoManager()->disableUndoRegistration();
        canvas.setPixels(patchyFillPicture(600, 700, split), {0, 0, 600, 700}, qik::CoordinateSpace::page, 8);
        large->undoManager()->enableUndoRegistration();
        large->undoManager()->removeAllActions();
    };
    // The events are made through the controller's view, so it must show the large page. 1200 ×
    // 1400 keeps the zoom of 2, and page coordinates still map as in the fixture.
    controller->page = large;
    controller->view.shownPage = large;
    controller->view.pageRect = {{0, 0}, {1200, 1400}};
    const struct {
        const char* what;
        bool contiguous;
        double tolerance;
        bool antiAlias;
        cg::Point at;
        // At 256 the third patch starts on the first row of the second band. At 700 it is as high
        // as the page and there is no third patch: a click at x = 450 then fills the columns from
        // 300 on, and the border at column 300 is its only inner edge.
        std::int64_t split; // the picture's rows above the third patch
    } cases[] = {
        {"contiguous, soft edge", true, 0.1, true, {255.5, 600.5}, 256},
        {"contiguous, hard", true, 0.1, false, {599.5, 699.5}, 256},
        {"global, soft edge", false, 0.1, true, {256.5, 10.5}, 256},
        {"global, hard", false, 0.1, false, {10.5, 0.5}, 256},
        {"contiguous, soft edge along the box's first column alone", true, 0.1, true, {450.5, 300.5}, 700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        paintPicture(c.split);
        const auto before = rasterPixels(*canvas.pixelBuffer());
        // Made by hand because the fixture's make would give the tool the fixture's small page.
        auto tool = qik::Tool::make<qik::FillTool>(controller);
        tool->setSelectedPage(large);
        tool->setTargetCanvas(layer->contentCanvas());
        drainMainQueue();
        tool->setContiguous(c.contiguous);
        tool->setTolerance(c.tolerance);
        tool->setSampleAllLayers(false);
        tool->setAntiAlias(c.antiAlias);
        tool->setPrimaryColor(qic::PixelRGBA32{0.2f, 0.4f, 0.6f, 1});
        // Sent one by one because the fixture's click closes the undo group of its own page, while
        // this fill is registered with the large page's manager.
        tool->mouseDown(controller->view, at(c.at), 1);
        tool->mouseUp(controller->view, at(c.at), 1);
        large->undoManager()->runLoopCycle();
        const auto clicked = rasterPixels(*canvas.pixelBuffer());
        large->undoManager()->undo();
        EXPECT_TRUE(rasterPixels(*canvas.pixelBuffer()) == before);
        // The undo has already been compared, but the picture is painted afresh so that the image
        // write samples exactly what the click sampled.
        paintPicture(c.split);
        EXPECT_TRUE(clicked == imageWriteOfFill(*large, canvas, *tool, c.at));
        EXPECT_FALSE(clicked == before);
    }
}

// A global fill of a picture whose matches are scattered (its own noisy colour at tolerance 0,
// a patchwork of three at 0.1), hard or soft: undo gives back every pixel from before the
// click, redo every pixel after it, and undo again the first ones; the click's pixels are the
// image write's.
TEST_F(FillToolTest, AGlobalFillOfScatteredMatchesUndoesAndRedoesToTheExactPixels) {
    // At tolerance 0 the clicked pixel's exact colour has few matches among the noise; at 0.1 a
    // whole patch colour matches, spread over the page in blocks and single pixels.
    const struct {
        double tolerance;
        bool antiAlias;
        cg::Point at;
    } cases[] = {{0, false, {7.5, 9.5}}, {0.1, false, {7.5, 9.5}}, {0.1, true, {31.5, 20.5}}, {0.1, false, {0.5, 0.5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tolerance << (c.antiAlias ? " soft" : " hard") << " at " << c.at.x);
        const auto paintPicture = [&] {
            page->undoManager()->disableUndoRegistration();
            qiktest::canvasOf(*base).setPixels(patchyFillPicture(40, 30), kFillPage, qik::CoordinateSpace::page, 8);
            page->undoManager()->enableUndoRegistration();
            page->undoManager()->removeAllActions();
        };
        paintPicture();
        auto& canvas = qiktest::canvasOf(*base);
        const auto before = rasterPixels(*canvas.pixelBuffer());
        auto tool = make<qik::FillTool>(baseCanvas());
        tool->setContiguous(false);
        tool->setSampleAllLayers(false);
        tool->setTolerance(c.tolerance);
        tool->setAntiAlias(c.antiAlias);
        tool->setPrimaryColor(qic::PixelRGBA32{0.2f, 0.4f, 0.6f, 1});
        click(*tool, c.at);
        const auto clicked = rasterPixels(*canvas.pixelBuffer());
        // The checks below only mean something if the fill changed the layer, so the case stops
        // here if it did not.
        ASSERT_FALSE(clicked == before);
        auto& undo = *page->undoManager();
        undo.undo();
        EXPECT_TRUE(rasterPixels(*canvas.pixelBuffer()) == before);
        undo.redo();
        EXPECT_TRUE(rasterPixels(*canvas.pixelBuffer()) == clicked);
        // Undoing a second time shows that the redo left a complete record behind, and not only
        // the first undo.
        undo.undo();
        EXPECT_TRUE(rasterPixels(*canvas.pixelBuffer()) == before);
        paintPicture();
        EXPECT_TRUE(clicked == imageWriteOfFill(*page, canvas, *tool, c.at));
    }
}

// A click after one that wrote the layer where it stands sees the pixels that write left:
// clicks inside the first fill, contiguous or not, at zero tolerance, take exactly its pixels.
TEST_F(FillToolTest, AClickAfterAWriteInPlaceSeesTheNewPixels) {
    for (const bool contiguous : {true, false}) {
        SCOPED_TRACE(contiguous ? "contiguous" : "global");
        page->undoManager()->disableUndoRegistration();
        qiktest::canvasOf(*base).setPixels(patchyFillPicture(40, 30), kFillPage, qik::CoordinateSpace::page, 8);
        page->undoManager()->enableUndoRegistration();
        auto& canvas = qiktest::canvasOf(*base);
        auto tool = make<qik::FillTool>(baseCanvas());
        tool->setContiguous(contiguous);
        tool->setSampleAllLayers(false);
        tool->setTolerance(0.1);
        tool->setAntiAlias(false);
        tool->setPrimaryColor(qic::PixelRGBA32{0.2f, 0.4f, 0.6f, 1});
        click(*tool, {3.5, 3.5});
        const auto first = rasterPixels(*canvas.pixelBuffer());
        // The first fill left one flat colour, so tolerance 0 is enough to find it again. If the
        // click still saw the old noisy picture, it would match almost nothing.
        tool->setTolerance(0);
        tool->setPrimaryColor(qic::PixelRGBA32{1, 1, 0, 1});
        click(*tool, {3.5, 3.5});
        const auto second = rasterPixels(*canvas.pixelBuffer());
        // Index 3 × 40 + 3 = 123 is the pixel at column 3, row 3, the one both clicks hit.
        const qic::AnyPixel firstColour = first[static_cast<std::size_t>(3 * 40 + 3)];
        const qic::AnyPixel yellow = second[static_cast<std::size_t>(3 * 40 + 3)];
        ASSERT_FALSE(firstColour == yellow);
        int changed = 0;
        for (std::size_t i = 0; i < first.size(); ++i) {
            if (contiguous) {
                // The second fill stays within the first (its colour joins nothing else here).
                EXPECT_TRUE(second[i] == first[i] || (first[i] == firstColour && second[i] == yellow)) << i;
            } else {
                // A global fill must take the pixels of the first colour and no others, so the two
                // conditions have to agree at each index. The contiguous case above is weaker,
                // because not each pixel of that colour has to be connected to the clicked one.
                EXPECT_EQ(second[i] == yellow, first[i] == firstColour) << i;
            }
            changed += second[i] == first[i] ? 0 : 1;
        }
        // More than the clicked pixel itself must have changed, otherwise the comparison in the
        // loop shows little.
        EXPECT_GT(changed, 1);
        // The canvas is not repainted here. It already holds the yellow fill, so the image write
        // finds the yellow area and paints it yellow again, which has to leave the pixels as they
        // are.
        EXPECT_TRUE(second == imageWriteOfFill(*page, canvas, *tool, {3.5, 3.5}));
    }
}

// A layer whose raster something else holds as well (a snapshot being saved) is not written
// where it stands: the other holder keeps the pixels it had, and undo gives them back.
TEST_F(FillToolTest, AFillLeavesAnotherHolderOfTheLayersPixelsAlone) {
    for (const bool contiguous : {true, false}) {
        SCOPED_TRACE(contiguous ? "contiguous" : "global");
        auto& canvas = qiktest::canvasOf(*base);
        // This copy of the handle is a second holder of the raster and lives until the end of the
        // round. While it exists the fill has to work on other memory.
        const auto held = canvas.pixelBuffer();
        const auto before = rasterPixels(*held);
        auto tool = make<qik::FillTool>(baseCanvas());
        tool->setContiguous(contiguous);
        tool->setPrimaryColor(qic::PixelRGBA32{0.5f, 0.5f, 0.5f, 1});
        click(*tool, {2.5, 2.5});
        EXPECT_TRUE(rasterPixels(*held) == before);
        expectPixelNear(on(*baseCanvas(), 2.5, 2.5), kGrey);
        // The island at (4 … 8, 4 … 8) is blue and not red, so it stays even when the fill is
        // global.
        expectPixelNear(on(*baseCanvas(), 5.5, 5.5), FillPx{0, 0, 1, 1});
        page->undoManager()->undo();
        EXPECT_TRUE(rasterPixels(*canvas.pixelBuffer()) == before);
    }
}

TEST_F(FillToolTest, BucketClicksAtThePageEdgesAndOutside) {
    const struct {
        cg::Point at;
        bool fills;
    } cases[] = {{{40, 5}, false}, {{5, 30}, false}, {{-0.5, 5}, false}, {{0, 0}, true}, {{39.5, 29.5}, true}};
    // The page takes 0 ≤ x < 40 and 0 ≤ y < 30: (40, 5) is just outside, (39.5, 29.5) is in the
    // last pixel. The point at -0.5 must not be cut to column 0. A click outside beeps once and
    // registers nothing; one inside does the reverse.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        auto tool = make<qik::FillTool>(emptyCanvas());
        tool->setSampleAllLayers(false);
        const int beepsBefore = beeps;
        // Emptied per case, so canUndo speaks for this click alone.
        page->undoManager()->removeAllActions();
        click(*tool, c.at);
        EXPECT_EQ(beeps - beepsBefore, c.fills ? 0 : 1);
        EXPECT_EQ(page->undoManager()->canUndo(), c.fills);
        if (c.fills) {
            page->undoManager()->undo();
        }
    }
}

TEST_F(FillToolTest, BucketAreaFollowsTheSampledImageAndMode) {
    // The three expected colours are read from the empty layer at (2, 2) in the red area, (6, 6)
    // in the island and (35, 25) in the blue half. They show where the fill went, as the layer was
    // clear before.
    const struct {
        const char* what;
        bool sampleAll;
        bool contiguous;
        cg::Point at;
        FillPx redArea, island, blueHalf;
    } cases[] = {
        // The rendered page decides; the empty layer is filled where the red is connected.
        {"defaults over an empty layer", true, true, {12, 20}, kGrey, kClear, kClear},
        // On its own the empty layer matches everywhere.
        {"empty layer alone", false, true, {12, 20}, kGrey, kGrey, kGrey},
        {"global takes the island too", true, false, {30, 20}, kClear, kGrey, kGrey},
        {"contiguous leaves the island", true, true, {30, 20}, kClear, kClear, kGrey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tool = make<qik::FillTool>(emptyCanvas());
        tool->setSampleAllLayers(c.sampleAll);
        tool->setContiguous(c.contiguous);
        click(*tool, c.at);
        expectPixelNear(on(*emptyCanvas(), 2, 2), c.redArea);
        expectPixelNear(on(*emptyCanvas(), 6, 6), c.island);
        expectPixelNear(on(*emptyCanvas(), 35, 25), c.blueHalf);
        // Makes the layer clear again, since the next case starts from the same empty layer.
        page->undoManager()->undo();
    }
}

TEST_F(FillToolTest, GlobalExactColourWithAntiAliasFills) {
    // Tolerance 0 with anti-aliasing means the exact colour; it is no parameter error.
    auto tool = make<qik::FillTool>(emptyCanvas());
    tool->setContiguous(false);
    tool->setTolerance(0);
    tool->setAntiAlias(true);
    EXPECT_EQ(qiktest::failure([&] { click(*tool, {30, 20}); }), 0);
    // The click is in the blue half, and the island has the same blue without touching it, so it
    // is filled. The red at (2, 2) differs and stays clear.
    expectPixelNear(on(*emptyCanvas(), 6, 6), kGrey);
    expectPixelNear(on(*emptyCanvas(), 2, 2), kClear);
}

TEST_F(FillToolTest, BucketBlendsOpacityAndModeOnlyOverPixels) {
    auto tool = make<qik::FillTool>(baseCanvas());
    tool->setOpacity(0.5);
    click(*tool, {2, 2});
    // Half grey over red: 0.5 × 0.5 + 0.5 × 1 = 0.75 for red and 0.5 × 0.5 = 0.25 for the other
    // two. The blue half is not connected to the click and keeps its colour.
    expectPixelNear(on(*baseCanvas(), 2, 2), {0.75f, 0.25f, 0.25f, 1});
    expectPixelNear(on(*baseCanvas(), 30, 2), {0, 0, 1, 1});
    // Without pixels there is nothing to blend with: Multiply writes the grey itself.
    auto onEmpty = make<qik::FillTool>(emptyCanvas());
    onEmpty->setSampleAllLayers(false);
    onEmpty->setBlendMode(qic::BlendMode::multiply);
    click(*onEmpty, {2, 2});
    expectPixelNear(on(*emptyCanvas(), 2, 2), kGrey);
}

// A contiguous fill writes only the box of its area: that equals a whole-page write only while a
// clear fill leaves the pixels under it, which must hold for every mode the tool takes.
TEST_F(FillToolTest, ClearFillLeavesPixelsUnderEveryModeOfTheTool) {
    // Opaque, translucent and fully clear pixels all have to pass unchanged, because a mode may
    // treat the alpha of what lies under it differently from its colour.
    const ci::Color under[] = {{1, 0, 0, 1}, {0.2, 0.1, 0.05, 0.4}, {0, 0, 0, 0}, {0.3, 0.6, 0.9, 1}};
    for (const qic::BlendMode mode : qic::allBlendModes) {
        if (!qik::isFillToolBlendMode(mode)) {
            continue;
        }
        for (const auto& c : under) {
            const ci::Image dst = qiktest::solid(c, kFillPage);
            const FillPx want = qiktest::pixel(dst, 3, 3);
            // Blends an empty image at full strength, as happens inside the box where the mask is
            // clear. Equality is exact: even a rounding step would alter pixels that the fill did
            // not take.
            const FillPx got = qiktest::pixel(qic::blended(ci::Image::empty(), dst, mode, 1), 3, 3);
            EXPECT_EQ(got, want) << qic::name(mode) << " over " << c.red << " " << c.alpha;
        }
    }
    // The bucket itself: the island inside the filled box and the far half stay as they were.
    for (const qic::BlendMode mode : {qic::BlendMode::normal, qic::BlendMode::difference, qic::BlendMode::dissolve}) {
        auto tool = make<qik::FillTool>(baseCanvas());
        tool->setBlendMode(mode);
        tool->setAntiAlias(true);
        tool->setOpacity(0.6);
        // Noted before the click. The island lies inside the box around the red area and is only
        // spared by the mask; the far point lies outside the box and is not written at all.
        const FillPx island = on(*baseCanvas(), 6, 6), far = on(*baseCanvas(), 30, 20);
        click(*tool, {2, 2});
        EXPECT_EQ(on(*baseCanvas(), 6, 6), island) << qic::name(mode);
        EXPECT_EQ(on(*baseCanvas(), 30, 20), far) << qic::name(mode);
        EXPECT_NE(on(*baseCanvas(), 2, 2), (FillPx{1, 0, 0, 1})) << qic::name(mode);
        page->undoManager()->undo();
        expectPixelNear(on(*baseCanvas(), 2, 2), {1, 0, 0, 1});
    }
}

TEST_F(FillToolTest, SelectionLimitsTheFillExceptOnItsOwnCanvas) {
    // The selection covers the columns 0 … 9, so of the two points read below only the first is
    // inside it.
    select({0, 0, 10, 30});
    auto tool = make<qik::FillTool>(emptyCanvas());
    tool->setSampleAllLayers(false);
    click(*tool, {2, 2});
    expectPixelNear(on(*emptyCanvas(), 2, 2), kGrey);
    expectPixelNear(on(*emptyCanvas(), 15, 2), kClear);

    // On the selection's own canvas the old selection must not apply. Its black part means not
    // selected, so a fill limited by it could never turn black into white.
    auto onMask = make<qik::FillTool>(page->selectionMask()->canvas());
    onMask->setSampleAllLayers(false);
    onMask->setPrimaryColor(qic::PixelRGBA32{1, 1, 1, 1});
    click(*onMask, {15, 2});
    // The whole black area became white, the selection did not hold it back.
    EXPECT_NEAR(on(*page->selectionMask()->canvas(), 30, 20)[0], 1, 1.0 / 255);
}

TEST_F(FillToolTest, LocksRefuseContentEditsButNotTransparency) {
    // The code is what the click fails with, and 0 means that it went through. A lock on
    // transparency does not stop a fill.
    const struct {
        qik::EditingLocks locks;
        int code;
    } cases[] = {{qik::EditingLocks::contentLocked, 702},
                 {qik::EditingLocks::editingLocked, 702},
                 {qik::EditingLocks::transparencyLocked, 0}};
    for (const auto& c : cases) {
        base->setLocks(c.locks);
        auto tool = make<qik::FillTool>(baseCanvas());
        const auto cursor = tool->cursor(at({2, 2}), controller->view);
        // The cursor has to say the same as the click: where the fill is refused, it shows that
        // before the button is pressed.
        EXPECT_EQ(cursor.shape == qik::Cursor::Shape::operationNotAllowed, c.code != 0);
        EXPECT_EQ(qiktest::failure([&] { click(*tool, {2, 2}); }), c.code);
    }
    // The lock is taken off again, so the last refusal comes from the missing canvas and not from
    // the layer.
    base->setLocks({});
    auto tool = make<qik::FillTool>(nullptr);
    EXPECT_EQ(qiktest::failure([&] { click(*tool, {2, 2}); }), 702);
}

TEST_F(FillToolTest, BucketKeysChangeTheColourOncePerPress) {
    auto tool = make<qik::FillTool>(baseCanvas());
    tool->setPrimaryColor(qic::PixelRGBA32{0.2f, 0.4f, 0.6f, 1});
    // The key x inverts each component: 0.2 becomes 0.8, and a second press brings 0.2 back. A
    // repeat from a held key is answered with true but ignored, otherwise the colour would flicker
    // back and forth. The key d returns to the default grey.
    EXPECT_TRUE(tool->keyDown(key("x")));
    EXPECT_NEAR(tool->fillGenerator()->color().redComponent, 0.8f, 1e-6);
    EXPECT_TRUE(tool->keyDown(key("x", 0, true)));
    EXPECT_NEAR(tool->fillGenerator()->color().redComponent, 0.8f, 1e-6);
    EXPECT_TRUE(tool->keyDown(key("x")));
    EXPECT_NEAR(tool->fillGenerator()->color().redComponent, 0.2f, 1e-6);
    EXPECT_NEAR(tool->fillGenerator()->color().blueComponent, 0.6f, 1e-6);
    EXPECT_TRUE(tool->keyDown(key("d")));
    EXPECT_EQ(tool->fillGenerator()->color(), (qic::PixelRGBA32{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(tool->primaryColor(), (qic::PixelRGBA32{0.5f, 0.5f, 0.5f, 1}));
    // Returning false hands the key on, so a combination with shift and letters the tool does not
    // know stay free for others.
    EXPECT_FALSE(tool->keyDown(key("x", qik::ToolEvent::shift)));
    EXPECT_FALSE(tool->keyDown(key("q")));
    // Each new colour is told to the document (the window's colour wells) after the event.
    drainMainQueue();
    const int told = controller->primaryColorChanges;
    EXPECT_GT(told, 0);
    tool->setPrimaryColor(qic::PixelRGBA32{0.2f, 0.4f, 0.6f, 1});
    EXPECT_TRUE(tool->keyDown(key("x")));
    // Still the old count: both changes are waiting on the main queue. After the drain they are
    // told one by one, which adds two, one for the setter and one for the key.
    EXPECT_EQ(controller->primaryColorChanges, told);
    drainMainQueue();
    EXPECT_EQ(controller->primaryColorChanges, told + 2);
    // None of it is an edit of the document.
    page->undoManager()->runLoopCycle();
    EXPECT_FALSE(page->undoManager()->canUndo());
}

TEST_F(FillToolTest, OnlyAFillIsAnUndoStep) {
    auto tool = make<qik::FillTool>(baseCanvas());
    // Settings, the colour and a preset belong to the tool and not to the document, so none of
    // them may reach the undo stack. The click afterwards is therefore the first step and the only
    // one.
    tool->setTolerance(0.3);
    tool->setOpacity(0.4);
    tool->setPrimaryColor(qic::PixelRGBA32{0, 1, 0, 1});
    tool->applyPreset({{"Mode", fnd::plist::Value(std::string("Multiply"))}});
    page->undoManager()->runLoopCycle();
    EXPECT_FALSE(page->undoManager()->canUndo());
    click(*tool, {2, 2});
    EXPECT_EQ(page->undoManager()->undoCount(), 1U);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Paint Bucket Fill");
    page->undoManager()->undo();
    expectPixelNear(on(*baseCanvas(), 2, 2), {1, 0, 0, 1});
}

TEST_F(FillToolTest, BucketPresetsKeepWhatTheyDoNotName) {
    auto tool = make<qik::FillTool>(baseCanvas());
    tool->setBlendMode(qic::BlendMode::multiply);
    tool->setTolerance(0.3);
    // An unknown mode name is ignored and Multiply stays, while the other entries of the same
    // preset still take effect. Tolerance is not mentioned and keeps 0.3.
    tool->applyPreset({{"Mode", fnd::plist::Value(std::string("No Such Mode"))},
                       {"Opacity", fnd::plist::Value(0.25)},
                       {"Contiguous", fnd::plist::Value(false)}});
    EXPECT_EQ(tool->blendMode(), qic::BlendMode::multiply);
    EXPECT_DOUBLE_EQ(tool->tolerance(), 0.3);
    EXPECT_DOUBLE_EQ(tool->opacity(), 0.25);
    EXPECT_FALSE(tool->contiguous());
    std::vector<std::string> names;
    for (const auto& row : tool->presetSettings()) {
        names.push_back(row->name());
    }
    // The comparison includes the order of the rows, so a reordering fails as well as a new name.
    EXPECT_EQ(names, (std::vector<std::string>{"Mode", "Opacity", "Tolerance", "Anti Alias", "Contiguous",
                                               "Sample All Layers"}));
}

// Replace and pass through have no compositing of their own (a click in either ended the
// program): both tools keep their mode, whether set or named by a preset.
TEST_F(FillToolTest, ModesWithoutCompositingAreKeptOut) {
    auto bucket = make<qik::FillTool>(baseCanvas());
    auto gradient = make<qik::GradientTool>(baseCanvas());
    for (const qic::BlendMode refused : {qic::BlendMode::replace, qic::BlendMode::passThrough}) {
        const std::string name(qic::name(refused));
        // Multiply is set first as a known value to fall back on. It must survive both ways in,
        // the setter and the preset, and it is not one of the refused modes.
        bucket->setBlendMode(qic::BlendMode::multiply);
        gradient->setBlendMode(qic::BlendMode::multiply);
        bucket->setBlendMode(refused);
        gradient->setBlendMode(refused);
        EXPECT_EQ(bucket->blendMode(), qic::BlendMode::multiply) << name;
        EXPECT_EQ(gradient->blendMode(), qic::BlendMode::multiply) << name;
        bucket->applyPreset({{"Mode", fnd::plist::Value(name)}});
        gradient->applyPreset({{"Mode", fnd::plist::Value(name)}});
        EXPECT_EQ(bucket->blendMode(), qic::BlendMode::multiply) << name;
        EXPECT_EQ(gradient->blendMode(), qic::BlendMode::multiply) << name;
        EXPECT_FALSE(qik::isFillToolBlendMode(refused));
    }
    // A click at the end shows that the bucket can still fill after the refused modes.
    click(*bucket, {2, 2});
    EXPECT_EQ(page->undoManager()->undoActionName(), "Paint Bucket Fill");
}

// ---- gradient

TEST_F(FillToolTest, GradientClickWithoutDragChangesNothing) {
    auto tool = make<qik::GradientTool>(baseCanvas());
    click(*tool, {2, 2});
    EXPECT_FALSE(page->undoManager()->canUndo());
    expectPixelNear(on(*baseCanvas(), 2, 2), {1, 0, 0, 1});
    // The tool puts itself on the canvas as an overlay while it drags. A click that draws nothing
    // must not leave it there.
    EXPECT_EQ(static_cast<qik::PaintableCanvas&>(*baseCanvas()).toolOverlay(), nullptr);
}

TEST_F(FillToolTest, ShiftSnapsTheAngleToFifteenDegrees) {
    // Gives a point at the angle and distance from (10, 10), where each drag starts.
    const auto polar = [](double degrees, double length) {
        const double r = degrees * std::numbers::pi / 180;
        return cg::Point{10 + std::cos(r) * length, 10 + std::sin(r) * length};
    };
    const struct {
        double degrees;
        std::uint32_t modifiers;
        double expected;
    } cases[] = {{40, qik::ToolEvent::shift, 45},
                 {7.5, qik::ToolEvent::shift, 7.5},
                 {40, qik::ToolEvent::shift | qik::ToolEvent::command, 40},
                 {40, 0, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        auto tool = make<qik::GradientTool>(baseCanvas());
        tool->mouseDown(controller->view, at({10, 10}), 1);
        tool->mouseDragged(controller->view, at(polar(c.degrees, 12), c.modifiers), 1);
        const cg::Point end = tool->gradientEndPoint().value();
        EXPECT_NEAR(std::atan2(end.y - 10, end.x - 10) * 180 / std::numbers::pi, c.expected, 1e-6);
        // Snapping turns the end point about the start and keeps the length of the drag.
        EXPECT_NEAR(std::hypot(end.x - 10, end.y - 10), 12, 1e-6);
        // Ends the drag without writing, so the next case finds the same layer and no overlay.
        tool->cancelOperation();
    }
}

TEST_F(FillToolTest, GradientIsLimitedBySelectionAndPage) {
    auto tool = make<qik::GradientTool>(emptyCanvas());
    tool->mouseDown(controller->view, at({0, 0}), 1);
    tool->mouseDragged(controller->view, at({40, 0}), 1);
    // Without a selection (no pixels, background 1) the page is covered; never beyond it.
    EXPECT_EQ(tool->selectionMask(), nullptr);
    EXPECT_EQ(tool->gradientImage()->extent(), kFillPage);
    EXPECT_EQ(static_cast<qik::PaintableCanvas&>(*emptyCanvas()).toolOverlay().get(),
              static_cast<qik::ToolOverlayProtocol*>(tool.get()));
    tool->mouseUp(controller->view, at({40, 0}), 1);
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Gradient");
    EXPECT_EQ(static_cast<qik::PaintableCanvas&>(*emptyCanvas()).toolOverlay(), nullptr);
    // Black to white over 40 pixels gives about 2 / 40 = 0.05 here and 38 / 40 = 0.95 on the other
    // side. The limits leave room for dithering.
    EXPECT_LT(on(*emptyCanvas(), 2, 15)[0], 0.15);
    EXPECT_GT(on(*emptyCanvas(), 38, 15)[0], 0.85);
    EXPECT_TRUE(kFillPage.contains(static_cast<qik::PaintableCanvas&>(*emptyCanvas()).contentExtent()));
    page->undoManager()->undo();

    // The first gradient has been undone, so the layer is clear again. With the left half
    // selected, alpha is full at x = 15 and absent at x = 30, which the earlier gradient would
    // have filled.
    select({0, 0, 20, 30});
    drag(*tool, {0, 0}, {40, 0});
    EXPECT_GT(on(*emptyCanvas(), 15, 15)[3], 0.99);
    EXPECT_LT(on(*emptyCanvas(), 30, 15)[3], 0.01);
    // The selection's own canvas is not limited by itself.
    auto onMask = make<qik::GradientTool>(page->selectionMask()->canvas());
    onMask->mouseDown(controller->view, at({0, 0}), 1);
    onMask->mouseDragged(controller->view, at({40, 0}), 1);
    EXPECT_EQ(onMask->selectionMask(), nullptr);
    onMask->cancelOperation();
}

TEST_F(FillToolTest, DitherLevelsFollowTheBitDepth) {
    const struct {
        int bitDepth;
        bool dither;
        std::optional<std::int64_t> levels;
    } cases[] = {{8, true, 255}, {16, true, 65535}, {8, false, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bitDepth);
        // The depth is set before the drag, because the gradient is dithered for the levels of the
        // page it is drawn on.
        page->setBitDepth(c.bitDepth);
        auto tool = make<qik::GradientTool>(emptyCanvas());
        tool->setDither(c.dither);
        tool->mouseDown(controller->view, at({0, 0}), 1);
        tool->mouseDragged(controller->view, at({40, 0}), 1);
        const ci::Image expected =
            tool->gradient().image(qic::GradientType::linear, {0, 0}, {40, 0}, qic::YAxis::down, c.levels);
        // The same gradient with dithering switched the other way: none where the case expects
        // levels, 255 where it expects none.
        const ci::Image other = tool->gradient().image(qic::GradientType::linear, {0, 0}, {40, 0}, qic::YAxis::down,
                                                       c.levels ? std::nullopt : std::optional<std::int64_t>(255));
        bool differsFromOther = false;
        for (double x = 0.5; x < 40; x += 1) {
            const auto got = qiktest::pixel(*tool->gradientImage(), x, 3.5);
            EXPECT_EQ(got, qiktest::pixel(expected, x, 3.5)) << x;
            differsFromOther = differsFromOther || got != qiktest::pixel(other, x, 3.5);
        }
        // Some pixel must differ from the other image. Without this, the equality above would also
        // hold if dithering had no effect on the result.
        EXPECT_TRUE(differsFromOther);
        tool->cancelOperation();
    }
}

TEST_F(FillToolTest, GradientKeysCycleAndReverse) {
    auto tool = make<qik::GradientTool>(baseCanvas());
    ASSERT_EQ(tool->gradient(), qic::ColorGradient::blackToWhite());
    const qic::ColorGradient* cycle[] = {&qic::ColorGradient::blackToTransparent(),
                                         &qic::ColorGradient::whiteToTransparent(),
                                         &qic::ColorGradient::blackToWhite()};
    // The tool starts with black to white, so three presses of d go through the other two and come
    // back to it. A repeated key event is accepted but does not move on.
    for (const auto* next : cycle) {
        EXPECT_TRUE(tool->keyDown(key("d")));
        EXPECT_EQ(tool->gradient(), *next);
    }
    EXPECT_TRUE(tool->keyDown(key("d", 0, true)));
    EXPECT_EQ(tool->gradient(), qic::ColorGradient::blackToWhite());
    EXPECT_TRUE(tool->keyDown(key("x")));
    EXPECT_NEAR(tool->gradient().colorAtLocation(0).redComponent, 1, 1e-6);
    // The reversed gradient is not one of the three, so d begins again with black to white and
    // does not go on to black to transparent.
    EXPECT_TRUE(tool->keyDown(key("d")));
    EXPECT_EQ(tool->gradient(), qic::ColorGradient::blackToWhite());
    // Shift and caps lock both make the tool leave the key to others.
    EXPECT_FALSE(tool->keyDown(key("X", qik::ToolEvent::shift)));
    EXPECT_FALSE(tool->keyDown(key("x", 0, false, true)));
}

TEST_F(FillToolTest, GradientPresetKeepsMissingValuesAndRefreshes) {
    auto tool = make<qik::GradientTool>(baseCanvas());
    qiktest::RecordingPanel panel;
    tool->addToolViewController(panel);
    tool->setOpacity(0.4);
    tool->setDither(false);
    // Panels are updated from the main queue. The updates caused by the setters above are run off
    // before the counter is reset, so that only the preset is counted.
    drainMainQueue();
    panel.updates = 0;
    tool->applyPreset({{"Gradient Type", fnd::plist::Value(std::string("Radial"))}});
    drainMainQueue();
    EXPECT_DOUBLE_EQ(tool->opacity(), 0.4);
    EXPECT_FALSE(tool->dither());
    EXPECT_EQ(tool->gradientType(), qic::GradientType::radial);
    EXPECT_GE(panel.updates, 1);
    panel.updates = 0;
    // The type is already radial, so setting it again must not trouble the panel.
    tool->setGradientType(qic::GradientType::radial);
    drainMainQueue();
    EXPECT_EQ(panel.updates, 0);
    // The panel is declared after the tool and destroyed before it, so it is taken off the tool
    // while both exist.
    tool->removeToolViewController(panel);
}

// The order matters because the first tool is the selected one in a new group. Choosing by name
// moves the index and leaves the list as it is.
TEST_F(FillToolTest, FillGroupHoldsBucketThenGradient) {
    qik::FillToolGroup group(controller);
    ASSERT_EQ(group.tools().size(), 2U);
    EXPECT_EQ(group.tools()[0]->name(), "FillTool");
    EXPECT_EQ(group.tools()[1]->name(), "GradientTool");
    EXPECT_EQ(group.selectedToolIndex(), 0U);
    group.selectToolByName("GradientTool");
    EXPECT_EQ(group.selectedToolIndex(), 1U);
}

// The soft edge's pieces cover every marked pixel with an unmarked one among its eight
// neighbours (beyond the box a neighbour counts as marked where the mask repeats outwards), and
// each piece lies in the box and in the band of rows it is listed under. The shapes run over
// several tiles and bands with many alike rows, which the search passes over, and change where
// only a tile's neighbouring column shows it.
TEST(FillToolSoftEdge, ThePiecesCoverEveryEdgePixelOfTheMarks) {
    constexpr std::int64_t w = 600, h = 560;
    // Tiles and bands meet at 256, and several shapes change right there. In the first one the
    // mark reaches column 256 in the rows above 300 and only column 255 from there on, so its
    // right edge moves from one tile to the other. The staircase reaches column 256 at row 157 and
    // fills the width from row 500.
    const struct {
        const char* what;
        std::function<bool(std::int64_t, std::int64_t)> marked; // column, row from the top
    } shapes[] = {
        {"the first tile and the next one's first column, then the first tile alone",
         [](std::int64_t x, std::int64_t y) { return x < (y < 300 ? 257 : 256); }},
        {"the first tile, then the next one's first column too",
         [](std::int64_t x, std::int64_t y) { return x < (y < 300 ? 256 : 257); }},
        {"a notch in a tile's middle after many alike rows",
         [](std::int64_t x, std::int64_t y) { return !(x >= 380 && x < 383 && y >= 400 && y < 402); }},
        {"a staircase", [](std::int64_t x, std::int64_t y) { return x < 100 + y; }},
        {"a band's last row and the next band's first",
         [](std::int64_t x, std::int64_t y) { return (y == 255 || y == 256) && x >= 10 && x < 500; }},
        {"noise", [](std::int64_t x, std::int64_t y) { return (x * 7919 + y * 104729) % 5 < 3; }},
        {"everything", [](std::int64_t, std::int64_t) { return true; }},
    };
    // The buffer and the result are flat colours: the test looks at where the pieces lie and not
    // at what they contain.
    const qic::AnyPixelBuffer buffer(qic::SurfacePixelBuffer<qic::PixelARGB8>(
        ci::Image::constant(ci::Color{0.1f, 0.2f, 0.3f, 1}), cg::Rect(0, 0, w, h), "edge"));
    const ci::Image result = ci::Image::constant(ci::Color{0.5f, 0.5f, 0.5f, 1}).cropped(cg::Rect(0, 0, w, h));
    const cg::Rect bounds(0, 0, w, h);
    // The last parameter has no name and serves only to choose the type of the marks, which may be
    // 8 or 16 bits wide. An ASSERT in here leaves the lambda alone, so the remaining shapes are
    // still checked.
    const auto check = [&]<typename Mark>(const auto& shape, qik::BeyondThePage beyond, Mark) {
        std::vector<Mark> plane(static_cast<std::size_t>(w * h));
        for (std::int64_t y = 0; y < h; ++y) {
            for (std::int64_t x = 0; x < w; ++x) {
                // The value 200 is one example of a mark; whatever is not zero counts as marked.
                plane[static_cast<std::size_t>(y * w + x)] = shape.marked(x, y) ? Mark(200) : Mark(0);
            }
        }
        const bool open = beyond == qik::BeyondThePage::repeated;
        // The plain definition that the search is measured against. Outside the box the answer
        // depends on the mode: with repetition a full mask has no edge at all, with clear
        // surroundings its outermost pixels are the edge.
        const auto isMarked = [&](std::int64_t x, std::int64_t y) {
            if (y < 0 || y >= h || x < 0 || x >= w) {
                return open;
            }
            return plane[static_cast<std::size_t>(y * w + x)] != 0;
        };
        // The distance between rows is given in bytes, so the width is multiplied by the size of a
        // mark.
        const qik::SoftEdgePatches edge =
            qik::softEdgePatches(buffer, result, qik::FillMarks<Mark>{plane.data(), w * sizeof(Mark), bounds}, bounds,
                                 qic::IntegralRect(0, 0, w, h), beyond);
        // The number of bands is rounded up: 560 rows in bands of 256 give (560 + 255) / 256 = 3,
        // the last of them not full. The list has an entry for each band, even one without pieces.
        ASSERT_EQ(edge.size(), static_cast<std::size_t>((h + qik::kSoftEdgeTile - 1) / qik::kSoftEdgeTile));
        std::vector<std::uint8_t> covered(static_cast<std::size_t>(w * h));
        for (std::size_t band = 0; band < edge.size(); ++band) {
            for (const qik::SoftEdgePatch& piece : edge[band]) {
                const auto& r = piece.pixels.rect;
                ASSERT_TRUE(piece.left >= 0 && piece.left + r.size.width <= w && piece.top >= 0 &&
                            piece.top + r.size.height <= h);
                // The first and the last row of a piece must both fall in the band it is listed
                // under, so a piece may not reach across a border. One over rows 250 … 260 would
                // fail.
                ASSERT_EQ(piece.top / qik::kSoftEdgeTile, static_cast<std::int64_t>(band));
                ASSERT_EQ((piece.top + r.size.height - 1) / qik::kSoftEdgeTile, static_cast<std::int64_t>(band));
                for (std::int64_t y = piece.top; y < piece.top + r.size.height; ++y) {
                    // The position comes from left and top, and only the size is taken from the
                    // rectangle of the piece's pixels.
                    std::fill_n(covered.begin() + y * w + piece.left, r.size.width, std::uint8_t{1});
                }
            }
        }
        std::int64_t missed = 0, edgePixels = 0;
        for (std::int64_t y = 0; y < h; ++y) {
            for (std::int64_t x = 0; x < w; ++x) {
                bool isEdge = false;
                // The centre is looked at too, which changes nothing: the result is only used for
                // a marked pixel, and that never counts as its own unmarked neighbour.
                for (std::int64_t dy = -1; dy <= 1; ++dy) {
                    for (std::int64_t dx = -1; dx <= 1; ++dx) {
                        isEdge = isEdge || !isMarked(x + dx, y + dy);
                    }
                }
                if (isMarked(x, y) && isEdge) {
                    ++edgePixels;
                    // Only gaps are counted. A piece may cover pixels that are no edge, so a
                    // larger covered area passes.
                    missed += covered[static_cast<std::size_t>(y * w + x)] == 0 ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(missed, 0) << "of " << edgePixels << " edge pixels";
    };
    for (const auto& shape : shapes) {
        // Both treatments of the box's border are tried for each shape, and each of them with both
        // sizes of marks.
        for (const auto beyond : {qik::BeyondThePage::clear, qik::BeyondThePage::repeated}) {
            SCOPED_TRACE(testing::Message()
                         << shape.what << (beyond == qik::BeyondThePage::clear ? ", clear beyond" : ", repeated"));
            check(shape, beyond, std::uint8_t{});
            check(shape, beyond, std::uint16_t{});
        }
    }
}

} // namespace
