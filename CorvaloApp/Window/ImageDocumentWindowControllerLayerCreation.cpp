// The window's menus of new layers, made from the Layer creation rows: the New and New
// Adjustment Layer menus (the toolbar's new-layer buttons offer them).
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "CorvaloApp/Window/WindowLayerMenu.hpp"
#include "Platform/foundation/Bundle.hpp"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace corvalo {

namespace {

QString imageDocumentWindowControllerLayerCreationText(const char* key, const char* comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

// The rows' items, titled and named by their rows.
void addLayerCreationItems(QMenu& menu, const MenuLayout& layout) {
    // An id that findCommand does not know adds nothing, so the menu simply comes out shorter. The
    // object name set here is what connectMenuActions later hands to the dispatcher.
    for (const auto id : layout) {
        if (const auto* command = findCommand(id)) {
            menu.addAction(commandTitle(*command))->setObjectName(commandObjectName(*command));
        }
    }
}

} // namespace

QMenu* WindowLayerMenu::makeAdjustmentLayerMenu(QWidget* parent) {
    auto* menu = new QMenu(
        imageDocumentWindowControllerLayerCreationText("New Adjustment Layer", "New adjustment layer menu"), parent);
    menu->setObjectName("newAdjustmentLayerMenu");
    addLayerCreationItems(*menu, adjustmentLayerMenuLayout());
    // Must follow the filling of the menu: only the actions present at this moment get connected.
    connectMenuActions(*menu);
    return menu;
}

QMenu* WindowLayerMenu::makeNewLayerMenu(QWidget* parent) {
    auto* menu = new QMenu(imageDocumentWindowControllerLayerCreationText("New", "New layer menu"), parent);
    menu->setObjectName("newLayerMenu");
    addLayerCreationItems(*menu, newLayerMenuLayout());
    connectMenuActions(*menu);
    return menu;
}

void WindowLayerMenu::connectMenuActions(QMenu& menu) {
    for (QAction* item : menu.actions()) {
        // Nameless items have nothing to perform, and an item with a submenu only opens it.
        if (item->objectName().isEmpty() || item->menu()) {
            continue;
        }
        // With the item as context, the connection ends when the item is destroyed. The lambda
        // also holds this, so the WindowLayerMenu has to outlive the menu.
        QObject::connect(item, &QAction::triggered, item, [this, item] {
            m_controller.mainMenu().dispatcher().perform(item->objectName().toStdString());
        });
    }
    // Titles, marks and enabling depend on the current selection, so they are refreshed each time
    // the menu is about to open.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [this, &menu] { m_controller.mainMenu().validate(menu); });
}

} // namespace corvalo
