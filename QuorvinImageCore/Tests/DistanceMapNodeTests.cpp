/*
 * Runs DistanceMapNode as a link in an image graph: a provider feeds it, it computes a distance
 * map when asked for its output, keeps that map, and announces changed rectangles to its
 * consumers. A change in the input leads to a patch around the touched rectangle, or to a whole
 * recompute when the kept field no longer fits. The later tests hold patched maps against those of
 * a fresh node and against a separately built chamfer field. The node does not keep its input
 * alive, so each test has to hold the provider itself.
 */
#include "QuorvinImageCore/DistanceMaps/DistanceMapNode.hpp"
#include "QuorvinImageCore/DistanceMaps/DistanceTransforms.hpp"
#include "QuorvinImageCore/ImageGraph/StaticImageProvider.hpp"
#include "QuorvinImageCore/ImageOperations/IntentOperations.hpp"
#include "QuorvinImageCore/Tests/FilterTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace qic {
namespace {

using DistanceMapType = DistanceMapNode::DistanceMapType;
// What the map holds where no distance within the radius was found, and outside the computed
// region.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Keeps the announced rectangles in order of arrival, so a test can check their number and
// sequence as well as their values.
class RectLog : public ImageConsumer {
public:
    void invalidateInputImage(ImageProvider&, const cg::Rect& rect) override { rects.push_back(rect); }
    std::vector<cg::Rect> rects;
};

// A white 10 × 10 square at (20, 20) inside a transparent 100 × 100 input.
std::shared_ptr<StaticImageProvider> shapeProvider() {
    // The clear patch gives the input an extent of 100 × 100. With the square alone the extent
    // would be 10 × 10, and the regions the node derives from it would shrink too.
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
        // Attached after the extent and the input are set, so the log does not receive what those
        // two calls announce.
        n->addImageConsumer(log);
        return n;
    }
    // The fixture holds the input: once this pointer is reset, the node answers as if it had none.
    std::shared_ptr<StaticImageProvider> input = shapeProvider();
    std::shared_ptr<RectLog> log = std::make_shared<RectLog>();
};

TEST_F(DistanceMapNodeGraph, RadiusIsRoundedUp) {
    auto n = DistanceMapNode::make(DistanceMapType::outer, 2.2);
    // 2.2 becomes 3 and 7.01 becomes 8; rounding to the nearest whole number would give 2 and 7
    // and cut the search short.
    EXPECT_EQ(n->searchLimitRadius(), 3);
    n->setSearchLimitRadius(7.01);
    EXPECT_EQ(n->searchLimitRadius(), 8);
}

TEST_F(DistanceMapNodeGraph, FarImageWithoutExtentOrInput) {
    auto fresh = DistanceMapNode::make(DistanceMapType::outer, 3);
    EXPECT_EQ(fresh->outputImage(context()), DistanceMapNode::farImage());
    auto n = node(DistanceMapType::outer, 3, {0, 0, 50, 50});
    // Drops the provider while the node is still wired to it. The node then has to return the far
    // image instead of using an input that is gone.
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
    // The output covers the node's whole extent, although distances are computed only within the
    // smaller region (−4, −4, 108, 108).
    EXPECT_EQ(map.extent(), cg::Rect(-10, -10, 130, 130));
    const auto p = test::render(map.ciImage(), {-10, -10, 130, 130});
    EXPECT_EQ(p.red(25, 25), 0);
    // The square's last column is 29, so pixel 31 is 2 away. The distance is stored in red, with
    // alpha at 1.
    EXPECT_EQ(p.red(31, 25), 2);
    EXPECT_EQ(p.at(31, 25)[3], 1);
    // x = −5 lies one pixel left of the computed region, which starts at −4.
    EXPECT_EQ(p.red(-5, 50), kInf); // outside the computed region: +infinity survived compositing
    EXPECT_EQ(p.at(-5, 50)[3], 1);

    // The inner map measures from a covered pixel to the nearest uncovered one. Column 19 is
    // clear, so column 20 reads 1 and column 22 reads 3, while the clear pixel (10, 10) reads 0.
    auto inner = node(DistanceMapType::inner, 4, {0, 0, 100, 100});
    const auto q = test::render(inner->outputImage(context()).ciImage(), {0, 0, 100, 100});
    EXPECT_EQ(q.red(10, 10), 0);
    EXPECT_EQ(q.red(20, 25), 1);
    EXPECT_EQ(q.red(22, 25), 3);
}

