// WindowPageDialogHost: the page dialogs' view of a document window, with the page selected
// when the dialog was made. It holds the window weakly: a dialog outliving its window finds
// no pages and shows nothing. Main thread.
#pragma once

#include "CorvaloApp/Dialogs/PageDialogHost.hpp"

#include <memory>

namespace corvalo {

class ImageDocumentWindowController;

class WindowPageDialogHost final : public PageDialogHost {
public:
    explicit WindowPageDialogHost(ImageDocumentWindowController& controller);

    [[nodiscard]] std::shared_ptr<qik::Page> page() const override { return m_page.lock(); }
    [[nodiscard]] std::shared_ptr<qik::PageContainer> pageContainer() const override;
    [[nodiscard]] std::optional<std::string> fileType() const override;
    [[nodiscard]] bool hasFileLocation() const override;
    [[nodiscard]] std::vector<std::string> multiPageTypes() const override;
    [[nodiscard]] std::vector<std::string> mixedPageTypes() const override;
    [[nodiscard]] QWidget* window() const override;
    void presentError(std::exception_ptr error) override;

private:
    std::weak_ptr<ImageDocumentWindowController> m_controller;
    std::weak_ptr<qik::Page> m_page;
};

} // namespace corvalo
