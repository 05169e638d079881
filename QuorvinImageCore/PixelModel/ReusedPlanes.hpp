// Large plane buffers that a save hands from one layer to the next. Fresh memory is zeroed by
// the system page by page at its first touch, which costs a save of many large layers about as
// much as splitting their channels; planes kept between layers are touched once per save.
//
// Buffers are kept only while a ReusedPlanes scope lives (one per save, on any thread; scopes
// may overlap), and no more than one layer's worth: a request that no kept buffer fits lets
// all of them go first. Every call may come from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qic {

class ReusedPlanes {
public:
    // Opens a scope; the last scope to close frees the buffers kept.
    ReusedPlanes();
    ~ReusedPlanes();
    ReusedPlanes(const ReusedPlanes&) = delete;
    ReusedPlanes& operator=(const ReusedPlanes&) = delete;

    // A buffer of at least `size` bytes, not initialised: a kept one when one fits (the
    // smallest that does), else a new one with large pages advised.
    [[nodiscard]] static std::unique_ptr<std::uint8_t[]> take(std::size_t size);
    // Hands a buffer of `size` bytes back: kept while a scope is open, else freed.
    static void give(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size);
    // Bytes kept at the moment (for tests).
    [[nodiscard]] static std::size_t keptBytes();
};

} // namespace qic
