// The image framework's error: one of its error kinds, made into an error of the
// framework's domain (its bundle identifier) with a code, a localized description and a
// recovery suggestion. Thrown by the model's operations; a failed call leaves its target
// unchanged. Plain value, any thread.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace qik {

inline constexpr std::string_view kQuorvinImageKitBundleIdentifier = "com.quorvin-it.QuorvinImageKit";

// The kinds this framework raises so far, each with the ordinal of its kind in the full
// enumeration of the framework's errors.
enum class ImageKitErrorKind : int {
    newerFileFormatVersion = 0,
    documentTooBig = 1,
    unsupportedColorDepth = 2,
    unsupportedColorModel = 3,
    unsupportedResolution = 5,
    unsupportedLayerType = 4,
    unsupportedTransformType = 7,
    unsupportedAdjustmentLayer = 8,
    newerFilterVersion = 9,
    unsupportedColorLookupTable = 10,
    colorSpaceConversion = 11,
    depthConversion = 12,
    lockedLayer = 13,
    machineLearning = 14,
    noSubjectDetected = 15,
    outOfMemory = 18,
    unknownError = 19,
    internalInconsistency = 20,
    unknown = 21,
};

class ImageKitError : public std::exception {
public:
    static constexpr std::string_view domain = kQuorvinImageKitBundleIdentifier;

    explicit ImageKitError(ImageKitErrorKind kind);
    [[nodiscard]] static ImageKitError makeError(ImageKitErrorKind kind) { return ImageKitError(kind); }

    [[nodiscard]] ImageKitErrorKind kind() const { return m_kind; }
    [[nodiscard]] int code() const;
    [[nodiscard]] const std::string& localizedDescription() const { return m_description; }
    [[nodiscard]] const std::string& localizedRecoverySuggestion() const { return m_recovery; }
    [[nodiscard]] const char* what() const noexcept override { return m_description.c_str(); }

    friend bool operator==(const ImageKitError& a, const ImageKitError& b) { return a.m_kind == b.m_kind; }

private:
    ImageKitErrorKind m_kind;
    std::string m_description;
    std::string m_recovery;
};

} // namespace qik
