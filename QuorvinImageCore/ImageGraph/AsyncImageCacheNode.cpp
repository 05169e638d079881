#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"

#include "Platform/foundation/Log.hpp"

#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode_p.hpp"
#include "QuorvinImageCore/ImageGraph/RecipeBuild.hpp"
#include "QuorvinImageCore/ImageGraph/TiledImageAccumulator.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Diagnostics/TypeName.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <random>
#include <span>
#include <string>

namespace qic {

namespace {

constexpr const char* kClassName = "AsyncImageCacheNode";

constexpr fnd::LogCategory graphLog{"com.quorvin-it.QuorvinImageCore", "ImageGraph"};

void reportRenderFailure(const char* what) {
    graphLog.log([&] { return std::string(kClassName) + " failed to render.\n" + what; });
}

// Uniform in [0.3, 0.9], one source per queue thread.
double tintComponent() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.3, std::nextafter(0.9, 1.0))(generator);
}

// The box of the rectangles; null for none.
cg::Rect boxOf(std::span<const cg::Rect> rects) {
    cg::Rect box = cg::Rect::null();
    for (const cg::Rect& rect : rects) {
        box = box.unionWith(rect);
    }
    return box;
}

// Side of the cells a single-pass render's pieces are cut along.
constexpr std::int64_t kPieceCell = 64;
constexpr std::size_t kMostCells = std::size_t(1) << 16;
// The pieces are rendered where they cover less of r than this. Their pixels cost what r's do,
// and the rest of r is a copy, so they pay well beyond half of r (a 100-px stroke's pieces, at
// three fifths of r, render in two thirds of its time).
constexpr double kMostPiecesCover = 0.85;

} // namespace

