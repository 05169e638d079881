// The effect stack's rules, its wiring, the common settings, the kinds' extents, reach and
// images, their keyed form, and the layer drawing them.
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Effects/EmbossEffect.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Effects/SatinEffect.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinToolKit/Decoding/QuorvinToolKitError.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace qiktest;
using qik::LayerEffects;
using Glow = LayerEffects::Glow;
using GlowType = Glow::GlowType;
using fnd::plist::Array;
using fnd::plist::Dictionary;
using fnd::plist::Value;

// Records the rectangles a provider broadcasts.
class LayerRecorder final : public qic::ImageConsumer {
public:
    // The rectangle is kept exactly as it arrives, a null one included, and in order of arrival,
    // so a test can count the broadcasts as well as compare them.
    void invalidateInputImage(qic::ImageProvider&, const cg::Rect& rect) override { rects.push_back(rect); }
    std::vector<cg::Rect> rects;
};

// The size is set with undo registration off, so it leaves no step of its own. Tests that read
// undoActionName or undoCount then see only what they do themselves. The final cycle closes
// whatever the set-up may have opened.
std::shared_ptr<qik::Page> makePage() {
    auto page = qik::Page::make();
    page->undoManager()->disableUndoRegistration();
    page->setSize({200, 200});
    page->undoManager()->enableUndoRegistration();
    page->undoManager()->runLoopCycle();
    return page;
}

// Each call makes a new context, so the encoding and decoding helpers below do not share one. What
// a context learned while a stack was written is unknown to the one that reads it back; the
// bevel's texture pattern fails to decode for that reason.
std::shared_ptr<qik::PageContainerCodingContext> codingContext() {
    return std::make_shared<qik::PageContainerCodingContext>();
}

Value layerEffectEncoded(const LayerEffects& effects) {
    fnd::PropertyListEncoder encoder;
    encoder.userInfo[std::string(qik::PageContainerCodingContext::codingContextKey)] = codingContext();
    return encoder.encodeValue(effects);
}

// Passing false for withContext leaves the user info empty, which is how a test asks for the
// failure of a kind that needs the context. The info is declared before the decoder because the
// decoder is given its address and must not outlive it.
std::shared_ptr<LayerEffects> layerEffectDecoded(const Value& value, bool withContext = true) {
    fnd::UserInfo info;
    if (withContext) {
        info[std::string(qik::PageContainerCodingContext::codingContextKey)] = codingContext();
    }
    const fnd::Decoder decoder(value, {}, &info);
    return LayerEffects::decode(decoder);
}

// The stored dictionary of the first effect under a list key.
Dictionary& firstOf(Value& stored, std::string_view key) {
    // Returns a reference into the given tree, so a set() on the result changes the stored form in
    // place. Nothing is checked: the key must exist and hold a list with at least one dictionary.
    // The bevel and the satin are stored as a plain dictionary rather than a list, so tests reach
    // those through find() instead.
    auto* list = stored.getIf<Dictionary>()->find(key)->getIf<Array>();
    return *(*list)[0].getIf<Dictionary>();
}

// The backdrop is opaque white, so a pixel that nothing painted reads {1, 1, 1, 1}, and a half
// transparent one reads half way between its colour and white. The expected colours of the layer
// tests are worked out on that basis.
qic::Image effectKindsRender(const qik::ImageLayer& layer) {
    qic::RenderContext context;
    context.background = qic::Image::image(ci::Image::constant({1, 1, 1, 1}));
    return layer.outputImage(context);
}

// Strokes, inner shadows and drop shadows are each counted on their own: ten of every one fit side
// by side, and the eleventh add returns nothing. Satin and outer glow hold one effect each. A
// refused add gives a null pointer, which is why the results are tested as booleans.
TEST(LayerEffectsStack, AddRulesLimitsAndLocks) {
    auto effects = LayerEffects::make();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(effects->addStrokeEffect());
        ASSERT_TRUE(effects->addInnerShadowEffect());
        ASSERT_TRUE(effects->addDropShadowEffect());
    }
    EXPECT_FALSE(effects->addStrokeEffect()) << "the 11th stroke is refused";
    EXPECT_FALSE(effects->addInnerShadowEffect());
    EXPECT_FALSE(effects->addDropShadowEffect());
    EXPECT_TRUE(effects->addSatinEffect());
    EXPECT_FALSE(effects->addSatinEffect()) << "one satin";
    EXPECT_TRUE(effects->addOuterGlowEffect());
    EXPECT_FALSE(effects->addOuterGlowEffect());

    using Type = qik::FillGenerator::ContentType;
    // The expectations add overlays too, so the count runs on through them: nine here and one in
    // the next check make ten colour fills, the loop adds ten gradients, and the 21st overlay is a
    // pattern. After that no further one can be added. Taking out one of these expectations would
    // shift every later kind.
    for (int i = 0; i < 9; ++i) {
        effects->addFillOverlay();
    }
    EXPECT_EQ(effects->addFillOverlay()->generator()->contentType(), Type::color) << "the 10th is still colour";
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(effects->addFillOverlay()->generator()->contentType(), Type::gradient);
    }
    EXPECT_EQ(effects->addFillOverlay()->generator()->contentType(), Type::pattern);
    EXPECT_FALSE(effects->canAddFillOverlayEffect());
    EXPECT_FALSE(effects->addFillOverlay());

    auto locked = LayerEffects::make();
    // The glow is added before the locks are set, because a locked stack refuses every add tried
    // below. Without an effect already in the stack, canDeleteEffect would have nothing to refuse.
    auto glow = locked->addInnerGlowEffect();
    locked->setLocks(qik::EditingLocks::editingLocked);
    EXPECT_FALSE(locked->addStrokeEffect());
    EXPECT_FALSE(locked->addSatinEffect());
    EXPECT_FALSE(locked->addFillOverlay());
    EXPECT_FALSE(locked->addDropShadowEffect());
    EXPECT_FALSE(locked->canDeleteEffect(*glow));
    EXPECT_FALSE(locked->canDeleteAll());
}

TEST(LayerEffectsStack, OrderDeleteAllAndReorderAreUndoable) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 10, 50, 50});
    auto effects = layer->effects();
    auto um = page->undoManager();
    // The effects are added in a different order from the one expected below. allEffects() groups
    // them by kind, drop shadows first, then the outer glow, the satin and the stroke, and only
    // effects of the same kind keep the order in which they were added.
    auto stroke = effects->addStrokeEffect();
    auto satin = effects->addSatinEffect();
    auto first = effects->addDropShadowEffect();
    // Three adds share this cycle, and the name read after it is that of the last. Undo names are
    // read after a cycle has run throughout these tests, so a new check of a name needs its own
    // runLoopCycle() first.
    um->runLoopCycle();
    EXPECT_EQ(um->undoActionName(), "Add \"Drop Shadow\"");
    auto second = effects->addDropShadowEffect();
    auto outer = effects->addOuterGlowEffect();
    um->runLoopCycle();
    const std::vector<std::shared_ptr<qik::LayerEffect>> order{first, second, outer, satin, stroke};
    EXPECT_EQ(effects->allEffects(), order);

    // The first shadow sits at index 0 of its kind, so there is nothing to send it behind.
    // Bringing it forward swaps it with the second and leaves it at index 1, and that index is
    // checked again after the undo.
    EXPECT_FALSE(effects->canSendBackward(*first));
    effects->bringForward(*first);
    um->runLoopCycle();
    EXPECT_EQ(um->undoActionName(), "Bring \"Drop Shadow\" Forward");
    EXPECT_EQ(effects->dropShadows()[1], first);

    // The whole deletion must be one undo step. The undo has to bring back the same objects, not
    // equal copies, in the order they had after the reordering: the checks compare pointers, and
    // the first shadow is expected at index 1 again.
    effects->deleteAll();
    um->runLoopCycle();
    EXPECT_EQ(effects->allEffectsCount(), 0u);
    EXPECT_EQ(um->undoActionName(), "Delete Effects");
    um->undo();
    EXPECT_EQ(effects->allEffectsCount(), 5u) << "one undo brings every effect back";
    EXPECT_EQ(effects->dropShadows()[1], first);
    EXPECT_EQ(effects->satin(), satin);
    EXPECT_EQ(satin->page(), page) << "the restored effect is wired again";
}

TEST(LayerEffectsStack, SwitchingOffIsDiscardableAndWrittenDown) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 10, 50, 50});
    auto effects = layer->effects();
    effects->addDropShadowEffect();
    page->undoManager()->runLoopCycle();
    effects->setTurnedOn(false);
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Disable Layer Effects");
    EXPECT_TRUE(page->undoManager()->undoActionIsDiscardable());

    // The key is written only for a stack that is off; a stack left on is stored without it, as
    // the one-entry dictionary in FormsAndFailures shows. A reader must therefore take a missing
    // key as on, which the erase below tries out.
    Value stored = layerEffectEncoded(*effects);
    EXPECT_EQ(*stored.getIf<Dictionary>()->find("Is Turned On"), Value(false));
    EXPECT_FALSE(layerEffectDecoded(stored)->isTurnedOn()) << "a switched-off stack reads back off";
    stored.getIf<Dictionary>()->erase("Is Turned On");
    EXPECT_TRUE(layerEffectDecoded(stored)->isTurnedOn()) << "without the key a stack reads on";
}

