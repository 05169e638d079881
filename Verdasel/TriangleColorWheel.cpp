/*
 * Draws a hue ring around a saturation and value triangle and turns mouse drags into colours. A
 * press picks what the drag changes, the geometry object turns each pointer position into a hue or
 * a saturation and value, and the new colour goes to the read-out and the attached panel. The
 * colour and its HSV form are both stored; a change to one updates the other, and two flags stop
 * that update from coming back. Geometry is worked out with y pointing up, so mouse points,
 * repaint areas and drawing are flipped on the way in and out.
 */
#include "Verdasel/TriangleColorWheel.hpp"

#include "Verdasel/VerdaselResources.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ui/YUpCoordinates.hpp"
#include "QuorvinImageCore/CoreFilters/QICColorWheelFilters.hpp"
#include "QuorvinImageCore/CoreFilters/QICSaturationValuePanelFilter.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/UI/Colors/ColorInspector.hpp"
#include "QuorvinImageKit/UI/Colors/ColorPanelLink.hpp"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace verdasel {

namespace {

enum WheelLayer : int { hueRingLayer = 0, triangleLayer = 1 };

QRectF grownIntegral(const QRectF& rect, double by) {
    const QRectF grown = rect.adjusted(-by, -by, by, by);
    return QRectF(QPointF(std::floor(grown.left()), std::floor(grown.top())),
                  QPointF(std::ceil(grown.right()), std::ceil(grown.bottom())));
}

cg::AffineTransform toAffine(const QTransform& t) { return {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()}; }

QColor knobFill(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128 ? QColor(Qt::lightGray) : QColor(Qt::white);
}

// The knobs' shadow: a soft dark edge one point wide around the shape.
void fillWithShadow(QPainter& p, const QPainterPath& path, const QColor& fill) {
    // The pen is centred on the outline and twice the shadow's radius wide. The fill then covers
    // its inner half, so only the outer half stays as shadow.
    p.setPen(QPen(QColor(0, 0, 0, 70), 2 * TriangleWheelGeometry::knobShadowRadius));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
}

} // namespace

QColor wheelControlPanelRimColor(const QPalette& palette) {
    // Read once and kept. A missing file or entry ends in an invalid colour and so in the greys
    // below. Light or dark is judged at each call, so a palette change is followed.
    static const QJsonObject rim = [] {
        ensureVerdaselResources();
        QFile file(QStringLiteral(":/Verdasel/Colors.json"));
        return file.open(QIODevice::ReadOnly)
                   ? QJsonDocument::fromJson(file.readAll()).object().value("WheelControlPanelRim").toObject()
                   : QJsonObject();
    }();
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    const QColor named(rim.value(dark ? "dark" : "light").toString());
    // Without the resource, a grey of the same weight.
    return named.isValid() ? named : (dark ? QColor(58, 58, 60) : QColor(214, 214, 216));
}

TriangleColorWheel::TriangleColorWheel(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    setup();
}

TriangleColorWheel::~TriangleColorWheel() = default;

void TriangleColorWheel::setup() {
    m_colorInspector = new qik::ui::ColorInspector(this);
    if (!objectName().isEmpty()) {
        m_colorInspector->setObjectName(objectName() + " Color Inspector");
    }
    m_colorInspector->setColor(m_color);
    m_colorInspector->adjustSize();
    m_colorInspector->move(20, height() - 20 - m_colorInspector->height());
}

// Hides QWidget::geometry(): this is the wheel's layout inside the widget, worked out anew from
// the current size, not the widget's place in its parent.
TriangleWheelGeometry TriangleColorWheel::geometry() const {
    return {QRectF(0, 0, width(), height()), m_colorInspector != nullptr};
}

// The flip is its own inverse, so both directions make the same call: at height 215, y 200 becomes
// 15 and 15 becomes 200.
QPointF TriangleColorWheel::widgetPoint(QPointF point) const { return ui::flippedPoint(point, height()); }

