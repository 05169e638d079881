// The window's selection and focus: the selected page, the most selected item, the focused
// item with the focus remembered per page, the per-item view settings and the visibility
// snapshot used by layer isolation.
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "CorvaloApp/WindowPanels/ColorSpaceIndicator.hpp"
#include "CorvaloApp/WindowPanels/ViewOptionsBarController.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"

#include <QLabel>

namespace corvalo {

namespace {

fnd::NotificationCenter& center() { return fnd::NotificationCenter::defaultCenter(); }

std::vector<std::shared_ptr<qik::ImageLayer>> imageLayersOf(const qik::Page& page) {
    std::vector<std::shared_ptr<qik::ImageLayer>> layers;
    for (const auto& item : page.allImageLayersAndAlphaChannels()) {
        if (auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(item)) {
            layers.push_back(std::move(layer));
        }
    }
    return layers;
}

std::string identifierOf(const qic::ImageProvider& item) {
    if (const auto* identifiable = dynamic_cast<const qik::Identifiable*>(&item)) {
        return identifiable->identifier();
    }
    return {};
}

} // namespace

void ImageDocumentWindowController::postNotification(std::string_view name) { center().post(name, this); }

void ImageDocumentWindowController::setPageContainer(const std::shared_ptr<qik::PageContainer>& container) {
    if (!m_isWindowLoaded) {
        windowDidLoad(container);
        return;
    }
    setSelectedPage(nullptr);
    m_pageContainer = container;
    if (container) {
        const auto first = container->count() > 0 ? (*container)[0] : nullptr;
        setSelectedPage(first);
        m_layerTableController->setPageContainer(container);
        m_layerTableController->reload();
        m_layerTableController->setPage(first);
    } else {
        m_layerTableController->setPageContainer(nullptr);
    }
}

void ImageDocumentWindowController::setSelectedPage(const std::shared_ptr<qik::Page>& page) {
    const auto previous = m_selectedPage.lock();
    if (page == previous) {
        return;
    }
    for (const auto& token : m_visibilityObservations) {
        center().removeObserver(token);
    }
    m_visibilityObservations.clear();
    m_selectedPage = page;
    if (page) {
        // Any visibility change of one of the page's layers takes a new snapshot.
        m_visibilityObservations.push_back(center().addObserver(
            qik::ImageLayer::isTurnedOnNotification, nullptr,
            [this](const fnd::Notification& notification) {
                const auto shown = selectedPage();
                if (!shown) {
                    return;
                }
                for (const auto& layer : imageLayersOf(*shown)) {
                    if (dynamic_cast<const void*>(layer.get()) == notification.object) {
                        takeVisibilitySnapshot();
                        return;
                    }
                }
            },
            this));
        takeVisibilitySnapshot();
    }
    m_isRecordingFocusedItemOnPage = false;
    m_canvasView->setPage(page);
    m_layerTableController->setPage(page);
    std::shared_ptr<qic::ImageProvider> focus = page;
    if (page) {
        if (const auto it = m_focusedItemOnPageIdentifier.find(page->identifier());
            it != m_focusedItemOnPageIdentifier.end()) {
            if (auto item = findFocusableItem(*page, it->second)) {
                focus = std::move(item);
            }
        }
    }
    focusItem(focus);
    updateViewOptionsBarPageFacts();
    m_toolSidebarController->updateHistogram();
    if (m_primaryColorButton) {
        m_primaryColorButton->setColorSpace(page ? page->colorSpace() : cg::ColorSpace::sRGB());
    }
    postNotification(qik::imageKitDocumentControllerSelectedPageDidChangeNotification);
    invalidateRestorableState();
    m_isRecordingFocusedItemOnPage = true;
    validateToolbarItems();
}

void ImageDocumentWindowController::updateViewOptionsBarPageFacts() {
    const auto page = selectedPage();
    auto& bar = *m_viewOptionsBar;
    if (page) {
        bar.setPageSize(std::pair(static_cast<double>(page->size().width), static_cast<double>(page->size().height)));
        bar.setResolution(page->resolution());
    } else {
        bar.setPageSize(std::nullopt);
        bar.setResolution(std::nullopt);
    }
    bar.colorSpaceIndicator()->setColorSpace(page ? std::optional(page->colorSpace()) : std::nullopt);
    bar.colorSpaceIndicator()->update();
    const std::string name = page ? page->colorSpace().name().value_or(std::string()) : std::string();
    bar.colorSpaceLabel()->setText(QString::fromStdString(name));
    bar.setBitDepth(page ? std::optional(page->bitDepth()) : std::nullopt);
}

void ImageDocumentWindowController::takeVisibilitySnapshot() {
    const auto page = selectedPage();
    if (!page) {
        return;
    }
    std::map<std::string, bool> state;
    for (const auto& layer : imageLayersOf(*page)) {
        state[layer->identifier()] = layer->isTurnedOn();
    }
    m_layerTurnedOnState[page->identifier()] = std::move(state);
    m_isolatedLayer.reset();
}

std::int64_t ImageDocumentWindowController::selectedPageIndex() const {
    const auto container = pageContainer();
    const auto page = selectedPage();
    if (!container || !page) {
        return 0;
    }
    return container->indexOfPage(*page).value_or(0);
}

void ImageDocumentWindowController::setSelectedPageIndex(std::int64_t index) {
    const auto container = pageContainer();
    if (index < 0 || !container || index >= container->count()) {
        return;
    }
    setSelectedPage((*container)[index]);
}

// --- Most selected item

std::shared_ptr<qik::ImageLayerOrAlphaChannel> ImageDocumentWindowController::mostSelectedItem() const {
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

void ImageDocumentWindowController::setMostSelectedItem(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) {
    setMostSelectedItemID(item ? item->identifier() : std::string());
}

void ImageDocumentWindowController::setMostSelectedItemID(std::string identifier) {
    for (const auto& token : m_mostSelectedItemObservations) {
        center().removeObserver(token);
    }
    m_mostSelectedItemObservations.clear();
    m_mostSelectedItemID = std::move(identifier);
    observeMostSelectedItem();
    postNotification(qik::imageKitDocumentControllerMostSelectedItemDidChangeNotification);
    postNotification(qik::imageKitDocumentControllerTargetCanvasDidChangeNotification);
}

void ImageDocumentWindowController::observeMostSelectedItem() {
    const auto item = mostSelectedItem();
    const auto retarget = [this](const fnd::Notification&) {
        postNotification(qik::imageKitDocumentControllerTargetCanvasDidChangeNotification);
    };
    if (const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(item)) {
        m_mostSelectedItemObservations.push_back(center().addObserver(
            qik::ImageLayer::layerMaskDidChangeNotification, dynamic_cast<const void*>(layer.get()), retarget, this));
        if (std::dynamic_pointer_cast<qik::ContentLayer>(layer)) {
            // A new content canvas is a new target as much as a new mask is.
            m_mostSelectedItemObservations.push_back(
                center().addObserver(qik::ContentLayer::contentCanvasDidChangeNotification,
                                     dynamic_cast<const void*>(layer.get()), retarget, this));
        }
    } else if (const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(item)) {
        m_mostSelectedItemObservations.push_back(center().addObserver(
            qik::AlphaChannel::canvasDidChangeNotification, dynamic_cast<const void*>(channel.get()), retarget, this));
    }
}

std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>
ImageDocumentWindowController::selectedItems(bool includingSubitems) const {
    auto items = m_layerTableController->selectedItems();
    return includingSubitems ? items : qik::withSubitemsRemoved(items);
}

void ImageDocumentWindowController::selectItems(
    const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items, bool byExtendingSelection) {
    m_layerTableController->selectItems(items, byExtendingSelection);
}

void ImageDocumentWindowController::layerPanelSelectionDidChange() {
    if (const auto& stack = activeToolStack(); !stack.empty()) {
        stack.back()->selectionDidChange();
    }
    if (!m_isChangingFocus) {
        restoreFocusForMostSelectedItem();
    }
    invalidateRestorableState();
    validateToolbarItems();
}

// --- Focus

std::shared_ptr<qic::ImageProvider>
ImageDocumentWindowController::findFocusableItem(const qik::Page& page, std::string_view identifier) const {
    if (page.identifier() == identifier) {
        const auto shown = selectedPage();
        return shown.get() == &page ? shown : nullptr;
    }
    for (const auto& item : page.allImageLayersAndAlphaChannels()) {
        if (item->identifier() == identifier) {
            return item;
        }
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

void ImageDocumentWindowController::focusItem(const std::shared_ptr<qic::ImageProvider>& item) {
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

void ImageDocumentWindowController::focusedItemDidChange(const std::shared_ptr<qic::ImageProvider>& oldItem) {
    auto item = m_focusedItem.lock();
    if (item == oldItem && oldItem) {
        return;
    }
    const auto page = selectedPage();
    if (!item) {
        item = page;
        m_focusedItem = item;
    }
    if (page && item) {
        const std::string identifier = identifierOf(*item);
        if (!findFocusableItem(*page, identifier)) {
            // An item of another page: the page itself.
            item = page;
            m_focusedItem = item;
        } else if (const auto canvas = std::dynamic_pointer_cast<qik::Canvas>(item)) {
            const auto owner = canvas->owner();
            if (const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(owner)) {
                // The row's selection must not take the focus back before the target follows.
                m_isChangingFocus = true;
                m_layerTableController->selectItems({layer}, false);
                m_isChangingFocus = false;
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
                m_layerTableController->selectItems({channel}, false);
            }
        }
        if (m_isRecordingFocusedItemOnPage) {
            if (item) {
                m_focusedItemOnPageIdentifier[page->identifier()] = identifierOf(*item);
            } else {
                m_focusedItemOnPageIdentifier.erase(page->identifier());
            }
            pruneFocusEntries();
        }
    }
    // The page itself is shown as the page; anything else alone.
    m_canvasView->setFocusedItem(item == page ? nullptr : item);
    if (item) {
        if (!m_focusConsumer) {
            m_focusConsumer = std::make_shared<FocusConsumer>([this](qic::ImageProvider& sender) {
                // Reports may come from any thread; the focus is compared on the main queue.
                const auto* raw = &sender;
                std::weak_ptr<ImageDocumentWindowController> weak = weak_from_this();
                dispatch::mainQueue()->async([weak, raw] {
                    const auto self = weak.lock();
                    if (self && self->focusedItem().get() == raw) {
                        self->m_toolSidebarController->updateHistogram();
                    }
                });
            });
        }
        item->addImageConsumer(m_focusConsumer);
    }
    m_toolSidebarController->updateHistogram();
}

void ImageDocumentWindowController::toggleFocus(const std::shared_ptr<qic::ImageProvider>& item) {
    if (item && item == m_focusedItem.lock()) {
        focusItem(selectedPage());
    } else {
        focusItem(item);
    }
}

void ImageDocumentWindowController::restoreFocusForMostSelectedItem() {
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
    m_focusedItem.reset();
    focusedItemDidChange(focused);
}

void ImageDocumentWindowController::setFocusedItemOnPageIdentifier(std::map<std::string, std::string> entries) {
    m_focusedItemOnPageIdentifier = std::move(entries);
    pruneFocusEntries();
}

void ImageDocumentWindowController::pruneFocusEntries() {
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
    invalidateRestorableState();
}

// --- View settings and target canvas

LayerPanelHost::ViewSettings ImageDocumentWindowController::viewSettings(const qik::ImageLayer& layer) {
    if (const auto it = m_itemViewSettings.find(layer.identifier()); it != m_itemViewSettings.end()) {
        return it->second;
    }
    ViewSettings settings;
    for (const auto& [key, value] : layer.defaultViewSettings()) {
        settings.emplace(key, value);
    }
    m_itemViewSettings[layer.identifier()] = settings;
    invalidateRestorableState();
    return settings;
}

std::optional<LayerPanelHost::ViewSettings>
ImageDocumentWindowController::itemViewSettings(const std::string& identifier) const {
    const auto it = m_itemViewSettings.find(identifier);
    return it == m_itemViewSettings.end() ? std::nullopt : std::optional(it->second);
}

void ImageDocumentWindowController::setItemViewSettings(const std::string& identifier, ViewSettings settings) {
    const auto key = qik::ImageLayer::targetCanvasSelectorKey;
    const auto before = itemViewSettings(identifier);
    const bool retargets = !before || before->count(key) != settings.count(key) ||
                           (settings.count(key) && before->at(std::string(key)) != settings.at(std::string(key)));
    m_itemViewSettings[identifier] = std::move(settings);
    invalidateRestorableState();
    if (retargets) {
        if (identifier == m_mostSelectedItemID) {
            postNotification(qik::imageKitDocumentControllerTargetCanvasDidChangeNotification);
        }
        restoreFocusForMostSelectedItem();
    }
}

void ImageDocumentWindowController::setTargetCanvasSelector(ViewSettings settings, const qik::ImageLayer& layer) {
    m_itemViewSettings[layer.identifier()] = std::move(settings);
    invalidateRestorableState();
    if (layer.identifier() == m_mostSelectedItemID) {
        postNotification(qik::imageKitDocumentControllerTargetCanvasDidChangeNotification);
    }
    restoreFocusForMostSelectedItem();
}

void ImageDocumentWindowController::setTargetCanvas(qik::ImageLayer& layer, std::string_view selector) {
    auto settings = viewSettings(layer);
    settings[std::string(qik::ImageLayer::targetCanvasSelectorKey)] = std::string(selector);
    setTargetCanvasSelector(std::move(settings), layer);
}

void ImageDocumentWindowController::pruneItemStates() {
    // The settings of items that are gone stay (an undo may bring them back); remembered
    // focus of pages that are gone goes.
    pruneFocusEntries();
}

std::shared_ptr<qik::Canvas>
ImageDocumentWindowController::paintableCanvas(const qik::ImageLayerOrAlphaChannel& item) const {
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

} // namespace corvalo
