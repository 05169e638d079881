// DocumentCommand: one of the document's own actions (the File menu's Save, Revert, Export,
// Print, New Window …) as a row, as the window's are: its id (the menu row's, which carries
// the title and shortcut), whether it may run for the document (retitling the item where it
// says so) and its run. The document answers and runs its actions from these rows by id.
// Main thread.
#pragma once

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace corvalo {

class ImageDocument;

struct DocumentCommandAnswer {
    bool enabled = false;
    // None: the item keeps its title.
    std::optional<QString> title;
};

struct DocumentCommand {
    std::string_view id;
    DocumentCommandAnswer (*enabled)(const ImageDocument& document);
    void (*perform)(ImageDocument& document);
};

[[nodiscard]] const std::vector<DocumentCommand>& documentCommands();
// The document's row of the id; none for an action the document does not answer.
[[nodiscard]] const DocumentCommand* findDocumentCommand(std::string_view id);

} // namespace corvalo