QPointF TriangleColorWheel::yUpPoint(QPointF point) const { return ui::flippedPoint(point, height()); }

void TriangleColorWheel::invalidate(const QRectF& yUpRect) {
    update(ui::flippedRect(yUpRect, height()).toAlignedRect());
}

void TriangleColorWheel::setColorSpace(const cg::ColorSpace& space) {
    m_colorSpace = space;
    update();
}

QSize TriangleColorWheel::sizeHint() const {
    int h = 200;
    if (m_colorInspector && m_colorInspector->sizeHint().height() > 0) {
        h += 8 + m_colorInspector->sizeHint().height();
    }
    return {256, h};
}

// Stores the normalised HSV, repaints what moved, and passes the colour on unless setColor()
// started the change. Hue -30 is stored as 330, saturation 1.2 as 1. The colour made here has
// alpha 1, so an edit drops the alpha of a colour set from outside.
void TriangleColorWheel::setHSV(WheelHSV next) {
    const TriangleWheelGeometry g = geometry();
    const WheelHSV old = m_hsv;
    // Where the knobs were.
    invalidate(grownIntegral(g.knobRect(old), TriangleWheelGeometry::knobShadowRadius));
    if (normalisedHue(next.hue) != old.hue) {
        invalidate(g.hueKnobPath(old.hue).boundingRect().adjusted(-1, -1, 1, 1));
    }
    m_hsv = normalisedHSV(next);
    // Where they are now.
    invalidate(grownIntegral(g.knobRect(m_hsv), 1));
    if (m_hsv.hue != old.hue) {
        invalidate(g.hueKnobPath(m_hsv.hue).boundingRect().adjusted(-1, -1, 1, 1));
        invalidate(g.triangleSquare());
    }
    // During an edit m_color is still the old colour and normally agrees with the old values, so
    // the areas above are enough. When setColor() calls, m_color is already new, and a difference
    // here repaints the whole wheel.
    const float largest = std::max({m_color.red(), m_color.green(), m_color.blue()});
    if (m_color.saturation() != old.saturation || largest != old.value) {
        invalidate(g.wheelRect());
    }
    if (m_hsvChangesAreUpdatingColor) {
        // Keeps setColor() from deriving the HSV again: rounding could shift the hue just set.
        m_colorChangesAreUpdatingHSV = false;
        setColor(qic::PixelRGBA32::fromHSV(m_hsv.hue, m_hsv.saturation, m_hsv.value, 1.0f));
        m_colorChangesAreUpdatingHSV = true;
    }
}

void TriangleColorWheel::setColor(const qic::PixelRGBA32& color) {
    if (color == m_color) {
        return;
    }
    m_color = color;
    if (m_colorChangesAreUpdatingHSV) {
        // setHSV() must not write back from here, or the incoming alpha would become 1. A grey has
        // no hue, so the current one stays: after blue, grey 0.5 gives hue 240, saturation 0,
        // value 0.5.
        m_hsvChangesAreUpdatingColor = false;
        const WheelHSV next{color.hue().value_or(m_hsv.hue), color.saturation(),
                            std::max({color.red(), color.green(), color.blue()})};
        if (!(next == m_hsv)) {
            setHSV(next);
        }
        m_hsvChangesAreUpdatingColor = true;
    }
    if (m_colorInspector) {
        m_colorInspector->setColor(m_color);
    }
    if (m_colorPanel) {
        m_colorPanel(qik::ui::displayColor(m_color, m_colorSpace));
    }
}

void TriangleColorWheel::setSaturationAndValue(QPointF point) {
    // Both numbers are taken from the point before either is set. Setting them in turn can send
    // two colours: going from 0.5 and 0.5 to 0.8 and 0.9, the panel gets 0.8 with 0.5, then 0.8
    // with 0.9.
    const auto [saturation, value] = geometry().saturationValueAt(point, m_hsv.hue);
    setSaturation(saturation);
    setValue(value);
}

