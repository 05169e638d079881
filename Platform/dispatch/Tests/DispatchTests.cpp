#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/dispatch/Dispatch_p.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"
#include "Platform/dispatch/TimerSource.hpp"

#include <gtest/gtest.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <sched.h>

using namespace std::chrono_literals;

namespace {

TEST(SerialQueue, RunsWorkOneAtATimeInSubmissionOrder) {
    auto queue = dispatch::makeSerialQueue("test.serial");
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    dispatch::Group group;
    for (int i = 0; i < 500; ++i) {
        queue->async(group, [&, i] {
            if (running.fetch_add(1) != 0) {
                overlapped = true;
            }
            order.push_back(i); // unsynchronised on purpose: the queue serialises
            running.fetch_sub(1);
        });
    }
    ASSERT_TRUE(group.wait(10s));
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(order[i], i);
    }
}

TEST(SerialQueue, SyncWaitsAndKnowsItsQueue) {
    auto queue = dispatch::makeSerialQueue("test.sync");
    EXPECT_FALSE(queue->isCurrent());
    bool inside = false;
    queue->sync([&] { inside = queue->isCurrent(); });
    EXPECT_TRUE(inside);
    EXPECT_EQ(queue->label(), "test.sync");
}

TEST(SerialQueue, NestedSyncFromManyPoolWorkersDoesNotStarve) {
    // More blocking callers than cores: the pool must keep runnable workers.
    auto target = dispatch::makeSerialQueue("test.target");
    auto concurrent = dispatch::globalQueue();
    dispatch::Group group;
    std::atomic<int> done{0};
    const int callers = static_cast<int>(dispatch::availableProcessors()) * 3 + 2;
    for (int i = 0; i < callers; ++i) {
        concurrent->async(group, [&] { target->sync([&] { done.fetch_add(1); }); });
    }
    ASSERT_TRUE(group.wait(20s));
    EXPECT_EQ(done.load(), callers);
}

// The threads of this process, from the kernel's count.
long processThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Threads:")) {
            return std::stol(line.substr(8));
        }
    }
    return -1;
}

TEST(SerialQueue, WorkersWaitingForTheMainThreadStopAtACeiling) {
    // One worker blocked per item while the main thread is busy: the pool added a thread for
    // each (2093 for a file of 2000 pages) and ran out of address space.
    const long before = processThreadCount();
    ASSERT_GT(before, 0);
    constexpr int items = 400;
    std::atomic<int> done{0};
    std::vector<dispatch::QueuePtr> queues;
    for (int i = 0; i < items; ++i) {
        queues.push_back(dispatch::makeSerialQueue("test.waits-for-main"));
        queues.back()->async([&] { dispatch::mainQueue()->sync([&] { done.fetch_add(1); }); });
    }
    std::this_thread::sleep_for(300ms);
    const long cores = long(dispatch::availableProcessors());
    EXPECT_LE(processThreadCount() - before, std::max(cores + 8, 2 * cores));
    // Everything still runs once the main thread serves its queue.
    EXPECT_TRUE(dispatch::runMainUntil([&] { return done.load() == items; }, 30s));
}

// Two items that wait for each other (up to 5 s): both arrive only if they run at the same time.
void queueTwoThatWaitForEachOther(dispatch::Queue& queue, dispatch::Group& group, std::atomic<int>& arrived) {
    for (int i = 0; i < 2; ++i) {
        queue.async(group, [&] {
            arrived.fetch_add(1);
            const auto deadline = dispatch::now() + 5s;
            while (arrived.load() < 2 && dispatch::now() < deadline) {
                std::this_thread::yield();
            }
        });
    }
}

TEST(ConcurrentQueue, RunsInParallel) {
    auto queue = dispatch::makeConcurrentQueue("test.concurrent");
    std::atomic<int> arrived{0};
    dispatch::Group group;
    queueTwoThatWaitForEachOther(*queue, group, arrived);
    ASSERT_TRUE(group.wait(10s));
    EXPECT_EQ(arrived.load(), 2);
}