TEST_F(DistanceMapNodeGraph, TheMapIsCachedUntilAChange) {
    auto n = node(DistanceMapType::outer, 3, {0, 0, 50, 50});
    const Image first = n->outputImage(context());
    // Asking with another render context returns the same map, so the context plays no part in
    // whether the cache is used.
    EXPECT_EQ(n->outputImage(RenderContext::preview()), first);
    n->setSearchLimitRadius(2); // smaller than the cached radius: kept, nothing announced
    EXPECT_EQ(n->outputImage(context()), first);
    // Back at the radius the map was computed for, it still serves.
    n->setSearchLimitRadius(3);
    EXPECT_EQ(n->outputImage(context()), first);
    log->rects.clear();
    n->setSearchLimitRadius(5);
    // The input's extent of 100 × 100 grown by the new radius of 5 on each side. It is not clipped
    // to the node's own 50 × 50 extent.
    EXPECT_EQ(log->rects, (std::vector<cg::Rect>{{-5, -5, 110, 110}}));
    const Image second = n->outputImage(context());
    EXPECT_NE(second, first);
    // The input's pixels are the same as before; the announcement alone is enough to replace the
    // map.
    n->invalidateInputImage(*input, {0, 0, 1, 1});
    EXPECT_NE(n->outputImage(context()), second);
}

TEST_F(DistanceMapNodeGraph, InvalidationsAreWidenedAndClipped) {
    auto n = node(DistanceMapType::outer, 3, {0, 0, 50, 50});
    log->rects.clear();
    n->invalidateInputImage(*input, {10, 10, 4, 4});
    n->invalidateInputImage(*input, {45, -20, 30, 30});
    // A changed pixel can alter distances up to the radius away, so (10, 10, 4, 4) grows by 3 to
    // (7, 7, 10, 10). The second rectangle grows to (42, −23, 36, 36), and clipping it to the
    // extent leaves (42, 0, 8, 13).
    EXPECT_EQ(log->rects, (std::vector<cg::Rect>{{7, 7, 10, 10}, {42, 0, 8, 13}}));
}

TEST_F(DistanceMapNodeGraph, AssignmentsBroadcastTheExtent) {
    auto n = node(DistanceMapType::outer, 3, {0, 0, 50, 50});
    const Image before = n->outputImage(context());
    log->rects.clear();
    n->setExtent({0, 0, 60, 40});
    EXPECT_EQ(n->outputImage(context()).extent(), cg::Rect(0, 0, 60, 40));
    EXPECT_NE(n->outputImage(context()), before);
    // The node already has this type, yet the assignment is still expected to be announced.
    n->setDistanceMapType(DistanceMapType::outer);
    // Two assignments leave four entries, the old extent once and then the new one three times,
    // which fits one entry before and one after each assignment.
    EXPECT_EQ(log->rects, (std::vector<cg::Rect>{{0, 0, 50, 50}, {0, 0, 60, 40}, {0, 0, 60, 40}, {0, 0, 60, 40}}));
    log->rects.clear();
    // Assigning the provider already in place announces nothing and must not register the node a
    // second time, hence the single consumer.
    n->setInputImageProvider(input);
    EXPECT_TRUE(log->rects.empty());
    EXPECT_EQ(input->imageConsumers().size(), 1u);
}

TEST_F(DistanceMapNodeGraph, InvalidationWithoutInputIsIgnoredAndAStrangerIsFatal) {
    auto n = DistanceMapNode::make(DistanceMapType::outer, 3);
    n->addImageConsumer(log);
    // No input is set on this node, so there is no sender to compare with and the call returns
    // quietly. Once an input is set, a different sender ends the process.
    n->invalidateInputImage(*input, {0, 0, 1, 1});
    EXPECT_TRUE(log->rects.empty());
    auto wired = node(DistanceMapType::outer, 3, {0, 0, 50, 50});
    StaticImageProvider stranger(Image::empty());
    // The statement runs in a child process, so the abort does not end the test run; the text is
    // matched against what the child writes to stderr.
    EXPECT_DEATH(wired->invalidateInputImage(stranger, {0, 0, 1, 1}),
                 "DistanceMapNode does not listen to changes of this sender StaticImageProvider.");
}

