// The window's menus and toolbar buttons of new layers, made from the Layer creation rows:
// the New and New Adjustment Layer menus and the toolbar's new-layer and adjustment-layer
// buttons that offer them.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "CorvaloApp/Window/WindowLayerMenu.hpp"
#include "Platform/foundation/Bundle.hpp"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace corvalo {

namespace {

QString imageDocumentWindowControllerLayerCreationText(const char* key, const char* comment) {
    return QString::fromStdString(fnd::localizedString(key, comment));
}

// The rows' items, titled and named by their rows.
void addLayerCreationItems(QMenu& menu, const MenuLayout& layout) {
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
        if (item->objectName().isEmpty() || item->menu()) {
            continue;
        }
        QObject::connect(item, &QAction::triggered, item, [this, item] {
            m_controller.mainMenu().dispatcher().perform(item->objectName().toStdString());
        });
    }
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [this, &menu] { m_controller.mainMenu().validate(menu); });
}

void ImageDocumentWindowController::buildNewLayerButtons() {
    // A click adds a pixel layer; held, it offers the other kinds.
    const auto* addLayer = findCommand("addContentLayer");
    auto* newLayer = new QAction(commandToolbarTitle(*addLayer), m_toolbar);
    newLayer->setProperty(actionProperty, commandObjectName(*addLayer));
    m_toolbarActions.push_back(newLayer);
    auto* newLayerButton = new QToolButton(m_toolbar);
    newLayerButton->setObjectName("newLayerButton");
    newLayerButton->setDefaultAction(newLayer);
    newLayerButton->setAutoRaise(true);
    newLayerButton->setPopupMode(QToolButton::DelayedPopup);
    newLayerButton->setMenu(m_layerMenu->makeNewLayerMenu(newLayerButton));
    newLayerButton->setStyleSheet("QToolButton::menu-indicator { image: none; }");
    QObject::connect(newLayer, &QAction::triggered, newLayerButton,
                     [this, addLayer] { m_mainMenu->dispatcher().perform(addLayer->id); });
    m_toolbar->addWidget(newLayerButton);

    // The adjustment kinds open on the press.
    const auto* adjustmentMenu = findCommand("newAdjustmentLayer");
    auto* adjustment = new QAction(commandToolbarTitle(*adjustmentMenu), m_toolbar);
    adjustment->setProperty(actionProperty, commandObjectName(*adjustmentMenu));
    m_toolbarActions.push_back(adjustment);
    auto* adjustmentButton = new QToolButton(m_toolbar);
    adjustmentButton->setObjectName("newAdjustmentLayerButton");
    adjustmentButton->setDefaultAction(adjustment);
    adjustmentButton->setAutoRaise(true);
    adjustmentButton->setPopupMode(QToolButton::InstantPopup);
    adjustmentButton->setMenu(m_layerMenu->makeAdjustmentLayerMenu(adjustmentButton));
    m_toolbar->addWidget(adjustmentButton);
}

} // namespace corvalo
