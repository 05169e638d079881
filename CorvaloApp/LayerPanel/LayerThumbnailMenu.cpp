/*
 * Builds a thumbnail's context menu from a layout of named entries, each tied to a command row.
 * The same state snapshot, taken from the view and the host, serves two moments: validation as the
 * menu opens and execution when an item is triggered. It is taken anew both times, so the menu
 * follows the canvas shown at that moment. Errors from running a command go to the host.
 */
#include "CorvaloApp/LayerPanel/LayerThumbnailMenu.hpp"

#include "CorvaloApp/Commands/Command.hpp"
#include "CorvaloApp/Commands/CommandContext.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/WindowState.hpp"
#include "CorvaloApp/LayerPanel/LayerPanelHost.hpp"
#include "CorvaloApp/LayerPanel/LayerTableThumbnailView.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailProvider.hpp"

#include <QMenu>

namespace corvalo {

namespace {

// What the thumbnail menu's rows read: the canvas the thumbnail shows and its page.
WindowState thumbnailMenuState(const LayerTableThumbnailView& view, LayerPanelHost& host) {
    WindowState state;
    // The panel is a document window's.
    state.hasDocument = true;
    // Null when the provider is gone or is not a canvas; the page is then null as well, and the
    // rows have to cope with both.
    state.targetCanvas = std::dynamic_pointer_cast<qik::Canvas>(view.thumbnailProvider());
    state.page = state.targetCanvas ? std::dynamic_pointer_cast<qik::Page>(state.targetCanvas->page()) : nullptr;
    state.container = host.pageContainer();
    auto* commands = host.documentCommands();
    state.offersDocumentCommands = commands != nullptr;
    state.focusedCanvas = commands ? commands->focusedCanvas() : nullptr;
    return state;
}

// Used both to name the actions and to find them again, so the two can't drift apart. The length
// is passed because the conversion shouldn't rely on a terminating zero.
QString thumbnailItemName(const ContextMenuEntry& entry) {
    return QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
}

// Validates the menu's own items; items that others add to the menu are theirs to validate.
void validateThumbnailMenu(QMenu& menu, const ContextMenuLayout& layout, LayerTableThumbnailView& view,
                           LayerPanelHost& host) {
    const auto state = thumbnailMenuState(view, host);
    for (const auto& entry : layout) {
        if (entry.name.empty()) {
            continue;
        }
        // Null for an entry that was left out while building because its command was unknown; such
        // entries are skipped.
        auto* item = menu.findChild<QAction*>(thumbnailItemName(entry));
        const auto* row = findCommand(entry.row);
        if (item && row) {
            applyAnswer(*item, row->enabled(state, CommandItem{.isMenuItem = true, .tag = item->data()}));
        }
    }
}

void performThumbnailRow(const Command& row, const LayerTableThumbnailView& view, LayerPanelHost& host) {
    auto* context = host.documentCommands();
    if (!context) {
        host.presentError(host.internalInconsistencyError());
        return;
    }
    // Taken again rather than kept from validation, as the canvas or the focus may have changed
    // since the menu opened.
    const auto state = thumbnailMenuState(view, host);
    // An exception must not travel through Qt's signal delivery, so whatever the command throws is
    // caught here and shown by the host.
    try {
        row.perform(*context, state, CommandItem{.isMenuItem = true});
    } catch (...) {
        host.presentError(std::current_exception());
    }
}

// The layout, the view and the host are captured by reference, so they must outlive the menu's
// connections; the layout passed in must not be a short-lived temporary. Entries without a name
// become separators.
QMenu* installThumbnailMenuWith(LayerTableThumbnailView& view, LayerPanelHost& host, const ContextMenuLayout& layout) {
    auto* menu = new QMenu(&view);
    menu->setObjectName("thumbnailMenu");
    for (const auto& entry : layout) {
        if (entry.name.empty()) {
            menu->addSeparator();
            continue;
        }
        const auto* row = findCommand(entry.row);
        if (!row) {
            continue;
        }
        QAction* action = menu->addAction(commandTitle(*row));
        action->setObjectName(thumbnailItemName(entry));
        // With the view as context object, Qt drops the connection when the view is destroyed.
        QObject::connect(action, &QAction::triggered, &view,
                         [&view, &host, row] { performThumbnailRow(*row, view, host); });
    }
    QObject::connect(menu, &QMenu::aboutToShow, &view,
                     [menu, &view, &host, &layout] { validateThumbnailMenu(*menu, layout, view, host); });
    // Replaces the view's earlier menu. It disconnects just that one, so the validation connected
    // above stays in place.
    view.setContextMenu(menu);
    return menu;
}

} // namespace

QMenu* installThumbnailMenu(LayerTableThumbnailView& view, LayerPanelHost& host) {
    return installThumbnailMenuWith(view, host, thumbnailMenuLayout());
}

QMenu* installLayerThumbnailMenu(LayerTableThumbnailView& view, LayerPanelHost& host) {
    return installThumbnailMenuWith(view, host, layerThumbnailMenuLayout());
}

} // namespace corvalo
