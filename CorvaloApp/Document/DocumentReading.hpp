// The one place the application turns a file into a document's container: the engine's
// single entry point for every type it opens, read as the type the document controller
// chose. Throws CocoaError 260 for a missing file, 256 for a folder or an unknown type, and
// the readers' errors.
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
