/*
 * Turns the Qt input events that pass through the application into engine events and publishes the
 * latest one while Qt dispatches it. The application filter hands what it sees to toolEvent, which
 * takes the kind from kindOf, or from its own check for tablet proximity, and the modifiers from
 * toolModifiers; an event without a kind leaves the record alone. A zero timer then empties the
 * record, and m_clearScheduled keeps at most one such timer waiting.
 */
#include "QuorvinImageKit/UI/Tools/CurrentEventRecorder.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QTimer>

namespace qik::ui {

std::uint32_t toolModifiers(Qt::KeyboardModifiers modifiers) {
    std::uint32_t result = 0;
    if (modifiers & Qt::ShiftModifier) {
        result |= ToolEvent::shift;
    }
    if (modifiers & Qt::ControlModifier) {
        result |= ToolEvent::command;
    }
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier)) {
        result |= ToolEvent::option;
    }
    return result;
}

namespace {

// The pointer's phase an input event comes with; none for events that are no input.
std::optional<ToolEvent::Kind> kindOf(const QEvent& event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double-click event in place of the second press, so without this case that click
    // would reach the engine as a release with no press.
    case QEvent::MouseButtonDblClick:
    case QEvent::TabletPress:
        return ToolEvent::Kind::mouseDown;
    case QEvent::MouseMove:
        // A move's button() is NoButton even during a drag; buttons() holds what is down.
        return static_cast<const QMouseEvent&>(event).buttons() == Qt::NoButton ? ToolEvent::Kind::mouseMoved
                                                                                : ToolEvent::Kind::mouseDragged;
    case QEvent::TabletMove:
        return static_cast<const QTabletEvent&>(event).buttons() == Qt::NoButton ? ToolEvent::Kind::mouseMoved
                                                                                 : ToolEvent::Kind::mouseDragged;
    case QEvent::MouseButtonRelease:
    case QEvent::TabletRelease:
        return ToolEvent::Kind::mouseUp;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        // A key event has no button state of its own, so the application's state tells whether the
        // key came during a drag.
        return QGuiApplication::mouseButtons() == Qt::NoButton ? ToolEvent::Kind::mouseMoved
                                                               : ToolEvent::Kind::mouseDragged;
    default:
        return std::nullopt;
    }
}

} // namespace

CurrentEventRecorder::CurrentEventRecorder(QObject* parent) : QObject(parent) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

CurrentEventRecorder::~CurrentEventRecorder() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
    // A clear still waiting on the zero timer dies with this object, its context, so the record is
    // emptied here.
    setCurrentEvent(std::nullopt);
}

std::optional<ToolEvent> CurrentEventRecorder::toolEvent(const QEvent& event) {
    const bool proximity = event.type() == QEvent::TabletEnterProximity || event.type() == QEvent::TabletLeaveProximity;
    const auto kind =
        proximity ? std::optional(QGuiApplication::mouseButtons() == Qt::NoButton ? ToolEvent::Kind::mouseMoved
                                                                                  : ToolEvent::Kind::mouseDragged)
                  : kindOf(event);
    if (!kind) {
        return std::nullopt;
    }
    // Valid because the kinds accepted above come from mouse, tablet, key and wheel events, which
    // derive from QInputEvent; a case added to kindOf must keep to that.
    const auto& input = static_cast<const QInputEvent&>(event);
    ToolEvent result;
    result.kind = *kind;
    result.modifiers = toolModifiers(input.modifiers());
    result.numericPad = (input.modifiers() & Qt::KeypadModifier) != 0;
    // X11's lock bit of the key state; other platforms leave it clear.
    constexpr quint32 nativeLockMask = 0x2;
    if (event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease) {
        result.capsLock = (static_cast<const QKeyEvent&>(event).nativeModifiers() & nativeLockMask) != 0;
    }
    if (const auto* tablet = dynamic_cast<const QTabletEvent*>(&event)) {
        result.pressure = static_cast<float>(tablet->pressure());
        switch (tablet->pointerType()) {
        case QPointingDevice::PointerType::Pen:
            result.pointerType = ToolEvent::PointerType::pen;
            break;
        case QPointingDevice::PointerType::Eraser:
            result.pointerType = ToolEvent::PointerType::eraser;
            break;
        case QPointingDevice::PointerType::Cursor:
            result.pointerType = ToolEvent::PointerType::cursor;
            break;
        default:
            break;
        }
    }
    result.isEnteringProximity = event.type() == QEvent::TabletEnterProximity;
    // Qt's milliseconds become seconds, converted to double first so that 2500 gives 2.5.
    result.timestamp = static_cast<double>(input.timestamp()) / 1000;
    if (event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease) {
        const auto& key = static_cast<const QKeyEvent&>(event);
        result.key = key.key();
        result.characters = key.text().toStdString();
        result.isRepeat = key.isAutoRepeat();
    }
    return result;
}

bool CurrentEventRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (auto recorded = toolEvent(*event)) {
        setCurrentEvent(std::move(recorded));
        if (!m_clearScheduled) {
            m_clearScheduled = true;
            // A zero timer fires once the loop is back, after this event's dispatch.
            QTimer::singleShot(0, this, [this] {
                // Lowered before the clear, so the next input event schedules a timer again.
                m_clearScheduled = false;
                setCurrentEvent(std::nullopt);
            });
        }
    }
    // The base class returns false, so recording an event does not keep it from its receiver.
    return QObject::eventFilter(watched, event);
}

} // namespace qik::ui
