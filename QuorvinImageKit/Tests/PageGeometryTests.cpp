// Page geometry commands: canvas and image resizing, rotation and flips, cropping,
// trimming and revealing, and the bit-depth and colour-space changes, each with its undo
// step, and with the selection mask kept in step with the layers.
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Canvases/ImageTransforms.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/PageCropping.hpp"
#include "QuorvinImageKit/Page/PageDepthAndColorSpace.hpp"
#include "QuorvinImageKit/Page/PageResizing.hpp"
#include "QuorvinImageKit/Page/PageRotation.hpp"

#include <cmath>
#include <functional>

using namespace qiktest;

namespace {

using Quality = qik::PixelBufferTransformAffine::Quality;

// A content canvas whose conversions fail, to break a command part way through.
class FailingCanvas final : public qik::PaintableCanvas {
public:
    // The constructor is private, so std::make_shared could not reach it; a plain new inside the
    // class can, and the shared_ptr takes ownership at once.
    static std::shared_ptr<FailingCanvas> make() { return std::shared_ptr<FailingCanvas>(new FailingCanvas); }
    // A resize that meets this canvas ends in the outOfMemory kind, which the tests below read as
    // error code 700.
    void resizeImage(cg::Size, cg::Size, Quality) override {
        throw qik::ImageKitError(qik::ImageKitErrorKind::outOfMemory);
    }
    // Read as code 201 by the depth test, while the colour space conversion below gives 200, so a
    // test can tell which conversion was reached.
    void changeBitDepth(int) override { throw qik::ImageKitError(qik::ImageKitErrorKind::depthConversion); }
    void convertColorSpace(const cg::ColorSpace&, const cg::ColorSpace&, cg::RenderingIntent) override {
        throw qik::ImageKitError(qik::ImageKitErrorKind::colorSpaceConversion);
    }

protected:
    // An empty canvas derived from this one is again a failing one, so a command that builds its
    // result in a fresh canvas cannot slip past the failure.
    [[nodiscard]] std::shared_ptr<qik::PaintableCanvas> makeEmptyCanvas() const override { return make(); }

private:
    FailingCanvas() = default;
};

// The size is set with undo registration switched off, so a new page does not begin with a resize
// step in its history. The disable and enable calls must stay paired, because later checks expect
// registration to be on.
std::shared_ptr<qik::Page> pageOfSize(std::int64_t w, std::int64_t h) {
    auto page = qik::Page::make();
    page->undoManager()->disableUndoRegistration();
    page->setSize({w, h});
    page->undoManager()->enableUndoRegistration();
    return page;
}

// Paints the selection mask white over `rect`; its record lands in the channel's own history.
void select(qik::Page& page, const cg::Rect& rect, float gray = 1) {
    // A neutral selection mask selects everything (background 1); start from nothing selected
    // so that the painted rectangle is what the mask holds.
    page.selectionMask()->canvas()->setBackgroundColor(qic::PixelGray32{0.0f});
    // The rectangle serves both as the extent of the solid image and as the place it is written
    // to, in page coordinates. The pixels are stored at the page's current depth, so a test that
    // wants a 16-bit mask has to set the depth before calling this.
    page.selectionMask()->canvas()->setPixels(solid({gray, gray, gray, 1}, rect), rect, qik::CoordinateSpace::page,
                                              page.bitDepth());
}

// The canvas is looked up through the page on each call, so a check after undo or redo sees the
// canvas the mask holds at that moment. The reference stays owned by the mask.
const qik::PaintableMaskCanvas& maskCanvas(const qik::Page& page) { return *page.selectionMask()->canvas(); }

// Adds a layer that makes the next conversion throw. Registration is off meanwhile, so the layer
// leaves no step that would disturb the undo counts compared later.
void addFailingLayer(qik::Page& page) {
    auto layer = qik::ContentLayer::make();
    layer->setContentCanvas(FailingCanvas::make());
    page.undoManager()->disableUndoRegistration();
    page.rootLayer()->addLayer(layer);
    page.undoManager()->enableUndoRegistration();
}

// Returns 0 when the call finishes without throwing, so comparing with 700 or 701 also fails if no
// error was raised. Exceptions of other types are not caught here and reach the test framework.
int pageGeometryErrorCode(const std::function<void()>& call) {
    try {
        call();
    } catch (const qik::ImageKitError& e) {
        return e.code();
    }
    return 0;
}

// Ends the current event, so that what was registered since the last call becomes one undo step.
// Tests call it after their setup; without that, the setup and the command would share a step and
// one undo would take back both. A step shows in undoCount once its event has ended.
void cycle(qik::Page& page) { page.undoManager()->runLoopCycle(); }

// Resampled content may bleed by a pixel or two past the scaled rectangle.
void expectRectNear(const cg::Rect& actual, const cg::Rect& expected, double tolerance) {
    // The four edges are compared rather than origin and size, so the tolerance holds for each
    // edge by itself; with a tolerance of 2 the width may therefore differ by up to 4.
    EXPECT_NEAR(actual.minX(), expected.minX(), tolerance);
    EXPECT_NEAR(actual.minY(), expected.minY(), tolerance);
    EXPECT_NEAR(actual.maxX(), expected.maxX(), tolerance);
    EXPECT_NEAR(actual.maxY(), expected.maxY(), tolerance);
}

} // namespace

