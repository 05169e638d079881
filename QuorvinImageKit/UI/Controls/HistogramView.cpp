#include "QuorvinImageKit/UI/Controls/HistogramView.hpp"

#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/UI/Controls/PresetFileDrag.hpp"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace qik::ui {

std::optional<HistogramDisplayType> histogramDisplayType(int rawValue) {
    if (rawValue < 0 || rawValue > 4) {
        return std::nullopt;
    }
    return static_cast<HistogramDisplayType>(rawValue);
}

HistogramView::HistogramView(QWidget* parent) : QWidget(parent), m_histogram(qic::Histogram::demo()) {
    // Layout aligns on the histogram area, not the frame.
    setContentsMargins(0, 0, 0, 0);
}

void HistogramView::setDisplayType(DisplayType type) {
    m_displayType = type;
    update();
}

void HistogramView::setHistogram(std::optional<qic::Histogram> histogram) {
    if (histogram == m_histogram) {
        return;
    }
    m_histogram = std::move(histogram);
    update();
}

QRectF HistogramView::histogramRect() const {
    return QRectF(rect()).adjusted(contentInset, contentInset, -contentInset, -contentInset);
}

QRectF HistogramView::baselineRect() const {
    const QRectF r = histogramRect();
    return QRectF(r.left(), r.bottom(), r.width(), 1);
}

QImage HistogramView::histogramPicture() const {
    QImage picture(dragImageSize, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    drawHistogram(painter, *this, m_histogram, m_displayType, QRectF(QPointF(0, 0), QSizeF(dragImageSize)));
    return picture;
}

void HistogramView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawHistogram(painter, *this, m_histogram, m_displayType, histogramRect());
    painter.fillRect(baselineRect(), QColor::fromRgbF(0, 0, 0, 0.266667f));
}

void HistogramView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressPoint = event->position();
    }
}

void HistogramView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressPoint || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPointF d = event->position() - *m_pressPoint;
    if (std::abs(d.x()) <= dragThreshold && std::abs(d.y()) <= dragThreshold) {
        return;
    }
    m_pressPoint.reset();
    auto data = makeDragData();
    if (!data) {
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    const QPixmap pixmap = dragPixmap();
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(pixmap.width() / 2, pixmap.height() / 2));
    runDrag(*drag);
}

void HistogramView::mouseReleaseEvent(QMouseEvent*) { m_pressPoint.reset(); }

std::unique_ptr<QMimeData> HistogramView::makeDragData() {
    auto data = std::make_unique<QMimeData>();
    data->setImageData(histogramPicture());
    return data;
}

QPixmap HistogramView::dragPixmap() const { return QPixmap::fromImage(histogramPicture()); }

void HistogramView::runDrag(QDrag& drag) { drag.exec(dragActions()); }

// ---- LevelsHistogram

LevelsHistogram::LevelsHistogram(QWidget* parent) : HistogramView(parent) { setAcceptDrops(true); }

bool LevelsHistogram::carriesLevelsFile(const QMimeData& data) {
    return presetfiles::carriesFile(data, levelsFileType, "alv");
}

bool LevelsHistogram::readLevelsFile(const std::filesystem::path& file) {
    const auto filter = m_filter.lock();
    const auto bytes = presetfiles::readFile(file);
    bool done = false;
    if (bytes && filter) {
        try {
            filter->readLevelsData(*bytes);
            done = true;
        } catch (const std::exception&) {
            done = false;
        }
    }
    if (!done) {
        presetfiles::complain("Could not read levels data.");
    }
    return done;
}

void LevelsHistogram::setDropTarget(bool target) {
    if (m_isDropTarget != target) {
        m_isDropTarget = target;
        update();
    }
}

void LevelsHistogram::paintEvent(QPaintEvent* event) {
    HistogramView::paintEvent(event);
    if (m_isDropTarget) {
        QPainter painter(this);
        QPen pen(palette().color(QPalette::Highlight), 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(histogramRect());
    }
}

void LevelsHistogram::dragEnterEvent(QDragEnterEvent* event) {
    // A levels file is never dropped back on the histogram it came from.
    if (event->source() == this || !m_filter.lock() || !event->mimeData() || !carriesLevelsFile(*event->mimeData()) ||
        !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setDropTarget(true);
}

void LevelsHistogram::dragLeaveEvent(QDragLeaveEvent*) { setDropTarget(false); }

void LevelsHistogram::dropEvent(QDropEvent* event) {
    bool taken = false;
    if (event->mimeData() && event->source() != this) {
        // Several files are read in turn: the last one's levels stay.
        for (const auto& file : presetfiles::droppedFiles(*event->mimeData())) {
            readLevelsFile(file.path);
            presetfiles::discard(file);
            taken = true;
        }
    }
    setDropTarget(false);
    if (taken) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

std::unique_ptr<QMimeData> LevelsHistogram::makeDragData() {
    const std::weak_ptr<LevelsFilter> weak = m_filter;
    if (!weak.lock()) {
        return nullptr;
    }
    // The levels are taken when the drop target asks for the file (on this thread).
    auto promise =
        std::make_shared<presetfiles::PresetFilePromise>(localizedString("Levels") + ".alv", levelsFileType, [weak] {
            const auto filter = weak.lock();
            if (!filter) {
                throw std::runtime_error("The Levels adjustment is gone");
            }
            return filter->levelsData();
        });
    return std::make_unique<qtk::ui::ExtendedFilePromisingPasteboardWriter>(promise);
}

QPixmap LevelsHistogram::dragPixmap() const { return presetfiles::fileIcon(*this); }

} // namespace qik::ui
