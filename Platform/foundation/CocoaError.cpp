#include "Platform/foundation/CocoaError.hpp"

#include <cerrno>
#include <cstring>

namespace fnd {

CocoaError::CocoaError(Code code, std::string description, std::string localizedDescription)
    : m_code(code), m_description(std::move(description)), m_localizedDescription(std::move(localizedDescription)) {
    m_what = std::string(domain) + " " + std::to_string(static_cast<int>(code));
    if (!m_description.empty()) {
        m_what += ": " + m_description;
    }
}

std::string CocoaError::localizedDescription() const {
    if (!m_localizedDescription.empty()) {
        return m_localizedDescription;
    }
    switch (m_code) {
    case Code::fileNoSuchFile:
    case Code::fileReadNoSuchFile:
        return "The file could not be opened because there is no such file.";
    case Code::fileReadNoPermission:
        return "The file could not be opened because you do not have permission to view it.";
    case Code::fileReadCorruptFile:
    case Code::propertyListReadCorrupt:
        return std::string(damagedFileText);
    case Code::propertyListReadUnknownVersion:
        return "The file could not be opened because it was written in a newer format.";
    case Code::fileReadTooLarge:
        return "The file could not be opened because it is too large.";
    case Code::fileReadUnknown:
        return "The file could not be opened.";
    case Code::fileWriteNoPermission:
        return "The file could not be saved because you do not have permission.";
    case Code::fileWriteInvalidFileName:
        return "The file could not be saved because its name is not valid.";
    case Code::fileWriteOutOfSpace:
        return "The file could not be saved because the volume is out of space.";
    case Code::fileWriteUnknown:
    case Code::propertyListWriteInvalid:
        return "The file could not be saved.";
    }
    return "The operation could not be completed.";
}

CocoaError cocoaErrorFromErrno(int errnoValue, bool writing, std::string_view path) {
    std::string description = std::string(path) + ": " + std::strerror(errnoValue);
    using Code = CocoaError::Code;
    switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
        return CocoaError(writing ? Code::fileWriteUnknown : Code::fileReadNoSuchFile, std::move(description));
    case EACCES:
    case EPERM:
    case EROFS:
        return CocoaError(writing ? Code::fileWriteNoPermission : Code::fileReadNoPermission, std::move(description));
    case ENOSPC:
    case EDQUOT:
        return CocoaError(writing ? Code::fileWriteOutOfSpace : Code::fileReadUnknown, std::move(description));
    case ENAMETOOLONG:
        return CocoaError(writing ? Code::fileWriteInvalidFileName : Code::fileReadUnknown, std::move(description));
    case EFBIG:
        return CocoaError(writing ? Code::fileWriteOutOfSpace : Code::fileReadTooLarge, std::move(description));
    default:
        return CocoaError(writing ? Code::fileWriteUnknown : Code::fileReadUnknown, std::move(description));
    }
}

} // namespace fnd
