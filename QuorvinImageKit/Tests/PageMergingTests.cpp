/*
 * Runs the merge and flatten commands on small pages of solid rectangles and checks what becomes
 * of the layer tree, the pixels and the undo stack. The fixture gives a test an empty 40 by 30
 * page, and its helpers name, group and alter layers through quietly, so that the command under
 * test is the one thing left to undo. Orders are compared as text, bottom layer first, with a
 * group's children in parentheses. Commands that cannot act are expected to fail with code 701 and
 * leave that order as it was.
 */
#include "LayerTreeTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Page/PageMerging.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace qiktest;
using qik::ContentLayer;
using qik::EditingLocks;
using qik::GroupLayer;
using qik::ImageLayer;
using qik::Page;

const ci::Color red{1, 0, 0, 1};
const ci::Color blue{0, 0, 1, 1};

class PageMergingTest : public ::testing::Test {
protected:
    void SetUp() override {
        page = Page::make();
        page->setSize({40, 30});
        // Setting up the page must not count as an undo step, since undoOnce expects exactly one.
        page->undoManager()->removeAllActions();
    }
    std::shared_ptr<ContentLayer> layer(const std::string& name, ci::Color color, cg::Rect rect,
                                        const std::shared_ptr<GroupLayer>& into = nullptr) {
        auto made = pixelLayer(page, color, rect, into);
        quietly([&] { made->setTitle(name); });
        return made;
    }
    std::shared_ptr<GroupLayer> group(const std::string& name, const std::shared_ptr<GroupLayer>& into = nullptr) {
        auto made = GroupLayer::make();
        quietly([&] {
            (into ? into : page->rootLayer())->addLayer(made);
            made->setTitle(name);
        });
        return made;
    }
    void quietly(const std::function<void()>& change) { qiktest::quietly(*page, change); }
    std::string order() const { return layerOrder(*page->rootLayer()); }
    // Ends the run loop turn before counting, then requires a single entry under the given name. A
    // command that left two entries would fail here even if undoing both restored the page. It
    // also leaves the page undone, so the caller checks the old state right after it.
    void undoOnce(const std::string& name) {
        auto& um = *page->undoManager();
        um.runLoopCycle();
        EXPECT_EQ(um.undoCount(), 1u);
        EXPECT_EQ(um.undoActionName(), name);
        um.undo();
    }

    std::shared_ptr<Page> page;
};

TEST_F(PageMergingTest, MergeCompositesIntoTheBottomLayerWhichKeepsItsIdentityAndEffects) {
    auto bottom = layer("bottom", red, {0, 0, 10, 10});
    auto top = layer("top", blue, {5, 0, 10, 10});
    const auto oldCanvas = bottom->contentCanvas();
    const auto identifier = bottom->identifier();
    quietly([&] { bottom->setOpacity(0.5); });

    // The selection is given top first on purpose: the layer that survives is the lowest in the
    // page, not the first in the list.
    auto result = merge(*page, {top, bottom});
    EXPECT_EQ(result, bottom);
    EXPECT_EQ(bottom->identifier(), identifier);
    EXPECT_EQ(bottom->opacity(), 0.5);
    EXPECT_TRUE(bottom->effects()->isTurnedOn());
    // The merge puts a new canvas into the layer instead of painting into the old one. Undo can
    // therefore hand back the very same canvas object, which is checked at the end.
    EXPECT_NE(bottom->contentCanvas(), oldCanvas);
    EXPECT_EQ(order(), "bottom");
    EXPECT_EQ(bottom->contentExtent(), (cg::Rect{0, 0, 15, 10}));
    // The composite already holds the bottom's own opacity, which keeps acting afterwards.
    expectPixelNear(pixel(bottom->contentCanvas()->outputImage({}), 12, 5), {0, 0, 1, 1});
    // Only the red layer covers x = 2, so its opacity of 0.5 is now in the pixels: premultiplied
    // red 0.5 with alpha 0.5. At x = 12 only the opaque blue of the top layer is found.
    expectPixelNear(pixel(bottom->contentCanvas()->outputImage({}), 2, 5), {0.5f, 0, 0, 0.5f});

    undoOnce("Merge Layers");
    EXPECT_EQ(order(), "bottom top");
    EXPECT_EQ(bottom->contentCanvas(), oldCanvas);
}

