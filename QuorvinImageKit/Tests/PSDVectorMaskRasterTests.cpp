// Vector masks as pixels: path components filled anti-aliased and combined by their
// operations, inversion, and the layer mask the import makes of them (disabled, density,
// feather, a user mask beside them).
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/PSD/PSDImportOrigin.hpp"
#include "QuorvinImageKit/PSD/PSDLayerMasks.hpp"
#include "QuorvinImageKit/PSD/PSDVectorMaskRaster.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"
#include "QuorvinImageKit/Tests/VectorMaskTestSupport.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <numeric>

namespace {

using qio::PSDPathKnot;
using qio::PSDPathOperation;
using qio::PSDSubpath;
using qio::PSDVectorMask;

constexpr double kVectorMaskRasterSide = 40; // the document: 40 x 40 pixels

PSDPathKnot corner(double x, double y) {
    const cg::Point p{x / kVectorMaskRasterSide, y / kVectorMaskRasterSide};
    return {p, p, p};
}

PSDSubpath rectangle(double x0, double y0, double x1, double y1,
                     std::optional<PSDPathOperation> op = PSDPathOperation::combine, bool clockwise = true) {
    PSDSubpath s;
    s.operation = op;
    s.knots = {corner(x0, y0), corner(x1, y0), corner(x1, y1), corner(x0, y1)};
    if (!clockwise) {
        std::reverse(s.knots.begin(), s.knots.end());
    }
    return s;
}

// A circle of four cubic arcs with the usual handle length.
PSDSubpath circle(double cx, double cy, double r) {
    const double k = 0.5522847498 * r;
    const auto knot = [&](double ax, double ay, double px, double py, double lx, double ly) {
        return PSDPathKnot{{px / kVectorMaskRasterSide, py / kVectorMaskRasterSide},
                           {ax / kVectorMaskRasterSide, ay / kVectorMaskRasterSide},
                           {lx / kVectorMaskRasterSide, ly / kVectorMaskRasterSide}};
    };
    PSDSubpath s;
    s.operation = PSDPathOperation::combine;
    s.knots = {
        knot(cx, cy - r, cx - k, cy - r, cx + k, cy - r),
        knot(cx + r, cy, cx + r, cy - k, cx + r, cy + k),
        knot(cx, cy + r, cx + k, cy + r, cx - k, cy + r),
        knot(cx - r, cy, cx - r, cy + k, cx - r, cy - k),
    };
    return s;
}

qik::PSDVectorMaskRaster rasterize(const PSDVectorMask& mask) {
    return qik::rasterizePSDVectorMask(mask, {40, 40}, {0, 0, 40, 40});
}

// The mask's value at a document pixel, `outside` beyond its rectangle.
float at(const qik::PSDVectorMaskRaster& r, std::int64_t x, std::int64_t y) {
    if (x < r.rect.minX() || x >= r.rect.maxX() || y < r.rect.minY() || y >= r.rect.maxY()) {
        return r.outside;
    }
    return r.coverage[static_cast<std::size_t>((y - r.rect.minY()) * r.rect.width() + (x - r.rect.minX()))];
}

double area(const qik::PSDVectorMaskRaster& r) {
    double sum = 0;
    for (std::int64_t y = 0; y < 40; ++y) {
        for (std::int64_t x = 0; x < 40; ++x) {
            sum += at(r, x, y);
        }
    }
    return sum;
}

TEST(PSDVectorMaskRasterTest, RectangleCoversItsPixelsExactly) {
    PSDVectorMask mask;
    mask.subpaths = {rectangle(10, 10, 30, 20.5)};
    const auto r = rasterize(mask);
    EXPECT_EQ(r.outside, 0);
    EXPECT_NEAR(at(r, 10, 10), 1, 1e-5);
    EXPECT_NEAR(at(r, 29, 19), 1, 1e-5);
    EXPECT_NEAR(at(r, 20, 20), 0.5, 1e-5); // the half-covered bottom row
    EXPECT_NEAR(at(r, 9, 15), 0, 1e-5);
    EXPECT_NEAR(at(r, 30, 15), 0, 1e-5);
    EXPECT_NEAR(area(r), 20 * 10.5, 1e-3);
}

TEST(PSDVectorMaskRasterTest, ClosedBezierCircleHasTheCircleArea) {
    PSDVectorMask mask;
    mask.subpaths = {circle(20, 20, 10)};
    const auto r = rasterize(mask);
    EXPECT_NEAR(area(r), std::numbers::pi * 100, 0.01 * std::numbers::pi * 100);
    EXPECT_NEAR(at(r, 20, 20), 1, 1e-5);
    EXPECT_NEAR(at(r, 11, 11), 0, 1e-5); // a corner of the bounding square
    // An edge pixel is partly covered.
    const float edge = at(r, 29, 20);
    EXPECT_GT(edge, 0.2f);
    EXPECT_LT(edge, 1.0f);
}

TEST(PSDVectorMaskRasterTest, TwoSubpathsCombineByEachOperation) {
    // A = [0, 20)², B = [10, 30)²: overlap 100 pixels.
    struct Case {
        PSDPathOperation op;
        double area;
        float inOverlap, inAOnly, inBOnly;
    };
    const Case cases[] = {
        {PSDPathOperation::combine, 700, 1, 1, 1},
        {PSDPathOperation::subtract, 300, 0, 1, 0},
        {PSDPathOperation::intersect, 100, 1, 0, 0},
        {PSDPathOperation::exclude, 600, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        PSDVectorMask mask;
        mask.subpaths = {rectangle(0, 0, 20, 20), rectangle(10, 10, 30, 30, c.op)};
        const auto r = rasterize(mask);
        EXPECT_NEAR(area(r), c.area, 1e-3);
        EXPECT_NEAR(at(r, 15, 15), c.inOverlap, 1e-5);
        EXPECT_NEAR(at(r, 5, 5), c.inAOnly, 1e-5);
        EXPECT_NEAR(at(r, 25, 25), c.inBOnly, 1e-5);
        EXPECT_NEAR(at(r, 35, 5), 0, 1e-5);
    }
}

TEST(PSDVectorMaskRasterTest, InitialFillAndContinuedSubpaths) {
    // Every pixel to begin with, minus a square.
    PSDVectorMask all;
    all.initialFillAll = true;
    all.subpaths = {rectangle(10, 10, 20, 20, PSDPathOperation::subtract)};
    const auto r = rasterize(all);
    EXPECT_EQ(r.outside, 1);
    EXPECT_NEAR(area(r), 1600 - 100, 1e-3);
    // A subpath without its own operation is filled with the one before it: wound the other
    // way round, it is a hole.
    PSDVectorMask ring;
    ring.subpaths = {rectangle(5, 5, 35, 35), rectangle(15, 15, 25, 25, std::nullopt, false)};
    const auto ringRaster = rasterize(ring);
    EXPECT_NEAR(area(ringRaster), 900 - 100, 1e-3);
    EXPECT_NEAR(at(ringRaster, 20, 20), 0, 1e-5);
}

TEST(PSDVectorMaskRasterTest, AFirstSubtractOrIntersectStartsFromTheWholeCanvas) {
    // A = [0, 20)², B = [10, 30)², without the mask's own initial fill.
    struct Case {
        const char* what;
        std::vector<PSDSubpath> subpaths;
        double area;
        float outside, inA, inB, inOverlap;
    };
    const Case cases[] = {
        {"one rectangle marked intersect is that rectangle",
         {rectangle(0, 0, 20, 20, PSDPathOperation::intersect)},
         400,
         0,
         1,
         0,
         1},
        {"one rectangle marked subtract is the canvas without it",
         {rectangle(0, 0, 20, 20, PSDPathOperation::subtract)},
         1600 - 400,
         1,
         0,
         1,
         0},
        {"two marked subtract are the canvas without both",
         {rectangle(0, 0, 20, 20, PSDPathOperation::subtract), rectangle(10, 10, 30, 30, PSDPathOperation::subtract)},
         1600 - 700,
         1,
         0,
         0,
         0},
        {"an intersection then a subtraction",
         {rectangle(0, 0, 20, 20, PSDPathOperation::intersect), rectangle(10, 10, 30, 30, PSDPathOperation::subtract)},
         300,
         0,
         1,
         0,
         0},
        {"a first combine still starts from nothing",
         {rectangle(0, 0, 20, 20), rectangle(10, 10, 30, 30, PSDPathOperation::subtract)},
         300,
         0,
         1,
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PSDVectorMask mask;
        mask.subpaths = c.subpaths;
        const auto r = rasterize(mask);
        EXPECT_EQ(r.outside, c.outside);
        EXPECT_NEAR(area(r), c.area, 1e-3);
        EXPECT_NEAR(at(r, 5, 5), c.inA, 1e-5);
        EXPECT_NEAR(at(r, 25, 25), c.inB, 1e-5);
        EXPECT_NEAR(at(r, 15, 15), c.inOverlap, 1e-5);
        EXPECT_NEAR(at(r, 35, 5), c.outside, 1e-5);
    }
}

TEST(PSDVectorMaskRasterTest, InvertedMaskRevealsWhatTheShapeHides) {
    PSDVectorMask mask;
    mask.invert = true;
    mask.subpaths = {rectangle(10, 10, 30, 20)};
    const auto r = rasterize(mask);
    EXPECT_EQ(r.outside, 1);
    EXPECT_NEAR(at(r, 15, 15), 0, 1e-5);
    EXPECT_NEAR(area(r), 1600 - 200, 1e-3);
}

TEST(PSDVectorMaskRasterTest, KnotsFarOutsideAreClippedToTheDocument) {
    PSDVectorMask mask;
    // A square 200 documents wide around the page, and one wholly left of it.
    mask.subpaths = {rectangle(-4000, -4000, 4000, 4000), rectangle(-8000, 10, -6000, 20, PSDPathOperation::exclude)};
    const auto r = rasterize(mask);
    EXPECT_EQ(r.rect, (qic::IntegralRect{0, 0, 40, 40}));
    EXPECT_NEAR(area(r), 1600, 1e-2);
}

PSDSubpath polygon(std::initializer_list<std::pair<double, double>> points) {
    PSDSubpath s;
    s.operation = PSDPathOperation::combine;
    for (const auto& [x, y] : points) {
        s.knots.push_back(corner(x, y));
    }
    return s;
}

qio::PSDVectorMask alignedMask(const PSDSubpath& subpath) {
    PSDVectorMask mask;
    mask.subpaths = {subpath};
    return qik::psdVectorMaskWithAlignedEdges(mask, {40, 40});
}

// Aligned edges, first the shape as a whole: its bounds' corner moves to the nearest pixel
// corner and its width and height to the nearest whole number of pixels, every point scaled
// with them, so slanted sides and curves follow (the anchors of these shapes are their extremes).
TEST(PSDVectorMaskRasterTest, AlignedEdgesPutTheShapesBoundsOnWholePixels) {
    struct Case {
        const char* name;
        PSDSubpath shape;
        double x0, y0, x1, y1; // the bounds expected, in pixels
    };
    const Case cases[] = {
        {"rectangle", rectangle(10.4, 6.47, 29.6, 16.006), 10, 6, 29, 16},
        {"slanted quadrilateral", polygon({{20.3, 4.6}, {35.7, 18.2}, {21.1, 35.4}, {4.45, 22.8}}), 4, 5, 35, 36},
        {"circle", circle(20.3, 20.3, 7.7), 13, 13, 28, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bounds = [](const PSDSubpath& s) {
            double b[4] = {1e9, 1e9, -1e9, -1e9};
            for (const auto& k : s.knots) {
                b[0] = std::min(b[0], k.anchor.x * kVectorMaskRasterSide);
                b[1] = std::min(b[1], k.anchor.y * kVectorMaskRasterSide);
                b[2] = std::max(b[2], k.anchor.x * kVectorMaskRasterSide);
                b[3] = std::max(b[3], k.anchor.y * kVectorMaskRasterSide);
            }
            return std::array<double, 4>{b[0], b[1], b[2], b[3]};
        };
        const auto aligned = alignedMask(c.shape);
        const auto before = bounds(c.shape);
        const auto after = bounds(aligned.subpaths.front());
        EXPECT_NEAR(after[0], c.x0, 1e-9);
        EXPECT_NEAR(after[1], c.y0, 1e-9);
        EXPECT_NEAR(after[2], c.x1, 1e-9);
        EXPECT_NEAR(after[3], c.y1, 1e-9);
        // Every point keeps its place relative to the bounds, handles included.
        for (std::size_t i = 0; i < c.shape.knots.size(); ++i) {
            const auto& from = c.shape.knots[i];
            const auto& to = aligned.subpaths.front().knots[i];
            for (const auto& [p, q] :
                 {std::pair{from.preceding, to.preceding}, {from.anchor, to.anchor}, {from.leaving, to.leaving}}) {
                EXPECT_NEAR((q.x * kVectorMaskRasterSide - after[0]) / (after[2] - after[0]),
                            (p.x * kVectorMaskRasterSide - before[0]) / (before[2] - before[0]), 1e-9);
                EXPECT_NEAR((q.y * kVectorMaskRasterSide - after[1]) / (after[3] - after[1]),
                            (p.y * kVectorMaskRasterSide - before[1]) / (before[3] - before[1]), 1e-9);
            }
        }
        // Drawn, the shape starts on the pixel edge and its area scales with its bounds.
        const auto r = rasterize(aligned);
        double left = 0;
        double first = 0;
        for (std::int64_t y = 0; y < 40; ++y) {
            left += at(r, static_cast<std::int64_t>(c.x0) - 1, y);
            first += at(r, static_cast<std::int64_t>(c.x0), y);
        }
        EXPECT_NEAR(left, 0, 1e-6);
        EXPECT_GT(first, 0);
        const double scale = (c.x1 - c.x0) * (c.y1 - c.y0) / ((before[2] - before[0]) * (before[3] - before[1]));
        EXPECT_NEAR(area(r), area(rasterize({.subpaths = {c.shape}})) * scale, 0.02);
    }
}

// A shape the bounds rule cannot place keeps that axis: one thinner than half a pixel
// (rounding would erase it) and knots beyond any grid. The other axis is still aligned.
TEST(PSDVectorMaskRasterTest, AlignedEdgesLeaveAnAxisTheyCannotPlace) {
    const PSDSubpath sliver = polygon({{10.1, 5.2}, {10.4, 20}, {10.2, 30.3}});
    const auto thin = alignedMask(sliver).subpaths.front();
    for (std::size_t i = 0; i < sliver.knots.size(); ++i) {
        EXPECT_DOUBLE_EQ(thin.knots[i].anchor.x, sliver.knots[i].anchor.x);
    }
    EXPECT_NEAR(thin.knots[0].anchor.y * kVectorMaskRasterSide, 5, 1e-9);
    EXPECT_NEAR(thin.knots[2].anchor.y * kVectorMaskRasterSide, 30, 1e-9);

    PSDSubpath far = rectangle(-1e12, 10.4, 1e12, 29.6);
    const auto kept = alignedMask(far).subpaths.front();
    EXPECT_EQ(kept.knots[0].anchor.x, far.knots[0].anchor.x);
    EXPECT_NEAR(kept.knots[0].anchor.y * kVectorMaskRasterSide, 10, 1e-9);
    EXPECT_NEAR(kept.knots[2].anchor.y * kVectorMaskRasterSide, 29, 1e-9);
}

// Then each straight horizontal or vertical side inside the bounds moves onto the nearest
// pixel edge with its knots' handles; the bounds already lie on whole pixels.
TEST(PSDVectorMaskRasterTest, AlignedEdgesPutInnerStraightSidesOnWholePixels) {
    // An L whose inner step lies at y = 20.4 and x = 20.3.
    PSDSubpath step = polygon({{10, 10}, {30, 10}, {30, 20.4}, {20.3, 20.4}, {20.3, 30}, {10, 30}});
    // The bottom side leaves its corner with a handle along itself: still a straight line.
    step.knots[4].leaving = {step.knots[4].anchor.x - 2 / kVectorMaskRasterSide, step.knots[4].anchor.y};
    const auto aligned = alignedMask(step).subpaths.front();
    const auto px = [](double fraction) { return fraction * kVectorMaskRasterSide; };
    EXPECT_NEAR(px(aligned.knots[2].anchor.y), 20, 1e-9);
    EXPECT_NEAR(px(aligned.knots[3].anchor.y), 20, 1e-9);
    EXPECT_NEAR(px(aligned.knots[4].anchor.x), 20, 1e-9);
    EXPECT_NEAR(px(aligned.knots[0].anchor.x), 10, 1e-9);
    EXPECT_NEAR(px(aligned.knots[1].anchor.x), 30, 1e-9);
    // The handle of a moved knot travels with it.
    EXPECT_NEAR(aligned.knots[4].leaving.x - aligned.knots[4].anchor.x,
                step.knots[4].leaving.x - step.knots[4].anchor.x, 1e-12);
    const auto r = rasterize({.subpaths = {aligned}});
    EXPECT_NEAR(area(r), 20 * 10 + 10 * 10, 1e-3);
}

// A layer of solid black over a white page, masked by the vector mask of `record`.
struct MaskedPage {
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer;
    explicit MaskedPage(const qio::PSDLayerWrapper& record) {
        page->setSize({40, 40});
        page->setBackgroundType(qik::PageBackground::white);
        layer = qiktest::pixelLayer(page, ci::Color::black(), {0, 0, 40, 40});
        const fnd::UndoRegistrationOff quiet(page->undoManager());
        qik::applyPSDLayerMask(layer, record, {40, 40}, 8);
    }
    // The layer's coverage at a page pixel (y counted from the top, as in the file).
    float coverage(double x, double y) const {
        return 1 - qiktest::pixel(qiktest::composite(*page), x + 0.5, 40 - y - 0.5)[0];
    }
};

// Bytes of a vector mask block holding one rectangle.
std::vector<std::uint8_t> vectorMaskRasterRectangleBlock(std::uint32_t flags, double x0, double y0, double x1,
                                                         double y1) {
    return qiktest::vectorMaskRectangleBlock(flags, x0, y0, x1, y1, kVectorMaskRasterSide,
                                             qiktest::VectorMaskFillRule::absent);
}

qio::PSDLayerWrapper vectorMaskRecord(std::uint32_t flags) {
    qio::PSDLayerWrapper record(8);
    record.taggedData[qio::PSDFourCharCode::literal("vmsk")] = vectorMaskRasterRectangleBlock(flags, 10, 10, 30, 30);
    return record;
}

TEST(PSDLayerMaskImportTest, VectorMaskBecomesThePixelMaskAndIsKeptRaw) {
    const auto record = vectorMaskRecord(0);
    const MaskedPage masked(record);
    EXPECT_TRUE(masked.layer->hasLayerMask());
    EXPECT_TRUE(masked.layer->isMaskTurnedOn());
    EXPECT_NEAR(masked.coverage(20, 20), 1, 1.0 / 255);
    EXPECT_NEAR(masked.coverage(5, 20), 0, 1.0 / 255);
    const auto origin = qik::psdImportOrigin(*masked.layer);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->blocks.at("vmsk"), record.taggedData.at(qio::PSDFourCharCode::literal("vmsk")));
}

// A record drawn with aligned edges ("sn2P" set) shows its rectangle on whole pixels, and
// keeps the block beside the vector mask for the writer; one without, anti-aliased edges.
TEST(PSDLayerMaskImportTest, AlignedEdgesRecordsDrawTheirRectanglesOnWholePixels) {
    for (const std::uint8_t alignedEdges : {0, 1}) {
        SCOPED_TRACE(int(alignedEdges));
        qio::PSDLayerWrapper record(8);
        record.taggedData[qio::PSDFourCharCode::literal("vmsk")] =
            vectorMaskRasterRectangleBlock(0, 10.6, 6.47, 30, 16.006);
        record.taggedData[qio::PSDFourCharCode::literal("sn2P")] = {0, 0, 0, alignedEdges};
        const MaskedPage masked(record);
        // The helper's rows count from the page's bottom; the file's from its top.
        const auto fromTop = [&](double x, double y) { return masked.coverage(x, 39 - y); };
        EXPECT_NEAR(fromTop(20, 6), alignedEdges ? 1 : 0.53, 1.5 / 255);
        EXPECT_NEAR(fromTop(20, 16), 0, 2.5 / 255);
        EXPECT_NEAR(fromTop(10, 10), alignedEdges ? 0 : 0.4, 1.5 / 255);
        EXPECT_NEAR(fromTop(11, 10), 1, 1.0 / 255);
        const auto origin = qik::psdImportOrigin(*masked.layer);
        ASSERT_TRUE(origin);
        EXPECT_EQ(origin->blocks.at("sn2P"), (std::vector<std::uint8_t>{0, 0, 0, alignedEdges}));
    }
}

TEST(PSDLayerMaskImportTest, DisabledVectorMaskIsKeptTurnedOff) {
    const MaskedPage masked(vectorMaskRecord(0x4));
    EXPECT_TRUE(masked.layer->hasLayerMask());
    EXPECT_FALSE(masked.layer->isMaskTurnedOn());
    EXPECT_NEAR(masked.coverage(5, 20), 1, 1.0 / 255);
}

TEST(PSDLayerMaskImportTest, VectorDensityHalfShowsHalfOutsideTheShape) {
    auto record = vectorMaskRecord(0);
    record.maskHasVectorMaskDensity = true;
    record.vectorMaskDensity = 0.5;
    const MaskedPage masked(record);
    EXPECT_NEAR(masked.coverage(5, 20), 0.5, 2.0 / 255);
    EXPECT_NEAR(masked.coverage(20, 20), 1, 1.0 / 255);
}

TEST(PSDLayerMaskImportTest, VectorFeatherOfFourPixelsSoftensTheEdge) {
    auto record = vectorMaskRecord(0);
    record.maskHasVectorMaskFeather = true;
    record.vectorMaskFeather = 4;
    const MaskedPage masked(record);
    // A Gaussian edge of sigma 4 across x = 10: half on it, about 0.84 and 0.16 one sigma
    // either side, the inside beyond two sigmas nearly whole.
    EXPECT_NEAR(masked.coverage(10, 20), 0.5 + 0.1, 0.06);
    EXPECT_NEAR(masked.coverage(14, 20), 0.84, 0.06);
    EXPECT_NEAR(masked.coverage(6, 20), 0.16, 0.06);
    EXPECT_GT(masked.coverage(20, 20), 0.95);
}

// With both masks the real user mask (-3) is the user mask and -2, the authoring editor's
// own rasterisation, is left aside; the two multiply.
TEST(PSDLayerMaskImportTest, UserMaskFromTheRealChannelTimesTheVectorMask) {
    auto record = vectorMaskRecord(0);
    record.hasLayerMask = true;
    record.maskCameFromRenderingOtherData = true;
    record.maskDefaultColor = 0; // the stale rasterisation: would hide everything
    record.hasRealFlags = true;
    record.realMaskDefaultColor = 0.5;
    qic::AnyChannelData channel = qic::ChannelData<std::uint8_t>(
        {}, qic::ChannelByteOrder::bigEndian, qic::ChannelDataCompressionType::none, qic::PredictionType::none);
    channel.userInfo()["channelID"] = std::any(std::int64_t{qio::psdChannelRealUserMask});
    record.channelInfo.push_back(channel);
    const MaskedPage masked(record);
    EXPECT_TRUE(masked.layer->isMaskTurnedOn());
    EXPECT_NEAR(masked.coverage(20, 20), 0.5, 2.0 / 255);
    EXPECT_NEAR(masked.coverage(5, 5), 0, 1.0 / 255);
}

} // namespace
