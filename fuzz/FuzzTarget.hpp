// The entry point of a fuzz target: `QV_FUZZ_TARGET(fuzz_name) { ...data, size... }`. Under
// libFuzzer every target is a program of its own with libFuzzer's entry point; the replay
// build links all targets into one program (one link, its sources compiled in batches) that
// runs the target named by its first argument.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef QV_FUZZ_REPLAY_PROGRAM
namespace qvfuzz {
using Entry = int (*)(const std::uint8_t* data, std::size_t size);
// Called by the targets' static initialisers; returns true.
bool registerTarget(const char* name, Entry entry);
} // namespace qvfuzz
#define QV_FUZZ_TARGET(name)                                                                                           \
    static int name##Entry(const std::uint8_t* data, std::size_t size);                                                \
    [[maybe_unused]] static const bool name##Registered = qvfuzz::registerTarget(#name, name##Entry);                  \
    static int name##Entry(const std::uint8_t* data, std::size_t size)
#else
#define QV_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#endif
