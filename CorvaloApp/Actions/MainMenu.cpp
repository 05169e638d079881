#include "CorvaloApp/Actions/MainMenu.hpp"

#include "QuorvinImageKit/UI/Tools/WindowActions.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace corvalo {

const std::vector<MenuSpec>& mainMenuSpec() {
    static const std::vector<MenuSpec> spec = {
        {QObject::tr("&File"),
         {{"newDocument", QObject::tr("New"), QKeySequence::New},
          {"openDocument", QObject::tr("Open…"), QKeySequence::Open},
          {"importFromDevice", QObject::tr("Import From Device…"), {}},
          {},
          {"performClose", QObject::tr("Close"), QKeySequence(Qt::CTRL | Qt::Key_W)},
          {"saveDocument", QObject::tr("Save"), QKeySequence::Save},
          {"saveDocumentAs", QObject::tr("Save As…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
          {"duplicateDocument", QObject::tr("Duplicate"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
          {"revertDocumentToSaved", QObject::tr("Revert to Saved"), {}},
          {},
          {"exportDocument", QObject::tr("Export…"), {}},
          {},
          {"printDocument", QObject::tr("Print…"), QKeySequence::Print},
          {},
          {"showPreferences", QObject::tr("Preferences…"), QKeySequence(Qt::CTRL | Qt::Key_Comma)},
          {"terminate", QObject::tr("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q)}},
         {}},
        {QObject::tr("&Edit"),
         {{"undo", QObject::tr("Undo"), QKeySequence::Undo},
          {"redo", QObject::tr("Redo"), QKeySequence::Redo},
          {},
          {"cut", QObject::tr("Cut"), QKeySequence::Cut},
          {"copy", QObject::tr("Copy"), QKeySequence::Copy},
          {"paste", QObject::tr("Paste"), QKeySequence::Paste},
          {"duplicate", QObject::tr("Duplicate"), {}},
          {"delete", QObject::tr("Delete"), {}}},
         {}},
        {QObject::tr("&View"),
         {{"zoomIn", QObject::tr("Zoom In"), QKeySequence::ZoomIn},
          {"zoomOut", QObject::tr("Zoom Out"), QKeySequence::ZoomOut},
          {"zoomToFit", QObject::tr("Zoom to Fit"), {}},
          {"zoom1To1", QObject::tr("Actual Pixels"), {}},
          {"zoom100Percent", QObject::tr("Print Size"), {}},
          {"centerPage", QObject::tr("Center Page"), {}},
          {},
          {"togglePixelGrid", QObject::tr("Show Pixel Grid"), {}},
          {"setSelectionAsMarchingAnts", QObject::tr("Selection as Marching Ants"), {}},
          {"setSelectionAsColorOverlay", QObject::tr("Selection as Color Overlay"), {}},
          {"setSelectionHidden", QObject::tr("Hide Selection"), {}},
          {},
          {"toggleLayerInspector", QObject::tr("Hide Layers"), {}},
          {"toggleToolsInspector", QObject::tr("Hide Tool Options"), {}},
          {"toggleHistogram", QObject::tr("Show Histogram"), {}},
          {"toggleViewOptionsBar", QObject::tr("Hide View Options"), {}},
          {"toggleAllInspectors", QObject::tr("Toolbar and Panels"), {}}},
         {}},
        {QObject::tr("&Tools"),
         {{"selectInfoToolGroup", QObject::tr("Info Tools"), {}},
          {"selectMaskingToolGroup", QObject::tr("Marquee Selection Tools"), {}},
          {"selectLassoToolGroup", QObject::tr("Lasso Tools"), {}},
          {"selectFillMaskingToolGroup", QObject::tr("Fill Selection Tools"), {}},
          {"selectBrushToolGroup", QObject::tr("Brush Tools"), {}},
          {"selectEraseToolGroup", QObject::tr("Erase Tools"), {}},
          {"selectFillToolGroup", QObject::tr("Fill Tools"), {}},
          {"selectTransformToolGroup", QObject::tr("Transform Tools"), {}},
          {"selectAdjustToolGroup", QObject::tr("Adjust Tools"), {}},
          {"selectRetouchToolGroup", QObject::tr("Retouch Tools"), {}},
          {"selectRepairToolGroup", QObject::tr("Repair Tools"), {}},
          {"selectDistortToolGroup", QObject::tr("Distort Tools"), {}}},
         {}},
        {QObject::tr("&Window"), {{"addDocumentWindow", QObject::tr("New Window"), {}}}, {}},
        {QObject::tr("&Help"),
         {{"showWhatsNew", QObject::tr("What's New"), {}},
          {"openWhatsNewInHelp", QObject::tr("What's New in Help"), {}},
          {"showAcknowledgments", QObject::tr("Acknowledgements"), {}}},
         {}},
    };
    return spec;
}

MainMenu::MainMenu(QMenuBar& menuBar, const std::vector<MenuSpec>& spec, ActionDispatcher dispatcher)
    : QObject(&menuBar), m_menuBar(menuBar), m_dispatcher(std::move(dispatcher)) {
    setObjectName("MainMenu");
    for (const MenuSpec& menu : spec) {
        m_menuBar.addMenu(addMenu(&m_menuBar, menu));
    }
}

QMenu* MainMenu::addMenu(QWidget* parent, const MenuSpec& spec) {
    auto* menu = new QMenu(spec.title, parent);
    m_menus.push_back(menu);
    for (const MenuRow& row : spec.rows) {
        if (row.action.empty()) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(row.title);
        item->setObjectName(QString::fromStdString(row.action));
        item->setShortcut(row.shortcut);
        // A shortcut belongs to its own window, never to every window at once.
        item->setShortcutContext(Qt::WindowShortcut);
        m_actions.push_back(item);
        connect(item, &QAction::triggered, this, [this, identifier = row.action] { m_dispatcher.perform(identifier); });
    }
    for (const MenuSpec& sub : spec.submenus) {
        menu->addMenu(addMenu(menu, sub));
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validate(*menu); });
    return menu;
}

void MainMenu::validate(QMenu& menu) {
    m_dispatcher.validationPass([&] {
        for (QAction* item : menu.actions()) {
            if (!item->isSeparator() && !item->menu() && !item->objectName().isEmpty()) {
                item->setEnabled(m_dispatcher.validate(item->objectName().toStdString(), item));
            }
        }
    });
}

void MainMenu::validateAll() {
    m_dispatcher.validationPass([&] {
        for (QMenu* menu : m_menus) {
            validate(*menu);
        }
    });
}

QAction* MainMenu::action(std::string_view identifier) const {
    for (QAction* item : m_actions) {
        if (item->objectName().toStdString() == identifier) {
            return item;
        }
    }
    return nullptr;
}

MainMenu* MainMenu::of(const QWidget* widget) {
    if (!widget || !widget->window()) {
        return nullptr;
    }
    return widget->window()->findChild<MainMenu*>("MainMenu");
}

void installWindowActionPerformer() {
    qik::ui::setWindowActionPerformer([](QWidget* window, std::string_view action) {
        MainMenu* menu = MainMenu::of(window);
        if (action.ends_with(':')) {
            action.remove_suffix(1);
        }
        return menu && menu->dispatcher().perform(action);
    });
}

} // namespace corvalo
