// The one error type of the core framework. Cases carry no message; bridged to a platform
// error, the domain is "QuorvinImageCore.ImageCoreError" and the code is the case's ordinal.
#pragma once

#include <exception>
#include <string_view>

namespace qic {

enum class ImageCoreErrorCode {
    unknownError = 0,
    parameterError = 1,
    internalInconsistency = 2,
    memoryError = 3,
    colorConversionError = 4,
    fileReadUnsupportedColorModelError = 5,
    fileReadUnsupportedBitDepthError = 6,
    fileReadUnpremultipliedImageDataUnsupported = 7,
    fileReadCorruptedDataError = 8,
};

class ImageCoreError : public std::exception {
public:
    static constexpr std::string_view domain = "QuorvinImageCore.ImageCoreError";

    explicit ImageCoreError(ImageCoreErrorCode code) : m_code(code) {}

    [[nodiscard]] ImageCoreErrorCode code() const { return m_code; }
    [[nodiscard]] int ordinal() const { return static_cast<int>(m_code); }
    // The case name, for diagnostics only.
    [[nodiscard]] const char* what() const noexcept override;

    friend bool operator==(const ImageCoreError& a, const ImageCoreError& b) { return a.m_code == b.m_code; }

private:
    ImageCoreErrorCode m_code;
};

} // namespace qic
