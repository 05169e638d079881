// The rows that other responders serve by their ids (the File menu's document commands,
// the application's commands), and the main menu's layout, which the menus are built from.
#include "CorvaloApp/Commands/CommandRegistry.hpp"

#include <QKeySequence>

namespace corvalo {

namespace {
namespace servedRows {

// Describes commands by id, title, scope and shortcut alone, and lays out the main menu and the
// canvas context menu as lists of such ids. The rows made here set neither enabled nor perform,
// which keep the defaults of Command. The layouts refer to commands purely by string, mixing ids
// from this table with ids of other command families, so an id must be spelled the same in both
// places. An empty entry stands between groups of ids and names no command.
Command served(std::string_view id, const char* key, CommandScope scope, QKeySequence shortcut = {}) {
    Command row;
    row.id = id;
    row.titleKey = key;
    row.scope = scope;
    row.shortcut = std::move(shortcut);
    return row;
}

} // namespace servedRows
} // namespace

// Being in this table does not put a command in a menu: resetRequestReview and newAdjustmentLayer
// have rows here but no place in mainMenuLayout. The reverse holds too, as placeFiles and
// performClose are in the File menu without a row here. When an id is renamed, the compiler won't
// notice a layout that still has the old one.
std::vector<Command> servedCommands() {
    using servedRows::served;
    constexpr auto app = CommandScope::application;
    constexpr auto document = CommandScope::document;
    // Standard keys such as QKeySequence::New take the platform's own binding, while those spelled
    // out with Qt::CTRL are fixed combinations, with Qt reading Qt::CTRL as the Command key on
    // macOS. Rows without a shortcut argument get an empty QKeySequence.
    return {
        served("newDocument", "New", app, QKeySequence::New),
        served("openDocument", "Open…", app, QKeySequence::Open),
        served("previewDocument", "Preview Document…", app),
        served("importFromDevice", "Import From Device…", app),
        served("showPreferences", "Preferences…", app, QKeySequence(Qt::CTRL | Qt::Key_Comma)),
        served("terminate", "Quit", app, QKeySequence(Qt::CTRL | Qt::Key_Q)),
        served("showResourceManager", "Resource Manager…", app),
        served("showGradientDesigner", "Gradient Designer", app),
        served("showWhatsNew", "What's New", app),
        served("openWhatsNewInHelp", "What's New in Help", app),
        served("showAcknowledgments", "Acknowledgements", app),
        served("resetRequestReview", "Reset Review Request", app),
        served("addDocumentWindow", "New Window", document),
        served("saveDocument", "Save", document, QKeySequence::Save),
        served("saveDocumentAs", "Save As…", document, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
        served("duplicateDocument", "Duplicate", document, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)),
        served("revertDocumentToSaved", "Revert to Saved", document),
        served("revertDocumentToPreviousVersion", "Revert to Previous Version", document),
        served("exportDocument", "Export…", document),
        served("printDocument", "Print…", document, QKeySequence::Print),
        // The toolbar's button that opens the adjustment-layer menu.
        served("newAdjustmentLayer", "Adjustment Layer", CommandScope::window),
    };
}

// Built once, on the first call, and returned by reference from then on. adjustmentsMenuLayout and
// filterMenuSections are therefore read a single time, and a later change in what they return
// would not show up here.
const std::vector<MenuSection>& mainMenuLayout() {
    // Each section gives its title, then its own ids, then any nested sections: Image has ids and
    // a nested Rotate section, while Filter leaves its ids empty and consists of nested sections
    // alone. The ampersand marks the letter Qt uses as the mnemonic, which is why Filter has it
    // before the r, File already using F.
    static const std::vector<MenuSection> layout = {
        {"&File",
         {"newDocument",
          "openDocument",
          "importFromDevice",
          "placeFiles",
          "previewDocument",
          {},
          "performClose",
          "saveDocument",
          "saveDocumentAs",
          "duplicateDocument",
          "revertDocumentToSaved",
          "revertDocumentToPreviousVersion",
          {},
          "exportDocument",
          {},
          "printDocument",
          {},
          "showPreferences",
          "terminate"}},
        {"&Edit",
         {"undo",
          "redo",
          {},
          "cut",
          "copy",
          "paste",
          "duplicate",
          "delete",
          "erase",
          "fill",
          "stroke",
          "defineBrushTip",
          "definePattern"}},
        {"&View",
         {"zoomIn",
          "zoomOut",
          "zoomToFit",
          "zoom1To1",
          "zoom100Percent",
          "centerPage",
          {},
          "togglePixelGrid",
          "setSelectionAsMarchingAnts",
          "setSelectionAsColorOverlay",
          "setSelectionHidden",
          "toggleSnapping",
          {},
          "toggleLayerInspector",
          "toggleToolsInspector",
          "toggleHistogram",
          "toggleViewOptionsBar",
          "toggleAllInspectors"}},
        {"&Select",
         {"selectPersons",
          "selectMainSubject",
          "selectForeground",
          "selectBackground",
          {},
          "selectAll",
          "invertSelectionMask",
          "discardSelectionMask",
          "saveSelectionMask",
          "saveLoadSelectionMask"}},
        {"&Pages", {"addEmptyPage", "copyPage", "pastePage", "duplicatePage", "deletePage"}},
        {"&Image",
         {"resizeImage",
          "expandCanvas",
          {},
          "cropToSelection",
          "trim",
          "revealAll",
          {},
          "changeBitDepth",
          "changeColorSpace",
          {},
          "togglePageIsShowingLayerEffects"},
         {{"&Rotate",
           {"rotatePage90Degrees",
            "rotatePage180Degrees",
            "rotatePage270Degrees",
            "rotatePageArbitrarily",
            {},
            "flipPageHorizontally",
            "flipPageVertically",
            {},
            "rotateAllPages90Degrees",
            "rotateAllPages180Degrees",
            "rotateAllPages270Degrees",
            {},
            "flipAllPagesHorizontally",
            "flipAllPagesVertically"}}},
         {2}},
        {"&Adjustments", adjustmentsMenuLayout()},
        {"Filte&r", {}, filterMenuSections()},
        {"&Tools",
         {"selectInfoToolGroup", "selectMaskingToolGroup", "selectLassoToolGroup", "selectFillMaskingToolGroup",
          "selectBrushToolGroup", "selectEraseToolGroup", "selectFillToolGroup", "selectTransformToolGroup",
          "selectAdjustToolGroup", "selectRetouchToolGroup", "selectRepairToolGroup", "selectDistortToolGroup"}},
        {"&Window", {"addDocumentWindow", {}, "showResourceManager", "showGradientDesigner"}},
        {"&Help", {"showWhatsNew", "openWhatsNewInHelp", "showAcknowledgments"}},
    };
    return layout;
}

// Every id here also stands in the Edit or View section of the main menu, so a renamed id has to
// be changed in both layouts. Built once like the main layout, with the empty entries parting
// history, editing and zooming.
const MenuLayout& canvasContextMenuLayout() {
    static const MenuLayout layout = {"undo",   "redo", {},       "cut",     "copy",      "paste",   "duplicate",
                                      "delete", {},     "zoomIn", "zoomOut", "zoomToFit", "zoom1To1"};
    return layout;
}

} // namespace corvalo