// A worker that has just run a job looks a while for the next before it sleeps, and a job
// queued while it looks wakes nobody: every job queued a little after the last one ended, across
// that while and past it, still runs, and two jobs that wait for each other queued then still run
// together.
TEST(ConcurrentQueue, WorkQueuedJustAfterAJobEndsRunsAndRunsTogether) {
    auto queue = dispatch::makeConcurrentQueue("test.bursts");
    const auto pause = [](std::chrono::microseconds gap) {
        const auto until = dispatch::now() + gap;
        while (dispatch::now() < until) {
        }
    };
    for (const auto gap : {0us, 5us, 20us, 45us, 50us, 55us, 80us, 300us}) {
        SCOPED_TRACE(testing::Message() << gap.count() << " us after a job");
        for (int round = 0; round < 100; ++round) {
            dispatch::Group first;
            queue->async(first, [] {});
            ASSERT_TRUE(first.wait(5s));
            pause(gap);
            std::atomic<bool> ran{false};
            dispatch::Group next;
            queue->async(next, [&] { ran = true; });
            ASSERT_TRUE(next.wait(5s)) << "round " << round;
            EXPECT_TRUE(ran.load());
        }
    }
    if (dispatch::availableProcessors() < 2) {
        return; // one worker: nothing runs together
    }
    for (int round = 0; round < 50; ++round) {
        dispatch::Group first;
        queue->async(first, [] {});
        ASSERT_TRUE(first.wait(5s));
        std::atomic<int> arrived{0};
        dispatch::Group both;
        queueTwoThatWaitForEachOther(*queue, both, arrived);
        ASSERT_TRUE(both.wait(10s));
        ASSERT_EQ(arrived.load(), 2) << "round " << round;
    }
}

TEST(MainQueue, RunsOnlyWhenDrainedOnTheMainThread) {
    ASSERT_TRUE(dispatch::isMainThread());
    std::atomic<bool> ran{false};
    std::atomic<bool> onMain{false};
    std::thread([&] {
        dispatch::mainQueue()->async([&] {
            ran = true;
            onMain = dispatch::isMainThread() && dispatch::mainQueue()->isCurrent();
        });
    }).join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(dispatch::drainMain(), 1u);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(onMain);
}

TEST(MainQueue, WakeHandlerIsCalledOnEnqueue) {
    std::atomic<int> wakes{0};
    dispatch::setMainQueueWakeHandler([&] { wakes.fetch_add(1); });
    dispatch::mainQueue()->async([] {});
    dispatch::setMainQueueWakeHandler({});
    dispatch::mainQueue()->async([] {});
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(dispatch::drainMain(), 2u);
}

// A bounded drain runs what was queued when it began; what that work queues, and nothing it
// leaves, waits for the next one. drainMain() runs both.
TEST(MainQueue, ADrainOfWhatIsQueuedLeavesWhatItsWorkQueues) {
    std::vector<int> order;
    for (int i = 0; i < 2; ++i) {
        dispatch::mainQueue()->async([&order, i] {
            order.push_back(i);
            dispatch::mainQueue()->async([&order, i] { order.push_back(10 + i); });
        });
    }
    EXPECT_EQ(dispatch::drainMainQueued(), 2u);
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    EXPECT_EQ(dispatch::drainMainQueued(), 2u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 10, 11}));
    EXPECT_EQ(dispatch::drainMainQueued(), 0u);

    dispatch::mainQueue()->async([&] { dispatch::mainQueue()->async([&] { order.push_back(20); }); });
    EXPECT_EQ(dispatch::drainMain(), 2u);
    EXPECT_EQ(order.back(), 20);
}

TEST(Queue, AsyncAfterWaitsForTheDeadline) {
    const auto start = dispatch::now();
    std::atomic<bool> ran{false};
    dispatch::mainQueue()->asyncAfter(start + 30ms, [&] { ran = true; });
    dispatch::drainMain();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(dispatch::runMainUntil([&] { return ran.load(); }, 5s));
    EXPECT_GE(dispatch::now() - start, 30ms);
}

TEST(WorkItem, CancelledBeforeStartNeverRuns) {
    auto queue = dispatch::makeSerialQueue("test.items");
    std::atomic<bool> release{false};
    queue->async([&] {
        while (!release) {
            std::this_thread::yield();
        }
    });
    std::atomic<bool> ran{false};
    auto item = dispatch::WorkItem::make([&] { ran = true; });
    queue->async(item);
    item->cancel();
    release = true;
    EXPECT_TRUE(item->wait(5s));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(item->isCancelled());
}

TEST(Group, NotifyRunsAfterTheLastLeave) {
    dispatch::Group group;
    group.enter();
    std::atomic<bool> notified{false};
    group.notify(dispatch::mainQueue(), [&] { notified = true; });
    dispatch::drainMain();
    EXPECT_FALSE(notified);
    EXPECT_FALSE(group.wait(1ms));
    group.leave();
    dispatch::drainMain();
    EXPECT_TRUE(notified);
}