std::vector<cg::Rect> detail::piecesToRender(const qtk::RectSet& dirty, const cg::Rect& extent, const cg::Rect& r,
                                             const cg::Rect& stale) {
    const double whole = r.width() * r.height();
    // In whole pixels from r's corner: the cells are cut and joined in integers, since this runs
    // on the node's queue before every render of a stroke.
    struct Box {
        std::int64_t x0, y0, x1, y1;
    };
    const auto x0 = static_cast<std::int64_t>(r.minX()), y0 = static_cast<std::int64_t>(r.minY());
    const auto columns = (static_cast<std::int64_t>(r.width()) + kPieceCell - 1) / kPieceCell;
    std::vector<Box> marked;
    marked.reserve(dirty.count() + 1);
    std::size_t touched = 0;
    std::int64_t lastKey = 0; // row · columns + column of the last cell a mark touches
    // A rectangle's part inside the extent gives both its area inside r and the whole pixels it
    // marks there.
    const auto mark = [&](const cg::Rect& inExtent) {
        const cg::Rect inside = inExtent.integral().intersection(r);
        if (inside.isNull() || inside.isEmpty()) {
            return;
        }
        const Box m{static_cast<std::int64_t>(inside.minX()) - x0, static_cast<std::int64_t>(inside.minY()) - y0,
                    static_cast<std::int64_t>(inside.maxX()) - x0, static_cast<std::int64_t>(inside.maxY()) - y0};
        marked.push_back(m);
        touched += static_cast<std::size_t>(((m.x1 - 1) / kPieceCell - m.x0 / kPieceCell + 1) *
                                            ((m.y1 - 1) / kPieceCell - m.y0 / kPieceCell + 1));
        lastKey = std::max(lastKey, (m.y1 - 1) / kPieceCell * columns + (m.x1 - 1) / kPieceCell);
    };
    const auto areaInR = [&](const cg::Rect& inExtent) {
        const cg::Rect inside = inExtent.intersection(r);
        return inside.isNull() ? 0.0 : inside.width() * inside.height();
    };
    // The dirty rectangles never overlap, so their areas add up to their union's, which the
    // pieces cover at least: a cheap answer where they cover nearly all of r.
    double cover = 0;
    for (const cg::Rect& d : dirty) {
        const cg::Rect inExtent = d.intersection(extent);
        cover += areaInR(inExtent);
        mark(inExtent);
    }
    if (!stale.isNull()) {
        const cg::Rect inExtent = stale.intersection(extent);
        cover = std::max(cover, areaInR(inExtent));
        mark(inExtent);
    }
    if (cover >= kMostPiecesCover * whole) {
        return {r};
    }
    // Many long thin rectangles touch many cells for few pixels: the list stays bounded.
    if (touched > kMostCells) {
        return {r};
    }
    std::vector<cg::Rect> pieces;
    double piecesArea = 0;
    const auto add = [&](const Box& b) {
        pieces.push_back({static_cast<double>(x0 + b.x0), static_cast<double>(y0 + b.y0),
                          static_cast<double>(b.x1 - b.x0), static_cast<double>(b.y1 - b.y0)});
    };
    std::optional<Box> last;
    // Each cell's box, in the order of their keys.
    const auto take = [&](const Box& piece) {
        piecesArea += static_cast<double>((piece.x1 - piece.x0) * (piece.y1 - piece.y0));
        // A box that reaches on from the last one, over the same rows, joins it.
        if (last && last->x1 == piece.x0 && last->y0 == piece.y0 && last->y1 == piece.y1) {
            last->x1 = piece.x1;
            return;
        }
        if (last) {
            add(*last);
        }
        last = piece;
    };
    // Each cell a mark touches, with the mark's part of it.
    const auto eachCell = [&](const Box& m, const auto& cell) {
        for (std::int64_t row = m.y0 / kPieceCell; row * kPieceCell < m.y1; ++row) {
            const std::int64_t bottom = std::max(m.y0, row * kPieceCell), top = std::min(m.y1, (row + 1) * kPieceCell);
            for (std::int64_t column = m.x0 / kPieceCell; column * kPieceCell < m.x1; ++column) {
                cell(row * columns + column,
                     Box{std::max(m.x0, column * kPieceCell), bottom, std::min(m.x1, (column + 1) * kPieceCell), top});
            }
        }
    };
    const auto joined = [](const Box& a, const Box& b) {
        return Box{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
    };
    if (!marked.empty() && static_cast<std::size_t>(lastKey) < 2 * touched + 64) {
        // A box's cells are few against the marks (a stroke's thousands of dabs in some hundred
        // cells): each mark joins its cells' boxes in place, with no sort.
        constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
        std::vector<Box> cells(static_cast<std::size_t>(lastKey) + 1, Box{kNone, kNone, 0, 0});
        for (const Box& m : marked) {
            eachCell(m, [&](std::int64_t key, const Box& part) {
                Box& cell = cells[static_cast<std::size_t>(key)];
                cell = cell.x0 == kNone ? part : joined(cell, part);
            });
        }
        for (const Box& cell : cells) {
            if (cell.x0 != kNone) {
                take(cell);
            }
        }
    } else {
        struct Cell {
            std::int64_t key; // row · columns + column
            Box box;          // of the marked pixels inside the cell
        };
        std::vector<Cell> cells;
        cells.reserve(touched);
        for (const Box& m : marked) {
            eachCell(m, [&](std::int64_t key, const Box& part) { cells.push_back({key, part}); });
        }
        std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.key < b.key; });
        for (std::size_t i = 0; i < cells.size();) {
            const std::int64_t key = cells[i].key;
            Box piece = cells[i].box;
            for (++i; i < cells.size() && cells[i].key == key; ++i) {
                piece = joined(piece, cells[i].box);
            }
            take(piece);
        }
    }
    if (last) {
        add(*last);
    }
    if (piecesArea >= kMostPiecesCover * whole) {
        return {r};
    }
    return pieces;
}

std::shared_ptr<AsyncImageCacheNode> AsyncImageCacheNode::make(const cg::Rect& extent, int bitDepth,
                                                               Image::Intent intent, int framerate) {
    if (framerate < 1) {
        QTK_FATAL("AsyncImageCacheNode needs a frame rate of at least 1.");
    }
    const dispatch::Interval interval = std::chrono::milliseconds(1000 / framerate);
    return std::shared_ptr<AsyncImageCacheNode>(new AsyncImageCacheNode(extent, bitDepth, intent, interval));
}

