/*
 * Every answer is fetched anew by locking the weak controller reference and asking the controller,
 * its document or its owner. The lock is held for the length of the call, so the controller cannot
 * go away halfway. Once it is gone, callers get null, no value, false or an empty list.
 */
#include "CorvaloApp/Window/WindowPageDialogHost.hpp"

#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

namespace corvalo {

// shared_from_this needs a controller already owned by a shared pointer, so a host cannot be made
// in the controller's constructor. The page is fixed here and does not follow later selection
// changes.
WindowPageDialogHost::WindowPageDialogHost(ImageDocumentWindowController& controller)
    : m_controller(controller.shared_from_this()), m_page(controller.selectedPage()) {}

std::shared_ptr<qik::PageContainer> WindowPageDialogHost::pageContainer() const {
    const auto controller = m_controller.lock();
    return controller ? controller->selection().pageContainer() : nullptr;
}

std::optional<std::string> WindowPageDialogHost::fileType() const {
    const auto controller = m_controller.lock();
    // The document may be null even while the controller lives; both cases give no file type.
    const auto document = controller ? controller->document() : nullptr;
    return document ? document->fileType() : std::nullopt;
}

bool WindowPageDialogHost::hasFileLocation() const {
    const auto controller = m_controller.lock();
    return controller && controller->owner().hasFileLocation();
}

std::vector<std::string> WindowPageDialogHost::multiPageTypes() const {
    const auto controller = m_controller.lock();
    return controller ? controller->owner().multiPageTypes() : std::vector<std::string>{};
}

std::vector<std::string> WindowPageDialogHost::mixedPageTypes() const {
    const auto controller = m_controller.lock();
    return controller ? controller->owner().mixedPageTypes() : std::vector<std::string>{};
}

QWidget* WindowPageDialogHost::window() const {
    const auto controller = m_controller.lock();
    return controller ? controller->window() : nullptr;
}

void WindowPageDialogHost::presentError(std::exception_ptr error) {
    // With the window gone the error is dropped.
    if (const auto controller = m_controller.lock()) {
        controller->presentError(std::move(error));
    }
}

} // namespace corvalo
