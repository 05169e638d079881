// Cursors as values: a system shape, or an image of the framework's artwork by name with its
// hot spot (points from the image's top-left corner). The view makes the platform cursor.
//
// The shared cursors are made once, on first read, and every read returns the same object.
// rotateCursor picks one of the eight rotation cursors: 0 is east, positive angles turn
// counter-clockwise (π/2 is north). Any thread.
#pragma once

#include "Platform/cg/Geometry.hpp"

#include <cstdint>
#include <string>

namespace qik {

struct Cursor {
    enum class Shape : std::uint8_t {
        arrow,
        openHand,
        closedHand,
        crosshair,
        pointingHand,
        iBeam,
        resizeLeftRight,
        resizeUpDown,
        operationNotAllowed,
        // The pointer of a drag that copies.
        dragCopy,
        image,
    };

    Shape shape = Shape::arrow;
    // For Shape::image only.
    std::string imageName;
    cg::Point hotSpot;

    [[nodiscard]] static Cursor system(Shape shape) { return {shape, {}, {}}; }
    [[nodiscard]] static Cursor named(std::string name, cg::Point hotSpot) {
        return {Shape::image, std::move(name), hotSpot};
    }
    friend bool operator==(const Cursor&, const Cursor&) = default;
};

[[nodiscard]] const Cursor& arrowCursor();
[[nodiscard]] const Cursor& moveCursor();
[[nodiscard]] const Cursor& pointSelectionCursor();
[[nodiscard]] const Cursor& crosshairCursor();
[[nodiscard]] const Cursor& crosshairClosePathCursor();
[[nodiscard]] const Cursor& resizeNorthWestSouthEastCursor();
[[nodiscard]] const Cursor& resizeNorthEastSouthWestCursor();
[[nodiscard]] const Cursor& rotateCursorNorth();
[[nodiscard]] const Cursor& rotateCursorNorthEast();
[[nodiscard]] const Cursor& rotateCursorEast();
[[nodiscard]] const Cursor& rotateCursorSouthEast();
[[nodiscard]] const Cursor& rotateCursorSouth();
[[nodiscard]] const Cursor& rotateCursorSouthWest();
[[nodiscard]] const Cursor& rotateCursorWest();
[[nodiscard]] const Cursor& rotateCursorNorthWest();
[[nodiscard]] const Cursor& blackPointSelectionCursor();
[[nodiscard]] const Cursor& grayPointSelectionCursor();
[[nodiscard]] const Cursor& whitePointSelectionCursor();

// Radians.
[[nodiscard]] const Cursor& rotateCursor(double angle);

} // namespace qik
