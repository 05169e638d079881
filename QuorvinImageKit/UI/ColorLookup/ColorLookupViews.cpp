/*
 * Moves a lookup-table file out of and into the pane by drag and drop, and paints the square of
 * the empty state. The icon remembers a press, and a long enough move turns it into a drag that
 * carries a copy of the table's bytes and the identity of its pane. Those bytes reach the disk
 * when the drag's URL is first read, and the outcome is kept for later reads. On the receiving
 * side the drop area checks the data on entry, highlights itself, and hands the table files to the
 * pane one by one.
 */
#include "QuorvinImageKit/UI/ColorLookup/ColorLookupViews.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/UI/ColorLookup/ColorLookupFilterViewController.hpp"

#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qik::ui {

namespace {

// The one format a dragged icon offers; formats(), hasFormat() and retrieveData() must agree on
// it, or a target would be promised data it cannot get.
constexpr auto kURIListType = "text/uri-list";

bool isTableFile(const QUrl& url) {
    return url.isLocalFile() && colorLookupTableType(url.toLocalFile().toStdString()).has_value();
}

} // namespace

void ColorLookupPlaceholderView::paintEvent(QPaintEvent*) {
    // The dashed square, proportionally scaled into the bounds, in the text colour.
    const qreal side = std::min(width(), height());
    if (side < 4) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The square is centred with a tenth of the side free all round: in a 100 by 60 view the side
    // is 60 and the square is 48 wide, starting at (26, 6).
    const QRectF square((width() - side) / 2 + side * 0.1, (height() - side) / 2 + side * 0.1, side * 0.8, side * 0.8);
    QPen pen(palette().color(QPalette::WindowText), std::max(1.0, side * 0.04));
    // Dash lengths count in pen widths, so the pattern scales with the view. The round caps add
    // half a width at both ends of a dash, which narrows the visible gap from 2 widths to about 1.
    pen.setDashPattern({2.5, 2.0});
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawRoundedRect(square, side * 0.12, side * 0.12);
}

std::string promisedFileName(const std::optional<ColorLookupTable>& table) {
    return table ? table->proposedFileName() : std::string();
}

std::error_code writePromisedFile(const std::optional<std::vector<std::uint8_t>>& bytes, const std::string& path) {
    // Checked before the open, so a missing table leaves no file behind. An empty vector is not a
    // missing one: it produces an empty file.
    if (!bytes) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    // O_EXCL: a file already there is never replaced.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return {errno, std::generic_category()};
    }
    // write() may take fewer bytes than offered, so the loop goes on from the count reached: if 4
    // of 10 bytes are taken, the next call offers the 6 from offset 4. An interrupted call is
    // simply repeated.
    std::size_t written = 0;
    while (written < bytes->size()) {
        const ssize_t n = ::write(fd, bytes->data() + written, bytes->size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Saved first, because close() and unlink() can overwrite errno. The partial file is
            // then removed.
            const std::error_code error(errno, std::generic_category());
            ::close(fd);
            ::unlink(path.c_str());
            return error;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        return {errno, std::generic_category()};
    }
    return {};
}

ColorLookupPromiseMimeData::ColorLookupPromiseMimeData(std::string fileName, std::vector<std::uint8_t> bytes,
                                                       const void* sourcePane)
    : m_fileName(std::move(fileName)), m_bytes(std::move(bytes)), m_sourcePane(sourcePane) {}

ColorLookupPromiseMimeData::~ColorLookupPromiseMimeData() = default;

QStringList ColorLookupPromiseMimeData::formats() const { return {kURIListType}; }

bool ColorLookupPromiseMimeData::hasFormat(const QString& mimeType) const { return mimeType == kURIListType; }

std::optional<QString> ColorLookupPromiseMimeData::promisedFilePath() const {
    // The outer optional says whether an attempt was made, the inner one whether it succeeded. A
    // failure is therefore remembered too, and later reads neither retry nor write a second copy.
    if (!m_written) {
        std::optional<QString> written;
        // A fresh folder per drag, so the promised name never meets another file.
        const QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        const QString folder = QDir(base).filePath(QStringLiteral("ColorLookup-XXXXXX"));
        QByteArray pattern = folder.toLocal8Bit();
        // mkdtemp() replaces the X's in the buffer itself, which is why the pattern is a writable
        // byte array and is read again afterwards. The name is tested first, so an empty one
        // creates no folder.
        if (!m_fileName.empty() && ::mkdtemp(pattern.data())) {
            const QString path = QDir(QString::fromLocal8Bit(pattern)).filePath(QString::fromStdString(m_fileName));
            // An error code converts to true when it holds an error, so the negation means the
            // file was written.
            if (!writePromisedFile(m_bytes, path.toStdString())) {
                written = path;
            }
        }
        m_written = written;
    }
    return *m_written;
}

QVariant ColorLookupPromiseMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != kURIListType) {
        return QMimeData::retrieveData(mimeType, type);
    }
    const auto path = promisedFilePath();
    if (!path) {
        return {};
    }
    return QVariant(QList<QVariant>{QUrl::fromLocalFile(*path)});
}

