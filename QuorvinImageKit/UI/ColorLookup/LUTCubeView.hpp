// LUTCubeView: the turnable preview of a lookup table: the RGB cube with its surface moved to
// the colours the table gives, a grey grid on it and the outline of the undeformed cube.
// Drawn in software: the frame is rasterised at twice the view's size into an image with a
// float depth buffer (a fragment passes when nearer), then scaled down in place of
// multisampling. A drag turns the cube (50 px per radian), a double click and a new table
// bring it home. Main thread.
#pragma once

#include "QuorvinImageKit/ColorLookup/LUTCubeGeometry.hpp"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <optional>

namespace qik::ui {

class LUTCubeView final : public QWidget {
    Q_OBJECT

public:
    explicit LUTCubeView(QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<ColorLookupTable>& lookupTable() const { return m_lookupTable; }
    // Rebuilds the vertices and turns the cube home.
    void setLookupTable(std::optional<ColorLookupTable> table);

    [[nodiscard]] const LUTCubeVertices& vertices() const { return m_vertices; }
    [[nodiscard]] const CubeMatrix& rotationMatrix() const { return m_rotation; }
    void resetRotation();
    // A pointer movement of (dx, dy) view points (y down).
    void rotateBy(QPointF movement);
    // The outline's colour: white over a dark palette (window lightness below 128), else
    // black, both at alpha 0.75.
    [[nodiscard]] QColor outlineColor() const;
    // One frame of `size` device pixels, transparent where nothing is drawn.
    [[nodiscard]] QImage renderFrame(QSize size) const;

    [[nodiscard]] QSize sizeHint() const override { return {200, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::optional<ColorLookupTable> m_lookupTable;
    LUTCubeVertices m_vertices;
    CubeMatrix m_rotation = cubeHomeRotation();
    std::optional<QPointF> m_lastDragPoint;
};

} // namespace qik::ui
