/*
 * Keeps the selected page, the layer panel's selection, the focused image and each layer's target
 * canvas in step, holding the document's objects by identifier or weak pointer. A new page goes
 * from setSelectedPage to the canvas and the panel, and only then to the focus. Panel selection
 * and view settings changes end in restoreFocusForMostSelectedItem, while focusing a canvas runs
 * the other way: focusedItemDidChange rewrites the panel's selection and the layer's target. Two
 * flags keep these directions from undoing each other. setViews must come before any page,
 * selection or focus call, since the view pointers start out null.
 */
#include "CorvaloApp/Window/WindowSelection.hpp"

#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/PagesCollectionView.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageChangeObserver.hpp"

#include <QEvent>
#include <QWidget>

#include <functional>

namespace corvalo {

namespace {

fnd::NotificationCenter& selectionCenter() { return fnd::NotificationCenter::defaultCenter(); }

// Keeps the order of the page's own list and leaves out alpha channels, so visibility snapshots
// cover image layers only.
std::vector<std::shared_ptr<qik::ImageLayer>> selectionImageLayersOf(const qik::Page& page) {
    std::vector<std::shared_ptr<qik::ImageLayer>> layers;
    for (const auto& item : page.allImageLayersAndAlphaChannels()) {
        if (auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(item)) {
            layers.push_back(std::move(layer));
        }
    }
    return layers;
}

// The provider type itself is not asked for an identifier, so the item is cross-cast to
// Identifiable. One that is not identifiable gives an empty string, which findFocusableItem then
// looks up like any other identifier.
std::string focusIdentifierOf(const qic::ImageProvider& item) {
    if (const auto* identifiable = dynamic_cast<const qik::Identifiable*>(&item)) {
        return identifiable->identifier();
    }
    return {};
}

// Runs a function when a widget takes the keyboard focus.
class PanelFocusWatcher final : public QObject {
public:
    // The widget becomes the watcher's QObject parent and deletes it, so callers create it with
    // new and keep no pointer.
    PanelFocusWatcher(QWidget& widget, std::function<void()> focused)
        : QObject(&widget), m_focused(std::move(focused)) {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            m_focused();
        }
        // The base filter returns false, so the focus event still reaches the widget after the
        // callback has run.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_focused;
};

} // namespace

// The selection's place among the consumers of its focused item: each change of the item's
// image queues one histogram refresh. A sender other than the focused item is ignored.
class WindowSelection::FocusConsumer final : public qic::ImageConsumer {
public:
    explicit FocusConsumer(std::function<void(qic::ImageProvider&)> changed) : m_changed(std::move(changed)) {}
    // The changed rectangle is dropped because the histogram is refreshed as a whole, whatever
    // part of the image changed.
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& /*rect*/) override { m_changed(sender); }

private:
    std::function<void(qic::ImageProvider&)> m_changed;
};

WindowSelection::WindowSelection(WindowSelectionHost& host, DocumentWindowOwner& owner, CommandContext& commands,
                                 const void* notificationObject)
    : m_host(host), m_owner(owner), m_commands(commands), m_notificationObject(notificationObject) {}

// The notification observers were registered with this object as their owner, so one call removes
// them all. The consumer must come off the focused item too, because its callback holds a plain
// pointer to this object.
WindowSelection::~WindowSelection() {
    selectionCenter().removeObserver(this);
    if (const auto item = m_focusedItem.lock(); item && m_focusConsumer) {
        item->removeImageConsumer(*m_focusConsumer);
    }
}

void WindowSelection::setViews(LayerTableController& layerTable, CanvasView& canvas,
                               ToolOptionsSidebarController& sidebar) {
    m_layerTable = &layerTable;
    m_canvas = &canvas;
    m_sidebar = &sidebar;
}

