// ImageDocumentWindowController: the controller of one document window. It builds the
// window (toolbar with the tool selector, group buttons, colour well and panel toggles; a
// splitter of layer panel, canvas and tool options sidebar; the view options bar below the
// canvas and sidebar), keeps the window's selection and focus, its tool groups and the stack
// of active groups, turns unconsumed single keys into tools and layer opacity, validates and
// performs the window's actions, relays the document's change reports to its panels, keeps
// its restorable state and routes Undo.
//
// The controller is owned by its document (shared), owns its window, and holds the document,
// the container and the selected page weakly. Its members are defined by concern: set-up and
// panels (this file's .cpp), selection (…Selection.cpp), tools (…Tools.cpp), keys
// (…Keys.cpp), the command rows' context and validation (…Validation.cpp, …Commands.cpp,
// …LayerCreation.cpp), model reports (…Observation.cpp) and restoration
// (…Restoration.cpp). Main thread.
#pragma once

#include "CorvaloApp/Actions/ActionResponder.hpp"
#include "CorvaloApp/Canvas/ActiveToolGroupSource.hpp"
#include "CorvaloApp/Commands/CommandContext.hpp"
#include "CorvaloApp/Commands/WindowState.hpp"
#include "CorvaloApp/LayerPanel/LayerPanelHost.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/Window/WindowToolGroups.hpp"
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Page/PageChangeObserver.hpp"
#include "QuorvinImageKit/Tools/ToolsContext.hpp"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>

class QAbstractButton;
class QAction;
class QKeyEvent;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QVariantAnimation;

namespace qik {
class PageContainer;
namespace ui {
class ColorButton;
}
} // namespace qik

