/*
 * Checks the arithmetic of cg::Rect and cg::AffineTransform against values worked out by hand. The
 * rectangle tests share two constants, the null and the infinite rectangle, which must keep their
 * kind through rounding outwards, insetting, offsetting and transforming. Table tests loop over
 * local Case rows under a SCOPED_TRACE, so a failure names the rectangle at fault. Equality is
 * exact where the results are exact in binary, and a tolerance of 1e-12 applies where a rotation
 * or an inverse rounds.
 */
#include "Platform/cg/Geometry.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using cg::Rect;

const Rect null = Rect::null();
const Rect inf = Rect::infinite();

TEST(Rect, PredicatesOfSpecialRectangles) {
    struct Case {
        Rect r;
        bool isNull, isInfinite, isEmpty;
    };
    // Null counts as empty too, but an empty rectangle need not be null. One zero side is enough
    // for empty, while a negative size still covers area, so -3 by -4 is not empty.
    const Case cases[] = {
        {null, true, false, true},           {inf, false, true, false},          {Rect::zero(), false, false, true},
        {{1, 2, 0, 5}, false, false, true},  {{1, 2, 5, 0}, false, false, true}, {{1, 2, -3, -4}, false, false, false},
        {{1, 2, 3, 4}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(cg::toString(c.r));
        EXPECT_EQ(c.r.isNull(), c.isNull);
        EXPECT_EQ(c.r.isInfinite(), c.isInfinite);
        EXPECT_EQ(c.r.isEmpty(), c.isEmpty);
    }
}

TEST(Rect, EdgesOfNegativeSizesAndStandardize) {
    const Rect r{5, 5, -3, 2};
    // The x span runs from 5 - 3 = 2 to 5, so the stored origin is the right edge here, and
    // width() is the distance, not the stored -3.
    EXPECT_EQ(r.minX(), 2);
    EXPECT_EQ(r.maxX(), 5);
    EXPECT_EQ(r.width(), 3);
    EXPECT_EQ(r.minY(), 5);
    EXPECT_EQ(r.maxY(), 7);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(r.standardized(), (Rect{2, 5, 3, 2}));
    EXPECT_TRUE(null.standardized().isNull());
}

TEST(Rect, Integral) {
    struct Case {
        Rect in, out;
    };
    // Edges round outwards: 0.5 to 1.5 becomes 0 to 2, and -1.5 to -0.5 becomes -2 to 0. A
    // negative size is standardized first. The empty rectangle at 0.25 grows to 1 by 1, so
    // integral() can make an empty rectangle non-empty.
    const Case cases[] = {
        {{0.5, 0.5, 1, 1}, {0, 0, 2, 2}}, {{1, 2, 3, 4}, {1, 2, 3, 4}},       {{-0.5, -1.5, 1, 1}, {-1, -2, 2, 2}},
        {{3, 4, -2, -1}, {1, 3, 2, 1}},   {{0.25, 0.25, 0, 0}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(cg::toString(c.in));
        EXPECT_EQ(c.in.integral(), c.out);
    }
    EXPECT_TRUE(null.integral().isNull());
    EXPECT_TRUE(inf.integral().isInfinite());
}

TEST(Rect, UnionAndIntersection) {
    const Rect a{0, 0, 10, 10};
    const Rect b{5, 5, 10, 10};
    EXPECT_EQ(a.unionWith(b), (Rect{0, 0, 15, 15}));
    EXPECT_EQ(a.intersection(b), (Rect{5, 5, 5, 5}));
    // Null is the neutral element of a union, on either side.
    EXPECT_EQ(a.unionWith(null), a);
    EXPECT_EQ(null.unionWith(a), a);
    EXPECT_TRUE(null.unionWith(null).isNull());
    EXPECT_TRUE(a.unionWith(inf).isInfinite());
    // An empty, non-null rectangle still counts in a union.
    EXPECT_EQ(a.unionWith(Rect{20, 20, 0, 0}), (Rect{0, 0, 20, 20}));
    EXPECT_TRUE(a.intersection(null).isNull());
    EXPECT_EQ(a.intersection(inf), a);
    EXPECT_TRUE(a.intersection(Rect{20, 20, 1, 1}).isNull());
    // Touching rectangles meet in a line, which is empty.
    EXPECT_EQ(a.intersection(Rect{10, 0, 5, 5}), (Rect{10, 0, 0, 5}));
}

TEST(Rect, IntersectsAndContains) {
    const Rect a{0, 0, 10, 10};
    struct Case {
        Rect other;
        bool intersects, contains;
    };
    // intersects() needs an overlap with area: the edge-sharing row is false, although
    // intersection() of touching rectangles gives an empty, non-null result.
    const Case cases[] = {
        {{5, 5, 10, 10}, true, false},
        {{2, 2, 3, 3}, true, true},
        {a, true, true},
        {{10, 0, 5, 10}, false, false}, // shares an edge only
        {{20, 20, 1, 1}, false, false},
        {{2, 2, 0, 0}, false, true}, // empty, inside
        {null, false, true},         // the null rectangle is the empty set
        {inf, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(cg::toString(c.other));
        EXPECT_EQ(a.intersects(c.other), c.intersects);
        EXPECT_EQ(a.contains(c.other), c.contains);
    }
    // A null receiver contains nothing, not even null, though any row above with a as receiver
    // does contain null; the receiver's own nullness decides first.
    EXPECT_FALSE(null.contains(null));
    EXPECT_FALSE(null.contains(a));
    EXPECT_TRUE(inf.contains(a));
    EXPECT_FALSE(null.intersects(null));
}

TEST(Rect, ContainsPointIsHalfOpen) {
    const Rect a{0, 0, 10, 10};
    EXPECT_TRUE(a.contains(cg::Point{0, 0}));
    EXPECT_TRUE(a.contains(cg::Point{9.999, 9.999}));
    EXPECT_FALSE(a.contains(cg::Point{10, 5}));
    EXPECT_FALSE(a.contains(cg::Point{5, 10}));
    EXPECT_FALSE(null.contains(cg::Point{0, 0}));
    // The half-open rule uses the standardized edges: x covers 2 to 5 and y 5 to 7, so (2, 5) is
    // the included minimum corner.
    EXPECT_TRUE((Rect{5, 5, -3, 2}).contains(cg::Point{2, 5}));
}

TEST(Rect, InsetAndOffset) {
    const Rect a{0, 0, 10, 10};
    // Both opposite edges move, so each size shrinks by twice the inset: 10 - 2·2 = 6 and 10 - 2·3
    // = 4.
    EXPECT_EQ(a.insetBy(2, 3), (Rect{2, 3, 6, 4}));
    EXPECT_EQ(a.insetBy(-1, -1), (Rect{-1, -1, 12, 12}));
    // 10 - 2·6 = -2 gives null instead of a flipped rectangle; an inset down to exactly 0, as
    // below, stays a positioned empty one.
    EXPECT_TRUE(a.insetBy(6, 0).isNull());
    EXPECT_EQ(a.insetBy(5, 5), (Rect{5, 5, 0, 0}));
    EXPECT_TRUE(null.insetBy(1, 1).isNull());
    EXPECT_TRUE(inf.insetBy(1, 1).isInfinite());
    EXPECT_EQ(a.offsetBy(3, -2), (Rect{3, -2, 10, 10}));
    EXPECT_TRUE(null.offsetBy(1, 1).isNull());
    EXPECT_TRUE(inf.offsetBy(1, 1).isInfinite());
}

TEST(AffineTransform, ComposesInTheOrderOfThePlatform) {
    using cg::AffineTransform;
    // translatedBy applies the translation first, then the receiver.
    const AffineTransform t = AffineTransform::scale(2, 3).translatedBy(1, 1);
    EXPECT_EQ(cg::apply(t, cg::Point{0, 0}), (cg::Point{2, 3}));
    // Here the receiver comes first: the origin scales to itself, then moves to (1, 1).
    const AffineTransform u = AffineTransform::scale(2, 3).concatenating(AffineTransform::translation(1, 1));
    EXPECT_EQ(cg::apply(u, cg::Point{0, 0}), (cg::Point{1, 1}));
    const AffineTransform r = AffineTransform::rotation(std::numbers::pi / 2);
    const cg::Point p = cg::apply(r, cg::Point{1, 0});
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    // The determinant is 2·3 - 1·(-1) = 7, so the inverse holds sevenths, which round.
    const AffineTransform m{2, 1, -1, 3, 5, -7};
    const AffineTransform id = m.concatenating(m.inverted());
    EXPECT_NEAR(id.a, 1, 1e-12);
    EXPECT_NEAR(id.b, 0, 1e-12);
    EXPECT_NEAR(id.c, 0, 1e-12);
    EXPECT_NEAR(id.d, 1, 1e-12);
    EXPECT_NEAR(id.tx, 0, 1e-12);
    EXPECT_NEAR(id.ty, 0, 1e-12);
    const AffineTransform singular = AffineTransform::scale(0, 1);
    // A determinant of 0 has no inverse and the transform comes back unchanged, so a caller can't
    // tell failure from the result alone.
    EXPECT_EQ(singular.inverted(), singular);
}

TEST(AffineTransform, AppliedToRectanglesGivesTheBoundingBox) {
    using cg::AffineTransform;
    const Rect a{0, 0, 2, 1};
    // The quarter turn sends (x, y) to (-y, x), so y from 0 to 1 becomes x from -1 to 0.
    const Rect rotated = a.applying(AffineTransform::rotation(std::numbers::pi / 2));
    EXPECT_NEAR(rotated.minX(), -1, 1e-12);
    EXPECT_NEAR(rotated.maxX(), 0, 1e-12);
    EXPECT_NEAR(rotated.maxY(), 2, 1e-12);
    EXPECT_EQ(a.applying(AffineTransform::scale(-1, 1)), (Rect{-2, 0, 2, 1}));
    EXPECT_TRUE(null.applying(AffineTransform::scale(2, 2)).isNull());
    EXPECT_TRUE(inf.applying(AffineTransform::scale(2, 2)).isInfinite());
}

} // namespace