// Call it once, after setViews: each call installs another pair of watchers. Their callbacks hold
// this object by plain pointer, so it has to outlive the focus events of the panel's widgets.
void WindowSelection::followPanelFocus() {
    // Working in the pages strip makes the pages list the current selection (its Undo is the
    // container's); back in the outline, its most selected row is again.
    if (PagesCollectionView* strip = m_layerTable->ui().pagesCollectionView) {
        new PanelFocusWatcher(*strip, [this] { setMostSelectedItemID(std::string(pagesItemID)); });
    }
    new PanelFocusWatcher(*m_layerTable->ui().layerInspectorTable, [this] {
        // Only a return from the pages list changes anything. If an outline row is already most
        // selected, clicking back into the outline must not replace it with the first selected
        // row.
        if (isPagesListMostSelected()) {
            const auto rows = m_layerTable->selectedItems();
            setMostSelectedItem(rows.empty() ? nullptr : rows.front());
        }
    });
}

void WindowSelection::presentError(std::exception_ptr error) { m_owner.presentError(std::move(error)); }

std::exception_ptr WindowSelection::internalInconsistencyError() const { return m_owner.internalInconsistencyError(); }

void WindowSelection::postNotification(std::string_view name) const {
    selectionCenter().post(name, m_notificationObject);
}

// The old page is let go first, so the canvas, the panel and the focus have dropped it before the
// container is exchanged. A null or empty container leaves no page selected; one holding pages A
// and B shows A.
void WindowSelection::setPageContainer(const std::shared_ptr<qik::PageContainer>& container) {
    setSelectedPage(nullptr);
    m_pageContainer = container;
    // The table knows the container before it is given the page, so its rows (the pages
    // row among them) are built once: a row's cells and thumbnail are a large part of a
    // window's set-up.
    m_layerTable->setPageContainer(container);
    if (container) {
        setSelectedPage(container->count() > 0 ? (*container)[0] : nullptr);
    }
}

// The order of steps matters: observers and snapshot first, then the views, then the focus, and
// last the host and the notification, so that listeners find the views already on the new page.
// Selecting the page already shown does nothing.
void WindowSelection::setSelectedPage(const std::shared_ptr<qik::Page>& page) {
    const auto previous = m_selectedPage.lock();
    if (page == previous) {
        return;
    }
    for (const auto& token : m_visibilityObservations) {
        selectionCenter().removeObserver(token);
    }
    m_visibilityObservations.clear();
    m_selectedPage = page;
    if (page) {
        // Any visibility change of one of the page's layers takes a new snapshot.
        m_visibilityObservations.push_back(selectionCenter().addObserver(
            qik::ImageLayer::isTurnedOnNotification, nullptr,
            [this](const fnd::Notification& notification) {
                const auto shown = selectedPage();
                if (!shown) {
                    return;
                }
                for (const auto& layer : selectionImageLayersOf(*shown)) {
                    // A dynamic_cast to const void* gives the address of the complete object. A
                    // plain base pointer may differ from it under multiple inheritance and would
                    // then never match the sender.
                    if (dynamic_cast<const void*>(layer.get()) == notification.object) {
                        takeVisibilitySnapshot();
                        return;
                    }
                }
            },
            this));
        takeVisibilitySnapshot();
    }
    // Recording is off until the switch is done. Giving the panel its page can change the
    // selection and through it the focus, and that would overwrite the new page's remembered focus
    // before it is looked up below.
    m_isRecordingFocusedItemOnPage = false;
    m_canvas->setPage(page);
    m_layerTable->setPage(page);
    std::shared_ptr<qic::ImageProvider> focus = page;
    if (page) {
        // The remembered identifier may name a mask or canvas that has since been removed. The
        // search then finds nothing and the focus stays on the page.
        if (const auto it = m_focusedItemOnPageIdentifier.find(page->identifier());
            it != m_focusedItemOnPageIdentifier.end()) {
            if (auto item = findFocusableItem(*page, it->second)) {
                focus = std::move(item);
            }
        }
    }
    focusItem(focus);
    m_host.selectedPageDidChange(page);
    // focusItem returns early when the focus does not change, so the histogram is refreshed here
    // as well.
    m_sidebar->updateHistogram();
    postNotification(qik::imageKitDocumentControllerSelectedPageDidChangeNotification);
    m_host.invalidateRestorableState();
    m_isRecordingFocusedItemOnPage = true;
    m_host.validateToolbarItems();
}

