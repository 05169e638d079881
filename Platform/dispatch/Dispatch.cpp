#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/dispatch/Dispatch_p.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <queue>
#include <system_error>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace dispatch {

namespace {

const std::thread::id g_mainThread = std::this_thread::get_id();

thread_local const Queue* t_currentQueue = nullptr;
thread_local bool t_isPoolWorker = false;

class CurrentQueueScope {
public:
    explicit CurrentQueueScope(const Queue* queue) : m_previous(t_currentQueue) { t_currentQueue = queue; }
    ~CurrentQueueScope() { t_currentQueue = m_previous; }
    CurrentQueueScope(const CurrentQueueScope&) = delete;
    CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;

private:
    const Queue* m_previous;
};

// The worker pool behind every queue but the main one. It keeps as many runnable workers
// as there are cores; a worker that blocks in sync() or a wait does not count, so blocked
// work can never starve the work it waits for. Workers that wait for the main thread are
// the exception past a ceiling: more threads cannot make the main thread come sooner, and
// thousands of them (one per page of a big file while the main thread opens it) exhaust
// the address space, so past the ceiling, runnable workers and those waiting for the main
// thread together, work waits for a worker to come free. A thread the system refuses to
// create leaves its work queued for the workers there are.
class Pool {
public:
    static Pool& shared() {
        // Never destroyed: work queued during the exit stays reachable and never runs.
        static Pool* pool = [] {
            detail::joinThreadsAtExit();
            auto* made = new Pool();
            s_shared.store(made);
            return made;
        }();
        return *pool;
    }

    // The pool if anything has used it.
    static Pool* existing() { return s_shared.load(); }

    void submit(Work work) {
        std::unique_lock lock(m_mutex);
        m_jobs.push_back(std::move(work));
        m_queued.store(m_jobs.size(), std::memory_order_relaxed);
        // A worker looking for its next job takes this one without a wake: it looks at the
        // jobs under the mutex before it sleeps.
        if (!hasUnclaimedJobsLocked()) {
            return;
        }
        if (m_idle == 0) {
            spawnIfShortLocked();
            return;
        }
        // One wake per idle worker: a worker already woken takes every job there is before it
        // waits again, so waking it twice only costs the submitter a system call (a burst of
        // small jobs, a file of many pages opening, paid one per job). Notified outside the
        // lock, so the woken worker does not wait for it.
        if (m_idle > m_waking) {
            ++m_waking;
            lock.unlock();
            m_available.notify_one();
        }
    }

    // The workers there are now (for tests).
    long threadCount() {
        std::unique_lock lock(m_mutex);
        return m_threads;
    }

    // `onMain`: the wait is for the main thread.
    void blockingBegin(bool onMain) {
        if (!t_isPoolWorker) {
            return;
        }
        std::unique_lock lock(m_mutex);
        ++m_blocked;
        m_blockedOnMain += onMain ? 1 : 0;
        if (hasUnclaimedJobsLocked() && m_idle == 0) {
            spawnIfShortLocked();
        }
    }

