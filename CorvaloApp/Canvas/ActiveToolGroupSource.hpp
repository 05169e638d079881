// What the canvas view asks of its window: the active tool group, the last of the window's
// stack of active groups (a modal group while one is pushed). None while the window has no
// tools. Main thread.
#pragma once

namespace qik {
class ToolGroup;
}

namespace corvalo {

class ActiveToolGroupSource {
public:
    virtual ~ActiveToolGroupSource() = default;
    [[nodiscard]] virtual qik::ToolGroup* activeToolGroup() const = 0;
};

} // namespace corvalo
