/*
 * Checks how a Path is built point by point, measured, moved, simplified, converted to and from
 * the platform's path, and drawn. The building calls work on the last subpath in the list, so the
 * order of moves, lines, curves and closes decides the result, and a refused call has to leave the
 * path as it was. Expected values are mostly written with corners(), which makes a subpath without
 * curves. The drawing tests paint into a GrayCanvas and then read single bytes of its memory, with
 * y counted upwards.
 */
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/Paths/Path.hpp"

#include "Platform/cg/BitmapContext.hpp"
#include "Platform/cg/Color.hpp"
#include "Platform/cg/ColorSpace.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace qic;

using Point = Path::Point;
using Subpath = Path::Subpath;

// Each position goes through the one-argument Point constructor, which puts both handles on the
// position. Comparing with a subpath made here therefore also checks that no handle sticks out.
Subpath corners(std::initializer_list<cg::Point> positions, bool closed = false) {
    Subpath subpath;
    for (cg::Point p : positions) {
        subpath.points.emplace_back(p);
    }
    subpath.isClosed = closed;
    return subpath;
}

// Drops the handles and the closed flag, so a comparison of the result is about positions alone.
std::vector<cg::Point> positions(const Subpath& subpath) {
    std::vector<cg::Point> result;
    for (const Point& p : subpath.points) {
        result.push_back(p.position);
    }
    return result;
}

// ADD_FAILURE records a failure without throwing, so the catch below doesn't see it. An exception
// of an unrelated type isn't caught and fails the test by leaving it. Only the error code is
// checked here; callers compare the path's state themselves afterwards.
void expectInconsistency(const std::function<void()>& body) {
    try {
        body();
        ADD_FAILURE() << "no error thrown";
    } catch (const ImageCoreError& error) {
        EXPECT_EQ(error.code(), ImageCoreErrorCode::internalInconsistency);
    }
}

TEST(Path, ConstructorsSetDefaultsAndSubpaths) {
    const Path empty;
    EXPECT_EQ(empty.lineWidth, 1.0);
    EXPECT_EQ(empty.lineCap, cg::LineCap::butt);
    EXPECT_EQ(empty.lineJoin, cg::LineJoin::miter);
    EXPECT_EQ(empty.miterLimit, 10.0);
    // A default path already holds one empty, open subpath, which lets a first moveTo fill it.
    // Compare the path made from an empty platform path below, whose list has no entry although
    // isEmpty() is true for both.
    ASSERT_EQ(empty.subpaths.size(), 1u);
    EXPECT_TRUE(empty.subpaths[0].points.empty());
    EXPECT_FALSE(empty.subpaths[0].isClosed);
    EXPECT_TRUE(empty.isEmpty());

    const Path single(cg::Point{3, 4});
    EXPECT_EQ(single.subpaths, std::vector<Subpath>{corners({{3, 4}})});
    EXPECT_FALSE(single.isEmpty());

    EXPECT_TRUE(Path(cg::Path()).subpaths.empty());
    EXPECT_TRUE(Path(cg::Path()).isEmpty());

    const Path rect = Path::rect(cg::Rect(1, 2, 3, 4));
    // The corners start at the origin and run along the width first: x goes from 1 to 1 + 3 = 4,
    // then y from 2 to 2 + 4 = 6. The subpath is closed by its flag, without repeating the first
    // corner.
    EXPECT_EQ(rect.subpaths, std::vector<Subpath>{corners({{1, 2}, {4, 2}, {4, 6}, {1, 6}}, true)});

    const cg::Rect oval(0, 0, 40, 20);
    const Path ellipse = Path::ellipseIn(oval);
    ASSERT_EQ(ellipse.subpaths.size(), 1u);
    EXPECT_TRUE(ellipse.subpaths[0].isClosed);
    EXPECT_FALSE(ellipse.subpaths[0].points[1].isCorner());
    // bounds() includes handles, so equality with the oval also shows that no handle of the
    // ellipse lies outside its box.
    EXPECT_EQ(ellipse.bounds(), oval);

    const std::vector<cg::Point> triangle{{0, 0}, {5, 0}, {0, 5}};
    const Path polygon = Path::polygonPoints(triangle);
    // A polygon stays open until closeSubPath() is called; the drawing tests below depend on that.
    EXPECT_EQ(polygon.subpaths, std::vector<Subpath>{corners({{0, 0}, {5, 0}, {0, 5}})});

    const Path full(2, cg::LineCap::round, cg::LineJoin::round, 10, {corners({{1, 1}})});
    EXPECT_EQ(full.lineWidth, 2);
    EXPECT_EQ(full.lineCap, cg::LineCap::round);
    EXPECT_EQ(full.lineJoin, cg::LineJoin::round);
}

