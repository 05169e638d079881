#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Support/Localization.hpp"

namespace qik {

namespace {

std::string localized(std::string_view key) { return localizedString(key); }

std::string applicationName() {
    if (auto main = fnd::Bundle::main()) {
        if (auto name = main->infoString(fnd::bundleNameKey); name && !name->empty()) {
            return *name;
        }
    }
    return "Image Application";
}

std::string updateSuggestion() {
    return localized("To open this document you need to update your copy of ") + "\u201C" + applicationName() +
           "\u201D.";
}

// Where a problem recurs the user is asked to report it; the address is a setting.
constexpr std::string_view kReportSuggestion =
    "If the problem persists, please report it to the support address given in the application's help.";

} // namespace

ImageKitError::ImageKitError(ImageKitErrorKind kind) : m_kind(kind) {
    switch (kind) {
    case ImageKitErrorKind::newerFileFormatVersion:
        m_description = localized("The document has been saved in a newer, incompatible file format version.");
        m_recovery = updateSuggestion();
        break;
    case ImageKitErrorKind::documentTooBig:
        m_description = localized("The document is too big to be opened on this computer.");
        break;
    case ImageKitErrorKind::unsupportedColorDepth:
        m_description = localized("The document is saved with an unsupported color depth.");
        break;
    case ImageKitErrorKind::unsupportedColorModel:
        m_description = localized("The document is saved in an unsupported color model.");
        break;
    case ImageKitErrorKind::unsupportedResolution:
        m_description = localized("The image resolution of this document is not supported.");
        m_recovery = updateSuggestion();
        break;
    case ImageKitErrorKind::unsupportedLayerType:
        m_description = localized("The document cannot be opened because it contains an unsupported layer type.");
        m_recovery = updateSuggestion();
        break;
    case ImageKitErrorKind::unsupportedTransformType:
        m_description = localized("The document contains an unsupported transform type.");
        m_recovery = updateSuggestion();
        break;
    case ImageKitErrorKind::unsupportedAdjustmentLayer:
        m_description =
            localized("The document cannot be opened because it contains an unsupported adjustment layer.");
        m_recovery = updateSuggestion();
        break;
    case ImageKitErrorKind::newerFilterVersion:
        m_description = localized(
            "The document cannot be opened because it contains a filter that has been written with a newer version.");
        m_recovery = updateSuggestion();
        break;
    case ImageKitErrorKind::unsupportedColorLookupTable:
        m_description = localized("This color lookup table is not compatible.");
        break;
    case ImageKitErrorKind::colorSpaceConversion:
        m_description = localized("The color space could not be converted.");
        break;
    case ImageKitErrorKind::depthConversion:
        m_description = localized("The color depth could not be converted.");
        break;
    case ImageKitErrorKind::lockedLayer:
        m_description = localized("This layer cannot be edited because it is locked.");
        m_recovery = localized("Unlock this layer and try again.");
        break;
    case ImageKitErrorKind::machineLearning:
        m_description = localized("An error occurred while employing artificial intelligence.");
        break;
    case ImageKitErrorKind::noSubjectDetected:
        m_description = localized("No subject has been detected.");
        break;
    case ImageKitErrorKind::outOfMemory:
        m_description = localized("An out of memory error occurred.");
        m_recovery = localized("Close other documents or applications and try again.");
        break;
    case ImageKitErrorKind::unknownError:
    case ImageKitErrorKind::unknown:
        m_description = localized("An unknown error occurred.");
        m_recovery = localized(kReportSuggestion);
        break;
    case ImageKitErrorKind::internalInconsistency:
        m_description = localized("An internal inconsistency has been detected.");
        m_recovery = localized("Save your documents to a new destination and restart the application. ") +
                     localized(kReportSuggestion);
        break;
    }
}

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
    case ImageKitErrorKind::unsupportedResolution:
        return 105;
    case ImageKitErrorKind::unsupportedLayerType:
        return 104;
    case ImageKitErrorKind::unsupportedTransformType:
        return 108;
    case ImageKitErrorKind::unsupportedAdjustmentLayer:
        return 109;
    case ImageKitErrorKind::newerFilterVersion:
        return 107;
    case ImageKitErrorKind::unsupportedColorLookupTable:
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
    case ImageKitErrorKind::outOfMemory:
        return 700;
    case ImageKitErrorKind::unknownError:
        return 701;
    case ImageKitErrorKind::internalInconsistency:
        return 702;
    case ImageKitErrorKind::unknown:
        return 900;
    }
    return 900;
}

} // namespace qik
