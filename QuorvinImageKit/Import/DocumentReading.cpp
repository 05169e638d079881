#include "QuorvinImageKit/Import/DocumentReading.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "QuorvinImageKit/Import/ImageFileImport.hpp"
#include "QuorvinImageKit/Import/PDFImport.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qik {

namespace {

[[noreturn]] void failUnknown() { throw fnd::CocoaError(fnd::CocoaError::Code::fileReadUnknown); }

// A local path from a "file://" URL text with %XX escapes; nothing for anything else.
std::optional<std::filesystem::path> pathOfFileURL(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.substr(0, scheme.size()) != scheme) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(scheme.size());
    if (rest.substr(0, 9) == "localhost") {
        rest.remove_prefix(9);
    }
    if (rest.empty() || rest.front() != '/') {
        return std::nullopt;
    }
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            if (i + 2 >= rest.size() || !std::isxdigit(static_cast<unsigned char>(rest[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
                return std::nullopt;
            }
            path.push_back(char(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    return std::filesystem::path(path);
}

std::optional<ImportFile> fileAt(const std::filesystem::path& path) {
    std::error_code error;
    ImportFile file;
    file.filename = path.filename().string();
    if (std::filesystem::is_directory(path, error)) {
        file.isDirectory = true;
        return file;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    imageio::ByteVector bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    file.regularFileContents = imageio::Bytes(std::move(bytes));
    return file;
}

} // namespace

std::optional<fnd::Date> readDocumentPages(const ImportFile& file, std::string_view type,
                                           const ImportedPageSink& addPage) {
    if (file.isDirectory) {
        failUnknown();
    }
    std::size_t added = 0;
    const ImportedPageSink counting = [&](const std::shared_ptr<Page>& page) {
        addPage(page);
        ++added;
    };
    std::optional<fnd::Date> creationDate;
    const auto imageTypes = imageio::ImageSource::typeIdentifiers();
    if (type == nativeDocumentFileType) {
        // The native reader is not part of this build.
        failUnknown();
    } else if (type == pdfFileType) {
        creationDate = importPDF(file, counting);
    } else if (std::find(imageTypes.begin(), imageTypes.end(), type) != imageTypes.end()) {
        importImage(file, type, counting);
    } else {
        failUnknown();
    }
    if (added == 0) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
    }
    return creationDate;
}

std::vector<std::string> pasteboardReadableTypes() {
    std::vector<std::string> types;
    for (const auto type : imageio::ImageSource::typeIdentifiers()) {
        types.emplace_back(type);
    }
    return types;
}

std::optional<std::vector<std::shared_ptr<Page>>> pagesFromPasteboardItem(const fnd::Pasteboard::Data& data,
                                                                          std::string_view type) {
    ImportFile file;
    std::string fileType(type);
    if (type == fileURLPasteboardType) {
        const auto path = pathOfFileURL(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        if (!path) {
            return std::nullopt;
        }
        const auto* contentType = imageio::contentTypeForExtension(path->extension().string());
        if (!contentType) {
            return std::nullopt;
        }
        auto read = fileAt(*path);
        if (!read) {
            return std::nullopt;
        }
        file = std::move(*read);
        fileType = std::string(contentType->identifier);
    } else {
        file.regularFileContents = imageio::Bytes(imageio::ByteVector(data.begin(), data.end()));
    }
    std::vector<std::shared_ptr<Page>> pages;
    try {
        (void)readDocumentPages(file, fileType, [&](const std::shared_ptr<Page>& page) { pages.push_back(page); });
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return pages;
}

} // namespace qik
