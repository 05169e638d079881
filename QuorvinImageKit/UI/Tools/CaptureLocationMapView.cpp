/*
 * Draws a simple map without any map service: a grid of latitude and longitude lines with circles,
 * pins, a coordinate label and a scale bar over it. The state is a region (centre and span), the
 * pins, the circles and a weak reference to the selected pin; changing any of it schedules a
 * repaint. Region changes, including wheel zoom, pass through setRegion(), which keeps the numbers
 * in range. Painting and hit testing share metersPerPoint(), pointForCoordinate() and
 * markerRect(), so a click lands on the pin as it was drawn. Selection is reported through the
 * didSelect and didDeselect callbacks.
 */
#include "QuorvinImageKit/UI/Tools/CaptureLocationMapView.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace qik::ui {
namespace {

// In degrees. It stops zooming in before the span, and with it the scale that other code divides
// by, reaches zero.
constexpr double kMinimumSpan = 1e-4;
constexpr QSizeF kMarkerSize{22, 28};

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The spacing of graticule lines: the smallest of 1, 2 and 5 times a power of ten that leaves
// at most about six lines across the extent.
double lineSpacing(double extentDegrees) {
    // An extent of 40 degrees wants 6.67 per line; the decade is 1, steps 1, 2 and 5 fall short,
    // and 10 is taken, which gives about four lines. The 1e-9 floor keeps the logarithm away from
    // zero.
    const double wanted = extentDegrees / 6.0;
    const double decade = std::pow(10.0, std::floor(std::log10(std::max(wanted, 1e-9))));
    for (const double step : {1.0, 2.0, 5.0, 10.0}) {
        if (step * decade >= wanted) {
            return step * decade;
        }
    }
    return 10.0 * decade;
}

// Just enough decimals to tell neighbouring lines apart: a spacing of 0.05 needs 2, and 10 or more
// needs none.
int decimalsFor(double spacing) { return std::clamp(static_cast<int>(std::ceil(-std::log10(spacing))), 0, 6); }

// A round distance of 1, 2 or 5 times a power of ten metres, at most `meters`.
double roundDistance(double meters) {
    // Tried from the largest step down: for 3400 the decade is 1000, 5000 is too long, so the
    // answer is 2000.
    const double decade = std::pow(10.0, std::floor(std::log10(std::max(meters, 1e-3))));
    for (const double step : {5.0, 2.0, 1.0}) {
        if (step * decade <= meters) {
            return step * decade;
        }
    }
    // Reached for lengths below the one-millimetre floor, which then give 0.001.
    return decade;
}

// The 'g' format drops trailing zeros, so 2000 reads "2 km" and 500 reads "500 m".
QString distanceText(double meters) {
    if (meters >= 1000) {
        return QStringLiteral("%1 km").arg(meters / 1000.0, 0, 'g', 6);
    }
    return QStringLiteral("%1 m").arg(meters, 0, 'g', 6);
}

} // namespace

// The sign becomes a letter, so a latitude of -12.5 reads "12.50000° S". Zero counts as north and
// east.
QString coordinateText(const LocationCoordinate2D& coordinate) {
    return QStringLiteral("%1° %2, %3° %4")
        .arg(std::abs(coordinate.latitude), 0, 'f', 5)
        .arg(coordinate.latitude < 0 ? QLatin1Char('S') : QLatin1Char('N'))
        .arg(std::abs(coordinate.longitude), 0, 'f', 5)
        .arg(coordinate.longitude < 0 ? QLatin1Char('W') : QLatin1Char('E'));
}

CaptureLocationMapView::CaptureLocationMapView(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag Qt's layouts would not ask heightForWidth(), which keeps the view at four
    // fifths of its width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumSize(120, 96);
}

int CaptureLocationMapView::heightForWidth(int width) const { return static_cast<int>(std::lround(width * 0.8)); }

void CaptureLocationMapView::setRegion(const CoordinateRegion& region) {
    CoordinateRegion fixed = region;
    fixed.center.latitude = std::clamp(fixed.center.latitude, -90.0, 90.0);
    // Must come before the wrap, since the remainder of an infinite value is not a number.
    if (!std::isfinite(fixed.center.longitude)) {
        fixed.center.longitude = 0;
    }
    // Wraps into -180 to 180, so 190 becomes -170 and panning past the date line keeps working.
    fixed.center.longitude = std::remainder(fixed.center.longitude, 360.0);
    // A span that is not finite falls back to the widest allowed, showing the whole range.
    const auto span = [](double value, double most) {
        return std::isfinite(value) ? std::clamp(value, kMinimumSpan, most) : most;
    };
    fixed.span.latitudeDelta = span(fixed.span.latitudeDelta, 180);
    fixed.span.longitudeDelta = span(fixed.span.longitudeDelta, 360);
    m_region = fixed;
    update();
}

void CaptureLocationMapView::setCenterCoordinate(const LocationCoordinate2D& center) {
    setRegion({center, m_region.span});
}

void CaptureLocationMapView::setMapType(MapType type) {
    m_mapType = type;
    update();
}