    // At exit: the workers run what is queued, then end, and are joined, so that no worker
    // is still ending while the rest of the exit (and a leak checker's scan) runs. A worker
    // still busy at the deadline is left running. Work submitted afterwards never runs.
    void stopAndJoin(Time deadline) {
        if (t_isPoolWorker) {
            return; // the exit was called from a job, which cannot wait for itself
        }
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_available.notify_all();
        m_workerEnded.wait_until(lock, deadline, [this] { return m_threads == 0; });
        m_stopped = true;
        std::vector<std::thread> ended;
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (std::find(m_ended.begin(), m_ended.end(), it->get_id()) != m_ended.end()) {
                ended.push_back(std::move(*it));
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
        lock.unlock();
        for (auto& thread : ended) {
            thread.join();
        }
    }

    void blockingEnd(bool onMain) {
        if (!t_isPoolWorker) {
            return;
        }
        std::unique_lock lock(m_mutex);
        --m_blocked;
        m_blockedOnMain -= onMain ? 1 : 0;
    }

private:
    // Sized from the processors this process may run on, not the machine's: under taskset or
    // a container's limit, a worker per core of the machine would take turns on the few.
    Pool() {
        m_target = static_cast<long>(availableProcessors());
        m_ceiling = std::max(m_target + 8, 2 * m_target);
    }

    void spawnIfShortLocked() {
        const long waitingInPool = m_blocked - m_blockedOnMain;
        if (m_threads - m_blocked < m_target && m_threads - waitingInPool < m_ceiling) {
            spawnLocked();
        }
    }

    void spawnLocked() {
        if (m_stopped) {
            return;
        }
        m_workers.reserve(m_workers.size() + 1);
        try {
            m_workers.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            // Out of threads or address space: the jobs wait for a worker there is. With
            // none at all the next submission tries again.
            return;
        }
        ++m_threads;
    }

    void run() {
        t_isPoolWorker = true;
        std::unique_lock lock(m_mutex);
        bool ranJob = false;
        for (;;) {
            while (m_jobs.empty()) {
                if (m_stopping) {
                    --m_threads;
                    m_ended.push_back(std::this_thread::get_id());
                    m_workerEnded.notify_all();
                    return;
                }
                const bool spin = ranJob && maySpinLocked();
                ranJob = false;
                if (spin) {
                    ++m_spinning;
                    lock.unlock();
                    spinForJob();
                    lock.lock();
                    --m_spinning;
                    continue;
                }
                ++m_idle;
                m_available.wait(lock);
                --m_idle;
                m_waking = std::max(m_waking - 1, 0L);
            }
            Work job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_queued.store(m_jobs.size(), std::memory_order_relaxed);
            lock.unlock();
            job();
            job = nullptr; // release captures outside the lock
            ranJob = true;
            lock.lock();
        }
    }

    // Whether some queued job is more than the workers looking for one will take.
    [[nodiscard]] bool hasUnclaimedJobsLocked() const { return m_jobs.size() > static_cast<std::size_t>(m_spinning); }

    // Whether a worker that has just run a job may look for the next one a while before it
    // sleeps: work that comes in bursts (a stroke's samples, each a square's write and the page
    // cache's job some tens of microseconds apart) is then taken without a system call to wake
    // a worker, and its submitter, often the main thread, is not pushed off its core by the
    // worker it woke. Only while a core is left over for the threads outside the pool, counting
    // this worker and every other one not asleep or blocked, and never on one core.
    [[nodiscard]] bool maySpinLocked() const {
        return m_target > 1 && m_spinning < kMostSpinning && m_threads - m_idle - m_blocked < m_target;
    }

    // Returns when a job is queued or the spin is over; the caller looks under the mutex.
    void spinForJob() const {
        const Time until = std::chrono::steady_clock::now() + kSpin;
        for (unsigned i = 1;; ++i) {
            if (m_queued.load(std::memory_order_relaxed) != 0) {
                return;
            }
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) {
                return;
            }
        }
    }

    static constexpr auto kSpin = std::chrono::microseconds(50);
    static constexpr long kMostSpinning = 1;

    static inline std::atomic<Pool*> s_shared{nullptr};

    std::mutex m_mutex;
    std::condition_variable m_available;
    std::condition_variable m_workerEnded;
    std::deque<Work> m_jobs;
    std::vector<std::thread> m_workers;
    std::vector<std::thread::id> m_ended;
    long m_threads = 0;
    long m_idle = 0;
    long m_waking = 0;   // idle workers notified and not yet awake
    long m_spinning = 0; // workers looking for their next job before they sleep
    // The jobs queued, for the spinning workers to look at without the mutex.
    std::atomic<std::size_t> m_queued{0};
    long m_blocked = 0;
    long m_blockedOnMain = 0;
    long m_target = 4;
    long m_ceiling = 12;
    bool m_stopping = false;
    bool m_stopped = false;
};

class SerialQueue final : public Queue {
public:
    explicit SerialQueue(std::string label) : Queue(std::move(label), Kind::serial) {}

protected:
    void enqueue(Work work) override {
        std::unique_lock lock(m_mutex);
        m_items.push_back(std::move(work));
        if (m_scheduled) {
            return;
        }
        m_scheduled = true;
        lock.unlock();
        auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
        Pool::shared().submit([self] { self->drain(); });
    }

private:
    void drain() {
        CurrentQueueScope scope(this);
        // A bounded batch keeps one busy queue from holding a worker for ever.
        for (int n = 0; n < 64; ++n) {
            Work item;
            {
                std::unique_lock lock(m_mutex);
                if (m_items.empty()) {
                    m_scheduled = false;
                    return;
                }
                item = std::move(m_items.front());
                m_items.pop_front();
            }
            item();
        }
        auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
        Pool::shared().submit([self] { self->drain(); });
    }

    std::mutex m_mutex;
    std::deque<Work> m_items;
    bool m_scheduled = false;
};

class ConcurrentQueue final : public Queue {
public:
    explicit ConcurrentQueue(std::string label) : Queue(std::move(label), Kind::concurrent) {}

protected:
    void enqueue(Work work) override {
        Pool::shared().submit([this, work = std::move(work)] {
            CurrentQueueScope scope(this);
            work();
        });
    }
};

class MainQueue final : public Queue {
public:
    MainQueue() : Queue("com.quorvin-it.main-thread", Kind::main) {}

