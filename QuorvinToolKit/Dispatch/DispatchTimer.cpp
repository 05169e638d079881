/*
 * Wraps a timer source so that changes to it pass through one private serial queue, each queued
 * closure holding a reference to the timer. The suspended flag starts true, matching a new source;
 * suspend() and resume() check and change it inside those closures, so no other queued change
 * comes between the check and the act. The exception is start(), which touches the source directly
 * and so must come first.
 */
#include "QuorvinToolKit/Dispatch/DispatchTimer.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qtk {

std::shared_ptr<DispatchTimer> DispatchTimer::make(dispatch::TimerSource::Flags flags, dispatch::QueuePtr queue) {
    return std::shared_ptr<DispatchTimer>(new DispatchTimer(flags, std::move(queue)));
}

DispatchTimer::DispatchTimer(dispatch::TimerSource::Flags flags, dispatch::QueuePtr queue)
    : m_queue(dispatch::makeSerialQueue(queueLabel)),
      m_timer(dispatch::TimerSource::make(queue ? std::move(queue) : dispatch::globalQueue(), flags)) {}

DispatchTimer::~DispatchTimer() {
    // No queued change can be waiting here, since each holds a reference, so the flag read below
    // is final.
    m_timer->cancel();
    // A suspended source must not be released.
    if (m_isSupended.load(std::memory_order_acquire)) {
        m_timer->resume();
    }
}

void DispatchTimer::enqueueChange(dispatch::Work change) {
    dispatch::preconditionNotOnQueue(*m_queue);
    m_hasQueuedChanges.store(true, std::memory_order_relaxed);
    // The change lambdas capture a bare this; self is what keeps it valid until they have run.
    m_queue->async([self = shared_from_this(), change = std::move(change)] { change(); });
}

void DispatchTimer::start(dispatch::Work handler, dispatch::Time deadline, dispatch::Interval repeating) {
    if (m_hasQueuedChanges.load(std::memory_order_relaxed) || !m_isSupended.load(std::memory_order_acquire)) {
        QTK_FATAL("DispatchTimer::start after a queued change.");
    }
    m_timer->setEventHandler(std::move(handler));
    m_timer->schedule(deadline, repeating);
    // Cleared before resuming, so a handler that fires at once already sees the timer as running.
    m_isSupended.store(false, std::memory_order_release);
    m_timer->resume();
}

void DispatchTimer::setEventHandler(dispatch::QoS, dispatch::Work handler) {
    enqueueChange([this, handler = std::move(handler)]() mutable { m_timer->setEventHandler(std::move(handler)); });
}

void DispatchTimer::schedule(dispatch::Time deadline, dispatch::Interval repeating, dispatch::Interval leeway) {
    enqueueChange([this, deadline, repeating, leeway] { m_timer->schedule(deadline, repeating, leeway); });
}

void DispatchTimer::suspend() {
    enqueueChange([this] {
        if (!m_isSupended.load(std::memory_order_acquire)) {
            m_timer->suspend();
            m_isSupended.store(true, std::memory_order_release);
        }
    });
}

void DispatchTimer::resume() {
    enqueueChange([this] {
        if (m_isSupended.load(std::memory_order_acquire)) {
            m_timer->resume();
            m_isSupended.store(false, std::memory_order_release);
        }
    });
}

} // namespace qtk
