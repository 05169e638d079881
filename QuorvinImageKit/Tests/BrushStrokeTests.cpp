// The brush stroke: where dabs go, what each sample reports and renders, the pending first
// dab, opacity over overlaps; and the stroke overlays that show it on a canvas and write it
// once.
#include "QuorvinImageKit/Brushes/BrushStroke.hpp"
#include "QuorvinImageKit/Brushes/BrushStrokeToolOverlay.hpp"
#include "QuorvinImageKit/Brushes/BrushStroke_p.hpp"

#include "QuorvinImageCore/ImageGraph/TiledImageAccumulator.hpp"
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qik {
namespace {

using qiktest::pixel;

struct RecordingDelegate final : BrushStrokeDelegte {
    std::vector<qtk::RectSet> reports;
    // The union each report came with.
    std::vector<cg::Rect> unions;
    void brushStrokeDidChange(const BrushStrokeChange& change) override {
        reports.push_back(change.rects());
        unions.push_back(change.enclosing());
    }
};

Brush hardBrush(double size, double spacing = 0.25) {
    Brush b;
    b.setSizeValue(size);
    b.setHardness({1, 0, PencilEffectDirection::down, 0});
    b.setTappingDistance({spacing});
    return b;
}

struct StrokeRig {
    std::unique_ptr<BrushStroke> stroke;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    explicit StrokeRig(const Brush& brush, cg::Rect extent = {0, 0, 100, 100}) {
        stroke = BrushStroke::make(brush, 8, false, extent);
        stroke->delegate = delegate;
    }
};

TEST(BrushStroke, NoStrokeWithoutAnAccumulator) {
    EXPECT_EQ(BrushStroke::make(Brush(), 8, false, cg::Rect::null()), nullptr);
    EXPECT_EQ(BrushStroke::make(Brush(), 8, false, cg::Rect::infinite()), nullptr);
    EXPECT_EQ(BrushStroke::make(Brush(), 12, false, {0, 0, 10, 10}), nullptr);
}

TEST(BrushStroke, AClickIsOneCroppedDabKeptApartUntilTheFirstMove) {
    StrokeRig rig(hardBrush(10), {0, 0, 100, 100});
    double seenPressure = -1;
    rig.stroke->beginStrokeCallback = [&](BrushStroke&, cg::Point, double p) { seenPressure = p; };
    rig.stroke->beginStroke({2, 50}, 0.05);
    EXPECT_DOUBLE_EQ(seenPressure, 0.1);
    EXPECT_EQ(rig.stroke->tapCount(), 0);
    EXPECT_EQ(rig.stroke->strokeExtent(), (cg::Rect{0, 45, 7, 10}));
    ASSERT_EQ(rig.delegate->reports.size(), 1u);
    EXPECT_EQ(rig.delegate->reports[0].enclosingRect(), rig.stroke->strokeExtent());
    // Shown though not rendered.
    EXPECT_FLOAT_EQ(pixel(rig.stroke->strokeImage(), 2.5, 50.5)[3], 1);
    EXPECT_FLOAT_EQ(pixel(rig.stroke->accumulator().image(), 2.5, 50.5)[3], 0);
}

TEST(BrushStroke, PressureBeforeTheFirstMoveOnlyGrowsTheDab) {
    Brush brush = hardBrush(20);
    brush.setSize({20, 1, PencilEffectDirection::up, 0});
    StrokeRig rig(brush);
    rig.stroke->beginStroke({50, 50}, 0.2);
    const cg::Rect small = rig.stroke->strokeExtent();
    rig.stroke->tabletPressureDidChange({50, 50}, 0.8);
    const cg::Rect large = rig.stroke->strokeExtent();
    EXPECT_GT(large.width(), small.width());
    ASSERT_EQ(rig.delegate->reports.size(), 2u);
    EXPECT_EQ(rig.delegate->reports[1].enclosingRect(), small.unionWith(large));
    rig.stroke->tabletPressureDidChange({50, 50}, 0.5);
    EXPECT_EQ(rig.delegate->reports.size(), 2u);
    EXPECT_EQ(rig.stroke->strokeExtent(), large);
}

TEST(BrushStroke, SamplesTooCloseAreForgotten) {
    StrokeRig rig(hardBrush(20, 0.5)); // spacing 10 px
    rig.stroke->beginStroke({20, 50}, 1);
    const struct {
        cg::Point to;
        std::int64_t taps; // after the call
        std::size_t reports;
    } steps[] = {
        {{20.7, 50}, 0, 1}, // under 0.75 px: ignored
        {{24, 50}, 0, 1},   // under one spacing: nothing, not remembered
        {{27, 50}, 0, 1},   // still measured from the first dab: 7 px
        {{45, 50}, 3, 2},   // 25 px: the pending dab again, then dabs at 30 and 40
    };
    for (const auto& s : steps) {
        rig.stroke->continueStroke(s.to, 1);
        EXPECT_EQ(rig.stroke->tapCount(), s.taps) << s.to.x;
        EXPECT_EQ(rig.delegate->reports.size(), s.reports) << s.to.x;
    }
    EXPECT_NEAR(rig.stroke->lastBrushPoint().x, 40, 1e-9);
    EXPECT_NEAR(rig.stroke->lastBrushPoint().y, 50, 1e-9);
    // Every dab of the sample reported in one call, and rendered.
    EXPECT_EQ(rig.delegate->reports[1].count(), 3u);
    for (const double x : {20.5, 30.5, 40.5}) {
        EXPECT_FLOAT_EQ(pixel(rig.stroke->accumulator().image(), x, 50.5)[3], 1) << x;
    }
    EXPECT_FLOAT_EQ(pixel(rig.stroke->accumulator().image(), 60.5, 50.5)[3], 0);
}

// The stroke's union of its last call's rectangles is theirs to the bit, asked before the
// rectangles are cut and again after, and follows every call: one that adds a rectangle without
// asking for the union, and a sample too close to the last that leaves none.
void expectTheUnionOfTheLastRectangles(const BrushStroke& stroke, const std::string& after) {
    const cg::Rect first = stroke.lastStrokeSegmentUnion();
    const cg::Rect expected = stroke.lastStrokeSegmentRects().enclosingRect();
    const cg::Rect again = stroke.lastStrokeSegmentUnion();
    EXPECT_EQ(std::memcmp(&first, &expected, sizeof expected), 0)
        << after << ": " << cg::toString(first) << " for " << cg::toString(expected);
    EXPECT_EQ(std::memcmp(&again, &expected, sizeof expected), 0)
        << after << ", asked again: " << cg::toString(again) << " for " << cg::toString(expected);
}

// The union a report carries is its rectangles' own, to the bit, whichever call reports: the
// click (also one cropped away entirely), a pressure that grows the pending dab, and samples of
// soft dabs at fractions of a pixel whose pieces' edges do not sum exactly.
TEST(BrushStroke, EveryReportCarriesTheUnionOfItsRectangles) {
    Brush soft;
    soft.setSizeValue(7.3);
    soft.setSize({7.3, 1, PencilEffectDirection::up, 0});
    soft.setTappingDistance({0.13});
    const struct {
        cg::Rect extent;
        cg::Point begin;
    } cases[] = {
        {{0, 0, 100, 100}, {20.1, 30.7}},
        {{0.3, -0.7, 61.9, 83.1}, {1.0 / 3, 40.0 / 7}}, // the click half outside
        {{50, 50, 40, 40}, {44, 47}},                   // the click cropped away
    };
    for (const auto& c : cases) {
        StrokeRig rig(soft, c.extent);
        rig.stroke->beginStroke(c.begin, 0.3);
        expectTheUnionOfTheLastRectangles(*rig.stroke, "the click");
        rig.stroke->tabletPressureDidChange(c.begin, 0.6);
        expectTheUnionOfTheLastRectangles(*rig.stroke, "the pressure");
        for (int i = 1; i <= 12; ++i) {
            const double t = i * 0.37;
            const cg::Point to{c.begin.x + 5.1 * t, c.begin.y + 9 * std::sin(t) + 1.3 * t};
            rig.stroke->continueStroke(to, 0.4 + 0.05 * i);
            expectTheUnionOfTheLastRectangles(*rig.stroke, "sample " + std::to_string(i));
            if (i % 4 == 0) {
                // Too close to the last dab: nothing.
                const cg::Point last = rig.stroke->lastBrushPoint();
                rig.stroke->continueStroke({last.x + 0.1, last.y}, 0.4 + 0.05 * i);
                EXPECT_TRUE(rig.stroke->lastStrokeSegmentUnion().isNull()) << "after sample " << i;
                expectTheUnionOfTheLastRectangles(*rig.stroke, "the sample too close after " + std::to_string(i));
            }
        }
        ASSERT_EQ(rig.delegate->unions.size(), rig.delegate->reports.size());
        ASSERT_GE(rig.delegate->reports.size(), 3u) << cg::toString(c.extent);
        for (std::size_t i = 0; i < rig.delegate->reports.size(); ++i) {
            const cg::Rect expected = rig.delegate->reports[i].enclosingRect();
            EXPECT_EQ(std::memcmp(&rig.delegate->unions[i], &expected, sizeof expected), 0)
                << cg::toString(c.extent) << ", report " << i << ": " << cg::toString(rig.delegate->unions[i])
                << " for " << cg::toString(expected);
        }
    }
}

// A stroke fed from within another stroke's dab callback, on the same thread, leaves the outer
// sample's dabs as they were, and places its own: each stroke shows what it shows fed alone.
TEST(BrushStroke, AStrokeFedFromAnotherOnesDabKeepsEachOnesDabs) {
    const auto feed = [](BrushStroke& stroke, double y, int from, int to) {
        for (int i = from; i < to; ++i) {
            stroke.continueStroke({10.0 + 6 * i, y + 2 * std::sin(i)}, 1);
        }
    };
    const auto same = [](const ci::Image& a, const ci::Image& b) {
        for (double x = 0.5; x < 100; x += 1.5) {
            for (double y = 0.5; y < 100; y += 1.5) {
                if (pixel(a, x, y) != pixel(b, x, y)) {
                    return false;
                }
            }
        }
        return true;
    };
    // Each alone, the outer one's dabs through the same callback.
    StrokeRig outerAlone(hardBrush(6, 0.25)), innerAlone(hardBrush(4, 0.25));
    outerAlone.stroke->tapBrushCallback = [](BrushStroke&, const ci::Image& dab, cg::Point) { return dab; };
    outerAlone.stroke->beginStroke({10, 30}, 1);
    feed(*outerAlone.stroke, 30, 1, 12);
    innerAlone.stroke->beginStroke({10, 70}, 1);
    feed(*innerAlone.stroke, 70, 1, 12);

    StrokeRig outer(hardBrush(6, 0.25)), inner(hardBrush(4, 0.25));
    inner.stroke->beginStroke({10, 70}, 1);
    int fed = 1;
    outer.stroke->tapBrushCallback = [&](BrushStroke&, const ci::Image& dab, cg::Point) {
        if (fed < 12) {
            feed(*inner.stroke, 70, fed, fed + 1);
            ++fed;
        }
        return dab;
    };
    outer.stroke->beginStroke({10, 30}, 1);
    feed(*outer.stroke, 30, 1, 12);
    ASSERT_EQ(fed, 12);
    EXPECT_EQ(outer.stroke->tapCount(), outerAlone.stroke->tapCount());
    EXPECT_EQ(inner.stroke->tapCount(), innerAlone.stroke->tapCount());
    EXPECT_TRUE(same(outer.stroke->accumulator().image(), outerAlone.stroke->accumulator().image()));
    EXPECT_TRUE(same(inner.stroke->accumulator().image(), innerAlone.stroke->accumulator().image()));
}

// Renders into another accumulator and counts the renders of a part of it.
class CountingAccumulator final : public qic::ImageAccumulator {
public:
    explicit CountingAccumulator(std::shared_ptr<qic::ImageAccumulator> inner) : m_inner(std::move(inner)) {}
    std::vector<cg::Rect> renders;
    [[nodiscard]] ci::Image image() const override { return m_inner->image(); }
    void setImage(const ci::Image& image) override {
        renders.push_back(m_inner->extent());
        m_inner->setImage(image);
    }
    [[nodiscard]] cg::Rect extent() const override { return m_inner->extent(); }
    [[nodiscard]] int bitDepth() const override { return m_inner->bitDepth(); }
    void setImage(const ci::Image& image, const cg::Rect& dirtyRect) override {
        renders.push_back(dirtyRect);
        m_inner->setImage(image, dirtyRect);
    }
    void waitUntilCompleted() override { m_inner->waitUntilCompleted(); }

private:
    std::shared_ptr<qic::ImageAccumulator> m_inner;
};

TEST(BrushStroke, EachSampleRendersOnceOverItsDabsOnly) {
    const cg::Rect extent{0, 0, 200, 100};
    auto counting = std::make_shared<CountingAccumulator>(qic::makeImageAccumulator(extent, 8, false));
    auto stroke = BrushStroke::make(hardBrush(10, 0.2), false, extent, counting); // spacing 2 px
    ASSERT_NE(stroke, nullptr);
    stroke->beginStroke({10, 50}, 1);
    EXPECT_TRUE(counting->renders.empty()); // the first dab waits for a direction
    const struct {
        cg::Point to;
        std::size_t renders; // after the call
    } steps[] = {
        {{40, 50}, 1},   // the pending dab and fifteen more: one render
        {{40.5, 50}, 1}, // under 0.75 px: no image work
        {{41, 50}, 1},   // under one spacing: none either
        {{90, 50}, 2},   {{150, 60}, 3},
    };
    std::int64_t taps = 0;
    for (const auto& s : steps) {
        stroke->continueStroke(s.to, 1);
        ASSERT_EQ(counting->renders.size(), s.renders) << s.to.x;
        EXPECT_GE(stroke->tapCount(), taps);
        taps = stroke->tapCount();
    }
    EXPECT_GT(taps, 30);
    // Each render covers its own sample's dabs, not the page nor the stroke so far.
    EXPECT_LE(counting->renders[1].maxX(), 96);
    EXPECT_GE(counting->renders[1].minX(), 34);
    EXPECT_LE(counting->renders[1].height(), 12);
    EXPECT_GE(counting->renders[2].minX(), 82);
    EXPECT_FLOAT_EQ(pixel(stroke->accumulator().image(), 65.5, 50.5)[3], 1);
}

// Renders through a tiled accumulator the way every accumulator without a route of its own
// does: the dabs over the squares joined, as one image for every square; and each sample's
// renders end before the next sample's start, where the stroke's own accumulator queues them.
class JoinedSquaresAccumulator final : public qic::ImageAccumulator {
public:
    explicit JoinedSquaresAccumulator(std::shared_ptr<qic::ImageAccumulator> inner) : m_inner(std::move(inner)) {}
    [[nodiscard]] ci::Image image() const override { return m_inner->image(); }
    void setImage(const ci::Image& image) override { m_inner->setImage(image); }
    [[nodiscard]] cg::Rect extent() const override { return m_inner->extent(); }
    [[nodiscard]] int bitDepth() const override { return m_inner->bitDepth(); }
    void setImage(const ci::Image& image, const cg::Rect& dirtyRect) override {
        m_inner->setImage(image, dirtyRect);
        m_inner->waitUntilCompleted();
    }
    void waitUntilCompleted() override { m_inner->waitUntilCompleted(); }

private:
    std::shared_ptr<qic::ImageAccumulator> m_inner;
};

// The bytes of each square, by index; the squares' pixels compared as stored.
template <qic::Pixel P>
std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::byte>>
squareBytes(qic::TiledImageAccumulator<P>& tiled) {
    tiled.waitUntilCompleted();
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::byte>> bytes;
    for (const auto& entry : tiled.tiles()) {
        const qic::TileIndex index = entry.first;
        entry.second->withUnsafeBuffer(
            [&](const P* first, std::int64_t width, std::int64_t height, std::int64_t stride) {
                auto& out = bytes[{index.x, index.y}];
                for (std::int64_t y = 0; y < height; ++y) {
                    const auto* row = reinterpret_cast<const std::byte*>(first + y * stride);
                    out.insert(out.end(), row, row + width * static_cast<std::int64_t>(sizeof(P)));
                }
            });
    }
    return bytes;
}

// A stroke across the corner of four squares of 256 and back over itself, the pressure rising.
void strokeOverSquareCorners(BrushStroke& stroke, std::uint64_t seed) {
    seedBrushRandom(seed);
    stroke.beginStroke({230, 240}, 0.4);
    const cg::Point path[] = {{250, 250}, {262, 270}, {280, 262}, {300, 240}, {270, 215},
                              {245, 250}, {262, 300}, {520, 300}, {530, 505}, {300, 520}};
    double pressure = 0.4;
    for (const cg::Point p : path) {
        pressure = std::min(1.0, pressure + 0.07);
        stroke.continueStroke(p, pressure);
    }
}

// A large stroke keeps its pixels in squares, and each sample's dabs go over each square's
// own pixels rather than over the squares joined, queued behind the renders still running:
// the same bytes, at 8 and 16 bits, colour and mask, for soft dabs that overlap many times
// (each sample rounded to the depth before the next) across the squares' edges, with a fixed
// and a per-dab opacity.
TEST(BrushStroke, SquaresTakeTheDabsOverTheirOwnPixelsWithTheJoinedSquaresBytes) {
    const cg::Rect extent{0, 0, 1500, 1200}; // past a whole raster: squares of 256
    const struct {
        int bitDepth;
        bool isMask;
        bool dynamicOpacity;
    } cases[] = {{8, false, false}, {16, false, false}, {8, true, false},
                 {16, true, false}, {16, false, true},  {8, false, true}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.bitDepth) + (c.isMask ? " mask" : " colour") +
                                 (c.dynamicOpacity ? ", per-dab opacity" : "");
        Brush brush;
        brush.setSizeValue(40);
        brush.setHardness({0.3, 0, PencilEffectDirection::down, 0});
        brush.setTappingDistance({0.05}); // dabs 2 px apart, twenty over each pixel
        brush.setColor({0.1, 0.55, 0.8, 0.7});
        if (c.dynamicOpacity) {
            brush.setOpacity({0.9, 1, PencilEffectDirection::up, 0});
        }
        qic::detail::withAccumulatorPixelType(c.isMask, c.bitDepth, [&]<qic::Pixel P>() {
            auto reference = std::make_shared<qic::TiledImageAccumulator<P>>(256);
            auto joined =
                BrushStroke::make(brush, c.isMask, extent, std::make_shared<JoinedSquaresAccumulator>(reference));
            auto own = BrushStroke::make(brush, c.bitDepth, c.isMask, extent);
            ASSERT_NE(joined, nullptr);
            ASSERT_NE(own, nullptr);
            auto* tiled =
                dynamic_cast<qic::TiledImageAccumulator<P>*>(const_cast<qic::ImageAccumulator*>(&own->accumulator()));
            ASSERT_NE(tiled, nullptr) << what;
            for (BrushStroke* stroke : {joined.get(), own.get()}) {
                strokeOverSquareCorners(*stroke, 11);
            }
            ASSERT_GT(own->tapCount(), 200) << what;
            EXPECT_EQ(own->tapCount(), joined->tapCount()) << what;
            const auto ownBytes = squareBytes(*tiled);
            const auto joinedBytes = squareBytes(*reference);
            EXPECT_GE(ownBytes.size(), 4u) << what;
            EXPECT_TRUE(ownBytes == joinedBytes) << what;
        });
    }
}

// Forwards to another accumulator; `writes` counts the samples whose dabs it let go straight
// into the pixels, and with `writing` off it lets none, so that every sample renders.
class WriteGate final : public qic::ImageAccumulator {
public:
    WriteGate(std::shared_ptr<qic::ImageAccumulator> inner, bool writing)
        : m_inner(std::move(inner)), m_writing(writing) {}
    int writes = 0;
    [[nodiscard]] ci::Image image() const override { return m_inner->image(); }
    void setImage(const ci::Image& image) override { m_inner->setImage(image); }
    [[nodiscard]] cg::Rect extent() const override { return m_inner->extent(); }
    [[nodiscard]] int bitDepth() const override { return m_inner->bitDepth(); }
    void setImage(const ci::Image& image, const cg::Rect& dirtyRect) override { m_inner->setImage(image, dirtyRect); }
    void setImageOver(const std::function<ci::Image(const ci::Image&)>& over, const cg::Rect& dirtyRect) override {
        m_inner->setImageOver(over, dirtyRect);
    }
    bool startWritingPixels(const cg::Rect& dirtyRect, qic::PixelWriter write) override {
        const bool started = m_writing && m_inner->startWritingPixels(dirtyRect, std::move(write));
        writes += started;
        return started;
    }
    void waitUntilCompleted() override { m_inner->waitUntilCompleted(); }

private:
    std::shared_ptr<qic::ImageAccumulator> m_inner;
    bool m_writing;
};

// The stored bytes of a tiled accumulator's squares, or of a whole raster as one square.
template <qic::Pixel P>
std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::byte>> storedBytes(qic::ImageAccumulator& inner) {
    if (auto* tiled = dynamic_cast<qic::TiledImageAccumulator<P>*>(&inner)) {
        return squareBytes(*tiled);
    }
    auto& whole = dynamic_cast<qic::SurfaceImageAccumulator<P>&>(inner);
    whole.waitUntilCompleted();
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::byte>> bytes;
    whole.withUnsafeBuffer([&](const P* first, std::int64_t width, std::int64_t height, std::int64_t stride) {
        auto& out = bytes[{0, 0}];
        for (std::int64_t y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::byte*>(first + y * stride);
            out.insert(out.end(), row, row + width * static_cast<std::int64_t>(sizeof(P)));
        }
    });
    return bytes;
}

struct StoredDepth {
    int bitDepth;
    bool isMask;
};
constexpr StoredDepth kStoredDepths[] = {{8, false}, {16, false}, {8, true}, {16, true}};

// Round dabs written straight into the stored pixels, with the tip's coverage and the blends'
// arithmetic, leave the bytes their rendered recipes leave: for whole rasters and squares (a
// stroke across their corner and back over itself), every stored pixel type, hard and soft,
// squeezed and turned tips, dabs that follow the stroke, a fixed or a per-dab opacity. A brush
// whose dabs must be rendered (ink flow) renders, with the same bytes.
TEST(BrushStroke, DabsWrittenIntoThePixelsKeepTheRenderedBytes) {
    const cg::Rect squares{0, 0, 1500, 1200}, whole{0, 0, 700, 600};
    const struct {
        const char* what;
        double hardness = 0.3;
        double roundness = 1;
        double angle = 0;
        bool follows = false;
        bool aligned = false;
        double flow = 1;
        double opacity = 1; // with the pressure when below 1
        double size = 40;
    } brushes[] = {
        {"soft"},
        {"hard", 1},
        {"squeezed and turned", 0.6, 0.35, 33},
        {"following, odd size", 0.5, 0.5, 0, true, false, 1, 1, 31},
        {"aligned, per-dab opacity", 0.2, 1, 0, false, true, 1, 0.8},
        {"ink flow", 0.4, 1, 0, false, false, 0.5},
        {"small", 0.5, 1, 0, false, false, 1, 1, 6},
    };
    for (const auto& b : brushes) {
        Brush brush;
        brush.setSizeValue(b.size);
        brush.setHardness({b.hardness, 0, PencilEffectDirection::down, 0});
        brush.setRoundness({b.roundness, 0, PencilEffectDirection::down, 0});
        brush.setTipAngle({b.angle, b.follows, 0});
        brush.setAlignToPixels(b.aligned);
        brush.setInkFlow({b.flow, 0, PencilEffectDirection::up, 0});
        brush.setTappingDistance({b.size < 10 ? 0.25 : 0.07});
        brush.setColor({0.9, 0.35, 0.1, 0.6});
        if (b.opacity < 1) {
            brush.setOpacity({b.opacity, 1, PencilEffectDirection::up, 0});
        }
        const bool written = b.flow >= 1;
        for (const cg::Rect& extent : {squares, whole}) {
            for (const auto& depth : kStoredDepths) {
                const int bitDepth = depth.bitDepth;
                const bool isMask = depth.isMask;
                const std::string what = std::string(b.what) + ", " + std::to_string(bitDepth) +
                                         (isMask ? " mask" : " colour") +
                                         (extent == whole ? ", whole raster" : ", squares");
                qic::detail::withAccumulatorPixelType(isMask, bitDepth, [&]<qic::Pixel P>() {
                    const auto make = [&]() -> std::shared_ptr<qic::ImageAccumulator> {
                        if (extent == whole) {
                            return qic::SurfaceImageAccumulator<P>::make(extent);
                        }
                        return std::make_shared<qic::TiledImageAccumulator<P>>(256);
                    };
                    const auto renderedInner = make(), writtenInner = make();
                    auto rendered = std::make_shared<WriteGate>(renderedInner, false);
                    auto direct = std::make_shared<WriteGate>(writtenInner, true);
                    for (const auto& gate : {rendered, direct}) {
                        auto stroke = BrushStroke::make(brush, isMask, extent, gate);
                        ASSERT_NE(stroke, nullptr);
                        strokeOverSquareCorners(*stroke, 7);
                        ASSERT_GT(stroke->tapCount(), 50) << what;
                    }
                    EXPECT_EQ(direct->writes > 0, written) << what;
                    const auto renderedBytes = storedBytes<P>(*renderedInner);
                    const auto writtenBytes = storedBytes<P>(*writtenInner);
                    ASSERT_EQ(writtenBytes.size(), renderedBytes.size()) << what;
                    std::int64_t differing = 0;
                    for (const auto& [index, bytes] : renderedBytes) {
                        const auto& other = writtenBytes.at(index);
                        for (std::size_t i = 0; i < bytes.size(); ++i) {
                            differing += bytes[i] != other[i];
                        }
                    }
                    EXPECT_EQ(differing, 0) << what;
                });
            }
        }
    }
}

// A dab laid over a row's working floats two pixels a vector gives the bits of one pixel at a
// time: runs of every length to past two of the vectors' steps, from even and odd pixels, laid
// one after another over the same row a pixel apart as a stroke's dabs are, coverages of 0, 1
// and between over pixels empty, opaque and between, in a translucent colour and an opaque one
// (whose whole coverage leaves 1 − α at 0, which keeps nothing of the pixel under).
TEST(BrushStroke, DabsLaidInPairsKeepOnePixelAtATimesBits) {
    if (ci::lanes::widest() != ci::lanes::Width::eight) {
        GTEST_SKIP() << "the processor has no eight lanes";
    }
    const std::array<float, 4> colours[] = {{0.09f, 0.495f, 0.72f, 0.9f}, {0.1f, 0.55f, 0.8f, 1}};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0, 1);
    // 0, 1 or between, a third of the time each.
    const auto level = [&](std::size_t i) { return i % 3 == 0 ? 0.0f : i % 3 == 1 ? 1.0f : unit(random); };
    constexpr std::int64_t kPixels = 40;
    for (const auto& colour : colours) {
        for (std::int64_t n = 1; n <= 17; ++n) {
            std::vector<float> inPairs(4 * kPixels);
            for (std::size_t p = 0; p < static_cast<std::size_t>(kPixels); ++p) {
                const float a = level(p);
                for (std::size_t c = 0; c < 3; ++c) {
                    inPairs[4 * p + c] = a * unit(random);
                }
                inPairs[4 * p + 3] = a;
            }
            std::vector<float> alone = inPairs, covered(static_cast<std::size_t>(n));
            for (std::int64_t from = 0; from + n <= kPixels; ++from) {
                for (std::size_t k = 0; k < covered.size(); ++k) {
                    covered[k] = level(k + static_cast<std::size_t>(from));
                }
                const bool odd = from % 2 != 0;
                const auto at = static_cast<std::size_t>(4 * from);
                detail::dabOverPixelsAt(ci::lanes::Width::eight, inPairs.data() + at, odd, covered.data(), n, colour);
                detail::dabOverPixelsAt(ci::lanes::Width::four, alone.data() + at, odd, covered.data(), n, colour);
            }
            std::int64_t differing = 0;
            for (std::size_t i = 0; i < inPairs.size(); ++i) {
                differing += std::bit_cast<std::uint32_t>(inPairs[i]) != std::bit_cast<std::uint32_t>(alone[i]);
            }
            EXPECT_EQ(differing, 0) << "runs of " << n << ", alpha " << colour[3];
        }
    }
}