    // Runs queued items until the queue is empty, or until `most` have run.
    std::size_t drain(std::size_t most = std::numeric_limits<std::size_t>::max()) {
        std::size_t count = 0;
        while (count < most) {
            Work item;
            {
                std::unique_lock lock(m_mutex);
                if (m_items.empty() || m_closed) {
                    return count;
                }
                item = std::move(m_items.front());
                m_items.pop_front();
            }
            item();
            ++count;
        }
        return count;
    }

    std::size_t queuedCount() {
        std::unique_lock lock(m_mutex);
        return m_items.size();
    }

    // Waits until work is queued or the deadline passes.
    void waitForWork(Time deadline) {
        std::unique_lock lock(m_mutex);
        m_added.wait_until(lock, deadline, [this] { return !m_items.empty(); });
    }

    void setWakeHandler(std::function<void()> handler) {
        std::unique_lock lock(m_mutex);
        m_wake = std::make_shared<std::function<void()>>(std::move(handler));
    }

    // Runs `work` on the main thread and waits for it. After close() the work never runs and
    // the wait ends at once: nothing serves this queue once `main` has returned, and a worker
    // left waiting would keep the pool from being joined at exit.
    void syncFromOtherThread(const Work& work) {
        auto waiter = std::make_shared<SyncWaiter>();
        {
            std::unique_lock lock(m_mutex);
            if (m_closed) {
                return;
            }
            m_waiters.push_back(waiter);
            m_items.push_back([&work, waiter] {
                work();
                std::lock_guard waiterLock(waiter->mutex);
                waiter->finished = true;
                waiter->cv.notify_one();
            });
        }
        wakeUp();
        Pool::shared().blockingBegin(true);
        {
            std::unique_lock lock(waiter->mutex);
            waiter->cv.wait(lock, [&] { return waiter->finished; });
        }
        Pool::shared().blockingEnd(true);
        std::unique_lock lock(m_mutex);
        std::erase(m_waiters, waiter);
    }

    // At exit: queued work stays queued and never runs (running it after statics are gone is
    // unsafe), and every thread waiting in a sync is let go.
    void close() {
        std::vector<std::shared_ptr<SyncWaiter>> waiters;
        {
            std::unique_lock lock(m_mutex);
            m_closed = true;
            waiters = m_waiters;
        }
        for (const auto& waiter : waiters) {
            std::lock_guard lock(waiter->mutex);
            waiter->finished = true;
            waiter->cv.notify_one();
        }
    }

protected:
    void enqueue(Work work) override {
        {
            std::unique_lock lock(m_mutex);
            m_items.push_back(std::move(work));
        }
        wakeUp();
    }

private:
    struct SyncWaiter {
        std::mutex mutex;
        std::condition_variable cv;
        bool finished = false;
    };

    void wakeUp() {
        std::shared_ptr<std::function<void()>> wake;
        {
            std::unique_lock lock(m_mutex);
            wake = m_wake;
        }
        m_added.notify_all();
        if (wake && *wake) {
            (*wake)();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_added;
    std::deque<Work> m_items;
    std::shared_ptr<std::function<void()>> m_wake;
    std::vector<std::shared_ptr<SyncWaiter>> m_waiters;
    bool m_closed = false;
};

MainQueue& mainQueueImpl() {
    static auto* queue = new std::shared_ptr<MainQueue>(std::make_shared<MainQueue>());
    return **queue;
}

} // namespace

[[noreturn]] void detail::fatal(const char* message) {
    std::fprintf(stderr, "Fatal error: %s\n", message);
    std::fflush(stderr);
    std::abort();
}

void blockingBegin() { Pool::shared().blockingBegin(false); }
void blockingEnd() { Pool::shared().blockingEnd(false); }

long detail::poolThreadCount() { return Pool::shared().threadCount(); }

// One thread that waits for deadlines and hands due work to its queue.
class detail::TimerThread {
public:
    static TimerThread& shared() {
        static auto* thread = [] {
            detail::joinThreadsAtExit();
            auto* made = new TimerThread();
            s_shared.store(made);
            return made;
        }();
        return *thread;
    }

    static TimerThread* existing() { return s_shared.load(); }

    void add(Time deadline, Work work) {
        {
            std::unique_lock lock(m_mutex);
            m_entries.push(Entry{deadline, m_sequence++, std::move(work)});
        }
        m_changed.notify_one();
    }

