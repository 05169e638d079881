#include "QuorvinToolKit/Geometry/RectSet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using cg::Rect;
using qtk::RectSet;

std::vector<Rect> rectsAfterAdding(std::initializer_list<Rect> added) {
    RectSet set;
    for (const Rect& r : added) {
        set.add(r);
    }
    return set.rects;
}

TEST(RectSet, AddCutsDropsAndAppends) {
    struct Case {
        const char* name;
        std::vector<Rect> added;
        std::vector<Rect> expected;
    };
    const std::vector<Case> cases = {
        {"overlap cuts the older rectangle",
         {{0, 0, 10, 10}, {5, 5, 10, 10}},
         {{0, 5, 5, 5}, {0, 0, 10, 5}, {5, 5, 10, 10}}},
        {"inside a stored one changes nothing", {{0, 0, 10, 10}, {2, 2, 3, 3}}, {{0, 0, 10, 10}}},
        {"equal to a stored one changes nothing", {{0, 0, 10, 10}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        {"covering drops the stored ones", {{1, 1, 2, 2}, {5, 5, 2, 2}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
        {"shared edge keeps both", {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 10, 10}, {10, 0, 10, 10}}},
        {"disjoint keeps both", {{0, 0, 1, 1}, {5, 5, 1, 1}}, {{0, 0, 1, 1}, {5, 5, 1, 1}}},
        // A null rectangle is the empty set: the next rectangle covers it.
        {"null first is dropped by the next add", {Rect::null(), {0, 0, 1, 1}}, {{0, 0, 1, 1}}},
        {"null later is covered", {{0, 0, 1, 1}, Rect::null()}, {{0, 0, 1, 1}}},
        {"a negative size overlaps as its standardized rectangle",
         {{0, 0, 10, 10}, {15, 15, -10, -10}},
         {{0, 5, 5, 5}, {0, 0, 10, 5}, {15, 15, -10, -10}}},
        {"a stored negative size is cut as its standardized rectangle",
         {{10, 10, -10, -10}, {5, 5, 10, 10}},
         {{0, 5, 5, 5}, {0, 0, 10, 5}, {5, 5, 10, 10}}},
        {"the infinite rectangle covers the stored ones", {{0, 0, 1, 1}, Rect::infinite()}, {Rect::infinite()}},
        {"inside the infinite rectangle changes nothing", {Rect::infinite(), {0, 0, 1, 1}}, {Rect::infinite()}},
        {"zero width inside a stored one changes nothing", {{0, 0, 10, 10}, {5, 2, 0, 3}}, {{0, 0, 10, 10}}},
        {"zero width across a stored edge cuts nothing",
         {{0, 0, 10, 10}, {5, -2, 0, 30}},
         {{0, 0, 10, 10}, {5, -2, 0, 30}}},
        {"an edge shared in part keeps both", {{0, 0, 10, 10}, {10, 5, 4, 10}}, {{0, 0, 10, 10}, {10, 5, 4, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RectSet set;
        for (const Rect& r : c.added) {
            set.add(r);
        }
        EXPECT_EQ(set.rects, c.expected);
    }
}

TEST(RectSet, KeepsInteriorsDisjointAndTheUnion) {
    RectSet set;
    double area = 0;
    const std::vector<Rect> added{{0, 0, 10, 10}, {5, 5, 10, 10}, {3, -2, 4, 20}, {-5, 4, 30, 2}, {8, 8, 1, 1}};
    for (const Rect& r : added) {
        set.add(r);
    }
    for (std::size_t i = 0; i < set.count(); ++i) {
        area += set[i].width() * set[i].height();
        for (std::size_t j = i + 1; j < set.count(); ++j) {
            EXPECT_FALSE(set[i].intersects(set[j])) << cg::toString(set[i]) << " " << cg::toString(set[j]);
        }
    }
    // Every unit cell of the added rectangles is covered exactly once.
    double expectedArea = 0;
    for (int x = -5; x < 25; ++x) {
        for (int y = -2; y < 18; ++y) {
            const cg::Point p{x + 0.5, y + 0.5};
            bool inAdded = false;
            for (const Rect& r : added) {
                inAdded = inAdded || r.contains(p);
            }
            int hits = 0;
            for (const Rect& r : set) {
                hits += r.contains(p) ? 1 : 0;
            }
            EXPECT_EQ(hits, inAdded ? 1 : 0) << x << "," << y;
            expectedArea += inAdded ? 1 : 0;
        }
    }
    EXPECT_DOUBLE_EQ(area, expectedArea);
    EXPECT_EQ(set.enclosingRect(), (Rect{-5, -2, 30, 20}));
}

TEST(RectSet, NullAndEmptySets) {
    RectSet empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.enclosingRect().isNull());

    RectSet withNull;
    withNull.add(Rect::null());
    EXPECT_FALSE(withNull.isEmpty());
    EXPECT_EQ(withNull.count(), 1u);
    EXPECT_TRUE(withNull.enclosingRect().isNull());

    const RectSet single{Rect{1, 2, 3, 4}};
    EXPECT_EQ(single.rects, std::vector<Rect>{Rect(1, 2, 3, 4)});

    RectSet set = single;
    set.removeAll();
    EXPECT_TRUE(set.isEmpty());
}

TEST(RectSet, AddSetAppliesAddInOrder) {
    RectSet a{Rect{0, 0, 10, 10}};
    RectSet b;
    b.add({5, 5, 10, 10});
    b.add({20, 20, 1, 1});
    a.addSet(b);
    EXPECT_EQ(a.rects, rectsAfterAdding({{0, 0, 10, 10}, {5, 5, 10, 10}, {20, 20, 1, 1}}));
    RectSet self = a;
    self.addSet(self);
    EXPECT_EQ(self, a);
}

// Sets filled by turns on one thread each keep their own rectangles.
TEST(RectSet, SetsFilledByTurnsKeepTheirOwnRectangles) {
    const std::vector<Rect> first{{0, 0, 10, 10}, {5, 5, 10, 10}, {3, -2, 4, 20}, {20, 0, 2, 2}};
    const std::vector<Rect> second{{100, 0, 6, 6}, {102, 2, 6, 6}, {-50, -50, 1, 1}, {101, 1, 1, 1}};
    RectSet a, b;
    for (std::size_t i = 0; i < first.size(); ++i) {
        a.add(first[i]);
        b.add(second[i]);
    }
    EXPECT_EQ(a.rects, rectsAfterAdding({first[0], first[1], first[2], first[3]}));
    EXPECT_EQ(b.rects, rectsAfterAdding({second[0], second[1], second[2], second[3]}));
}

// A small set filled after a large one on the same thread keeps about its own room, not the
// large one's: the thread's working list must not end up held by every small set.
TEST(RectSet, ASmallSetAfterALargeOneKeepsLittleSpareRoom) {
    RectSet large;
    for (int i = 0; i < 2000; ++i) {
        large.add(Rect{double(i) * 2, 0, 1, 1});
    }
    ASSERT_EQ(large.count(), 2000u);
    RectSet small;
    // The thread's list and the set's own trade places at every add: each count is held.
    for (const Rect& r : {Rect{0, 0, 10, 10}, Rect{5, 5, 10, 10}, Rect{20, 0, 2, 2}, Rect{30, 0, 2, 2}}) {
        small.add(r);
        EXPECT_LE(small.rects.capacity(), 2 * small.count() + 256) << small.count();
    }
    const std::vector<Rect> expected = rectsAfterAdding({{0, 0, 10, 10}, {5, 5, 10, 10}, {20, 0, 2, 2}, {30, 0, 2, 2}});
    EXPECT_EQ(small.rects, expected);
    large.add(Rect{-10, -10, 1, 1});
    EXPECT_EQ(large.count(), 2001u);
    EXPECT_EQ(small.rects, expected);
}

// add as the rule says it, from the rectangles' own tests: each stored rectangle in order is kept
// when it contains the new one or misses it, dropped when inside it, and cut where they overlap;
// the new one goes last unless a stored one contains it.
std::vector<Rect> addedByTheRule(const std::vector<Rect>& stored, const Rect& r) {
    if (stored.empty()) {
        return {r};
    }
    std::vector<Rect> out;
    bool covered = false;
    for (const Rect& e : stored) {
        if (e.contains(r)) {
            out.push_back(e);
            covered = true;
        } else if (r.contains(e)) {
            continue;
        } else if (r.intersects(e)) {
            // The parts of e above, left of, right of and below r, those with area. (subtracting
            // gives these too, but asks e.intersects(r) first, which for a NaN edge can differ.)
            const double y0 = std::max(e.minY(), r.minY()), y1 = std::min(e.maxY(), r.maxY());
            for (const Rect& piece :
                 {Rect{e.minX(), r.maxY(), e.width(), r.maxY() < e.maxY() ? e.maxY() - r.maxY() : 0},
                  Rect{e.minX(), y0, e.minX() < r.minX() ? r.minX() - e.minX() : 0, y1 - y0},
                  Rect{r.maxX(), y0, r.maxX() < e.maxX() ? e.maxX() - r.maxX() : 0, y1 - y0},
                  Rect{e.minX(), e.minY(), e.width(), e.minY() < r.minY() ? r.minY() - e.minY() : 0}}) {
                if (!piece.isEmpty()) {
                    out.push_back(piece.standardized());
                }
            }
        } else {
            out.push_back(e);
        }
    }
    if (!covered) {
        out.push_back(r);
    }
    return out;
}

// Bit for bit: == takes −0 for 0 and never matches a NaN.
bool sameBits(const std::vector<Rect>& a, const std::vector<Rect>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Rect)) == 0);
}

// Null ones (one with an undefined width, one null by its y), the infinite one, undefined
// origins and sizes, edges at or past infinity, the largest finite values (past the infinite
// rectangle's bounds, on its edge, as a width), negative zeros, negative and zero sizes.
std::vector<Rect> oddRects() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = std::numeric_limits<double>::max();
    return {Rect::null(),     {inf, 3, -inf, 2},   {4, inf, 2, 2},    Rect::infinite(),   {nan, 2, 3, 3},
            {2, 2, nan, 3},   {-inf, 2, inf, 3},   {2, -inf, 3, inf}, {-inf, 1, 3, 2},    {huge, 2, 1, 1},
            {-huge, 2, 1, 1}, {2, huge / 2, 1, 1}, {0, 0, huge, 4},   {-0.0, -0.0, 3, 3}, {12, 12, -6, -6},
            {3, 9, 4, -6},    {5, 5, 0, 4},        {5, 5, 4, 0}};
}

// A small seeded generator of draws below n.
struct Draws {
    std::uint64_t seed = 0x9E3779B97F4A7C15u;
    std::uint64_t operator()(std::uint64_t n) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return (seed >> 33) % n;
    }
};

