// A timer source: fires its event handler on a target queue at a deadline and then every
// repeat interval. Like the platform's timer sources it is created suspended; suspend() and
// resume() nest, and resuming a source that is not suspended, or releasing a suspended
// one, is a fatal error. Firings that come due while a previous one is still pending on
// the queue are merged into it.
#pragma once

#include "Platform/dispatch/Dispatch.hpp"

#include <memory>
#include <mutex>

namespace dispatch {

class TimerSource : public std::enable_shared_from_this<TimerSource> {
public:
    enum class Flags { none, strict };

    [[nodiscard]] static std::shared_ptr<TimerSource> make(QueuePtr queue, Flags flags = Flags::none);
    ~TimerSource();
    TimerSource(const TimerSource&) = delete;
    TimerSource& operator=(const TimerSource&) = delete;

    void setEventHandler(Work handler);
    // The first firing at the deadline, then every repeating interval (never: fire once).
    // The leeway is accepted for symmetry; this implementation fires on time.
    void schedule(Time deadline, Interval repeating = never, Interval leeway = Interval::zero());
    void suspend();
    void resume();
    void cancel();
    [[nodiscard]] bool isCancelled() const;
    [[nodiscard]] long suspendCount() const;

    struct Impl;

private:
    TimerSource(QueuePtr queue, Flags flags);
    std::shared_ptr<Impl> m_impl;
};

} // namespace dispatch