// Replaces the page's whole entry, so layers that are gone drop out of it. It also forgets the
// isolated layer: a visibility change made outside toggleIsolation ends the isolation, and the
// state it leaves is the new one to return to.
void WindowSelection::takeVisibilitySnapshot() {
    const auto page = selectedPage();
    if (!page) {
        return;
    }
    std::map<std::string, bool> state;
    for (const auto& layer : selectionImageLayersOf(*page)) {
        state[layer->identifier()] = layer->isTurnedOn();
    }
    m_layerTurnedOnState[page->identifier()] = std::move(state);
    m_isolatedLayer.reset();
}

// Zero is also the answer when the selected page is no longer in the container, so it does not
// prove that the first page is shown.
std::int64_t WindowSelection::selectedPageIndex() const {
    const auto container = pageContainer();
    const auto page = selectedPage();
    if (!container || !page) {
        return 0;
    }
    return container->indexOfPage(*page).value_or(0);
}

void WindowSelection::setSelectedPageIndex(std::int64_t index) {
    const auto container = pageContainer();
    if (index < 0 || !container || index >= container->count()) {
        return;
    }
    setSelectedPage((*container)[index]);
}

// --- Most selected item

std::shared_ptr<qik::ImageLayerOrAlphaChannel> WindowSelection::mostSelectedItem() const {
    // The item is searched by identifier on each call and only on the selected page. The
    // identifier can therefore outlive its item or name one on another page; the result is null
    // until a matching item is on the shown page.
    const auto page = selectedPage();
    if (!page || m_mostSelectedItemID.empty() || isPagesListMostSelected()) {
        return nullptr;
    }
    for (const auto& item : page->allImageLayersAndAlphaChannels()) {
        if (item->identifier() == m_mostSelectedItemID) {
            return item;
        }
    }
    return nullptr;
}

void WindowSelection::setMostSelectedItem(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) {
    setMostSelectedItemID(item ? item->identifier() : std::string());
}

// The old item's observers go before the identifier changes and the new item's are in place before
// the notifications are posted, so a listener that changes the target in response is already
// heard. Assigning the same identifier again runs all of it again.
void WindowSelection::setMostSelectedItemID(std::string identifier) {
    for (const auto& token : m_mostSelectedItemObservations) {
        selectionCenter().removeObserver(token);
    }
    m_mostSelectedItemObservations.clear();
    m_mostSelectedItemID = std::move(identifier);
    observeMostSelectedItem();
    postNotification(qik::imageKitDocumentControllerMostSelectedItemDidChangeNotification);
    postNotification(qik::imageKitDocumentControllerTargetCanvasDidChangeNotification);
}

// Does nothing for the pages list, for no selection or for an identifier not found on the page.
// The senders are given as complete object addresses, as in the visibility handler.
void WindowSelection::observeMostSelectedItem() {
    const auto item = mostSelectedItem();
    const auto retarget = [this](const fnd::Notification&) {
        postNotification(qik::imageKitDocumentControllerTargetCanvasDidChangeNotification);
    };
    if (const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(item)) {
        m_mostSelectedItemObservations.push_back(selectionCenter().addObserver(
            qik::ImageLayer::layerMaskDidChangeNotification, dynamic_cast<const void*>(layer.get()), retarget, this));
        if (std::dynamic_pointer_cast<qik::ContentLayer>(layer)) {
            // A new content canvas is a new target as much as a new mask is.
            m_mostSelectedItemObservations.push_back(
                selectionCenter().addObserver(qik::ContentLayer::contentCanvasDidChangeNotification,
                                              dynamic_cast<const void*>(layer.get()), retarget, this));
        }
    } else if (const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(item)) {
        m_mostSelectedItemObservations.push_back(selectionCenter().addObserver(
            qik::AlphaChannel::canvasDidChangeNotification, dynamic_cast<const void*>(channel.get()), retarget, this));
    }
}

