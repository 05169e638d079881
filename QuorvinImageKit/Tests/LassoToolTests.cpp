// The freehand and polygonal lassos against the tool tests' small host: the shape's bounds
// and mask, the Option switch between freehand and polygon with and without automatic
// confirmation, double and closing clicks, Delete, the 45-degree constraint and presets.
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LassoFeatures.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LassoSelectionShape.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LassoTools.hpp"
#include "QuorvinImageKit/Tests/SelectionTestSupport.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <span>
#include <thread>
#include <vector>

namespace qiktest {
namespace {

using Kind = qik::ToolEvent::Kind;
using Shape = qik::LassoSelectionShape;

class LassoToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_wasSnapping = qik::sharedSnappingController().isSnapping();
        qik::sharedSnappingController().setSnapping(false);
        controller = std::make_shared<TestController>();
        controller->onInvalidateRestorableState = [this] { ++restorableStateInvalidations; };
        resetPage();
    }
    void resetPage() {
        page = qik::Page::make();
        page->setSize({32, 24});
        page->outputImageCache()->setEnabled(false);
        page->undoManager()->removeAllActions();
        controller->page = page;
        controller->view.shownPage = page;
        controller->view.pageRect = {{0, 0}, {32, 24}};
    }
    void TearDown() override {
        drainMainQueue();
        qik::setSystemBeepHandler({});
        qik::sharedSnappingController().setSnapping(m_wasSnapping);
    }
    template <typename T>
    std::shared_ptr<T> make() {
        return qik::Tool::make<T>(controller);
    }
    qik::ToolEvent event(Kind kind, cg::Point pagePoint, std::uint32_t modifiers = 0, int clicks = 1) const {
        qik::ToolEvent e = qiktest::pageEvent(controller->view, pagePoint, modifiers);
        e.kind = kind;
        e.clickCount = clicks;
        return e;
    }
    void click(qik::Tool& tool, cg::Point at, std::uint32_t modifiers = 0, int clicks = 1) {
        tool.mouseDown(controller->view, event(Kind::mouseDown, at, modifiers, clicks), 1);
        tool.mouseUp(controller->view, event(Kind::mouseUp, at, modifiers, clicks), 1);
    }
    void flags(qik::Tool& tool, std::uint32_t modifiers) { tool.flagsChanged(event(Kind::mouseMoved, {}, modifiers)); }
    float at(double x, double y) const { return maskValue(*page->selectionMask(), x, y); }
    std::string lastStep() const {
        auto& undo = *page->selectionMask()->undoManager();
        undo.runLoopCycle();
        return undo.undoActionName();
    }

    std::shared_ptr<qik::Page> page;
    std::shared_ptr<TestController> controller;
    int restorableStateInvalidations = 0;

private:
    bool m_wasSnapping = false;
};

TEST_F(LassoToolTest, BoundsCoverThePixelCentresGrownByOne) {
    struct Case {
        std::vector<cg::Point> points;
        cg::Rect expected;
    };
    const Case cases[] = {
        {{{10.7, 3.2}, {20.2, 8.9}}, {{9, 2}, {13, 8}}},
        {{{4.0, 4.0}}, {{3, 3}, {3, 3}}},
        {{{1.2, 1.9}, {6.99, 1.0}, {3.5, 7.5}}, {{0, 0}, {8, 9}}},
    };
    auto tool = make<qik::LassoTool>();
    for (const auto& c : cases) {
        Shape shape(tool);
        std::vector<Shape::Point> points;
        for (const cg::Point& p : c.points) {
            points.push_back({p, true});
        }
        shape.setPolygonPoints(points);
        EXPECT_EQ(shape.bounds(), c.expected);
    }
}

TEST_F(LassoToolTest, TheShapeImageIsWhiteInsideAndAPathOffThePageIsAllBlack) {
    auto tool = make<qik::LassoTool>();
    Shape inside(tool);
    inside.setPolygonPoints({{{2, 2}, true}, {{20, 2}, false}, {{20, 14}, false}, {{2, 14}, false}});
    const ci::Image image = inside.makeShapeImage();
    EXPECT_NEAR(pixel(image, 10.5, 8.5)[0], 1, 0.01);
    EXPECT_NEAR(pixel(image, 25.5, 8.5)[0], 0, 0.01);
    EXPECT_NEAR(pixel(image, 10.5, 20.5)[0], 0, 0.01);

    // Wholly beside the page: nothing selected there, not a memory failure.
    Shape outside(tool);
    outside.setPolygonPoints({{{40, 30}, true}, {{60, 30}, false}, {{60, 50}, false}});
    ci::Image black;
    EXPECT_NO_THROW(black = outside.makeShapeImage());
    EXPECT_NEAR(pixel(black, 50.5, 35.5)[0], 0, 0.01);
    EXPECT_NEAR(pixel(black, 5.5, 5.5)[0], 0, 0.01);
    EXPECT_NEAR(pixel(black, 5.5, 5.5)[3], 1, 0.01);

    // Without a page the shape is inconsistent.
    controller->page = nullptr;
    auto orphanTool = make<qik::LassoTool>();
    Shape orphan(orphanTool);
    orphan.setPolygonPoints({{{2, 2}, true}, {{9, 2}, false}, {{9, 9}, false}});
    EXPECT_EQ(errorCode([&] { static_cast<void>(orphan.makeShapeImage()); }), 702);
}

TEST_F(LassoToolTest, AFreehandDragIsAppliedOnReleaseAsOneStepAndShortStepsAddNoPoint) {
    auto tool = make<qik::LassoTool>();
    tool->mouseDown(controller->view, event(Kind::mouseDown, {4, 4}), 1);
    auto* shape = tool->lassoShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->mode(), Shape::Mode::regular);
    tool->mouseDragged(controller->view, event(Kind::mouseDragged, {4.5, 4.5}), 1);
    EXPECT_EQ(shape->polygonPoints().size(), 1U) << "a step under one pixel";
    for (const cg::Point p : {cg::Point{20, 4}, cg::Point{20, 16}, cg::Point{4, 16}}) {
        tool->mouseDragged(controller->view, event(Kind::mouseDragged, p), 1);
    }
    EXPECT_EQ(shape->polygonPoints().size(), 4U);
    EXPECT_FALSE(shape->polygonPoints()[1].isUserPoint);
    tool->mouseUp(controller->view, event(Kind::mouseUp, {4, 16}), 1);
    EXPECT_EQ(tool->selectionShapeBuilder(), nullptr);
    EXPECT_NEAR(at(12.5, 10.5), 1, 0.01);
    EXPECT_NEAR(at(26.5, 10.5), 0, 0.01);
    EXPECT_EQ(lastStep(), "Lasso");

    // Two points select nothing and are dropped.
    tool->mouseDown(controller->view, event(Kind::mouseDown, {1, 1}), 1);
    tool->mouseDragged(controller->view, event(Kind::mouseDragged, {3, 1}), 1);
    tool->mouseUp(controller->view, event(Kind::mouseUp, {3, 1}), 1);
    ASSERT_NE(tool->lassoShape(), nullptr);
    EXPECT_TRUE(tool->lassoShape()->polygonPoints().empty());
    EXPECT_FALSE(tool->isMarchingAntsRunning());
    EXPECT_NEAR(at(12.5, 10.5), 1, 0.01);
}