TEST(LayerEffectsStack, SearchRadiiFollowTheEffects) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 10, 50, 50});
    auto effects = layer->effects();
    auto glow = effects->addOuterGlowEffect();
    // The search limit is how far a distance map has to look, and it follows the neediest effect.
    // A soft glow asks for nothing whatever its radius, and only the precise technique needs
    // distances, here out to its full radius of 40.
    glow->setRadius(40);
    EXPECT_EQ(effects->outerDistanceMap().searchLimitRadius(), 0) << "a soft glow needs no map";
    glow->setTechnique(Glow::Technique::precise);
    EXPECT_EQ(effects->outerDistanceMap().searchLimitRadius(), 40);
    glow->setTurnedOn(false);
    EXPECT_EQ(effects->outerDistanceMap().searchLimitRadius(), 40) << "an effect that is off still counts";
    // The glow counts even when it is off, so it has to be deleted before the strokes are
    // measured; its 40 would otherwise hide their 14.
    effects->deleteEffect(*glow);

    auto center = effects->addStrokeEffect();
    center->setStrokePosition(qik::StrokePosition::center);
    effects->addStrokeEffect()->setRadius(10);
    // Half the centre stroke's 25 and the pixel of its anti-aliased rim, raised to whole pixels.
    EXPECT_EQ(effects->outerDistanceMap().searchLimitRadius(), 14) << "12.5 + 1 raised to whole pixels";
    EXPECT_EQ(effects->innerDistanceMap().searchLimitRadius(), 14);

    // The stack owns one map for each side and hands out its address, so effects that need
    // distances share the same map instead of each making one. Each kind is wired only to the
    // sides it reads: the satin to the inner map, the overlay to neither.
    EXPECT_EQ(center->inputInnerDistanceProvider().get(), &effects->innerDistanceMap());
    auto satin = effects->addSatinEffect();
    EXPECT_TRUE(satin->inputInnerDistanceProvider());
    EXPECT_FALSE(satin->inputOuterDistanceProvider()) << "the satin gets only the inner map";
    auto overlay = effects->addFillOverlay();
    EXPECT_FALSE(overlay->inputInnerDistanceProvider());

    // A smooth bevel shapes itself by a blur, but paints the outside band read from the outer map.
    auto beveled = pixelLayer(page, {1, 0, 0, 1}, {10, 10, 50, 50});
    // A second layer is used so that the strokes of the first stack do not add to the limits. With
    // a size of 12, the outer bevel needs all 12 pixels outside the shape, while the emboss
    // straddles the edge and needs half, 6. The inner limit stays 0 since the smooth technique
    // reads no distances there.
    auto bevel = beveled->effects()->addBevelEffect();
    bevel->setTechnique(LayerEffects::Emboss::Technique::smooth);
    bevel->setRadius(12);
    EXPECT_EQ(beveled->effects()->outerDistanceMap().searchLimitRadius(), 0) << "an inner bevel stays inside";
    bevel->setEmbossType(LayerEffects::Emboss::EmbossType::outerBevel);
    EXPECT_EQ(beveled->effects()->outerDistanceMap().searchLimitRadius(), 12);
    bevel->setEmbossType(LayerEffects::Emboss::EmbossType::emboss);
    EXPECT_EQ(beveled->effects()->outerDistanceMap().searchLimitRadius(), 6);
    EXPECT_EQ(beveled->effects()->innerDistanceMap().searchLimitRadius(), 0);
}

TEST(LayerEffectBase, SettingsAreNormalisedAndEqualValuesDoNothing) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 10, 50, 50});
    auto shadow = layer->effects()->addDropShadowEffect();
    page->undoManager()->runLoopCycle();
    // Each pair is a value given to a setter and the value it must hold afterwards. Opacity is
    // held to 0...1 and radius to 0.01...250, while angles are wrapped into one turn rather than
    // cut off: -90 becomes 270, and both 360 and 720 become 0.
    struct Case {
        double in;
        double out;
    };
    for (const auto [in, out] : {Case{-0.5, 0}, Case{2, 1}}) {
        shadow->setOpacity(in);
        EXPECT_EQ(shadow->opacity(), out) << in;
    }
    for (const auto [in, out] : {Case{0, 0.01}, Case{300, 250}}) {
        shadow->setRadius(in);
        EXPECT_EQ(shadow->radius(), out) << in;
    }
    for (const auto [in, out] : {Case{-90, 270}, Case{360, 0}, Case{720, 0}}) {
        shadow->setLightAngle(in);
        EXPECT_EQ(shadow->lightAngle(), out) << in;
    }
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Drop Shadow");
    const std::size_t undos = page->undoManager()->undoCount();
    // By now the loops have left the radius at 250 and the opacity at 1. Setting 300 normalises to
    // 250, which is what the shadow holds already, so neither a notification nor an undo step may
    // follow. The comparison has to be made with the normalised value; comparing the raw 300 with
    // 250 would count as a change.
    Counter posts(qik::propertiesDidChangeNotification, shadow.get());
    shadow->setRadius(300);
    shadow->setOpacity(1);
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(posts.count, 0);
    EXPECT_EQ(page->undoManager()->undoCount(), undos);
}

TEST(LayerEffectBase, CentreBandCoversHalfTheWidthEachSide) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {50, 50, 100, 100});
    auto stroke = layer->effects()->addStrokeEffect();
    stroke->setStrokePosition(qik::StrokePosition::center);
    stroke->setRadius(10);
    // A centre band of width 10 reaches 5 pixels to each side. Counting outwards from the edge,
    // the pixel at 49.5 is the first and the one at 46.5 the fourth, so it is covered; the one at
    // 40.5 is the tenth and stays empty.
    const qic::Image band = stroke->distanceBandMask({}, qik::StrokePosition::center, 10, false);
    // The edge lies at x = 50; the maps count whole pixels from it.
    EXPECT_NEAR(pixel(band, 46.5, 100)[0], 1, 1e-3) << "4 px outside";
    EXPECT_NEAR(pixel(band, 54.5, 100)[0], 1, 1e-3) << "5 px inside";
    EXPECT_NEAR(pixel(band, 40.5, 100)[0], 0, 1e-3) << "beyond the sixth pixel";
    EXPECT_NEAR(pixel(band, 100, 100)[0], 0, 1e-3) << "the middle of the shape";
}

// A shape whose right edge column is partly covered: its edge lies that share into the
// column, and each band covers of a pixel what the band drawn from that edge covers.
TEST(LayerEffectBase, BandsFollowASoftEdgeByItsCoverage) {
    struct Case {
        qik::StrokePosition position;
        double width;
        double coverage;
        double x;
        double expected;
    };
    // For a centre band of 1 with coverage 0.25 the edge is at 90.25 and the band runs from 89.75
    // to 90.75, so it covers 0.25 of pixel 89 and 0.75 of pixel 90. With coverage 0.75 it runs
    // from 90.25 to 91.25, giving 0.75 of pixel 90 and 0.25 of pixel 91. At 0.5 it falls exactly
    // on pixel 90.
    const Case cases[] = {
        // Outside, 3 px: the band ends 3 px beyond the edge at 90 + coverage.
        {qik::StrokePosition::outside, 3, 0.25, 92.5, 1},
        {qik::StrokePosition::outside, 3, 0.25, 93.5, 0.25},
        {qik::StrokePosition::outside, 3, 0.5, 93.5, 0.5},
        {qik::StrokePosition::outside, 3, 0.75, 93.5, 0.75},
        {qik::StrokePosition::outside, 3, 0.75, 94.5, 0},
        // Inside, 2 px: from 88 + coverage to the edge.
        {qik::StrokePosition::inside, 2, 0.25, 88.5, 0.75},
        {qik::StrokePosition::inside, 2, 0.75, 88.5, 0.25},
        {qik::StrokePosition::inside, 2, 0.75, 87.5, 0},
        // Centre, 1 px: half a pixel either side of the edge, the edge column mostly inside it.
        {qik::StrokePosition::center, 1, 0.25, 90.5, 0.75},
        {qik::StrokePosition::center, 1, 0.25, 89.5, 0.25},
        {qik::StrokePosition::center, 1, 0.5, 90.5, 1},
        {qik::StrokePosition::center, 1, 0.75, 90.5, 0.75},
        {qik::StrokePosition::center, 1, 0.75, 91.5, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << qik::StrokeEffect::rawValue(c.position) << " " << c.width << " px, edge "
                                        << c.coverage << ", at " << c.x);
        auto page = makePage();
        const cg::Rect body{50, 50, 40, 100}, edge{90, 50, 1, 100};
        auto layer = pixelLayer(page, {1, 0, 0, 1}, body);
        page->undoManager()->disableUndoRegistration();
        // The layer starts as the opaque body alone. Its pixels are then rewritten over body and
        // edge together, so the body stays opaque and the single column from 90 to 91 carries the
        // coverage as its alpha. That alpha is all that tells the band where the edge lies.
        canvasOf(*layer).setPixels(solid({1, 0, 0, c.coverage}, edge).compositedOver(solid({1, 0, 0, 1}, body)),
                                   body.unionWith(edge), qik::CoordinateSpace::page, page->bitDepth());
        page->undoManager()->enableUndoRegistration();
        auto stroke = layer->effects()->addStrokeEffect();
        stroke->setStrokePosition(c.position);
        stroke->setRadius(c.width);
        const qic::Image band = stroke->distanceBandMask({}, c.position, c.width, false);
        EXPECT_NEAR(pixel(band, c.x, 100)[0], c.expected, 2e-3);
    }
}