TEST(Path, BuildingWithoutCurrentPointThrowsAndLeavesPathUnchanged) {
    const cg::Point p{1, 1};
    struct Case {
        const char* name;
        std::function<void(Path&)> operation;
    };
    const std::vector<Case> cases{
        {"line", [&](Path& path) { path.lineTo(p); }},
        {"curve", [&](Path& path) { path.curveTo(p, p, p); }},
        {"close", [&](Path& path) { path.closeSubPath(); }},
    };
    // Each operation is tried in three states without a current point: a new path, a path just
    // closed and a path with no subpath.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path fresh;
        expectInconsistency([&] { c.operation(fresh); });
        EXPECT_EQ(fresh, Path());

        // After a close the current subpath is empty again.
        Path closed;
        closed.moveTo({0, 0});
        closed.lineTo({1, 0});
        closed.closeSubPath();
        // The copy has to be taken before the failing call, since it is what shows that a refused
        // operation neither adds a point nor changes a flag.
        const Path before = closed;
        expectInconsistency([&] { c.operation(closed); });
        EXPECT_EQ(closed, before);
        // isEmpty() looks beyond the current subpath: the last one has no points here, but the
        // closed one before it does.
        EXPECT_FALSE(closed.isEmpty());

        // A path converted from an empty platform path has no subpath at all.
        Path none{cg::Path()};
        expectInconsistency([&] { c.operation(none); });
        EXPECT_TRUE(none.subpaths.empty());
    }
    // A move isn't in the table because it succeeds on a new path; it fails only when there is no
    // subpath to work on. The braces matter too: with parentheses this line would declare a
    // function named none.
    Path none{cg::Path()};
    expectInconsistency([&] { none.moveTo(p); });
    expectInconsistency([&] { none.append(Point(p)); });
}

TEST(Path, BuildingOperationsAppendToCurrentSubpath) {
    Path path;
    path.moveTo({0, 0});
    path.lineTo({10, 0});
    EXPECT_EQ(path.subpaths, std::vector<Subpath>{corners({{0, 0}, {10, 0}})});

    // The arguments are the end point, then the two control points. The first control point
    // becomes the outgoing handle of the point already there, (10, 0), and the second the incoming
    // handle of the new point, so a curve changes two points but adds one.
    path.curveTo({20, 10}, {12, 2}, {18, 8});
    // This refers to an element of the subpath list. Closing or moving can add a subpath and
    // reallocate the list, so the reference must not be used after the closeSubPath() below.
    const Subpath& current = path.subpaths.back();
    ASSERT_EQ(current.points.size(), 3u);
    EXPECT_EQ(current.points[1].controlPoint.first, (cg::Point{10, 0}));
    EXPECT_EQ(current.points[1].controlPoint.second, (cg::Point{12, 2}));
    EXPECT_EQ(current.points[2], Point({20, 10}, {{18, 8}, {20, 10}}));

    // Closing sets the flag on the current subpath and then adds an empty open one, which becomes
    // current.
    path.closeSubPath();
    ASSERT_EQ(path.subpaths.size(), 2u);
    EXPECT_TRUE(path.subpaths[0].isClosed);
    EXPECT_TRUE(path.subpaths[1].points.empty());
    EXPECT_FALSE(path.subpaths[1].isClosed);

    // A move into the empty current subpath fills it; a further move starts a new one.
    path.moveTo({5, 5});
    EXPECT_EQ(path.subpaths.size(), 2u);
    path.moveTo({6, 6});
    ASSERT_EQ(path.subpaths.size(), 3u);
    EXPECT_EQ(path.subpaths[2], corners({{6, 6}}));

    path.append(Point({7, 7}, {{6, 7}, {8, 7}}));
    EXPECT_EQ(path.subpaths[2].points.back().controlPoint.second, (cg::Point{8, 7}));
}