TEST_F(LassoToolTest, ReleasingOptionAfterClicksAppliesThreeOrMoreAndDiscardsFewer) {
    struct Case {
        int clicks;
        bool applied;
    };
    const cg::Point corners[] = {{2, 2}, {22, 2}, {22, 18}};
    for (const Case c : {Case{2, false}, Case{3, true}}) {
        resetPage();
        auto tool = make<qik::LassoTool>();
        for (int i = 0; i < c.clicks; ++i) {
            click(*tool, corners[i], qik::ToolEvent::option);
            ASSERT_NE(tool->lassoShape(), nullptr);
            EXPECT_EQ(tool->lassoShape()->mode(), Shape::Mode::polygonal);
        }
        flags(*tool, 0);
        if (c.applied) {
            EXPECT_EQ(tool->selectionShapeBuilder(), nullptr);
            EXPECT_NEAR(at(18.5, 6.5), 1, 0.01);
            EXPECT_NEAR(at(4.5, 16.5), 0, 0.01);
        } else {
            ASSERT_NE(tool->lassoShape(), nullptr);
            EXPECT_TRUE(tool->lassoShape()->polygonPoints().empty());
            EXPECT_TRUE(page->selectionMask()->canvas()->isEmpty()) << "nothing written";
        }
    }
}

TEST_F(LassoToolTest, OptionOnThePolygonalLassoDrawsFreehandWithoutFinishing) {
    auto tool = make<qik::PolygonalLassoTool>();
    click(*tool, {2, 2});
    auto* shape = tool->lassoShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->mode(), Shape::Mode::polygonal);
    click(*tool, {20, 2});
    click(*tool, {20, 12});
    flags(*tool, qik::ToolEvent::option);
    ASSERT_EQ(tool->lassoShape(), shape) << "no automatic confirmation";
    EXPECT_EQ(shape->mode(), Shape::Mode::regular);
    tool->mouseDown(controller->view, event(Kind::mouseDown, {10, 16}, qik::ToolEvent::option), 1);
    tool->mouseDragged(controller->view, event(Kind::mouseDragged, {4, 16}, qik::ToolEvent::option), 1);
    tool->mouseUp(controller->view, event(Kind::mouseUp, {4, 16}, qik::ToolEvent::option), 1);
    ASSERT_EQ(tool->lassoShape(), shape);
    EXPECT_EQ(shape->polygonPoints().size(), 5U);
    EXPECT_FALSE(shape->polygonPoints().back().isUserPoint);
    flags(*tool, 0);
    EXPECT_EQ(shape->mode(), Shape::Mode::polygonal);
    EXPECT_TRUE(page->selectionMask()->canvas()->isEmpty());
}

TEST_F(LassoToolTest, ADoubleClickFinishesFromThreePointsAndAReleaseOnTheStartFromFour) {
    {
        auto tool = make<qik::PolygonalLassoTool>();
        click(*tool, {2, 2});
        click(*tool, {20, 2}, 0, 2);
        ASSERT_NE(tool->lassoShape(), nullptr);
        EXPECT_EQ(tool->lassoShape()->polygonPoints().size(), 2U) << "a second click adds a point";
        click(*tool, {20, 14}, 0, 2);
        ASSERT_NE(tool->lassoShape(), nullptr) << "with two points a double click only adds one";
        EXPECT_EQ(tool->lassoShape()->polygonPoints().size(), 3U);
        click(*tool, {20, 14}, 0, 2);
        EXPECT_EQ(tool->lassoShape(), nullptr);
        EXPECT_NEAR(at(16.5, 6.5), 1, 0.01);
        EXPECT_EQ(lastStep(), "Polygonal Lasso");
    }
    resetPage();
    {
        auto tool = make<qik::PolygonalLassoTool>();
        click(*tool, {2, 2});
        click(*tool, {20, 2});
        click(*tool, {4, 2.5}); // near the start with three points: an ordinary corner
        ASSERT_NE(tool->lassoShape(), nullptr);
        EXPECT_EQ(tool->lassoShape()->polygonPoints().size(), 3U);
        tool->cancelSelection();
        EXPECT_EQ(tool->lassoShape(), nullptr);
        click(*tool, {2, 2});
        click(*tool, {20, 2});
        click(*tool, {20, 16});
        click(*tool, {5.6, 5.5}); // 5.02 view points from the start
        ASSERT_NE(tool->lassoShape(), nullptr);
        tool->lassoShape()->removeLastUserPoint();
        click(*tool, {5.5, 5.5}); // 4.95
        EXPECT_EQ(tool->lassoShape(), nullptr);
        EXPECT_NEAR(at(18.5, 4.5), 1, 0.01);
        EXPECT_NEAR(at(4.5, 12.5), 0, 0.01);
    }
}

