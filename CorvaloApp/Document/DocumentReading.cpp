#include "CorvaloApp/Document/DocumentReading.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageKit/Import/PageContainerReading.hpp"

#include <system_error>

namespace corvalo {

std::shared_ptr<qik::PageContainer> readDocumentFile(const std::filesystem::path& url, const std::string& typeName) {
    std::error_code ec;
    const bool isDirectory = std::filesystem::is_directory(url, ec);
    if (!isDirectory && !std::filesystem::exists(url, ec)) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadNoSuchFile, url.string());
    }
    qik::ImportFile file;
    file.filename = url.filename().string();
    file.isDirectory = isDirectory;
    if (!isDirectory) {
        file.regularFileContents = imageio::Bytes(fnd::plist::readFileData(url).bytes());
    }
    return qik::readPageContainer(file, typeName);
}

} // namespace corvalo
