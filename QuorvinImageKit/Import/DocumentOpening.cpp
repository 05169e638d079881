/*
 * Finds out what type a file is and hands it to readPageContainer in the form that type is read
 * from. The type comes from the extension if that names something openable, and otherwise from the
 * first 64 bytes. openDocument keeps one open file from this decision to the end of the reading,
 * while documentTypeOfFile and pageSizeInHeader only take a short look through readHead.
 * errorDescription turns the exceptions of the layers involved into sentences for the user.
 */
#include "QuorvinImageKit/Import/DocumentOpening.hpp"

#include "Platform/compression/CompressionError.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/ReadOnlyFile.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Import/PageContainerReading.hpp"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qik {

namespace {

using fnd::CocoaError;

// Three types are handled apart from the image library; for the rest its own list decides, so a
// format it gains becomes openable without a change here.
bool isOpenable(std::string_view type) {
    if (type == nativeDocumentFileType || type == patternsFileType || type == pdfFileType) {
        return true;
    }
    const auto imageTypes = imageio::ImageSource::typeIdentifiers();
    return std::find(imageTypes.begin(), imageTypes.end(), type) != imageTypes.end();
}

// The file's first bytes into head: how many there were, 0 when it cannot be read.
std::size_t readHead(const std::filesystem::path& path, std::span<std::uint8_t> head) {
    // O_CLOEXEC keeps the descriptor from being inherited by a program started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    // A single read, which may deliver fewer bytes than asked for. The count is returned so that
    // callers look at no more than what arrived; an error and an empty file both give 0.
    const ssize_t n = ::read(fd, head.data(), head.size());
    ::close(fd);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string_view typeOfContent(std::span<const std::uint8_t> head) {
    const auto startsWith = [&](std::string_view magic) {
        // The length is compared first, so a file shorter than the signature never matches and
        // memcmp stays within the bytes read.
        return head.size() >= magic.size() && std::memcmp(head.data(), magic.data(), magic.size()) == 0;
    };
    // The two forms of a property list, binary and XML. This shows only the container format;
    // whether it holds a document is found out when it is read.
    if (startsWith("bplist00") || startsWith("<?xml")) {
        return nativeDocumentFileType;
    }
    if (startsWith("8BPT")) {
        return patternsFileType;
    }
    if (startsWith("%PDF-")) {
        return pdfFileType;
    }
    // The answer may be a type that cannot be opened, or none at all, so both callers pass it
    // through isOpenable.
    return imageio::ImageSource::detectType(head);
}

// What a killed save left beside the file goes first; the file itself is never changed. A
// PSD or PSB file is read by ranges, every other type whole, through the descriptor that
// the type was found with, so that what was checked is what is read.
ImportFile importFileAt(const std::filesystem::path& path, const std::shared_ptr<const fnd::ReadOnlyFile>& opened,
                        std::string_view type) {
    ImportFile file;
    file.filename = path.filename().string();
    if (type == imageio::kTypePSD || type == imageio::kTypePSB) {
        file.regularFile = opened;
    } else {
        file.regularFileContents = imageio::Bytes(opened->readAll());
    }
    return file;
}

// Shared ownership lets the ImportFile of a PSD or PSB hold the file open after the function that
// opened it has returned.
std::shared_ptr<const fnd::ReadOnlyFile> openForImport(const std::filesystem::path& path) {
    fnd::removeStaleTemporaryFiles(path);
    return std::make_shared<const fnd::ReadOnlyFile>(path);
}

} // namespace

std::string documentTypeOfFile(const std::filesystem::path& path) {
    // An openable extension wins without a look at the content. One that is unknown or not
    // openable falls through to the first bytes: a file named notes.xyz that starts with "%PDF-"
    // is taken as PDF.
    if (const auto* type = imageio::contentTypeForExtension(path.extension().string());
        type && isOpenable(type->identifier)) {
        return std::string(type->identifier);
    }
    std::uint8_t head[64] = {};
    // The span covers only the bytes that were read, so the zeros that fill the rest of the array
    // are not mistaken for content.
    const auto type = typeOfContent(std::span<const std::uint8_t>(head, readHead(path, head)));
    return isOpenable(type) ? std::string(type) : std::string();
}

// Makes the same decision as documentTypeOfFile but does not call it, since that would open the
// path a second time and might see another file if the path was replaced in between.
std::shared_ptr<PageContainer> openDocument(const std::filesystem::path& path) {
    const auto opened = openForImport(path);
    std::string type;
    if (const auto* byExtension = imageio::contentTypeForExtension(path.extension().string());
        byExtension && isOpenable(byExtension->identifier)) {
        type = std::string(byExtension->identifier);
    } else {
        // Every type is told by its first bytes, as documentTypeOfFile tells it.
        std::uint8_t head[64] = {};
        const auto byContent = typeOfContent(std::span<const std::uint8_t>(head, opened->read(0, head)));
        if (!isOpenable(byContent)) {
            throw CocoaError(CocoaError::Code::fileReadUnknown, path.string() + ": no reader for this file",
                             std::string(CocoaError::unsupportedFormatText));
        }
        type = std::string(byContent);
    }
    return readPageContainer(importFileAt(path, opened, type), type);
}

std::shared_ptr<PageContainer> openDocument(const std::filesystem::path& path, const std::string& type) {
    // The given type is not tested with isOpenable; it goes to the reader as it is, and also
    // decides whether the file is read by ranges or whole.
    return readPageContainer(importFileAt(path, openForImport(path), type), type);
}

std::optional<qic::IntegralSize> pageSizeInHeader(const std::filesystem::path& path, std::string_view type) {
    if (type != imageio::kTypePSD && type != imageio::kTypePSB) {
        return std::nullopt;
    }
    // Signature, version, six reserved bytes, channels, then height and width (big-endian).
    std::uint8_t head[22] = {};
    // All 22 bytes must be there, since the width occupies the last four; a shorter file gives
    // nothing.
    if (readHead(path, head) != sizeof head || std::memcmp(head, "8BPS", 4) != 0) {
        return std::nullopt;
    }
    const auto u32 = [&](int at) {
        // Each byte is widened to 64 bits before the shift, so a high first byte cannot turn the
        // result negative. The bytes 00 00 0B B8 give 11 × 256 + 184 = 3000.
        return (std::int64_t{head[at]} << 24) | (std::int64_t{head[at + 1]} << 16) | (std::int64_t{head[at + 2]} << 8) |
               std::int64_t{head[at + 3]};
    };
    const std::int64_t version = (head[4] << 8) | head[5];
    const std::int64_t height = u32(14);
    const std::int64_t width = u32(18);
    // Version 1 allows sides up to 30000, version 2 up to 300000, so a width of 40000 passes only
    // in version 2. Other versions get the larger limit for the moment and are refused by the next
    // test.
    const std::int64_t largest = version == 1 ? 30000 : 300000;
    if ((version != 1 && version != 2) || width < 1 || height < 1 || width > largest || height > largest) {
        return std::nullopt;
    }
    return qic::IntegralSize{width, height};
}

// Tries the known error types one after the other and returns at the first match. Several layers
// report a lack of memory in their own way; those cases are all led to the same outOfMemory
// sentence.
std::string errorDescription(const std::exception& error) {
    if (const auto* e = dynamic_cast<const ImageKitError*>(&error)) {
        return e->localizedDescription();
    }
    if (const auto* e = dynamic_cast<const CocoaError*>(&error)) {
        return e->localizedDescription();
    }
    if (const auto* e = dynamic_cast<const qio::PSDError*>(&error)) {
        if (auto reason = e->localizedFailureReason()) {
            return *reason;
        }
        // A PSD error without a reason of its own is shown as a damaged file.
        return std::string(CocoaError::damagedFileText);
    }
    if (const auto* e = dynamic_cast<const qck::CompressionError*>(&error)) {
        return e->code() == qck::CompressionErrorCode::outOfMemory
                   ? ImageKitError(ImageKitErrorKind::outOfMemory).localizedDescription()
                   : std::string(CocoaError::damagedFileText);
    }
    if (dynamic_cast<const fnd::DecodingError*>(&error)) {
        return std::string(CocoaError::damagedFileText);
    }
    if (const auto* e = dynamic_cast<const imageio::ImageIOError*>(&error)) {
        // Size, memory and unsupported format get their own sentences, because they do not mean
        // that the file is broken; the remaining codes count as damage.
        switch (e->code()) {
        case imageio::ImageIOErrorCode::tooLarge:
            return ImageKitError(ImageKitErrorKind::documentTooBig).localizedDescription();
        case imageio::ImageIOErrorCode::outOfMemory:
            return ImageKitError(ImageKitErrorKind::outOfMemory).localizedDescription();
        case imageio::ImageIOErrorCode::unsupportedType:
            return std::string(CocoaError::unsupportedFormatText);
        default:
            return std::string(CocoaError::damagedFileText);
        }
    }
    // Only the memory error is matched. Other errors of this class fall through to the generic
    // sentence at the end.
    if (const auto* e = dynamic_cast<const qic::ImageCoreError*>(&error);
        e && e->code() == qic::ImageCoreErrorCode::memoryError) {
        return ImageKitError(ImageKitErrorKind::outOfMemory).localizedDescription();
    }
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        return ImageKitError(ImageKitErrorKind::outOfMemory).localizedDescription();
    }
    return "The file could not be opened.";
}

} // namespace qik
