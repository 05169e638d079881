// WindowSelection: a document window's selection and focus. It keeps the page container and
// the page the window shows, the most selected item (or the pages list), the focused item
// with the focus remembered per page, the per-item view settings that name each layer's
// target canvas, and the visibility snapshot that ending a layer's isolation brings back.
// It is the layer panel's host: the panel's selection, view settings and dropped layers come
// here, and its document commands go to the window's.
//
// The window controller owns it; it holds the container and pages weakly, the panel, the
// canvas and the sidebar by reference for the window's life, and posts the document
// controller's notifications with the window's notification object. Main thread; the
// focused item's image reports may come from any thread and are taken on the main queue.
#pragma once

#include "CorvaloApp/LayerPanel/LayerPanelHost.hpp"
#include "Platform/foundation/NotificationCenter.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qic {
class ImageProvider;
}

namespace corvalo {

class CanvasView;
class DocumentWindowOwner;
class LayerTableController;
class ToolOptionsSidebarController;

// What the selection asks of the window beyond its views.
class WindowSelectionHost {
public:
    virtual ~WindowSelectionHost() = default;
    // The page's facts shown around the canvas follow the selected page.
    virtual void selectedPageDidChange(const std::shared_ptr<qik::Page>& page) = 0;
    // The panel's selection changed: the active tool group hears of it.
    virtual void itemSelectionDidChange() = 0;
    virtual void invalidateRestorableState() = 0;
    virtual void validateToolbarItems() = 0;
};

class WindowSelection final : public LayerPanelHost {
public:
    // The most selected "item" while the pages list is the current selection.
    static constexpr std::string_view pagesItemID = "Pages";

    // The notification object is the window's; owner presents errors, commands are the
    // panel's document commands.
    WindowSelection(WindowSelectionHost& host, DocumentWindowOwner& owner, CommandContext& commands,
                    const void* notificationObject);
    ~WindowSelection() override;
    WindowSelection(const WindowSelection&) = delete;
    WindowSelection& operator=(const WindowSelection&) = delete;

    // The views the selection drives; set once, before the first page.
    void setViews(LayerTableController& layerTable, CanvasView& canvas, ToolOptionsSidebarController& sidebar);
    // The pages list becomes the current selection while the panel's pages strip has the
    // keyboard focus, and the outline's rows again when the outline takes it.
    void followPanelFocus();

    // --- Pages.
    [[nodiscard]] std::shared_ptr<qik::PageContainer> pageContainer() const override { return m_pageContainer.lock(); }
    // Shows the container's first page.
    void setPageContainer(const std::shared_ptr<qik::PageContainer>& container);
    [[nodiscard]] std::shared_ptr<qik::Page> selectedPage() const override { return m_selectedPage.lock(); }
    void setSelectedPage(const std::shared_ptr<qik::Page>& page) override;
    // The selected page's index in the container; 0 without one.
    [[nodiscard]] std::int64_t selectedPageIndex() const;
    // An index outside the container changes nothing.
    void setSelectedPageIndex(std::int64_t index);

    // --- Items.
    [[nodiscard]] std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>
    selectedItems(bool includingSubitems) const;
    void selectItems(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items,
                     bool byExtendingSelection);
    [[nodiscard]] const std::string& mostSelectedItemID() const { return m_mostSelectedItemID; }
    // Every assignment posts the most-selected-item and target-canvas notifications.
    void setMostSelectedItemID(std::string identifier);
    [[nodiscard]] bool isPagesListMostSelected() const { return m_mostSelectedItemID == pagesItemID; }
    // None while the pages list or nothing is most selected.
    [[nodiscard]] std::shared_ptr<qik::ImageLayerOrAlphaChannel> mostSelectedItem() const override;
    void setMostSelectedItem(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) override;
    // A layer's target canvas by its view settings (their defaults when it has none), a
    // channel's canvas.
    [[nodiscard]] std::shared_ptr<qik::Canvas> paintableCanvas(const qik::ImageLayerOrAlphaChannel& item) const;

    // --- Focus.
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> focusedItem() const { return m_focusedItem.lock(); }
    // Focuses the item, or gives the focus back to the page when it has it already.
    void toggleFocus(const std::shared_ptr<qic::ImageProvider>& item);
    // A canvas shown alone stays only while it is the most selected item's target.
    void restoreFocusForMostSelectedItem();
    [[nodiscard]] const std::map<std::string, std::string>& focusedItemOnPageIdentifier() const {
        return m_focusedItemOnPageIdentifier;
    }
    void setFocusedItemOnPageIdentifier(std::map<std::string, std::string> entries);

    // --- View settings and target canvas.
    // A layer's view settings, its defaults stored on first use.
    [[nodiscard]] ViewSettings viewSettings(const qik::ImageLayer& layer);
    [[nodiscard]] const std::map<std::string, ViewSettings, std::less<>>& itemViewSettingsMap() const {
        return m_itemViewSettings;
    }
    void setItemViewSettingsMap(std::map<std::string, ViewSettings, std::less<>> settings);
    void setTargetCanvasSelector(ViewSettings settings, const qik::ImageLayer& layer);
    void setTargetCanvas(qik::ImageLayer& layer, std::string_view selector);

    // --- Isolation.
    [[nodiscard]] const std::map<std::string, std::map<std::string, bool>>& layerTurnedOnState() const {
        return m_layerTurnedOnState;
    }
    [[nodiscard]] std::shared_ptr<qik::ImageLayer> isolatedLayer() const { return m_isolatedLayer.lock(); }

    // --- LayerPanelHost
    [[nodiscard]] std::optional<ViewSettings> itemViewSettings(const std::string& identifier) const override;
    void setItemViewSettings(const std::string& identifier, ViewSettings settings) override;
    void pruneItemStates() override;
    void layerPanelSelectionDidChange() override;
    void presentError(std::exception_ptr error) override;
    [[nodiscard]] std::exception_ptr internalInconsistencyError() const override;
    void insertGroupLayers(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers,
                           const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) override;
    [[nodiscard]] CommandContext* documentCommands() override { return &m_commands; }
    [[nodiscard]] const void* documentControllerNotificationObject() const override { return m_notificationObject; }
    void toggleIsolation(const std::shared_ptr<qik::ImageLayer>& layer) override;

private:
    class FocusConsumer;

    void focusItem(const std::shared_ptr<qic::ImageProvider>& item);
    void focusedItemDidChange(const std::shared_ptr<qic::ImageProvider>& oldItem);
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> findFocusableItem(const qik::Page& page,
                                                                        std::string_view identifier) const;
    void pruneFocusEntries();
    void takeVisibilitySnapshot();
    void observeMostSelectedItem();
    void postNotification(std::string_view name) const;

    WindowSelectionHost& m_host;
    DocumentWindowOwner& m_owner;
    CommandContext& m_commands;
    const void* m_notificationObject;
    LayerTableController* m_layerTable = nullptr;
    CanvasView* m_canvas = nullptr;
    ToolOptionsSidebarController* m_sidebar = nullptr;
    // Lives as long as the selection: a queued histogram refresh runs only while it does.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);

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
};

} // namespace corvalo
