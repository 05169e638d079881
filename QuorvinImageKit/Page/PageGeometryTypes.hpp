// Value types of the page geometry commands and their dialogs: the anchor of a canvas
// resize, the units in which sizes and resolutions are shown, and the reference colour
// and movable edges of a trim. Plain values, any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace qik {

// The 3 × 3 grid of places that keep their position when the canvas grows or shrinks.
enum class Anchor { topLeft, top, topRight, left, center, right, bottomLeft, bottom, bottomRight };

enum class ImageSizeUnit : int {
    percent = 0,
    pixels = 1,
    inches = 2,
    centimeters = 3,
    millimeters = 4,
    points = 5,
    picas = 6
};
[[nodiscard]] std::optional<ImageSizeUnit> imageSizeUnit(int rawValue);
[[nodiscard]] std::string abbreviation(ImageSizeUnit unit);

// The page itself always keeps dots per inch; converting is the dialogs' business.
enum class ResolutionUnit : int { pixelsPerInch = 0, pixelsPerCentimeter = 1 };
[[nodiscard]] std::optional<ResolutionUnit> resolutionUnit(int rawValue);

// The colour that a trim cuts away.
enum class PageTrimmingMode : int { transparentPixels = 0, topLeftPixelColor = 1, bottomRightPixelColor = 2 };
[[nodiscard]] std::optional<PageTrimmingMode> pageTrimmingMode(int rawValue);

// The edges a trim may move, as an option set.
struct PageTrimmingEdges {
    std::int64_t rawValue = 0;

    static const PageTrimmingEdges top;
    static const PageTrimmingEdges left;
    static const PageTrimmingEdges bottom;
    static const PageTrimmingEdges right;

    constexpr PageTrimmingEdges() = default;
    constexpr explicit PageTrimmingEdges(std::int64_t raw) : rawValue(raw) {}
    constexpr PageTrimmingEdges(std::initializer_list<PageTrimmingEdges> edges) {
        for (const auto e : edges) {
            rawValue |= e.rawValue;
        }
    }

    [[nodiscard]] constexpr bool contains(PageTrimmingEdges e) const { return (rawValue & e.rawValue) == e.rawValue; }
    [[nodiscard]] constexpr bool isEmpty() const { return rawValue == 0; }
    [[nodiscard]] constexpr bool isSubset(PageTrimmingEdges of) const { return (rawValue & ~of.rawValue) == 0; }
    [[nodiscard]] constexpr bool isSuperset(PageTrimmingEdges of) const { return of.isSubset(*this); }
    constexpr void insert(PageTrimmingEdges e) { rawValue |= e.rawValue; }
    constexpr void remove(PageTrimmingEdges e) { rawValue &= ~e.rawValue; }

    friend constexpr PageTrimmingEdges operator|(PageTrimmingEdges a, PageTrimmingEdges b) {
        return PageTrimmingEdges(a.rawValue | b.rawValue);
    }
    friend constexpr PageTrimmingEdges operator&(PageTrimmingEdges a, PageTrimmingEdges b) {
        return PageTrimmingEdges(a.rawValue & b.rawValue);
    }
    friend constexpr PageTrimmingEdges operator^(PageTrimmingEdges a, PageTrimmingEdges b) {
        return PageTrimmingEdges(a.rawValue ^ b.rawValue);
    }
    friend constexpr bool operator==(PageTrimmingEdges, PageTrimmingEdges) = default;
};

inline constexpr PageTrimmingEdges PageTrimmingEdges::top(1);
inline constexpr PageTrimmingEdges PageTrimmingEdges::left(2);
inline constexpr PageTrimmingEdges PageTrimmingEdges::bottom(4);
inline constexpr PageTrimmingEdges PageTrimmingEdges::right(8);

} // namespace qik