TEST(BrushStroke, ADegenerateSegmentDrawsAStraightLine) {
    StrokeRig rig(hardBrush(4, 0.25)); // spacing 1 px
    rig.stroke->beginStroke({10, 10}, 1);
    rig.stroke->continueStroke({30, 10}, 1);
    // The remembered segment has zero length: the next run is straight too.
    rig.stroke->lastSegment = std::pair{cg::Point{30, 10}, cg::Point{30, 10}};
    rig.stroke->continueStroke({30, 40}, 1);
    for (const double y : {15.5, 25.5, 38.5}) {
        EXPECT_FLOAT_EQ(pixel(rig.stroke->accumulator().image(), 30.5, y)[3], 1) << y;
    }
    EXPECT_FLOAT_EQ(pixel(rig.stroke->accumulator().image(), 36.5, 25.5)[3], 0);
}

TEST(BrushStroke, DabsOutsideTheExtentAreNeitherCountedNorReported) {
    StrokeRig rig(hardBrush(4, 1), {0, 0, 20, 20}); // spacing 4 px, steps of 1/16 along 64 px
    rig.stroke->beginStroke({-42, 10}, 1);
    rig.stroke->continueStroke({-10, 10}, 1);
    EXPECT_EQ(rig.stroke->tapCount(), 0);
    EXPECT_EQ(rig.delegate->reports.size(), 1u); // the begin only
    rig.stroke->continueStroke({22, 10}, 1);
    // Dabs at −6, −2, 2, …, 22: those at 2 … 18 meet the extent; the curve went past the rest.
    EXPECT_EQ(rig.stroke->tapCount(), 5);
    EXPECT_EQ(rig.delegate->reports.back().enclosingRect(), (cg::Rect{0, 8, 20, 4}));
    EXPECT_EQ(rig.stroke->lastBrushPoint().x, 22);
}

