// The layer panel's context menus: the outline's, on the clicked rows, and a layer row
// thumbnail's, on the canvas it shows. Most of the outline menu's items run the main
// menu's rows on the clicked rows; the rows here are those whose rule differs there (they
// show only where they apply, paste and duplicate land next to the clicked row, merging
// takes the layers inside clicked groups, the selection mask items follow the clicked
// channel), the submenus' own items, and the thumbnail menu's rows. The layouts name the
// menus' items and the rows they run.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "CorvaloApp/Commands/EditCommands.hpp"
#include "CorvaloApp/Commands/MaskCommands.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Import/DocumentReading.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageColorLookupConversion.hpp"
#include "QuorvinImageKit/Page/PageMerging.hpp"
#include "QuorvinImageKit/Page/PageSelectionCommands.hpp"
#include "QuorvinImageKit/Page/SelectionFromTransparency.hpp"
#include "QuorvinImageKit/Pasteboard/LayerPasteboard.hpp"
#include "QuorvinImageKit/Pasteboard/PasteboardTypes.hpp"

namespace corvalo {

namespace {
namespace contextRows {

using namespace rows;
using Layers = WindowState::Layers;

// Presents the error instead of throwing it, so control comes back to the run that called this.
// The runs below therefore put it in a branch of its own or return right after it.
void inconsistent(CommandContext& context) { context.presentError(context.internalInconsistencyError()); }

// A row of the menus: its answer and run read the state as they find it (the menus are a
// document window's; the rules say what they need of the page).
Command contextRow(std::string_view id, std::string_view key, std::string_view comment, Answer answer, PlainRun run) {
    // Unlike pageRow this adds no page check around the answer or the run, so a rule here that
    // reads s.page has to test it first.
    Command row;
    row.id = id;
    row.titleKey = key;
    row.titleComment = comment;
    row.enabled = std::move(answer);
    row.perform = [run = std::move(run)](CommandContext& context, const WindowState& state, const CommandItem&) {
        run(context, state);
        // The run returns nothing, so the row counts as run even when it only beeped, presented an
        // error or found nothing to do.
        return true;
    };
    return row;
}

// ---- The clicked rows

std::shared_ptr<qik::ImageLayer> firstLayer(const WindowState& s) {
    // Null both for no clicked row, since casting a null pointer gives null, and for a first row
    // that is a channel. The rows below rely on this to choose between their layer branch, their
    // channel branch and being hidden.
    return std::dynamic_pointer_cast<qik::ImageLayer>(s.most);
}

// Looks at the most selected item alone; firstTargetChannel below searches the whole list of
// clicked items. With a layer as the most selected item and a channel also among the clicked ones,
// this gives null and the other gives the channel.
std::shared_ptr<qik::AlphaChannel> firstChannel(const WindowState& s) {
    return std::dynamic_pointer_cast<qik::AlphaChannel>(s.most);
}

// The first clicked channel (channels have no subitems: the same at every level).
std::shared_ptr<qik::AlphaChannel> firstTargetChannel(const WindowState& s) {
    const auto channels = ofKind<qik::AlphaChannel>(s.topLevelItems);
    return channels.empty() ? nullptr : channels.front();
}

// Compares object identity, because the selection mask and the saved masks are all AlphaChannel
// objects and the kind alone can't tell them apart. False without a page. The selection mask's
// rows show when this is true, the saved masks' rows when it is false and a channel is clicked.
bool targetsSelectionMask(const WindowState& s) {
    const auto channel = firstTargetChannel(s);
    return s.page && channel && channel == s.page->selectionMask();
}

// The saved mask's index; the last one's for a mask that is none of them.
std::int64_t clickedChannelIndex(const qik::Page& page, const qik::AlphaChannel& channel) {
    // With three saved masks the second one gives 1, while the page's selection mask, which is not
    // among the saved ones, gives 2. With no saved masks the fallback is -1, so callers must be
    // able to take a negative index.
    return page.indexOfSavedSelectionMask(channel).value_or(page.savedSelectionMasksCount() - 1);
}

// Asks the general pasteboard at the moment of the call. The Paste answer thus depends on
// something outside the WindowState and can differ between two openings of the menu on the same
// rows.
bool pasteboardHasAny(const std::vector<std::string_view>& types) {
    return fnd::Pasteboard::general().canReadType(types);
}

// Settings of the first clicked layer: shown for a fill or adjustment layer only.
Command settingsRow() {
    // The answer and the run make the same tests on the first clicked layer: an exact fill canvas
    // first, then an adjustment layer whose filter has an options dialog. Change them together, or
    // an enabled item may end in the internal inconsistency.
    return contextRow("showLayerSettingsFromContextMenu", "Layer Settings...", "Show Layer Settings menu item",
                      plain([](const WindowState& s) {
                          const auto layer = firstLayer(s);
                          CommandAnswer answer;
                          answer.visible = true;
                          // A null layer is fine here: fillCanvasOf and the cast below both give
                          // null for it, so with nothing or a channel clicked the item ends up
                          // hidden.
                          if (fillCanvasOf(layer)) {
                              answer.enabled = true;
                              answer.title = localized("Fill Settings...", "Show Fill Settings menu command.");
                          } else if (const auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(layer)) {
                              // An adjustment without options keeps its item in the menu, titled
                              // with its name but disabled.
                              answer.enabled = adjustment->adjustmentFilter()->hasOptionsDialog();
                              answer.title = named("Settings for %@...", "Show adjustment layer settings menu command.",
                                                   adjustment->localizedName());
                          } else {
                              answer.visible = false;
                          }
                          return answer;
                      }),
                      [](CommandContext& context, const WindowState& s) {
                          // Without the window's commands there is nothing to show them in.
                          if (!s.offersDocumentCommands) {
                              return;
                          }
                          const auto layer = firstLayer(s);
                          const auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(layer);
                          // The layer is examined again rather than remembered from the answer, as
                          // the row keeps no state between being shown and being run.
                          if (const auto canvas = fillCanvasOf(layer)) {
                              context.showFillLayerSettings(canvas);
                          } else if (adjustment && adjustment->adjustmentFilter()->hasOptionsDialog()) {
                              context.showAdjustmentLayerSettings(adjustment);
                          } else {
                              inconsistent(context);
                          }
                      });
}

// Paste lands directly above the first clicked layer, or at the clicked saved mask.
Command pasteRow() {
    // The first clicked item decides what can be pasted: layers, pages and readable documents next
    // to a layer, masks next to a channel. With neither, the item is hidden and its enablement is
    // left at the default.
    return contextRow(
        "pasteFromContextMenu", "Paste", "Paste menu item", plain([](const WindowState& s) {
            CommandAnswer answer;
            answer.visible = firstLayer(s) || firstChannel(s);
            if (firstLayer(s)) {
                // One type of the list on the pasteboard is enough to enable Paste. The document
                // types are appended to the layer and page types, so that a readable document
                // enables it as well as a copied layer.
                std::vector<std::string_view> types{qik::pasteboardType::contentLayer, qik::pasteboardType::groupLayer,
                                                    qik::pasteboardType::adjustmentLayer, qik::pasteboardType::page};
                const auto documentTypes = qik::pasteboardReadableTypes();
                types.insert(types.end(), documentTypes.begin(), documentTypes.end());
                answer.enabled = pasteboardHasAny(types);
            } else if (firstChannel(s)) {
                answer.enabled =
                    pasteboardHasAny({qik::alphaChannelReadableTypes.begin(), qik::alphaChannelReadableTypes.end()});
            }
            return answer;
        }),
        [](CommandContext& context, const WindowState& s) {
            // The empty case is tested before the casts, so a run with no clicked items beeps and
            // doesn't reach the error at the end.
            if (s.topLevelItems.empty()) {
                qik::systemBeep();
            } else if (const auto layer = firstLayer(s)) {
                const auto owner = layer->owner();
                // A layer without an owner, or one its owner doesn't list, gives no index and so
                // the internal inconsistency, as there is no group to paste into.
                const auto index = owner ? owner->index(*layer) : std::nullopt;
                if (!index) {
                    inconsistent(context);
                } else if (s.offersDocumentCommands) {
                    // The index counts within the layer's own group, not the page. A clicked layer
                    // at index 2 gives 3, the place directly above it, and a topmost layer gives
                    // the index one past the end.
                    context.pasteLayers(owner, static_cast<std::int64_t>(*index) + 1);
                }
            } else if (const auto channel = firstChannel(s)) {
                if (!s.offersDocumentCommands || !s.page) {
                    inconsistent(context);
                } else {
                    // The selection mask is tested first and passed as -1. Without that test
                    // clickedChannelIndex would give it the last saved mask's index, and the paste
                    // could not tell the two rows apart. A saved mask at index 1 passes 1.
                    pasteSelectionMasks(
                        context, channel == s.page->selectionMask() ? -1 : clickedChannelIndex(*s.page, *channel));
                }
            } else {
                inconsistent(context);
            }
        });
}

Command duplicateRow() {
    return contextRow("duplicateFromContextMenu", "Duplicate", "Duplicate menu item", plain([](const WindowState& s) {
                          // Visible and enabled are one condition here, so the item is never shown
                          // disabled for want of a layer or channel.
                          const bool any = firstLayer(s) || firstChannel(s);
                          auto answer = enabledIf(any);
                          answer.visible = any;
                          return answer;
                      }),
                      [](CommandContext& context, const WindowState& s) {
                          // The window's commands are asked for before the list is looked at, so a
                          // window without them gets the error even when nothing is clicked.
                          if (!s.offersDocumentCommands) {
                              inconsistent(context);
                          } else if (s.topLevelItems.empty()) {
                              qik::systemBeep();
                          } else if (firstLayer(s)) {
                              // Passes the clicked top-level layers only. The contents of a
                              // clicked group are not listed separately, unlike in the mask and
                              // visibility rows, which take allLevels.
                              context.duplicateLayers(s.topLevel);
                          } else if (const auto channel = firstChannel(s); channel && s.page) {
                              // Only the first clicked channel is duplicated. The selection mask
                              // passes the index of the last saved mask, for example 2 when there
                              // are three, and a saved mask passes its own index.
                              duplicateSelectionMask(context, channel, clickedChannelIndex(*s.page, *channel));
                          } else {
                              inconsistent(context);
                          }
                      });
}

// Deleting masks is offered while no mask of the layers refuses it, titled by those it deletes.
Command deleteMaskRow() {
    // Works on allLevels, so the masks of layers inside clicked groups count in the enablement,
    // the title and the deletion alike.
    return contextRow("deleteLayerMaskFromContextMenu", "Delete Layer Mask(s)", "Delete Layer Mask menu item",
                      plain([](const WindowState& s) {
                          const auto& layers = s.allLevels;
                          // One mask that can't be deleted turns the item off for all the layers;
                          // a layer without a mask refuses nothing. The layerMask() test guards
                          // the call on the pointer after it.
                          auto answer = enabledIf(std::ranges::none_of(layers, [](const auto& layer) {
                              return layer->hasLayerMask() && layer->layerMask() && !layer->layerMask()->canBeDeleted();
                          }));
                          answer.visible = !layers.empty();
                          // Counts the layers that have a mask, not the clicked ones: of three
                          // layers with one mask between them the title is "Delete Layer Mask",
                          // and with two masks "Delete Layer Masks".
                          answer.title = counted("Delete Layer Mask(s)", "Delete Layer Mask menu item",
                                                 static_cast<std::size_t>(std::ranges::count_if(
                                                     layers, [](const auto& layer) { return layer->hasLayerMask(); })));
                          return answer;
                      }),
                      [](CommandContext& context, const WindowState& s) { deleteLayerMasks(context, s.allLevels); });
}

// True for an empty list, as all_of is. The visibility row hides its item in that case, so the
// title chosen then is not seen.
bool allTurnedOn(const Layers& layers) {
    return std::ranges::all_of(layers, [](const auto& layer) { return layer->isTurnedOn(); });
}

// Hides the layers unless some are hidden, which it shows; the rows show the change.
Command visibilityRow() {
    // Title and run both depend on allTurnedOn, so the word in the menu matches what the run does.
    // With two layers shown and one hidden the title is "Show" and the run turns on all three; the
    // next time it is "Hide" and turns off all three.
    return contextRow("toggleLayerTurnedOnFromContextMenu", "Hide", "Hide Layers menu item",
                      plain([](const WindowState& s) {
                          auto answer = enabledIf(!s.allLevels.empty());
                          answer.visible = !s.allLevels.empty();
                          answer.title = allTurnedOn(s.allLevels) ? localized("Hide", "Hide Layers menu item")
                                                                  : localized("Show", "Show Layers menu item");
                          return answer;
                      }),
                      [](CommandContext&, const WindowState& s) {
                          // Read once before the loop. Asked again inside it, the answer would
                          // change as soon as the first layer was switched off, and the layers
                          // after it would be handled by a different rule.
                          const bool allOn = allTurnedOn(s.allLevels);
                          for (const auto& layer : s.allLevels) {
                              // Sets the same value on each layer rather than flipping each one,
                              // so a mixed selection ends up uniform. Layers inside clicked groups
                              // are set too, since the list is allLevels.
                              layer->setTurnedOn(!allOn);
                          }
                      });
}

// Copy writes the clicked items as they stand, the lowest row first (copyItems takes its
// lists top row first).
Command copyRow() {
    return contextRow("copyFromContextMenu", "Copy", "Copy menu item",
                      when([](const WindowState& s) { return s.most != nullptr; }),
                      [](CommandContext&, const WindowState& s) {
                          // The enablement looks at s.most while the run copies topLevelItems, so
                          // the run checks its own list before using it.
                          if (s.topLevelItems.empty()) {
                              qik::systemBeep();
                              return;
                          }
                          // Reverses the clicked order: for rows A, B and C counted from the
                          // lowest up, copyItems receives C, B, A. Passing the list unreversed
                          // would turn the stacking of the copy upside down.
                          copyItems({s.topLevelItems.rbegin(), s.topLevelItems.rend()});
                      });
}

// The clicked run, bottom first (the first clicked row is the lowest).
Command colorLookupRow() {
    return contextRow(
        "convertToColorLookupFromContextMenu", "Convert to Color Lookup...", "Convert to Color Lookup menu item",
        when([](const WindowState& s) {
            // The order of the tests matters: the page is dereferenced in the last one, which is
            // reached only with a page and at least one clicked layer.
            return s.page && !s.topLevel.empty() && qik::canConvertToColorLookup(*s.page, s.topLevel);
        }),
        [](CommandContext& context, const WindowState& s) {
            // The run repeats the test because perform doesn't consult the enablement. A caller
            // that runs the row directly on layers that can't be converted gets the error, not a
            // sheet asking for a name.
            if (!s.offersDocumentCommands || !s.page || !qik::canConvertToColorLookup(*s.page, s.topLevel)) {
                inconsistent(context);
                return;
            }
            // One adjustment layer proposes its title, or its adjustment's name; several nothing.
            std::string name;
            // Only a single clicked layer is cast. A single layer of another kind gives null as
            // well, so it too leaves the proposed name empty.
            if (const auto adjustment = s.topLevel.size() == 1
                                            ? std::dynamic_pointer_cast<qik::AdjustmentLayer>(s.topLevel.front())
                                            : nullptr) {
                const auto& title = adjustment->title();
                // An adjustment layer titled "Warm" proposes "Warm"; one whose title is unset or
                // empty proposes the localized name of its adjustment.
                name = title && !title->empty() ? *title : adjustment->localizedName();
            }
            // Hands over the layers in clicked order, which is the bottom-first order
            // convertToColorLookup asks for, so unlike in Copy nothing is reversed.
            context.convertToColorLookup(s.page, s.topLevel, name);
        });
}

// Titled and enabled by the clicked top-level layers; merges them with those inside clicked
// groups, and selects the result alone.
Command mergeRow() {
    // The answer counts the clicked top-level layers, the run the layers at all levels. One
    // clicked row may therefore be titled "Merge Down" and still go through merge when it brings
    // more layers with it.
    return contextRow("mergeLayersFromContextMenu", "Merge Down", "Merge Down menu item",
                      plain([](const WindowState& s) {
                          const auto& layers = s.topLevel;
                          CommandAnswer answer;
                          answer.visible = !layers.empty();
                          answer.title = layers.size() == 1 ? localized("Merge Down", "Merge Down menu item")
                                                            : localized("Merge Layers", "Merge Layers menu item");
                          // The page and the non-empty list are settled first because the rest
                          // dereferences s.page and takes layers.front(). One layer is judged by
                          // whether it can merge down, two or more by whether they can merge with
                          // each other.
                          answer.enabled = s.page && !layers.empty() &&
                                           (layers.size() == 1 ? qik::canMergeDown(*s.page, layers.front())
                                                               : qik::canMerge(*s.page, layers));
                          return answer;
                      }),
                      [](CommandContext& context, const WindowState& s) {
                          if (!s.page) {
                              inconsistent(context);
                              return;
                          }
                          const auto& layers = s.allLevels;
                          // Nothing to merge is no error here: the run ends quietly, while a
                          // missing page is presented.
                          if (layers.empty()) {
                              return;
                          }
                          // A single layer merges down and two or more merge with each other, the
                          // same split the enablement makes. When no result comes back the
                          // selection is left as it was.
                          if (const auto result = layers.size() == 1 ? qik::mergeDown(*s.page, layers.front())
                                                                     : qik::merge(*s.page, layers)) {
                              context.selectItems({result}, false);
                          }
                      });
}

// The selection mask's own items, shown on its row: discarding and saving need a selection.
Command selectionMaskRow(std::string_view id, const char* key, const char* comment, bool needsSelection,
                         void (*operation)(qik::Page&)) {
    // The operation is a plain function pointer to a page routine, so the rows made here differ
    // only in their texts, in needsSelection and in the routine they call. A routine that needs
    // more than the page can't be added this way.
    return contextRow(id, key, comment, plain([needsSelection](const WindowState& s) {
                          if (!s.page) {
                              return CommandAnswer{};
                          }
                          // With needsSelection false the mask is not examined at all, so
                          // inverting stays enabled on an empty selection. With it true, an empty
                          // selection mask disables the item but leaves it visible on its row.
                          auto answer = enabledIf(!needsSelection || !s.page->selectionMask()->isEmpty());
                          answer.visible = targetsSelectionMask(s);
                          return answer;
                      }),
                      [operation](CommandContext& context, const WindowState& s) {
                          if (!s.page) {
                              inconsistent(context);
                          } else {
                              operation(*s.page);
                          }
                      });
}

// A saved mask's items, shown on its row: they combine it with the selection.
Command savedMaskRow(std::string_view id, const char* key, const char* comment,
                     void (*operation)(qik::Page&, const std::shared_ptr<qik::AlphaChannel>&)) {
    // These items are never shown disabled: with a page the answer is enabled, and visibility
    // alone restricts them to a saved mask's row.
    return contextRow(id, key, comment, plain([](const WindowState& s) {
                          if (!s.page) {
                              return CommandAnswer{};
                          }
                          auto answer = enabledIf(true);
                          // The first half rules out a click on layers alone, for which
                          // targetsSelectionMask is false as well; without it the saved mask items
                          // would appear on layer rows.
                          answer.visible = firstTargetChannel(s) && !targetsSelectionMask(s);
                          return answer;
                      }),
                      [operation](CommandContext& context, const WindowState& s) {
                          // Reads withSubitems where the answer read topLevelItems. Both begin
                          // with the same channel because a channel has no subitems.
                          const auto channels = ofKind<qik::AlphaChannel>(s.withSubitems);
                          if (!s.page || channels.empty()) {
                              inconsistent(context);
                          } else {
                              // Only the first clicked channel is used, so with several saved
                              // masks clicked the others are left out of the operation.
                              operation(*s.page, channels.front());
                          }
                      });
}

Command focusChannelRow() {
    return contextRow("toggleFocusedItemFromContextMenu", "Focus", "Focus menu item", plain([](const WindowState& s) {
                          // Takes the first clicked channel of either kind, so the item shows on
                          // the selection mask's row and on a saved mask's row alike.
                          const auto channel = firstTargetChannel(s);
                          auto answer = enabledIf(s.offersDocumentCommands);
                          answer.visible = channel != nullptr;
                          // The channel is tested before its canvas is asked for, since the check
                          // is worked out even when the item is going to be hidden. The focused
                          // canvas is null while the window shows the page, which leaves the item
                          // unchecked.
                          answer.check = s.offersDocumentCommands && channel && s.focusedCanvas == channel->canvas()
                                             ? CheckState::on
                                             : CheckState::off;
                          return answer;
                      }),
                      [](CommandContext& context, const WindowState& s) {
                          const auto channels = ofKind<qik::AlphaChannel>(s.withSubitems);
                          if (!s.offersDocumentCommands || channels.empty()) {
                              inconsistent(context);
                          } else {
                              // One call serves both directions: toggleFocus shows the channel's
                              // canvas alone, or returns to the page when that canvas already has
                              // the focus, which is the state the check mark shows.
                              context.toggleFocus(channels.front()->canvas());
                          }
                      });
}

// A submenu's own item: it opens its submenu, shown as the first clicked row allows; it
// runs nothing itself.
Command submenuRow(std::string_view id, const char* key, const char* comment,
                   std::function<CommandAnswer(const WindowState&)> answer) {
    // Built by hand and not through contextRow, because contextRow's perform returns true and this
    // one has to return false.
    Command row;
    row.id = id;
    row.titleKey = key;
    row.titleComment = comment;
    row.enabled = plain(std::move(answer));
    // False tells the caller that nothing was run, should the parent item itself be triggered.
    row.perform = [](CommandContext&, const WindowState&, const CommandItem&) { return false; };
    return row;
}

void addSubmenuRows(std::vector<Command>& made) {
    made.push_back(
        submenuRow("addLayerMaskMenuItem", "Add Layer Mask", "Add Layer Mask menu item", [](const WindowState& s) {
            auto answer = enabledIf(true);
            // Counts the layers that still lack a mask, at all levels: of three layers with one
            // already masked the count is 2 and the title "Add Layer Masks"; with one left to mask
            // it is "Add Layer Mask".
            answer.title = counted("Add Layer Mask(s)", "Add Layer Mask menu item",
                                   static_cast<std::size_t>(std::ranges::count_if(
                                       s.allLevels, [](const auto& layer) { return !layer->hasLayerMask(); })));
            // Visibility follows the first clicked item while the title counts all the layers, so
            // a channel as the first item hides the submenu even when layers are clicked too.
            answer.visible = firstLayer(s) != nullptr;
            return answer;
        }));
    made.push_back(submenuRow("lockMenuItem", "Lock", "Lock menu item", [](const WindowState& s) {
        auto answer = enabledIf(true);
        answer.visible = firstLayer(s) != nullptr;
        return answer;
    }));
    made.push_back(submenuRow("rasterizeMenuItem", "Rasterize", "Rasterize menu item", [](const WindowState& s) {
        auto answer = enabledIf(true);
        // Shown for channels as well, unlike the mask and lock submenus. Which of its items can
        // run is up to the rows they name.
        answer.visible = firstLayer(s) || firstChannel(s);
        return answer;
    }));
}

// ---- A thumbnail's canvas

struct ShownCanvas {
    // Keeps the canvas alive for as long as the struct, which the raw pointer at the end depends
    // on. Null when no thumbnail's canvas is the target; the other fields are then empty too.
    std::shared_ptr<qik::Canvas> canvas;
    // Null when the canvas belongs to something other than a layer, such as a channel. canvasRow
    // turns its items off in that case.
    std::shared_ptr<qik::ImageLayer> layer;
    // The same layer seen as a content layer, null for layers of other kinds. Extracting and
    // applying a mask are defined on this type, so those two rows test it and not the layer field.
    std::shared_ptr<qik::ContentLayer> content;
    // The page the canvas reports for itself, used here in place of the window's s.page. It can be
    // null, so each run that needs it tests it.
    std::shared_ptr<qik::Page> page;
    bool isMask = false;
    // Points into the canvas above and must not outlive it. It is const, so the answers can use it
    // but the runs that write pixels cast the canvas again.
    const qik::PaintableCanvas* paintable = nullptr;
};

// Called anew by both the answer and the run of each thumbnail row, so both work from the state
// they are handed and nothing is cached between them.
ShownCanvas shownCanvas(const WindowState& s) {
    ShownCanvas shown;
    shown.canvas = s.targetCanvas;
    if (!shown.canvas) {
        return shown;
    }
    // The three owners are found by casting, so each may be null on its own; a canvas with a
    // layer, for instance, may still report no page.
    shown.layer = std::dynamic_pointer_cast<qik::ImageLayer>(shown.canvas->owner());
    shown.content = std::dynamic_pointer_cast<qik::ContentLayer>(shown.layer);
    shown.page = std::dynamic_pointer_cast<qik::Page>(shown.canvas->page());
    shown.isMask = dynamic_cast<const qik::PaintableMaskCanvas*>(shown.canvas.get()) != nullptr;
    shown.paintable = dynamic_cast<const qik::PaintableCanvas*>(shown.canvas.get());
    return shown;
}

bool isEditable(const qik::Canvas& canvas) {
    // Either of the two locks alone is enough to make this false. Other locks are not asked about,
    // so a canvas held only by one of those still counts as editable.
    return !canvas.locks().containsAny(qik::EditingLocks::editingLocked | qik::EditingLocks::contentLocked);
}

// Gives null when the page has no selection mask. The pointer is borrowed from the mask, so it is
// for passing straight into a call, as the auto enhance and invert runs do, and not for keeping.
const qik::PaintableMaskCanvas* selectionMaskCanvas(const qik::Page& page) {
    const auto& mask = page.selectionMask();
    return mask ? mask->canvas().get() : nullptr;
}

// A row of the thumbnail's menu: everything off (and unchecked) on a canvas no layer owns
// (a channel's); else shown unless the answer says otherwise. A run without a canvas is the
// internal inconsistency.
Command canvasRow(std::string_view id, const char* key, const char* comment,
                  std::function<CommandAnswer(const ShownCanvas&, const WindowState&)> answer,
                  std::function<void(CommandContext&, const ShownCanvas&)> run, bool isCheckItem = false) {
    // Wraps a thumbnail rule so that it receives the looked-up ShownCanvas instead of the state.
    // The answer and the run are guarded differently: the answer is called only with a layer, the
    // run with any canvas.
    return contextRow(id, key, comment, plain([answer = std::move(answer), isCheckItem](const WindowState& s) {
                          const auto shown = shownCanvas(s);
                          // After this test an answer may use shown.layer without checking it, as
                          // the Disable item does for its title. Loosening the test would make
                          // those answers dereference null.
                          if (!shown.layer) {
                              CommandAnswer off;
                              if (isCheckItem) {
                                  off.check = CheckState::off;
                              }
                              return off;
                          }
                          auto made = answer(shown, s);
                          if (!made.visible) {
                              made.visible = true;
                          }
                          return made;
                      }),
                      [run = std::move(run)](CommandContext& context, const WindowState& s) {
                          const auto shown = shownCanvas(s);
                          // Only the canvas is checked, so a run can still be reached with a null
                          // layer, content or page. That is why the runs below test the one they
                          // need before using it.
                          if (!shown.canvas) {
                              inconsistent(context);
                              return;
                          }
                          run(context, shown);
                      });
}

void addThumbnailRows(std::vector<Command>& made) {
    made.push_back(canvasRow(
        "selectCanvasContent", "Select Content", "Select content of canvas context menu item",
        [](const ShownCanvas& shown, const WindowState&) {
            // The page is tested first since the check after it dereferences it; a canvas that
            // belongs to no page gives a disabled item.
            return enabledIf(shown.page && qik::canSetSelectionFromTransparency(*shown.page, *shown.canvas));
        },
        [](CommandContext& context, const ShownCanvas& shown) {
            if (!shown.page) {
                inconsistent(context);
            } else {
                // Takes the transparency of this one canvas. "Select Layer Content" further down
                // does the same from the layer as a whole, so for a masked layer the two can give
                // different selections.
                qik::setSelectionFromTransparency(*shown.page, *shown.canvas);
            }
        }));
    made.push_back(canvasRow(
        "autoEnhanceCanvas", "Auto Enhance", "Auto enhance canvas context menu item",
        [](const ShownCanvas& shown, const WindowState&) {
            // Asks for the colour canvas class and not just for a paintable one, and for pixels in
            // it: an empty canvas leaves the item disabled.
            return enabledIf(dynamic_cast<const qik::PaintableImageCanvas*>(shown.canvas.get()) &&
                             !shown.canvas->isEmpty());
        },
        [](CommandContext& context, const ShownCanvas& shown) {
            // Casts the shared canvas again to get a pointer it can write through; the answer
            // above needs only a const one.
            auto* image = dynamic_cast<qik::PaintableImageCanvas*>(shown.canvas.get());
            if (!image || !shown.page) {
                inconsistent(context);
            } else {
                // The selection mask's canvas goes along as the mask, or null where the page has
                // no selection mask.
                image->autoEnhance(selectionMaskCanvas(*shown.page));
            }
        }));
    made.push_back(canvasRow(
        "toggleCanvasLayerMaskTurnedOn", "Disable", "Disable Layer Mask context menu item",
        [](const ShownCanvas& shown, const WindowState&) {
            auto answer = enabledIf(true);
            answer.visible = shown.isMask;
            // The title names what a click will do, not the present state: "Disable" while the
            // mask is turned on, "Enable" while it is off.
            answer.title = shown.layer->isMaskTurnedOn() ? localized("Disable", "Disable Layer Mask context menu item")
                                                         : localized("Enable", "Enable Layer Mask context menu item");
            return answer;
        },
        [](CommandContext& context, const ShownCanvas& shown) {
            if (!shown.layer) {
                inconsistent(context);
            } else {
                // The helper takes a list of layers, as the outline's rows need; here the list
                // holds just the layer that owns the canvas.
                toggleLayerMasksEnabled(context, {shown.layer});
            }
        }));
    made.push_back(canvasRow(
        "deleteCanvasLayerMask", "Delete Mask", "Delete layer mask context menu item",
        [](const ShownCanvas& shown, const WindowState&) {
            // Two conditions must hold: no filter preview is running on the canvas, and neither an
            // editing nor a content lock is set. A canvas that isn't paintable has no preview to
            // ask about, so for it only the locks count.
            return enabledIf((!shown.paintable || !shown.paintable->previewFilter()) && isEditable(*shown.canvas));
        },
        [](CommandContext& context, const ShownCanvas& shown) {
            if (!shown.layer) {
                inconsistent(context);
            } else {
                // Goes through the same helper as the outline's Delete Layer Mask row, with this
                // single layer in place of all the clicked ones.
                deleteLayerMasks(context, {shown.layer});
            }
        }));
    made.push_back(canvasRow(
        "extractCanvasLayerMask", "Extract Mask", "Extract layer mask context menu item",
        [](const ShownCanvas& shown, const WindowState&) {
            // A layer that is no content layer gives a disabled item, because content is null and
            // the second test is skipped.
            auto answer = enabledIf(shown.content && shown.content->canExtractLayerMask());
            answer.visible = shown.paintable != nullptr;
            return answer;
        },
        [](CommandContext& context, const ShownCanvas& shown) {
            if (!shown.content) {
                inconsistent(context);
            } else {
                extractLayerMasks(context, {shown.content});
            }
        }));
    made.push_back(canvasRow(
        "mergeCanvasLayerMask", "Apply Mask", "Merge layer mask context menu item",
        [](const ShownCanvas& shown, const WindowState&) {
            auto answer = enabledIf(shown.content && shown.content->canMergeLayerMask());
            // True for a canvas that is no mask, whatever its layer, and for a mask only when a
            // content layer owns it. A mask thumbnail on another kind of layer gives false, as
            // there is no content to apply the mask to.
            answer.visible = !shown.isMask || shown.content;
            return answer;
        },
        [](CommandContext& context, const ShownCanvas& shown) {
            if (!shown.content) {
                inconsistent(context);
            } else {
                mergeLayerMasks(context, {shown.content});
            }
        }));
    made.push_back(canvasRow(
        "invertCanvas", "Invert", "Invert canvas context menu item",
        // A fill canvas has no pixels to invert.
        [](const ShownCanvas& shown, const WindowState&) {
            // Accepts colour and mask canvases alike, as long as no editing or content lock is
            // set.
            return enabledIf(shown.paintable && isEditable(*shown.canvas));
        },
        [](CommandContext& context, const ShownCanvas& shown) {
            auto* paintable = dynamic_cast<qik::PaintableCanvas*>(shown.canvas.get());
            if (!paintable || !shown.page) {
                inconsistent(context);
            } else {
                // Inverts with the selection mask's canvas as the mask, the same argument auto
                // enhance passes, so both treat the page's selection alike.
                paintable->invert(selectionMaskCanvas(*shown.page));
            }
        }));
    made.push_back(canvasRow(
        "toggleFocusedCanvas", "Focus", "Focus canvas context menu item",
        [](const ShownCanvas& shown, const WindowState& s) {
            auto answer = enabledIf(s.offersDocumentCommands);
            // The comparison needs no null check on the focused canvas: the answer is reached only
            // with a canvas shown, so a window that shows its page, with no focused canvas, gives
            // an unchecked item.
            answer.check =
                s.offersDocumentCommands && s.focusedCanvas == shown.canvas ? CheckState::on : CheckState::off;
            return answer;
        },
        [](CommandContext& context, const ShownCanvas& shown) { context.toggleFocus(shown.canvas); }, true));
    // A layer row's thumbnails offer the same for the layer as a whole.
    made.push_back(canvasRow(
        "selectLayerContent", "Select Layer Content", "Select content of layer context menu item",
        [](const ShownCanvas&, const WindowState&) { return enabledIf(true); },
        [](CommandContext& context, const ShownCanvas& shown) {
            // Asks the layer for its page, not the canvas. A missing layer and a layer outside a
            // page both give null here and end in the same error.
            const auto page = shown.layer ? shown.layer->page() : nullptr;
            if (!page) {
                inconsistent(context);
            } else {
                // Works on the layer as an image provider, that is on what the layer shows as a
                // whole, whichever of its thumbnails was clicked.
                qik::setSelectionFromTransparencyOfImageProvider(*page, *shown.layer);
            }
        }));
    made.push_back(canvasRow(
        "toggleFocusedLayer", "Focus Layer", "Focus layer context menu item",
        [](const ShownCanvas&, const WindowState&) { return enabledIf(true); },
        [](CommandContext& context, const ShownCanvas& shown) {
            // toggleFocusOnLayer returns false when it changed nothing, and that is presented as
            // the internal inconsistency. Without a layer the call is skipped and nothing is
            // presented.
            if (shown.layer && !context.toggleFocusOnLayer(shown.layer)) {
                inconsistent(context);
            }
        }));
}

// The order here doesn't set the order in the menus, since the layouts below name the rows by id.
// A new row needs an id no other family uses, because the registry's index keeps just the first of
// two equal ids.
std::vector<Command> makeContextRows() {
    std::vector<Command> made;
    made.push_back(settingsRow());
    made.push_back(pasteRow());
    made.push_back(duplicateRow());
    made.push_back(deleteMaskRow());
    made.push_back(visibilityRow());
    made.push_back(copyRow());
    made.push_back(colorLookupRow());
    made.push_back(mergeRow());
    made.push_back(selectionMaskRow("discardSelectionMaskFromContextMenu", "Discard Selection Mask",
                                    "Discard Selection Mask menu item", true, &qik::discardSelectionMask));
    // The one of the three selection mask rows that passes false: it stays enabled when the
    // selection is empty.
    made.push_back(selectionMaskRow("invertSelectionMaskFromContextMenu", "Invert Selection Mask",
                                    "Invert Selection Mask menu item", false, &qik::invertSelectionMask));
    made.push_back(selectionMaskRow("saveSelectionMaskFromContextMenu", "Save Selection Mask",
                                    "Save Selection Mask menu item", true, &qik::saveSelectionMask));
    // This row and the next three share their rule and differ in how the routine combines the
    // saved mask with the selection: replace, add, subtract or intersect.
    made.push_back(savedMaskRow("loadMaskFromContextMenu", "Load Selection Mask", "Load Selection Mask menu item",
                                &qik::loadSelectionMask));
    made.push_back(savedMaskRow("addSavedSelectionMaskFromContextMenu", "Add To Selection Mask",
                                "Add To Selection Mask menu item", &qik::addSavedMaskToSelectionMask));
    made.push_back(savedMaskRow("subtractSavedSelectionMaskFromContextMenu", "Subtract From Selection Mask",
                                "Subtract From Selection Mask menu item", &qik::subtractSavedMaskFromSelectionMask));
    made.push_back(savedMaskRow("intersectSavedSelectionMaskFromContextMenu", "Intersect With Selection Mask",
                                "Intersect With Selection Mask menu item", &qik::intersectSavedMaskWithSelectionMask));
    made.push_back(focusChannelRow());
    addSubmenuRows(made);
    addThumbnailRows(made);
    return made;
}

// An item that runs a row under its own name.
ContextMenuEntry entry(std::string_view name, std::string_view row, ContextItemShown shown = ContextItemShown::byRow,
                       std::string_view key = {}, std::string_view comment = {}) {
    // Leaves the action empty, so actionName() falls back to the name and the item runs under its
    // own name. An empty key leaves the title to the row, which is how the items made by own() get
    // titles that change with the state.
    return ContextMenuEntry{.name = name, .row = row, .titleKey = key, .titleComment = comment, .shown = shown};
}

// An item of a row of this family, titled by it.
ContextMenuEntry own(std::string_view name) { return entry(name, name); }

// An entry with an empty name is what marks a separator, so a real item must have a name.
// findContextMenuEntry skips entries on the same test.
ContextMenuEntry separator() { return {}; }

} // namespace contextRows
} // namespace

// Builds new rows on each call. The registry calls it once and moves them into its own list, and
// lookups should go through that list.
std::vector<Command> contextMenuCommands() { return contextRows::makeContextRows(); }

// Mixes rows of this family with rows of others, such as "cut" and "delete", all by id. An id that
// no row has is not noticed here; findCommand gives null for it later.
const ContextMenuLayout& layerTableContextMenuLayout() {
    using namespace contextRows;
    using Shown = ContextItemShown;
    // Built on the first call and kept for the life of the program, so the reference returned here
    // and the entry pointers findContextMenuEntry takes from it stay valid.
    static const ContextMenuLayout layout = [] {
        ContextMenuLayout made;
        made.push_back(own("showLayerSettingsFromContextMenu"));
        made.push_back(separator());
        made.push_back(entry("cutFromContextMenu", "cut", Shown::whenFirstIsLayerOrChannel, "Cut", "Cut menu item"));
        // Shown for any clicked item, layer or channel, while Cut and Delete around it go by the
        // kind of the first one.
        made.push_back(entry("copyFromContextMenu", "copyFromContextMenu", Shown::withTargets));
        made.push_back(own("pasteFromContextMenu"));
        made.push_back(own("duplicateFromContextMenu"));
        made.push_back(
            entry("deleteFromContextMenu", "delete", Shown::whenFirstIsLayerOrChannel, "Delete", "Delete menu item"));
        made.push_back(separator());
        // The parent item has a row of its own, which decides its visibility and title and runs
        // nothing; the entries put in its submenu name the rows that do the work.
        auto masks = own("addLayerMaskMenuItem");
        masks.submenu = {
            entry("addLayerMaskRevealingAllFromContextMenu", "addLayerMaskRevealingAll", Shown::byRow, "Reveal All",
                  "Add Layer Mask Reveal All menu item"),
            entry("addLayerMaskHidingAllFromContextMenu", "addLayerMaskHidingAll", Shown::byRow, "Hide All",
                  "Add Layer Mask Hide All menu item"),
            entry("addLayerMaskFromSelectionMaskFromContextMenu", "addLayerMaskFromSelectionMask", Shown::byRow,
                  "From Selection", "Add Layer Mask From Selection menu item"),
            entry("addLayerMaskFromInvertedSelectionMaskFromContextMenu", "addLayerMaskFromInvertedSelectionMask",
                  Shown::byRow, "From Inverted Selection", "Add Layer Mask From Inverted Selection menu item"),
        };
        made.push_back(std::move(masks));
        made.push_back(own("deleteLayerMaskFromContextMenu"));
        made.push_back(entry("mergeLayerMaskFromContextMenu", "mergeLayerMask", Shown::whenFirstIsLayer,
                             "Merge Layer Mask(s)", "Merge Layer Mask menu item"));
        // Shown whenever the clicked rows yield layers at any level, even if the first clicked
        // item is a channel; the merge item before it needs the first item to be a layer.
        made.push_back(entry("toggleLayerMaskTurnedOnFromContextMenu", "toggleLayerMaskTurnedOn", Shown::withLayers,
                             "Disable Layer Mask(s)", "Disable Layer Mask menu item"));
        made.push_back(separator());
        made.push_back(own("toggleLayerTurnedOnFromContextMenu"));
        auto locks = own("lockMenuItem");
        locks.submenu = {
            entry("toggleLockEditingFromContextMenu", "toggleLockEditing", Shown::byRow, "All Editing",
                  "Lock All Editing menu item"),
            entry("toggleLockTransparencyFromContextMenu", "toggleLockTransparency", Shown::byRow, "Transparency",
                  "Lock Transparency menu item"),
            entry("toggleLockContentFromContextMenu", "toggleLockContent", Shown::byRow, "Content",
                  "Lock Content menu item"),
            entry("toggleLockPositionFromContextMenu", "toggleLockPosition", Shown::byRow, "Position",
                  "Lock Position menu item"),
        };
        made.push_back(std::move(locks));
        // The picker sends the item with the chosen label.
        auto labels = entry("colorLabelMenuItem", "setLayerColorLabel", Shown::withLayers, "Color Label",
                            "Color Label menu item");
        // The one entry of this layout whose action differs from its name. actionName() gives this
        // action, and findContextMenuEntry finds the entry by either string.
        labels.action = "setLayerColorLabelFromContextMenu";
        made.push_back(std::move(labels));
        made.push_back(entry("toggleIsClippedFromContextMenu", "toggleIsClipped", Shown::withLayers,
                             "Clip To Content Below", "Clip To Content Below menu item"));
        made.push_back(separator());
        auto rasterizing = own("rasterizeMenuItem");
        rasterizing.submenu = {
            entry("rasterizeAllFromContextMenu", "rasterize", Shown::byRow, "All", "Rasterize All menu item"),
            entry("rasterizeTransFormFromContextMenu", "rasterizeTransform", Shown::byRow, "Transform",
                  "Rasterize Transform menu item"),
            entry("rasterizeFillFromContextMenu", "rasterizeFill", Shown::byRow, "Fill", "Rasterize Fill menu item"),
            entry("rasterizeEffectsFromContextMenu", "rasterizeEffects", Shown::byRow, "Effects",
                  "Rasterize Effects menu item"),
        };
        made.push_back(std::move(rasterizing));
        made.push_back(own("convertToColorLookupFromContextMenu"));
        made.push_back(own("mergeLayersFromContextMenu"));
        made.push_back(separator());
        // Adds all eight whatever is clicked, and the rows' own visibility then picks: the first
        // three show on the selection mask's row, the next four on a saved mask's row, and the
        // last on both. The names are string literals, so the views kept in the static layout stay
        // valid.
        for (const char* name : {"discardSelectionMaskFromContextMenu", "invertSelectionMaskFromContextMenu",
                                 "saveSelectionMaskFromContextMenu", "loadMaskFromContextMenu",
                                 "addSavedSelectionMaskFromContextMenu", "subtractSavedSelectionMaskFromContextMenu",
                                 "intersectSavedSelectionMaskFromContextMenu", "toggleFocusedItemFromContextMenu"}) {
            made.push_back(own(name));
        }
        return made;
    }();
    return layout;
}

const ContextMenuLayout& thumbnailMenuLayout() {
    using contextRows::entry;
    // Some names here also occur in the outline's layout but run other rows:
    // "deleteLayerMaskFromContextMenu" runs deleteCanvasLayerMask here and the row of its own name
    // there. An item must therefore be looked up in the layout of the menu it came from.
    static const ContextMenuLayout layout = {
        entry("setSelectionFromTransparencyFromContextMenu", "selectCanvasContent"),
        entry("autoEnhanceFromContextMenu", "autoEnhanceCanvas"),
        entry("toggleLayerMaskTurnedOnFromContextMenu", "toggleCanvasLayerMaskTurnedOn"),
        entry("deleteLayerMaskFromContextMenu", "deleteCanvasLayerMask"),
        entry("extractLayerMaskFromContextMenu", "extractCanvasLayerMask"),
        entry("mergeLayerMaskFromContextMenu", "mergeCanvasLayerMask"),
        entry("invertFromContextMenu", "invertCanvas"),
        entry("toggleFocusedItemFromContextMenu", "toggleFocusedCanvas"),
    };
    return layout;
}

const ContextMenuLayout& layerThumbnailMenuLayout() {
    using contextRows::entry;
    static const ContextMenuLayout layout = [] {
        // The auto makes a copy of the shared layout, so the entries added below appear in the
        // layer row's menu and not in the plain thumbnail menu.
        auto made = thumbnailMenuLayout();
        made.push_back(contextRows::separator());
        made.push_back(entry("selectContentOfLayerFromContextMenu", "selectLayerContent"));
        made.push_back(entry("focusLayerFromContextMenu", "toggleFocusedLayer"));
        return made;
    }();
    return layout;
}

// Returns a pointer into the layout passed in, so that layout has to outlive it, as the static
// ones do. The search goes depth first and the first match wins, an entry before its submenu and
// the submenu before the next entry.
const ContextMenuEntry* findContextMenuEntry(const ContextMenuLayout& layout, std::string_view nameOrAction) {
    for (const auto& each : layout) {
        // The test for a name keeps separators out: an empty search string would otherwise match
        // the first of them.
        if (!each.name.empty() && (each.name == nameOrAction || each.actionName() == nameOrAction)) {
            return &each;
        }
        // A separator or plain item has an empty submenu, for which this call returns null at
        // once, so the recursion ends by itself.
        if (const auto* inner = findContextMenuEntry(each.submenu, nameOrAction)) {
            return inner;
        }
    }
    return nullptr;
}

// Reads only the clicked items in the state, never the row, so a caller has to combine the result
// with the row's own answer when it gets one.
std::optional<bool> contextItemShown(ContextItemShown shown, const WindowState& state) {
    using contextRows::firstChannel;
    using contextRows::firstLayer;
    switch (shown) {
    case ContextItemShown::byRow:
        // No value is different from false here: it leaves the decision to the row, while false
        // hides the item.
        return std::nullopt;
    case ContextItemShown::withLayers:
        return !state.allLevels.empty();
    case ContextItemShown::whenFirstIsLayer:
        return firstLayer(state) != nullptr;
    case ContextItemShown::whenFirstIsLayerOrChannel:
        return firstLayer(state) || firstChannel(state);
    case ContextItemShown::withTargets:
        return !state.topLevelItems.empty();
    }
    // Reached only for a value outside the enumerators, and then treated like byRow.
    return std::nullopt;
}

} // namespace corvalo