    std::size_t pendingCount() {
        std::unique_lock lock(m_mutex);
        return m_entries.size();
    }

    // At exit: timers not yet due never fire; the thread ends and is joined.
    void stopAndJoin() {
        if (std::this_thread::get_id() == m_thread.get_id()) {
            return;
        }
        {
            std::unique_lock lock(m_mutex);
            if (m_stopping) {
                return;
            }
            m_stopping = true;
        }
        m_changed.notify_one();
        m_thread.join();
    }

private:
    struct Entry {
        Time deadline;
        std::uint64_t sequence;
        Work work;
        bool operator>(const Entry& other) const {
            return deadline != other.deadline ? deadline > other.deadline : sequence > other.sequence;
        }
    };

    TimerThread() : m_thread([this] { run(); }) {}

    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_stopping) {
                return;
            }
            if (m_entries.empty()) {
                m_changed.wait(lock);
                continue;
            }
            const Time next = m_entries.top().deadline;
            if (now() < next) {
                m_changed.wait_until(lock, next);
                continue;
            }
            Work work = std::move(const_cast<Entry&>(m_entries.top()).work);
            m_entries.pop();
            lock.unlock();
            work();
            work = nullptr;
            lock.lock();
        }
    }

    static inline std::atomic<TimerThread*> s_shared{nullptr};

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> m_entries;
    std::uint64_t m_sequence = 0;
    bool m_stopping = false;
    std::thread m_thread; // last: it starts running once everything else is made
};

namespace {

const pid_t g_processID = ::getpid();

// Registered by the first user of a thread this file or the parallel loops start, so it
// runs before the exit handlers registered earlier (a leak checker's among them) and
// after the destructors of statics made later.
void joinThreadsNow() {
    // A forked child (a death test) has none of the parent's threads to wait for.
    if (::getpid() != g_processID) {
        return;
    }
    // The main queue is no longer served: workers waiting on it must not hold up the join.
    mainQueueImpl().close();
    // Timers first: a due timer hands its work to the pool.
    if (auto* timers = detail::TimerThread::existing()) {
        timers->stopAndJoin();
    }
    if (auto* pool = Pool::existing()) {
        pool->stopAndJoin(now() + std::chrono::seconds(5));
    }
    // The loop library's workers last: a pool worker that ran a loop holds them until it ends.
    detail::finishParallelWorkers();
}

} // namespace

void detail::joinThreadsAtExit() {
    static const bool registered = [] {
        std::atexit(joinThreadsNow);
        return true;
    }();
    (void)registered;
}

void detail::addTimer(Time deadline, Work work) { TimerThread::shared().add(deadline, std::move(work)); }

std::size_t detail::pendingTimerCount() {
    auto* timers = TimerThread::existing();
    return timers ? timers->pendingCount() : 0;
}

void detail::enqueue(Queue& queue, Work work) { queue.enqueue(std::move(work)); }

void Queue::async(Work work) { enqueue(std::move(work)); }

void Queue::async(const std::shared_ptr<WorkItem>& item) {
    enqueue([item] { item->perform(); });
}

void Queue::async(Group& group, Work work) {
    group.enter();
    enqueue([&group, work = std::move(work)] {
        work();
        group.leave();
    });
}

void Queue::sync(const Work& work) {
    if (m_kind == Kind::concurrent) {
        CurrentQueueScope scope(this);
        work();
        return;
    }
    if (isCurrent()) {
        detail::fatal(("sync on the queue \"" + m_label + "\" from its own work would deadlock").c_str());
    }
    if (m_kind == Kind::main) {
        mainQueueImpl().syncFromOtherThread(work);
        return;
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    enqueue([&] {
        work();
        std::lock_guard lock(mutex);
        done = true;
        cv.notify_one();
    });
    blockingBegin();
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return done; });
    }
    blockingEnd();
}

void Queue::asyncAfter(Time deadline, Work work) {
    detail::addTimer(deadline,
                     [self = shared_from_this(), work = std::move(work)]() mutable { self->enqueue(std::move(work)); });
}

void Queue::asyncAfter(Time deadline, const std::shared_ptr<WorkItem>& item) {
    asyncAfter(deadline, [item] { item->perform(); });
}

bool Queue::isCurrent() const {
    if (m_kind == Kind::main) {
        return isMainThread();
    }
    return t_currentQueue == this;
}

QueuePtr makeSerialQueue(std::string label) { return std::make_shared<SerialQueue>(std::move(label)); }

QueuePtr makeConcurrentQueue(std::string label) { return std::make_shared<ConcurrentQueue>(std::move(label)); }

