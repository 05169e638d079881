#include "CorvaloApp/Document/ErrorHandling.hpp"

#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Document/ImageDocument.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QGuiApplication>

namespace corvalo {

namespace {

std::string errorText(std::string_view key, std::string_view comment) { return fnd::localizedString(key, comment); }

std::shared_ptr<ImageDocument> requireImageDocument(const std::shared_ptr<qik::ImageKitDocument>& document,
                                                    bool needsFileType) {
    auto imageDocument = std::dynamic_pointer_cast<ImageDocument>(document);
    if (!imageDocument || (needsFileType && !imageDocument->fileType())) {
        QTK_FATAL("Recovery attempter must be an ImageDocument.");
    }
    return imageDocument;
}

std::string errorApplicationName() {
    if (qApp && !QGuiApplication::applicationDisplayName().isEmpty()) {
        return QGuiApplication::applicationDisplayName().toStdString();
    }
    if (const auto name = fnd::Bundle::main()->infoString(fnd::bundleNameKey)) {
        return *name;
    }
    return "Image Application";
}

std::string typeDescription(const ImageDocument& document) {
    const std::string description = FileTypes::localizedDescription(document.fileType().value_or(""));
    return description.empty() ? "<unknown file type>" : description;
}

std::vector<std::string> options(std::initializer_list<std::pair<std::string_view, std::string_view>> buttons) {
    std::vector<std::string> out;
    for (const auto& [title, comment] : buttons) {
        out.push_back(errorText(title, comment));
    }
    return out;
}

constexpr std::pair<std::string_view, std::string_view> convertButton{
    "Convert", "Button choice that allows the user to convert the document into native format."};
constexpr std::pair<std::string_view, std::string_view> cancelButton{"Cancel",
                                                                     "Button choice that allows the user to cancel."};
constexpr std::pair<std::string_view, std::string_view> duplicateButton{
    "Duplicate", "Button choice that allows the user to duplicate the document."};
constexpr std::pair<std::string_view, std::string_view> overwriteButton{
    "Overwrite", "Button choice allowing user to overwrite the document."};

} // namespace

std::string formatLocalized(std::string_view format, const std::vector<std::string>& arguments) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == '@' || format[i + 1] == 'i')) {
            if (next < arguments.size()) {
                out += arguments[next];
            }
            ++next;
            ++i;
            continue;
        }
        out += format[i];
    }
    return out;
}

DocumentError makeDocumentError(int code, const std::shared_ptr<qik::ImageKitDocument>& document) {
    DocumentError error;
    error.code = code;
    const auto s1 = [] {
        return formatLocalized(
            errorText(
                "You can convert this document into the native file format for %@ documents to edit this document in "
                "place. Or you can duplicate this document to edit a copy.",
                "Contents of alert panel prompting the user to duplicate to the native file format."),
            {errorApplicationName()});
    };
    if (code >= 100 && code <= 104) {
        const auto imageDocument = requireImageDocument(document, true);
        const std::string type = typeDescription(*imageDocument);
        switch (code) {
        case 100:
            error.localizedDescription = formatLocalized(
                errorText("A document with layers cannot be saved as \"%@\".",
                          "Title of alert panel prompting the user to duplicate to the native file format "
                          "because the file is layered."),
                {type});
            break;
        case 101: {
            const auto& container = imageDocument->pageContainer();
            const int depth = container && container->count() > 0 ? (*container)[0]->bitDepth() : 0;
            error.localizedDescription = formatLocalized(
                errorText("A document with %i bit color depth cannot be saved as \"%@\".",
                          "Title of alert panel prompting the user to duplicate to the native file format "
                          "because the file is in a high bit depth depths."),
                {std::to_string(depth), type});
            break;
        }
        case 102:
            error.localizedDescription = formatLocalized(
                errorText("A document with multiple pages cannot be saved as \"%@\".",
                          "Title of alert panel prompting the user to duplicate to the native file format "
                          "because the file contains multiple pages."),
                {type});
            break;
        case 103:
            error.localizedDescription = formatLocalized(
                errorText("A document with multiple color spaces or bit depths cannot be saved as \"%@\".",
                          "Title of alert panel prompting the user to duplicate to the native file format "
                          "because the file contains multiple color spaces or bit depths."),
                {type});
            break;
        default:
            error.localizedDescription = formatLocalized(
                errorText("The document \"%@\" cannot be saved as \"%@\".",
                          "Title of alert panel prompting the user to duplicate to the native file format."),
                {imageDocument->displayName(), type});
            break;
        }
        error.localizedRecoverySuggestion = s1();
        error.localizedRecoveryOptions = options({convertButton, cancelButton, duplicateButton});
        error.recoveryAttempter = imageDocument;
        return error;
    }
    if (code == 105 || code == 106) {
        error.recoveryAttempter = requireImageDocument(document, false);
        error.localizedDescription =
            errorText("Do you want to modify this document in place?",
                      "Title of alert panel which brings up a warning about saving over the same "
                      "document");
        if (code == 105) {
            error.localizedRecoverySuggestion = errorText(
                "This document was imported lossily from a file format of which not all information could have "
                "been read. Modifying this document in place might cause you to lose some of the additional "
                "image data, styling, or meta data.",
                "Contents of alert panel warning the user of overwriting a lossily imported file.");
            error.localizedRecoveryOptions = options({duplicateButton, cancelButton, overwriteButton});
        } else {
            error.localizedRecoverySuggestion = errorText(
                "This document is saved in a file format with lossy image compression. The image quality will "
                "degrade each time this document is opened, edited and resaved in this file format.",
                "Contents of alert panel warning the user of overwriting a document in lossy compression format.");
            error.localizedRecoveryOptions = options({overwriteButton, cancelButton, duplicateButton});
        }
        return error;
    }
    if (code == ErrorConstants::internalInconsistency) {
        error.localizedDescription =
            errorText("An internal inconsistency has been detected.", "Internal inconsistency error description.");
        error.localizedRecoverySuggestion =
            errorText("Save your documents to a new destination and restart the application. If you reproducably "
                      "encounter this error, consider reporting this problem at " +
                          std::string(supportEmailAddress) + ".",
                      "Internal inconsistency recovery suggestion.");
        return error;
    }
    error.localizedDescription = errorText("An unknown error occurred.", "Unknown error description.");
    return error;
}

} // namespace corvalo
