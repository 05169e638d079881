// The window's layer, mask and clipboard commands: the bodies the layer panel calls with
// its own targets and the Layer menu's actions, which run them on the selected layers.
// Every body works on the selected page, groups its changes in one step of the page's
// undo and names that step; a missing page is the internal-inconsistency error.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/LayerPanel/LabelPicker.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/OpacityMenuItem.hpp"
#include "CorvaloApp/Window/ColorLookupConversionDialog.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Effects/EmbossEffect.hpp"
#include "QuorvinImageKit/Effects/FillOverlayEffect.hpp"
#include "QuorvinImageKit/Effects/GlowEffect.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Effects/SatinEffect.hpp"
#include "QuorvinImageKit/Effects/StrokeEffect.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/FillCanvasTools/FillCanvasPropertiesToolGroup.hpp"
#include "QuorvinImageKit/FilterTools/AdjustmentLayerToolGroup.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Import/PageContainerReading.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/LayersFromSelection.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageAligning.hpp"
#include "QuorvinImageKit/Page/PageArranging.hpp"
#include "QuorvinImageKit/Page/PageColorLookupConversion.hpp"
#include "QuorvinImageKit/Page/PageDistributing.hpp"
#include "QuorvinImageKit/Page/PageMerging.hpp"
#include "QuorvinImageKit/Pasteboard/LayerPasteboard.hpp"
#include "QuorvinImageKit/Pasteboard/PagePasteboard.hpp"
#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"
#include "QuorvinToolKit/UI/Extensions/Animations.hpp"
#include "QuorvinToolKit/UI/Views/ViewSwitcher.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <map>
#include <ranges>
#include <span>
#include <typeinfo>