TEST(LayerEffectsKinds, GlowExtentsOffsetsAndClamps) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 100, 100});
    auto effects = layer->effects();
    auto outer = effects->addOuterGlowEffect();
    // The extent is the shape grown by the radius of 25 on every side: the origin moves to -25 and
    // each side becomes 100 + 2 * 25 = 150. An inner glow paints within the shape and keeps its
    // bounds.
    EXPECT_EQ(outer->outputImageExtent(), (cg::Rect{-25, -25, 150, 150}));
    EXPECT_EQ(effects->addInnerGlowEffect()->outputImageExtent(), (cg::Rect{0, 0, 100, 100}));

    auto shadow = effects->addDropShadowEffect();
    // The shadow must leave the global light first, or the page's angle would steer it instead of
    // its own. As created, a distance of 25 moves it along +y; an angle of 90 moves it along -x.
    // The extent then is the shape grown by 25 and shifted by -25 in x, which puts its left side
    // at -50.
    shadow->setUsingGlobalLight(false);
    shadow->setShadowDistance(25);
    EXPECT_NEAR(shadow->shadowOffset().dx, 0, 1e-9);
    EXPECT_NEAR(shadow->shadowOffset().dy, 25, 1e-9);
    shadow->setLightAngle(90);
    EXPECT_NEAR(shadow->shadowOffset().dx, -25, 1e-9);
    EXPECT_NEAR(shadow->shadowOffset().dy, 0, 1e-9);
    EXPECT_EQ(shadow->outputImageExtent(), (cg::Rect{-50, -25, 150, 150}));
    shadow->setShadowDistance(40000);
    EXPECT_EQ(shadow->shadowDistance(), 30000);
    shadow->setNoise(-0.3);
    EXPECT_EQ(shadow->noise(), 0);

    // With the global light the page's angle moves the shadow, and a change redraws it.
    shadow->setShadowDistance(10);
    shadow->setUsingGlobalLight(true);
    // Attached only after the distance and the light have been set, so that the change of the
    // page's angle is the sole thing recorded. Two rectangles are expected because the place the
    // shadow leaves needs redrawing as much as the place it moves to.
    LayerRecorder recorder;
    // The recorder lives on the stack while addImageConsumer takes a shared pointer, so the handle
    // gets a deleter that does nothing; an ordinary one would try to free a local variable. The
    // recorder is removed again at the end, before it goes out of scope. The tests below use the
    // same arrangement.
    auto recorderHandle = std::shared_ptr<LayerRecorder>(&recorder, [](LayerRecorder*) {});
    shadow->addImageConsumer(recorderHandle);
    page->setGlobalLightAngle(90);
    EXPECT_NEAR(shadow->shadowOffset().dx, -10, 1e-9);
    ASSERT_EQ(recorder.rects.size(), 2u) << "the old and the new offset";
    EXPECT_NE(recorder.rects[0], recorder.rects[1]);
    shadow->removeImageConsumer(recorder);
}

// A soft shadow's size is how far it reaches from the shape, as files of other editors
// draw it: half-way out it is still dark, beyond the size it is gone.
TEST(LayerEffectsKinds, SoftShadowFadesOutAtItsSize) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {50, 50, 100, 100});
    auto shadow = layer->effects()->addDropShadowEffect();
    // With no distance the shadow lies right under the shape, so a probe to the left of the edge
    // at 50 measures the fade alone. The probes sit 0.5, 4.5 and 10.5 pixels out, the last just
    // past the size of 10. The effect's own output is read here, without a backdrop, so channel 3
    // is its alpha.
    shadow->setShadowDistance(0);
    shadow->setOpacity(1);
    shadow->setRadius(10);
    const qic::Image image = shadow->outputImage({});
    EXPECT_GT(pixel(image, 49.5, 100)[3], 0.4) << "next to the shape";
    EXPECT_GT(pixel(image, 45.5, 100)[3], 0.05) << "half-way out";
    EXPECT_LT(pixel(image, 45.5, 100)[3], pixel(image, 49.5, 100)[3]);
    EXPECT_NEAR(pixel(image, 39.5, 100)[3], 0, 1e-4) << "past the size";
}

TEST(LayerEffectsKinds, SpreadOneMakesTheSoftMaskTwoValued) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {50, 50, 100, 100});
    auto glow = layer->effects()->addOuterGlowEffect();
    glow->setOpacity(1);
    glow->setSpread(1);
    const qic::Image image = glow->outputImage({});
    // The probes run from well outside to right beside the edge at 50, and each must be either
    // empty or full. Which of the two the far ones are is left open; only the probe 4.5 pixels out
    // is pinned to full below.
    for (const double x : {30.5, 40.5, 45.5, 49.5}) {
        const float alpha = pixel(image, x, 100)[3];
        EXPECT_TRUE(alpha == 0 || std::abs(alpha - 1) < 1e-4) << x << ": " << alpha;
    }
    EXPECT_NEAR(pixel(image, 45.5, 100)[3], 1, 1e-4) << "near the shape the glow is full";
    EXPECT_NEAR(pixel(image, 100, 100)[3], 0, 1e-4) << "the shape knocks the glow out";
}

TEST(LayerEffectsKinds, SatinDefaultsClampsAndUndoName) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 10, 50, 50});
    auto satin = layer->effects()->addSatinEffect();
    EXPECT_EQ(satin->color(), (qic::PixelRGBA32{0, 0, 0, 1}));
    EXPECT_EQ(satin->blendMode(), qic::BlendMode::multiply);
    EXPECT_EQ(satin->opacity(), 0.5);
    EXPECT_EQ(satin->radius(), 80);
    EXPECT_EQ(satin->distance(), 50);
    EXPECT_TRUE(satin->isInverted());
    EXPECT_EQ(satin->outputImageExtent(), (cg::Rect{10, 10, 50, 50}));
    // An angle of 725 is two full turns and 5 degrees, so 5 remains. The distance has a lower
    // bound of 1, so 0 is raised to it.
    satin->setAngle(725);
    EXPECT_EQ(satin->angle(), 5);
    satin->setDistance(0);
    EXPECT_EQ(satin->distance(), 1);
    // Adding the satin and changing its settings fall into the same cycle, and the name read is
    // the effect's own from the later changes, not that of the add. The undo restores the distance
    // to its default of 50; the local pointer keeps the satin readable whatever happens to the
    // stack.
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Satin");
    page->undoManager()->undo();
    EXPECT_EQ(satin->distance(), 50);
}

TEST(LayerEffectsKinds, StrokeExtentsBandAndDescription) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 10, 100, 50});
    auto stroke = layer->effects()->addStrokeEffect();
    stroke->setRadius(3);
    struct Case {
        qik::StrokePosition position;
        cg::Rect extent;
    };
    // A radius of 3 grows the extent by 3 on each side for an outside stroke and not at all for an
    // inside one. A centre stroke reaches out 1.5, which is raised to a whole 2: the origin goes
    // from 10 to 8, and the size from 100 by 50 to 104 by 54.
    for (const auto& [position, extent] :
         {Case{qik::StrokePosition::outside, {7, 7, 106, 56}}, Case{qik::StrokePosition::inside, {10, 10, 100, 50}},
          Case{qik::StrokePosition::center, {8, 8, 104, 54}}}) {
        stroke->setStrokePosition(position);
        EXPECT_EQ(stroke->outputImageExtent(), extent);
    }
    stroke->setStrokePosition(qik::StrokePosition::outside);
    const qic::Image band = stroke->distanceBandMask({}, qik::StrokePosition::outside, 3, true);
    // Pixel centres left of the edge at x = 10 lie 1, 2, 3, 4 px out by the maps' count.
    EXPECT_NEAR(pixel(band, 7.5, 30)[0], 1, 1e-3);
    EXPECT_NEAR(pixel(band, 6.5, 30)[0], 0, 1e-3);
    EXPECT_NEAR(pixel(band, 20, 30)[0], 0, 1e-3) << "the shape itself is cut out";
    EXPECT_EQ(stroke->effectDescription(),
              "3 px – " + qik::FillGenerator::localizedName(qik::FillGenerator::ContentType::color));
}

TEST(LayerEffectsKinds, OverlayPassesGeneratorChangesWithinTheShape) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 10, 50, 50});
    auto overlay = layer->effects()->addFillOverlay();
    LayerRecorder recorder;
    auto handle = std::shared_ptr<LayerRecorder>(&recorder, [](LayerRecorder*) {});
    overlay->addImageConsumer(handle);
    // A change outside the shape is still passed on as one broadcast, but cut to the shape it
    // leaves a null rectangle. A change of the colour concerns the whole overlay and arrives as
    // the bounds of the shape, not of the canvas.
    overlay->invalidateInputImage(*overlay->generator(), {100, 100, 10, 10});
    ASSERT_EQ(recorder.rects.size(), 1u);
    EXPECT_TRUE(recorder.rects[0].isNull());
    overlay->generator()->setColor({0, 1, 0, 1});
    EXPECT_EQ(recorder.rects.back(), (cg::Rect{10, 10, 50, 50}));
    overlay->removeImageConsumer(recorder);
}