AsyncImageCacheNode::AsyncImageCacheNode(const cg::Rect& extent, int bitDepth, Image::Intent intent,
                                         dispatch::Interval tickInterval)
    : m_queue(dispatch::makeSerialQueue(queueLabel)), m_bitDepth(bitDepth), m_extent(extent), m_intent(intent),
      m_outputImage(intent == Image::Intent::mask ? Image::emptyMask() : Image::empty()),
      m_inputImageProvider(std::weak_ptr<ImageProvider>()), m_tickInterval(tickInterval) {}

AsyncImageCacheNode::~AsyncImageCacheNode() = default;

// ---- Properties ----

void AsyncImageCacheNode::setBitDepth(int bitDepth) {
    submit([weak = weak_from_this(), bitDepth, number = announce()] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        if (bitDepth == self->m_bitDepth) {
            self->gather(number, false);
            return;
        }
        self->m_bitDepth = bitDepth;
        self->dropAccumulators();
        self->addDirty(self->m_extent.load());
        self->gather(number, true);
        dispatch::mainQueue()->async([weak] {
            if (auto node = weak.lock()) {
                node->broadcastOutputImageChange(node->m_extent.load());
            }
        });
    });
}

cg::Rect AsyncImageCacheNode::extent() const {
    dispatch::preconditionNotOnQueue(*dispatch::mainQueue());
    cg::Rect result;
    m_queue->sync([&] { result = m_extent.load(); });
    return result;
}

void AsyncImageCacheNode::setExtent(const cg::Rect& extent) {
    submit([weak = weak_from_this(), extent, number = announce()] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        const cg::Rect old = self->m_extent.load();
        if (extent == old) {
            self->gather(number, false);
            return;
        }
        self->m_extent.store(extent);
        self->dropAccumulators();
        self->addDirty(extent);
        self->gather(number, true);
        dispatch::mainQueue()->async([weak, old] {
            if (auto node = weak.lock()) {
                node->broadcastOutputImageChange(old.unionWith(node->m_extent.load()));
            }
        });
    });
}

Image::Intent AsyncImageCacheNode::intent() const {
    dispatch::preconditionNotOnQueue(*dispatch::mainQueue());
    Image::Intent result;
    m_queue->sync([&] { result = m_intent.load(); });
    return result;
}

void AsyncImageCacheNode::setIntent(Image::Intent intent) {
    submit([weak = weak_from_this(), intent] {
        auto self = weak.lock();
        if (!self || intent == self->m_intent.load()) {
            return;
        }
        self->m_intent.store(intent);
        dispatch::mainQueue()->async([weak] {
            if (auto node = weak.lock()) {
                node->broadcastOutputImageChange(node->m_extent.load());
            }
        });
    });
}

std::shared_ptr<ImageProvider> AsyncImageCacheNode::inputImageProvider() const {
    dispatch::preconditionNotOnQueue(*dispatch::mainQueue());
    std::shared_ptr<ImageProvider> result;
    m_queue->sync([&] { result = m_inputImageProvider.load().lock(); });
    return result;
}

