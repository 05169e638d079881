/*
 * Checks three small views through real widgets: which child the switcher holds and where, when a
 * colour gets painted, and whether a click moves the focus. The switcher's test processes events
 * before it reads a view's position, because the layout does its work then. The colour test
 * compares one pixel of a grabbed picture, and the focus test first needs an active window.
 */
#include "QuorvinToolKit/UI/Views/ViewSwitcher.hpp"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace qtk::ui;

TEST(ViewSwitcher, ShowsOneViewPinnedToItsEdgesAndHandsBackTheReplacedOne) {
    QWidget window;
    auto* switcher = new ViewSwitcher(&window);
    switcher->setGeometry(10, 10, 200, 120);
    window.resize(300, 200);
    window.show();

    // Declared after the window, so they are destroyed before it. A view still inside the switcher
    // would leave its parent then, and not be deleted twice.
    auto first = std::make_unique<QWidget>();
    auto second = std::make_unique<QWidget>();
    switcher->setContentView(first.get());
    QApplication::processEvents();
    EXPECT_EQ(first->parentWidget(), switcher);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 200, 120));

    // The same view again changes nothing.
    switcher->setContentView(first.get());
    EXPECT_EQ(switcher->layout()->count(), 1);
    EXPECT_EQ(switcher->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);

    switcher->setContentView(second.get());
    // Resizing after the swap proves that the layout now drives the second view: 200 by 120
    // becomes 240 by 90.
    switcher->resize(240, 90);
    QApplication::processEvents();
    EXPECT_EQ(switcher->contentView(), second.get());
    EXPECT_EQ(second->geometry(), QRect(0, 0, 240, 90));
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(switcher->layout()->count(), 1);
    EXPECT_EQ(switcher->size(), QSize(240, 90)) << "the switcher keeps its own size";

    switcher->setContentView(nullptr);
    EXPECT_EQ(switcher->contentView(), nullptr);
    EXPECT_EQ(second->parentWidget(), nullptr);
    EXPECT_EQ(switcher->layout()->count(), 0);
    EXPECT_TRUE(switcher->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
}

TEST(ColorView, ShowsItsColourOnlyOnceWoken) {
    ColorView view;
    view.resize(20, 20);
    EXPECT_EQ(view.grab().toImage().pixelColor(10, 10), view.palette().color(QPalette::Window));
    view.awakeFromNib();
    EXPECT_EQ(view.grab().toImage().pixelColor(10, 10), QColor(Qt::red));

    ColorView blue;
    blue.resize(20, 20);
    blue.setColor(QColor(Qt::blue));
    blue.awakeFromNib();
    // Blue was applied on waking, so green changes only the stored colour.
    blue.setColor(QColor(Qt::green));
    EXPECT_EQ(blue.grab().toImage().pixelColor(10, 10), QColor(Qt::blue));
}

TEST(KeyView, TakesFocusWhenClickedInAWindow) {
    QWidget window;
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    auto* keyView = new KeyView(&window);
    keyView->setGeometry(0, 0, 50, 50);
    window.show();
    QApplication::setActiveWindow(&window);
    // Another widget asks for the focus first, so the key view has to win it through the click.
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(keyView, Qt::LeftButton);
    EXPECT_TRUE(keyView->hasFocus());
}

} // namespace
