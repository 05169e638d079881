// The names a user reads in the real window: menu items keep a literal '&' of their titles,
// and no toolbar button, panel header or tooltip shows a class name instead of a title.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/WindowToolGroupsController.hpp"
#include "CorvaloApp/Window/WindowToolbar.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolBar>

#include <set>

namespace corvalo::test {
namespace {

// The text as Qt draws it on a menu item or button: "&&" is a literal '&', a lone '&' marks
// the shortcut letter and is not drawn.
QString drawnText(const QString& text) {
    QString drawn;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        drawn += text[i];
    }
    return drawn;
}

// Every item of the menu and its submenus, each menu validated first as it is before it opens.
void collectItems(QMenu& menu, std::vector<QAction*>& into) {
    menu.aboutToShow();
    for (QAction* item : menu.actions()) {
        if (item->isSeparator()) {
            continue;
        }
        into.push_back(item);
        if (item->menu()) {
            collectItems(*item->menu(), into);
        }
    }
}

class WindowNamesTest : public LayeredWindowTest {};

TEST_F(WindowNamesTest, MenuItemsShowTheAmpersandOfTheirTitles) {
    window->selectItems({layers["L1"]}, false);
    std::vector<QAction*> items;
    auto* main = qobject_cast<QMainWindow*>(window->window());
    ASSERT_NE(main, nullptr);
    for (QAction* top : main->menuBar()->actions()) {
        if (top->menu()) {
            collectItems(*top->menu(), items);
        }
    }
    const auto mainMenuItems = items.size();
    // The layer panel's menus and the toolbar's menus of new layers.
    collectItems(*window->layerTableController().ui().contextMenu, items);
    for (QMenu* menu : main->findChildren<QMenu*>()) {
        if (menu->objectName() == "newAdjustmentLayerMenu" || menu->objectName() == "newLayerMenu") {
            collectItems(*menu, items);
        }
    }
    ASSERT_GT(items.size(), mainMenuItems);

    std::set<QString> drawn;
    for (QAction* item : items) {
        // A shortcut mark before a space is never meant: it is a title's '&' that Qt swallowed.
        static const QRegularExpression lostAmpersand("(^|[^&])(&&)*&( |$)");
        EXPECT_FALSE(lostAmpersand.match(item->text()).hasMatch()) << item->text().toStdString();
        drawn.insert(drawnText(item->text()));
    }
    for (const char* title : {"Brightness & Contrast", "Hue & Saturation", "Bevel & Emboss"}) {
        EXPECT_TRUE(drawn.contains(title)) << title;
    }
}

TEST_F(WindowNamesTest, MenuBarTitlesShowTheirNamesWithTheirShortcutLetters) {
    auto* main = qobject_cast<QMainWindow*>(window->window());
    ASSERT_NE(main, nullptr);
    std::set<QString> drawn;
    for (QAction* top : main->menuBar()->actions()) {
        EXPECT_FALSE(drawnText(top->text()).contains(u'&')) << top->text().toStdString();
        drawn.insert(drawnText(top->text()));
    }
    for (const char* title : {"File", "Edit", "View", "Tools", "Window", "Help", "Layer"}) {
        EXPECT_TRUE(drawn.contains(title)) << title;
    }
    for (QAction* top : main->menuBar()->actions()) {
        if (drawnText(top->text()) == "File") {
            EXPECT_EQ(top->text(), "&File");
        }
    }
}

// "RegularBrushTool", "BrushToolGroup", "MoveToolViewController": an identifier, not a title.
const QRegularExpression& classLikeName() {
    static const QRegularExpression pattern("\\b\\w*[a-z][A-Z]\\w*(Tool|Group|Controller)\\b");
    return pattern;
}

void expectNoClassNames(const QWidget& root, const std::string& when) {
    const auto check = [&](const QString& text, const QObject& owner) {
        EXPECT_FALSE(classLikeName().match(text).hasMatch())
            << when << ": " << owner.metaObject()->className() << " \"" << owner.objectName().toStdString()
            << "\" shows \"" << text.toStdString() << '"';
    };
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root)) {
            continue;
        }
        check(widget->toolTip(), *widget);
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            check(button->text(), *button);
        }
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            check(label->text(), *label);
        }
    }
    for (const QAction* action : root.findChildren<QAction*>()) {
        check(action->text(), *action);
        check(action->toolTip(), *action);
    }
}

TEST_F(WindowNamesTest, TheToolbarAndTheToolPanelsShowTitlesNotClassNames) {
    window->selectItems({layers["L1"]}, false);
    window->mainMenu().dispatcher().perform("toggleToolsInspector");
    ui::test::settle();
    auto* main = window->window();
    expectNoClassNames(*main, "a new window");
    for (int kind = 0; kind < toolGroupCount; ++kind) {
        window->tools().performGroupAction(static_cast<ToolGroupKind>(kind), true);
        ui::test::settle();
        expectNoClassNames(*main, "group " + std::to_string(kind));
    }
}

} // namespace
} // namespace corvalo::test
