// The Mask family: adding, deleting, merging (or extracting) and switching the layer masks
// of the targets, titled by how many of them each would change, and the toolbar's button
// that adds masks or deletes them.
#include "CorvaloApp/Commands/MaskCommands.hpp"

#include "CorvaloApp/Commands/CommandContext.hpp"
#include "CorvaloApp/Commands/CommandNames.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

namespace corvalo {

namespace {
namespace maskRows {

using namespace rows;
using Layers = WindowState::Layers;
using Mode = qik::ImageLayer::NewLayerMaskType;

// Builds the mask rows and holds the bodies that carry them out. A row's enabled closure counts
// the masks a run would change and puts the number in the title, and its run closure hands the
// layers on. The delete, merge, extract and toggle bodies fetch the selected page, filter the
// layers again, change them inside one undo group and then name the step with the number changed.
// deleteLayerMasks throws when there is no page, so the rows wrap it in presenting, while the
// other bodies present that error themselves.
Layers masked(const Layers& layers) {
    Layers kept;
    std::ranges::copy_if(layers, std::back_inserter(kept), [](const auto& l) { return l->hasLayerMask(); });
    return kept;
}

// Offered as soon as one layer lacks a mask; any_of is false for an empty list, so no layers means
// disabled. The run passes the whole list, layers that already have a mask included.
Command addMaskRow(std::string_view id, const char* key, Mode mode) {
    return pageRow(id, key, "", when([](const WindowState& s) {
                       return std::ranges::any_of(s.allLevels, [](const auto& l) { return !l->hasLayerMask(); });
                   }),
                   PlainRun([mode](CommandContext& context, const WindowState& s) {
                       // On a later turn, after the menu has closed.
                       context.later([layers = s.allLevels, mode](CommandContext& later) {
                           // The closure outlives this run, so it holds its own copy of the layer
                           // pointers instead of the reference s, and works through the context it
                           // is given on that turn. Presenting has to be called in here, since a
                           // wrapper around context.later would not see what is thrown on a later
                           // turn.
                           later.presenting([&] { later.addLayerMasks(layers, mode); });
                       });
                   }));
}

std::vector<Command> makeMaskRows() {
    std::vector<Command> made;
    made.push_back(addMaskRow("addLayerMaskRevealingAll", "Add Layer Mask Revealing All", Mode::revealingAll));
    made.push_back(addMaskRow("addLayerMaskHidingAll", "Add Layer Mask Hiding All", Mode::hidingAll));
    made.push_back(
        addMaskRow("addLayerMaskFromSelectionMask", "Add Layer Mask from Selection", Mode::fromSelectionMask));
    made.push_back(addMaskRow("addLayerMaskFromInvertedSelectionMask", "Add Layer Mask from Inverted Selection",
                              Mode::fromInvertedSelectionMask));
    // The toolbar's button: masks from the selection (from its inverse with Alt or Meta held)
    // for the layers without one, or, when every layer has one, deleting them all.
    made.push_back(pageRow("addOrDeleteLayerMask", "Layer Mask", "Layer Mask toolbar item",
                           when([](const WindowState& s) { return !s.allLevels.empty(); }),
                           PlainRun([](CommandContext& context, const WindowState& s) {
                               const auto& layers = s.allLevels;
                               context.presenting([&] {
                                   // Equal sizes mean that every layer has a mask: with 2 masks on
                                   // 3 layers the button adds, with 3 on 3 it deletes. Without the
                                   // empty check, 0 == 0 would count as all masked.
                                   if (!layers.empty() && masked(layers).size() == layers.size()) {
                                       deleteLayerMasks(context, layers);
                                   } else {
                                       context.addLayerMasks(layers, s.optionKeyDown ? Mode::fromInvertedSelectionMask
                                                                                     : Mode::fromSelectionMask);
                                   }
                               });
                           })));
    // These assignments reach the addOrDeleteLayerMask row through back(), so they have to stay
    // directly after its push_back; a row pushed in between would receive the toolbar fields
    // instead.
    made.back().toolbarTitleKey = "Layer Mask";
    made.back().toolbarTitleComment = "Layer Mask toolbar item";
    made.back().toolbarEnabled = [](const WindowState& s) { return !s.allLevels.empty(); };
    made.push_back(pageRow(
        "deleteLayerMask", "Delete Layer Mask(s)", "Delete Layer Mask menu item", plain([](const WindowState& s) {
            const auto withMask = masked(s.allLevels);
            // One mask that can't be deleted disables the row for all of them. The emptiness test
            // is needed because all_of is true for an empty list. The title is counted either way,
            // so it reads for 2 masks even while the row is disabled.
            auto answer = enabledIf(!withMask.empty() && std::ranges::all_of(withMask, [](const auto& l) {
                return l->layerMask() && l->layerMask()->canBeDeleted();
            }));
            answer.title = counted("Delete Layer Mask(s)", "Delete Layer Mask menu item", withMask.size());
            return answer;
        }),
        PlainRun([](CommandContext& context, const WindowState& s) {
            context.presenting([&] { deleteLayerMasks(context, s.allLevels); });
        })));
    made.push_back(
        pageRow("mergeLayerMask", "Merge Layer Mask(s)", "Merge Layer Mask menu item", plain([](const WindowState& s) {
                    const auto contents = ofKind<qik::ContentLayer>(s.withSubitems);
                    const auto merging = static_cast<std::size_t>(
                        std::ranges::count_if(contents, [](const auto& l) { return l->canMergeLayerMask(); }));
                    const auto extracting = static_cast<std::size_t>(
                        std::ranges::count_if(contents, [](const auto& l) { return l->canExtractLayerMask(); }));
                    // Merging wins over extracting. With 2 layers that can merge and 3 that can
                    // extract, the title counts 2 merges; with 0 and 3 it becomes an extraction of
                    // 3; with 0 and 0 the merge title stays, disabled.
                    if (extracting >= 1 && merging == 0) {
                        auto answer = enabledIf(true);
                        answer.title = counted("Extract Layer Mask(s)", "Extract Layer Mask menu item", extracting);
                        return answer;
                    }
                    auto answer = enabledIf(merging >= 1);
                    answer.title = counted("Merge Layer Mask(s)", "Merge Layer Mask menu item", merging);
                    return answer;
                }),
                PlainRun([](CommandContext& context, const WindowState& s) {
                    const auto contents = ofKind<qik::ContentLayer>(s.withSubitems);
                    // Has to choose as the enabled closure does, merging if any layer can, or the
                    // run would do something other than what the title says.
                    if (std::ranges::any_of(contents, [](const auto& l) { return l->canMergeLayerMask(); })) {
                        mergeLayerMasks(context, contents);
                    } else {
                        extractLayerMasks(context, contents);
                    }
                })));
    made.push_back(pageRow("toggleLayerMaskTurnedOn", "Disable Layer Mask(s)", "Disable Layer Mask menu item",
                           plain([](const WindowState& s) {
                               const auto withMask = masked(s.allLevels);
                               const auto on = static_cast<std::size_t>(
                                   std::ranges::count_if(withMask, [](const auto& l) { return l->isMaskTurnedOn(); }));
                               // With 3 masks all off the row enables 3; with 1 of the 3 on it
                               // disables just that 1. Without masks, on is also 0, so the
                               // emptiness test sends that case to the disabled answer below.
                               // toggleLayerMasksEnabled makes the same choice when run.
                               if (!withMask.empty() && on == 0) {
                                   auto answer = enabledIf(true);
                                   answer.title =
                                       counted("Enable Layer Mask(s)", "Enable Layer Mask menu item", withMask.size());
                                   return answer;
                               }
                               auto answer = enabledIf(on >= 1);
                               answer.title = counted("Disable Layer Mask(s)", "Disable Layer Mask menu item", on);
                               return answer;
                           }),
                           PlainRun([](CommandContext& context, const WindowState& s) {
                               toggleLayerMasksEnabled(context, s.allLevels);
                           })));
    return made;
}

} // namespace maskRows
} // namespace

std::vector<Command> maskCommands() { return maskRows::makeMaskRows(); }

namespace {

void nameMaskStep(const qik::Page& page, const std::string& name) {
    if (auto* manager = page.undoManager()) {
        manager->setActionName(name);
    }
}

// Shared by merging and extracting, which differ only in the two member pointers and the action
// name. Errors are presented here and never leave the function by way of the operations, so
// callers need no presenting around it.
void performLayerMaskOperation(CommandContext& context, const MaskCommandContentLayers& layers,
                               bool (qik::ContentLayer::*canPerform)() const, void (qik::ContentLayer::*operation)(),
                               const char* actionName) {
    const auto page = context.selectedPage();
    if (!page) {
        context.presentError(context.internalInconsistencyError());
        return;
    }
    // Filtered in full before the first operation, so an operation that changes what canPerform
    // answers can't alter which layers are worked on or the number in the undo name.
    MaskCommandContentLayers kept;
    std::ranges::copy_if(layers, std::back_inserter(kept), [&](const auto& l) { return ((*l).*canPerform)(); });
    {
        // The group sits outside the try, so it is closed by leaving the block both after the last
        // layer and by the return in the catch.
        fnd::UndoGroup group(page->undoManager());
        try {
            for (const auto& layer : kept) {
                ((*layer).*operation)();
            }
        } catch (...) {
            // What was done before stays, as one unnamed step.
            context.presentError(std::current_exception());
            // Leaves before nameMaskStep. If the second of 3 layers throws, the first keeps its
            // change and the third is not tried.
            return;
        }
    }
    nameMaskStep(*page, countedActionName(actionName, "", static_cast<std::int64_t>(kept.size())));
}

} // namespace

void deleteLayerMasks(CommandContext& context, const MaskCommandLayers& layers) {
    const auto page = context.selectedPage();
    if (!page) {
        std::rethrow_exception(context.internalInconsistencyError());
    }
    // Callers may pass layers without a mask; they drop out here. The list is kept because the
    // count for the undo name is needed after the masks are gone, when hasLayerMask could no
    // longer supply it.
    const auto withMask = maskRows::masked(layers);
    // Returns before the undo group opens, so a call with nothing to delete neither opens a group
    // nor renames the last step.
    if (withMask.empty()) {
        return;
    }
    {
        fnd::UndoGroup group(page->undoManager());
        for (const auto& layer : withMask) {
            layer->deleteLayerMask();
        }
    }
    nameMaskStep(*page, countedActionName("Delete Layer Mask(s)", "Delete Layer Mask(s) undo",
                                          static_cast<std::int64_t>(withMask.size())));
}

// Layers for which canMergeLayerMask is false are skipped without an error.
void mergeLayerMasks(CommandContext& context, const MaskCommandContentLayers& layers) {
    performLayerMaskOperation(context, layers, &qik::ContentLayer::canMergeLayerMask,
                              &qik::ContentLayer::mergeLayerMask, "Merge Layer Mask(s)");
}

void extractLayerMasks(CommandContext& context, const MaskCommandContentLayers& layers) {
    performLayerMaskOperation(context, layers, &qik::ContentLayer::canExtractLayerMask,
                              &qik::ContentLayer::extractLayerMask, "Extract Layer Mask(s)");
}

void toggleLayerMasksEnabled(CommandContext& context, const MaskCommandLayers& layers) {
    const auto page = context.selectedPage();
    if (!page) {
        context.presentError(context.internalInconsistencyError());
        return;
    }
    const auto withMask = maskRows::masked(layers);
    // none_of is true for an empty list, so without this return no masks at all would be taken for
    // all masks off.
    if (withMask.empty()) {
        return;
    }
    // Serves both as the test and as the new state. For masks on, off, on it is false, so the 2
    // that are on are turned off and the third is left alone; for off, off, off it is true and all
    // 3 are turned on.
    const bool allOff = std::ranges::none_of(withMask, [](const auto& l) { return l->isMaskTurnedOn(); });
    MaskCommandLayers changed;
    std::ranges::copy_if(withMask, std::back_inserter(changed),
                         [&](const auto& l) { return allOff || l->isMaskTurnedOn(); });
    {
        fnd::UndoGroup group(page->undoManager());
        for (const auto& layer : changed) {
            layer->setMaskTurnedOn(allOff);
        }
    }
    // Counts the masks that really change, not all that were found, so it matches the number in
    // the row's title for the same layers.
    const auto count = static_cast<std::int64_t>(changed.size());
    nameMaskStep(*page, allOff ? countedActionName("Enable Layer Mask(s)", "Enable Layer Mask(s) undo", count)
                               : countedActionName("Disable Layer Mask(s)", "Disable Layer Mask(s) undo", count));
}

void toggleClipping(CommandContext& context, const MaskCommandLayers& layers) {
    const auto page = context.selectedPage();
    if (!page) {
        context.presentError(context.internalInconsistencyError());
        return;
    }
    MaskCommandLayers candidates;
    std::ranges::copy_if(layers, std::back_inserter(candidates), [](const auto& l) { return l->canBeClipped(); });
    // Also keeps all_of below from answering true for an empty list.
    if (candidates.empty()) {
        return;
    }
    const bool allClipped = std::ranges::all_of(candidates, [](const auto& l) { return l->isClipped(); });
    // The setter names the step ("Clip To Content Below", "Unclip From Content Below").
    fnd::UndoGroup group(page->undoManager());
    for (const auto& layer : candidates) {
        // Touches only layers that still have to change. With one clipped and one not, allClipped
        // is false, so the clipped one is skipped and the other is clipped; with both clipped,
        // both match and are unclipped.
        if (layer->isClipped() == allClipped) {
            layer->setClipped(!allClipped);
        }
    }
}

} // namespace corvalo