std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>
WindowSelection::selectedItems(bool includingSubitems) const {
    // The panel is asked each time and nothing is cached here, so the result is as current as the
    // panel's own selection.
    auto items = m_layerTable->selectedItems();
    return includingSubitems ? items : qik::withSubitemsRemoved(items);
}

void WindowSelection::selectItems(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items,
                                  bool byExtendingSelection) {
    m_layerTable->selectItems(items, byExtendingSelection);
}

void WindowSelection::layerPanelSelectionDidChange() {
    m_host.itemSelectionDidChange();
    // While focusedItemDidChange is selecting a layer's row, the layer's settings may still name
    // its previous target. Restoring the focus at that moment would take the newly focused canvas
    // away again.
    if (!m_isChangingFocus) {
        restoreFocusForMostSelectedItem();
    }
    m_host.invalidateRestorableState();
    m_host.validateToolbarItems();
}

// --- Focus

std::shared_ptr<qic::ImageProvider> WindowSelection::findFocusableItem(const qik::Page& page,
                                                                       std::string_view identifier) const {
    if (page.identifier() == identifier) {
        // The parameter is only a reference, so the shared pointer has to come from the selection.
        // A page that is not the selected one therefore gives null, even though its identifier
        // matches.
        const auto shown = selectedPage();
        return shown.get() == &page ? shown : nullptr;
    }
    for (const auto& item : page.allImageLayersAndAlphaChannels()) {
        if (item->identifier() == identifier) {
            return item;
        }
        // A layer offers its mask and then its content canvas, a channel its single canvas. The
        // content canvas can be null, which the loop below checks before reading the identifier.
        std::vector<std::shared_ptr<qik::Canvas>> canvases;
        if (const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(item)) {
            if (layer->layerMask()) {
                canvases.push_back(layer->layerMask());
            }
            if (const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(layer)) {
                canvases.push_back(content->contentCanvas());
            }
        } else if (const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(item)) {
            canvases.push_back(channel->canvas());
        }
        for (const auto& canvas : canvases) {
            if (canvas && canvas->identifier() == identifier) {
                return canvas;
            }
        }
    }
    return nullptr;
}

// Detaches the histogram consumer from the old item before the new one is stored;
// focusedItemDidChange attaches it to whatever ends up focused, which may be the page instead of
// the item asked for.
void WindowSelection::focusItem(const std::shared_ptr<qic::ImageProvider>& item) {
    const auto old = m_focusedItem.lock();
    if (item == old) {
        return;
    }
    if (old && m_focusConsumer) {
        old->removeImageConsumer(*m_focusConsumer);
    }
    m_focusedItem = item;
    focusedItemDidChange(old);
}

