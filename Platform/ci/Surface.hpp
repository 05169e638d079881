// A surface: pixel memory with an identity, a read/write lock and a change seed, the
// stand-in for the platform's shared surfaces. Rows are stored from the top of the image
// down; bytesPerRow is aligned to 64 bytes (so a row may be longer than width × element).
//
// Locks are not owned by a thread: a render started on one thread may take the write lock
// and a worker may release it. Any number of read locks or one write lock are held at a
// time. Releasing a write lock changes the seed, so a seed names one state of the pixels.
// Width, height, format, identity and the pixel pointer are fixed for the surface's life;
// the pixels may only be touched while a lock is held.
//
// Pins: a render that must see the pixels as they are when it is set up (on the thread that
// owns the writes) pins the surface. A writer that changes pixels in place while a pin is
// alive first keeps the old bytes of the rectangle it writes (`preserveForPins`), so every
// pinned reader lays them over the live pixels and sees its own state, whatever is written
// later; the kept bytes go when the last pin older than them goes. The cost of a write
// stays that of its rectangle.
#pragma once

#include "Platform/ci/Format.hpp"
#include "Platform/ci/SurfaceRows.hpp"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace ci {

// Surface pixel-format codes: four characters read as a big-endian number, except 32.
inline constexpr std::uint32_t fourCharCode(const char (&c)[5]) {
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}
inline constexpr std::uint32_t kPixelFormatARGB8 = 32;
inline constexpr std::uint32_t kPixelFormatRGBA16 = fourCharCode("l64r");
inline constexpr std::uint32_t kPixelFormatRGBAf = fourCharCode("RGfA");
inline constexpr std::uint32_t kPixelFormatL8 = fourCharCode("L008");
inline constexpr std::uint32_t kPixelFormatL16 = fourCharCode("L016");
inline constexpr std::uint32_t kPixelFormatLf = fourCharCode("L00f");
// Formats the render pipeline also keeps in surfaces (processor-kernel buffers); they have
// no code among the six above, so they get codes of their own.
inline constexpr std::uint32_t kPixelFormatRf = fourCharCode("R00f");
inline constexpr std::uint32_t kPixelFormatBGRA8 = fourCharCode("BGRA");
inline constexpr std::uint32_t kPixelFormatRGBA8 = fourCharCode("RGBA");
inline constexpr std::uint32_t kPixelFormatRGBAh = fourCharCode("RGhA");

[[nodiscard]] std::optional<Format> formatOfPixelFormat(std::uint32_t code);
[[nodiscard]] std::uint32_t pixelFormatOf(Format format);

enum class LockOptions { readWrite = 0, readOnly = 1 };

// When a surface's pixels are set to zero. `byFirstLock` leaves the memory as allocated until
// the first lock: a reader or writer clears it under that lock, and a write in order clears it
// on its worker before its own work, so the thread that makes a surface for a worker to write
// (a stroke's squares) does not pay for it. Every lock holder sees zero pixels either way; a
// reader of the pixels without a lock is wrong for both and would see this memory unset.
// A byFirstLock surface's memory goes on, when it goes, to the next one of the same shape
// with the rows its writes may have changed, and only those are cleared again (a stroke's
// squares are made and dropped by the dozen and its dabs reach a band of each).
enum class SurfaceClearing { whenMade, byFirstLock };

class Surface;

// One reader's hold on one state of a surface's pixels; released when the last copy goes.
class SurfacePin {
public:
    SurfacePin(std::shared_ptr<Surface> surface, std::uint64_t generation)
        : m_surface(std::move(surface)), m_generation(generation) {}
    ~SurfacePin();
    SurfacePin(const SurfacePin&) = delete;
    SurfacePin& operator=(const SurfacePin&) = delete;
    [[nodiscard]] const Surface& surface() const { return *m_surface; }
    [[nodiscard]] std::uint64_t generation() const { return m_generation; }

private:
    std::shared_ptr<Surface> m_surface;
    std::uint64_t m_generation;
};

// The bytes of a rectangle of memory rows (row 0 at the top) as they were before a write.
struct SurfacePatch {
    std::uint64_t generation = 0; // the state these bytes belong to
    std::int64_t x = 0, row = 0, width = 0, height = 0;
    std::size_t bytesPerRow = 0;
    std::unique_ptr<std::byte[]> bytes; // bytesPerRow × height
};

