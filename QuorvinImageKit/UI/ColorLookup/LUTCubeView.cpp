/*
 * Draws a lookup table as a coloured cube that can be turned with the mouse, using a small
 * software rasterizer with a depth buffer. Setting a table rebuilds the vertices and returns to
 * the home rotation; dragging only changes the rotation and asks for a repaint. A frame is made by
 * projecting the filled surface, the wireframe and the cube's edges with the same rotation at
 * slightly growing scales, and letting the depth test decide what is visible. Painting renders
 * that frame at twice the device resolution and scales it down to smooth the edges.
 */
#include "QuorvinImageKit/UI/ColorLookup/LUTCubeView.hpp"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qik::ui {

namespace {

// The colour image and its depth buffer, which share one size. Depth starts at 1 and smaller
// values are nearer, so a point at depth 1 or beyond is never drawn.
struct Raster {
    int width, height;
    QImage image;
    std::vector<float> depth;

    Raster(int w, int h)
        : width(w), height(h), image(w, h, QImage::Format_ARGB32),
          depth(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 1.0f) {
        image.fill(Qt::transparent);
    }
    // Clip space to pixels (y up in clip space, down in the image).
    [[nodiscard]] std::array<float, 3> toPixel(const std::array<float, 4>& clip) const {
        // In a 200 by 100 raster, clip (0, 0) lands on (100, 50) and clip (-1, 1) on the top left
        // corner. The fourth component is not divided out, so the matrices must leave it at 1.
        return {(clip[0] + 1) * 0.5f * static_cast<float>(width), (1 - clip[1]) * 0.5f * static_cast<float>(height),
                clip[2]};
    }
    void plot(int x, int y, float z, QRgb color) {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return;
        }
        float& stored =
            depth[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
        // Strictly nearer wins, so at equal depth the first point drawn stays. Written in the
        // negated form, the test also rejects a depth that is not a number.
        if (!(z < stored)) {
            return;
        }
        stored = z;
        // Written as it is, no blending: the view composites the frame over its background.
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = color;
    }
};

QRgb premultipliedColor(float r, float g, float b, float a) {
    const auto c = [&](float v) {
        // The channel is multiplied by alpha before rounding: 0.5 at alpha 0.75 gives 96, next to
        // an alpha of 191.
        return std::clamp(static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * a * 255)), 0, 255);
    };
    return qRgba(c(r), c(g), c(b), std::clamp(static_cast<int>(std::lround(a * 255)), 0, 255));
}

void fillTriangle(Raster& raster, const std::array<std::array<float, 3>, 3>& p,
                  const std::array<CubeVertex, 3>& color) {
    // Twice the signed area. Its sign follows the winding, and dividing by it below makes the
    // weights positive inside the triangle either way, so both faces are filled and hiding is left
    // to the depth test.
    const float area = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
    // A triangle seen edge-on covers no pixels and would lead to a division by almost zero.
    if (std::abs(area) < 1e-9f) {
        return;
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({p[0][0], p[1][0], p[2][0]}))));
    const int x1 = std::min(raster.width - 1, static_cast<int>(std::ceil(std::max({p[0][0], p[1][0], p[2][0]}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({p[0][1], p[1][1], p[2][1]}))));
    const int y1 = std::min(raster.height - 1, static_cast<int>(std::ceil(std::max({p[0][1], p[1][1], p[2][1]}))));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;
            // Each weight is the share of the area opposite its corner. For corners (0, 0), (10,
            // 0), (0, 10) and pixel (2, 3), sampled at its centre (2.5, 3.5), they are 0.4, 0.25
            // and 0.35. Depth and colour are mixed with the same weights.
            const float w0 = ((p[1][0] - px) * (p[2][1] - py) - (p[2][0] - px) * (p[1][1] - py)) / area;
            const float w1 = ((p[2][0] - px) * (p[0][1] - py) - (p[0][0] - px) * (p[2][1] - py)) / area;
            const float w2 = 1 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0) {
                continue;
            }
            const float z = w0 * p[0][2] + w1 * p[1][2] + w2 * p[2][2];
            // The vertex position serves as its colour, x, y and z being read as red, green and
            // blue.
            raster.plot(x, y, z,
                        premultipliedColor(w0 * color[0].x + w1 * color[1].x + w2 * color[2].x,
                                           w0 * color[0].y + w1 * color[1].y + w2 * color[2].y,
                                           w0 * color[0].z + w1 * color[1].z + w2 * color[2].z, 1));
        }
    }
}

