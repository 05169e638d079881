// Live filter previews on canvases, image-graph filters, and what canvases tell their
// consumers when pixels change.
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include "QuorvinImageCore/ImageGraph/StaticImageProvider.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace qiktest;
using qik::CoordinateSpace;
using qik::EditingLocks;
using qik::PaintableCanvas;

// Keeps announced rectangles in arrival order, so comparing the whole vector checks count, order
// and extent at once. Which provider sent a rectangle is not kept, so tests needing to tell nodes
// apart attach a separate Recorder to each.
class Recorder final : public qic::ImageConsumer {
public:
    void invalidateInputImage(qic::ImageProvider&, const cg::Rect& rect) override { rects.push_back(rect); }
    std::vector<cg::Rect> rects;
};

// A previewable filter: it has a settings pane, and it paints everything opaque red
// inside its input's extent.
class RedFilter final : public qik::Filter {
public:
    // The constructor is private, so std::make_shared cannot reach it and the pointer is built
    // from new. The two setup calls come after the shared_ptr exists; InvertingImageFilter below
    // is created without them.
    static std::shared_ptr<RedFilter> make() {
        auto f = std::shared_ptr<RedFilter>(new RedFilter);
        f->setUpDefaults();
        f->finishCreation();
        return f;
    }
    std::string_view name() const override { return "Red"; }
    std::optional<std::string_view> settingsNibName() const override { return "RedFilter"; }
    // A constant Core Image colour has infinite extent, so it is cropped to the input. The input's
    // colours are ignored: any blue left in a previewed result comes from how the canvas blends
    // the filter, not from the filter.
    ci::Image filteredImage(const ci::Image& input) const override {
        return ci::Image::constant({1, 0, 0, 1}).cropped(input.extent());
    }
    // Returns a fresh filter with default settings; an opacity or switch changed on this instance
    // is not carried over.
    std::shared_ptr<qik::Filter> copy() const override { return make(); }

private:
    RedFilter() = default;
};

// An image-graph filter that inverts colours and reaches two pixels around a change.
class InvertingImageFilter final : public qik::Filter {
public:
    static std::shared_ptr<InvertingImageFilter> make() {
        return std::shared_ptr<InvertingImageFilter>(new InvertingImageFilter);
    }
    std::string_view name() const override { return "Inverting"; }
    qik::FilterApplication application() const override { return qik::FilterApplication::imageGraph; }
    // A negative inset grows the rectangle by two on each side: {5, 5, 2, 2} becomes {3, 3, 6, 6}.
    // Colour inversion does not need this margin; it is there so tests can see whether a change
    // was widened on its way through.
    cg::Rect outputExtent(const cg::Rect& rect) const override { return rect.insetBy(-2, -2); }
    ci::Image filteredImage(const ci::Image& input) const override { return input.applyingFilter("CIColorInvert"); }
    std::shared_ptr<qik::Filter> copy() const override { return make(); }

private:
    InvertingImageFilter() = default;
};

// Gives each test a 100 by 100 page holding one opaque blue 50 by 50 layer at the origin, with a
// recorder listening to that layer's canvas. Expected blues and {0, 0, 50, 50} extents below come
// from here.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        page->setSize({100, 100});
        // The handler captures this fixture, so TearDown has to replace it; otherwise a later beep
        // would write through a dangling pointer.
        qik::setSystemBeepHandler([this] { ++beeps; });
        layer = pixelLayer(page, {0, 0, 1, 1}, {0, 0, 50, 50});
        // Ends the cycle holding the setup's changes and then drops them, so a later canUndo()
        // speaks for the test's own changes. The recorder is attached last for the same reason:
        // setup announcements stay out of its list.
        page->undoManager()->runLoopCycle();
        page->undoManager()->removeAllActions();
        canvas().addImageConsumer(recorder);
    }
    void TearDown() override { qik::setSystemBeepHandler({}); }
    PaintableCanvas& canvas() { return canvasOf(*layer); }
    // Renders this canvas's own output, not the page composite, so other layers cannot influence
    // the colour.
    Px output(double x, double y) { return pixel(canvas().outputImage({}), x, y); }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    int beeps = 0;
};