void AsyncImageCacheNode::setInputImageProvider(const std::shared_ptr<ImageProvider>& provider) {
    if (m_inputImageProvider.load().expired()) {
        // The first input is wired at once, where the caller is.
        m_inputImageProvider.store(provider);
        if (provider) {
            provider->addImageConsumer(shared_from_this());
        }
        // What this marks shows only through later work (a tick follows an invalidation), so it
        // waits to go with that: a page made and filled costs one job less.
        submit(
            [weak = weak_from_this(), number = announce()] {
                if (auto self = weak.lock()) {
                    self->addDirty(self->m_extent.load());
                    self->gather(number, true);
                }
            },
            true);
        return;
    }
    // Rewired here, on the main thread where the graph lives: a worker waiting for the main
    // thread (once per page while a big file opens) held a pool thread each.
    auto current = m_inputImageProvider.load().lock();
    const bool dirtied = current != provider;
    if (dirtied) {
        if (current) {
            current->removeImageConsumer(*this);
        }
        m_inputImageProvider.store(provider);
        if (provider) {
            provider->addImageConsumer(shared_from_this());
        }
    }
    submit([weak = weak_from_this(), dirtied, number = announce()] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        if (!dirtied) {
            self->gather(number, false);
            return;
        }
        self->addDirty(self->m_extent.load());
        self->gather(number, true);
    });
}

AsyncImageCacheNode::SubmissionBatch::SubmissionBatch(std::shared_ptr<AsyncImageCacheNode> node)
    : m_node(std::move(node)) {
    std::lock_guard lock(m_node->m_batchMutex);
    ++m_node->m_batchDepth;
}

AsyncImageCacheNode::SubmissionBatch::~SubmissionBatch() {
    std::vector<dispatch::Work> held;
    {
        std::lock_guard lock(m_node->m_batchMutex);
        if (--m_node->m_batchDepth > 0) {
            return;
        }
        held.swap(m_node->m_batched);
    }
    if (!held.empty()) {
        m_node->m_queue->async([held = std::move(held)] {
            for (const auto& work : held) {
                work();
            }
        });
    }
}

void AsyncImageCacheNode::submit(dispatch::Work work, bool withLaterWork) {
    std::vector<dispatch::Work> held;
    {
        std::lock_guard lock(m_batchMutex);
        if (m_batchDepth > 0 || withLaterWork) {
            m_batched.push_back(std::move(work));
            return;
        }
        held.swap(m_batched);
    }
    if (held.empty()) {
        m_queue->async(std::move(work));
        return;
    }
    held.push_back(std::move(work));
    m_queue->async([held = std::move(held)] {
        for (const auto& job : held) {
            job();
        }
    });
}

// ---- Output and invalidation ----

Image AsyncImageCacheNode::fallbackImage() const {
    return m_intent.load() == Image::Intent::mask ? Image::emptyMask() : Image::empty();
}

void AsyncImageCacheNode::setEnabled(bool enabled) {
    // Enabled, it shows the published picture; disabled, the input live.
    if (m_isEnabled.exchange(enabled) != enabled) {
        m_contentVersion.fetch_add(1, std::memory_order_acq_rel);
    }
}

std::shared_ptr<const void> AsyncImageCacheNode::watchContent() const {
    struct Watch {
        explicit Watch(std::shared_ptr<std::atomic<int>> count) : watches(std::move(count)) { ++*watches; }
        ~Watch() { --*watches; }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        std::shared_ptr<std::atomic<int>> watches;
    };
    return std::make_shared<const Watch>(m_contentWatches);
}

Image AsyncImageCacheNode::outputImage(const RenderContext& context) const {
    if (m_isEnabled.load() && !context.disableCaching) {
        return m_outputImage.load();
    }
    if (auto input = m_inputImageProvider.load().lock()) {
        return input->outputImage(context);
    }
    return fallbackImage();
}