TEST(Path, BoundsCoverPositionsAndHandles) {
    EXPECT_EQ(Path().bounds(), cg::Rect::zero());
    EXPECT_EQ(Path(cg::Path()).bounds(), cg::Rect::zero());

    Path path;
    path.moveTo({10, 10});
    path.lineTo({20, 30});
    EXPECT_EQ(path.bounds(), cg::Rect(10, 10, 10, 20));

    // The position (15, 15) is already inside the box, so the handles alone widen it: x now runs
    // from -5 to 20, a width of 25, and y from 10 to 40, a height of 30.
    path.append(Point({15, 15}, {{-5, 15}, {15, 40}}));
    EXPECT_EQ(path.bounds(), cg::Rect(-5, 10, 25, 30));
}

TEST(Path, FloorAndCenterMoveHandlesWithPosition) {
    const Path path(1, cg::LineCap::butt, cg::LineJoin::miter, 10,
                    {Subpath{{Point({2.5, -0.25}, {{3.5, 0.75}, {1.5, -1.25}})}, false}});

    Path floored = path;
    floored.floorPoints();
    // The position is rounded down, not towards zero, so -0.25 becomes -1. The handles shift by
    // the same (-0.5, -0.75) instead of being rounded on their own: (3.5, 0.75) becomes (3, 0).
    EXPECT_EQ(floored.subpaths[0].points[0], Point({2, -1}, {{3, 0}, {1, -2}}));

    Path centered = path;
    centered.centerPoints();
    // Centring rounds down and adds 0.5. x stays at 2.5 while y goes from -0.25 to -0.5, so both
    // handles move by (0, -0.25).
    EXPECT_EQ(centered.subpaths[0].points[0], Point({2.5, -0.5}, {{3.5, 0.5}, {1.5, -1.5}}));
}

TEST(Path, TransformAppliesToEveryPointAndKeepsAttributes) {
    Path path(3, cg::LineCap::square, cg::LineJoin::bevel, 4, {});
    path.subpaths = {Subpath{{Point({1, 2}, {{0, 2}, {2, 2}}), Point({3, 4})}, true}};
    // The scale acts before the translation: (1, 2) becomes (2, 6) and then (12, 26). In the other
    // order it would be (22, 66).
    const cg::AffineTransform t = cg::AffineTransform::translation(10, 20).scaledBy(2, 3);

    const Path moved = path.transformed(t);
    EXPECT_EQ(moved.subpaths[0].points[0], Point({12, 26}, {{10, 26}, {14, 26}}));
    EXPECT_EQ(moved.subpaths[0].points[1], Point({16, 32}));
    EXPECT_TRUE(moved.subpaths[0].isClosed);
    // The line width isn't scaled along with the points.
    EXPECT_EQ(moved.lineWidth, 3);
    EXPECT_EQ(moved.lineCap, cg::LineCap::square);
    EXPECT_EQ(moved.lineJoin, cg::LineJoin::bevel);
    EXPECT_EQ(moved.miterLimit, 4);

    Path inPlace = path;
    inPlace.transform(t);
    EXPECT_EQ(inPlace, moved);
    EXPECT_EQ(path.subpaths[0].points[1].transformed(t), Point({16, 32}));
}

