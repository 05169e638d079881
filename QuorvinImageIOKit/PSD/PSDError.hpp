// The one error type of the PSD framework. Cases carry no message; bridged to a platform
// error, the domain is "QuorvinImageIOKit.PSDError" and the code is the case's ordinal.
//
// Failure reasons and the recovery suggestion are answered on demand by a process-wide
// provider that the application registers once at start-up with initialize(); before that,
// errors have none. The provider is read-only once registered and may be asked on any
// thread.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace qio {

enum class PSDErrorCode {
    readUnknownError = 0,
    readUnknownFileVersion = 1,
    readUnsupportedColorMode = 2,
    readUnsupportedImageCompression = 3,
    readCorruptFile = 4,
    readUnexpectedEndOfFile = 5,
    readInvalidImageData = 6,
    readParameterError = 7,
    readUnsupportedDescriptorVersion = 8,
    readUnsupportedDescriptorValueType = 9,
    readUnsupportedContentVersion = 10,
    readUnsupportedContentType = 11,
    writeUnknownError = 12,
    writeUnableToCreateMetaData = 13,
    writeParameterError = 14,
};

class PSDError : public std::exception {
public:
    static constexpr std::string_view domain = "QuorvinImageIOKit.PSDError";
    static constexpr std::string_view bundleIdentifier = "com.quorvin-it.QuorvinImageIOKit";
    // The user-info keys the provider answers.
    static constexpr std::string_view localizedFailureReasonErrorKey = "NSLocalizedFailureReason";
    static constexpr std::string_view localizedRecoverySuggestionErrorKey = "NSLocalizedRecoverySuggestion";
    // The name used when the application has none.
    static constexpr std::string_view defaultApplicationName = "Image Application";

    explicit PSDError(PSDErrorCode code) : m_code(code) {}

    [[nodiscard]] PSDErrorCode code() const { return m_code; }
    [[nodiscard]] int ordinal() const { return static_cast<int>(m_code); }
    // The case name, for diagnostics only.
    [[nodiscard]] const char* what() const noexcept override;

    // Registers the failure-reason provider; the application calls it once at start-up. The
    // application's name is fixed by the first call: the one given, else the main bundle's
    // localized display name or name, else defaultApplicationName. The texts are looked up
    // in the string tables of the framework's bundle (bundleIdentifier) when it is
    // registered by then; untranslated texts stay English. Later calls change nothing.
    static void initialize(std::optional<std::string> applicationName = std::nullopt);

    // The provider's answer for a user-info key, or nothing (no provider registered, a case
    // without a text, or another key).
    [[nodiscard]] std::optional<std::string> userInfoValue(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> localizedFailureReason() const {
        return userInfoValue(localizedFailureReasonErrorKey);
    }
    [[nodiscard]] std::optional<std::string> localizedRecoverySuggestion() const {
        return userInfoValue(localizedRecoverySuggestionErrorKey);
    }

    friend bool operator==(const PSDError& a, const PSDError& b) { return a.m_code == b.m_code; }

private:
    PSDErrorCode m_code;
};

// Throws the case; used by every reader so a failure is one line.
[[noreturn]] inline void throwPSDError(PSDErrorCode code) { throw PSDError(code); }

} // namespace qio

template <>
struct std::hash<qio::PSDError> {
    std::size_t operator()(const qio::PSDError& e) const noexcept { return std::hash<int>{}(e.ordinal()); }
};