TEST_F(LassoToolTest, DeleteRemovesBackToThePreviousAnchorAndBeepsOnAnEmptyPolygon) {
    int beeps = 0;
    qik::setSystemBeepHandler([&] { ++beeps; });
    qik::ToolEvent del;
    del.characters = "\x7f";
    auto tool = make<qik::PolygonalLassoTool>();
    EXPECT_FALSE(tool->keyDown(del)) << "no lasso shape";
    click(*tool, {2, 2});
    auto* shape = tool->lassoShape();
    ASSERT_NE(shape, nullptr);
    shape->setPolygonPoints({{{2, 2}, true}, {{6, 2}, false}, {{8, 2}, false}, {{10, 2}, true}, {{12, 4}, true}});
    EXPECT_TRUE(tool->keyDown(del));
    EXPECT_EQ(shape->polygonPoints().size(), 4U) << "one anchor after an anchor";
    EXPECT_TRUE(tool->keyDown(del));
    EXPECT_EQ(shape->polygonPoints(), (std::vector<Shape::Point>{{{2, 2}, true}})) << "the dragged run goes too";
    EXPECT_TRUE(tool->keyDown(del));
    EXPECT_TRUE(shape->polygonPoints().empty());
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(tool->keyDown(del));
    EXPECT_EQ(beeps, 1);
    shape->removeLastUserPoint();
    EXPECT_TRUE(shape->polygonPoints().empty());

    // Freehand mode leaves Delete to others.
    auto freehand = make<qik::LassoTool>();
    freehand->mouseDown(controller->view, event(Kind::mouseDown, {2, 2}), 1);
    EXPECT_FALSE(freehand->keyDown(del));
}

TEST_F(LassoToolTest, AnglesSnapToTheNearestMultipleOfFortyFiveAtTheSameDistance) {
    struct Case {
        double degrees;
        double expected;
    };
    const Case cases[] = {{22.4, 0}, {22.5, 45}, {-10, 0}, {100, 90}, {200, 180}, {337.6, 0}, {-67.6, 270}};
    const cg::Point a{3, 4};
    for (const auto& c : cases) {
        const double r = c.degrees * std::numbers::pi / 180;
        const cg::Point b{a.x + 10 * std::cos(r), a.y + 10 * std::sin(r)};
        const cg::Point s = qik::angleSnapped(a, b);
        const double e = c.expected * std::numbers::pi / 180;
        EXPECT_NEAR(s.x, a.x + 10 * std::cos(e), 1e-9) << c.degrees;
        EXPECT_NEAR(s.y, a.y + 10 * std::sin(e), 1e-9) << c.degrees;
    }
}

TEST_F(LassoToolTest, ShiftConstrainsAPolygonCornerAndTheStraightSegmentFollowsThePointer) {
    auto tool = make<qik::PolygonalLassoTool>();
    click(*tool, {2, 2});
    auto* shape = tool->lassoShape();
    ASSERT_NE(shape, nullptr);
    tool->mouseMoved(controller->view, event(Kind::mouseMoved, {12, 3}));
    ASSERT_EQ(shape->liveWirePoints().size(), 1U);
    EXPECT_EQ(shape->liveWirePoints()[0].cgPoint, (cg::Point{12, 3}));
    EXPECT_TRUE(shape->liveWirePoints()[0].isUserPoint);
    tool->mouseExited(event(Kind::mouseMoved, {12, 3}));
    EXPECT_TRUE(shape->liveWirePoints().empty());
    click(*tool, {12, 3}, qik::ToolEvent::shift);
    const cg::Point corner = shape->polygonPoints().back().cgPoint;
    EXPECT_NEAR(corner.y, 2, 1e-9);
    EXPECT_NEAR(corner.x, 2 + std::hypot(10, 1), 1e-9);
}

TEST_F(LassoToolTest, AntiAliasReachesTheCurrentShapeAndPresetsTakeOnlyABoolean) {
    auto tool = make<qik::LassoTool>();
    tool->mouseDown(controller->view, event(Kind::mouseDown, {2, 2}), 1);
    ASSERT_NE(tool->lassoShape(), nullptr);
    EXPECT_TRUE(tool->lassoShape()->antiAlias());
    tool->setAntiAlias(false);
    EXPECT_FALSE(tool->lassoShape()->antiAlias());
    const int before = restorableStateInvalidations;
    fnd::plist::Dictionary wrongType;
    wrongType.set("Anti Alias", fnd::plist::Value(std::string("yes")));
    tool->applyPreset(wrongType);
    EXPECT_FALSE(tool->antiAlias());
    EXPECT_GT(restorableStateInvalidations, before) << "assigned again all the same";
    fnd::plist::Dictionary on;
    on.set("Anti Alias", fnd::plist::Value(true));
    tool->applyPreset(on);
    EXPECT_TRUE(tool->antiAlias());
    EXPECT_TRUE(tool->lassoShape()->antiAlias());
}

// ---- The magnetic lasso

// Black on the left, white from column 20 on: one vertical step edge.
ci::Image lassoStepEdge(const cg::Rect& page) {
    return ci::Image::constant(ci::Color{1, 1, 1, 1})
        .cropped({{20, 0}, {page.width() - 20, page.height()}})
        .compositedOver(ci::Image::constant(ci::Color{0, 0, 0, 1}))
        .cropped(page);
}

TEST(LassoFeatures, TheGradientCostIsLowOnTheEdgeAndAFlatImageHasNone) {
    const cg::Rect extent{{0, 0}, {40, 30}};
    const ci::Image image = lassoStepEdge(extent);
    const ci::Image cost =
        qik::gradientMagnitudeCostImage(qik::partialDerivativeXImage(image), qik::partialDerivativeYImage(image));
    EXPECT_LT(pixel(cost, 19.5, 15.5)[0], 0.05);
    EXPECT_LT(pixel(cost, 20.5, 15.5)[0], 0.05);
    EXPECT_GT(pixel(cost, 5.5, 15.5)[0], pixel(cost, 17.5, 15.5)[0]);
    EXPECT_GT(pixel(cost, 5.5, 15.5)[0], 0.5);
    const ci::Image z = qik::laplacianZeroCrossingImage(image);
    EXPECT_EQ(z.extent(), extent);
    EXPECT_LT(std::min(pixel(z, 19.5, 15.5)[0], pixel(z, 20.5, 15.5)[0]), 0.75) << "a crossing at the edge";
    EXPECT_NEAR(pixel(z, 35.5, 15.5)[0], 1, 0.01) << "none on flat ground";

    const ci::Image flat = ci::Image::constant(ci::Color{0.3, 0.6, 0.2, 1}).cropped(extent);
    EXPECT_EQ(errorCode([&] {
                  static_cast<void>(qik::gradientMagnitudeCostImage(qik::partialDerivativeXImage(flat),
                                                                    qik::partialDerivativeYImage(flat)));
              }),
              702);
}