TEST(Path, RemoveCollinearPointsDropsOnlyStraightRunsInOneDirection) {
    struct Case {
        std::vector<cg::Point> input;
        std::vector<cg::Point> expected;
    };
    // In the first case (1, 0) and (2, 1) go and the turn at (2, 0) stays. In the second the line
    // doubles back, so its middle point is kept although all three are on one line. The third has
    // steps of different lengths in the same direction. Paths with two points or none have nothing
    // to drop.
    const std::vector<Case> cases{
        {{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}, {{0, 0}, {2, 0}, {2, 2}}},
        {{{0, 0}, {1, 0}, {0, 0}}, {{0, 0}, {1, 0}, {0, 0}}},
        {{{0, 0}, {1, 1}, {3, 3}, {4, 3}}, {{0, 0}, {3, 3}, {4, 3}}},
        {{{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        Path path = Path::polygonPoints(c.input);
        path.removeCollinearPoints();
        ASSERT_EQ(path.subpaths.size(), 1u);
        EXPECT_EQ(positions(path.subpaths[0]), c.expected) << path.subpaths[0].debugDescription();
        EXPECT_FALSE(path.subpaths[0].isClosed);
    }

    Path closed;
    // Only (1, 0) lies on a straight run here, and the closed flag has to survive its removal.
    closed.subpaths = {corners({{0, 0}, {1, 0}, {2, 0}, {2, 2}}, true)};
    closed.removeCollinearPoints();
    EXPECT_EQ(closed.subpaths[0], corners({{0, 0}, {2, 0}, {2, 2}}, true));

    Path curved;
    curved.moveTo({0, 0});
    curved.curveTo({3, 0}, {1, 1}, {2, 1});
    const Path before = curved;
    // A path with a curve is refused with parameterError, not the code expectInconsistency() looks
    // for, hence the separate try block.
    try {
        curved.removeCollinearPoints();
        ADD_FAILURE() << "no error thrown";
    } catch (const ImageCoreError& error) {
        EXPECT_EQ(error.code(), ImageCoreErrorCode::parameterError);
    }
    EXPECT_EQ(curved, before);
}

TEST(Path, PlatformPathRoundTripKeepsHandlesAndClosedFlags) {
    Path path;
    path.moveTo({0, 0});
    path.lineTo({10, 0});
    path.curveTo({10, 10}, {14, 2}, {12, 8});
    path.closeSubPath();
    path.moveTo({20, 20});
    path.curveTo({30, 20}, {22, 25}, {28, 25});
    path.lineTo({30, 30});

    const cg::Path platform = path.cgPath();
    std::vector<cg::PathElementType> types;
    for (const cg::PathElement& e : platform.elements()) {
        types.push_back(e.type);
    }
    using T = cg::PathElementType;
    // A segment whose two inner handles lie on its end points is written as a line, others as a
    // curve. A closed flag becomes a closeSubpath element.
    EXPECT_EQ(types, (std::vector<T>{T::moveToPoint, T::addLineToPoint, T::addCurveToPoint, T::closeSubpath,
                                     T::moveToPoint, T::addCurveToPoint, T::addLineToPoint}));

    EXPECT_EQ(Path(platform), path);

    // The empty current subpath that a close leaves is not kept.
    Path closedLast = Path::polygonPoints(std::vector<cg::Point>{{0, 0}, {4, 0}, {4, 4}});
    closedLast.closeSubPath();
    ASSERT_EQ(closedLast.subpaths.size(), 2u);
    EXPECT_EQ(Path(closedLast.cgPath()).subpaths, std::vector<Subpath>{corners({{0, 0}, {4, 0}, {4, 4}}, true)});

    // Handles that no segment uses do not survive: the first point's incoming handle and the
    // last point's outgoing handle come back at their positions.
    Path loose;
    loose.subpaths = {Subpath{{Point({0, 0}, {{-1, -1}, {0, 0}}), Point({5, 0}, {{5, 0}, {6, 1}})}, false}};
    // The two handles facing each other lie on their positions, so the segment is written as a
    // line and both points return as corners.
    EXPECT_EQ(Path(loose.cgPath()).subpaths, std::vector<Subpath>{corners({{0, 0}, {5, 0}})});
}

TEST(Path, PlatformQuadraticBecomesExactCubic) {
    cg::Path platform;
    platform.moveTo({0, 0});
    platform.addQuadCurveTo({3, 3}, {6, 0});
    platform.closeSubpath();
    const Path path(platform);
    ASSERT_EQ(path.subpaths.size(), 1u);
    const Subpath& s = path.subpaths[0];
    EXPECT_TRUE(s.isClosed);
    ASSERT_EQ(s.points.size(), 2u);
    // A cubic equals the quadratic when each handle lies two thirds of the way from its end point
    // to the control point. From (0, 0) towards (3, 3) that is (2, 2), and from (6, 0) it is (4,
    // 2).
    EXPECT_EQ(s.points[0], Point({0, 0}, {{0, 0}, {2, 2}}));
    EXPECT_EQ(s.points[1], Point({6, 0}, {{4, 2}, {6, 0}}));
}

// Follows a line added straight after a close: it keeps both its end points and lands in a second,
// open subpath.
TEST(Path, PlatformElementsWithoutCurrentSubpathAreIgnored) {
    cg::Path platform;
    platform.moveTo({0, 0});
    platform.addLineTo({1, 0});
    platform.closeSubpath();
    // The platform starts a subpath at the closed one's start; it arrives as a move.
    platform.addLineTo({0, 1});
    const Path path(platform);
    ASSERT_EQ(path.subpaths.size(), 2u);
    EXPECT_EQ(path.subpaths[0], corners({{0, 0}, {1, 0}}, true));
    EXPECT_EQ(path.subpaths[1], corners({{0, 0}, {0, 1}}));
}

TEST(Path, SubpathDebugDescriptionListsPositions) {
    // Whole numbers are printed with one decimal, so 0 reads 0.0.
    EXPECT_EQ(corners({{0, 0}, {1.5, -2}}).debugDescription(), "[(0.0, 0.0), (1.5, -2.0)]");
    EXPECT_EQ(Subpath().debugDescription(), "[]");
}

// An 8-bit grey context over its own memory, cleared to `background`.
struct GrayCanvas {
    std::size_t width;
    std::size_t height;
    // The context draws straight into this memory, so the vector must not be resized while the
    // context exists. Being declared before the context, it is also destroyed after it.
    std::vector<std::byte> pixels;
    std::unique_ptr<cg::BitmapContext> context;

    GrayCanvas(std::size_t w, std::size_t h, std::uint8_t background)
        : width(w), height(h), pixels(w * h, std::byte{background}) {
        // A row takes exactly w bytes, one per pixel without padding, which at() relies on.
        context = cg::BitmapContext::make(pixels, w, h, 8, w, cg::ColorSpace::deviceGray(), 0);
        context->setStrokeColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 0));
        context->setFillColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 0));
    }
    // Pixel (x, y) counted from the bottom-left.
    [[nodiscard]] int at(std::size_t x, std::size_t y) const {
        // The first row in memory is the top one. On a 20 by 20 canvas, (10, 2) is byte (20 - 1 -
        // 2) * 20 + 10 = 350.
        return std::to_integer<int>(pixels[(height - 1 - y) * width + x]);
    }
};

