#include "Platform/ci/Cache_p.hpp"
#include "Platform/ci/Context.hpp"
#include "Platform/ci/ImageAccumulator.hpp"
#include "Platform/ci/Surface.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using ci::Surface;
using citest::Px;

TEST(Surface, FormatsSizesAndAlignment) {
    struct Case {
        std::uint32_t code;
        ci::Format format;
        std::size_t element;
    };
    const Case cases[] = {
        {32, ci::Format::ARGB8, 4},      {0x6C363472, ci::Format::RGBA16, 8}, {0x52476641, ci::Format::RGBAf, 16},
        {0x4C303038, ci::Format::L8, 1}, {0x4C303136, ci::Format::L16, 2},    {0x4C303066, ci::Format::Lf, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto s = Surface::make(3, 2, c.code);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->format(), c.format);
        EXPECT_EQ(s->pixelFormat(), c.code);
        EXPECT_EQ(s->bytesPerElement(), c.element);
        EXPECT_GE(s->bytesPerRow(), 3 * c.element);
        EXPECT_EQ(s->bytesPerRow() % c.element, 0u);
        EXPECT_EQ(s->bytesPerRow() % Surface::kRowAlignment, 0u);
    }
    EXPECT_FALSE(Surface::make(3, 2, 0x12345678u));
    EXPECT_FALSE(Surface::make(0, 2, ci::kPixelFormatL8));
}

TEST(Surface, PropertyMaximumIsExactAndOverridable) {
    EXPECT_EQ(Surface::propertyMaximum(), 32767);
    EXPECT_TRUE(Surface::make(32767, 1, ci::kPixelFormatL8));
    EXPECT_FALSE(Surface::make(32768, 1, ci::kPixelFormatL8));
    Surface::setPropertyMaximumForTesting(100);
    EXPECT_FALSE(Surface::make(101, 1, ci::kPixelFormatL8));
    EXPECT_TRUE(Surface::make(100, 100, ci::kPixelFormatL8));
    Surface::setPropertyMaximumForTesting(std::nullopt);
    EXPECT_EQ(Surface::propertyMaximum(), 32767);
}

TEST(Surface, IdentityAndSeed) {
    auto a = Surface::make(1, 1, ci::kPixelFormatL8), b = Surface::make(1, 1, ci::kPixelFormatL8);
    EXPECT_NE(a->id(), b->id());
    const auto seed = a->seed();
    a->lock(ci::LockOptions::readOnly);
    a->unlock(ci::LockOptions::readOnly);
    EXPECT_EQ(a->seed(), seed);
    a->lock(ci::LockOptions::readWrite);
    a->unlock(ci::LockOptions::readWrite);
    EXPECT_NE(a->seed(), seed);
}