// Walks one tree through the rules of the predicate: at least two layers, neighbours in the same
// group, a content layer at the bottom, matching clipping above it, no lock that forbids new
// pixels, nothing hidden. Each step changes the state left by the one before, so the order of the
// blocks matters.
TEST_F(PageMergingTest, CanMergeSelections) {
    auto base = layer("base", red, {0, 0, 10, 10});
    auto middle = layer("middle", blue, {0, 0, 10, 10});
    auto top = layer("top", blue, {0, 0, 10, 10});
    auto g = group("g");
    auto inside = layer("inside", red, {0, 0, 4, 4}, g);
    auto above = layer("above", red, {0, 0, 4, 4});

    EXPECT_FALSE(canMerge(*page, {base}));
    EXPECT_TRUE(canMerge(*page, {top, base, middle}));
    EXPECT_FALSE(canMerge(*page, {base, top})) << "gap";
    EXPECT_FALSE(canMerge(*page, {above, inside})) << "two groups";
    EXPECT_FALSE(canMerge(*page, {g, above})) << "bottom is a group";
    // The command checks the selection itself and throws, so a caller that skips canMerge gets an
    // error and not a half-done merge. An empty selection is refused the same way.
    EXPECT_EQ(errorCode([&] { merge(*page, {g, above}); }), 701);
    EXPECT_EQ(errorCode([&] { merge(*page, {}); }), 701);

    quietly([&] { middle->setClipped(true); });
    EXPECT_FALSE(canMerge(*page, {base, middle, top})) << "clipped middle, unclipped top";
    EXPECT_TRUE(canMerge(*page, {base, middle})) << "two layers compare no clipping";
    // With both upper layers clipped they agree again, and the three can merge. The bottom layer
    // stays unclipped and is not part of that comparison.
    quietly([&] { top->setClipped(true); });
    EXPECT_TRUE(canMerge(*page, {base, middle, top}));

    // A locked position is no obstacle, while each of the three locks in the loop below refuses
    // the merge on its own.
    quietly([&] { base->setLocks(EditingLocks::positionLocked); });
    EXPECT_TRUE(canMerge(*page, {base, middle}));
    for (auto lock : {EditingLocks::transparencyLocked, EditingLocks::contentLocked, EditingLocks::editingLocked}) {
        quietly([&] { base->setLocks(lock); });
        EXPECT_FALSE(canMerge(*page, {base, middle})) << lock.rawValue;
    }
    quietly([&] {
        // The locks go first, so that the refusal that follows can only come from the hidden
        // layer.
        base->setLocks({});
        middle->setTurnedOn(false);
    });
    EXPECT_FALSE(canMerge(*page, {base, middle}));
    EXPECT_EQ(errorCode([&] { merge(*page, {base, middle}); }), 701);
    EXPECT_EQ(order(), "base middle top g(inside) above");
}

TEST_F(PageMergingTest, MergeDownRefusesWhatNoContentLayerBelowCanTake) {
    auto bottom = layer("bottom", red, {0, 0, 4, 4});
    auto g = group("g");
    auto over = layer("over", red, {0, 0, 4, 4});
    auto other = Page::make();
    auto foreign = pixelLayer(other, red, {0, 0, 4, 4});
    // Three different reasons to refuse: nothing lies below bottom, a group lies below over, and
    // foreign belongs to another page.
    EXPECT_FALSE(canMergeDown(*page, bottom));
    EXPECT_FALSE(canMergeDown(*page, over)) << "a group below";
    EXPECT_FALSE(canMergeDown(*page, foreign));
    for (const auto& refused : {bottom, over, foreign}) {
        EXPECT_EQ(errorCode([&] { mergeDown(*page, refused); }), 701);
    }
    EXPECT_EQ(order(), "bottom g over");
}