TEST(LayerEffectsKinds, PatternsInUse) {
    auto effects = LayerEffects::make();
    auto first = effects->addFillOverlay();
    auto second = effects->addFillOverlay();
    EXPECT_TRUE(effects->usedPatterns().empty()) << "colour fills use no pattern";
    for (const auto& overlay : {first, second}) {
        overlay->generator()->setContentType(qik::FillGenerator::ContentType::pattern);
    }
    // The result is keyed by the pattern's identifier, so two overlays that both hold the default
    // pattern make a single entry. The bevel names its texture only once the depth is no longer
    // zero, since without depth the pattern has no influence.
    const auto& pattern = qik::PatternManager::shared().defaultPattern();
    const auto used = effects->usedPatterns();
    ASSERT_EQ(used.size(), 1u) << "two overlays of one pattern";
    EXPECT_EQ(used.begin()->first, pattern->identifier());
    auto bevel = effects->addBevelEffect();
    EXPECT_TRUE(bevel->usedPatterns().empty()) << "a bevel without texture depth uses none";
    bevel->setBumpPatternDepth(0.5);
    EXPECT_EQ(bevel->usedPatterns().size(), 1u);
}

TEST(LayerEffectsKinds, ReachOfAContentChange) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {50, 50, 100, 100});
    auto effects = layer->effects();
    auto glow = effects->addOuterGlowEffect();
    auto shadow = effects->addDropShadowEffect();
    shadow->setUsingGlobalLight(false);
    auto stroke = effects->addStrokeEffect();
    stroke->setRadius(3);
    auto satin = effects->addSatinEffect();
    auto shape = effects->inputEffectShapeProvider();
    const cg::Rect change{60, 60, 10, 10};
    struct Watch {
        std::shared_ptr<qik::LayerEffect> effect;
        cg::Rect expected;
    };
    // Taken once the global light is off. The 10 by 10 change must reach the consumer grown by
    // what the effect can smear it over: 50 for a soft glow or shadow of radius 25, 3 for the
    // stroke, and nothing for the satin. The shadow's rectangle is also moved by this offset.
    const cg::Vector offset = shadow->shadowOffset();
    for (const auto& [effect, expected] :
         {Watch{glow, change.insetBy(-50, -50)}, Watch{shadow, change.insetBy(-50, -50).offsetBy(offset.dx, offset.dy)},
          Watch{stroke, change.insetBy(-3, -3)}, Watch{satin, change}}) {
        LayerRecorder recorder;
        auto handle = std::shared_ptr<LayerRecorder>(&recorder, [](LayerRecorder*) {});
        effect->addImageConsumer(handle);
        effect->invalidateInputImage(*shape, change);
        ASSERT_EQ(recorder.rects.size(), 1u) << effect->name();
        EXPECT_EQ(recorder.rects[0], expected) << effect->name();
        effect->setTurnedOn(false);
        // Emptied after the switch, so only what the next invalidation passes on is counted and
        // not anything the switch itself sent.
        recorder.rects.clear();
        effect->invalidateInputImage(*shape, change);
        EXPECT_TRUE(recorder.rects.empty()) << effect->name() << " passes nothing while off";
        effect->removeImageConsumer(recorder);
    }
    // The loop left every effect off, and an effect that is off passes nothing, so the glow has to
    // be switched on again. The technique is changed before the recorder is attached. A precise
    // glow reaches exactly its radius of 25, half of what the soft one passed on.
    glow->setTurnedOn(true);
    glow->setTechnique(Glow::Technique::precise);
    LayerRecorder recorder;
    auto handle = std::shared_ptr<LayerRecorder>(&recorder, [](LayerRecorder*) {});
    glow->addImageConsumer(handle);
    glow->invalidateInputImage(*shape, change);
    EXPECT_EQ(recorder.rects.at(0), change.insetBy(-25, -25));
    glow->removeImageConsumer(recorder);
}

TEST(LayerEffectsCoding, FormsAndFailures) {
    auto effects = LayerEffects::make();
    effects->addDropShadowEffect();
    // Kinds that are empty leave no key, and neither does a stack that is on, so the dictionary
    // holds one entry. Drop shadows are stored as a list even when there is just one.
    const Value lone = layerEffectEncoded(*effects);
    const auto& dict = *lone.getIf<Dictionary>();
    ASSERT_EQ(dict.size(), 1u);
    const auto* list = dict.find("Drop Shadow")->getIf<Array>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_TRUE((*list)[0].getIf<Dictionary>());
    auto back = layerEffectDecoded(lone);
    ASSERT_EQ(back->dropShadows().size(), 1u);
    EXPECT_EQ(back->dropShadows()[0]->glowType(), GlowType::dropShadow);
    EXPECT_EQ(back->dropShadows()[0]->shadowDistance(), 25);

    auto many = LayerEffects::make();
    // Setting the whole list goes round the limit of ten that addStrokeEffect() keeps. Twelve
    // strokes must be written and read back in full, each with its own radius, so a file with more
    // than the editor would add is not cut short. Adding another is still refused.
    many->setStrokes([] {
        std::vector<std::shared_ptr<LayerEffects::Stroke>> strokes;
        for (int i = 0; i < 12; ++i) {
            strokes.push_back(LayerEffects::Stroke::make());
            strokes.back()->setRadius(i + 1);
        }
        return strokes;
    }());
    auto twelve = layerEffectDecoded(layerEffectEncoded(*many));
    ASSERT_EQ(twelve->strokes().size(), 12u);
    EXPECT_EQ(twelve->strokes()[11]->radius(), 12);
    EXPECT_FALSE(twelve->addStrokeEffect());
    EXPECT_THROW(layerEffectDecoded(layerEffectEncoded(*many), false), qik::ImageKitError)
        << "a stroke needs the document's context";

    Value stored = layerEffectEncoded(*many);
    // An unknown name for a position is a Cocoa error, while a number out of its range, such as
    // the opacity of 1.5 below, is the tool kit's error. The strokes are encoded anew in between,
    // so the second case has only one fault.
    firstOf(stored, "Stroke").set("Position", Value("Sideways"));
    EXPECT_THROW(layerEffectDecoded(stored), fnd::CocoaError);
    stored = layerEffectEncoded(*many);
    firstOf(stored, "Stroke").set("Opacity", Value(1.5));
    EXPECT_THROW(layerEffectDecoded(stored), qtk::QuorvinToolKitError) << "one bad stroke fails the stack";

    stored = lone;
    // Decoding takes a radius of 0 and an angle of 400 as they stand, unlike the distance and
    // noise below, which are refused when out of range. Copying the effect brings the two back
    // into the setters' ranges: 0 becomes 0.01, and 400 becomes 40.
    firstOf(stored, "Drop Shadow").set("Radius", Value(0.0));
    firstOf(stored, "Drop Shadow").set("Light Angle", Value(400.0));
    auto odd = layerEffectDecoded(stored)->dropShadows()[0];
    EXPECT_EQ(odd->radius(), 0);
    EXPECT_EQ(odd->lightAngle(), 400);
    auto copy = std::static_pointer_cast<Glow>(odd->copy());
    EXPECT_EQ(copy->radius(), 0.01);
    EXPECT_EQ(copy->lightAngle(), 40);

    stored = lone;
    firstOf(stored, "Drop Shadow").set("Distance", Value(-1.0));
    EXPECT_THROW(layerEffectDecoded(stored), qtk::QuorvinToolKitError);
    stored = lone;
    firstOf(stored, "Drop Shadow").set("Noise", Value(1.5));
    EXPECT_THROW(layerEffectDecoded(stored), qtk::QuorvinToolKitError);
    stored = lone;
    firstOf(stored, "Drop Shadow").set("Contour", Value(Array{Value(Array{Value(0.0), Value(0.0), Value(false)})}));
    // A try block is used because EXPECT_THROW would check only the type of the error, and the
    // code it carries matters here too. The failure in the body catches the case where nothing is
    // thrown at all.
    try {
        (void)layerEffectDecoded(stored);
        ADD_FAILURE() << "a one-point contour is no curve";
    } catch (const fnd::CocoaError& error) {
        EXPECT_EQ(error.rawCode(), 259);
    }

    // Every kind survives a round trip with its settings.
    auto full = LayerEffects::make();
    full->addSatinEffect()->setAngle(30);
    auto inner = full->addInnerGlowEffect();
    inner->setTechnique(Glow::Technique::precise);
    inner->setGlowSource(Glow::GlowSource::center);
    full->addOuterGlowEffect()->setContentType(Glow::ContentType::gradient);
    full->addInnerShadowEffect()->setShadowDistance(7);
    full->addFillOverlay()->setOpacity(0.25);
    auto again = layerEffectDecoded(layerEffectEncoded(*full));
    EXPECT_EQ(again->satin()->angle(), 30);
    EXPECT_EQ(again->innerGlow()->technique(), Glow::Technique::precise);
    EXPECT_EQ(again->innerGlow()->glowSource(), Glow::GlowSource::center);
    EXPECT_EQ(again->outerGlow()->contentType(), Glow::ContentType::gradient);
    EXPECT_EQ(again->innerShadows().at(0)->shadowDistance(), 7);
    EXPECT_EQ(again->fillOverlays().at(0)->opacity(), 0.25);
    // The limit is not among the stored settings. It has to be worked out again from the decoded
    // effects, so this also shows that reading a stack wires its effects to the maps just as
    // adding them does.
    EXPECT_EQ(again->innerDistanceMap().searchLimitRadius(), 25) << "the decoded precise glow's radius";
}

