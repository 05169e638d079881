/*
 * Exercises a fill canvas first without a page and then as the content of a layer: its extent,
 * feather, relayed generator changes, copies, placement commands, stored form and thumbnail. The
 * fixture joins page, layer and canvas, then ends the undo cycle and clears it, so its tests start
 * with an empty undo history. Effects are read back through notification counters, a recording
 * image consumer, the undo manager, decoded values and rendered pixels. Undo state is read only
 * after the current event has been ended, and the thumbnail test runs the main queue itself.
 */
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"

#include "ModelTestSupport.hpp"

#include "Platform/dispatch/Dispatch.hpp"

#include <chrono>
#include <thread>

namespace {

using qik::FillCanvas;
using qik::FillGenerator;
using qiktest::Counter;
using Ref = FillGenerator::PositionReference;
using fnd::plist::Dictionary;
using fnd::plist::Value;

// Keeps the rectangles in the order they arrive and ignores which provider sent them, so a test
// can see both whether and how far the canvas passed an invalidation on.
struct FillCanvasRecorder final : qic::ImageConsumer {
    std::vector<cg::Rect> rects;
    void invalidateInputImage(qic::ImageProvider&, const cg::Rect& rect) override { rects.push_back(rect); }
};

// A fill layer on a 1024 × 768 page.
class FillCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        page->setSize({1024, 768});
        page->rootLayer()->addLayer(layer);
        layer->setContentCanvas(canvas);
        endEvent();
        page->undoManager()->removeAllActions();
    }
    // Stands in for the end of a run loop turn, which closes the open undo group.
    void endEvent() { page->undoManager()->runLoopCycle(); }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer = qik::ContentLayer::make();
    std::shared_ptr<FillCanvas> canvas = FillCanvas::make();
};

TEST(FillCanvasAlone, DefaultsWithoutPage) {
    auto canvas = FillCanvas::make();
    EXPECT_FALSE(canvas->isEmpty());
    EXPECT_TRUE(canvas->canBeDeleted());
    // With neither a page nor a reference rectangle there is nothing to measure the fill against,
    // so the extent is null although the canvas does not count as empty.
    EXPECT_TRUE(canvas->outputImageExtent().isNull());
    EXPECT_TRUE(canvas->outputImage({}).extent().isEmpty());
    EXPECT_EQ(canvas->allIdentifiables().size(), 1u);
    EXPECT_EQ(canvas->undoManager(), nullptr);
    EXPECT_EQ(canvas->fillGenerator()->referenceRect(), std::nullopt);
    // One consumer is attached to the generator from the start, before any layer or page is
    // involved.
    EXPECT_TRUE(canvas->fillGenerator()->imageConsumers().size() == 1);
    EXPECT_TRUE(canvas->usedPatterns().empty());
    EXPECT_NE(FillCanvas::make()->identifier(), canvas->identifier());
}

TEST_F(FillCanvasTest, TheLayerBindsTheCanvasAndItsGenerator) {
    EXPECT_EQ(canvas->page(), page);
    EXPECT_EQ(canvas->undoManager(), page->undoManager());
    EXPECT_EQ(canvas->fillGenerator()->page(), page);
    EXPECT_EQ(canvas->fillGenerator()->undoManager(), page->undoManager());
    EXPECT_EQ(canvas->referenceRect(), page->extent());
    EXPECT_EQ(canvas->outputImageExtent(), page->extent());
    // A relative fill covers its reference rectangle, an absolute one the page and preview.
    page->setPreviewExtent(cg::Rect{-10, -10, 20, 20});
    // The union of the page, 0 to 1024 by 0 to 768, and the preview, -10 to 10 both ways: it
    // starts at -10 and measures 1024 + 10 by 768 + 10.
    EXPECT_EQ(canvas->outputImageExtent(), (cg::Rect{-10, -10, 1034, 778}));
    canvas->fillGenerator()->setPositionReference(Ref::layer);
    // The preview is still set, but no longer widens the extent now that the fill is relative to
    // the layer.
    canvas->setReferenceRect(cg::Rect{5, 5, 10, 10});
    EXPECT_EQ(canvas->outputImageExtent(), (cg::Rect{5, 5, 10, 10}));
    EXPECT_EQ(canvas->fillGenerator()->referenceRect(), (cg::Rect{5, 5, 10, 10}));
    // The layer composites the fill.
    canvas->fillGenerator()->setColor({0, 1, 0, 1});
    // {7.5, 7.5} lies inside the reference square, which runs from 5 to 15 both ways.
    qiktest::expectPixelNear(qiktest::pixel(qiktest::composite(*page), 7.5, 7.5), {0, 1, 0, 1});
}

