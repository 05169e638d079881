/*
 * Checks layers against a live page: defaults, undo, locks, content canvases, tree editing, hit
 * testing, file output, and the process stopping when an image node hears from a sender it was not
 * wired to. The fixture puts one content layer in the page's root group and clears the undo
 * history before the test body runs. Undo checks depend on order: a change is made, runLoopCycle()
 * closes the group it was recorded in, and only then are names, counts or undo() examined.
 * Notification checks count posts through a Counter tied to one layer's notification object. The
 * last two suites work without the fixture and build their own pages.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include "Platform/foundation/UUID.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qiktest;
using qik::ContentLayer;
using qik::EditingLocks;
using qik::GroupLayer;
using qik::ImageLayer;

// GoogleTest constructs a new fixture for each test, so the page, its layer and its undo manager
// are not shared between tests and a test may leave them in any state.
class LayerTest : public ::testing::Test {
protected:
    // SetUp runs after the member initializers, so it also drops what adding the layer recorded.
    // Without it, the counts of undo groups below would include the fixture's own insertion.
    void SetUp() override { page->undoManager()->removeAllActions(); }
    fnd::UndoManager& undo() { return *page->undoManager(); }
    // The page must stay declared above the layer. Members initialize in declaration order, and
    // the layer's initializer uses page through the captured this.
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<ContentLayer> layer = [this] {
        auto l = ContentLayer::make();
        page->rootLayer()->addLayer(l);
        return l;
    }();
};

TEST_F(LayerTest, NewLayerDefaultsAndDerivedIdentifiers) {
    auto fresh = ContentLayer::make();
    // A fresh identifier must parse as a UUID, but setIdentifier() takes free text such as "B2"
    // further down, so the format is a default and not a rule for identifiers.
    EXPECT_TRUE(fnd::UUID::fromString(fresh->identifier()));
    EXPECT_TRUE(fresh->isTurnedOn());
    EXPECT_FALSE(fresh->isClipped());
    EXPECT_FALSE(fresh->hasLayerMask());
    EXPECT_EQ(fresh->layerMask()->identifier(), fresh->identifier() + "- Mask");
    EXPECT_EQ(fresh->layerMask()->title(), "Layer Mask");
    EXPECT_EQ(fresh->contentCanvas()->identifier(), fresh->identifier() + "- Content");
    EXPECT_EQ(fresh->contentCanvas()->title(), "ContentLayer canvas");
    EXPECT_EQ(fresh->blendMode(), qic::BlendMode::normal);
    EXPECT_EQ(GroupLayer::make()->blendMode(), qic::BlendMode::passThrough);
    EXPECT_EQ(fresh->outputImage({}), qic::Image::empty()) << "no page, nothing drawn";
    // The mask and content canvas identifiers are built from the layer's own, so changing the
    // layer's to "B2" must show in both without touching either canvas.
    fresh->setIdentifier("B2");
    EXPECT_EQ(fresh->layerMask()->identifier(), "B2- Mask");
    EXPECT_EQ(fresh->contentCanvas()->identifier(), "B2- Content");
    // layerMask() hands out a mask object even while hasLayerMask() is false. Lookup by name gives
    // nothing in that state, so callers must not take a non-null layerMask() as proof that masking
    // is on.
    EXPECT_FALSE(fresh->canvas("Mask")) << "the mask exists but is not in use";
    EXPECT_EQ(fresh->canvas("Content"), fresh->contentCanvas());
    EXPECT_EQ(fresh->defaultViewSettings().at("Target Canvas Selector"), "Content");
    EXPECT_EQ(GroupLayer::make()->defaultViewSettings().at("Target Canvas Selector"), "Mask");
}

TEST_F(LayerTest, OpacitiesAreClampedAndEqualValuesPostNothing) {
    Counter opacity(ImageLayer::opacityDidChangeNotification, layer->notificationObject());
    // The value is clamped before it is compared with the current one. 1.5 becomes 1, equals the
    // default and posts nothing; -0.2 becomes 0, differs and posts once; a second 0 is again no
    // change.
    layer->setOpacity(1.5);
    EXPECT_EQ(layer->opacity(), 1);
    EXPECT_EQ(opacity.count, 0) << "1.5 clamps to the current value";
    layer->setOpacity(-0.2);
    EXPECT_EQ(layer->opacity(), 0);
    EXPECT_EQ(opacity.count, 1);
    layer->setOpacity(0);
    EXPECT_EQ(opacity.count, 1);
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), "Change Layer Opacity");
    undo().undo();
    EXPECT_EQ(layer->opacity(), 1);
    layer->setFillOpacity(7);
    EXPECT_EQ(layer->fillOpacity(), 1);
    layer->setFillOpacity(-1);
    EXPECT_EQ(layer->fillOpacity(), 0);
}

TEST_F(LayerTest, PropertyUndoNamesAndDiscardability) {
    // Every step here ends with runLoopCycle() before the name is read, so each name belongs to
    // the latest group. The lock and visibility names depend on the new value: setting a lock
    // gives "Lock Layer", clearing it "Unlock Layer", turning off "Hide Layer".
    layer->setTitle("A");
    layer->setTitle("A");
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), "Rename Layer");
    layer->setLocks({});
    layer->setLocks(EditingLocks::positionLocked);
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), "Lock Layer");
    EXPECT_EQ(layer->effects()->locks(), EditingLocks::positionLocked) << "the effects follow at once";
    layer->setLocks({});
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), "Unlock Layer");
    layer->setTurnedOn(false);
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), "Hide Layer");
    EXPECT_TRUE(undo().undoActionIsDiscardable());
    undo().undo();
    EXPECT_TRUE(layer->isTurnedOn());
    // Undoing Hide calls for the opposite change, yet the redo entry must keep the name of the
    // original action rather than take one that describes showing the layer.
    EXPECT_EQ(undo().redoActionName(), "Hide Layer") << "undoing sets no new name";
    layer->setColorLabel(qik::ColorLabel::red);
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), "Change Color Label");
    layer->setBlendMode(qic::BlendMode::screen);
    undo().runLoopCycle();
    EXPECT_EQ(undo().undoActionName(), "Change Layer Blend Mode");
}

// Titles differ from opacity: assigning an equal title still posts and still registers. The two
// assignments sit in separate run loop cycles because within one cycle they would share an undo
// group and the count would be 1.
TEST_F(LayerTest, TitleAssignmentsAlwaysRegisterAndPost) {
    Counter titles(ImageLayer::titleDidChangeNotification, layer->notificationObject());
    layer->setTitle("A");
    undo().runLoopCycle();
    layer->setTitle("A");
    undo().runLoopCycle();
    EXPECT_EQ(titles.count, 2);
    EXPECT_EQ(undo().undoCount(), 2u);
}

TEST_F(LayerTest, CanvasesMirrorTheirLayersLocks) {
    auto& canvas = canvasOf(*layer);
    layer->setLocks(EditingLocks::contentLocked);
    EXPECT_EQ(canvas.locks(), EditingLocks::contentLocked);
    EXPECT_FALSE(canvas.canBeDeleted());
    EXPECT_FALSE(layer->canBeDeleted());
    layer->setLocks({});
    EXPECT_TRUE(canvas.locks().isEmpty());
    layer->setLocks(EditingLocks::editingLocked);
    // The replacement starts out of the layer's reach, so it must take over editingLocked when it
    // is attached, while the detached canvas must give it up. A canvas that kept its former
    // owner's locks would stay uneditable after it left.
    auto other = qik::PaintableImageCanvas::make();
    layer->setContentCanvas(other);
    EXPECT_TRUE(canvas.locks().isEmpty()) << "the old canvas lost its owner";
    EXPECT_EQ(other->locks(), EditingLocks::editingLocked);
    auto channel = qik::AlphaChannel::make();
    channel->setLocks(EditingLocks::positionLocked);
    EXPECT_TRUE(channel->canvas()->locks().isEmpty()) << "a channel's canvas keeps its own locks";
}

TEST_F(LayerTest, ReplacingTheContentCanvasIsUndoable) {
    auto old = layer->contentCanvas();
    auto replacement = qik::PaintableImageCanvas::make();
    Counter replaced(ContentLayer::contentCanvasDidChangeNotification, layer->notificationObject());
    // Assigning the canvas already in place is no change and posts nothing. That keeps the final
    // count at 3: one post each for the replacement, its undo and its redo.
    layer->setContentCanvas(old);
    EXPECT_EQ(replaced.count, 0);
    layer->setContentCanvas(replacement);
    EXPECT_EQ(replacement->identifier(), layer->identifier() + "- Content");
    // The cast picks the layer's CanvasOwner base, so both sides of the comparison are pointers to
    // the same base subobject.
    EXPECT_EQ(replacement->owner().get(), static_cast<qik::CanvasOwner*>(layer.get()));
    undo().runLoopCycle();
    undo().undo();
    EXPECT_EQ(layer->contentCanvas(), old);
    // Undo has to restore the old canvas's links as well as the pointer to it: page and derived
    // identifier come back, and the replacement loses its page.
    EXPECT_EQ(old->page(), page);
    EXPECT_EQ(old->identifier(), layer->identifier() + "- Content");
    EXPECT_FALSE(replacement->page());
    undo().redo();
    EXPECT_EQ(layer->contentCanvas(), replacement);
    EXPECT_EQ(replaced.count, 3);
}

TEST_F(LayerTest, VisibilityClippingAndBaseLayers) {
    auto group = GroupLayer::make();
    page->rootLayer()->addLayer(group);
    auto inner = ContentLayer::make();
    auto clipped = ContentLayer::make();
    group->addLayer(inner);
    group->addLayer(clipped);
    clipped->setClipped(true);
    // Only the group is turned off; inner keeps its own switch on. Its isVisible() is still false,
    // so visibility takes the parents into account.
    group->setTurnedOn(false);
    EXPECT_FALSE(inner->isVisible());
    // The bottom child has no layer beneath it to clip to. A layer outside any group is allowed to
    // be clipped, because its position is not known yet, and insertion settles the matter later.
    EXPECT_FALSE(inner->canBeClipped()) << "the bottom child";
    EXPECT_TRUE(ContentLayer::make()->canBeClipped());
    EXPECT_TRUE(inner->isBaseLayer());
    EXPECT_FALSE(clipped->isBaseLayer());
    page->rootLayer()->setTurnedOn(false);
    EXPECT_TRUE(page->rootLayer()->isVisible()) << "a root group is always visible";
    // inner drops out because its group is in the list already, and the remaining two keep their
    // order. A command run over the result therefore does not treat inner twice.
    EXPECT_EQ(qik::layersByRemovingIncludedSublayers({group, inner, layer}),
              (std::vector<std::shared_ptr<ImageLayer>>{group, layer}));
}

TEST_F(LayerTest, ContentExtentChangesClimbTheTree) {
    auto group = GroupLayer::make();
    page->rootLayer()->addLayer(group);
    auto inner = ContentLayer::make();
    group->addLayer(inner);
    Counter fromLayer(qik::contentExtentDidChangeNotification, inner->notificationObject());
    Counter fromGroup(qik::contentExtentDidChangeNotification, group->notificationObject());
    // The number of posts for one setPixels() call is left open, so the test asks for at least
    // one. What it fixes is the relation: the group posts exactly as often as its child does.
    canvasOf(*inner).setPixels(solid({1, 0, 0, 1}, {2, 2, 3, 3}), {2, 2, 3, 3}, qik::CoordinateSpace::page, 8);
    EXPECT_GT(fromLayer.count, 0);
    EXPECT_EQ(fromGroup.count, fromLayer.count);
    EXPECT_EQ(group->contentExtent(), (cg::Rect{2, 2, 3, 3}));
    EXPECT_EQ(group->effects()->inputEffectShapeExtent(), (cg::Rect{2, 2, 3, 3}));
}

class GroupTest : public LayerTest {};

TEST_F(GroupTest, InsertionRefusesCyclesAndBadIndexesBeforeChangingAnything) {
    auto outer = GroupLayer::make();
    auto inner = GroupLayer::make();
    page->rootLayer()->addLayer(outer);
    outer->addLayer(inner);
    auto child = ContentLayer::make();
    inner->addLayer(child);
    // Turns a framework error into its code and a normal return into 0. Other exception types pass
    // through and fail the test. Each refused call below must leave the tree as it was, which the
    // counts and the owner at the end confirm.
    auto code = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const qik::ImageKitError& e) {
            return e.code();
        }
        return 0;
    };
    EXPECT_EQ(code([&] { inner->addLayer(inner); }), 701) << "itself";
    EXPECT_EQ(code([&] { outer->addLayer(child); }), 701) << "a descendant";
    EXPECT_EQ(code([&] { inner->addLayer(outer); }), 701) << "an ancestor";
    EXPECT_EQ(code([&] { inner->addLayer(page->rootLayer()); }), 701) << "the root above it";
    // inner holds one child, so 5 lies past the end and -1 before the start. Bad indexes and
    // removal of a layer that is not a child share code 701 with the cycle errors.
    EXPECT_EQ(code([&] { inner->addLayer(ContentLayer::make(), 5); }), 701);
    EXPECT_EQ(code([&] { inner->addLayer(ContentLayer::make(), -1); }), 701);
    EXPECT_EQ(code([&] { inner->removeLayer(3); }), 701);
    EXPECT_EQ(code([&] { inner->removeLayer(*ContentLayer::make()); }), 701);
    EXPECT_EQ(inner->layerCount(), 1);
    EXPECT_EQ(outer->layerCount(), 1);
    EXPECT_EQ(outer->owner(), page->rootLayer());
}

TEST_F(GroupTest, RasterizingAGroupResamplesEveryCanvasBelowItInOneStep) {
    auto group = GroupLayer::make();
    page->rootLayer()->addLayer(group);
    auto inner = GroupLayer::make();
    group->addLayer(inner);
    auto a = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 10, 10}, group);
    auto b = pixelLayer(page, {0, 1, 0, 1}, {20, 20, 10, 10}, inner);
    // The rotations are setup and must stay off the record, so that the single undo group counted
    // later is the one rasterize() makes. They leave transforms that are more than a translation;
    // rasterizing must reduce both, and one undo must bring both back.
    undo().disableUndoRegistration();
    canvasOf(*a).rotate(90, {5, 5});
    canvasOf(*b).rotate(45, {25, 25});
    undo().enableUndoRegistration();
    undo().runLoopCycle();
    undo().removeAllActions();

    group->rasterize();
    undo().runLoopCycle();
    EXPECT_TRUE(canvasOf(*a).pixelBufferTransform().isTranslationOnly());
    EXPECT_TRUE(canvasOf(*b).pixelBufferTransform().isTranslationOnly()) << "nested groups too";
    EXPECT_EQ(undo().undoCount(), 1u);
    undo().undo();
    EXPECT_FALSE(canvasOf(*b).pixelBufferTransform().isTranslationOnly());
    EXPECT_FALSE(canvasOf(*a).pixelBufferTransform().isTranslationOnly());

    // Without a page the pixel layers refuse (code 702) and the error comes through.
    auto loose = GroupLayer::make();
    loose->addLayer(ContentLayer::make());
    try {
        loose->rasterize();
        // Reached only when rasterize() returns normally. Without this line a group that silently
        // did nothing would pass.
        ADD_FAILURE() << "expected an error";
    } catch (const qik::ImageKitError& e) {
        EXPECT_EQ(e.code(), 702);
    }
}

TEST_F(GroupTest, InsertionOrderClippingAndUndo) {
    auto group = GroupLayer::make();
    page->rootLayer()->addLayer(group);
    auto a = ContentLayer::make();
    auto b = ContentLayer::make();
    auto c = ContentLayer::make();
    c->setClipped(true);
    group->addLayer(a);
    // Index 0 is the bottom. The list grows from a to b, a, then c, b, a, and with d at index 1 to
    // c, d, b, a. c loses its clipping at the bottom, while d keeps its own because c lies beneath
    // it.
    group->addLayer(b, 0);
    EXPECT_EQ(group->layers(), (std::vector<std::shared_ptr<ImageLayer>>{b, a}));
    group->addLayer(c, 0);
    EXPECT_FALSE(c->isClipped()) << "a bottom layer has nothing to clip to";
    auto d = ContentLayer::make();
    d->setClipped(true);
    group->addLayer(d, 1);
    EXPECT_TRUE(d->isClipped());
    EXPECT_EQ(group->layerCompositor()->layers(), group->layers());
    EXPECT_EQ(d->owner(), group);
    EXPECT_EQ(d->page(), page);
    undo().runLoopCycle();
    group->removeLayer(1);
    undo().runLoopCycle();
    EXPECT_FALSE(d->owner());
    undo().undo();
    EXPECT_EQ(group->layer(1), d) << "the same object back at the same index";
    undo().redo();
    EXPECT_EQ(group->layerCount(), 3);
    EXPECT_EQ(group->contentLayersCount(), 3);
    // The root counts content layers through nested groups: three in the group plus the fixture's
    // layer make 4, and the group itself is not counted.
    EXPECT_EQ(page->rootLayer()->contentLayersCount(), 4);
    EXPECT_EQ(group->layerAtReverseIndex(0), a);
    EXPECT_EQ(group->layerAbove(*c), b);
    EXPECT_FALSE(group->layerBelow(*c));
    EXPECT_EQ(page->rootLayer()->layerWithIdentifier(a->identifier()), a);
    EXPECT_TRUE(page->rootLayer()->allLayers().contains(page->rootLayer().get()));
}

TEST_F(GroupTest, InsertionMakesCollidingIdentifiersUnique) {
    auto copy = ContentLayer::make();
    copy->setIdentifier(layer->identifier());
    // Only the newcomer is renamed on a collision; the layer already in the page keeps its
    // identifier, and the copy's canvas identifier follows the new one.
    page->rootLayer()->addLayer(copy);
    EXPECT_NE(copy->identifier(), layer->identifier());
    EXPECT_EQ(copy->contentCanvas()->identifier(), copy->identifier() + "- Content");
    const std::string kept = layer->identifier();
    page->rootLayer()->removeLayer(*layer);
    page->rootLayer()->addLayer(layer);
    EXPECT_EQ(layer->identifier(), kept) << "re-insertion keeps identifiers no one else uses";
}

TEST_F(GroupTest, PageChangesReachTheSubtree) {
    auto group = GroupLayer::make();
    auto inner = ContentLayer::make();
    group->addLayer(inner);
    EXPECT_FALSE(inner->page());
    // The subtree is built before it has a page. Attaching its top must carry the page down to
    // nested layers, their content canvases and their masks, including masks not in use.
    page->rootLayer()->addLayer(group);
    EXPECT_EQ(inner->page(), page);
    EXPECT_EQ(inner->contentCanvas()->page(), page);
    EXPECT_EQ(inner->layerMask()->page(), page);
}

TEST_F(GroupTest, HitTestingFindsTheTopmostOpaqueLayer) {
    auto group = GroupLayer::make();
    page->rootLayer()->addLayer(group);
    auto inGroup = pixelLayer(page, {0, 0, 1, 1}, {0, 0, 10, 10}, group);
    auto top = pixelLayer(page, {1, 0, 0, 1}, {5, 5, 10, 10});
    // The two squares overlap from 5 to 10, so (7, 7) tests stacking order, and (2, 2) lies only
    // in the grouped layer. With true as the second argument, the group that was asked is returned
    // in place of the layer that was hit.
    EXPECT_EQ(page->rootLayer()->hitTest({7, 7}, false), top);
    EXPECT_EQ(page->rootLayer()->hitTest({2, 2}, false), inGroup);
    EXPECT_EQ(group->hitTest({2, 2}, true), group) << "the group answers for its child";
    EXPECT_EQ(page->rootLayer()->hitTest({2, 2}, true), page->rootLayer());
    EXPECT_FALSE(page->rootLayer()->hitTest({50, 50}, false));
    EXPECT_FALSE(GroupLayer::make()->hitTest({0, 0}, false));
    group->setTurnedOn(false);
    EXPECT_FALSE(page->rootLayer()->hitTest({2, 2}, false));
}

} // namespace

#include "Platform/imageio/ImageSource.hpp"

namespace {

TEST(LayerFileRepresentation, EmptyLayersGiveNoDataAndFilesStartAtTheLayersTop) {
    auto page = qik::Page::make();
    page->setSize({8, 8});
    auto empty = qik::ContentLayer::make();
    EXPECT_THROW((void)empty->outputImageFileRepresentation("public.tiff"), qik::ImageKitError) << "no page";
    page->rootLayer()->addLayer(empty);
    EXPECT_FALSE(empty->outputImageFileRepresentation("public.tiff"));
    // Red at the top of the layer (its minimum y in page rows), blue below.
    auto layer = qiktest::pixelLayer(page, {1, 0, 0, 1}, {2, 2, 3, 1});
    auto& canvas = qiktest::canvasOf(*layer);
    // Page row 2 is red and row 3 blue. The file must come out 3 by 2, the layer's extent and not
    // the 8 by 8 page, with red in its first row; a vertical flip would put blue there.
    canvas.setPixels(
        qiktest::solid({1, 0, 0, 1}, {2, 2, 3, 1}).compositedOver(qiktest::solid({0, 0, 1, 1}, {2, 3, 3, 1})),
        {2, 2, 3, 2}, qik::CoordinateSpace::page, 8);
    const auto data = layer->outputImageFileRepresentation("public.tiff");
    ASSERT_TRUE(data);
    auto source = imageio::ImageSource::create(imageio::Bytes(*data));
    ASSERT_TRUE(source);
    const imageio::Image image = source->createImage(0);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    const auto top = image.row(0);
    EXPECT_GT(top[0], 200) << "red first";
    EXPECT_LT(top[2], 50);
}

} // namespace

#include "QuorvinImageCore/ImageGraph/StaticImageProvider.hpp"

namespace {

TEST(WiringErrorsDeathTest, NodesStopOnChangesFromSendersTheyDoNotListenTo) {
    // The threadsafe style starts the test again in a new process instead of only forking, which
    // matters once other threads exist. Each dying call runs in a child, so page and layer remain
    // usable for the next check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto page = qik::Page::make();
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    qic::StaticImageProvider stranger(qic::Image::empty());
    EXPECT_DEATH(layer->invalidateInputImage(stranger, {0, 0, 1, 1}),
                 "Layer of type Pixel does not listen to changes of sender StaticImageProvider");
    EXPECT_DEATH(page->rootLayer()->layerCompositor()->invalidateInputImage(stranger, {0, 0, 1, 1}),
                 "does not listen to sender of StaticImageProvider");
    EXPECT_DEATH(page->invalidateInputImage(stranger, {0, 0, 1, 1}),
                 "Page does not listen to changes of sender StaticImageProvider");
    EXPECT_DEATH(qiktest::canvasOf(*layer).invalidateInputImage(stranger, {0, 0, 1, 1}),
                 "not listening to sender StaticImageProvider");
    // Content layers merge; a group still has only the base's refusal.
    EXPECT_DEATH(page->rootLayer()->mergeLayer(*layer), "cannot merge another layer into itself");
}

} // namespace