TEST(PageGeometryTypes, RawValuesAndEdgeSets) {
    // The values just outside the range, 7 and -1, must give no unit, while 0 and 6 at its ends
    // are accepted.
    EXPECT_EQ(qik::imageSizeUnit(6), qik::ImageSizeUnit::picas);
    EXPECT_EQ(qik::imageSizeUnit(0), qik::ImageSizeUnit::percent);
    EXPECT_FALSE(qik::imageSizeUnit(7));
    EXPECT_FALSE(qik::imageSizeUnit(-1));
    EXPECT_EQ(qik::abbreviation(qik::ImageSizeUnit::centimeters), "cm");
    EXPECT_EQ(qik::resolutionUnit(1), qik::ResolutionUnit::pixelsPerCentimeter);
    EXPECT_FALSE(qik::resolutionUnit(2));
    EXPECT_EQ(qik::pageTrimmingMode(2), qik::PageTrimmingMode::bottomRightPixelColor);
    EXPECT_FALSE(qik::pageTrimmingMode(3));

    using Edges = qik::Page::TrimmingEdges;
    const Edges topLeft{Edges::top, Edges::left};
    // The raw values checked here fix the bits: top and left make 3, and the exclusive or below
    // cancels left and leaves top and right as 1 | 8. So top is 1, left 2 and right 8, and the
    // full set of 15 leaves 4 for bottom.
    EXPECT_EQ(topLeft.rawValue, 3);
    EXPECT_TRUE(topLeft.contains(Edges::left));
    EXPECT_FALSE(topLeft.contains(Edges::bottom));
    EXPECT_TRUE(Edges::top.isSubset(topLeft));
    EXPECT_EQ((topLeft ^ Edges{Edges::left, Edges::right}).rawValue, 1 | 8);
    Edges all = topLeft | Edges::bottom;
    all.insert(Edges::right);
    EXPECT_EQ(all.rawValue, 15);
    all.remove(Edges::top);
    // After top is removed, left, bottom and right remain, 2 + 4 + 8 = 14; 14 & 3 is 2, which is
    // left alone.
    EXPECT_EQ((all & topLeft), Edges::left);
}

TEST(PageResizing, CanvasResizeMovesContentByTheAnchor) {
    struct Case {
        qik::Anchor anchor;
        qic::IntegralSize size;
        double dx, dy;
    };
    // dx and dy are the shares of the size change that fall before the content. For the centre
    // anchor, 100 to 105 gives 2.5 and 100 to 95 gives -2.5; both are truncated towards zero, to 2
    // and -2, so content stays on whole pixels. The last case keeps the size and expects no
    // movement.
    const Case cases[] = {
        {qik::Anchor::topLeft, {150, 120}, 0, 0},     {qik::Anchor::bottomRight, {150, 120}, 50, 20},
        {qik::Anchor::center, {105, 95}, 2, -2},      {qik::Anchor::top, {90, 130}, -5, 0},
        {qik::Anchor::bottomLeft, {100, 80}, 0, -20}, {qik::Anchor::right, {100, 100}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        auto page = pageOfSize(100, 100);
        auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 10, 20, 20});
        select(*page, {30, 30, 10, 10});
        // Closes the setup as its own step, so the undo below takes back the canvas resize and
        // leaves the layer in place.
        cycle(*page);
        resizeCanvas(*page, c.size, c.anchor);
        EXPECT_EQ(page->size(), c.size);
        EXPECT_EQ(canvasOf(*layer).contentExtent(), (cg::Rect{10 + c.dx, 10 + c.dy, 20, 20}));
        EXPECT_EQ(maskCanvas(*page).contentExtent(), (cg::Rect{30 + c.dx, 30 + c.dy, 10, 10}));
        // Painting in select left a record in the mask's own history. The command must leave that
        // history empty, since replaying a record made before the move would put pixels at their
        // old position.
        EXPECT_FALSE(page->selectionMask()->undoManager()->canUndo());
        // The same name is expected for all cases, including those that shrink the page and the
        // one that keeps it at 100 × 100, so an unchanged size still leaves a step.
        EXPECT_EQ(page->undoManager()->undoActionName(), "Expand Canvas");
        cycle(*page);
        page->undoManager()->undo();
        EXPECT_EQ(page->size(), (qic::IntegralSize{100, 100}));
        EXPECT_EQ(canvasOf(*layer).contentExtent(), (cg::Rect{10, 10, 20, 20}));
        EXPECT_EQ(maskCanvas(*page).contentExtent(), (cg::Rect{30, 30, 10, 10}));
        page->undoManager()->redo();
        EXPECT_EQ(canvasOf(*layer).contentExtent(), (cg::Rect{10 + c.dx, 10 + c.dy, 20, 20}));
        EXPECT_FALSE(page->selectionMask()->undoManager()->canUndo());
    }
}

TEST(PageResizing, OutOfRangeSizesAndResolutionsAreRefusedUntouched) {
    struct Case {
        const char* name;
        std::function<void(qik::Page&)> call;
    };
    // Each case breaks one argument and keeps the others in range, so the refusal can be traced to
    // that argument.
    const Case cases[] = {
        {"image width 0",
         [](qik::Page& p) {
             resizeImage(p, {0, 100}, 72, Quality::bilinear);
         }},
        {"image height 40000",
         [](qik::Page& p) {
             resizeImage(p, {100, 40000}, 72, Quality::bilinear);
         }},
        {"image 0.5 dpi",
         [](qik::Page& p) {
             resizeImage(p, {200, 200}, 0.5, Quality::bilinear);
         }},
        {"image NaN dpi",
         [](qik::Page& p) {
             // NaN compares false with every bound. A check of the form "too small or too large"
             // would let it through, so the range test has to be one that must hold for the value
             // to pass.
             resizeImage(p, {200, 200}, NAN, Quality::bilinear);
         }},
        {"canvas width 0",
         [](qik::Page& p) {
             resizeCanvas(p, {0, 100}, qik::Anchor::center);
         }},
        {"canvas height 40000",
         [](qik::Page& p) {
             resizeCanvas(p, {100, 40000}, qik::Anchor::center);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = pageOfSize(100, 100);
        auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 10, 20, 20});
        cycle(*page);
        // Taken after the setup has been closed, and compared again after another cycle, so that
        // an empty step left behind by a refused command would show up as well.
        const std::size_t undoCount = page->undoManager()->undoCount();
        EXPECT_EQ(pageGeometryErrorCode([&] { c.call(*page); }), 701);
        EXPECT_EQ(page->size(), (qic::IntegralSize{100, 100}));
        EXPECT_EQ(page->resolution(), 72);
        EXPECT_EQ(canvasOf(*layer).contentExtent(), (cg::Rect{10, 10, 20, 20}));
        cycle(*page);
        EXPECT_EQ(page->undoManager()->undoCount(), undoCount);
    }
}

