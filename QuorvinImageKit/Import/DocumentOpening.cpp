#include "QuorvinImageKit/Import/DocumentOpening.hpp"

#include "Platform/compression/CompressionError.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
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
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qik {

namespace {

using fnd::CocoaError;

bool isOpenable(std::string_view type) {
    if (type == nativeDocumentFileType || type == patternsFileType || type == pdfFileType) {
        return true;
    }
    const auto imageTypes = imageio::ImageSource::typeIdentifiers();
    return std::find(imageTypes.begin(), imageTypes.end(), type) != imageTypes.end();
}

std::string_view typeOfContent(std::span<const std::uint8_t> head) {
    const auto startsWith = [&](std::string_view magic) {
        return head.size() >= magic.size() && std::memcmp(head.data(), magic.data(), magic.size()) == 0;
    };
    if (startsWith("bplist00") || startsWith("<?xml")) {
        return nativeDocumentFileType;
    }
    if (startsWith("8BPT")) {
        return patternsFileType;
    }
    if (startsWith("%PDF-")) {
        return pdfFileType;
    }
    return imageio::ImageSource::detectType(head);
}

// The whole file, read through one descriptor so that what was checked is what is read.
imageio::Bytes readContents(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw fnd::cocoaErrorFromErrno(errno, false, path.string());
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw fnd::cocoaErrorFromErrno(errno, false, path.string());
    }
    if (S_ISDIR(info.st_mode)) {
        throw CocoaError(CocoaError::Code::fileReadUnknown, path.string() + ": a folder",
                         std::string(CocoaError::unsupportedFormatText));
    }
    imageio::ByteVector bytes;
    try {
        bytes.resize(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)));
    } catch (const std::exception&) {
        throw CocoaError(CocoaError::Code::fileReadTooLarge, path.string());
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw fnd::cocoaErrorFromErrno(errno, false, path.string());
        }
        if (n == 0) {
            bytes.resize(done); // the file shrank while it was read
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return imageio::Bytes(std::move(bytes));
}

// What a killed save left beside the file goes first; the file itself is never changed.
ImportFile importFileAt(const std::filesystem::path& path) {
    fnd::removeStaleTemporaryFiles(path);
    ImportFile file;
    file.filename = path.filename().string();
    file.regularFileContents = readContents(path);
    return file;
}

} // namespace

std::string documentTypeOfFile(const std::filesystem::path& path) {
    if (const auto* type = imageio::contentTypeForExtension(path.extension().string());
        type && isOpenable(type->identifier)) {
        return std::string(type->identifier);
    }
    std::uint8_t head[64] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    const auto type = typeOfContent(std::span<const std::uint8_t>(head, n > 0 ? static_cast<std::size_t>(n) : 0));
    return isOpenable(type) ? std::string(type) : std::string();
}

std::shared_ptr<PageContainer> openDocument(const std::filesystem::path& path) {
    const ImportFile file = importFileAt(path);
    std::string type;
    if (const auto* byExtension = imageio::contentTypeForExtension(path.extension().string());
        byExtension && isOpenable(byExtension->identifier)) {
        type = std::string(byExtension->identifier);
    } else if (const auto byContent = typeOfContent(file.regularFileContents->span()); isOpenable(byContent)) {
        type = std::string(byContent);
    } else {
        throw CocoaError(CocoaError::Code::fileReadUnknown, path.string() + ": no reader for this file",
                         std::string(CocoaError::unsupportedFormatText));
    }
    return readPageContainer(file, type);
}

std::shared_ptr<PageContainer> openDocument(const std::filesystem::path& path, const std::string& type) {
    return readPageContainer(importFileAt(path), type);
}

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