// Four threads ask a node that has no map yet, so they can meet in its first computation. Column
// 33 is 4 from the square's last column, 29: exactly the radius, and so still a finite distance.
TEST_F(DistanceMapNodeGraph, ConcurrentRequestsAgree) {
    auto n = node(DistanceMapType::outer, 4, {0, 0, 60, 60});
    std::vector<std::thread> threads;
    std::vector<float> values(4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // i is captured by value because the loop goes on changing it. Each thread writes its own
        // slot, and the slots are read only after the joins.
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
    // The image is replaced before the broadcast, so a consumer that asks for the output during
    // the call gets the new pixels. The touched rectangle has to cover each changed pixel, because
    // the node recomputes only around it.
    void paint(ci::Image image, const cg::Rect& touched) {
        m_image = std::move(image);
        broadcastOutputImageChange(touched);
    }
    // Follows the image, so painting a larger one grows the extent that consumers see.
    [[nodiscard]] cg::Rect outputImageExtent() const override { return m_image.extent(); }
    [[nodiscard]] Image outputImage(const RenderContext&) const override { return Image::image(m_image); }

private:
    ci::Image m_image;
};

// The clear base keeps the extent at 120 × 100 as long as the rectangles stay inside it, so images
// made here can replace one another without forcing a whole recompute.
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
    // Painting shortens outer distances and lengthens inner ones, and rubbing out does the
    // reverse, so the cases make patched distances both fall and rise.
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
        // Besides giving pixels to compare with, this makes the node compute its first map.
        // Without it the later request would have nothing to patch.
        const auto before = test::render(n->outputImage(context()).ciImage(), extent).data;
        // For radius 6 the input grows to (−6, −6, 132, 112), which fits the extent, and then to
        // (−12, −12, 144, 124). The second growth is not clipped: a pixel at the region's rim may
        // have its nearest seed outside it.
        const cg::Rect field =
            cg::Rect(0, 0, 120, 100).insetBy(-c.radius, -c.radius).intersection(extent).insetBy(-c.radius, -c.radius);
        EXPECT_EQ(n->lastComputedRect(), field);

        canvas->paint(c.after, c.touched);
        const auto patched = test::render(n->outputImage(context()).ciImage(), extent).data;
        // For radius 6 the dab (70, 40, 6, 6) grows by 14 to (56, 26, 34, 34). In each case this
        // stays inside the field, so no clipping enters the expected value.
        const cg::Rect near = c.touched.insetBy(-2 * c.radius - 2, -2 * c.radius - 2);
        EXPECT_EQ(n->lastComputedRect(), near);

        auto fresh = DistanceMapNode::make(c.type, c.radius);
        fresh->setExtent(extent);
        // Held in a named variable for the rest of the pass: a temporary would be gone before the
        // render, leaving the fresh node without an input.
        const auto repainted = std::make_shared<Canvas>(c.after);
        fresh->setInputImageProvider(repainted);
        const auto whole = test::render(fresh->outputImage(context()).ciImage(), extent).data;
        ASSERT_EQ(patched.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            // Exact equality suits the far pixels too: +infinity equals itself, whereas a
            // difference of two infinities would be NaN.
            if (!(patched[i] == whole[i])) {
                // There are four floats to a pixel, with the top row first. With a width of 140,
                // pixel 141 is column 1 of the second row, reported as (−9, 108).
                const auto pixel = static_cast<std::int64_t>(i / 4), w = static_cast<std::int64_t>(extent.width());
                ADD_FAILURE() << "first difference at (" << extent.minX() + static_cast<double>(pixel % w) << ", "
                              << extent.maxY() - 1 - static_cast<double>(pixel / w) << "): " << patched[i]
                              << " against " << whole[i];
                break;
            }
        }
        // Guards against an empty success: if the stroke changed nothing, a map that was never
        // patched would also match.
        EXPECT_NE(patched, before);
    }
}