void AsyncImageCacheNode::invalidateInputImage(ImageProvider& sender, const cg::Rect& rect) {
    const auto input = m_inputImageProvider.load().lock();
    if (!input || input.get() != &sender) {
        QTK_FATAL(std::string(kClassName) + " is not listening to sender " + qtk::typeName(sender) + ".");
    }
    if (!m_isEnabled.load()) {
        {
            // Not rendered now, so a later render that covers it must not take the raster's
            // pixels there for the input's.
            std::lock_guard lock(m_pendingMutex);
            m_unrendered = m_unrendered.unionWith(rect.intersection(m_extent.load()));
        }
        m_contentVersion.fetch_add(1, std::memory_order_acq_rel);
        broadcastOutputImageChange(rect);
        return;
    }
    if (!rect.intersects(m_extent.load())) {
        return;
    }
    std::shared_ptr<PendingInvalidations> batch;
    {
        std::lock_guard lock(m_pendingMutex);
        const std::uint64_t number = announce();
        // Joined only when no other announcement came between: the waiting job is then the
        // last one queued, and what it gathers is what a job of this call would have.
        if (m_pending && number == m_pending->number + 1) {
            m_pending->rects.push_back(rect);
            m_pending->number = number;
            return;
        }
        batch = std::make_shared<PendingInvalidations>(PendingInvalidations{{rect}, number});
        m_pending = batch;
    }
    submit([weak = weak_from_this(), batch] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        PendingInvalidations taken;
        {
            std::lock_guard lock(self->m_pendingMutex);
            if (self->m_pending == batch) {
                self->m_pending.reset();
            }
            taken = std::move(*batch);
        }
        for (const cg::Rect& r : taken.rects) {
            self->addDirty(r);
        }
        self->gather(taken.number, true);
        self->scheduleTick();
    });
}

// ---- The node's queue ----

void AsyncImageCacheNode::scheduleTick() {
    if (m_tickIsQueued) {
        return;
    }
    m_tickIsQueued = true;
    auto tick = [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->m_tickIsQueued = false;
            self->renderStep();
        }
    };
    // Queued from this queue's own run, a tick that is due costs no wake-up: it runs after
    // the work already queued here, which it gathers too.
    if (dispatch::now() >= m_nextTick) {
        m_queue->async(std::move(tick));
    } else {
        m_queue->asyncAfter(m_nextTick, std::move(tick));
    }
}

void AsyncImageCacheNode::addDirty(const cg::Rect& rect) {
    m_dirtyRects.add(rect);
    m_recipeIsStale = true;
}

void AsyncImageCacheNode::gather(std::uint64_t number, bool dirtied) {
    m_gathered = std::max(m_gathered, number);
    if (!dirtied && m_dirtyRects.isEmpty()) {
        settle(m_gathered);
    }
}

void AsyncImageCacheNode::settle(std::uint64_t number) {
    Settled settled = m_settled.load();
    settled.number = number;
    m_settled.store(std::move(settled));
}

void AsyncImageCacheNode::settle(std::uint64_t number, Image picture) {
    m_settled.store({number, std::move(picture), m_front, m_frontHold});
}

std::optional<Image> AsyncImageCacheNode::currentPicture() const {
    auto held = holdCurrentPicture();
    if (!held) {
        return std::nullopt;
    }
    return std::move(held->picture);
}

std::optional<AsyncImageCacheNode::HeldPicture> AsyncImageCacheNode::holdCurrentPicture() const {
    if (!m_isEnabled.load() || m_isVisualizingLastRenderRect.load()) {
        return std::nullopt;
    }
    const std::uint64_t announced = m_announced.load();
    Settled settled = m_settled.load();
    if (settled.number != announced || !settled.picture) {
        return std::nullopt;
    }
    return HeldPicture{std::move(*settled.picture), std::move(settled.raster), std::move(settled.hold)};
}

std::optional<AsyncImageCacheNode::HeldPicture> AsyncImageCacheNode::publishedPicture() const {
    if (!m_isEnabled.load()) {
        return std::nullopt;
    }
    Settled settled = m_settled.load();
    if (!settled.picture) {
        return std::nullopt;
    }
    // The token stays behind (and goes with this copy of the settled state).
    return HeldPicture{std::move(*settled.picture), std::move(settled.raster), nullptr};
}