TEST_F(PreviewTest, AFilterPreviewDrawsOverTheOutputUntilItEnds) {
    auto red = RedFilter::make();
    EXPECT_TRUE(canvas().canAttachFilterPreview());
    canvas().beginPreview(red);
    EXPECT_EQ(canvas().previewFilter(), red);
    EXPECT_TRUE(red->isPreviewing());
    // The observer is held as a pointer to the canvas's FilterChangeObserver base, whose address
    // may differ from the canvas's own, hence the cast before comparing.
    EXPECT_EQ(red->changeObserver().get(), static_cast<qik::FilterChangeObserver*>(&canvas()));
    EXPECT_EQ(red->page(), page);
    EXPECT_FALSE(canvas().canAttachFilterPreview());
    expectPixelNear(output(10, 10), {1, 0, 0, 1});
    EXPECT_EQ(recorder->rects, (std::vector<cg::Rect>{{0, 0, 50, 50}, {0, 0, 50, 50}}))
        << "the extent before and after the filter came";

    // Settings changed while previewing redraw the canvas and record no undo.
    recorder->rects.clear();
    red->setOpacity(0.5);
    red->setTurnedOn(false);
    page->undoManager()->runLoopCycle();
    EXPECT_FALSE(page->undoManager()->canUndo());
    EXPECT_EQ(recorder->rects.size(), 3u) << "opacity: after; switch: before and after";
    // Half red over blue gives 0.5 * {1, 0, 0} + 0.5 * {0, 0, 1} = {0.5, 0, 0.5}. The filter is
    // switched off by now and is still expected in the picture, so a preview follows the opacity
    // but not the switch.
    expectPixelNear(output(10, 10), {0.5, 0, 0.5, 1});

    canvas().endFilterPreview();
    EXPECT_FALSE(canvas().previewFilter());
    EXPECT_FALSE(red->isPreviewing());
    EXPECT_FALSE(red->changeObserver());
    EXPECT_TRUE(canvas().canAttachFilterPreview());
    expectPixelNear(output(10, 10), {0, 0, 1, 1});
    red->setOpacity(0.25);
    page->undoManager()->runLoopCycle();
    EXPECT_TRUE(page->undoManager()->canUndo()) << "outside a preview the page records the change";
}

TEST_F(PreviewTest, OnlyOnePreviewAndOnlyOfFiltersWithSettings) {
    // A one-shot filter has no class identifier: refused without a sound.
    auto invert = qik::InvertFilter::make();
    // Two kinds of refusal are told apart here: this one leaves the beep count at 0, while asking
    // for a second preview further down raises it to 1.
    canvas().beginPreview(invert);
    EXPECT_FALSE(canvas().previewFilter());
    EXPECT_EQ(beeps, 0);

    auto first = RedFilter::make();
    auto second = RedFilter::make();
    canvas().beginPreview(first);
    canvas().beginPreview(second);
    EXPECT_EQ(canvas().previewFilter(), first);
    EXPECT_FALSE(second->isPreviewing());
    EXPECT_EQ(beeps, 1);

    // A filter that goes away ends its preview without notice.
    first.reset();
    // The test held the last owning reference, so an empty result shows that the canvas does not
    // own its preview filter. Whoever starts a preview must keep the filter alive for as long as
    // it should show.
    EXPECT_FALSE(canvas().previewFilter());
    expectPixelNear(output(10, 10), {0, 0, 1, 1});
}