TEST_F(PageMergingTest, MergedClippedLayersStayClippedToTheBottomLayer) {
    auto base = layer("base", red, {0, 0, 10, 10});
    auto middle = layer("middle", blue, {5, 0, 10, 10});
    auto top = layer("top", {0, 1, 0, 1}, {0, 0, 3, 10});
    quietly([&] {
        middle->setClipped(true);
        top->setClipped(true);
    });
    // The green strip covers x 0 to 3, blue covers 5 to 15 and the red base 0 to 10. Blue shows at
    // x = 7, but at x = 12 it lies outside the base and is cut away, so the merged pixels stay
    // inside the base's shape.
    merge(*page, {base, middle, top});
    const auto image = base->contentCanvas()->outputImage({});
    expectPixelNear(pixel(image, 1, 5), {0, 1, 0, 1});
    expectPixelNear(pixel(image, 7, 5), {0, 0, 1, 1});
    expectPixelNear(pixel(image, 12, 5), {0, 0, 0, 0});
}

TEST_F(PageMergingTest, MergeDownFoldsTheLayerIntoTheOneBelowInOneStep) {
    auto bottom = layer("bottom", red, {0, 0, 10, 10});
    auto top = layer("top", blue, {5, 0, 10, 10});
    ASSERT_TRUE(canMergeDown(*page, top));
    EXPECT_EQ(mergeDown(*page, top), bottom);
    EXPECT_EQ(order(), "bottom");
    const auto image = bottom->contentCanvas()->outputImage({});
    expectPixelNear(pixel(image, 2, 5), {1, 0, 0, 1});
    expectPixelNear(pixel(image, 12, 5), {0, 0, 1, 1});
    undoOnce("Merge Down");
    EXPECT_EQ(order(), "bottom top");
    // After the undo, x = 12 is clear again, because the bottom layer's own pixels end at x = 10.
    expectPixelNear(pixel(bottom->contentCanvas()->outputImage({}), 12, 5), {0, 0, 0, 0});

    // Hidden layers and an unclipped layer over a clipped one are refused by the predicate;
    // the command itself does not look at clipping.
    auto base = layer("base", red, {0, 0, 4, 4});
    auto clipped = layer("clipped", red, {0, 0, 4, 4});
    auto free = layer("free", blue, {0, 0, 4, 4});
    quietly([&] { clipped->setClipped(true); });
    EXPECT_FALSE(canMergeDown(*page, free));
    quietly([&] { base->setTurnedOn(false); });
    EXPECT_FALSE(canMergeDown(*page, clipped));
    // The layer is folded into the clipped one although canMergeDown has just refused it, so
    // callers that care about clipping have to ask the predicate first.
    mergeDown(*page, free);
    EXPECT_EQ(order(), "bottom top base clipped");
}

TEST_F(PageMergingTest, MergeVisibleIntoNewLayerKeepsEveryLayer) {
    layer("a", red, {0, 0, 10, 10});
    auto hidden = layer("hidden", blue, {0, 0, 10, 10});
    quietly([&] { hidden->setTurnedOn(false); });
    layer("outside", blue, {35, 0, 20, 5}); // reaches beyond the page

    auto made = std::dynamic_pointer_cast<ContentLayer>(mergeVisibleLayers(*page, false));
    ASSERT_TRUE(made);
    EXPECT_EQ(order(), "a hidden outside Layer") << "the merged layer is named as the panel shows it";
    // The extent is the union of the visible layers and is not cut to the 40 wide page: the
    // outside layer runs from 35 to 55, and the taller one gives the height of 10.
    EXPECT_EQ(made->contentExtent(), (cg::Rect{0, 0, 55, 10}));
    const auto image = made->contentCanvas()->outputImage({});
    // Red here shows that the hidden blue layer, which lies over the same area, was left out.
    expectPixelNear(pixel(image, 5, 5), {1, 0, 0, 1});
    expectPixelNear(pixel(image, 50, 2), {0, 0, 1, 1});
    // No layer covers this point, and the page's white background is not merged in, so it stays
    // clear.
    expectPixelNear(pixel(image, 20, 8), {0, 0, 0, 0});
    undoOnce("Merge Visible Into New Layer");
    EXPECT_EQ(order(), "a hidden outside");
}

