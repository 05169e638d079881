// Command: one user action as one row. Its id is the action's identifier (the menu item's
// object name), its title a localisation key, and it may carry a shortcut and a single
// key. `enabled` reads a WindowState and answers whether the action may run, with the
// title, check state, visibility and value the item should show; `perform` runs it through
// a CommandContext. Menus, the toolbar and the keys are built from the rows, and the
// window and the layer panel's context menu answer validation from them. Main thread.
#pragma once

#include <QKeySequence>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <string_view>

class QAction;

namespace corvalo {

class CommandContext;
struct WindowState;

// The one tri-state of menu items: a check item is off, on, or mixed (some of the targets
// have the property). Mixed shows unchecked with a dash.
enum class CheckState { off, on, mixed };

// What validation says of a command for one item.
struct CommandAnswer {
    bool enabled = false;
    // None: the item keeps its title.
    std::optional<QString> title;
    // None: the item is no check item.
    std::optional<CheckState> check;
    std::optional<bool> visible;
    // A value for the item to show: the targets' common colour label (−1: none in common).
    std::optional<qlonglong> tag;
    // The opacity the opacity slider shows.
    std::optional<double> opacity;
};

// What the item being validated or performed brings: its tag (a blend mode, a chosen
// label) and, for the opacity slider, its value.
struct CommandItem {
    // Whether there is an item at all (a run through the dispatcher has none).
    bool isMenuItem = false;
    QVariant tag;
    bool isOpacitySlider = false;
    double sliderValue = 0;
};

// How a menu shows the row: a plain item, or the Layer menu's opacity slider, submenu of
// blend modes (each mode's item tagged with it) or colour label picker.
enum class CommandItemKind { plain, opacitySlider, blendModes, colorLabelPicker };

// Who answers the row: the window with the row's own answer and run, or (the row has
// none) the document or the application delegate, by its id.
enum class CommandScope { window, document, application };

struct Command {
    std::string_view id;
    // The localisation key of the title and its comment; the menus show it until validation
    // retitles the item.
    std::string_view titleKey;
    std::string_view titleComment;
    QKeySequence shortcut;
    // The key that runs the command when no widget takes it (0: none).
    char singleKey = 0;
    CommandItemKind itemKind = CommandItemKind::plain;
    CommandScope scope = CommandScope::window;
    // Whether the toolbar is validated again after a run (not after closing the window,
    // nor after Undo and Redo, which bring the window in line themselves).
    bool revalidatesToolbar = true;
    // As a toolbar item: its title key (empty: the row has no toolbar item), whether it is
    // enabled there (empty: always, while the window has a document), and whether it stays
    // enabled while a dialog of the window runs.
    std::string_view toolbarTitleKey;
    std::string_view toolbarTitleComment;
    std::function<bool(const WindowState&)> toolbarEnabled;
    bool availableDuringModalDialog = false;
    // Empty for a row that another responder serves by its id.
    std::function<CommandAnswer(const WindowState&, const CommandItem&)> enabled;
    // False when the command did not run (the item lacked what it needs).
    std::function<bool(CommandContext&, const WindowState&, const CommandItem&)> perform;
};

// The localised title of the row, and of its toolbar item, as an item's text (a literal '&'
// doubled, so Qt shows it rather than taking it for a shortcut mark).
[[nodiscard]] QString commandTitle(const Command& command);
[[nodiscard]] QString commandToolbarTitle(const Command& command);
// Whether the row's toolbar item is enabled in the state.
[[nodiscard]] bool toolbarItemEnabled(const Command& command, const WindowState& state);
// The check state of `having` of `of` targets: on when all of at least one, off when none.
[[nodiscard]] CheckState countState(std::size_t having, std::size_t of);
// Shows the check state on the item: checkable, checked when on, a dash when mixed, and
// the state kept in its properties for menus that draw it ("state": 1, 0, −1;
// "menuItemState": the CheckState's value).
void applyCheckState(QAction& item, CheckState state);
// Shows the answer on the item: enablement, and what else the answer says (its title as an
// item's text).
void applyAnswer(QAction& item, const CommandAnswer& answer);

// Answers with only an enablement.
[[nodiscard]] inline CommandAnswer enabledIf(bool enabled) { return CommandAnswer{.enabled = enabled}; }

} // namespace corvalo
