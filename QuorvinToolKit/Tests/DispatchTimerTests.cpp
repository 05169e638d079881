/*
 * Runs timers with a 2 ms interval on real queues and checks when, and on which queue, their
 * handler is called. makeTimer builds a timer that is scheduled but still suspended and whose
 * handler counts into the shared atomics of a Counter; the tests then resume, suspend or release
 * it and watch the count. State changes are queued on the timer's own queue, so a test calls
 * settle before it reads the final state. That something fires is shown by waitForFirings, which
 * has a deadline, and that nothing fires by a fixed sleep.
 */
#include "QuorvinToolKit/Dispatch/DispatchTimer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Waits until every change queued so far on the timer's queue has run.
void settle(const qtk::DispatchTimer& timer) {
    timer.queue()->sync([] {});
}

// The handler captures a copy of this struct. The shared pointers make that copy count into the
// same atomics as the test's own, and keep them alive for a firing that lands after the test's
// Counter has gone.
struct Counter {
    std::shared_ptr<std::atomic<int>> fired = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> wrongQueue = std::make_shared<std::atomic<bool>>(false);
};

std::shared_ptr<qtk::DispatchTimer> makeTimer(const dispatch::QueuePtr& handlerQueue, const Counter& counter) {
    auto timer = qtk::DispatchTimer::make(dispatch::TimerSource::Flags::none, handlerQueue);
    std::weak_ptr<qtk::DispatchTimer> weak = timer;
    timer->setEventHandler(dispatch::QoS::unspecified, [counter, handlerQueue, weak] {
        if (handlerQueue && !handlerQueue->isCurrent()) {
            *counter.wrongQueue = true;
        }
        counter.fired->fetch_add(1);
    });
    timer->schedule(dispatch::now(), 2ms, 0ms);
    return timer;
}

// Polls until n firings are counted or five seconds have passed. The last load decides, so a
// firing that arrives right at the deadline still counts.
bool waitForFirings(const Counter& counter, int n) {
    const auto deadline = dispatch::now() + 5s;
    while (counter.fired->load() < n && dispatch::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    return counter.fired->load() >= n;
}

TEST(DispatchTimer, NewTimerIsSuspendedAndDoesNotFire) {
    Counter counter;
    auto timer = makeTimer(dispatch::makeSerialQueue("handler"), counter);
    EXPECT_TRUE(timer->isSupended());
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(counter.fired->load(), 0);
}

TEST(DispatchTimer, FiresOnTheGivenQueueNeverItsOwn) {
    Counter counter;
    auto handlerQueue = dispatch::makeSerialQueue("handler");
    auto timer = makeTimer(handlerQueue, counter);
    timer->resume();
    ASSERT_TRUE(waitForFirings(counter, 3));
    EXPECT_FALSE(*counter.wrongQueue);
    EXPECT_FALSE(timer->isSupended());
}

TEST(DispatchTimer, FiresOnTheDefaultGlobalQueueWithoutOne) {
    Counter counter;
    auto timer = makeTimer(nullptr, counter);
    timer->resume();
    EXPECT_TRUE(waitForFirings(counter, 1));
}

TEST(DispatchTimer, SuspendAndResumeAreIgnoredInTheStateTheyWouldReach) {
    {
        Counter counter;
        auto timer = makeTimer(dispatch::makeSerialQueue("handler"), counter);
        timer->resume();
        // If resumes were counted, the single suspend below would leave the timer running.
        timer->resume();
        timer->suspend();
        settle(*timer);
        EXPECT_TRUE(timer->isSupended());
        std::this_thread::sleep_for(10ms); // a firing already queued may still land
        // Read only after the pause, or a late firing would look like one made while suspended.
        const int before = counter.fired->load();
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(counter.fired->load(), before);
    }
    {
        Counter counter;
        auto timer = makeTimer(dispatch::makeSerialQueue("handler"), counter);
        timer->suspend();
        timer->suspend();
        timer->resume();
        settle(*timer);
        EXPECT_FALSE(timer->isSupended());
        EXPECT_TRUE(waitForFirings(counter, 2));
    }
}

TEST(DispatchTimer, ReleasingSuspendedOrUnscheduledTimersIsSafe) {
    Counter counter;
    {
        auto timer = makeTimer(dispatch::makeSerialQueue("handler"), counter);
        settle(*timer);
    }
    { auto timer = qtk::DispatchTimer::make(); }
    {
        auto timer = makeTimer(dispatch::makeSerialQueue("handler"), counter);
        timer->resume();
        timer->suspend();
        // Released right away, while changes are still queued: they keep it alive.
    }
    std::this_thread::sleep_for(30ms);
    SUCCEED();
}

TEST(DispatchTimer, ReleasedRunningTimerStopsFiring) {
    Counter counter;
    {
        auto timer = makeTimer(dispatch::makeSerialQueue("handler"), counter);
        timer->resume();
        // Waiting for one firing makes sure that the timer is really running when the block
        // releases it.
        ASSERT_TRUE(waitForFirings(counter, 1));
    }
    std::this_thread::sleep_for(10ms);
    const int before = counter.fired->load();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(counter.fired->load(), before);
}

TEST(DispatchTimerDeathTest, CallFromTheTimersOwnQueueIsRefused) {
    // The threadsafe style runs the test binary anew for the death check instead of only forking,
    // which matters here because queues may already have threads in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto timer = qtk::DispatchTimer::make();
            timer->queue()->sync([&] { timer->resume(); });
        },
        "com.quorvin-it.QuorvinToolKit.DispatchTimer");
}

} // namespace