TEST_F(FillCanvasTest, FeatherIsClampedUndoableAndBlursTheEdge) {
    Counter posts(FillCanvas::featherDidChangeNotification, canvas->notificationObject());
    canvas->setFeather(1500);
    EXPECT_EQ(canvas->feather(), 1000);
    canvas->setFeather(-3);
    EXPECT_EQ(canvas->feather(), 0);
    // Each clamped call changed the value, first 0 to 1000 and then 1000 to 0, so each posted.
    // Setting 0 again below changes nothing and posts nothing.
    EXPECT_EQ(posts.count, 2);
    canvas->setFeather(0);
    EXPECT_EQ(posts.count, 2);
    endEvent();
    page->undoManager()->removeAllActions();

    canvas->setFeather(4);
    endEvent();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Undo Change Feather");
    EXPECT_EQ(page->undoManager()->undoCount(), 1u);
    page->undoManager()->undo();
    EXPECT_EQ(canvas->feather(), 0);
    // Two posts from the clamping, one from setting 4 and one from the undo, which announces the
    // change as the setter does.
    EXPECT_EQ(posts.count, 4);

    // Feathered edges fade inside the extent, which stays the same.
    canvas->fillGenerator()->setPositionReference(Ref::layer);
    canvas->setReferenceRect(cg::Rect{100, 100, 100, 100});
    canvas->setFeather(5);
    const auto image = canvas->outputImage({});
    EXPECT_EQ(image.extent(), (cg::Rect{100, 100, 100, 100}));
    // The sample is about 50 pixels from every edge, well beyond a feather of 5, so its alpha
    // stays near 1.
    EXPECT_NEAR(qiktest::pixel(image, 150.5, 150.5)[3], 1, 0.01);
}

TEST_F(FillCanvasTest, GeneratorChangesAreRelayedWithTheCanvasAsObject) {
    Counter posts(qik::propertiesDidChangeNotification, canvas->notificationObject());
    auto recorder = std::make_shared<FillCanvasRecorder>();
    canvas->addImageConsumer(recorder);
    canvas->fillGenerator()->setColor({1, 0, 0, 1});
    EXPECT_EQ(posts.count, 1);
    ASSERT_FALSE(recorder->rects.empty());
    EXPECT_EQ(recorder->rects.back(), page->extent());

    // The copy must listen to its own generator: its colour change posts once for the copy and
    // leaves the first canvas's count at 1.
    auto copy = canvas->copy();
    Counter copyPosts(qik::propertiesDidChangeNotification, copy->notificationObject());
    copy->fillGenerator()->setColor({0, 0, 1, 1});
    EXPECT_EQ(copyPosts.count, 1);
    EXPECT_EQ(posts.count, 1);

    // Another generator is not listened to.
    recorder->rects.clear();
    auto stranger = FillGenerator::make();
    // The infinite rectangle would meet any extent, so the empty list shows that the canvas looks
    // at which provider is calling.
    canvas->invalidateInputImage(*stranger, cg::Rect::infinite());
    EXPECT_TRUE(recorder->rects.empty());
}