TEST(Surface, WriteLockExcludesReaders) {
    auto s = Surface::make(1, 1, ci::kPixelFormatL8);
    s->lock(ci::LockOptions::readWrite);
    std::atomic<bool> read{false};
    std::thread reader([&] {
        ci::SurfaceLock lock(*s, ci::LockOptions::readOnly);
        read = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(read);
    s->unlock(ci::LockOptions::readWrite);
    reader.join();
    EXPECT_TRUE(read);
}

TEST(Surface, StartedRenderHoldsTheWriteLockUntilItEnds) {
    auto s = Surface::make(1500, 1000, ci::kPixelFormatRGBAf);
    const ci::Image image = ci::Image::constant({0.5, 0.25, 1, 1}).cropped({0, 0, 1500, 1000}).applyingGaussianBlur(8);
    ci::Context context;
    const auto task = context.startTaskToRender(image, {0, 0, 1500, 1000}, ci::RenderDestination::forSurface(s));
    {
        // Any later lock sees the finished pixels.
        ci::SurfaceLock lock(*s, ci::LockOptions::readOnly);
        const auto* f = static_cast<const float*>(s->baseAddress());
        const std::size_t middle = 500 * s->bytesPerRow() / 4 + 750 * 4;
        EXPECT_FLOAT_EQ(f[middle], 0.5f);
        EXPECT_FLOAT_EQ(f[middle + 3], 1.0f);
    }
    task.waitUntilCompleted();
}

// Renders started into one surface, each laying a half-transparent colour over what the
// surface holds, run in the order they were started whether the caller waits for each or
// starts them all at once (they queue behind the one holding the lock): the same pixels.
TEST(Surface, RendersStartedIntoOneSurfaceRunInTheirOrder) {
    const std::int64_t side = 300;
    const auto render = [&](bool waitForEach) {
        auto s = Surface::make(side, side, ci::kPixelFormatRGBA16);
        const ci::Context context;
        std::vector<ci::RenderTask> tasks;
        for (int k = 0; k < 24; ++k) {
            const double level = (k % 5) / 4.0;
            const ci::Image over =
                ci::Image::constant({level * 0.5, (1 - level) * 0.5, 0.25, 0.5}).cropped({0, 0, 300, 300});
            tasks.push_back(context.startTaskToRender(over.compositedOver(ci::Image::fromSurface(s)), {0, 0, 300, 300},
                                                      ci::RenderDestination::forSurface(s)));
            if (waitForEach) {
                tasks.back().waitUntilCompleted();
            }
        }
        for (const auto& task : tasks) {
            task.waitUntilCompleted();
        }
        ci::SurfaceLock lock(*s, ci::LockOptions::readOnly);
        const auto* first = static_cast<const std::uint16_t*>(s->baseAddress());
        return std::vector<std::uint16_t>(first, first + s->allocationSize() / sizeof(std::uint16_t));
    };
    const auto oneByOne = render(true);
    // The last colours tell: the pixels are not those of any colour alone.
    EXPECT_NE(oneByOne[0], oneByOne[1]);
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(render(false) == oneByOne) << round;
    }
}

// Writes in order run in the order they were asked for; while one runs, the next joins the
// queue without the caller waiting (the first holds until the caller has queued the rest); a
// lock asked for after the calls sees every write done; a write asked for after the queue
// emptied takes the lock anew.
TEST(Surface, WritesInOrderQueueWithoutTheCallerWaitingAndReadersWaitForTheQueue) {
    const auto s = Surface::make(1, 1, ci::kPixelFormatL8);
    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> allQueued;
    std::shared_future<void> queued = allQueued.get_future().share();
    std::atomic<bool> firstWaitedInTime{false};
    const int count = 40;
    for (int k = 0; k < count; ++k) {
        s->writeInOrder([&, k, queued] {
            if (k == 0) {
                firstWaitedInTime = queued.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
            }
            std::lock_guard guard(mutex);
            order.push_back(k);
        });
    }
    allQueued.set_value();
    const auto seed = [&] {
        ci::SurfaceLock lock(*s, ci::LockOptions::readOnly);
        std::lock_guard guard(mutex);
        EXPECT_EQ(order.size(), static_cast<std::size_t>(count));
        for (int k = 0; k < static_cast<int>(order.size()); ++k) {
            EXPECT_EQ(order[static_cast<std::size_t>(k)], k);
        }
        return s->seed();
    }();
    EXPECT_TRUE(firstWaitedInTime);

    std::atomic<bool> wrote{false};
    s->writeInOrder([&] { wrote = true; });
    {
        ci::SurfaceLock lock(*s, ci::LockOptions::readOnly);
        EXPECT_TRUE(wrote);
        EXPECT_NE(s->seed(), seed);
    }
}

// Writes in order into many surfaces at once, asked for a surface after another, each run in the
// order asked for and one at a time; and a surface with one write, asked for behind surfaces
// with long chains, gets a worker while most of their writes still wait rather than after all of
// them (the longest chain goes first, but not for ever).
TEST(Surface, WritesInOrderOfManySurfacesKeepEachOnesOrderAndNoneWaitsForTheRest) {
    // More chains than workers, so they compete for them.
    const int chains = 2 * static_cast<int>(dispatch::availableProcessors()) + 2, chainLength = 200;
    std::vector<std::shared_ptr<Surface>> surfaces;
    for (int i = 0; i <= chains; ++i) {
        surfaces.push_back(Surface::make(4, 4, ci::kPixelFormatL8));
    }
    struct Seen {
        std::atomic<bool> inside{false};
        std::atomic<int> next{0};
        std::atomic<int> outOfOrder{0};
        std::atomic<int> overlapping{0};
    };
    std::vector<Seen> seen(static_cast<std::size_t>(chains));
    std::atomic<int> started{0};
    std::promise<void> allQueued;
    const std::shared_future<void> queued = allQueued.get_future().share();
    const auto spin = [] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    // Asked for a write of each surface in turn, as a stroke's samples reach its squares.
    for (int k = 0; k < chainLength; ++k) {
        for (int i = 0; i < chains; ++i) {
            surfaces[static_cast<std::size_t>(i)]->writeInOrder([&, i, k, queued] {
                Seen& mine = seen[static_cast<std::size_t>(i)];
                if (mine.inside.exchange(true)) {
                    ++mine.overlapping;
                }
                ++started;
                if (k == 0) {
                    // The first writes hold until everything is queued, so the chains compete.
                    (void)queued.wait_for(std::chrono::seconds(20));
                }
                if (mine.next.exchange(k + 1) != k) {
                    ++mine.outOfOrder;
                }
                spin();
                mine.inside = false;
            });
        }
    }
    const int before = started.load();
    std::atomic<int> startedBeforeIt{-1};
    surfaces.back()->writeInOrder([&] { startedBeforeIt = started.load(); });
    allQueued.set_value();
    for (const auto& surface : surfaces) {
        ci::SurfaceLock lock(*surface, ci::LockOptions::readOnly);
    }
    for (int i = 0; i < chains; ++i) {
        SCOPED_TRACE(i);
        const Seen& mine = seen[static_cast<std::size_t>(i)];
        EXPECT_EQ(mine.next.load(), chainLength);
        EXPECT_EQ(mine.outOfOrder.load(), 0);
        EXPECT_EQ(mine.overlapping.load(), 0);
    }
    ASSERT_GE(startedBeforeIt.load(), 0);
    // Fewer than half of the others' writes: a turn of every chain ahead of it, not all of them.
    EXPECT_LT(startedBeforeIt.load() - before, chains * chainLength / 2);
}

// A surface whose owners let it go while writes in order are queued lives until the last of them
// has run (they write its pixels), and goes after it.
TEST(Surface, ASurfaceLetGoWithWritesQueuedLivesThroughThem) {
    auto surface = Surface::make(64, 64, ci::kPixelFormatL8, ci::SurfaceClearing::byFirstLock);
    const std::weak_ptr<Surface> weak = surface;
    std::promise<void> released;
    const std::shared_future<void> gone = released.get_future().share();
    std::atomic<int> alive{0};
    const int count = 30;
    for (int k = 0; k < count; ++k) {
        Surface* raw = surface.get();
        surface->writeInOrder([&, raw, k, gone] {
            if (k == 0) {
                (void)gone.wait_for(std::chrono::seconds(20));
            }
            alive += weak.lock() != nullptr;
            std::memset(static_cast<std::byte*>(raw->baseAddress()) + static_cast<std::size_t>(k) * raw->bytesPerRow(),
                        k + 1, 64);
        });
    }
    surface.reset();
    released.set_value();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!weak.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(alive.load(), count);
}

// A write in order run on its caller's thread runs there and before the call returns when
// nothing is pending, and not at all when a write in order is; writes that join while it runs
// (from its own work or another thread) run after it, in the order they joined, with the lock
// held to the last of them; a write that throws passes its error on and holds nothing.
TEST(Surface, AWriteInOrderRunHereKeepsTheOrderOfTheWritesAroundIt) {
    const auto s = Surface::make(1, 1, ci::kPixelFormatL8);
    std::mutex mutex;
    std::vector<std::string> order;
    const auto note = [&](std::string what) {
        std::lock_guard guard(mutex);
        order.push_back(std::move(what));
    };
    const auto noted = [&] {
        ci::SurfaceLock lock(*s, ci::LockOptions::readOnly);
        std::lock_guard guard(mutex);
        return std::exchange(order, {});
    };

    const std::uint32_t seed = s->seed();
    std::thread::id ranOn;
    EXPECT_TRUE(s->writeInOrderHere([&] {
        ranOn = std::this_thread::get_id();
        note("here");
    }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(order, std::vector<std::string>{"here"}); // done before it returned
    EXPECT_EQ(noted(), std::vector<std::string>{"here"});
    EXPECT_NE(s->seed(), seed);

    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    s->writeInOrder([&, released] {
        released.wait();
        note("queued");
    });
    EXPECT_FALSE(s->writeInOrderHere([&] { note("not run"); }));
    release.set_value();
    EXPECT_EQ(noted(), std::vector<std::string>{"queued"});

    EXPECT_TRUE(s->writeInOrderHere([&] {
        note("here, first");
        s->writeInOrder([&] { note("joined from its work"); });
        std::thread([&] { s->writeInOrder([&] { note("joined from another thread"); }); }).join();
        // Time for a joined write to run too early, were it not held.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        note("here, last");
    }));
    EXPECT_EQ(noted(), (std::vector<std::string>{"here, first", "here, last", "joined from its work",
                                                 "joined from another thread"}));

    EXPECT_THROW((void)s->writeInOrderHere([&] {
        s->writeInOrder([&] { note("joined before the error"); });
        throw std::runtime_error("a failed write");
    }),
                 std::runtime_error);
    EXPECT_EQ(noted(), std::vector<std::string>{"joined before the error"});
    EXPECT_TRUE(s->writeInOrderHere([&] { note("after the error"); }));
    EXPECT_EQ(noted(), std::vector<std::string>{"after the error"});
}

// A thread about to wait for writes in order that no worker has started runs them itself, in
// their order and one at a time, up to the one it waits for; those after it are left to the
// workers and run after it in their order, the lock held to the last (whether the waiting thread
// or a worker ran it).
TEST(Surface, AWaitingThreadRunsTheWritesInOrderNoWorkerHasStartedUpToTheOneItWaitsFor) {
    struct Case {
        int count;
        int waited;
        std::optional<ci::SurfaceRows> rows;
    };
    const Case cases[] = {{1, 0, std::nullopt}, {6, 2, ci::SurfaceRows{0, 1}}, {6, 5, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " writes, waiting for #" << c.waited);
        const auto s = Surface::make(4, 4, ci::kPixelFormatL8);
        const std::uint32_t seed = s->seed();
        std::mutex mutex;
        std::vector<std::pair<int, std::thread::id>> ran;
        std::atomic<bool> inside{false}, overlapping{false};
        citest::BusyQueueWorkers busy;
        for (int k = 0; k < c.count; ++k) {
            s->writeInOrder(
                [&, k] {
                    overlapping = overlapping || inside.exchange(true);
                    {
                        std::lock_guard guard(mutex);
                        ran.emplace_back(k, std::this_thread::get_id());
                    }
                    inside = false;
                },
                c.rows);
        }
        const auto ranSoFar = [&] {
            std::lock_guard guard(mutex);
            return static_cast<int>(ran.size());
        };
        Surface::helpWritesInOrder(std::span(&s, 1), [&](std::size_t) { return ranSoFar() <= c.waited; });
        {
            std::lock_guard guard(mutex);
            ASSERT_EQ(static_cast<int>(ran.size()), c.waited + 1) << "the later writes wait for a worker";
            for (int k = 0; k <= c.waited; ++k) {
                EXPECT_EQ(ran[static_cast<std::size_t>(k)].first, k);
                EXPECT_EQ(ran[static_cast<std::size_t>(k)].second, std::this_thread::get_id());
            }
        }
        busy.release();
        ci::SurfaceLock lock(*s, ci::LockOptions::readOnly);
        std::lock_guard guard(mutex);
        ASSERT_EQ(static_cast<int>(ran.size()), c.count);
        for (int k = c.waited + 1; k < c.count; ++k) {
            EXPECT_EQ(ran[static_cast<std::size_t>(k)].first, k);
            EXPECT_NE(ran[static_cast<std::size_t>(k)].second, std::this_thread::get_id());
        }
        EXPECT_FALSE(overlapping);
        EXPECT_NE(s->seed(), seed);
    }
}

// Waiting for tasks into several surfaces, a thread runs what no worker has started itself:
// the surface with the most queued first, on with it to the task waited for, each surface's
// writes in their order. A single task's wait does the same.
TEST(Context, WaitingForTasksRunsTheWritesNoWorkerHasStartedTheLongestChainFirst) {
    const ci::Context context;
    const std::vector<int> lengths{1, 3, 2};
    std::vector<std::shared_ptr<Surface>> surfaces;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        surfaces.push_back(Surface::make(4, 4, ci::kPixelFormatL8));
    }
    std::mutex mutex;
    std::vector<std::pair<int, int>> ran;
    std::vector<std::thread::id> threads;
    const auto writing = [&](int i, int k) {
        return [&, i, k] {
            std::lock_guard guard(mutex);
            ran.emplace_back(i, k);
            threads.push_back(std::this_thread::get_id());
        };
    };
    citest::BusyQueueWorkers busy;
    std::vector<ci::RenderTask> last(lengths.size());
    // Asked for a surface after another, as a stroke's samples reach its squares.
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < static_cast<int>(lengths.size()); ++i) {
            if (k < lengths[static_cast<std::size_t>(i)]) {
                last[static_cast<std::size_t>(i)] =
                    context.startTaskToWrite(surfaces[static_cast<std::size_t>(i)], writing(i, k), std::nullopt);
            }
        }
    }
    ci::RenderTask::helpUntilCompleted(last);
    {
        std::lock_guard guard(mutex);
        EXPECT_EQ(ran, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {0, 0}}));
    }
    const ci::RenderTask one = context.startTaskToWrite(surfaces[0], writing(0, 1), std::nullopt);
    one.waitUntilCompleted();
    std::lock_guard guard(mutex);
    EXPECT_EQ(ran.size(), 7u);
    EXPECT_EQ(std::count(threads.begin(), threads.end(), std::this_thread::get_id()), 7);
}