TEST(PageResizing, ImageResizeResamplesEverythingAndReplaysFromItsArguments) {
    auto page = pageOfSize(100, 100);
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 20, 30, 40});
    select(*page, {50, 50, 20, 10});
    cycle(*page);
    // The double dereference reaches the buffer object itself, and its address is kept purely for
    // comparison. Equal addresses mean the same buffer, which is stronger than equal pixels; the
    // pointer does not keep the buffer alive.
    const auto* original = &**canvasOf(*layer).pixelBuffer();

    resizeImage(*page, {200, 50}, 144, Quality::bilinear);
    EXPECT_EQ(page->size(), (qic::IntegralSize{200, 50}));
    EXPECT_EQ(page->resolution(), 144);
    // The page goes from 100 × 100 to 200 × 50, so x doubles and y halves: {10, 20, 30, 40}
    // becomes {20, 10, 60, 20}, and the mask rectangle {50, 50, 20, 10} becomes {100, 25, 40, 5}.
    expectRectNear(canvasOf(*layer).contentExtent(), {20, 10, 60, 20}, 2);
    expectRectNear(maskCanvas(*page).contentExtent(), {100, 25, 40, 5}, 2);
    // The point (50, 20) is the centre of the scaled block, which spans 20 to 80 and 10 to 30, so
    // softened edges do not affect the colour read there.
    expectPixelNear(pixel(composite(*page), 50, 20), {1, 0, 0, 1});
    EXPECT_FALSE(page->selectionMask()->undoManager()->canUndo());
    EXPECT_EQ(page->undoManager()->undoActionName(), "Resize Image");
    cycle(*page);

    // The second round shows that redo registers a working undo step of its own, and that the
    // buffer handed back is still the first one after a redo has resampled again.
    for (int round = 0; round < 2; ++round) {
        page->undoManager()->undo();
        EXPECT_EQ(page->size(), (qic::IntegralSize{100, 100}));
        EXPECT_EQ(page->resolution(), 72);
        // Undo has to put back the very same buffer. Scaling the resized pixels back would lose
        // detail, most visibly in y, where half the rows are gone.
        EXPECT_EQ(&**canvasOf(*layer).pixelBuffer(), original);
        EXPECT_EQ(canvasOf(*layer).contentExtent(), (cg::Rect{10, 20, 30, 40}));
        EXPECT_EQ(maskCanvas(*page).contentExtent(), (cg::Rect{50, 50, 20, 10}));
        EXPECT_FALSE(page->selectionMask()->undoManager()->canUndo());
        // Checked after undo and again after redo: if either left registration off, later edits
        // would go unrecorded without any error.
        EXPECT_TRUE(page->undoManager()->isUndoRegistrationEnabled());
        EXPECT_EQ(page->undoManager()->redoActionName(), "Resize Image");
        page->undoManager()->redo();
        EXPECT_EQ(page->size(), (qic::IntegralSize{200, 50}));
        expectRectNear(canvasOf(*layer).contentExtent(), {20, 10, 60, 20}, 2);
        expectRectNear(maskCanvas(*page).contentExtent(), {100, 25, 40, 5}, 2);
        EXPECT_EQ(page->undoManager()->undoActionName(), "Resize Image");
        EXPECT_TRUE(page->undoManager()->isUndoRegistrationEnabled());
    }
}

// With size and resolution unchanged, the pixel buffer must not be resampled, yet the command
// still records a step that can be undone and redone. The depth change further down behaves
// differently and leaves no step when nothing changes.
TEST(PageResizing, ImageResizeToTheSameSizeStillLeavesAStep) {
    auto page = pageOfSize(100, 100);
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 20, 30, 40});
    cycle(*page);
    const auto* original = &**canvasOf(*layer).pixelBuffer();
    resizeImage(*page, {100, 100}, 72, Quality::bicubic);
    EXPECT_EQ(&**canvasOf(*layer).pixelBuffer(), original);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Resize Image");
    cycle(*page);
    page->undoManager()->undo();
    EXPECT_TRUE(page->undoManager()->canRedo());
    EXPECT_EQ(&**canvasOf(*layer).pixelBuffer(), original);
}

TEST(PageResizing, AFailingCanvasTakesTheWholeResizeBack) {
    auto page = pageOfSize(100, 100);
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 20, 30, 40});
    addFailingLayer(*page);
    select(*page, {50, 50, 20, 10});
    // A resolution other than the initial 72 lets the check after the failure tell a restored
    // value from one reset to the default.
    page->setResolution(96);
    cycle(*page);
    resizeCanvas(*page, {120, 100}, qik::Anchor::topLeft); // earlier in the same event
    // Read while the event is still open, so the canvas resize just made is not yet counted. That
    // is why one more is expected after the next cycle, although the failed image resize adds
    // nothing.
    const std::size_t undoCount = page->undoManager()->undoCount();
    const auto* original = &**canvasOf(*layer).pixelBuffer();

    // Both 240 × 200 and 300 dpi are acceptable arguments, so the error comes from the failing
    // layer in the middle of the work and not from the range check, which would give 701.
    EXPECT_EQ(pageGeometryErrorCode([&] { resizeImage(*page, {240, 200}, 300, Quality::bilinear); }), 700);
    EXPECT_EQ(page->size(), (qic::IntegralSize{120, 100}));
    EXPECT_EQ(page->resolution(), 96);
    EXPECT_EQ(&**canvasOf(*layer).pixelBuffer(), original);
    EXPECT_EQ(canvasOf(*layer).contentExtent(), (cg::Rect{10, 20, 30, 40}));
    EXPECT_EQ(maskCanvas(*page).contentExtent(), (cg::Rect{50, 50, 20, 10}));
    EXPECT_TRUE(page->undoManager()->isUndoRegistrationEnabled());
    // The changes taken back must not be offered as a redo, since that would replay a resize that
    // never completed.
    EXPECT_FALSE(page->undoManager()->canRedo());
    // The failure takes back the image resize alone. The canvas resize from the same event stays
    // registered and is now the latest action again.
    EXPECT_EQ(page->undoManager()->undoActionName(), "Expand Canvas");
    cycle(*page);
    EXPECT_EQ(page->undoManager()->undoCount(), undoCount + 1);
    page->undoManager()->undo(); // the canvas resize before the failure
    EXPECT_EQ(page->size(), (qic::IntegralSize{100, 100}));
    EXPECT_TRUE(page->undoManager()->isUndoRegistrationEnabled());
}

