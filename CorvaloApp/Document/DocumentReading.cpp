/*
 * Passes the path and type straight to the engine; whatever it throws reaches the caller.
 */
#include "CorvaloApp/Document/DocumentReading.hpp"

#include "QuorvinImageKit/Import/DocumentOpening.hpp"

namespace corvalo {

std::shared_ptr<qik::PageContainer> readDocumentFile(const std::filesystem::path& url, const std::string& typeName) {
    return qik::openDocument(url, typeName);
}

} // namespace corvalo
