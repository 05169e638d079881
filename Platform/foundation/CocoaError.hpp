// Errors of the Cocoa error domain: the file-level failures of reading and writing and the
// property-list serialisation errors. They carry a code, for diagnostics a description, and
// the sentence a presentation shows (the code's own unless the thrower gives a more exact
// one); two errors are equal when their codes are.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace fnd {

class CocoaError : public std::exception {
public:
    static constexpr std::string_view domain = "NSCocoaErrorDomain";

    enum class Code : int {
        fileNoSuchFile = 4,
        fileReadUnknown = 256,
        fileReadNoPermission = 257,
        fileReadCorruptFile = 259,
        fileReadNoSuchFile = 260,
        fileReadTooLarge = 263,
        fileWriteUnknown = 512,
        fileWriteNoPermission = 513,
        fileWriteInvalidFileName = 514,
        fileWriteOutOfSpace = 640,
        propertyListReadCorrupt = 3840,
        propertyListReadUnknownVersion = 3841,
        propertyListWriteInvalid = 3852,
    };

    // Sentences for what a reader can tell of a file it refuses.
    static constexpr std::string_view damagedFileText =
        "The file could not be opened because it is damaged or truncated.";
    static constexpr std::string_view unsupportedFormatText =
        "The file could not be opened because it is not in a supported format.";

    explicit CocoaError(Code code, std::string description = {}, std::string localizedDescription = {});

    [[nodiscard]] Code code() const { return m_code; }
    [[nodiscard]] int rawCode() const { return static_cast<int>(m_code); }
    [[nodiscard]] const std::string& description() const { return m_description; }
    [[nodiscard]] std::string localizedDescription() const;
    // Whether the thrower gave the sentence (else it is the code's own).
    [[nodiscard]] bool hasOwnLocalizedDescription() const { return !m_localizedDescription.empty(); }
    [[nodiscard]] const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const CocoaError& a, const CocoaError& b) { return a.m_code == b.m_code; }

private:
    Code m_code;
    std::string m_description;
    std::string m_localizedDescription;
    std::string m_what;
};

// Maps an errno value of a failed file operation to the matching read or write error.
[[nodiscard]] CocoaError cocoaErrorFromErrno(int errnoValue, bool writing, std::string_view path);

} // namespace fnd
