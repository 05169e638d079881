/*
 * Draws and edits one value, the anchor, as a thumbnail placed on a three by three grid. The
 * press, drag and key handlers each work out an anchor and hand it to setAnchor, which stores it
 * and asks for a repaint; paintEvent then places the icon through pageIconRect. The arithmetic
 * relies on the Anchor values running from 0 to 8, row by row from the top left, so that a value
 * is row * 3 + column.
 */
#include "CorvaloApp/Dialogs/PageAlignmentControl.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvalo {

namespace {

using qik::Anchor;

// 0, 1 or 2: the column (left to right) and the row (top to bottom) of the anchor.
int columnOf(Anchor anchor) { return static_cast<int>(anchor) % 3; }
int rowOf(Anchor anchor) { return static_cast<int>(anchor) / 3; }

} // namespace

PageAlignmentControl::PageAlignmentControl(QImage thumbnail, QWidget* parent)
    : QWidget(parent), m_thumbnail(std::move(thumbnail)) {
    setObjectName("pageAlignmentControl");
    setFixedSize(90, 90);
    // The arrow keys move the anchor too: it takes the focus from a click and from Tab.
    setFocusPolicy(Qt::StrongFocus);
}

// No signal goes out; whoever needs the choice reads it with anchor().
void PageAlignmentControl::setAnchor(Anchor anchor) {
    m_anchor = anchor;
    update();
}

// At 90 × 90 the icon is 54 a side: its centre falls at 27, 45 or 63 and its near edge at 0, 18 or
// 36, so the outer places touch the border.
QRectF PageAlignmentControl::pageIconRect() const {
    const double w = std::round(width() * 0.6);
    const double h = std::round(height() * 0.6);
    // Centre positions within the bounds inset by half the icon: edges, middle.
    const double xs[] = {w / 2, width() / 2.0, width() - w / 2};
    const double ys[] = {h / 2, height() / 2.0, height() - h / 2};
    const double cx = xs[columnOf(m_anchor)];
    const double cy = ys[rowOf(m_anchor)];
    return {cx - w / 2, cy - h / 2, w, h};
}

// The comparisons are strict, so a point exactly on a dividing line lies in no third and gives the
// centre: in a 90 × 90 area (29, 80) is topLeft, but (30, 80) is center.
Anchor PageAlignmentControl::anchorAt(double x, double y, double w, double h) {
    const bool left = x < w / 3;
    const bool middle = x > w / 3 && x < 2 * w / 3;
    const bool right = x > 2 * w / 3;
    const bool top = y > 2 * h / 3;
    const bool centre = y > h / 3 && y < 2 * h / 3;
    const bool bottom = y < h / 3;
    if (top) {
        return left ? Anchor::topLeft : middle ? Anchor::top : right ? Anchor::topRight : Anchor::center;
    }
    if (centre) {
        return left ? Anchor::left : right ? Anchor::right : Anchor::center;
    }
    if (bottom) {
        return left ? Anchor::bottomLeft : middle ? Anchor::bottom : right ? Anchor::bottomRight : Anchor::center;
    }
    return Anchor::center;
}

void PageAlignmentControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const double square = checkerboardSquare(devicePixelRatioF());
    const QColor grey(0xdd, 0xdd, 0xdd);
    for (int row = 0; row * square < height(); ++row) {
        for (int column = 0; column * square < width(); ++column) {
            if ((row + column) % 2 == 0) {
                painter.fillRect(QRectF(column * square, row * square, square, square), grey);
            }
        }
    }
    painter.setPen(QColor(0, 0, 0, 68));
    painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
    const QRectF icon = pageIconRect();
    // Painted under the thumbnail, so that its transparent parts show the button colour and not
    // the checkerboard.
    painter.fillRect(icon, palette().button());
    if (!m_thumbnail.isNull()) {
        painter.drawImage(icon, m_thumbnail);
    }
    painter.setPen(Qt::black);
    painter.drawRect(icon.adjusted(0.5, 0.5, -0.5, -0.5));
}

void PageAlignmentControl::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    // Widget coordinates grow downward, so y is flipped for anchorAt: a press at y = 10 of 90
    // becomes 80, in the top third.
    setAnchor(anchorAt(at.x(), height() - at.y(), width(), height()));
}

void PageAlignmentControl::mouseMoveEvent(QMouseEvent* event) {
    // A drag carries the icon to the ninth under the pointer, held inside the view.
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The clamp holds a drag that leaves the widget: at 95 of 90 the quotient is 3 and becomes 2.
    const auto third = [](double at, int side) { return std::clamp(static_cast<int>(at * 3 / side), 0, 2); };
    const auto under =
        static_cast<Anchor>(third(event->position().y(), height()) * 3 + third(event->position().x(), width()));
    if (under != m_anchor) {
        setAnchor(under);
    }
}

void PageAlignmentControl::keyPressEvent(QKeyEvent* event) {
    int column = columnOf(m_anchor);
    int row = rowOf(m_anchor);
    switch (event->key()) {
    case Qt::Key_Left:
        --column;
        break;
    case Qt::Key_Right:
        ++column;
        break;
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Row and column are clamped apart, before they are joined: Left from place 3 would otherwise
    // give 2, the far end of the row above.
    setAnchor(static_cast<Anchor>(std::clamp(row, 0, 2) * 3 + std::clamp(column, 0, 2)));
    event->accept();
}

} // namespace corvalo
