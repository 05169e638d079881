#include "CorvaloApp/Window/PagePictureView.hpp"

#include <QPainter>

#include <algorithm>

namespace corvalo {

PagePictureView::PagePictureView(QWidget* parent) : QWidget(parent) {
    setObjectName("pagePictureView");
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
}

void PagePictureView::setPicture(QImage picture) {
    m_picture = std::move(picture);
    update();
}

QRectF PagePictureView::pictureRect() const {
    if (m_picture.isNull()) {
        return {};
    }
    const double margin = 16;
    const double w = std::max(1.0, width() - 2 * margin);
    const double h = std::max(1.0, height() - 2 * margin);
    const double scale = std::min({1.0, w / m_picture.width(), h / m_picture.height()});
    const QSizeF size(m_picture.width() * scale, m_picture.height() * scale);
    return {QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

void PagePictureView::paintEvent(QPaintEvent*) {
    if (m_picture.isNull()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = pictureRect();
    // A transparent page shows the usual checkerboard.
    QPixmap checker(16, 16);
    checker.fill(Qt::white);
    {
        QPainter c(&checker);
        c.fillRect(0, 0, 8, 8, QColor(204, 204, 204));
        c.fillRect(8, 8, 8, 8, QColor(204, 204, 204));
    }
    p.fillRect(r, QBrush(checker));
    p.drawImage(r, m_picture);
}

} // namespace corvalo