// What the features need of their kernels, where the framework's units of the same purpose
// answer otherwise.
TEST(LassoFeatures, TheKernelsKeepTheSignMarkCrossingsDarkAndMeasureEachChannel) {
    const cg::Rect extent{{0, 0}, {8, 4}};
    const auto solid = [&](ci::Color c) { return ci::Image::constant(c).cropped(extent); };
    // The largest channel with its sign: a Laplacian's crossings live in it.
    const auto largest = pixel(qik::maximumMagnitudeChannelImage(solid({-0.7, 0.2, 0.5, 1})), 1.5, 1.5);
    EXPECT_NEAR(largest[0], -0.7, 1e-6);
    EXPECT_NEAR(largest[2], -0.7, 1e-6);
    // The gradient's length channel by channel.
    const auto length =
        pixel(qik::channelsEuclidianDistanceImage(solid({3, 0.6, 0, 1}), solid({4, 0.8, 1, 1})), 1.5, 1.5);
    EXPECT_NEAR(length[0], 5, 1e-5);
    EXPECT_NEAR(length[1], 1, 1e-6);
    EXPECT_NEAR(length[2], 1, 1e-6);
    // -1 up to column 4, then 0.5: the crossing dark on the side nearer zero, 1 elsewhere.
    const ci::Image step = solid({0.5, 0.5, 0.5, 1}).cropped({{4, 0}, {4, 4}}).compositedOver(solid({-1, -1, -1, 1}));
    const ci::Image crossings = qik::zeroCrossingImage(step);
    struct Case {
        double x;
        float expected;
    };
    for (const Case c : {Case{3.5, 1}, Case{4.5, 0}, Case{6.5, 1}}) {
        EXPECT_EQ(pixel(crossings, c.x, 1.5)[0], c.expected) << c.x;
    }
}

class MagneticLassoTest : public LassoToolTest {
protected:
    void SetUp() override {
        LassoToolTest::SetUp();
        page->setSize({40, 30});
        controller->view.pageRect = {{0, 0}, {40, 30}};
        auto layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        const cg::Rect extent{{0, 0}, {40, 30}};
        static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
            .setPixels(lassoStepEdge(extent), extent, qik::CoordinateSpace::page, page->bitDepth());
        page->undoManager()->removeAllActions();
        page->selectionMask()->undoManager()->removeAllActions();
    }
    // Until the search from the last anchor has ended and its completion ran.
    static void waitForTheMap(const qik::LassoSelectionShape& shape) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            drainMainQueue();
            if (shape.liveWireMap() && shape.liveWireMap()->state() == qik::LiveWireMapState::complete) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FAIL() << "the search did not complete";
    }
};

TEST_F(MagneticLassoTest, TheWireFollowsTheEdgeAndTheConfirmedShapeEndsThere) {
    auto tool = make<qik::MagneticLassoTool>();
    click(*tool, {20.3, 2.5});
    auto* shape = tool->lassoShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->mode(), Shape::Mode::polygonal);
    EXPECT_TRUE(shape->isUsingIntelligentLiveWire());
    EXPECT_FALSE(shape->isAutoConfirmingSelection());
    waitForTheMap(*shape);
    tool->mouseMoved(controller->view, event(Kind::mouseMoved, {20.6, 26.5}));
    const auto& wire = shape->liveWirePoints();
    ASSERT_GE(wire.size(), 20U);
    for (const auto& p : wire) {
        EXPECT_GE(p.cgPoint.x, 19);
        EXPECT_LE(p.cgPoint.x, 21.5);
        EXPECT_FALSE(p.isUserPoint);
        EXPECT_EQ(p.cgPoint.x - std::floor(p.cgPoint.x), 0.5) << "pixel centres";
    }
    EXPECT_EQ(wire.back().cgPoint, (cg::Point{20.5, 26.5})) << "the wire ends at the pointer";

    // Holding Option draws the straight segment instead.
    flags(*tool, qik::ToolEvent::option);
    ASSERT_EQ(shape->liveWirePoints().size(), 1U);
    EXPECT_TRUE(shape->liveWirePoints()[0].isUserPoint);
    flags(*tool, 0);

    click(*tool, {20.6, 26.5});
    waitForTheMap(*shape);
    // Across flat ground the edge would pull the wire back: straight segments with Option.
    click(*tool, {36, 26}, qik::ToolEvent::option);
    click(*tool, {36, 3}, qik::ToolEvent::option);
    EXPECT_EQ(shape->polygonPoints()[shape->polygonPoints().size() - 2].cgPoint, (cg::Point{36, 26}));
    tool->confirmSelection();
    EXPECT_EQ(tool->selectionShapeBuilder(), nullptr);
    EXPECT_NEAR(at(28.5, 14.5), 1, 0.01);
    EXPECT_NEAR(at(22.5, 14.5), 1, 0.01);
    EXPECT_NEAR(at(17.5, 14.5), 0, 0.01) << "the left side of the edge stays out";
    EXPECT_EQ(lastStep(), "Magnetic Lasso");
}

// A wire of 40 points along row 0 from (1.5, 0.5), then `tail` more going down column 40.
std::vector<Shape::Point> coolingWire(int tail) {
    std::vector<Shape::Point> wire;
    for (int i = 0; i < 40; ++i) {
        wire.push_back({{1.5 + i, 0.5}, false});
    }
    for (int i = 0; i <= tail; ++i) {
        wire.push_back({{40.5, 1.5 + i}, false});
    }
    return wire;
}