TEST(PageRotation, QuarterTurnsSwapTheSidesAndCarryTheCorners) {
    struct Case {
        double angle;
        qic::IntegralSize size;
        cg::Rect corner; // where the top-left 10 × 10 block ends
    };
    // Positive angles turn clockwise with y pointing down. On the 300 × 200 page, 90 degrees maps
    // (x, y) to (200 - y, x), so the block at 0 to 10 lands at x 190 to 200 and stays at the top.
    // 270 degrees maps to (y, 300 - x), which gives y 290 to 300. Angles that differ by a full
    // turn must agree.
    const Case cases[] = {
        {90, {200, 300}, {190, 0, 10, 10}},    {-270, {200, 300}, {190, 0, 10, 10}},
        {180, {300, 200}, {290, 190, 10, 10}}, {-180, {300, 200}, {290, 190, 10, 10}},
        {270, {200, 300}, {0, 290, 10, 10}},   {-90, {200, 300}, {0, 290, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        auto page = pageOfSize(300, 200);
        auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 10, 10});
        select(*page, {0, 0, 10, 10});
        cycle(*page);
        rotateOrthogonally(*page, c.angle);
        EXPECT_EQ(page->size(), c.size);
        const cg::Rect e = canvasOf(*layer).contentExtent();
        // The sine and cosine of a quarter turn are not exact in floating point, so corners are
        // compared with a tiny tolerance, while the page size must match exactly.
        EXPECT_NEAR(e.minX(), c.corner.minX(), 1e-9);
        EXPECT_NEAR(e.minY(), c.corner.minY(), 1e-9);
        EXPECT_NEAR(e.width(), 10, 1e-9);
        const cg::Rect m = maskCanvas(*page).contentExtent();
        EXPECT_NEAR(m.minX(), c.corner.minX(), 1e-9);
        EXPECT_NEAR(m.minY(), c.corner.minY(), 1e-9);
        EXPECT_FALSE(page->selectionMask()->undoManager()->canUndo());
        EXPECT_EQ(page->undoManager()->undoActionName(), "Rotate Page");
        cycle(*page);
        page->undoManager()->undo();
        EXPECT_EQ(page->size(), (qic::IntegralSize{300, 200}));
        // An exact identity is required, so undo has to restore the former transform. Turning back
        // by the opposite angle could leave a rounding residue.
        EXPECT_TRUE(canvasOf(*layer).pixelBufferTransform().isIdentiy());
        EXPECT_EQ(maskCanvas(*page).contentExtent(), (cg::Rect{0, 0, 10, 10}));
        EXPECT_FALSE(page->selectionMask()->undoManager()->canUndo());
        EXPECT_TRUE(page->undoManager()->isUndoRegistrationEnabled());
        page->undoManager()->redo();
        EXPECT_EQ(page->size(), c.size);
        EXPECT_NEAR(canvasOf(*layer).contentExtent().minX(), c.corner.minX(), 1e-9);
        EXPECT_FALSE(page->selectionMask()->undoManager()->canUndo());
        EXPECT_TRUE(page->undoManager()->isUndoRegistrationEnabled());
    }
}

TEST(PageRotation, FreeRotationGrowsThePageToTheTurnedCorners) {
    auto page = pageOfSize(100, 100);
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 100, 100});
    select(*page, {40, 40, 20, 20});
    cycle(*page);
    rotate(*page, 45, true);
    // A square of side 100 turned by 45 degrees is 141.42 wide, and the page rounds that up to
    // 142. The content sits around the new centre, 142 / 2 = 71.
    EXPECT_EQ(page->size(), (qic::IntegralSize{142, 142}));
    const cg::Rect e = canvasOf(*layer).contentExtent();
    EXPECT_NEAR(e.midX(), 71, 0.5);
    EXPECT_NEAR(e.midY(), 71, 0.5);
    EXPECT_NEAR(e.width(), 100 * std::sqrt(2.0), 1.0);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Rotate Page");
    EXPECT_FALSE(page->selectionMask()->undoManager()->canUndo());
    cycle(*page);

    page->undoManager()->undo();
    EXPECT_EQ(page->size(), (qic::IntegralSize{100, 100}));
    EXPECT_TRUE(canvasOf(*layer).pixelBufferTransform().isIdentiy());
    EXPECT_EQ(maskCanvas(*page).contentExtent(), (cg::Rect{40, 40, 20, 20}));
    EXPECT_FALSE(page->selectionMask()->undoManager()->canUndo());
    page->undoManager()->redo();
    EXPECT_EQ(page->size(), (qic::IntegralSize{142, 142}));
    EXPECT_NEAR(canvasOf(*layer).contentExtent().midX(), 71, 0.5);
    EXPECT_TRUE(page->undoManager()->isUndoRegistrationEnabled());
    cycle(*page);

    // Without adjusting, the corners of the turned content lie outside the page.
    rotate(*page, -45, false);
    cycle(*page);
    rotate(*page, 30, false);
    EXPECT_EQ(page->size(), (qic::IntegralSize{142, 142}));
    const cg::Rect turned = canvasOf(*layer).contentExtent();
    // After the turn by -45 the square is upright again and spans about 21 to 121 around the
    // centre at 71. At 30 degrees its box is 100 × (cos 30 + sin 30), about 136.6 wide, so it
    // reaches from about 2.7 to 139.3, while the page keeps its size.
    EXPECT_LT(turned.minX(), 21);
    EXPECT_GT(turned.maxX(), 121);
}

