// AsyncImageCacheNode: the node through which a page's picture is rendered off the main
// thread. It keeps a rendered copy of its input over a fixed extent and hands it out at
// once; invalidations only gather dirty rectangles, and a tick on the node's own serial
// queue renders what has gathered at most once per tick interval (1000 / frame rate ms,
// integer division) and announces the rendered rectangle to the consumers on the main queue.
// A tick is queued only when an invalidation finds none queued, at once when the last render
// is an interval old: an idle node costs nothing, and the first render of a page comes in the
// same worker's run as the invalidation that asked for it.
//
// Threads:
// - Setters, invalidations and broadcasts belong to the main thread (invalidations may
//   come from any thread). outputImage() and outputImageExtent() may be called on any
//   thread, in constant time: they read fields that are replaced whole under a small lock.
//   The input is wired where setInputImageProvider() is called.
// - The node's queue runs the setter bodies, accepted invalidations and renders. Its blocks
//   never wait for the main queue (a worker waiting there holds a pool thread, one per
//   page while a big file opens); still, extent(), intent() and inputImageProvider() hop
//   onto the node's queue and are fatal on the main thread.
// - The render never reads graph objects: the input's recipe (an immutable ci::Image) is
//   built on the main thread, asked for by a tick that renders and only when something was
//   marked dirty since the last one was built; the render goes on when it comes back.
//
// The picture is double-buffered: a render writes the back raster (first bringing it up
// to date with the front one over the rectangle of the previous render), waits for the
// render to finish and only then publishes it, so a published picture is whole. A failed
// render keeps the old picture and leaves the dirty rectangles queued. A published picture
// stays whole only until the render after next writes its raster again; a reader that needs
// it for longer (a save on a worker) holds it: a held raster leaves the rotation and the
// render goes to another one, brought up to date with the front one first. That is the raster
// an earlier holder let go of when there is one (it is kept as a spare, and only what was
// rendered since it left is copied into it), else a new one. A held raster is never written.
//
// The node holds its input and consumers weakly; its blocks and ticks hold it weakly too.
#pragma once

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/ImageGraph/ImageAccumulator.hpp"
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinToolKit/Geometry/RectSet.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qic {

namespace detail {

// A value shared between threads, read and replaced whole under its own lock.
template <typename T>
class Guarded {
public:
    explicit Guarded(T value) : m_value(std::move(value)) {}
    [[nodiscard]] T load() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    // The old value is released after the lock, outside readers' way.
    void store(T value) {
        std::unique_lock lock(m_mutex);
        std::swap(m_value, value);
        lock.unlock();
    }

private:
    mutable std::mutex m_mutex;
    T m_value;
};

} // namespace detail

class AsyncImageCacheNode final : public ImageNode, public std::enable_shared_from_this<AsyncImageCacheNode> {
public:
    static constexpr const char* queueLabel = "com.quorvin-it.QuorvinImageCore.AsyncImageCacheNode";

    // A published picture and the raster it shows. While any copy of `hold` lives, the node
    // renders into other rasters, so the picture keeps its pixels for readers on any thread.
    // The raster alone holds nothing: a reader that only averages it down (a thumbnail) goes
    // through its surface lock instead.
    struct HeldPicture {
        Image picture;
        std::shared_ptr<const ImageAccumulator> raster;
        std::shared_ptr<const void> hold;
    };

    // framerate must be at least 1 (fatal otherwise); bitDepth is 8, 16 or 32.
    [[nodiscard]] static std::shared_ptr<AsyncImageCacheNode> make(const cg::Rect& extent, int bitDepth,
                                                                   Image::Intent intent, int framerate);
    ~AsyncImageCacheNode() override;
    AsyncImageCacheNode(const AsyncImageCacheNode&) = delete;
    AsyncImageCacheNode& operator=(const AsyncImageCacheNode&) = delete;

    // Write-only. A change drops the rasters, marks the extent dirty and announces it.
    void setBitDepth(int bitDepth);
    // Reads hop onto the node's queue: not on the main thread.
    [[nodiscard]] cg::Rect extent() const;
    // A change drops the rasters, marks the new extent dirty and announces old ∪ new.
    void setExtent(const cg::Rect& extent);
    [[nodiscard]] Image::Intent intent() const;
    // A change is announced; the rasters are kept and nothing is marked dirty.
    void setIntent(Image::Intent intent);
    [[nodiscard]] std::shared_ptr<ImageProvider> inputImageProvider() const;
    // Registers with the new input (on the main queue) and marks the extent dirty; the new
    // input's picture is rendered after its next invalidation.
    void setInputImageProvider(const std::shared_ptr<ImageProvider>& provider);

    [[nodiscard]] bool isEnabled() const { return m_isEnabled.load(); }
    // While disabled, invalidations pass straight on and outputImage() shows the input.
    void setEnabled(bool enabled);
    [[nodiscard]] bool isVisualizingLastRenderRect() const { return m_isVisualizingLastRenderRect.load(); }
    // Tints the rectangles of the last render in the published picture (never the raster).
    void setVisualizingLastRenderRect(bool visualizing) { m_isVisualizingLastRenderRect.store(visualizing); }
    [[nodiscard]] bool singlePassRendering() const { return m_singlePassRendering.load(); }
    // True: the union's integral bounds in one pass; false: each dirty rectangle by itself.
    void setSinglePassRendering(bool singlePass) { m_singlePassRendering.store(singlePass); }

    // The time between two ticks.
    [[nodiscard]] dispatch::Interval tickInterval() const { return m_tickInterval; }

    // While one lives, the node's queued work (its setters' and invalidations', from any
    // thread) is held back, in call order, and goes to the node's queue as one job when the
    // last one ends. A page set up on the main thread (its input, size and first layers)
    // otherwise woke a worker for every step, tens of thousands of times while a file of many
    // pages opened. Nothing the held work would do shows until then.
    class SubmissionBatch {
    public:
        explicit SubmissionBatch(std::shared_ptr<AsyncImageCacheNode> node);
        ~SubmissionBatch();
        SubmissionBatch(const SubmissionBatch&) = delete;
        SubmissionBatch& operator=(const SubmissionBatch&) = delete;

    private:
        std::shared_ptr<AsyncImageCacheNode> m_node;
    };

    [[nodiscard]] cg::Rect outputImageExtent() const override { return m_extent.load(); }
    // The published picture; the input's live output when disabled or when the context
    // disables caching. Never renders and never waits for the node's queue.
    [[nodiscard]] Image outputImage(const RenderContext& context) const override;
    // The input only; any other sender is a wiring error.
    void invalidateInputImage(ImageProvider& sender, const cg::Rect& rect) override;
    // The published picture when it shows every change announced before this call (each
    // invalidation and each setter that marks the extent dirty has been rendered and published);
    // none while one is pending, before the first picture, after a failed render, and while
    // the node is disabled or tints its renders. Any thread; never waits.
    [[nodiscard]] std::optional<Image> currentPicture() const;
    // currentPicture() held against later renders.
    [[nodiscard]] std::optional<HeldPicture> holdCurrentPicture() const;
    // The last published picture (never tinted) and its raster, whether or not changes are
    // pending, without a hold; none before the first picture and while the node is disabled.
    [[nodiscard]] std::optional<HeldPicture> publishedPicture() const;
    // Main thread: makes the recipe of the input now and hands it to the node's queue, so a
    // render about to ask the main thread for it need not wait while that thread is busy (a
    // window built after a file is read). Changes announced after it make it stale as usual.
    void offerRecipe();

    // Moves on whenever the pixels shown may have changed, so that a reader keeping work made
    // from a picture (a lasso's edge features) can pass over a publication that changed none:
    // equal versions mean equal pixels. While a content watch lives, a publication moves it on
    // only when its pixels differ from the picture before it over what it rendered (or cannot be
    // compared with it); without one, every publication does. The first picture after new
    // rasters, enabling or disabling the node and every change passed on while disabled move it
    // on too. Any thread; read it before the picture it is to go with.
    [[nodiscard]] std::uint64_t contentVersion() const { return m_contentVersion.load(std::memory_order_acquire); }
    // Publications compare their pixels with the picture before them while the token lives.
    [[nodiscard]] std::shared_ptr<const void> watchContent() const;

private:
    AsyncImageCacheNode(const cg::Rect& extent, int bitDepth, Image::Intent intent, dispatch::Interval tickInterval);
    [[nodiscard]] Image fallbackImage() const;
    // Queues work on the node's queue, or in the open batch; `withLaterWork` holds it until
    // the next work is queued (or a batch ends), to go in the same job.
    void submit(dispatch::Work work, bool withLaterWork = false);
    // Everything below runs on the node's queue.
    void addDirty(const cg::Rect& rect);
    // Queues a tick unless one is queued: at once when the last render is an interval old,
    // else when it will be.
    void scheduleTick();
    // Announcements are numbered where they are made; the node's queue gathers the numbers,
    // and a publication settles the highest one gathered before its render began. An
    // announcement that dirtied nothing settles at once when nothing else is pending.
    [[nodiscard]] std::uint64_t announce() { return m_announced.fetch_add(1) + 1; }
    void gather(std::uint64_t number, bool dirtied);
    // What the last publication showed: the highest announcement it covers, its picture, the
    // raster behind it and that raster's hold token.
    struct Settled {
        std::uint64_t number = 0;
        std::optional<Image> picture;
        std::shared_ptr<const ImageAccumulator> raster;
        std::shared_ptr<const void> hold;
    };
    void settle(std::uint64_t number);
    void settle(std::uint64_t number, Image picture);
    // Gives the back raster up to its holders and puts a returned raster, or a new one, in its
    // place: a new 24-MP raster costs a fault of each of its pages and a copy of the whole page.
    void releaseHeldBackRaster(const cg::Rect& extent);
    // Of the rasters whose holders have let go, one is kept for the next hold.
    void keepOneReturnedRaster();
    void dropAccumulators();
    void renderStep();
    // Whether the back raster, just rendered over the written rectangles, shows the front one's
    // pixels there.
    [[nodiscard]] bool renderedTheFrontsPixels(std::span<const cg::Rect> written) const;
    // The back raster lags the front one within the rectangle as well.
    void markBackOutdated(const cg::Rect& rect);
    bool prepareRecipe();
    // The main thread's: the input's recipe as a render reads it.
    [[nodiscard]] std::optional<ci::Image> recipeOfInput() const;
    // On the node's queue: a recipe made on the main thread, asked for or offered.
    void takeRecipe(std::optional<ci::Image> recipe, bool answersRequest);
    // The parts of the back raster's outdated pieces that the coming render does not write.
    [[nodiscard]] std::vector<cg::Rect> notRewritten(std::span<const cg::Rect> written) const;

    const dispatch::QueuePtr m_queue;
    int m_bitDepth;
    detail::Guarded<cg::Rect> m_extent;
    std::atomic<Image::Intent> m_intent;
    qtk::RectSet m_dirtyRects;
    std::shared_ptr<ImageAccumulator> m_front; // the published raster
    std::shared_ptr<ImageAccumulator> m_back;  // the one the next render writes
    // One token per raster, handed to holders only: another owner of the back raster's token
    // is a reader that needs its pixels kept.
    std::shared_ptr<const void> m_frontHold;
    std::shared_ptr<const void> m_backHold;
    // Rasters that left the rotation for their holders; once a hold is gone its raster may come
    // back (a save holds the picture every few seconds while the user goes on painting).
    struct LentRaster {
        std::shared_ptr<ImageAccumulator> raster;
        std::weak_ptr<const void> hold;
        cg::Rect outdated; // where it lags the front raster
    };
    std::vector<LentRaster> m_lent;
    bool m_rastersAreMasks = false; // the kind both were made as
    // Where the back raster lags the front one, as the renders that made it wrote it; none
    // where it shows the front one's pixels.
    std::vector<cg::Rect> m_backOutdatedPieces;
    std::optional<ci::Image> m_recipe;
    bool m_recipeIsStale = true;
    // A recipe was asked of the main thread and has not come back yet.
    bool m_recipeRequested = false;
    detail::Guarded<Image> m_outputImage;
    detail::Guarded<std::weak_ptr<ImageProvider>> m_inputImageProvider;
    std::atomic<bool> m_isEnabled{true};
    // The node's queue only: a tick is queued, and the earliest time of the next render.
    bool m_tickIsQueued = false;
    dispatch::Time m_nextTick{};
    std::mutex m_batchMutex;
    int m_batchDepth = 0;
    std::vector<dispatch::Work> m_batched; // in call order
    std::atomic<bool> m_isVisualizingLastRenderRect{false};
    std::atomic<bool> m_singlePassRendering{true};
    const dispatch::Interval m_tickInterval;
    std::atomic<std::uint64_t> m_announced{0};
    std::uint64_t m_gathered = 0;
    // Invalidations that follow one another with no other announcement between them join the
    // job of the first while it waits: a file of thousands of layers invalidates once a layer.
    struct PendingInvalidations {
        std::vector<cg::Rect> rects;
        std::uint64_t number = 0; // the last one joined
    };
    std::mutex m_pendingMutex;
    // The waiting job's invalidations; none once it has taken them.
    std::shared_ptr<PendingInvalidations> m_pending;
    // Under m_pendingMutex: where the rasters may not show the input, as changes passed on while
    // the node was off were never rendered; a render in one pass renders it within r.
    cg::Rect m_unrendered = cg::Rect::null();
    detail::Guarded<Settled> m_settled{Settled{}};
    std::atomic<std::uint64_t> m_contentVersion{0};
    // The live content watches; shared with their tokens, which may outlive the node.
    std::shared_ptr<std::atomic<int>> m_contentWatches = std::make_shared<std::atomic<int>>(0);
};

} // namespace qic
