#include "Platform/ci/Surface.hpp"

#include "Platform/ci/Fatal.hpp"
#include "Platform/ci/LargePages.hpp"
#include "Platform/ci/Parallel_p.hpp"
#include "Platform/dispatch/BlockingWait.hpp"
#include "Platform/dispatch/Dispatch.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <span>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ci {

namespace {
std::atomic<std::int64_t> g_maximum{32767};
std::atomic<std::uint32_t> g_nextID{1};
// Kept bytes from this size on are copied on every core, in parts of about this many bytes.
constexpr std::size_t kParallelPatchBytes = 4 * largePageBytes;
constexpr std::size_t kPatchPartBytes = std::size_t(1) << 20;
} // namespace

std::int64_t Surface::propertyMaximum() { return g_maximum.load(std::memory_order_relaxed); }

void Surface::setPropertyMaximumForTesting(std::optional<std::int64_t> maximum) {
    g_maximum.store(maximum.value_or(32767), std::memory_order_relaxed);
}

std::size_t Surface::alignBytesPerRow(std::size_t bytes) {
    return (bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

std::optional<Format> formatOfPixelFormat(std::uint32_t code) {
    switch (code) {
    case kPixelFormatARGB8:
        return Format::ARGB8;
    case kPixelFormatRGBA16:
        return Format::RGBA16;
    case kPixelFormatRGBAf:
        return Format::RGBAf;
    case kPixelFormatL8:
        return Format::L8;
    case kPixelFormatL16:
        return Format::L16;
    case kPixelFormatLf:
        return Format::Lf;
    case kPixelFormatRf:
        return Format::Rf;
    case kPixelFormatBGRA8:
        return Format::BGRA8;
    case kPixelFormatRGBA8:
        return Format::RGBA8;
    case kPixelFormatRGBAh:
        return Format::RGBAh;
    default:
        return std::nullopt;
    }
}

std::uint32_t pixelFormatOf(Format format) {
    switch (format) {
    case Format::ARGB8:
        return kPixelFormatARGB8;
    case Format::RGBA16:
        return kPixelFormatRGBA16;
    case Format::RGBAf:
        return kPixelFormatRGBAf;
    case Format::L8:
        return kPixelFormatL8;
    case Format::L16:
        return kPixelFormatL16;
    case Format::Lf:
        return kPixelFormatLf;
    case Format::Rf:
        return kPixelFormatRf;
    case Format::BGRA8:
        return kPixelFormatBGRA8;
    case Format::RGBA8:
        return kPixelFormatRGBA8;
    case Format::RGBAh:
        return kPixelFormatRGBAh;
    }
    return 0;
}

namespace {

// A surface's pixel memory aligned for rows: zeroed by calloc rather than an aligned allocation
// and a memset, so a surface that a decoder fills afterwards costs one pass over its memory, not
// two (a whole-region buffer is written through soon after it is made). The block's own address
// is kept just before the aligned start.
void* allocatePixels(std::size_t size) {
    constexpr std::size_t alignment = Surface::kRowAlignment;
    const std::size_t total = size + alignment + sizeof(void*);
    void* block = zeroedLargeBlock(total);
    if (!block) {
        return nullptr;
    }
    const auto after = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
    auto* data = reinterpret_cast<void**>((after + alignment - 1) / alignment * alignment);
    data[-1] = block;
    return data;
}

void freePixels(void* data) {
    if (data) {
        std::free(static_cast<void**>(data)[-1]);
    }
}

// The memory of byFirstLock surfaces, kept when they go for the next of the same shape: a
// stroke makes and drops its squares by the dozen, and fresh memory would cost a fault for
// every page and a clear of all of it where its dabs reach a band of rows. Blocks come zeroed
// from the system (mapped, so a page is only taken when first written), and a kept one says
// which bands of rows its last surface may have changed: only those are cleared again.
struct KeptBlock {
    void* data;
    std::size_t bytesPerRow;
    std::int64_t height;
    std::uint64_t dirty;
};

// Kept memory beyond this is given back: some dozens of squares, what a large brush's stroke
// makes.
constexpr std::size_t kKeptBytes = std::size_t(32) << 20;

struct KeptBlocks {
    std::mutex mutex;
    std::vector<KeptBlock> blocks;
    std::size_t bytes = 0;
};

// Never destroyed: surfaces may go while the process exits.
KeptBlocks& keptBlocks() {
    static KeptBlocks& kept = *new KeptBlocks;
    return kept;
}

#if defined(__linux__)
std::size_t mappedBytes(std::size_t size) {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

void* mapZeroed(std::size_t size) {
    void* p = ::mmap(nullptr, mappedBytes(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : advisedLargeBlock(p, size);
}

void unmapZeroed(void* data, std::size_t size) { (void)::munmap(data, mappedBytes(size)); }
#else
// Elsewhere the zeroed aligned memory every surface takes.
void* mapZeroed(std::size_t size) { return allocatePixels(size); }

void unmapZeroed(void* data, std::size_t) { freePixels(data); }
#endif

// A block for a surface of this shape, and the bands of rows it holds other bytes in (all
// zero for a fresh one); null data when there is no memory.
std::pair<void*, std::uint64_t> takeBlock(std::size_t bytesPerRow, std::int64_t height) {
    {
        KeptBlocks& kept = keptBlocks();
        std::lock_guard guard(kept.mutex);
        // The newest first: its pages are the likeliest still in a cache.
        for (auto it = kept.blocks.rbegin(); it != kept.blocks.rend(); ++it) {
            if (it->bytesPerRow == bytesPerRow && it->height == height) {
                const KeptBlock block = *it;
                kept.blocks.erase(std::next(it).base());
                kept.bytes -= bytesPerRow * static_cast<std::size_t>(height);
                return {block.data, block.dirty};
            }
        }
    }
    return {mapZeroed(bytesPerRow * static_cast<std::size_t>(height)), 0};
}

void keepBlock(void* data, std::size_t bytesPerRow, std::int64_t height, std::uint64_t dirty) {
    const std::size_t size = bytesPerRow * static_cast<std::size_t>(height);
    {
        KeptBlocks& kept = keptBlocks();
        std::lock_guard guard(kept.mutex);
        if (kept.bytes + size <= kKeptBytes) {
            try {
                kept.blocks.push_back({data, bytesPerRow, height, dirty});
                kept.bytes += size;
                return;
            } catch (const std::bad_alloc&) {
                // No room to note it: the block goes back to the system instead.
            }
        }
    }
    unmapZeroed(data, size);
}

} // namespace

void releaseKeptSurfaceMemory() {
    std::vector<KeptBlock> blocks;
    {
        KeptBlocks& kept = keptBlocks();
        std::lock_guard guard(kept.mutex);
        blocks.swap(kept.blocks);
        kept.bytes = 0;
    }
    for (const KeptBlock& block : blocks) {
        unmapZeroed(block.data, block.bytesPerRow * static_cast<std::size_t>(block.height));
    }
}

std::shared_ptr<Surface> Surface::make(std::int64_t width, std::int64_t height, std::uint32_t pixelFormat,
                                       SurfaceClearing clearing) {
    const auto format = formatOfPixelFormat(pixelFormat);
    if (!format || width > propertyMaximum() || height > propertyMaximum()) {
        return nullptr;
    }
    return make(width, height, *format, clearing);
}

std::shared_ptr<Surface> Surface::make(std::int64_t width, std::int64_t height, Format format,
                                       SurfaceClearing clearing) {
    constexpr std::int64_t kSide = std::int64_t(1) << 31;
    if (width < 1 || height < 1 || width > kSide || height > kSide) {
        return nullptr;
    }
    const std::size_t bytesPerRow = alignBytesPerRow(static_cast<std::size_t>(width) * bytesPerPixel(format));
    if (static_cast<std::size_t>(height) > (std::size_t(1) << 40) / bytesPerRow) {
        return nullptr;
    }
    if (clearing == SurfaceClearing::byFirstLock) {
        const auto [data, stale] = takeBlock(bytesPerRow, height);
        if (!data) {
            return nullptr;
        }
        std::unique_ptr<Surface> made;
        try {
            made.reset(new Surface(width, height, bytesPerRow, format, pixelFormatOf(format), data));
        } catch (...) {
            keepBlock(data, bytesPerRow, height, stale);
            throw;
        }
        // Marked before the shared owner is made: should that fail, the block still goes back.
        made->m_reused = true;
        made->m_stale = stale;
        return std::shared_ptr<Surface>(std::move(made));
    }
    void* data = allocatePixels(bytesPerRow * static_cast<std::size_t>(height));
    if (!data) {
        return nullptr;
    }
    return std::shared_ptr<Surface>(new Surface(width, height, bytesPerRow, format, pixelFormatOf(format), data));
}

Surface::Surface(std::int64_t width, std::int64_t height, std::size_t bytesPerRow, Format format, std::uint32_t code,
                 void* data)
    : m_width(width), m_height(height), m_bytesPerRow(bytesPerRow), m_format(format), m_pixelFormat(code),
      m_id(g_nextID.fetch_add(1, std::memory_order_relaxed)), m_data(data) {}

Surface::~Surface() {
    if (m_reused) {
        keepBlock(m_data, m_bytesPerRow, m_height, m_written | m_stale);
    } else {
        freePixels(m_data);
    }
}

std::uint64_t Surface::bandsOf(SurfaceRows rows) const {
    const std::int64_t first = std::max<std::int64_t>(rows.first, 0), end = std::min(rows.end, m_height);
    if (first >= end) {
        return 0;
    }
    const std::int64_t band = bandRows();
    const auto from = static_cast<int>(first / band), to = static_cast<int>((end - 1) / band);
    const std::uint64_t upTo = to == kBands - 1 ? kAllBands : (std::uint64_t(1) << (to + 1)) - 1;
    return upTo & ~((std::uint64_t(1) << from) - 1);
}

std::uint32_t Surface::seed() const {
    std::lock_guard guard(m_mutex);
    return m_seed;
}

void Surface::lock(LockOptions options) { (void)acquire(options, true); }

std::uint64_t Surface::acquire(LockOptions options, bool clearHere) {
    std::unique_lock guard(m_mutex);
    const auto available = [&] { return !m_writer && (options == LockOptions::readOnly || m_readers == 0); };
    if (!available()) {
        // The holder may be a render that has not started yet; a waiting pool worker must
        // not keep it from a worker.
        dispatch::blockingBegin();
        m_changed.wait(guard, available);
        dispatch::blockingEnd();
    }
    if (options == LockOptions::readOnly) {
        ++m_readers;
    } else {
        m_writer = true;
        // A lock's holder may write anywhere; a write in order says where it writes.
        if (clearHere) {
            m_written = kAllBands;
        }
    }
    const std::uint64_t stale = m_stale;
    m_stale = 0;
    if (stale == 0 || !clearHere) {
        return stale;
    }
    // Under the mutex: a second reader waits for the clear rather than read before it.
    clearBands(stale);
    return 0;
}

void Surface::clearBands(std::uint64_t bands) {
    const std::int64_t band = bandRows();
    for (int b = 0; b < kBands;) {
        if (!((bands >> b) & 1)) {
            ++b;
            continue;
        }
        // A run of stale bands in one clear.
        int e = b + 1;
        while (e < kBands && ((bands >> e) & 1)) {
            ++e;
        }
        const std::int64_t first = std::min(m_height, b * band), end = std::min(m_height, e * band);
        if (first < end) {
            std::memset(static_cast<std::byte*>(m_data) + static_cast<std::size_t>(first) * m_bytesPerRow, 0,
                        static_cast<std::size_t>(end - first) * m_bytesPerRow);
        }
        b = e;
    }
}

void Surface::unlock(LockOptions options) {
    {
        std::lock_guard guard(m_mutex);
        if (options == LockOptions::readOnly) {
            if (m_readers == 0) {
                CI_FATAL("Surface unlocked for reading without a read lock.");
            }
            --m_readers;
        } else {
            if (!m_writer) {
                CI_FATAL("Surface unlocked for writing without a write lock.");
            }
            m_writer = false;
            ++m_seed;
            ++m_generation;
        }
    }
    m_changed.notify_all();
}

std::uint64_t Surface::generation() const {
    std::lock_guard guard(m_mutex);
    return m_generation;
}

// The writes in order of every surface, shared out to the pool's workers. A serial queue a
// surface, drained by a worker for up to dozens of writes, ran the squares in the order their
// chains first started: the square a stroke reached last, with the longest chain, started only
// when a worker was done with older ones and then ran alone. Here a worker that picks takes the
// next write of the waiting surface with the most queued (the longest chain first), unless one
// has waited more than kPatience turns: then the one waiting longest, so none starves. After a
// small write it picks again; after a large one it goes on with the same surface (see run). A
// surface's writes stay one at a time, in the order they were asked for.
//
// Pool jobs ("runners") take the turns. There are at least as many runners not inside a write
// (queued or picking) as surfaces waiting, as there was a drain job for each surface before: a
// write that blocks (a render waiting for another surface's lock) leaves enough runners for the
// surfaces it may wait for, and the pool lets them run beside it.
class OrderedWriters {
public:
    static OrderedWriters& shared() {
        // Never destroyed: writes may still run while the process exits.
        static auto& writers = *new OrderedWriters;
        return writers;
    }

    // Queues the surface's next write. Called under the surface's mutex, which keeps its queue:
    // the writes join in the order they are asked for, and the scheduler's own mutex is taken
    // only when the surface had none, so the caller (often the main thread, feeding a stroke)
    // seldom meets the workers on it. True when the caller is to start a runner, once it has let
    // go of the surface's mutex: the runner woken would first wait for it.
    [[nodiscard]] bool add(Surface& surface, std::function<void()> work, std::uint64_t clear, bool large) {
        surface.m_queuedWrites.push_back({std::move(work), clear, large});
        surface.m_queuedCount.store(surface.m_queuedWrites.size(), std::memory_order_relaxed);
        if (surface.m_orderedActive) {
            return false; // its runner or a waiting turn takes this one
        }
        bool start = false;
        std::exception_ptr failed;
        {
            std::lock_guard guard(m_mutex);
            try {
                // Held while it has writes: whoever made them may let it go meanwhile.
                m_active.push_back(surface.shared_from_this());
                surface.m_orderedActive = true;
                surface.m_waitingSince = m_turn;
                ++m_waiting;
                start = m_free < m_waiting;
                m_free += start ? 1 : 0;
            } catch (...) {
                failed = std::current_exception();
            }
        }
        if (failed) {
            // Its work goes outside this mutex: its captures may let go of other surfaces.
            surface.m_queuedWrites.pop_back();
            surface.m_queuedCount.store(surface.m_queuedWrites.size(), std::memory_order_relaxed);
            std::rethrow_exception(failed);
        }
        return start;
    }

    // The caller's own write of a surface with none pending (writeInOrderHere), under the
    // surface's mutex: the surface counts as written, as in a runner's turn, so the writes that
    // join meanwhile only queue.
    void beginHere(Surface& surface) {
        std::lock_guard guard(m_mutex);
        m_active.push_back(surface.shared_from_this());
        surface.m_orderedActive = true;
        surface.m_writing = true;
    }

    struct Ended {
        bool startRunner = false;
        std::shared_ptr<Surface> done; // let go of outside the mutexes
    };

    // The end of that write, under the surface's mutex: the writes that joined it wait for a
    // runner (started by the caller once it has let go of the mutex, when startRunner).
    [[nodiscard]] Ended endHere(Surface& surface) {
        std::lock_guard guard(m_mutex);
        Ended ended;
        ended.done = endWriteLocked(surface);
        if (!ended.done) {
            ended.startRunner = m_free < m_waiting;
            m_free += ended.startRunner ? 1 : 0;
        }
        return ended;
    }

    static void startRunner() {
        dispatch::globalQueue()->async([] { shared().run(); });
    }

    // A waiting thread's turns (Surface::helpWritesInOrder): it takes the waiting surface with
    // the most queued among those it is waiting for, as a runner would, and goes on with it while
    // it still waits for it. It is no runner: the runners not inside a write still cover every
    // surface waiting, so a write it runs may block on another surface's lock as a runner's may.
    void help(std::span<const std::shared_ptr<Surface>> surfaces, const std::function<bool(std::size_t)>& waitedFor) {
        std::vector<bool> wanted(surfaces.size(), true);
        std::exception_ptr failed;
        for (;;) {
            std::size_t index = surfaces.size();
            {
                std::lock_guard guard(m_mutex);
                std::size_t mostQueued = 0;
                for (std::size_t i = 0; i < surfaces.size(); ++i) {
                    const Surface* s = surfaces[i].get();
                    // Active and not written: its writes wait for a runner.
                    if (!wanted[i] || !s || !s->m_orderedActive || s->m_writing) {
                        continue;
                    }
                    const std::size_t queued = s->m_queuedCount.load(std::memory_order_relaxed);
                    if (index == surfaces.size() || queued > mostQueued) {
                        index = i;
                        mostQueued = queued;
                    }
                }
                if (index == surfaces.size()) {
                    break;
                }
                surfaces[index]->m_writing = true;
                --m_waiting;
            }
            // Held here, no other thread writes it: what the caller waits for cannot end meanwhile.
            // Once it has, the writes left were asked for after it and are not the caller's to run.
            Surface& surface = *surfaces[index];
            wanted[index] = waitedFor(index);
            if (!wanted[index]) {
                bool start = false;
                {
                    std::lock_guard guard(m_mutex);
                    surface.m_writing = false;
                    ++m_waiting;
                    // A runner may have left meanwhile, finding one more than the surfaces waiting.
                    start = m_free < m_waiting;
                    m_free += start ? 1 : 0;
                }
                if (start) {
                    startRunner();
                }
                continue;
            }
            try {
                helpWith(surface, [&] { return waitedFor(index); });
                // It let go once what the caller waits for had run.
                wanted[index] = false;
            } catch (...) {
                // The write that threw counts as done; the caller still waits for those after it.
                if (!failed) {
                    failed = std::current_exception();
                }
            }
        }
        if (failed) {
            std::rethrow_exception(failed);
        }
    }

private:
    void run() {
        std::unique_lock guard(m_mutex);
        // The surface this runner wrote last and keeps (still marked as written), if any.
        Surface* surface = nullptr;
        for (int turns = 0;; ++turns) {
            if (!surface) {
                if (m_free > m_waiting) {
                    --m_free;
                    return;
                }
                if (turns >= kTurnsARun) {
                    // To the back of the pool's line, as a drain's batch went, so other work gets
                    // a worker; it stays counted as a runner.
                    guard.unlock();
                    startRunner();
                    return;
                }
                surface = &next();
                surface->m_writing = true;
                --m_waiting;
                --m_free;
            }
            ++m_turn;
            guard.unlock();
            Surface::QueuedWrite write = takeNext(*surface);
            runWrite(*surface, write);
            bool last = false, keep = false;
            std::shared_ptr<Surface> done;
            {
                // Under both mutexes (the surface's first, as in add): a write asked for meanwhile
                // either finds the surface still active or activates it anew.
                std::unique_lock own(surface->m_mutex);
                // A write joining from now on takes the lock itself, after the release below.
                last = --surface->m_writesInOrder == 0;
                const bool more = !surface->m_queuedWrites.empty();
                guard.lock();
                // A write over much of the surface leaves its rows in this core's cache (a large
                // dab's part is a whole square): the runner goes on with the surface, as a
                // drain did. After a small one it picks again, the longest chain first.
                keep = more && write.large && turns + 1 < kTurnsARun;
                if (!keep) {
                    ++m_free;
                    done = endWriteLocked(*surface);
                }
            }
            if (last || done) {
                guard.unlock();
                if (last) {
                    surface->unlock(LockOptions::readWrite);
                }
                // Its last owner may be this: it goes outside the mutex.
                done.reset();
                guard.lock();
            }
            if (!keep) {
                surface = nullptr;
            }
        }
    }

    // The surface's first queued write, taken off its queue by the thread that holds it.
    static Surface::QueuedWrite takeNext(Surface& surface) {
        std::lock_guard own(surface.m_mutex);
        Surface::QueuedWrite write = std::move(surface.m_queuedWrites.front());
        surface.m_queuedWrites.pop_front();
        surface.m_queuedCount.store(surface.m_queuedWrites.size(), std::memory_order_relaxed);
        return write;
    }

    // A taken write run, its bands cleared first; its captures then let go, outside the mutexes.
    static void runWrite(Surface& surface, Surface::QueuedWrite& write) {
        if (write.clear != 0) {
            surface.clearBands(write.clear);
        }
        write.work();
        write.work = nullptr;
    }

    // The writes of a surface the helping thread holds (marked as written), one after another
    // while it still waits for the surface: then the surface goes back to the runners.
    void helpWith(Surface& surface, const std::function<bool()>& waited) {
        for (;;) {
            Surface::QueuedWrite write = takeNext(surface);
            std::exception_ptr failed;
            try {
                runWrite(surface, write);
            } catch (...) {
                failed = std::current_exception();
                write.work = nullptr;
            }
            const bool stillWaited = !failed && waited();
            bool last = false, keep = false, start = false;
            std::shared_ptr<Surface> done;
            {
                std::unique_lock own(surface.m_mutex);
                last = --surface.m_writesInOrder == 0;
                std::lock_guard guard(m_mutex);
                ++m_turn;
                keep = stillWaited && !surface.m_queuedWrites.empty();
                if (!keep) {
                    done = endWriteLocked(surface);
                    // Back among the waiting ones, it needs a runner of its own.
                    start = !done && m_free < m_waiting;
                    m_free += start ? 1 : 0;
                }
            }
            if (last) {
                surface.unlock(LockOptions::readWrite);
            }
            done.reset();
            if (start) {
                startRunner();
            }
            if (failed) {
                std::rethrow_exception(failed);
            }
            if (!keep) {
                return;
            }
        }
    }

    // The end of a write of the surface, a runner's or its caller's own, under both mutexes: with
    // writes queued it waits for a turn; else it leaves the active ones, and its hold is returned
    // for the caller to let go of outside the mutexes.
    std::shared_ptr<Surface> endWriteLocked(Surface& surface) {
        surface.m_writing = false;
        if (!surface.m_queuedWrites.empty()) {
            surface.m_waitingSince = m_turn;
            ++m_waiting;
            return nullptr;
        }
        surface.m_orderedActive = false;
        return takeActive(surface);
    }

    // Takes the surface out of the active ones (under the mutex); its hold is the caller's.
    std::shared_ptr<Surface> takeActive(const Surface& surface) {
        const auto it = std::ranges::find_if(m_active, [&](const auto& active) { return active.get() == &surface; });
        std::shared_ptr<Surface> taken = std::move(*it);
        *it = std::move(m_active.back());
        m_active.pop_back();
        return taken;
    }

    // The surface whose write goes next, among those waiting (there is one).
    Surface& next() const {
        Surface* most = nullptr;
        Surface* longest = nullptr;
        std::size_t mostQueued = 0;
        for (const auto& active : m_active) {
            Surface* s = active.get();
            // Every active surface not written has writes queued: only its runner takes them.
            if (s->m_writing) {
                continue;
            }
            if (!longest || s->m_waitingSince < longest->m_waitingSince) {
                longest = s;
            }
            const std::size_t queued = s->m_queuedCount.load(std::memory_order_relaxed);
            if (!most || queued > mostQueued || (queued == mostQueued && s->m_waitingSince < most->m_waitingSince)) {
                most = s;
                mostQueued = queued;
            }
        }
        return m_turn - longest->m_waitingSince > kPatience ? *longest : *most;
    }

    static constexpr std::uint64_t kPatience = 64;
    static constexpr int kTurnsARun = 64;

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Surface>> m_active; // with writes queued or running
    std::uint64_t m_turn = 0;                       // writes started
    long m_waiting = 0;                             // surfaces with writes queued and none running
    long m_free = 0;                                // runners queued or picking, not inside a write
};

void Surface::giveBackWriteLock(std::unique_lock<std::mutex>& guard, std::uint64_t clear) {
    // Nothing queued: the lock and the clear it owed go back as they were.
    m_stale |= clear;
    guard.unlock();
    unlock(LockOptions::readWrite);
}

void Surface::writeInOrder(std::function<void()> work, std::optional<SurfaceRows> rows) {
    std::unique_lock guard(m_mutex);
    m_written |= rows ? bandsOf(*rows) : kAllBands;
    std::uint64_t clear = 0;
    const bool first = m_writesInOrder == 0;
    if (first) {
        guard.unlock();
        // The queue holds the lock from here to its last write, so the clear it owes waits for
        // its worker: nobody else can look at the pixels before it.
        clear = acquire(LockOptions::readWrite, false);
        guard.lock();
    }
    bool startRunner = false;
    try {
        // A quarter of the rows or more, or anywhere, is a large write.
        const bool large =
            !rows || 4 * (std::min(rows->end, m_height) - std::max<std::int64_t>(rows->first, 0)) >= m_height;
        startRunner = OrderedWriters::shared().add(*this, std::move(work), clear, large);
    } catch (...) {
        if (first) {
            giveBackWriteLock(guard, clear);
        }
        throw;
    }
    ++m_writesInOrder;
    guard.unlock();
    if (startRunner) {
        OrderedWriters::startRunner();
    }
}

bool Surface::writeInOrderHere(const std::function<void()>& work) {
    std::unique_lock guard(m_mutex);
    if (m_writesInOrder != 0) {
        return false;
    }
    // The lock is taken as the first write in order takes it. Once it is held no write in order
    // is pending (they hold the lock while one is); those that join from then on queue behind
    // this one, and the workers take them when it ends, so the lock is held up to the last.
    guard.unlock();
    const std::uint64_t clear = acquire(LockOptions::readWrite, false);
    guard.lock();
    if (m_writesInOrder != 0) {
        CI_FATAL("Surface writes in order pending while its write lock is held elsewhere.");
    }
    try {
        OrderedWriters::shared().beginHere(*this);
    } catch (...) {
        giveBackWriteLock(guard, clear);
        throw;
    }
    m_written |= kAllBands;
    ++m_writesInOrder;
    guard.unlock();
    const auto done = [&] {
        bool last = false;
        OrderedWriters::Ended ended;
        {
            std::lock_guard own(m_mutex);
            last = --m_writesInOrder == 0;
            ended = OrderedWriters::shared().endHere(*this);
        }
        if (last) {
            unlock(LockOptions::readWrite);
        }
        if (ended.startRunner) {
            OrderedWriters::startRunner();
        }
    };
    try {
        if (clear != 0) {
            clearBands(clear);
        }
        work();
    } catch (...) {
        done();
        throw;
    }
    done();
    return true;
}

void Surface::helpWritesInOrder(std::span<const std::shared_ptr<Surface>> surfaces,
                                const std::function<bool(std::size_t)>& waitedFor) {
    OrderedWriters::shared().help(surfaces, waitedFor);
}

std::shared_ptr<const SurfacePin> Surface::pin() {
    std::lock_guard guard(m_mutex);
    m_pins.push_back(m_generation);
    return std::make_shared<const SurfacePin>(shared_from_this(), m_generation);
}

void Surface::unpin(std::uint64_t generation) {
    std::vector<std::shared_ptr<const SurfacePatch>> dropped;
    std::lock_guard guard(m_mutex);
    if (const auto it = std::find(m_pins.begin(), m_pins.end(), generation); it != m_pins.end()) {
        m_pins.erase(it);
    }
    // A patch is read by the pins of its generation or older ones; patches are kept oldest
    // first, so the unread ones are a prefix. They are freed after the lock.
    const std::uint64_t oldest =
        m_pins.empty() ? std::numeric_limits<std::uint64_t>::max() : *std::min_element(m_pins.begin(), m_pins.end());
    const auto live = std::find_if(m_patches.begin(), m_patches.end(),
                                   [&](const auto& patch) { return patch->generation >= oldest; });
    dropped.assign(m_patches.begin(), live);
    m_patches.erase(m_patches.begin(), live);
}

void Surface::preserveForPins(std::int64_t x, std::int64_t row, std::int64_t width, std::int64_t height) {
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(m_mutex);
        if (!m_writer) {
            CI_FATAL("Surface pixels preserved without the write lock.");
        }
        if (m_pins.empty() || x < 0 || row < 0 || width < 1 || height < 1 || x + width > m_width ||
            row + height > m_height) {
            return;
        }
        generation = m_generation;
    }
    auto patch = std::make_shared<SurfacePatch>();
    patch->generation = generation;
    patch->x = x;
    patch->row = row;
    patch->width = width;
    patch->height = height;
    const std::size_t bpp = bytesPerPixel(m_format);
    patch->bytesPerRow = static_cast<std::size_t>(width) * bpp;
    const std::size_t size = patch->bytesPerRow * static_cast<std::size_t>(height);
    // Every byte is copied over, so the block is not cleared first.
    patch->bytes = std::make_unique_for_overwrite<std::byte[]>(size);
    // A large patch (a fill over most of a page while its thumbnail renders keeps 72 MB here)
    // asks for large pages before its first touch: in 4 KiB pages the faults cost more than
    // the copy.
    if (size >= kParallelPatchBytes) {
        adviseLargePages(patch->bytes.get(), size);
    }
    const auto copyRows = [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t y = first; y < end; ++y) {
            std::memcpy(patch->bytes.get() + static_cast<std::size_t>(y) * patch->bytesPerRow,
                        static_cast<const std::byte*>(m_data) + static_cast<std::size_t>(row + y) * m_bytesPerRow +
                            static_cast<std::size_t>(x) * bpp,
                        patch->bytesPerRow);
        }
    };
    // The write lock keeps the pixels still, so the copy needs no mutex: pins may come and go
    // meanwhile. A large one runs on every core, which also takes its fresh pages' faults in
    // parallel; the writer (often the main thread) waits for it.
    if (size >= kParallelPatchBytes) {
        const std::int64_t rowsPerPart =
            std::max<std::int64_t>(1, static_cast<std::int64_t>(kPatchPartBytes / patch->bytesPerRow));
        detail::parallelFor((height + rowsPerPart - 1) / rowsPerPart, [&](std::int64_t part) {
            copyRows(part * rowsPerPart, std::min(height, (part + 1) * rowsPerPart));
        });
    } else {
        copyRows(0, height);
    }
    std::lock_guard guard(m_mutex);
    // The last pin went during the copy: nobody reads these bytes, and none of the later
    // unpins would drop them.
    if (m_pins.empty()) {
        return;
    }
    m_patches.push_back(std::move(patch));
}

std::vector<std::shared_ptr<const SurfacePatch>> Surface::patchesSince(std::uint64_t generation) const {
    std::lock_guard guard(m_mutex);
    std::vector<std::shared_ptr<const SurfacePatch>> result;
    for (auto it = m_patches.rbegin(); it != m_patches.rend(); ++it) {
        if ((*it)->generation >= generation) {
            result.push_back(*it);
        }
    }
    return result;
}

SurfacePin::~SurfacePin() { m_surface->unpin(m_generation); }

} // namespace ci