// Without a drag neither branch applies, so plain moves change nothing. The pointer is not tested
// again, so it may leave the part where the drag began.
void TriangleColorWheel::dragTo(QPointF at) {
    const QPointF p = yUpPoint(at);
    if (m_drag == Drag::hue) {
        setHue(geometry().hueAt(p));
    } else if (m_drag == Drag::saturationValue) {
        setSaturationAndValue(p);
    }
}

void TriangleColorWheel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_drag != Drag::none) {
        return;
    }
    const TriangleWheelGeometry g = geometry();
    const QPointF p = yUpPoint(event->position());
    // The knob can reach over the ring, and then it wins. With a triangle radius of 58 and full
    // colour at hue 90, a press 62 right of the centre is in the hue area too, yet it drags the
    // knob.
    const bool onKnob = g.isInKnob(p, m_hsv);
    if (g.isInHueArea(p, m_hsv.hue) && !onKnob) {
        m_drag = Drag::hue;
    } else if (g.isInTriangle(p, m_hsv.hue) || onKnob) {
        m_drag = Drag::saturationValue;
    } else {
        return;
    }
    // The drag owns the mouse and the keys until the release.
    grabMouse();
    grabKeyboard();
    dragTo(event->position());
}

void TriangleColorWheel::mouseMoveEvent(QMouseEvent* event) { dragTo(event->position()); }

void TriangleColorWheel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        endDrag();
    }
}

void TriangleColorWheel::endDrag() {
    // hideEvent() calls this with or without a drag; returning here avoids releasing grabs that
    // were never taken.
    if (m_drag == Drag::none) {
        return;
    }
    m_drag = Drag::none;
    releaseKeyboard();
    releaseMouse();
}

void TriangleColorWheel::keyPressEvent(QKeyEvent* event) {
    if (m_drag != Drag::none) {
        qik::systemBeep();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TriangleColorWheel::hideEvent(QHideEvent* event) {
    // A drag never outlives the view: its grabs would hold the mouse and the keys.
    endDrag();
    QWidget::hideEvent(event);
}

void TriangleColorWheel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_colorInspector) {
        m_colorInspector->move(20, height() - 20 - m_colorInspector->height());
    }
}

// Renders one layer for a y-up rectangle. The result is null when there is nothing to render or
// rendering fails, and callers must check for that. A `which` other than hueRingLayer gives the
// triangle.
QImage TriangleColorWheel::renderedImage(const QRectF& rect, int which) const {
    const TriangleWheelGeometry g = geometry();
    const QPointF c = g.centre();
    std::optional<ci::Image> image;
    if (which == hueRingLayer) {
        qic::QICHueWheelFilter wheel;
        wheel.setInputRadius(g.radius() - TriangleWheelGeometry::ringInset);
        wheel.setInputCenter(ci::Vector{c.x(), c.y()});
        wheel.setInputColorSpace(m_colorSpace);
        image = wheel.outputImage();
    } else {
        // The panel takes the hue in radians, 90 degrees being about 1.571, while the rotation
        // below takes degrees.
        const float hue = m_hsv.hue * 3.1415925f / 180.0f;
        image = qic::triangularSaturationValuePanel(hue, cg::Point{c.x(), c.y()}, g.triangleRadius(), m_colorSpace,
                                                    qic::PanelFlip::flipped);
        if (image) {
            image = image->transformed(toAffine(g.hueRotation(m_hsv.hue)));
        }
    }
    if (!image) {
        return {};
    }
    // Device pixels: the screen's scale.
    const double scale = devicePixelRatioF();
    const QRect pixels =
        QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale).toAlignedRect();
    if (pixels.isEmpty()) {
        return {};
    }
    QImage picture(pixels.size(), QImage::Format_RGBA8888_Premultiplied);
    picture.fill(Qt::transparent);
    static const ci::Context context;
    try {
        context.render(image->transformed(cg::AffineTransform::scale(scale, scale)),
                       {static_cast<double>(pixels.x()), static_cast<double>(pixels.y()),
                        static_cast<double>(pixels.width()), static_cast<double>(pixels.height())},
                       ci::RenderDestination::memory(picture.bits(), picture.width(), picture.height(),
                                                     static_cast<std::size_t>(picture.bytesPerLine()),
                                                     ci::Format::RGBA8));
    } catch (...) {
        // A layer that cannot be made stays undrawn; the others still are.
        return {};
    }
    // With the ratio set, the picture draws at its logical size: 100 points at scale 2 are 200
    // pixels, still drawn 100 wide.
    picture.setDevicePixelRatio(scale);
    return picture;
}

