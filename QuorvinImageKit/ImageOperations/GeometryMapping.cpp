#include "QuorvinImageKit/ImageOperations/GeometryMapping.hpp"

namespace qik {

namespace {

bool isMappingSource(const cg::Rect& from) { return from.width() > 0 && from.height() > 0; }

} // namespace

cg::Point midPoint(cg::Point a, cg::Point b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

cg::Point pointToward(cg::Point from, cg::Point to, double fraction) {
    return {(to.x - from.x) * fraction + from.x, (to.y - from.y) * fraction + from.y};
}

cg::Point pointByMapping(cg::Point p, const cg::Rect& from, const cg::Rect& to) {
    if (!isMappingSource(from)) {
        return p;
    }
    return {to.minX() + to.width() / from.width() * (p.x - from.minX()),
            to.minY() + to.height() / from.height() * (p.y - from.minY())};
}

cg::Rect rectByMapping(const cg::Rect& r, const cg::Rect& from, const cg::Rect& to) {
    if (!isMappingSource(from)) {
        return r;
    }
    const cg::Point origin = pointByMapping({r.minX(), r.minY()}, from, to);
    return {origin.x, origin.y, r.width() * (to.width() / from.width()), r.height() * (to.height() / from.height())};
}

cg::Size sizeByConstraining(cg::Size s, cg::Size limit) {
    if (limit.width < s.width) {
        return {limit.width, s.height * limit.width / s.width};
    }
    return {s.width * limit.height / s.height, limit.height};
}

} // namespace qik