// A flag of the test's own, so that a repeated run checks the guarantee again. The threads
// start together and the work is slow, so that callers race it; none returns before it ran.
TEST(Once, RunsOnceAcrossThreads) {
    dispatch::OnceFlag flag;
    constexpr int callers = 8;
    std::latch start(callers);
    std::atomic<int> count{0};
    std::atomic<int> returnedEarly{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            dispatch::once(flag, [&] {
                std::this_thread::sleep_for(20ms);
                count.fetch_add(1);
            });
            if (count.load() != 1) {
                returnedEarly.fetch_add(1);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(count.load(), 1);
    EXPECT_EQ(returnedEarly.load(), 0);
}

TEST(TimerSource, StartsSuspendedAndRepeatsOnItsQueue) {
    auto queue = dispatch::makeSerialQueue("test.timer");
    auto timer = dispatch::TimerSource::make(queue);
    std::atomic<int> fired{0};
    std::atomic<bool> onQueue{true};
    timer->setEventHandler([&] {
        onQueue = onQueue && queue->isCurrent();
        fired.fetch_add(1);
    });
    timer->schedule(dispatch::now(), 5ms);
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(fired.load(), 0);
    timer->resume();
    const auto deadline = dispatch::now() + 5s;
    while (fired.load() < 3 && dispatch::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(fired.load(), 3);
    EXPECT_TRUE(onQueue);
    timer->cancel();
}

// A suspended repeating source leaves the timer thread alone until it is resumed (every
// page's cache keeps one, so 20000 pages kept 20000 of them ticking at the frame rate), and
// on resume it fires once for what came due meanwhile, then keeps its rhythm.
TEST(TimerSource, SuspendedRepeatingSourcesStopArmingAndFireOnceOnResume) {
    const std::size_t before = dispatch::detail::pendingTimerCount();
    auto queue = dispatch::makeSerialQueue("test.timer.parked");
    std::atomic<int> fired{0};
    std::vector<std::shared_ptr<dispatch::TimerSource>> timers;
    for (int i = 0; i < 200; ++i) {
        auto timer = dispatch::TimerSource::make(queue);
        timer->setEventHandler([&] { fired.fetch_add(1); });
        timer->schedule(dispatch::now(), 1ms);
        timers.push_back(timer);
    }
    // Past every first deadline while still suspended.
    const auto deadline = dispatch::now() + 5s;
    while (dispatch::detail::pendingTimerCount() > before && dispatch::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_LE(dispatch::detail::pendingTimerCount(), before);
    EXPECT_EQ(fired.load(), 0);
    for (auto& timer : timers) {
        timer->resume();
    }
    while (fired.load() < 200 * 3 && dispatch::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(fired.load(), 200 * 3);
    for (auto& timer : timers) {
        timer->cancel();
    }
}

TEST(TimerSource, OneShotFiresOnce) {
    auto timer = dispatch::TimerSource::make(dispatch::mainQueue());
    int fired = 0;
    timer->setEventHandler([&] { ++fired; });
    timer->schedule(dispatch::now() + 2ms);
    timer->resume();
    dispatch::runMainFor(50ms);
    EXPECT_EQ(fired, 1);
}

using TimerSourceDeathTest = ::testing::Test;

TEST_F(TimerSourceDeathTest, OverResumeAndReleaseWhileSuspendedAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto timer = dispatch::TimerSource::make(nullptr);
            timer->resume();
            timer->resume();
        },
        "over-resume");
    EXPECT_DEATH({ auto timer = dispatch::TimerSource::make(nullptr); }, "suspended timer source");
}

TEST_F(TimerSourceDeathTest, SyncOnOwnSerialQueueIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto queue = dispatch::makeSerialQueue("test.deadlock");
            queue->sync([&] { queue->sync([] {}); });
        },
        "would deadlock");
}

} // namespace

namespace {

std::atomic<bool> g_jobRunningAtExitFinished{false};

// Runs after the dispatch exit handler (registered later, so run earlier): by then the
// process must be down to its main thread, the job that was running has finished.
void checkThreadsAtExit() {
    std::size_t threads = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ++threads;
    }
    if (!g_jobRunningAtExitFinished) {
        ::_exit(2);
    }
    ::_exit(threads == 1 ? 0 : static_cast<int>(std::min<std::size_t>(10 + threads, 100)));
}

