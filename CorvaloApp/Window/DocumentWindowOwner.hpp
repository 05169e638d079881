// What a document window asks of the document that owns it: whether it may close (the
// document may ask the user first, and answers later through the callback), that it closed,
// its title, and the document's link of the window's action chain. Main thread.
#pragma once

#include <QString>

#include <functional>

namespace corvalo {

class ActionResponder;
class ImageDocumentWindowController;

class DocumentWindowOwner {
public:
    virtual ~DocumentWindowOwner() = default;
    // Calls `decision` with true when the window may close (perhaps after a dialog).
    virtual void windowShouldClose(ImageDocumentWindowController& controller, std::function<void(bool)> decision) = 0;
    virtual void windowDidClose(ImageDocumentWindowController& controller) = 0;
    [[nodiscard]] virtual QString windowTitle() const = 0;
    [[nodiscard]] virtual bool isDocumentEdited() const = 0;
    [[nodiscard]] virtual ActionResponder* documentResponder() = 0;
};

// The last link of every window's chain: the application delegate, once it is installed.
void setApplicationResponder(ActionResponder* responder);
[[nodiscard]] ActionResponder* applicationResponder();

} // namespace corvalo
