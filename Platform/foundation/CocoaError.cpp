#include "Platform/foundation/CocoaError.hpp"

#include <cerrno>
#include <cstring>

namespace fnd {

CocoaError::CocoaError(Code code, std::string description) : m_code(code), m_description(std::move(description)) {
    m_what = std::string(domain) + " " + std::to_string(static_cast<int>(code));
    if (!m_description.empty()) {
        m_what += ": " + m_description;
    }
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