TEST_F(PageMergingTest, MergeVisibleLayersRescuesHiddenChildrenOfVisibleGroups) {
    auto hiddenBottom = layer("hb", red, {0, 0, 4, 4});
    auto outer = group("outer");
    auto inner = group("inner", outer);
    layer("v1", red, {0, 0, 4, 4}, inner);
    auto h1 = layer("h1", blue, {0, 0, 4, 4}, inner);
    auto h2 = layer("h2", blue, {0, 0, 4, 4}, inner);
    auto closed = group("closed");
    layer("c1", red, {0, 0, 4, 4}, closed);
    // h1 and h2 are hidden inside visible groups, whereas closed is hidden as a whole and holds a
    // child that is itself turned on. The first two have to move out before their groups go; the
    // last must stay intact with its child.
    quietly([&] {
        hiddenBottom->setTurnedOn(false);
        h1->setTurnedOn(false);
        h2->setTurnedOn(false);
        closed->setTurnedOn(false);
    });
    layer("v2", red, {0, 0, 4, 4});
    const std::string before = order();

    mergeVisibleLayers(*page, true);
    // The hidden pair climbs through both visible groups and keeps its order.
    EXPECT_EQ(order(), "hb closed(c1) h1 h2 Layer") << "the merged layer is named as the panel shows it";
    undoOnce("Merge Visible Layers");
    EXPECT_EQ(order(), before);

    // With nothing visible an empty layer is still added and nothing goes.
    SetUp();
    auto only = layer("only", red, {0, 0, 4, 4});
    quietly([&] { only->setTurnedOn(false); });
    auto made = mergeVisibleLayers(*page, true);
    EXPECT_EQ(order(), "only Layer") << "the merged layer is named as the panel shows it";
    // The new layer exists but covers nothing, so callers get a layer back even here.
    EXPECT_TRUE(made->contentExtent().isEmpty());
}

TEST_F(PageMergingTest, FlattenOnWhiteIsOpaqueAndCroppedToThePage) {
    layer("half", {1, 0, 0, 0.5}, {0, 0, 60, 10});
    auto hidden = layer("hidden", blue, {0, 0, 40, 30});
    quietly([&] { hidden->setTurnedOn(false); });
    auto g = group("g");
    layer("in", blue, {30, 20, 5, 5}, g);
    // The expected colours below rest on white being the background of a new page.
    ASSERT_EQ(page->backgroundType(), qik::PageBackground::white);

    auto flat = std::dynamic_pointer_cast<ContentLayer>(flattenImage(*page));
    ASSERT_TRUE(flat);
    EXPECT_EQ(order(), "Layer") << "the merged layer is named as the panel shows it";
    // The half layer is 60 wide, but flattening cuts the result to the page's 40 by 30, unlike
    // merging the visible layers.
    EXPECT_EQ(flat->contentExtent(), page->extent());
    const auto image = flat->contentCanvas()->outputImage({});
    expectPixelNear(pixel(image, 20, 25), {1, 1, 1, 1});
    // Half-transparent red over white gives 1, 0.5, 0.5 at full alpha. The hidden blue layer
    // covers this point too and must not show. The tolerance of two 8-bit steps leaves room for
    // rounding.
    expectPixelNear(pixel(image, 5, 5), {1, 0.5f, 0.5f, 1}, 2.0f / 255);
    expectPixelNear(pixel(image, 32, 22), {0, 0, 1, 1});
    undoOnce("Flatten Image");
    // Flattening removed the hidden layer and the group along with the rest, and the single undo
    // brings them all back.
    EXPECT_EQ(order(), "half hidden g(in)");
}

TEST_F(PageMergingTest, FlattenOnATransparentBackgroundKeepsTransparency) {
    quietly([&] { page->setBackgroundType(qik::PageBackground::transparent); });
    layer("half", {1, 0, 0, 0.5}, {0, 0, 10, 10});
    auto flat = std::dynamic_pointer_cast<ContentLayer>(flattenImage(*page));
    const auto image = flat->contentCanvas()->outputImage({});
    // The layer was made with straight red 1 at alpha 0.5; pixels are read back premultiplied,
    // hence red 0.5.
    expectPixelNear(pixel(image, 5, 5), {0.5f, 0, 0, 0.5f}, 2.0f / 255);
    expectPixelNear(pixel(image, 20, 20), {0, 0, 0, 0});
}

} // namespace