QueuePtr mainQueue() { return mainQueueImpl().shared_from_this(); }

QueuePtr globalQueue(QoS qos) {
    static auto* queues = [] {
        auto* list = new std::vector<QueuePtr>();
        static const char* const labels[] = {
            "com.quorvin-it.root.default-qos",        "com.quorvin-it.root.background-qos",
            "com.quorvin-it.root.utility-qos",        "com.quorvin-it.root.default-qos",
            "com.quorvin-it.root.user-initiated-qos", "com.quorvin-it.root.user-interactive-qos",
        };
        for (const char* label : labels) {
            list->push_back(makeConcurrentQueue(label));
        }
        return list;
    }();
    return (*queues)[static_cast<std::size_t>(qos)];
}

unsigned availableProcessors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

bool isMainThread() { return std::this_thread::get_id() == g_mainThread; }

std::size_t drainMain() {
    if (!isMainThread()) {
        detail::fatal("drainMain() must be called on the main thread");
    }
    return mainQueueImpl().drain();
}

std::size_t drainMainQueued() {
    if (!isMainThread()) {
        detail::fatal("drainMainQueued() must be called on the main thread");
    }
    // Items leave only from the front, here, so those queued now are the first ones run.
    return mainQueueImpl().drain(mainQueueImpl().queuedCount());
}

bool runMainUntil(const std::function<bool()>& pred, Interval timeout) {
    const Time deadline = now() + timeout;
    for (;;) {
        drainMain();
        if (pred()) {
            return true;
        }
        if (now() >= deadline) {
            return false;
        }
        // Wake at least every millisecond: the predicate may depend on other threads.
        mainQueueImpl().waitForWork(std::min(deadline, now() + std::chrono::milliseconds(1)));
    }
}

void runMainFor(Interval duration) {
    const Time deadline = now() + duration;
    while (now() < deadline) {
        drainMain();
        mainQueueImpl().waitForWork(deadline);
    }
    drainMain();
}

void setMainQueueWakeHandler(std::function<void()> handler) { mainQueueImpl().setWakeHandler(std::move(handler)); }

void preconditionNotOnQueue(const Queue& queue) {
    if (queue.isCurrent()) {
        detail::fatal(("precondition failed: running on the queue \"" + queue.label() + "\"").c_str());
    }
}

void preconditionOnQueue(const Queue& queue) {
    if (!queue.isCurrent()) {
        detail::fatal(("precondition failed: not running on the queue \"" + queue.label() + "\"").c_str());
    }
}

void WorkItem::perform() {
    if (!isCancelled() && m_work) {
        m_work();
    }
    finish();
}

void WorkItem::finish() {
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_done.notify_all();
}

void WorkItem::wait() {
    blockingBegin();
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_finished; });
    }
    blockingEnd();
}

bool WorkItem::wait(Interval timeout) {
    blockingBegin();
    bool finished;
    {
        std::unique_lock lock(m_mutex);
        finished = m_done.wait_for(lock, timeout, [this] { return m_finished; });
    }
    blockingEnd();
    return finished;
}

Group::~Group() {
    std::lock_guard lock(m_mutex);
    if (m_count != 0) {
        detail::fatal("a dispatch group was destroyed while work was pending");
    }
}

void Group::enter() {
    std::lock_guard lock(m_mutex);
    ++m_count;
}

void Group::leave() {
    std::vector<std::pair<QueuePtr, Work>> due;
    {
        std::lock_guard lock(m_mutex);
        if (m_count == 0) {
            detail::fatal("unbalanced leave of a dispatch group");
        }
        if (--m_count == 0) {
            due.swap(m_notifications);
            m_empty.notify_all();
        }
    }
    for (auto& [queue, work] : due) {
        queue->async(std::move(work));
    }
}

void Group::wait() {
    blockingBegin();
    {
        std::unique_lock lock(m_mutex);
        m_empty.wait(lock, [this] { return m_count == 0; });
    }
    blockingEnd();
}

bool Group::wait(Interval timeout) {
    blockingBegin();
    bool empty;
    {
        std::unique_lock lock(m_mutex);
        empty = m_empty.wait_for(lock, timeout, [this] { return m_count == 0; });
    }
    blockingEnd();
    return empty;
}

void Group::notify(const QueuePtr& queue, Work work) {
    {
        std::lock_guard lock(m_mutex);
        if (m_count != 0) {
            m_notifications.emplace_back(queue, std::move(work));
            return;
        }
    }
    queue->async(std::move(work));
}

} // namespace dispatch