// Free turns by whole quarters keep the page exactly as large as the quarter turn would:
// the turned corners land a rounding error off whole pixels.
TEST(PageRotation, FreeQuarterTurnsDoNotGrowThePage) {
    // Rounding a turned side of 60.00000000000001 straight up would give 61, so the size
    // calculation has to absorb such an error. The 360 degree case covers a turn that ends where
    // it began and must keep 80 × 60.
    const struct Case {
        double angle;
        qic::IntegralSize size;
    } cases[] = {{90, {60, 80}}, {-90, {60, 80}}, {180, {80, 60}}, {270, {60, 80}}, {360, {80, 60}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        auto page = pageOfSize(80, 60);
        auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 80, 60});
        cycle(*page);
        rotate(*page, c.angle, true);
        EXPECT_EQ(page->size(), c.size);
        const cg::Rect e = canvasOf(*layer).contentExtent();
        EXPECT_NEAR(e.minX(), 0, 1e-6);
        EXPECT_NEAR(e.minY(), 0, 1e-6);
        EXPECT_NEAR(e.width(), c.size.width, 1e-6);
    }
}

TEST(PageRotation, FlipsMirrorAroundTheCentreAndUndo) {
    for (const bool horizontally : {true, false}) {
        SCOPED_TRACE(horizontally);
        auto page = pageOfSize(100, 60);
        auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 5, 20, 10});
        select(*page, {0, 0, 10, 10});
        cycle(*page);
        // The same flip is used for the command and, at the end of the loop, for its reversal,
        // since flipping twice along one axis must give the first position back.
        auto flip = [&] { horizontally ? flipHorizontally(*page) : flipVertically(*page); };
        flip();
        // The mirrored origin is the page side minus the far edge of the block: 100 - (10 + 20) =
        // 70 horizontally and 60 - (5 + 10) = 45 vertically. The mask rectangle follows the same
        // rule, to 100 - 10 = 90 and 60 - 10 = 50.
        const cg::Rect expected = horizontally ? cg::Rect{70, 5, 20, 10} : cg::Rect{10, 45, 20, 10};
        EXPECT_EQ(canvasOf(*layer).contentExtent(), expected);
        EXPECT_EQ(maskCanvas(*page).contentExtent(),
                  (horizontally ? cg::Rect{90, 0, 10, 10} : cg::Rect{0, 50, 10, 10}));
        EXPECT_EQ(page->undoManager()->undoActionName(),
                  horizontally ? "Flip Page Horizontally" : "Flip Page Vertically");
        cycle(*page);
        page->undoManager()->undo();
        EXPECT_EQ(canvasOf(*layer).contentExtent(), (cg::Rect{10, 5, 20, 10}));
        EXPECT_EQ(maskCanvas(*page).contentExtent(), (cg::Rect{0, 0, 10, 10}));
        EXPECT_FALSE(page->selectionMask()->undoManager()->canUndo());
        page->undoManager()->redo();
        EXPECT_EQ(canvasOf(*layer).contentExtent(), expected);
        EXPECT_EQ(page->undoManager()->undoActionName(),
                  horizontally ? "Flip Page Horizontally" : "Flip Page Vertically");
        cycle(*page);
        flip();
        EXPECT_EQ(canvasOf(*layer).contentExtent(), (cg::Rect{10, 5, 20, 10}));
        EXPECT_TRUE(page->undoManager()->isUndoRegistrationEnabled());
    }
}

TEST(PageCropping, CropMovesByTheTruncatedOriginAndRoundsTheSizeUp) {
    auto page = pageOfSize(100, 100);
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 100, 100});
    cycle(*page);
    // The origin 10.5 is truncated to 10 and the width 50.2 is rounded up to 51, so content moves
    // by whole pixels and is not resampled. The false leaves the pixels outside the new page in
    // place.
    crop(*page, {10.5, 20, 50.2, 30}, false);
    EXPECT_EQ(page->size(), (qic::IntegralSize{51, 30}));
    EXPECT_EQ(canvasOf(*layer).contentExtent(), (cg::Rect{-10, -20, 100, 100}));
    EXPECT_EQ(page->undoManager()->undoActionName(), "Crop");
    EXPECT_TRUE(canRevealAll(*page));
    cycle(*page);

    // Nothing was erased: revealing brings the cut-off content back.
    revealAll(*page);
    // After the crop the layer spans -10 to 90 and -20 to 80, so a page that covers it is 100 ×
    // 100 again and the layer moves back by 10 and 20 to the origin.
    EXPECT_EQ(page->size(), (qic::IntegralSize{100, 100}));
    EXPECT_EQ(canvasOf(*layer).contentExtent(), (cg::Rect{0, 0, 100, 100}));
    EXPECT_EQ(page->undoManager()->undoActionName(), "Reveal All");
    EXPECT_FALSE(canRevealAll(*page));
    cycle(*page);
    // The reveal and the crop were closed as separate steps, so the first undo returns to the
    // cropped page and the second to the full one.
    page->undoManager()->undo();
    EXPECT_EQ(page->size(), (qic::IntegralSize{51, 30}));
    page->undoManager()->undo();
    EXPECT_EQ(page->size(), (qic::IntegralSize{100, 100}));
    EXPECT_EQ(canvasOf(*layer).contentExtent(), (cg::Rect{0, 0, 100, 100}));
}

