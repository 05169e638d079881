// The worker threads of the parallel loops (oneTBB) end before the program does.
//
// Left alone, the loop library tells its workers to stop from its own static destructor and
// does not wait for them, so they are still finishing while the rest of the exit runs, the
// leak checker of the sanitizer builds included; its thread tracer can crash on a thread
// that is exiting under it. Every place that starts parallel loops calls
// retainParallelWorkers() first: the first call registers the exit handler that also joins
// the queues' workers (Dispatch.hpp), and then the loops' workers (a blocking finalize, which
// only succeeds once no other thread that ran a loop is alive). Exit handlers registered
// later run before it, the leak check (registered first of all) after it.
//
// Any thread, any number of times; cheap after the first call.
#pragma once

namespace dispatch {

void retainParallelWorkers();

} // namespace dispatch
