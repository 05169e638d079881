/*
 * Paints the page's surround with plain fills for a frame, or with a blurred shadow assembled from
 * nine pieces. The caller takes pageColor(), converts it for the display and hands it back to
 * paint(), which picks the branch by type. The shadow needs no blur pass: its falloff comes from
 * the error function, as gradients along the sides and a small image at the corners.
 */
#include "CorvaloApp/Canvas/Overlays/PageBorder.hpp"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvalo {

namespace {

// 0.5 · erfc(−u / (σ√2)): how much of a blurred edge covers a point u inside it.
double edgeCoverage(double u, double sigma) { return 0.5 * std::erfc(-u / (sigma * std::sqrt(2.0))); }

} // namespace

std::optional<BorderType> borderType(std::string_view rawValue) {
    if (rawValue == "None") {
        return BorderType::none;
    }
    if (rawValue == "Frame") {
        return BorderType::frame;
    }
    if (rawValue == "Shadow") {
        return BorderType::shadow;
    }
    return std::nullopt;
}

QColor PageBorder::pageColor() const {
    // The type none also gets the shadow's colour, but paint() returns before using it.
    return m_type == BorderType::frame ? QColor(0, 0, 0, 128) : QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.5f);
}

void PageBorder::paint(QPainter& painter, const QRectF& border, const QColor& displayColor) const {
    if (m_type == BorderType::none) {
        return;
    }
    if (m_type == BorderType::frame) {
        // Two points (2 · s device pixels) around the page, never over it.
        const QRectF outer = border.adjusted(-2, -2, 2, 2);
        // The top and bottom strips take the corners and the side strips only the border's height,
        // so the translucent colour is never laid twice.
        painter.fillRect(QRectF(outer.left(), outer.top(), outer.width(), 2), displayColor);
        painter.fillRect(QRectF(outer.left(), border.bottom(), outer.width(), 2), displayColor);
        painter.fillRect(QRectF(outer.left(), border.top(), 2, border.height()), displayColor);
        painter.fillRect(QRectF(border.right(), border.top(), 2, border.height()), displayColor);
        return;
    }
    paintShadow(painter, border, displayColor);
}

void PageBorder::paintShadow(QPainter& painter, const QRectF& border, const QColor& color) const {
    // The border grown by 3 points, 2 points lower, blurred with σ = 4 points.
    const QRectF shadow = border.adjusted(-3, -1, 3, 5);
    const double sigma = shadowSigmaPerScale;
    const double reach = 3 * sigma;
    // The blur reaches 12 points to either side of an edge, so a shadow under 24 points (a border
    // under 18) has no room for the pieces and is filled flat.
    if (shadow.width() < 2 * reach || shadow.height() < 2 * reach) {
        painter.fillRect(shadow, color);
        return;
    }
    // Straight edges are the blurred edge's profile; the corners its product, as an image.
    const auto gradient = [&](QPointF inside, QPointF outside) {
        QLinearGradient g(inside, outside);
        for (int i = 0; i <= 12; ++i) {
            const double t = i / 12.0;
            QColor c = color;
            // Coverage runs from about 0.999 at 12 points inside, through 0.5 on the edge, to
            // about 0.001 at 12 points outside.
            c.setAlphaF(static_cast<float>(color.alphaF() * edgeCoverage(reach - 2 * reach * t, sigma)));
            g.setColorAt(t, c);
        }
        return g;
    };
    const double l = shadow.left();
    const double t = shadow.top();
    const double r = shadow.right();
    const double b = shadow.bottom();
    painter.fillRect(QRectF(l + reach, t + reach, r - l - 2 * reach, b - t - 2 * reach), color);
    // Each side band straddles its edge and stops 12 points short of the corners, which the images
    // fill.
    painter.fillRect(QRectF(l + reach, t - reach, r - l - 2 * reach, 2 * reach),
                     gradient({0, t + reach}, {0, t - reach}));
    painter.fillRect(QRectF(l + reach, b - reach, r - l - 2 * reach, 2 * reach),
                     gradient({0, b - reach}, {0, b + reach}));
    painter.fillRect(QRectF(l - reach, t + reach, 2 * reach, b - t - 2 * reach),
                     gradient({l + reach, 0}, {l - reach, 0}));
    painter.fillRect(QRectF(r - reach, t + reach, 2 * reach, b - t - 2 * reach),
                     gradient({r - reach, 0}, {r + reach, 0}));
    const double s = m_backingScale > 0 ? m_backingScale : 1.0;
    // At scale 2 the 24-point corner takes 48 pixels, sampled at their centres from −11.75 to
    // 11.75 points.
    const int side = std::max(1, static_cast<int>(std::ceil(2 * reach * s)));
    QImage corner(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Distances inside the corner's two edges, from the top-left corner's point of view.
            const double u = (x + 0.5) / s - reach;
            const double w = (y + 0.5) / s - reach;
            QColor c = color;
            c.setAlphaF(static_cast<float>(color.alphaF() * edgeCoverage(u, sigma) * edgeCoverage(w, sigma)));
            // setPixel stores the value as given, so it must already be premultiplied for this
            // format.
            corner.setPixel(x, y, qPremultiply(c.rgba()));
        }
    }
    corner.setDevicePixelRatio(s);
    painter.drawImage(QPointF(l - reach, t - reach), corner);
    // The falloff is symmetric, so mirroring the top-left corner serves the other three.
    painter.drawImage(QPointF(r - reach, t - reach), corner.mirrored(true, false));
    painter.drawImage(QPointF(l - reach, b - reach), corner.mirrored(false, true));
    painter.drawImage(QPointF(r - reach, b - reach), corner.mirrored(true, true));
}

} // namespace corvalo
