#include "QuorvinToolKit/Geometry/RectSet.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace qtk {

cg::Rect RectSet::enclosingRect() const {
    cg::Rect result = cg::Rect::null();
    for (const cg::Rect& r : rects) {
        result = result.unionWith(r);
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

std::optional<PlainBounds> plainBounds(const cg::Rect& r) {
    const PlainBounds b{r.minX(), r.minY(), r.maxX(), r.maxY()};
    if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.x1) || !std::isfinite(b.y1) ||
        r.isInfinite()) {
        return std::nullopt;
    }
    return b;
}

bool plainContains(const PlainBounds& a, const PlainBounds& b) {
    return a.x0 <= b.x0 && a.y0 <= b.y0 && b.x1 <= a.x1 && b.y1 <= a.y1;
}

// The overlap's width and height both above 0 (finite values differ exactly when their
// difference is not 0).
bool plainIntersects(const PlainBounds& a, const PlainBounds& b) {
    return std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0);
}

// The spare room a set may keep beyond twice its own rectangles when it takes the thread's list.
constexpr std::size_t kSpareRects = 256;

} // namespace

void RectSet::add(const cg::Rect& r) {
    if (rects.empty()) {
        rects.push_back(r);
        return;
    }
    // The new list is built in memory the thread keeps, and the old list's memory becomes the
    // next call's: no allocation per call once warm.
    thread_local std::vector<cg::Rect> result;
    result.clear();
    result.reserve(rects.size() + 4);
    bool covered = false;
    const std::optional<PlainBounds> rb = plainBounds(r);
    for (const cg::Rect& e : rects) {
        const std::optional<PlainBounds> eb = rb ? plainBounds(e) : std::nullopt;
        const bool eContainsR = eb ? plainContains(*eb, *rb) : e.contains(r);
        const bool rContainsE = eb ? plainContains(*rb, *eb) : r.contains(e);
        if (eContainsR) {
            result.push_back(e);
            covered = true;
        } else if (rContainsE) {
            // dropped: r covers it
        } else if (eb ? plainIntersects(*rb, *eb) : r.intersects(e)) {
            appendOutside(e, r, result);
        } else {
            result.push_back(e);
        }
    }
    if (!covered) {
        result.push_back(r);
    }
    if (result.capacity() > 2 * result.size() + kSpareRects) {
        // The thread's list grew for a larger set: this one copies into memory of its own rather
        // than keep that much spare, and the thread keeps its list.
        if (rects.capacity() < result.size()) {
            rects.reserve(2 * result.size());
        }
        rects.assign(result.begin(), result.end());
    } else {
        rects.swap(result);
    }
    // A set that once grew large gives its memory back rather than keep it with the thread.
    if (result.capacity() > 4096) {
        std::vector<cg::Rect>().swap(result);
    }
}

void RectSet::addSet(const RectSet& other) {
    // Copy first: adding a set to itself must see the original list.
    const std::vector<cg::Rect> incoming = other.rects;
    for (const cg::Rect& r : incoming) {
        add(r);
    }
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
