// WindowValidation: a document window's answers to its actions. The command rows
// (CorvaloApp/Commands) read one WindowState per validation pass and run with the window's
// WindowCommands as their context; validation changes only the item (title, check mark,
// visibility, tag), and toolbar items answer by their rows' toolbar answers. Owned by its
// window controller; main thread.
#pragma once

#include "CorvaloApp/Commands/WindowState.hpp"

#include <optional>
#include <string_view>

class QAction;

namespace corvalo {

class ImageDocumentWindowController;
struct Command;
struct CommandItem;

class WindowValidation final {
public:
    explicit WindowValidation(ImageDocumentWindowController& window) : m_controller(window) {}
    WindowValidation(const WindowValidation&) = delete;
    WindowValidation& operator=(const WindowValidation&) = delete;

    // The window's ActionResponder answers: none for an action without a row.
    [[nodiscard]] std::optional<bool> validateAction(std::string_view action, QAction* item);
    bool performAction(std::string_view action);
    // Within a pass the rows read one WindowState, made on the first row's validation.
    void beginValidationPass() { ++m_validationPassDepth; }
    void endValidationPass();
    // What the command rows read, as the window's selection and state are now.
    [[nodiscard]] WindowState windowState();
    [[nodiscard]] bool validateToolbarItem(std::string_view action);
    // Answers and runs a row for the item (null: none).
    [[nodiscard]] bool validateCommand(const Command& command, QAction* item);
    bool performCommand(const Command& command, const CommandItem& item);
    // Whether a modal dialog of the window runs.
    [[nodiscard]] bool isRunningModalDialogView() const;

private:
    [[nodiscard]] bool passesMultiPageRule() const;
    [[nodiscard]] int selectedRowCount() const;

    ImageDocumentWindowController& m_controller;
    // The validation pass under way (nesting counted) and the state its rows read.
    int m_validationPassDepth = 0;
    std::optional<WindowState> m_validationState;
};

} // namespace corvalo
