// The Edit family: Undo and Redo (titled by their steps), and cut, copy, paste, duplicate
// and delete on the most selected item: pages while the pages list is the current
// selection, else the selected layers or the selected channel.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QObject>

namespace corvalo {

namespace {
namespace editRows {

using namespace rows;

// Undo and Redo act on the window's undo manager, whichever page or container it is.
Command undoRow(std::string_view id, const char* key, bool undo, QKeySequence shortcut) {
    Command row;
    row.id = id;
    row.titleKey = key;
    row.shortcut = shortcut;
    row.enabled = [undo](const WindowState& s, const CommandItem&) {
        const bool enabled = undo ? s.canUndo : s.canRedo;
        const std::string name = enabled ? (undo ? s.undoActionName : s.redoActionName) : std::string();
        const QString verb = undo ? QObject::tr("Undo") : QObject::tr("Redo");
        auto answer = enabledIf(enabled);
        answer.title = name.empty() ? verb : verb + ' ' + QString::fromStdString(name);
        return answer;
    };
    row.perform = [undo](CommandContext& context, const WindowState&, const CommandItem&) {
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
        context.documentDidChange();
        return true;
    };
    row.revalidatesToolbar = false;
    return row;
}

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
    if (s.pagesListMostSelected) {
        return s.container->canDeletePages({s.page});
    }
    if (mostLayer(s)) {
        return !s.topLevel.empty() && s.page->canDeleteLayers(s.topLevel);
    }
    const auto channel = mostChannel(s);
    return channel && channel != s.page->selectionMask();
}

bool canPaste(const WindowState& s) {
    // What one of the pasteboard's objects holds must suit the most selected item; whole
    // documents (images of other programs among them) give pages and layers.
    const auto& kinds = s.pasteboard();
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
                    context.presenting([&] { context.cutItems(s.topLevelItems); });
                })));
    made.back().shortcut = QKeySequence::Cut;
    made.push_back(pageRow("copy", "Copy", "",
                           when([](const WindowState& s) { return s.most != nullptr || s.pagesListMostSelected; }),
                           PlainRun([](CommandContext& context, const WindowState& s) {
                               if (s.pagesListMostSelected) {
                                   context.copySelectedPage();
                               } else if (s.topLevelItems.empty()) {
                                   qik::systemBeep();
                               } else {
                                   context.copyItems(s.topLevelItems);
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
                const auto [group, index] = context.layerInsertionPoint();
                if (group) {
                    context.presenting([&] { context.pasteLayers(group, index); });
                }
            } else if (const auto channel = mostChannel(s)) {
                context.pasteSelectionMasks(channel == s.page->selectionMask() ? -1 : channelIndex(*s.page, *channel));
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
                                   context.presenting([&] { context.duplicateSelectionMask(channel, index); });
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
                                   context.presenting([&] { s.page->removeSavedSelectionMask(channel); });
                               }
                           })));
    return made;
}

} // namespace editRows
} // namespace

std::vector<Command> editCommands() { return editRows::makeEditRows(); }

} // namespace corvalo
