/*
 * Exercises the conversion of a run of adjustment layers into a single colour lookup layer,
 * comparing the page before and after. The fixture paints ten differently coloured columns, stacks
 * inversion filters above them without recording undo steps, and starts the asynchronous
 * conversion through convert(), which services the main queue until the completion has run.
 * Results are then judged in two ways: order() gives the layer tree as text, and columns() samples
 * the composited colours. A test that compares colours has to call columns() before converting,
 * because the conversion replaces the layers in place.
 */
#include "LayerTreeTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/ColorLookup/ColorLookupFilter.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Page/PageColorLookupConversion.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

namespace {

using namespace qiktest;
using namespace std::chrono_literals;
using qik::AdjustmentLayer;
using qik::ColorLookupFilter;
using qik::GroupLayer;
using qik::ImageLayer;
using qik::Page;

// Holds both arguments of the completion so that a test can look at them after convert() has
// returned. A null error means success, so tests check the error before they use the layer.
struct PageOutcome {
    std::shared_ptr<AdjustmentLayer> layer;
    std::exception_ptr error;
};

// The framework's code of the error, -1 for a cancellation, 0 for none.
int pageCodeOf(const std::exception_ptr& error) {
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, so success has to skip the throw
        // and fall through to 0. An exception of any other type leaves this function and fails the
        // test.
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const qik::ImageKitError& e) {
        return e.code();
    } catch (const qtk::CancellationError&) {
        return -1;
    }
    return 0;
}

class PageColorLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        page = Page::make();
        page->setSize({20, 4});
        // Ten columns of two pixels, each its own colour.
        ci::Image colours = ci::Image::empty();
        // Column i covers x from 2i up to 2i + 2, and its red runs from 0 to 1 in ninths while
        // green runs the other way, so no two columns match. The sine gives blue a course that
        // does not follow the other two channels.
        for (int i = 0; i < 10; ++i) {
            const double t = i / 9.0;
            colours = solid({t, 1 - t, 0.5 + 0.4 * std::sin(7 * t), 1}, {2.0 * i, 0, 2, 4}).compositedOver(colours);
        }
        base = qik::ContentLayer::make();
        quietly([&] {
            page->rootLayer()->addLayer(base);
            canvasOf(*base).setPixels(colours, {0, 0, 20, 4}, qik::CoordinateSpace::page, page->bitDepth());
            base->setTitle("base");
        });
    }
    void quietly(const std::function<void()>& change) { qiktest::quietly(*page, change); }
    std::string order() const { return layerOrder(*page->rootLayer()); }

    // Puts the new layer on top of the given group, or of the root layer when `into` is null. Call
    // order is therefore stacking order, and the title is what order() prints.
    std::shared_ptr<AdjustmentLayer> invert(const std::string& name, double opacity = 1,
                                            qic::BlendMode mode = qic::BlendMode::normal,
                                            const std::shared_ptr<GroupLayer>& into = nullptr) {
        auto layer = AdjustmentLayer::make(qik::InvertFilter::make());
        quietly([&] {
            (into ? into : page->rootLayer())->addLayer(layer);
            layer->setTitle(name);
            layer->setOpacity(opacity);
            layer->setBlendMode(mode);
        });
        return layer;
    }
    std::shared_ptr<GroupLayer> group(const std::string& name) {
        auto made = GroupLayer::make();
        quietly([&] {
            page->rootLayer()->addLayer(made);
            made->setTitle(name);
        });
        return made;
    }
    // Starts the conversion, runs `meanwhile` before the main queue is serviced, and waits
    // for the completion.
    PageOutcome convert(const Page::Layers& layers, std::int64_t dimension, qtk::CancellationToken token = {},
                        const std::function<void()>& meanwhile = {}) {
        // The completion writes to these two locals by reference, so this function has to stay in
        // its frame until the completion has run.
        bool done = false;
        PageOutcome outcome;
        convertToColorLookup(*page, layers, dimension, "Baked", "Quorvin", token,
                             [&](std::shared_ptr<AdjustmentLayer> layer, std::exception_ptr error) {
                                 EXPECT_TRUE(dispatch::isMainThread());
                                 outcome = {std::move(layer), error};
                                 done = true;
                             });
        EXPECT_FALSE(done) << "the completion comes later, on the main queue";
        // Changes made here fall between the call and its completion, which is how the tests
        // cancel the work or alter the layer tree in mid-conversion.
        if (meanwhile) {
            meanwhile();
        }
        EXPECT_TRUE(dispatch::runMainUntil([&] { return done; }, 300s));
        return outcome;
    }
    std::vector<Px> columns() const {
        std::vector<Px> pixels;
        const qic::Image image = composite(*page);
        for (int i = 0; i < 10; ++i) {
            // Samples the second pixel of each pair: x is 1 for the first column and 19 for the
            // last, inside the page width of 20.
            pixels.push_back(pixel(image, 2 * i + 1, 1));
        }
        return pixels;
    }

    std::shared_ptr<Page> page;
    std::shared_ptr<qik::ContentLayer> base;
};