TEST_F(LassoToolTest, AStableGrowingWireFreezesOnTheNinthUpdateAfterAQuarterSecondFarFromTheStart) {
    struct Case {
        cg::Point start; // the path's first point
        bool freezes;
    };
    for (const Case c : {Case{{0.5, 0.5}, true}, Case{{40.5, 30.5}, false}}) {
        auto tool = make<qik::MagneticLassoTool>();
        Shape shape(tool);
        shape.setUsingIntelligentLiveWire(true);
        shape.setPolygonPoints({{c.start, true}, {{0.5, 0.5}, true}});
        shape.setLiveWirePoints(coolingWire(0));
        EXPECT_EQ(shape.annealingCounter(), 0) << "nothing shared with the empty wire";
        shape.setLiveWirePoints(coolingWire(1));
        EXPECT_EQ(shape.annealingCounter(), 1);
        EXPECT_EQ(shape.annealedLiveWireNodesCount(), 41U);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(320);
        while (std::chrono::steady_clock::now() < until) {
            drainMainQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        drainMainQueue();
        shape.setLiveWirePoints(coolingWire(1)); // equal: no update at all
        for (int tail = 2; tail <= 8; ++tail) {
            shape.setLiveWirePoints(coolingWire(tail));
            ASSERT_EQ(shape.polygonPoints().size(), 2U) << "update " << tail;
        }
        EXPECT_EQ(shape.annealingCounter(), 8);
        shape.setLiveWirePoints(coolingWire(9));
        if (!c.freezes) {
            EXPECT_EQ(shape.polygonPoints().size(), 2U) << "the end lies within 32 pixels of the start";
            continue;
        }
        const auto& path = shape.polygonPoints();
        ASSERT_EQ(path.size(), 2U + 41U + 1U);
        EXPECT_EQ(path[path.size() - 2].cgPoint, path.back().cgPoint) << "the frozen end stands twice";
        EXPECT_FALSE(path[path.size() - 2].isUserPoint);
        EXPECT_TRUE(path.back().isUserPoint);
        EXPECT_EQ(path.back().cgPoint, (cg::Point{40.5, 1.5}));
        EXPECT_EQ(shape.annealingCounter(), 0);
        EXPECT_TRUE(shape.liveWirePoints().empty());
        shape.removeLastUserPoint();
        EXPECT_EQ(shape.polygonPoints().size(), 2U) << "the anchor and its frozen segment go at once";
    }
}

TEST_F(LassoToolTest, AShortStablePrefixOrNoLiveWireNeverCountsUp) {
    auto tool = make<qik::MagneticLassoTool>();
    Shape plain(tool);
    plain.setPolygonPoints({{{0.5, 0.5}, true}});
    plain.setLiveWirePoints(coolingWire(0));
    plain.setLiveWirePoints(coolingWire(1));
    EXPECT_EQ(plain.annealingCounter(), 0) << "without the live wire";

    Shape zoomedOut(tool);
    zoomedOut.setUsingIntelligentLiveWire(true);
    zoomedOut.setViewFactors(0.5, 1); // 64 pixels needed
    zoomedOut.setPolygonPoints({{{0.5, 0.5}, true}});
    zoomedOut.setLiveWirePoints(coolingWire(0));
    zoomedOut.setLiveWirePoints(coolingWire(1));
    EXPECT_EQ(zoomedOut.annealingCounter(), 0) << "41 stable points are too few at zoom 0.5";

    // Before the quarter second has passed nothing freezes, however many updates come.
    Shape hurried(tool);
    hurried.setUsingIntelligentLiveWire(true);
    hurried.setPolygonPoints({{{0.5, 0.5}, true}});
    for (int tail = 0; tail <= 12; ++tail) {
        hurried.setLiveWirePoints(coolingWire(tail));
    }
    EXPECT_EQ(hurried.annealingCounter(), 12);
    EXPECT_EQ(hurried.polygonPoints().size(), 1U);
}

TEST_F(MagneticLassoTest, AClickBesideTheEdgeSnapsOntoItOnlyWithSnappingAndTheLiveWire) {
    struct Case {
        cg::Point click;
        bool snapping;
        bool liveWire;
        bool snaps;
    };
    const Case cases[] = {
        {{17.2, 10.3}, true, true, true},   // three pixels beside the edge
        {{23.1, 12.3}, true, true, true},   // on the other side
        {{17.6, 0.4}, true, true, true},    // in the bottom row, where the blurs clamp
        {{22.7, 29.6}, true, true, true},   // in the top row
        {{17.2, 10.3}, false, true, false}, // "Snap" off
        {{17.2, 10.3}, true, false, false}, // no live wire
        {{5.2, 10.3}, true, true, false},   // flat ground all round
        {{-3.0, 10.3}, true, true, false},  // off the page
    };
    auto tool = make<qik::MagneticLassoTool>();
    for (const auto& c : cases) {
        qik::sharedSnappingController().setSnapping(c.snapping);
        Shape shape(tool);
        shape.setUsingIntelligentLiveWire(c.liveWire);
        const cg::Point snapped = shape.snapToEdge(c.click, controller->view);
        if (!c.snaps) {
            EXPECT_EQ(snapped, c.click) << c.click.x;
            continue;
        }
        EXPECT_TRUE(snapped.x == 19.5 || snapped.x == 20.5) << snapped.x;
        EXPECT_EQ(snapped.y, std::floor(c.click.y) + 0.5) << "the nearest of the equally dark pixels";
    }
}

// A snapping click on a page without features returns before they are begun: its anchor
// stands at the click until then, and lands where a click that waited lands; the wire from
// it is that click's wire. A second click before the first's snap has landed waits for it.
TEST_F(MagneticLassoTest, ASnappingClickReturnsAtOnceAndItsAnchorAndWireAreAWaitingClicks) {
    qik::sharedSnappingController().setSnapping(true);
    auto tool = make<qik::MagneticLassoTool>();
    const cg::Point first{17.2, 10.3};
    const cg::Point second{23.1, 25.3};
    // The points a click that waits for the snap gets, and its wire to the pointer.
    Shape waiting(tool);
    waiting.setUsingIntelligentLiveWire(true);
    const cg::Point firstSnapped = waiting.snapToEdge(first, controller->view);
    const cg::Point secondSnapped = waiting.snapToEdge(second, controller->view);
    ASSERT_NE(firstSnapped, first);
    ASSERT_NE(secondSnapped, second);

    struct Case {
        const char* name;
        bool secondClickAtOnce;
    };
    for (const Case c : {Case{"one click", false}, Case{"a second click at once", true}}) {
        SCOPED_TRACE(c.name);
        auto clicking = make<qik::MagneticLassoTool>();
        clicking->mouseDown(controller->view, event(Kind::mouseDown, first), 1);
        auto* shape = clicking->lassoShape();
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->polygonPoints().back().cgPoint, first) << "the click does not wait for the features";
        clicking->mouseUp(controller->view, event(Kind::mouseUp, first), 1);
        if (c.secondClickAtOnce) {
            click(*clicking, second);
            ASSERT_GE(shape->polygonPoints().size(), 2U);
            EXPECT_EQ(shape->polygonPoints().front().cgPoint, firstSnapped);
            EXPECT_EQ(shape->polygonPoints().back().cgPoint, secondSnapped);
            waitForTheMap(*shape);
            clicking->cancelSelection();
            continue;
        }
        waitForTheMap(*shape);
        ASSERT_EQ(shape->polygonPoints().size(), 1U);
        EXPECT_EQ(shape->polygonPoints().back().cgPoint, firstSnapped);
        clicking->mouseMoved(controller->view, event(Kind::mouseMoved, {20.6, 26.5}));
        const auto wire = shape->liveWirePoints();
        ASSERT_GE(wire.size(), 10U);

        // The same anchor placed by a click that needs no snap gives the same wire.
        qik::sharedSnappingController().setSnapping(false);
        auto plain = make<qik::MagneticLassoTool>();
        click(*plain, firstSnapped);
        waitForTheMap(*plain->lassoShape());
        plain->mouseMoved(controller->view, event(Kind::mouseMoved, {20.6, 26.5}));
        EXPECT_EQ(plain->lassoShape()->liveWirePoints(), wire);
        plain->cancelSelection();
        qik::sharedSnappingController().setSnapping(true);
        clicking->cancelSelection();
    }
}

