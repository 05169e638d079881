// Spacing three or more layers evenly between the two outermost ones.
#include "QuorvinImageKit/Page/PageDistributing.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qik {

namespace {

// Which line a distribution spaces: gaps between neighbours, or one edge or centre of each.
struct Axis {
    bool horizontal;
    bool gaps;
    int key; // 0 leading edge, 1 centre, 2 trailing edge
};

// The numbers are the positions in DistributeLine, so its order must not change without this
// function. Values 2 to 4 are horizontal and 5 to 7 vertical, each run going leading, centre,
// trailing: midX is 3 and gives key 1, maxY is 7 and gives (7 - 2) % 3 = 2.
Axis axisOf(int line) {
    switch (line) {
    case 0:
        return {true, true, 0};
    case 1:
        return {false, true, 0};
    default:
        return {line <= 4, false, (line - 2) % 3};
    }
}

double leading(const cg::Rect& r, const Axis& a) { return a.horizontal ? r.minX() : r.minY(); }
double trailing(const cg::Rect& r, const Axis& a) { return a.horizontal ? r.maxX() : r.maxY(); }
double length(const cg::Rect& r, const Axis& a) { return trailing(r, a) - leading(r, a); }
double keyOf(const cg::Rect& r, const Axis& a) {
    switch (a.key) {
    case 0:
        return leading(r, a);
    case 1:
        return a.horizontal ? r.midX() : r.midY();
    default:
        return trailing(r, a);
    }
}

// One planned move in whole pixels along the axis; an offset of 0 means the layer already sits
// where it should.
struct Shift {
    std::shared_ptr<ImageLayer> layer;
    std::int64_t offset;
};

// The middle layers' offsets, or nothing when fewer than three layers can be measured.
std::optional<std::vector<Shift>> plan(const Page::Layers& layers, const Axis& axis) {
    std::vector<std::shared_ptr<ImageLayer>> parts;
    for (const auto& layer : withSubitemsRemoved(layers)) {
        // A layer with an empty or infinite extent has no edges to measure, so it neither anchors
        // nor counts towards the three.
        const auto extent = layer->contentExtent();
        if (!extent.isEmpty() && !extent.isInfinite()) {
            parts.push_back(layer);
        }
    }
    const std::size_t n = parts.size();
    if (n < 3) {
        return std::nullopt;
    }
    // Runs parallel to parts; the indices below refer to both.
    std::vector<cg::Rect> extents;
    for (const auto& layer : parts) {
        extents.push_back(layer->contentExtent());
    }
    // Anchors: the one that starts first, then of the rest the one that ends last; the
    // earliest in the list wins ties.
    std::size_t first = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (leading(extents[i], axis) < leading(extents[first], axis)) {
            first = i;
        }
    }
    // The first anchor is skipped, so one layer that both starts first and ends last cannot fill
    // both roles. With at least three parts this always gets a value, which makes the later
    // dereferences valid.
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < n; ++i) {
        if (i != first && (!last || trailing(extents[i], axis) > trailing(extents[*last], axis))) {
            last = i;
        }
    }
    const auto sortValue = [&](std::size_t i) {
        return axis.gaps ? leading(extents[i], axis) : keyOf(extents[i], axis);
    };
    // Middle layers ascending; equal values come out in the reverse of their list order.
    std::vector<std::size_t> middle;
    // Filled from the back; the stable sort then keeps that reversed order among equal values.
    for (std::size_t i = n; i-- > 0;) {
        if (i != first && i != *last) {
            middle.push_back(i);
        }
    }
    std::stable_sort(middle.begin(), middle.end(),
                     [&](std::size_t a, std::size_t b) { return sortValue(a) < sortValue(b); });

    std::vector<Shift> shifts;
    if (axis.gaps) {
        cg::Rect all = extents.front();
        for (const auto& extent : extents) {
            all = all.unionWith(extent);
        }
        // Free space is the union's length minus all the layers' lengths, shared among n - 1 gaps.
        // Spans 0–10, 15–35 and 90–100 leave 100 - 40 = 60, so each gap is 30; the middle layer
        // goes to 40 and shifts by 25. When the layers are longer than the union, the gap is
        // negative and they overlap evenly.
        double free = length(all, axis);
        for (const auto& extent : extents) {
            free -= length(extent, axis);
        }
        const double gap = free / static_cast<double>(n - 1);
        double pos = trailing(extents[first], axis) + gap;
        for (std::size_t i : middle) {
            shifts.push_back({parts[i], static_cast<std::int64_t>(std::round(pos - leading(extents[i], axis)))});
            // The position advances unrounded and only the offsets are rounded, so rounding errors
            // do not add up along the row.
            pos += gap + length(extents[i], axis);
        }
    } else {
        const double a = keyOf(extents[first], axis);
        // The anchors were picked by their outer edges, but the spacing runs between their keys.
        // Keys 0, 30 and 100 give a step of 50, so the middle layer shifts by 20.
        const double step = (keyOf(extents[*last], axis) - a) / static_cast<double>(n - 1);
        double pos = a;
        for (std::size_t i : middle) {
            pos += step;
            shifts.push_back({parts[i], static_cast<std::int64_t>(std::round(pos - keyOf(extents[i], axis)))});
        }
    }
    return shifts;
}