TEST(PathDrawing, StrokeLeavesOpenPolygonOpenAndFillClosesIt) {
    // The corners lie on pixel centres, so a line of the default width 1 along y = 2.5 covers
    // pixel row 2 completely and gives pure black, not grey.
    const std::vector<cg::Point> triangle{{2.5, 2.5}, {17.5, 2.5}, {17.5, 17.5}};
    const Path path = Path::polygonPoints(triangle);

    GrayCanvas stroked(20, 20, 255);
    ASSERT_TRUE(stroked.context);
    stroke(*stroked.context, path);
    EXPECT_EQ(stroked.at(10, 2), 0);
    EXPECT_EQ(stroked.at(17, 10), 0);
    EXPECT_EQ(stroked.at(10, 10), 255); // on the closing edge, which an open subpath lacks
    EXPECT_EQ(stroked.at(14, 8), 255);

    GrayCanvas filled(20, 20, 255);
    fill(*filled.context, path);
    EXPECT_EQ(filled.at(14, 8), 0);
    EXPECT_EQ(filled.at(5, 14), 255);
}

TEST(PathDrawing, FillUsesNonZeroWindingAndLineAttributesStaySet) {
    // Two rectangles of the same orientation, one inside the other: non-zero fills the
    // inner one too, even-odd would leave it empty.
    Path path(3, cg::LineCap::round, cg::LineJoin::bevel, 7, {});
    // Only the subpaths are taken from the rectangle; assigning the whole path would replace the
    // line attributes set above.
    path.subpaths = Path::rect(cg::Rect(2, 2, 16, 16)).subpaths;
    path.subpaths.push_back(Path::rect(cg::Rect(6, 6, 8, 8)).subpaths[0]);

    GrayCanvas canvas(20, 20, 255);
    fill(*canvas.context, path);
    EXPECT_EQ(canvas.at(10, 10), 0);
    EXPECT_EQ(canvas.at(4, 4), 0);
    EXPECT_EQ(canvas.at(0, 0), 255);

    // fill() hands the path's attributes to the context and leaves them there, unlike
    // selectionStroke(), which restores the state.
    const cg::StrokeStyle& style = canvas.context->strokeStyle();
    EXPECT_EQ(style.lineWidth, 3);
    EXPECT_EQ(style.lineCap, cg::LineCap::round);
    EXPECT_EQ(style.lineJoin, cg::LineJoin::bevel);
    EXPECT_EQ(style.miterLimit, 7);
}