namespace corvalo {

namespace {

using ImageDocumentWindowControllerCommandsLayers = ImageDocumentWindowController::Layers;
using ContentLayers = ImageDocumentWindowController::ContentLayers;

// Gives null for a missing title and for an empty one alike, so callers need one test to fall back
// to the counted name. The pointer leads to the title string itself and not to a copy made here,
// so read it before the layer or its title can change.
const std::string* nonEmptyTitle(const qik::ImageLayer& layer) {
    const auto& title = layer.title();
    return title && !title->empty() ? &*title : nullptr;
}

// "Cut Layer \"%@\"" for one titled layer, else the counted "Cut Layer(s)".
std::string layersActionName(const ImageDocumentWindowControllerCommandsLayers& layers, std::string_view titledKey,
                             std::string_view titledComment, std::string_view countedKey,
                             std::string_view countedComment) {
    // A lone layer titled "Sky" gives Cut Layer "Sky". A lone untitled layer falls through to the
    // counted form with 1, and three layers use it with 3 even when each has a title.
    if (layers.size() == 1) {
        if (const auto* title = nonEmptyTitle(*layers.front())) {
            return titledActionName(titledKey, titledComment, *title);
        }
    }
    return countedActionName(countedKey, countedComment, static_cast<std::int64_t>(layers.size()));
}

// Does nothing on a page without an undo manager. The last name given to a step is the one it
// keeps, and cutItems relies on that: deleteLayers first names the step a deletion, then cutItems
// names it a cut.
void nameStep(const qik::Page& page, const std::string& name) {
    if (auto* manager = page.undoManager()) {
        manager->setActionName(name);
    }
}

// The page's layers, bottom first, taken out of the detached page that was read.
ImageDocumentWindowControllerCommandsLayers takeLayers(const qik::Page& page) {
    // The plain type makes this a copy of the list. The loop removes layers from the root while
    // walking the copy, and the copy's shared pointers keep the layers alive until the caller has
    // put them somewhere.
    ImageDocumentWindowControllerCommandsLayers layers = page.rootLayer()->layers();
    // Taking the layers out must not record steps on the undo manager of the page that was just
    // read. Registration stays off until the function returns, so the guard has to stand before
    // the loop.
    fnd::UndoRegistrationOff off(page.undoManager());
    for (const auto& layer : layers) {
        page.rootLayer()->removeLayer(*layer);
    }
    return layers;
}

// One type name is enough: content, group or adjustment layer. It is asked of single pasteboard
// items, so a pasteboard that mixes layers and channels can be sorted object by object.
bool holdsLayerData(const fnd::Pasteboard& pasteboard) {
    const auto types = pasteboard.types();
    return std::ranges::any_of(types, [](const std::string& type) {
        return type == qik::pasteboardType::contentLayer || type == qik::pasteboardType::groupLayer ||
               type == qik::pasteboardType::adjustmentLayer;
    });
}

// The channel counterpart of holdsLayerData. readPastedChannels uses it to choose between taking
// only channel objects and trying every item as an image.
bool holdsChannelData(const fnd::Pasteboard& pasteboard) {
    const auto types = pasteboard.types();
    return std::ranges::find(types, qik::pasteboardType::alphaChannel) != types.end();
}

// Writes the items, lowest row first (the lists come top row first), so that a paste, which
// stacks each next object above the one before, rebuilds their order.
void writeItems(const ImageDocumentWindowController::Items& items) {
    std::vector<std::shared_ptr<const fnd::PasteboardWriting>> writers;
    // Rows A, B, C from the top are written as C, B, A. A paste that adds C, then B above it, then
    // A above that gets the same stack back. An item that is neither a layer nor an alpha channel
    // gets no writer and is left out.
    for (const auto& item : std::views::reverse(items)) {
        if (const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(item)) {
            writers.push_back(std::make_shared<qik::LayerPasteboardWriter>(layer));
        } else if (const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(item)) {
            writers.push_back(std::make_shared<qik::AlphaChannelPasteboardWriter>(channel));
        }
    }
    fnd::writeObjects(fnd::Pasteboard::general(), writers);
}

// The layers to paste, in pasteboard order: a page's, or every page's of the documents
// (images of other programs come as documents), unless layers themselves are there; then
// the objects that carry a layer (a saved mask copied with them stays behind). Nothing when
// one of those does not read.
ImageDocumentWindowControllerCommandsLayers readPastedLayers(fnd::Pasteboard& pasteboard) {
    auto items = fnd::pasteboardItems(pasteboard);
    // Decides the whole reading. One item with layer data is enough to rule out the page and
    // document branches, because a program may put several forms of the same copy on the
    // pasteboard and the layer form is taken first.
    const bool layerData = std::ranges::any_of(items, [](const auto& item) { return holdsLayerData(item); });
    ImageDocumentWindowControllerCommandsLayers layers;
    if (!layerData && pasteboard.canReadType(qik::pageReadableTypes)) {
        // A page that does not read leaves the list empty. The document branch is not tried after
        // that, and pasteLayers answers the empty result with a beep.
        if (const auto page = qik::readPage(pasteboard)) {
            layers = takeLayers(*page);
        }
        return layers;
    }
    if (!layerData) {
        for (auto& item : items) {
            // An item that does not read as a document is passed over here, so one foreign object
            // does not stop the others. The layer branch below is stricter and gives up as a
            // whole.
            if (const auto container = qik::readPageContainer(item)) {
                for (const auto& page : container->pages()) {
                    std::ranges::move(takeLayers(*page), std::back_inserter(layers));
                }
            }
        }
        return layers;
    }
    for (auto& item : items) {
        if (!holdsLayerData(item)) {
            continue;
        }
        auto layer = qik::readLayer(item);
        // All or nothing: when the second of three layers fails to read, the first is dropped too
        // and the caller sees an empty list. No page has been touched yet, so nothing needs to be
        // taken back.
        if (!layer) {
            return {};
        }
        layers.push_back(std::move(layer));
    }
    return layers;
}

// The channels to paste, in pasteboard order: the objects that carry a channel when there
// are any (layers copied with them stay behind), else every image on the pasteboard.
std::vector<std::shared_ptr<qik::AlphaChannel>> readPastedChannels(fnd::Pasteboard& pasteboard) {
    auto items = fnd::pasteboardItems(pasteboard);
    const bool channelData = std::ranges::any_of(items, [](const auto& item) { return holdsChannelData(item); });
    std::vector<std::shared_ptr<qik::AlphaChannel>> channels;
    for (auto& item : items) {
        // Applies only when some item carries a channel. With one channel object and one layer
        // object, the layer is skipped. With two images and no channel object, both are tried.
        if (channelData && !holdsChannelData(item)) {
            continue;
        }
        if (auto channel = qik::readAlphaChannel(item)) {
            channels.push_back(std::move(channel));
        } else if (channelData) {
            // An object that claims to be a channel but does not read cancels the paste. Without
            // channel data the same failure only skips that item, since any foreign object may be
            // on the pasteboard.
            return {};
        }
    }
    return channels;
}

} // namespace

// --- The layer panel's calls

void WindowLayerPanelCommands::cutItems(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items) {
    // These calls pass the panel's arguments on unchanged and do not go through presenting. Bodies
    // that throw, such as cutItems for an item of an unknown kind or addLayerMasks without a page,
    // therefore throw through them into the panel, while bodies that present their own errors
    // return normally.
    m_window.cutItems(items);
}
void WindowLayerPanelCommands::pasteLayers(const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) {
    m_window.pasteLayers(group, index);
}
void WindowLayerPanelCommands::pasteSelectionMasks(std::int64_t index) { m_window.pasteSelectionMasks(index); }
void WindowLayerPanelCommands::duplicateLayers(const ImageDocumentWindowControllerCommandsLayers& layers) {
    m_window.duplicateLayers(layers);
}
void WindowLayerPanelCommands::duplicateSelectionMask(const std::shared_ptr<qik::AlphaChannel>& mask,
                                                      std::int64_t index) {
    m_window.duplicateSelectionMask(mask, index);
}
void WindowLayerPanelCommands::deleteLayers(const ImageDocumentWindowControllerCommandsLayers& layers) {
    m_window.deleteLayers(layers);
}
void WindowLayerPanelCommands::addLayerMasks(const ImageDocumentWindowControllerCommandsLayers& layers,
                                             qik::ImageLayer::NewLayerMaskType mode) {
    m_window.addLayerMasks(layers, mode);
}
void WindowLayerPanelCommands::deleteLayerMasks(const ImageDocumentWindowControllerCommandsLayers& layers) {
    m_window.deleteLayerMasks(layers);
}
void WindowLayerPanelCommands::mergeLayerMasks(const std::vector<std::shared_ptr<qik::ContentLayer>>& layers) {
    m_window.mergeLayerMasks(layers);
}
void WindowLayerPanelCommands::extractLayerMasks(const std::vector<std::shared_ptr<qik::ContentLayer>>& layers) {
    m_window.extractLayerMasks(layers);
}
void WindowLayerPanelCommands::toggleLayerMasksEnabled(const ImageDocumentWindowControllerCommandsLayers& layers) {
    m_window.toggleLayerMasksEnabled(layers);
}
void WindowLayerPanelCommands::toggleClipping(const ImageDocumentWindowControllerCommandsLayers& layers) {
    m_window.toggleClipping(layers);
}
void WindowLayerPanelCommands::showFillLayerSettings(const std::shared_ptr<qik::FillCanvas>& canvas) {
    m_window.showFillLayerSettings(canvas);
}
void WindowLayerPanelCommands::showAdjustmentLayerSettings(const std::shared_ptr<qik::AdjustmentLayer>& layer) {
    m_window.showAdjustmentLayerSettings(layer);
}
std::shared_ptr<qik::Canvas> WindowLayerPanelCommands::focusedItem() const {
    // The focused item may be some other image provider than a canvas, for instance a layer. The
    // cast then gives null, which also stands for no focus at all.
    return std::dynamic_pointer_cast<qik::Canvas>(m_window.focusedItem());
}
void WindowLayerPanelCommands::toggleFocus(const std::shared_ptr<qik::Canvas>& canvas) {
    m_window.toggleFocus(std::static_pointer_cast<qic::ImageProvider>(canvas));
}
bool WindowLayerPanelCommands::duplicatePage(const std::shared_ptr<qik::Page>& page) {
    // The result says that the command was taken, not that a copy exists: an error in
    // duplicatePage is presented there and true still comes back.
    m_window.duplicatePage(page);
    return true;
}
bool WindowLayerPanelCommands::deletePage(const std::shared_ptr<qik::Page>& page) {
    // Only opens the question. When true is returned the page is still in the container, and it
    // goes later, if the user confirms, so the panel must not drop its row on the strength of this
    // result.
    m_window.confirmAndDeletePage(page);
    return true;
}
bool WindowLayerPanelCommands::toggleFocusOnLayer(const std::shared_ptr<qik::ImageLayer>& layer) {
    // A null layer is the one case reported as not handled. It is caught here so that no null
    // provider reaches toggleFocus.
    if (!layer) {
        return false;
    }
    m_window.toggleFocus(std::static_pointer_cast<qic::ImageProvider>(layer));
    return true;
}
void WindowLayerPanelCommands::convertToColorLookup(const std::shared_ptr<qik::Page>& page,
                                                    const ImageDocumentWindowControllerCommandsLayers& layers,
                                                    const std::string& defaultName) {
    m_window.convertToColorLookup(page, layers, defaultName);
}

// --- Clipboard bodies

void ImageDocumentWindowController::cutItems(const Items& items) {
    // The first item decides the kind of the cut. If it is a channel, that channel alone is cut
    // and the rest of the list is ignored. If it is a layer, the layers of the list are cut and
    // any channels among them drop out in ofKind.
    if (items.empty()) {
        qik::systemBeep();
        return;
    }
    const auto page = selectedPage();
    if (const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(items.front())) {
        // Only that channel; the page's own selection mask is never cut.
        if (!page || channel == page->selectionMask()) {
            return;
        }
        auto& pasteboard = fnd::Pasteboard::general();
        pasteboard.clearContents();
        fnd::writeObject(pasteboard, std::make_shared<qik::AlphaChannelPasteboardWriter>(channel));
        // The channel is on the pasteboard before it leaves the page, and the removal is the only
        // change to the page, so no undo group is opened around it.
        page->removeSavedSelectionMask(channel);
        nameStep(*page, fnd::localizedString("Cut Selection Mask", "Cut Selection Mask undo."));
        return;
    }
    if (!std::dynamic_pointer_cast<qik::ImageLayer>(items.front())) {
        // Thrown and not presented, so callers need a handler. performEditAction wraps the call in
        // presenting for that reason.
        std::rethrow_exception(internalInconsistencyError());
    }
    if (!page) {
        return;
    }
    const auto layers = ofKind<qik::ImageLayer>(items);
    // Asked before the pasteboard is written. Otherwise a refused cut would replace what the user
    // had copied while removing nothing. deleteLayers asks again, since it is also called on its
    // own.
    if (!page->canDeleteLayers(layers)) {
        return;
    }
    writeItems({layers.begin(), layers.end()});
    deleteLayers(layers);
    // Comes after deleteLayers on purpose: that call has named the step a deletion, and this name
    // replaces it. Swapping the two would show the cut as a deletion in the Edit menu.
    nameStep(*page, layersActionName(layers, "Cut Layer \"%@\"", "Cut Layer with title undo", "Cut Layer(s)",
                                     "Cut Layer(s) undo"));
}

void ImageDocumentWindowController::pasteLayers(const std::shared_ptr<qik::GroupLayer>& group, std::int64_t index) {
    // Reading finishes before the page is touched, so a pasteboard with nothing usable ends in a
    // beep and adds no undo step.
    const auto layers = readPastedLayers(fnd::Pasteboard::general());
    if (layers.empty()) {
        qik::systemBeep();
        return;
    }
    insertGroupLayers(layers, group, index);
    if (const auto page = selectedPage()) {
        // Set after insertGroupLayers has done its work, so that this is the name the step ends up
        // with. The list is not empty here, so fewer than 2 means exactly one layer.
        nameStep(*page, layers.size() < 2 ? fnd::localizedString("Paste Layer", "Paste Layer undo")
                                          : fnd::localizedString("Paste Layers", "Paste Layers undo"));
    }
}

// The index is that of the saved mask the channels go after, or -1 when the selection itself is
// the target. An index outside the saved masks, and -1 with several channels, both append at the
// end.
void ImageDocumentWindowController::pasteSelectionMasks(std::int64_t index) {
    const auto page = selectedPage();
    if (!page) {
        presentError(internalInconsistencyError());
        return;
    }
    const auto channels = readPastedChannels(fnd::Pasteboard::general());
    if (channels.empty()) {
        return;
    }
    {
        // The braces end the group before the step is named. The early return in the catch below
        // closes it as well, through the destructor.
        fnd::UndoGroup group(page->undoManager());
        // Replaces the canvas of the existing selection mask and adds no saved mask. Two or more
        // channels cannot all become the selection, so they take the other branch even when the
        // index is -1.
        if (index == -1 && channels.size() == 1) {
            // The selection takes over the pasted channel's pixels.
            page->selectionMask()->setCanvas(channels.front()->canvas());
        } else {
            // With 4 saved masks and index 1, insertion starts at 2. Copied rows A, B, C lie on
            // the pasteboard as C, B, A, and walking that backwards puts A at 2, B at 3 and C at
            // 4. With index -1, or 4 and above, it starts at 4, after the last mask.
            const auto count = page->savedSelectionMasksCount();
            auto at = index >= 0 && index < count ? index + 1 : count;
            // The saved masks' rows run down with their index and the pasteboard holds the
            // lowest row first: inserted from its end, the rows stand as they were copied.
            for (const auto& channel : std::views::reverse(channels)) {
                // The try stands inside the loop, and its handler leaves the function, so the
                // first failure ends the paste and the naming below is skipped.
                try {
                    page->addSavedSelectionMask(channel, at++);
                } catch (...) {
                    // Those inserted before stay, as an unnamed step.
                    presentError(std::current_exception());
                    return;
                }
            }
        }
    }
    nameStep(*page, countedActionName("Paste Selection Mask(s)", "Paste Selection Mask(s) undo",
                                      static_cast<std::int64_t>(channels.size())));
}

// The list must come top row first, as the panel gives it. Both the choice of the anchor and the
// order of the copies rest on that.
void ImageDocumentWindowController::duplicateLayers(const ImageDocumentWindowControllerCommandsLayers& layers) {
    const auto page = selectedPage();
    if (layers.empty() || !page) {
        return;
    }
    // The lowest row's layer is the anchor.
    const auto owner = layers.back()->owner();
    // Null covers an anchor that belongs to no group and one its owner does not list. In both
    // cases there is no place to insert, and nothing has been changed yet.
    const auto found = owner ? owner->index(*layers.back()) : std::nullopt;
    if (!found) {
        return;
    }
    // Indices count from the bottom. In a group X, B, A with A and B selected, the anchor B has
    // index 1 and each copy is inserted at 2. The copy of A goes in first and the copy of B then
    // pushes it up: X, B, copy of B, copy of A, A.
    const auto at = static_cast<std::int64_t>(*found) + 1;
    Items copies;
    {
        fnd::UndoGroup group(page->undoManager());
        // Each copy goes directly above the anchor, the topmost first, so the copies stand
        // as their originals did.
        for (const auto& layer : layers) {
            auto copy = layer->copy();
            // A layer that gives no copy is left out and the others go on. The insertion index
            // needs no correction, because it is the same for each copy.
            if (!copy) {
                continue;
            }
            // All copies go into the anchor's group, even those whose originals sit in another
            // one. Selecting layers from two groups therefore gathers the copies in a single
            // place.
            owner->addLayer(copy, at);
            copies.push_back(std::move(copy));
        }
        // Selection follows the insertion, since the copies have to be in the page before their
        // rows can be selected. The copy of the topmost original is first in the list and becomes
        // the most selected item.
        selectItems(copies, false);
        if (!copies.empty()) {
            setMostSelectedItem(copies.front());
        }
    }
    nameStep(*page, layersActionName(layers, "Duplicate Layer \"%@\"", "Duplicate Layer with title undo",
                                     "Duplicate Layer(s)", "Duplicate Layer(s) undo"));
}

void ImageDocumentWindowController::duplicateSelectionMask(const std::shared_ptr<qik::AlphaChannel>& mask,
                                                           std::int64_t index) {
    const auto page = selectedPage();
    // A missing page or mask is thrown, not presented. The Edit menu's path reaches this through
    // presenting, while the layer panel's call hands the exception on to the panel.
    if (!page || !mask) {
        std::rethrow_exception(internalInconsistencyError());
    }
    page->addSavedSelectionMask(mask->copy(), index);
    nameStep(*page, fnd::localizedString("Duplicate Selection Mask", "Duplicate Selection Mask undo"));
}

void ImageDocumentWindowController::deleteLayers(const ImageDocumentWindowControllerCommandsLayers& layers) {
    const auto page = selectedPage();
    // The page is asked about the list as a whole: if it refuses the combination, no layer is
    // deleted. The refusal is silent, so callers cannot tell it from a deletion by the call
    // itself.
    if (!page || layers.empty() || !page->canDeleteLayers(layers)) {
        return;
    }
    {
        fnd::UndoGroup group(page->undoManager());
        for (const auto& layer : layers) {
            // The owner is looked up at each turn, because the layers can come from different
            // groups. One that has no owner by then is passed over.
            if (const auto owner = layer->owner()) {
                owner->removeLayer(*layer);
            }
        }
    }
    nameStep(*page, layersActionName(layers, "Delete Layer \"%@\"", "Delete Layer with title undo", "Delete Layer(s)",
                                     "Delete Layer(s) undo"));
}

// Gives the group and index at which a new layer goes, for pasting and similar commands. A null
// group means there is no page, and callers have to test it before use.
std::pair<std::shared_ptr<qik::GroupLayer>, std::int64_t> ImageDocumentWindowController::layerInsertionPoint() const {
    const auto rows = m_layerTableController->selectedItems();
    // The topmost selected row.
    if (!rows.empty()) {
        if (const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(rows.front())) {
            if (const auto owner = layer->owner()) {
                const auto index = owner->index(*layer);
                // Directly above the topmost selected layer: at index 2 in its group, the new one
                // gets 3 and lands in the same group. If the group does not list the layer, 1 is
                // used.
                return {owner, index ? static_cast<std::int64_t>(*index) + 1 : 1};
            }
        }
    }
    const auto page = selectedPage();
    if (!page) {
        return {nullptr, 0};
    }
    // Reached when nothing is selected, when the top row is a channel, or when the layer has no
    // owner. The layer count is one past the last index, so with 5 layers the new one is inserted
    // at 5, on top.
    return {page->rootLayer(), page->rootLayer()->layerCount()};
}

// --- The Edit menu's commands on the most selected item

void ImageDocumentWindowController::copySelectedPage() {
    const auto page = selectedPage();
    if (!page) {
        presentError(internalInconsistencyError());
        return;
    }
    auto& pasteboard = fnd::Pasteboard::general();
    // The old contents are cleared first, so that a later paste finds the page and no layers or
    // channels left from an earlier copy.
    pasteboard.clearContents();
    fnd::writeObject(pasteboard, std::make_shared<qik::PagePasteboardWriter>(page));
}

void ImageDocumentWindowController::pastePages() {
    // The selected page has to be in the container, because its index is the point of insertion. A
    // page without a container, or one the container does not list, is an error and not a reason
    // to append.
    const auto page = selectedPage();
    const auto container = pageContainer();
    const auto index = page && container ? container->indexOfPage(*page) : std::nullopt;
    if (!index) {
        presentError(internalInconsistencyError());
        return;
    }
    auto& pasteboard = fnd::Pasteboard::general();
    const auto name = fnd::localizedString("Paste Page", "Paste Page undo.");
    // A single page is tried before whole documents. If it is announced but does not read, the
    // command ends quietly without trying the document form.
    if (pasteboard.canReadType(qik::pageReadableTypes)) {
        const auto pasted = qik::readPage(pasteboard);
        if (!pasted) {
            return;
        }
        try {
            container->addPage(pasted, *index + 1);
        } catch (...) {
            presentError(std::current_exception());
            return;
        }
        if (auto* manager = container->undoManager()) {
            manager->setActionName(name);
        }
        // Selected only after addPage has succeeded, since a page outside the container has no
        // place in the window's page list.
        setSelectedPage(pasted);
        return;
    }
    // Whole documents: each one's pages in order, after the selected page, as one step.
    std::vector<std::shared_ptr<qik::PageContainer>> documents;
    // All documents are read before the container changes. Those that do not read are skipped, and
    // when none does the command ends without an undo step.
    for (auto& item : fnd::pasteboardItems(pasteboard)) {
        if (auto document = qik::readPageContainer(item)) {
            documents.push_back(std::move(document));
        }
    }
    if (documents.empty()) {
        return;
    }
    // Holds the index of the last page in place, and moves up only after a page was added.
    // Starting from 2 with three pages, they go in at 3, 4 and 5, it ends at 5, and that page is
    // selected.
    auto at = *index;
    // Kept in a variable so that the error is shown after the undo group has closed. The same
    // value also ends the outer loop, since the break in the handler leaves only the inner one.
    std::exception_ptr failure;
    {
        fnd::UndoGroup group(container->undoManager());
        for (const auto& document : documents) {
            // Taken out of the read document first: a page lives in one container.
            const auto pages = document->pages();
            // The read document may have an undo manager of its own. Taking its pages out is no
            // step of the user's, so registration is off there, while the receiving container goes
            // on recording. The list of pages was copied above, so removing does not disturb the
            // loop.
            fnd::UndoRegistrationOff off(document->undoManager());
            for (const auto& each : pages) {
                try {
                    document->removePage(each);
                    // Cleared before the page joins this document, so that it does not bring along
                    // the mark from the document it was read from.
                    each->setLossilyImported(false);
                    container->addPage(each, at + 1);
                    ++at;
                } catch (...) {
                    failure = std::current_exception();
                    break;
                }
            }
            if (failure) {
                break;
            }
        }
        if (auto* manager = container->undoManager()) {
            manager->setActionName(name);
        }
    }
    if (failure) {
        // Pages added before the failure stay, under the one named step, and the selection is left
        // where it was.
        presentError(failure);
        return;
    }
    setSelectedPageIndex(at);
}

void ImageDocumentWindowController::duplicatePage(const std::shared_ptr<qik::Page>& page) {
    const auto container = pageContainer();
    if (!page || !container) {
        presentError(internalInconsistencyError());
        return;
    }
    // If the copy cannot be made, the exception leaves the body at that line: neither the name nor
    // the selection is touched, and the error is presented.
    presenting([&] {
        const auto copy = container->duplicatePage(page);
        if (auto* manager = container->undoManager()) {
            manager->setActionName(fnd::localizedString("Duplicate Page", "Duplicate Page undo."));
        }
        setSelectedPage(copy);
    });
}

void ImageDocumentWindowController::confirmAndDeletePage(const std::shared_ptr<qik::Page>& page) {
    const auto container = pageContainer();
    // Checked before the question is asked, so that the user is not led to confirm a deletion the
    // container would refuse.
    if (!page || !container || !container->canDeletePages({page})) {
        presentError(internalInconsistencyError());
        return;
    }
    // Created with new because open() below returns at once and the alert outlives this function.
    // The delete-on-close attribute frees it, and the window is its parent in case that goes
    // first.
    auto* alert = new QMessageBox(m_window.get());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setObjectName("deletePageAlert");
    alert->setWindowModality(Qt::WindowModal);
    alert->setText(
        QString::fromStdString(titledActionName("Are you sure you want to delete the page \"%@\"?",
                                                "Delete page alert message", page->titleOrPlaceholderTitle())));
    alert->setInformativeText(
        QString::fromStdString(fnd::localizedString("This action cannot be undone.", "Delete page alert text")));
    auto* remove =
        alert->addButton(QString::fromStdString(fnd::localizedString("Delete Page", "Delete page alert button")),
                         QMessageBox::DestructiveRole);
    alert->addButton(QMessageBox::Cancel);
    // The alert can stay open for a long time. A weak pointer keeps the question from holding the
    // page alive, and shows afterwards whether it is still there.
    std::weak_ptr<qik::Page> weakPage = page;
    QObject::connect(alert, &QMessageBox::buttonClicked, m_window.get(),
                     [this, remove, weakPage](QAbstractButton* button) {
                         // Everything is fetched and tested again, since the document may have
                         // changed while the alert was open. The window is the context of the
                         // connection, so Qt drops the handler together with it. Any button other
                         // than the deleting one ends here.
                         const auto shown = weakPage.lock();
                         const auto pages = pageContainer();
                         if (button != static_cast<QAbstractButton*>(remove) || !shown || !pages ||
                             !pages->canDeletePages({shown})) {
                             return;
                         }
                         // Read before the deletion, while the page still has an index. Afterwards
                         // the page before it is selected: deleting page 3 selects 2, and deleting
                         // page 0 stays at 0, because the index is held at or above zero.
                         const auto index = pages->indexOfPage(*shown).value_or(0);
                         presenting([&] {
                             pages->deletePages({shown});
                             if (auto* manager = pages->undoManager()) {
                                 manager->setActionName(fnd::localizedString("Delete Page", "Delete Page undo."));
                             }
                         });
                         setSelectedPageIndex(std::max<std::int64_t>(index - 1, 0));
                     });
    alert->open();
}

// Routes an Edit command by what is most selected: the page list, a layer or a channel. Cut, copy,
// paste and duplicate are tested by name and any other name runs on into the deletion at the end,
// so a new command needs its own test above that point. The result is true on each path, beeps
// included.
bool ImageDocumentWindowController::performEditAction(std::string_view action) {
    const auto page = selectedPage();
    const auto most = mostSelectedItem();
    const bool pages = isPagesListMostSelected();
    const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(most);
    const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(most);
    if (action == "cut") {
        presenting([&] { cutItems(selectedItems(false)); });
        return true;
    }
    // Copying is settled before the test for a most selected item, because it works on the whole
    // selection and beeps by itself when that is empty. Cutting likewise leaves the beep to
    // cutItems.
    if (action == "copy") {
        if (pages) {
            copySelectedPage();
            return true;
        }
        const auto items = selectedItems(false);
        if (items.empty()) {
            qik::systemBeep();
            return true;
        }
        writeItems(items);
        return true;
    }
    if (!most && !pages) {
        qik::systemBeep();
        return true;
    }
    // Uses the page without a test, so both callers check it first. A mask the page does not list
    // counts as the last saved one: with 3 saved masks that is index 2.
    const auto channelIndex = [&](const qik::AlphaChannel& mask) {
        return page->indexOfSavedSelectionMask(mask).value_or(page->savedSelectionMasksCount() - 1);
    };
    if (action == "paste") {
        if (pages) {
            pastePages();
        } else if (layer) {
            // The group is null only when there is no page, and then nothing is pasted. Otherwise
            // the layers go above the topmost selected row, which need not be the most selected
            // one.
            const auto [group, index] = layerInsertionPoint();
            if (group) {
                presenting([&] { pasteLayers(group, index); });
            }
        } else if (channel && page) {
            // The selection mask is no saved mask and has no index among them, so -1 stands for
            // it. pasteSelectionMasks reads that as replacing the selection's pixels if exactly
            // one channel is pasted.
            pasteSelectionMasks(channel == page->selectionMask() ? -1 : channelIndex(*channel));
        }
        return true;
    }
    if (action == "duplicate") {
        if (pages) {
            duplicatePage(page);
        } else if (layer) {
            presenting([&] { duplicateLayers(ofKind<qik::ImageLayer>(selectedItems(false))); });
        } else if (channel) {
            if (!page) {
                presentError(internalInconsistencyError());
                return true;
            }
            // A copy of the selection itself goes last; a saved one's just below it.
            const auto index =
                channel == page->selectionMask() ? page->savedSelectionMasksCount() : channelIndex(*channel);
            presenting([&] { duplicateSelectionMask(channel, index); });
        }
        return true;
    }
    // Delete.
    if (pages) {
        confirmAndDeletePage(page);
    } else if (layer) {
        // Only the selected items themselves are passed, without their subitems: a group's layers
        // leave together with the group, and removing them singly first would split it up.
        presenting([&] { deleteLayers(ofKind<qik::ImageLayer>(selectedItems(false))); });
    } else if (channel && page && channel != page->selectionMask()) {
        presenting([&] { page->removeSavedSelectionMask(channel); });
    }
    return true;
}

// --- Mask and clipping bodies

void ImageDocumentWindowController::addLayerMasks(const ImageDocumentWindowControllerCommandsLayers& layers,
                                                  qik::ImageLayer::NewLayerMaskType mode) {
    const auto page = selectedPage();
    if (!page) {
        // Thrown for the caller to present. The menu's path runs this in presenting, while the
        // panel's call lets it through.
        std::rethrow_exception(internalInconsistencyError());
    }
    ImageDocumentWindowControllerCommandsLayers unmasked;
    // Layers that have a mask keep it. The count in the step's name is of the masks added: with
    // four layers selected, one of them masked, it is 3. If all are masked, no step arises.
    std::ranges::copy_if(layers, std::back_inserter(unmasked), [](const auto& l) { return !l->hasLayerMask(); });
    if (unmasked.empty()) {
        return;
    }
    {
        fnd::UndoGroup group(page->undoManager());
        for (const auto& layer : unmasked) {
            layer->addLayerMask(mode);
        }
    }
    nameStep(*page, countedActionName("Add Layer Mask(s)", "Add Layer Mask(s) undo",
                                      static_cast<std::int64_t>(unmasked.size())));
}

void ImageDocumentWindowController::deleteLayerMasks(const ImageDocumentWindowControllerCommandsLayers& layers) {
    const auto page = selectedPage();
    if (!page) {
        std::rethrow_exception(internalInconsistencyError());
    }
    ImageDocumentWindowControllerCommandsLayers masked;
    // The mirror of addLayerMasks: only layers with a mask are touched and counted, and a
    // selection without masks leaves the undo history as it was.
    std::ranges::copy_if(layers, std::back_inserter(masked), [](const auto& l) { return l->hasLayerMask(); });
    if (masked.empty()) {
        return;
    }
    {
        fnd::UndoGroup group(page->undoManager());
        for (const auto& layer : masked) {
            layer->deleteLayerMask();
        }
    }
    nameStep(*page, countedActionName("Delete Layer Mask(s)", "Delete Layer Mask(s) undo",
                                      static_cast<std::int64_t>(masked.size())));
}

// Shared by merging and extracting, which differ in a test, an operation and a name. Both come as
// pointers to member functions, so the test is asked of each layer first and the operation runs
// only on those that passed.
void ImageDocumentWindowController::performLayerMaskOperation(const ContentLayers& layers,
                                                              bool (qik::ContentLayer::*canPerform)() const,
                                                              void (qik::ContentLayer::*operation)(),
                                                              const char* actionName) {
    const auto page = selectedPage();
    if (!page) {
        presentError(internalInconsistencyError());
        return;
    }
    ContentLayers kept;
    // The test runs for all layers before the first operation, so a change to one layer does not
    // alter which others are taken.
    std::ranges::copy_if(layers, std::back_inserter(kept), [&](const auto& l) { return ((*l).*canPerform)(); });
    {
        fnd::UndoGroup group(page->undoManager());
        // The try stands outside the loop: the first failure ends the run, and the layers after it
        // are not touched.
        try {
            for (const auto& layer : kept) {
                ((*layer).*operation)();
            }
        } catch (...) {
            // What was done before stays, as one unnamed step.
            presentError(std::current_exception());
            return;
        }
    }
    nameStep(*page, countedActionName(actionName, "", static_cast<std::int64_t>(kept.size())));
}

void ImageDocumentWindowController::mergeLayerMasks(const ContentLayers& layers) {
    performLayerMaskOperation(layers, &qik::ContentLayer::canMergeLayerMask, &qik::ContentLayer::mergeLayerMask,
                              "Merge Layer Mask(s)");
}

void ImageDocumentWindowController::extractLayerMasks(const ContentLayers& layers) {
    performLayerMaskOperation(layers, &qik::ContentLayer::canExtractLayerMask, &qik::ContentLayer::extractLayerMask,
                              "Extract Layer Mask(s)");
}

void ImageDocumentWindowController::toggleLayerMasksEnabled(const ImageDocumentWindowControllerCommandsLayers& layers) {
    const auto page = selectedPage();
    if (!page) {
        presentError(internalInconsistencyError());
        return;
    }
    ImageDocumentWindowControllerCommandsLayers masked;
    // Layers without a mask are set aside first, so that they neither sway the decision below nor
    // show up in the count.
    std::ranges::copy_if(layers, std::back_inserter(masked), [](const auto& l) { return l->hasLayerMask(); });
    if (masked.empty()) {
        return;
    }
    // Masks are turned on only when all of them are off. With on, off, on, the two that are on are
    // turned off and the step counts 2. The next call finds all three off, turns them on and
    // counts 3.
    const bool allOff = std::ranges::none_of(masked, [](const auto& l) { return l->isMaskTurnedOn(); });
    ImageDocumentWindowControllerCommandsLayers changed;
    std::ranges::copy_if(masked, std::back_inserter(changed),
                         [&](const auto& l) { return allOff || l->isMaskTurnedOn(); });
    {
        fnd::UndoGroup group(page->undoManager());
        for (const auto& layer : changed) {
            // The one flag serves as choice and as new value: all off means turn on, anything else
            // means turn off.
            layer->setMaskTurnedOn(allOff);
        }
    }
    nameStep(*page, allOff ? countedActionName("Enable Layer Mask(s)", "Enable Layer Mask(s) undo",
                                               static_cast<std::int64_t>(changed.size()))
                           : countedActionName("Disable Layer Mask(s)", "Disable Layer Mask(s) undo",
                                               static_cast<std::int64_t>(changed.size())));
}

void ImageDocumentWindowController::toggleClipping(const ImageDocumentWindowControllerCommandsLayers& layers) {
    const auto page = selectedPage();
    if (!page) {
        presentError(internalInconsistencyError());
        return;
    }
    ImageDocumentWindowControllerCommandsLayers candidates;
    // Layers that cannot be clipped are dropped before the state is judged. Otherwise one of them
    // would keep the selection from ever counting as fully clipped.
    std::ranges::copy_if(layers, std::back_inserter(candidates), [](const auto& l) { return l->canBeClipped(); });
    if (candidates.empty()) {
        return;
    }
    const bool allClipped = std::ranges::all_of(candidates, [](const auto& l) { return l->isClipped(); });
    // The setter names the step ("Clip To Content Below", "Unclip From Content Below").
    fnd::UndoGroup group(page->undoManager());
    for (const auto& layer : candidates) {
        // A mixed selection becomes clipped as a whole: of clipped, unclipped, clipped, only the
        // second is set. If all are clipped, all are released. Layers already in the wanted state
        // are not set again.
        if (layer->isClipped() == allClipped) {
            layer->setClipped(!allClipped);
        }
    }
}

// --- Settings

void ImageDocumentWindowController::showFillLayerSettings(const std::shared_ptr<qik::Canvas>& canvas) {
    // The settings are shown for the layer that owns the canvas. A canvas owned by something other
    // than a layer, or none at all, ends here without an error. From here on the canvas is known
    // not to be null.
    const auto layer = canvas ? std::dynamic_pointer_cast<qik::ImageLayer>(canvas->owner()) : nullptr;
    if (!layer) {
        return;
    }
    // The layer is selected before the tool group is made, and also when a modal group keeps the
    // settings from opening, so the user at least sees which layer was meant.
    m_layerTableController->selectItems({layer}, false);
    setMostSelectedItem(layer);
    if (!hasOnlyBaseToolGroup()) {
        // A modal group settles something first: the sidebar points at it.
        if (auto* switcher = m_toolSidebarController->viewSwitcher()) {
            qtk::ui::throb(*switcher);
        }
        // The footer is pointed out only while it shows. Both parts may be absent, hence the null
        // tests.
        if (auto* footer = m_toolSidebarController->footerBar(); footer && !footer->isHidden()) {
            qtk::ui::throb(*footer);
        }
        return;
    }
    // Exactly a fill canvas; any other only gets its layer selected. The group's tool follows
    // the window's target, which the layer's selection made this canvas.
    if (typeid(*canvas) == typeid(qik::FillCanvas)) {
        pushModalToolGroup(std::make_shared<qik::FillCanvasPropertiesToolGroup>(
            shared_from_this(), std::static_pointer_cast<qik::FillCanvas>(canvas)));
    }
}

void ImageDocumentWindowController::showAdjustmentLayerSettings(const std::shared_ptr<qik::AdjustmentLayer>& layer) {
    if (!layer) {
        return;
    }
    // Must come before the group is pushed. The selection is changed through the table, so that
    // its rows follow, and then the most selected item is set, because selecting alone need not
    // make it this layer.
    m_layerTableController->selectItems({layer}, false);
    setMostSelectedItem(layer);
    if (hasOnlyBaseToolGroup()) {
        // The group's tool binds to the most selected item, which the layer now is.
        pushModalToolGroup(std::make_shared<qik::AdjustmentLayerToolGroup>(shared_from_this(), layer));
        return;
    }
    // A modal group settles something first: the sidebar points at it.
    if (auto* switcher = m_toolSidebarController->viewSwitcher()) {
        qtk::ui::throb(*switcher);
    }
    if (auto* footer = m_toolSidebarController->footerBar(); footer && !footer->isHidden()) {
        qtk::ui::throb(*footer);
    }
}

void ImageDocumentWindowController::convertToColorLookup(const std::shared_ptr<qik::Page>& page,
                                                         const ImageDocumentWindowControllerCommandsLayers& layers,
                                                         const std::string& defaultName) {
    // The layers must come bottom first. performLayerAction reverses its list for that, and the
    // panel's call passes its list on as it is. The same test covers a selection that cannot be
    // expressed as a color lookup.
    if (!page || layers.empty() || !qik::canConvertToColorLookup(*page, layers)) {
        presentError(internalInconsistencyError());
        return;
    }
    // An empty default name becomes no name at all, so that the dialog can tell the two apart.
    auto* dialog = new ColorLookupConversionDialog(
        *this, page, layers, defaultName.empty() ? std::nullopt : std::optional<std::string>(defaultName));
    presenting([&] {
        // Until the sheet has begun, the dialog belongs to this function. If beginning it throws,
        // it is deleted here and the exception goes on to the outer presenting, which shows it.
        try {
            dialog->beginSheet();
        } catch (...) {
            delete dialog;
            throw;
        }
    });
}

// --- Values of the selected layers

void ImageDocumentWindowController::setLayerOpacity(double opacity) {
    const auto page = selectedPage();
    if (!page) {
        return;
    }
    // Subitems are included, so a value set on a selected group is set on the layers inside it as
    // well. Setting opacity 0.5 on a group with two layers changes three objects in one step.
    const auto layers = ofKind<qik::ImageLayer>(selectedItems(true));
    fnd::UndoGroup group(page->undoManager());
    for (const auto& layer : layers) {
        layer->setOpacity(opacity);
    }
}

void ImageDocumentWindowController::setLayerBlendMode(qic::BlendMode mode) {
    const auto page = selectedPage();
    if (!page) {
        return;
    }
    // Takes subitems along too. When pass-through is chosen for a group with two plain layers,
    // only the group gets it and the layers keep their modes.
    const auto layers = ofKind<qik::ImageLayer>(selectedItems(true));
    fnd::UndoGroup group(page->undoManager());
    for (const auto& layer : layers) {
        // Pass-through is a group's alone.
        if (mode != qic::BlendMode::passThrough || std::dynamic_pointer_cast<qik::GroupLayer>(layer)) {
            layer->setBlendMode(mode);
        }
    }
}

void ImageDocumentWindowController::setLayerColorLabel(std::int64_t label) {
    const auto page = selectedPage();
    // Only the eight labels; a tag of -1 (mixed) or another value is no choice.
    if (!page || label < 0 || label > static_cast<std::int64_t>(qik::ColorLabel::gray)) {
        return;
    }
    // The label goes to the subitems too, so a group and its contents end up with the same one.
    const auto layers = ofKind<qik::ImageLayer>(selectedItems(true));
    // The setter names the step.
    fnd::UndoGroup group(page->undoManager());
    for (const auto& layer : layers) {
        layer->setColorLabel(static_cast<qik::ColorLabel>(label));
    }
}

std::optional<double> ImageDocumentWindowController::physicalSizeZoomFactor(double widthInPoints,
                                                                            double widthInMillimetres,
                                                                            double backingScale, double resolution) {
    // Written as not greater than zero, so that NaN is refused along with zero and negative
    // values. A screen that reports no physical width gives no factor, and no division by zero.
    if (!(widthInPoints > 0) || !(widthInMillimetres > 0) || !(backingScale > 0) || !(resolution > 0)) {
        return std::nullopt;
    }
    constexpr double millimetresPerInch = 25.4;
    // Device pixels per inch divided by image pixels per inch. A screen 1920 points and 508 mm
    // wide has 96 points per inch. At a backing scale of 2 that is 192 device pixels, and for a
    // page at 300 per inch the factor is 0.64, so 300 image pixels cover one inch.
    return backingScale * (widthInPoints / widthInMillimetres * millimetresPerInch) / resolution;
}

void ImageDocumentWindowController::zoomToPhysicalSize() {
    const auto page = selectedPage();
    const QScreen* screen = m_window->screen();
    if (!page || !screen) {
        return;
    }
    // The screen's geometry is in device-independent units, which is why the window's pixel ratio
    // goes in separately. Both widths come from the screen the window is on, so moving it to
    // another one can call for another factor.
    const auto zoom = physicalSizeZoomFactor(screen->geometry().width(), screen->physicalSize().width(),
                                             m_window->devicePixelRatioF(), page->resolution());
    if (!zoom) {
        return;
    }
    m_canvasView->setZoomFactor(*zoom);
    // The zoom is now one the user chose, so automatic fitting is switched off. The restorable
    // state is marked after both changes, so that it is saved with the two in agreement.
    m_canvasView->setAutoFittingZoom(false);
    invalidateRestorableState();
}

// The border between bodies that throw and menu or panel code that cannot deal with an exception.
// The rest of a body is skipped when it throws, but the undo groups opened inside it close while
// the stack unwinds, before the error is presented.
void ImageDocumentWindowController::presenting(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        presentError(std::current_exception());
    }
}

} // namespace corvalo

