#include "QuorvinToolKit/Geometry/RectSet.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qtk {

cg::Rect RectSet::enclosingRect() const {
    // unionWith folded over the list, with its rounding at every step, in plain arithmetic while
    // every rectangle has a plain origin and a plain size of at least 0: then none is null and
    // neither one nor any union can be the infinite rectangle (its width is the largest
    // double), so each step is the min / max of the bounds and their difference, and the first
    // step is the rectangle standardized. A stroke asks for a sample's union twice, of some
    // thirty pieces.
    constexpr double kPlain = 0x1p60;
    const auto plain = [](const cg::Rect& r) {
        return std::abs(r.origin.x) < kPlain && std::abs(r.origin.y) < kPlain && r.size.width >= 0 &&
               r.size.width < kPlain && r.size.height >= 0 && r.size.height < kPlain;
    };
    cg::Rect result = cg::Rect::null();
    std::size_t from = 0;
    if (!rects.empty() && plain(rects[0])) {
        const cg::Rect& r0 = rects[0];
        double x = r0.origin.x, y = r0.origin.y, w = std::abs(r0.size.width), h = std::abs(r0.size.height);
        std::size_t i = 1;
        for (; i < rects.size() && plain(rects[i]); ++i) {
            const cg::Rect& e = rects[i];
            const double x0 = std::min(x, e.origin.x);
            const double y0 = std::min(y, e.origin.y);
            const double x1 = std::max(x + w, e.origin.x + e.size.width);
            const double y1 = std::max(y + h, e.origin.y + e.size.height);
            x = x0;
            y = y0;
            w = x1 - x0;
            h = y1 - y0;
        }
        if (i == rects.size()) {
            return {x, y, w, h};
        }
        // The fold has the same bounds so far: it goes on from the first odd rectangle.
        result = {x, y, w, h};
        from = i;
    }
    for (std::size_t i = from; i < rects.size(); ++i) {
        result = result.unionWith(rects[i]);
    }
    return result;
}

const cg::Rect& RectSet::operator[](std::size_t index) const {
    if (index >= rects.size()) {
        QTK_FATAL("RectSet index " + std::to_string(index) + " out of range 0..<" + std::to_string(rects.size()));
    }
    return rects[index];
}

cg::Rect& RectSet::operator[](std::size_t index) {
    return const_cast<cg::Rect&>(static_cast<const RectSet&>(*this)[index]);
}

namespace {

// The pieces of e outside o into `out`, in subtracting's order; for rectangles whose interiors
// overlap and neither of which contains the other.
void appendOutside(const cg::Rect& e, const cg::Rect& o, std::vector<cg::Rect>& out) {
    const auto keep = [&out](const cg::Rect& piece) {
        if (!piece.isEmpty()) {
            out.push_back(piece.standardized());
        }
    };
    const double overlapMinY = std::max(e.minY(), o.minY());
    const double overlapMaxY = std::min(e.maxY(), o.maxY());
    if (o.maxY() < e.maxY()) {
        keep({e.minX(), o.maxY(), e.width(), e.maxY() - o.maxY()});
    }
    if (e.minX() < o.minX()) {
        keep({e.minX(), overlapMinY, o.minX() - e.minX(), overlapMaxY - overlapMinY});
    }
    if (o.maxX() < e.maxX()) {
        keep({o.maxX(), overlapMinY, e.maxX() - o.maxX(), overlapMaxY - overlapMinY});
    }
    if (e.minY() < o.minY()) {
        keep({e.minX(), e.minY(), e.width(), o.minY() - e.minY()});
    }
}

// A rectangle's bounds when all four are finite and it is neither null nor the infinite one:
// then contains and intersects are the plain comparisons below, which a stroke's many
// overlapping dabs ask for thousands of times a sample.
struct PlainBounds {
    double x0, y0, x1, y1;
};

[[gnu::always_inline]] inline std::optional<PlainBounds> plainBounds(const cg::Rect& r) {
    const PlainBounds b{r.minX(), r.minY(), r.maxX(), r.maxY()};
    if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1) ||
        r.isInfinite()) {
        return std::nullopt;
    }
    return b;
}

[[gnu::always_inline]] inline bool plainContains(const PlainBounds& a, const PlainBounds& b) {
    return a.x0 <= b.x0 && a.y0 <= b.y0 && b.x1 <= a.x1 && b.y1 <= a.y1;
}

// The overlap's width and height both above 0 (finite values differ exactly when their
// difference is not 0).
[[gnu::always_inline]] inline bool plainIntersects(const PlainBounds& a, const PlainBounds& b) {
    return std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0);
}

