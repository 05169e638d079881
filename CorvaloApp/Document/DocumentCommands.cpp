/*
 * Holds the document's actions as a table of rows, each pairing an id with a check and a function
 * that runs it. A caller looks a row up by id, asks the check whether the item is enabled, and
 * then calls the function with the document. The rows keep no state: the answers are worked out
 * from the document at each call, or from the installed export handler.
 */
#include "CorvaloApp/Document/DocumentCommands.hpp"

#include "CorvaloApp/Document/ErrorHandling.hpp"
#include "CorvaloApp/Document/ImageAppDocumentController.hpp"
#include "CorvaloApp/Document/ImageDocument.hpp"
#include "Platform/foundation/Bundle.hpp"

#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace corvalo {

namespace {
namespace documentRows {

DocumentCommandAnswer always(const ImageDocument&) { return {.enabled = true}; }

// exec() blocks until the print dialog is closed, and the printer carries the user's settings from
// it into printTo. Cancelling prints nothing.
void print(ImageDocument& document) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(document.displayName()));
    QPrintDialog dialog(&printer, ImageAppDocumentController::windowFor(&document));
    if (dialog.exec() == QDialog::Accepted) {
        document.printTo(printer);
    }
}

} // namespace documentRows
} // namespace

const std::vector<DocumentCommand>& documentCommands() {
    using documentRows::always;
    // Built at the first call and unchanged after that, so pointers to its rows stay valid until
    // the program ends. The lambdas capture nothing, as they must convert to plain function
    // pointers.
    static const std::vector<DocumentCommand> rows = {
        {"saveDocument", always, [](ImageDocument& document) { document.saveDocument(); }},
        {"saveDocumentAs", always, [](ImageDocument& document) { document.saveDocumentAs(); }},
        {"duplicateDocument", always,
         [](ImageDocument& document) {
             try {
                 document.duplicate();
             } catch (...) {
                 ImageAppDocumentController::shared().presentError(std::current_exception(), &document);
             }
         }},
        {"printDocument", always, documentRows::print},
        {"revertDocumentToSaved",
         [](const ImageDocument& document) {
             // An untitled document has no saved file to go back to, and an unedited one has
             // nothing to discard.
             return DocumentCommandAnswer{.enabled = !document.isUntitled() && document.isDocumentEdited()};
         },
         [](ImageDocument& document) { document.revertToSaved(); }},
        {"revertDocumentToPreviousVersion",
         [](const ImageDocument& document) {
             return DocumentCommandAnswer{.enabled = document.previousVersion().has_value()};
         },
         [](ImageDocument& document) { document.revertToPreviousVersion(); }},
        // Off without the export panel the application installs.
        {"exportDocument",
         [](const ImageDocument&) {
             return DocumentCommandAnswer{.enabled = static_cast<bool>(ImageDocument::exportHandler)};
         },
         [](ImageDocument& document) {
             // Tested again, since calling an empty std::function throws and a caller might run
             // the row without asking first.
             if (ImageDocument::exportHandler) {
                 ImageDocument::exportHandler(document);
             }
         }},
        {"addDocumentWindow",
         [](const ImageDocument& document) {
             // The title is made anew each time, so it follows the document's name: for Photo it
             // reads New Window for "Photo" in English.
             return DocumentCommandAnswer{
                 .enabled = true,
                 .title = QString::fromStdString(formatLocalized(
                     fnd::localizedString("New Window for \"%@\"", "New window for a document menu item"),
                     {document.displayName()}))};
         },
         [](ImageDocument& document) { document.addDocumentWindow(); }},
    };
    return rows;
}

// Ids are compared exactly, case included, and the first match wins, so each id should appear once
// in the table.
const DocumentCommand* findDocumentCommand(std::string_view id) {
    const auto& rows = documentCommands();
    const auto it = std::ranges::find(rows, id, &DocumentCommand::id);
    return it == rows.end() ? nullptr : &*it;
}

} // namespace corvalo
