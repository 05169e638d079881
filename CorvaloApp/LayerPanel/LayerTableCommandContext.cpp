/*
 * Answers the command rows of a layer panel menu from the WindowState it was built with. Document
 * commands pass through forward(), which asks commands() for the host's LayerPanelCommands and
 * calls the given member on it; without one, commands() has already presented the inconsistency.
 * Opacity, blend mode and colour label skip that path and are set straight on the state's
 * allLevels, and copying writes to the general pasteboard. Selection and refreshes go to the
 * panel, which is null for a thumbnail's menu.
 */
#include "CorvaloApp/LayerPanel/LayerTableCommandContext.hpp"

#include "CorvaloApp/LayerPanel/LayerPanelHost.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ColorLabel.hpp"
#include "QuorvinImageKit/Pasteboard/LayerPasteboard.hpp"

#include <QTimer>

namespace corvalo {

// The state is held by reference, so it must outlive this context, and a later change to it shows
// in these answers.
std::shared_ptr<qik::Page> LayerTableCommandContext::selectedPage() const { return m_state.page; }

std::shared_ptr<qik::PageContainer> LayerTableCommandContext::pageContainer() const { return m_state.container; }

// Resynchronizes before selecting because the panel finds items by their rows: an item a command
// has just made would otherwise have no row yet and be dropped from the selection without notice.
void LayerTableCommandContext::selectItems(const Items& items, bool byExtendingSelection) {
    if (!m_panel) {
        inconsistent();
        return;
    }
    m_panel->resynchronize();
    m_panel->selectItems(items, byExtendingSelection);
}

// Needs no panel, unlike selectItems: the most selected item is kept by the host, so a thumbnail's
// menu can set it too.
void LayerTableCommandContext::setMostSelectedItem(const std::shared_ptr<qik::ImageLayerOrAlphaChannel>& item) {
    m_host.setMostSelectedItem(item);
}

void LayerTableCommandContext::presentError(std::exception_ptr error) { m_host.presentError(std::move(error)); }

std::exception_ptr LayerTableCommandContext::internalInconsistencyError() const {
    return m_host.internalInconsistencyError();
}

void LayerTableCommandContext::inconsistent() { presentError(internalInconsistencyError()); }

// Presents the inconsistency itself before returning null, so a caller only has to stop on null;
// presenting again there would show the error twice.
LayerPanelCommands* LayerTableCommandContext::commands() {
    auto* found = m_host.documentCommands();
    if (!found) {
        inconsistent();
    }
    return found;
}

// The menu's runs happen while it is open; nothing waits for a later turn.
void LayerTableCommandContext::later(std::function<void(CommandContext&)> body) { body(*this); }
// Without a panel there are no rows to bring up to date, so this is no error, whereas selectItems
// without a panel presents one.
void LayerTableCommandContext::documentDidChange() {
    if (m_panel) {
        m_panel->resynchronize();
    }
}

// Refreshes the one layer's row and leaves the rest of the outline alone. The layer is
// dereferenced whenever there is a panel, so it must not be null.
void LayerTableCommandContext::layerDidChange(const std::shared_ptr<qik::ImageLayer>& layer) {
    if (m_panel) {
        m_panel->model().objectDidChange(*layer);
    }
}

// Asks the host directly and not through commands(), which would present an error where the caller
// expects a plain false.
bool LayerTableCommandContext::toggleFocusOnLayer(const std::shared_ptr<qik::ImageLayer>& layer) {
    auto* window = m_host.documentCommands();
    return window && window->toggleFocusOnLayer(layer);
}

void LayerTableCommandContext::toggleFocus(const std::shared_ptr<qik::Canvas>& canvas) {
    forward(&LayerPanelCommands::toggleFocus, canvas);
}
void LayerTableCommandContext::changeView(ViewChange) { inconsistent(); }
void LayerTableCommandContext::chooseToolGroup(std::string_view) { inconsistent(); }
void LayerTableCommandContext::chooseTool(std::string_view, std::string_view) { inconsistent(); }
void LayerTableCommandContext::editLayerEffect(const std::shared_ptr<qik::LayerEffect>&) { inconsistent(); }

void LayerTableCommandContext::cutItems(const Items& items) { forward(&LayerPanelCommands::cutItems, items); }

// Items that are neither a layer nor an alpha channel get no writer. The others keep the order of
// the list, and the pasteboard is written once, after the loop, so that all of them land in the
// same write.
void LayerTableCommandContext::copyItems(const Items& items) {
    // The targets come lowest row first, so that a paste rebuilds their order.
    std::vector<std::shared_ptr<const fnd::PasteboardWriting>> writers;
    for (const auto& item : items) {
        if (const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(item)) {
            writers.push_back(std::make_shared<qik::LayerPasteboardWriter>(layer));
        } else if (const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(item)) {
            writers.push_back(std::make_shared<qik::AlphaChannelPasteboardWriter>(channel));
        }
    }
    fnd::writeObjects(fnd::Pasteboard::general(), writers);
}

void LayerTableCommandContext::pasteLayers(const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) {
    forward(&LayerPanelCommands::pasteLayers, group, index);
}

void LayerTableCommandContext::pasteSelectionMasks(std::int64_t index) {
    forward(&LayerPanelCommands::pasteSelectionMasks, index);
}

void LayerTableCommandContext::duplicatePage(const std::shared_ptr<qik::Page>& page) {
    forward(&LayerPanelCommands::duplicatePage, page);
}

void LayerTableCommandContext::duplicateSelectionMask(const std::shared_ptr<qik::AlphaChannel>& mask,
                                                      std::int64_t index) {
    forward(&LayerPanelCommands::duplicateSelectionMask, mask, index);
}

// No question is asked at this level: the page goes straight to the window's deletePage.
void LayerTableCommandContext::confirmAndDeletePage(const std::shared_ptr<qik::Page>& page) {
    forward(&LayerPanelCommands::deletePage, page);
}

void LayerTableCommandContext::duplicateLayers(const Layers& layers) {
    forward(&LayerPanelCommands::duplicateLayers, layers);
}

void LayerTableCommandContext::deleteLayers(const Layers& layers) {
    forward(&LayerPanelCommands::deleteLayers, layers);
}

void LayerTableCommandContext::addLayerMasks(const Layers& layers, qik::ImageLayer::NewLayerMaskType mode) {
    forward(&LayerPanelCommands::addLayerMasks, layers, mode);
}

void LayerTableCommandContext::deleteLayerMasks(const Layers& layers) {
    forward(&LayerPanelCommands::deleteLayerMasks, layers);
}

void LayerTableCommandContext::mergeLayerMasks(const ContentLayers& layers) {
    forward(&LayerPanelCommands::mergeLayerMasks, layers);
}

void LayerTableCommandContext::extractLayerMasks(const ContentLayers& layers) {
    forward(&LayerPanelCommands::extractLayerMasks, layers);
}

void LayerTableCommandContext::toggleLayerMasksEnabled(const Layers& layers) {
    forward(&LayerPanelCommands::toggleLayerMasksEnabled, layers);
}

void LayerTableCommandContext::toggleClipping(const Layers& layers) {
    forward(&LayerPanelCommands::toggleClipping, layers);
}

// Goes through allLevels, not just the topmost targets, so a selected layer inside a selected
// group gets the value as well as the group. The opacity is handed on as it comes, with no
// clamping here.
void LayerTableCommandContext::setLayerOpacity(double opacity) {
    for (const auto& layer : m_state.allLevels) {
        layer->setOpacity(opacity);
    }
}

void LayerTableCommandContext::setLayerBlendMode(qic::BlendMode mode) {
    for (const auto& layer : m_state.allLevels) {
        layer->setBlendMode(mode);
    }
}

void LayerTableCommandContext::setLayerColorLabel(std::int64_t label) {
    // Only the eight labels; the picker's −1 (mixed) or another value is no choice.
    if (label < 0 || label > static_cast<std::int64_t>(qik::ColorLabel::gray)) {
        return;
    }
    for (const auto& layer : m_state.allLevels) {
        layer->setColorLabel(static_cast<qik::ColorLabel>(label));
    }
}

// The panel's menus hold no Define Brush Tip or Define Pattern row; the window's Edit menu does.
void LayerTableCommandContext::defineBrushTip(const std::shared_ptr<qik::Page>&,
                                              const std::shared_ptr<qik::ImageLayerOrAlphaChannel>&) {}
void LayerTableCommandContext::definePattern(const std::shared_ptr<qik::Page>&) {}

// The cast is unchecked, so the canvas must really be a FillCanvas (or null); the row that calls
// this has to make sure of it. Without window commands nothing happens and no error is shown,
// since the host is asked directly.
void LayerTableCommandContext::showFillLayerSettings(const std::shared_ptr<qik::Canvas>& canvas) {
    if (auto* window = m_host.documentCommands()) {
        window->showFillLayerSettings(std::static_pointer_cast<qik::FillCanvas>(canvas));
    }
}

void LayerTableCommandContext::showAdjustmentLayerSettings(const std::shared_ptr<qik::AdjustmentLayer>& layer) {
    if (auto* window = m_host.documentCommands()) {
        window->showAdjustmentLayerSettings(layer);
    }
}

void LayerTableCommandContext::showFilterDialog(const std::function<std::shared_ptr<qik::Filter>()>&) {}

void LayerTableCommandContext::performCanvasOperation(CanvasClass, const CanvasOperation&) {
    presentError(internalInconsistencyError());
}

// The page is taken into a local first, which keeps it alive for the whole operation even if the
// operation removes it from its document.
void LayerTableCommandContext::performPageOperation(
    const std::function<void(const std::shared_ptr<qik::Page>&)>& operation) {
    const auto page = selectedPage();
    if (!page) {
        presentError(internalInconsistencyError());
        return;
    }
    presenting([&] { operation(page); });
}

// Throws where performCanvasOperation presents: the caller gets the error as an exception and must
// be ready to catch it.
void LayerTableCommandContext::applyFilterDirectly(const std::shared_ptr<qik::Filter>&) {
    std::rethrow_exception(internalInconsistencyError());
}

void LayerTableCommandContext::convertToColorLookup(const std::shared_ptr<qik::Page>& page, const Layers& layers,
                                                    const std::string& defaultName) {
    forward(&LayerPanelCommands::convertToColorLookup, page, layers, defaultName);
}

// Names no group and index 0, so a caller has to cope with a null group before using the index.
std::pair<std::shared_ptr<qik::GroupLayer>, std::int64_t> LayerTableCommandContext::layerInsertionPoint() const {
    return {nullptr, 0};
}

} // namespace corvalo
