#include "CorvaloApp/LayerPanel/PointerTracking.hpp"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace corvalo {

PointerTracker::PointerTracker() : QObject(qApp) { qApp->installEventFilter(this); }

PointerTracker& PointerTracker::instance() {
    // Owned by the application, so it goes with it.
    static PointerTracker* tracker = new PointerTracker();
    return *tracker;
}

QPoint PointerTracker::lastGlobalPosition() const { return m_position ? *m_position : QCursor::pos(); }

bool PointerTracker::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        m_position = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        m_modifiers = static_cast<QMouseEvent*>(event)->modifiers();
        break;
    case QEvent::Enter:
        m_position = static_cast<QEnterEvent*>(event)->globalPosition().toPoint();
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A key event reaches the filter once for each widget it propagates through; only a
        // change of the held modifiers is reported, so repeats say nothing.
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers option = Qt::AltModifier | Qt::MetaModifier;
        const Qt::KeyboardModifiers before = m_modifiers;
        m_modifiers = key->modifiers();
        // A modifier's own press or release is not listed the same way by every platform.
        if (key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta) {
            const Qt::KeyboardModifier flag = key->key() == Qt::Key_Alt ? Qt::AltModifier : Qt::MetaModifier;
            m_modifiers.setFlag(flag, event->type() == QEvent::KeyPress);
        }
        if ((before & option) != (m_modifiers & option)) {
            Q_EMIT optionModifierChanged(m_modifiers);
        }
        break;
    }
    default:
        break;
    }
    return false;
}

bool pointerIsInside(const QWidget& widget) {
    if (!widget.isVisible()) {
        return false;
    }
    return widget.rect().contains(widget.mapFromGlobal(PointerTracker::instance().lastGlobalPosition()));
}

bool isExactlyOption(Qt::KeyboardModifiers modifiers) {
    modifiers &= ~Qt::KeypadModifier;
    return modifiers == Qt::AltModifier || modifiers == Qt::MetaModifier;
}

bool containsOption(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::AltModifier) || modifiers.testFlag(Qt::MetaModifier);
}

} // namespace corvalo
