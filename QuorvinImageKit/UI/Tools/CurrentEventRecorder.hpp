// CurrentEventRecorder: an application-wide event filter that records the input event being
// dispatched to any widget as the engine's current event (qik::setCurrentEvent), so that
// whatever asks for it (angle snapping from a panel's slider, cursor updates) sees the keys
// held at that moment. The record is cleared once the event loop moves on. Main thread.
#pragma once

#include "QuorvinImageKit/Tools/ToolEvent.hpp"

#include <QObject>

class QEvent;
class QInputEvent;

namespace qik::ui {

class CurrentEventRecorder final : public QObject {
public:
    // Installs itself on the application; removes itself when destroyed.
    explicit CurrentEventRecorder(QObject* parent = nullptr);
    ~CurrentEventRecorder() override;

    // The engine's event for a Qt input event: kind and modifiers (Ctrl is Command, Alt is
    // Option, Meta is Control), key and text of key events.
    [[nodiscard]] static std::optional<ToolEvent> toolEvent(const QEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_clearScheduled = false;
};

} // namespace qik::ui
