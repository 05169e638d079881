#include "CorvaloApp/Actions/MainMenu.hpp"

#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Resources/Icons.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/UI/Tools/WindowActions.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace corvalo {

namespace {

RecentDocumentsSource& recentDocumentsSource() {
    static RecentDocumentsSource source;
    return source;
}

// Filled each time it opens, so it shows the list as it is then. A document's item holds its
// path as data.
void fillOpenRecentMenu(QMenu& menu) {
    menu.clear();
    const RecentDocumentsSource& source = recentDocumentsSource();
    const auto urls = source.urls ? source.urls() : std::vector<std::filesystem::path>{};
    for (const auto& url : urls) {
        QAction* item = menu.addAction(QString::fromStdString(url.filename().string()));
        item->setToolTip(QString::fromStdString(url.string()));
        item->setData(QString::fromStdString(url.string()));
        QObject::connect(item, &QAction::triggered, &menu, [url] {
            if (const auto& open = recentDocumentsSource().open) {
                open(url);
            }
        });
    }
    if (!urls.empty()) {
        menu.addSeparator();
    }
    QAction* clear =
        menu.addAction(QString::fromStdString(fnd::localizedString("Clear Menu", "Open Recent menu item")));
    // No object name: the list's items are no command rows (named items are).
    clear->setData(QStringLiteral("clearRecentDocuments"));
    clear->setEnabled(!urls.empty() && source.clear);
    QObject::connect(clear, &QAction::triggered, &menu, [] {
        if (const auto& clearList = recentDocumentsSource().clear) {
            clearList();
        }
    });
}

} // namespace

void setRecentDocumentsSource(RecentDocumentsSource source) { recentDocumentsSource() = std::move(source); }

namespace {

MenuSpec mainMenuSpecOf(const MenuSection& section) {
    // The menus' titles are written with their shortcut letter ("&File"): not escaped.
    MenuSpec menu{QString::fromStdString(fnd::localizedString(section.titleKey)), {}, {}, section.submenusAt};
    for (const auto id : section.rows) {
        const auto* command = id.empty() ? nullptr : findCommand(id);
        if (!command) {
            menu.rows.push_back({});
            continue;
        }
        menu.rows.push_back({std::string(command->id), commandTitle(*command), command->shortcut});
    }
    for (const auto& sub : section.submenus) {
        menu.submenus.push_back(mainMenuSpecOf(sub));
    }
    return menu;
}

} // namespace

const std::vector<MenuSpec>& mainMenuSpec() {
    static const std::vector<MenuSpec> spec = [] {
        std::vector<MenuSpec> menus;
        for (const auto& section : mainMenuLayout()) {
            menus.push_back(mainMenuSpecOf(section));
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
    addOpenRecentMenu();
}

void MainMenu::addOpenRecentMenu() {
    QAction* open = action("openDocument");
    if (!open) {
        return;
    }
    for (QMenu* menu : m_menus) {
        const QList<QAction*> items = menu->actions();
        const auto at = items.indexOf(open);
        if (at < 0) {
            continue;
        }
        auto* recent =
            new QMenu(QString::fromStdString(fnd::localizedString("Open &Recent", "Open Recent menu title")), menu);
        recent->setObjectName(QStringLiteral("openRecentMenu"));
        menu->insertMenu(at + 1 < items.size() ? items[at + 1] : nullptr, recent);
        fillOpenRecentMenu(*recent);
        connect(recent, &QMenu::aboutToShow, this, [recent] { fillOpenRecentMenu(*recent); });
        return;
    }
}

QMenu* MainMenu::addMenu(QWidget* parent, const MenuSpec& spec) {
    auto* menu = new QMenu(spec.title, parent);
    m_menus.push_back(menu);
    const auto addSubmenusAt = [&](std::size_t index) {
        for (std::size_t i = 0; i < spec.submenus.size() && i < spec.submenusAt.size(); ++i) {
            if (spec.submenusAt[i] == index) {
                menu->addMenu(addMenu(menu, spec.submenus[i]));
            }
        }
    };
    for (std::size_t index = 0; index < spec.rows.size(); ++index) {
        addSubmenusAt(index);
        const MenuRow& row = spec.rows[index];
        if (row.action.empty()) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(row.title);
        // The commands with a picture of their own (open, save, undo, the zooms) show it.
        item->setIcon(commandIcon(row.action));
        item->setObjectName(QString::fromStdString(row.action));
        item->setShortcut(row.shortcut);
        // A shortcut belongs to its own window, never to every window at once.
        item->setShortcutContext(Qt::WindowShortcut);
        m_actions.push_back(item);
        connect(item, &QAction::triggered, this, [this, identifier = row.action] { m_dispatcher.perform(identifier); });
    }
    // Submenus without a place, or placed past the last row, follow the rows.
    for (std::size_t i = 0; i < spec.submenus.size(); ++i) {
        if (i >= spec.submenusAt.size() || spec.submenusAt[i] >= spec.rows.size()) {
            menu->addMenu(addMenu(menu, spec.submenus[i]));
        }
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
