// A render context: renders image recipes into destinations. Only the requested rectangle
// is computed, plus what its kernels ask for; the rectangle is split into tiles rendered in
// parallel (oneTBB). A context may be used from many threads at once; its cache of
// intermediates is shared by its renders and bounded by memory.
//
// Destinations are pixel memory (rows from the top down, y from the bottom as everywhere, or
// from the bottom up when asked) or a surface. render() writes every pixel of the rectangle that falls inside the
// destination: pixels outside the image's extent become transparent.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Format.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/SurfaceRows.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ci {

class IntermediateCache;
class Surface;
namespace detail {
struct IRect;
} // namespace detail

struct RenderDestination {
    void* data = nullptr;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::size_t bytesPerRow = 0;
    Format format = Format::RGBAf;
    // When set, the render holds the surface's write lock and writes its pixels.
    std::shared_ptr<Surface> surface;
    // Memory's first row holds the smallest y instead (rows from the bottom up), as an image
    // that counts y down its rows keeps them. Memory destinations only.
    bool rowsBottomUp = false;

    [[nodiscard]] static RenderDestination memory(void* data, std::int64_t width, std::int64_t height,
                                                  std::size_t bytesPerRow, Format format) {
        return {data, width, height, bytesPerRow, format, nullptr};
    }
    [[nodiscard]] static RenderDestination memoryBottomUp(void* data, std::int64_t width, std::int64_t height,
                                                          std::size_t bytesPerRow, Format format) {
        return {data, width, height, bytesPerRow, format, nullptr, true};
    }
    [[nodiscard]] static RenderDestination forSurface(std::shared_ptr<Surface> surface);
};

// Pixels computed per kernel or leaf name during one render.
struct RenderStatistics {
    std::unordered_map<std::string, std::int64_t> pixels;
    [[nodiscard]] std::int64_t pixelsOf(const std::string& name) const {
        auto it = pixels.find(name);
        return it == pixels.end() ? 0 : it->second;
    }
};

struct ContextOptions {
    bool cacheIntermediates = true;
    bool highQualityDownsample = false;
    std::size_t cacheBytes = std::size_t(512) << 20;
    // At most this many threads per render; 0 uses every core.
    int maximumThreads = 0;
    // Side of the square tiles of a render.
    std::int64_t tileSize = 256;
    // What the destination's pixels are converted into; none (or device RGB) writes the
    // working values unconverted. A grey space writes its level to red, green and blue.
    std::optional<cg::ColorSpace> outputColorSpace;
};

// Called before each tile of a render, and before each tile of the whole-region inputs and
// reads inside it, on the thread that renders the tile (several at once): what it throws ends
// the render, which starts no further tile and throws it. Work that may be cancelled while it renders gives up
// after the tiles under way rather than after the whole rectangle.
using RenderCheckpoint = std::function<void()>;

// A started render. Waiting returns when it has finished and throws what made it fail.
class RenderTask {
public:
    RenderTask() = default;
    // A task queued into a surface is first run on the waiting thread when no worker has
    // started it yet, with the writes queued before it (see Surface::helpWritesInOrder). The
    // task's error is thrown first, else one of a bare write run here.
    void waitUntilCompleted() const;
    [[nodiscard]] bool isValid() const { return m_state != nullptr; }
    // For a thread about to wait for these tasks one by one: runs on it, in their surfaces' order,
    // what they still wait behind that no worker has started, the surface with the most queued
    // first, until every one has finished or runs elsewhere. Their own failures are left for
    // their waits to tell; what a bare write in order (Surface::writeInOrder) run here throws is
    // thrown at the end, after it counts as done.
    static void helpUntilCompleted(std::span<const RenderTask> tasks);

private:
    friend class Context;
    struct State;
    std::shared_ptr<State> m_state;
};

class Context {
public:
    // std::invalid_argument when the output colour space cannot be linked with device RGB.
    explicit Context(ContextOptions options = {});
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    [[nodiscard]] const ContextOptions& options() const { return m_options; }

    // The rectangle fromRect (made integral) of the image goes to the destination with its
    // lower-left corner at atPoint (destination coordinates from the bottom-left). Errors
    // of processor kernels and of the checkpoint are thrown; std::invalid_argument for a
    // destination that cannot hold its size. A render that throws leaves the destination's
    // pixels undefined.
    void render(const Image& image, const cg::Rect& fromRect, const RenderDestination& destination,
                cg::Point atPoint = {}, RenderStatistics* statistics = nullptr,
                const RenderCheckpoint& checkpoint = {}) const;
    // The same, on a global dispatch queue. A surface destination is write-locked before
    // this returns and until the render ends; renders started into one surface run in the
    // order they were started, and one started while earlier ones still hold the lock waits
    // behind them without keeping the caller.
    [[nodiscard]] RenderTask startTaskToRender(const Image& image, const cg::Rect& fromRect,
                                               const RenderDestination& destination, cg::Point atPoint = {}) const;

    // The same for several rectangles (made integral, apart from one another) in one render:
    // each lands in the destination at its own place less `origin`, and the pixels between
    // them keep their values. The tiles of all of them share the threads.
    [[nodiscard]] RenderTask startTaskToRenderPieces(const Image& image, std::vector<cg::Rect> pieces,
                                                     const RenderDestination& destination, cg::Point origin) const;
    // The same, but run on the calling thread before this returns when nothing is queued into
    // the destination surface before it: for a caller that waits for the render at once.
    [[nodiscard]] RenderTask renderPiecesInOrder(const Image& image, std::vector<cg::Rect> pieces,
                                                 const RenderDestination& destination, cg::Point origin) const;

    // Runs `write` on a global dispatch queue under the surface's write lock, in order with the
    // renders and writes started into it, as startTaskToRender does: for pixels changed in place
    // by the caller's own code. `rows`, when given, are the only memory rows it changes.
    [[nodiscard]] RenderTask startTaskToWrite(const std::shared_ptr<Surface>& surface, std::function<void()> write,
                                              std::optional<SurfaceRows> rows = std::nullopt) const;

    void clearCaches() const;
    [[nodiscard]] std::size_t cachedBytes() const;

private:
    void renderLocked(const Image& image, const cg::Rect& fromRect, const RenderDestination& destination,
                      cg::Point atPoint, RenderStatistics* statistics, const RenderCheckpoint& checkpoint) const;
    // The pieces in image coordinates, inside the destination once shifted by (shiftX, shiftY).
    void renderPiecesLocked(const Image& image, std::span<const detail::IRect> pieces, std::int64_t shiftX,
                            std::int64_t shiftY, const RenderDestination& destination, RenderStatistics* statistics,
                            const RenderCheckpoint& checkpoint) const;
    // The work of a render of pieces, which tells `task` its end.
    [[nodiscard]] std::function<void()> renderingPieces(const std::shared_ptr<RenderTask::State>& task,
                                                        const Image& image, std::vector<cg::Rect> pieces,
                                                        const RenderDestination& destination, cg::Point origin) const;

    ContextOptions m_options;
    std::unique_ptr<IntermediateCache> m_cache;
    std::shared_ptr<const void> m_output; // the output conversion, when there is one
};

// The tile memory renders keep for their next tiles goes back to the allocator, the scratch
// blocks of every worker, the buffers of renders into surfaces they read and the memory kept
// for a stroke's squares included: for when a document has gone and its tiles would wait for
// renders of that size.
void releasePooledTileMemory();

} // namespace ci