void TriangleColorWheel::paintEvent(QPaintEvent* event) {
    const TriangleWheelGeometry g = geometry();
    if (g.triangleRadius() <= 0) {
        return;
    }
    const QRegion dirty = event->region();
    const double h = height();
    const auto needs = [&](const QRectF& yUp) { return dirty.intersects(ui::flippedRect(yUp, h).toAlignedRect()); };
    const QTransform yUp = ui::yUpToView(h);
    const QColor rim = wheelControlPanelRimColor(palette());
    const QTransform rotation = g.hueRotation(m_hsv.hue);
    const QPainterPath triangle = rotation.map(g.trianglePath());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Painting runs from back to front. The inner half of this outline is later covered by the
    // triangle's picture, which leaves a border outside the edge.
    if (needs(g.triangleSquare())) {
        p.save();
        p.setTransform(yUp);
        p.setPen(QPen(rim, 2 * TriangleWheelGeometry::ringInset, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(triangle);
        p.restore();
    }
    if (needs(g.wheelRect())) {
        p.save();
        p.setTransform(yUp);
        p.fillPath(g.rimPath(), rim);
        p.restore();
    }
    if (needs(g.triangleSquare())) {
        const QImage picture = renderedImage(g.triangleSquare(), triangleLayer);
        if (!picture.isNull()) {
            p.save();
            // The clip is set in y-up coordinates and keeps its place when the transform is reset.
            // The picture is then drawn upright; under the y-up transform it would be mirrored.
            p.setTransform(yUp);
            p.setClipPath(triangle);
            p.resetTransform();
            p.drawImage(ui::flippedRect(g.triangleSquare(), h).topLeft(), picture);
            p.restore();
        }
    }
    if (needs(g.wheelRect())) {
        // Only the dirty part of the ring is made.
        const QRectF area = ui::flippedRect(QRectF(dirty.boundingRect()), h).intersected(g.wheelRect());
        // Rounding outwards keeps the picture on whole points and still covers the dirty part: a
        // left edge at 10.3 starts at 10.
        const QRectF integral(QPointF(std::floor(area.left()), std::floor(area.top())),
                              QPointF(std::ceil(area.right()), std::ceil(area.bottom())));
        const QImage picture = renderedImage(integral, hueRingLayer);
        if (!picture.isNull()) {
            p.save();
            p.setTransform(yUp);
            p.setClipPath(g.ringPath());
            p.resetTransform();
            p.drawImage(ui::flippedRect(integral, h).topLeft(), picture);
            p.restore();
        }
    }
    const QColor fill = knobFill(palette());
    const QPainterPath hueKnob = g.hueKnobPath(m_hsv.hue);
    if (needs(hueKnob.boundingRect().adjusted(-1, -1, 1, 1))) {
        p.save();
        p.setTransform(yUp);
        fillWithShadow(p, hueKnob, fill);
        p.restore();
    }
    const QRectF knob = g.knobRect(m_hsv);
    if (needs(grownIntegral(knob, 1))) {
        p.save();
        p.setTransform(yUp);
        QPainterPath outer;
        outer.addEllipse(knob);
        fillWithShadow(p, outer, fill);
        QPainterPath inner;
        // Inset by 2, the disc of the current colour leaves a band of the fill colour around it.
        inner.addEllipse(knob.adjusted(2, 2, -2, -2));
        p.fillPath(inner, qik::ui::displayColor(m_color, m_colorSpace));
        p.restore();
    }
}

} // namespace verdasel