// A write the waiting thread runs may wait for another surface's lock, held by writes in order
// that no worker has started: they keep a worker of their own, which runs them once it is free.
TEST(Surface, AWriteRunByAWaitingThreadMayWaitForAnotherSurfacesWrites) {
    const ci::Context context;
    const auto a = Surface::make(4, 4, ci::kPixelFormatL8), b = Surface::make(4, 4, ci::kPixelFormatL8);
    citest::BusyQueueWorkers busy;
    b->writeInOrder([&] { std::memset(b->baseAddress(), 7, b->allocationSize()); }, ci::SurfaceRows{0, 1});
    std::atomic<int> seen{-1};
    std::thread::id ranOn;
    const ci::RenderTask task = context.startTaskToWrite(
        a,
        [&] {
            ranOn = std::this_thread::get_id();
            ci::SurfaceLock lock(*b, ci::LockOptions::readOnly);
            seen = *static_cast<const std::uint8_t*>(b->baseAddress());
        },
        std::nullopt);
    std::thread releasing([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        busy.release();
    });
    task.waitUntilCompleted();
    releasing.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(seen.load(), 7);
}

// A surface the waiting thread hands back with writes still queued, after the worker meant for
// them has gone (finding the waiting thread on them), gets a worker anew: the writes after the
// one waited for still run.
TEST(Surface, WritesLeftByAWaitingThreadGetAWorkerAfterTheirOwnHasGone) {
    const ci::Context context;
    const auto s = Surface::make(4, 4, ci::kPixelFormatL8);
    citest::BusyQueueWorkers busy;
    std::promise<void> laterRan;
    const ci::RenderTask waited = context.startTaskToWrite(
        s,
        [&] {
            busy.release();
            // Time for the surface's worker to come and go while this runs.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        },
        std::nullopt);
    s->writeInOrder([&] { laterRan.set_value(); });
    waited.waitUntilCompleted();
    EXPECT_EQ(laterRan.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

// A write run by the waiting thread that throws counts as done: the writes after it still run
// there in their order, the lock goes after the last, and the first error is thrown once the
// thread has run what it waits for. A task's wait throws its own error first, else that one,
// and only once the task has ended.
TEST(Surface, AWriteThatThrowsOnAWaitingThreadIsToldAfterTheWritesItWaitsFor) {
    const auto s = Surface::make(4, 4, ci::kPixelFormatL8);
    std::vector<int> ran;
    {
        citest::BusyQueueWorkers busy;
        s->writeInOrder([] { throw std::runtime_error("first"); });
        s->writeInOrder([&] { ran.push_back(1); });
        s->writeInOrder([] { throw std::logic_error("second"); });
        s->writeInOrder([&] { ran.push_back(3); });
        EXPECT_THROW(Surface::helpWritesInOrder(std::span(&s, 1), [&](std::size_t) { return ran.size() < 2; }),
                     std::runtime_error);
        EXPECT_EQ(ran, (std::vector<int>{1, 3}));
        // Every write has run: the lock is free with the workers still busy.
        ci::SurfaceLock lock(*s, ci::LockOptions::readWrite);
    }

    enum class Thrown { none, bare, task };
    struct Case {
        bool bareThrows;
        bool taskThrows;
        Thrown expected;
    };
    const Case cases[] = {{false, false, Thrown::none},
                          {true, false, Thrown::bare},
                          {false, true, Thrown::task},
                          {true, true, Thrown::task}};
    const ci::Context context;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bareThrows << c.taskThrows);
        citest::BusyQueueWorkers busy;
        std::atomic<bool> taskRan{false};
        s->writeInOrder([&] {
            if (c.bareThrows) {
                throw std::runtime_error("a bare write");
            }
        });
        const ci::RenderTask task = context.startTaskToWrite(
            s,
            [&] {
                taskRan = true;
                if (c.taskThrows) {
                    throw std::invalid_argument("the task");
                }
            },
            std::nullopt);
        Thrown thrown = Thrown::none;
        try {
            task.waitUntilCompleted();
        } catch (const std::invalid_argument&) {
            thrown = Thrown::task;
        } catch (const std::runtime_error&) {
            thrown = Thrown::bare;
        }
        EXPECT_EQ(thrown, c.expected);
        EXPECT_TRUE(taskRan);
    }
}

// A render of pieces that may run on its caller's thread runs after a write queued before it
// into its destination, and a write asked for after it runs after it.
TEST(Context, APieceRenderInOrderWaitsForTheWritesQueuedBeforeIt) {
    const auto s = Surface::make(64, 64, ci::kPixelFormatRGBA8);
    ASSERT_TRUE(s);
    const ci::Context context;
    const auto fill = [&](std::uint8_t value) { std::memset(s->baseAddress(), value, s->allocationSize()); };
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    s->writeInOrder([&, released] {
        released.wait();
        fill(0x40);
    });
    const ci::Image white = ci::Image::constant({1, 1, 1, 1});
    const auto render = context.renderPiecesInOrder(white, {{0, 0, 64, 32}, {0, 32, 16, 32}},
                                                    ci::RenderDestination::forSurface(s), {0, 0});
    release.set_value();
    render.waitUntilCompleted();
    s->writeInOrder([&] { std::memset(s->baseAddress(), 0x80, 4); });
    ci::SurfaceLock lock(*s, ci::LockOptions::readOnly);
    const auto* bytes = static_cast<const std::uint8_t*>(s->baseAddress());
    const auto at = [&](std::int64_t x, std::int64_t row) {
        return bytes[static_cast<std::size_t>(row) * s->bytesPerRow() + 4 * static_cast<std::size_t>(x)];
    };
    EXPECT_EQ(at(0, 0), 0x80);   // the later write, over the render
    EXPECT_EQ(at(10, 0), 0xFF);  // the render, over the first write (memory rows run from the top)
    EXPECT_EQ(at(40, 10), 0x40); // between the pieces: the first write
    EXPECT_EQ(at(40, 50), 0xFF);
}

// A surface is zero to whoever first looks at it, whether made cleared or cleared at its first
// lock; the memory it is made in first held other bytes (a surface of the same size, written
// and dropped), as a stroke's squares reuse the last stroke's. A write in order finds zeros on
// its worker and a later reader sees its bytes over zeros.
TEST(Surface, EveryFirstLookSeesZeroPixelsHoweverTheSurfaceIsCleared) {
    enum class First { readLock, writeLock, writeInOrder, render };
    struct Case {
        ci::SurfaceClearing clearing;
        First first;
    };
    const Case cases[] = {
        {ci::SurfaceClearing::whenMade, First::readLock},     {ci::SurfaceClearing::byFirstLock, First::readLock},
        {ci::SurfaceClearing::byFirstLock, First::writeLock}, {ci::SurfaceClearing::byFirstLock, First::writeInOrder},
        {ci::SurfaceClearing::whenMade, First::writeInOrder}, {ci::SurfaceClearing::byFirstLock, First::render},
    };
    const std::int64_t side = 64;
    const auto allZero = [](const Surface& s, std::size_t from) {
        const auto* bytes = static_cast<const std::uint8_t*>(s.baseAddress());
        return std::all_of(bytes + from, bytes + s.allocationSize(), [](std::uint8_t b) { return b == 0; });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.first) * 2 + static_cast<int>(c.clearing));
        {
            const auto before = Surface::make(side, side, ci::kPixelFormatARGB8);
            ASSERT_TRUE(before);
            ci::SurfaceLock lock(*before, ci::LockOptions::readWrite);
            std::memset(before->baseAddress(), 0xA5, before->allocationSize());
        }
        const auto s = Surface::make(side, side, ci::Format::ARGB8, c.clearing);
        ASSERT_TRUE(s);
        switch (c.first) {
        case First::readLock: {
            ci::SurfaceLock lock(*s, ci::LockOptions::readOnly);
            EXPECT_TRUE(allZero(*s, 0));
            break;
        }
        case First::writeLock: {
            ci::SurfaceLock lock(*s, ci::LockOptions::readWrite);
            EXPECT_TRUE(allZero(*s, 0));
            break;
        }
        case First::writeInOrder: {
            std::atomic<bool> sawZeros{false};
            s->writeInOrder([&] {
                sawZeros = allZero(*s, 0);
                static_cast<std::uint8_t*>(s->baseAddress())[0] = 7;
            });
            ci::SurfaceLock lock(*s, ci::LockOptions::readOnly);
            EXPECT_TRUE(sawZeros);
            EXPECT_EQ(static_cast<const std::uint8_t*>(s->baseAddress())[0], 7);
            EXPECT_TRUE(allZero(*s, 1));
            break;
        }
        case First::render: {
            // A render replaces what the destination held with the surface's clear pixels.
            const auto to = Surface::make(side, side, ci::kPixelFormatARGB8);
            ASSERT_TRUE(to);
            {
                ci::SurfaceLock lock(*to, ci::LockOptions::readWrite);
                std::memset(to->baseAddress(), 0x5A, to->allocationSize());
            }
            const ci::Context context;
            context.render(ci::Image::fromSurface(s), {0, 0, double(side), double(side)},
                           ci::RenderDestination::forSurface(to));
            ci::SurfaceLock lock(*to, ci::LockOptions::readOnly);
            const auto* bytes = static_cast<const std::uint8_t*>(to->baseAddress());
            for (std::int64_t y = 0; y < side; ++y) {
                const auto* row = bytes + static_cast<std::size_t>(y) * to->bytesPerRow();
                ASSERT_TRUE(std::all_of(row, row + side * 4, [](std::uint8_t b) { return b == 0; })) << y;
            }
            break;
        }
        }
    }
}