TEST(BrushStroke, OpacityCapsOverlapsOrFollowsEachDab) {
    Brush brush = hardBrush(10, 0.1);
    brush.setOpacity({0.5, 0, PencilEffectDirection::up, 0});
    StrokeRig rig(brush);
    rig.stroke->beginStroke({20, 50}, 1);
    rig.stroke->continueStroke({80, 50}, 1);
    EXPECT_NEAR(pixel(rig.stroke->strokeImage(), 50.5, 50.5)[3], 0.5, 1.0 / 255);

    // Per-dab opacity from the pressure: overlaps never pass the most opaque dab.
    brush.setOpacity({1, 1, PencilEffectDirection::up, 0});
    StrokeRig dynamic(brush);
    dynamic.stroke->beginStroke({20, 50}, 0.3);
    dynamic.stroke->continueStroke({80, 50}, 0.3);
    EXPECT_NEAR(pixel(dynamic.stroke->strokeImage(), 50.5, 50.5)[3], 0.3, 2.0 / 255);
}

TEST(BrushStroke, StoredValuesThatStretchTheSpacingStillEndTheLoop) {
    // Values are kept as written: a size far beyond any page makes the spacing infinite; a
    // stored jitter factor of 100 with a spacing of 0 swings it between nothing and huge.
    const struct {
        const char* what;
        double size;
        double jitterFactor;
        double spacing;
    } cases[] = {{"huge size", 1e308, 0, 0.15}, {"jitter 100, spacing 0", 1e308, 100, 0}};
    for (const auto& c : cases) {
        fnd::plist::Dictionary form = *fnd::PropertyListEncoder().encodeValue(Brush()).getIf<fnd::plist::Dictionary>();
        auto& size = *form.find("Size")->getIf<fnd::plist::Dictionary>();
        size.set("Value", fnd::plist::Value(c.size));
        size.set("Jitter Factor", fnd::plist::Value(c.jitterFactor));
        form.find("Spacing")->getIf<fnd::plist::Dictionary>()->set("Value", fnd::plist::Value(c.spacing));
        Brush brush = fnd::PropertyListDecoder().decodeValue<Brush>(fnd::plist::Value(form));
        StrokeRig rig(brush, {0, 0, 64, 64});
        seedBrushRandom(3);
        rig.stroke->beginStroke({10, 10}, 1);
        rig.stroke->continueStroke({40, 40}, 1);
        // Ends, with no more dabs than the smallest spacing allows along the path.
        EXPECT_LE(rig.stroke->tapCount(), 1 + static_cast<std::int64_t>(2 * 42.5 / 0.75)) << c.what;
    }
}

