/*
 * Plays a pulse or a shake by moving a picture of a widget while the widget itself keeps its
 * place. animateSnapshot grabs the view, covers it with an overlay in the same window, makes the
 * view invisible and lets one keyframed number drive the overlay's scale or offset. The overlay
 * owns the animation, so deleting it at the finish ends both. throbWindow wraps the snapshot in a
 * borderless window and runs throb on the picture inside it.
 */
#include "QuorvinToolKit/UI/Extensions/Animations.hpp"

#include "Platform/ui/Accessibility.hpp"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace qtk::ui {

namespace {

// The overlay may grow past the view by this much on every side.
constexpr int overlayMargin = 8;
// Larger than overlayMargin because the overlay added by throb is a child of the borderless window
// and is clipped at its edge; with 16 and 8 it starts at (8, 8).
constexpr int windowOverlayMargin = 16;

QEasingCurve easeInEaseOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// Draws the snapshot of a view scaled about its centre and shifted sideways.
class SnapshotOverlay final : public QWidget {
public:
    SnapshotOverlay(QWidget* parent, QPixmap snapshot, QRect viewRect)
        : QWidget(parent), m_snapshot(std::move(snapshot)), m_viewRect(viewRect) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    void setScale(double scale) {
        m_scale = scale;
        update();
    }
    void setOffset(double offset) {
        m_offset = offset;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = QRectF(m_viewRect).center();
        // These steps reach the picture in reverse order: its centre goes to the origin, is scaled
        // there, then moves back. The offset lies outside the scaling, so it stays in unscaled
        // points.
        painter.translate(centre.x() + m_offset, centre.y());
        painter.scale(m_scale, m_scale);
        painter.translate(-centre);
        painter.drawPixmap(m_viewRect, m_snapshot);
    }

private:
    QPixmap m_snapshot;
    QRect m_viewRect;
    double m_scale = 1;
    double m_offset = 0;
};

// Needs at least two values, since positions divide by the count less one: five values land at 0,
// 0.25, 0.5, 0.75 and 1.
QVariantAnimation* keyframes(QObject* owner, const std::vector<double>& values, int duration) {
    auto* animation = new QVariantAnimation(owner);
    animation->setDuration(duration);
    // The curve eases the whole run, not each pair of values, so the middle values pass faster
    // than the outer ones.
    animation->setEasingCurve(easeInEaseOut());
    const double last = static_cast<double>(values.size() - 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        animation->setKeyValueAt(static_cast<double>(i) / last, values[i]);
    }
    return animation;
}

enum class Motion { scale, offset };

QVariantAnimation* animateSnapshot(QWidget& view, Motion motion, const std::vector<double>& values, int duration) {
    if (::ui::reduceMotion(&view) || view.width() <= 0 || view.height() <= 0) {
        return nullptr;
    }
    QWidget* host = view.isWindow() ? &view : view.window();
    // Grabbed before the overlay exists: a window's overlay is its child and would otherwise show
    // up in the picture.
    const QPixmap snapshot = view.grab();
    const QRect inHost = view.isWindow() ? view.rect() : QRect(view.mapTo(host, QPoint(0, 0)), view.size());
    const QRect overlayRect = inHost.adjusted(-overlayMargin, -overlayMargin, overlayMargin, overlayMargin);
    auto* overlay = new SnapshotOverlay(host, snapshot, inHost.translated(-overlayRect.topLeft()));
    overlay->setGeometry(overlayRect);
    overlay->show();
    overlay->raise();
    // Hide the real view while its picture moves; a window shows its own picture instead.
    QPointer<QWidget> hidden;
    // A widget holds one graphics effect and setting another deletes the first, so a view with its
    // own effect keeps it and stays visible under the moving picture.
    if (!view.isWindow() && !view.graphicsEffect()) {
        auto* invisible = new QGraphicsOpacityEffect(&view);
        invisible->setOpacity(0);
        view.setGraphicsEffect(invisible);
        hidden = &view;
    }
    QVariantAnimation* animation = keyframes(overlay, values, duration);
    QObject::connect(animation, &QVariantAnimation::valueChanged, overlay, [overlay, motion](const QVariant& v) {
        if (motion == Motion::scale) {
            overlay->setScale(v.toDouble());
        } else {
            overlay->setOffset(v.toDouble());
        }
    });
    // The view may be destroyed while the overlay, a child of the window, lives on; hence the
    // guarded pointer. Deletion is deferred because the overlay's child animation is still
    // emitting this signal.
    QObject::connect(animation, &QAbstractAnimation::finished, overlay, [overlay, hidden] {
        if (hidden) {
            hidden->setGraphicsEffect(nullptr);
        }
        overlay->hide();
        overlay->deleteLater();
    });
    animation->start();
    return animation;
}

// The borderless window of a window throb: never moved to fit the screen.
class ImageWindow final : public QWidget {
public:
    explicit ImageWindow(const QRect& frame)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(frame);
    }
    QWidget* imageView = nullptr;
};

class ImageView final : public QWidget {
public:
    ImageView(QWidget* parent, QPixmap image) : QWidget(parent), m_image(std::move(image)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(rect(), m_image);
    }

private:
    QPixmap m_image;
};

} // namespace

// A width of 100 gives 1.05, 0.95, 1.025, 0.975 and 1; a width of 500 gives 1.01, 0.99, 1.005,
// 0.995 and 1, so the change in points stays the same.
std::vector<double> throbScales(double width) {
    return {(width + 5) / width, (width - 5) / width, (width + 2.5) / width, (width - 2.5) / width, 1};
}

std::vector<double> shakeOffsets() { return {-5, 5, -2.5, 2.5, 0}; }

QVariantAnimation* throb(QWidget& view) {
    return animateSnapshot(view, Motion::scale, throbScales(view.width()), throbDurationMilliseconds);
}

QVariantAnimation* shake(QWidget& view) {
    return animateSnapshot(view, Motion::offset, shakeOffsets(), shakeDurationMilliseconds);
}

QVariantAnimation* throbWindow(QWidget& window) {
    QWidget& top = *window.window();
    if (!top.isVisible() || ::ui::reduceMotion(&top)) {
        return nullptr;
    }
    const QPixmap snapshot = top.grab();
    if (snapshot.isNull()) {
        return nullptr;
    }
    const QRect frame =
        top.geometry().adjusted(-windowOverlayMargin, -windowOverlayMargin, windowOverlayMargin, windowOverlayMargin);
    auto* overlay = new ImageWindow(frame);
    auto* imageView = new ImageView(overlay, snapshot);
    imageView->setGeometry(windowOverlayMargin, windowOverlayMargin, top.width(), top.height());
    overlay->imageView = imageView;
    overlay->show();
    overlay->raise();
    QVariantAnimation* animation = throb(*imageView);
    // throb checks motion and size again and may decline; no finished signal would then come to
    // remove the window.
    if (!animation) {
        delete overlay;
        return nullptr;
    }
    // The window has no parent, so this handler has to delete it; the inner overlay goes with it
    // as a child.
    QObject::connect(animation, &QAbstractAnimation::finished, overlay, [overlay] {
        overlay->close();
        overlay->deleteLater();
    });
    return animation;
}

} // namespace qtk::ui