// The memory of a surface cleared at its first lock goes on to the next surface of its shape,
// which clears again only the rows the last one's writes reached: whatever the last one wrote,
// and however it said where, the next one's first look (a reader, a writer, a write in order)
// sees zeros everywhere. 100 rows: bands of two, so rows at a band's edges show a band missed.
TEST(Surface, MemoryOfADroppedSurfaceIsZeroToTheNextWhereverItWasWritten) {
    constexpr std::int64_t width = 72, height = 100;
    enum class Write { lockAnywhere, rowsInOrder, rowsThenAnywhereInOrder, rowsThenLock, droppedUnlooked };
    enum class First { readLock, writeLock, writeInOrder };
    struct Case {
        Write write;
        ci::SurfaceRows rows;
    };
    const Case cases[] = {
        {Write::lockAnywhere, {0, 0}},
        {Write::rowsInOrder, {3, 6}},
        {Write::rowsInOrder, {97, 100}},
        {Write::rowsInOrder, {0, 1}},
        {Write::rowsThenAnywhereInOrder, {3, 6}},
        {Write::rowsThenLock, {3, 6}},
        {Write::droppedUnlooked, {41, 50}},
    };
    const auto fill = [](Surface& s, std::int64_t first, std::int64_t end) {
        std::memset(static_cast<std::uint8_t*>(s.baseAddress()) + static_cast<std::size_t>(first) * s.bytesPerRow(),
                    0xA5, static_cast<std::size_t>(end - first) * s.bytesPerRow());
    };
    const auto allZero = [](const Surface& s) {
        const auto* bytes = static_cast<const std::uint8_t*>(s.baseAddress());
        return std::all_of(bytes, bytes + s.allocationSize(), [](std::uint8_t b) { return b == 0; });
    };
    // Drops the surface and waits for its memory to be free: a finished write's job may still
    // hold it for a moment.
    const auto drop = [](std::shared_ptr<Surface>& s) {
        const std::weak_ptr<Surface> weak = s;
        s.reset();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!weak.expired() && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        return weak.expired();
    };
    // A surface of the shape in `memory`. A surface whose last owner was a write's job goes on
    // that job's worker, so its memory may come back a moment after the owner is gone: surfaces
    // made meanwhile get other memory and are held in `misses` until it is back.
    const auto makeIn = [](void* memory, std::vector<std::shared_ptr<Surface>>& misses) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (true) {
            auto s = Surface::make(width, height, ci::Format::ARGB8, ci::SurfaceClearing::byFirstLock);
            if (!s || s->baseAddress() == memory || std::chrono::steady_clock::now() >= until ||
                misses.size() == 1000) {
                return s;
            }
            misses.push_back(std::move(s));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    for (const Case& c : cases) {
        for (const First first : {First::readLock, First::writeLock, First::writeInOrder}) {
            SCOPED_TRACE(::testing::Message() << "write " << static_cast<int>(c.write) << " rows " << c.rows.first
                                              << " first look " << static_cast<int>(first));
            auto last = Surface::make(width, height, ci::Format::ARGB8, ci::SurfaceClearing::byFirstLock);
            ASSERT_TRUE(last);
            void* const memory = last->baseAddress();
            Surface& l = *last;
            switch (c.write) {
            case Write::lockAnywhere: {
                ci::SurfaceLock lock(l, ci::LockOptions::readWrite);
                fill(l, 0, height);
                break;
            }
            case Write::rowsInOrder:
            case Write::rowsThenAnywhereInOrder:
            case Write::rowsThenLock:
            case Write::droppedUnlooked:
                l.writeInOrder([&l, c, fill] { fill(l, c.rows.first, c.rows.end); }, c.rows);
                if (c.write == Write::rowsThenAnywhereInOrder) {
                    l.writeInOrder([&l, fill] { fill(l, height - 10, height); });
                }
                {
                    ci::SurfaceLock lock(l, c.write == Write::rowsThenLock ? ci::LockOptions::readWrite
                                                                           : ci::LockOptions::readOnly);
                    if (c.write == Write::rowsThenLock) {
                        fill(l, 60, 70);
                    }
                }
                break;
            }
            ASSERT_TRUE(drop(last));
            if (c.write == Write::droppedUnlooked) {
                // A surface that takes the memory and goes before any lock hands its rows on.
                std::vector<std::shared_ptr<Surface>> misses;
                auto between = makeIn(memory, misses);
                ASSERT_TRUE(between);
                ASSERT_EQ(between->baseAddress(), memory);
                ASSERT_TRUE(drop(between));
            }
            std::vector<std::shared_ptr<Surface>> misses;
            auto next = makeIn(memory, misses);
            ASSERT_TRUE(next);
            // What the case is about: the next surface is made in the same memory.
            ASSERT_EQ(next->baseAddress(), memory);
            switch (first) {
            case First::readLock: {
                ci::SurfaceLock lock(*next, ci::LockOptions::readOnly);
                EXPECT_TRUE(allZero(*next));
                break;
            }
            case First::writeLock: {
                ci::SurfaceLock lock(*next, ci::LockOptions::readWrite);
                EXPECT_TRUE(allZero(*next));
                break;
            }
            case First::writeInOrder: {
                std::atomic<bool> sawZeros{false};
                Surface& n = *next;
                n.writeInOrder([&] { sawZeros = allZero(n); }, ci::SurfaceRows{20, 30});
                ci::SurfaceLock lock(n, ci::LockOptions::readOnly);
                EXPECT_TRUE(sawZeros);
                break;
            }
            }
            ASSERT_TRUE(drop(next));
        }
    }
}

TEST(ImageAccumulator, RendersDirtyRectanglesAndReadsBack) {
    auto acc = ci::ImageAccumulator::make({10.5, 3.2, 20, 10}, ci::Format::RGBA8);
    ASSERT_TRUE(acc);
    EXPECT_EQ(acc->extent(), cg::Rect(10, 3, 21, 11));
    EXPECT_FALSE(ci::ImageAccumulator::make(cg::Rect::infinite(), ci::Format::RGBA8));
    EXPECT_FALSE(ci::ImageAccumulator::make({0, 0, 0, 5}, ci::Format::RGBA8));

    const ci::Image before = acc->image();
    EXPECT_EQ(before.extent(), acc->extent());
    acc->setImage(ci::Image::constant({1, 0, 0, 1}), {12.5, 4.5, 1, 1});
    const ci::Image after = acc->image();
    EXPECT_EQ(citest::renderPixel(after, 12, 4), (Px{1, 0, 0, 1}));
    EXPECT_EQ(citest::renderPixel(after, 13, 5), (Px{1, 0, 0, 1}));
    EXPECT_EQ(citest::renderPixel(after, 14, 5), (Px{0, 0, 0, 0}));
    EXPECT_EQ(citest::renderPixel(before, 12, 4), (Px{1, 0, 0, 1})); // live
    // Accumulating: composite over the current content.
    acc->setImage(ci::Image::constant({0, 0, 1, 0.5}).compositedOver(acc->image()), {12, 4, 1, 1});
    const Px p = citest::renderPixel(acc->image(), 12, 4);
    EXPECT_NEAR(p[0], 0.5f, 0.003);
    EXPECT_NEAR(p[2], 0.5f, 0.003);
    EXPECT_EQ(p[3], 1);
    acc->clear();
    EXPECT_EQ(citest::renderPixel(acc->image(), 12, 4), (Px{0, 0, 0, 0}));
}

TEST(ImageAccumulator, ImageOfItsOwnSurfaceRendersIntoIt) {
    // An image that reads the destination surface sees its content from before the render,
    // also where tiles overlap what a blur reads.
    auto s = Surface::make(600, 600, ci::kPixelFormatRGBAf);
    ci::Context context;
    context.render(ci::Image::constant({1, 1, 1, 1}).cropped({0, 0, 300, 600}), {0, 0, 600, 600},
                   ci::RenderDestination::forSurface(s));
    const ci::Image shifted = ci::Image::fromSurface(s).offset(300, 0).applyingGaussianBlur(2);
    context.render(shifted, {0, 0, 600, 600}, ci::RenderDestination::forSurface(s));
    ci::SurfaceLock lock(*s, ci::LockOptions::readOnly);
    const auto* f = static_cast<const float*>(s->baseAddress());
    EXPECT_FLOAT_EQ(f[300 * s->bytesPerRow() / 4 + 450 * 4], 1.0f);
    EXPECT_FLOAT_EQ(f[300 * s->bytesPerRow() / 4 + 100 * 4], 0.0f);
}

// A render of pieces writes inside each (made integral, clipped to the destination) what a
// render of the whole rectangle writes there, and nothing between them; an image that reads
// the destination reads it as it was before, as a whole render does.
TEST(Context, APieceRenderWritesTheWholeRendersPixelsInsideThePiecesOnly) {
    constexpr std::int64_t w = 200, h = 120;
    const auto floats = [](Surface& s) {
        ci::SurfaceLock lock(s, ci::LockOptions::readOnly);
        const auto* first = static_cast<const float*>(s.baseAddress());
        std::vector<float> all;
        for (std::int64_t row = 0; row < s.height(); ++row) {
            const float* line = first + static_cast<std::size_t>(row) * s.bytesPerRow() / sizeof(float);
            all.insert(all.end(), line, line + 4 * s.width());
        }
        return all;
    };
    ci::Context context;
    const std::vector<cg::Rect> pieces = {{10, 10, 50, 30}, {100.5, 40.2, 30, 60}, {180, 100, 80, 80}, {500, 0, 9, 9}};
    const cg::Point origins[] = {{0, 0}, {-20, 10}};
    // Started on a worker, or run on the calling thread as nothing is queued before it.
    for (const bool here : {false, true}) {
        for (const bool readsItself : {false, true}) {
            for (const cg::Point origin : origins) {
                SCOPED_TRACE(testing::Message()
                             << (here ? "here " : "") << (readsItself ? "reads its destination " : "") << origin.x);
                auto s = Surface::make(w, h, ci::kPixelFormatRGBAf),
                     reference = Surface::make(w, h, ci::kPixelFormatRGBAf);
                ASSERT_TRUE(s && reference);
                const ci::Image before = ci::Image::constant({0.2, 0.5, 0.9, 1})
                                             .cropped({0, 0, 90, 120})
                                             .compositedOver(ci::Image::constant({1, 0.3, 0, 0.6}));
                context.render(before, {0, 0, w, h}, ci::RenderDestination::forSurface(s));
                const std::vector<float> original = floats(*s);
                const ci::Image image =
                    readsItself
                        ? ci::Image::fromSurface(s).offset(30 + origin.x, origin.y).applyingGaussianBlur(2)
                        : ci::Image::constant({0, 1, 0.25, 0.5}).cropped({40, 0, 100, 70}).compositedOver(before);
                context.render(image, {origin.x, origin.y, w, h}, ci::RenderDestination::forSurface(reference));
                // The buffer a render that reads its destination goes to is kept in the pool after.
                ci::releasePooledTileMemory();
                const auto destination = ci::RenderDestination::forSurface(s);
                (here ? context.renderPiecesInOrder(image, pieces, destination, origin)
                      : context.startTaskToRenderPieces(image, pieces, destination, origin))
                    .waitUntilCompleted();
                const std::vector<float> whole = floats(*reference), got = floats(*s);
                std::size_t piecesPixels = 0;
                for (std::int64_t row = 0; row < h; ++row) {
                    for (std::int64_t x = 0; x < w; ++x) {
                        // Image coordinates of the destination's pixel; rows run from the top.
                        const cg::Point at{x + origin.x + 0.5, h - 1 - row + origin.y + 0.5};
                        const bool inside = std::any_of(pieces.begin(), pieces.end(),
                                                        [&](const cg::Rect& p) { return p.integral().contains(at); });
                        piecesPixels += inside ? 1 : 0;
                        const std::size_t i = static_cast<std::size_t>((row * w + x) * 4);
                        for (std::size_t c = 0; c < 4; ++c) {
                            ASSERT_EQ(got[i + c], inside ? whole[i + c] : original[i + c])
                                << x << ", " << row << (inside ? " inside" : " outside");
                        }
                    }
                }
                // It holds the pieces' pixels, not their box's, which may be many times as many.
                EXPECT_EQ(ci::pooledBytes(ci::PooledMemory::renderBuffer), readsItself ? piecesPixels * 16 : 0);
            }
        }
    }
}

// Writes bytes of one value into a rectangle of memory rows in place, the way a canvas write
// does: under the write lock, the old bytes kept for the pins first.
void writeInPlace(Surface& s, std::int64_t x, std::int64_t row, std::int64_t w, std::int64_t h, std::uint8_t value) {
    ci::SurfaceLock lock(s, ci::LockOptions::readWrite);
    s.preserveForPins(x, row, w, h);
    for (std::int64_t y = row; y < row + h; ++y) {
        std::memset(static_cast<std::byte*>(s.baseAddress()) + static_cast<std::size_t>(y) * s.bytesPerRow() +
                        static_cast<std::size_t>(x) * s.bytesPerElement(),
                    value, static_cast<std::size_t>(w) * s.bytesPerElement());
    }
}

// A render set up before an in-place write sees the pixels it was set up with, for overlapping
// writes too; the live image sees the last write; the kept bytes go with the last pin.
TEST(Surface, PinnedRendersKeepTheirPixelsThroughWritesInPlace) {
    const auto s = Surface::make(64, 64, ci::kPixelFormatARGB8);
    ASSERT_TRUE(s);
    const ci::Image live = ci::Image::fromSurface(s);
    std::optional<ci::Image> beforeBoth = live.pinningSurfaces();
    writeInPlace(*s, 0, 0, 32, 32, 0xFF);
    std::optional<ci::Image> afterFirst = live.pinningSurfaces();
    writeInPlace(*s, 16, 16, 32, 32, 0x80);
    EXPECT_EQ(s->patchesSince(0).size(), 2u);
    struct Case {
        std::int64_t x, row;
        float live, afterFirst, beforeBoth;
    };
    const float half = 128.0f / 255.0f;
    const Case cases[] = {
        {20, 20, half, 1, 0}, // under both writes
        {40, 40, half, 0, 0}, // under the second only
        {5, 5, 1, 1, 0},      // under the first only
        {60, 2, 0, 0, 0},     // under neither
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const double y = 63.0 - static_cast<double>(c.row); // memory rows run from the top
        EXPECT_FLOAT_EQ(citest::renderPixel(live, static_cast<double>(c.x), y)[3], c.live);
        EXPECT_FLOAT_EQ(citest::renderPixel(*afterFirst, static_cast<double>(c.x), y)[3], c.afterFirst);
        EXPECT_FLOAT_EQ(citest::renderPixel(*beforeBoth, static_cast<double>(c.x), y)[3], c.beforeBoth);
    }
    beforeBoth.reset();
    EXPECT_EQ(s->patchesSince(0).size(), 1u) << "only the pin after the first write reads the second's bytes";
    afterFirst.reset();
    EXPECT_TRUE(s->patchesSince(0).empty());
    writeInPlace(*s, 0, 0, 8, 8, 0x10);
    EXPECT_TRUE(s->patchesSince(0).empty()) << "no pin, nothing kept";
}

// A pinned render sees the bytes from before a write in place, for a small patch and for one
// large enough to be kept in parts copied on every core; every row differs from its neighbours,
// so a part copied from or to the wrong rows shows. The live image shows the write.
TEST(Surface, PinnedRendersSeeTheOldBytesOfSmallAndLargeWritesInPlace) {
    struct Case {
        const char* name;
        std::int64_t width, height, x, row, w, h;
    };
    const Case cases[] = {
        {"small", 70, 40, 3, 5, 61, 30}, {"large", 2100, 1100, 7, 3, 2090, 1093}, // 9 MB kept
    };
    const ci::Context context;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = Surface::make(c.width, c.height, ci::kPixelFormatARGB8);
        ASSERT_TRUE(s);
        const std::size_t stride = s->bytesPerRow(), rowBytes = static_cast<std::size_t>(c.width) * 4;
        std::vector<std::uint8_t> before(stride * static_cast<std::size_t>(c.height));
        {
            ci::SurfaceLock lock(*s, ci::LockOptions::readWrite);
            auto* bytes = static_cast<std::uint8_t*>(s->baseAddress());
            for (std::int64_t row = 0; row < c.height; ++row) {
                for (std::int64_t x = 0; x < c.width; ++x) {
                    // All four bytes alike: a valid premultiplied pixel in any channel order.
                    std::memset(bytes + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(x) * 4,
                                static_cast<int>((row * 37 + x * 11) % 256), 4);
                }
            }
            std::memcpy(before.data(), bytes, before.size());
        }
        const ci::Image live = ci::Image::fromSurface(s);
        std::optional<ci::Image> pinned = live.pinningSurfaces();
        writeInPlace(*s, c.x, c.row, c.w, c.h, 0x5A);
        const auto rendered = [&](const ci::Image& image) {
            std::vector<std::uint8_t> out(before.size());
            context.render(image, {0, 0, static_cast<double>(c.width), static_cast<double>(c.height)},
                           ci::RenderDestination::memory(out.data(), c.width, c.height, stride, ci::Format::ARGB8));
            return out;
        };
        const std::vector<std::uint8_t> old = rendered(*pinned);
        std::int64_t differingRows = 0;
        for (std::int64_t row = 0; row < c.height; ++row) {
            const std::size_t at = static_cast<std::size_t>(row) * stride;
            differingRows += std::memcmp(old.data() + at, before.data() + at, rowBytes) != 0 ? 1 : 0;
        }
        EXPECT_EQ(differingRows, 0) << "rows of the pinned render that are not the old bytes";
        const std::vector<std::uint8_t> now = rendered(live);
        const std::size_t inside =
            static_cast<std::size_t>(c.row + c.h - 1) * stride + static_cast<std::size_t>(c.x + c.w - 1) * 4;
        EXPECT_EQ(now[inside], 0x5A);
        EXPECT_EQ(now[static_cast<std::size_t>(c.row + c.h) * stride],
                  before[static_cast<std::size_t>(c.row + c.h) * stride])
            << "below the write";
        pinned.reset();
        EXPECT_TRUE(s->patchesSince(0).empty()) << "the kept bytes go with the last pin";
    }
}