void AsyncImageCacheNode::releaseHeldBackRaster(const cg::Rect& extent) {
    LentRaster held{std::move(m_back), m_backHold, boxOf(m_backOutdatedPieces)};
    // A raster whose holders have all let go is written again; one still held never is.
    if (const auto returned = std::ranges::find_if(m_lent, [](const LentRaster& lent) { return lent.hold.expired(); });
        returned != m_lent.end()) {
        m_back = std::move(returned->raster);
        // An empty list is what says the raster is up to date, so a null box joins none.
        m_backOutdatedPieces.clear();
        if (!returned->outdated.isNull()) {
            m_backOutdatedPieces.push_back(returned->outdated);
        }
        m_lent.erase(returned);
    } else {
        auto fresh = makeImageAccumulator(extent, m_bitDepth, m_rastersAreMasks);
        if (!fresh) {
            QTK_FATAL(std::string(kClassName) + " failed to create an image accumulator.");
        }
        m_back = std::move(fresh);
        m_backOutdatedPieces = {extent};
    }
    m_lent.push_back(std::move(held));
    m_backHold = std::make_shared<const int>(0);
}

void AsyncImageCacheNode::keepOneReturnedRaster() {
    // The one lent last lags the front raster least.
    const auto kept =
        std::find_if(m_lent.rbegin(), m_lent.rend(), [](const LentRaster& lent) { return lent.hold.expired(); });
    if (kept == m_lent.rend()) {
        return;
    }
    const ImageAccumulator* keep = kept->raster.get();
    std::erase_if(m_lent, [&](const LentRaster& lent) { return lent.raster.get() != keep && lent.hold.expired(); });
}

void AsyncImageCacheNode::markBackOutdated(const cg::Rect& rect) { m_backOutdatedPieces.push_back(rect); }

void AsyncImageCacheNode::dropAccumulators() {
    m_front.reset();
    m_back.reset();
    m_frontHold.reset();
    m_backHold.reset();
    m_backOutdatedPieces.clear();
    m_lent.clear();
}

std::vector<cg::Rect> AsyncImageCacheNode::notRewritten(std::span<const cg::Rect> written) const {
    std::vector<cg::Rect> pieces;
    for (const cg::Rect& outdated : m_backOutdatedPieces) {
        pieces.push_back(outdated.integral());
    }
    // The recipe is composited over clear, so a render writes every pixel of its rectangle
    // (made integral, as the accumulators do); without that nothing is left out.
    if (!m_recipe || !m_recipe->extent().isInfinite()) {
        return pieces;
    }
    // Most pairs lie apart (a stroke's pieces against the last stroke's): those are kept as
    // they are, without a list made for each.
    std::vector<cg::Rect> rest;
    for (const cg::Rect& piece : written) {
        const cg::Rect cut = piece.integral();
        rest.clear();
        for (const cg::Rect& outdated : pieces) {
            if (!outdated.intersects(cut)) {
                rest.push_back(outdated);
            } else if (!cut.contains(outdated)) {
                const std::vector<cg::Rect> outside = qtk::subtracting(outdated, cut);
                rest.insert(rest.end(), outside.begin(), outside.end());
            }
        }
        std::swap(pieces, rest);
    }
    return pieces;
}

// The input's recipe as a render reads it. Main thread: graph objects belong to it.
std::optional<ci::Image> AsyncImageCacheNode::recipeOfInput() const {
    const auto input = m_inputImageProvider.load().lock();
    if (!input) {
        return std::nullopt;
    }
    const RecipeBuild build;
    // Pinned here, so canvas writes in place after this do not reach the render.
    return input->outputImage(RenderContext::defaultContext())
        .ciImage()
        .compositedOver(ci::Image::clear())
        .pinningSurfaces();
}

void AsyncImageCacheNode::takeRecipe(std::optional<ci::Image> recipe, bool answersRequest) {
    if (answersRequest) {
        m_recipeRequested = false;
    }
    // An offer with nothing to draw is dropped: a recipe kept pins the layers' surfaces (the
    // next write in place copies them) and keeps dropped layers alive.
    if (!recipe || (!answersRequest && m_dirtyRects.isEmpty())) {
        return;
    }
    m_recipe = std::move(recipe);
    m_recipeIsStale = false;
    renderStep();
}

