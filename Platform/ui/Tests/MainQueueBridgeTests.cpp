#include "Platform/ui/Accessibility.hpp"
#include "Platform/ui/MainQueueBridge.hpp"

#include "Platform/dispatch/Dispatch.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QProxyStyle>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(MainQueueBridge, NestedQtLoopRunsWorkQueuedFromOtherThreads) {
    const auto bridge = ui::installMainQueueBridge();
    std::vector<int> order;
    QEventLoop outer;
    QEventLoop inner;
    // A nested loop stands for an application-modal dialog: work that a background thread
    // queues for the main thread must run inside it, in queue order.
    QTimer::singleShot(0, [&] {
        std::thread worker([&] {
            for (int i = 0; i < 5; ++i) {
                dispatch::mainQueue()->async([&order, i] { order.push_back(i); });
            }
            dispatch::mainQueue()->async([&] { inner.quit(); });
        });
        inner.exec();
        worker.join();
        outer.quit();
    });
    QTimer::singleShot(2000, &outer, [&] { outer.quit(); });
    outer.exec();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// Work that queued work queues comes after the events posted before it: a view's copy of a
// new picture, posted while the picture's announcement runs, is not held back by the work
// the announcement queues behind it.
TEST(MainQueueBridge, WorkQueuedWhileDrainingRunsAfterTheEventsPostedMeanwhile) {
    const auto bridge = ui::installMainQueueBridge();
    std::vector<std::string> order;
    QObject receiver;
    dispatch::mainQueue()->async([&] {
        order.push_back("announcement");
        QMetaObject::invokeMethod(
            &receiver, [&] { order.push_back("copy"); }, Qt::QueuedConnection);
        dispatch::mainQueue()->async([&] { order.push_back("queued behind"); });
    });
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (order.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"announcement", "copy", "queued behind"}));
}

TEST(MainQueueBridge, WorkQueuedBeforeInstallRunsAndRemovalStopsWaking) {
    bool ran = false;
    dispatch::mainQueue()->async([&] { ran = true; });
    {
        const auto bridge = ui::installMainQueueBridge();
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran);
    }
    bool late = false;
    dispatch::mainQueue()->async([&] { late = true; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
    dispatch::drainMain();
    EXPECT_TRUE(late);
}

class StillStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_Widget_Animation_Duration) {
            return 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

TEST(Accessibility, ReduceMotionFollowsTheStylesAnimationDuration) {
    QWidget moving;
    EXPECT_FALSE(ui::reduceMotion(&moving));
    EXPECT_FALSE(ui::reduceMotion());
    StillStyle style;
    QWidget still;
    still.setStyle(&style);
    EXPECT_TRUE(ui::reduceMotion(&still));
    EXPECT_FALSE(ui::reduceMotion(&moving));
}

} // namespace