TEST(BrushStroke, StoredHardnessOutsideItsRangeDrawsTheNearestHardness) {
    // Kept as read, but a dab takes it within 0 ... 1: -8e19 blurred every dab by as many
    // pixels as the hardness said, for minutes.
    const struct {
        double stored;
        double drawn;
    } cases[] = {{-8.116565985057319e19, 0}, {-0.5, 0}, {7, 1}};
    for (const auto& c : cases) {
        fnd::plist::Dictionary form =
            *fnd::PropertyListEncoder().encodeValue(hardBrush(12)).getIf<fnd::plist::Dictionary>();
        form.find("Hardness")->getIf<fnd::plist::Dictionary>()->set("Value", fnd::plist::Value(c.stored));
        const Brush stored = fnd::PropertyListDecoder().decodeValue<Brush>(fnd::plist::Value(form));
        EXPECT_EQ(stored.hardness().value, c.stored) << "the value is kept as stored";
        EXPECT_EQ(stored.effectiveHardness(), c.drawn) << c.stored;
        Brush same = hardBrush(12);
        BrushProperty hardness = same.hardness();
        hardness.value = c.drawn;
        same.setHardness(hardness);
        StrokeRig outOfRange(stored, {0, 0, 64, 64});
        StrokeRig inRange(same, {0, 0, 64, 64});
        for (StrokeRig* rig : {&outOfRange, &inRange}) {
            rig->stroke->beginStroke({10, 10}, 1);
            rig->stroke->continueStroke({40, 40}, 1);
        }
        for (const double at : {12.5, 25.5, 31.5}) {
            EXPECT_FLOAT_EQ(pixel(outOfRange.stroke->strokeImage(), at, at)[3],
                            pixel(inRange.stroke->strokeImage(), at, at)[3])
                << c.stored << " at " << at;
        }
    }
}