TEST(PageCropping, ErasingCropIsUndoneWithTheChannelPixels) {
    auto page = pageOfSize(100, 100);
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 100, 100});
    // Half grey differs from both the black background and a full selection, so the checks below
    // can tell kept mask pixels from erased ones.
    select(*page, {0, 0, 100, 100}, 0.5f);
    cycle(*page);
    const auto* layerBuffer = &**canvasOf(*layer).pixelBuffer();
    const auto* maskBuffer = &**maskCanvas(*page).pixelBuffer();

    crop(*page, {20, 30, 40, 50}, true);
    EXPECT_EQ(canvasOf(*layer).contentExtent(), (cg::Rect{0, 0, 40, 50}));
    // Erased mask pixels take the mask's background grey.
    const auto* erasedMask = &**maskCanvas(*page).pixelBuffer();
    // The erased mask must live in a new buffer. Erasing in place would destroy the pixels that
    // undo has to bring back, which is checked by address further down.
    EXPECT_NE(erasedMask, maskBuffer);
    // The crop moved the content by -20 and -30, so (-5, -5) was (15, 25) before: selected then,
    // now outside the page and erased. The point (5, 5) was (25, 35) and keeps its grey.
    expectPixelNear(pixel(maskCanvas(*page).outputImage(qic::RenderContext::defaultContext()), -5, -5), {0, 0, 0, 1});
    expectPixelNear(pixel(maskCanvas(*page).outputImage(qic::RenderContext::defaultContext()), 5, 5),
                    {0.5, 0.5, 0.5, 1}, 2.0f / 255);
    EXPECT_FALSE(canRevealAll(*page));
    EXPECT_FALSE(page->selectionMask()->undoManager()->canUndo());
    cycle(*page);

    page->undoManager()->undo();
    EXPECT_EQ(page->size(), (qic::IntegralSize{100, 100}));
    EXPECT_EQ(&**canvasOf(*layer).pixelBuffer(), layerBuffer);
    EXPECT_EQ(&**maskCanvas(*page).pixelBuffer(), maskBuffer);
    EXPECT_FALSE(page->selectionMask()->undoManager()->canUndo());
    // The flag must be off again after undo, and after redo as well, because painting on the mask
    // is meant to be recorded in the channel's own history.
    EXPECT_FALSE(page->selectionMask()->usesGlobalUndoManager());

    page->undoManager()->redo();
    EXPECT_EQ(page->size(), (qic::IntegralSize{40, 50}));
    EXPECT_EQ(canvasOf(*layer).contentExtent(), (cg::Rect{0, 0, 40, 50}));
    // Redo has to return the buffer made by the first crop, so it puts stored pixels back and does
    // not erase a second time into another buffer.
    EXPECT_EQ(&**maskCanvas(*page).pixelBuffer(), erasedMask);
    EXPECT_FALSE(page->selectionMask()->usesGlobalUndoManager());
    EXPECT_FALSE(page->selectionMask()->undoManager()->canUndo());
}

TEST(PageCropping, CropToSelection) {
    auto page = pageOfSize(100, 100);
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 100, 100});
    cycle(*page);
    // Nothing has been selected on this page yet, and cropping to a missing selection is an error
    // of its own, 702, not a silent no-op.
    EXPECT_EQ(pageGeometryErrorCode([&] { cropToSelection(*page); }), 702);

    const std::function<void()> selections[] = {
        [&] {
            select(*page, {0, 0, 100, 100}, 0.6f);
        },    // the whole page
        [&] { // nothing: no pixels over a black background
            // Clearing also removes the 0.6 grey that the previous entry painted over the whole
            // page. If it stayed, the rectangle selected after the loop would be surrounded by
            // selected pixels and the crop would keep the full page.
            page->selectionMask()->canvas()->clearCanvas();
            page->selectionMask()->setBackgroundColor(qic::PixelGray32(0.0f));
        },
    };
    for (const auto& selection : selections) {
        selection();
        // Guards the meaning of the loop: an empty mask would take the error path seen above,
        // whereas these two selections must reach the crop and leave the page alone.
        ASSERT_FALSE(page->selectionMask()->isEmpty());
        const std::size_t undoCount = page->undoManager()->undoCount();
        cropToSelection(*page);
        cycle(*page);
        EXPECT_EQ(page->size(), (qic::IntegralSize{100, 100}));
        EXPECT_EQ(page->undoManager()->undoCount(), undoCount);
    }

    // Partly selected pixels count towards the bounds, so a grey of 0.5 crops to the full painted
    // rectangle and moves the layer by -30 and -10.
    select(*page, {30, 10, 20, 40}, 0.5f);
    cropToSelection(*page);
    EXPECT_EQ(page->size(), (qic::IntegralSize{20, 40}));
    EXPECT_EQ(canvasOf(*layer).contentExtent(), (cg::Rect{-30, -10, 100, 100}));
    EXPECT_EQ(maskCanvas(*page).contentExtent(), (cg::Rect{0, 0, 20, 40}));
    EXPECT_EQ(page->undoManager()->undoActionName(), "Crop To Selection");
}