TEST(LayerEffectsBevel, SettingsWiringAndKeyedForm) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {50, 50, 100, 100});
    auto effects = layer->effects();
    using Bevel = LayerEffects::Emboss;
    auto bevel = effects->addBevelEffect();
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Add \"Bevel & Emboss\"") << "plain: the Edit menu doubles it";
    EXPECT_FALSE(effects->addBevelEffect());
    EXPECT_EQ(effects->allEffects().back(), bevel) << "the bevel is drawn last";

    struct Case {
        double in;
        double out;
    };
    for (const auto [in, out] : {Case{0, 0.01}, Case{20, 10}}) {
        bevel->setDepth(in);
        EXPECT_EQ(bevel->depth(), out) << in;
    }
    // The altitude is wrapped into one turn first and only then limited to 90. So 370 gives 10,
    // while -10 becomes 350 and ends at 90. Limiting before wrapping would give 90 for 370.
    for (const auto [in, out] : {Case{370, 10}, Case{100, 90}, Case{-10, 90}}) {
        bevel->setLightAltitude(in);
        EXPECT_EQ(bevel->lightAltitude(), out) << in;
    }
    // The bevel's own angle has an effect only once the global light is off. The azimuth lies 90
    // degrees behind the angle and is wrapped, so 0 gives 270, and an angle of 90 gives the
    // azimuth 0 used by bevelLitFromTheRight().
    bevel->setUsingGlobalLight(false);
    bevel->setLightAngle(0);
    EXPECT_EQ(bevel->lightAzimuth(), 270);

    EXPECT_EQ(bevel->outputImageExtent(), (cg::Rect{50, 50, 100, 100})) << "an inner bevel stays on the shape";
    // With the technique the bevel was created with, an outer bevel of size 10 takes up 20 pixels
    // on each side, so 50 becomes 30 and 100 becomes 140. The hard chisel takes exactly its size:
    // 40 and 120.
    bevel->setRadius(10);
    bevel->setEmbossType(Bevel::EmbossType::outerBevel);
    EXPECT_EQ(bevel->outputImageExtent(), (cg::Rect{30, 30, 140, 140}));
    bevel->setTechnique(Bevel::Technique::chiselHard);
    EXPECT_EQ(bevel->outputImageExtent(), (cg::Rect{40, 40, 120, 120}));

    bevel->setEmbossType(Bevel::EmbossType::pillowEmboss);
    bevel->setRadius(25);
    // A pillow emboss of 25 works 12.5 to each side of the edge, raised to 13 whole pixels, so
    // both maps get the same limit. The stroke of 10 needs less and does not show. The bevel also
    // reads the stroke's radius and position from the stack, and falls back to 0 and inside once
    // there is no stroke.
    effects->addStrokeEffect()->setRadius(10);
    EXPECT_EQ(effects->outerDistanceMap().searchLimitRadius(), 13);
    EXPECT_EQ(effects->innerDistanceMap().searchLimitRadius(), 13);
    EXPECT_EQ(bevel->strokeRadius(), 10);
    EXPECT_EQ(bevel->strokePosition(), qik::StrokePosition::outside);
    effects->setStrokes({});
    EXPECT_EQ(bevel->strokeRadius(), 0);
    EXPECT_EQ(bevel->strokePosition(), qik::StrokePosition::inside);

    // Closes the step of the changes above, so that the technique is alone in the next one and the
    // name read belongs to it.
    page->undoManager()->runLoopCycle();
    bevel->setTechnique(Bevel::Technique::smooth);
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Bevel & Emboss");

    bevel->setBumpPatternDepth(0.5);
    bevel->setShadowOpacity(0.25);
    Value stored = layerEffectEncoded(*effects);
    // A reference into the stored tree, so erasing a key from it further down changes what the
    // next decoding reads.
    auto& form = *stored.getIf<Dictionary>()->find("Bevel")->getIf<Dictionary>();
    EXPECT_FALSE(form.contains("Blend Mode")) << "the bevel paints with its own modes";
    EXPECT_FALSE(form.contains("Contour"));
    EXPECT_TRUE(form.contains("Bump Pattern"));
    try {
        (void)layerEffectDecoded(stored);
        ADD_FAILURE() << "the texture pattern is not among the document's";
    } catch (const fnd::CocoaError& error) {
        EXPECT_EQ(error.rawCode(), 259);
    }
    // The decoding context is a new one that does not know the texture, so a form that names it
    // cannot be read. Without the key the rest of the bevel decodes. The altitude of 90 expected
    // below was left by the last case of the loop at the top of this test.
    form.erase("Bump Pattern");
    auto back = layerEffectDecoded(stored)->emboss();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->embossType(), Bevel::EmbossType::pillowEmboss);
    EXPECT_EQ(back->shadowOpacity(), 0.25);
    EXPECT_EQ(back->lightAltitude(), 90);
    EXPECT_EQ(back->radius(), 25);
}

TEST(LayerEffectsContours, KeepTheirStoredFormAndDrawTheSharedCurve) {
    // The middle point is the corner and the two ends are smooth, so the written flag has to
    // differ between points; a flag lost or always written the same would show in the comparison
    // below.
    const qik::CurvesData::Points points{{0, 0, false}, {0.5, 1, true}, {1, 0.25, false}};
    auto effects = LayerEffects::make();
    effects->addDropShadowEffect()->setEffectShape(qik::makeContour(points));
    effects->addSatinEffect()->setEffectShape(qik::makeContour(points));
    auto bevel = effects->addBevelEffect();
    bevel->setGlossShape(qik::makeContour(points));
    Value stored = layerEffectEncoded(*effects);
    auto& bevelForm = *stored.getIf<Dictionary>()->find("Bevel")->getIf<Dictionary>();
    EXPECT_FALSE(bevelForm.contains("Contour")) << "an identity contour is not written";
    bevelForm.erase("Bump Pattern");
    // Each point as [x, y, isCorner], the flag written for smooth points too.
    const Value expected(Array{Value(Array{Value(0.0), Value(0.0), Value(false)}),
                               Value(Array{Value(0.5), Value(1.0), Value(true)}),
                               Value(Array{Value(1.0), Value(0.25), Value(false)})});
    EXPECT_EQ(*firstOf(stored, "Drop Shadow").find("Contour"), expected);
    EXPECT_EQ(*stored.getIf<Dictionary>()->find("Satin")->getIf<Dictionary>()->find("Contour"), expected);
    EXPECT_EQ(*bevelForm.find("Gloss Contour"), expected);

    const auto back = layerEffectDecoded(stored);
    // The map is built here straight from the points and compared with the one each decoded effect
    // holds. A list of points that survives but is turned into another curve would pass the first
    // check and fail this one.
    const auto shared = qik::CurvesData::makeMap(points);
    for (const qik::CurvesData* contour :
         {&back->dropShadows().at(0)->effectShape(), &back->satin()->effectShape(), &back->emboss()->glossShape()}) {
        EXPECT_EQ(contour->grayControlPoints(), points);
        EXPECT_EQ(contour->grayMap(), shared) << "effects draw the curve the curve editor shows";
    }
    EXPECT_TRUE(qik::isIdentityContour(back->emboss()->effectShape()));

    // The two-entry form of the curves adjustment reads as smooth points; endless levels and
    // lists that make no curve are a damaged file.
    struct Case {
        Array contour;
        bool reads;
    };
    // The first list has points without a flag and must read with the flag false. The others must
    // fail: one holds a level that is not a number, one an infinite level, and in the last both
    // points lie at the same position, 0.5, so no curve runs from one to the other.
    const Case cases[] = {
        {{Value(Array{Value(0.0), Value(0.0)}), Value(Array{Value(1.0), Value(0.5)})}, true},
        {{Value(Array{Value(0.0), Value(0.0)}), Value(Array{Value(1.0), Value(std::nan(""))})}, false},
        {{Value(Array{Value(0.0), Value(std::numeric_limits<double>::infinity())}),
          Value(Array{Value(1.0), Value(1.0)})},
         false},
        {{Value(Array{Value(0.5), Value(0.0)}), Value(Array{Value(0.5), Value(1.0)})}, false},
    };
    for (const auto& [contour, reads] : cases) {
        Value form = stored;
        firstOf(form, "Drop Shadow").set("Contour", Value(contour));
        if (reads) {
            const auto glow = layerEffectDecoded(form)->dropShadows().at(0);
            EXPECT_EQ(glow->effectShape().grayControlPoints(),
                      (qik::CurvesData::Points{{0, 0, false}, {1, 0.5, false}}));
            continue;
        }
        try {
            (void)layerEffectDecoded(form);
            ADD_FAILURE() << "a damaged contour was read";
        } catch (const fnd::CocoaError& error) {
            EXPECT_EQ(error.rawCode(), 259);
        }
    }
}

// A bevel of size 10 on the layer (the square 50...150), lit by its own light from +x.
std::shared_ptr<LayerEffects::Emboss> bevelLitFromTheRight(qik::ContentLayer& layer) {
    // The bevel is taken off the global light before its angle is set, or the page's angle would
    // light it and the callers' left and right sides would no longer be certain. Everything not
    // set here, such as style, technique and opacities, keeps its default, and callers set what
    // they depend on.
    auto bevel = layer.effects()->addBevelEffect();
    bevel->setUsingGlobalLight(false);
    bevel->setLightAngle(90); // azimuth 0
    bevel->setRadius(10);
    return bevel;
}

