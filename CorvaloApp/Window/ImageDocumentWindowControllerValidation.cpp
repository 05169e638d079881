// Whether each of the window's actions may run now, computed afresh on every call from the
// document, the selection and the window's state (menus ask before they open and before a
// shortcut fires; the toolbar after every change). Validation changes only the item: its
// title and check mark. It also performs the actions the window itself answers.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageCropping.hpp"
#include "QuorvinImageKit/Pasteboard/LayerPasteboard.hpp"
#include "QuorvinImageKit/Pasteboard/PagePasteboard.hpp"

#include <QAction>
#include <QItemSelectionModel>

#include <algorithm>
#include <set>
#include <span>

namespace corvalo {

namespace {

struct CanvasCommand {
    bool imageCanvasOnly;
    bool dialogCommand;
    bool acceptsEmptyMask = false;
};

const std::map<std::string, CanvasCommand, std::less<>>& canvasCommands() {
    static const std::map<std::string, CanvasCommand, std::less<>> commands = [] {
        std::map<std::string, CanvasCommand, std::less<>> table;
        for (const auto* name : {"brightnessAndContrast",
                                 "threshold",
                                 "adjustLevels",
                                 "adjustCurves",
                                 "adjustExposureAndGamma",
                                 "posterize",
                                 "adjustShadowsAndHighlights",
                                 "blur",
                                 "gaussianBlur",
                                 "boxBlur",
                                 "discBlur",
                                 "motionBlur",
                                 "radialBlur",
                                 "surfaceBlur",
                                 "bump",
                                 "perspectiveTransform",
                                 "polarCoordinates",
                                 "twirl",
                                 "addNoise",
                                 "reduceNoise",
                                 "halftone",
                                 "pixellate",
                                 "crystallize",
                                 "pointillize",
                                 "sharpenEdges",
                                 "unsharpMask",
                                 "diffuse",
                                 "emboss",
                                 "findEdges",
                                 "convolution",
                                 "highPass",
                                 "minimumMaximum",
                                 "wraparound"}) {
            table.emplace(name, CanvasCommand{false, true});
        }
        for (const auto* name : {"vibrance", "hueSaturation", "colorBalance", "convertToBlackAndWhite", "photoFilter",
                                 "channelMixer", "colorLookup", "applyGradientMap", "selectiveColor"}) {
            table.emplace(name, CanvasCommand{true, true});
        }
        for (const auto* name :
             {"autoEnhance", "desaturate", "equalizeChannles", "solarize", "softenSkin", "reduceRedEye"}) {
            table.emplace(name, CanvasCommand{true, false});
        }
        for (const auto* name : {"average", "despeckle", "fragment"}) {
            table.emplace(name, CanvasCommand{false, false});
        }
        for (const auto* name : {"invert", "equalize"}) {
            table.emplace(name, CanvasCommand{false, false, true});
        }
        return table;
    }();
    return commands;
}

std::optional<ToolGroupKind> groupOfAction(std::string_view action) {
    for (const auto& description : toolGroupDescriptions()) {
        if (description.action == action) {
            return description.kind;
        }
    }
    return std::nullopt;
}

const std::set<std::string, std::less<>>& editActions() {
    static const std::set<std::string, std::less<>> actions = {"copy", "cut", "paste", "duplicate", "delete"};
    return actions;
}

// Actions the window answers that no row limits: enabled while a page is shown.
const std::set<std::string, std::less<>>& unlimitedActions() {
    static const std::set<std::string, std::less<>> actions = {
        "zoomIn",     "zoomOut",      "zoomToFit", "zoom1To1", "zoom100Percent", "centerPage", "toggleAllInspectors",
        "placeFiles", "definePattern"};
    return actions;
}

QString imageDocumentWindowControllerValidationLocalized(const char* key, const char* comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

void validationSetTitle(QAction* item, const QString& title) {
    if (item) {
        item->setText(title);
    }
}

void imageSetState(QAction* item, bool on) {
    if (item) {
        item->setCheckable(true);
        item->setChecked(on);
    }
}

} // namespace

int ImageDocumentWindowController::selectedRowCount() const {
    return static_cast<int>(m_layerTableController->selectedItems().size());
}

bool ImageDocumentWindowController::passesMultiPageRule() const {
    const auto container = pageContainer();
    const auto document = m_document.lock();
    if (!container || container->count() < 2 || !document) {
        return true;
    }
    const auto type = document->fileType();
    if (!type) {
        return true;
    }
    const auto types = m_owner.multiPageTypes();
    return std::ranges::find(types, *type) != types.end();
}

bool ImageDocumentWindowController::validateCanvasCommand(bool imageCanvasOnly, bool dialogCommand,
                                                          bool acceptEmptyMask) {
    const auto item = mostSelectedItem();
    if (!item) {
        return false;
    }
    const auto canvas = std::dynamic_pointer_cast<qik::PaintableCanvas>(paintableCanvas(*item));
    if (!canvas || (imageCanvasOnly && !std::dynamic_pointer_cast<qik::PaintableImageCanvas>(canvas))) {
        return false;
    }
    if (!canvas->canAttachFilterPreview()) {
        return false;
    }
    if (canvas->isEmpty() && !(acceptEmptyMask && std::dynamic_pointer_cast<qik::PaintableMaskCanvas>(canvas))) {
        return false;
    }
    if (selectedRowCount() != 1) {
        return false;
    }
    return !dialogCommand || hasOnlyBaseToolGroup();
}

std::optional<bool> ImageDocumentWindowController::validateAction(std::string_view action, QAction* item) {
    // While a dialog of the window runs, nothing of its menus may.
    if (isRunningModalDialogView()) {
        return false;
    }
    if (action == "undo" || action == "redo") {
        auto* manager = windowWillReturnUndoManager();
        const bool undo = action == "undo";
        const bool enabled = manager && (undo ? manager->canUndo() : manager->canRedo());
        if (item) {
            const std::string name =
                manager && enabled ? (undo ? manager->undoActionName() : manager->redoActionName()) : std::string();
            const QString verb = undo ? QObject::tr("Undo") : QObject::tr("Redo");
            item->setText(name.empty() ? verb : verb + ' ' + QString::fromStdString(name));
        }
        return enabled;
    }
    if (action == "performClose") {
        return true;
    }
    return validateWindowAction(action, item);
}

std::optional<bool> ImageDocumentWindowController::validateWindowAction(std::string_view action, QAction* item) {
    if (const auto creation = validateLayerCreation(action)) {
        return *creation && m_document.lock() && pageContainer();
    }
    const bool isCanvasCommand = canvasCommands().contains(action);
    const bool isToolAction = toolActions().contains(action) || action == "selectTool";
    const auto group = groupOfAction(action);
    static const std::set<std::string, std::less<>> rows = {"copy",
                                                            "paste",
                                                            "duplicate",
                                                            "cut",
                                                            "delete",
                                                            "erase",
                                                            "fill",
                                                            "stroke",
                                                            "discardSelectionMask",
                                                            "saveSelectionMask",
                                                            "saveLoadSelectionMask",
                                                            "deletePage",
                                                            "rotatePage90Degrees",
                                                            "rotatePage270Degrees",
                                                            "trim",
                                                            "revealAll",
                                                            "cropToSelection",
                                                            "togglePageIsShowingLayerEffects",
                                                            "defringe",
                                                            "toggleToolsInspector",
                                                            "toggleHistogram",
                                                            "toggleLayerInspector",
                                                            "toggleViewOptionsBar",
                                                            "togglePixelGrid",
                                                            "setSelectionAsMarchingAnts",
                                                            "setSelectionAsColorOverlay",
                                                            "setSelectionHidden"};
    const bool isLayerRow = isLayerMenuAction(action);
    if (!isCanvasCommand && !isToolAction && !group && !rows.contains(action) && !isLayerRow &&
        !unlimitedActions().contains(action)) {
        return std::nullopt;
    }
    if (!m_document.lock() || !pageContainer() || !selectedPage()) {
        return false;
    }
    if (unlimitedActions().contains(action)) {
        return true;
    }
    if (isCanvasCommand) {
        const auto& command = canvasCommands().find(action)->second;
        return validateCanvasCommand(command.imageCanvasOnly, command.dialogCommand, command.acceptsEmptyMask);
    }
    // No group or tool is chosen while a modal group settles something.
    if (isToolAction || group) {
        return hasOnlyBaseToolGroup();
    }
    if (isLayerRow) {
        return validateLayerAction(action, item);
    }
    const auto page = selectedPage();
    const auto container = pageContainer();
    const auto most = mostSelectedItem();
    const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(most);
    const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(most);
    const auto editCanvas = most ? std::dynamic_pointer_cast<qik::PaintableCanvas>(paintableCanvas(*most)) : nullptr;
    const bool selectionMaskEmpty = !page->selectionMask() || page->selectionMask()->isEmpty();

    if (action == "copy" || action == "duplicate") {
        return most != nullptr || isPagesListMostSelected();
    }
    if (action == "paste") {
        // What one of the pasteboard's objects holds must suit the most selected item; whole
        // documents (images of other programs among them) give pages and layers.
        auto& pasteboard = fnd::Pasteboard::general();
        const auto documentTypes = qik::pasteboardReadableTypes();
        const std::vector<std::string_view> documents(documentTypes.begin(), documentTypes.end());
        const auto anyItemCanRead = [&](std::span<const std::string_view> types) {
            return std::ranges::any_of(fnd::pasteboardItems(pasteboard),
                                       [&](const fnd::PasteboardItem& item) { return item.canReadType(types); });
        };
        if (isPagesListMostSelected()) {
            return pasteboard.canReadType(qik::pageReadableTypes) || anyItemCanRead(documents);
        }
        if (layer) {
            return pasteboard.canReadType(qik::pageReadableTypes) || anyItemCanRead(documents) ||
                   anyItemCanRead(qik::contentLayerReadableTypes) ||
                   anyItemCanRead(qik::adjustmentLayerReadableTypes) || anyItemCanRead(qik::groupLayerReadableTypes);
        }
        if (channel) {
            return anyItemCanRead(qik::alphaChannelReadableTypes);
        }
        return false;
    }
    if (action == "cut" || action == "delete") {
        if (isPagesListMostSelected()) {
            return container->canDeletePages({page});
        }
        if (layer) {
            std::vector<std::shared_ptr<qik::ImageLayer>> layers;
            for (const auto& selected : selectedItems(false)) {
                if (auto l = std::dynamic_pointer_cast<qik::ImageLayer>(selected)) {
                    layers.push_back(std::move(l));
                }
            }
            return !layers.empty() && page->canDeleteLayers(layers);
        }
        if (channel) {
            return channel != page->selectionMask();
        }
        return false;
    }
    if (action == "erase") {
        if (!editCanvas || (page->selectionMask() && editCanvas == page->selectionMask()->canvas()) ||
            selectedRowCount() != 1) {
            return false;
        }
        const auto image = editCanvas->pixelBufferImage(qik::CoordinateSpace::pixelBuffer);
        const auto locks = editCanvas->locks();
        return image && !image->extent().isEmpty() && !locks.contains(qik::EditingLocks::editingLocked) &&
               !locks.contains(qik::EditingLocks::transparencyLocked);
    }
    if (action == "fill" || action == "stroke") {
        return hasOnlyBaseToolGroup() && editCanvas &&
               !editCanvas->locks().contains(qik::EditingLocks::editingLocked) && selectedRowCount() == 1;
    }
    if (action == "discardSelectionMask" || action == "saveSelectionMask" || action == "cropToSelection") {
        return !selectionMaskEmpty;
    }
    if (action == "saveLoadSelectionMask") {
        if (channel && channel != page->selectionMask()) {
            validationSetTitle(item, imageDocumentWindowControllerValidationLocalized("Load Selection Mask",
                                                                                      "Load Selection Mask menu item"));
            return true;
        }
        validationSetTitle(item, imageDocumentWindowControllerValidationLocalized("Save Selection Mask",
                                                                                  "Save Selection Mask menu item"));
        return !selectionMaskEmpty;
    }
    if (action == "deletePage") {
        return container->canDeletePages({page});
    }
    if (action == "rotatePage90Degrees" || action == "rotatePage270Degrees") {
        if (container->count() >= 2 && page->size().width != page->size().height) {
            return passesMultiPageRule();
        }
        return true;
    }
    if (action == "trim") {
        return passesMultiPageRule();
    }
    if (action == "revealAll") {
        return passesMultiPageRule() && qik::canRevealAll(*page);
    }
    if (action == "togglePageIsShowingLayerEffects") {
        validationSetTitle(item, page->isShowingLayerEffects()
                                     ? imageDocumentWindowControllerValidationLocalized(
                                           "Disable Layer Effects", "Disable Layer Effects menu item")
                                     : imageDocumentWindowControllerValidationLocalized(
                                           "Enable Layer Effects", "Enable Layer Effects menu item"));
        return true;
    }
    if (action == "defringe") {
        const auto image = std::dynamic_pointer_cast<qik::PaintableImageCanvas>(editCanvas);
        return image && !image->isEmpty();
    }
    if (action == "toggleToolsInspector") {
        validationSetTitle(
            item,
            isShowingToolOptionsSidebar()
                ? imageDocumentWindowControllerValidationLocalized("Hide Tool Options", "Hide Tool Options menu item")
                : imageDocumentWindowControllerValidationLocalized("Show Tool Options", "Show Tool Options menu item"));
        return !isShowingModalToolGroup();
    }
    if (action == "toggleHistogram") {
        const bool shown = isShowingToolOptionsSidebar();
        validationSetTitle(
            item, shown && m_toolSidebarController->isShowingHistogram()
                      ? imageDocumentWindowControllerValidationLocalized("Hide Histogram", "Hide Histogram menu item")
                      : imageDocumentWindowControllerValidationLocalized("Show Histogram", "Show Histogram menu item"));
        return shown;
    }
    if (action == "toggleLayerInspector") {
        validationSetTitle(
            item, isShowingLayerPanel()
                      ? imageDocumentWindowControllerValidationLocalized("Hide Layers", "Hide Layers menu item")
                      : imageDocumentWindowControllerValidationLocalized("Show Layers", "Show Layers menu item"));
        return true;
    }
    if (action == "toggleViewOptionsBar") {
        validationSetTitle(
            item,
            m_isShowingViewOptionsBar
                ? imageDocumentWindowControllerValidationLocalized("Hide View Options", "Show view options menu item")
                : imageDocumentWindowControllerValidationLocalized("Show View Options", "Show view options menu item"));
        return true;
    }
    if (action == "togglePixelGrid") {
        validationSetTitle(
            item,
            m_canvasView->isShowingPixelGrid()
                ? imageDocumentWindowControllerValidationLocalized("Hide Pixel Grid", "Hide Pixel Grid menu item")
                : imageDocumentWindowControllerValidationLocalized("Show Pixel Grid", "Show Pixel Grid menu item"));
        return true;
    }
    if (action == "setSelectionAsMarchingAnts") {
        imageSetState(item, m_canvasView->selectionDisplayType() == SelectionDisplayType::marchingAnts);
        return true;
    }
    if (action == "setSelectionAsColorOverlay") {
        imageSetState(item, m_canvasView->selectionDisplayType() == SelectionDisplayType::colorOverlay);
        return true;
    }
    if (action == "setSelectionHidden") {
        imageSetState(item, m_canvasView->selectionDisplayType() == SelectionDisplayType::hidden);
        return true;
    }
    return true;
}

bool ImageDocumentWindowController::validateToolbarItem(std::string_view action) {
    if (!m_document.lock() || action.empty()) {
        return false;
    }
    if (isRunningModalDialogView()) {
        return action == "toggleLayerInspector";
    }
    if (groupOfAction(action)) {
        return m_toolbarButtonsAreEnabled;
    }
    if (action == "toggleToolsInspector") {
        return !isShowingModalToolGroup();
    }
    return true;
}

bool ImageDocumentWindowController::performAction(std::string_view action) {
    if (action == "undo" || action == "redo") {
        auto* manager = windowWillReturnUndoManager();
        if (!manager) {
            return false;
        }
        // An open event group closes first, as it would at the end of the loop's turn.
        manager->runLoopCycle();
        if (action == "undo") {
            manager->undo();
        } else {
            manager->redo();
        }
        documentDidChange();
        return true;
    }
    if (action == "performClose") {
        m_window->close();
        return true;
    }
    if (const auto group = groupOfAction(action)) {
        performGroupAction(*group);
        return true;
    }
    if (isLayerCreationAction(action)) {
        const bool performed = performLayerCreation(action);
        validateToolbarItems();
        return performed;
    }
    if (isLayerMenuAction(action) || editActions().contains(action)) {
        const bool performed =
            isLayerMenuAction(action) ? performLayerAction(action, nullptr) : performEditAction(action);
        validateToolbarItems();
        return performed;
    }
    if (const auto it = toolActions().find(action); it != toolActions().end()) {
        performToolAction(it->second.kind, it->second.tool);
        return true;
    }
    static const std::map<std::string, std::function<void(ImageDocumentWindowController&)>, std::less<>> actions = {
        {"zoomIn",
         [](ImageDocumentWindowController& w) {
             w.m_canvasView->zoomIn();
             w.invalidateRestorableState();
         }},
        {"zoomOut",
         [](ImageDocumentWindowController& w) {
             w.m_canvasView->zoomOut();
             w.invalidateRestorableState();
         }},
        {"zoom1To1",
         [](ImageDocumentWindowController& w) {
             w.m_canvasView->zoom1To1();
             w.invalidateRestorableState();
         }},
        {"zoomToFit", [](ImageDocumentWindowController& w) { w.m_canvasView->zoomToFit(); }},
        {"zoom100Percent", [](ImageDocumentWindowController& w) { w.zoomToPhysicalSize(); }},
        {"centerPage", [](ImageDocumentWindowController& w) { w.m_canvasView->centerPage(); }},
        {"togglePixelGrid",
         [](ImageDocumentWindowController& w) {
             w.m_canvasView->setShowsPixelGrid(!w.m_canvasView->isShowingPixelGrid());
         }},
        {"setSelectionAsMarchingAnts",
         [](ImageDocumentWindowController& w) {
             w.m_canvasView->setSelectionDisplayType(SelectionDisplayType::marchingAnts);
         }},
        {"setSelectionAsColorOverlay",
         [](ImageDocumentWindowController& w) {
             w.m_canvasView->setSelectionDisplayType(SelectionDisplayType::colorOverlay);
         }},
        {"setSelectionHidden",
         [](ImageDocumentWindowController& w) {
             w.m_canvasView->setSelectionDisplayType(SelectionDisplayType::hidden);
         }},
        {"toggleToolsInspector", [](ImageDocumentWindowController& w) { w.toggleToolsInspector(); }},
        {"toggleLayerInspector", [](ImageDocumentWindowController& w) { w.toggleLayerInspector(); }},
        {"toggleViewOptionsBar", [](ImageDocumentWindowController& w) { w.toggleViewOptionsBar(); }},
        {"toggleHistogram", [](ImageDocumentWindowController& w) { w.toggleHistogram(); }},
        {"toggleAllInspectors", [](ImageDocumentWindowController& w) { w.toggleAllInspectors(); }},
    };
    if (const auto it = actions.find(action); it != actions.end()) {
        it->second(*this);
        validateToolbarItems();
        return true;
    }
    return false;
}

} // namespace corvalo
