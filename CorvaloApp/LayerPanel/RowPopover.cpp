/*
 * Turns an ordinary widget into a popup window whose placing and closing are run by a watcher that
 * is the widget's own child. showPopover sizes and places the content, hands the same placing
 * function to the watcher for later resizes, and then shows it. The first hide calls didClose and
 * schedules the deletion, so a caller must not use a bare pointer to the content after that
 * callback.
 */
#include "CorvaloApp/LayerPanel/RowPopover.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace corvalo {

namespace {

class PopoverCloseWatcher final : public QObject {
public:
    PopoverCloseWatcher(QWidget& content, std::function<void(QWidget&)> didClose)
        : QObject(&content), m_didClose(std::move(didClose)) {}

    // Run again whenever the popover's size settles anew, so it keeps to its edge.
    std::function<void()> place;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && place) {
            place();
        }
        if (event->type() == QEvent::Hide && !m_closed) {
            m_closed = true;
            auto* content = static_cast<QWidget*>(watched);
            if (m_didClose) {
                m_didClose(*content);
            }
            // Deferred, because the content is still in the middle of handling this event.
            content->deleteLater();
        }
        return false;
    }

private:
    std::function<void(QWidget&)> m_didClose;
    bool m_closed = false;
};

} // namespace

void showPopover(QWidget& content, QWidget& anchor, PopoverEdge edge, std::function<void(QWidget&)> didClose) {
    content.setParent(anchor.window(), Qt::Popup);
    content.setAttribute(Qt::WA_NoMouseReplay);
    content.setAttribute(Qt::WA_DeleteOnClose);
    auto* watcher = new PopoverCloseWatcher(content, std::move(didClose));
    content.installEventFilter(watcher);
    QPointer<QWidget> anchorGuard(&anchor);
    // The plain reference to content holds because the watcher that keeps this lambda is content's
    // child; the anchor may go first, hence its guard.
    const auto place = [&content, anchorGuard, edge] {
        if (!anchorGuard) {
            return;
        }
        QWidget& anchor = *anchorGuard;
        const QPoint anchorTop = anchor.mapToGlobal(QPoint(0, 0));
        QPoint origin(anchorTop.x() + (anchor.width() - content.width()) / 2,
                      edge == PopoverEdge::below ? anchorTop.y() + anchor.height() : anchorTop.y() - content.height());
        // Kept on the anchor's screen sideways; the edge it opens on stays the asked one.
        if (const QScreen* screen = anchor.screen()) {
            const QRect available = screen->availableGeometry();
            // QRect::right() is the last pixel inside, hence the +1: with pixels 0 to 999
            // available, content 200 wide starts at 800 at most. Content wider than that starts at
            // the left edge.
            origin.setX(std::max(available.left(), std::min(origin.x(), available.right() + 1 - content.width())));
        }
        content.move(origin);
    };
    content.ensurePolished();
    content.adjustSize();
    place();
    watcher->place = place;
    content.show();
    if (QWidget* focused = content.focusWidget()) {
        focused->clearFocus();
    }
}

} // namespace corvalo
