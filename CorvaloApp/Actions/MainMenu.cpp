#include "CorvaloApp/Actions/MainMenu.hpp"

#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/UI/Tools/PanelText.hpp"
#include "QuorvinImageKit/UI/Tools/WindowActions.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace corvalo {

const std::vector<MenuSpec>& mainMenuSpec() {
    static const std::vector<MenuSpec> spec = [] {
        std::vector<MenuSpec> menus;
        for (const auto& section : mainMenuLayout()) {
            MenuSpec menu{qik::ui::itemText(QString::fromStdString(fnd::localizedString(section.titleKey))), {}, {}};
            for (const auto id : section.rows) {
                const auto* command = id.empty() ? nullptr : findCommand(id);
                if (!command) {
                    menu.rows.push_back({});
                    continue;
                }
                menu.rows.push_back({std::string(command->id), commandTitle(*command), command->shortcut});
            }
            menus.push_back(std::move(menu));
        }
        return menus;
    }();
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
