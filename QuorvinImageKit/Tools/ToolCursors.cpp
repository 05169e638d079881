/*
 * Supplies the shared cursors and maps an angle to one of the eight rotation cursors. The macro
 * stamps out one accessor per named image, its last two arguments being the hot spot. rotateCursor
 * turns radians into degrees and returns the object of one of those accessors by reference, so it
 * makes no cursor of its own.
 */
#include "QuorvinImageKit/Tools/ToolCursors.hpp"

#include <cmath>
#include <numbers>

namespace qik {

// Function-local statics: made once on first read, thread-safe, the same object ever after.
#define QIK_NAMED_CURSOR(function, imageName, x, y)                                                                    \
    const Cursor& function() {                                                                                         \
        static const Cursor cursor = Cursor::named(imageName, {x, y});                                                 \
        return cursor;                                                                                                 \
    }

const Cursor& arrowCursor() {
    static const Cursor cursor = Cursor::system(Cursor::Shape::arrow);
    return cursor;
}

QIK_NAMED_CURSOR(moveCursor, "MoveCursor", 4, 4)
QIK_NAMED_CURSOR(pointSelectionCursor, "PointSelectionCursor", 4, 4)
QIK_NAMED_CURSOR(crosshairCursor, "CrosshairCursor", 8, 8)
QIK_NAMED_CURSOR(crosshairClosePathCursor, "CrosshairClosePathCursor", 8, 8)
QIK_NAMED_CURSOR(resizeNorthWestSouthEastCursor, "ResizeNorthWestSouthEastCursor", 10, 10)
QIK_NAMED_CURSOR(resizeNorthEastSouthWestCursor, "ResizeNorthEastSouthWestCursor", 10, 10)
QIK_NAMED_CURSOR(rotateCursorNorth, "RotateCursorNorth", 10, 10)
QIK_NAMED_CURSOR(rotateCursorNorthEast, "RotateCursorNorthEast", 10, 10)
QIK_NAMED_CURSOR(rotateCursorEast, "RotateCursorEast", 10, 10)
QIK_NAMED_CURSOR(rotateCursorSouthEast, "RotateCursorSouthEast", 10, 10)
QIK_NAMED_CURSOR(rotateCursorSouth, "RotateCursorSouth", 10, 10)
QIK_NAMED_CURSOR(rotateCursorSouthWest, "RotateCursorSouthWest", 10, 10)
QIK_NAMED_CURSOR(rotateCursorWest, "RotateCursorWest", 10, 10)
QIK_NAMED_CURSOR(rotateCursorNorthWest, "RotateCursorNorthWest", 10, 10)
QIK_NAMED_CURSOR(blackPointSelectionCursor, "BlackPointSelectionCursor", 8, 8)
QIK_NAMED_CURSOR(grayPointSelectionCursor, "GrayPointSelectionCursor", 8, 8)
QIK_NAMED_CURSOR(whitePointSelectionCursor, "WhitePointSelectionCursor", 8, 8)

#undef QIK_NAMED_CURSOR

const Cursor& rotateCursor(double angle) {
    // fmod keeps the sign of its dividend, so a negative remainder is lifted by 360 for the tests
    // below. An angle of -π/2 gives -90, then 270, which is south.
    double d = std::fmod(angle * 180 / std::numbers::pi, 360.0);
    if (d < 0) {
        d += 360;
    }
    // Each sector spans 45 degrees around its direction, lower bound included, upper excluded:
    // 67.4 is north-east, 67.5 is north.
    if (d >= 22.5 && d < 67.5) {
        return rotateCursorNorthEast();
    }
    if (d >= 67.5 && d < 112.5) {
        return rotateCursorNorth();
    }
    if (d >= 112.5 && d < 157.5) {
        return rotateCursorNorthWest();
    }
    if (d >= 157.5 && d < 202.5) {
        return rotateCursorWest();
    }
    if (d >= 202.5 && d < 247.5) {
        return rotateCursorSouthWest();
    }
    if (d >= 247.5 && d < 292.5) {
        return rotateCursorSouth();
    }
    if (d >= 292.5 && d < 337.5) {
        return rotateCursorSouthEast();
    }
    // East straddles zero and takes what is left: below 22.5, or 337.5 and up. NaN fails every
    // comparison and ends here too.
    return rotateCursorEast();
}

} // namespace qik
