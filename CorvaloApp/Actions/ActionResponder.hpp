// What answers a user action: a link of a window's dispatch chain (the view, the window
// controller, the document, the application delegate, in that order). Actions are named by
// their identifiers ("saveDocument", "performClose", ...). Main thread.
#pragma once

#include <optional>
#include <string_view>

class QAction;

namespace corvalo {

class ActionResponder {
public:
    virtual ~ActionResponder() = default;
    // Whether the action is enabled, or nothing when this responder does not answer it. The
    // menu item is passed so that a responder may retitle it; it may be null.
    [[nodiscard]] virtual std::optional<bool> validateAction(std::string_view action, QAction* item) = 0;
    // Runs the action; false when this responder does not answer it.
    virtual bool performAction(std::string_view action) = 0;
    // Around the validation of a group of items (a menu, all menus, the toolbar), between
    // which nothing changes: a responder may gather what its answers read once. Passes nest.
    virtual void beginValidationPass() {}
    virtual void endValidationPass() {}
};

} // namespace corvalo
