/*
 * Answers which file types the application can export, treat as lossy, or use for several pages or
 * mixed formats, and translates between identifiers, file names, extensions and readable names.
 * The lists pass through one filter against the platform's type table, and the lookups consult
 * that same table. An unknown type is reported as an empty string, not an exception, so callers
 * have to test for it.
 */
#include "CorvaloApp/Document/FileTypes.hpp"

#include "Platform/imageio/ContentType.hpp"

#include <QMimeDatabase>

#include <algorithm>
#include <filesystem>

namespace corvalo {

namespace {

// Copies each identifier into a string of its own, so the lists do not depend on the views passed
// in.
std::vector<std::string> known(std::initializer_list<std::string_view> identifiers) {
    std::vector<std::string> out;
    for (const std::string_view id : identifiers) {
        if (imageio::contentType(id)) {
            out.emplace_back(id);
        }
    }
    return out;
}

} // namespace

const std::vector<std::string>& FileTypes::exportTypes() {
    // Filtered on the first call only and then kept for the life of the program, so the returned
    // reference stays valid.
    static const auto list = known({imageio::kTypePSD, imageio::kTypeHEIC, imageio::kTypeJPEG, imageio::kTypePNG,
                                    imageio::kTypeTIFF, imageio::kTypeGIF, imageio::kTypeBMP, imageio::kTypePDF});
    return list;
}

const std::vector<std::string>& FileTypes::lossyTypes() {
    static const auto list = known({imageio::kTypeJPEG, imageio::kTypeHEIC});
    return list;
}

const std::vector<std::string>& FileTypes::multiPageTypes() {
    static const auto list = known({nativeTypeIdentifier, imageio::kTypeTIFF, imageio::kTypePSD, imageio::kTypeHEIC});
    return list;
}

const std::vector<std::string>& FileTypes::mixedBitDepthTypes() {
    static const auto list = known({nativeTypeIdentifier, imageio::kTypeTIFF});
    return list;
}

const std::vector<std::string>& FileTypes::mixedColorSpaceTypes() {
    static const auto list = known({nativeTypeIdentifier, imageio::kTypeTIFF});
    return list;
}

// Compares whole identifiers exactly, case included; related types do not match each other.
bool FileTypes::contains(const std::vector<std::string>& list, std::string_view identifier) {
    return std::ranges::find(list, identifier) != list.end();
}

std::string FileTypes::localizedDescription(std::string_view identifier) {
    const imageio::ContentType* type = imageio::contentType(identifier);
    if (!type) {
        return {};
    }
    if (!type->preferredMIMEType().empty()) {
        // An invalid type or an empty comment falls through to the table's own description below,
        // so a desktop without this MIME entry still gets a name.
        const QMimeType mime = QMimeDatabase().mimeTypeForName(QString::fromUtf8(type->preferredMIMEType()));
        if (mime.isValid() && !mime.comment().isEmpty()) {
            return mime.comment().toStdString();
        }
    }
    return std::string(type->description);
}

std::string FileTypes::typeForFileName(std::string_view fileName) {
    // Only the last extension counts, with its dot: "scan.tar.gz" gives ".gz". A name such as
    // ".png" has none, as a leading dot does not start an extension. openDocumentOrThrow turns the
    // empty result into a read error.
    const std::string extension = std::filesystem::path(fileName).extension().string();
    if (extension.empty()) {
        return {};
    }
    const imageio::ContentType* type = imageio::contentTypeForExtension(extension);
    return type ? std::string(type->identifier) : std::string();
}

// The result carries no dot; defaultPreviewPanel puts "*." before it to form its filter.
std::string FileTypes::preferredExtension(std::string_view identifier) {
    const imageio::ContentType* type = imageio::contentType(identifier);
    return type ? std::string(type->preferredExtension()) : std::string();
}

} // namespace corvalo
