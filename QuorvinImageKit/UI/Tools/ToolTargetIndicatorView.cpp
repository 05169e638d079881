/*
 * Draws a small preview of the first live target, with a checkerboard, a rim and optional
 * overlays. New targets and thumbnail notifications both lead to updateThumbnail, which queues a
 * copy on the main queue; the copy fills m_image and asks for a repaint, and paintEvent draws from
 * m_image without asking the target. The m_alive flag is shared with queued copies, so one that
 * runs after the view is gone does nothing.
 */
#include "QuorvinImageKit/UI/Tools/ToolTargetIndicatorView.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace qik::ui {
namespace {

// Edges to the nearest device pixel.
QRectF toolAligned(const QRectF& r, double scale) {
    const double s = scale > 0 ? scale : 1;
    // Each edge is rounded by itself, so the size may change a little. At scale 2, edges 3.3 and
    // 10.2 become 3.5 and 10, and the width goes from 6.9 to 6.5.
    const double left = std::round(r.left() * s) / s;
    const double top = std::round(r.top() * s) / s;
    const double right = std::round(r.right() * s) / s;
    const double bottom = std::round(r.bottom() * s) / s;
    return {QPointF(left, top), QPointF(right, bottom)};
}

} // namespace

const QImage& transparencyTile() {
    static const QImage tile = [] {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        const QColor grey = QColor::fromRgbF(0.85F, 0.85F, 0.85F);
        p.fillRect(QRect(0, 0, 8, 8), grey);
        p.fillRect(QRect(8, 8, 8, 8), grey);
        return image;
    }();
    return tile;
}

ToolTargetIndicatorView::Layout ToolTargetIndicatorView::layout(QSizeF viewSize, QSizeF imageSize, double scale) {
    const QRectF bounds(QPointF(0, 0), viewSize);
    // Leaves 3 points on each side for the rim, which is painted outside the frame.
    QRectF thumbnail = bounds.adjusted(3, 3, -3, -3);
    if (imageSize.width() > 0 && imageSize.height() > 0) {
        QSizeF fitted;
        // The image is fitted by its tighter side. A 100 × 50 image in a 32 × 32 view has 26 × 26
        // points to fill: 1 is less than 2, so the width is 26 and the height 50 * 26 / 100 = 13.
        // At scale 1 its top edge 9.5 and bottom edge 22.5 round to 10 and 23.
        if (thumbnail.width() / thumbnail.height() >= imageSize.width() / imageSize.height()) {
            fitted = {imageSize.width() * thumbnail.height() / imageSize.height(), thumbnail.height()};
        } else {
            fitted = {thumbnail.width(), imageSize.height() * thumbnail.width() / imageSize.width()};
        }
        thumbnail = QRectF(QPointF(0, 0), fitted);
        thumbnail.moveCenter(bounds.center());
        thumbnail = toolAligned(thumbnail, scale);
    }
    // A thin thumbnail still gets a frame of the minimum size. The 26 × 13 one above gets 26 × 24,
    // centred on it, and the checkerboard shows in the rest.
    QRectF frame(QPointF(0, 0), QSizeF(std::max(thumbnail.width(), minThumbnailWidth),
                                       std::max(thumbnail.height(), minThumbnailHeight)));
    frame.moveCenter(thumbnail.center());
    return {thumbnail, toolAligned(frame, scale)};
}

ToolTargetIndicatorView::ToolTargetIndicatorView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ToolTargetIndicatorView::~ToolTargetIndicatorView() {
    *m_alive = false;
    // Stops notifications from calling into a destroyed view; copies already queued read false
    // from m_alive instead.
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
}

std::vector<std::shared_ptr<ThumbnailProvider>> ToolTargetIndicatorView::targets() const {
    std::vector<std::shared_ptr<ThumbnailProvider>> alive;
    // Expired targets are skipped but stay in the list, so the next live one counts as first at
    // the next copy.
    for (const auto& weak : m_weakTargets) {
        if (auto target = weak.lock()) {
            alive.push_back(std::move(target));
        }
    }
    return alive;
}

void ToolTargetIndicatorView::setTargets(const std::vector<std::shared_ptr<ThumbnailProvider>>& targets) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Drops the subscriptions to the old targets before the new ones are added, since all are
    // registered under this view.
    center.removeObserver(this);
    m_weakTargets.clear();
    for (const auto& target : targets) {
        if (!target) {
            continue;
        }
        m_weakTargets.emplace_back(target);
        center.addObserver(
            thumbnailDidChangeNotification, target->notificationObject(),
            [this](const fnd::Notification&) { updateThumbnail(); }, this);
    }
    // Needed for an empty list too, so that the old picture is cleared.
    updateThumbnail();
}