void AsyncImageCacheNode::offerRecipe() {
    if (!m_isEnabled.load()) {
        return;
    }
    // Queued behind the announcements made so far, which the recipe shows.
    submit([weak = weak_from_this(), recipe = recipeOfInput()]() mutable {
        if (auto node = weak.lock()) {
            node->takeRecipe(std::move(recipe), false);
        }
    });
}

bool AsyncImageCacheNode::prepareRecipe() {
    if (m_recipe && !m_recipeIsStale) {
        return true;
    }
    if (m_recipeRequested) {
        return false;
    }
    // Graph objects belong to the main thread; the render only sees the immutable recipe.
    // It is asked for, not waited for: a worker waiting for the main thread holds a pool
    // thread, one per page while a big file opens on the main thread. The answer comes back
    // to this queue and renders then. Every rectangle gathered before it was marked on the
    // main thread before the recipe was built (invalidations queue here from there in
    // order), so the recipe shows them all.
    m_recipeRequested = true;
    dispatch::mainQueue()->async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // A cache turned off meanwhile draws nothing: its graph is not read (it may belong to a
        // copy that another thread reads), and the answer only closes the request.
        std::optional<ci::Image> recipe = self->m_isEnabled.load() ? self->recipeOfInput() : std::nullopt;
        self->m_queue->async([weak, recipe = std::move(recipe)]() mutable {
            if (auto node = weak.lock()) {
                node->takeRecipe(std::move(recipe), true);
            }
        });
    });
    return false;
}

bool AsyncImageCacheNode::renderedTheFrontsPixels(std::span<const cg::Rect> written) const {
    // Outside what was rendered the back raster was brought up to date with the front one.
    return std::all_of(written.begin(), written.end(),
                       [&](const cg::Rect& rect) { return m_back->hasSamePixels(*m_front, rect).value_or(false); });
}

