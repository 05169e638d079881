/*
 * Fixes an error's texts once, in the constructor, which switches on the kind to pick a main text
 * and, for some kinds, a recovery suggestion. Later lookups only read those strings: userInfoValue
 * decides from the kind whether the main text answers as the failure reason or as the description.
 * The numeric code is not stored but mapped from the kind on each call. The small helpers above
 * the constructor put together the two suggestions that contain more than a fixed sentence, the
 * update and the report suggestion.
 */
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

namespace qik {

namespace {

constexpr std::string_view kUpdateFormat = "To open this document you need to update your copy of \"%@\".";
// The trailing space matters: reportSuggestion appends the address directly to this sentence.
constexpr std::string_view kReportSentence =
    "If you reproducably encounter this error, consider reporting this problem at ";
constexpr std::string_view kApplicationNamePlaceholder = "%@";
constexpr std::string_view kDisplayNameKey = "CFBundleDisplayName";
constexpr std::string_view kInfoStringsTable = "InfoPlist";

// The running application's localized name.
std::string applicationName() {
    // The display name is tried before the bundle name, and an empty entry counts as missing. The
    // lookup in the strings table goes by the key, not by the name found; that name is passed
    // along as the unlocalized value.
    if (const auto main = fnd::Bundle::main()) {
        for (const std::string_view key : {kDisplayNameKey, fnd::bundleNameKey}) {
            if (const auto name = main->infoString(key); name && !name->empty()) {
                return main->localizedString(key, *name, kInfoStringsTable);
            }
        }
    }
    // Reached without a main bundle, or when both keys are missing or empty.
    return std::string(ImageKitError::defaultApplicationName);
}

// The application name goes in after localization, so a translation can put the placeholder
// wherever its grammar needs it. Only the first placeholder is replaced, and a text without one is
// returned unchanged.
std::string updateSuggestion() {
    std::string text = localizedString(kUpdateFormat);
    if (const auto at = text.find(kApplicationNamePlaceholder); at != std::string::npos) {
        text.replace(at, kApplicationNamePlaceholder.size(), applicationName());
    }
    return text;
}

// The address and the full stop are added outside the localized text, so a translation has to end
// where an address can follow.
std::string reportSuggestion() {
    return localizedString(kReportSentence) + std::string(ImageKitError::supportEmailAddress) + ".";
}

} // namespace

// A kind without a case here would leave both texts empty, and what() would then return an empty
// string. A new kind therefore needs a case here and another in code(). Kinds that set no recovery
// text leave it empty, which userInfoValue reports as no entry.
ImageKitError::ImageKitError(ImageKitErrorKind kind) : m_kind(kind) {
    switch (kind) {
    case ImageKitErrorKind::newerFileFormatVersion:
        m_mainText = localizedString("The document has been saved in a newer, incompatible file format version.");
        m_recovery = updateSuggestion();
        break;
    case ImageKitErrorKind::documentTooBig:
        m_mainText = localizedString("The document is too big to be opened on this computer.");
        break;
    case ImageKitErrorKind::unsupportedColorDepth:
        m_mainText = localizedString("The document is saved with an unsupported color depth.");
        break;
    case ImageKitErrorKind::unsupportedColorModel:
        m_mainText = localizedString("The document is saved in an unsupported color model.");
        break;
    case ImageKitErrorKind::unsupportedLayerType:
        m_mainText = localizedString("The document cannot be opened because it contains an unsupported layer type.");
        m_recovery = updateSuggestion();
        break;
    case ImageKitErrorKind::unsupportedResolution:
        m_mainText = localizedString("The image resolution of this document is not supported.");
        m_recovery = updateSuggestion();
        break;
    case ImageKitErrorKind::unsupportedFilterType:
        m_mainText = localizedString("The document cannot be opened because it contains an unsupported filter type.");
        m_recovery = updateSuggestion();
        break;
    case ImageKitErrorKind::newerFilterVersion:
        m_mainText = localizedString(
            "The document cannot be opened because it contains a filter that has been written with a newer version.");
        m_recovery = updateSuggestion();
        break;
    case ImageKitErrorKind::unsupportedTransformType:
        m_mainText = localizedString("The document contains an unsupported transform type.");
        m_recovery = updateSuggestion();
        break;
    case ImageKitErrorKind::unsupportedAdjustmentLayer:
        m_mainText =
            localizedString("The document cannot be opened because it contains an unsupported adjustment layer.");
        m_recovery = updateSuggestion();
        break;
    case ImageKitErrorKind::incompatibleColorLookupTable:
        m_mainText = localizedString("This color lookup table is not compatible.");
        break;
    case ImageKitErrorKind::colorSpaceConversion:
        m_mainText = localizedString("The color space could not be converted.");
        break;
    case ImageKitErrorKind::depthConversion:
        m_mainText = localizedString("The color depth could not be converted.");
        break;
    case ImageKitErrorKind::lockedLayer:
        m_mainText = localizedString("This layer cannot be edited because it is locked.");
        m_recovery = localizedString("Unlock this layer and try again.");
        break;
    case ImageKitErrorKind::machineLearning:
        m_mainText = localizedString("An error occurred while employing artificial intelligence.");
        m_recovery = reportSuggestion();
        break;
    case ImageKitErrorKind::noSubjectDetected:
        m_mainText = localizedString("No subject has been detected.");
        break;
    case ImageKitErrorKind::emptyRepairArea:
        m_mainText = localizedString("The area couldn't be repaired because it's empty.");
        break;
    case ImageKitErrorKind::noEnvironmentPixels:
        m_mainText =
            localizedString("The repair couldn't be completed because there are no environment pixels available.");
        break;
    case ImageKitErrorKind::outOfMemory:
        m_mainText = localizedString("An out of memory error occurred.");
        m_recovery = localizedString("Close other documents or applications and try again.");
        break;
    // Both kinds share their texts and differ to a caller only in kind() and code(), which gives
    // 701 for the first and 900 for the second.
    case ImageKitErrorKind::unknownError:
    case ImageKitErrorKind::unknown:
        m_mainText = localizedString("An unknown error occurred.");
        m_recovery = reportSuggestion();
        break;
    case ImageKitErrorKind::internalInconsistency:
        m_mainText = localizedString("An internal inconsistency has been detected.");
        // The first sentence ends in a space because the report sentence is joined straight onto
        // it.
        m_recovery = localizedString("Save your documents to a new destination and restart the application. ") +
                     reportSuggestion();
        break;
    }
}

// The main text appears under exactly one of two keys, never both. For example,
// incompatibleColorLookupTable (10) answers the failure reason key and gives nothing for the
// description, while colorSpaceConversion (11) does the reverse. Callers that just want a text to
// show can use localizedDescription(), which works for both groups.
std::optional<std::string> ImageKitError::userInfoValue(std::string_view key) const {
    if (key == localizedRecoverySuggestionErrorKey) {
        return m_recovery.empty() ? std::nullopt : std::optional(m_recovery);
    }
    if (key == localizedFailureReasonErrorKey) {
        return isFailureReason() ? std::optional(m_mainText) : std::nullopt;
    }
    if (key == localizedDescriptionKey) {
        return isFailureReason() ? std::nullopt : std::optional(m_mainText);
    }
    return std::nullopt;
}

// The codes are spelled out because they cannot be computed from the enumeration: kinds 0 to 10
// give 100 to 110, but 13 gives 210 and 14 gives 300. isFailureReason() compares the kind's number
// and not this code, so inserting a kind among the first eleven would shift that boundary even if
// the codes here stayed the same.
int ImageKitError::code() const {
    switch (m_kind) {
    case ImageKitErrorKind::newerFileFormatVersion:
        return 100;
    case ImageKitErrorKind::documentTooBig:
        return 101;
    case ImageKitErrorKind::unsupportedColorDepth:
        return 102;
    case ImageKitErrorKind::unsupportedColorModel:
        return 103;
    case ImageKitErrorKind::unsupportedLayerType:
        return 104;
    case ImageKitErrorKind::unsupportedResolution:
        return 105;
    case ImageKitErrorKind::unsupportedFilterType:
        return 106;
    case ImageKitErrorKind::newerFilterVersion:
        return 107;
    case ImageKitErrorKind::unsupportedTransformType:
        return 108;
    case ImageKitErrorKind::unsupportedAdjustmentLayer:
        return 109;
    case ImageKitErrorKind::incompatibleColorLookupTable:
        return 110;
    case ImageKitErrorKind::colorSpaceConversion:
        return 200;
    case ImageKitErrorKind::depthConversion:
        return 201;
    case ImageKitErrorKind::lockedLayer:
        return 210;
    case ImageKitErrorKind::machineLearning:
        return 300;
    case ImageKitErrorKind::noSubjectDetected:
        return 350;
    case ImageKitErrorKind::emptyRepairArea:
        return 360;
    case ImageKitErrorKind::noEnvironmentPixels:
        return 361;
    case ImageKitErrorKind::outOfMemory:
        return 700;
    case ImageKitErrorKind::unknownError:
        return 701;
    case ImageKitErrorKind::internalInconsistency:
        return 702;
    case ImageKitErrorKind::unknown:
        return 900;
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer; it gets
    // the same code as unknown.
    return 900;
}

} // namespace qik