TEST(LayerEffectsBevel, InnerBevelLightsOneSideAndShadesTheOther) {
    auto page = makePage();
    auto layer = pixelLayer(page, {0.5, 0.5, 0.5, 1}, {50, 50, 100, 100});
    auto bevel = bevelLitFromTheRight(*layer);
    bevel->setHighlightOpacity(1);
    bevel->setShadowOpacity(1);
    bevel->setHighlightBlendMode(qic::BlendMode::normal);
    bevel->setShadowBlendMode(qic::BlendMode::normal);
    const qic::Image image = effectKindsRender(*layer);
    // The probes lie 3.5 pixels inside the left and right edges, well within the size of 10, and
    // the third is far from every slope. On a grey of 0.5 both a lighter and a darker result can
    // be told from the layer's own colour, and flat ground has to keep that grey.
    const Px left = pixel(image, 53.5, 100);
    const Px right = pixel(image, 146.5, 100);
    const Px middle = pixel(image, 100, 100);
    EXPECT_GT(right[0], 0.6) << "the side facing the light is lit";
    EXPECT_LT(left[0], 0.4) << "the far side is shaded";
    expectPixelNear(middle, {0.5, 0.5, 0.5, 1}, 2.0f / 255);
    expectPixelNear(pixel(image, 40, 100), {1, 1, 1, 1}); // nothing outside the shape

    // From straight above nothing is highlighted.
    bevel->setLightAltitude(90);
    const qic::Image above = effectKindsRender(*layer);
    EXPECT_LE(pixel(above, 146.5, 100)[0], 0.5 + 2.0f / 255);
}

// The size is how far a smooth bevel reaches into the shape, as layered files mean it: the
// surface is sloped within it and flat beyond.
TEST(LayerEffectsBevel, ASmoothBevelReachesItsSizeIntoTheShape) {
    auto page = makePage();
    auto layer = pixelLayer(page, {0.5, 0.5, 0.5, 1}, {50, 50, 100, 100});
    auto bevel = bevelLitFromTheRight(*layer);
    bevel->setTechnique(LayerEffects::Emboss::Technique::smooth);
    bevel->setHighlightOpacity(1);
    bevel->setHighlightBlendMode(qic::BlendMode::normal);
    const qic::Image image = effectKindsRender(*layer);
    // The first probe is 5.5 pixels in from the edge at 150 and must still be lit. The second is
    // 14.5 pixels in, past the size of 10, and has to show the plain layer again.
    EXPECT_GT(pixel(image, 144.5, 100)[0], 0.55) << "sloped 5 pixels in";
    expectPixelNear(pixel(image, 135.5, 100), {0.5, 0.5, 0.5, 1}, 2.0f / 255);
}

// Linear Dodge and Linear Burn take the colour faded by opacity and amount at full strength:
// a channel near its end still moves by the whole faded share, clipped only at the end.
TEST(LayerEffectsBevel, AddingModesMoveEveryChannelByTheSameShare) {
    auto page = makePage();
    auto layer = pixelLayer(page, {0.9, 0.5, 0.1, 1}, {50, 50, 100, 100});
    auto bevel = bevelLitFromTheRight(*layer);
    bevel->setHighlightColor({1, 1, 1, 1});
    bevel->setHighlightBlendMode(qic::BlendMode::linearDodge);
    bevel->setHighlightOpacity(0.5);
    bevel->setShadowColor({0, 0, 0, 1});
    bevel->setShadowBlendMode(qic::BlendMode::linearBurn);
    bevel->setShadowOpacity(0.5);
    const qic::Image image = effectKindsRender(*layer);
    const Px lit = pixel(image, 147.5, 100);
    // Green starts at 0.5, far from both ends, so it shows the whole change, and the other
    // channels are compared with it. At least 0.15 is demanded because red starts at 0.9: only a
    // gain of more than 0.1 carries it to the end and makes the clipping visible. The same holds
    // for blue, which starts at 0.1, on the shaded side.
    const float gain = lit[1] - 0.5f;
    ASSERT_GT(gain, 0.15f);
    EXPECT_NEAR(lit[2], 0.1f + gain, 2.0f / 255);
    EXPECT_NEAR(lit[0], 1, 1.0f / 255) << "red gains as much, clipped at 1";
    const Px shaded = pixel(image, 52.5, 100);
    const float loss = 0.5f - shaded[1];
    ASSERT_GT(loss, 0.15f);
    EXPECT_NEAR(shaded[0], 0.9f - loss, 2.0f / 255);
    EXPECT_NEAR(shaded[2], 0, 1.0f / 255) << "blue loses as much, clipped at 0";
}

// Every style and technique lights the edge that faces the light and shades the one that
// faces away, where the style puts its slopes: inside the shape (inner bevel), outside it
// (outer bevel), across the edge (emboss), across the edge with the outside sunk (pillow),
// or across the stroke's band. The highlight is red and the shadow blue, both Normal at full
// opacity, so a probe shows which one reached it; flat ground keeps the layer's grey.
struct BevelStyleCase {
    const char* name;
    LayerEffects::Emboss::EmbossType type;
    LayerEffects::Emboss::Technique technique;
    std::vector<double> lit;     // x of probes at y = 100 the highlight must reach
    std::vector<double> shaded;  // x of probes the shadow must reach
    std::vector<double> flatRim; // x of probes inside the shape the style leaves alone
};

TEST(LayerEffectsBevel, EveryStyleLightsTheFacingEdgeAndShadesTheOther) {
    using Emboss = LayerEffects::Emboss;
    using Type = Emboss::EmbossType;
    using Technique = Emboss::Technique;
    // The pillow rows swap sides across the edge: with light from +x, 148.5 just inside the right
    // edge is lit, but 151.5 just outside is shaded, since the sunk ground slopes the other way
    // there. On the left, 51.5 is shaded and 48.5 lit. The emboss rows keep one sign across the
    // edge. The outer bevel rows probe close inside the edge to show that the shape itself stays
    // flat.
    const std::vector<BevelStyleCase> cases = {
        {"inner smooth", Type::innerBevel, Technique::smooth, {146.5}, {53.5}, {100, 130}},
        {"inner chisel hard", Type::innerBevel, Technique::chiselHard, {146.5}, {53.5}, {100, 130}},
        {"inner chisel soft", Type::innerBevel, Technique::chiselSoft, {146.5}, {53.5}, {100, 130}},
        {"outer smooth", Type::outerBevel, Technique::smooth, {153.5}, {46.5}, {100, 146.5, 53.5}},
        {"outer chisel hard", Type::outerBevel, Technique::chiselHard, {153.5}, {46.5}, {100, 146.5, 53.5}},
        {"outer chisel soft", Type::outerBevel, Technique::chiselSoft, {153.5}, {46.5}, {100, 146.5, 53.5}},
        {"emboss smooth", Type::emboss, Technique::smooth, {148.5, 151.5}, {48.5, 51.5}, {100, 130}},
        {"emboss chisel hard", Type::emboss, Technique::chiselHard, {148.5, 151.5}, {48.5, 51.5}, {100, 130}},
        {"emboss chisel soft", Type::emboss, Technique::chiselSoft, {148.5, 151.5}, {48.5, 51.5}, {100, 130}},
        {"pillow smooth", Type::pillowEmboss, Technique::smooth, {148.5, 48.5}, {51.5, 151.5}, {100, 130}},
        {"pillow chisel hard", Type::pillowEmboss, Technique::chiselHard, {148.5, 48.5}, {51.5, 151.5}, {100, 130}},
        {"pillow chisel soft", Type::pillowEmboss, Technique::chiselSoft, {148.5, 48.5}, {51.5, 151.5}, {100, 130}},
        // An outside stroke of 6: the band 150...156 rises from both its edges.
        {"stroke smooth", Type::strokeEmboss, Technique::smooth, {155.5}, {44.5}, {100, 130}},
        {"stroke chisel hard", Type::strokeEmboss, Technique::chiselHard, {155.5}, {44.5}, {100, 130}},
    };
    // Red raised over green is the highlight's share, blue over green the shadow's.
    const auto litShare = [](const Px& p) { return p[0] - p[1]; };
    // Grey and white have equal channels, so both differences are 0 on them whatever the ground.
    // Mixing in a share s of pure red leaves green at (1 - s) times the ground and red at that
    // plus s, so the difference is s itself. The 0.25 asked for below is therefore a quarter of
    // the colour, inside the shape as well as over the white backdrop.
    const auto shadedShare = [](const Px& p) { return p[2] - p[1]; };
    for (const BevelStyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = makePage();
        auto layer = pixelLayer(page, {0.5, 0.5, 0.5, 1}, {50, 50, 100, 100});
        // A stroke emboss takes its band from the stack's stroke, so it needs one to be there. The
        // stroke's opacity of 0 keeps its own paint out of the probes while its radius and
        // position still give the bevel its band.
        if (c.type == Type::strokeEmboss) {
            auto stroke = layer->effects()->addStrokeEffect();
            stroke->setRadius(6);
            stroke->setStrokePosition(qik::StrokePosition::outside);
            stroke->setOpacity(0);
        }
        auto bevel = bevelLitFromTheRight(*layer);
        bevel->setEmbossType(c.type);
        bevel->setTechnique(c.technique);
        bevel->setHighlightColor({1, 0, 0, 1});
        bevel->setHighlightBlendMode(qic::BlendMode::normal);
        bevel->setHighlightOpacity(1);
        bevel->setShadowColor({0, 0, 1, 1});
        bevel->setShadowBlendMode(qic::BlendMode::normal);
        bevel->setShadowOpacity(1);
        const qic::Image image = effectKindsRender(*layer);
        for (const double x : c.lit) {
            const Px p = pixel(image, x, 100);
            EXPECT_GT(litShare(p), 0.25) << "lit at " << x << ": " << p[0] << " " << p[1] << " " << p[2];
            EXPECT_LT(shadedShare(p), 0.05) << "no shadow on the lit side at " << x;
        }
        for (const double x : c.shaded) {
            const Px p = pixel(image, x, 100);
            EXPECT_GT(shadedShare(p), 0.25) << "shaded at " << x << ": " << p[0] << " " << p[1] << " " << p[2];
            EXPECT_LT(litShare(p), 0.05) << "no highlight on the shaded side at " << x;
        }
        for (const double x : c.flatRim) {
            expectPixelNear(pixel(image, x, 100), {0.5, 0.5, 0.5, 1}, 3.0f / 255);
        }
        // Far outside every style's reach the background shows untouched.
        expectPixelNear(pixel(image, 20, 100), {1, 1, 1, 1});
        expectPixelNear(pixel(image, 180, 100), {1, 1, 1, 1});
    }
}

