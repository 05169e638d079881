/*
 * Collects pages from a file or a pasteboard item into a new container, appending them in the
 * order the reader supplies them. The file path receives pages one by one through a callback and
 * lets errors through, while the pasteboard path gets a finished list and answers with null.
 */
#include "QuorvinImageKit/Import/PageContainerReading.hpp"

#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Editing/Identifiable.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Import/ImportImages_p.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace qik {

std::shared_ptr<PageContainer> readPageContainer(const ImportFile& file, std::string_view typeIdentifier) {
    auto container = PageContainer::make();
    {
        import_detail::RegistrationOff off(container->undoManager());
        // One uniqueness pass over the pages read instead of one over the container per page
        // (a pattern file of 2000 tiles, a page each, took 14 s).
        DeferredUniqueIDs uniqueIDs;
        // Registered before the first page arrives. Being declared after the undo guard, uniqueIDs
        // is destroyed first, while registration is still off.
        uniqueIDs.check(container);
        const auto date = readDocumentPages(file, typeIdentifier, [&](const std::shared_ptr<Page>& page) {
            container->addPage(page, container->count());
        });
        if (date) {
            container->setCreationDate(*date);
        }
    }
    return container;
}

std::shared_ptr<PageContainer> pageContainerFromPasteboardItem(const fnd::Pasteboard::Data& data,
                                                               std::string_view type) {
    const auto pages = pagesFromPasteboardItem(data, type);
    if (!pages) {
        return nullptr;
    }
    auto container = PageContainer::make();
    import_detail::RegistrationOff off(container->undoManager());
    try {
        for (const auto& page : *pages) {
            container->addPage(page, container->count());
        }
    } catch (const std::exception&) {
        // A page that cannot be added discards the whole container, so a caller never gets only
        // some of the pages.
        return nullptr;
    }
    return container;
}

std::shared_ptr<PageContainer> readPageContainer(fnd::Pasteboard& pasteboard) {
    const auto readable = pasteboardReadableTypes();
    const std::vector<std::string_view> preferred(readable.begin(), readable.end());
    const auto type = pasteboard.availableType(preferred);
    if (!type) {
        return nullptr;
    }
    const auto data = pasteboard.data(*type);
    // Only the first type offered is tried: if it has no data or cannot be read, the result is
    // null and later types are not attempted.
    return data ? pageContainerFromPasteboardItem(*data, *type) : nullptr;
}

} // namespace qik