// appendOutside for plain bounds that overlap: the same pieces from the same arithmetic. Every
// piece then has a finite origin and a size above 0 (each difference is of bounds one side of
// the other), which standardizing leaves as they are; a difference flushed to 0 is still dropped.
[[gnu::always_inline]] inline void appendOutsidePlain(const cg::Rect& e, const PlainBounds& eb, const PlainBounds& ob,
                                                      std::vector<cg::Rect>& out) {
    const auto keep = [&out](double x, double y, double w, double h) {
        if (w != 0 && h != 0) {
            out.push_back({x, y, w, h});
        }
    };
    const double overlapMinY = std::max(eb.y0, ob.y0);
    const double overlapMaxY = std::min(eb.y1, ob.y1);
    if (ob.y1 < eb.y1) {
        keep(eb.x0, ob.y1, std::abs(e.size.width), eb.y1 - ob.y1);
    }
    if (eb.x0 < ob.x0) {
        keep(eb.x0, overlapMinY, ob.x0 - eb.x0, overlapMaxY - overlapMinY);
    }
    if (ob.x1 < eb.x1) {
        keep(ob.x1, overlapMinY, eb.x1 - ob.x1, overlapMaxY - overlapMinY);
    }
    if (eb.y0 < ob.y0) {
        keep(eb.x0, eb.y0, std::abs(e.size.width), ob.y0 - eb.y0);
    }
}

// Whether add keeps a stored rectangle as it is, neither containing nor contained by nor
// overlapping a plain `r`, because the two lie strictly apart on an axis. That holds for a
// stored rectangle with bounds that are not finite too, unless it is null (which `r` covers);
// `r` lies inside the infinite rectangle's bounds, which are therefore never apart from it.
// Asked only of sizes of at least 0 (a negative or undefined size takes the full tests): then
// the bounds are the origin and origin + size, both axes in one vector.
struct ApartTest {
#if defined(__SSE2__)
    __m128d low, high;
    explicit ApartTest(const PlainBounds& r) : low(_mm_setr_pd(r.x0, r.y0)), high(_mm_setr_pd(r.x1, r.y1)) {}
    [[gnu::always_inline]] bool keptApart(const cg::Rect& e) const {
        const auto [sound, apart] = masks(e);
        return sound == 3 && apart != 0;
    }
    // How many of the four rectangles from `e` on are kept apart before the first that is not:
    // one branch for four, as a dab's scan passes most of a sample's pieces.
    [[gnu::always_inline]] int keptApartOfFour(const cg::Rect* e) const {
        const auto [s0, a0] = masks(e[0]);
        const auto [s1, a1] = masks(e[1]);
        const auto [s2, a2] = masks(e[2]);
        const auto [s3, a3] = masks(e[3]);
        // Two bits a rectangle: both sound, and either apart.
        const unsigned sound = s0 | s1 << 2 | s2 << 4 | s3 << 6;
        const unsigned apart = a0 | a1 << 2 | a2 << 4 | a3 << 6;
        const unsigned kept = sound & sound >> 1 & (apart | apart >> 1) & 0x55u;
        return std::countr_one(kept | 0xAAu) / 2;
    }

private:
    // The axes (x in bit 0, y in bit 1) where `e`'s size is at least 0 and its origin not
    // infinite, and those where it lies strictly apart.
    [[gnu::always_inline]] std::pair<unsigned, unsigned> masks(const cg::Rect& e) const {
        const __m128d origin = _mm_loadu_pd(&e.origin.x);
        const __m128d size = _mm_loadu_pd(&e.size.width);
        const __m128d inf = _mm_set1_pd(std::numeric_limits<double>::infinity());
        const __m128d sound = _mm_and_pd(_mm_cmpge_pd(size, _mm_setzero_pd()), _mm_cmpneq_pd(origin, inf));
        const __m128d apart = _mm_or_pd(_mm_cmplt_pd(_mm_add_pd(origin, size), low), _mm_cmpgt_pd(origin, high));
        return {static_cast<unsigned>(_mm_movemask_pd(sound)), static_cast<unsigned>(_mm_movemask_pd(apart))};
    }
#else
    PlainBounds r;
    explicit ApartTest(const PlainBounds& bounds) : r(bounds) {}
    [[gnu::always_inline]] bool keptApart(const cg::Rect& e) const {
        constexpr double inf = std::numeric_limits<double>::infinity();
        const double w = e.size.width, h = e.size.height, x = e.origin.x, y = e.origin.y;
        const bool apart = x + w < r.x0 || x > r.x1 || y + h < r.y0 || y > r.y1;
        return apart && w >= 0 && h >= 0 && x != inf && y != inf;
    }
    [[gnu::always_inline]] int keptApartOfFour(const cg::Rect* e) const {
        int n = 0;
        while (n < 4 && keptApart(e[n])) {
            ++n;
        }
        return n;
    }
#endif

public:
    // The index of the first of the n rectangles from `e` on that is not kept apart, else n.
    [[gnu::noinline]] std::size_t firstNotKeptApart(const cg::Rect* e, std::size_t n) const {
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            if (const int kept = keptApartOfFour(e + i); kept < 4) {
                return i + static_cast<std::size_t>(kept);
            }
        }
        while (i < n && keptApart(e[i])) {
            ++i;
        }
        return i;
    }
};

// The spare room the thread's working list may keep.
constexpr std::size_t kSpareRects = 4096;

} // namespace

