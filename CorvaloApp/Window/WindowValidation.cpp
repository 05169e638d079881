#include "CorvaloApp/Window/WindowValidation.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/LayerPanel/OpacityMenuItem.hpp"
#include "CorvaloApp/Settings/AppDefaults.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"

#include <QAction>
#include <QApplication>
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

void WindowValidation::endValidationPass() {
    if (--m_validationPassDepth == 0) {
        m_validationState.reset();
    }
}

bool WindowValidation::validateCommand(const Command& command, QAction* item) {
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

bool WindowValidation::performCommand(const Command& command, const CommandItem& item) {
    return command.perform(m_controller.commands(), windowState(), item);
}

int WindowValidation::selectedRowCount() const {
    return static_cast<int>(m_controller.layerTableController().selectedItems().size());
}

bool WindowValidation::passesMultiPageRule() const {
    const auto container = m_controller.selection().pageContainer();
    const auto document = m_controller.document();
    if (!container || container->count() < 2 || !document) {
        return true;
    }
    const auto type = document->fileType();
    if (!type) {
        return true;
    }
    const auto types = m_controller.owner().multiPageTypes();
    return std::ranges::find(types, *type) != types.end();
}

WindowState WindowValidation::windowState() {
    WindowState state;
    state.hasDocument = m_controller.document() != nullptr;
    state.container = m_controller.selection().pageContainer();
    state.page = m_controller.selectedPage();
    state.setTargets(m_controller.selectedItems(true), m_controller.selectedItems(false));
    state.most = m_controller.mostSelectedItem();
    state.editCanvas = state.most
                           ? std::dynamic_pointer_cast<qik::PaintableCanvas>(m_controller.paintableCanvas(*state.most))
                           : nullptr;
    state.pagesListMostSelected = m_controller.selection().isPagesListMostSelected();
    state.selectedRowCount = static_cast<std::size_t>(selectedRowCount());
    state.hasSelectionMask = state.page && state.page->selectionMask() && !state.page->selectionMask()->isEmpty();
    state.runningModalDialog = isRunningModalDialogView();
    state.onlyBaseToolGroup = m_controller.tools().hasOnlyBaseToolGroup();
    state.showingModalToolGroup = m_controller.tools().isShowingModalToolGroup();
    state.toolbarButtonsEnabled = m_controller.tools().toolbarButtonsAreEnabled();
    state.passesMultiPageRule = passesMultiPageRule();
    state.showingToolOptions = m_controller.panels().isShowingToolOptionsSidebar();
    state.showingHistogram = m_controller.toolSidebarController().isShowingHistogram();
    state.showingLayers = m_controller.panels().isShowingLayerPanel();
    state.showingViewOptionsBar = m_controller.panels().isShowingViewOptionsBar();
    state.showingPixelGrid = m_controller.canvasView().isShowingPixelGrid();
    state.snapping = fnd::UserDefaults::standard().boolean(defaults::snap);
    state.optionKeyDown = m_controller.keys().isOptionKeyDown();
    switch (m_controller.canvasView().selectionDisplayType()) {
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
    if (auto* manager = state.onlyBaseToolGroup ? m_controller.windowWillReturnUndoManager() : nullptr) {
        state.canUndo = manager->canUndo();
        state.canRedo = manager->canRedo();
        state.undoActionName = state.canUndo ? manager->undoActionName() : std::string();
        state.redoActionName = state.canRedo ? manager->redoActionName() : std::string();
    }
    return state;
}

std::optional<bool> WindowValidation::validateAction(std::string_view action, QAction* item) {
    // While a dialog of the window runs, nothing of its menus may.
    if (isRunningModalDialogView()) {
        return false;
    }
    if (const auto* command = findCommand(action); command && command->enabled) {
        return validateCommand(*command, item);
    }
    return std::nullopt;
}

bool WindowValidation::validateToolbarItem(std::string_view action) {
    if (action.empty()) {
        return false;
    }
    const auto* command = findCommand(action);
    if (!command) {
        return m_controller.document() && !isRunningModalDialogView();
    }
    if (m_validationPassDepth == 0) {
        return toolbarItemEnabled(*command, windowState());
    }
    if (!m_validationState) {
        m_validationState = windowState();
    }
    return toolbarItemEnabled(*command, *m_validationState);
}

bool WindowValidation::performAction(std::string_view action) {
    if (const auto* command = findCommand(action); command && command->perform) {
        const bool performed = performCommand(*command, CommandItem{});
        if (command->revalidatesToolbar) {
            m_controller.toolbar().validateItems();
        }
        return performed;
    }
    return false;
}

bool WindowValidation::isRunningModalDialogView() const {
    const QWidget* modal = QApplication::activeModalWidget();
    for (const QWidget* w = modal; w; w = w->parentWidget()) {
        if (w == m_controller.window()) {
            return true;
        }
    }
    return false;
}

} // namespace corvalo