TEST(PageCropping, TrimCutsTheReferenceColourOnTheChosenEdges) {
    using Edges = qik::Page::TrimmingEdges;
    using Mode = qik::Page::TrimmingMode;
    struct Case {
        const char* name;
        qik::PageBackground background;
        Mode mode;
        Edges edges;
        qic::IntegralSize size;
        cg::Point moved; // where the red block's corner lands
    };
    const Edges all{Edges::top, Edges::left, Edges::bottom, Edges::right};
    // The red block spans 20 to 50 and 10 to 50 on a 100 × 80 page. Cutting top and left removes
    // 10 rows and 20 columns, leaving 80 × 70; cutting all edges leaves the block itself, 30 × 40.
    // On the white page no pixel is transparent, so that mode finds nothing to cut.
    const Case cases[] = {
        {"white page, transparent", qik::PageBackground::white, Mode::transparentPixels, all, {100, 80}, {20, 10}},
        {"transparent page", qik::PageBackground::transparent, Mode::transparentPixels, all, {30, 40}, {0, 0}},
        {"top left colour, top and left",
         qik::PageBackground::white,
         Mode::topLeftPixelColor,
         Edges{Edges::top, Edges::left},
         {80, 70},
         {0, 0}},
        {"bottom right colour, all", qik::PageBackground::white, Mode::bottomRightPixelColor, all, {30, 40}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = pageOfSize(100, 80);
        page->undoManager()->disableUndoRegistration();
        page->setBackgroundType(c.background);
        page->undoManager()->enableUndoRegistration();
        auto layer = pixelLayer(page, {1, 0, 0, 1}, {20, 10, 30, 40});
        cycle(*page);
        const std::size_t undoCount = page->undoManager()->undoCount();
        trimCanvas(*page, c.mode, c.edges);
        EXPECT_EQ(page->size(), c.size);
        EXPECT_EQ(canvasOf(*layer).contentExtent().origin, c.moved);
        cycle(*page);
        // A trim that cuts nothing must not leave a step, so the expected count depends on whether
        // the size differs from the starting 100 × 80.
        const bool changed = !(c.size == qic::IntegralSize{100, 80});
        EXPECT_EQ(page->undoManager()->undoCount(), undoCount + (changed ? 1 : 0));
        if (changed) {
            EXPECT_EQ(page->undoManager()->undoActionName(), "Trim");
        }
    }
}

TEST(PageCropping, TrimOfAUniformPage) {
    using Edges = qik::Page::TrimmingEdges;
    auto page = pageOfSize(60, 40);
    cycle(*page);
    // The whole page has the reference colour, so cuts from the left and the right would meet and
    // leave no columns. The page is expected to keep its size.
    trimCanvas(*page, qik::Page::TrimmingMode::topLeftPixelColor, Edges{Edges::left, Edges::right});
    EXPECT_EQ(page->size(), (qic::IntegralSize{60, 40}));
    trimCanvas(*page, qik::Page::TrimmingMode::topLeftPixelColor, Edges::bottom);
    // With the bottom edge alone, the cut stops at the last remaining row, so 40 rows become 1 and
    // the page never reaches a height of zero.
    EXPECT_EQ(page->size(), (qic::IntegralSize{60, 1}));
}

TEST(PageDepth, DepthChangeUndoesLayersAndMasksTogether) {
    auto page = pageOfSize(40, 40);
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 20, 20});
    select(*page, {0, 0, 10, 10});
    cycle(*page);
    // Counting starts before the call with an unchanged depth. The final total of 3 stands for the
    // change, its undo and its redo, so that first call must not post.
    Counter posts(qik::pageBitDepthDidChangeNotification, page.get());

    const std::size_t undoCount = page->undoManager()->undoCount();
    changeBithDepth(*page, 8);
    cycle(*page);
    EXPECT_EQ(page->undoManager()->undoCount(), undoCount);

    changeBithDepth(*page, 16);
    EXPECT_EQ(page->bitDepth(), 16);
    EXPECT_EQ((*canvasOf(*layer).pixelBuffer())->bitDepth(), 16);
    EXPECT_EQ((*maskCanvas(*page).pixelBuffer())->bitDepth(), 16);
    EXPECT_EQ(page->undoManager()->undoActionName(), "Change Color Depth");
    EXPECT_FALSE(page->selectionMask()->undoManager()->canUndo());
    cycle(*page);

    page->undoManager()->undo();
    EXPECT_EQ(page->bitDepth(), 8);
    EXPECT_EQ((*canvasOf(*layer).pixelBuffer())->bitDepth(), 8);
    EXPECT_EQ((*maskCanvas(*page).pixelBuffer())->bitDepth(), 8);
    EXPECT_FALSE(page->selectionMask()->undoManager()->canUndo());
    page->undoManager()->redo();
    EXPECT_EQ(page->bitDepth(), 16);
    EXPECT_EQ((*canvasOf(*layer).pixelBuffer())->bitDepth(), 16);
    EXPECT_EQ((*maskCanvas(*page).pixelBuffer())->bitDepth(), 16);
    EXPECT_EQ(posts.count, 3);
}

TEST(PageDepth, UndoingADepthReductionGivesBackTheExactMaskValues) {
    auto page = pageOfSize(20, 20);
    // The depth has to be raised before the mask is painted, because select stores its pixels at
    // the page's depth at that time.
    page->setBitDepth(16);
    select(*page, {0, 0, 10, 10}, 0.3f);
    cycle(*page);
    const auto before = (*maskCanvas(*page).pixelBuffer())->subscript(2, 2);
    // The optional and the variant are both checked here because the std::get below throws if the
    // pixel is of another type.
    ASSERT_TRUE(before && std::holds_alternative<qic::PixelGray16>(*before));

    changeBithDepth(*page, 8);
    EXPECT_EQ((*maskCanvas(*page).pixelBuffer())->bitDepth(), 8);
    cycle(*page);
    page->undoManager()->undo();
    const auto after = (*maskCanvas(*page).pixelBuffer())->subscript(2, 2);
    ASSERT_TRUE(after && std::holds_alternative<qic::PixelGray16>(*after));
    // 0.3 of 65535 is about 19660, but in 8 bits it becomes 76 or 77, and 76 × 257 = 19532 or 77 ×
    // 257 = 19789 is the nearest that widening could give. Equality therefore needs the 16-bit
    // pixels to have been kept for undo.
    EXPECT_EQ(std::get<qic::PixelGray16>(*after), std::get<qic::PixelGray16>(*before));
}

TEST(PageDepth, AFailedConversionLeavesThePageAsItWas) {
    struct Case {
        const char* name;
        std::function<void(qik::Page&)> call;
        int code;
    };
    // The codes are those of the two conversion errors thrown by the failing canvas, so a match
    // shows that the command got as far as converting layers.
    const Case cases[] = {
        {"depth", [](qik::Page& p) { changeBithDepth(p, 16); }, 201},
        {"colour space",
         [](qik::Page& p) { convertColorSpace(p, cg::ColorSpace::displayP3(), cg::RenderingIntent::perceptual); }, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = pageOfSize(20, 20);
        auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 10, 10});
        addFailingLayer(*page);
        select(*page, {0, 0, 10, 10});
        cycle(*page);
        const std::size_t undoCount = page->undoManager()->undoCount();
        const auto* layerBuffer = &**canvasOf(*layer).pixelBuffer();
        const auto* maskBuffer = &**maskCanvas(*page).pixelBuffer();
        EXPECT_EQ(pageGeometryErrorCode([&] { c.call(*page); }), c.code);
        EXPECT_EQ(page->bitDepth(), 8);
        EXPECT_EQ(page->colorSpace(), cg::ColorSpace::sRGB());
        // The ordinary layer and the mask must hold the same buffers as before, whether or not
        // they had been converted when the failing layer threw.
        EXPECT_EQ(&**canvasOf(*layer).pixelBuffer(), layerBuffer);
        EXPECT_EQ(&**maskCanvas(*page).pixelBuffer(), maskBuffer);
        EXPECT_FALSE(page->selectionMask()->usesGlobalUndoManager());
        EXPECT_FALSE(page->undoManager()->canRedo());
        EXPECT_TRUE(page->undoManager()->isUndoRegistrationEnabled());
        cycle(*page);
        EXPECT_EQ(page->undoManager()->undoCount(), undoCount);
    }
}