namespace corvalo {

class CanvasDropDelegate;
class CanvasPane;
class CanvasScrollArea;
class CanvasView;
class DocumentWindowOwner;
class MainMenu;
class ToolSelectionViewController;
class ViewOptionsBarController;
struct Command;
struct CommandItem;

class ImageDocumentWindowController;

// The window's document commands as the layer panel calls them (the controller's own
// members of the same names, whose focus members take any image provider).
class WindowLayerPanelCommands final : public LayerPanelCommands {
public:
    explicit WindowLayerPanelCommands(ImageDocumentWindowController& window) : m_window(window) {}
    void cutItems(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items) override;
    void pasteLayers(const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) override;
    void pasteSelectionMasks(std::int64_t index) override;
    void duplicateLayers(const Layers& layers) override;
    void duplicateSelectionMask(const std::shared_ptr<qik::AlphaChannel>& mask, std::int64_t index) override;
    void deleteLayers(const Layers& layers) override;
    void addLayerMasks(const Layers& layers, qik::ImageLayer::NewLayerMaskType mode) override;
    void deleteLayerMasks(const Layers& layers) override;
    void mergeLayerMasks(const std::vector<std::shared_ptr<qik::ContentLayer>>& layers) override;
    void extractLayerMasks(const std::vector<std::shared_ptr<qik::ContentLayer>>& layers) override;
    void toggleLayerMasksEnabled(const Layers& layers) override;
    void toggleClipping(const Layers& layers) override;
    void showFillLayerSettings(const std::shared_ptr<qik::FillCanvas>& canvas) override;
    void showAdjustmentLayerSettings(const std::shared_ptr<qik::AdjustmentLayer>& layer) override;
    [[nodiscard]] std::shared_ptr<qik::Canvas> focusedItem() const override;
    void toggleFocus(const std::shared_ptr<qik::Canvas>& canvas) override;
    bool toggleFocusOnLayer(const std::shared_ptr<qik::ImageLayer>& layer) override;
    bool duplicatePage(const std::shared_ptr<qik::Page>& page) override;
    bool deletePage(const std::shared_ptr<qik::Page>& page) override;
    void convertToColorLookup(const std::shared_ptr<qik::Page>& page, const Layers& layers,
                              const std::string& defaultName) override;

private:
    ImageDocumentWindowController& m_window;
};

class ImageDocumentWindowController final : public qik::ImageKitDocumentController,
                                            public qik::ImageLayerChangeObserver,
                                            public qik::PageChangeObserver,
                                            public qik::PageContainerChangeObserver,
                                            public ActionResponder,
                                            public ActiveToolGroupSource,
                                            public LayerPanelHost,
                                            public CommandContext,
                                            public ToolSidebarHost,
                                            public std::enable_shared_from_this<ImageDocumentWindowController> {
public:
    // The interface file name the document's windows are made from.
    static constexpr std::string_view windowNibName = "ImageDocument";
    // Where the splitter keeps its divider positions between launches.
    static constexpr std::string_view splitViewAutosaveName = "Image Document Main Split View";
    // The split view's items.
    enum SplitItem : int { layerPanelItem = 0, canvasItem = 1, toolOptionsItem = 2 };
    // Makes what the canvas's drops go through (the application installs the importer's;
    // without one the canvas refuses every drop).
    static inline std::function<std::shared_ptr<CanvasDropDelegate>(ImageDocumentWindowController&)>
        canvasDropDelegateMaker;
    // Panels change at once instead of animating (the desktop's reduce-motion wish).
    static inline bool reducesMotion = false;
    // How long a panel's hide animates.
    static constexpr int panelAnimationDuration = 200;

    ImageDocumentWindowController(std::weak_ptr<qik::ImageKitDocument> document, DocumentWindowOwner& owner);
    ~ImageDocumentWindowController() override;
    ImageDocumentWindowController(const ImageDocumentWindowController&) = delete;
    ImageDocumentWindowController& operator=(const ImageDocumentWindowController&) = delete;

    // --- Set-up (the window is built at construction; windowDidLoad runs on the first
    // container, when the controller is shared and the tool groups can be made).
    [[nodiscard]] QMainWindow* window() const override { return m_window.get(); }
    [[nodiscard]] bool isWindowLoaded() const { return m_isWindowLoaded; }
    void windowDidLoad(const std::shared_ptr<qik::PageContainer>& container);
    void showWindow();
    // Closes the window without asking (the document decided).
    void close();
    void synchronizeWindowTitleWithDocumentName();
    [[nodiscard]] MainMenu& mainMenu() const { return *m_mainMenu; }
    [[nodiscard]] QToolBar* toolbar() const { return m_toolbar; }
    [[nodiscard]] QSplitter& splitter() const { return *m_splitter; }
    [[nodiscard]] CanvasView& canvasView() const { return *m_canvasView; }
    [[nodiscard]] CanvasScrollArea& canvasScrollView() const { return *m_canvasScrollArea; }
    // The split view's canvas item: the scroll area with the room kept for the bar.
    [[nodiscard]] CanvasPane& canvasPane() const { return *m_canvasPane; }
    [[nodiscard]] LayerTableController& layerTableController() { return *m_layerTableController; }
    [[nodiscard]] const LayerTableController& layerTableController() const { return *m_layerTableController; }
    [[nodiscard]] ToolOptionsSidebarController& toolSidebarController() const { return *m_toolSidebarController; }
    [[nodiscard]] ViewOptionsBarController& viewOptionsBarViewController() const { return *m_viewOptionsBar; }
    [[nodiscard]] qik::ui::ColorButton* primaryColorButton() const { return m_primaryColorButton; }
    // The selector's segments, in the selector order.
    [[nodiscard]] const std::array<QToolButton*, toolSelectorSegmentCount>& toolSelectorSegments() const {
        return m_toolSelectorSegments;
    }
    // The selector's selected segment, −1 for none.
    [[nodiscard]] int selectedToolSelectorSegment() const;
    // The toolbar's button of a group (named after it), null when the toolbar has none.
    [[nodiscard]] QToolButton* toolbarButton(std::string_view groupName) const;
    // The toolbar's item of an action, null when it has none.
    [[nodiscard]] QAction* toolbarAction(std::string_view action) const;
    // The picture the window shows, for tests and the screenshot.
    [[nodiscard]] const QImage& shownPicture() const;
    [[nodiscard]] bool isShowingToolOptionsSidebar() const { return !isItemCollapsed(toolOptionsItem); }
    [[nodiscard]] bool isShowingLayerPanel() const { return !isItemCollapsed(layerPanelItem); }
    [[nodiscard]] bool isItemCollapsed(int item) const;
    [[nodiscard]] bool canCollapseItem(int item) const;
    void updateContentInsets();
    void updatePrimaryColorButton();
    // Whether a modal dialog of this window runs.
    [[nodiscard]] bool isRunningModalDialogView() const;

    // --- Selection and focus.
    [[nodiscard]] std::shared_ptr<qik::PageContainer> pageContainer() const override { return m_pageContainer.lock(); }
    void setPageContainer(const std::shared_ptr<qik::PageContainer>& container);
    [[nodiscard]] std::shared_ptr<qik::Page> selectedPage() const override { return m_selectedPage.lock(); }
    void setSelectedPage(const std::shared_ptr<qik::Page>& page) override;
    // The selected page's index in the container; 0 without one.
    [[nodiscard]] std::int64_t selectedPageIndex() const;
    // An index outside the container changes nothing.
    void setSelectedPageIndex(std::int64_t index);
    [[nodiscard]] const std::string& mostSelectedItemID() const { return m_mostSelectedItemID; }
    // Every assignment posts the most-selected-item and target-canvas notifications.
    void setMostSelectedItemID(std::string identifier);
    // The pages list is the current selection ("Pages").
    [[nodiscard]] bool isPagesListMostSelected() const { return m_mostSelectedItemID == pagesItemID; }
    static constexpr std::string_view pagesItemID = "Pages";
    void toggleFocus(const std::shared_ptr<qic::ImageProvider>& item);
    // A copy of the page right after it, selected; one step of the container's undo.
    void duplicatePage(const std::shared_ptr<qik::Page>& page) override;
    // Asks first (it cannot be undone); the last page is never deleted.
    void confirmAndDeletePage(const std::shared_ptr<qik::Page>& page) override;
    void restoreFocusForMostSelectedItem();
    void setTargetCanvasSelector(ViewSettings settings, const qik::ImageLayer& layer);
    // A layer's view settings, its defaults stored on first use.
    [[nodiscard]] ViewSettings viewSettings(const qik::ImageLayer& layer);
    [[nodiscard]] const std::map<std::string, ViewSettings, std::less<>>& itemViewSettingsMap() const {
        return m_itemViewSettings;
    }
    [[nodiscard]] const std::map<std::string, std::string>& focusedItemOnPageIdentifier() const {
        return m_focusedItemOnPageIdentifier;
    }
    void setFocusedItemOnPageIdentifier(std::map<std::string, std::string> entries);
    [[nodiscard]] const std::map<std::string, std::map<std::string, bool>>& layerTurnedOnState() const {
        return m_layerTurnedOnState;
    }
    [[nodiscard]] std::shared_ptr<qik::ImageLayer> isolatedLayer() const { return m_isolatedLayer.lock(); }

    // --- qik::ImageKitDocumentController
    [[nodiscard]] std::shared_ptr<qik::ImageKitDocument> document() const override { return m_document.lock(); }
    [[nodiscard]] std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>
    selectedItems(bool includingSubitems) const override;
    // None while the pages list or nothing is most selected.
    [[nodiscard]] std::shared_ptr<qik::ImageLayerOrAlphaChannel> mostSelectedItem() const override;
    void setMostSelectedItem(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) override;
    void selectItems(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items,
                     bool byExtendingSelection) override;
    [[nodiscard]] std::shared_ptr<qik::Canvas>
    paintableCanvas(const qik::ImageLayerOrAlphaChannel& item) const override;
    void invalidateRestorableState() override;
    void updateCursor() override;
    [[nodiscard]] std::vector<qik::ImageKitView*> imageViews() const override;
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> focusedItem() const override { return m_focusedItem.lock(); }
    [[nodiscard]] qik::ToolsContext& toolsContext() override { return m_toolsContext; }
    void updateToolSelector() override;
    void popModalToolGroup(qik::ToolGroup& group) override;
    void toolPrimaryColorDidChange(qik::Tool& tool) override;
    void setNeedsDisplayToolOverlay(qik::Tool& tool) override;
    void setShowsBrushOutline(bool shows) override;
    void showBrushSample() override;

    // --- Tool groups and the active stack.
    [[nodiscard]] qik::ToolGroup& toolGroup(ToolGroupKind kind);
    [[nodiscard]] const std::vector<std::shared_ptr<qik::ToolGroup>>& activeToolStack();
    [[nodiscard]] const std::optional<std::string>& activeToolGroupName() const { return m_activeToolGroupName; }
    // Refused while a modal group is pushed; a name that is no group of the window is fatal.
    void selectToolGroup(std::string_view name);
    [[nodiscard]] bool hasOnlyBaseToolGroup() { return activeToolStack().size() == 1; }
    void pushModalToolGroup(std::shared_ptr<qik::ToolGroup> group);
    [[nodiscard]] bool isShowingModalToolGroup() const { return m_isShowingModalToolGroup; }
    [[nodiscard]] bool toolbarButtonsAreEnabled() const { return m_toolbarButtonsAreEnabled; }
    void updateToolbarButtons();
    // The group action; from a group's toolbar button it may open the tool palette instead.
    void performGroupAction(ToolGroupKind kind, bool fromToolbarButton = false);
    // The tool action: the group action, then the tool by name.
    void performToolAction(ToolGroupKind kind, std::string_view toolName, bool fromToolbarButton = false);
    // The selector's segment was chosen, or a tool of a segment's menu (by its index).
    void selectToolFromSegment(int segment);
    void selectToolFromMenu(int segment, int toolIndex);
    void selectLayerEffectsTool();
    void showToolSelectorPopover(qik::ToolGroup& group);
    [[nodiscard]] ToolSelectionViewController* toolSelectorPopover() const { return m_toolSelectorPopover; }
    // ActiveToolGroupSource
    [[nodiscard]] qik::ToolGroup* activeToolGroup() const override;

    // --- Keys (from the window, after the focus widget left them). True when handled.
    bool keyDown(QKeyEvent& event);
    bool keyUp(QKeyEvent& event);
    void flagsChanged(QKeyEvent& event);
    void cancel();
    [[nodiscard]] bool isOptionKeyDown() const { return m_isOptionKeyDown; }
    // A tablet came near or left (routed by the application's event filter).
    void tabletProximity(const qik::ToolEvent& event);

    // --- Validation and actions (ActionResponder): the command rows of CorvaloApp/Commands,
    // answered and run with the window as their CommandContext. Toolbar items validate by
    // their rows' toolbar answers.
    [[nodiscard]] std::optional<bool> validateAction(std::string_view action, QAction* item) override;
    bool performAction(std::string_view action) override;
    // Within a pass the rows read one WindowState, made on the first row's validation.
    void beginValidationPass() override;
    void endValidationPass() override;
    // What the command rows read, as the window's selection and state are now.
    [[nodiscard]] WindowState windowState();
    [[nodiscard]] bool validateToolbarItem(std::string_view action);
    // Runs toolbar validation for every toolbar item (after each change of the window).
    void validateToolbarItems();

    // --- Panels.
    void toggleToolsInspector();
    void toggleLayerInspector();
    void toggleViewOptionsBar();
    void toggleHistogram();
    void toggleAllInspectors();
    void showToolOptions(bool animated);
    void hideToolOptions(bool animated);
    void showLayers(bool animated);
    void hideLayers(bool animated);
    void showViewOptionsBar(bool animated);
    void hideViewOptionsBar(bool animated);
    void showHistogram();
    void hideHistogram();
    [[nodiscard]] bool isShowingViewOptionsBar() const { return m_isShowingViewOptionsBar; }
    // How far the bar is slid out below the window (0 while shown).
    [[nodiscard]] int viewOptionsBarBottomSpace() const { return m_viewOptionsBarBottomSpace; }
    void toggleIsolation(const std::shared_ptr<qik::ImageLayer>& layer) override;

    // --- The document's change reports, relayed by the document.
    void layerWasInserted(qik::ImageLayer& layer) override;
    void layerWillBeRemoved(qik::ImageLayer& layer) override;
    void layerWasRemoved(qik::ImageLayer& layer) override;
    void layerDidAddLayerMask(qik::ImageLayer& layer) override;
    void layerDidRemoveLayerMask(qik::ImageLayer& layer) override;
    void layerDidEnableOrDisableLayerMask(qik::ImageLayer& layer) override;
    void pageDidChangeExtent(qik::Page& page) override;
    void pageDidChangePreviewExtent(qik::Page& page) override;
    void pageDidChangeBitDepth(qik::Page& page) override;
    void pageDidChangeResolution(qik::Page& page) override;
    void pageDidChangeColorSpace(qik::Page& page) override;
    void pageDidChangeMetaData(qik::Page& page) override;
    void pageWillMoveLayer(qik::Page& page, qik::ImageLayer& layer, qik::GroupLayer& destination,
                           std::int64_t index) override;
    void pageDidMoveLayer(qik::Page& page, qik::ImageLayer& layer) override;
    void pageDidChangeSelectionMask(qik::Page& page) override;
    void pageDidInsertSavedSelectionMask(qik::Page& page, qik::AlphaChannel& mask) override;
    void pageWillRemoveSavedSelectionMask(qik::Page& page, qik::AlphaChannel& mask) override;
    void pageWillMoveSavedSelectionMask(qik::Page& page, qik::AlphaChannel& mask, std::int64_t index) override;
    void pageContainerDidAddPage(qik::PageContainer& container, qik::Page& page) override;
    void pageContainerDidRemovePage(qik::PageContainer& container, qik::Page& page, std::int64_t index) override;
    void pageContainerDidMovePage(qik::PageContainer& container, qik::Page& page, std::int64_t fromIndex,
                                  std::int64_t toIndex) override;
    // After the document's changes: brings the panel in line with changes it was not told of
    // one by one.
    void documentDidChange() override;

    // --- Restoration and undo.
    [[nodiscard]] QVariantMap encodeRestorableState();
    void restoreState(const QVariantMap& state);
    // Where the window's state is kept between launches; empty for an untitled document.
    [[nodiscard]] QString restorationKey() const;
    // Writes the state now (the debounced save and closing call it).
    void saveRestorableState();
    // The undo manager Undo and Redo act on; a fresh empty one while a modal group is up.
    [[nodiscard]] fnd::UndoManager* windowWillReturnUndoManager() override;

    // --- LayerPanelHost
    [[nodiscard]] std::optional<ViewSettings> itemViewSettings(const std::string& identifier) const override;
    void setItemViewSettings(const std::string& identifier, ViewSettings settings) override;
    void pruneItemStates() override;
    void layerPanelSelectionDidChange() override;
    void presentError(std::exception_ptr error) override;
    [[nodiscard]] std::exception_ptr internalInconsistencyError() const override;
    void insertGroupLayers(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers,
                           const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) override;
    [[nodiscard]] LayerPanelCommands* documentCommands() override { return &m_layerPanelCommands; }
    // The window posts its notices with itself as the object.
    [[nodiscard]] const void* documentControllerNotificationObject() const override { return this; }

    // --- CommandContext and the layer panel's commands: layer, mask and clipboard bodies
    // (…Commands.cpp), the view and tool choices (…Validation.cpp). Those that throw leave
    // the error to the caller; the others present their errors themselves. Lists come in the layer
    // panel's row order (top row first), as selectedItems gives them.
    using Layers = std::vector<std::shared_ptr<qik::ImageLayer>>;
    using ContentLayers = std::vector<std::shared_ptr<qik::ContentLayer>>;
    using Items = std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>;
    void cutItems(const Items& items) override;
    void copyItems(const Items& items) override;
    void copySelectedPage() override;
    void pastePages() override;
    void pasteLayers(const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) override;
    void pasteSelectionMasks(std::int64_t index) override;
    void duplicateLayers(const Layers& layers) override;
    void duplicateSelectionMask(const std::shared_ptr<qik::AlphaChannel>& mask, std::int64_t index) override;
    void deleteLayers(const Layers& layers) override;
    void addLayerMasks(const Layers& layers, qik::ImageLayer::NewLayerMaskType mode) override;
    void deleteLayerMasks(const Layers& layers) override;
    void mergeLayerMasks(const ContentLayers& layers) override;
    void extractLayerMasks(const ContentLayers& layers) override;
    void toggleLayerMasksEnabled(const Layers& layers) override;
    void toggleClipping(const Layers& layers) override;
    // Selects the canvas's layer; the settings group of a fill layer is pushed unless a
    // modal group is up, which the sidebar then points at.
    void showFillLayerSettings(const std::shared_ptr<qik::Canvas>& canvas) override;
    void showAdjustmentLayerSettings(const std::shared_ptr<qik::AdjustmentLayer>& layer) override;
    // Asks for the new layer's name (window-modal) and replaces the run of adjustment layers
    // by one colour lookup layer.
    void convertToColorLookup(const std::shared_ptr<qik::Page>& page, const Layers& layers,
                              const std::string& defaultName) override;
    // Where new and pasted layers go: above the topmost selected layer in its group, else
    // the top of the page; no group without a page.
    [[nodiscard]] std::pair<std::shared_ptr<qik::GroupLayer>, std::int64_t> layerInsertionPoint() const override;
    void later(std::function<void(CommandContext&)> body) override;
    void editLayerEffect(const std::shared_ptr<qik::LayerEffect>& effect) override;
    void changeView(ViewChange change) override;
    void chooseToolGroup(std::string_view groupAction) override;
    void chooseTool(std::string_view groupAction, std::string_view toolName) override;
    // The selected layers (with those inside selected groups), each given the value.
    void setLayerOpacity(double opacity) override;
    void setLayerBlendMode(qic::BlendMode mode) override;
    // The raw value of a colour label; anything else changes nothing.
    void setLayerColorLabel(std::int64_t label) override;
    // Shows the page at its printed size on the window's screen; nothing without a page or
    // when the screen does not tell its physical size.
    void zoomToPhysicalSize();
    // The zoom that shows a page of `resolution` dots per inch at its printed size on a
    // screen `widthInPoints` wide and `widthInMillimetres` across, at `backingScale` device
    // pixels per point; none when a measure is missing.
    [[nodiscard]] static std::optional<double> physicalSizeZoomFactor(double widthInPoints, double widthInMillimetres,
                                                                      double backingScale, double resolution);
    // The Layer menu's opacity item, made with the window's menu.
    [[nodiscard]] QAction* opacityMenuItem() const { return m_opacityMenuItem; }
    // The Layer menu's colour label item, which shows a label picker.
    [[nodiscard]] QAction* colorLabelMenuItem() const { return m_colorLabelMenuItem; }

    // The window asks before it closes.
    void windowShouldClose(std::function<void(bool)> decision);
    void windowDidClose();

private:
    class FocusConsumer;

    void buildToolbar();
    void layOutViewOptionsBar();
    void setItemCollapsed(int item, bool collapsed);
    void setCanCollapseItem(int item, bool canCollapse);
    [[nodiscard]] QWidget* itemView(int item) const;
    void hideSidePanel(int item, bool animated);
    void showSidePanel(int item, bool animated);
    void saveSplitViewState() const;
    void showGroupViewController(qik::ToolGroup& group);
    void applyDefaultsToPanels();

    void focusItem(const std::shared_ptr<qic::ImageProvider>& item);
    void focusedItemDidChange(const std::shared_ptr<qic::ImageProvider>& oldItem);
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> findFocusableItem(const qik::Page& page,
                                                                        std::string_view identifier) const;
    void pruneFocusEntries();
    void takeVisibilitySnapshot();
    void observeMostSelectedItem();
    void postNotification(std::string_view name);
    void updateViewOptionsBarPageFacts();
    void setTargetCanvas(qik::ImageLayer& layer, std::string_view selector);

    [[nodiscard]] bool handleShortcut(const std::string& characters, double timestamp, bool& handled);
    [[nodiscard]] bool setOpacityFromDigit(int digit, double timestamp);
    [[nodiscard]] bool passesMultiPageRule() const;
    [[nodiscard]] int selectedRowCount() const;
    // Answers and runs a row for the item (null: none).
    [[nodiscard]] bool validateCommand(const Command& command, QAction* item);
    bool performCommand(const Command& command, const CommandItem& item);
    // Menu items of the rows of the layout, validated through the dispatcher; a row of
    // another kind than a plain item is shown as `special` makes it.
    void addCommandItems(QMenu& menu, const std::vector<std::string_view>& layout,
                         const std::function<void(const Command&, QMenu&)>& special = {});
    void buildLayerMenu();
    // Menus whose items run through the window's dispatcher and validate on opening.
    QMenu* makeNewLayerMenu(QWidget* parent);
    QMenu* makeAdjustmentLayerMenu(QWidget* parent);
    void connectMenuActions(QMenu& menu);
    void buildNewLayerButtons();
    void performLayerMaskOperation(const ContentLayers& layers, bool (qik::ContentLayer::*canPerform)() const,
                                   void (qik::ContentLayer::*operation)(), const char* actionName);

    std::weak_ptr<qik::ImageKitDocument> m_document;
    DocumentWindowOwner& m_owner;
    std::unique_ptr<QMainWindow> m_window;
    bool m_isWindowLoaded = false;
    QToolBar* m_toolbar = nullptr;
    std::array<QToolButton*, toolSelectorSegmentCount> m_toolSelectorSegments{};
    std::map<std::string, QToolButton*, std::less<>> m_groupButtons;
    std::vector<QAction*> m_toolbarActions;
    qik::ui::ColorButton* m_primaryColorButton = nullptr;
    fnd::ObserverToken m_colorObservation;
    QWidget* m_contentView = nullptr;
    QSplitter* m_splitter = nullptr;
    CanvasPane* m_canvasPane = nullptr;
    CanvasScrollArea* m_canvasScrollArea = nullptr;
    CanvasView* m_canvasView = nullptr;
    std::unique_ptr<LayerTableController> m_layerTableController;
    std::unique_ptr<ToolOptionsSidebarController> m_toolSidebarController;
    std::shared_ptr<ViewOptionsBarController> m_viewOptionsBar;
    MainMenu* m_mainMenu = nullptr;
    std::shared_ptr<CanvasDropDelegate> m_canvasDropDelegate;
    WindowLayerPanelCommands m_layerPanelCommands{*this};
    QAction* m_opacityMenuItem = nullptr;
    QAction* m_colorLabelMenuItem = nullptr;

    // Split view: the last open width of each side item, whether it may be collapsed, and
    // a generation per item that a pending animated hide must still match.
    std::array<int, 3> m_openWidth{296, 600, 316};
    std::array<bool, 3> m_canCollapse{true, false, true};
    std::array<std::uint64_t, 3> m_panelGeneration{};
    std::uint64_t m_barGeneration = 0;
    QPointer<QVariantAnimation> m_barAnimation;
    bool m_isShowingViewOptionsBar = true;
    int m_viewOptionsBarBottomSpace = 0;
    bool m_wasShowingToolOptionsView = true;

    std::weak_ptr<qik::PageContainer> m_pageContainer;
    std::weak_ptr<qik::Page> m_selectedPage;
    std::weak_ptr<qic::ImageProvider> m_focusedItem;
    std::shared_ptr<FocusConsumer> m_focusConsumer;
    std::map<std::string, std::string> m_focusedItemOnPageIdentifier;
    bool m_isRecordingFocusedItemOnPage = true;
    bool m_isChangingFocus = false;
    std::string m_mostSelectedItemID;
    std::vector<fnd::ObserverToken> m_mostSelectedItemObservations;
    std::map<std::string, ViewSettings, std::less<>> m_itemViewSettings;
    std::map<std::string, std::map<std::string, bool>> m_layerTurnedOnState;
    std::vector<fnd::ObserverToken> m_visibilityObservations;
    std::weak_ptr<qik::ImageLayer> m_isolatedLayer;

    std::array<std::shared_ptr<qik::ToolGroup>, toolGroupCount> m_toolGroups;
    std::optional<std::vector<std::shared_ptr<qik::ToolGroup>>> m_activeToolStack;
    std::optional<std::string> m_activeToolGroupName;
    bool m_isShowingModalToolGroup = false;
    bool m_toolbarButtonsAreEnabled = true;
    QPointer<ToolSelectionViewController> m_toolSelectorPopover;
    std::shared_ptr<PaletteToolGroupAdapter> m_popoverGroupShared;
    qik::ToolsContext m_toolsContext;
    std::unique_ptr<fnd::UndoManager> m_modalUndoManager;

    std::string m_lastNumberKeyPressed = "0";
    double m_lastNumberKeyPressedTimestamp = 0;
    bool m_isOptionKeyDown = false;

    QTimer m_restorableStateTimer;

    // The validation pass under way (nesting counted) and the state its rows read.
    int m_validationPassDepth = 0;
    std::optional<WindowState> m_validationState;
};

} // namespace corvalo
