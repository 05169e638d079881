/*
 * Turns a page container into a print job. print() first gives opposite sides equal margins, takes
 * the drawing bounds from what they leave, then walks the page range. rectForPage puts each page's
 * picture into m_image just before it is drawn, so one picture is held at a time and the bounds
 * must be set beforehand.
 */
#include "CorvaloApp/Document/ImagePrintingView.hpp"

#include "CorvaloApp/Window/PagePicture.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace corvalo {

QMarginsF printMargins(const QPageLayout& layout) {
    const QRectF paper = layout.fullRectPoints();
    const QMarginsF minimum = layout.minimumMargins();
    // The minimum margins come in the layout's own units; the paper's width in both units gives
    // the factor. A4 in millimetres: 595 / 210 is about 2.83, so a 6 mm margin is about 17 points.
    const double toPoints = layout.units() == QPageLayout::Point ? 1.0 : paper.width() / layout.fullRect().width();
    // The imageable bounds B inside the W × H paper.
    const QRectF bounds = paper.adjusted(minimum.left() * toPoints, minimum.top() * toPoints,
                                         -minimum.right() * toPoints, -minimum.bottom() * toPoints);
    const double horizontal = std::max({bounds.left() - paper.left(), paper.right() - bounds.right(), 0.0});
    const double vertical = std::max({bounds.top() - paper.top(), paper.bottom() - bounds.bottom(), 0.0});
    return {horizontal, vertical, horizontal, vertical};
}

ImagePrintingView::ImagePrintingView(std::shared_ptr<qik::PageContainer> pageContainer, std::string title)
    : m_pageContainer(std::move(pageContainer)), m_title(std::move(title)) {}

std::pair<int, int> ImagePrintingView::knowsPageRange() const {
    return {1, m_pageContainer ? static_cast<int>(m_pageContainer->count()) : 0};
}

QRectF ImagePrintingView::rectForPage(int pageNumber) {
    if (!m_pageContainer || pageNumber < 1 || pageNumber > m_pageContainer->count()) {
        return {};
    }
    m_image = pagePicture(*(*m_pageContainer)[pageNumber - 1]);
    return m_bounds;
}

void ImagePrintingView::print(QPrinter& printer) {
    const QMarginsF margins = printMargins(printer.pageLayout());
    printer.setPageMargins(margins, QPageLayout::Point);
    printer.setDocName(QString::fromStdString(m_title));
    const auto [first, count] = knowsPageRange();
    // Returns before the painter exists, because opening a QPainter on the printer starts the job.
    if (count == 0) {
        return;
    }
    QPainter painter(&printer);
    // Needs the margins set above, which the paint rectangle leaves out. Only its size is used:
    // the painter's origin already lies at that area's corner.
    setBounds(QRectF(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size()));
    for (int n = first; n < first + count; ++n) {
        if (n > first) {
            printer.newPage();
        }
        const QRectF bounds = rectForPage(n);
        // Skipped after newPage, so a page without a picture still takes a blank sheet.
        if (m_image.isNull() || bounds.isEmpty()) {
            continue;
        }
        // The image view's own fitting: the whole picture, aspect kept, centred.
        const double scale = std::min(bounds.width() / m_image.width(), bounds.height() / m_image.height());
        // The smaller ratio fits both sides: 1200 × 800 in 600 × 800 scales by 0.5 to 600 × 400,
        // with 200 left above and below.
        const QSizeF size(m_image.width() * scale, m_image.height() * scale);
        const QRectF target(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
        painter.drawImage(target, m_image);
    }
}

} // namespace corvalo
