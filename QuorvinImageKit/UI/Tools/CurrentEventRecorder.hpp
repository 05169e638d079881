// CurrentEventRecorder: an application-wide event filter that records the input event being
// dispatched to any widget as the engine's current event (qik::setCurrentEvent), so that
// whatever asks for it (angle snapping from a panel's slider, cursor updates) sees the keys
// held at that moment. The record is cleared once the event loop moves on. Main thread.
#pragma once

#include "QuorvinImageKit/Tools/ToolEvent.hpp"

#include <QObject>

#include <cstdint>

class QEvent;
class QInputEvent;

namespace qik::ui {

// The tools' modifier flags of Qt's: Ctrl is Command, Alt is Option, and so is Meta (many
// window managers take Alt-drags for themselves, so Meta stands in for it everywhere, as in
// the layer panel's rows). Nothing gives Control: its one use, the context click, is the
// right button here.
[[nodiscard]] std::uint32_t toolModifiers(Qt::KeyboardModifiers modifiers);

class CurrentEventRecorder final : public QObject {
public:
    // Installs itself on the application; removes itself when destroyed.
    explicit CurrentEventRecorder(QObject* parent = nullptr);
    ~CurrentEventRecorder() override;

    // The engine's event for a Qt input event: kind and modifiers (`toolModifiers`), key and
    // text of key events.
    [[nodiscard]] static std::optional<ToolEvent> toolEvent(const QEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_clearScheduled = false;
};

} // namespace qik::ui
