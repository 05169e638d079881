// The layer outline's context menu: its items, built from its layout, and the rows they
// answer and run by, on the clicked rows.
#include "CorvaloApp/Commands/Command.hpp"
#include "CorvaloApp/Commands/CommandContext.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/WindowState.hpp"
#include "CorvaloApp/LayerPanel/LabelPicker.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/LayerPanel/LayerTableOutlineView.hpp"
#include "CorvaloApp/LayerPanel/LayerTableSelectionModel.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ItemsOfKind.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Tools/PanelText.hpp"

#include <QMenu>

#include <algorithm>
#include <functional>

namespace corvalo {

namespace {

using Items = LayerTableController::Items;

// An entry's own title key wins over its command's title. An entry with neither a key nor a known
// command gets an empty title.
QString contextItemTitle(const ContextMenuEntry& entry) {
    if (!entry.titleKey.empty()) {
        return qik::ui::itemText(QString::fromStdString(fnd::localizedString(entry.titleKey, entry.titleComment)));
    }
    const auto* row = findCommand(entry.row);
    return row ? commandTitle(*row) : QString();
}

} // namespace

// Built afresh at each call from the clicked row and the selection, so it is a snapshot of that
// moment. If a group and the child below it are both selected, all is {child, group}, top is
// {group}, most is the group and selectedRowCount is 2.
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
    // The count has to be read before setTargets, which is given the lists by move.
    state.selectedRowCount = all.size();
    state.hasSelectionMask = state.page && state.page->selectionMask() && !state.page->selectionMask()->isEmpty();
    state.setTargets(std::move(all), std::move(top));
    auto* commands = m_host.documentCommands();
    state.offersDocumentCommands = commands != nullptr;
    state.focusedCanvas = commands ? commands->focusedCanvas() : nullptr;
    return state;
}

void LayerTableController::buildContextMenu() {
    auto* menu = m_ui.contextMenu;
    menu->setObjectName("layerTableContextMenu");
    std::vector<QMenu*> submenus;
    // A std::function and not a plain lambda, because fill calls itself for submenus and needs a
    // name to capture.
    const std::function<void(QMenu*, const ContextMenuLayout&)> fill = [&](QMenu* into,
                                                                           const ContextMenuLayout& layout) {
        for (const auto& entry : layout) {
            // An entry without a name stands for a separator.
            if (entry.name.empty()) {
                into->addSeparator();
                continue;
            }
            const QString name = QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
            if (!entry.submenu.empty()) {
                auto* sub = into->addMenu(contextItemTitle(entry));
                sub->menuAction()->setObjectName(name);
                fill(sub, entry.submenu);
                // Submenus are collected so that each can be validated when it opens; the main
                // menu's aboutToShow covers only the main menu's own items.
                submenus.push_back(sub);
                continue;
            }
            const auto* row = findCommand(entry.row);
            QAction* item = nullptr;
            // The colour label item shows the targets' common label in its picker (its data,
            // the tag); the picker sends the item with the chosen one.
            if (row && row->itemKind == CommandItemKind::colorLabelPicker) {
                item = new LabelPickerAction(contextItemTitle(entry), into);
                into->addAction(item);
            } else {
                item = into->addAction(contextItemTitle(entry));
            }
            item->setObjectName(name);
            // The action is a view of the entry's text and is captured as such, so that text must
            // live as long as the menu. It is also the key by which performMenuAction finds the
            // entry again.
            const std::string_view action = entry.actionName();
            QObject::connect(item, &QAction::triggered, m_view,
                             [this, item, action] { performMenuAction(action, item); });
        }
    };
    fill(menu, layerTableContextMenuLayout());

    // The answer's enabled flag is applied here, while title and visibility are already set inside
    // validateMenuItem. Separators have no entry to look up and are skipped.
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
    for (QMenu* sub : submenus) {
        QObject::connect(sub, &QMenu::aboutToShow, m_view, [sub, validateAll] { validateAll(sub); });
    }
}

