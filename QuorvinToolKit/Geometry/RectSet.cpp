#include "QuorvinToolKit/Geometry/RectSet.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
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

void RectSet::add(const cg::Rect& r) {
    if (rects.empty()) {
        rects.push_back(r);
        return;
    }
    std::vector<cg::Rect> result;
    result.reserve(rects.size() + 4);
    bool covered = false;
    for (const cg::Rect& e : rects) {
        if (e.contains(r)) {
            result.push_back(e);
            covered = true;
        } else if (r.contains(e)) {
            // dropped: r covers it
        } else if (r.intersects(e)) {
            const std::vector<cg::Rect> pieces = subtracting(e, r);
            result.insert(result.end(), pieces.begin(), pieces.end());
        } else {
            result.push_back(e);
        }
    }
    if (!covered) {
        result.push_back(r);
    }
    rects = std::move(result);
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
    const auto keep = [&pieces](const cg::Rect& piece) {
        if (!piece.isEmpty()) {
            pieces.push_back(piece.standardized());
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
    return pieces;
}

} // namespace qtk