TEST(PathDrawing, AddOnlyAddsToContextPath) {
    GrayCanvas canvas(8, 8, 255);
    add(*canvas.context, Path::rect(cg::Rect(1, 1, 4, 4)));
    EXPECT_FALSE(canvas.context->isPathEmpty());
    EXPECT_EQ(canvas.context->pathBoundingBox(), cg::Rect(1, 1, 4, 4));
    // Nothing may be painted yet: the rectangle only waits in the context's current path.
    for (std::byte b : canvas.pixels) {
        ASSERT_EQ(b, std::byte{255});
    }
}

TEST(PathDrawing, SelectionStrokeIsBlackThenWhiteDashedWithoutAntialiasing) {
    struct Case {
        double phase;
        std::vector<int> whiteRuns; // start and end (exclusive) pairs along the line
    };
    // White runs and gaps are 6 long and the phase says how far into that pattern the line starts.
    // With phase 3, half of the first run is used up: white to 3, black to 9, white to 15, black
    // to 21, then white to the end.
    const std::vector<Case> cases{
        {0, {0, 6, 12, 18}},
        {3, {0, 3, 9, 15, 21, 24}},
        {6, {6, 12, 18, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        // The grey background differs from both stroke colours, so untouched pixels can be told
        // from painted ones.
        GrayCanvas canvas(24, 10, 128);
        Path path = Path::polygonPoints(std::vector<cg::Point>{{0, 5.5}, {24, 5.5}});
        path.lineWidth = 1.2; // a width that would leave grey edges if antialiased
        selectionStroke(*canvas.context, path, c.phase);

        for (std::size_t x = 0; x < 24; ++x) {
            bool white = false;
            for (std::size_t i = 0; i + 1 < c.whiteRuns.size(); i += 2) {
                white = white || (static_cast<int>(x) >= c.whiteRuns[i] && static_cast<int>(x) < c.whiteRuns[i + 1]);
            }
            // Where no white dash lies, the black line drawn first has to show through.
            EXPECT_EQ(canvas.at(x, 5), white ? 255 : 0) << "x " << x;
        }
        for (std::size_t y = 0; y < 10; ++y) {
            for (std::size_t x = 0; x < 24; ++x) {
                const int v = canvas.at(x, y);
                EXPECT_TRUE(v == 0 || v == 128 || v == 255) << x << "," << y << " " << v;
            }
        }
        // The graphics state is restored: no dash, the context's own line width.
        EXPECT_TRUE(canvas.context->strokeStyle().dashLengths.empty());
        EXPECT_EQ(canvas.context->strokeStyle().lineWidth, 1);
    }
}

} // namespace