// The satin is the colour masked by the difference of two copies of the shape moved apart
// by the distance: on a square 50...150 moved 10 up and 10 down, the bands 50...60 and
// 140...150 are covered by one copy only, the middle by both. Its radius of 0.01 leaves the
// shape sharp, so the expected values follow from those steps alone.
TEST(LayerEffectsKinds, SatinDrawsTheDifferenceOfTheShiftedShape) {
    struct SatinCase {
        const char* name;
        double angle;
        bool inverted;
        qic::BlendMode mode;
        double opacity;
        // Probes (x, y) with the colour each must show.
        std::vector<std::pair<cg::Point, Px>> probes;
    };
    const Px blue{0.2, 0.4, 0.8, 1};
    const Px red{1, 0, 0, 1};
    // Moved by 10 along y, the copies cover 60...160 and 40...140. At y = 55 and y = 145 only one
    // of them is present and the mask is full; at y = 100 both are and the difference is zero.
    // Inverting swaps the two. In the last row half of black multiplied in halves the blue, so
    // {0.2, 0.4, 0.8} becomes {0.1, 0.2, 0.4}.
    const std::vector<SatinCase> cases = {
        {"straight up",
         0,
         false,
         qic::BlendMode::normal,
         1,
         {{{100, 55}, red}, {{100, 145}, red}, {{100, 100}, blue}, {{55, 100}, blue}}},
        {"inverted",
         0,
         true,
         qic::BlendMode::normal,
         1,
         {{{100, 55}, blue}, {{100, 145}, blue}, {{100, 100}, red}, {{55, 100}, red}}},
        // An angle of 90 moves the first copy to the left.
        {"sideways",
         90,
         false,
         qic::BlendMode::normal,
         1,
         {{{55, 100}, red}, {{145, 100}, red}, {{100, 100}, blue}, {{100, 55}, blue}}},
        // The default look: black, Multiply at half opacity, inverted: the bands keep the
        // layer, the middle is the layer multiplied by black at half opacity.
        {"default look",
         0,
         true,
         qic::BlendMode::multiply,
         0.5,
         {{{100, 55}, blue}, {{100, 100}, {0.1f, 0.2f, 0.4f, 1}}}},
    };
    for (const SatinCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = makePage();
        auto layer = pixelLayer(page, {blue[0], blue[1], blue[2], 1}, {50, 50, 100, 100});
        auto satin = layer->effects()->addSatinEffect();
        satin->setRadius(0.01);
        satin->setDistance(10);
        satin->setAngle(c.angle);
        satin->setInverted(c.inverted);
        satin->setBlendMode(c.mode);
        satin->setOpacity(c.opacity);
        // The Multiply case keeps the colour the satin was created with, black, since that is the
        // look it tests. The others get red, which cannot be mistaken for the blue layer.
        if (c.mode == qic::BlendMode::normal) {
            satin->setColor({1, 0, 0, 1});
        }
        const qic::Image image = effectKindsRender(*layer);
        for (const auto& [at, expected] : c.probes) {
            SCOPED_TRACE(testing::Message() << at.x << ", " << at.y);
            expectPixelNear(pixel(image, at.x + 0.5, at.y + 0.5), expected, 3.0f / 255);
        }
        expectPixelNear(pixel(image, 30, 100), {1, 1, 1, 1}); // never outside the shape
    }
}

// An inner glow in a colour is drawn in that colour at the edge, fading inwards.
TEST(LayerEffectsKinds, InnerGlowIsDrawnInItsColour) {
    auto page = makePage();
    auto layer = pixelLayer(page, {0.5, 0.5, 0.5, 1}, {50, 50, 100, 100});
    auto glow = layer->effects()->addInnerGlowEffect();
    glow->setColor({1, 0, 0, 1});
    glow->setBlendMode(qic::BlendMode::normal);
    glow->setOpacity(1);
    glow->setRadius(10);
    const qic::Image image = effectKindsRender(*layer);
    // The probe is the outermost pixel of the shape. A share s of red over grey gives 0.5 + 0.5s
    // in red and 0.5 - 0.5s in green, so the two limits below ask for a share of at least 0.7.
    const Px edge = pixel(image, 149.5, 100);
    EXPECT_GT(edge[0], 0.85) << "red at the edge";
    EXPECT_LT(edge[1], 0.2) << "not grey: " << edge[0] << " " << edge[1] << " " << edge[2];
    EXPECT_LT(edge[2], 0.2);
    expectPixelNear(pixel(image, 100, 100), {0.5, 0.5, 0.5, 1}, 2.0f / 255);
}

// ---- the layer's composite

TEST(LayerEffectsLayer, FillOpacityOpacityAndKnockOut) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {50, 50, 100, 100});
    auto shadow = layer->effects()->addDropShadowEffect();
    shadow->setUsingGlobalLight(false);
    shadow->setOpacity(1);
    shadow->setBlendMode(qic::BlendMode::normal);
    shadow->setRadius(1);
    // The square 50...150 casts its shadow at 75...175 in y, so at y = 160 the probe is off the
    // shape but within the shadow. The radius of 1 keeps the shadow's edge well away from it.
    const Px shadowed = pixel(effectKindsRender(*layer), 100, 160); // the shadow is moved up by 25
    EXPECT_NEAR(shadowed[0], 0, 1e-3) << "the shadow is drawn";

    // The shadow also lies under the middle of the shape, at y = 100. That this pixel turns white
    // rather than black when the fill is gone shows that the shape is cut out of its shadow even
    // while its content is invisible.
    layer->setFillOpacity(0);
    expectPixelNear(pixel(effectKindsRender(*layer), 100, 100), {1, 1, 1, 1});
    EXPECT_NEAR(pixel(effectKindsRender(*layer), 100, 160)[0], 0, 1e-3) << "fill opacity leaves the effects alone";
    layer->setFillOpacity(1);
    // Unlike the fill opacity, the layer's opacity fades content and effects together: half of the
    // black shadow over white gives 0.5 grey, and half of the red gives {1, 0.5, 0.5}.
    layer->setOpacity(0.5);
    expectPixelNear(pixel(effectKindsRender(*layer), 100, 160), {0.5, 0.5, 0.5, 1}, 2.0f / 255);
    expectPixelNear(pixel(effectKindsRender(*layer), 100, 100), {1, 0.5, 0.5, 1}, 2.0f / 255);
    layer->setOpacity(1);
    layer->effects()->deleteEffect(*shadow);

    auto stroke = layer->effects()->addStrokeEffect();
    stroke->setStrokePosition(qik::StrokePosition::inside);
    stroke->setRadius(5);
    // An inside stroke replaces the content in its band instead of being painted over it. With an
    // opacity of 0 the band 50...55 therefore lets the white backdrop through at x = 52, while the
    // middle stays red.
    stroke->setOpacity(0);
    expectPixelNear(pixel(effectKindsRender(*layer), 52, 100), {1, 1, 1, 1}, 2.0f / 255);
    expectPixelNear(pixel(effectKindsRender(*layer), 100, 100), {1, 0, 0, 1});
}

// Where the content covers part of a pixel an outside stroke covers the rest: the backdrop
// does not show through a soft edge between the two.
TEST(LayerEffectsLayer, OutsideStrokeFillsWhatASoftEdgeLeavesOpen) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 0.5}, {50, 50, 100, 100});
    auto stroke = layer->effects()->addStrokeEffect();
    stroke->setRadius(3);
    stroke->setOpacity(1);
    stroke->setBlendMode(qic::BlendMode::normal);
    stroke->fillGenerator()->setColor({0, 0, 1, 1});
    // The whole square is half covered, so even its middle behaves like a soft edge: the red keeps
    // its half and the stroke fills the other with blue. White showing through would put green
    // into the result, which neither colour has.
    expectPixelNear(pixel(effectKindsRender(*layer), 100, 100), {0.5, 0, 0.5, 1}, 2.0f / 255);
    expectPixelNear(pixel(effectKindsRender(*layer), 48.5, 100), {0, 0, 1, 1}, 2.0f / 255);
    expectPixelNear(pixel(effectKindsRender(*layer), 40, 100), {1, 1, 1, 1}, 2.0f / 255);

    // Under a translucent fill the stroke stays cut out of the shape: the backdrop shows.
    layer->setFillOpacity(0.5);
    expectPixelNear(pixel(effectKindsRender(*layer), 48.5, 100), {0, 0, 1, 1}, 2.0f / 255);
    // Red and blue have no green, so any green at this pixel can only come from the white
    // backdrop.
    EXPECT_GT(pixel(effectKindsRender(*layer), 100, 100)[1], 0.2);
}

