/*
 * Turns failures into text a dialog can show and builds the application's own errors from numeric
 * codes. errorSentence reduces any caught exception to one sentence; makeOpenError wraps that
 * sentence as the suggestion of an error that names the file. makeDocumentError picks the texts,
 * buttons and recovery document for a code, filling placeholders through formatLocalized. Codes
 * that offer buttons need an ImageDocument and end the program without one, so the code has to
 * match the document passed. Nothing is kept between calls.
 */
#include "CorvaloApp/Document/ErrorHandling.hpp"

#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Document/ImageDocument.hpp"
#include "Platform/compression/CompressionError.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Import/DocumentOpening.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QGuiApplication>
#include <QObject>

namespace corvalo {

namespace {

// The English sentence is itself the lookup key, so rewording a sentence at a call also changes
// the key its translations are found under.
std::string errorText(std::string_view key, std::string_view comment) { return fnd::localizedString(key, comment); }

// A null document takes the same path as one of another class: the cast yields null for both, and
// the program ends. With needsFileType false, a document without a type is accepted.
std::shared_ptr<ImageDocument> requireImageDocument(const std::shared_ptr<qik::ImageKitDocument>& document,
                                                    bool needsFileType) {
    auto imageDocument = std::dynamic_pointer_cast<ImageDocument>(document);
    if (!imageDocument || (needsFileType && !imageDocument->fileType())) {
        QTK_FATAL("Recovery attempter must be an ImageDocument.");
    }
    return imageDocument;
}

// Tries the display name, then the bundle's name, then a fixed text, so the sentence that contains
// it never has a gap. qApp is tested first because it is null while no application object exists.
std::string errorApplicationName() {
    if (qApp && !QGuiApplication::applicationDisplayName().isEmpty()) {
        return QGuiApplication::applicationDisplayName().toStdString();
    }
    if (const auto name = fnd::Bundle::main()->infoString(fnd::bundleNameKey)) {
        return *name;
    }
    return "Image Application";
}

// An empty description, as FileTypes gives for an identifier the type table does not know, becomes
// the placeholder, so a message never ends in empty quotes.
std::string typeDescription(const ImageDocument& document) {
    const std::string description = FileTypes::localizedDescription(document.fileType().value_or(""));
    return description.empty() ? "<unknown file type>" : description;
}

// The stored order is the order given, and it differs by code: 105 starts with Duplicate, 106 with
// Overwrite. Only the title is kept; the second text of a pair goes to the lookup alone.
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

// Separates failures while writing from all other PSD errors, whose text errorSentence takes from
// the engine instead.
bool isWriteError(const qio::PSDError& error) {
    return error.code() == qio::PSDErrorCode::writeUnknownError ||
           error.code() == qio::PSDErrorCode::writeUnableToCreateMetaData ||
           error.code() == qio::PSDErrorCode::writeParameterError;
}

} // namespace

// Rethrows the exception to learn its type, so the order of the handlers decides the sentence: a
// handler for std::exception placed earlier would catch DocumentError and bad_alloc and show their
// what() text. The pointer must hold an exception, since rethrowing a null one is undefined.
std::string errorSentence(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const DocumentError& e) {
        return e.localizedDescription;
    } catch (const qio::PSDError& e) {
        // Its own text is the code's name.
        if (isWriteError(e)) {
            return errorText("The file could not be saved.", "A file could not be written.");
        }
        return qik::errorDescription(e);
    } catch (const imageio::ImageIOError& e) {
        if (e.code() == imageio::ImageIOErrorCode::writeFailed || e.code() == imageio::ImageIOErrorCode::ioError) {
            return errorText("The file could not be read or written.", "A file could not be read or written.");
        }
        return qik::errorDescription(e);
    } catch (const qik::ImageKitError& e) {
        return e.localizedDescription();
    } catch (const fnd::CocoaError& e) {
        // A thrower that wrote the sentence for its file knows best.
        if (e.hasOwnLocalizedDescription()) {
            return e.localizedDescription();
        }
        // These sentences are looked up through Qt's translations, not through errorText, so their
        // translations have to be supplied there. Both codes for a missing file share one
        // sentence.
        switch (e.code()) {
        case fnd::CocoaError::Code::fileReadNoSuchFile:
        case fnd::CocoaError::Code::fileNoSuchFile:
            return QObject::tr("The file doesn’t exist.").toStdString();
        case fnd::CocoaError::Code::fileReadCorruptFile:
            return QObject::tr("The file couldn’t be opened because it isn’t in the correct format.").toStdString();
        case fnd::CocoaError::Code::fileReadUnknown:
            return QObject::tr("The file couldn’t be opened.").toStdString();
        case fnd::CocoaError::Code::fileReadNoPermission:
            return QObject::tr("The file couldn’t be opened because you don’t have permission to view it.")
                .toStdString();
        case fnd::CocoaError::Code::fileWriteNoPermission:
            return QObject::tr("The file couldn’t be saved because you don’t have permission.").toStdString();
        case fnd::CocoaError::Code::fileWriteOutOfSpace:
            return QObject::tr("The file couldn’t be saved because there isn’t enough space.").toStdString();
        case fnd::CocoaError::Code::fileWriteUnknown:
            return QObject::tr("The file couldn’t be saved.").toStdString();
        default:
            // The thrower's sentence, else the code's own.
            return e.localizedDescription();
        }
    } catch (const qck::CompressionError& e) {
        return qik::errorDescription(e);
    } catch (const fnd::DecodingError& e) {
        return qik::errorDescription(e);
    } catch (const std::bad_alloc& e) {
        // Has to stay ahead of the std::exception handler, which would otherwise take it and show
        // the library's bare what() text.
        return qik::errorDescription(e);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Reached for thrown values that are not exceptions, such as an int. This code needs no
        // document, so the call cannot end the program.
        return makeDocumentError(ErrorConstants::unknownError).localizedDescription;
    }
}

