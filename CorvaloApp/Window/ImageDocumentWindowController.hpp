// ImageDocumentWindowController: the controller of one document window and its composition
// root. It builds the window (a splitter of layer panel, canvas and tool options sidebar,
// the view options bar), answers the document's ImageKitDocumentController calls and
// routes Undo, and composes the window's parts, each in a class of its own with a narrow way
// back: WindowToolbar (the toolbar), SplitViewPanels (the panels), WindowSelection
// (selection and focus; the layer panel's host), WindowModelObserver (the document's change
// reports), WindowRestoration (the state kept between launches), WindowToolGroupsController
// (tool groups, the active stack, the tool selector, tablet proximity), WindowKeys
// (unconsumed keys), WindowValidation (the command rows' answers), WindowCommands (the rows'
// CommandContext and the layer panel's commands) and WindowLayerMenu (the Layer menus).
// Callers reach a part through its accessor.
//
// The controller is owned by its document (shared), owns its window and its parts, and holds
// the document weakly. Main thread.
#pragma once

#include "CorvaloApp/Actions/ActionResponder.hpp"
#include "CorvaloApp/Canvas/ActiveToolGroupSource.hpp"
#include "CorvaloApp/LayerPanel/LayerPanelHost.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/Window/SplitViewPanels.hpp"
#include "CorvaloApp/Window/WindowCommands.hpp"
#include "CorvaloApp/Window/WindowKeys.hpp"
#include "CorvaloApp/Window/WindowLayerMenu.hpp"
#include "CorvaloApp/Window/WindowModelObserver.hpp"
#include "CorvaloApp/Window/WindowRestoration.hpp"
#include "CorvaloApp/Window/WindowSelection.hpp"
#include "CorvaloApp/Window/WindowToolGroupsController.hpp"
#include "CorvaloApp/Window/WindowToolbar.hpp"
#include "CorvaloApp/Window/WindowValidation.hpp"
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Tools/ToolsContext.hpp"

#include <QImage>
#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;

namespace qik {
class PageContainer;
}