TEST(BrushStroke, ClearStartsAfresh) {
    StrokeRig rig(hardBrush(6, 0.5));
    rig.stroke->beginStroke({10, 10}, 1);
    rig.stroke->continueStroke({40, 10}, 1);
    rig.stroke->clear();
    EXPECT_EQ(rig.stroke->tapCount(), 0);
    EXPECT_TRUE(rig.stroke->strokeExtent().isNull());
    EXPECT_FLOAT_EQ(pixel(rig.stroke->strokeImage(), 20.5, 10.5)[3], 0);
}

// ---- overlays

class BrushOverlayTest : public ::testing::Test {
protected:
    void SetUp() override { seedBrushRandom(7); }
    std::shared_ptr<Page> page = [] {
        auto p = Page::make();
        p->setSize({64, 64});
        return p;
    }();
    std::shared_ptr<ContentLayer> layer = qiktest::pixelLayer(page, {0, 0, 1, 1}, {0, 0, 64, 64});
    std::shared_ptr<PaintableCanvas> canvas = std::static_pointer_cast<PaintableCanvas>(layer->contentCanvas());
    const cg::Rect pageRect{0, 0, 64, 64};

    ci::Image content() const { return canvas->pixelBufferImage(CoordinateSpace::page).value(); }
};

TEST_F(BrushOverlayTest, OneOverlayACanvasAndAClickWritesOneDab) {
    Brush brush = hardBrush(8);
    brush.setColor({1, 0, 0, 1});
    auto overlay = BrushStrokeToolOverlay::makeRegular(brush, 8, canvas, pageRect, qic::BlendMode::normal);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(BrushStrokeToolOverlay::makeEraser(brush, 8, canvas, pageRect), nullptr);
    EXPECT_EQ(canvas->toolOverlay(), overlay);
    overlay->brushStroke().beginStroke({20, 20}, 1);
    // Shown in the canvas's output before it is written.
    EXPECT_FLOAT_EQ(pixel(canvas->outputImage(qic::RenderContext::defaultContext()), 20.5, 20.5)[0], 1);
    EXPECT_FLOAT_EQ(pixel(content(), 20.5, 20.5)[0], 0);
    page->undoManager()->removeAllActions();
    EXPECT_TRUE(overlay->endStroke());
    EXPECT_EQ(canvas->toolOverlay(), nullptr);
    EXPECT_FLOAT_EQ(pixel(content(), 20.5, 20.5)[0], 1);
    EXPECT_FLOAT_EQ(pixel(content(), 30.5, 20.5)[2], 1);
    // Undo puts every pixel back exactly.
    page->undoManager()->runLoopCycle();
    ASSERT_TRUE(page->undoManager()->canUndo());
    page->undoManager()->undo();
    for (const double x : {16.5, 20.5, 23.5}) {
        EXPECT_EQ(pixel(content(), x, 20.5), (qiktest::Px{0, 0, 1, 1})) << x;
    }
}

