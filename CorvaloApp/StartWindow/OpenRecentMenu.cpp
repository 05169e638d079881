/*
 * Hands the menu three callbacks that look up the shared document controller at each call, so no
 * reference to the controller or copy of its list is held.
 */
#include "CorvaloApp/StartWindow/OpenRecentMenu.hpp"

#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Document/ImageAppDocumentController.hpp"

namespace corvalo {

void installOpenRecentMenu() {
    setRecentDocumentsSource({
        .urls = [] { return ImageAppDocumentController::shared().recentDocumentURLs(); },
        .open = [](const std::filesystem::path& url) { ImageAppDocumentController::shared().openDocument(url); },
        .clear = [] { ImageAppDocumentController::shared().clearRecentDocuments(); },
    });
}

} // namespace corvalo