// The search covers descendants first, so items inside submenus are found as well; the loop
// returns on its first match. The second pass catches actions that are in the menu without being
// its descendants.
QAction* LayerTableController::menuItem(std::string_view action) const {
    const QString name = QString::fromUtf8(action.data(), static_cast<qsizetype>(action.size()));
    for (QAction* item : m_ui.contextMenu->findChildren<QAction*>(name)) {
        return item;
    }
    for (QAction* item : m_ui.contextMenu->actions()) {
        if (item->objectName() == name) {
            return item;
        }
    }
    return nullptr;
}

// A click outside the selection acts on the clicked row alone, a click inside it on the whole
// selection. With rows 1 and 2 selected, clicking row 5 gives {5}, and clicking row 2 gives {2,
// 1}, lowest first. An invalid clicked row, as after a click on empty space, leaves the selection
// as the target.
Items LayerTableController::targetItems(bool topLevel) const {
    QModelIndexList rows = m_selectionModel->selectedRows();
    const QModelIndex clicked = m_clickedRow;
    // The comparison works because the selected rows are column 0 indexes and the context menu
    // handler stores the clicked row at column 0 too; an index in another column would never
    // match.
    if (clicked.isValid() && !rows.contains(clicked)) {
        rows = {clicked};
    }
    std::sort(rows.begin(), rows.end(), precedesInOutline);
    Items items;
    for (const QModelIndex& row : rows) {
        // Rows without a layer or channel behind them give no target.
        if (auto object = m_model->object(row)) {
            items.push_back(std::move(object));
        }
    }
    // The first target is the lowest row on screen.
    std::reverse(items.begin(), items.end());
    return topLevel ? qik::withSubitemsRemoved(items) : items;
}

void LayerTableController::menuWillOpen() {
    // The submenus' own items, titled and shown for the targets.
    for (const auto& entry : layerTableContextMenuLayout()) {
        if (!entry.submenu.empty()) {
            if (auto* item = menuItem(entry.name)) {
                validateMenuItem(*item);
            }
        }
    }
}

// Looks up the entry by the item's object name, then its command, and asks the command with the
// current state. Title and visibility change as a side effect; the enabled flag is only returned,
// and the caller applies it. An item without a command that can answer is reported as disabled and
// left as it is.
bool LayerTableController::validateMenuItem(QAction& item) {
    const std::string name = item.objectName().toStdString();
    const auto* entry = findContextMenuEntry(layerTableContextMenuLayout(), name);
    const auto* row = entry ? findCommand(entry->row) : nullptr;
    if (!row || !row->enabled) {
        return false;
    }
    const auto state = contextMenuState();
    const auto answer = row->enabled(state, CommandItem{.isMenuItem = true, .tag = item.data()});
    applyAnswer(item, answer);
    // An empty answer means the entry has no say on visibility, so the item keeps what applyAnswer
    // left.
    if (const auto shown = contextItemShown(entry->shown, state)) {
        item.setVisible(*shown);
    }
    // A new picker at every validation (none without layers), so each opening starts clean.
    if (auto* picker = dynamic_cast<LabelPickerAction*>(&item)) {
        picker->renewPicker(*m_ui.contextMenu, !state.allLevels.empty());
    }
    return answer.enabled;
}

// Targets are worked out again when the item is triggered, not remembered from the opening, so the
// clicked row must still be set by then. Without a sender the command is told that no menu item
// called it and gets an empty tag.
void LayerTableController::performMenuAction(std::string_view action, const QAction* sender) {
    const auto* entry = findContextMenuEntry(layerTableContextMenuLayout(), action);
    const auto* row = entry ? findCommand(entry->row) : nullptr;
    if (!row || !row->perform) {
        return;
    }
    // The window's own context runs the row, on the clicked rows.
    auto* context = m_host.documentCommands();
    if (!context) {
        presentInternalInconsistency();
        return;
    }
    const auto state = contextMenuState();
    const CommandItem item{.isMenuItem = sender != nullptr, .tag = sender ? sender->data() : QVariant()};
    // Exceptions are stopped here because this runs inside a Qt signal, and Qt does not support
    // throwing through its signal and slot calls.
    try {
        row->perform(*context, state, item);
    } catch (...) {
        presentError(std::current_exception());
    }
}

} // namespace corvalo
