// UndoManaged: what answers the undo manager that records changes made to it or to what
// it holds (a page: its own; a layer: its page's; a channel: its own or its page's). None
// means the change is not recorded. Main thread.
#pragma once

namespace fnd {
class UndoManager;
}

namespace qik {

class UndoManaged {
public:
    virtual ~UndoManaged() = default;
    [[nodiscard]] virtual fnd::UndoManager* undoManager() const = 0;
};

} // namespace qik