// --- The Layer menu

namespace corvalo {

namespace {

// A row of one of the tables below. The action serves as the menu item's object name and as the
// key that validation and performLayerAction go by, so changing it means changing it there too.
// Title and comment are the lookup key and note for the translated text.
struct LayerMenuRow {
    const char* action; // null: a separator
    const char* title;
    const char* comment;
};

// The menu's plain rows; the opacity, blend mode and submenus are added beside them.
constexpr LayerMenuRow layerMenuRows[] = {
    {"duplicateSelectedLayers", "Duplicate Layer(s)", "Duplicate Layer(s) menu item"},
    {"deleteSelectedLayers", "Delete Layer(s)", "Delete Layers(s) menu item"},
    {"addNewLayerByCopyingSelection", "New Layer via Copy", "New Layer via Copy menu item"},
    {"addNewLayerByCuttingSelection", "New Layer via Cut", "New Layer via Cut menu item"},
    {nullptr, nullptr, nullptr},
    {"showLayerSettings", "Settings...", "Show layer settings menu command default title."},
    {"toggleLayerTurnedOn", "Hide", "Hide Layers menu item"},
    {"toggleIsClipped", "Clip To Content Below", "Clip To Content Below menu item"},
    {nullptr, nullptr, nullptr},
    {"toggleLockEditing", "Lock All Editing", "Lock All Editing menu item"},
    {"toggleLockTransparency", "Lock Transparency", "Lock Transparency menu item"},
    {"toggleLockContent", "Lock Content", "Lock Content menu item"},
    {"toggleLockPosition", "Lock Position", "Lock Position menu item"},
    {nullptr, nullptr, nullptr},
    {"addLayerMaskRevealingAll", "Add Layer Mask Revealing All", "Add Layer Mask Revealing All menu item"},
    {"addLayerMaskHidingAll", "Add Layer Mask Hiding All", "Add Layer Mask Hiding All menu item"},
    {"addLayerMaskFromSelectionMask", "Add Layer Mask from Selection", "Add Layer Mask from Selection menu item"},
    {"deleteLayerMask", "Delete Layer Mask(s)", "Delete Layer Mask menu item"},
    {"mergeLayerMask", "Merge Layer Mask(s)", "Merge Layer Mask menu item"},
    {"toggleLayerMaskTurnedOn", "Disable Layer Mask(s)", "Disable Layer Mask menu item"},
    {nullptr, nullptr, nullptr},
    {"rasterize", "Rasterize", "Rasterize menu item"},
    {"rasterizeTransform", "Rasterize Transform", "Rasterize Transform menu item"},
    {"rasterizeFill", "Rasterize Fill", "Rasterize Fill menu item"},
    {"rasterizeEffects", "Rasterize Effects", "Rasterize Effects menu item"},
    {nullptr, nullptr, nullptr},
    {"mergeLayers", "Merge Down", "Merge Down menu item"},
    {"mergeVisibleLayers", "Merge Visible", "Merge Visible menu item"},
    {"mergeVisibleIntoNewLayer", "Merge Visible into New Layer", "Merge Visible into New Layer menu item"},
    {"flattenImage", "Flatten Image", "Flatten Image menu item"},
    {"convertToColorLookup", "Convert to Color Lookup...", "Convert to Color Lookup menu item"},
};

// The first eight rows are matched in performLayerAction by their shape, starting with "add" and
// ending with "Effect", and addEffect then tells them apart. A new effect row needs such a name
// and a branch in addEffect.
constexpr LayerMenuRow effectRows[] = {
    {"addBevelEmbossEffect", "Bevel & Emboss", "Bevel & Emboss menu item"},
    {"addStrokeEffect", "Stroke", "Stroke menu item"},
    {"addInnerShadowEffect", "Inner Shadow", "Inner Shadow menu item"},
    {"addInnerGlowEffect", "Inner Glow", "Inner Glow menu item"},
    {"addSatinEffect", "Satin", "Satin menu item"},
    {"addFillOverlayEffect", "Fill Overlay", "Fill Overlay menu item"},
    {"addOuterGlowEffect", "Outer Glow", "Outer Glow menu item"},
    {"addDropShadowEffect", "Drop Shadow", "Drop Shadow menu item"},
    {nullptr, nullptr, nullptr},
    {"toggleEnableLayerEffects", "Enable Layer Effects", "Enable Layer Effects menu item"},
    {"copyEffects", "Copy Effects", "Copy Effects menu item"},
    {"pasteEffects", "Paste Effects", "Paste Effects menu item"},
    {"deleteEffects", "Delete Effects", "Delete Effects menu item"},
};

// The first five actions are looked up in arrangeOperations. The turns and flips are not in that
// table and have branches of their own, because they work item by item about the page's centre.
constexpr LayerMenuRow arrangeRows[] = {
    {"bringToFront", "Bring to Front", "Bring to Front menu item"},
    {"bringForward", "Bring Forward", "Bring Forward menu item"},
    {"sendBackward", "Send Backward", "Send Backward menu item"},
    {"sendToBack", "Send to Back", "Send to Back menu item"},
    {"reverseOrder", "Reverse Order", "Reverse Order menu item"},
    {nullptr, nullptr, nullptr},
    {"rotate90Degrees", "Rotate 90°", "Rotate 90 degrees menu item"},
    {"rotate180Degrees", "Rotate 180°", "Rotate 180 degrees menu item"},
    {"rotate270Degrees", "Rotate 270°", "Rotate 270 degrees menu item"},
    {"flipHorizontally", "Flip Horizontally", "Flip Horizontally menu item"},
    {"flipVertically", "Flip Vertically", "Flip Vertically menu item"},
};

// The two halves take different paths. The aligning rows are keys of alignOperations, which takes
// movable items, so selected channels are passed along. The distributing rows are keys of
// arrangeOperations, which is given layers only.
constexpr LayerMenuRow alignRows[] = {
    {"alignLeftEdges", "Align Left Edge(s)", "Align Left Edge(s) menu item"},
    {"alignHorizontalCenter", "Align Horizontal Center(s)", "Align Horizontal (s) menu item"},
    {"alignRightEdges", "Align Right Edge(s)", "Align Right Edge(s) menu item"},
    {"alignTopEdges", "Align Top Edge(s)", "Align Top Edge(s) menu item"},
    {"alignVerticalCenter", "Align Vertical Center(s)", "Align Vertical (s) menu item"},
    {"alignBottomEdges", "Align Bottom Edge(s)", "Align Bottom Edge(s) menu item"},
    {nullptr, nullptr, nullptr},
    {"distributeHorizontalGaps", "Distribute Horizontal Gaps", "Distribute Horizontal Gaps menu item"},
    {"distributeVerticalGaps", "Distribute Vertical Gaps", "Distribute Vertical Gaps menu item"},
    {"distributeLeftEdges", "Distribute Left Edges", "Distribute Left Edges menu item"},
    {"distributeTopEdges", "Distribute Top Edges", "Distribute Top Edges menu item"},
    {"distributeRightEdges", "Distribute Right Edges", "Distribute Right Edges menu item"},
    {"distributeBottomEdges", "Distribute Bottom Edges", "Distribute Bottom Edges menu item"},
    {"distributeHorizontalCenters", "Distribute Horizontal Centers", "Distribute Horizontal Centers menu item"},
    {"distributeVerticalCenters", "Distribute Vertical Centers", "Distribute Vertical Centers menu item"},
};

QString imageDocumentWindowControllerCommandsText(const char* key, const char* comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

// Turns and mirrors turn about the page's centre.
cg::Point pageCentre(const qik::Page& page) {
    // The size is converted before it is halved, so an odd width keeps its half: 101 pixels give
    // 50.5. A centre cut to 50 would shift a flipped item by a pixel.
    return {static_cast<double>(page.size().width) / 2, static_cast<double>(page.size().height) / 2};
}

using PageLayersOperation = void (*)(qik::Page&, const qik::Page::Layers&);
using PageItemsOperation = void (*)(qik::Page&, const qik::Page::MovableItems&);

const std::map<std::string, PageLayersOperation, std::less<>>& arrangeOperations() {
    // Built once, at the first call, and handed out by reference, so an iterator from one call can
    // be compared with the end from another. The transparent comparison lets a string_view be
    // looked up without making a string.
    static const std::map<std::string, PageLayersOperation, std::less<>> operations = {
        {"bringToFront", qik::bringToFront},
        {"bringForward", qik::bringForward},
        {"sendBackward", qik::sendBackward},
        {"sendToBack", qik::sendToBack},
        {"reverseOrder", qik::reverseOrder},
        {"distributeHorizontalGaps", qik::distributeHorizontalGaps},
        {"distributeVerticalGaps", qik::distributeVerticalGaps},
        {"distributeLeftEdges", qik::distributeLeftEdges},
        {"distributeTopEdges", qik::distributeTopEdges},
        {"distributeRightEdges", qik::distributeRightEdges},
        {"distributeBottomEdges", qik::distributeBottomEdges},
        {"distributeHorizontalCenters", qik::distributeHorizontalCenters},
        {"distributeVerticalCenters", qik::distributeVerticalCenters},
    };
    return operations;
}

const std::map<std::string, PageItemsOperation, std::less<>>& alignOperations() {
    static const std::map<std::string, PageItemsOperation, std::less<>> operations = {
        {"alignLeftEdges", qik::alignLeft},
        {"alignHorizontalCenter", qik::alignHorizontalCenter},
        {"alignRightEdges", qik::alignRight},
        {"alignTopEdges", qik::alignTop},
        {"alignVerticalCenter", qik::alignVerticalCenter},
        {"alignBottomEdges", qik::alignBottom},
    };
    return operations;
}

// The caller must already have matched the name's shape: whatever no test recognizes becomes a
// drop shadow.
std::shared_ptr<qik::LayerEffect> addEffect(std::string_view action, qik::LayerEffects& effects) {
    if (action == "addBevelEmbossEffect") {
        return effects.addBevelEffect();
    }
    if (action == "addStrokeEffect") {
        return effects.addStrokeEffect();
    }
    if (action == "addInnerShadowEffect") {
        return effects.addInnerShadowEffect();
    }
    if (action == "addInnerGlowEffect") {
        return effects.addInnerGlowEffect();
    }
    if (action == "addSatinEffect") {
        return effects.addSatinEffect();
    }
    if (action == "addFillOverlayEffect") {
        return effects.addFillOverlay();
    }
    if (action == "addOuterGlowEffect") {
        return effects.addOuterGlowEffect();
    }
    return effects.addDropShadowEffect();
}

} // namespace

void ImageDocumentWindowController::buildLayerMenu() {
    auto& bar = *m_window->menuBar();
    auto* menu = new QMenu(imageDocumentWindowControllerCommandsText("&Layer", "Layer menu title"), &bar);
    menu->setObjectName("layerMenu");
    // Turns a table into menu items, for the main menu and for three of the submenus. It works
    // only on the rows it is given, so the order of the calls below is the order in the menus.
    const auto addRows = [this](QMenu& to, std::span<const LayerMenuRow> rows) {
        for (const auto& row : rows) {
            if (!row.action) {
                to.addSeparator();
                continue;
            }
            QAction* item = to.addAction(imageDocumentWindowControllerCommandsText(row.title, row.comment));
            item->setObjectName(row.action);
            // The item is the context of its own connection, which ends with it. Validation runs
            // again at the trigger, because a QAction can be fired without its menu having been
            // opened, and the selection may have changed since the last check.
            QObject::connect(item, &QAction::triggered, item, [this, item] {
                const std::string action = item->objectName().toStdString();
                if (m_mainMenu->dispatcher().validate(action, item)) {
                    performLayerAction(action, item);
                }
            });
        }
    };
    menu->addMenu(makeNewLayerMenu(menu));
    menu->addMenu(makeAdjustmentLayerMenu(menu));
    menu->addSeparator();
    // This item carries a slider and reports each value through the slider's own callback, not
    // through the trigger that the plain rows use.
    auto* opacity = new OpacityMenuAction(menu);
    opacity->setObjectName("setLayerOpacity");
    // Validated when the menu opened; validating again would move the slider under the
    // pointer back to the layers' old opacity.
    opacity->item().setSliderAction([this](double value) {
        if (m_opacityMenuItem->isEnabled()) {
            setLayerOpacity(value);
        }
    });
    m_opacityMenuItem = opacity;
    menu->addAction(opacity);
    auto* blendModes = menu->addMenu(imageDocumentWindowControllerCommandsText("Blend Mode", "Blend Mode menu item"));
    blendModes->setObjectName("blendModeMenu");
    // Pass-through first (validation shows it for groups only); replacing is no layer's.
    std::vector<qic::BlendMode> modes{qic::BlendMode::passThrough};
    // Pass-through is already at the head of the list, so it is left out here to keep it from
    // appearing twice.
    std::ranges::copy_if(qic::allBlendModes, std::back_inserter(modes), [](qic::BlendMode mode) {
        return mode != qic::BlendMode::passThrough && mode != qic::BlendMode::replace;
    });
    for (const auto mode : modes) {
        QAction* item = blendModes->addAction(QString::fromStdString(qic::localizedName(mode)));
        // All modes share one action name, and the number stored in the item tells them apart.
        // performLayerAction reads it back from the sender, so the item must be passed along with
        // the name.
        item->setObjectName("setLayerBlendMode");
        item->setData(static_cast<qlonglong>(mode));
        QObject::connect(item, &QAction::triggered, item, [this, item] {
            if (m_mainMenu->dispatcher().validate("setLayerBlendMode", item)) {
                performLayerAction("setLayerBlendMode", item);
            }
        });
    }
    menu->addSeparator();
    addRows(*menu, layerMenuRows);
    // The colour label's picker, after the locks. The picker leaves the chosen label in the
    // item's tag, where validation writes the layers' common label: it is read first.
    auto* labels =
        new LabelPickerAction(imageDocumentWindowControllerCommandsText("Color Label", "Color Label menu item"), menu);
    labels->setObjectName("setLayerColorLabel");
    QObject::connect(labels, &QAction::triggered, labels, [this, labels] {
        // A copy taken before validate, which overwrites the item's data. With label 3 picked on
        // layers whose common label is 1, reading afterwards would yield 1 and the pick would be
        // lost.
        const auto chosen = labels->data();
        if (m_mainMenu->dispatcher().validate("setLayerColorLabel", labels) && chosen.isValid()) {
            setLayerColorLabel(chosen.toLongLong());
        }
    });
    {
        // Finds the place by name and not by position, so the table above can change. The picker
        // goes before the item that follows Lock Position, here a separator. If the lock is
        // missing or last, the null pointer makes Qt append it. This has to run after the rows
        // were added.
        const auto rows = menu->actions();
        const auto lockPosition = std::ranges::find_if(
            rows, [](const QAction* each) { return each->objectName() == QLatin1String("toggleLockPosition"); });
        menu->insertAction(lockPosition != rows.end() && lockPosition + 1 != rows.end() ? *(lockPosition + 1) : nullptr,
                           labels);
    }
    m_colorLabelMenuItem = labels;
    // Each opening starts from a clean picker.
    QObject::connect(menu, &QMenu::aboutToShow, labels, [labels, menu] { labels->renewPicker(*menu, true); });
    auto* effects =
        menu->addMenu(imageDocumentWindowControllerCommandsText("Layer Effects", "Layer Effects menu item"));
    effects->setObjectName("layerEffectsMenu");
    addRows(*effects, effectRows);
    auto* arrange = menu->addMenu(imageDocumentWindowControllerCommandsText("Arrange", "Arrange menu item"));
    arrange->setObjectName("arrangeMenu");
    addRows(*arrange, arrangeRows);
    auto* align = menu->addMenu(
        imageDocumentWindowControllerCommandsText("Align and Distribute", "Align and Distribute menu item"));
    align->setObjectName("alignMenu");
    addRows(*align, alignRows);
    // Each of these menus validates its items when it is about to show. For the Layer menu itself,
    // the picker's renewal was connected earlier, and Qt calls slots in the order of connection,
    // so validation writes the common label into the fresh picker.
    for (QMenu* each : {menu, blendModes, effects, arrange, align}) {
        QObject::connect(each, &QMenu::aboutToShow, each, [this, each] { m_mainMenu->validate(*each); });
    }
    // Before the Tools menu.
    QAction* before = nullptr;
    // The Tools menu is recognized by its translated title, so both places must use the same text.
    // If none matches, the null pointer makes insertMenu put the Layer menu at the end of the bar.
    for (QAction* action : bar.actions()) {
        if (action->menu() && action->text() == QObject::tr("&Tools")) {
            before = action;
        }
    }
    bar.insertMenu(before, menu);
}

// Runs one command by name and tells whether the name was known. False also comes back when the
// opacity or blend mode command lacks the sender that carries its value. A missing page is
// presented as an error and counts as handled, whatever the name.
bool ImageDocumentWindowController::performLayerAction(std::string_view action, const QAction* sender) {
    const auto page = selectedPage();
    if (!page) {
        presentError(internalInconsistencyError());
        return true;
    }
    // The selection is taken once, in two forms. Commands that set a state on layers, such as
    // visibility, locks or masks, use the list with subitems. Commands that move, copy, delete or
    // merge use only the selected items, since a group takes its contents with it.
    const auto withSubitems = selectedItems(true);
    const auto topLevelItems = selectedItems(false);
    const auto allLevels = ofKind<qik::ImageLayer>(withSubitems);
    const auto topLevel = ofKind<qik::ImageLayer>(topLevelItems);
    const auto most = mostSelectedItem();
    const auto mostLayer = std::dynamic_pointer_cast<qik::ImageLayer>(most);

    if (action == "setLayerOpacity") {
        // The cast also covers a null sender, which gives null here. The value sits in the slider,
        // so without this kind of item there is no opacity to set.
        const auto* slider = dynamic_cast<const OpacityMenuAction*>(sender);
        if (!slider) {
            return false;
        }
        setLayerOpacity(slider->item().opacity());
        return true;
    }
    if (action == "setLayerBlendMode") {
        if (!sender) {
            return false;
        }
        setLayerBlendMode(static_cast<qic::BlendMode>(sender->data().toLongLong()));
        return true;
    }
    if (action == "toggleLayerTurnedOn") {
        // A mixed selection is turned on as a whole: of on, off, on, all three end up on, and the
        // next call hides them all.
        const bool allOn = std::ranges::all_of(allLevels, [](const auto& l) { return l->isTurnedOn(); });
        fnd::UndoGroup group(page->undoManager());
        for (const auto& layer : allLevels) {
            layer->setTurnedOn(!allOn);
        }
        return true;
    }
    if (action == "toggleIsClipped") {
        toggleClipping(allLevels);
        return true;
    }
    // Matched by prefix, and a name that none of the three tests recognizes means the position
    // lock. A further lock needs its own test in the chain.
    if (action.starts_with("toggleLock")) {
        const auto flag = action == "toggleLockEditing"        ? qik::EditingLocks::editingLocked
                          : action == "toggleLockTransparency" ? qik::EditingLocks::transparencyLocked
                          : action == "toggleLockContent"      ? qik::EditingLocks::contentLocked
                                                               : qik::EditingLocks::positionLocked;
        // Taken from the items and not from the layers, so that anything selected that can be
        // locked takes part, whatever its kind.
        const auto lockables = ofKind<qik::EditingLockable>(withSubitems);
        // The lock is lifted only when all items have it. With one locked and one not, the first
        // call locks both and the second frees both.
        const bool all = std::ranges::all_of(lockables, [&](const auto& l) { return l->locks().contains(flag); });
        fnd::UndoGroup group(page->undoManager());
        for (const auto& lockable : lockables) {
            auto locks = lockable->locks();
            if (all) {
                locks.remove(flag);
                // Freeing the position frees all editing too.
                if (flag == qik::EditingLocks::positionLocked) {
                    locks.remove(qik::EditingLocks::editingLocked);
                }
            } else {
                locks.insert(flag);
            }
            // The locks were changed in a local value. Comparing it with the item's own avoids
            // setting what it already has, such as the lock on the first item of a mixed
            // selection.
            if (locks != lockable->locks()) {
                lockable->setLocks(locks);
            }
        }
        return true;
    }
    if (action == "showLayerSettings") {
        // Only the topmost selected layer counts: a fill layer opens the fill settings, and an
        // adjustment layer whose filter has options opens the adjustment's. Anything else is an
        // error, so validation has to keep the row off for such layers.
        const auto first = topLevel.empty() ? nullptr : topLevel.front();
        const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(first);
        const auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(first);
        // Exactly a fill canvas, not one built on it.
        if (const auto& canvas = content ? content->contentCanvas() : nullptr;
            canvas && typeid(*canvas) == typeid(qik::FillCanvas)) {
            showFillLayerSettings(canvas);
        } else if (adjustment && adjustment->adjustmentFilter() && adjustment->adjustmentFilter()->hasOptionsDialog()) {
            showAdjustmentLayerSettings(adjustment);
        } else {
            presentError(internalInconsistencyError());
        }
        return true;
    }
    if (action == "addGroupLayerFromSelectedLayers") {
        presenting([&] { addGroupLayerFromSelectedLayers(); });
        return true;
    }
    if (action == "duplicateSelectedLayers") {
        presenting([&] { duplicateLayers(topLevel); });
        return true;
    }
    if (action == "deleteSelectedLayers") {
        presenting([&] { deleteLayers(topLevel); });
        return true;
    }
    if (action == "addNewLayerByCopyingSelection" || action == "addNewLayerByCuttingSelection") {
        // Copying accepts any layer, while cutting needs a content layer. If no layer was made,
        // the selection stays as it was, and a failure is presented before the selection is
        // touched.
        presenting([&] {
            std::shared_ptr<qik::ImageLayer> added;
            if (action == "addNewLayerByCopyingSelection" && mostLayer) {
                added = qik::addLayerWithSelectedContent(*page, mostLayer);
            } else if (const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(most)) {
                added = qik::addLayerByCuttingSelectedContent(*page, content);
            }
            if (added) {
                selectItems({added}, false);
                setMostSelectedItem(added);
            }
        });
        return true;
    }
    if (action.starts_with("add") && action.ends_with("Effect")) {
        if (!mostLayer || !mostLayer->effects()) {
            presentError(internalInconsistencyError());
            return true;
        }
        std::shared_ptr<qik::LayerEffect> effect;
        presenting([&] { effect = addEffect(action, *mostLayer->effects()); });
        if (!effect) {
            presentError(internalInconsistencyError());
            return true;
        }
        // The tool is switched first, because the cast below finds the effects tool only if it is
        // the selected one of the info group. If it is not, the effect has still been added and is
        // just not picked in the sidebar.
        selectLayerEffectsTool();
        if (auto* tool = dynamic_cast<qik::LayerEffectsTool*>(&toolGroup(ToolGroupKind::info).selectedTool())) {
            tool->setSelectedEffect(effect);
        }
        return true;
    }
    if (action == "toggleEnableLayerEffects") {
        const bool allOn =
            std::ranges::all_of(allLevels, [](const auto& l) { return l->effects() && l->effects()->isTurnedOn(); });
        fnd::UndoGroup group(page->undoManager());
        for (const auto& layer : allLevels) {
            if (layer->effects()) {
                layer->effects()->setTurnedOn(!allOn);
            }
        }
        return true;
    }
    if (action == "copyEffects") {
        if (mostLayer) {
            mostLayer->copyEffects();
        }
        return true;
    }
    if (action == "pasteEffects") {
        presenting([&] {
            fnd::UndoGroup group(page->undoManager());
            for (const auto& layer : allLevels) {
                // Asked of each layer in turn, so a selection in which only some layers can take
                // the effects still pastes into those.
                if (layer->canPasteEffects()) {
                    layer->pasteEffects();
                }
            }
        });
        return true;
    }
    if (action == "deleteEffects") {
        fnd::UndoGroup group(page->undoManager());
        for (const auto& layer : allLevels) {
            // Layers without effects are passed over, so deleting where there is nothing to delete
            // makes no change on them.
            if (layer->effects() && layer->effects()->allEffectsCount() > 0) {
                layer->effects()->deleteAll();
            }
        }
        return true;
    }
    if (action == "addLayerMaskRevealingAll" || action == "addLayerMaskHidingAll" ||
        action == "addLayerMaskFromSelectionMask") {
        const auto mode = action == "addLayerMaskRevealingAll" ? qik::ImageLayer::NewLayerMaskType::revealingAll
                          : action == "addLayerMaskHidingAll"  ? qik::ImageLayer::NewLayerMaskType::hidingAll
                                                               : qik::ImageLayer::NewLayerMaskType::fromSelectionMask;
        // On a later turn, after the menu has closed.
        QTimer::singleShot(0, m_window.get(), [window = weak_from_this(), layers = allLevels, mode] {
            // The controller is held weakly, so a window closed in the meantime drops the command.
            // The layers were captured at the click and are the ones masked even if the selection
            // changes by then, while addLayerMasks asks for the selected page anew.
            if (const auto controller = window.lock()) {
                controller->presenting([&] { controller->addLayerMasks(layers, mode); });
            }
        });
        return true;
    }
    if (action == "deleteLayerMask") {
        presenting([&] { deleteLayerMasks(allLevels); });
        return true;
    }
    if (action == "mergeLayerMask") {
        const auto contents = ofKind<qik::ContentLayer>(withSubitems);
        // One menu row serves two commands. As soon as one content layer can merge its mask, the
        // merge runs, on those that can. Only if none can is the extraction tried.
        if (std::ranges::any_of(contents, [](const auto& l) { return l->canMergeLayerMask(); })) {
            mergeLayerMasks(contents);
        } else {
            extractLayerMasks(contents);
        }
        return true;
    }
    if (action == "toggleLayerMaskTurnedOn") {
        toggleLayerMasksEnabled(allLevels);
        return true;
    }
    if (action.starts_with("rasterize")) {
        // The four names share this loop, and each layer is asked whether the wanted form applies
        // to it. Those that refuse are skipped, so a mixed selection is rasterized as far as it
        // can be. Fill and effects apply to content layers alone.
        presenting([&] {
            fnd::UndoGroup group(page->undoManager());
            for (const auto& layer : allLevels) {
                const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(layer);
                if (action == "rasterize" && layer->canBeRasterized()) {
                    layer->rasterize();
                } else if (action == "rasterizeTransform" && layer->canRasterizeTransform()) {
                    layer->rasterizeTransform();
                } else if (action == "rasterizeFill" && content && content->canRasterizeFill()) {
                    content->rasterizeFill();
                } else if (action == "rasterizeEffects" && content && content->canRasterizeEffects()) {
                    content->rasterizeEffects();
                }
            }
        });
        return true;
    }
    if (action == "mergeLayers" || action == "mergeVisibleLayers" || action == "mergeVisibleIntoNewLayer" ||
        action == "flattenImage") {
        presenting([&] {
            std::shared_ptr<qik::ImageLayer> result;
            if (action == "mergeLayers") {
                // One selected layer is merged with what lies below it, while several are merged
                // with each other.
                result = topLevel.size() == 1 ? qik::mergeDown(*page, topLevel.front()) : qik::merge(*page, topLevel);
            } else if (action == "flattenImage") {
                result = qik::flattenImage(*page);
            } else {
                // The flag is what separates the two rows: true for merging the visible layers
                // themselves, false for merging them into a new layer.
                result = qik::mergeVisibleLayers(*page, action == "mergeVisibleLayers");
            }
            // The merged layer becomes the selection, since the layers selected before may no
            // longer be in the page. Without a result the selection is left alone.
            if (result) {
                selectItems({result}, false);
                setMostSelectedItem(result);
            }
        });
        return true;
    }
    if (action == "convertToColorLookup") {
        // One adjustment layer proposes its title, or its adjustment's name; several nothing.
        std::string name;
        if (const auto adjustment =
                topLevel.size() == 1 ? std::dynamic_pointer_cast<qik::AdjustmentLayer>(topLevel.front()) : nullptr) {
            // An adjustment layer titled "Warm" proposes "Warm", and an untitled one the localized
            // name of its adjustment. For several layers the name stays empty, which
            // convertToColorLookup passes to the dialog as no name.
            const auto& title = adjustment->title();
            name = title && !title->empty() ? *title : adjustment->localizedName();
        }
        // The page takes the run bottom first; the rows list it top first.
        convertToColorLookup(page, ImageDocumentWindowControllerCommandsLayers(topLevel.rbegin(), topLevel.rend()),
                             name);
        return true;
    }
    // The table covers arranging and distributing, and it gets only the top-level layers. The
    // lookup comes after the named branches, so a key used there as well would not be reached
    // here.
    if (const auto it = arrangeOperations().find(action); it != arrangeOperations().end()) {
        presenting([&] { it->second(*page, topLevel); });
        return true;
    }
    if (const auto it = alignOperations().find(action); it != alignOperations().end()) {
        it->second(*page, topLevelItems);
        return true;
    }
    if (action == "rotate90Degrees" || action == "rotate180Degrees" || action == "rotate270Degrees") {
        const double degrees = action == "rotate90Degrees" ? 90 : action == "rotate180Degrees" ? 180 : 270;
        presenting([&] {
            // Chosen by ability and not by kind: an item that cannot be turned, or refuses for
            // now, is left as it is. All turn about the same point, so several items keep their
            // places relative to each other.
            for (const auto& item : ofKind<qik::Rotatable>(topLevelItems)) {
                if (item->canBeRotated()) {
                    item->rotate(degrees, pageCentre(*page));
                }
            }
        });
        return true;
    }
    if (action == "flipHorizontally" || action == "flipVertically") {
        presenting([&] {
            // As with the turns, the centre of the page is the axis and not that of each item, so
            // an item at the left edge ends up at the right one.
            for (const auto& item : ofKind<qik::Flippable>(topLevelItems)) {
                if (item->canBeFlipped()) {
                    if (action == "flipHorizontally") {
                        item->flipHorizontally(pageCentre(*page));
                    } else {
                        item->flipVertically(pageCentre(*page));
                    }
                }
            }
        });
        return true;
    }
    // Not a layer command. Callers can offer the name elsewhere.
    return false;
}

} // namespace corvalo
