// The layer outline's context menu: its items, the rows it acts on, validation and actions.
#include "CorvaloApp/Commands/Command.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/WindowState.hpp"
#include "CorvaloApp/LayerPanel/LabelPicker.hpp"
#include "CorvaloApp/LayerPanel/LayerTableCommandContext.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableSelectionModel.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Layers/ItemsOfKind.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageColorLookupConversion.hpp"
#include "QuorvinImageKit/Page/PageMerging.hpp"
#include "QuorvinImageKit/Page/PageSelectionCommands.hpp"
#include "QuorvinImageKit/Pasteboard/LayerPasteboard.hpp"

#include <QMenu>

#include <algorithm>
#include <typeinfo>

namespace corvalo {

namespace {

using Items = LayerTableController::Items;
using Layers = std::vector<std::shared_ptr<qik::ImageLayer>>;

// The menus' one tri-state (CorvaloApp/Commands): mixed shows unchecked with a dash.
using ItemState = CheckState;

void setState(QAction& item, ItemState state) { applyCheckState(item, state); }

QString layerTableText(std::string_view key, std::string_view comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

QString counted(std::string_view key, std::string_view comment, std::int64_t count) {
    return QString::fromStdString(countedActionName(key, comment, count));
}

bool isFillLayer(const qik::ImageLayer& layer) {
    const auto* content = dynamic_cast<const qik::ContentLayer*>(&layer);
    return content && content->contentCanvas() && typeid(*content->contentCanvas()) == typeid(qik::FillCanvas);
}

bool pasteboardHasAny(const std::vector<std::string_view>& types) {
    return fnd::Pasteboard::general().canReadType(types);
}

// The menu's items that run command rows on the clicked rows: the item's name, the action
// it performs under, the row, and when it shows.
enum class Shown { always, withLayers, whenFirstIsLayer, whenFirstIsLayerOrChannel, withTargets };

struct RowEntry {
    std::string_view objectName;
    std::string_view action;
    std::string_view row;
    Shown shown;
};

constexpr RowEntry rowEntries[] = {
    {"cutFromContextMenu", "cutFromContextMenu", "cut", Shown::whenFirstIsLayerOrChannel},
    {"copyFromContextMenu", "copyFromContextMenu", "copy", Shown::withTargets},
    {"deleteFromContextMenu", "deleteFromContextMenu", "delete", Shown::whenFirstIsLayerOrChannel},
    {"addLayerMaskRevealingAllFromContextMenu", "addLayerMaskRevealingAllFromContextMenu", "addLayerMaskRevealingAll",
     Shown::always},
    {"addLayerMaskHidingAllFromContextMenu", "addLayerMaskHidingAllFromContextMenu", "addLayerMaskHidingAll",
     Shown::always},
    {"addLayerMaskFromSelectionMaskFromContextMenu", "addLayerMaskFromSelectionMaskFromContextMenu",
     "addLayerMaskFromSelectionMask", Shown::always},
    {"addLayerMaskFromInvertedSelectionMaskFromContextMenu", "addLayerMaskFromInvertedSelectionMaskFromContextMenu",
     "addLayerMaskFromInvertedSelectionMask", Shown::always},
    {"mergeLayerMaskFromContextMenu", "mergeLayerMaskFromContextMenu", "mergeLayerMask", Shown::whenFirstIsLayer},
    {"toggleLayerMaskTurnedOnFromContextMenu", "toggleLayerMaskTurnedOnFromContextMenu", "toggleLayerMaskTurnedOn",
     Shown::withLayers},
    {"toggleLockEditingFromContextMenu", "toggleLockEditingFromContextMenu", "toggleLockEditing", Shown::always},
    {"toggleLockTransparencyFromContextMenu", "toggleLockTransparencyFromContextMenu", "toggleLockTransparency",
     Shown::always},
    {"toggleLockContentFromContextMenu", "toggleLockContentFromContextMenu", "toggleLockContent", Shown::always},
    {"toggleLockPositionFromContextMenu", "toggleLockPositionFromContextMenu", "toggleLockPosition", Shown::always},
    {"colorLabelMenuItem", "setLayerColorLabelFromContextMenu", "setLayerColorLabel", Shown::withLayers},
    {"toggleIsClippedFromContextMenu", "toggleIsClippedFromContextMenu", "toggleIsClipped", Shown::withLayers},
    {"rasterizeAllFromContextMenu", "rasterizeAllFromContextMenu", "rasterize", Shown::always},
    {"rasterizeTransFormFromContextMenu", "rasterizeTransFormFromContextMenu", "rasterizeTransform", Shown::always},
    {"rasterizeFillFromContextMenu", "rasterizeFillFromContextMenu", "rasterizeFill", Shown::always},
    {"rasterizeEffectsFromContextMenu", "rasterizeEffectsFromContextMenu", "rasterizeEffects", Shown::always},
};

const RowEntry* rowEntry(std::string_view name, std::string_view RowEntry::*by) {
    const auto it = std::ranges::find(rowEntries, name, by);
    return it == std::end(rowEntries) ? nullptr : &*it;
}

std::optional<bool> shownFor(Shown shown, const WindowState& state) {
    const auto& first = state.most;
    switch (shown) {
    case Shown::always:
        return std::nullopt;
    case Shown::withLayers:
        return !state.allLevels.empty();
    case Shown::whenFirstIsLayer:
        return std::dynamic_pointer_cast<qik::ImageLayer>(first) != nullptr;
    case Shown::whenFirstIsLayerOrChannel:
        return std::dynamic_pointer_cast<qik::ImageLayer>(first) || std::dynamic_pointer_cast<qik::AlphaChannel>(first);
    case Shown::withTargets:
        return !state.topLevelItems.empty();
    }
    return std::nullopt;
}

} // namespace

WindowState LayerTableController::contextMenuState() const {
    WindowState state;
    // The panel is a document window's.
    state.hasDocument = true;
    state.container = m_pageContainer.lock();
    state.page = m_page.lock();
    auto all = targetItems(false);
    auto top = qik::withSubitemsRemoved(all);
    // The first target, the lowest row on screen, is the one the menu speaks of.
    state.most = top.empty() ? nullptr : top.front();
    state.selectedRowCount = all.size();
    state.hasSelectionMask = state.page && state.page->selectionMask() && !state.page->selectionMask()->isEmpty();
    state.setTargets(std::move(all), std::move(top));
    return state;
}

void LayerTableController::buildContextMenu() {
    auto* menu = m_contextMenu;
    menu->setObjectName("layerTableContextMenu");
    const auto add = [this](QMenu* into, const char* action, std::string_view key, std::string_view comment) {
        auto* item = into->addAction(layerTableText(key, comment));
        item->setObjectName(action);
        QObject::connect(item, &QAction::triggered, m_view,
                         [this, item, action] { performMenuAction(std::string_view(action), item); });
        return item;
    };
    const auto submenu = [menu](const char* name, std::string_view key, std::string_view comment) {
        auto* sub = menu->addMenu(layerTableText(key, comment));
        sub->menuAction()->setObjectName(name);
        return sub;
    };
    add(menu, "showLayerSettingsFromContextMenu", "Layer Settings...", "Show Layer Settings menu item");
    menu->addSeparator();
    add(menu, "cutFromContextMenu", "Cut", "Cut menu item");
    add(menu, "copyFromContextMenu", "Copy", "Copy menu item");
    add(menu, "pasteFromContextMenu", "Paste", "Paste menu item");
    add(menu, "duplicateFromContextMenu", "Duplicate", "Duplicate menu item");
    add(menu, "deleteFromContextMenu", "Delete", "Delete menu item");
    menu->addSeparator();
    auto* masks = submenu("addLayerMaskMenuItem", "Add Layer Mask", "Add Layer Mask menu item");
    add(masks, "addLayerMaskRevealingAllFromContextMenu", "Reveal All", "Add Layer Mask Reveal All menu item");
    add(masks, "addLayerMaskHidingAllFromContextMenu", "Hide All", "Add Layer Mask Hide All menu item");
    add(masks, "addLayerMaskFromSelectionMaskFromContextMenu", "From Selection",
        "Add Layer Mask From Selection menu item");
    add(masks, "addLayerMaskFromInvertedSelectionMaskFromContextMenu", "From Inverted Selection",
        "Add Layer Mask From Inverted Selection menu item");
    add(menu, "deleteLayerMaskFromContextMenu", "Delete Layer Mask(s)", "Delete Layer Mask menu item");
    add(menu, "mergeLayerMaskFromContextMenu", "Merge Layer Mask(s)", "Merge Layer Mask menu item");
    add(menu, "toggleLayerMaskTurnedOnFromContextMenu", "Disable Layer Mask(s)", "Disable Layer Mask menu item");
    menu->addSeparator();
    add(menu, "toggleLayerTurnedOnFromContextMenu", "Hide", "Hide Layers menu item");
    auto* locks = submenu("lockMenuItem", "Lock", "Lock menu item");
    add(locks, "toggleLockEditingFromContextMenu", "All Editing", "Lock All Editing menu item");
    add(locks, "toggleLockTransparencyFromContextMenu", "Transparency", "Lock Transparency menu item");
    add(locks, "toggleLockContentFromContextMenu", "Content", "Lock Content menu item");
    add(locks, "toggleLockPositionFromContextMenu", "Position", "Lock Position menu item");
    // The colour label item shows the targets' common label in its picker (its data, the tag);
    // the picker sends the item with the chosen one.
    auto* labels = new LabelPickerAction(layerTableText("Color Label", "Color Label menu item"), menu);
    labels->setObjectName("colorLabelMenuItem");
    QObject::connect(labels, &QAction::triggered, m_view,
                     [this, labels] { performMenuAction("setLayerColorLabelFromContextMenu", labels); });
    menu->addAction(labels);
    add(menu, "toggleIsClippedFromContextMenu", "Clip To Content Below", "Clip To Content Below menu item");
    menu->addSeparator();
    auto* rasterizing = submenu("rasterizeMenuItem", "Rasterize", "Rasterize menu item");
    add(rasterizing, "rasterizeAllFromContextMenu", "All", "Rasterize All menu item");
    add(rasterizing, "rasterizeTransFormFromContextMenu", "Transform", "Rasterize Transform menu item");
    add(rasterizing, "rasterizeFillFromContextMenu", "Fill", "Rasterize Fill menu item");
    add(rasterizing, "rasterizeEffectsFromContextMenu", "Effects", "Rasterize Effects menu item");
    add(menu, "convertToColorLookupFromContextMenu", "Convert to Color Lookup...", "Convert to Color Lookup menu item");
    add(menu, "mergeLayersFromContextMenu", "Merge Down", "Merge Down menu item");
    menu->addSeparator();
    add(menu, "discardSelectionMaskFromContextMenu", "Discard Selection Mask", "Discard Selection Mask menu item");
    add(menu, "invertSelectionMaskFromContextMenu", "Invert Selection Mask", "Invert Selection Mask menu item");
    add(menu, "saveSelectionMaskFromContextMenu", "Save Selection Mask", "Save Selection Mask menu item");
    add(menu, "loadMaskFromContextMenu", "Load Selection Mask", "Load Selection Mask menu item");
    add(menu, "addSavedSelectionMaskFromContextMenu", "Add To Selection Mask", "Add To Selection Mask menu item");
    add(menu, "subtractSavedSelectionMaskFromContextMenu", "Subtract From Selection Mask",
        "Subtract From Selection Mask menu item");
    add(menu, "intersectSavedSelectionMaskFromContextMenu", "Intersect With Selection Mask",
        "Intersect With Selection Mask menu item");
    add(menu, "toggleFocusedItemFromContextMenu", "Focus", "Focus menu item");

    const auto validateAll = [this](QMenu* which) {
        for (QAction* item : which->actions()) {
            if (!item->isSeparator()) {
                item->setEnabled(validateMenuItem(*item));
            }
        }
    };
    QObject::connect(menu, &QMenu::aboutToShow, m_view, [this, menu, validateAll] {
        menuWillOpen();
        validateAll(menu);
    });
    for (QMenu* sub : {masks, locks, rasterizing}) {
        QObject::connect(sub, &QMenu::aboutToShow, m_view, [sub, validateAll] { validateAll(sub); });
    }
}

QAction* LayerTableController::menuItem(std::string_view action) const {
    const QString name = QString::fromUtf8(action.data(), static_cast<qsizetype>(action.size()));
    for (QAction* item : m_contextMenu->findChildren<QAction*>(name)) {
        return item;
    }
    for (QAction* item : m_contextMenu->actions()) {
        if (item->objectName() == name) {
            return item;
        }
    }
    return nullptr;
}

Items LayerTableController::targetItems(bool topLevel) const {
    QModelIndexList rows = m_selectionModel->selectedRows();
    const QModelIndex clicked = m_clickedRow;
    if (clicked.isValid() && !rows.contains(clicked)) {
        rows = {clicked};
    }
    std::sort(rows.begin(), rows.end(), precedesInOutline);
    Items items;
    for (const QModelIndex& row : rows) {
        if (auto object = m_model->object(row)) {
            items.push_back(std::move(object));
        }
    }
    // The first target is the lowest row on screen.
    std::reverse(items.begin(), items.end());
    return topLevel ? qik::withSubitemsRemoved(items) : items;
}

void LayerTableController::menuWillOpen() {
    const Items targets = targetItems(false);
    const auto layers = qik::ofKind<qik::ImageLayer>(targets);
    const auto withoutMask =
        std::count_if(layers.begin(), layers.end(), [](const auto& layer) { return !layer->hasLayerMask(); });
    auto* addMask = menuItem("addLayerMaskMenuItem");
    auto* settings = menuItem("showLayerSettingsFromContextMenu");
    auto* lock = menuItem("lockMenuItem");
    auto* rasterizing = menuItem("rasterizeMenuItem");
    addMask->setText(counted("Add Layer Mask(s)", "Add Layer Mask menu item", withoutMask));
    const bool firstIsLayer = !targets.empty() && std::dynamic_pointer_cast<qik::ImageLayer>(targets.front());
    const bool firstIsChannel = !targets.empty() && std::dynamic_pointer_cast<qik::AlphaChannel>(targets.front());
    if (firstIsLayer) {
        addMask->setVisible(true);
        lock->setVisible(true);
        rasterizing->setVisible(true);
    } else if (firstIsChannel) {
        settings->setVisible(false);
        addMask->setVisible(false);
        lock->setVisible(false);
        rasterizing->setVisible(true);
    } else {
        for (auto* item : {settings, addMask, lock, rasterizing}) {
            item->setVisible(false);
        }
    }
}

bool LayerTableController::validateMenuItem(QAction& item) {
    const std::string action = item.objectName().toStdString();
    if (const auto* entry = rowEntry(action, &RowEntry::objectName)) {
        const auto state = contextMenuState();
        const auto answer =
            findCommand(entry->row)->enabled(state, CommandItem{.isMenuItem = true, .tag = item.data()});
        applyAnswer(item, answer);
        if (const auto shown = shownFor(entry->shown, state)) {
            item.setVisible(*shown);
        }
        // A new picker at every validation (none without layers), so each opening starts clean.
        if (auto* picker = dynamic_cast<LabelPickerAction*>(&item)) {
            picker->renewPicker(*m_contextMenu, !state.allLevels.empty());
        }
        return answer.enabled;
    }
    const auto page = m_page.lock();
    const Items all = targetItems(false);
    const Items top = qik::withSubitemsRemoved(all);
    const auto layersAll = qik::ofKind<qik::ImageLayer>(all);
    const auto layersTop = qik::ofKind<qik::ImageLayer>(top);
    const auto channelsTop = qik::ofKind<qik::AlphaChannel>(top);
    const auto first = top.empty() ? nullptr : top.front();
    const auto firstLayer = std::dynamic_pointer_cast<qik::ImageLayer>(first);
    const auto firstChannel = std::dynamic_pointer_cast<qik::AlphaChannel>(first);
    const auto firstTargetChannel = channelsTop.empty() ? nullptr : channelsTop.front();
    const bool isSelectionMask = page && firstTargetChannel && firstTargetChannel == page->selectionMask();

    if (action == "showLayerSettingsFromContextMenu") {
        if (firstLayer && isFillLayer(*firstLayer)) {
            item.setVisible(true);
            item.setText(layerTableText("Fill Settings...", "Show Fill Settings menu command."));
            return true;
        }
        if (const auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(firstLayer)) {
            item.setVisible(true);
            item.setText(QString::fromStdString(titledActionName(
                "Settings for %@...", "Show adjustment layer settings menu command.", adjustment->localizedName())));
            return adjustment->adjustmentFilter()->hasOptionsDialog();
        }
        item.setVisible(false);
        return false;
    }
    if (action == "pasteFromContextMenu") {
        item.setVisible(firstLayer || firstChannel);
        if (firstLayer) {
            std::vector<std::string_view> types{qik::pasteboardType::contentLayer, qik::pasteboardType::groupLayer,
                                                qik::pasteboardType::adjustmentLayer, qik::pasteboardType::page};
            const auto documentTypes = qik::pasteboardReadableTypes();
            types.insert(types.end(), documentTypes.begin(), documentTypes.end());
            return pasteboardHasAny(types);
        }
        if (firstChannel) {
            return pasteboardHasAny({qik::alphaChannelReadableTypes.begin(), qik::alphaChannelReadableTypes.end()});
        }
        return false;
    }
    if (action == "duplicateFromContextMenu") {
        item.setVisible(firstLayer || firstChannel);
        return firstLayer || firstChannel;
    }
    if (action == "deleteLayerMaskFromContextMenu") {
        item.setVisible(!layersAll.empty());
        const auto withMask =
            std::count_if(layersAll.begin(), layersAll.end(), [](const auto& layer) { return layer->hasLayerMask(); });
        item.setText(counted("Delete Layer Mask(s)", "Delete Layer Mask menu item", withMask));
        return std::none_of(layersAll.begin(), layersAll.end(), [](const auto& layer) {
            return layer->hasLayerMask() && layer->layerMask() && !layer->layerMask()->canBeDeleted();
        });
    }
    if (action == "toggleLayerTurnedOnFromContextMenu") {
        item.setVisible(!layersAll.empty());
        const bool allOn =
            std::all_of(layersAll.begin(), layersAll.end(), [](const auto& layer) { return layer->isTurnedOn(); });
        item.setText(allOn ? layerTableText("Hide", "Hide Layers menu item")
                           : layerTableText("Show", "Show Layers menu item"));
        return !layersAll.empty();
    }
    if (action == "convertToColorLookupFromContextMenu") {
        return page && !layersTop.empty() && qik::canConvertToColorLookup(*page, layersTop);
    }
    if (action == "mergeLayersFromContextMenu") {
        item.setVisible(!layersTop.empty());
        item.setText(layersTop.size() == 1 ? layerTableText("Merge Down", "Merge Down menu item")
                                           : layerTableText("Merge Layers", "Merge Layers menu item"));
        if (!page || layersTop.empty()) {
            return false;
        }
        return layersTop.size() == 1 ? qik::canMergeDown(*page, layersTop.front()) : qik::canMerge(*page, layersTop);
    }
    if (action == "discardSelectionMaskFromContextMenu" || action == "saveSelectionMaskFromContextMenu" ||
        action == "invertSelectionMaskFromContextMenu") {
        if (!page) {
            return false;
        }
        item.setVisible(isSelectionMask);
        return action == "invertSelectionMaskFromContextMenu" || !page->selectionMask()->isEmpty();
    }
    if (action == "loadMaskFromContextMenu" || action == "addSavedSelectionMaskFromContextMenu" ||
        action == "subtractSavedSelectionMaskFromContextMenu" ||
        action == "intersectSavedSelectionMaskFromContextMenu") {
        if (!page) {
            return false;
        }
        item.setVisible(firstTargetChannel && !isSelectionMask);
        return true;
    }
    if (action == "toggleFocusedItemFromContextMenu") {
        item.setVisible(firstTargetChannel != nullptr);
        auto* commands = m_host.documentCommands();
        setState(item, commands && firstTargetChannel && commands->focusedItem() == firstTargetChannel->canvas()
                           ? ItemState::on
                           : ItemState::off);
        return commands != nullptr;
    }
    // The submenus' own items open their submenus.
    if (action == "addLayerMaskMenuItem" || action == "lockMenuItem" || action == "rasterizeMenuItem") {
        return true;
    }
    return false;
}

void LayerTableController::performMenuAction(std::string_view action, const QAction* sender) {
    if (const auto* entry = rowEntry(action, &RowEntry::action)) {
        const auto state = contextMenuState();
        LayerTableCommandContext context(*this, m_host, state);
        const CommandItem item{.isMenuItem = sender != nullptr, .tag = sender ? sender->data() : QVariant()};
        try {
            findCommand(entry->row)->perform(context, state, item);
        } catch (...) {
            presentError(std::current_exception());
        }
        return;
    }
    const auto page = m_page.lock();
    auto* commands = m_host.documentCommands();
    const Items all = targetItems(false);
    const Items top = qik::withSubitemsRemoved(all);
    const auto layersAll = qik::ofKind<qik::ImageLayer>(all);
    const auto layersTop = qik::ofKind<qik::ImageLayer>(top);
    const auto channelsAll = qik::ofKind<qik::AlphaChannel>(all);
    const auto first = top.empty() ? nullptr : top.front();
    const auto firstLayer = std::dynamic_pointer_cast<qik::ImageLayer>(first);
    const auto firstChannel = std::dynamic_pointer_cast<qik::AlphaChannel>(first);
    const auto needsCommands = [&] {
        if (!commands) {
            presentInternalInconsistency();
        }
        return commands != nullptr;
    };
    const auto channelIndex = [&](const qik::AlphaChannel& channel) {
        const auto index = page->indexOfSavedSelectionMask(channel);
        return index ? *index : page->savedSelectionMasksCount() - 1;
    };
    try {
        if (action == "showLayerSettingsFromContextMenu") {
            if (!commands) {
                return;
            }
            if (firstLayer && isFillLayer(*firstLayer)) {
                commands->showFillLayerSettings(std::static_pointer_cast<qik::FillCanvas>(
                    std::static_pointer_cast<qik::ContentLayer>(firstLayer)->contentCanvas()));
            } else if (const auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(firstLayer);
                       adjustment && adjustment->adjustmentFilter()->hasOptionsDialog()) {
                commands->showAdjustmentLayerSettings(adjustment);
            } else {
                presentInternalInconsistency();
            }
        } else if (action == "pasteFromContextMenu") {
            if (top.empty()) {
                qik::systemBeep();
            } else if (firstLayer) {
                const auto owner = firstLayer->owner();
                const auto index = owner ? owner->index(*firstLayer) : std::nullopt;
                if (!index) {
                    presentInternalInconsistency();
                } else if (commands) {
                    // Directly above the first target.
                    commands->pasteLayers(owner, static_cast<std::int64_t>(*index) + 1);
                }
            } else if (firstChannel) {
                if (!commands || !page) {
                    presentInternalInconsistency();
                } else {
                    commands->pasteSelectionMasks(firstChannel == page->selectionMask() ? -1
                                                                                        : channelIndex(*firstChannel));
                }
            } else {
                presentInternalInconsistency();
            }
        } else if (action == "duplicateFromContextMenu") {
            if (!needsCommands()) {
                return;
            }
            if (top.empty()) {
                qik::systemBeep();
            } else if (firstLayer) {
                commands->duplicateLayers(layersTop);
            } else if (firstChannel && page) {
                commands->duplicateSelectionMask(firstChannel, channelIndex(*firstChannel));
            } else {
                presentInternalInconsistency();
            }
        } else if (action == "deleteLayerMaskFromContextMenu") {
            if (needsCommands()) {
                commands->deleteLayerMasks(layersAll);
            }
        } else if (action == "toggleLayerTurnedOnFromContextMenu") {
            const bool allOn =
                std::all_of(layersAll.begin(), layersAll.end(), [](const auto& layer) { return layer->isTurnedOn(); });
            for (const auto& layer : layersAll) {
                layer->setTurnedOn(!allOn);
                m_model->objectDidChange(*layer);
            }
        } else if (action == "convertToColorLookupFromContextMenu") {
            if (!commands || !page || !qik::canConvertToColorLookup(*page, layersTop)) {
                presentInternalInconsistency();
                return;
            }
            std::string name;
            if (const auto adjustment = layersTop.size() == 1
                                            ? std::dynamic_pointer_cast<qik::AdjustmentLayer>(layersTop.front())
                                            : nullptr) {
                const auto& title = adjustment->title();
                name = title && !title->empty() ? *title : adjustment->localizedName();
            }
            commands->convertToColorLookup(page, layersTop, name);
        } else if (action == "mergeLayersFromContextMenu") {
            if (!page) {
                presentInternalInconsistency();
                return;
            }
            if (layersAll.empty()) {
                return;
            }
            const auto result =
                layersAll.size() == 1 ? qik::mergeDown(*page, layersAll.front()) : qik::merge(*page, layersAll);
            if (result) {
                resynchronize();
                selectItems({result}, false);
            }
        } else if (action == "discardSelectionMaskFromContextMenu" || action == "invertSelectionMaskFromContextMenu" ||
                   action == "saveSelectionMaskFromContextMenu") {
            if (!page) {
                presentInternalInconsistency();
            } else if (action == "discardSelectionMaskFromContextMenu") {
                qik::discardSelectionMask(*page);
            } else if (action == "invertSelectionMaskFromContextMenu") {
                qik::invertSelectionMask(*page);
            } else {
                qik::saveSelectionMask(*page);
            }
        } else if (action == "loadMaskFromContextMenu" || action == "addSavedSelectionMaskFromContextMenu" ||
                   action == "subtractSavedSelectionMaskFromContextMenu" ||
                   action == "intersectSavedSelectionMaskFromContextMenu") {
            if (!page || channelsAll.empty()) {
                presentInternalInconsistency();
            } else if (action == "loadMaskFromContextMenu") {
                qik::loadSelectionMask(*page, channelsAll.front());
            } else if (action == "addSavedSelectionMaskFromContextMenu") {
                qik::addSavedMaskToSelectionMask(*page, channelsAll.front());
            } else if (action == "subtractSavedSelectionMaskFromContextMenu") {
                qik::subtractSavedMaskFromSelectionMask(*page, channelsAll.front());
            } else {
                qik::intersectSavedMaskWithSelectionMask(*page, channelsAll.front());
            }
        } else if (action == "toggleFocusedItemFromContextMenu") {
            if (!commands || channelsAll.empty()) {
                presentInternalInconsistency();
            } else {
                commands->toggleFocus(channelsAll.front()->canvas());
            }
        }
    } catch (...) {
        presentError(std::current_exception());
    }
}

} // namespace corvalo
