// What dragging a filter's points on the canvas needs of the pointer event and the view it
// came through, and of the canvas overlay it draws into. The tool framework provides both
// (FilterTools/ImageKitFilterEditing.hpp); filters see only these. Main thread.
#pragma once

#include "Platform/cg/Geometry.hpp"

#include <optional>

namespace qik {

class FilterCanvasEvent {
public:
    struct Snap {
        cg::Vector offset;
        // The x of the vertical guide line met, and the y of the horizontal one.
        std::optional<double> horizontalGuide;
        std::optional<double> verticalGuide;
    };

    virtual ~FilterCanvasEvent() = default;
    // The pointer in page coordinates (window to view to page).
    [[nodiscard]] virtual cg::Point locationInPage() const = 0;
    // Whether a page point lies within the pointer's reach: 8 × the view's backing scale, in
    // view points.
    [[nodiscard]] virtual bool isNearPointer(cg::Point pagePoint) const = 0;
    // The offset that puts a dragged point on the nearest of the page rectangle's edges and
    // centre lines, where snapping is in force for this event, and the guides it met.
    [[nodiscard]] virtual Snap snapToPageGuides(cg::Point candidate, const cg::Rect& pageRect) const = 0;
};

class FilterOverlayDrawing {
public:
    virtual ~FilterOverlayDrawing() = default;
    virtual void drawAlignmentGuides(std::optional<double> horizontalGuide, std::optional<double> verticalGuide) = 0;
    // A grab handle centred on the page point, at whole view pixels.
    virtual void drawGrabHandle(cg::Point pagePoint) = 0;
};

// The eyedroppers of the tone adjustments set a black, gray or white point where they sample.
enum class FilterCursor { arrow, move, blackPoint, grayPoint, whitePoint };

} // namespace qik