TEST_F(PageColorLookupTest, PredicateTakesUnbrokenRunsOfTurnedOnAdjustmentsBottomFirst) {
    auto a = invert("a");
    auto b = invert("b");
    auto c = invert("c");
    auto hidden = invert("hidden");
    // It sits directly above c, so the run {b, c, hidden} is unbroken and can only be refused
    // because this layer is turned off.
    quietly([&] { hidden->setTurnedOn(false); });
    auto passThrough = group("pass");
    invert("p1", 1, qic::BlendMode::normal, passThrough);
    invert("p2", 1, qic::BlendMode::normal, passThrough);
    auto normal = group("normal");
    invert("n1", 1, qic::BlendMode::normal, normal);
    // The group "pass" keeps the blend mode it was made with and is accepted. This one differs
    // from it by the normal blend mode, and that alone makes it refused.
    quietly([&] { normal->setBlendMode(qic::BlendMode::normal); });
    auto withPixels = group("pixels");
    invert("w1", 1, qic::BlendMode::normal, withPixels);
    quietly([&] { withPixels->addLayer(qik::ContentLayer::make()); });
    auto empty = group("empty");
    auto nested = group("nested");
    invert("x1", 1, qic::BlendMode::normal, nested);
    auto inner = GroupLayer::make();
    quietly([&] { nested->addLayer(inner); });
    // Puts an adjustment two levels down, so accepting "nested" requires the check to descend into
    // inner groups.
    invert("x2", 1, qic::BlendMode::normal, inner);

    const std::vector<std::pair<Page::Layers, bool>> cases{
        {{}, false},
        {{a}, true},
        {{a, b}, true},
        {{b, a}, false},
        {{a, b, c}, true},
        {{b, c, hidden}, false},
        {{base, a}, false},
        {{a, passThrough->layer(0)}, false},
        {{passThrough}, true},
        {{normal}, false},
        {{withPixels}, false},
        {{empty}, false},
        {{nested}, true},
        // Repeating one layer and leaving out another is no run.
        {{a, c, c}, false},
        {{a, a}, false},
    };
    // In the case {a, c, c} the layers a and c lie at indices 1 and 3, a span of three places for
    // three entries. Comparing the first and last index with the count would accept it, so each
    // entry has to be checked.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(canConvertToColorLookup(*page, cases[i].first), cases[i].second) << "case " << i;
    }

    // What the predicate refuses, and dimensions outside 2 … 256, fail with 701 unchanged.
    const std::string before = order();
    for (const auto& [layers, dimension] : std::vector<std::pair<Page::Layers, std::int64_t>>{
             {{b, a}, 4}, {{base}, 4}, {{}, 4}, {{a}, 1}, {{a}, 257}, {{a}, -3}}) {
        // Each pair has one thing wrong: a bad list comes with the valid dimension 4, a bad
        // dimension with the valid list {a}. Refusals also arrive through the completion, since
        // convert() expects nothing to be done when the call returns.
        EXPECT_EQ(pageCodeOf(convert(layers, dimension).error), 701);
    }
    EXPECT_EQ(order(), before);
    EXPECT_EQ(page->undoManager()->undoCount(), 0u);
}

TEST_F(PageColorLookupTest, ConvertedGroupGivesTheColoursTheGroupGaveAndUndoesInOneStep) {
    invert("below");
    auto passThrough = group("pass");
    // A straight blend, a partial one and a curved one (inverse × colour).
    invert("p1", 0.35, qic::BlendMode::normal, passThrough);
    // With an inversion, multiply gives x(1 − x), a curve that a table can only approximate
    // between its grid points. That is why this test uses 33 points per axis and allows a wider
    // tolerance than the others.
    invert("p2", 1, qic::BlendMode::multiply, passThrough);
    invert("p3", 0.6, qic::BlendMode::screen, passThrough);
    invert("above");
    const auto expected = columns();

    const PageOutcome outcome = convert({passThrough}, 33);
    ASSERT_FALSE(outcome.error) << pageCodeOf(outcome.error);
    ASSERT_TRUE(outcome.layer);
    EXPECT_EQ(order(), "base below new above");
    // Index 2 is where the group stood, above base and "below", so the layer has taken its exact
    // place.
    EXPECT_EQ(page->rootLayer()->layer(2), outcome.layer);
    const auto filter = std::dynamic_pointer_cast<ColorLookupFilter>(outcome.layer->adjustmentFilter());
    ASSERT_TRUE(filter && filter->lookupTable());
    EXPECT_EQ(filter->lookupTable()->dimension(), 33);
    EXPECT_EQ(filter->lookupTable()->title(), "Baked");
    EXPECT_EQ(filter->lookupTable()->copyright(), "Quorvin");
    EXPECT_EQ(filter->lookupTable()->originalFileName(), std::string("Baked.cube"));
    EXPECT_EQ(filter->page(), page);

    const auto converted = columns();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("column " + std::to_string(i));
        expectPixelNear(converted[i], expected[i], 2.5f / 255);
    }

    auto& um = *page->undoManager();
    // Closes the undo group of the current event, so that the conversion counts as a finished step
    // before the undo count is read.
    um.runLoopCycle();
    EXPECT_EQ(um.undoCount(), 1u);
    EXPECT_EQ(um.undoActionName(), "Convert to Color Lookup");
    um.undo();
    EXPECT_EQ(order(), "base below pass(p1 p2 p3) above");
    um.redo();
    EXPECT_EQ(order(), "base below new above");
}