TEST_F(PreviewTest, LocksRefusePreviewsAndKeepTransparency) {
    for (auto lock : {EditingLocks::contentLocked, EditingLocks::editingLocked}) {
        layer->setLocks(lock);
        EXPECT_FALSE(canvas().canAttachFilterPreview()) << lock.rawValue;
    }
    // The loop leaves the last lock in place; it is cleared so the write and the unlocked preview
    // below can go through.
    layer->setLocks({});
    page->undoManager()->disableUndoRegistration();
    // The write replaces pixels instead of blending them. Half-transparent blue blended over the
    // opaque blue would still have alpha 1, and the 0.5 expected at the end could not come out.
    canvas().setPixels(solid({0, 0, 1, 0.5}, {0, 0, 50, 50}), {0, 0, 50, 50}, CoordinateSpace::page, 8);
    page->undoManager()->enableUndoRegistration();
    auto red = RedFilter::make();
    canvas().beginPreview(red);
    EXPECT_NEAR(output(10, 10)[3], 1, 1.0 / 255) << "unlocked, the filter paints opaque";
    canvas().endFilterPreview();

    layer->setLocks(EditingLocks::transparencyLocked);
    EXPECT_TRUE(canvas().canAttachFilterPreview());
    // The same filter instance may be previewed again once its earlier preview has ended.
    canvas().beginPreview(red);
    const Px p = output(10, 10);
    EXPECT_NEAR(p[3], 0.5, 1.0 / 255) << "the alpha stays";
    // The two channels are compared with each other, so the check holds whether or not the colour
    // values are multiplied by the alpha of 0.5.
    EXPECT_GT(p[0], p[2]) << "the colour is the filter's";
}

TEST_F(PreviewTest, APreviewStaysInsideTheSelection) {
    auto& selection = *page->selectionMask()->canvas();
    page->undoManager()->disableUndoRegistration();
    // All is selected on a white background; the right part is taken out.
    selection.setPixels(solid({0, 0, 0, 1}, {20, 0, 80, 100}), {20, 0, 80, 100}, CoordinateSpace::page, 8);
    page->undoManager()->enableUndoRegistration();
    auto red = RedFilter::make();
    canvas().beginPreview(red);
    expectPixelNear(output(10, 10), {1, 0, 0, 1});
    expectPixelNear(output(30, 10), {0, 0, 1, 1});

    // Previewed on the selection itself, the filter is not limited by it.
    auto onSelection = RedFilter::make();
    // The layer's canvas is still previewing its own filter; the limit of one preview applies per
    // canvas, not per page.
    selection.beginPreview(onSelection);
    EXPECT_EQ(selection.previewFilter(), onSelection);
    // The probe lies in the unselected part, where black reads 0. Had the selection limited its
    // own preview, it would still be 0; the loose bound avoids depending on the exact grey that
    // red converts to.
    EXPECT_GT(pixel(selection.outputImage({}), 30, 10)[0], 0.1) << "the black taken out turned red, made grey";
}

TEST_F(PreviewTest, ErasingWithNothingToEraseOnlyBeeps) {
    auto mask = qik::PaintableMaskCanvas::make();
    auto loose = qik::PaintableImageCanvas::make();
    // The two cases fail for different reasons: this canvas has pixels but belongs to no page,
    // while the layer below is on the page but was given no pixels. One beep is expected from
    // each, and the loose canvas must keep its buffer.
    loose->setPixels(solid({1, 0, 0, 1}, {0, 0, 4, 4}), {0, 0, 4, 4}, CoordinateSpace::page, 8);
    loose->erasePixels(*mask);
    EXPECT_TRUE(loose->pixelBuffer()) << "no page";
    auto empty = qik::ContentLayer::make();
    page->rootLayer()->addLayer(empty);
    canvasOf(*empty).erasePixels(*mask);
    EXPECT_EQ(beeps, 2);
}

TEST(ImageFilter, WithoutInputItShowsNothingAndIgnoresChanges) {
    auto filter = InvertingImageFilter::make();
    auto recorder = std::make_shared<Recorder>();
    filter->addImageConsumer(recorder);
    EXPECT_TRUE(filter->outputImage({}).extent().isEmpty());
    EXPECT_TRUE(filter->outputImageExtent().isNull());
    qic::StaticImageProvider stranger(qic::Image::image(solid({1, 1, 1, 1}, {0, 0, 4, 4})));
    // The sender is neither the filter's input nor its mask, so its change must be dropped instead
    // of being widened and passed on.
    filter->invalidateInputImage(stranger, {0, 0, 4, 4});
    EXPECT_TRUE(recorder->rects.empty());
}