TEST_F(FillCanvasTest, CopyHasItsOwnGeneratorAndNoBinding) {
    canvas->setFeather(3);
    canvas->fillGenerator()->setContentType(FillGenerator::ContentType::pattern);
    auto copy = canvas->copy();
    EXPECT_NE(copy->identifier(), canvas->identifier());
    EXPECT_NE(copy->fillGenerator(), canvas->fillGenerator());
    EXPECT_EQ(copy->fillGenerator()->pattern(), canvas->fillGenerator()->pattern());
    EXPECT_EQ(copy->feather(), 3);
    EXPECT_EQ(copy->page(), nullptr);
    EXPECT_EQ(copy->fillGenerator()->undoManager(), nullptr);
    // The optional holds a null rectangle here, whereas the generator of a newly made canvas has
    // no reference rectangle at all.
    EXPECT_EQ(copy->fillGenerator()->referenceRect(), (std::optional<cg::Rect>(cg::Rect::null())));
    EXPECT_EQ(copy->usedPatterns().size(), 1u);
}

TEST_F(FillCanvasTest, PlacementCommandsMoveOnlyAbsoluteFills) {
    auto& g = *canvas->fillGenerator();
    g.setGradientFromPoint({100, 100});
    canvas->move(10, -5);
    EXPECT_EQ(g.gradientFromPoint(), (cg::Point{110, 95}));
    EXPECT_EQ(g.patternTransform().offset(), (cg::Vector{10, -5}));
    // The width doubles and the height stays, so x goes from 110 to 220 and y remains 95.
    canvas->resizeImage({1024, 768}, {2048, 768}, qik::PixelBufferTransformAffine::Quality::bilinear);
    EXPECT_EQ(g.gradientFromPoint(), (cg::Point{220, 95}));

    g.setPositionReference(Ref::page);
    // Read after the switch of reference, so that the comparison covers only the two commands that
    // follow.
    const auto from = g.gradientFromPoint();
    canvas->move(10, -5);
    canvas->resizeImage({1024, 768}, {10, 10}, qik::PixelBufferTransformAffine::Quality::bilinear);
    EXPECT_EQ(g.gradientFromPoint(), from);
    // Rotations apply to every reference.
    canvas->rotate(90, {0, 0});
    EXPECT_DOUBLE_EQ(g.patternTransform().rotationAngle(), 90);
}

TEST_F(FillCanvasTest, AlignToPageSetsAVerticalGradientWithoutUndo) {
    Counter posts(qik::propertiesDidChangeNotification, canvas->notificationObject());
    canvas->alignToPage();
    // Half the page width of 1024 is 512; the gradient runs down that line from y = 768 to 0.
    EXPECT_EQ(canvas->fillGenerator()->gradientFromPoint(), (cg::Point{512, 768}));
    EXPECT_EQ(canvas->fillGenerator()->gradientToPoint(), (cg::Point{512, 0}));
    EXPECT_EQ(posts.count, 2);
    // Closes the event first, so that a step registered by the alignment would be visible to
    // `canUndo`.
    endEvent();
    EXPECT_FALSE(page->undoManager()->canUndo());
}

