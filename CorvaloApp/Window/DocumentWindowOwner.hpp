// What a document window asks of the document that owns it: whether it may close (the
// document may ask the user first, and answers later through the callback), that it closed,
// its title, the document's link of the window's action chain, and how errors of the
// window are shown. Main thread.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <string>
#include <vector>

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
    // Presents an error of the window's panels the way the document presents its own.
    virtual void presentError(std::exception_ptr error) = 0;
    // The application's internal-inconsistency error.
    [[nodiscard]] virtual std::exception_ptr internalInconsistencyError() const = 0;
    // The file types that keep more than one page.
    [[nodiscard]] virtual std::vector<std::string> multiPageTypes() const = 0;
    // The file types whose pages may differ in bit depth and colour space.
    [[nodiscard]] virtual std::vector<std::string> mixedPageTypes() const { return {}; }
    // Whether the document has a file on disk.
    [[nodiscard]] virtual bool hasFileLocation() const { return false; }
    // What the window's state is kept under between launches: the document's file, empty for
    // a document that has none.
    [[nodiscard]] virtual QString restorationIdentifier() const = 0;
};

// The last link of every window's chain: the application delegate, once it is installed.
void setApplicationResponder(ActionResponder* responder);
[[nodiscard]] ActionResponder* applicationResponder();

} // namespace corvalo
