// The Mask family: adding, deleting, merging (or extracting) and switching the layer masks
// of the targets, titled by how many of them each would change, and the toolbar's button
// that adds masks or deletes them.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"

namespace corvalo {

namespace {
namespace maskRows {

using namespace rows;
using Layers = WindowState::Layers;
using Mode = qik::ImageLayer::NewLayerMaskType;

Layers masked(const Layers& layers) {
    Layers kept;
    std::ranges::copy_if(layers, std::back_inserter(kept), [](const auto& l) { return l->hasLayerMask(); });
    return kept;
}

Command addMaskRow(std::string_view id, const char* key, Mode mode) {
    return pageRow(id, key, "", when([](const WindowState& s) {
                       return std::ranges::any_of(s.allLevels, [](const auto& l) { return !l->hasLayerMask(); });
                   }),
                   PlainRun([mode](CommandContext& context, const WindowState& s) {
                       // On a later turn, after the menu has closed.
                       context.later([layers = s.allLevels, mode](CommandContext& later) {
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
                                   if (!layers.empty() && masked(layers).size() == layers.size()) {
                                       context.deleteLayerMasks(layers);
                                   } else {
                                       context.addLayerMasks(layers, s.optionKeyDown ? Mode::fromInvertedSelectionMask
                                                                                     : Mode::fromSelectionMask);
                                   }
                               });
                           })));
    made.back().toolbarTitleKey = "Layer Mask";
    made.back().toolbarTitleComment = "Layer Mask toolbar item";
    made.back().toolbarEnabled = [](const WindowState& s) { return !s.allLevels.empty(); };
    made.push_back(pageRow(
        "deleteLayerMask", "Delete Layer Mask(s)", "Delete Layer Mask menu item", plain([](const WindowState& s) {
            const auto withMask = masked(s.allLevels);
            auto answer = enabledIf(!withMask.empty() && std::ranges::all_of(withMask, [](const auto& l) {
                return l->layerMask() && l->layerMask()->canBeDeleted();
            }));
            answer.title = counted("Delete Layer Mask(s)", "Delete Layer Mask menu item", withMask.size());
            return answer;
        }),
        PlainRun([](CommandContext& context, const WindowState& s) {
            context.presenting([&] { context.deleteLayerMasks(s.allLevels); });
        })));
    made.push_back(
        pageRow("mergeLayerMask", "Merge Layer Mask(s)", "Merge Layer Mask menu item", plain([](const WindowState& s) {
                    const auto contents = ofKind<qik::ContentLayer>(s.withSubitems);
                    const auto merging = static_cast<std::size_t>(
                        std::ranges::count_if(contents, [](const auto& l) { return l->canMergeLayerMask(); }));
                    const auto extracting = static_cast<std::size_t>(
                        std::ranges::count_if(contents, [](const auto& l) { return l->canExtractLayerMask(); }));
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
                    if (std::ranges::any_of(contents, [](const auto& l) { return l->canMergeLayerMask(); })) {
                        context.mergeLayerMasks(contents);
                    } else {
                        context.extractLayerMasks(contents);
                    }
                })));
    made.push_back(pageRow(
        "toggleLayerMaskTurnedOn", "Disable Layer Mask(s)", "Disable Layer Mask menu item",
        plain([](const WindowState& s) {
            const auto withMask = masked(s.allLevels);
            const auto on = static_cast<std::size_t>(
                std::ranges::count_if(withMask, [](const auto& l) { return l->isMaskTurnedOn(); }));
            if (!withMask.empty() && on == 0) {
                auto answer = enabledIf(true);
                answer.title = counted("Enable Layer Mask(s)", "Enable Layer Mask menu item", withMask.size());
                return answer;
            }
            auto answer = enabledIf(on >= 1);
            answer.title = counted("Disable Layer Mask(s)", "Disable Layer Mask menu item", on);
            return answer;
        }),
        PlainRun([](CommandContext& context, const WindowState& s) { context.toggleLayerMasksEnabled(s.allLevels); })));
    return made;
}

} // namespace maskRows
} // namespace

std::vector<Command> maskCommands() { return maskRows::makeMaskRows(); }

} // namespace corvalo
