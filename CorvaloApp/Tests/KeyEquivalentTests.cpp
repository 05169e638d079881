// How keys meet the menus' shortcuts.
#include "CorvaloApp/Actions/KeyEquivalentFilter.hpp"
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

#include <map>

namespace corvalo::test {
namespace {

// A window that records the keys it receives, with a menu whose actions count their runs.
class KeyWindow final : public QMainWindow {
public:
    // Keys that neither the filter nor a shortcut kept for itself, in the order they came.
    std::vector<int> keys;

protected:
    // QTest presses modifier keys on their own; only the keys themselves count.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Control && event->key() != Qt::Key_Shift) {
            keys.push_back(event->key());
        }
    }
};

// Stands in for the whole responder chain: it counts what is run and lets a test switch single
// commands off.
class Responder final : public ActionResponder {
public:
    // The transparent comparison lets find() take a string_view without building a string.
    std::map<std::string, int, std::less<>> runs;
    std::map<std::string, bool, std::less<>> enabled;
    std::optional<bool> validateAction(std::string_view action, QAction*) override {
        const auto it = enabled.find(action);
        // A command no test has mentioned counts as enabled.
        return it == enabled.end() ? std::optional<bool>(true) : std::optional<bool>(it->second);
    }
    bool performAction(std::string_view action) override {
        ++runs[std::string(action)];
        return true;
    }
};

class KeyEquivalentTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Installed on the application, the filter sees key events before the widgets do. It is
        // taken off again in TearDown.
        qApp->installEventFilter(&filter);
        // The letter B appears plain, with Ctrl and with Shift, to tell the three apart. The
        // Backspace command sits in a submenu, so finding it takes a search below the top level.
        const std::vector<MenuSpec> spec = {
            {"Tools",
             {{"plainB", "B", QKeySequence(Qt::Key_B)},
              {"commandB", "Ctrl B", QKeySequence(Qt::CTRL | Qt::Key_B)},
              {"shiftB", "Shift B", QKeySequence(Qt::SHIFT | Qt::Key_B)},
              {"plainX", "X", QKeySequence(Qt::Key_X)}},
             {{"Layer", {{"deleteLayer", "Delete Layer", QKeySequence(Qt::Key_Backspace)}}, {}}}},
        };
        menu = new MainMenu(*window.menuBar(), spec,
                            ActionDispatcher([this] { return std::vector<ActionResponder*>{&responder}; }));
        window.setCentralWidget(new QWidget);
        window.centralWidget()->setFocusPolicy(Qt::StrongFocus);
        window.show();
        QApplication::setActiveWindow(&window);
        // Qt matches window shortcuts in the active window, so without this wait the presses could
        // miss them.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.centralWidget()->setFocus();
    }
    void TearDown() override {
        qApp->removeEventFilter(&filter);
        AppTest::TearDown();
    }
    // Keys go to the focused central widget, which has no use for them, and so pass on to its
    // parent, where KeyWindow records them.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.centralWidget(), static_cast<Qt::Key>(key), modifiers);
    }

    KeyEquivalentFilter filter;
    KeyWindow window;
    Responder responder;
    MainMenu* menu = nullptr;
};

TEST_F(KeyEquivalentTest, ToolLettersReachTheWindowOthersMatchAsUsual) {
    press(Qt::Key_B);
    // The menu does give plain B a shortcut, yet the key goes past it to the window.
    EXPECT_EQ(responder.runs["plainB"], 0);
    ASSERT_EQ(window.keys.size(), 1u);
    EXPECT_EQ(window.keys[0], Qt::Key_B);

    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(responder.runs["commandB"], 1);
    press(Qt::Key_B, Qt::ShiftModifier);
    EXPECT_EQ(responder.runs["shiftB"], 1);
    // A letter outside the twelve is a shortcut like any other.
    press(Qt::Key_X);
    EXPECT_EQ(responder.runs["plainX"], 1);
    // Still just the first B: a key that ran a command did not reach the window as well.
    EXPECT_EQ(window.keys.size(), 1u);
}

TEST_F(KeyEquivalentTest, ShortcutsFireOnlyForEnabledCommands) {
    responder.enabled["commandB"] = false;
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(responder.runs["commandB"], 0);
    // No menu was opened, so it was the key press that had the command validated and disabled.
    EXPECT_FALSE(menu->action("commandB")->isEnabled());
    responder.enabled["commandB"] = true;
    // Works again only because the press validates anew; a QAction left disabled would not answer
    // its shortcut.
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(responder.runs["commandB"], 1);
}

TEST_F(KeyEquivalentTest, DeleteRunsTheBackspaceCommandAndGoesOn) {
    ASSERT_EQ(KeyEquivalentFilter::backspaceItem(*window.menuBar()), menu->action("deleteLayer"));
    press(Qt::Key_Delete);
    EXPECT_EQ(responder.runs["deleteLayer"], 1);
    // Running the command does not use up the key: the window gets Delete too.
    ASSERT_EQ(window.keys.size(), 1u);
    EXPECT_EQ(window.keys[0], Qt::Key_Delete);
    // A disabled command is validated first and not run.
    responder.enabled["deleteLayer"] = false;
    press(Qt::Key_Delete);
    EXPECT_EQ(responder.runs["deleteLayer"], 1);
    EXPECT_EQ(window.keys.size(), 2u);
}

TEST_F(KeyEquivalentTest, BackspaceRunsNoMenuCommand) {
    press(Qt::Key_Backspace);
    // Backspace is this command's own shortcut, and still pressing it leaves the command alone;
    // Delete is the key that runs it.
    EXPECT_EQ(responder.runs["deleteLayer"], 0);
    ASSERT_EQ(window.keys.size(), 1u);
    EXPECT_EQ(window.keys[0], Qt::Key_Backspace);
}

TEST_F(KeyEquivalentTest, TheDocumentWindowMenuRoutesAlongTheChain) {
    auto document = controller().newDocument();
    auto& main = document->windowControllers()[0]->mainMenu();
    // The window answers Undo, the document Save, the delegate (absent here) nothing.
    EXPECT_TRUE(main.dispatcher().validate("saveDocument", nullptr));
    EXPECT_FALSE(main.dispatcher().validate("undo", nullptr));
    EXPECT_FALSE(main.dispatcher().validate("showPreferences", nullptr));
    // A page's rename is in the container's history, which Undo reaches from the pages list.
    document->windowControllers()[0]->selection().setMostSelectedItemID(std::string(WindowSelection::pagesItemID));
    (*document->pageContainer())[0]->setTitle("Renamed");
    EXPECT_TRUE(main.dispatcher().validate("undo", nullptr));
    // Refreshes the titles as well as the enabled states, so Undo now names the step it would take
    // back.
    main.validateAll();
    EXPECT_EQ(main.action("undo")->text(), "Undo Rename Page");
    EXPECT_TRUE(main.dispatcher().perform("undo"));
    EXPECT_NE((*document->pageContainer())[0]->title(), "Renamed");
}

} // namespace
} // namespace corvalo::test