// Black, then white from column 20, except rows 10 to 19, white from column 26: the edge
// steps aside for ten rows.
ci::Image lassoBentEdge(const cg::Rect& page) {
    return ci::Image::constant(ci::Color{0, 0, 0, 1})
        .cropped({{20, 10}, {6, 10}})
        .compositedOver(lassoStepEdge(page))
        .cropped(page);
}

// A wire from the bottom of the page to its top along the edge: through rows 11 to 19 it keeps
// to the step aside when the edge is bent, else to column 20.
void expectTheWireOnTheEdge(const std::vector<Shape::Point>& wire, bool bent) {
    ASSERT_GE(wire.size(), 20U);
    for (const auto& p : wire) {
        if (p.cgPoint.y > 11 && p.cgPoint.y < 19) {
            if (bent) {
                EXPECT_GE(p.cgPoint.x, 25) << "row " << p.cgPoint.y;
            } else {
                EXPECT_LE(p.cgPoint.x, 21) << "row " << p.cgPoint.y;
            }
        }
    }
}

// A page changed while a shape is open (an edit, an undo of one): the wire and the snapping
// follow the page as it is now, not the features prepared before.
TEST_F(MagneticLassoTest, APageChangedMidShapeIsSearchedAndSnappedAsItIsNow) {
    const cg::Rect extent{{0, 0}, {40, 30}};
    const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(page->rootLayer()->layers().front());
    ASSERT_NE(layer, nullptr);
    auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
    struct Case {
        const char* name;
        bool bentBefore; // the page when the shape opens
        bool undo;       // the change: an undo of the bend, else drawing it
        bool bentAfter;
    };
    const Case cases[] = {
        {"an edit bends the edge", false, false, true},
        {"an undo straightens it", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.setPixels(lassoStepEdge(extent), extent, qik::CoordinateSpace::page, page->bitDepth());
        page->undoManager()->removeAllActions();
        if (c.bentBefore) {
            canvas.setPixels(lassoBentEdge(extent), extent, qik::CoordinateSpace::page, page->bitDepth());
        }
        qik::sharedSnappingController().setSnapping(false);
        auto tool = make<qik::MagneticLassoTool>();
        click(*tool, {20.3, 2.5});
        auto* shape = tool->lassoShape();
        ASSERT_NE(shape, nullptr);
        waitForTheMap(*shape);
        if (c.undo) {
            page->undoManager()->runLoopCycle();
            ASSERT_TRUE(page->undoManager()->canUndo());
            page->undoManager()->undo();
        } else {
            canvas.setPixels(lassoBentEdge(extent), extent, qik::CoordinateSpace::page, page->bitDepth());
        }
        waitForTheMap(*shape);
        tool->mouseMoved(controller->view, event(Kind::mouseMoved, {20.6, 26.5}));
        expectTheWireOnTheEdge(shape->liveWirePoints(), c.bentAfter);
        // A click between the two places the edge may stand snaps onto where it stands now.
        qik::sharedSnappingController().setSnapping(true);
        const cg::Point snapped = shape->snapToEdge({23.7, 15.3}, controller->view);
        if (c.bentAfter) {
            EXPECT_TRUE(snapped.x == 25.5 || snapped.x == 26.5) << snapped.x;
        } else {
            EXPECT_TRUE(snapped.x == 19.5 || snapped.x == 20.5) << snapped.x;
        }
        tool->cancelSelection();
    }
}

// Told of every publication of the page's picture; registered after the shape's watch, so the
// shape has handled a publication by the time this is told of it.
class PublicationCount final : public qic::ImageConsumer {
public:
    void invalidateInputImage(qic::ImageProvider& /*sender*/, const cg::Rect& /*rect*/) override { ++count; }
    int count = 0;
};

// The page published again while a shape is open, as another window's work publishes it: a
// publication that changes no pixel (a layer telling of a change it did not make) leaves the
// features and the search as they are; an edit restarts them, and the wire follows it.
TEST_F(MagneticLassoTest, APublicationThatChangesNoPixelKeepsTheSearchAndAnEditRestartsIt) {
    const cg::Rect extent{{0, 0}, {40, 30}};
    const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(page->rootLayer()->layers().front());
    ASSERT_NE(layer, nullptr);
    auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
    const auto& cache = page->outputImageCache();
    cache->setEnabled(true);
    const auto told = std::make_shared<PublicationCount>();
    // Until the change has been published and every consumer told.
    const auto publish = [&](const std::function<void()>& change) {
        const int before = told->count;
        change();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            drainMainQueue();
            if (told->count > before && cache->currentPicture()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    const auto announceUnchanged = [&] { canvas.broadcastOutputImageChange(extent); };
    cache->addImageConsumer(told);
    ASSERT_TRUE(publish(announceUnchanged)) << "the first picture";
    cache->removeImageConsumer(*told);

    auto tool = make<qik::MagneticLassoTool>();
    click(*tool, {20.3, 2.5});
    auto* shape = tool->lassoShape();
    ASSERT_NE(shape, nullptr);
    waitForTheMap(*shape);
    cache->addImageConsumer(told);
    const std::uint64_t searched = shape->liveWireMap()->generation();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(publish(announceUnchanged));
        EXPECT_EQ(shape->liveWireMap()->generation(), searched) << "no pixel changed: nothing restarts";
        EXPECT_EQ(shape->liveWireMap()->state(), qik::LiveWireMapState::complete);
    }

    ASSERT_TRUE(publish(
        [&] { canvas.setPixels(lassoBentEdge(extent), extent, qik::CoordinateSpace::page, page->bitDepth()); }));
    EXPECT_NE(shape->liveWireMap()->generation(), searched) << "an edit restarts the search";
    waitForTheMap(*shape);
    tool->mouseMoved(controller->view, event(Kind::mouseMoved, {20.6, 26.5}));
    expectTheWireOnTheEdge(shape->liveWirePoints(), true);
    cache->removeImageConsumer(*told);
    tool->cancelSelection();
}

// The selection mask's values over the page, rows from the bottom.
std::vector<float> selectedValues(const qik::Page& page) {
    const cg::Rect extent{{0, 0}, {static_cast<double>(page.size().width), static_cast<double>(page.size().height)}};
    const ci::Image mask =
        page.selectionMask()->canvas()->outputImage(qic::RenderContext::defaultNoCaching()).ciImage().cropped(extent);
    const qic::PixelBuffer<qic::PixelGray32> buffer(mask, extent, "");
    const std::int64_t height = buffer.size().height;
    return buffer.withUnsafeBuffer([&](std::span<const qic::PixelGray32> pixels) {
        std::vector<float> values;
        // The buffer's rows run from the top.
        for (std::int64_t y = 0; y < height; ++y) {
            for (std::int64_t x = 0; x < buffer.size().width; ++x) {
                values.push_back(
                    pixels[static_cast<std::size_t>((height - 1 - y) * buffer.pixelsPerRow() + x)].grayComponent);
            }
        }
        return values;
    });
}

// The first click after the page changed snaps once the changed page's features are begun.
// Confirming the shape before then selects what confirming after the snap has landed selects,
// whether by a double click, the panel's confirm or a closing click; Escape meanwhile discards
// the shape, and the features begun later touch nothing.
TEST_F(MagneticLassoTest, ConfirmingBeforeASnapHasLandedSelectsWhatConfirmingAfterItSelects) {
    // Large enough that its features are not begun in the moment between a change and a click.
    const cg::Rect extent{{0, 0}, {1000, 800}};
    page->setSize({1000, 800});
    controller->view.pageRect = {{0, 0}, {500, 400}}; // zoom 0.5
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
    canvas.setPixels(lassoStepEdge(extent), extent, qik::CoordinateSpace::page, page->bitDepth());
    drainMainQueue(); // the new layer is wired into the page's picture
    // The segment from b to c runs on the edge: the adaptive cost learns it.
    const cg::Point a{60.5, 100.5}, b{20.5, 700.5}, c{20.5, 600.5};
    const cg::Point d{17.2, 300.3}; // three pixels beside the edge
    const cg::Rect elsewhere{{900, 700}, {20, 20}};
    int changes = 0;
    // Straight segments through a, b and c, a change of the page away from them, and at once
    // the click d, whose snap waits for the changed page's features. Returns the shape; a
    // machine that begins those features before the click comes gets another change and click.
    const auto open = [&](qik::MagneticLassoTool& tool) -> Shape* {
        for (int attempt = 0; attempt < 10; ++attempt) {
            qik::sharedSnappingController().setSnapping(false);
            for (const cg::Point p : {a, b, c}) {
                click(tool, p, qik::ToolEvent::option);
            }
            qik::sharedSnappingController().setSnapping(true);
            const float grey = ++changes % 2 == 0 ? 0.3F : 0.6F;
            canvas.setPixels(ci::Image::constant(ci::Color{grey, grey, grey, 1})
                                 .cropped(elsewhere)
                                 .compositedOver(lassoStepEdge(extent)),
                             elsewhere, qik::CoordinateSpace::page, page->bitDepth());
            click(tool, d);
            Shape* shape = tool.lassoShape();
            if (shape && shape->polygonPoints().back().cgPoint == d) {
                return shape;
            }
            tool.cancelSelection();
            drainMainQueue();
        }
        return nullptr;
    };
    const auto landed = [&](const Shape& shape) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            drainMainQueue();
            if (shape.polygonPoints().back().cgPoint != d) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    enum class Confirm { doubleClick, panel, closingClick };
    const auto confirm = [&](qik::MagneticLassoTool& tool, Confirm how) {
        switch (how) {
        case Confirm::doubleClick:
            click(tool, d, 0, 2);
            break;
        case Confirm::panel:
            tool.confirmSelection();
            break;
        case Confirm::closingClick:
            // Straight, as a click before the search has come this far gets it.
            click(tool, {a.x + 1, a.y + 1}, qik::ToolEvent::option);
            break;
        }
    };
    struct Case {
        const char* name;
        Confirm how;
    };
    for (const Case& k : {Case{"double click", Confirm::doubleClick}, Case{"panel's confirm", Confirm::panel},
                          Case{"closing click", Confirm::closingClick}}) {
        SCOPED_TRACE(k.name);
        std::vector<float> selected[2];
        for (const bool waitForTheSnap : {true, false}) {
            paintMask(*page->selectionMask(), extent, 0, 0);
            auto tool = make<qik::MagneticLassoTool>();
            Shape* shape = open(*tool);
            ASSERT_NE(shape, nullptr) << "the click did not come before the features";
            ASSERT_EQ(shape->polygonPoints().size(), 4U);
            if (waitForTheSnap) {
                ASSERT_TRUE(landed(*shape));
                EXPECT_EQ(shape->polygonPoints().back().cgPoint.y, 300.5) << "onto the edge";
            }
            confirm(*tool, k.how);
            EXPECT_EQ(tool->selectionShapeBuilder(), nullptr) << "confirmed";
            selected[waitForTheSnap ? 0 : 1] = selectedValues(*page);
            drainMainQueue();
        }
        EXPECT_TRUE(selected[0] == selected[1]) << "the same selection whether the snap had landed or not";
        // Row 300: inside from the anchor on the edge; the click's own pixel column stays out.
        EXPECT_GT(selected[0][static_cast<std::size_t>(300 * 1000 + 30)], 0.99F);
        EXPECT_LT(selected[0][static_cast<std::size_t>(300 * 1000 + 18)], 0.01F);
    }

    // Escape before the snap lands: the shape goes unapplied; its features, begun meanwhile, and
    // the snap waiting for them touch neither the selection nor the next shape.
    paintMask(*page->selectionMask(), extent, 0, 0);
    const std::vector<float> before = selectedValues(*page);
    auto tool = make<qik::MagneticLassoTool>();
    Shape* shape = open(*tool);
    ASSERT_NE(shape, nullptr);
    const std::weak_ptr<qik::LiveWireMap> map = shape->liveWireMap();
    EXPECT_TRUE(tool->cancelOperation());
    EXPECT_EQ(tool->selectionShapeBuilder(), nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!map.expired() && std::chrono::steady_clock::now() < until) {
        drainMainQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(map.expired()) << "the discarded shape's map is let go";
    EXPECT_TRUE(selectedValues(*page) == before);
    qik::sharedSnappingController().setSnapping(false);
    click(*tool, a);
    ASSERT_NE(tool->lassoShape(), nullptr);
    EXPECT_EQ(tool->lassoShape()->polygonPoints(), (std::vector<Shape::Point>{{a, true}})) << "a fresh shape";
    tool->cancelSelection();
}

// Black, then white from column 12, then mid grey from column 22: a strong edge and a weak
// one, ten pixels apart.
ci::Image lassoTwoEdges(const cg::Rect& page) {
    return ci::Image::constant(ci::Color{0.5, 0.5, 0.5, 1})
        .cropped({{22, 0}, {page.width() - 22, page.height()}})
        .compositedOver(ci::Image::constant(ci::Color{1, 1, 1, 1}).cropped({{12, 0}, {10, page.height()}}))
        .compositedOver(ci::Image::constant(ci::Color{0, 0, 0, 1}))
        .cropped(page);
}

TEST_F(MagneticLassoTest, AfterASegmentAlongTheWeakEdgeTheAdaptiveWireAndItsSnappingPreferThatEdge) {
    const cg::Rect extent{{0, 0}, {40, 30}};
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
        .setPixels(lassoTwoEdges(extent), extent, qik::CoordinateSpace::page, page->bitDepth());
    controller->view.pageRect = {{0, 0}, {20, 15}}; // zoom 0.5: the snapping window spans 18 pixels
    struct Case {
        bool adaptive;
        double minX, maxX; // where the wire and the snapped click lie: the weak edge or the strong
    };
    for (const Case c : {Case{true, 20, 23}, Case{false, 10, 13}}) {
        qik::sharedSnappingController().setSnapping(false);
        auto tool = make<qik::MagneticLassoTool>();
        click(*tool, {21.5, 2.5});
        auto* shape = tool->lassoShape();
        ASSERT_NE(shape, nullptr);
        EXPECT_TRUE(shape->isUsingAdaptiveLiveWire()) << "on by default";
        shape->setUsingAdaptiveLiveWire(c.adaptive);
        waitForTheMap(*shape);
        click(*tool, {21.5, 27.5});
        // The committed segment follows the weak edge: the cost learns its gradient.
        ASSERT_GE(shape->polygonPoints().size(), 20U);
        for (const auto& p : shape->polygonPoints()) {
            EXPECT_GE(p.cgPoint.x, 20);
            EXPECT_LE(p.cgPoint.x, 23);
        }
        waitForTheMap(*shape);

        // From the bottom anchor to beside the strong edge at the top.
        tool->mouseMoved(controller->view, event(Kind::mouseMoved, {13.5, 2.5}));
        const auto& wire = shape->liveWirePoints();
        const auto middle = std::find_if(wire.begin(), wire.end(), [](const auto& p) { return p.cgPoint.y == 15.5; });
        ASSERT_NE(middle, wire.end());
        EXPECT_GE(middle->cgPoint.x, c.minX) << "adaptive " << c.adaptive;
        EXPECT_LE(middle->cgPoint.x, c.maxX) << "adaptive " << c.adaptive;

        // A click two pixels beside the strong edge, eight beside the weak one.
        qik::sharedSnappingController().setSnapping(true);
        const cg::Point snapped = shape->snapToEdge({14.2, 15.3}, controller->view);
        EXPECT_GE(snapped.x, c.minX) << "adaptive " << c.adaptive;
        EXPECT_LE(snapped.x, c.maxX) << "adaptive " << c.adaptive;
        EXPECT_EQ(snapped.x - std::floor(snapped.x), 0.5);
        tool->cancelSelection();
    }
}

// The tool closed while the first click's features are still being prepared: the
// preparation and its search stop, and nothing keeps the map.
TEST_F(MagneticLassoTest, AToolClosedMidPreparationStopsItsSearchAndFreesTheMap) {
    const cg::Rect extent{{0, 0}, {3000, 2000}};
    page->setSize({3000, 2000});
    controller->view.pageRect = extent;
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
        .setPixels(lassoStepEdge(extent), extent, qik::CoordinateSpace::page, page->bitDepth());
    for (const auto wait : {std::chrono::milliseconds(0), std::chrono::milliseconds(30)}) {
        auto tool = make<qik::MagneticLassoTool>();
        click(*tool, {20.3, 1000.5});
        ASSERT_NE(tool->lassoShape(), nullptr);
        const std::weak_ptr<qik::LiveWireMap> map = tool->lassoShape()->liveWireMap();
        ASSERT_FALSE(map.expired());
        std::this_thread::sleep_for(wait);
        tool->cancelSelection();
        tool.reset();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!map.expired() && std::chrono::steady_clock::now() < until) {
            drainMainQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(map.expired()) << wait.count() << " ms";
    }
}

TEST_F(MagneticLassoTest, ASeedOffThePageStartsNoSearchAndTheWireStaysStraight) {
    auto tool = make<qik::MagneticLassoTool>();
    click(*tool, {-3, 5});
    auto* shape = tool->lassoShape();
    ASSERT_NE(shape, nullptr);
    tool->mouseMoved(controller->view, event(Kind::mouseMoved, {10, 10}));
    EXPECT_TRUE(!shape->liveWireMap() || shape->liveWireMap()->state() == qik::LiveWireMapState::invalid);
    ASSERT_EQ(shape->liveWirePoints().size(), 1U);
    EXPECT_EQ(shape->liveWirePoints()[0].cgPoint, (cg::Point{10, 10}));
}

TEST_F(MagneticLassoTest, TheGroupHoldsTheThreeLassosWithTheFreehandOneSelected) {
    qik::LassoToolGroup group(controller);
    EXPECT_EQ(qik::LassoToolGroup::groupName, "LassoToolGroup");
    ASSERT_EQ(group.tools().size(), 3U);
    EXPECT_EQ(group.tools()[0]->name(), "LassoTool");
    EXPECT_EQ(group.tools()[1]->name(), "PolygonalLassoTool");
    EXPECT_EQ(group.tools()[2]->name(), "MagneticLassoTool");
    EXPECT_EQ(group.selectedToolIndex(), 0);
}

} // namespace
} // namespace qiktest
