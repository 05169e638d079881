#include "QuorvinImageIOKit/PSD/PSDError.hpp"

#include <atomic>
#include <mutex>

namespace qio {

namespace {

constexpr std::string_view unknownFileVersionReason = "This document is saved in an unknown file version.";
constexpr std::string_view unsupportedColorModeReason =
    "This document is saved in a color model that is not supported by \"%@\".";
constexpr std::string_view unsupportedImageCompressionReason =
    "This document is saved with an unknown image compression type.";
constexpr std::string_view corruptFileReason = "This file is corrupt.";
constexpr std::string_view internalErrorReason = "An internal error occurred.";
constexpr std::string_view unsupportedContentReason = "This document contains content that is not supported by \"%@\".";
constexpr std::string_view parameterErrorSuggestion =
    "If you reproducably encounter this error, consider reporting this problem at ";
constexpr std::string_view supportEmailAddress = "support@quorvin-it.com";
constexpr std::string_view applicationNamePlaceholder = "%@";

struct Provider {
    std::string applicationName;
};

std::once_flag registration;
std::atomic<const Provider*> registeredProvider{nullptr};

std::string withApplicationName(std::string_view text, const std::string& name) {
    std::string result(text);
    if (const auto at = result.find(applicationNamePlaceholder); at != std::string::npos) {
        result.replace(at, applicationNamePlaceholder.size(), name);
    }
    return result;
}

} // namespace

const char* PSDError::what() const noexcept {
    switch (m_code) {
    case PSDErrorCode::readUnknownError:
        return "readUnknownError";
    case PSDErrorCode::readUnknownFileVersion:
        return "readUnknownFileVersion";
    case PSDErrorCode::readUnsupportedColorMode:
        return "readUnsupportedColorMode";
    case PSDErrorCode::readUnsupportedImageCompression:
        return "readUnsupportedImageCompression";
    case PSDErrorCode::readCorruptFile:
        return "readCorruptFile";
    case PSDErrorCode::readUnexpectedEndOfFile:
        return "readUnexpectedEndOfFile";
    case PSDErrorCode::readInvalidImageData:
        return "readInvalidImageData";
    case PSDErrorCode::readParameterError:
        return "readParameterError";
    case PSDErrorCode::readUnsupportedDescriptorVersion:
        return "readUnsupportedDescriptorVersion";
    case PSDErrorCode::readUnsupportedDescriptorValueType:
        return "readUnsupportedDescriptorValueType";
    case PSDErrorCode::readUnsupportedContentVersion:
        return "readUnsupportedContentVersion";
    case PSDErrorCode::readUnsupportedContentType:
        return "readUnsupportedContentType";
    case PSDErrorCode::writeUnknownError:
        return "writeUnknownError";
    case PSDErrorCode::writeUnableToCreateMetaData:
        return "writeUnableToCreateMetaData";
    case PSDErrorCode::writeParameterError:
        return "writeParameterError";
    }
    return "PSDError";
}

void PSDError::initialize(std::optional<std::string> applicationName) {
    std::call_once(registration, [&] {
        // Lives for the process: the provider may be asked on any thread until exit.
        static const Provider provider{applicationName.value_or(std::string(defaultApplicationName))};
        registeredProvider.store(&provider, std::memory_order_release);
    });
}

std::optional<std::string> PSDError::userInfoValue(std::string_view key) const {
    const Provider* provider = registeredProvider.load(std::memory_order_acquire);
    if (provider == nullptr) {
        return std::nullopt;
    }
    if (key == localizedRecoverySuggestionErrorKey) {
        if (m_code != PSDErrorCode::readParameterError) {
            return std::nullopt;
        }
        return std::string(parameterErrorSuggestion) + std::string(supportEmailAddress) + ".";
    }
    if (key != localizedFailureReasonErrorKey) {
        return std::nullopt;
    }
    // No string tables are shipped yet, so every text comes back as its English key.
    switch (m_code) {
    case PSDErrorCode::readUnknownFileVersion:
        return std::string(unknownFileVersionReason);
    case PSDErrorCode::readUnsupportedColorMode:
        return withApplicationName(unsupportedColorModeReason, provider->applicationName);
    case PSDErrorCode::readUnsupportedImageCompression:
        return std::string(unsupportedImageCompressionReason);
    case PSDErrorCode::readCorruptFile:
    case PSDErrorCode::readUnexpectedEndOfFile:
    case PSDErrorCode::readInvalidImageData:
        return std::string(corruptFileReason);
    case PSDErrorCode::readParameterError:
        return std::string(internalErrorReason);
    case PSDErrorCode::readUnsupportedDescriptorVersion:
    case PSDErrorCode::readUnsupportedDescriptorValueType:
    case PSDErrorCode::readUnsupportedContentVersion:
    case PSDErrorCode::readUnsupportedContentType:
        return withApplicationName(unsupportedContentReason, provider->applicationName);
    case PSDErrorCode::readUnknownError:
    case PSDErrorCode::writeUnknownError:
    case PSDErrorCode::writeUnableToCreateMetaData:
    case PSDErrorCode::writeParameterError:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace qio
