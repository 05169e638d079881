// Dispatch queues: serial queues (strands over one shared worker pool), the global
// concurrent queues, and the main queue, which is serviced by whoever runs the main loop
// (the application's event loop, or drainMain() in tests).
//
// Every function here may be called from any thread. Work submitted to a serial queue runs
// one item at a time, in submission order. Work on a concurrent queue runs in parallel.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dispatch {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;
using Interval = std::chrono::nanoseconds;

[[nodiscard]] inline Time now() { return Clock::now(); }
// The repeat interval of a timer that fires once.
inline constexpr Interval never = Interval::max();

enum class QoS { unspecified, background, utility, defaultQoS, userInitiated, userInteractive };

class WorkItem;
class Group;
class Queue;
using Work = std::function<void()>;

namespace detail {
void enqueue(Queue& queue, Work work);
}

// A queue. Obtained through the factory functions; held by shared_ptr.
class Queue : public std::enable_shared_from_this<Queue> {
public:
    enum class Kind { serial, concurrent, main };

    virtual ~Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    [[nodiscard]] const std::string& label() const { return m_label; }
    [[nodiscard]] Kind kind() const { return m_kind; }

    void async(Work work);
    void async(const std::shared_ptr<WorkItem>& item);
    void async(Group& group, Work work);
    // Runs the work and returns when it has finished. Calling sync on the serial or main
    // queue that the caller is running on would deadlock; it is a fatal error instead.
    void sync(const Work& work);
    void asyncAfter(Time deadline, Work work);
    void asyncAfter(Time deadline, const std::shared_ptr<WorkItem>& item);

    // True while the calling thread runs work of this queue (for the main queue: runs on
    // the main thread).
    [[nodiscard]] bool isCurrent() const;

protected:
    friend void detail::enqueue(Queue& queue, Work work);
    Queue(std::string label, Kind kind) : m_label(std::move(label)), m_kind(kind) {}
    virtual void enqueue(Work work) = 0;

private:
    std::string m_label;
    Kind m_kind;
};

using QueuePtr = std::shared_ptr<Queue>;

[[nodiscard]] QueuePtr makeSerialQueue(std::string label);
[[nodiscard]] QueuePtr makeConcurrentQueue(std::string label);
[[nodiscard]] QueuePtr mainQueue();
[[nodiscard]] QueuePtr globalQueue(QoS qos = QoS::defaultQoS);

// The thread that started the program (where the dispatch library was loaded).
[[nodiscard]] bool isMainThread();
// The processors this process may run on at once: its affinity, not the machine's count.
[[nodiscard]] unsigned availableProcessors();

// Runs the work queued on the main queue, including work queued while it runs, until the
// queue is empty. Returns the number of items run. Must be called on the main thread.
std::size_t drainMain();
// Runs the work that was queued on the main queue when it was called; work that work queues
// waits for the next call. An event loop drains this way, so a chain of queued work cannot
// hold back the events posted meanwhile (a paint, a view's copy of a new picture). Returns
// the number of items run. Must be called on the main thread.
std::size_t drainMainQueued();
// Services the main queue until pred() is true or the timeout passes; returns pred().
bool runMainUntil(const std::function<bool()>& pred, Interval timeout);
// Services the main queue for the given time.
void runMainFor(Interval duration);
// Called from any thread whenever work is added to the main queue, so that an event loop
// can wake up and call drainMain(). Pass an empty function to remove it.
void setMainQueueWakeHandler(std::function<void()> handler);

// Aborts with a message when the calling thread runs work of the given queue: the
// counterpart of a "not on this queue" precondition.
void preconditionNotOnQueue(const Queue& queue);
void preconditionOnQueue(const Queue& queue);

// A block of work that can be cancelled before it starts and waited for.
class WorkItem {
public:
    explicit WorkItem(Work work) : m_work(std::move(work)) {}

    [[nodiscard]] static std::shared_ptr<WorkItem> make(Work work) {
        return std::make_shared<WorkItem>(std::move(work));
    }

    // Runs the work on the calling thread unless the item was cancelled.
    void perform();
    // A cancelled item that has not started never runs; one that runs is not interrupted.
    void cancel() { m_cancelled.store(true, std::memory_order_release); }
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    // Waits until the item has run or was skipped because it was cancelled.
    void wait();
    // Returns false when the timeout passed first.
    bool wait(Interval timeout);

private:
    friend class Queue;
    void finish();

    Work m_work;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
};

// Tracks a set of pending work.
class Group {
public:
    Group() = default;
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;
    ~Group();

    void enter();
    void leave();
    void wait();
    // Returns false when the timeout passed first.
    bool wait(Interval timeout);
    // Runs the work on the queue once the group is empty (at once when it is empty now).
    void notify(const QueuePtr& queue, Work work);

private:
    std::mutex m_mutex;
    std::condition_variable m_empty;
    long m_count = 0;
    std::vector<std::pair<QueuePtr, Work>> m_notifications;
};

// Runs the function exactly once over the program's life, however many threads call.
using OnceFlag = std::once_flag;
template <typename F>
void once(OnceFlag& flag, F&& f) {
    std::call_once(flag, std::forward<F>(f));
}

} // namespace dispatch