TEST(ImageFilter, FiltersItsInputAndPassesChangesOnAsFarAsTheyReach) {
    auto input = std::make_shared<qic::StaticImageProvider>(qic::Image::image(solid({1, 0, 0, 1}, {0, 0, 20, 20})));
    auto mask = std::make_shared<qic::StaticImageProvider>(qic::Image::mask(solid({1, 1, 1, 1}, {0, 0, 10, 20})));
    auto filter = InvertingImageFilter::make();
    auto recorder = std::make_shared<Recorder>();
    filter->addImageConsumer(recorder);

    filter->setInputImageProvider(input);
    // Setting an input announces the old output extent and then the new one. With no input before,
    // the old extent is the null rectangle, and it is still announced.
    EXPECT_EQ(recorder->rects, (std::vector<cg::Rect>{cg::Rect::null(), {0, 0, 20, 20}}));
    // Setting the input also registers the filter as its consumer, which is why the broadcast
    // further down reaches it without another call.
    ASSERT_EQ(input->imageConsumers().size(), 1u);
    filter->setInputImageProvider(input);
    EXPECT_EQ(recorder->rects.size(), 2u) << "the same node again does nothing";
    EXPECT_EQ(filter->outputImageExtent(), (cg::Rect{0, 0, 20, 20}));
    expectPixelNear(pixel(filter->outputImage({}), 5, 5), {0, 1, 1, 1});

    recorder->rects.clear();
    input->broadcastOutputImageChange({5, 5, 2, 2});
    // The change is widened through outputExtent(): 5 - 2 = 3 for the origin and 2 + 4 = 6 for the
    // size.
    EXPECT_EQ(recorder->rects, (std::vector<cg::Rect>{{3, 3, 6, 6}}));

    // With a mask the output is limited to it; its changes count inside the input only.
    filter->setInputMaskProvider(mask);
    // Here the test registers the filter with the mask itself, so that the mask's broadcast below
    // arrives.
    mask->addImageConsumer(filter);
    // The mask covers x from 0 to 10, so x = 15 is inside the input but masked out.
    EXPECT_EQ(pixel(filter->outputImage({}), 15, 5)[3], 0);
    expectPixelNear(pixel(filter->outputImage({}), 5, 5), {0, 1, 1, 1});
    recorder->rects.clear();
    mask->broadcastOutputImageChange({15, 15, 30, 30});
    // The change is first cut to the input, {15, 15, 5, 5}, and then widened by two on each side
    // to {13, 13, 9, 9}. The result may reach past the input's edge at 20, as the widening comes
    // last.
    EXPECT_EQ(recorder->rects, (std::vector<cg::Rect>{{13, 13, 9, 9}}));

    // Another input: the old one's extent, then the new one's; the old one forgets the filter.
    auto other = std::make_shared<qic::StaticImageProvider>(qic::Image::image(solid({0, 0, 0, 1}, {0, 0, 8, 8})));
    recorder->rects.clear();
    filter->setInputImageProvider(other);
    EXPECT_EQ(recorder->rects, (std::vector<cg::Rect>{{0, 0, 20, 20}, {0, 0, 8, 8}}));
    // If the old input kept the filter registered, its later changes would still be sent to a
    // filter that no longer draws it.
    EXPECT_TRUE(input->imageConsumers().empty());
}

