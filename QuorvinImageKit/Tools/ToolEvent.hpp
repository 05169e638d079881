// ToolEvent: an input event as tools see it, made by the view from the window system's event
// in one place, so no window-system event reaches the engine. Command is the Control key and
// Option the Alt key of the keyboards here; `control` is the Meta key.
//
// The current event is the input event being dispatched to any widget of the application:
// an application-wide event filter records it (setCurrentEvent), and whoever must know the
// keys held at that moment (angle snapping, cursor updates) reads it. Main thread.
#pragma once

#include "Platform/cg/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace qik {

struct ToolEvent {
    // The pointer's phase. Key, modifier, proximity and tablet events reach tools through
    // operations of their own; their kind is the pointer's at that moment (mouseMoved
    // outside a press, mouseDragged inside one), and a key event has a key.
    enum class Kind : std::uint8_t { mouseDown, mouseDragged, mouseUp, mouseMoved };
    enum Modifier : std::uint32_t { shift = 1U << 0, control = 1U << 1, option = 1U << 2, command = 1U << 3 };

    Kind kind = Kind::mouseMoved;
    // Where the pointer is, in view coordinates (y up).
    cg::Point locationInView;
    std::uint32_t modifiers = 0;
    int clickCount = 0;
    // Seconds, as the window system stamps its events.
    double timestamp = 0;
    // Where the pointer is in the window's coordinates (y up from the window's bottom-left).
    cg::Point locationInWindow;
    // A key event's key code (the window system's) and the text it types.
    int key = 0;
    std::string characters;
    // A key-down the keyboard repeats while the key is held.
    bool isRepeat = false;
    // Pen pressure, 0 … 1 (1 for a mouse while pressed).
    float pressure = 0;
    // Lock and keypad state beside the modifiers: a key typed with Caps Lock on or on the
    // numeric keypad.
    bool capsLock = false;
    bool numericPad = false;
    // The pointing device of a tablet event; for proximity events also whether it enters.
    enum class PointerType : std::uint8_t { unknown, pen, cursor, eraser };
    PointerType pointerType = PointerType::unknown;
    bool isEnteringProximity = false;

    [[nodiscard]] bool has(Modifier modifier) const { return (modifiers & modifier) != 0; }
};

// The event being dispatched now, if any.
[[nodiscard]] const std::optional<ToolEvent>& currentEvent();
void setCurrentEvent(std::optional<ToolEvent> event);

} // namespace qik