TEST_F(BrushOverlayTest, EraserOfHalfOpacityLeavesHalfTheAlpha) {
    Brush brush = hardBrush(10);
    brush.setOpacity({0.5, 0, PencilEffectDirection::up, 0});
    auto overlay = BrushStrokeToolOverlay::makeEraser(brush, 8, canvas, pageRect);
    overlay->brushStroke().beginStroke({30, 30}, 1);
    overlay->brushStroke().continueStroke({40, 30}, 1);
    ASSERT_TRUE(overlay->endStroke());
    EXPECT_NEAR(pixel(content(), 35.5, 30.5)[3], 0.5, 1.0 / 255);
    EXPECT_FLOAT_EQ(pixel(content(), 35.5, 50.5)[3], 1);
}

TEST_F(BrushOverlayTest, FilterOverlayChangesOnlyUnderTheStroke) {
    const struct {
        const char* what;
        std::shared_ptr<ci::Filter> filter;
        qiktest::Px underStroke;
    } cases[] = {
        {"invert", ci::Filter::named("CIColorInvert"), {1, 1, 0, 1}},
        // A filter without an output masks the canvas itself: no change under Normal.
        {"none",
         std::make_shared<ci::Filter>("Nothing", ci::Parameters{},
                                      [](const ci::Filter&) { return std::optional<ci::Image>(); }),
         {0, 0, 1, 1}},
    };
    // A mask stroke is painted white.
    Brush white = hardBrush(10);
    white.setColor({1, 1, 1, 1});
    for (const auto& c : cases) {
        auto overlay = BrushStrokeToolOverlay::makeFiltering(BrushStrokeToolOverlay::Kind::filter, white, 8, canvas,
                                                             pageRect, c.filter, qic::BlendMode::normal);
        ASSERT_NE(overlay, nullptr) << c.what;
        overlay->brushStroke().beginStroke({30, 30}, 1);
        ASSERT_TRUE(overlay->endStroke()) << c.what;
        qiktest::expectPixelNear(pixel(content(), 30.5, 30.5), c.underStroke);
        EXPECT_EQ(pixel(content(), 45.5, 30.5), (qiktest::Px{0, 0, 1, 1})) << c.what;
        page->undoManager()->runLoopCycle();
        page->undoManager()->undo();
    }
}

