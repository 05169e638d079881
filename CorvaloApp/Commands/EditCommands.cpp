// The Edit family: Undo and Redo (titled by their steps), and cut, copy, paste, duplicate
// and delete on the most selected item: pages while the pages list is the current
// selection, else the selected layers or the selected channel.
#include "CorvaloApp/Commands/EditCommands.hpp"

#include "CorvaloApp/Commands/CommandContext.hpp"
#include "CorvaloApp/Commands/CommandNames.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Pasteboard/LayerPasteboard.hpp"
#include "QuorvinImageKit/Pasteboard/PagePasteboard.hpp"
#include "QuorvinImageKit/Pasteboard/PasteboardTypes.hpp"

#include <QObject>

#include <algorithm>
#include <ranges>

namespace corvalo {

namespace {
namespace editRows {

using namespace rows;

// Undo and Redo act on the window's undo manager, whichever page or container it is.
Command undoRow(std::string_view id, const char* key, bool undo, QKeySequence shortcut) {
    // The flag is fixed when the row is made and both closures copy it, so one body serves Undo
    // and Redo alike.
    Command row;
    row.id = id;
    row.titleKey = key;
    row.shortcut = shortcut;
    row.enabled = [undo](const WindowState& s, const CommandItem&) {
        const bool enabled = undo ? s.canUndo : s.canRedo;
        // The step's name is read only while the command is enabled. With canUndo true and
        // undoActionName "Crop" the title is "Undo Crop"; with an empty name, or with canUndo
        // false, it is the bare "Undo".
        const std::string name = enabled ? (undo ? s.undoActionName : s.redoActionName) : std::string();
        const QString verb = undo ? QObject::tr("Undo") : QObject::tr("Redo");
        auto answer = enabledIf(enabled);
        answer.title = name.empty() ? verb : verb + ' ' + QString::fromStdString(name);
        return answer;
    };
    row.perform = [undo](CommandContext& context, const WindowState&, const CommandItem&) {
        // The manager is asked for at run time and not taken from the state; without one the row
        // returns false and changes nothing.
        auto* manager = context.windowWillReturnUndoManager();
        if (!manager) {
            return false;
        }
        // An open event group closes first, as it would at the end of the loop's turn.
        manager->runLoopCycle();
        if (undo) {
            manager->undo();
        } else {
            manager->redo();
        }
        // Told after the manager has moved, so whoever reacts finds the document already in its
        // new state.
        context.documentDidChange();
        return true;
    };
    row.revalidatesToolbar = false;
    return row;
}

// Null when nothing is selected as well as when a layer is, so callers need one test. The page's
// own selection mask is an alpha channel too and is returned here; callers compare it with
// selectionMask() where the two cases part.
std::shared_ptr<qik::AlphaChannel> mostChannel(const WindowState& s) {
    return std::dynamic_pointer_cast<qik::AlphaChannel>(s.most);
}

std::shared_ptr<qik::ImageLayer> mostLayer(const WindowState& s) {
    return std::dynamic_pointer_cast<qik::ImageLayer>(s.most);
}

// The saved mask's index; past the last one for a mask that is none of them.
std::int64_t channelIndex(const qik::Page& page, const qik::AlphaChannel& mask) {
    return page.indexOfSavedSelectionMask(mask).value_or(page.savedSelectionMasksCount() - 1);
}

bool canCutOrDelete(const WindowState& s) {
    // The pages list is asked first: while it is the current selection, whatever most holds must
    // not decide the answer.
    if (s.pagesListMostSelected) {
        return s.container->canDeletePages({s.page});
    }
    if (mostLayer(s)) {
        // A most selected layer is not enough: topLevel, the list that the delete row hands on,
        // must hold something and the page must agree to lose all of it.
        return !s.topLevel.empty() && s.page->canDeleteLayers(s.topLevel);
    }
    const auto channel = mostChannel(s);
    // Only a saved mask can go. The selection mask belongs to the page and stays, and with no
    // channel selected the answer is false.
    return channel && channel != s.page->selectionMask();
}

bool canPaste(const WindowState& s) {
    // What one of the pasteboard's objects holds must suit the most selected item; whole
    // documents (images of other programs among them) give pages and layers.
    const auto& kinds = s.pasteboard();
    // The cases stand in the same order as in the paste row's body, so that the kind tested here
    // is the kind pasted there; change the two together.
    if (s.pagesListMostSelected) {
        return kinds.pages || kinds.documents;
    }
    if (mostLayer(s)) {
        return kinds.pages || kinds.documents || kinds.contentLayers || kinds.adjustmentLayers || kinds.groupLayers;
    }
    if (mostChannel(s)) {
        return kinds.alphaChannels;
    }
    return false;
}

// Paste, duplicate and delete beep without an item to act on.
bool hasItem(const WindowState& s) {
    // The pages list counts as an item by itself, whether or not most is set.
    if (!s.most && !s.pagesListMostSelected) {
        qik::systemBeep();
        return false;
    }
    return true;
}

std::vector<Command> makeEditRows() {
    std::vector<Command> made;
    made.push_back(undoRow("undo", "Undo", true, QKeySequence::Undo));
    made.push_back(undoRow("redo", "Redo", false, QKeySequence::Redo));
    made.push_back(
        pageRow("cut", "Cut", "", when(canCutOrDelete), PlainRun([](CommandContext& context, const WindowState& s) {
                    // topLevelItems can hold layers or channels, so Cut needs no branch on the
                    // kind here.
                    context.presenting([&] { context.cutItems(s.topLevelItems); });
                })));
    // back() is the row just pushed, so this must directly follow its push_back; a row added in
    // between would take the shortcut instead.
    made.back().shortcut = QKeySequence::Cut;
    made.push_back(pageRow("copy", "Copy", "",
                           when([](const WindowState& s) { return s.most != nullptr || s.pagesListMostSelected; }),
                           PlainRun([](CommandContext& context, const WindowState& s) {
                               if (s.pagesListMostSelected) {
                                   copySelectedPage(context);
                               } else if (s.topLevelItems.empty()) {
                                   // The answer above tests only most, so the list can still be
                                   // empty here; Copy then beeps and leaves the pasteboard as it
                                   // was.
                                   qik::systemBeep();
                               } else {
                                   copyItems(s.topLevelItems);
                               }
                           })));
    made.back().shortcut = QKeySequence::Copy;
    made.push_back(pageRow(
        "paste", "Paste", "", when(canPaste), PlainRun([](CommandContext& context, const WindowState& s) {
            if (!hasItem(s)) {
                return;
            }
            if (s.pagesListMostSelected) {
                context.pastePages();
            } else if (mostLayer(s)) {
                // A null group means there is no place for the layers, and Paste ends without a
                // change.
                const auto [group, index] = context.layerInsertionPoint();
                if (group) {
                    context.presenting([&] { context.pasteLayers(group, index); });
                }
            } else if (const auto channel = mostChannel(s)) {
                // The value −1 tells pasteSelectionMasks to aim at the selection itself. For a
                // saved mask at index 2 it gets 2, and the pasted masks start at 3.
                pasteSelectionMasks(context, channel == s.page->selectionMask() ? -1 : channelIndex(*s.page, *channel));
            }
        })));
    made.back().shortcut = QKeySequence::Paste;
    made.push_back(pageRow("duplicate", "Duplicate", "",
                           when([](const WindowState& s) { return s.most != nullptr || s.pagesListMostSelected; }),
                           PlainRun([](CommandContext& context, const WindowState& s) {
                               if (!hasItem(s)) {
                                   return;
                               }
                               if (s.pagesListMostSelected) {
                                   context.duplicatePage(s.page);
                               } else if (mostLayer(s)) {
                                   context.presenting([&] { context.duplicateLayers(s.topLevel); });
                               } else if (const auto channel = mostChannel(s)) {
                                   // A copy of the selection itself goes last; a saved one's just below it.
                                   const auto index = channel == s.page->selectionMask()
                                                          ? s.page->savedSelectionMasksCount()
                                                          : channelIndex(*s.page, *channel);
                                   // duplicateSelectionMask throws where pasteSelectionMasks
                                   // presents its errors itself, hence the wrapper here and none
                                   // in the paste row.
                                   context.presenting([&] { duplicateSelectionMask(context, channel, index); });
                               }
                           })));
    made.push_back(pageRow("delete", "Delete", "", when(canCutOrDelete),
                           PlainRun([](CommandContext& context, const WindowState& s) {
                               if (!hasItem(s)) {
                                   return;
                               }
                               const auto channel = mostChannel(s);
                               if (s.pagesListMostSelected) {
                                   context.confirmAndDeletePage(s.page);
                               } else if (mostLayer(s)) {
                                   context.presenting([&] { context.deleteLayers(s.topLevel); });
                               } else if (channel && channel != s.page->selectionMask()) {
                                   // The selection mask is excluded again, as in canCutOrDelete,
                                   // so a run that did not ask for the answer first still leaves
                                   // it in place and simply does nothing.
                                   context.presenting([&] { s.page->removeSavedSelectionMask(channel); });
                               }
                           })));
    return made;
}

} // namespace editRows
} // namespace

std::vector<Command> editCommands() { return editRows::makeEditRows(); }

namespace {

// Call this right after the change it names, before another step is recorded. A page without an
// undo manager is passed over.
void nameEditStep(const qik::Page& page, const std::string& name) {
    if (auto* manager = page.undoManager()) {
        manager->setActionName(name);
    }
}

bool holdsChannelData(const fnd::Pasteboard& pasteboard) {
    // Only the declared types are looked at and no data is read, so an item that passes can still
    // fail in readAlphaChannel.
    const auto types = pasteboard.types();
    return std::ranges::find(types, qik::pasteboardType::alphaChannel) != types.end();
}

// The channels to paste, in pasteboard order: the objects that carry a channel when there
// are any (layers copied with them stay behind), else every image on the pasteboard.
std::vector<std::shared_ptr<qik::AlphaChannel>> readPastedChannels(fnd::Pasteboard& pasteboard) {
    auto items = fnd::pasteboardItems(pasteboard);
    // All items are checked before any is read, because a single one with channel data changes how
    // the others are treated. A layer and two channels give the two channels; two plain images are
    // both tried.
    const bool channelData = std::ranges::any_of(items, [](const auto& item) { return holdsChannelData(item); });
    std::vector<std::shared_ptr<qik::AlphaChannel>> channels;
    for (auto& item : items) {
        if (channelData && !holdsChannelData(item)) {
            continue;
        }
        if (auto channel = qik::readAlphaChannel(item)) {
            channels.push_back(std::move(channel));
        } else if (channelData) {
            // An item that declares a channel but cannot be read cancels the whole paste,
            // including channels already read. Without channel data an unreadable item is merely
            // skipped.
            return {};
        }
    }
    return channels;
}

} // namespace

void copyItems(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items) {
    std::vector<std::shared_ptr<const fnd::PasteboardWriting>> writers;
    // Rows [top, middle, bottom] are written as bottom, middle, top. A null item fails both casts
    // and adds no writer.
    for (const auto& item : std::views::reverse(items)) {
        if (const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(item)) {
            writers.push_back(std::make_shared<qik::LayerPasteboardWriter>(layer));
        } else if (const auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(item)) {
            writers.push_back(std::make_shared<qik::AlphaChannelPasteboardWriter>(channel));
        }
    }
    fnd::writeObjects(fnd::Pasteboard::general(), writers);
}

void copySelectedPage(CommandContext& context) {
    const auto page = context.selectedPage();
    if (!page) {
        context.presentError(context.internalInconsistencyError());
        return;
    }
    auto& pasteboard = fnd::Pasteboard::general();
    // Cleared only once there is a page to write, so a failed copy keeps what the pasteboard held.
    pasteboard.clearContents();
    fnd::writeObject(pasteboard, std::make_shared<qik::PagePasteboardWriter>(page));
}

void pasteSelectionMasks(CommandContext& context, std::int64_t index) {
    const auto page = context.selectedPage();
    if (!page) {
        context.presentError(context.internalInconsistencyError());
        return;
    }
    const auto channels = readPastedChannels(fnd::Pasteboard::general());
    // This comes before the undo group opens, so a pasteboard with nothing to read leaves no step
    // behind.
    if (channels.empty()) {
        return;
    }
    {
        // The inner scope makes all insertions one step and closes the group before the step is
        // named below; the early return on failure leaves the scope too.
        fnd::UndoGroup group(page->undoManager());
        // Only a single channel can replace the selection. With −1 and several channels the other
        // branch runs: all become saved masks and the selection is untouched.
        if (index == -1 && channels.size() == 1) {
            // The selection takes over the pasted channel's pixels.
            page->selectionMask()->setCanvas(channels.front()->canvas());
        } else {
            const auto count = page->savedSelectionMasksCount();
            // With four saved masks, index 1 gives 2 and index 3 gives 4, the end; −1, or anything
            // from 4 up, gives 4 as well.
            auto at = index >= 0 && index < count ? index + 1 : count;
            // The saved masks' rows run down with their index and the pasteboard holds the
            // lowest row first: inserted from its end, the rows stand as they were copied.
            for (const auto& channel : std::views::reverse(channels)) {
                // With [low, high] on the pasteboard and at starting at 2, high goes in at 2 and
                // low at 3, so high is again the row above low.
                try {
                    page->addSavedSelectionMask(channel, at++);
                } catch (...) {
                    // Those inserted before stay, as an unnamed step.
                    context.presentError(std::current_exception());
                    // Returning here skips the naming, and the channels not yet reached are not
                    // tried.
                    return;
                }
            }
        }
    }
    // The count is that of the channels read, all of them in place by now; it decides between the
    // singular and plural name.
    nameEditStep(*page, countedActionName("Paste Selection Mask(s)", "Paste Selection Mask(s) undo",
                                          static_cast<std::int64_t>(channels.size())));
}

void duplicateSelectionMask(CommandContext& context, const std::shared_ptr<qik::AlphaChannel>& mask,
                            std::int64_t index) {
    const auto page = context.selectedPage();
    // Both are tested before the page is touched, so the exception leaves no partial change.
    if (!page || !mask) {
        std::rethrow_exception(context.internalInconsistencyError());
    }
    // The page gets a copy because the mask passed in can already be its selection or one of its
    // saved masks, and the new row has to be an object of its own.
    page->addSavedSelectionMask(mask->copy(), index);
    nameEditStep(*page, fnd::localizedString("Duplicate Selection Mask", "Duplicate Selection Mask undo"));
}

} // namespace corvalo
