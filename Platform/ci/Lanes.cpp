#include "Platform/ci/Lanes.hpp"

namespace ci::lanes {

Width widest() {
#if defined(__x86_64__)
    // Asked once; no ifunc, which sanitizers cannot run before they start.
    // Eight lanes take fused multiply-adds too; every processor with the one has the other.
    static const Width w = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? Width::eight : Width::four;
    return w;
#else
    return Width::reference;
#endif
}

bool hasSixteenLanes() {
#if defined(__x86_64__)
    // Asked once, on first use: a constructor of static storage may run before the processor's
    // features are read.
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    return has;
#else
    return false;
#endif
}

} // namespace ci::lanes