// The levels of a surface of each 8-bit channel order, and the floats they load as.
struct LevelSurface {
    std::shared_ptr<Surface> surface;
    ci::Image floats;
};

LevelSurface levelSurface(ci::Format format, std::int64_t w, std::int64_t h) {
    LevelSurface s{Surface::make(w, h, format), ci::Image::empty()};
    {
        ci::SurfaceLock lock(*s.surface, ci::LockOptions::readWrite);
        auto* bytes = static_cast<std::uint8_t*>(s.surface->baseAddress());
        for (std::int64_t row = 0; row < h; ++row) {
            for (std::int64_t i = 0; i < 4 * w; ++i) {
                bytes[static_cast<std::size_t>(row) * s.surface->bytesPerRow() + static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>((row * 37 + i * 11 + i * i) % 256);
            }
        }
    }
    static const ci::Context context;
    const citest::Pixels loaded = citest::renderFloat(context, ci::Image::fromSurface(s.surface),
                                                      {0, 0, static_cast<double>(w), static_cast<double>(h)});
    std::vector<Px> pixels;
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            pixels.push_back(loaded.at(x, y));
        }
    }
    s.floats = citest::floatImage(w, h, pixels);
    return s;
}

// A rotated surface of 8-bit pixels samples its levels, in every channel order as the floats
// they load as (within the levels' tolerance), over edges and odd sizes.
TEST(Surface, TransformedLevelsSampleAsTheirFloats) {
    const cg::AffineTransform turn =
        cg::AffineTransform::translation(20, 11).rotatedBy(0.3).translatedBy(-20, -11).scaledBy(1.1, 1.05);
    const ci::Context context;
    for (const ci::Format format : {ci::Format::RGBA8, ci::Format::BGRA8, ci::Format::ARGB8}) {
        SCOPED_TRACE(ci::formatName(format));
        const LevelSurface s = levelSurface(format, 37, 23);
        const cg::Rect around{-9, -7, 59, 41};
        const citest::Pixels levels =
            citest::renderFloat(context, ci::Image::fromSurface(s.surface).transformed(turn), around);
        const citest::Pixels floats = citest::renderFloat(context, s.floats.transformed(turn), around);
        int faults = 0;
        for (std::size_t i = 0; i < levels.data.size(); ++i) {
            if (!(std::abs(levels.data[i] - floats.data[i]) <= 0x1p-21f) && ++faults <= 3) {
                ADD_FAILURE() << "component " << i << ": " << levels.data[i] << ", the floats give " << floats.data[i];
            }
        }
        EXPECT_EQ(faults, 0);
        EXPECT_GT(floats.at(18, 10)[3], 0.0f) << "the picture covers the middle";
    }
}