void AsyncImageCacheNode::renderStep() {
    m_nextTick = dispatch::now() + m_tickInterval;
    const cg::Rect extent = m_extent.load();
    if (!m_isEnabled.load() || extent.isEmpty() || m_dirtyRects.isEmpty() || m_inputImageProvider.load().expired()) {
        return;
    }

    // What this render shows: every announcement gathered so far (none can arrive meanwhile,
    // this queue is serial).
    const std::uint64_t covered = m_gathered;
    const cg::Rect r = m_dirtyRects.enclosingRect().intersection(extent).integral();
    if (r.isNull() || r.isEmpty()) {
        m_dirtyRects.removeAll();
        settle(covered);
        return;
    }
    if (!prepareRecipe()) {
        return;
    }
    // The rasters are made once there is something to draw into them: a page is made at a
    // default size and given its own right after, so rasters made on the first tick were
    // mostly of the wrong size (two 1024 x 768 rasters cleared and dropped for every page of
    // a file of one-pixel pages).
    const bool freshRasters = !m_front;
    if (!m_front) {
        m_rastersAreMasks = m_intent.load() == Image::Intent::mask;
        m_front = makeImageAccumulator(extent, m_bitDepth, m_rastersAreMasks);
        m_back = makeImageAccumulator(extent, m_bitDepth, m_rastersAreMasks);
        if (!m_front || !m_back) {
            QTK_FATAL(std::string(kClassName) + " failed to create an image accumulator.");
        }
        m_frontHold = std::make_shared<const int>(0);
        m_backHold = std::make_shared<const int>(0);
        m_backOutdatedPieces.clear();
    }

    // The settled state's copy of the token went with the publication that replaced it.
    if (m_backHold.use_count() > 1) {
        releaseHeldBackRaster(extent);
    }
    const bool singlePass = m_singlePassRendering.load();
    cg::Rect unrendered;
    {
        std::lock_guard lock(m_pendingMutex);
        unrendered = m_unrendered;
    }
    // What this render writes. In one pass that is r, but where the dirty rectangles cover
    // much less of it only they are rendered and the rest of r is the last picture's, which
    // the back raster is brought up to (the input did not change there). Fresh rasters and a
    // recipe that may not write every pixel of its rectangle render all of r.
    std::vector<cg::Rect> written;
    if (!singlePass) {
        written.assign(m_dirtyRects.begin(), m_dirtyRects.end());
    } else if (freshRasters || !m_recipe->extent().isInfinite()) {
        written = {r};
    } else {
        written = detail::piecesToRender(m_dirtyRects, extent, r, unrendered);
    }
    try {
        if (!m_backOutdatedPieces.empty()) {
            // Only what this render does not write again (a drag that redraws the whole page
            // copies nothing); copied where the two rasters allow it: after a render of the
            // whole page that is most of the next small render's cost. What is left out lies
            // inside r, which a failure below marks outdated.
            for (const cg::Rect& piece : notRewritten(written)) {
                if (!m_back->copyPixels(*m_front, piece)) {
                    m_back->setImage(m_front->image(), piece);
                }
            }
            m_backOutdatedPieces.clear();
        }
        if (singlePass && written.size() == 1 && written.front() == r) {
            m_back->setImage(m_recipe->cropped(r), r);
        } else if (singlePass) {
            m_back->setImagePieces(m_recipe->cropped(r), written);
        } else {
            for (const cg::Rect& d : m_dirtyRects) {
                m_back->setImage(m_recipe->cropped(d), d);
            }
        }
        m_back->waitUntilCompleted();
    } catch (const std::exception& error) {
        // The back raster may hold part of this render; it is brought up to date next time.
        markBackOutdated(r);
        reportRenderFailure(error.what());
        return;
    } catch (...) {
        markBackOutdated(r);
        reportRenderFailure("unknown error");
        return;
    }

    const bool changed = freshRasters || m_contentWatches->load() == 0 || !renderedTheFrontsPixels(written);
    ci::Image picture = m_back->image();
    Image untinted(picture, m_intent.load());
    if (m_isVisualizingLastRenderRect.load()) {
        if (singlePass) {
            picture = ci::Image::constant({1, 1, 0, 0.33}).cropped(r).compositedOver(picture);
        } else {
            for (const cg::Rect& d : m_dirtyRects) {
                const double red = tintComponent(), green = tintComponent(), blue = tintComponent();
                picture = ci::Image::constant({red, green, blue, 0.75}).cropped(d).compositedOver(picture);
            }
        }
    }
    std::swap(m_front, m_back);
    std::swap(m_frontHold, m_backHold);
    // The new back raster lags only where this render wrote.
    if (singlePass) {
        m_backOutdatedPieces = std::move(written);
    } else {
        m_backOutdatedPieces = {r};
    }
    if (freshRasters || !unrendered.isNull()) {
        std::lock_guard lock(m_pendingMutex);
        // Fresh rasters show nothing of the input outside r yet. One pass rendered all of r;
        // what lies beyond stays marked (a box round it, never less).
        cg::Rect rest = freshRasters ? m_unrendered.unionWith(extent.integral()) : m_unrendered;
        if (singlePass && (freshRasters || m_unrendered == unrendered)) {
            rest = boxOf(qtk::subtracting(rest, r));
        }
        m_unrendered = rest;
    }
    for (LentRaster& lent : m_lent) {
        lent.outdated = lent.outdated.unionWith(r);
    }
    keepOneReturnedRaster();
    // Only a failed render reuses its recipe; otherwise it would keep dropped layers alive. Its
    // graph is taken down once the picture is out: that costs more than publishing it.
    const std::optional<ci::Image> spent = std::exchange(m_recipe, std::nullopt);
    m_outputImage.store(Image(std::move(picture), m_intent.load()));
    // After the picture: a reader that sees the new version gets the new picture.
    if (changed) {
        m_contentVersion.fetch_add(1, std::memory_order_acq_rel);
    }
    settle(covered, std::move(untinted));
    dispatch::mainQueue()->async([weak = weak_from_this(), r] {
        if (auto node = weak.lock()) {
            node->broadcastOutputImageChange(r);
        }
    });
    m_dirtyRects.removeAll();
}

} // namespace qic
