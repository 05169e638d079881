/*
 * Turns a file, or one pasteboard item, into finished pages. readDocumentPages compares the type
 * identifier with each reader's types in turn and hands the sink to the first match through a
 * wrapper that counts the pages. pagesFromPasteboardItem comes before it on the clipboard path: it
 * builds an ImportFile from the item's bytes, or from the local file that the item's URL names,
 * works out a type identifier and then collects the pages in a vector. Failures in the readers
 * travel as exceptions, and only the pasteboard path turns them into an empty result.
 */
#include "QuorvinImageKit/Import/DocumentReading.hpp"

#include "Platform/compression/CompressionError.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Editing/Identifiable.hpp"
#include "QuorvinImageKit/Import/ImageFileImport.hpp"
#include "QuorvinImageKit/Import/PDFImport.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/PSD/PatternFileImport.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qik {

// The writer compares types with PageContainer::nativeFileType and the reader with
// nativeDocumentFileType; if the two drifted apart, a saved document would no longer reach the
// native reader.
static_assert(PageContainer::nativeFileType == nativeDocumentFileType);

namespace {

[[noreturn]] void failUnknown() { throw fnd::CocoaError(fnd::CocoaError::Code::fileReadUnknown); }

// The pages are decoded into a container of their own and handed on one by one, taken out
// of it first so that each page joins the reading document alone; the decoded container
// and whatever its undo manager recorded go away with it.
fnd::Date readNativeDocument(const imageio::Bytes& contents, const ImportedPageSink& addPage) {
    // Declared outside the block because the pages are still needed after uniqueIDs has ended,
    // which happens before the first page is handed on.
    std::shared_ptr<PageContainer> decoded;
    {
        // One uniqueness pass over the decoded document instead of one per layer.
        DeferredUniqueIDs uniqueIDs;
        try {
            decoded = PageContainer::fromNativeFileData(contents.span());
        } catch (const qck::CompressionError& error) {
            // Pixel data that does not inflate is a damaged file; zlib's words are for logs.
            throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile,
                                  std::string("pixel data: ") + error.what());
        }
        uniqueIDs.check(decoded);
    }
    for (const auto& page : decoded->pages()) {
        decoded->removePage(page);
        addPage(page);
    }
    return decoded->creationDate();
}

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
            // An escape needs two hex digits after the "%": "/a%4" ends too early and "/a%zz" has
            // none, and either makes the whole URL unusable instead of being taken literally.
            if (i + 2 >= rest.size() || !std::isxdigit(static_cast<unsigned char>(rest[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
                return std::nullopt;
            }
            // Each escape gives one byte, not one character, so "/a%20b" becomes "/a b" and a
            // UTF-8 letter written as "%C3%A9" is put together from two of them.
            path.push_back(char(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    return std::filesystem::path(path);
}

// The first URL of a URI list: lines end in CR LF (a bare LF is taken too), "#" starts a comment.
std::optional<std::string_view> firstURIOfList(std::string_view list) {
    while (!list.empty()) {
        const auto end = list.find('\n');
        std::string_view line = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.front() != '#') {
            return line;
        }
    }
    return std::nullopt;
}

std::optional<ImportFile> fileAt(const std::filesystem::path& path) {
    std::error_code error;
    ImportFile file;
    file.filename = path.filename().string();
    // The error_code form does not throw: a path that cannot be examined counts as no directory
    // and then fails to open below. A directory is returned without contents, and
    // readDocumentPages refuses it.
    if (std::filesystem::is_directory(path, error)) {
        file.isDirectory = true;
        return file;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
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
    // Counted after addPage returns, so a page the sink refuses by throwing is not counted. The
    // count is what later tells an empty result from a successful read.
    const ImportedPageSink counting = [&](const std::shared_ptr<Page>& page) {
        addPage(page);
        ++added;
    };
    // Set by the native and PDF branches alone; for the other types the caller gets no date.
    std::optional<fnd::Date> creationDate;
    const auto imageTypes = imageio::ImageSource::typeIdentifiers();
    if (type == nativeDocumentFileType) {
        if (!file.regularFileContents) {
            failUnknown();
        }
        creationDate = readNativeDocument(*file.regularFileContents, counting);
    } else if (type == imageio::kTypePSD || type == imageio::kTypePSB) {
        // Ahead of the image file layer, which lists both types for their flat composite.
        if (!file.regularFile && !file.regularFileContents) {
            throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
        }
        // When both forms are present the open file wins over the contents in memory.
        for (const auto& page :
             file.regularFile ? readPSDPages(*file.regularFile) : readPSDPages(*file.regularFileContents)) {
            counting(page);
        }
    } else if (type == patternsFileType) {
        if (!file.regularFileContents) {
            throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
        }
        readPatternFile(file.regularFileContents->span(), counting);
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
    for (const auto identifier : imageio::ImageSource::typeIdentifiers()) {
        const auto* contentType = imageio::contentType(identifier);
        // Types the pasteboard could not name are left out: an entry without a MIME type would be
        // of no use to a caller matching pasteboard types.
        if (contentType && !contentType->preferredMIMEType().empty()) {
            types.emplace_back(contentType->preferredMIMEType());
        }
    }
    return types;
}

std::optional<std::vector<std::shared_ptr<Page>>> pagesFromPasteboardItem(const fnd::Pasteboard::Data& data,
                                                                          std::string_view type) {
    ImportFile file;
    std::string fileType(type);
    if (type == fileURLPasteboardType) {
        const auto url = firstURIOfList(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        const auto path = url ? pathOfFileURL(*url) : std::nullopt;
        if (!path) {
            return std::nullopt;
        }
        // The type is settled before the disk is read, so a file whose extension is unknown is
        // never loaded. path::extension() keeps the dot, so "a.png" is looked up as ".png".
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
        // Pasteboard types are MIME types; the readers go by type identifier.
        if (const auto* contentType = imageio::contentTypeForMIMEType(type)) {
            fileType = std::string(contentType->identifier);
        }
        // No filename is set for raw data, so an imported image falls back to the default buffer
        // title.
        file.regularFileContents = imageio::Bytes(imageio::ByteVector(data.begin(), data.end()));
    }
    std::vector<std::shared_ptr<Page>> pages;
    try {
        (void)readDocumentPages(file, fileType, [&](const std::shared_ptr<Page>& page) { pages.push_back(page); });
    } catch (const std::exception&) {
        // Pages collected before the failure are dropped with the vector: the caller gets the
        // whole item or nothing, never part of it.
        return std::nullopt;
    }
    return pages;
}

} // namespace qik