void exitWhileEveryKindOfThreadIsAlive() {
    std::atexit(checkThreadsAtExit);
    auto queue = dispatch::makeSerialQueue("test.exit");
    std::atomic<bool> started{false};
    queue->async([&started] {
        started = true;
        std::this_thread::sleep_for(300ms);
        g_jobRunningAtExitFinished = true;
    });
    // A timer far from due, and pool threads that ran parallel loops themselves.
    queue->asyncAfter(dispatch::now() + 1h, [] {});
    dispatch::retainParallelWorkers();
    dispatch::Group group;
    for (int i = 0; i < 4; ++i) {
        dispatch::globalQueue()->async(group,
                                       [] { tbb::parallel_for(0, 64, [](int) { std::this_thread::sleep_for(1ms); }); });
    }
    group.wait();
    tbb::parallel_for(0, 64, [](int) { std::this_thread::sleep_for(1ms); });
    while (!started) {
        std::this_thread::yield();
    }
    std::exit(0);
}

TEST(ExitDeathTest, JoinsQueueTimerAndLoopWorkersBeforeLaterExitHandlers) {
    // A fresh process: a forked one has none of the threads to join.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileEveryKindOfThreadIsAlive(), testing::ExitedWithCode(0), "");
}

std::atomic<int> g_mainSyncsReturned{0};
std::atomic<bool> g_mainSyncWorkRan{false};

// The main thread never serves its queue here, as after `main` returns: the waiting
// workers are let go without running their work, and nothing is left to join.
void checkMainSyncsAtExit() {
    std::size_t threads = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ++threads;
    }
    if (g_mainSyncWorkRan) {
        ::_exit(2);
    }
    if (g_mainSyncsReturned != 8) {
        ::_exit(3);
    }
    ::_exit(threads == 1 ? 0 : static_cast<int>(std::min<std::size_t>(10 + threads, 100)));
}

void exitWhileWorkersWaitOnTheMainQueue() {
    std::atexit(checkMainSyncsAtExit);
    std::atomic<int> waiting{0};
    for (int i = 0; i < 8; ++i) {
        dispatch::globalQueue()->async([&waiting] {
            ++waiting;
            dispatch::mainQueue()->sync([] { g_mainSyncWorkRan = true; });
            ++g_mainSyncsReturned;
        });
    }
    while (waiting < 8) {
        std::this_thread::yield();
    }
    std::exit(0);
}

TEST(ExitDeathTest, LetsGoOfWorkersWaitingOnTheMainQueue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileWorkersWaitOnTheMainQueue(), testing::ExitedWithCode(0), "");
}

// The processors counted are those the thread may run on, not the machine's.
TEST(Dispatch, AvailableProcessorsFollowTheAffinity) {
    EXPECT_GE(dispatch::availableProcessors(), 1u);
    unsigned onOne = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(static_cast<int>(::sched_getcpu()), &one);
        if (::sched_setaffinity(0, sizeof(one), &one) == 0) {
            onOne = dispatch::availableProcessors();
        }
    }).join();
    EXPECT_EQ(onOne, 1u);
}

// Run in a child whose first use of the pool comes after its affinity is cut to two
// processors: eight jobs that keep their workers busy get two workers, not one per core of
// the machine. Exits with the workers the pool made.
[[noreturn]] void exitWithTheWorkersOfEightBusyJobsOnTwoProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
        ::_exit(100);
    }
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    if (::sched_setaffinity(0, sizeof(two), &two) != 0) {
        ::_exit(101);
    }
    std::atomic<bool> release{false};
    dispatch::Group group;
    for (int i = 0; i < 8; ++i) {
        dispatch::globalQueue()->async(group, [&release] {
            while (!release.load()) {
                std::this_thread::yield();
            }
        });
    }
    std::this_thread::sleep_for(300ms);
    const long workers = dispatch::detail::poolThreadCount();
    release = true;
    if (!group.wait(20s)) {
        ::_exit(102);
    }
    ::_exit(static_cast<int>(std::clamp(workers, 0L, 99L)));
}

TEST(DispatchDeathTest, ThePoolIsSizedFromTheAffinity) {
    if (dispatch::availableProcessors() < 2) {
        GTEST_SKIP() << "needs two processors";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithTheWorkersOfEightBusyJobsOnTwoProcessors(), testing::ExitedWithCode(2), "");
}

} // namespace