// Expects m_focusedItem to be set already and the consumer to be off the old item. It settles the
// real focus (no item, or one that is not on the page, becomes the page), makes selection and
// target follow a canvas, records the focus for the page and then updates the canvas view and the
// histogram.
void WindowSelection::focusedItemDidChange(const std::shared_ptr<qic::ImageProvider>& oldItem) {
    auto item = m_focusedItem.lock();
    // Two nulls are let through on purpose of the fallback below: with no focus before or now, the
    // page still takes it.
    if (item == oldItem && oldItem) {
        return;
    }
    const auto page = selectedPage();
    if (!item) {
        item = page;
        m_focusedItem = item;
    }
    if (page && item) {
        const std::string identifier = focusIdentifierOf(*item);
        if (!findFocusableItem(*page, identifier)) {
            // An item of another page: the page itself.
            item = page;
            m_focusedItem = item;
        } else if (const auto canvas = std::dynamic_pointer_cast<qik::Canvas>(item)) {
            const auto owner = canvas->owner();
            if (const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(owner)) {
                // The row's selection must not take the focus back before the target follows.
                m_isChangingFocus = true;
                m_layerTable->selectItems({layer}, false);
                m_isChangingFocus = false;
                // The settings are copied, the target entry is changed and the whole map is stored
                // again, so the layer's other view settings are kept. For a focused mask the
                // selector becomes the mask's, and the restore that follows finds the target equal
                // to the focus and leaves it alone.
                auto settings = viewSettings(*layer);
                if (canvas == layer->layerMask()) {
                    settings[std::string(qik::ImageLayer::targetCanvasSelectorKey)] =
                        std::string(qik::ImageLayer::targetCanvasSelectorMask);
                } else if (const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(layer);
                           content && content->contentCanvas() == canvas) {
                    settings[std::string(qik::ImageLayer::targetCanvasSelectorKey)] =
                        std::string(qik::ImageLayer::targetCanvasSelectorContent);
                }
                setTargetCanvasSelector(std::move(settings), *layer);
            } else if (const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(owner)) {
                m_layerTable->selectItems({channel}, false);
            }
        }
        // Off while setSelectedPage is switching pages. At other times the page's entry is
        // overwritten, with the page's own identifier when the page itself has the focus.
        if (m_isRecordingFocusedItemOnPage) {
            if (item) {
                m_focusedItemOnPageIdentifier[page->identifier()] = focusIdentifierOf(*item);
            } else {
                m_focusedItemOnPageIdentifier.erase(page->identifier());
            }
            pruneFocusEntries();
        }
    }
    // The page itself is shown as the page; anything else alone.
    m_canvas->setFocusedItem(item == page ? nullptr : item);
    if (item) {
        // One consumer serves every focused item in turn, so it is made only once.
        if (!m_focusConsumer) {
            std::weak_ptr<int> alive = m_lifetime;
            m_focusConsumer = std::make_shared<FocusConsumer>([this, alive](qic::ImageProvider& sender) {
                // Reports may come from any thread; the focus is compared on the main queue.
                const auto* raw = &sender;
                // The sender's address is only compared, never followed, because the item may be
                // gone when the queued block runs. The lifetime token is tested first, before this
                // object is touched.
                dispatch::mainQueue()->async([this, alive, raw] {
                    if (alive.lock() && focusedItem().get() == raw) {
                        m_sidebar->updateHistogram();
                    }
                });
            });
        }
        item->addImageConsumer(m_focusConsumer);
    }
    m_sidebar->updateHistogram();
}

// Toggling the page while it has the focus changes nothing, and a null item ends with the page
// focused.
void WindowSelection::toggleFocus(const std::shared_ptr<qic::ImageProvider>& item) {
    if (item && item == m_focusedItem.lock()) {
        focusItem(selectedPage());
    } else {
        focusItem(item);
    }
}

// Never focuses the target canvas itself; it only ends a focus that is no longer the target. With
// layer A's mask shown alone, selecting layer B makes B's target the canvas, which differs from
// the mask, so the page returns. Without a target canvas, as for the pages list or an empty
// selection, the focus stays as it is.
void WindowSelection::restoreFocusForMostSelectedItem() {
    const auto item = mostSelectedItem();
    std::shared_ptr<qik::Canvas> canvas;
    if (const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(item)) {
        const auto settings = viewSettings(*layer);
        const auto it = settings.find(qik::ImageLayer::targetCanvasSelectorKey);
        if (it == settings.end() || !std::holds_alternative<std::string>(it->second)) {
            return;
        }
        canvas = layer->canvas(std::get<std::string>(it->second));
    } else if (const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(item)) {
        canvas = channel->canvas();
    }
    if (!canvas) {
        return;
    }
    const auto focused = m_focusedItem.lock();
    if (canvas == focused) {
        return;
    }
    // A canvas shown alone stays only while it is the target; else the page returns.
    if (focused && m_focusConsumer) {
        focused->removeImageConsumer(*m_focusConsumer);
    }
    // Clearing the focus first is what makes focusedItemDidChange fall back to the page, record
    // that and attach the consumer there.
    m_focusedItem.reset();
    focusedItemDidChange(focused);
}

// Replaces the settings of all items at once. Unlike setItemViewSettings it posts no target
// notification and leaves the focus alone.
void WindowSelection::setItemViewSettingsMap(std::map<std::string, ViewSettings, std::less<>> settings) {
    m_itemViewSettings = std::move(settings);
    m_host.invalidateRestorableState();
}

