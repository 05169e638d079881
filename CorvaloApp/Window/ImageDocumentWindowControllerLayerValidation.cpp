// The layer commands' rows of the window's validation: opacity, blend mode, colour label,
// visibility, clipping, settings, locks, new/duplicate/delete, effects, masks, rasterizing,
// merging, arranging, rotating, flipping, aligning and distributing. Each row reads the
// selection afresh and changes only the item (title, check mark, tag, hidden).
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/LayerPanel/OpacityMenuItem.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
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

#include <QAction>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace corvalo {

namespace {

using ImageDocumentWindowControllerLayerValidationLayers = std::vector<std::shared_ptr<qik::ImageLayer>>;

// The check mark by the count rule: on when all of at least one have the property, off
// when none has it, mixed otherwise. A QAction has no third state: mixed shows unchecked
// and is kept in the item's "state" property (1, 0, −1) for menus that draw it.
void setCountState(QAction* item, std::size_t having, std::size_t of) {
    // The rows may be asked without an item, for the yes or no alone; then there is nothing to
    // mark.
    if (!item) {
        return;
    }
    // Zero is tested first, so 0 of 0 gives 0 (off) rather than "all". 3 of 3 gives 1, and 2 of 3
    // gives −1.
    const int state = having == 0 ? 0 : (having == of ? 1 : -1);
    item->setCheckable(true);
    // setChecked emits toggled but not triggered, so refreshing the mark does not perform a
    // command connected to triggered.
    item->setChecked(state == 1);
    item->setProperty("state", state);
}

// Counts the candidates that satisfy the predicate and passes the count on with the total. An
// empty vector becomes 0 of 0 and leaves the item unchecked.
template <typename T, typename Predicate>
void setCountState(QAction* item, const std::vector<T>& candidates, Predicate&& has) {
    setCountState(item, static_cast<std::size_t>(std::ranges::count_if(candidates, has)), candidates.size());
}

// Accepts a null item, so the rows can set titles without checking for one first.
void setTitle(QAction* item, const QString& title) {
    if (item) {
        item->setText(title);
    }
}

QString localized(const char* key, const char* comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

QString imageCounted(const char* key, const char* comment, std::size_t count) {
    return QString::fromStdString(countedActionName(key, comment, static_cast<std::int64_t>(count)));
}

QString named(const char* key, const char* comment, const std::string& title) {
    return QString::fromStdString(titledActionName(key, comment, title));
}

bool isEditingLocked(const qik::ImageLayer& layer) { return layer.locks().contains(qik::EditingLocks::editingLocked); }

// The items that one family of rows reads, gathered once per validation.
struct LayerSelection {
    // Null when there is no most selected item. Rows that need a layer cast it, and the cast also
    // gives null when the item is an alpha channel.
    std::shared_ptr<qik::ImageLayerOrAlphaChannel> most;
    // Filled by selectedItems(true), while topLevelItems comes from selectedItems(false). Both can
    // hold channels as well as layers.
    std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>> withSubitems;
    std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>> topLevelItems;
    // The image layers among withSubitems, in the same order; topLevel is the same for
    // topLevelItems. Choose by whether a command reaches into groups: masks and blend modes read
    // allLevels, duplicating and arranging read topLevel.
    ImageDocumentWindowControllerLayerValidationLayers allLevels;
    ImageDocumentWindowControllerLayerValidationLayers topLevel;
};

using PageQuery = bool (*)(const qik::Page&, const qik::Page::Layers&);

// Maps an action name straight to the page query that enables it; these rows change no title or
// mark. std::less<> lets find and contains take a string_view without building a std::string. The
// table is built on the first call and shared afterwards.
const std::map<std::string, PageQuery, std::less<>>& arrangeAndDistributeRows() {
    static const std::map<std::string, PageQuery, std::less<>> rows = {
        {"bringToFront", qik::canBringToFront},
        {"bringForward", qik::canBringForward},
        {"sendBackward", qik::canSendBackward},
        {"sendToBack", qik::canSendToBack},
        {"reverseOrder", qik::canReverseOrder},
        {"distributeHorizontalGaps", qik::canDistributeHorizontalGaps},
        {"distributeVerticalGaps", qik::canDistributeVerticalGaps},
        {"distributeLeftEdges", qik::canDistributeLeftEdges},
        {"distributeTopEdges", qik::canDistributeTopEdges},
        {"distributeRightEdges", qik::canDistributeRightEdges},
        {"distributeBottomEdges", qik::canDistributeBottomEdges},
        {"distributeHorizontalCenters", qik::canDistributeHorizontalCenters},
        {"distributeVerticalCenters", qik::canDistributeVerticalCenters},
    };
    return rows;
}

// An align row also carries the key and comment of its title, because that title is rebuilt from
// the number of items on each validation. Its query takes movable items rather than layers, so it
// is given topLevelItems and not topLevel.
struct AlignRow {
    const char* key;
    const char* comment;
    bool (*query)(const qik::Page&, const qik::Page::MovableItems&);
};

const std::map<std::string, AlignRow, std::less<>>& layerValidationAlignRows() {
    static const std::map<std::string, AlignRow, std::less<>> rows = {
        {"alignLeftEdges", {"Align Left Edge(s)", "Align Left Edge(s) menu item", qik::canAlignLeft}},
        {"alignHorizontalCenter",
         {"Align Horizontal Center(s)", "Align Horizontal (s) menu item", qik::canAlignHorizontalCenter}},
        {"alignRightEdges", {"Align Right Edge(s)", "Align Right Edge(s) menu item", qik::canAlignRight}},
        {"alignTopEdges", {"Align Top Edge(s)", "Align Top Edge(s) menu item", qik::canAlignTop}},
        {"alignVerticalCenter",
         {"Align Vertical Center(s)", "Align Vertical (s) menu item", qik::canAlignVerticalCenter}},
        {"alignBottomEdges", {"Align Bottom Edge(s)", "Align Bottom Edge(s) menu item", qik::canAlignBottom}},
    };
    return rows;
}

using EffectQuery = bool (qik::LayerEffects::*)() const;

// Pointers to member functions, invoked on the effects of the most selected layer only. A new
// effect command needs just an entry here: isLayerMenuAction and effectRow both read this table.
const std::map<std::string, EffectQuery, std::less<>>& addEffectRows() {
    static const std::map<std::string, EffectQuery, std::less<>> rows = {
        {"addBevelEmbossEffect", &qik::LayerEffects::canAddBevelEffect},
        {"addStrokeEffect", &qik::LayerEffects::canAddStrokeEffect},
        {"addInnerShadowEffect", &qik::LayerEffects::canAddInnerShadowEffect},
        {"addInnerGlowEffect", &qik::LayerEffects::canAddInnerGlowEffect},
        {"addSatinEffect", &qik::LayerEffects::canAddSatinEffect},
        {"addFillOverlayEffect", &qik::LayerEffects::canAddFillOverlayEffect},
        {"addOuterGlowEffect", &qik::LayerEffects::canAddOuterGlowEffect},
        {"addDropShadowEffect", &qik::LayerEffects::canAddDropShadowEffect},
    };
    return rows;
}

// Names answered by explicit branches in validateLayerAction and its helpers. The set only lets a
// name past the first check; a name added here without a branch ends at the final return and stays
// disabled.
const std::set<std::string, std::less<>>& otherLayerRows() {
    static const std::set<std::string, std::less<>> rows = {
        "setLayerOpacity",
        "setLayerBlendMode",
        "setLayerColorLabel",
        "toggleLayerTurnedOn",
        "toggleIsClipped",
        "showLayerSettings",
        "toggleLockEditing",
        "toggleLockTransparency",
        "toggleLockContent",
        "toggleLockPosition",
        "addNewLayerByCopyingSelection",
        "addNewLayerByCuttingSelection",
        "addGroupLayerFromSelectedLayers",
        "duplicateSelectedLayers",
        "deleteSelectedLayers",
        "toggleEnableLayerEffects",
        "copyEffects",
        "pasteEffects",
        "deleteEffects",
        "addLayerMaskRevealingAll",
        "addLayerMaskHidingAll",
        "addLayerMaskFromSelectionMask",
        "deleteLayerMask",
        "mergeLayerMask",
        "toggleLayerMaskTurnedOn",
        "rasterize",
        "rasterizeTransform",
        "rasterizeFill",
        "rasterizeEffects",
        "mergeLayers",
        "mergeVisibleLayers",
        "mergeVisibleIntoNewLayer",
        "flattenImage",
        "convertToColorLookup",
        "rotate90Degrees",
        "rotate180Degrees",
        "rotate270Degrees",
        "flipHorizontally",
        "flipVertically",
    };
    return rows;
}

std::optional<bool> lockRow(std::string_view action, QAction* item, const LayerSelection& s) {
    // The last case takes any other name as the position lock, so a new "toggleLock" action needs
    // its own case here before it joins the table.
    const auto flag = action == "toggleLockEditing"        ? qik::EditingLocks::editingLocked
                      : action == "toggleLockTransparency" ? qik::EditingLocks::transparencyLocked
                      : action == "toggleLockContent"      ? qik::EditingLocks::contentLocked
                                                           : qik::EditingLocks::positionLocked;
    // ImageDocumentWindowControllerLayerValidationLayers and channels alike.
    std::vector<qik::EditingLocks> candidates;
    for (const auto& lockable : ofKind<qik::EditingLockable>(s.withSubitems)) {
        candidates.push_back(lockable->locks());
    }
    // With nothing lockable selected, the transparency, content and position items are unchecked,
    // while the editing lock's item keeps the mark it had.
    if (!candidates.empty()) {
        setCountState(item, candidates, [&](const qik::EditingLocks& locks) { return locks.contains(flag); });
    } else if (action != "toggleLockEditing") {
        setCountState(item, 0, 0);
    }
    if (candidates.empty()) {
        return false;
    }
    // The editing lock stays available whatever is locked already, since this same command also
    // has to release it.
    if (action == "toggleLockEditing") {
        return true;
    }
    // The other locks are refused only when every candidate is locked for editing. With two layers
    // and one of them locked the row is enabled; with both locked it is disabled.
    return !std::ranges::all_of(candidates,
                                [](const auto& locks) { return locks.contains(qik::EditingLocks::editingLocked); });
}

bool blendModeRow(QAction* item, const LayerSelection& s) {
    // Each item of the blend mode menu carries its mode as a number in its data. Without an item
    // the 0 is not used, and only the enabling below is worked out.
    const auto tag = item ? item->data().toLongLong() : 0;
    if (item) {
        const auto mode = static_cast<qic::BlendMode>(tag);
        setCountState(item, s.allLevels, [&](const auto& layer) { return layer->blendMode() == mode; });
        // Pass through is offered only while a group is among the selected layers, subitems
        // included; otherwise its item is hidden.
        if (mode == qic::BlendMode::passThrough) {
            item->setVisible(!ofKind<qik::GroupLayer>(s.allLevels).empty());
        }
    }
    // Stricter than lockRow: a single layer locked for editing, even inside a selected group,
    // disables the row. The empty test is needed because none_of is true for an empty list.
    return !s.allLevels.empty() && std::ranges::none_of(s.allLevels, [](const auto& l) { return isEditingLocked(*l); });
}

bool settingsRow(QAction* item, const LayerSelection& s) {
    // Only the first top-level layer decides the title and the answer, however many are selected.
    const auto first = s.topLevel.empty() ? nullptr : s.topLevel.front();
    // The canvas is tested before typeid, which throws when handed a dereferenced null pointer.
    // typeid compares the exact class, so a canvas derived from FillCanvas does not count as a
    // fill here.
    if (const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(first);
        content && content->contentCanvas() && typeid(*content->contentCanvas()) == typeid(qik::FillCanvas)) {
        setTitle(item, localized("Fill Settings...", "Show Fill Settings menu command."));
        return true;
    }
    if (const auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(first)) {
        setTitle(item, named("Settings for %@...", "Show adjustment layer settings menu command.",
                             adjustment->localizedName()));
        // The title names the adjustment even when the row is disabled, as happens with a filter
        // that has no options dialog.
        return adjustment->adjustmentFilter() && adjustment->adjustmentFilter()->hasOptionsDialog();
    }
    // Puts the default title back; without it the item would still show the fill or adjustment
    // title of an earlier validation.
    setTitle(item, localized("Settings...", "Show layer settings menu command default title."));
    return false;
}

std::optional<bool> maskRow(std::string_view action, QAction* item, const LayerSelection& s) {
    ImageDocumentWindowControllerLayerValidationLayers masked;
    std::ranges::copy_if(s.allLevels, std::back_inserter(masked), [](const auto& l) { return l->hasLayerMask(); });
    // One layer without a mask is enough: with three layers, two of them masked, adding stays
    // enabled. An empty selection gives false, as any_of does for an empty list.
    if (action == "addLayerMaskRevealingAll" || action == "addLayerMaskHidingAll" ||
        action == "addLayerMaskFromSelectionMask") {
        return std::ranges::any_of(s.allLevels, [](const auto& l) { return !l->hasLayerMask(); });
    }
    if (action == "deleteLayerMask") {
        setTitle(item, imageCounted("Delete Layer Mask(s)", "Delete Layer Mask menu item", masked.size()));
        // One mask that cannot be deleted disables the whole row. A layer that reports a mask but
        // returns a null layerMask counts as not deletable.
        return !masked.empty() && std::ranges::all_of(masked, [](const auto& l) {
            return l->layerMask() && l->layerMask()->canBeDeleted();
        });
    }
    if (action == "mergeLayerMask") {
        // One item serves two commands, and merging wins. With 1 layer to merge and 2 to extract,
        // the title is the merge one with count 1; with 0 and 2 it is the extract one with count
        // 2. With neither, it shows the merge title for 0 and is disabled.
        const auto contents = ofKind<qik::ContentLayer>(s.withSubitems);
        const auto merging = static_cast<std::size_t>(
            std::ranges::count_if(contents, [](const auto& l) { return l->canMergeLayerMask(); }));
        const auto extracting = static_cast<std::size_t>(
            std::ranges::count_if(contents, [](const auto& l) { return l->canExtractLayerMask(); }));
        if (extracting >= 1 && merging == 0) {
            setTitle(item, imageCounted("Extract Layer Mask(s)", "Extract Layer Mask menu item", extracting));
            return true;
        }
        setTitle(item, imageCounted("Merge Layer Mask(s)", "Merge Layer Mask menu item", merging));
        return merging >= 1;
    }
    if (action == "toggleLayerMaskTurnedOn") {
        const auto on =
            static_cast<std::size_t>(std::ranges::count_if(masked, [](const auto& l) { return l->isMaskTurnedOn(); }));
        // Enabling is offered only when every mask is off, and it counts all masked layers. Once
        // one is on the row offers disabling and counts just those that are on: with 3 masks and 1
        // on, the count is 1. Without masks it falls to the disable title with 0 and answers
        // false.
        if (!masked.empty() && on == 0) {
            setTitle(item, imageCounted("Enable Layer Mask(s)", "Enable Layer Mask menu item", masked.size()));
            return true;
        }
        setTitle(item, imageCounted("Disable Layer Mask(s)", "Disable Layer Mask menu item", on));
        return on >= 1;
    }
    // No value means the action is not one of these rows, which lets validateLayerAction go on to
    // the next helper. False would end the search there.
    return std::nullopt;
}

std::optional<bool> effectRow(std::string_view action, QAction* item, const LayerSelection& s) {
    const auto mostLayer = std::dynamic_pointer_cast<qik::ImageLayer>(s.most);
    if (const auto it = addEffectRows().find(action); it != addEffectRows().end()) {
        // Each test guards the next: no layer, or a layer without effects, answers false before
        // the query is invoked.
        return mostLayer && mostLayer->effects() && std::invoke(it->second, *mostLayer->effects());
    }
    if (action == "toggleEnableLayerEffects") {
        // A layer without effects counts as off, so one layer with its effects on and one with
        // none give the mixed state. Enabling is separate and needs every layer to agree to the
        // toggle.
        setCountState(item, s.allLevels,
                      [](const auto& layer) { return layer->effects() && layer->effects()->isTurnedOn(); });
        return !s.allLevels.empty() &&
               std::ranges::all_of(s.allLevels, [](const auto& layer) { return layer->canToggleEffects(); });
    }
    // Copying has a single source, the most selected layer, while pasting below needs just one
    // willing layer among all the selected ones.
    if (action == "copyEffects") {
        return mostLayer && mostLayer->canCopyEffects();
    }
    if (action == "pasteEffects") {
        return std::ranges::any_of(s.allLevels, [](const auto& layer) { return layer->canPasteEffects(); });
    }
    if (action == "deleteEffects") {
        return std::ranges::all_of(
            s.allLevels, [](const auto& layer) { return layer->effects() && layer->effects()->canDeleteAll(); });
    }
    return std::nullopt;
}

std::optional<bool> rasterizeRow(std::string_view action, const LayerSelection& s) {
    // all_of is true for an empty list, so the empty test keeps these commands disabled when the
    // selection holds nothing of the asked kind.
    const auto every = [](const auto& candidates, auto&& query) {
        return !candidates.empty() && std::ranges::all_of(candidates, query);
    };
    if (action == "rasterize") {
        return every(ofKind<qik::ImageLayer>(s.withSubitems), [](const auto& l) { return l->canBeRasterized(); });
    }
    if (action == "rasterizeTransform") {
        return every(ofKind<qik::ImageLayer>(s.withSubitems), [](const auto& l) { return l->canRasterizeTransform(); });
    }
    // Only content layers are asked here, so a selected group does not block the command itself,
    // but the content layers inside it must all agree.
    if (action == "rasterizeFill") {
        return every(ofKind<qik::ContentLayer>(s.withSubitems), [](const auto& l) { return l->canRasterizeFill(); });
    }
    if (action == "rasterizeEffects") {
        return every(ofKind<qik::ContentLayer>(s.withSubitems), [](const auto& l) { return l->canRasterizeEffects(); });
    }
    // All the angles share one test, as both flips do below. These ask the top-level items without
    // going into groups, unlike the rasterize rows above.
    if (action == "rotate90Degrees" || action == "rotate180Degrees" || action == "rotate270Degrees") {
        return every(ofKind<qik::Rotatable>(s.topLevelItems), [](const auto& r) { return r->canBeRotated(); });
    }
    if (action == "flipHorizontally" || action == "flipVertically") {
        return every(ofKind<qik::Flippable>(s.topLevelItems), [](const auto& f) { return f->canBeFlipped(); });
    }
    return std::nullopt;
}

} // namespace

// Decides which actions this part of the validation answers at all. A name has to be in one of the
// four tables, or validateLayerAction returns no value for it.
bool ImageDocumentWindowController::isLayerMenuAction(std::string_view action) {
    return otherLayerRows().contains(action) || arrangeAndDistributeRows().contains(action) ||
           layerValidationAlignRows().contains(action) || addEffectRows().contains(action);
}

// The result has three cases: no value means the action is not a layer command, false disables it
// and true enables it. Title, mark, data and visibility are changed on the item as a side effect,
// and a null item is allowed.
std::optional<bool> ImageDocumentWindowController::validateLayerAction(std::string_view action, QAction* item) {
    // Tested before the page, so that a foreign action gets no value, rather than false, even when
    // no page is selected.
    if (!isLayerMenuAction(action)) {
        return std::nullopt;
    }
    const auto page = selectedPage();
    // Every layer command is off without a page, and the item keeps its last title and mark.
    if (!page) {
        return false;
    }
    LayerSelection s;
    s.most = mostSelectedItem();
    s.withSubitems = selectedItems(true);
    s.topLevelItems = selectedItems(false);
    // The two layer lists are derived from the item lists, so those have to be filled first.
    s.allLevels = ofKind<qik::ImageLayer>(s.withSubitems);
    s.topLevel = ofKind<qik::ImageLayer>(s.topLevelItems);

    if (action == "setLayerOpacity") {
        // Only the menu's slider item takes it; it shows the highest opacity of the layers.
        auto* slider = dynamic_cast<OpacityMenuAction*>(item);
        // The cast also gives null for a null item, so a plain menu item and a query without an
        // item both get false.
        if (!slider) {
            return false;
        }
        slider->item().setOpacity(opacityForMenu(s.allLevels));
        return !s.allLevels.empty() &&
               std::ranges::none_of(s.allLevels, [](const auto& l) { return isEditingLocked(*l); });
    }
    if (action == "setLayerBlendMode") {
        return blendModeRow(item, s);
    }
    if (action == "setLayerColorLabel") {
        if (item) {
            // The empty test comes first because front() must not be called on an empty list.
            const bool common = !s.allLevels.empty() && std::ranges::all_of(s.allLevels, [&](const auto& l) {
                return l->colorLabel() == s.allLevels.front()->colorLabel();
            });
            // The item's data tells the menu which label to show: the shared one, or −1 when the
            // labels differ or nothing is selected.
            item->setData(common ? static_cast<qlonglong>(s.allLevels.front()->colorLabel()) : qlonglong{-1});
        }
        return !s.allLevels.empty();
    }
    if (action == "toggleLayerTurnedOn") {
        // One layer that is off is enough to offer "Show": with three layers and one off, the
        // title is "Show". An empty selection counts as all on, so it shows "Hide" but is
        // disabled.
        const bool allOn = std::ranges::all_of(s.allLevels, [](const auto& l) { return l->isTurnedOn(); });
        setTitle(item, allOn ? localized("Hide", "Hide Layers menu item") : localized("Show", "Show Layers menu item"));
        return !s.allLevels.empty();
    }
    if (action == "toggleIsClipped") {
        // Layers that cannot be clipped are left out of the count, so they do not cause a mixed
        // mark. With four layers, two of them clippable and both clipped, the item is checked.
        ImageDocumentWindowControllerLayerValidationLayers clippable;
        std::ranges::copy_if(s.allLevels, std::back_inserter(clippable),
                             [](const auto& l) { return l->canBeClipped(); });
        setCountState(item, clippable, [](const auto& l) { return l->isClipped(); });
        return !clippable.empty();
    }
    if (action == "showLayerSettings") {
        return settingsRow(item, s);
    }
    // Only the four lock names can get here with this prefix, since isLayerMenuAction has already
    // turned away names outside the tables.
    if (action.starts_with("toggleLock")) {
        return lockRow(action, item, s);
    }
    if (action == "addNewLayerByCopyingSelection") {
        const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(s.most);
        return layer && qik::canAddLayerWithSelectedContent(*page, *layer);
    }
    if (action == "addNewLayerByCuttingSelection") {
        // Cutting takes content out of the layer and asks for a ContentLayer, while copying above
        // accepts any image layer.
        const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(s.most);
        return layer && qik::canAddLayerByCuttingSelectedContent(*page, *layer);
    }
    if (action == "addGroupLayerFromSelectedLayers") {
        return !s.topLevel.empty();
    }
    if (action == "duplicateSelectedLayers" || action == "deleteSelectedLayers") {
        const bool duplicate = action == "duplicateSelectedLayers";
        // A single layer with a non-empty title is named in the item. An untitled one, several or
        // none get the counted title.
        if (s.topLevel.size() == 1 && s.topLevel[0]->title() && !s.topLevel[0]->title()->empty()) {
            setTitle(item, duplicate ? named("Duplicate Layer \"%@\"", "Duplicate Layer with title menu item",
                                             *s.topLevel[0]->title())
                                     : named("Delete Layer \"%@\"", "Delete Layer with title menu item",
                                             *s.topLevel[0]->title()));
        } else {
            setTitle(item, duplicate
                               ? imageCounted("Duplicate Layer(s)", "Duplicate Layer(s) menu item", s.topLevel.size())
                               : imageCounted("Delete Layer(s)", "Delete Layers(s) menu item", s.topLevel.size()));
        }
        // Duplicating needs only a selection; deleting also needs the page's consent, which is
        // asked only when there are layers to delete.
        return !s.topLevel.empty() && (duplicate || page->canDeleteLayers(s.topLevel));
    }
    // The condition tests whether there is an answer, not what it is: a helper's false is a final
    // "disabled" and is returned here. The helpers share no action names, so their order does not
    // matter.
    if (const auto answer = effectRow(action, item, s)) {
        return answer;
    }
    if (const auto answer = maskRow(action, item, s)) {
        return answer;
    }
    if (const auto answer = rasterizeRow(action, s)) {
        return answer;
    }
    if (action == "mergeLayers") {
        // A single layer merges with what lies below it, several merge with each other. An empty
        // selection takes the second path and leaves the answer to canMerge.
        const bool one = s.topLevel.size() == 1;
        setTitle(item, one ? localized("Merge Down", "Merge Down menu item")
                           : localized("Merge Layers", "Merge Layers menu item"));
        return one ? qik::canMergeDown(*page, s.topLevel[0]) : qik::canMerge(*page, s.topLevel);
    }
    if (action == "mergeVisibleLayers" || action == "mergeVisibleIntoNewLayer" || action == "flattenImage") {
        // The root group lists itself among all its layers; it is no layer of the page.
        const auto& root = page->rootLayer();
        const auto all = root->allLayers();
        // The selection plays no part here: what counts is that at least two layers of the page
        // are visible. With three layers and one hidden, 2 >= 2 enables the row.
        return std::ranges::count_if(all, [&](const auto* l) { return l != root.get() && l->isVisible(); }) >= 2;
    }
    if (action == "convertToColorLookup") {
        // The page takes a run bottom first; the rows list it top first.
        const ImageDocumentWindowControllerLayerValidationLayers run(s.allLevels.rbegin(), s.allLevels.rend());
        return !run.empty() && qik::canConvertToColorLookup(*page, run);
    }
    if (const auto it = arrangeAndDistributeRows().find(action); it != arrangeAndDistributeRows().end()) {
        return it->second(*page, s.topLevel);
    }
    if (const auto it = layerValidationAlignRows().find(action); it != layerValidationAlignRows().end()) {
        // The title counts the same top-level items that the query gets, and it is set whether or
        // not the query then allows the command.
        setTitle(item, imageCounted(it->second.key, it->second.comment, s.topLevelItems.size()));
        return it->second.query(*page, s.topLevelItems);
    }
    // Reached only by a name that is in otherLayerRows but has no branch above.
    return false;
}

} // namespace corvalo