TEST_F(DistanceMapNodeGraph, DistancesBeyondTheRadiusAreFarAndAMovedExtentRecomputesAll) {
    auto canvas = std::make_shared<Canvas>(whiteRects({{20, 20, 40, 30}}));
    auto n = DistanceMapNode::make(DistanceMapType::outer, 4);
    n->setExtent({-10, -10, 160, 120});
    n->setInputImageProvider(canvas);
    const auto p = test::render(n->outputImage(context()).ciImage(), {0, 0, 120, 100});
    // The block's last column is 59, so column 63 is exactly 4 away and kept, while column 64 is 5
    // away and reads as far.
    EXPECT_EQ(p.red(63, 30), 4);
    EXPECT_EQ(p.red(64, 30), kInf);
    EXPECT_EQ(p.at(64, 30)[3], 1);

    // A stroke past the old edge grows the input's extent: the kept field no longer fits.
    const ci::Image wider =
        test::patch(ci::Color::white(), {110, 40, 20, 10}).compositedOver(canvas->outputImage(context()).ciImage());
    canvas->paint(wider, {110, 40, 20, 10});
    const auto q = test::render(n->outputImage(context()).ciImage(), {0, 0, 120, 100});
    // The input is now 130 × 100 and grows by 4 twice, giving (−8, −8, 146, 116). A patch around
    // the stroke would have been just (100, 30, 40, 30).
    EXPECT_EQ(n->lastComputedRect(), cg::Rect(-8, -8, 146, 116));
    // The new stroke starts at column 110, so 107 is 3 away. The next line checks that the old
    // block kept its distances.
    EXPECT_EQ(q.red(107, 45), 3);
    EXPECT_EQ(q.red(63, 30), 4);
}

// Coverage painted and rubbed out in square dabs, as a brush does, kept as a bitmap.
class DabbedCoverage {
public:
    static constexpr std::int64_t kWidth = 160, kHeight = 120;
    DabbedCoverage() : m_coverage(static_cast<std::size_t>(kWidth * kHeight), 0.0f) {}
    // A dab of the given coverage (0 rubs out) over the pixels of `rect` inside the canvas;
    // returns the rectangle it touched.
    cg::Rect dab(const cg::Rect& rect, float coverage) {
        // A dab that misses the canvas gives an empty rectangle; the loops then write nothing and
        // the caller has to handle the empty result.
        const cg::Rect touched = rect.intersection({0, 0, kWidth, kHeight}).integral();
        for (auto y = static_cast<std::int64_t>(touched.minY()); y < static_cast<std::int64_t>(touched.maxY()); ++y) {
            for (auto x = static_cast<std::int64_t>(touched.minX()); x < static_cast<std::int64_t>(touched.maxX());
                 ++x) {
                m_coverage[static_cast<std::size_t>(y * kWidth + x)] = coverage;
            }
        }
        return touched;
    }
    // White premultiplied by the coverage, bottom row first.
    [[nodiscard]] ci::Image image() const {
        std::vector<float> pixels(m_coverage.size() * 4);
        for (std::size_t i = 0; i < m_coverage.size(); ++i) {
            // Coverage goes into all four components, so 0.5 becomes (0.5, 0.5, 0.5, 0.5):
            // premultiplied white at half alpha.
            std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(4 * i), 4, m_coverage[i]);
        }
        return test::floatImage(kWidth, kHeight, pixels);
    }

private:
    std::vector<float> m_coverage;
};

// The chamfer field of rendered coverage, seeded as the node seeds a soft edge (0 where
// covered, 1 − coverage where partly covered), top row first as the node's field runs.
std::vector<float> softChamferField(const test::Pixels& coverage) {
    const auto w = static_cast<std::int64_t>(coverage.rect.width());
    const auto h = static_cast<std::int64_t>(coverage.rect.height());
    std::vector<float> field(static_cast<std::size_t>(w * h));
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const float c = coverage.at(static_cast<std::int64_t>(coverage.rect.minX()) + x,
                                        static_cast<std::int64_t>(coverage.rect.minY()) + y)[0];
            // The row index is flipped, as y counts from the bottom and the field starts at the
            // top. Coverage 0.5 seeds 0.5 and 0.49 seeds 0.51, so any coverage above zero makes a
            // pixel a seed and only wholly clear ones start at infinity.
            field[static_cast<std::size_t>((h - 1 - y) * w + x)] = c >= 1 ? 0 : c > 0 ? 1 - c : kInf;
        }
    }
    // Works in place: the seeds are replaced by the distances.
    chamferDistanceTransform(field.data(), w, h, w);
    return field;
}

