// What the page dialogs of the Image menu ask of the document window that opens them (the
// window's WindowPageDialogHost answers): the page chosen when the dialog was made, the
// document's pages, the type it was last saved as, which types keep several pages (and
// pages of different depths and colour spaces), and how errors are shown. Main thread.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace qik {
class Page;
class PageContainer;
} // namespace qik

namespace corvalo {

class PageDialogHost {
public:
    virtual ~PageDialogHost() = default;

    [[nodiscard]] virtual std::shared_ptr<qik::Page> page() const = 0;
    [[nodiscard]] virtual std::shared_ptr<qik::PageContainer> pageContainer() const = 0;
    // The document's file type; none for a document that has none yet.
    [[nodiscard]] virtual std::optional<std::string> fileType() const = 0;
    // Whether the document has a file on disk.
    [[nodiscard]] virtual bool hasFileLocation() const = 0;
    // The file types that keep more than one page (native, TIFF, PSD, HEIC).
    [[nodiscard]] virtual std::vector<std::string> multiPageTypes() const = 0;
    // The file types whose pages may differ in depth and colour space (native, TIFF).
    [[nodiscard]] virtual std::vector<std::string> mixedPageTypes() const = 0;
    // The document window, the parent of the dialogs and alerts.
    [[nodiscard]] virtual QWidget* window() const = 0;
    // Shows the error on the window without waiting for it to be dismissed.
    virtual void presentError(std::exception_ptr error) = 0;
};

} // namespace corvalo
