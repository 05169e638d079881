#include "QuorvinImageCore/DistanceMaps/DistanceMapNode.hpp"
#include "QuorvinImageCore/ImageGraph/StaticImageProvider.hpp"
#include "QuorvinImageCore/Tests/FilterTestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace qic {
namespace {

using DistanceMapType = DistanceMapNode::DistanceMapType;
constexpr float kInf = std::numeric_limits<float>::infinity();

class RectLog : public ImageConsumer {
public:
    void invalidateInputImage(ImageProvider&, const cg::Rect& rect) override { rects.push_back(rect); }
    std::vector<cg::Rect> rects;
};

// A white 10 × 10 square at (20, 20) inside a transparent 100 × 100 input.
std::shared_ptr<StaticImageProvider> shapeProvider() {
    const ci::Image shape = test::patch(ci::Color::white(), {20, 20, 10, 10})
                                .compositedOver(test::patch(ci::Color::clear(), {0, 0, 100, 100}));
    return std::make_shared<StaticImageProvider>(Image::image(shape));
}

const RenderContext& context() { return RenderContext::defaultContext(); }

struct DistanceMapNodeGraph : ::testing::Test {
    std::shared_ptr<DistanceMapNode> node(DistanceMapType type, double radius, const cg::Rect& extent) {
        auto n = DistanceMapNode::make(type, radius);
        n->setExtent(extent);
        n->setInputImageProvider(input);
        n->addImageConsumer(log);
        return n;
    }
    std::shared_ptr<StaticImageProvider> input = shapeProvider();
    std::shared_ptr<RectLog> log = std::make_shared<RectLog>();
};

TEST_F(DistanceMapNodeGraph, RadiusIsRoundedUp) {
    auto n = DistanceMapNode::make(DistanceMapType::outer, 2.2);
    EXPECT_EQ(n->searchLimitRadius(), 3);
    n->setSearchLimitRadius(7.01);
    EXPECT_EQ(n->searchLimitRadius(), 8);
}

TEST_F(DistanceMapNodeGraph, FarImageWithoutExtentOrInput) {
    auto fresh = DistanceMapNode::make(DistanceMapType::outer, 3);
    EXPECT_EQ(fresh->outputImage(context()), DistanceMapNode::farImage());
    auto n = node(DistanceMapType::outer, 3, {0, 0, 50, 50});
    input.reset();
    const Image out = n->outputImage(context());
    EXPECT_EQ(out, DistanceMapNode::farImage());
    EXPECT_EQ(out.intent(), Image::Intent::mask);
}

TEST_F(DistanceMapNodeGraph, OuterAndInnerMapsAndTheFarRegion) {
    // Region: the input's extent grown by 4, inside the node's extent (−10, −10, 130, 130).
    auto outer = node(DistanceMapType::outer, 4, {-10, -10, 130, 130});
    const Image map = outer->outputImage(context());
    EXPECT_EQ(map.intent(), Image::Intent::mask);
    EXPECT_EQ(map.extent(), cg::Rect(-10, -10, 130, 130));
    const auto p = test::render(map.ciImage(), {-10, -10, 130, 130});
    EXPECT_EQ(p.red(25, 25), 0);
    EXPECT_EQ(p.red(31, 25), 2);
    EXPECT_EQ(p.at(31, 25)[3], 1);
    EXPECT_EQ(p.red(-5, 50), kInf); // outside the computed region: +infinity survived compositing
    EXPECT_EQ(p.at(-5, 50)[3], 1);

    auto inner = node(DistanceMapType::inner, 4, {0, 0, 100, 100});
    const auto q = test::render(inner->outputImage(context()).ciImage(), {0, 0, 100, 100});
    EXPECT_EQ(q.red(10, 10), 0);
    EXPECT_EQ(q.red(20, 25), 1);
    EXPECT_EQ(q.red(22, 25), 3);
}

TEST_F(DistanceMapNodeGraph, TheMapIsCachedUntilAChange) {
    auto n = node(DistanceMapType::outer, 3, {0, 0, 50, 50});
    const Image first = n->outputImage(context());
    EXPECT_EQ(n->outputImage(RenderContext::preview()), first);
    n->setSearchLimitRadius(2); // smaller than the cached radius: kept, nothing announced
    EXPECT_EQ(n->outputImage(context()), first);
    n->setSearchLimitRadius(3);
    EXPECT_EQ(n->outputImage(context()), first);
    log->rects.clear();
    n->setSearchLimitRadius(5);
    EXPECT_EQ(log->rects, (std::vector<cg::Rect>{{-5, -5, 110, 110}}));
    const Image second = n->outputImage(context());
    EXPECT_NE(second, first);
    n->invalidateInputImage(*input, {0, 0, 1, 1});
    EXPECT_NE(n->outputImage(context()), second);
}

TEST_F(DistanceMapNodeGraph, InvalidationsAreWidenedAndClipped) {
    auto n = node(DistanceMapType::outer, 3, {0, 0, 50, 50});
    log->rects.clear();
    n->invalidateInputImage(*input, {10, 10, 4, 4});
    n->invalidateInputImage(*input, {45, -20, 30, 30});
    EXPECT_EQ(log->rects, (std::vector<cg::Rect>{{7, 7, 10, 10}, {42, 0, 8, 13}}));
}

TEST_F(DistanceMapNodeGraph, AssignmentsBroadcastTheExtent) {
    auto n = node(DistanceMapType::outer, 3, {0, 0, 50, 50});
    const Image before = n->outputImage(context());
    log->rects.clear();
    n->setExtent({0, 0, 60, 40});
    EXPECT_EQ(n->outputImage(context()).extent(), cg::Rect(0, 0, 60, 40));
    EXPECT_NE(n->outputImage(context()), before);
    n->setDistanceMapType(DistanceMapType::outer);
    EXPECT_EQ(log->rects, (std::vector<cg::Rect>{{0, 0, 50, 50}, {0, 0, 60, 40}, {0, 0, 60, 40}, {0, 0, 60, 40}}));
    log->rects.clear();
    n->setInputImageProvider(input);
    EXPECT_TRUE(log->rects.empty());
    EXPECT_EQ(input->imageConsumers().size(), 1u);
}

TEST_F(DistanceMapNodeGraph, InvalidationWithoutInputIsIgnoredAndAStrangerIsFatal) {
    auto n = DistanceMapNode::make(DistanceMapType::outer, 3);
    n->addImageConsumer(log);
    n->invalidateInputImage(*input, {0, 0, 1, 1});
    EXPECT_TRUE(log->rects.empty());
    auto wired = node(DistanceMapType::outer, 3, {0, 0, 50, 50});
    StaticImageProvider stranger(Image::empty());
    EXPECT_DEATH(wired->invalidateInputImage(stranger, {0, 0, 1, 1}),
                 "DistanceMapNode does not listen to changes of this sender StaticImageProvider.");
}

TEST_F(DistanceMapNodeGraph, ConcurrentRequestsAgree) {
    auto n = node(DistanceMapType::outer, 4, {0, 0, 60, 60});
    std::vector<std::thread> threads;
    std::vector<float> values(4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        threads.emplace_back([&, i] {
            values[i] = test::render(n->outputImage(context()).ciImage(), {33, 25, 1, 1}).red(33, 25);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (float v : values) {
        EXPECT_EQ(v, 4);
    }
}

// A canvas that announces only the rectangle a stroke touched, as a layer's content does.
class Canvas : public ImageProvider {
public:
    explicit Canvas(ci::Image image) : m_image(std::move(image)) {}
    void paint(ci::Image image, const cg::Rect& touched) {
        m_image = std::move(image);
        broadcastOutputImageChange(touched);
    }
    [[nodiscard]] cg::Rect outputImageExtent() const override { return m_image.extent(); }
    [[nodiscard]] Image outputImage(const RenderContext&) const override { return Image::image(m_image); }

private:
    ci::Image m_image;
};

ci::Image whiteRects(std::initializer_list<cg::Rect> rects) {
    ci::Image image = test::patch(ci::Color::clear(), {0, 0, 120, 100});
    for (const cg::Rect& r : rects) {
        image = test::patch(ci::Color::white(), r).compositedOver(image);
    }
    return image;
}

TEST_F(DistanceMapNodeGraph, AChangeRecomputesOnlyItsNeighbourhoodAndMatchesAWholeRecompute) {
    const cg::Rect extent{-10, -10, 140, 120};
    const ci::Image block = whiteRects({{20, 20, 40, 30}});
    const ci::Image dabbed = whiteRects({{20, 20, 40, 30}, {70, 40, 6, 6}});
    // The block with (30, 20, 10, 10) rubbed out.
    const ci::Image holed = whiteRects({{20, 30, 40, 20}, {20, 20, 10, 10}, {40, 20, 20, 10}});
    struct Case {
        DistanceMapType type;
        double radius;
        ci::Image after;
        cg::Rect touched;
    };
    const Case cases[] = {
        {DistanceMapType::outer, 6, dabbed, {70, 40, 6, 6}},   {DistanceMapType::inner, 6, dabbed, {70, 40, 6, 6}},
        {DistanceMapType::outer, 10, holed, {30, 20, 10, 10}}, {DistanceMapType::inner, 5, holed, {30, 20, 10, 10}},
        {DistanceMapType::inner, 3, holed, {30, 20, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius
                                        << (c.type == DistanceMapType::inner ? " inner" : " outer"));
        auto canvas = std::make_shared<Canvas>(block);
        auto n = DistanceMapNode::make(c.type, c.radius);
        n->setExtent(extent);
        n->setInputImageProvider(canvas);
        const auto before = test::render(n->outputImage(context()).ciImage(), extent).data;
        const cg::Rect field =
            cg::Rect(0, 0, 120, 100).insetBy(-c.radius, -c.radius).intersection(extent).insetBy(-c.radius, -c.radius);
        EXPECT_EQ(n->lastComputedRect(), field);

        canvas->paint(c.after, c.touched);
        const auto patched = test::render(n->outputImage(context()).ciImage(), extent).data;
        const cg::Rect near = c.touched.insetBy(-2 * c.radius - 2, -2 * c.radius - 2);
        EXPECT_EQ(n->lastComputedRect(), near);

        auto fresh = DistanceMapNode::make(c.type, c.radius);
        fresh->setExtent(extent);
        const auto repainted = std::make_shared<Canvas>(c.after);
        fresh->setInputImageProvider(repainted);
        const auto whole = test::render(fresh->outputImage(context()).ciImage(), extent).data;
        ASSERT_EQ(patched.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            if (!(patched[i] == whole[i])) {
                const auto pixel = static_cast<std::int64_t>(i / 4), w = static_cast<std::int64_t>(extent.width());
                ADD_FAILURE() << "first difference at (" << extent.minX() + static_cast<double>(pixel % w) << ", "
                              << extent.maxY() - 1 - static_cast<double>(pixel / w) << "): " << patched[i]
                              << " against " << whole[i];
                break;
            }
        }
        EXPECT_NE(patched, before);
    }
}

TEST_F(DistanceMapNodeGraph, DistancesBeyondTheRadiusAreFarAndAMovedExtentRecomputesAll) {
    auto canvas = std::make_shared<Canvas>(whiteRects({{20, 20, 40, 30}}));
    auto n = DistanceMapNode::make(DistanceMapType::outer, 4);
    n->setExtent({-10, -10, 160, 120});
    n->setInputImageProvider(canvas);
    const auto p = test::render(n->outputImage(context()).ciImage(), {0, 0, 120, 100});
    EXPECT_EQ(p.red(63, 30), 4);
    EXPECT_EQ(p.red(64, 30), kInf);
    EXPECT_EQ(p.at(64, 30)[3], 1);

    // A stroke past the old edge grows the input's extent: the kept field no longer fits.
    const ci::Image wider =
        test::patch(ci::Color::white(), {110, 40, 20, 10}).compositedOver(canvas->outputImage(context()).ciImage());
    canvas->paint(wider, {110, 40, 20, 10});
    const auto q = test::render(n->outputImage(context()).ciImage(), {0, 0, 120, 100});
    EXPECT_EQ(n->lastComputedRect(), cg::Rect(-8, -8, 146, 116));
    EXPECT_EQ(q.red(107, 45), 3);
    EXPECT_EQ(q.red(63, 30), 4);
}

} // namespace
} // namespace qic