// Random dabs, painted and rubbed out, across the shape, its rim and the canvas's edges: after
// each, the patched map equals a whole recompute by a fresh node, and both equal the chamfer
// field of the same coverage, its soft edges seeded by their coverage, capped at the radius.
TEST_F(DistanceMapNodeGraph, RandomDabsPatchToTheWholeRecompute) {
    // Larger than the canvas grown by the largest radius, 12, so the extent also holds pixels
    // outside the computed region, which have to read as far.
    const cg::Rect extent{-30, -30, 220, 180};
    const cg::Rect canvasRect{0, 0, DabbedCoverage::kWidth, DabbedCoverage::kHeight};
    struct Case {
        DistanceMapType type;
        double radius;
    };
    for (const Case c : {Case{DistanceMapType::outer, 1}, Case{DistanceMapType::outer, 7},
                         Case{DistanceMapType::inner, 4}, Case{DistanceMapType::inner, 12}}) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius
                                        << (c.type == DistanceMapType::inner ? " inner" : " outer"));
        // The seed comes from the case itself, so a failing sequence of dabs comes back when the
        // same build is run again. Outer with radius 7 gives 55433.
        std::mt19937 random(static_cast<std::uint32_t>(c.radius) * 7919u +
                            (c.type == DistanceMapType::inner ? 1u : 0u));
        DabbedCoverage coverage;
        coverage.dab({30, 25, 90, 60}, 1);
        auto canvas = std::make_shared<Canvas>(coverage.image());
        auto n = DistanceMapNode::make(c.type, c.radius);
        n->setExtent(extent);
        n->setInputImageProvider(canvas);
        (void)test::render(n->outputImage(context()).ciImage(), extent);

        const cg::Rect region = canvasRect.insetBy(-c.radius, -c.radius).intersection(extent);
        // Corners from −6 to 165 let dabs cross or miss the edges of the 160 × 120 canvas. Scaled
        // by 3 / 4, the y corner runs from −4 to 123.
        std::uniform_int_distribution<int> corner(-6, 165), side(1, 14), kind(0, 3);
        // Each step patches the map left by the steps before it, so a small error in one patch
        // would stay and show up later.
        for (int step = 0; step < 12; ++step) {
            SCOPED_TRACE(testing::Message() << "dab " << step);
            const cg::Rect rect(corner(random), corner(random) * 3 / 4, side(random), side(random));
            // Rubbed out, half covered (just a seed), just short of a seed, fully covered.
            const float levels[] = {0.0f, 0.5f, 0.49f, 1.0f};
            const cg::Rect touched = coverage.dab(rect, levels[kind(random)]);
            // A dab that misses the canvas still announces its own rectangle, which checks that a
            // change without changed pixels leaves the map right.
            canvas->paint(coverage.image(), touched.isEmpty() ? rect : touched);
            const auto patched = test::render(n->outputImage(context()).ciImage(), extent).data;

            auto fresh = DistanceMapNode::make(c.type, c.radius);
            fresh->setExtent(extent);
            const auto repainted = std::make_shared<Canvas>(coverage.image());
            fresh->setInputImageProvider(repainted);
            const auto whole = test::render(fresh->outputImage(context()).ciImage(), extent).data;
            ASSERT_EQ(patched.size(), whole.size());
            // The equal sizes asserted above are needed here, because mismatch walks the second
            // range as far as the first one goes.
            if (const auto d = std::mismatch(patched.begin(), patched.end(), whole.begin()); d.first != patched.end()) {
                const auto pixel = (d.first - patched.begin()) / 4, w = static_cast<std::int64_t>(extent.width());
                FAIL() << "first difference at (" << extent.minX() + static_cast<double>(pixel % w) << ", "
                       << extent.maxY() - 1 - static_cast<double>(pixel / w) << "): " << *d.first << " against "
                       << *d.second << " after a dab over " << rect.origin.x << ", " << rect.origin.y << ", "
                       << rect.size.width << ", " << rect.size.height;
            }

            const Image mask = maskRepresentation(Image::image(coverage.image()));
            // The transform measures the distance to covered pixels. Inverting the mask turns that
            // into the distance to uncovered ones, which is the inner map.
            const ci::Image covered =
                c.type == DistanceMapType::inner ? Image::mask(mask.ciImage()).inverted().ciImage() : mask.ciImage();
            // Seeds are read from beyond the region, or pixels at its rim would miss seeds that
            // lie within the radius.
            const cg::Rect fieldRect = distanceInputRegion(region, c.radius);
            const std::vector<float> chamfer = softChamferField(test::render(covered, fieldRect));
            const auto fieldWidth = static_cast<std::int64_t>(fieldRect.width());
            const auto w = static_cast<std::int64_t>(extent.width()), h = static_cast<std::int64_t>(extent.height());
            for (std::int64_t row = 0; row < h; ++row) {
                for (std::int64_t column = 0; column < w; ++column) {
                    const double x = extent.minX() + static_cast<double>(column);
                    const double y = extent.minY() + static_cast<double>(row);
                    // Tests the pixel's centre, so no point falls on the region's edge.
                    const bool inside = region.contains(cg::Point{x + 0.5, y + 0.5});
                    const auto fieldRow = static_cast<std::int64_t>(fieldRect.maxY() - 1 - y);
                    const auto fieldColumn = static_cast<std::int64_t>(x - fieldRect.minX());
                    const float d =
                        inside ? chamfer[static_cast<std::size_t>(fieldRow * fieldWidth + fieldColumn)] : kInf;
                    // A distance equal to the radius is kept and a longer one becomes infinite,
                    // the same cap the node applies.
                    const float expected = d <= static_cast<float>(c.radius) ? d : kInf;
                    // row counts from the bottom and the rendered data from the top, so row 0,
                    // column 0 is at 4 × 179 × 220 = 157520, the red of that pixel.
                    const auto i = static_cast<std::size_t>(4 * ((h - 1 - row) * w + column));
                    if (whole[i] != expected) {
                        ADD_FAILURE() << "at (" << x << ", " << y << "): " << whole[i] << " against the chamfer map's "
                                      << expected;
                        return;
                    }
                }
            }
        }
    }
}