void ToolTargetIndicatorView::updateThumbnail() {
    // The notification may come from any thread; the copy happens on the main queue.
    dispatch::mainQueue()->async([this, alive = m_alive] {
        if (*alive) {
            copyThumbnail();
        }
    });
}

void ToolTargetIndicatorView::copyThumbnail() {
    const auto alive = targets();
    // The strong references in alive keep the target in place during the call. Without a target
    // the image is null, which paintEvent takes as the sign to draw the no-target picture.
    m_image = alive.empty() ? QImage() : toQImage(alive.front()->thumbnail());
    requestRedraw();
}

void ToolTargetIndicatorView::setDrawingInvalidTargetOverlay(bool drawing) {
    if (drawing != m_isDrawingInvalidTargetOverlay) {
        m_isDrawingInvalidTargetOverlay = drawing;
        requestRedraw();
    }
}

void ToolTargetIndicatorView::setDrawingLockedBadge(bool drawing) {
    if (drawing != m_isDrawingLockedBadge) {
        m_isDrawingLockedBadge = drawing;
        requestRedraw();
    }
}

void ToolTargetIndicatorView::requestRedraw() {
    ++m_redrawRequests;
    update();
}

void ToolTargetIndicatorView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRectF bounds = rect();
    const auto centred = [&](const QImage& picture) {
        // Pixels divided by the device pixel ratio give points. The origin is floored to whole
        // points: a picture 21 points wide in a 32-point view starts at 5, not 5.5.
        const QSizeF size = QSizeF(picture.size()) / picture.devicePixelRatio();
        const QPointF origin((bounds.width() - size.width()) / 2, (bounds.height() - size.height()) / 2);
        return QRectF(QPointF(std::floor(origin.x()), std::floor(origin.y())), size);
    };
    const double scale = devicePixelRatioF();
    // Returns before the overlay and the badge, so those flags show nothing without a thumbnail.
    if (m_image.isNull()) {
        const QImage picture = artworkImage(Artwork::noTarget, scale);
        painter.drawImage(centred(picture), picture);
        return;
    }
    painter.save();
    const Layout l = layout(bounds.size(), QSizeF(m_image.size()), scale);
    QBrush checker(transparencyTile());
    // A brush pattern starts at the widget's origin; the shift makes a tile's corner meet the
    // frame's corner.
    checker.setTransform(QTransform::fromTranslate(l.frame.left(), l.frame.top()));
    painter.fillRect(l.frame, checker);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(artworkColor(ArtworkColor::toolTargetIndicatorRim, palette()), 3));
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so moving the path out by 1.5 puts the 3-point rim wholly outside
    // the frame. The outline below then covers the rim's innermost point.
    painter.drawRect(l.frame.adjusted(-1.5, -1.5, 1.5, 1.5));
    painter.setPen(QPen(artworkColor(ArtworkColor::thumbnailOutline, palette()), 1));
    painter.drawRect(l.frame.adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.save();
    // Without smoothing, an enlarged thumbnail keeps hard pixel edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(l.thumbnail, m_image);
    painter.restore();
    if (m_isDrawingInvalidTargetOverlay) {
        const QImage picture = artworkImage(Artwork::invalidTarget, scale);
        painter.drawImage(centred(picture), picture);
    }
    if (m_isDrawingLockedBadge) {
        const QImage lock = artworkImage(Artwork::lock, scale);
        const QSizeF lockSize = QSizeF(lock.size()) / lock.devicePixelRatio();
        // Leaves 5 points on either side of the lock's longer side: an 8 × 10 lock gets a circle
        // 20 points across in the lower-right corner.
        const double side = std::max(lockSize.width(), lockSize.height()) + 10;
        const QRectF circle(bounds.right() - side, bounds.bottom() - side, side, side);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(circle);
        painter.setBrush(Qt::white);
        // Inset by 1, so a 1-point black ring of the first circle stays visible.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
        QRectF at(QPointF(0, 0), lockSize);
        at.moveCenter(circle.center());
        painter.drawImage(at, lock);
    }
    painter.restore();
}

} // namespace qik::ui
