/*
 * Turns PSD error codes into a fixed English name for what() and into localized texts for a user.
 * PSDError::initialize sets up one provider for the process, holding the application's name and
 * the bundle with the string tables, and publishes it through an atomic pointer. userInfoValue
 * reads that pointer, picks a text by key and code, has it localized and, for some texts, puts the
 * application's name in. Before initialize has run, userInfoValue gives nothing, while what()
 * works at any time.
 */
#include "QuorvinImageIOKit/PSD/PSDError.hpp"

#include <atomic>
#include <memory>
#include <mutex>

#include "Platform/foundation/Bundle.hpp"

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
// Replaced only after localization, so a translation has to keep it but may move it to another
// place in the sentence.
constexpr std::string_view applicationNamePlaceholder = "%@";

constexpr std::string_view displayNameKey = "CFBundleDisplayName";
constexpr std::string_view infoStringsTable = "InfoPlist";

struct Provider {
    std::string applicationName;
    // The framework's bundle with its string tables; none where the framework ships no
    // resources, and then the English texts are shown.
    std::shared_ptr<fnd::Bundle> bundle;

    // The English text is itself the lookup key, so changing a constant above also means changing
    // the string tables.
    [[nodiscard]] std::string localized(std::string_view text) const {
        return bundle ? bundle->localizedString(text) : std::string(text);
    }
};

// The running application's localized name, or nothing.
std::optional<std::string> runningApplicationName() {
    const auto bundle = fnd::Bundle::main();
    if (!bundle) {
        return std::nullopt;
    }
    // The display name is preferred to the bundle name, and an empty entry counts as missing. The
    // raw value found is passed along as the second argument of the lookup.
    for (const std::string_view key : {displayNameKey, fnd::bundleNameKey}) {
        if (const auto name = bundle->infoString(key); name && !name->empty()) {
            return bundle->localizedString(key, *name, infoStringsTable);
        }
    }
    return std::nullopt;
}

std::once_flag registration;
// Null until initialize has finished building the provider; readers on other threads test for
// that.
std::atomic<const Provider*> registeredProvider{nullptr};

std::string withApplicationName(std::string_view text, const std::string& name) {
    std::string result(text);
    // Replaces the first placeholder only. A text without one comes back unchanged.
    if (const auto at = result.find(applicationNamePlaceholder); at != std::string::npos) {
        result.replace(at, applicationNamePlaceholder.size(), name);
    }
    return result;
}

} // namespace

// Returns string literals, so nothing is allocated and the pointer stays valid after the error
// object is gone.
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
    // Left for a value that is none of the enumerators. The switch has no default, so compilers
    // can warn when a new code is not handled.
    return "PSDError";
}

// Only the first call that completes has an effect; a name passed later is ignored. Without a
// name, that of the running application is used, and failing that defaultApplicationName.
void PSDError::initialize(std::optional<std::string> applicationName) {
    std::call_once(registration, [&] {
        // Lives for the process: the provider may be asked on any thread until exit.
        if (!applicationName) {
            applicationName = runningApplicationName();
        }
        static const Provider provider{applicationName.value_or(std::string(defaultApplicationName)),
                                       fnd::Bundle::withIdentifier(bundleIdentifier)};
        // The release store pairs with the acquire load in userInfoValue: a thread that sees the
        // pointer also sees the finished provider.
        registeredProvider.store(&provider, std::memory_order_release);
    });
}

std::optional<std::string> PSDError::userInfoValue(std::string_view key) const {
    const Provider* provider = registeredProvider.load(std::memory_order_acquire);
    if (provider == nullptr) {
        return std::nullopt;
    }
    if (key == localizedRecoverySuggestionErrorKey) {
        // Only readParameterError has a recovery suggestion; the other codes give nothing for this
        // key.
        if (m_code != PSDErrorCode::readParameterError) {
            return std::nullopt;
        }
        // The sentence is joined before the lookup, so the string table needs the whole of it as
        // one key.
        return provider->localized(std::string(parameterErrorSuggestion) + std::string(supportEmailAddress) + ".");
    }
    if (key != localizedFailureReasonErrorKey) {
        return std::nullopt;
    }
    switch (m_code) {
    case PSDErrorCode::readUnknownFileVersion:
        return provider->localized(unknownFileVersionReason);
    case PSDErrorCode::readUnsupportedColorMode:
        return withApplicationName(provider->localized(unsupportedColorModeReason), provider->applicationName);
    case PSDErrorCode::readUnsupportedImageCompression:
        return provider->localized(unsupportedImageCompressionReason);
    // Three different causes share one text; what() still tells them apart.
    case PSDErrorCode::readCorruptFile:
    case PSDErrorCode::readUnexpectedEndOfFile:
    case PSDErrorCode::readInvalidImageData:
        return provider->localized(corruptFileReason);
    case PSDErrorCode::readParameterError:
        return provider->localized(internalErrorReason);
    case PSDErrorCode::readUnsupportedDescriptorVersion:
    case PSDErrorCode::readUnsupportedDescriptorValueType:
    case PSDErrorCode::readUnsupportedContentVersion:
    case PSDErrorCode::readUnsupportedContentType:
        return withApplicationName(provider->localized(unsupportedContentReason), provider->applicationName);
    // These codes have no text of their own, and the caller gets nothing rather than a general
    // phrase.
    case PSDErrorCode::readUnknownError:
    case PSDErrorCode::writeUnknownError:
    case PSDErrorCode::writeUnableToCreateMetaData:
    case PSDErrorCode::writeParameterError:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace qio