std::int64_t areaOf(const cg::Rect& r) { return static_cast<std::int64_t>(r.width() * r.height()); }

// What the patch of a small dab reads and transforms, as the render of its seeds counts it:
// the dab's neighbourhood, not the shape's.
TEST_F(DistanceMapNodeGraph, ASmallDabReadsOnlyItsNeighbourhood) {
    constexpr double radius = 10;
    DabbedCoverage coverage;
    // Covers columns 20 to 139, so the later dab at 138 to 141 straddles the right edge and adds
    // two columns.
    coverage.dab({20, 20, 120, 80}, 1);
    auto canvas = std::make_shared<Canvas>(coverage.image());
    auto n = DistanceMapNode::make(DistanceMapType::outer, radius);
    n->setExtent({-50, -50, 260, 220});
    n->setInputImageProvider(canvas);
    const Image before = n->outputImage(context());
    const auto beforePixels = test::render(before.ciImage(), {100, 20, 60, 60}).data;
    const cg::Rect field = distanceInputRegion(cg::Rect(0, 0, 160, 120).insetBy(-radius, -radius), radius);
    // Taken before the next change, because the node reports only its latest computation.
    const ci::RenderStatistics first = n->lastComputationStatistics();
    EXPECT_EQ(first.pixelsOf("prepareSoftDT"), areaOf(field));

    const cg::Rect touched = coverage.dab({138, 50, 4, 4}, 1);
    canvas->paint(coverage.image(), touched);
    (void)n->outputImage(context());
    const ci::RenderStatistics patch = n->lastComputationStatistics();
    // The dab grown by the radius + 1 twice: what may change, and what that may be seen from.
    const auto near = areaOf(touched.insetBy(-2 * radius - 2, -2 * radius - 2));
    // The 4 × 4 dab grows by 22 on each side to 48 × 48, or 2304 pixels.
    EXPECT_EQ(patch.pixelsOf("prepareSoftDT"), near);
    EXPECT_GT(patch.pixelsOf("bitmap"), 0);
    // The neighbourhood spans x from 116 to 164 and the canvas ends at 160, so fewer bitmap pixels
    // than seeds may be read.
    EXPECT_LE(patch.pixelsOf("bitmap"), near);
    // Makes sure the scene can tell a patch from a whole recompute: the field has to be over ten
    // times larger than the neighbourhood.
    EXPECT_LT(near * 10, areaOf(field));

    // The patch is written in place; the map handed out before still shows the old distances.
    const auto after = test::render(n->outputImage(context()).ciImage(), {100, 20, 60, 60}).data;
    EXPECT_NE(after, beforePixels);
    EXPECT_EQ(test::render(before.ciImage(), {100, 20, 60, 60}).data, beforePixels);
}

} // namespace
} // namespace qic