void RectSet::add(const cg::Rect& added) {
    if (rects.empty()) {
        rects.push_back(added);
        return;
    }
    // A copy: `added` may be one of the stored rectangles, whose memory the cut below reuses.
    const cg::Rect r = added;
    const std::optional<PlainBounds> rb = plainBounds(r);
    // The stored rectangles before the first one the new one meets stay as they are, in place:
    // a stroke's dab meets about one of a sample's pieces, mostly the last.
    std::size_t first = 0;
    constexpr double kHalfInfinite = std::numeric_limits<double>::max() / 2;
    const bool apartTestable =
        rb && rb->x0 > -kHalfInfinite && rb->y0 > -kHalfInfinite && rb->x1 < kHalfInfinite && rb->y1 < kHalfInfinite;
    const std::optional<ApartTest> apart = apartTestable ? std::optional<ApartTest>(ApartTest(*rb)) : std::nullopt;
    if (apart) {
        first = apart->firstNotKeptApart(rects.data(), rects.size());
        if (first == rects.size()) {
            rects.push_back(r);
            return;
        }
    }
    // The rest is rebuilt in memory the thread keeps: no allocation per call once warm.
    thread_local std::vector<cg::Rect> rest;
    rest.clear();
    bool covered = false;
    const auto cut = [&](const cg::Rect& e) {
        const std::optional<PlainBounds> eb = rb ? plainBounds(e) : std::nullopt;
        const bool eContainsR = eb ? plainContains(*eb, *rb) : e.contains(r);
        const bool rContainsE = eb ? plainContains(*rb, *eb) : r.contains(e);
        if (eContainsR) {
            rest.push_back(e);
            covered = true;
        } else if (rContainsE) {
            // dropped: r covers it
        } else if (eb ? plainIntersects(*rb, *eb) : r.intersects(e)) {
            if (eb) {
                appendOutsidePlain(e, *eb, *rb, rest);
            } else {
                appendOutside(e, r, rest);
            }
        } else {
            rest.push_back(e);
        }
    };
    // The first is the one the scan above found not apart.
    cut(rects[first]);
    for (std::size_t i = first + 1; i < rects.size(); ++i) {
        const cg::Rect& e = rects[i];
        if (apart && apart->keptApart(e)) {
            rest.push_back(e);
        } else {
            cut(e);
        }
    }
    if (!covered) {
        rest.push_back(r);
    }
    rects.resize(first);
    rects.insert(rects.end(), rest.begin(), rest.end());
    // A set that once grew large gives the thread's memory back rather than keep it.
    if (rest.capacity() > kSpareRects) {
        std::vector<cg::Rect>().swap(rest);
    }
}

void RectSet::addSet(const RectSet& other) {
    // Copy first: adding a set to itself must see the original list.
    const std::vector<cg::Rect> incoming = other.rects;
    for (const cg::Rect& r : incoming) {
        add(r);
    }
}

std::optional<cg::Rect> enclosingRectOfAdding(std::span<const cg::Rect> added) {
    if (added.empty()) {
        return cg::Rect::null();
    }
    // Edges within a factor of two of each other subtract exactly (Sterbenz), so a piece's
    // origin plus its size gives back the edge it was cut at, and each step of the union's fold
    // is the exact min and max. The pieces cover the rectangles and lie inside them: their
    // least and greatest edges are the rectangles' own. Below 2^52 the fold takes plain arithmetic.
    constexpr double kLimit = 0x1p52;
    double x0 = kLimit, y0 = kLimit, x1 = 0, y1 = 0;
    bool sound = true;
    for (const cg::Rect& r : added) {
        const double maxX = r.origin.x + r.size.width, maxY = r.origin.y + r.size.height;
        sound = sound && r.origin.x > 0 && r.origin.y > 0 && r.size.width > 0 && r.size.height > 0;
        x0 = std::min(x0, r.origin.x);
        y0 = std::min(y0, r.origin.y);
        x1 = std::max(x1, maxX);
        y1 = std::max(y1, maxY);
    }
    // Not a number fails the comparisons above (min and max would pass it over) and below.
    if (!sound || !(x1 <= 2 * x0) || !(y1 <= 2 * y0) || !(x1 < kLimit) || !(y1 < kLimit)) {
        return std::nullopt;
    }
    // A rectangle with the union's edges covers every other: the set is then the first such one
    // alone, and its union that rectangle, its own size and all; else the fold's last step takes
    // the size from the edges.
    for (const cg::Rect& r : added) {
        if (r.origin.x == x0 && r.origin.y == y0 && r.origin.x + r.size.width == x1 &&
            r.origin.y + r.size.height == y1) {
            return r;
        }
    }
    return cg::Rect{x0, y0, x1 - x0, y1 - y0};
}

std::vector<cg::Rect> subtracting(const cg::Rect& e, const cg::Rect& o) {
    if (!e.intersects(o)) {
        return {e};
    }
    if (o.contains(e)) {
        return {};
    }
    std::vector<cg::Rect> pieces;
    pieces.reserve(4);
    appendOutside(e, o, pieces);
    return pieces;
}

} // namespace qtk
