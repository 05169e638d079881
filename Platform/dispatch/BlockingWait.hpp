// Brackets a wait that may block a pool worker: between blockingBegin() and blockingEnd()
// the calling worker does not count as runnable, so the pool lets another worker run and
// the work waited for always finds one. Code outside the queues (a render that waits for
// its tiles, a surface lock) uses it around its own condition-variable waits. Any thread;
// on a thread that is not a pool worker both calls do nothing.
#pragma once

namespace dispatch {

void blockingBegin();
void blockingEnd();

} // namespace dispatch