// Only layers that have to shift need to be movable, so a locked-in-place layer with offset 0 does
// not stand in the way. A plan without a single shift counts as not feasible, which makes an
// already even arrangement report false.
bool isFeasible(const std::vector<Shift>& shifts) {
    bool any = false;
    for (const auto& shift : shifts) {
        if (shift.offset != 0) {
            if (!shift.layer->canBeMoved()) {
                return false;
            }
            any = true;
        }
    }
    return any;
}

// axisOf reads these by number, so the order is part of the contract.
enum class DistributeLine { gapsX, gapsY, minX, midX, maxX, minY, midY, maxY };

bool canDistribute(const Page::Layers& layers, DistributeLine line) {
    const auto shifts = plan(layers, axisOf(static_cast<int>(line)));
    return shifts && isFeasible(*shifts);
}

void distribute(Page& page, const Page::Layers& layers, DistributeLine line, std::string_view actionKey) {
    if (!canDistribute(layers, line)) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    const auto axis = axisOf(static_cast<int>(line));
    // The plan is worked out again, since canDistribute returns only its verdict. It is complete
    // before the first move, so moving one layer does not affect the offsets of the others.
    const auto shifts = plan(layers, axis);
    if (!shifts) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    const fnd::UndoGroup group(page.undoManager());
    for (const auto& shift : *shifts) {
        if (shift.offset == 0) {
            continue;
        }
        if (!shift.layer->canBeMoved()) {
            throw ImageKitError(ImageKitErrorKind::internalInconsistency);
        }
        if (axis.horizontal) {
            shift.layer->move(shift.offset, 0);
        } else {
            shift.layer->move(0, shift.offset);
        }
    }
    // Named while the group is still open, as the group lasts until the function returns.
    page.setActionName(actionKey, false);
}

} // namespace

// The page goes unused because the answer depends on the layers alone. The pairs that follow
// differ only in the line they space and in the action name.
bool canDistributeHorizontalGaps(const Page& /*page*/, const Page::Layers& layers) {
    return canDistribute(layers, DistributeLine::gapsX);
}
void distributeHorizontalGaps(Page& page, const Page::Layers& layers) {
    distribute(page, layers, DistributeLine::gapsX, "Distribute Horizontal Gaps");
}
bool canDistributeVerticalGaps(const Page& /*page*/, const Page::Layers& layers) {
    return canDistribute(layers, DistributeLine::gapsY);
}
void distributeVerticalGaps(Page& page, const Page::Layers& layers) {
    distribute(page, layers, DistributeLine::gapsY, "Distribute Vertical Gaps");
}
bool canDistributeLeftEdges(const Page& /*page*/, const Page::Layers& layers) {
    return canDistribute(layers, DistributeLine::minX);
}
void distributeLeftEdges(Page& page, const Page::Layers& layers) {
    distribute(page, layers, DistributeLine::minX, "Distribute Left Edges");
}
bool canDistributeHorizontalCenters(const Page& /*page*/, const Page::Layers& layers) {
    return canDistribute(layers, DistributeLine::midX);
}
void distributeHorizontalCenters(Page& page, const Page::Layers& layers) {
    distribute(page, layers, DistributeLine::midX, "Distribute Horizontal Centers");
}
bool canDistributeRightEdges(const Page& /*page*/, const Page::Layers& layers) {
    return canDistribute(layers, DistributeLine::maxX);
}
void distributeRightEdges(Page& page, const Page::Layers& layers) {
    distribute(page, layers, DistributeLine::maxX, "Distribute Right Edges");
}
// Page coordinates grow downwards, so the top edge is minY and the bottom edge maxY.
bool canDistributeTopEdges(const Page& /*page*/, const Page::Layers& layers) {
    return canDistribute(layers, DistributeLine::minY);
}
void distributeTopEdges(Page& page, const Page::Layers& layers) {
    distribute(page, layers, DistributeLine::minY, "Distribute Top Edges");
}
bool canDistributeVerticalCenters(const Page& /*page*/, const Page::Layers& layers) {
    return canDistribute(layers, DistributeLine::midY);
}
void distributeVerticalCenters(Page& page, const Page::Layers& layers) {
    distribute(page, layers, DistributeLine::midY, "Distribute Vertical Centers");
}
bool canDistributeBottomEdges(const Page& /*page*/, const Page::Layers& layers) {
    return canDistribute(layers, DistributeLine::maxY);
}
void distributeBottomEdges(Page& page, const Page::Layers& layers) {
    distribute(page, layers, DistributeLine::maxY, "Distribute Bottom Edges");
}

} // namespace qik
