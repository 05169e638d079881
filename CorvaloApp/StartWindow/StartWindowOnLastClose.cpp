#include "CorvaloApp/StartWindow/StartWindowOnLastClose.hpp"

#include "CorvaloApp/StartWindow/NewPageSetupController.hpp"
#include "CorvaloApp/Window/DocumentWindow.hpp"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace corvalo {

namespace {

bool anyWindowShown() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::ranges::any_of(windows, [](const QWidget* window) {
        return window->isVisible() && !(window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip);
    });
}

} // namespace

StartWindowOnLastClose::StartWindowOnLastClose() {
    m_quitOnLastWindowClosed = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    qApp->installEventFilter(this);
    // Any other last window ends the program as the application would have.
    connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] {
        m_lastWindowClosed = true;
        queueCheck();
    });
}

StartWindowOnLastClose::~StartWindowOnLastClose() {
    qApp->removeEventFilter(this);
    QGuiApplication::setQuitOnLastWindowClosed(m_quitOnLastWindowClosed);
}

bool StartWindowOnLastClose::eventFilter(QObject* watched, QEvent* event) {
    // Programs hide windows to close them; a window minimised by the desktop stays open.
    if (event->type() == QEvent::Hide && !event->spontaneous()) {
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow()) {
            if (widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip) {
                // A panel or tool window that a document window owns hides with it, just after
                // it: that does not make the last window to close another one.
                const bool isDocumentWindow = dynamic_cast<DocumentWindow*>(widget) != nullptr;
                const bool isOwned = widget->parentWidget() != nullptr || widget->windowType() == Qt::Tool;
                if (isDocumentWindow || !isOwned) {
                    m_lastHiddenWasDocumentWindow = isDocumentWindow;
                }
                queueCheck();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void StartWindowOnLastClose::queueCheck() {
    if (m_isCheckQueued) {
        return;
    }
    m_isCheckQueued = true;
    // Once the close is over: a window shown meanwhile (the next document's) counts.
    QTimer::singleShot(0, this, [this] { windowWasHidden(); });
}

void StartWindowOnLastClose::windowWasHidden() {
    m_isCheckQueued = false;
    const bool lastWindowClosed = std::exchange(m_lastWindowClosed, false);
    if (anyWindowShown()) {
        return;
    }
    if (m_lastHiddenWasDocumentWindow) {
        NewPageSetupController::shared().showWindow();
    } else if (lastWindowClosed && m_quitOnLastWindowClosed) {
        QCoreApplication::quit();
    }
}

} // namespace corvalo
