// Conversions between the cg value types and Qt's, for the .cpp files that paint with Qt.
#pragma once

#include <QPainterPath>
#include <QTransform>

#include <optional>

#include "Platform/cg/Geometry.hpp"
#include "Platform/cg/Path.hpp"

namespace cg::detail {

[[nodiscard]] inline QTransform toQTransform(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }

[[nodiscard]] QPainterPath toQPainterPath(const Path& path, FillRule rule = FillRule::winding);
[[nodiscard]] Path fromQPainterPath(const QPainterPath& path);

// The dash pattern of a style in Qt's units (multiples of the line width, a hairline
// counting as 1), or none for a solid line.
[[nodiscard]] std::optional<QList<qreal>> dashPatternFor(const StrokeStyle& style);
[[nodiscard]] double dashUnit(double lineWidth);

} // namespace cg::detail