// The quick way past the stored rectangles a new one lies apart from gives the rule's rectangles
// in the rule's order, for sets of small rectangles that touch, overlap and contain each other,
// with the rectangles that test takes apart from the plain ones among them.
TEST(RectSet, AddGivesTheRulesRectanglesWhateverTheRectangles) {
    const std::vector<Rect> odd = oddRects();
    Draws next;
    const auto plain = [&] {
        // Half-pixel steps on a small grid: edges meet, overlap and coincide often.
        const auto half = [&](std::uint64_t n) { return 0.5 * static_cast<double>(next(n)); };
        return Rect{half(24), half(24), half(17) - 2, half(17) - 2};
    };
    for (int sequence = 0; sequence < 4000; ++sequence) {
        RectSet set;
        std::vector<Rect> expected;
        const int adds = 2 + static_cast<int>(next(14));
        for (int i = 0; i < adds; ++i) {
            const Rect r = next(5) == 0 ? odd[next(odd.size())] : plain();
            expected = addedByTheRule(expected, r);
            set.add(r);
            if (!sameBits(set.rects, expected)) {
                ADD_FAILURE() << "sequence " << sequence << ", add " << i << " of " << cg::toString(r) << ": "
                              << set.count() << " rectangles where the rule gives " << expected.size();
                break;
            }
        }
    }
    // A rectangle added from the set itself, whose storage the add rebuilds.
    RectSet self;
    for (const Rect& r : {Rect{0, 0, 4, 4}, Rect{10, 0, 4, 4}, Rect{2, 2, 4, 4}}) {
        self.add(r);
    }
    const std::vector<Rect> before = self.rects;
    self.add(self[0]);
    EXPECT_TRUE(sameBits(self.rects, addedByTheRule(before, before[0])));
}

