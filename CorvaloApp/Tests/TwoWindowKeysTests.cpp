// Keys as the display delivers them, with two document windows open: each key goes to a
// window's own focus object through the window system (the shortcut map, modal blocking),
// never to a widget directly. A closed dialog leaves no window active where nothing hands the
// keyboard back; the menu shortcuts must still reach the window typed into, and what is typed
// into a field, of a dialog or of the window, is never a tool key or an opacity digit.
#include "CorvaloApp/Actions/KeyEquivalentFilter.hpp"
#include "CorvaloApp/Application/ImageAppDelegate.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/foundation/UserDefaults.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <string>

namespace corvalo::test {
namespace {

class TwoWindowKeysTest : public LayeredWindowTest {
protected:
    void SetUp() override {
        LayeredWindowTest::SetUp();
        qApp->installEventFilter(&m_keys);
        m_previous = applicationResponder();
        m_delegate.terminate = [this] { ++quits; };
        setApplicationResponder(&m_delegate);
        other = controller().newDocument();
        ASSERT_FALSE(other->windowControllers().empty());
        otherWindow = other->windowControllers()[0].get();
        otherWindow->showWindow();
        ui::test::settle();
        for (auto* each : {otherWindow, window}) {
            each->canvasView().setAutoFittingZoom(false);
            each->canvasView().setZoomFactor(2);
        }
        window->selectItems({layers["L1"]}, false);
        QApplication::setActiveWindow(window->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
        window->canvasView().setFocus();
        ui::test::settle();
    }
    void TearDown() override {
        setApplicationResponder(m_previous);
        qApp->removeEventFilter(&m_keys);
        LayeredWindowTest::TearDown();
    }
    // A key as the display sends it to the window holding the widget.
    static void press(QWidget& target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target.window()->windowHandle(), key, modifiers);
        ui::test::settle();
    }
    static void type(QWidget& target, const std::string& text) {
        for (const char c : text) {
            QTest::keyClick(target.window()->windowHandle(), c);
        }
        ui::test::settle();
    }
    [[nodiscard]] std::string activeGroup() const { return window->tools().activeToolGroupName().value_or(""); }
    [[nodiscard]] static bool hasSelection(const ImageDocumentWindowController& each) {
        const auto page = each.selectedPage();
        return page && page->selectionMask() && !page->selectionMask()->isEmpty();
    }

    std::shared_ptr<ImageDocument> other;
    ImageDocumentWindowController* otherWindow = nullptr;
    int quits = 0;

private:
    KeyEquivalentFilter m_keys;
    ImageAppDelegate m_delegate{fnd::UserDefaults::standard()};
    ActionResponder* m_previous = nullptr;
};

TEST_F(TwoWindowKeysTest, APathTypedIntoTheOpenDialogChangesNothingAndTheMenuShortcutsStillReachTheWindow) {
    const std::string path = "/tmp/v5b/0cm.png";
    int panels = 0;
    QString typed;
    // The open panel as the program shows it: modal over the active window, typed into.
    controller().runOpenPanel = [&] {
        ++panels;
        QDialog panel(QApplication::activeWindow());
        auto* pathField = new QLineEdit(&panel);
        pathField->setObjectName("fileNameEdit");
        (new QVBoxLayout(&panel))->addWidget(pathField);
        // Typed at once, as a quick hand types while the panel opens, and closed by its key.
        QTimer::singleShot(0, &panel, [&] {
            auto* field = panel.findChild<QLineEdit*>("fileNameEdit");
            if (field) {
                field->setFocus();
            }
            for (const char c : path) {
                QTest::keyClick(panel.windowHandle(), c);
            }
            typed = field ? field->text() : QString();
            // The first Escape may only close the completion list under the field.
            for (int i = 0; i < 2 && panel.isVisible(); ++i) {
                QTest::keyClick(panel.windowHandle(), Qt::Key_Escape);
            }
            panel.reject();
        });
        panel.exec();
        return std::vector<std::filesystem::path>{};
    };
    const std::string group = activeGroup();
    ASSERT_EQ(layers["L1"]->opacity(), 1.0);

    press(window->canvasView(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(typed.toStdString(), path) << "the path went into the panel's field";
    EXPECT_EQ(activeGroup(), group) << "no letter of the path chose a tool";
    EXPECT_EQ(layers["L1"]->opacity(), 1.0) << "no digit of the path set the opacity";
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(page->undoManager()->canUndo());

    // The panel closed and nothing gave the keyboard back: the keys still reach this window's
    // menu, not its tools.
    press(window->canvasView(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(panels, 2) << "Ctrl+O after the panel closed";
    EXPECT_EQ(activeGroup(), group);
    press(window->canvasView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(hasSelection(*window)) << "Ctrl+A selects in the window typed into";
    EXPECT_FALSE(hasSelection(*otherWindow));
    press(window->canvasView(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1) << "Ctrl+Q after the panel closed";
}

TEST_F(TwoWindowKeysTest, TheMenuShortcutsReachTheWindowTypedIntoWhicheverQtCountedActive) {
    // Qt counts the other window active while the display sends the keys to this one.
    QApplication::setActiveWindow(otherWindow->window());
    ui::test::settle();
    press(window->canvasView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(hasSelection(*window));
    EXPECT_FALSE(hasSelection(*otherWindow));
    EXPECT_EQ(QApplication::activeWindow(), window->window());
    // And the other way, into the other window.
    otherWindow->canvasView().setFocus();
    press(otherWindow->canvasView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(hasSelection(*otherWindow));
    press(otherWindow->canvasView(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
}

TEST_F(TwoWindowKeysTest, LettersAndDigitsTypedIntoTheWindowsFieldsChooseNoToolAndSetNoOpacity) {
    // Every field the window shows with each group's pane: the number fields turn letters
    // down, and the keys must still be theirs.
    int fields = 0;
    for (int g = 0; g < toolGroupCount; ++g) {
        const auto kind = static_cast<ToolGroupKind>(g);
        window->tools().performGroupAction(kind);
        ui::test::settle();
        const std::string group = activeGroup();
        for (auto* field : window->window()->findChildren<QLineEdit*>()) {
            window->tools().performGroupAction(kind);
            ui::test::settle();
            if (!field->isVisible() || !field->isEnabled() || field->isReadOnly()) {
                continue;
            }
            ++fields;
            // Clicked into, as a user does.
            QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
            ui::test::settle();
            ASSERT_EQ(QApplication::focusWidget(), field) << group << " " << field->objectName().toStdString();
            type(*field, "v5b0");
            const auto name = group + " " + field->objectName().toStdString();
            EXPECT_EQ(activeGroup(), group) << name;
            EXPECT_EQ(layers["L1"]->opacity(), 1.0) << name;
            EXPECT_EQ(QApplication::focusWidget(), field) << name;
        }
    }
    EXPECT_GT(fields, toolGroupCount) << "the panes' fields were found";
    // Back on the canvas the same keys are the tools' and the opacity's again.
    window->canvasView().setFocus();
    type(window->canvasView(), "v");
    EXPECT_EQ(activeGroup(), "TransformToolGroup");
    type(window->canvasView(), "5");
    EXPECT_LT(layers["L1"]->opacity(), 1.0);
}

} // namespace
} // namespace corvalo::test
