// The window's answers to its actions: the command rows (CorvaloApp/Commands) read one
// WindowState per validation pass and run with the window's WindowCommands as their
// CommandContext. Validation changes only the item: its title, check mark, visibility and
// tag. Toolbar items answer by their rows' toolbar answers.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/LayerPanel/OpacityMenuItem.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"

#include <QAction>
#include <QTimer>

#include <algorithm>

namespace corvalo {

CommandItem commandItemOf(const QAction* item) {
    CommandItem made;
    if (!item) {
        return made;
    }
    made.isMenuItem = true;
    made.tag = item->data();
    if (const auto* slider = dynamic_cast<const OpacityMenuAction*>(item)) {
        made.isOpacitySlider = true;
        made.sliderValue = slider->item().opacity();
    }
    return made;
}

QString commandObjectName(const Command& command) {
    return QString::fromUtf8(command.id.data(), static_cast<qsizetype>(command.id.size()));
}

void ImageDocumentWindowController::beginValidationPass() { ++m_validationPassDepth; }

void ImageDocumentWindowController::endValidationPass() {
    if (--m_validationPassDepth == 0) {
        m_validationState.reset();
    }
}

bool ImageDocumentWindowController::validateCommand(const Command& command, QAction* item) {
    std::optional<WindowState> single;
    if (m_validationPassDepth == 0) {
        single = windowState();
    } else if (!m_validationState) {
        m_validationState = windowState();
    }
    const auto& state = single ? *single : *m_validationState;
    const auto answer = command.enabled(state, commandItemOf(item));
    if (item) {
        applyAnswer(*item, answer);
        if (auto* slider = dynamic_cast<OpacityMenuAction*>(item); slider && answer.opacity) {
            slider->item().setOpacity(*answer.opacity);
        }
    }
    return answer.enabled;
}

bool ImageDocumentWindowController::performCommand(const Command& command, const CommandItem& item) {
    return command.perform(*m_commands, windowState(), item);
}

int ImageDocumentWindowController::selectedRowCount() const {
    return static_cast<int>(m_layerTableController->selectedItems().size());
}

bool ImageDocumentWindowController::passesMultiPageRule() const {
    const auto container = m_selection->pageContainer();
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

WindowState ImageDocumentWindowController::windowState() {
    WindowState state;
    state.hasDocument = m_document.lock() != nullptr;
    state.container = m_selection->pageContainer();
    state.page = selectedPage();
    state.setTargets(selectedItems(true), selectedItems(false));
    state.most = mostSelectedItem();
    state.editCanvas =
        state.most ? std::dynamic_pointer_cast<qik::PaintableCanvas>(paintableCanvas(*state.most)) : nullptr;
    state.pagesListMostSelected = m_selection->isPagesListMostSelected();
    state.selectedRowCount = static_cast<std::size_t>(selectedRowCount());
    state.hasSelectionMask = state.page && state.page->selectionMask() && !state.page->selectionMask()->isEmpty();
    state.runningModalDialog = isRunningModalDialogView();
    state.onlyBaseToolGroup = m_tools->hasOnlyBaseToolGroup();
    state.showingModalToolGroup = m_tools->isShowingModalToolGroup();
    state.toolbarButtonsEnabled = m_tools->toolbarButtonsAreEnabled();
    state.passesMultiPageRule = passesMultiPageRule();
    state.showingToolOptions = m_panels->isShowingToolOptionsSidebar();
    state.showingHistogram = m_toolSidebarController->isShowingHistogram();
    state.showingLayers = m_panels->isShowingLayerPanel();
    state.showingViewOptionsBar = m_panels->isShowingViewOptionsBar();
    state.showingPixelGrid = m_canvasView->isShowingPixelGrid();
    switch (m_canvasView->selectionDisplayType()) {
    case SelectionDisplayType::marchingAnts:
        state.selectionDisplay = WindowState::SelectionDisplay::marchingAnts;
        break;
    case SelectionDisplayType::colorOverlay:
        state.selectionDisplay = WindowState::SelectionDisplay::colorOverlay;
        break;
    case SelectionDisplayType::hidden:
        state.selectionDisplay = WindowState::SelectionDisplay::hidden;
        break;
    }
    // While a modal group is up Undo acts on a fresh, empty manager: nothing to undo.
    if (auto* manager = state.onlyBaseToolGroup ? windowWillReturnUndoManager() : nullptr) {
        state.canUndo = manager->canUndo();
        state.canRedo = manager->canRedo();
        state.undoActionName = state.canUndo ? manager->undoActionName() : std::string();
        state.redoActionName = state.canRedo ? manager->redoActionName() : std::string();
    }
    return state;
}

std::optional<bool> ImageDocumentWindowController::validateAction(std::string_view action, QAction* item) {
    // While a dialog of the window runs, nothing of its menus may.
    if (isRunningModalDialogView()) {
        return false;
    }
    if (const auto* command = findCommand(action); command && command->enabled) {
        return validateCommand(*command, item);
    }
    return std::nullopt;
}

bool ImageDocumentWindowController::validateToolbarItem(std::string_view action) {
    if (action.empty()) {
        return false;
    }
    const auto* command = findCommand(action);
    if (!command) {
        return m_document.lock() && !isRunningModalDialogView();
    }
    if (m_validationPassDepth == 0) {
        return toolbarItemEnabled(*command, windowState());
    }
    if (!m_validationState) {
        m_validationState = windowState();
    }
    return toolbarItemEnabled(*command, *m_validationState);
}

bool ImageDocumentWindowController::performAction(std::string_view action) {
    if (const auto* command = findCommand(action); command && command->perform) {
        const bool performed = performCommand(*command, CommandItem{});
        if (command->revalidatesToolbar) {
            validateToolbarItems();
        }
        return performed;
    }
    return false;
}

} // namespace corvalo