void drawLine(Raster& raster, std::array<float, 3> a, std::array<float, 3> b, QRgb color, int thickness) {
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    // One step per pixel along the longer axis leaves no gaps in the line. The minimum of 1 avoids
    // dividing by zero when both ends coincide.
    const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::abs(dx), std::abs(dy)))));
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        const int x = static_cast<int>(std::floor(a[0] + dx * t));
        const int y = static_cast<int>(std::floor(a[1] + dy * t));
        const float z = a[2] + (b[2] - a[2]) * t;
        for (int oy = 0; oy < thickness; ++oy) {
            for (int ox = 0; ox < thickness; ++ox) {
                // The block is centred on the sample: thickness 3 covers offsets -1 to 1,
                // thickness 2 covers -1 and 0. The whole block shares the sample's depth.
                raster.plot(x + ox - thickness / 2, y + oy - thickness / 2, z, color);
            }
        }
    }
}

void drawLines(Raster& raster, const std::vector<CubeVertex>& vertices, const CubeMatrix& mvp, QRgb color,
               int thickness) {
    // Vertices come in pairs, one pair per segment; a last one without a partner is ignored.
    for (std::size_t i = 0; i + 1 < vertices.size(); i += 2) {
        drawLine(raster, raster.toPixel(mvp.apply(vertices[i])), raster.toPixel(mvp.apply(vertices[i + 1])), color,
                 thickness);
    }
}

} // namespace

LUTCubeView::LUTCubeView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void LUTCubeView::setLookupTable(std::optional<ColorLookupTable> table) {
    m_lookupTable = std::move(table);
    // Built from the member, since the argument has been moved from by now. The vertices depend
    // only on the table, so turning the cube does not rebuild them.
    m_vertices = lutCubeVertices(m_lookupTable);
    update();
    resetRotation();
}

void LUTCubeView::resetRotation() {
    m_rotation = cubeHomeRotation();
    update();
}

void LUTCubeView::rotateBy(QPointF movement) {
    // Leftward is a positive turn about the vertical axis; an upward drag (negative y in
    // the view) turns the top away.
    m_rotation = cubeRotated(m_rotation, static_cast<float>(-movement.x()), static_cast<float>(-movement.y()));
    update();
}

QColor LUTCubeView::outlineColor() const {
    // Judged from the window colour of the palette at each frame, so a change of theme shows at
    // the next repaint.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    QColor c = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    c.setAlphaF(0.75f);
    return c;
}

QImage LUTCubeView::renderFrame(QSize size) const {
    Raster raster(std::max(1, size.width()), std::max(1, size.height()));
    // The aspect follows the view, so a wider view keeps the cube's height.
    const CubeMatrix projection = cubeProjection(static_cast<float>(raster.width), static_cast<float>(raster.height));
    // Grows with the height so that lines keep their relative weight: 1200 rows give 6 pixels,
    // which is 3 after the halving in paintEvent().
    const int thickness = std::max(1, raster.height / 200);
    const CubeMatrix surface = cubeModelViewProjection(projection, m_rotation, 1.0f);
    const auto& triangles = m_vertices.surface;
    for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) {
        fillTriangle(raster,
                     {raster.toPixel(surface.apply(triangles[i])), raster.toPixel(surface.apply(triangles[i + 1])),
                      raster.toPixel(surface.apply(triangles[i + 2]))},
                     {triangles[i], triangles[i + 1], triangles[i + 2]});
    }
    // Slightly larger, so the lines win the depth test over the surface.
    drawLines(raster, m_vertices.wireframe, cubeModelViewProjection(projection, m_rotation, 1.005f),
              premultipliedColor(0.5f, 0.5f, 0.5f, 0.75f), thickness);
    const QColor outline = outlineColor();
    // The largest scale, so the outline lies in front of the wireframe where the two run together.
    // Its partial alpha lets the view's background through, not the surface it replaced.
    drawLines(raster, cubeEdgeVertices(), cubeModelViewProjection(projection, m_rotation, 1.02f),
              premultipliedColor(outline.redF(), outline.greenF(), outline.blueF(), outline.alphaF()), thickness);
    // The pixels were already multiplied by alpha when written, so only the label changes. A
    // converting call would multiply them a second time and darken the lines.
    raster.image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return raster.image;
}

void LUTCubeView::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels and rounded up, so a high-density screen gets full detail; drawing
    // into rect() maps the frame back to the widget's own units.
    const QSize device(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    const QImage frame = renderFrame(device * 2).scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(this);
    painter.drawImage(rect(), frame);
}

void LUTCubeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_lastDragPoint = event->position();
    }
}

void LUTCubeView::mouseMoveEvent(QMouseEvent* event) {
    // The stored point outlives the release of the button, so the button state is what tells a
    // drag from a plain move.
    if (!m_lastDragPoint || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    rotateBy(event->position() - *m_lastDragPoint);
    // Moved on with every event, because rotateBy() adds to the current rotation and must receive
    // only the newest movement.
    m_lastDragPoint = event->position();
}

void LUTCubeView::mouseDoubleClickEvent(QMouseEvent*) { resetRotation(); }

} // namespace qik::ui