TEST_F(PreviewTest, AnImageFilterIsFedTheOutputAndItsChangesReachTheCanvasConsumers) {
    auto filter = InvertingImageFilter::make();
    auto viewer = std::make_shared<Recorder>();
    filter->addImageConsumer(viewer);
    canvas().setPreviewImageFilter(filter);
    EXPECT_EQ(canvas().previewImageFilter(), filter);

    // Building the output feeds the filter; the canvas itself stays unfiltered, and the
    // filter's answer to being fed does not come back to the canvas's consumers.
    recorder->rects.clear();
    viewer->rects.clear();
    // Rendering the canvas is what hands its picture to the filter, so this has to run before the
    // filter's own output is read below. Blue inverted is then {1, 1, 0}.
    expectPixelNear(output(10, 10), {0, 0, 1, 1});
    EXPECT_TRUE(recorder->rects.empty());
    EXPECT_FALSE(viewer->rects.empty()) << "the filter's own consumers hear of the new input";
    expectPixelNear(pixel(filter->outputImage({}), 10, 10), {1, 1, 0, 1});
    EXPECT_EQ(filter->outputImageExtent(), (cg::Rect{0, 0, 50, 50}));

    // A change the filter announces on its own is passed on.
    filter->broadcastOutputImageChange({1, 2, 3, 4});
    // The rectangle arrives unwidened: the two-pixel reach applies to changes coming in from an
    // input, not to those the filter broadcasts as its own output.
    EXPECT_EQ(recorder->rects, (std::vector<cg::Rect>{{1, 2, 3, 4}}));

    canvas().setPreviewImageFilter(nullptr);
    // Cleared after the detach, so anything the detach itself announces is not counted against the
    // broadcast that follows.
    recorder->rects.clear();
    filter->broadcastOutputImageChange({1, 2, 3, 4});
    EXPECT_EQ(recorder->rects.size(), 0u) << "a canvas no longer previewing stops listening";
}

TEST_F(PreviewTest, APreviewedImageFilterDoesNotKeepThePageRendering) {
    auto filter = InvertingImageFilter::make();
    canvas().setPreviewImageFilter(filter);
    auto watcher = std::make_shared<Recorder>();
    page->addImageConsumer(watcher);
    ASSERT_TRUE(dispatch::runMainUntil([&] { return !watcher->rects.empty(); }, std::chrono::seconds(5)));
    // Rendering feeds the filter, and the filter announces its new input; if that came back as a
    // canvas change, the page would render again without end. Pictures already under way get 200
    // ms to finish, and the count must then hold still for another 200 ms.
    dispatch::runMainFor(std::chrono::milliseconds(200));
    const std::size_t settled = watcher->rects.size();
    dispatch::runMainFor(std::chrono::milliseconds(200));
    EXPECT_EQ(watcher->rects.size(), settled) << "no picture is published while nothing changes";
}

// ---- What a pixel write tells the canvas's consumers.

TEST_F(PreviewTest, AWriteInsideTheContentAnnouncesOnlyTheChangedPixels) {
    const ci::Image dab = solid({1, 1, 0, 1}, {20, 30, 8, 6});
    // Since a write replaces pixels, the dab is laid over the current content first. The image
    // then differs from the buffer in the 8 by 6 dab alone.
    canvas().setPixels(dab.compositedOver(*canvas().pixelBufferImage(CoordinateSpace::page)), {20, 30, 8, 6},
                       CoordinateSpace::page, 8);
    // Closes the undo group, so the undo below takes back this one write.
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(recorder->rects, (std::vector<cg::Rect>{{20, 30, 8, 6}}));
    expectPixelNear(output(22, 32), {1, 1, 0, 1});
    expectPixelNear(output(10, 10), {0, 0, 1, 1});

    // Undo and redo swap the same area only.
    recorder->rects.clear();
    page->undoManager()->undo();
    page->undoManager()->redo();
    // One rectangle for the undo and one for the redo.
    EXPECT_EQ(recorder->rects, (std::vector<cg::Rect>{{20, 30, 8, 6}, {20, 30, 8, 6}}));

    // The changed pixels count, whatever rectangle the caller names.
    recorder->rects.clear();
    canvas().setPixels(
        solid({0, 1, 0, 1}, {0, 0, 2, 2}).compositedOver(*canvas().pixelBufferImage(CoordinateSpace::page)),
        {0, 0, 50, 50}, CoordinateSpace::page, 8);
    EXPECT_EQ(recorder->rects, (std::vector<cg::Rect>{{0, 0, 2, 2}}));
}

