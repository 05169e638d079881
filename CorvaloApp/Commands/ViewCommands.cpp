// The View family: zooming and centring the page, the pixel grid and how the selection
// shows, showing and hiding the window's panels (titled by what they would do), and
// closing the window, and switching snapping. The single keys "f" (every panel) and "q" (the next way of showing
// the selection) are rows here too.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "Platform/foundation/UserDefaults.hpp"

namespace corvalo {

namespace {
namespace viewRows {

using namespace rows;
using Display = WindowState::SelectionDisplay;

// A change of the view: offered while a page is shown, as `answer` says (else enabled).
Command viewRow(std::string_view id, const char* key, const char* comment, ViewChange change,
                std::function<CommandAnswer(const WindowState&)> answer = {}) {
    Command row;
    row.id = id;
    row.titleKey = key;
    row.titleComment = comment;
    row.enabled = [answer = std::move(answer)](const WindowState& s, const CommandItem&) {
        if (!showsPage(s)) {
            return CommandAnswer{};
        }
        return answer ? answer(s) : enabledIf(true);
    };
    row.perform = [change](CommandContext& context, const WindowState&, const CommandItem&) {
        context.changeView(change);
        return true;
    };
    return row;
}

// "Hide …" while shown, "Show …" while hidden.
CommandAnswer toggleTitle(bool enabled, bool shown, const char* hide, const char* show, const char* hideComment,
                          const char* showComment) {
    auto answer = enabledIf(enabled);
    answer.title = shown ? localized(hide, hideComment) : localized(show, showComment);
    return answer;
}

// The row as a toolbar item too.
Command onToolbar(Command row, const char* title, std::function<bool(const WindowState&)> enabled,
                  bool duringModalDialog = false) {
    row.toolbarTitleKey = title;
    row.toolbarEnabled = std::move(enabled);
    row.availableDuringModalDialog = duringModalDialog;
    return row;
}

Command displayRow(std::string_view id, const char* key, Display display, ViewChange change) {
    return viewRow(id, key, "", change, [display](const WindowState& s) {
        auto answer = enabledIf(true);
        answer.check = s.selectionDisplay == display ? CheckState::on : CheckState::off;
        return answer;
    });
}

} // namespace viewRows
} // namespace

std::vector<Command> viewCommands() {
    using namespace viewRows;
    std::vector<Command> made = {
        viewRow("zoomIn", "Zoom In", "", ViewChange::zoomIn),
        viewRow("zoomOut", "Zoom Out", "", ViewChange::zoomOut),
        viewRow("zoomToFit", "Zoom to Fit", "", ViewChange::zoomToFit),
        viewRow("zoom1To1", "Actual Pixels", "", ViewChange::zoom1To1),
        viewRow("zoom100Percent", "Print Size", "", ViewChange::zoomToPrintSize),
        viewRow("centerPage", "Center Page", "", ViewChange::centerPage),
        viewRow("togglePixelGrid", "Show Pixel Grid", "Show Pixel Grid menu item", ViewChange::togglePixelGrid,
                [](const WindowState& s) {
                    return toggleTitle(true, s.showingPixelGrid, "Hide Pixel Grid", "Show Pixel Grid",
                                       "Hide Pixel Grid menu item", "Show Pixel Grid menu item");
                }),
        displayRow("setSelectionAsMarchingAnts", "Selection as Marching Ants", Display::marchingAnts,
                   ViewChange::showSelectionAsMarchingAnts),
        displayRow("setSelectionAsColorOverlay", "Selection as Color Overlay", Display::colorOverlay,
                   ViewChange::showSelectionAsColorOverlay),
        displayRow("setSelectionHidden", "Hide Selection", Display::hidden, ViewChange::hideSelection),
        onToolbar(viewRow("toggleLayerInspector", "Hide Layers", "Hide Layers menu item", ViewChange::toggleLayers,
                          [](const WindowState& s) {
                              return toggleTitle(true, s.showingLayers, "Hide Layers", "Show Layers",
                                                 "Hide Layers menu item", "Show Layers menu item");
                          }),
                  "Layers", {}, true),
        // On the toolbar it keeps its plain name, and is off while a modal group is up.
        onToolbar(viewRow("toggleToolsInspector", "Hide Tool Options", "Hide Tool Options menu item",
                          ViewChange::toggleToolOptions,
                          [](const WindowState& s) {
                              return toggleTitle(!s.showingModalToolGroup, s.showingToolOptions, "Hide Tool Options",
                                                 "Show Tool Options", "Hide Tool Options menu item",
                                                 "Show Tool Options menu item");
                          }),
                  "Tool Options", [](const WindowState& s) { return !s.showingModalToolGroup; }),
        viewRow("toggleHistogram", "Show Histogram", "Show Histogram menu item", ViewChange::toggleHistogram,
                [](const WindowState& s) {
                    return toggleTitle(s.showingToolOptions, s.showingToolOptions && s.showingHistogram,
                                       "Hide Histogram", "Show Histogram", "Hide Histogram menu item",
                                       "Show Histogram menu item");
                }),
        viewRow("toggleViewOptionsBar", "Hide View Options", "Show view options menu item",
                ViewChange::toggleViewOptionsBar,
                [](const WindowState& s) {
                    return toggleTitle(true, s.showingViewOptionsBar, "Hide View Options", "Show View Options",
                                       "Show view options menu item", "Show view options menu item");
                }),
        viewRow("toggleAllInspectors", "Toolbar and Panels", "", ViewChange::toggleAllPanels),
    };
    made.back().singleKey = 'f';

    made[0].shortcut = QKeySequence::ZoomIn;
    made[1].shortcut = QKeySequence::ZoomOut;
    made[2].shortcut = QKeySequence(Qt::CTRL | Qt::Key_0);
    made[3].shortcut = QKeySequence(Qt::CTRL | Qt::Key_1);
    // The key alone, without a menu item: the next way of showing the selection.
    Command nextDisplay;
    nextDisplay.id = "toggleSelectionDisplayType";
    nextDisplay.titleKey = "Next Selection Display";
    nextDisplay.singleKey = 'q';
    nextDisplay.enabled = [](const WindowState&, const CommandItem&) { return enabledIf(true); };
    nextDisplay.perform = [](CommandContext& context, const WindowState&, const CommandItem&) {
        context.changeView(ViewChange::nextSelectionDisplay);
        return true;
    };
    made.push_back(std::move(nextDisplay));
    Command close;
    close.id = "performClose";
    close.titleKey = "Close";
    close.shortcut = QKeySequence(Qt::CTRL | Qt::Key_W);
    close.enabled = [](const WindowState&, const CommandItem&) { return enabledIf(true); };
    close.perform = [](CommandContext& context, const WindowState&, const CommandItem&) {
        context.changeView(ViewChange::closeWindow);
        return true;
    };
    close.revalidatesToolbar = false;
    made.push_back(std::move(close));
    // Snapping is the "Snap" default, which the tools read when they snap and the view
    // options bar's button shows; checked while on.
    Command snapping;
    snapping.id = "toggleSnapping";
    snapping.titleKey = "Snap to Guides";
    snapping.titleComment = "Snap to Guides menu item";
    snapping.enabled = [](const WindowState& s, const CommandItem&) {
        auto answer = enabledIf(s.hasDocument);
        answer.check = s.snapping ? CheckState::on : CheckState::off;
        return answer;
    };
    snapping.perform = [](CommandContext&, const WindowState&, const CommandItem&) {
        auto& standard = fnd::UserDefaults::standard();
        standard.set(defaults::snap, fnd::plist::Value(!standard.boolean(defaults::snap)));
        return true;
    };
    snapping.revalidatesToolbar = false;
    made.push_back(std::move(snapping));
    return made;
}

} // namespace corvalo