TEST_F(FillCanvasTest, KeyedFormStandsBesideTheGeneratorsKeys) {
    auto stored = *fnd::PropertyListEncoder().encodeValue(*canvas).getIf<Dictionary>();
    EXPECT_EQ(*stored.find("Type"), Value(std::string("Fill")));
    // A feather of 0 is left out, and the identifier is written only once `setEncodingIdentifier`
    // asks for it. The generator's keys share this dictionary instead of having one of their own.
    EXPECT_FALSE(stored.contains("Feather"));
    EXPECT_FALSE(stored.contains("Identifier"));
    EXPECT_TRUE(stored.contains("Fill Type"));
    canvas->setFeather(7);
    canvas->setEncodingIdentifier(true);
    canvas->fillGenerator()->setColor({0, 0, 1, 1});
    stored = *fnd::PropertyListEncoder().encodeValue(*canvas).getIf<Dictionary>();
    EXPECT_EQ(stored.begin()->first, "Identifier");
    const auto a = fnd::PropertyListDecoder().decodeValue<std::shared_ptr<FillCanvas>>(Value(stored));
    // The same dictionary is decoded twice to show that a stored identifier is not taken over:
    // both canvases and the source end up with different ones, so repeated reading creates no
    // duplicates.
    const auto b = fnd::PropertyListDecoder().decodeValue<std::shared_ptr<FillCanvas>>(Value(stored));
    EXPECT_NE(a->identifier(), b->identifier());
    EXPECT_NE(a->identifier(), canvas->identifier());
    EXPECT_EQ(a->feather(), 7);
    EXPECT_EQ(a->fillGenerator()->color(), (qic::PixelRGBA32{0, 0, 1, 1}));

    // A stored feather out of range is brought into it.
    for (const auto& [in, out] : {std::pair{5000.0, 1000.0}, std::pair{-2.0, 0.0}}) {
        // Written straight into the dictionary because `setFeather` would clamp the value before
        // it was stored.
        stored.set("Feather", Value(in));
        EXPECT_EQ(fnd::PropertyListDecoder().decodeValue<std::shared_ptr<FillCanvas>>(Value(stored))->feather(), out);
    }
}

TEST_F(FillCanvasTest, ContentCanvasesAreReadByTheirKindTag) {
    const auto fill = fnd::PropertyListEncoder().encodeValue(*canvas);
    // `decodeContentCanvas` is a free function that needs a decoder; this wrapper's `decode` lets
    // `decodeValue` supply one.
    struct AnyCanvas {
        std::shared_ptr<qik::Canvas> canvas;
        static AnyCanvas decode(const fnd::Decoder& d) { return {qik::decodeContentCanvas(d)}; }
    };
    const auto read = [](const Value& v) { return fnd::PropertyListDecoder().decodeValue<AnyCanvas>(v).canvas; };
    EXPECT_NE(std::dynamic_pointer_cast<FillCanvas>(read(fill)), nullptr);
    auto pixels = qik::PaintableImageCanvas::make();
    const auto pixel = fnd::PropertyListEncoder().encodeValue(static_cast<const qik::Canvas&>(*pixels));
    // Pixel canvases are written without a tag, so a missing tag must read as pixels. The explicit
    // "Image" is accepted as well, while an unknown kind throws instead of falling back to pixels.
    EXPECT_FALSE(pixel.getIf<Dictionary>()->contains("Type"));
    EXPECT_NE(std::dynamic_pointer_cast<qik::PaintableImageCanvas>(read(pixel)), nullptr);
    auto tagged = *pixel.getIf<Dictionary>();
    tagged.set("Type", Value(std::string("Image")));
    EXPECT_NE(std::dynamic_pointer_cast<qik::PaintableImageCanvas>(read(Value(tagged))), nullptr);
    tagged.set("Type", Value(std::string("Vector")));
    EXPECT_THROW((void)read(Value(tagged)), fnd::DecodingError);
}

TEST_F(FillCanvasTest, ThumbnailIsMadeOnFirstRequestAndRefreshedAfterChanges) {
    Counter posts(FillCanvas::thumbnailDidChangeNotification, canvas->notificationObject());
    canvas->fillGenerator()->setColor({1, 0, 0, 1});
    // Nobody has asked for a thumbnail yet, so the colour change has none to refresh.
    EXPECT_EQ(posts.count, 0);
    const auto first = canvas->thumbnail();
    EXPECT_EQ(posts.count, 1);
    // 1024 × 768 fits 192 × 128 by its height.
    EXPECT_LE(first.width(), 192u);
    EXPECT_GE(first.width(), 170u);
    EXPECT_EQ(first.height(), 128u);
    canvas->fillGenerator()->setColor({0, 0, 1, 1});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The refresh arrives later through the main queue, which nothing else runs during a test. The
    // loop drains it until the second post comes, and the deadline turns a missing post into a
    // failed check instead of a hang.
    while (posts.count < 2 && std::chrono::steady_clock::now() < deadline) {
        dispatch::drainMain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(posts.count, 2);
}

} // namespace
