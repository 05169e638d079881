// IconDrawing: one of the program's icons, read from the SVG it is kept as and drawn with
// QPainter at any size. Qt's SVG module is not among the program's dependencies, and the
// icons need little of SVG: a 24 × 24 viewBox, groups, paths (every path command, arcs
// included), lines, polylines, polygons, rectangles with rounded corners, circles and
// ellipses, stroked (solid or dashed) and filled in plain colours or "currentColor", which the caller chooses
// when it draws (so one file serves light and dark palettes). Anything else (transforms,
// gradients, text, styles, references) is refused with a message rather than drawn wrong.
// A value type; reading and drawing are safe on any thread that may paint.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <expected>
#include <vector>

class QPainter;

namespace corvalo {

class IconDrawing {
public:
    // The paint of a stroke or fill: none, the colour the drawing is drawn in, or a colour.
    struct Paint {
        enum class Kind { none, current, color };
        Kind kind = Kind::none;
        QColor color;
    };
    struct Shape {
        QPainterPath path;
        Paint fill;
        Paint stroke;
        double strokeWidth = 1;
        Qt::PenCapStyle cap = Qt::FlatCap;
        Qt::PenJoinStyle join = Qt::MiterJoin;
        double opacity = 1;
        // Dash and gap lengths in the drawing's units; empty for a solid line.
        std::vector<double> dashes;
    };

    // The drawing of an SVG document, or why it cannot be drawn.
    [[nodiscard]] static std::expected<IconDrawing, QString> read(const QByteArray& svg);

    // The viewBox: what `draw` maps onto its target.
    [[nodiscard]] const QRectF& viewBox() const { return m_viewBox; }
    [[nodiscard]] const std::vector<Shape>& shapes() const { return m_shapes; }
    // Draws the viewBox scaled to fit the target, centred, with "currentColor" as `color`.
    void draw(QPainter& painter, const QRectF& target, const QColor& color) const;

private:
    QRectF m_viewBox;
    std::vector<Shape> m_shapes;
};

// The outline of SVG path data ("M4 4h16v16z"), or why it is malformed.
[[nodiscard]] std::expected<QPainterPath, QString> readPathData(QStringView data);

} // namespace corvalo