class Surface : public std::enable_shared_from_this<Surface> {
public:
    // The largest width or height of a surface: 32767 unless a test overrides it.
    [[nodiscard]] static std::int64_t propertyMaximum();
    static void setPropertyMaximumForTesting(std::optional<std::int64_t> maximum);
    // Rows are padded to this many bytes.
    static constexpr std::size_t kRowAlignment = 64;
    [[nodiscard]] static std::size_t alignBytesPerRow(std::size_t bytes);

    // None when a side is below 1 or above the maximum, the code is unknown, or the memory
    // cannot be had. The pixels start at zero (see SurfaceClearing). The Format form makes the render pipeline's
    // own buffers and is bounded only by memory.
    [[nodiscard]] static std::shared_ptr<Surface> make(std::int64_t width, std::int64_t height,
                                                       std::uint32_t pixelFormat,
                                                       SurfaceClearing clearing = SurfaceClearing::whenMade);
    [[nodiscard]] static std::shared_ptr<Surface> make(std::int64_t width, std::int64_t height, Format format,
                                                       SurfaceClearing clearing = SurfaceClearing::whenMade);

    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    [[nodiscard]] std::int64_t width() const { return m_width; }
    [[nodiscard]] std::int64_t height() const { return m_height; }
    [[nodiscard]] std::size_t bytesPerRow() const { return m_bytesPerRow; }
    [[nodiscard]] std::size_t bytesPerElement() const { return bytesPerPixel(m_format); }
    [[nodiscard]] std::size_t allocationSize() const { return m_bytesPerRow * static_cast<std::size_t>(m_height); }
    [[nodiscard]] std::uint32_t pixelFormat() const { return m_pixelFormat; }
    [[nodiscard]] Format format() const { return m_format; }
    [[nodiscard]] std::uint32_t id() const { return m_id; }
    [[nodiscard]] std::uint32_t seed() const;
    [[nodiscard]] void* baseAddress() const { return m_data; }

    // Blocks until the lock can be had.
    void lock(LockOptions options);
    // Releasing the write lock changes the seed.
    void unlock(LockOptions options);

    // Runs `work` on a worker under the write lock, after every write queued before it and one at
    // a time: the surface's queue of writes holds the lock from its first write to its last.
    // While it does, `work` joins the queue and this returns at once, so a caller that writes
    // again and again (a stroke's samples) waits for none of them; else this takes the lock
    // first (waiting as lock() does), so a lock asked for after this returns sees the write done.
    // `rows`, when given, are the only rows `work` changes; else it may change any. The workers
    // share out the writes of all surfaces, the surface with the most queued first, and stay
    // with one only after a write over much of it (see OrderedWriters in Surface.cpp).
    void writeInOrder(std::function<void()> work, std::optional<SurfaceRows> rows = std::nullopt);
    // Runs `work` as writeInOrder does (it may change any row), but on the calling thread before
    // this returns, when no write in order is queued or running: a caller that waits for it
    // anyway saves the hop to a worker. Writes joining meanwhile run after it. False, with
    // nothing run, when a write in order is pending.
    [[nodiscard]] bool writeInOrderHere(const std::function<void()>& work);
    // For a thread about to wait for writes in order into these surfaces: runs on it the queued
    // writes of each that no worker has started, while `waitedFor(i)` holds for the i-th (checked
    // before each of its writes, with none of its writes running), so it does not sleep while they
    // wait for a worker. Each surface's writes keep their order and run one at a time, as on a
    // worker; `waitedFor(i)` must turn false no later than the last write the caller waits for
    // has run, so no write asked for after those runs here. Returns when none is left to take
    // (the rest run or wait on workers); a write run here that throws counts as done, the next
    // ones still run here, and the first error is thrown at the end. Null surfaces are passed
    // over.
    static void helpWritesInOrder(std::span<const std::shared_ptr<Surface>> surfaces,
                                  const std::function<bool(std::size_t)>& waitedFor);

