// A shared Gaussian random number for jitter.
#pragma once

namespace qtk {

// A value in 0...1 centred on 0.5 with deviation 1/6: the next integer of one process-wide
// Gaussian distribution over 0 ... 2147483647, divided by 2147483647. The distribution and
// its system-seeded source are made once, safely against concurrent first use, and are
// then drawn from without a lock: call from one thread at a time (the main thread).
[[nodiscard]] double randomGaussianDestributed();

} // namespace qtk
