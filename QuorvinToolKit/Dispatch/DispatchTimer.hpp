// A repeating timer whose handler, schedule, suspension and resumption may be changed from
// any thread except the timer's own queue. Every change runs asynchronously, in call order,
// on the timer's private serial queue; suspend and resume are ignored in the state they
// would reach, so the underlying source is never suspended twice or resumed unbalanced.
//
// Held by shared_ptr: each queued change keeps the timer alive until it has run. The last
// reference may go on any thread; teardown cancels the source and resumes it if suspended.
#pragma once

#include "Platform/dispatch/TimerSource.hpp"

#include <atomic>
#include <memory>

namespace qtk {

class DispatchTimer : public std::enable_shared_from_this<DispatchTimer> {
public:
    static constexpr const char* queueLabel = "com.quorvin-it.QuorvinToolKit.DispatchTimer";

    // The handler runs on the given queue, or on the default global queue.
    [[nodiscard]] static std::shared_ptr<DispatchTimer>
    make(dispatch::TimerSource::Flags flags = dispatch::TimerSource::Flags::none, dispatch::QueuePtr queue = nullptr);
    ~DispatchTimer();
    DispatchTimer(const DispatchTimer&) = delete;
    DispatchTimer& operator=(const DispatchTimer&) = delete;

    // True while the source is suspended (initially). May lag a suspend() or resume() call
    // until its queued change has run.
    [[nodiscard]] bool isSupended() const { return m_isSupended.load(std::memory_order_acquire); }

    void setEventHandler(dispatch::QoS qos, dispatch::Work handler);
    // Sets the handler and schedule and resumes at once, on the calling thread, instead of
    // as three queued changes: only for a timer no other thread can reach yet, and before
    // any other change (fatal otherwise). A page makes one for its cache, so a file of many
    // pages paid a queue's wake-up for each.
    void start(dispatch::Work handler, dispatch::Time deadline, dispatch::Interval repeating);
    void schedule(dispatch::Time deadline, dispatch::Interval repeating, dispatch::Interval leeway);
    void suspend();
    void resume();

    // The timer's private queue, for tests and for callers that must not call from it.
    [[nodiscard]] const dispatch::QueuePtr& queue() const { return m_queue; }

private:
    DispatchTimer(dispatch::TimerSource::Flags flags, dispatch::QueuePtr queue);
    void enqueueChange(dispatch::Work change);

    dispatch::QueuePtr m_queue;
    std::shared_ptr<dispatch::TimerSource> m_timer;
    std::atomic<bool> m_isSupended{true};
    std::atomic<bool> m_hasQueuedChanges{false};
};

} // namespace qtk