TEST_F(PageColorLookupTest, AdjacentLayersBecomeOneLayerAtTheLowestPlace) {
    auto a = invert("a", 0.5);
    // At opacity 0.25 an inversion maps 0 to 0.25 and 1 to 0.75, with everything between on a
    // straight line. Chaining such lines gives another line, which two end points describe fully.
    auto b = invert("b", 0.25);
    invert("top");
    const auto expected = columns();
    const PageOutcome outcome = convert({a, b}, 2);
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(order(), "base new top");
    // Both are linear in the colour, so even two points per axis give them exactly.
    const auto converted = columns();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        expectPixelNear(converted[i], expected[i], 1.5f / 255);
    }
}

TEST_F(PageColorLookupTest, LargestTableThroughOneFilter) {
    auto a = invert("a");
    const auto expected = columns();
    const PageOutcome outcome = convert({a}, 256);
    ASSERT_FALSE(outcome.error) << pageCodeOf(outcome.error);
    const auto filter = std::dynamic_pointer_cast<ColorLookupFilter>(outcome.layer->adjustmentFilter());
    ASSERT_TRUE(filter && filter->lookupTable());
    EXPECT_EQ(filter->lookupTable()->dimension(), 256);
    // The table stores four elements for each of its 256³ grid points, 67,108,864 in total.
    EXPECT_EQ(filter->lookupTable()->data()->size(), std::size_t(256) * 256 * 256 * 4);
    const auto converted = columns();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        expectPixelNear(converted[i], expected[i], 1.0f / 255);
    }
}

TEST_F(PageColorLookupTest, CancelledOrChangedMeanwhileLeavesThePageAsItWas) {
    auto a = invert("a");
    auto b = invert("b");
    invert("c");
    auto& um = *page->undoManager();

    qtk::CancellationToken token;
    // The token is passed by value, yet cancelling the test's own copy reaches the running
    // conversion, so copies have to share their state.
    EXPECT_EQ(pageCodeOf(convert({a, b}, 17, token, [&] { token.cancel(); }).error), -1);
    EXPECT_EQ(order(), "base a b c");
    um.runLoopCycle();
    EXPECT_EQ(um.undoCount(), 0u);

    // The first layer gone: an internal inconsistency; another listed layer gone: refused
    // before anything is removed.
    const auto away = [&](const std::shared_ptr<ImageLayer>& layer) {
        // The layer is captured by copy because the returned function runs later, after the call
        // to `away` has ended.
        return [&, layer] { quietly([&] { page->rootLayer()->removeLayer(*layer); }); };
    };
    EXPECT_EQ(pageCodeOf(convert({a, b}, 2, {}, away(a)).error), 702);
    EXPECT_EQ(order(), "base b c");
    quietly([&] { page->rootLayer()->addLayer(a, 1); });
    EXPECT_EQ(pageCodeOf(convert({a, b}, 2, {}, away(b)).error), 701);
    // Layer a is still present, which shows that the whole list is checked again before the first
    // removal.
    EXPECT_EQ(order(), "base a c");
    um.runLoopCycle();
    EXPECT_EQ(um.undoCount(), 0u);

    // A layer added below the run meanwhile: the new layer still takes the run's place.
    quietly([&] { page->rootLayer()->addLayer(b, 2); });
    // The added layer shifts the run from indices 1 and 2 to 2 and 3. An index remembered from the
    // start would put the result below base, so the place has to be found on completion.
    const PageOutcome outcome =
        convert({a, b}, 2, {}, [&] { quietly([&] { page->rootLayer()->addLayer(AdjustmentLayer::make(), 0); }); });
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(order(), "new base new c");
    // Both the added untitled layer and the converted one print as "new", so the order alone
    // cannot tell them apart.
    EXPECT_EQ(page->rootLayer()->layer(2), outcome.layer);
}

} // namespace