// Dabs along paths, as a stroke's samples add them: tens of pieces, most lying apart from each
// new dab and the few it meets at any place in the list, so the scan past the apart ones stops at
// every place within its groups of four and the pieces are cut from edges that do not sum
// exactly. Odd rectangles now and then, and a path that turns back over its own pieces.
TEST(RectSet, AddAlongAPathGivesTheRulesRectangles) {
    const std::vector<Rect> odd = oddRects();
    const struct {
        double step, turn, side; // px between dabs, radians a dab, the dab's side
        int oddEvery;            // an odd rectangle in place of every oddEvery-th dab; none for 0
    } paths[] = {
        {1, 0, 11.75, 0},     {1, 0.02, 11.75, 0}, {0.37, 0.11, 5.3, 0}, {2.5, -0.3, 7.1, 0}, {1.3, 0.9, 9.9, 0},
        {0.1, 0, 3.0 / 7, 0}, {3, 0.05, 1.5, 0},   {1, 0.02, 11.75, 7},  {0.7, 0.2, 6.6, 5},
    };
    for (std::size_t p = 0; p < std::size(paths); ++p) {
        const auto& path = paths[p];
        for (const double start : {0.0, 1.0 / 3, -1234.56789}) {
            RectSet set;
            std::vector<Rect> expected;
            double x = start, y = 1000.1 - start, angle = 0.4;
            for (int i = 0; i < 60; ++i) {
                Rect r{x - path.side / 2, y - path.side / 2, path.side, path.side};
                if (path.oddEvery > 0 && i % path.oddEvery == path.oddEvery - 1) {
                    r = odd[static_cast<std::size_t>(i / path.oddEvery) % odd.size()];
                }
                expected = addedByTheRule(expected, r);
                set.add(r);
                if (!sameBits(set.rects, expected)) {
                    ADD_FAILURE() << "path " << p << " from " << start << ", add " << i << " of " << cg::toString(r)
                                  << ": " << set.count() << " rectangles where the rule gives " << expected.size();
                    break;
                }
                x += path.step * std::cos(angle);
                y += path.step * std::sin(angle);
                angle += path.turn;
            }
        }
    }
}