TEST(PageColorSpace, ConversionChangesLayersAndBackgroundButNotChannels) {
    auto page = pageOfSize(20, 20);
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 10, 10});
    select(*page, {0, 0, 10, 10}, 0.4f);
    page->undoManager()->disableUndoRegistration();
    // Pure red makes the conversion visible in the numbers. It is set with registration off so
    // that the undo counts below concern the conversion alone.
    page->setCustomBackgroundColor({1, 0, 0, 1});
    page->undoManager()->enableUndoRegistration();
    cycle(*page);
    const auto* layerBuffer = &**canvasOf(*layer).pixelBuffer();
    const auto* maskBuffer = &**maskCanvas(*page).pixelBuffer();

    // An equal space, even as another object, is no change.
    const std::size_t undoCount = page->undoManager()->undoCount();
    convertColorSpace(*page, cg::ColorSpace::sRGB(), cg::RenderingIntent::perceptual);
    cycle(*page);
    EXPECT_EQ(&**canvasOf(*layer).pixelBuffer(), layerBuffer);
    EXPECT_EQ(page->undoManager()->undoCount(), undoCount);

    convertColorSpace(*page, cg::ColorSpace::displayP3(), cg::RenderingIntent::perceptual);
    EXPECT_EQ(page->colorSpace(), cg::ColorSpace::displayP3());
    EXPECT_NE(&**canvasOf(*layer).pixelBuffer(), layerBuffer);
    // The red of sRGB lies inside the wider Display P3 gamut, where it is roughly (0.92, 0.20,
    // 0.14). The bounds are loose but still rule out an unconverted (1, 0, 0).
    EXPECT_LT(page->customBackgroundColor().red(), 0.95f);
    EXPECT_GT(page->customBackgroundColor().green(), 0.1f);
    // The mask holds grey coverage, not page colours, so converting it would alter how strongly
    // pixels are selected; its buffer must stay the same one.
    EXPECT_EQ(&**maskCanvas(*page).pixelBuffer(), maskBuffer);
    cycle(*page);
    page->undoManager()->undo();
    EXPECT_EQ(page->colorSpace(), cg::ColorSpace::sRGB());
    EXPECT_EQ(&**canvasOf(*layer).pixelBuffer(), layerBuffer);
    // Exact equality means the former colour is stored with the step, since converting back from
    // Display P3 could leave a rounding error.
    EXPECT_EQ(page->customBackgroundColor(), (qic::PixelRGBA32{1, 0, 0, 1}));

    // Replacing reinterprets: no pixel buffer changes.
    replaceColorSpace(*page, cg::ColorSpace::adobeRGB1998());
    EXPECT_EQ(page->colorSpace(), cg::ColorSpace::adobeRGB1998());
    EXPECT_EQ(&**canvasOf(*layer).pixelBuffer(), layerBuffer);
    cycle(*page);
    page->undoManager()->undo();
    EXPECT_EQ(page->colorSpace(), cg::ColorSpace::sRGB());
}

TEST(ImageTransforms, PlacementMapsBothWaysAndKeepsTheIntent) {
    qik::PixelBufferTransformAffine placement(cg::Vector{30, 20});
    // The 10 × 4 image first lies at {30, 20, 10, 4}. Turning it by 90 degrees around its own
    // corner sends x offsets to y and y offsets to negative x, so it covers x 26 to 30 and y 20 to
    // 30.
    placement.rotate(90, {30, 20});
    const qic::Image mask = qic::Image::mask(solid({1, 1, 1, 1}, {0, 0, 10, 4}));
    const qic::Image placed = qik::transformed(mask, placement);
    EXPECT_EQ(placed.intent(), qic::Image::Intent::mask);
    expectRectNear(placed.ciImage().extent(), {26, 20, 4, 10}, 1e-9);
    // Applying the inverse must bring the extent back to the origin and keep the mask intent, so
    // an image can go from layer to page coordinates and back without being treated as colour
    // content.
    const qic::Image back = qik::inverseTransformed(placed, placement);
    EXPECT_EQ(back.intent(), qic::Image::Intent::mask);
    expectRectNear(back.ciImage().extent(), {0, 0, 10, 4}, 1e-9);
}

TEST(PageResizing, TurnedContentIsResampledUprightWithTheImage) {
    auto page = pageOfSize(100, 100);
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {40, 40, 20, 20});
    cycle(*page);
    rotate(*page, 90, false);
    // Keeps the rotation and the image resize as separate steps, so the undo at the end returns to
    // the turned layer and not to the upright one.
    cycle(*page);
    EXPECT_FALSE(canvasOf(*layer).pixelBufferTransform().isTranslationOnly());
    resizeImage(*page, {200, 200}, 72, Quality::bilinear);
    // The resize bakes the quarter turn into the new pixels, after which the transform holds a
    // translation and nothing more. The block lies in the middle of the page, so the turn leaves
    // its extent alone and doubling gives {80, 80, 40, 40}.
    EXPECT_TRUE(canvasOf(*layer).pixelBufferTransform().isTranslationOnly());
    expectRectNear(canvasOf(*layer).contentExtent(), {80, 80, 40, 40}, 2);
    expectPixelNear(pixel(composite(*page), 100, 100), {1, 0, 0, 1});
    cycle(*page);
    page->undoManager()->undo();
    // Undo must bring the turned transform back along with the size; old pixels under the upright
    // transform would lose the rotation.
    EXPECT_FALSE(canvasOf(*layer).pixelBufferTransform().isTranslationOnly());
    EXPECT_EQ(page->size(), (qic::IntegralSize{100, 100}));
}
