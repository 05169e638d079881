// The image framework's error: one of its error kinds, made into an error of the
// framework's domain (its bundle identifier) with a code and the texts of its user
// information: the failure reason for the kinds about documents that cannot be opened
// (codes 1xx), the description for the rest, and a recovery suggestion where one helps.
// Thrown by the model's operations; a failed call leaves its target unchanged. Plain
// value, any thread.
#pragma once

#include "QuorvinImageKit/Localization/Localization.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace qik {

// Every kind of the framework's errors, with its tag in the framework's enumeration.
enum class ImageKitErrorKind : int {
    newerFileFormatVersion = 0,
    documentTooBig = 1,
    unsupportedColorDepth = 2,
    unsupportedColorModel = 3,
    unsupportedLayerType = 4,
    unsupportedResolution = 5,
    unsupportedFilterType = 6,
    newerFilterVersion = 7,
    unsupportedTransformType = 8,
    unsupportedAdjustmentLayer = 9,
    incompatibleColorLookupTable = 10,
    colorSpaceConversion = 11,
    depthConversion = 12,
    lockedLayer = 13,
    machineLearning = 14,
    noSubjectDetected = 15,
    emptyRepairArea = 16,
    noEnvironmentPixels = 17,
    outOfMemory = 18,
    // A request naming something that is not there, or is already there (701).
    unknownError = 19,
    internalInconsistency = 20,
    // An operation whose result cannot be produced (900).
    unknown = 21,
};

class ImageKitError : public std::exception {
public:
    static constexpr std::string_view domain = kQuorvinImageKitBundleIdentifier;
    // The user-information keys an error answers.
    static constexpr std::string_view localizedDescriptionKey = "NSLocalizedDescription";
    static constexpr std::string_view localizedFailureReasonErrorKey = "NSLocalizedFailureReason";
    static constexpr std::string_view localizedRecoverySuggestionErrorKey = "NSLocalizedRecoverySuggestion";
    // Where users are asked to report errors that should not happen.
    static constexpr std::string_view supportEmailAddress = "support@quorvin-it.com";
    // The name in the update suggestion when the application has none.
    static constexpr std::string_view defaultApplicationName = "Image Application";

    explicit ImageKitError(ImageKitErrorKind kind);
    [[nodiscard]] static ImageKitError makeError(ImageKitErrorKind kind) { return ImageKitError(kind); }

    [[nodiscard]] ImageKitErrorKind kind() const { return m_kind; }
    [[nodiscard]] int code() const;
    // The entry under one of the three keys; nothing for a key the kind does not set.
    [[nodiscard]] std::optional<std::string> userInfoValue(std::string_view key) const;
    // What an error presentation shows first: the description, or for the kinds that set
    // none, the failure reason.
    [[nodiscard]] const std::string& localizedDescription() const { return m_mainText; }
    [[nodiscard]] std::optional<std::string> localizedFailureReason() const {
        return userInfoValue(localizedFailureReasonErrorKey);
    }
    // Empty when the kind has none.
    [[nodiscard]] const std::string& localizedRecoverySuggestion() const { return m_recovery; }
    [[nodiscard]] const char* what() const noexcept override { return m_mainText.c_str(); }

    friend bool operator==(const ImageKitError& a, const ImageKitError& b) { return a.m_kind == b.m_kind; }

private:
    // Kinds about documents that cannot be opened give their text as the failure reason.
    [[nodiscard]] bool isFailureReason() const { return static_cast<int>(m_kind) <= 10; }

    ImageKitErrorKind m_kind;
    std::string m_mainText;
    std::string m_recovery;
};

} // namespace qik
