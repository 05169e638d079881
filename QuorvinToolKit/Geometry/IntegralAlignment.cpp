/*
 * Rounds a rectangle to whole coordinates, with the options choosing how. Each axis is handled
 * alone: roundingOf turns the option bits into at most one rounding for each of minimum edge,
 * maximum edge and size, and alignAxis needs exactly two of those and derives the third.
 * Contradictory or incomplete options end the program.
 */
#include "QuorvinToolKit/Geometry/IntegralAlignment.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <cmath>
#include <optional>
#include <string>

namespace qtk {

namespace {

// Directions are relative to the rectangle: inward shrinks it and outward grows it, so the same
// rounding means ceil or floor depending on the measure.
enum class Rounding { inward, outward, nearest };
enum class Measure { minEdge, maxEdge, size };

using A = AlignmentOptions;

// The one rounding the options give a measure, or none.
std::optional<Rounding> roundingOf(AlignmentOptions options, A inward, A outward, A nearest, const char* name) {
    std::optional<Rounding> found;
    int count = 0;
    if (contains(options, inward)) {
        found = Rounding::inward;
        ++count;
    }
    if (contains(options, outward)) {
        found = Rounding::outward;
        ++count;
    }
    if (contains(options, nearest)) {
        found = Rounding::nearest;
        ++count;
    }
    if (count > 1) {
        QTK_FATAL(std::string("Alignment options round the ") + name + " more than one way");
    }
    return found;
}

double rounded(double v, Measure measure, Rounding rounding, bool halvesDown) {
    switch (rounding) {
    case Rounding::inward:
        // A minimum edge moves up to shrink the rectangle: inward takes 1.2 to 2, while a maximum
        // edge of 4.7 goes to 4.
        return measure == Measure::minEdge ? std::ceil(v) : std::floor(v);
    case Rounding::outward:
        return measure == Measure::minEdge ? std::floor(v) : std::ceil(v);
    case Rounding::nearest:
        // The two forms differ at exact halves: 2.5 gives ceil(2.0) = 2 with halvesDown and
        // floor(3.0) = 3 without.
        return halvesDown ? std::ceil(v - 0.5) : std::floor(v + 0.5);
    }
    return v;
}

struct Span {
    double origin;
    double size;
};

Span alignAxis(double min, double max, std::optional<Rounding> minR, std::optional<Rounding> maxR,
               std::optional<Rounding> sizeR, bool halvesDown, const char* axis) {
    const int named = int(minR.has_value()) + int(maxR.has_value()) + int(sizeR.has_value());
    if (named != 2) {
        QTK_FATAL(std::string("Alignment options must name exactly two measures of the ") + axis + " axis");
    }
    if (minR && maxR) {
        const double lo = rounded(min, Measure::minEdge, *minR, halvesDown);
        const double hi = rounded(max, Measure::maxEdge, *maxR, halvesDown);
        // Rounding both edges inward can make them cross: 0.2 to 0.8 gives lo 1 and hi 0, so the
        // size becomes 0 rather than -1.
        return {lo, hi > lo ? hi - lo : 0};
    }
    // The size of a whole rectangle never rounds to a negative one; nearest halves go up.
    const double size = rounded(max - min, Measure::size, *sizeR, false);
    if (minR) {
        return {rounded(min, Measure::minEdge, *minR, halvesDown), size};
    }
    // The rounded size is taken off the rounded maximum: for 1.3 to 4.6 with nearest maximum and
    // outward size, 5 - 4 puts the origin at 1.
    return {rounded(max, Measure::maxEdge, *maxR, halvesDown) - size, size};
}

} // namespace

cg::Rect integral(const cg::Rect& rect, AlignmentOptions options) {
    // Returned unchanged before the options are read, so the option checks do not apply to these
    // rectangles.
    if (rect.isNull() || rect.isInfinite()) {
        return rect;
    }
    const cg::Rect r = rect.standardized();
    const bool flipped = contains(options, A::alignRectFlipped);
    const Span x = alignAxis(
        r.minX(), r.maxX(),
        roundingOf(options, A::alignMinXInward, A::alignMinXOutward, A::alignMinXNearest, "minimum x"),
        roundingOf(options, A::alignMaxXInward, A::alignMaxXOutward, A::alignMaxXNearest, "maximum x"),
        roundingOf(options, A::alignWidthInward, A::alignWidthOutward, A::alignWidthNearest, "width"), false, "x");
    const Span y =
        alignAxis(r.minY(), r.maxY(),
                  roundingOf(options, A::alignMinYInward, A::alignMinYOutward, A::alignMinYNearest, "minimum y"),
                  roundingOf(options, A::alignMaxYInward, A::alignMaxYOutward, A::alignMaxYNearest, "maximum y"),
                  roundingOf(options, A::alignHeightInward, A::alignHeightOutward, A::alignHeightNearest, "height"),
                  flipped, "y");
    return {x.origin, y.origin, x.size, y.size};
}

} // namespace qtk