// Entries for pages outside the current container are dropped at once. The focus of the shown page
// does not move; an entry is used the next time its page is selected.
void WindowSelection::setFocusedItemOnPageIdentifier(std::map<std::string, std::string> entries) {
    m_focusedItemOnPageIdentifier = std::move(entries);
    pruneFocusEntries();
}

void WindowSelection::pruneFocusEntries() {
    // Without a container there is nothing to compare with, so all entries stay. With pages P1 and
    // P2, an entry for P3 is erased and one for P1 is kept.
    if (const auto container = pageContainer()) {
        std::erase_if(m_focusedItemOnPageIdentifier, [&](const auto& entry) {
            for (std::int64_t i = 0; i < container->count(); ++i) {
                if ((*container)[i]->identifier() == entry.first) {
                    return false;
                }
            }
            return true;
        });
    }
    m_host.invalidateRestorableState();
}

// --- View settings and target canvas

WindowSelection::ViewSettings WindowSelection::viewSettings(const qik::ImageLayer& layer) {
    if (const auto it = m_itemViewSettings.find(layer.identifier()); it != m_itemViewSettings.end()) {
        return it->second;
    }
    ViewSettings settings;
    for (const auto& [key, value] : layer.defaultViewSettings()) {
        settings.emplace(key, value);
    }
    m_itemViewSettings[layer.identifier()] = settings;
    m_host.invalidateRestorableState();
    return settings;
}

std::optional<WindowSelection::ViewSettings> WindowSelection::itemViewSettings(const std::string& identifier) const {
    const auto it = m_itemViewSettings.find(identifier);
    return it == m_itemViewSettings.end() ? std::nullopt : std::optional(it->second);
}

void WindowSelection::setItemViewSettings(const std::string& identifier, ViewSettings settings) {
    const auto key = qik::ImageLayer::targetCanvasSelectorKey;
    const auto before = itemViewSettings(identifier);
    // The target counts as changed when the item had no settings, when the key appears or
    // disappears, or when its value differs. The equal counts tested before it ensure that the key
    // exists in the old settings when at() reads it.
    const bool retargets = !before || before->count(key) != settings.count(key) ||
                           (settings.count(key) && before->at(std::string(key)) != settings.at(std::string(key)));
    // Stored before anyone is told, since listeners and the focus check below read the new target
    // from this map.
    m_itemViewSettings[identifier] = std::move(settings);
    m_host.invalidateRestorableState();
    if (retargets) {
        if (identifier == m_mostSelectedItemID) {
            postNotification(qik::imageKitDocumentControllerTargetCanvasDidChangeNotification);
        }
        restoreFocusForMostSelectedItem();
    }
}

// Treats every call as a change of target, without comparing with the stored settings as
// setItemViewSettings does.
void WindowSelection::setTargetCanvasSelector(ViewSettings settings, const qik::ImageLayer& layer) {
    m_itemViewSettings[layer.identifier()] = std::move(settings);
    m_host.invalidateRestorableState();
    if (layer.identifier() == m_mostSelectedItemID) {
        postNotification(qik::imageKitDocumentControllerTargetCanvasDidChangeNotification);
    }
    restoreFocusForMostSelectedItem();
}

void WindowSelection::setTargetCanvas(qik::ImageLayer& layer, std::string_view selector) {
    auto settings = viewSettings(layer);
    settings[std::string(qik::ImageLayer::targetCanvasSelectorKey)] = std::string(selector);
    setTargetCanvasSelector(std::move(settings), layer);
}

void WindowSelection::pruneItemStates() {
    // The settings of items that are gone stay (an undo may bring them back); remembered
    // focus of pages that are gone goes.
    pruneFocusEntries();
}

