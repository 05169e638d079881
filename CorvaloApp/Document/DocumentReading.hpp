// The one place the application turns a file into a document's container, so the whole
// open path can move to the engine's single entry point for every type it opens. Throws
// CocoaError 260 for a missing file, 256 for an unknown type, and the readers' errors.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace qik {
class PageContainer;
}

namespace corvalo {

[[nodiscard]] std::shared_ptr<qik::PageContainer> readDocumentFile(const std::filesystem::path& url,
                                                                   const std::string& typeName);

} // namespace corvalo
