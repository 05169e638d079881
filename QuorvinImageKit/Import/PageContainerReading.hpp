// Documents made from files and pasteboard items: a new container holding the pages the
// chosen reader builds, read with the container's undo registration off, so a freshly read
// document has nothing to undo.
#pragma once

#include "Platform/foundation/Pasteboard.hpp"
#include "QuorvinImageKit/Import/ImportFile.hpp"

#include <memory>
#include <string_view>

namespace qik {

class PageContainer;

// Throws as readDocumentPages does; the partly built container is dropped.
[[nodiscard]] std::shared_ptr<PageContainer> readPageContainer(const ImportFile& file, std::string_view typeIdentifier);

// Nothing when the item cannot be read; errors are not reported.
[[nodiscard]] std::shared_ptr<PageContainer> pageContainerFromPasteboardItem(const fnd::Pasteboard::Data& data,
                                                                             std::string_view type);
// The same for the first readable type the pasteboard offers, in the order of
// pasteboardReadableTypes(); nothing when it offers none or that item cannot be read.
[[nodiscard]] std::shared_ptr<PageContainer> readPageContainer(fnd::Pasteboard& pasteboard);

} // namespace qik