// The union is unionWith folded over the rectangles in order, bit for bit, with its rounding at
// each step (edges a long way from the origin, fractions that do not sum exactly) and whatever
// rectangles the list holds: the odd ones, sizes of −0, and edges on either side of where the
// union stops being plain arithmetic.
TEST(RectSet, TheUnionIsTheFoldOfEveryRectangleInOrder) {
    std::vector<Rect> odd = oddRects();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double edge = 0x1p60, below = std::nextafter(edge, 0.0);
    for (const Rect& r : {Rect{1, 2, -0.0, 3}, Rect{-0.0, 4, 3, -0.0}, Rect{-0.0, -0.0, -0.0, -0.0}, Rect{0, 0, 0, 0},
                          Rect{0, 0, -0.0, 1}, Rect{-1, -1, 1, 1}, Rect{inf, 3, 2, 2}, Rect{below, 0, 1, 1},
                          Rect{edge, 0, 1, 1}, Rect{-below, 1, 2, 2}, Rect{-edge, 1, 2, 2}, Rect{0, 0, below, 1},
                          Rect{0, 0, edge, 1}, Rect{3, -below, 1, below}, Rect{3, 0, 1, edge}}) {
        odd.push_back(r);
    }
    const auto check = [](const RectSet& set, const char* what, std::size_t index) {
        Rect expected = Rect::null();
        for (const Rect& r : set.rects) {
            expected = expected.unionWith(r);
        }
        const Rect got = set.enclosingRect();
        if (std::memcmp(&got, &expected, sizeof got) != 0) {
            ADD_FAILURE() << what << " " << index << ": " << cg::toString(got) << " where the fold gives "
                          << cg::toString(expected);
        }
    };
    // Every one alone, and every pair in both orders (the signs of zero meet in min and max).
    for (std::size_t i = 0; i < odd.size(); ++i) {
        RectSet one;
        one.rects = {odd[i]};
        check(one, "alone", i);
        for (std::size_t j = 0; j < odd.size(); ++j) {
            RectSet two;
            two.rects = {odd[i], odd[j]};
            check(two, "pair", i * odd.size() + j);
        }
    }
    Draws next;
    const auto plain = [&] {
        const double far = next(2) == 0 ? 0 : 1e9 + 0.3;
        return Rect{far + 0.1 * static_cast<double>(next(300)), -far + 0.7 * static_cast<double>(next(300)),
                    0.3 * static_cast<double>(next(40)), 0.1 * static_cast<double>(next(40))};
    };
    for (std::size_t sequence = 0; sequence < 4000; ++sequence) {
        RectSet set;
        const int count = 1 + static_cast<int>(next(40));
        const bool anyOdd = next(2) == 0;
        for (int i = 0; i < count; ++i) {
            set.rects.push_back(anyOdd && next(6) == 0 ? odd[next(odd.size())] : plain());
        }
        check(set, "sequence", sequence);
    }
}

