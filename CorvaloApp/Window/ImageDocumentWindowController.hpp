// ImageDocumentWindowController: the controller of one document window. So far it shows the
// selected page's picture beside the layer panel's rows and carries the main menu; the
// toolbar, canvas view, tool options, tool groups and state restoration come with the
// document window itself.
//
// The controller is owned by its document (shared), owns its window, and holds the document
// and the shown container weakly. Setting the container selects its first page and hands
// both to the layer panel. Its link of the action chain answers Undo, Redo and Close. The
// document's change reports arrive through the observer methods. Main thread.
#pragma once

#include "CorvaloApp/Actions/ActionResponder.hpp"
#include "CorvaloApp/Canvas/ActiveToolGroupSource.hpp"
#include "CorvaloApp/LayerPanel/LayerPanelHost.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Page/PageChangeObserver.hpp"
#include "QuorvinImageKit/Tools/ToolsContext.hpp"

#include <QImage>
#include <QMainWindow>

#include <functional>

#include <map>
#include <memory>
#include <set>

namespace qik {
class PageContainer;
}

namespace corvalo {

class DocumentWindowOwner;
class MainMenu;
class CanvasView;
class CanvasDropDelegate;

class ImageDocumentWindowController final : public qik::ImageKitDocumentController,
                                            public ActionResponder,
                                            public ActiveToolGroupSource,
                                            public LayerPanelHost,
                                            public std::enable_shared_from_this<ImageDocumentWindowController> {
public:
    // The interface file name the document's windows are made from.
    static constexpr std::string_view windowNibName = "ImageDocument";
    // Makes what the canvas's drops go through (the application installs the importer's;
    // without one the canvas refuses every drop).
    static inline std::function<std::shared_ptr<CanvasDropDelegate>(ImageDocumentWindowController&)>
        canvasDropDelegateMaker;

    ImageDocumentWindowController(std::weak_ptr<qik::ImageKitDocument> document, DocumentWindowOwner& owner);
    ~ImageDocumentWindowController() override;
    ImageDocumentWindowController(const ImageDocumentWindowController&) = delete;
    ImageDocumentWindowController& operator=(const ImageDocumentWindowController&) = delete;

    [[nodiscard]] QMainWindow* window() const override { return m_window.get(); }
    void showWindow();
    // Closes the window without asking (the document decided).
    void close();
    void synchronizeWindowTitleWithDocumentName();

    [[nodiscard]] std::shared_ptr<qik::PageContainer> pageContainer() const override { return m_pageContainer.lock(); }
    void setPageContainer(const std::shared_ptr<qik::PageContainer>& container);
    void setSelectedPage(const std::shared_ptr<qik::Page>& page) override;
    [[nodiscard]] LayerTableController& layerTableController() { return *m_layerTableController; }
    [[nodiscard]] const LayerTableController& layerTableController() const { return *m_layerTableController; }
    // The picture the window shows, for tests and the screenshot.
    [[nodiscard]] const QImage& shownPicture() const;
    [[nodiscard]] MainMenu& mainMenu() const { return *m_mainMenu; }

    // qik::ImageKitDocumentController
    [[nodiscard]] std::shared_ptr<qik::ImageKitDocument> document() const override { return m_document.lock(); }
    [[nodiscard]] std::shared_ptr<qik::Page> selectedPage() const override { return m_selectedPage.lock(); }
    [[nodiscard]] std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>
    selectedItems(bool includingSubitems) const override;
    [[nodiscard]] std::shared_ptr<qik::ImageLayerOrAlphaChannel> mostSelectedItem() const override;
    void setMostSelectedItem(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) override;
    void selectItems(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items,
                     bool byExtendingSelection) override;
    [[nodiscard]] std::shared_ptr<qik::Canvas>
    paintableCanvas(const qik::ImageLayerOrAlphaChannel& item) const override;
    void invalidateRestorableState() override;
    void updateCursor() override;
    [[nodiscard]] std::vector<qik::ImageKitView*> imageViews() const override;
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> focusedItem() const override;
    [[nodiscard]] qik::ToolsContext& toolsContext() override { return m_toolsContext; }
    // The window has no tool selector, modal groups, colour well or brush outline yet: these
    // four have nothing to update until those come with the document window.
    void updateToolSelector() override {}
    void popModalToolGroup(qik::ToolGroup& /*group*/) override {}
    void toolPrimaryColorDidChange(qik::Tool& /*tool*/) override {}
    void setShowsBrushOutline(bool /*shows*/) override {}
    void showBrushSample() override {}
    void setNeedsDisplayToolOverlay(qik::Tool& tool) override;

    // After the document's changes: redraws the picture and brings the panel in line with
    // changes it was not told of one by one.
    void documentDidChange();

    // LayerPanelHost
    [[nodiscard]] std::optional<ViewSettings> itemViewSettings(const std::string& identifier) const override;
    void setItemViewSettings(const std::string& identifier, ViewSettings settings) override;
    void pruneItemStates() override;
    void layerPanelSelectionDidChange() override;
    void presentError(std::exception_ptr error) override;
    [[nodiscard]] std::exception_ptr internalInconsistencyError() const override;
    void insertGroupLayers(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers,
                           const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) override;
    // The window has no document commands yet.
    [[nodiscard]] LayerPanelCommands* documentCommands() override { return nullptr; }

    // The window has no tool groups yet: the canvas hands its events to none.
    [[nodiscard]] qik::ToolGroup* activeToolGroup() const override { return nullptr; }
    [[nodiscard]] CanvasView& canvasView() const { return *m_canvasView; }

    // ActionResponder
    [[nodiscard]] std::optional<bool> validateAction(std::string_view action, QAction* item) override;
    bool performAction(std::string_view action) override;

    // The window asks before it closes.
    void windowShouldClose(std::function<void(bool)> decision);
    void windowDidClose();

private:
    [[nodiscard]] fnd::UndoManager* routedUndoManager() const;
    void reloadContent();

    std::weak_ptr<qik::ImageKitDocument> m_document;
    DocumentWindowOwner& m_owner;
    std::weak_ptr<qik::PageContainer> m_pageContainer;
    std::weak_ptr<qik::Page> m_selectedPage;
    std::unique_ptr<QMainWindow> m_window;
    CanvasView* m_canvasView = nullptr;
    std::unique_ptr<LayerTableController> m_layerTableController;
    MainMenu* m_mainMenu = nullptr;
    std::weak_ptr<qik::ImageLayerOrAlphaChannel> m_mostSelectedItem;
    std::map<std::string, ViewSettings, std::less<>> m_itemViewSettings;
    qik::ToolsContext m_toolsContext;
    std::shared_ptr<CanvasDropDelegate> m_canvasDropDelegate;
};

} // namespace corvalo