TEST_F(BrushOverlayTest, EndingWritesNothingOrFailsAndAlwaysTakesTheOverlayOff) {
    // Wholly outside the page: nothing painted, nothing written.
    auto outside = BrushStrokeToolOverlay::makeRegular(hardBrush(4), 8, canvas, pageRect, qic::BlendMode::normal);
    outside->brushStroke().beginStroke({-50, -50}, 1);
    page->undoManager()->removeAllActions();
    EXPECT_FALSE(outside->endStroke());
    page->undoManager()->runLoopCycle();
    EXPECT_FALSE(page->undoManager()->canUndo());
    EXPECT_EQ(canvas->toolOverlay(), nullptr);

    // A write error passes through; the overlay is off all the same.
    auto locked = BrushStrokeToolOverlay::makeRegular(hardBrush(4), 8, canvas, pageRect, qic::BlendMode::normal);
    locked->brushStroke().beginStroke({10, 10}, 1);
    canvas->setLocks(EditingLocks::contentLocked);
    try {
        (void)locked->endStroke();
        ADD_FAILURE();
    } catch (const ImageKitError& e) {
        EXPECT_EQ(e.code(), 210);
    }
    EXPECT_EQ(canvas->toolOverlay(), nullptr);
    canvas->setLocks({});

    // The canvas without its page, then gone.
    auto loose = BrushStrokeToolOverlay::makeRegular(hardBrush(4), 8, canvas, pageRect, qic::BlendMode::normal);
    loose->brushStroke().beginStroke({10, 10}, 1);
    page->rootLayer()->removeLayer(*layer);
    canvas->setPage(nullptr);
    try {
        (void)loose->endStroke();
        ADD_FAILURE();
    } catch (const ImageKitError& e) {
        EXPECT_EQ(e.code(), 702);
    }
    EXPECT_EQ(canvas->toolOverlay(), nullptr);
    auto orphan = BrushStrokeToolOverlay::makeRegular(hardBrush(4), 8, canvas, pageRect, qic::BlendMode::normal);
    layer.reset();
    canvas.reset();
    try {
        (void)orphan->endStroke();
        ADD_FAILURE();
    } catch (const ImageKitError& e) {
        EXPECT_EQ(e.code(), 702);
    }
}

