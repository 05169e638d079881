// A list of rectangles whose interiors never overlap, gathered for redrawing. Adding a
// rectangle cuts the stored ones it overlaps into their outside pieces, drops those it
// covers and adds nothing when a stored one covers it. Nothing is merged.
//
// A plain value with no locking: its owner keeps it on one thread or queue at a time.
#pragma once

#include "Platform/cg/Geometry.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace qtk {

class RectSet {
public:
    RectSet() = default;
    explicit RectSet(const cg::Rect& rect) { add(rect); }

    // Written directly, the list is stored as given; keeping it free of overlaps is then
    // the writer's concern.
    std::vector<cg::Rect> rects;

    [[nodiscard]] std::size_t count() const { return rects.size(); }
    [[nodiscard]] bool isEmpty() const { return rects.empty(); }
    // The union of all rectangles; the null rectangle for an empty set.
    [[nodiscard]] cg::Rect enclosingRect() const;

    // The index must lie in 0 ..< count(); anything else is a fatal error.
    [[nodiscard]] const cg::Rect& operator[](std::size_t index) const;
    [[nodiscard]] cg::Rect& operator[](std::size_t index);

    void add(const cg::Rect& rect);
    void addSet(const RectSet& other);
    void removeAll() { rects.clear(); }

    [[nodiscard]] auto begin() const { return rects.begin(); }
    [[nodiscard]] auto end() const { return rects.end(); }

    friend bool operator==(const RectSet&, const RectSet&) = default;
};

// The pieces of `rect` outside `other`, in the order: band above other's maximum y, piece
// left of other's minimum x, piece right of other's maximum x, band below other's minimum
// y. Meant for rectangles whose interiors overlap and neither of which contains the other;
// for disjoint rectangles it returns `rect` alone, and nothing when `other` covers it.
[[nodiscard]] std::vector<cg::Rect> subtracting(const cg::Rect& rect, const cg::Rect& other);

// The enclosingRect() of an empty set after adding `added` in order, bit for bit, where it
// follows from the rectangles alone, without cutting a piece: every size above 0, and on each
// axis every edge above 0, below 2^52 and no more than twice the least. Every difference the cuts and
// the union take is then exact, so the union is of the rectangles' own edges. None otherwise.
[[nodiscard]] std::optional<cg::Rect> enclosingRectOfAdding(std::span<const cg::Rect> added);

} // namespace qtk