// The union of a set's adds taken from the added rectangles alone is the set's own union, bit
// for bit, wherever it answers: dabs along paths at page places, fractions of a pixel and far
// from the origin, where it must answer; and, where it must decline, paths across an axis or from
// near it to far off, sizes of 0 and odd rectangles, whose pieces' edges or whose union's fold
// do not sum exactly.
TEST(RectSet, TheUnionOfAddsIsTheSetsUnionWhereverItAnswers) {
    const std::vector<Rect> odd = oddRects();
    const auto setsUnion = [](const std::vector<Rect>& added) {
        RectSet set;
        for (const Rect& r : added) {
            set.add(r);
        }
        return set.enclosingRect();
    };
    const auto check = [&](const std::vector<Rect>& added, bool answers, const std::string& what) {
        const std::optional<Rect> got = qtk::enclosingRectOfAdding(added);
        EXPECT_EQ(got.has_value(), answers) << what;
        const Rect expected = setsUnion(added);
        if (got && std::memcmp(&*got, &expected, sizeof expected) != 0) {
            ADD_FAILURE() << what << ": " << cg::toString(*got) << " where the set gives " << cg::toString(expected);
        }
    };
    check({}, true, "no rectangles");
    const struct {
        double x, y, step, turn, side;
        bool answers;
    } paths[] = {
        {944.6, 1000.1, 1, 0.02, 11.75, true},       {60.1, 70.7, 0.37, 0.11, 7.3, true},
        {1e9 + 0.3, 1e9 / 3, 2.5, -0.3, 7.1, true},  {4000.0 / 3, 17.2, 0.1, 0.9, 3.0 / 7, true},
        {6.1, 500.3, 0.7, 0.2, 6.6, false},          {-3.3, 200.7, 1, 0.05, 9.9, false},
        {300.9, 0.4, 1.3, -0.2, 11.75, false},       {1.0 / 3, 1.0 / 7, 0.37, 0.4, 5.3, false},
        {1e-298, 2e-298, 1e-300, 0.3, 3e-300, true}, {0x1p52 - 40, 1000, 1, 0, 11.75, false},
    };
    for (std::size_t p = 0; p < std::size(paths); ++p) {
        const auto& path = paths[p];
        std::vector<Rect> added;
        double x = path.x, y = path.y, angle = 0.4;
        for (int i = 0; i < 40; ++i) {
            added.push_back({x - path.side / 2, y - path.side / 2, path.side, path.side * 0.9});
            x += path.step * std::cos(angle);
            y += path.step * std::sin(angle);
            angle += path.turn;
            // The first few of a declining path may still answer.
            if (qtk::enclosingRectOfAdding(added)) {
                check(added, true, "path " + std::to_string(p) + ", add " + std::to_string(i));
            }
        }
        check(added, path.answers, "path " + std::to_string(p));
    }
    // Each odd rectangle among dabs that answer alone, first, between and last: those of the other
    // tests, and odd ones amid the dabs or on their union's edges.
    std::vector<Rect> dabs;
    for (int i = 0; i < 12; ++i) {
        dabs.push_back({938.7 + i, 994.2 - 0.3 * i, 11.75, 11.75});
    }
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Rect> odds = odd;
    for (const Rect& r : {Rect{nan, 995, 3, 3}, Rect{945, nan, 3, 3}, Rect{945, 995, nan, 3}, Rect{945, 995, 3, nan},
                          Rect{938.7, 995, -3, 3}, Rect{945, 990.9, 3, -3}, Rect{945, 995, inf, 3},
                          Rect{inf, 995, 3, 3}, Rect{945, 995, 0, 3}, Rect{945, 995, 3, 0}}) {
        odds.push_back(r);
    }
    for (std::size_t o = 0; o < odds.size(); ++o) {
        for (const std::size_t at : {std::size_t{0}, std::size_t{5}, dabs.size()}) {
            std::vector<Rect> added = dabs;
            added.insert(added.begin() + static_cast<std::ptrdiff_t>(at), odds[o]);
            check(added, false, "odd " + std::to_string(o) + " at " + std::to_string(at));
        }
    }
    // Random sets, of which some answer and some do not: the near and the far, and odd ones.
    Draws next;
    int answered = 0;
    for (int sequence = 0; sequence < 3000; ++sequence) {
        std::vector<Rect> added;
        const double at = std::array{0.0, 1e9 + 0.3, 5.1, 1.0 / 3}[next(4)];
        const int count = 1 + static_cast<int>(next(30));
        for (int i = 0; i < count; ++i) {
            added.push_back(next(40) == 0
                                ? odd[next(odd.size())]
                                : Rect{at + 0.1 * static_cast<double>(next(300)),
                                       at + 0.7 * static_cast<double>(next(300)), 0.3 * static_cast<double>(next(40)),
                                       0.1 * static_cast<double>(next(40))});
        }
        const std::optional<Rect> got = qtk::enclosingRectOfAdding(added);
        answered += got.has_value() ? 1 : 0;
        const Rect expected = setsUnion(added);
        if (got && std::memcmp(&*got, &expected, sizeof expected) != 0) {
            ADD_FAILURE() << "sequence " << sequence << ": " << cg::toString(*got) << " where the set gives "
                          << cg::toString(expected);
        }
    }
    // Both ways were taken.
    EXPECT_GT(answered, 100);
    EXPECT_LT(answered, 2900);
}

TEST(RectSet, SubtractingGivesPiecesInOrder) {
    const Rect e{0, 0, 10, 10};
    const Rect o{3, 4, 2, 2};
    const std::vector<Rect> expected{{0, 6, 10, 4}, {0, 4, 3, 2}, {5, 4, 5, 2}, {0, 0, 10, 4}};
    EXPECT_EQ(qtk::subtracting(e, o), expected);
    EXPECT_EQ(qtk::subtracting(e, Rect{20, 20, 1, 1}), std::vector<Rect>{e});
    EXPECT_TRUE(qtk::subtracting(o, e).empty());
}

TEST(RectSetDeathTest, IndexOutOfRangeIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RectSet set{Rect{0, 0, 1, 1}};
    EXPECT_DEATH((void)set[1], "out of range");
}

} // namespace