// A transformed image of a pinned surface samples the pixels from before a write in place.
TEST(Surface, TransformedPinnedLevelsKeepTheirPixelsThroughWritesInPlace) {
    const auto s = Surface::make(64, 64, ci::kPixelFormatARGB8);
    ASSERT_TRUE(s);
    const ci::Image live = ci::Image::fromSurface(s).transformed(cg::AffineTransform::translation(0.25, 0.5));
    const std::optional<ci::Image> pinned = live.pinningSurfaces();
    writeInPlace(*s, 0, 0, 32, 32, 0xFF);
    // Memory rows 0–31 are image rows 32–63.
    EXPECT_FLOAT_EQ(citest::renderPixel(live, 10, 50)[3], 1);
    EXPECT_FLOAT_EQ(citest::renderPixel(*pinned, 10, 50)[3], 0);
    EXPECT_FLOAT_EQ(citest::renderPixel(*pinned, 50, 10)[3], 0);
}

// A transformed image of the 8-bit surface a render writes reads the pixels from before it.
TEST(Surface, TransformedLevelsOfTheDestinationAreItsPixelsBeforeTheRender) {
    const auto s = Surface::make(64, 64, ci::kPixelFormatARGB8);
    ASSERT_TRUE(s);
    const ci::Context context;
    context.render(ci::Image::constant({1, 1, 1, 1}).cropped({0, 0, 32, 64}), {0, 0, 64, 64},
                   ci::RenderDestination::forSurface(s));
    // Half a pixel to the right, then the left half moved onto the right half.
    const ci::Image moved = ci::Image::fromSurface(s).transformed(cg::AffineTransform::translation(32.5, 0));
    context.render(moved, {0, 0, 64, 64}, ci::RenderDestination::forSurface(s));
    const ci::Image after = ci::Image::fromSurface(s);
    EXPECT_FLOAT_EQ(citest::renderPixel(after, 48, 20)[3], 1) << "the white half, moved";
    EXPECT_FLOAT_EQ(citest::renderPixel(after, 32, 20)[3], 128.0f / 255) << "its edge, half covered";
    EXPECT_FLOAT_EQ(citest::renderPixel(after, 10, 20)[3], 0) << "nothing moved onto the left half";
}