// Rows longer than the runs the comparison takes at a time: the box is exact wherever the
// changed pixels fall against the runs' edges, and at every depth.
TEST(ChangedPixelArea, TheBoxIsExactAcrossLongRows) {
    struct Case {
        const char* name;
        std::vector<cg::Point> changed; // single pixels, page coordinates
    };
    // The columns sit around multiples of 256, where one run ends and the next begins. The last
    // case touches columns 257 to 512 over six rows, so its box is {257, 0, 256, 6}; in the case
    // before it, the third pixel must leave {100, 1, 301, 8} unchanged.
    const Case cases[] = {
        {"first column", {{0, 3}}},
        {"last column", {{599, 0}}},
        {"both ends of one row", {{0, 9}, {599, 9}}},
        {"either side of a run edge", {{255, 2}, {256, 7}}},
        {"inside the box found earlier", {{100, 1}, {400, 8}, {250, 4}}},
        {"widening row after row", {{300, 0}, {299, 1}, {301, 2}, {257, 3}, {511, 4}, {512, 5}}},
    };
    for (const int depth : {8, 16, 32}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << depth << " bits");
            auto p = qik::Page::make();
            p->setSize({600, 10});
            p->undoManager()->disableUndoRegistration();
            auto l = pixelLayer(p, {0, 0, 1, 1}, {0, 0, 600, 10});
            auto& target = canvasOf(*l);
            // Stores the same pixels again at the depth under test before the recorder is
            // attached, so the write being measured does not also change the depth.
            target.setPixels(*target.pixelBufferImage(CoordinateSpace::page), {0, 0, 600, 10}, CoordinateSpace::page,
                             depth);
            auto recorder = std::make_shared<Recorder>();
            target.addImageConsumer(recorder);
            ci::Image image = *target.pixelBufferImage(CoordinateSpace::page);
            // The null rectangle is neutral in a union, so the first dot sets the box. Starting
            // from an empty rectangle at the origin could stretch it to {0, 0}.
            cg::Rect box = cg::Rect::null();
            for (const cg::Point& at : c.changed) {
                const cg::Rect dot{at.x, at.y, 1, 1};
                image = solid({1, 1, 0, 1}, dot).compositedOver(image);
                box = box.unionWith(dot);
            }
            // Names the full page area on purpose: a tight box can then come only from comparing
            // pixels, not from the caller's rectangle.
            target.setPixels(image, {0, 0, 600, 10}, CoordinateSpace::page, depth);
            EXPECT_EQ(recorder->rects, (std::vector<cg::Rect>{box}));
        }
    }
}