// Being const, it reads the layer's defaults without storing them, unlike viewSettings. Defaults
// count only for a layer with no stored settings at all: stored settings that lack the key, or
// hold something other than a string there, give no canvas.
std::shared_ptr<qik::Canvas> WindowSelection::paintableCanvas(const qik::ImageLayerOrAlphaChannel& item) const {
    if (const auto* layer = dynamic_cast<const qik::ImageLayer*>(&item)) {
        const auto it = m_itemViewSettings.find(layer->identifier());
        std::string selector;
        if (it != m_itemViewSettings.end()) {
            const auto entry = it->second.find(qik::ImageLayer::targetCanvasSelectorKey);
            if (entry != it->second.end() && std::holds_alternative<std::string>(entry->second)) {
                selector = std::get<std::string>(entry->second);
            }
        } else {
            const auto defaults = layer->defaultViewSettings();
            const auto entry = defaults.find(std::string(qik::ImageLayer::targetCanvasSelectorKey));
            if (entry != defaults.end()) {
                selector = entry->second;
            }
        }
        return selector.empty() ? nullptr : layer->canvas(selector);
    }
    if (const auto* channel = dynamic_cast<const qik::AlphaChannel*>(&item)) {
        return channel->canvas();
    }
    return nullptr;
}

// --- Isolation

void WindowSelection::toggleIsolation(const std::shared_ptr<qik::ImageLayer>& layer) {
    const auto page = selectedPage();
    if (!page || !layer) {
        return;
    }
    // Not yet isolated: what is shown now is what ending the isolation brings back (layers
    // added since the last visibility change included, which would otherwise stay hidden).
    if (!m_isolatedLayer.lock()) {
        takeVisibilitySnapshot();
    }
    // A copy is needed, because each setTurnedOn below can run the visibility handler, which
    // overwrites the stored snapshot.
    const auto remembered = [&] {
        const auto it = m_layerTurnedOnState.find(page->identifier());
        return it == m_layerTurnedOnState.end() ? std::map<std::string, bool>{} : it->second;
    }();
    std::vector<std::shared_ptr<qik::ImageLayer>> layers;
    for (const auto& item : page->allImageLayersAndAlphaChannels()) {
        if (auto l = std::dynamic_pointer_cast<qik::ImageLayer>(item)) {
            layers.push_back(std::move(l));
        }
    }
    // Lives until the function returns, so all the visibility changes of one toggle fall into a
    // single undo group.
    const fnd::UndoGroup step(page->undoManager());
    if (m_isolatedLayer.lock() == layer) {
        m_isolatedLayer.reset();
        for (const auto& l : layers) {
            // A layer added during the isolation has no entry in the snapshot and keeps its
            // present visibility.
            if (const auto it = remembered.find(l->identifier()); it != remembered.end()) {
                l->setTurnedOn(it->second);
            }
        }
    } else {
        for (const auto& l : layers) {
            l->setTurnedOn(false);
        }
        layer->setTurnedOn(true);
        // Every enclosing group is turned on up to the outermost, because a layer inside a group
        // that is off would stay hidden.
        for (auto group = layer->owner(); group; group = group->owner()) {
            group->setTurnedOn(true);
        }
        // The visibility handler recorded the isolated state; the state from before stays.
        m_layerTurnedOnState[page->identifier()] = remembered;
        // Has to come after the setTurnedOn calls, since the snapshots they trigger reset the
        // isolated layer.
        m_isolatedLayer = layer;
        m_layerTable->selectItems({layer}, false);
    }
}

// --- Dropped layers

void WindowSelection::insertGroupLayers(const std::vector<std::shared_ptr<qik::ImageLayer>>& layers,
                                        const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) {
    const auto page = selectedPage();
    // An index equal to the layer count is valid and appends: in a group of three, 0 to 3 are
    // accepted. Everything is checked before the first insertion, so a refused call changes
    // nothing.
    if (!page || layers.empty() || !group || index < 0 || index > group->layerCount()) {
        std::rethrow_exception(internalInconsistencyError());
    }
    {
        fnd::UndoGroup undoGroup(page->undoManager());
        std::int64_t at = index;
        for (const auto& layer : layers) {
            // The index rises with each layer so that they keep their order: X and Y inserted at 2
            // end up at 2 and 3.
            group->addLayer(layer, at++);
        }
    }
    // The inserted layers become the selection.
    selectItems({layers.begin(), layers.end()}, false);
    // The last layer inserted becomes the most selected one, whichever row the panel would choose.
    setMostSelectedItem(layers.back());
}

} // namespace corvalo
