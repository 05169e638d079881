/*
 * Both directions delegate to the page-level reader and writer; the container supplies only its
 * undo manager, insertion index and page list.
 */
#include "QuorvinImageKit/PSD/PSDContainer.hpp"

#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"

#include "Platform/foundation/UndoManager.hpp"

namespace qik {

void readPSD(PageContainer& container, std::vector<std::uint8_t> data) {
    readPSD(container, imageio::Bytes(std::move(data)));
}

void readPSD(PageContainer& container, const imageio::Bytes& data) {
    const fnd::UndoRegistrationOff quiet(container.undoManager());
    // The range is evaluated once, so the whole file is parsed before the first page is added.
    for (const auto& page : readPSDPages(data)) {
        // Taking the count anew each time keeps file order: with two pages present, the next go in
        // at 2, then 3.
        container.addPage(page, container.count());
    }
}

std::vector<std::uint8_t> psdData(const PageContainer& container, bool largeDocumentFormat, bool includeMetadata,
                                  bool includeLocationData) {
    return psdData(container.pages(), largeDocumentFormat, includeMetadata, includeLocationData);
}

} // namespace qik
