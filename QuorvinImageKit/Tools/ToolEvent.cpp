/*
 * Keeps the one current event in a function-local static, which the setter replaces or, given an
 * empty optional, clears.
 */
#include "QuorvinImageKit/Tools/ToolEvent.hpp"

namespace qik {
namespace {

std::optional<ToolEvent>& storedCurrentEvent() {
    static std::optional<ToolEvent> event;
    return event;
}

} // namespace

const std::optional<ToolEvent>& currentEvent() { return storedCurrentEvent(); }

void setCurrentEvent(std::optional<ToolEvent> event) { storedCurrentEvent() = std::move(event); }

} // namespace qik