ColorLookupIconView::ColorLookupIconView(ColorLookupFilterViewController* pane, QWidget* parent)
    : QLabel(parent), m_pane(pane) {
    setAlignment(Qt::AlignCenter);
}

void ColorLookupIconView::mousePressEvent(QMouseEvent* event) {
    // Cleared before the checks, so a press that may not start a drag leaves no earlier point for
    // mouseMoveEvent() to use.
    m_pressPoint.reset();
    const auto filter = m_pane ? m_pane->colorLookupFilter() : nullptr;
    if (event->button() != Qt::LeftButton || !isEnabled() || !window() || !filter || !filter->lookupTable() ||
        !filter->lookupTable()->originalFileType()) {
        return;
    }
    m_pressPoint = event->position().toPoint();
}

void ColorLookupIconView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressPoint) {
        return;
    }
    const QPoint moved = event->position().toPoint() - *m_pressPoint;
    // Measured from the press, not from the last move: an offset of (3, 3) is still a click, (4,
    // 0) is a drag.
    if (std::abs(moved.x()) > 3 || std::abs(moved.y()) > 3) {
        startDrag();
        m_pressPoint.reset();
        update();
    }
}

void ColorLookupIconView::mouseReleaseEvent(QMouseEvent*) {
    m_pressPoint.reset();
    update();
}

void ColorLookupIconView::startDrag() {
    const auto filter = m_pane ? m_pane->colorLookupFilter() : nullptr;
    if (!filter || !filter->lookupTable()) {
        return;
    }
    const auto& table = *filter->lookupTable();
    const auto bytes = table.originalFileData().bytes();
    auto* drag = new QDrag(this);
    // The drag owns its own copy of the bytes, so it does not depend on the table staying in the
    // adjustment. The pane is passed only to be compared by address.
    drag->setMimeData(new ColorLookupPromiseMimeData(promisedFileName(table),
                                                     std::vector<std::uint8_t>(bytes.begin(), bytes.end()), m_pane));
    if (!pixmap().isNull()) {
        drag->setPixmap(pixmap());
        drag->setHotSpot(QPoint(pixmap().width() / 2, pixmap().height() / 2));
    }
    if (dragStarter && !dragStarter(*drag)) {
        // A cancelled drag never reaches exec(), so it is disposed of here, together with the mime
        // data it owns.
        drag->deleteLater();
        return;
    }
    drag->exec(Qt::CopyAction);
}

ColorLookupDropTargetView::ColorLookupDropTargetView(ColorLookupFilterViewController* pane, QWidget* parent)
    : QWidget(parent), m_pane(pane) {
    setAcceptDrops(true);
}

bool ColorLookupDropTargetView::accepts(const QMimeData& data) const {
    // This test comes before any look at the URLs, because reading them from a promise writes its
    // file. For an icon of another pane, the read below does so on entry, and the drop then finds
    // the path ready.
    if (const auto* promise = qobject_cast<const ColorLookupPromiseMimeData*>(&data);
        promise && promise->sourcePane() == m_pane) {
        return false;
    }
    if (!data.hasUrls()) {
        return false;
    }
    const auto urls = data.urls();
    return std::any_of(urls.begin(), urls.end(), isTableFile);
}

bool ColorLookupDropTargetView::drop(const QMimeData& data) {
    // Stays false when no URL is a table file. Other files are skipped without changing it, so a
    // good table followed by a failing one and a text file gives false.
    bool outcome = false;
    for (const QUrl& url : data.urls()) {
        if (!isTableFile(url)) {
            continue;
        }
        try {
            if (m_pane) {
                m_pane->loadLookupTable(url.toLocalFile());
            }
            outcome = true;
        } catch (...) {
            // A drop that fails only slides back; nothing is shown.
            outcome = false;
        }
    }
    // A drop ends the drag without a leave event, so the ring has to be taken away here.
    setDropTarget(false);
    return outcome;
}

void ColorLookupDropTargetView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() && accepts(*event->mimeData()) && (event->possibleActions() & Qt::CopyAction)) {
        // The proposed action may be a move; setting copy explicitly keeps the source from being
        // told that its file was moved.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        setDropTarget(true);
    } else {
        event->ignore();
    }
}

void ColorLookupDropTargetView::dragLeaveEvent(QDragLeaveEvent*) { setDropTarget(false); }

void ColorLookupDropTargetView::dropEvent(QDropEvent* event) {
    if (event->mimeData() && drop(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ColorLookupDropTargetView::setDropTarget(bool on) {
    if (m_isDropTarget != on) {
        m_isDropTarget = on;
        update();
    }
}

void ColorLookupDropTargetView::paintEvent(QPaintEvent*) {
    if (!m_isDropTarget) {
        return;
    }
    // A focus ring along the edges.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 3);
    painter.setPen(pen);
    // Inset by half the pen's width of 3, so the whole stroke lies inside the widget and is not
    // cut off at its edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
}

} // namespace qik::ui
