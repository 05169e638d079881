// FourPointsRect: a quadrilateral of four named corners, as handle-based tools keep the
// transformed bounds of what they edit. The names are y-up names in any space (bottom is the
// minimum y, left the minimum x of a rectangle): in page space, whose y runs down, bottom is
// the screen's top. Nothing is enforced: rotated, sheared, mirrored or degenerate corners are
// valid, and every operation keeps each corner's role.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "QuorvinImageKit/Tools/ToolCursors.hpp"

#include <cstdint>
#include <optional>

namespace qik {

struct FourPointsRect {
    enum class Part : std::uint8_t {
        inside,
        topMiddle,
        leftMiddle,
        bottomMiddle,
        rightMiddle,
        topLeftCorner,
        topRightCorner,
        bottomLeftCorner,
        bottomRightCorner,
        outside,
    };

    cg::Point bottomLeft;
    cg::Point bottomRight;
    cg::Point topRight;
    cg::Point topLeft;

    FourPointsRect() = default;
    FourPointsRect(cg::Point bottomLeft, cg::Point bottomRight, cg::Point topRight, cg::Point topLeft)
        : bottomLeft(bottomLeft), bottomRight(bottomRight), topRight(topRight), topLeft(topLeft) {}
    // From the rectangle's minimum and maximum coordinates (a negative size is standardised).
    explicit FourPointsRect(const cg::Rect& rect);
    // The size as it is: a negative width puts bottomRight left of bottomLeft.
    FourPointsRect(cg::Point origin, cg::Size size);
    [[nodiscard]] static FourPointsRect centered(cg::Point center, cg::Size size);

    [[nodiscard]] cg::Rect enclosingRect() const;
    [[nodiscard]] cg::Point middle() const;
    [[nodiscard]] cg::Point topMiddle() const;
    [[nodiscard]] cg::Point leftMiddle() const;
    [[nodiscard]] cg::Point bottomMiddle() const;
    [[nodiscard]] cg::Point rightMiddle() const;
    // Length of the top edge; height: length of the left edge.
    [[nodiscard]] double width() const;
    [[nodiscard]] double height() const;
    // The corners rounded outward along each edge, so an outline drawn from it lies on whole
    // points.
    [[nodiscard]] FourPointsRect integral() const;

    [[nodiscard]] FourPointsRect transformed(const cg::AffineTransform& transform) const;
    // Radians, turning from +x toward +y, about the origin point.
    [[nodiscard]] FourPointsRect rotated(double angle, cg::Point origin) const;
    [[nodiscard]] FourPointsRect offset(double dx, double dy) const;

    // Inside the closed polygon bottomLeft → bottomRight → topRight → topLeft (non-zero winding).
    [[nodiscard]] bool contains(cg::Point point) const;
    // Each handle owns the square of side 2 × tolerance about it (minimum edges included,
    // maximum edges not); edge middles are tried before corners. The tolerance must be
    // positive.
    [[nodiscard]] Part hitTest(cg::Point point, double tolerance) const;
    // For the eight handle parts only.
    [[nodiscard]] cg::Point location(Part part) const;
    // The resize cursor of a handle; none for inside and outside.
    [[nodiscard]] std::optional<Cursor> cursor(Part part) const;
};

[[nodiscard]] bool isSideHandle(FourPointsRect::Part part);

} // namespace qik