    // A hold on the pixels as they are now (a write in progress counts as not yet done).
    [[nodiscard]] std::shared_ptr<const SurfacePin> pin();
    // The state the pixels are in: moves on with every release of the write lock.
    [[nodiscard]] std::uint64_t generation() const;
    // Called with the write lock held, before the rectangle of memory rows is changed in
    // place: keeps its bytes for the pins taken before. Nothing is kept when no pin is alive.
    void preserveForPins(std::int64_t x, std::int64_t row, std::int64_t width, std::int64_t height);
    // The kept rectangles a reader pinned at `generation` lays over the live pixels, newest
    // first (so the oldest, which holds that state, is laid last). Call with a read lock held.
    [[nodiscard]] std::vector<std::shared_ptr<const SurfacePatch>> patchesSince(std::uint64_t generation) const;

private:
    Surface(std::int64_t width, std::int64_t height, std::size_t bytesPerRow, Format format, std::uint32_t code,
            void* data);

    // The surface's rows in bands of a bit each, for the rows a byFirstLock surface's memory
    // holds from before and those its writes change.
    static constexpr int kBands = 64;
    static constexpr std::uint64_t kAllBands = ~std::uint64_t(0);
    [[nodiscard]] std::int64_t bandRows() const { return (m_height + kBands - 1) / kBands; }
    [[nodiscard]] std::uint64_t bandsOf(SurfaceRows rows) const;

    std::int64_t m_width;
    std::int64_t m_height;
    std::size_t m_bytesPerRow;
    Format m_format;
    std::uint32_t m_pixelFormat;
    std::uint32_t m_id;
    void* m_data;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_readers = 0;
    bool m_writer = false;
    std::uint32_t m_seed = 1;
    std::uint64_t m_generation = 0;
    std::vector<std::uint64_t> m_pins;                          // generations of the live pins
    std::vector<std::shared_ptr<const SurfacePatch>> m_patches; // oldest first
    std::size_t m_writesInOrder = 0;                            // queued and not finished: the queue holds the lock
    // The writes in order not yet started (under m_mutex), and whether the workers' scheduler
    // holds the surface for them (under m_mutex and its own); see OrderedWriters.
    struct QueuedWrite {
        std::function<void()> work;
        std::uint64_t clear = 0; // bands the write clears first: the first write owes its lock's clear
        bool large = true;       // over much of the surface (see OrderedWriters::run)
    };
    std::deque<QueuedWrite> m_queuedWrites;
    std::atomic<std::size_t> m_queuedCount{0}; // their number, which the scheduler reads without m_mutex
    bool m_orderedActive = false;              // writes queued or one running
    // Under the scheduler's mutex: one of its writes runs (a runner's, or its caller's own in
    // writeInOrderHere); the turn it has waited since.
    bool m_writing = false;
    std::uint64_t m_waitingSince = 0;
    // byFirstLock: the memory goes on to the next surface of its shape (see SurfaceClearing).
    bool m_reused = false;
    std::uint64_t m_stale = 0;   // bands holding bytes from before, until the first lock clears them
    std::uint64_t m_written = 0; // bands the writes may have changed, for the memory's next surface

    // Takes the lock as lock() does; the bands still to be cleared, which the caller then owes
    // under the lock it now holds (none when `clearHere`: they are cleared here).
    [[nodiscard]] std::uint64_t acquire(LockOptions options, bool clearHere);
    void clearBands(std::uint64_t bands);
    // The write lock a write in order took for nothing queued, given back with the clear it owed;
    // `guard` holds m_mutex and is let go of.
    void giveBackWriteLock(std::unique_lock<std::mutex>& guard, std::uint64_t clear);

    friend class SurfacePin;
    friend class OrderedWriters;
    void unpin(std::uint64_t generation);
};

// The memory kept from surfaces cleared by their first lock for the next of their shape goes
// back to the system: for when a document has gone and no stroke would take it.
void releaseKeptSurfaceMemory();

// Holds a lock for a scope.
class SurfaceLock {
public:
    SurfaceLock(Surface& surface, LockOptions options) : m_surface(&surface), m_options(options) {
        surface.lock(options);
    }
    ~SurfaceLock() { m_surface->unlock(m_options); }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

private:
    Surface* m_surface;
    LockOptions m_options;
};

} // namespace ci