void CaptureLocationMapView::setShowsScale(bool shows) {
    m_showsScale = shows;
    update();
}

void CaptureLocationMapView::addAnnotation(std::shared_ptr<CaptureLocationAnnotation> annotation) {
    // Null is dropped here, which lets painting and hit testing dereference the stored pins
    // without a check.
    if (annotation) {
        m_annotations.push_back(std::move(annotation));
        update();
    }
}

void CaptureLocationMapView::removeAnnotations() {
    // Deselect before clearing: the list may hold the last strong reference, and once the pin is
    // gone the weak one expires and didDeselect would not be called.
    if (!m_selected.expired()) {
        deselectAnnotation();
    }
    m_annotations.clear();
    update();
}

void CaptureLocationMapView::addOverlay(const MapCircle& circle) {
    m_overlays.push_back(circle);
    update();
}

void CaptureLocationMapView::removeOverlays() {
    m_overlays.clear();
    update();
}

void CaptureLocationMapView::selectAnnotation(const std::shared_ptr<CaptureLocationAnnotation>& annotation) {
    // Selecting the selected pin again reports nothing. Null with a live selection goes on and
    // acts as a plain deselect.
    if (annotation == m_selected.lock()) {
        return;
    }
    // Listeners hear of the old pin's deselection before the new pin's selection.
    deselectAnnotation();
    m_selected = annotation;
    update();
    if (annotation && didSelect) {
        didSelect(annotation);
    }
}

void CaptureLocationMapView::deselectAnnotation() {
    // The strong reference keeps the pin alive through the callback, while the reset before it
    // means a handler already finds nothing selected.
    const auto previous = m_selected.lock();
    m_selected.reset();
    if (previous) {
        update();
        if (didDeselect) {
            didDeselect(previous);
        }
    }
}

// One scale serves both axes, and the larger wins so that the whole region fits. With 3 by 3
// degrees at the equator in a 300 by 240 view, the height needs 0.0125 degrees per point and the
// width 0.01, so the view shows 3.75 degrees across. Sizes are at least 1, to avoid dividing by
// zero in an empty widget.
double CaptureLocationMapView::metersPerPoint() const {
    const double w = std::max(width(), 1);
    const double h = std::max(height(), 1);
    const double across = m_region.span.longitudeDelta * metersPerDegree *
                          std::max(std::cos(radians(m_region.center.latitude)), 1e-6) / w;
    const double down = m_region.span.latitudeDelta * metersPerDegree / h;
    return std::max(across, down);
}

QPointF CaptureLocationMapView::pointForCoordinate(const LocationCoordinate2D& coordinate) const {
    const double mpp = metersPerPoint();
    // The remainder takes the short way round the globe: with the centre at 179, a pin at -179
    // lies 2 degrees to the right and not 358 to the left. The cosine narrows degrees of longitude
    // away from the equator.
    const double dx = std::remainder(coordinate.longitude - m_region.center.longitude, 360.0) * metersPerDegree *
                      std::cos(radians(m_region.center.latitude)) / mpp;
    const double dy = (coordinate.latitude - m_region.center.latitude) * metersPerDegree / mpp;
    // Widget y grows downward and latitude upward, hence the minus.
    return {width() / 2.0 + dx, height() / 2.0 - dy};
}

// The bottom centre of the rectangle is the coordinate itself, so the pin points at its place at
// any zoom.
QRectF CaptureLocationMapView::markerRect(const CaptureLocationAnnotation& annotation) const {
    const QPointF tip = pointForCoordinate(annotation.coordinate);
    return {tip.x() - kMarkerSize.width() / 2, tip.y() - kMarkerSize.height(), kMarkerSize.width(),
            kMarkerSize.height()};
}

void CaptureLocationMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A type that is neither standard nor satellite gets both the dark ground and the labels.
    const bool dark = m_mapType != MapType::standard;
    const bool labels = m_mapType != MapType::satellite;
    painter.fillRect(rect(), dark ? QColor(0x1e, 0x2b, 0x33) : QColor(0xef, 0xeb, 0xe3));
    const QColor lineColor = dark ? QColor(255, 255, 255, 48) : QColor(0, 0, 0, 40);
    const QColor labelColor = dark ? QColor(0xe6, 0xe6, 0xe6) : QColor(0x4a, 0x4a, 0x4a);
    QFont small = font();
    // A font sized in pixels reports -1 points, so the lower bound also gives that case a usable
    // size.
    small.setPointSizeF(std::max(small.pointSizeF() - 2, 6.0));
    painter.setFont(small);

    // Graticule over what the view shows (which may be more than the region on one axis).
    const double mpp = metersPerPoint();
    const double cosLat = std::max(std::cos(radians(m_region.center.latitude)), 1e-6);
    const double latExtent = height() * mpp / metersPerDegree;
    const double lonExtent = width() * mpp / (metersPerDegree * cosLat);
    // Both directions use the spacing of the smaller extent, so grid cells measure the same number
    // of degrees each way.
    const double spacing = lineSpacing(std::min(latExtent, lonExtent));
    const int decimals = decimalsFor(spacing);
    painter.setPen(QPen(lineColor, 1));
    const double top = m_region.center.latitude + latExtent / 2;
    const double bottom = m_region.center.latitude - latExtent / 2;
    // Starts at the first multiple of the spacing inside the view: a bottom of 3.2 with spacing 2
    // starts at 4. Lines therefore stay on round values as the map moves.
    for (double lat = std::ceil(bottom / spacing) * spacing; lat <= top; lat += spacing) {
        const double y = pointForCoordinate({lat, m_region.center.longitude}).y();
        painter.setPen(QPen(lineColor, 1));
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
        if (labels) {
            painter.setPen(labelColor);
            painter.drawText(QPointF(3, y - 2), QStringLiteral("%1°").arg(lat, 0, 'f', decimals));
        }
    }
    const double left = m_region.center.longitude - lonExtent / 2;
    const double right = m_region.center.longitude + lonExtent / 2;
    for (double lon = std::ceil(left / spacing) * spacing; lon <= right; lon += spacing) {
        const double x = pointForCoordinate({m_region.center.latitude, lon}).x();
        painter.setPen(QPen(lineColor, 1));
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        if (labels) {
            painter.setPen(labelColor);
            // The loop may run past the date line, so the label is wrapped: 190 is written as
            // -170.
            painter.drawText(QPointF(x + 2, height() - 3),
                             QStringLiteral("%1°").arg(std::remainder(lon, 360.0), 0, 'f', decimals));
        }
    }

    const QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
    for (const MapCircle& circle : m_overlays) {
        QColor fill = accent;
        fill.setAlphaF(0.15f);
        // Metres to points, so the circle grows and shrinks with the zoom. Circles are drawn
        // before the pins and stay beneath them.
        const double r = circle.radius / mpp;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(pointForCoordinate(circle.center), r, r);
    }

    const auto selected = m_selected.lock();
    for (const auto& annotation : m_annotations) {
        const QRectF marker = markerRect(*annotation);
        QPainterPath balloon;
        const QPointF tip(marker.center().x(), marker.bottom());
        const QRectF head(marker.left(), marker.top(), marker.width(), marker.width());
        balloon.moveTo(tip);
        // Qt counts angles counterclockwise from three o'clock. The arc starts at the lower left
        // (240) and sweeps clockwise over the top to the lower right (300); the line from the tip
        // and the closing line form the point.
        balloon.arcTo(head, 240, -300);
        balloon.closeSubpath();
        painter.setPen(QPen(annotation == selected ? QColor(Qt::white) : accent.darker(140), 1.5));
        painter.setBrush(accent);
        painter.drawPath(balloon);
        // A small camera in the balloon's head.
        const QPointF c = head.center();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(c.x() - 6, c.y() - 3.5, 12, 8), 1.5, 1.5);
        painter.drawRect(QRectF(c.x() - 2.5, c.y() - 5.5, 5, 2));
        painter.setBrush(accent);
        painter.drawEllipse(QPointF(c.x(), c.y() + 0.5), 2.4, 2.4);
    }

    if (labels && !m_annotations.empty()) {
        // Text is shown for the first pin added, whichever one is selected.
        const QString text = coordinateText(m_annotations.front()->coordinate);
        const QRectF box = QRectF(4, 4, width() - 8, painter.fontMetrics().height() + 4);
        painter.setPen(labelColor);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
    }

    if (m_showsScale) {
        // The bar may fill up to a third of the width: at 300 points and 40 metres per point the
        // limit is 4000, rounded down to 2000 metres, a bar 50 points long.
        const double meters = roundDistance(width() / 3.0 * mpp);
        const double length = meters / mpp;
        const double y = height() - 18.0;
        painter.setPen(QPen(labelColor, 2));
        painter.drawLine(QPointF(8, y), QPointF(8 + length, y));
        painter.drawLine(QPointF(8, y - 3), QPointF(8, y + 3));
        painter.drawLine(QPointF(8 + length, y - 3), QPointF(8 + length, y + 3));
        painter.drawText(QPointF(8, y - 5), distanceText(meters));
    }
}

void CaptureLocationMapView::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 units for one notch of a common wheel; finer devices send fractions, so 60
    // units zoom by about 0.71. Purely sideways scrolling gives zero and is left to the parent
    // widget.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) {
        event->ignore();
        return;
    }
    // A notch halves or doubles what the map shows.
    const double factor = std::pow(2.0, -steps);
    // The centre stays put wherever the pointer is, and setRegion() stops the zoom at its limits.
    setRegion({m_region.center, {m_region.span.latitudeDelta * factor, m_region.span.longitudeDelta * factor}});
    event->accept();
}

void CaptureLocationMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The front-most pin (drawn last) wins.
    for (auto it = m_annotations.rbegin(); it != m_annotations.rend(); ++it) {
        if (markerRect(**it).contains(event->position())) {
            selectAnnotation(*it);
            event->accept();
            return;
        }
    }
    // A left press that hits no pin clears the selection.
    deselectAnnotation();
    event->accept();
}

} // namespace qik::ui