// Only the last component of the path is shown: "/home/a/photo.psd" gives “photo.psd”. The cause
// goes into the suggestion, so defaultPresentError shows it as the smaller text below the title.
DocumentError makeOpenError(const std::filesystem::path& file, std::exception_ptr reason) {
    DocumentError error;
    error.code = ErrorConstants::openFailure;
    error.localizedDescription =
        formatLocalized(errorText("The document \u201c%@\u201d could not be opened.",
                                  "Title of alert panel telling the user that a file could not be opened."),
                        {file.filename().string()});
    std::string why = errorSentence(reason);
    // The second rethrow is there only to reach the two kinds whose recovery suggestion is
    // appended after a space. For any other kind the last handler swallows the exception, and the
    // sentence from errorSentence stands alone.
    try {
        std::rethrow_exception(reason);
    } catch (const qik::ImageKitError& e) {
        if (!e.localizedRecoverySuggestion().empty()) {
            why += " " + e.localizedRecoverySuggestion();
        }
    } catch (const qio::PSDError& e) {
        if (const auto suggestion = e.localizedRecoverySuggestion()) {
            why += " " + *suggestion;
        }
    } catch (...) {
    }
    error.localizedRecoverySuggestion = why;
    return error;
}

// Both placeholders are filled alike, by position and not by kind, so a translation must keep
// their order. "%i bit, %@" with {"16", "JPEG"} gives "16 bit, JPEG". Inserted text is not scanned
// again, so a file name containing "%@" stays as it is. A placeholder without an argument
// vanishes, surplus arguments are ignored, and any other percent sign is copied.
std::string formatLocalized(std::string_view format, const std::vector<std::string>& arguments) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == '@' || format[i + 1] == 'i')) {
            if (next < arguments.size()) {
                out += arguments[next];
            }
            ++next;
            // Steps over the placeholder's second character; the loop's own increment steps over
            // the percent sign.
            ++i;
            continue;
        }
        out += format[i];
    }
    return out;
}

// Each group of codes returns from its own branch; what falls through all of them gets the unknown
// error's text.
DocumentError makeDocumentError(int code, const std::shared_ptr<qik::ImageKitDocument>& document) {
    DocumentError error;
    error.code = code;
    // A lambda, so the name and translation are looked up only when a code from 100 to 104 needs
    // them.
    const auto s1 = [] {
        return formatLocalized(
            errorText(
                "You can convert this document into the native file format for %@ documents to edit this document in "
                "place. Or you can duplicate this document to edit a copy.",
                "Contents of alert panel prompting the user to duplicate to the native file format."),
            {errorApplicationName()});
    };
    if (code >= 100 && code <= 104) {
        // Checked before any text is built: every case below dereferences the document and names
        // its type.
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
            // Takes the depth of the first page only. A document without a container or pages
            // reports 0 instead of indexing an empty container.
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
        // Only 104 gets here, as the enclosing range admits nothing else. Its first argument is
        // the document's name and the second the type, matching the order in the sentence.
        default:
            error.localizedDescription = formatLocalized(
                errorText("The document \"%@\" cannot be saved as \"%@\".",
                          "Title of alert panel prompting the user to duplicate to the native file format."),
                {imageDocument->displayName(), type});
            break;
        }
        error.localizedRecoverySuggestion = s1();
        error.localizedRecoveryOptions = options({convertButton, cancelButton, duplicateButton});
        // Shared ownership: the document stays alive as long as the error or a copy of it does,
        // even after its window has closed.
        error.recoveryAttempter = imageDocument;
        return error;
    }
    if (code == 105 || code == 106) {
        // The file type is not required here because neither warning names it.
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
        // The address is joined in before the lookup, so it is part of the key: changing
        // supportEmailAddress also changes the key that translations must match.
        error.localizedRecoverySuggestion =
            errorText("Save your documents to a new destination and restart the application. If you reproducably "
                      "encounter this error, consider reporting this problem at " +
                          std::string(supportEmailAddress) + ".",
                      "Internal inconsistency recovery suggestion.");
        return error;
    }
    // Suggestion and options stay unset, so defaultPresentError shows this sentence alone.
    error.localizedDescription = errorText("An unknown error occurred.", "Unknown error description.");
    return error;
}

} // namespace corvalo