TEST_F(PreviewTest, TheSmallRectangleClimbsToThePage) {
    auto group = qik::GroupLayer::make();
    page->rootLayer()->addLayer(group);
    auto inner = pixelLayer(page, {0, 1, 0, 1}, {0, 0, 60, 60}, group);
    page->undoManager()->runLoopCycle();
    auto rootRecorder = std::make_shared<Recorder>();
    page->rootLayer()->addImageConsumer(rootRecorder);
    auto published = std::make_shared<Recorder>();
    page->addImageConsumer(published);
    // The page publishes later, from the main loop. The first picture, caused by the setup, is
    // awaited and stragglers get 100 ms before both lists are cleared; otherwise full-size
    // rectangles would mix with the small one.
    ASSERT_TRUE(dispatch::runMainUntil([&] { return !published->rects.empty(); }, std::chrono::seconds(5)));
    dispatch::runMainFor(std::chrono::milliseconds(100));
    published->rects.clear();
    rootRecorder->rects.clear();
    auto& target = canvasOf(*inner);
    target.setPixels(solid({1, 0, 0, 1}, {5, 5, 3, 3}).compositedOver(*target.pixelBufferImage(CoordinateSpace::page)),
                     {5, 5, 3, 3}, CoordinateSpace::page, 8);
    page->undoManager()->runLoopCycle();
    dispatch::runMainFor(std::chrono::milliseconds(50));
    // The change passes from the layer through its group to the root as a single rectangle,
    // neither widened nor repeated.
    EXPECT_EQ(rootRecorder->rects, (std::vector<cg::Rect>{{5, 5, 3, 3}}));
    ASSERT_TRUE(dispatch::runMainUntil([&] { return !published->rects.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(published->rects, (std::vector<cg::Rect>{{5, 5, 3, 3}})) << "the page draws the changed pixels only";
    expectPixelNear(pixel(composite(*page), 6, 6), {1, 0, 0, 1});
    // Outside the written square the inner layer's green must remain; it was added after the
    // fixture's blue layer and covers it here.
    expectPixelNear(pixel(composite(*page), 20, 20), {0, 1, 0, 1});
}

TEST_F(PreviewTest, AWriteThatMovesOrSpreadsAnnouncesWholeExtents) {
    // Under a shift the changed pixels are announced where they lie on the page.
    page->undoManager()->disableUndoRegistration();
    canvas().move(10, 5);
    recorder->rects.clear();
    // The rectangle is in page coordinates. After the move by {10, 5} it lies at {2, 2} within the
    // original 50 by 50 area, yet it must be announced at {12, 7}.
    canvas().setPixels(
        solid({1, 1, 1, 1}, {12, 7, 3, 3}).compositedOver(*canvas().pixelBufferImage(CoordinateSpace::page)),
        {12, 7, 3, 3}, CoordinateSpace::page, 8);
    EXPECT_EQ(recorder->rects, (std::vector<cg::Rect>{{12, 7, 3, 3}}));

    // Growing the buffer: the old and the new extents.
    recorder->rects.clear();
    canvas().setPixels(solid({1, 0, 0, 1}, {0, 0, 70, 70}), {0, 0, 70, 70}, CoordinateSpace::page, 8);
    // The old extent still carries the move, {10, 5, 50, 50}; the new one spans both it and the
    // written square.
    EXPECT_EQ(recorder->rects, (std::vector<cg::Rect>{{10, 5, 50, 50}, {0, 0, 70, 70}}));

    // A feather spreads a change over its reach, not over the whole canvas.
    canvas().setFeather(2);
    recorder->rects.clear();
    canvas().setPixels(
        solid({0, 1, 0, 1}, {30, 30, 4, 4}).compositedOver(*canvas().pixelBufferImage(CoordinateSpace::page)),
        {30, 30, 4, 4}, CoordinateSpace::page, 8);
    ASSERT_EQ(recorder->rects.size(), 1u);
    const cg::Rect spread = recorder->rects[0];
    // A feather of 2 must reach at least two pixels out on each side: 30 - 2 = 28 and 4 + 4 = 8.
    // The exact reach is left open, bounded by a width well under the canvas's 70.
    EXPECT_TRUE(spread.contains(cg::Rect{28, 28, 8, 8}));
    EXPECT_LT(spread.width(), 40);

    // Rotated pixels are resampled: the whole extent is announced.
    canvas().setFeather(0);
    canvas().rotate(30, {35, 35});
    recorder->rects.clear();
    // Read after the rotation and before the write, so it is the extent the first announcement has
    // to cover.
    const cg::Rect before = canvas().outputImageExtent();
    canvas().setPixels(
        solid({0, 0, 0, 1}, {35, 35, 2, 2}).compositedOver(*canvas().pixelBufferImage(CoordinateSpace::page)),
        {35, 35, 2, 2}, CoordinateSpace::page, 8);
    ASSERT_FALSE(recorder->rects.empty());
    EXPECT_TRUE(recorder->rects[0].contains(before));
    page->undoManager()->enableUndoRegistration();
}

} // namespace
