/*
 * Turns deadlines kept by the shared timer thread into handler calls on a queue. Scheduling arms
 * one entry there; when it comes due, the source either queues a delivery or, while suspended,
 * records that one is owed, and a repeating source arms its next deadline. The delivery checks the
 * state again on the target queue before it runs the handler. One mutex guards all of this state,
 * and each resume must balance a suspend or the initial suspended state.
 */
#include "Platform/dispatch/TimerSource.hpp"
#include "Platform/dispatch/Dispatch_p.hpp"

namespace dispatch {

struct TimerSource::Impl : std::enable_shared_from_this<TimerSource::Impl> {
    std::mutex mutex;
    QueuePtr queue;
    std::shared_ptr<Work> handler;
    Time deadline{};
    Interval interval = never;
    bool scheduled = false;
    // Raised by each schedule() call. A timer armed earlier is not withdrawn; it finds a different
    // number when it fires and does nothing.
    std::uint64_t generation = 0;
    long suspendCount = 1; // sources start suspended
    bool cancelled = false;
    bool firingPending = false;
    bool dueWhileSuspended = false;
    // A repeating source that came due while suspended stops arming the timer thread until
    // it is resumed: a suspended source costs nothing per interval (a page's idle cache node
    // is one, and a file of 20000 pages kept 20000 of them ticking).
    bool parkedWhileSuspended = false;

    // Arms the timer thread for the current deadline; callers hold the mutex.
    void armLocked() {
        const std::uint64_t armedGeneration = generation;
        // Weak, so that an armed deadline, however distant, does not keep a released source alive.
        std::weak_ptr<Impl> weakSelf = weak_from_this();
        detail::addTimer(deadline, [weakSelf, armedGeneration] {
            if (auto self = weakSelf.lock()) {
                self->timerFired(armedGeneration);
            }
        });
    }

    void timerFired(std::uint64_t armedGeneration) {
        std::lock_guard lock(mutex);
        if (cancelled || armedGeneration != generation) {
            return;
        }
        if (suspendCount > 0) {
            dueWhileSuspended = true; // delivered once on resume
            if (interval != never) {
                parkedWhileSuspended = true;
                return;
            }
        } else {
            fireLocked();
        }
        if (interval != never) {
            armNextLocked();
        } else {
            scheduled = false;
        }
    }

    // The next deadline on the repeating rhythm after now; missed firings are merged.
    void armNextLocked() {
        // The result is strictly later than now and stays on the original rhythm. With deadline
        // 100, interval 10 and now 137, the first step gives 110, missed is 27 / 10 + 1 = 3, and
        // the new deadline is 140.
        const Time current = now();
        deadline += interval;
        if (deadline <= current) {
            const auto missed = (current - deadline) / interval + 1;
            deadline += interval * missed;
        }
        armLocked();
    }

    void fireLocked() {
        // At most one delivery waits in the queue, so a slow queue merges firings. The queued work
        // owns the state, which therefore outlives the source itself.
        if (firingPending || !handler) {
            return;
        }
        firingPending = true;
        detail::enqueue(*queue, [self = shared_from_this()] { self->deliver(); });
    }

    void deliver() {
        std::shared_ptr<Work> work;
        {
            std::lock_guard lock(mutex);
            firingPending = false;
            if (cancelled) {
                return;
            }
            // Suspended after the firing was queued: it is owed again, and resume() queues a new
            // delivery.
            if (suspendCount > 0) {
                dueWhileSuspended = true;
                return;
            }
            // The copy keeps the handler alive if it is replaced or cancelled while running. It is
            // called with the mutex released, so it may itself call cancel() or schedule().
            work = handler;
        }
        if (work && *work) {
            (*work)();
        }
    }
};

std::shared_ptr<TimerSource> TimerSource::make(QueuePtr queue, Flags flags) {
    return std::shared_ptr<TimerSource>(new TimerSource(std::move(queue), flags));
}

TimerSource::TimerSource(QueuePtr queue, Flags) : m_impl(std::make_shared<Impl>()) {
    m_impl->queue = queue ? std::move(queue) : globalQueue();
}

// Cancelling does not lift a suspension, so even a cancelled source must be resumed before its
// release.
TimerSource::~TimerSource() {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->suspendCount > 0) {
        detail::fatal("release of a suspended timer source");
    }
    m_impl->cancelled = true;
}

void TimerSource::setEventHandler(Work handler) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->handler = handler ? std::make_shared<Work>(std::move(handler)) : nullptr;
}

void TimerSource::schedule(Time deadline, Interval repeating, Interval) {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->cancelled) {
        return;
    }
    ++m_impl->generation;
    m_impl->deadline = deadline;
    m_impl->interval = repeating <= Interval::zero() ? never : repeating;
    m_impl->scheduled = true;
    m_impl->dueWhileSuspended = false;
    m_impl->parkedWhileSuspended = false;
    m_impl->armLocked();
}

void TimerSource::suspend() {
    std::lock_guard lock(m_impl->mutex);
    ++m_impl->suspendCount;
}

void TimerSource::resume() {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->suspendCount == 0) {
        detail::fatal("over-resume of a timer source");
    }
    if (--m_impl->suspendCount == 0 && m_impl->dueWhileSuspended && !m_impl->cancelled) {
        m_impl->dueWhileSuspended = false;
        m_impl->fireLocked();
        // Only a parked source needs arming here; otherwise its next deadline is already with the
        // timer thread.
        if (m_impl->parkedWhileSuspended) {
            m_impl->parkedWhileSuspended = false;
            m_impl->armNextLocked();
        }
    }
}

// Final, as nothing clears the flag. A handler call already under way still completes.
void TimerSource::cancel() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->cancelled = true;
    m_impl->handler = nullptr;
}

bool TimerSource::isCancelled() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->cancelled;
}

long TimerSource::suspendCount() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->suspendCount;
}

} // namespace dispatch