TEST_F(BrushOverlayTest, PuttingOnAndTakingOffRedrawsTheStrokeNotThePage) {
    struct Announcements final : qic::ImageConsumer {
        std::vector<cg::Rect> rects;
        void invalidateInputImage(qic::ImageProvider&, const cg::Rect& rect) override { rects.push_back(rect); }
    };
    auto seen = std::make_shared<Announcements>();
    canvas->addImageConsumer(seen);
    auto overlay = BrushStrokeToolOverlay::makeRegular(hardBrush(6), 8, canvas, pageRect, qic::BlendMode::normal);
    overlay->brushStroke().beginStroke({10, 10}, 1);
    overlay->brushStroke().continueStroke({30, 10}, 1);
    overlay.reset();
    ASSERT_FALSE(seen->rects.empty());
    for (const cg::Rect& r : seen->rects) {
        EXPECT_TRUE(r.isNull() || cg::Rect(6, 6, 28, 8).contains(r)) << r.minX() << " " << r.width();
    }
    canvas->removeImageConsumer(*seen);
}

TEST_F(BrushOverlayTest, AnOverlayThatGoesAwayTakesItselfOff) {
    {
        auto overlay = BrushStrokeToolOverlay::makeRegular(hardBrush(4), 8, canvas, pageRect, qic::BlendMode::normal);
        overlay->brushStroke().beginStroke({10, 10}, 1);
    }
    EXPECT_EQ(canvas->toolOverlay(), nullptr);
    EXPECT_EQ(pixel(content(), 10.5, 10.5), (qiktest::Px{0, 0, 1, 1}));
}

// A stroke in squares ended or dropped right after its last sample, with its squares' writes still
// queued: ending writes what a stroke whose every sample was waited for writes, and dropping
// leaves the canvas as it was. Soft dabs overlapping many times in each square, across the corner
// of four squares, with a fixed and a per-dab opacity.
TEST(BrushStroke, EndingOrDroppingAStrokeWithItsWritesInFlight) {
    const cg::Rect pageRect{0, 0, 1500, 1200}; // past a whole raster: squares of 256
    const cg::Rect stroked{180, 160, 400, 400};
    const auto fed = [&](bool dynamicOpacity, bool waitForEach, bool end) {
        seedBrushRandom(5);
        auto page = Page::make();
        page->setSize({1500, 1200});
        auto layer = qiktest::pixelLayer(page, {0, 0, 1, 1}, pageRect);
        auto canvas = std::static_pointer_cast<PaintableCanvas>(layer->contentCanvas());
        Brush brush;
        brush.setSizeValue(50);
        brush.setHardness({0.2, 0, PencilEffectDirection::down, 0});
        brush.setTappingDistance({0.04});
        brush.setColor({0.8, 0.3, 0.1, 0.7});
        if (dynamicOpacity) {
            brush.setOpacity({0.85, 1, PencilEffectDirection::up, 0});
        }
        auto overlay = BrushStrokeToolOverlay::makeRegular(brush, 8, canvas, pageRect, qic::BlendMode::normal);
        BrushStroke& stroke = overlay->brushStroke();
        auto& accumulator = const_cast<qic::ImageAccumulator&>(stroke.accumulator());
        EXPECT_NE(dynamic_cast<qic::TiledImageAccumulator<qic::PixelARGB8>*>(&accumulator), nullptr);
        strokeOverSquareCorners(stroke, 3);
        for (int turn = 0; turn < 3; ++turn) {
            for (const cg::Point p : {cg::Point{250, 250}, cg::Point{262, 262}, cg::Point{245, 270}}) {
                stroke.continueStroke(p, 0.9);
                if (waitForEach) {
                    accumulator.waitUntilCompleted();
                }
            }
        }
        EXPECT_GT(stroke.tapCount(), 300);
        if (end) {
            page->undoManager()->removeAllActions();
            EXPECT_TRUE(overlay->endStroke());
        } else {
            overlay.reset();
        }
        return citest::renderFloat(ci::Context(), canvas->pixelBufferImage(CoordinateSpace::page).value(), stroked)
            .data;
    };
    std::vector<float> blue;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(stroked.width() * stroked.height()); ++i) {
        blue.insert(blue.end(), {0, 0, 1, 1});
    }
    for (const bool dynamicOpacity : {false, true}) {
        SCOPED_TRACE(dynamicOpacity ? "per-dab opacity" : "fixed opacity");
        const auto waited = fed(dynamicOpacity, true, true);
        EXPECT_NE(waited, blue);
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(fed(dynamicOpacity, false, true) == waited) << round;
            EXPECT_TRUE(fed(dynamicOpacity, false, false) == blue) << round;
        }
    }
}

} // namespace
} // namespace qik