namespace corvalo {

class CanvasDropDelegate;
class CanvasView;
class DocumentWindowOwner;
class MainMenu;
class ViewOptionsBarController;

class ImageDocumentWindowController final : public qik::ImageKitDocumentController,
                                            public ActionResponder,
                                            public ActiveToolGroupSource,
                                            public ToolSidebarHost,
                                            public std::enable_shared_from_this<ImageDocumentWindowController> {
public:
    // The interface file name the document's windows are made from.
    static constexpr std::string_view windowNibName = "ImageDocument";
    // The split view's items.
    using enum SplitViewPanels::SplitItem;
    // Makes what the canvas's drops go through (the application installs the importer's;
    // without one the canvas refuses every drop).
    static inline std::function<std::shared_ptr<CanvasDropDelegate>(ImageDocumentWindowController&)>
        canvasDropDelegateMaker;

    ImageDocumentWindowController(std::weak_ptr<qik::ImageKitDocument> document, DocumentWindowOwner& owner);
    ~ImageDocumentWindowController() override;

    // --- Set-up (the window is built at construction; windowDidLoad runs on the first
    // container, when the controller is shared and the tool groups can be made).
    [[nodiscard]] QMainWindow* window() const override { return m_window.get(); }
    [[nodiscard]] bool isWindowLoaded() const { return m_isWindowLoaded; }
    // Builds what the window has before it has pages (the toolbar, the panels' dividers),
    // once the controller is shared: an open does it while the file is read. windowDidLoad
    // does it first when it was not done.
    void prepareWindow();
    void windowDidLoad(const std::shared_ptr<qik::PageContainer>& container);
    void showWindow();
    // Closes the window without asking (the document decided).
    void close();
    void synchronizeWindowTitleWithDocumentName();
    [[nodiscard]] DocumentWindowOwner& owner() const { return m_owner; }
    [[nodiscard]] MainMenu& mainMenu() const { return *m_mainMenu; }
    [[nodiscard]] WindowToolbar& toolbar() const { return *m_toolbar; }
    [[nodiscard]] CanvasView& canvasView() const { return *m_canvasView; }
    [[nodiscard]] LayerTableController& layerTableController() const { return *m_layerTableController; }
    [[nodiscard]] ToolOptionsSidebarController& toolSidebarController() const { return *m_toolSidebarController; }
    [[nodiscard]] ViewOptionsBarController& viewOptionsBarViewController() const { return *m_viewOptionsBar; }
    // The picture the window shows, for tests and the screenshot.
    [[nodiscard]] const QImage& shownPicture() const;
    // The side panels and the view options bar.
    [[nodiscard]] SplitViewPanels& panels() const { return *m_panels; }

    // --- Selection and focus (the layer panel's host).
    [[nodiscard]] WindowSelection& selection() const { return *m_selection; }
    // The first container loads the window.
    void setPageContainer(const std::shared_ptr<qik::PageContainer>& container);
    void presentError(std::exception_ptr error);
    [[nodiscard]] std::exception_ptr internalInconsistencyError() const;

    // --- qik::ImageKitDocumentController
    [[nodiscard]] std::shared_ptr<qik::ImageKitDocument> document() const override { return m_document.lock(); }
    [[nodiscard]] std::shared_ptr<qik::Page> selectedPage() const override { return m_selection->selectedPage(); }
    [[nodiscard]] std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>
    selectedItems(bool includingSubitems) const override;
    [[nodiscard]] std::shared_ptr<qik::ImageLayerOrAlphaChannel> mostSelectedItem() const override;
    void selectItems(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items,
                     bool byExtendingSelection) override;
    [[nodiscard]] std::shared_ptr<qik::Canvas>
    paintableCanvas(const qik::ImageLayerOrAlphaChannel& item) const override;
    void invalidateRestorableState() override;
    void updateCursor() override;
    [[nodiscard]] std::vector<qik::ImageKitView*> imageViews() const override;
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> focusedItem() const override;
    [[nodiscard]] qik::ToolsContext& toolsContext() override { return m_toolsContext; }
    void updateToolSelector() override;
    void popModalToolGroup(qik::ToolGroup& group) override;
    void toolPrimaryColorDidChange(qik::Tool& tool) override;
    void setNeedsDisplayToolOverlay(qik::Tool& tool) override;
    void setShowsBrushOutline(bool shows) override;
    void showBrushSample() override;

    // --- Tool groups, the active stack and the tool selector.
    [[nodiscard]] WindowToolGroupsController& tools() const { return *m_tools; }
    // ActiveToolGroupSource
    [[nodiscard]] qik::ToolGroup* activeToolGroup() const override;

    // --- Keys (from the window, after the focus widget left them).
    [[nodiscard]] WindowKeys& keys() const { return *m_keys; }

    // --- Validation and actions (ActionResponder), answered by the command rows.
    [[nodiscard]] WindowValidation& validation() const { return *m_validation; }
    [[nodiscard]] std::optional<bool> validateAction(std::string_view action, QAction* item) override;
    bool performAction(std::string_view action) override;
    void beginValidationPass() override;
    void endValidationPass() override;

    // --- The document's change reports, relayed by the document to each window's observer.
    [[nodiscard]] WindowModelObserver& modelObserver() const { return *m_modelObserver; }

    // --- Restoration and undo.
    [[nodiscard]] WindowRestoration& restoration() const { return *m_restoration; }
    // The undo manager Undo and Redo act on; a fresh empty one while a modal group is up.
    [[nodiscard]] fnd::UndoManager* windowWillReturnUndoManager();
    // A page was added, duplicated, pasted or deleted: its step, on the document's history,
    // is the one Undo takes until the shown page records one of its own or is left.
    void notePageListStep() {
        m_pageListStep = PageListStep{};
        m_pageListStep.latest = true;
    }

    // The command rows' context: the window's layer, mask, clipboard, view and tool bodies.
    [[nodiscard]] WindowCommands& commands() const { return *m_commands; }
    // The Layer menu and the new layer menus.
    [[nodiscard]] WindowLayerMenu& layerMenu() const { return *m_layerMenu; }

    // The window asks before it closes.
    void windowShouldClose(std::function<void(bool)> decision);
    void windowDidClose();

private:
    // The narrow interfaces the window's parts call back through.
    class PartsHost;

    std::weak_ptr<qik::ImageKitDocument> m_document;
    DocumentWindowOwner& m_owner;
    std::unique_ptr<QMainWindow> m_window;
    bool m_isWindowPrepared = false;
    // The page shown and its steps when the page list's step was first looked at after it.
    struct PageListStep {
        bool latest = false;
        bool captured = false;
        std::weak_ptr<qik::Page> page;
        std::size_t pageSteps = 0;
    };
    PageListStep m_pageListStep;
    [[nodiscard]] fnd::UndoManager* latestPageListUndoManager();
    bool m_isWindowLoaded = false;
    std::unique_ptr<WindowToolbar> m_toolbar;
    CanvasView* m_canvasView = nullptr;
    std::unique_ptr<PartsHost> m_partsHost;
    // Before the selection, which holds its layer panel commands.
    std::unique_ptr<WindowCommands> m_commands;
    // Before the panel, which holds it as its host.
    std::unique_ptr<WindowSelection> m_selection;
    std::unique_ptr<LayerTableController> m_layerTableController;
    std::unique_ptr<ToolOptionsSidebarController> m_toolSidebarController;
    std::shared_ptr<ViewOptionsBarController> m_viewOptionsBar;
    MainMenu* m_mainMenu = nullptr;
    std::shared_ptr<CanvasDropDelegate> m_canvasDropDelegate;
    std::unique_ptr<WindowLayerMenu> m_layerMenu;

    std::unique_ptr<SplitViewPanels> m_panels;
    std::unique_ptr<WindowModelObserver> m_modelObserver;
    std::unique_ptr<WindowRestoration> m_restoration;

    std::unique_ptr<WindowToolGroupsController> m_tools;

    qik::ToolsContext m_toolsContext;

    std::unique_ptr<WindowKeys> m_keys;

    std::unique_ptr<WindowValidation> m_validation;
};

} // namespace corvalo
