// Internals shared by the queue and timer-source implementations.
#pragma once

#include "Platform/dispatch/BlockingWait.hpp"
#include "Platform/dispatch/Dispatch.hpp"

namespace dispatch::detail {

[[noreturn]] void fatal(const char* message);
// Runs the work on the timer thread at the deadline; the work must be quick.
void addTimer(Time deadline, Work work);
// Adds work to a queue without the public API's checks.
void enqueue(Queue& queue, Work work);

class TimerThread;

// The queues' worker threads there are now.
[[nodiscard]] long poolThreadCount();
// The timers the timer thread holds now, due or not (for tests).
[[nodiscard]] std::size_t pendingTimerCount();

// Registers, once, the exit handler that ends and joins the queues' workers, the timer
// thread and the parallel loops' workers (in that order) before the exit goes on.
void joinThreadsAtExit();
// Joins the parallel loops' workers if anything started them; called by that handler.
void finishParallelWorkers();

} // namespace dispatch::detail