// A pinned recipe composited with another surface and pinned again (as a page's recipe is
// cropped and pinned to render) keeps the first pin for the first surface and pins the other
// one then; rendered into a surface it reads under a pin, the render still knows it reads it.
TEST(Surface, PinsTakenOnceStandForEverySurfaceUnderThem) {
    const auto first = Surface::make(64, 64, ci::kPixelFormatARGB8),
               second = Surface::make(64, 64, ci::kPixelFormatARGB8);
    ASSERT_TRUE(first && second);
    writeInPlace(*first, 0, 0, 64, 64, 0x80);
    const ci::Image inner = ci::Image::fromSurface(first).cropped({0, 0, 32, 64}).pinningSurfaces();
    writeInPlace(*first, 0, 0, 64, 64, 0xFF);
    const ci::Image outer =
        inner.compositedOver(ci::Image::fromSurface(second)).pinningSurfaces().cropped({0, 0, 64, 64});
    writeInPlace(*second, 0, 0, 64, 64, 0x40);
    const float half = 128.0f / 255.0f;
    EXPECT_FLOAT_EQ(citest::renderPixel(outer, 10, 20)[3], half) << "the first surface as the inner pin saw it";
    EXPECT_FLOAT_EQ(citest::renderPixel(outer, 40, 20)[3], 0) << "the second as the outer pin saw it";

    // The left half moved onto the right half of the surface it is read from.
    const ci::Context context;
    const ci::Image moved = ci::Image::fromSurface(first)
                                .cropped({0, 0, 32, 64})
                                .pinningSurfaces()
                                .transformed(cg::AffineTransform::translation(32, 0));
    writeInPlace(*first, 0, 0, 32, 64, 0x20);
    context.render(moved.compositedOver(ci::Image::fromSurface(second)).pinningSurfaces(), {0, 0, 64, 64},
                   ci::RenderDestination::forSurface(first));
    const ci::Image after = ci::Image::fromSurface(first);
    // The destination is read as the render finds it (a pin does not hold it back), as the
    // renders queued before it leave it.
    EXPECT_FLOAT_EQ(citest::renderPixel(after, 48, 20)[3], 88 / 255.0f) << "the left half as written, moved";
    EXPECT_FLOAT_EQ(citest::renderPixel(after, 10, 20)[3], 0x40 / 255.0f) << "the second surface under it";
}

// A started render pins on the thread that starts it: a write made while it runs does not
// reach it, however the tiles and the write interleave.
TEST(Surface, RenderInFlightDoesNotSeeALaterWrite) {
    const std::int64_t side = 1024;
    const auto s = Surface::make(side, side, ci::kPixelFormatARGB8);
    ASSERT_TRUE(s);
    const ci::Image image = ci::Image::fromSurface(s);
    ci::ContextOptions options;
    options.tileSize = 64;
    options.cacheIntermediates = false;
    const ci::Context context(options);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<float> out(static_cast<std::size_t>(side * side * 4), -1.0f);
        const auto task = context.startTaskToRender(image, {0, 0, 1024, 1024},
                                                    ci::RenderDestination::memory(out.data(), side, side,
                                                                                  static_cast<std::size_t>(side) * 16,
                                                                                  ci::Format::RGBAf));
        writeInPlace(*s, 0, 0, side, side, round % 2 == 0 ? 0xFF : 0x00);
        task.waitUntilCompleted();
        const float expected = round % 2 == 0 ? 0.0f : 1.0f; // the pixels before this round's write
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](float v) { return std::abs(v - expected) < 1e-5f; }));
    }
}

} // namespace