// An overlay paints the layer's own pixels: where the content covers a share of a pixel (a
// soft or anti-aliased edge) it blends with the content alone in that share, and the share
// then lies over the backdrop; the backdrop showing through the rest is not overlaid.
TEST(LayerEffectsLayer, OverlaysPaintTheCoveredShareOfAPartlyCoveredPixel) {
    struct Case {
        const char* name;
        double coverage;
        double fillOpacity;
        qic::BlendMode mode;
        double opacity;
        qic::PixelRGBA32 color;
        Px expected; // blue content over white
    };
    // In the first row half green over blue gives {0, 0.5, 0.5}. At half coverage that colour is
    // mixed evenly with white, giving {0.5, 0.75, 0.75}. With half fill the blue is first mixed
    // with white to {0.5, 0.5, 1}, then half green makes {0.25, 0.75, 0.5}; half coverage mixes
    // this with white once more for {0.625, 0.875, 0.75}.
    const Case cases[] = {
        {"whole pixel", 1, 1, qic::BlendMode::normal, 0.5, {0, 1, 0, 1}, {0, 0.5, 0.5, 1}},
        {"half covered", 0.5, 1, qic::BlendMode::normal, 0.5, {0, 1, 0, 1}, {0.5, 0.75, 0.75, 1}},
        {"half covered, multiply", 0.5, 1, qic::BlendMode::multiply, 1, {0.5, 0.5, 0.5, 1}, {0.5, 0.5, 0.75, 1}},
        // Fill opacity still lets the backdrop into the covered share.
        {"whole pixel, half fill", 1, 0.5, qic::BlendMode::normal, 0.5, {0, 1, 0, 1}, {0.25, 0.75, 0.5, 1}},
        {"half covered, half fill", 0.5, 0.5, qic::BlendMode::normal, 0.5, {0, 1, 0, 1}, {0.625, 0.875, 0.75, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = makePage();
        auto layer = pixelLayer(page, {0, 0, 1, c.coverage}, {50, 50, 100, 100});
        layer->setFillOpacity(c.fillOpacity);
        auto overlay = layer->effects()->addFillOverlay();
        overlay->setBlendMode(c.mode);
        overlay->setOpacity(c.opacity);
        overlay->generator()->setColor(c.color);
        expectPixelNear(pixel(effectKindsRender(*layer), 100, 100), c.expected, 2.0f / 255);
        expectPixelNear(pixel(effectKindsRender(*layer), 20, 20), {1, 1, 1, 1});
    }
}

TEST(LayerEffectsLayer, PassThroughGroupDrawsItsDropShadow) {
    auto page = makePage();
    auto group = qik::GroupLayer::make();
    page->rootLayer()->addLayer(group);
    group->setBlendMode(qic::BlendMode::passThrough);
    // The group has no pixels of its own; the shape its shadow is cast from is that of this child.
    // The shadow lands at 75...175 in y, so the first probe sees it beside the child, the second
    // sees the child's red, and the third is clear of both.
    pixelLayer(page, {1, 0, 0, 1}, {50, 50, 100, 100}, group);
    auto shadow = group->effects()->addDropShadowEffect();
    shadow->setUsingGlobalLight(false);
    shadow->setOpacity(1);
    shadow->setRadius(1);
    const qic::Image image = effectKindsRender(*group);
    EXPECT_NEAR(pixel(image, 100, 160)[0], 0, 1e-3) << "the shadow lies beside the content";
    expectPixelNear(pixel(image, 100, 100), {1, 0, 0, 1});
    expectPixelNear(pixel(image, 10, 190), {1, 1, 1, 1});
}

} // namespace

namespace {

// Kept: through a renderer that keeps what it made across calls, as the page's does. Fresh: a
// new renderer, and the effect asked for fresh output.
std::vector<float> effectPixels(const qik::LayerEffect& effect, bool fresh) {
    // Static, so one renderer serves all calls and whatever it kept in one step is still there in
    // the next. A result that should have been dropped would then show up as an old image. A
    // renderer made for each call could not reveal that.
    static const ci::Context keeping({.cacheIntermediates = true});
    qic::RenderContext context;
    context.disableCaching = fresh;
    const ci::Context once;
    const ci::Context& renderer = fresh ? once : keeping;
    // Four floats for each of 200 * 200 pixels. A row takes 200 * 16 bytes, because a pixel is
    // four floats of 4 bytes. The area is the whole page that makePage() sets up, so a difference
    // anywhere on it is found.
    std::vector<float> out(200 * 200 * 4);
    renderer.render(effect.outputImage(context).ciImage(), {0, 0, 200, 200},
                    ci::RenderDestination::memory(out.data(), 200, 200, 200 * 16, ci::Format::RGBAf));
    return out;
}

struct EffectStep {
    const char* name;
    std::function<void()> change;
};

// After each step the effect's kept render matches one made afresh and differs from the
// step before's. A first render, the setting steps `before`, two changes of the shape (a hole
// in it, and growth while the effect is off), then the setting steps `after`.
void expectEachStepRendersAsAfresh(qik::LayerEffect& effect, qik::PaintableCanvas& canvas,
                                   std::initializer_list<EffectStep> before, std::initializer_list<EffectStep> after) {
    // The first step changes nothing and only fills what the effect keeps. Its comparison with the
    // step before passes by itself, because the previous pixels are still an empty vector.
    std::vector<EffectStep> steps{{"first render", [] {}}};
    steps.insert(steps.end(), before);
    steps.push_back({"a hole in the shape", [&] {
                         canvas.setPixels(ci::Image::clear().cropped({60, 60, 30, 30}), {60, 60, 30, 30},
                                          qik::CoordinateSpace::page, 8);
                     }});
    // An effect that is off passes no invalidation on, so a change made meanwhile could go
    // unnoticed by whatever it keeps. The step paints a square that overlaps the left edge of the
    // shape and switches the effect on before rendering.
    steps.push_back({"the shape grown while the effect is off", [&] {
                         effect.setTurnedOn(false);
                         canvas.setPixels(ci::Image::constant({0, 1, 0, 1}).cropped({20, 100, 40, 40}),
                                          {20, 100, 40, 40}, qik::CoordinateSpace::page, 8);
                         effect.setTurnedOn(true);
                     }});
    steps.insert(steps.end(), after);
    std::vector<float> previous;
    for (const EffectStep& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const std::vector<float> kept = effectPixels(effect, false);
        // The match is exact, without a tolerance. The second check makes the first one count: if
        // a step did not alter the picture, an outdated image would match the fresh one too, and
        // the step would prove nothing.
        EXPECT_EQ(kept, effectPixels(effect, true));
        EXPECT_NE(kept, previous);
        previous = kept;
    }
}

} // namespace

// The satin keeps its blurred shape across edits of its other settings, and blurs the shape
// again once it changes, whether the effect is on or off then: every render matches one made
// afresh.
TEST(LayerEffectsKinds, SatinBlursTheShapeAgainOnlyWhenItChanges) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {50, 50, 100, 100});
    auto satin = layer->effects()->addSatinEffect();
    satin->setRadius(10);
    satin->setDistance(8);
    // Colour and angle leave the blurred shape as it is and so come before the shape changes; the
    // size alters the blur itself and comes last, when a blur of the changed shape is already
    // kept. The cast is unchecked, so the layer's content canvas must really be a PaintableCanvas.
    expectEachStepRendersAsAfresh(*satin, static_cast<qik::PaintableCanvas&>(*layer->contentCanvas()),
                                  {{"colour",
                                    [&] {
                                        satin->setColor({0.2f, 0.4f, 0.6f, 1});
                                    }},
                                   {"angle", [&] { satin->setAngle(120); }}},
                                  {{"size", [&] { satin->setRadius(4); }}});
}

// The bevel keeps its surface's normals across edits of its light and paint, and makes them
// again once its shape or a setting they come from changes, on or off: every render matches
// one made afresh.
TEST(LayerEffectsKinds, BevelMakesItsNormalsAgainOnlyWhenTheyChange) {
    auto page = makePage();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {50, 50, 100, 100});
    auto bevel = layer->effects()->addBevelEffect();
    bevel->setRadius(12);
    bevel->setTechnique(qik::LayerEffects::Emboss::Technique::chiselHard);
    // Without this the page's light would be used and the step that sets the angle to 200 would
    // leave the picture alone, which the helper reports as a failure.
    bevel->setUsingGlobalLight(false);
    // The highlight colour and the light only use the surface, so its normals can stay. Depth,
    // size and technique change the surface itself, and each has to make the normals anew. The
    // last step also moves from the hard chisel to the smooth technique, which shapes the bevel by
    // a blur.
    expectEachStepRendersAsAfresh(
        *bevel, static_cast<qik::PaintableCanvas&>(*layer->contentCanvas()),
        {{"highlight colour",
          [&] {
              bevel->setHighlightColor({0.2f, 0.9f, 0.6f, 1});
          }},
         {"light angle", [&] { bevel->setLightAngle(200); }}},
        {{"depth", [&] { bevel->setDepth(3); }},
         {"size", [&] { bevel->setRadius(5); }},
         {"technique", [&] { bevel->setTechnique(qik::LayerEffects::Emboss::Technique::smooth); }}});
}
