/*
 * Holds one page of an image document: its layer tree, selection mask, settings, undo manager,
 * rendered picture and thumbnail. The picture flows from the root group through a node that
 * supplies the page background, then through an asynchronous cache the page reads from. Change
 * announcements take the same path and end in the page, which passes them on and schedules a
 * thumbnail. Setters generally limit the value, stop if nothing changed, then tell the document or
 * post a notification, and many record undo. Thumbnails are made on a background queue and
 * published on the main queue.
 */
#include "QuorvinImageKit/Page/Page.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/ChangeReporting/PropertySetter.hpp"
#include "QuorvinImageKit/ChangeReporting/UndoReporting.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailRenderer.hpp"

#include "Platform/ci/Image.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Diagnostics/TypeName.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

namespace qik {

namespace {

fnd::NotificationCenter& pageCenter() { return fnd::NotificationCenter::defaultCenter(); }

// Wraps an angle into 0 up to but not including 360. fmod keeps the sign of its input, so -30
// stays -30 and becomes 330 by the addition. A tiny negative such as -1e-20 rounds to exactly 360
// when 360 is added, which the last line turns into 0.
double normalizedAngle(double degrees) {
    double v = std::fmod(degrees, 360.0);
    if (v < 0) {
        v += 360;
    }
    return v >= 360 ? 0 : v;
}

constexpr double kPageThumbnailSide = 128;
// Pixels averaged across and down for each thumbnail pixel: enough for a picture of this size
// (a scaled render samples two), and a 8192² raster is read in a few milliseconds.
constexpr std::int64_t kPageThumbnailSpan = 8;

// The page's thumbnail within 128 × 128. The published raster is averaged down when it is the
// page's: a sparse read of its pixels on this thread, briefly under its surface lock, where a
// scaled render would go through every pixel on the renderers' workers and hold up the next
// frame. Else the picture taken on the main thread is scaled and rendered. None while the cache
// has not published its first picture: the picture taken then is the live render of every layer,
// which scaled down goes through all their pixels in float (seconds for a large file just
// opened, ahead of the layer rows' thumbnails on the same queue); the publication asks again.
std::optional<cg::Image> pageThumbnailImage(const std::shared_ptr<qic::AsyncImageCacheNode>& cache,
                                            const ci::Image& picture, const cg::Rect& pageExtent) {
    const cg::Size box{kPageThumbnailSide, kPageThumbnailSide};
    const auto published = cache ? cache->publishedPicture() : std::nullopt;
    if (!published && cache && cache->isEnabled()) {
        return std::nullopt;
    }
    // A raster of another extent was published before the page changed size, and averaging it
    // would give a thumbnail of the old shape, so the picture is used instead.
    if (published && published->raster && published->raster->extent() == pageExtent) {
        // The scale never exceeds 1, so small pages are not enlarged. A 4000 × 1000 page takes
        // min(1, 0.032, 0.128) = 0.032 and gives 128 × 32. For 10000 × 20 the height comes to
        // 0.256, which rounds to 0 and is raised to 1 so that no side is empty.
        const double s = std::min({1.0, box.width / pageExtent.width(), box.height / pageExtent.height()});
        const qic::IntegralSize size{std::max<std::int64_t>(1, std::llround(pageExtent.width() * s)),
                                     std::max<std::int64_t>(1, std::llround(pageExtent.height() * s))};
        // If averaging yields nothing, control falls through to the scaled render below.
        if (const auto small = published->raster->areaAveraged(size, kPageThumbnailSpan)) {
            return thumbnailImage(qic::flippedVerticallyWithin(*small, small->extent()), box);
        }
    }
    const ci::Image flipped = qic::flippedVerticallyWithin(picture, pageExtent);
    return thumbnailImage(qik_proportionallyScaledDown(flipped, box), box);
}

} // namespace

namespace detail {

// Puts the page background under the root group's output.
class PageBackgroundNode final : public qic::ImageNode, public std::enable_shared_from_this<PageBackgroundNode> {
public:
    ~PageBackgroundNode() override { pageCenter().removeObserver(this); }

    // Announces the old page's area while that page is still set, then switches and announces the
    // new page's area, so consumers redraw both. The node must already be owned by a shared_ptr:
    // the observer holds it through weak_from_this, which would otherwise be empty and leave the
    // handler doing nothing.
    void setPage(const std::shared_ptr<Page>& page) {
        const auto old = m_page.lock();
        if (old == page) {
            return;
        }
        forgetBackdrop();
        if (old) {
            broadcastOutputImageChange(pageExtent(*old));
            pageCenter().removeObserver(this, Page::extentDidChangeNotification, old.get());
        }
        m_page = page;
        if (page) {
            std::weak_ptr<PageBackgroundNode> weak = weak_from_this();
            pageCenter().addObserver(
                Page::extentDidChangeNotification, page.get(),
                [weak](const fnd::Notification&) {
                    if (auto self = weak.lock()) {
                        if (auto p = self->m_page.lock()) {
                            // A preview extent of the page's own (the crop tool's as a window
                            // opens) changes no pixel: the page rendered again for nothing.
                            if (pageExtent(*p) == self->m_announcedExtent) {
                                return;
                            }
                            // Recorded before the broadcast, so a second notification for the same
                            // extent stops at the test above. That happens when setSize also
                            // clears a preview extent, as both steps post this notification.
                            self->m_announcedExtent = pageExtent(*p);
                            self->forgetBackdrop();
                            self->broadcastOutputImageChange(p->extent());
                        }
                    }
                },
                this);
            // Starts the comparison from the extent the new page has now; only a later difference
            // counts as a change.
            m_announcedExtent = pageExtent(*page);
            broadcastOutputImageChange(pageExtent(*page));
        }
    }

    // Moves the node from one provider to another. Removing itself from the old one matters
    // because invalidateInputImage ends the program when a sender is not the current input. The
    // area is infinite on both sides of the switch because the old and the new content may lie
    // anywhere.
    void setInputImageProvider(const std::shared_ptr<qic::ImageProvider>& provider) {
        const auto old = m_input.lock();
        if (old == provider) {
            return;
        }
        if (old) {
            old->removeImageConsumer(*this);
        }
        forgetBackdrop();
        broadcastOutputImageChange(cg::Rect::infinite());
        m_input = provider;
        if (provider) {
            provider->addImageConsumer(shared_from_this());
        }
        broadcastOutputImageChange(cg::Rect::infinite());
    }

    [[nodiscard]] cg::Rect outputImageExtent() const override {
        const auto page = m_page.lock();
        return page ? pageExtent(*page) : cg::Rect::null();
    }

    // Builds the recipe on a copy of the context: the page background goes in as the backdrop, and
    // the kept tiles, if they may be used, travel to the root group under its userInfo key. The
    // node composites nothing itself. Without a page or an input the result is the empty image.
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override {
        const auto page = m_page.lock();
        const auto input = m_input.lock();
        if (!page || !input) {
            return qic::Image::empty();
        }
        qic::RenderContext withBackground = context;
        withBackground.background = qic::Image::image(page->backgroundImage());
        if (auto kept = keptBackdrop(context, *input, *page)) {
            withBackground.userInfo[std::string(GroupLayer::keptBackdropKey)] = std::move(*kept);
        }
        return input->outputImage(withBackground);
    }

    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override {
        const auto input = m_input.lock();
        if (&sender != input.get()) {
            QTK_FATAL("Page background node does not listen to changes of sender " + qtk::typeName(sender) + ".");
        }
        // Must come before the broadcast: a consumer that renders in response would otherwise be
        // given tiles from before this change.
        noteChange(*input);
        broadcastOutputImageChange(rect);
    }

private:
    // The page area joined with its preview area. A 100 × 100 page at the origin with a preview
    // 140 wide starting at x = -20 gives 140 × 100 from x = -20. Page::outputImageExtent differs:
    // there the preview replaces the page area.
    static cg::Rect pageExtent(const Page& page) {
        cg::Rect r = page.extent();
        if (page.previewExtent()) {
            r = r.unionWith(*page.previewExtent());
        }
        return r;
    }

    // The composite below the layer being edited is kept between renders: every change the
    // picture shows is announced here, so a change the root group passes on from the child
    // last changed leaves what lies below that child as it was. Any other change (another
    // child, the group itself, the page) moves the cut there, or drops it. The tiles (16
    // bytes a pixel, over what was drawn: about the edited layer's area, kept only up to
    // kKeptMaximumBytes of it) live in the renderer's bounded cache and go when the cut moves
    // or after kKeptIdle without a render: between strokes, not within one.
    static constexpr auto kKeptIdle = std::chrono::seconds(2);
    // Half the renderer's cache: a larger layer's tiles would push each other (and every
    // other cached tile) out before the next render finds them.
    static constexpr double kKeptMaximumBytes = 256.0 * 1024 * 1024;
    // What of the page its layers or the background read while the recipe is built; tiles
    // named under other values are not reused, whether or not the change was announced.
    struct PageState {
        cg::Rect extent;
        cg::ColorSpace colorSpace;
        PageBackground background;
        qic::PixelRGBA32 customBackground;
        bool showsEffects;
        double lightAngle;
        double lightAltitude;
        int bitDepth;
        friend bool operator==(const PageState&, const PageState&) = default;
    };
    // Fills PageState by position, so a field added to the struct needs its value here in the same
    // place. The defaulted comparison then takes it into account by itself.
    static PageState stateOf(const Page& page) {
        return {page.extent(),
                page.colorSpace(),
                page.backgroundType(),
                page.customBackgroundColor(),
                page.isShowingLayerEffects(),
                page.globalLightAngle(),
                page.globalLightAltitude(),
                page.bitDepth()};
    }
    struct Kept {
        // Weak, so that keeping a backdrop does not keep a deleted layer alive; once the layer is
        // gone, keptBackdrop gives nothing.
        std::weak_ptr<ImageLayer> edited;
        std::optional<PageState> page;
        // The child below which the fold is kept (the edited layer's clipping base), when
        // the tiles were named.
        const ImageLayer* below = nullptr;
        std::shared_ptr<const ci::KeptTiles> tiles;
        dispatch::Time lastUse;
        // True while an idle check is queued, so that a run of renders shares one check instead of
        // queuing one each.
        bool idleCheckPending = false;
    };

    // Clearing the edited layer switches reuse off until noteChange names a layer again. The
    // fields below and page may stay behind with old values, as keptBackdrop compares them with
    // the current ones, and rewrites them if they differ, before handing anything out.
    void forgetBackdrop() const {
        m_kept.edited.reset();
        m_kept.tiles.reset();
    }

    // Decides whether the tiles survive a change. The first change from layer B drops them and
    // makes B the edited layer; the next change from B returns early, so what lies below B is
    // reused. A change that comes from no child drops the tiles and leaves no edited layer.
    void noteChange(qic::ImageProvider& input) const {
        const auto* root = dynamic_cast<const GroupLayer*>(&input);
        const ImageLayer* child = root ? root->layerCompositor()->announcingChild() : nullptr;
        // The null test matters: with no announcing child and no edited layer both sides would be
        // null, and a change of the group itself would pass for one of the edited layer.
        if (child != nullptr && child == m_kept.edited.lock().get()) {
            return;
        }
        forgetBackdrop();
        if (child == nullptr) {
            return;
        }
        // Looks the child up among the root's own layers because a weak reference needs the
        // shared_ptr, while the compositor names a plain pointer.
        for (const auto& layer : root->layers()) {
            if (layer.get() == child) {
                m_kept.edited = layer;
            }
        }
    }

    // Gives the tiles and the layer below which they apply, or nothing when this render must not
    // reuse them: caching disabled, another quality than the default, or a context that already
    // carries userInfo. It also changes m_kept, although const. That state has no lock and the
    // idle check alters it on the main queue, so recipes have to be built on the main thread.
    [[nodiscard]] std::optional<GroupLayer::KeptBackdrop>
    keptBackdrop(const qic::RenderContext& context, qic::ImageProvider& input, const Page& page) const {
        const auto* root = dynamic_cast<const GroupLayer*>(&input);
        const auto edited = m_kept.edited.lock();
        if (!root || !edited || context.disableCaching ||
            context.quality != qic::RenderContext::Quality::defaultQuality || !context.userInfo.empty()) {
            return std::nullopt;
        }
        // Cutting with the page extent bounds layers that reach far beyond the page. At 16 bytes a
        // pixel, the limit of 256 MiB is 16,777,216 pixels: an area of 4096 × 4096 is just
        // accepted, 4097 × 4096 is not.
        const cg::Rect area = edited->outputImageExtent().intersection(page.extent());
        if (area.isEmpty() || area.size.width * area.size.height * 16 > kKeptMaximumBytes) {
            return std::nullopt;
        }
        // What is drawn with the edited layer starts at its clipping base.
        const auto& layers = root->layers();
        auto at = std::find(layers.begin(), layers.end(), edited);
        // The edited layer may have left the root group since its last change while something
        // else, such as the undo stack, still holds it.
        if (at == layers.end()) {
            return std::nullopt;
        }
        // Steps down through clipped layers to the one they are clipped to. With the layers base,
        // clip1, clip2 and clip2 edited, it ends at base. The bound on begin stops it at the
        // bottom layer even if that one is marked as clipped.
        while ((*at)->isClipped() && at != layers.begin()) {
            --at;
        }
        // Tiles are tied to one cut and one page state. If either differs, the old object is let
        // go and a new one made below, so a changed light angle or colour space cannot bring back
        // an outdated composite.
        if (at->get() != m_kept.below || stateOf(page) != m_kept.page) {
            m_kept.tiles.reset();
            m_kept.below = at->get();
            m_kept.page = stateOf(page);
        }
        if (!m_kept.tiles) {
            m_kept.tiles = std::make_shared<ci::KeptTiles>();
        }
        keepUntilIdle();
        return GroupLayer::KeptBackdrop{m_kept.below, m_kept.tiles};
    }

    // Each use renews the time, but a queued check is left where it is; checkIdleAfter works out
    // the remaining wait itself.
    void keepUntilIdle() const {
        m_kept.lastUse = dispatch::now();
        if (!m_kept.idleCheckPending) {
            m_kept.idleCheckPending = true;
            checkIdleAfter(kKeptIdle);
        }
    }

    // Re-arms itself until the tiles have gone unused for the full period. With renders at 0 s and
    // 1.5 s, the check at 2 s finds 0.5 s of idleness and waits another 1.5 s, so the tiles go at
    // 3.5 s. The edited layer stays set, so the next render starts new tiles for it. The weak
    // reference keeps the timer from prolonging the node's life.
    void checkIdleAfter(dispatch::Clock::duration delay) const {
        dispatch::mainQueue()->asyncAfter(dispatch::now() + delay, [weak = weak_from_this()] {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            const auto idle = dispatch::now() - self->m_kept.lastUse;
            if (idle >= kKeptIdle) {
                self->m_kept.tiles.reset();
                self->m_kept.idleCheckPending = false;
            } else {
                self->checkIdleAfter(kKeptIdle - idle);
            }
        });
    }

    std::weak_ptr<qic::ImageProvider> m_input;
    // Weak because the page owns this node; a strong reference would form a cycle and neither
    // would be freed.
    std::weak_ptr<Page> m_page;
    // The page's extent with its preview extent, as last announced.
    cg::Rect m_announcedExtent = cg::Rect::null();
    // Mutable because outputImage is const yet has to create, replace and time the tiles.
    mutable Kept m_kept;
};

} // namespace detail

// Creates the parts without connecting them: the connections need shared_from_this, which is not
// usable until a shared_ptr owns the page. That part is left to wire, which make calls.
Page::Page()
    : m_identifier(newIdentifier()), m_colorSpace(cg::ColorSpace::sRGB()), m_rootLayer(GroupLayer::make()),
      m_backgroundNode(std::make_shared<detail::PageBackgroundNode>()), m_selectionMask(AlphaChannel::make()),
      m_undoManager(std::make_unique<fnd::UndoManager>()) {
    m_undoManager->setGroupsByEvent(true);
}

std::shared_ptr<Page> Page::make() {
    auto page = std::shared_ptr<Page>(new Page);
    page->wire();
    return page;
}

// Connects root group, background node, cache and page, in that order of flow. It runs once, from
// make, after a shared_ptr has taken the page.
void Page::wire() {
    m_cache = qic::AsyncImageCacheNode::make(extent(), m_bitDepth, qic::Image::Intent::image, framerate);
    auto self = shared_from_this();
    m_backgroundNode->setPage(self);
    m_rootLayer->setPage(self);
    m_rootLayer->setChangeObserver(self);
    m_selectionMask->setPage(self);
    m_backgroundNode->setInputImageProvider(m_rootLayer);
    m_cache->setInputImageProvider(m_backgroundNode);
    m_cache->addImageConsumer(self);

    std::weak_ptr<Page> weak = self;
    // Listens to the undo manager's notifications and passes on those undoChangeKind recognises.
    // The weak reference keeps the registration from holding the page alive.
    pageCenter().addObserver(
        {}, m_undoManager.get(),
        [weak](const fnd::Notification& n) {
            if (const auto changeType = undoChangeKind(n.name)) {
                if (auto p = weak.lock()) {
                    p->undoManagerDidChange(n, *changeType);
                }
            }
        },
        this);
    // Called with the mask already in place, this attaches it to the page and registers for its
    // canvas being exchanged. It does not watch the content of the canvas the mask has now, hence
    // the separate call that follows.
    setSelectionMask(m_selectionMask);
    observeSelectionMaskCanvas(dynamic_cast<const void*>(m_selectionMask->canvas().get()));
}

Page::~Page() {
    pageCenter().removeObserver(this);
    if (m_thumbnailWorkItem) {
        m_thumbnailWorkItem->cancel();
    }
}

// Null while the page is in no container or the container has no document. Callers test for this
// and then just skip telling the document.
std::shared_ptr<ImageKitDocument> Page::document() const {
    const auto container = m_pageContainer.lock();
    return container ? container->document() : nullptr;
}

// Setters pass a handler that calls the same setter with the previous value. Run during an undo,
// that setter registers the value being undone, which becomes the redo.
void Page::registerUndo(std::function<void(Page&)> handler) {
    m_undoManager->registerUndo<Page>(shared_from_this(), std::move(handler));
}

// With the flag set, the name is left alone during undo and redo, when setters run again as
// handlers; with it clear, the name is set then too.
void Page::setActionName(std::string_view key, bool onlyWhenNotUndoing) {
    if (!onlyWhenNotUndoing || (!m_undoManager->isUndoing() && !m_undoManager->isRedoing())) {
        m_undoManager->setActionName(localizedString(key));
    }
}

void Page::updateDocumentChangeCount(UndoManaged& item, int change, bool isDiscardable) {
    if (auto doc = document()) {
        doc->updateChangeCount(item, change, isDiscardable);
    }
}

// The sender is this page's address, which is what observers of a single page register with, as
// the background node does.
void Page::post(std::string_view name, fnd::UserInfo info) const { pageCenter().post(name, this, std::move(info)); }

// Collects the page, the root, the layers, the selection mask and the saved masks, in that order.
// The pointers are not owning and hold only while those objects live.
std::vector<Identifiable*> Page::allIdentifiables() {
    std::vector<Identifiable*> items{this};
    // Calls the ImageLayer version by name, which bypasses any override in GroupLayer; the
    // children are added by the loop below.
    auto root = m_rootLayer->ImageLayer::allIdentifiables();
    items.insert(items.end(), root.begin(), root.end());
    for (const auto& child : m_rootLayer->layers()) {
        auto sub = child->allIdentifiables();
        items.insert(items.end(), sub.begin(), sub.end());
    }
    auto mask = m_selectionMask->allIdentifiables();
    items.insert(items.end(), mask.begin(), mask.end());
    for (const auto& saved : m_savedSelectionMasks) {
        auto sub = saved->allIdentifiables();
        items.insert(items.end(), sub.begin(), sub.end());
    }
    return items;
}

Identifiable* Page::uniquingReference() {
    if (auto container = m_pageContainer.lock()) {
        return container.get();
    }
    return this;
}

// Builds the whole list and searches it from the front, so the page itself comes first and the
// first match wins. An unknown identifier gives null.
Identifiable* Page::item(std::string_view identifier) {
    for (Identifiable* item : allIdentifiables()) {
        if (item->identifier() == identifier) {
            return item;
        }
    }
    return nullptr;
}

void Page::setTitle(std::string title) {
    // The title is part of the document's list of pages: the container records its undo.
    const auto container = m_pageContainer.lock();
    const ActionName name{"Rename Page", localizedString};
    if (setProperty(*this, m_title, std::move(title), &Page::setTitle,
                    {container ? container->undoManager() : nullptr, name})) {
        post(titleDidChangeNotification);
    }
}

// The third page of a container gives "Page 3"; a page without a container counts as the first. If
// a translation lacks the %d mark, the number is appended after a space so that it is not lost.
std::string Page::placeholderTitle() const {
    std::size_t position = 0;
    if (auto container = m_pageContainer.lock()) {
        const auto pages = container->pages();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (pages[i].get() == this) {
                position = i;
            }
        }
    }
    std::string format = localizedString("Page %d");
    const auto at = format.find("%d");
    const std::string number = std::to_string(position + 1);
    return at == std::string::npos ? format + " " + number : format.replace(at, 2, number);
}

std::string Page::titleOrPlaceholderTitle() const { return m_title.empty() ? placeholderTitle() : m_title; }

void Page::setColorLabel(ColorLabel label) {
    const ActionName name{"Change Color Label", localizedString};
    if (setProperty(*this, m_colorLabel, label, &Page::setColorLabel, {m_undoManager.get(), name, true})) {
        post(colorLabelDidChangeNotification);
    }
}

// Limits each side to 1 up to the maximum, so 0 or -5 becomes 1. After the size is stored, the
// cache gets the new extent before anybody is notified, so that observers who render in reply find
// it resized. The preview is cleared because it was set against the old size.
void Page::setSize(qic::IntegralSize size) {
    auto clampSide = [](std::int64_t side, std::int64_t max) { return side < 1 ? 1 : std::min(side, max); };
    const qic::IntegralSize clamped{clampSide(size.width, maxSize.width), clampSide(size.height, maxSize.height)};
    if (!setProperty(*this, m_size, clamped, &Page::setSize, {m_undoManager.get()})) {
        return;
    }
    m_cache->setExtent(extent());
    setPreviewExtent(std::nullopt);
    if (auto doc = document()) {
        doc->pageDidChangeExtent(*this);
    }
    post(extentDidChangeNotification);
}

// A passing state: it records no undo. It posts the same notification as a change of size, so
// observers have to read the extents to tell the two apart.
void Page::setPreviewExtent(std::optional<cg::Rect> extent) {
    if (extent == m_previewExtent) {
        return;
    }
    m_previewExtent = extent;
    if (auto doc = document()) {
        doc->pageDidChangePreviewExtent(*this);
    }
    post(extentDidChangeNotification);
}

void Page::setResolution(double resolution) {
    // NaN is caught first because std::clamp would let it through, its comparisons all being
    // false. Keeping the current value makes such a call no change.
    const double clamped = std::isnan(resolution) ? m_resolution : std::clamp(resolution, minResolution, maxResolution);
    const ActionName name{"Change Resolution", localizedString, ActionNaming::outsideUndoAndRedo};
    if (!setProperty(*this, m_resolution, clamped, &Page::setResolution, {m_undoManager.get(), name})) {
        return;
    }
    if (auto doc = document()) {
        doc->pageDidChangeResolution(*this);
    }
}

// The caller must check isSupportingBitDepth first, as an unsupported depth ends the program. No
// undo is registered here.
void Page::setBitDepth(int bitDepth) {
    if (!isSupportingBitDepth(bitDepth)) {
        QTK_FATAL("Unsupported color depth.");
    }
    if (bitDepth == m_bitDepth) {
        return;
    }
    m_bitDepth = bitDepth;
    if (auto doc = document()) {
        doc->pageDidChangeBitDepth(*this);
    }
    fnd::UserInfo info;
    info[std::string(PageBitDepthKey)] = bitDepth;
    post(pageBitDepthDidChangeNotification, std::move(info));
}

void Page::setColorSpace(cg::ColorSpace colorSpace) {
    if (colorSpace == m_colorSpace) {
        return;
    }
    cg::ColorSpace previous = m_colorSpace;
    m_colorSpace = std::move(colorSpace);
    // Captures the old value, saved before the assignment above overwrote it. When the handler
    // runs, this same line registers the reverse step.
    registerUndo([previous](Page& p) { p.setColorSpace(previous); });
    if (!m_undoManager->isUndoing() && !m_undoManager->isRedoing()) {
        // A colour space with a name yields, for example, Change Color Space to "sRGB". A
        // translation without the %@ mark is used as it stands, and a space without a name gets
        // the plain wording.
        if (auto name = qic::localizedName(m_colorSpace)) {
            std::string format = localizedString("Change Color Space to \"%@\"");
            const auto at = format.find("%@");
            m_undoManager->setActionName(at == std::string::npos ? format : format.replace(at, 2, *name));
        } else {
            m_undoManager->setActionName(localizedString("Change Color Space"));
        }
    }
    if (auto doc = document()) {
        doc->pageDidChangeColorSpace(*this);
    }
    fnd::UserInfo info;
    info[std::string(PageColorSpaceKey)] = m_colorSpace;
    post(pageColorSpaceDidChangeNotification, std::move(info));
}

// Replaces the whole layer tree; null is ignored, so the page keeps a root. The old root announces
// its area while it is still connected, and is then cut off from observer and page so that later
// changes to it no longer reach this page.
void Page::setRootLayer(std::shared_ptr<GroupLayer> root) {
    if (!root) {
        return;
    }
    m_rootLayer->broadcastOutputImageChange(extent());
    std::shared_ptr<GroupLayer> old = std::move(m_rootLayer);
    m_rootLayer = std::move(root);
    old->setChangeObserver(nullptr);
    old->setPage(nullptr);
    auto self = shared_from_this();
    m_rootLayer->setPage(self);
    m_rootLayer->setChangeObserver(self);
    m_backgroundNode->setInputImageProvider(m_rootLayer);
    // The new root may have been an ordinary group, hidden, masked, clipped, locked or blended in
    // its own way. As it now stands for the whole page, those settings are put back to neutral,
    // and pass-through blending lets its layers blend with the page background.
    m_rootLayer->setTurnedOn(true);
    m_rootLayer->setMaskTurnedOn(false);
    m_rootLayer->setHasLayerMask(false);
    m_rootLayer->setClipped(false);
    m_rootLayer->setLocks({});
    m_rootLayer->setOpacity(1);
    m_rootLayer->setBlendMode(qic::BlendMode::passThrough);
    m_rootLayer->broadcastOutputImageChange(extent());
}

void Page::setBackgroundType(PageBackground background) {
    const ActionName name{"Change Page Background", localizedString, ActionNaming::outsideUndoAndRedo};
    if (!setProperty(*this, m_backgroundType, background, &Page::setBackgroundType, {m_undoManager.get(), name})) {
        return;
    }
    // The background is not a layer, so no layer announces this change; the node that supplies it
    // has to.
    m_backgroundNode->broadcastOutputImageChange(extent());
    fnd::UserInfo info;
    info["Color"] = m_customBackgroundColor;
    post(pageBackgroundTypeDidChangeNotification, std::move(info));
}

// The page colour is stored opaque whatever alpha comes in. The early return also asks that the
// previous alpha was 1, so equal red, green and blue over a translucent earlier colour still count
// as a change.
void Page::setCustomBackgroundColor(qic::PixelRGBA32 color) {
    const qic::PixelRGBA32 previous = m_customBackgroundColor;
    const qic::PixelRGBA32 opaque(color.red(), color.green(), color.blue(), 1.0f);
    m_customBackgroundColor = opaque;
    if (opaque.red() == previous.red() && opaque.green() == previous.green() && opaque.blue() == previous.blue() &&
        previous.alpha() == 1.0f) {
        return;
    }
    registerUndo([previous](Page& p) { p.setCustomBackgroundColor(previous); });
    setActionName("Change Background Color", true);
    m_backgroundNode->broadcastOutputImageChange(extent());
    fnd::UserInfo info;
    info["Color"] = opaque;
    post(pageCustomBackgroundColorDidChangeNotification, std::move(info));
}

// The "Color" entry may hold any of three pixel types. any_cast on a pointer gives null unless the
// type matches exactly, so each is tried in turn and any other type is ignored.
void Page::takeCustomBackgroundColorFromNotification(const fnd::Notification& notification) {
    auto it = notification.userInfo.find("Color");
    if (it == notification.userInfo.end()) {
        return;
    }
    if (const auto* c = std::any_cast<qic::PixelRGBA32>(&it->second)) {
        setCustomBackgroundColor(*c);
    } else if (const auto* c8 = std::any_cast<qic::PixelARGB8>(&it->second)) {
        setCustomBackgroundColor(qic::PixelRGBA32(*c8));
    } else if (const auto* c16 = std::any_cast<qic::PixelRGBA16>(&it->second)) {
        setCustomBackgroundColor(qic::PixelRGBA32(*c16));
    }
}

// Moves the content observation to another canvas. The old one is removed first, or edits of a
// replaced canvas would still be reported. The pointer serves only as the sender to match; callers
// get it by dynamic_cast to const void*, the address of the complete object, whichever base class
// they hold.
void Page::observeSelectionMaskCanvas(const void* canvas) {
    if (m_selectionContentObservation.isValid()) {
        pageCenter().removeObserver(m_selectionContentObservation);
    }
    std::weak_ptr<Page> weak = weak_from_this();
    m_selectionContentObservation = pageCenter().addObserver(
        PaintableCanvas::contentDidChangeNotification, canvas,
        [weak](const fnd::Notification&) {
            if (auto p = weak.lock()) {
                if (auto doc = p->document()) {
                    doc->pageDidChangeSelectionMask(*p);
                }
            }
        },
        this);
}

const EditingMask* Page::selectionEditingMask() const {
    return m_selectionMask ? m_selectionMask->canvas().get() : nullptr;
}

// Null is ignored, so the page keeps a mask once it is built. Passing the mask already in place is
// allowed: it stays attached and its observation is renewed, which wire relies on.
void Page::setSelectionMask(std::shared_ptr<AlphaChannel> mask) {
    if (!mask) {
        return;
    }
    if (m_selectionMask != mask) {
        m_selectionMask->setPage(nullptr);
    }
    m_selectionMask = std::move(mask);
    m_selectionMask->setPage(shared_from_this());
    if (m_selectionMaskObservation.isValid()) {
        pageCenter().removeObserver(m_selectionMaskObservation);
    }
    std::weak_ptr<Page> weak = weak_from_this();
    m_selectionMaskObservation = pageCenter().addObserver(
        AlphaChannel::canvasDidChangeNotification, dynamic_cast<const void*>(m_selectionMask.get()),
        [weak](const fnd::Notification& n) {
            auto p = weak.lock();
            if (!p) {
                return;
            }
            (void)n;
            // A new canvas needs its own content observation, so this comes before the document is
            // told.
            p->observeSelectionMaskCanvas(dynamic_cast<const void*>(p->m_selectionMask->canvas().get()));
            if (auto doc = p->document()) {
                doc->pageDidChangeSelectionMask(*p);
            }
        },
        this);
}

void Page::setShowingLayerEffects(bool showing) {
    const ActionName name{showing ? "Enable Layer Effects" : "Disable Layer Effects", localizedString,
                          ActionNaming::outsideUndoAndRedo};
    if (setProperty(*this, m_isShowingLayerEffects, showing, &Page::setShowingLayerEffects,
                    {m_undoManager.get(), name})) {
        post(isShowingLayerEffectsNotification);
        m_rootLayer->broadcastOutputImageChange(outputImageExtent());
    }
}

void Page::setGlobalLightAngle(double degrees) {
    const double normalized = normalizedAngle(degrees);
    // Posted before the assignment, so observers can still read the old angle, and only if the
    // wrapped value differs: with 30 set, a call with 390 posts nothing.
    if (normalized != m_globalLightAngle) {
        post(globalLightWillChangeNotification);
    }
    const double previous = m_globalLightAngle;
    m_globalLightAngle = normalized;
    if (m_globalLightAngle == previous) {
        return;
    }
    registerUndo([previous](Page& p) { p.setGlobalLightAngle(previous); });
    setActionName("Change Global Light Angle", false);
    post(globalLightDidChangeNotification);
}

void Page::setGlobalLightAltitude(double degrees) {
    // Wraps first and then caps, so the stored altitude lies between 0 and 90: 120 becomes 90 and
    // 360 becomes 0.
    const double normalized = std::min(normalizedAngle(degrees), 90.0);
    if (normalized != m_globalLightAltitude) {
        post(globalLightWillChangeNotification);
    }
    const double previous = m_globalLightAltitude;
    m_globalLightAltitude = normalized;
    if (m_globalLightAltitude == previous) {
        return;
    }
    registerUndo([previous](Page& p) { p.setGlobalLightAltitude(previous); });
    setActionName("Change Global Light Altitude", false);
    post(globalLightDidChangeNotification);
}

void Page::setImportIssues(std::map<std::string, std::shared_ptr<ImportIssue>> issues) {
    m_importIssues = std::move(issues);
    post(propertiesDidChangeNotification);
}

// Calls belong in pairs, disabling first and enabling after, as undo registration is counted: one
// missing enable leaves the mask without undo. Without an undo manager nothing happens.
void Page::sendToSelectionMaskUndoManager(bool enableRegistration) {
    if (auto* um = m_selectionMask->undoManager()) {
        if (enableRegistration) {
            um->enableUndoRegistration();
        } else {
            um->disableUndoRegistration();
        }
    }
}

void Page::undoManagerDidChange(const fnd::Notification& notification, int changeType) {
    const auto reported = reportableUndoChange(notification, m_undoManager.get(), changeType);
    // Tests whether there is an answer, not what it is: no value means there is nothing to report,
    // while a contained false goes on as a change that is not discardable.
    if (!reported) {
        return;
    }
    const bool discardable = *reported;
    // Put off to a later turn of the main queue. The block keeps the page alive until then and
    // looks the document up when it runs, so a page removed from its container meanwhile reports
    // to nobody.
    dispatch::mainQueue()->async([self = shared_from_this(), changeType, discardable] {
        if (auto doc = self->document()) {
            doc->updateChangeCount(*self, changeType, discardable);
        }
    });
}

std::shared_ptr<ImageLayer> Page::topLayer() const { return m_rootLayer->topLayer(); }
std::shared_ptr<ImageLayer> Page::bottomLayer() const { return m_rootLayer->bottomLayer(); }

std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>> Page::allImageLayersAndAlphaChannels() const {
    std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>> items;
    for (ImageLayer* layer : m_rootLayer->allLayers()) {
        items.push_back(layer->shared_from_this());
    }
    items.push_back(m_selectionMask);
    items.insert(items.end(), m_savedSelectionMasks.begin(), m_savedSelectionMasks.end());
    return items;
}

// False just for a page whose single layer is a content layer. An empty page and a page with one
// group both count as layered; the count is tested first, so layer(0) is not read on an empty
// root.
bool Page::isLayered() const {
    return !(m_rootLayer->layerCount() == 1 && dynamic_cast<const ContentLayer*>(m_rootLayer->layer(0).get()));
}

// A page must keep at least one content layer. With three of them, deleting a group that holds two
// leaves 1 and is allowed; adding the third to the list leaves 0 and is refused. Layers that are
// neither groups nor content layers do not count. Passing the root ends the program.
bool Page::canDeleteLayers(const std::vector<std::shared_ptr<ImageLayer>>& layers) const {
    std::int64_t remaining = m_rootLayer->contentLayersCount();
    for (const auto& layer : layers) {
        if (layer.get() == m_rootLayer.get()) {
            QTK_FATAL("Internal inconsistency: the root layer cannot be deleted.");
        }
    }
    for (const auto& layer : layers) {
        if (!layer->canBeDeleted()) {
            return false;
        }
    }
    for (const auto& layer : layers) {
        if (dynamic_cast<const ContentLayer*>(layer.get())) {
            --remaining;
        } else if (const auto* group = dynamic_cast<const GroupLayer*>(layer.get())) {
            remaining -= group->contentLayersCount();
        }
    }
    return remaining > 0;
}

cg::Rect Page::outputImageExtent() const { return m_previewExtent ? *m_previewExtent : extent(); }

qic::Image Page::outputImage(const qic::RenderContext& context) const { return m_cache->outputImage(context); }

// Accepts the cache as its one sender. The broadcast comes first, so consumers have heard of the
// change before any work waiting for the first picture is queued.
void Page::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) {
    if (&sender != static_cast<qic::ImageProvider*>(m_cache.get())) {
        QTK_FATAL("Page does not listen to changes of sender " + qtk::typeName(sender) + ".");
    }
    broadcastOutputImageChange(rect);
    scheduleThumbnailUpdate();
    if (!m_hasAnnouncedPicture && m_cache->publishedPicture()) {
        // Nothing here sets it back, so the waiting list is emptied once and later work goes
        // straight to the main queue.
        m_hasAnnouncedPicture = true;
        // Behind this announcement, which the canvas copies the picture on. The page hears it
        // before the canvas, whose copy runs on a call the canvas queues in turn: the work is
        // queued from a block of its own, which runs after this one, so it comes after the
        // copy (the main queue's event runs what was queued before it began).
        dispatch::mainQueue()->async([works = std::exchange(m_afterFirstPicture, {})]() mutable {
            for (auto& work : works) {
                dispatch::mainQueue()->async(std::move(work));
            }
        });
    }
}

// The work is never run within the call, even when the picture is there, so callers can count on
// it starting later. With the cache disabled there is no publication to wait for, and the work is
// queued at once. Waiting works start in the order they were added.
void Page::afterFirstPicture(std::function<void()> work) {
    // A picture published but not yet announced here is not yet the canvas's: work queued now
    // would run before the announcement's copy.
    if (!m_cache->isEnabled() || m_hasAnnouncedPicture) {
        dispatch::mainQueue()->async(std::move(work));
        return;
    }
    m_afterFirstPicture.push_back(std::move(work));
}

ci::Image Page::backgroundImage() const {
    return image(m_backgroundType, m_colorSpace, m_customBackgroundColor).cropped(extent());
}

// Each call cancels the pending item and starts a new wait of 100 ms, so changes at 0, 50 and 90
// ms lead to a single thumbnail begun at about 190 ms.
void Page::scheduleThumbnailUpdate() {
    if (m_thumbnailWorkItem) {
        m_thumbnailWorkItem->cancel();
    }
    // The fallback recipe is taken here, on the main thread, as graph objects belong to it;
    // the published raster is read when the work runs (the node's fields serve any thread).
    const ci::Image picture = m_cache->outputImage(qic::RenderContext::preview()).ciImage().cropped(extent());
    const cg::Rect pageExtent = extent();
    // The block has to ask whether its own item was cancelled, but the item does not exist until
    // the block is made. This box is captured empty and filled afterwards. It holds the item
    // weakly, since a strong reference would make item and block keep each other alive.
    auto box = std::make_shared<std::weak_ptr<dispatch::WorkItem>>();
    std::weak_ptr<Page> weak = weak_from_this();
    std::weak_ptr<qic::AsyncImageCacheNode> cache = m_cache;
    auto item = dispatch::WorkItem::make([weak, box, picture, pageExtent, cache] {
        auto workItem = box->lock();
        if (!workItem || !weak.lock()) {
            return;
        }
        std::optional<cg::Image> made = pageThumbnailImage(cache.lock(), picture, pageExtent);
        // Rendering takes time, so a newer request may have cancelled this one meanwhile.
        if (!made || workItem->isCancelled()) {
            return;
        }
        dispatch::mainQueue()->async([weak, workItem, image = std::move(*made)] {
            // Tested again on the main thread, where the page cancels items: an older picture
            // still queued here cannot replace a newer one.
            if (workItem->isCancelled()) {
                return;
            }
            if (auto page = weak.lock()) {
                page->publishThumbnail(image);
            }
        });
    });
    *box = item;
    m_thumbnailWorkItem = item;
    dispatch::globalQueue(dispatch::QoS::background)
        ->asyncAfter(dispatch::now() + std::chrono::milliseconds(100), item);
}

// Lets this page take over the picture another page shows at the moment. Nothing is taken during a
// placement drag, without a current picture, or when the extents differ. The hold is stored beside
// the picture and raster so that all three last equally long.
void Page::holdPictureOf(const Page& original) {
    if (original.hasPlacementDrag()) {
        return;
    }
    auto held = original.m_cache->holdCurrentPicture();
    if (!held || original.extent() != extent()) {
        return;
    }
    m_heldPicture = std::move(held->picture);
    m_heldPictureRaster = std::move(held->raster);
    m_heldPictureHold = std::move(held->hold);
}

void Page::publishThumbnail(cg::Image image) {
    // Stored before the notification, so observers that call thumbnail in reply get the new image.
    m_thumbnail = std::move(image);
    post(thumbnailDidChangeNotification);
}

// Does not wait: without a thumbnail it requests one and returns a blank of the page's proportions
// within 192 × 128, and the real one is announced by notification.
cg::Image Page::thumbnail() {
    if (m_thumbnail) {
        return *m_thumbnail;
    }
    scheduleThumbnailUpdate();
    const double w = static_cast<double>(m_size.width);
    const double h = static_cast<double>(m_size.height);
    const double s = 192 / w;
    const double t = 128 / h;
    // The smaller scale decides which side fills the box. For 4096 × 1024, s = 0.046875 and t =
    // 0.125 give 192 × 48; for 1024 × 4096, s = 0.1875 and t = 0.03125 give 32 × 128. Rounding up
    // keeps a very thin page at least one pixel wide.
    return blankImage(s < t ? cg::Size{192, std::ceil(s * h)} : cg::Size{std::ceil(t * w), 128});
}

// Defines a Page method that hands a layer event to the document's method of the same name, so the
// names must match on both. Gated events are dropped while m_broadcastsInsertsAndRemovals is
// false.
#define QIK_FORWARD(name, gated)                                                                                       \
    void Page::name(ImageLayer& layer) {                                                                               \
        if (gated && !m_broadcastsInsertsAndRemovals) {                                                                \
            return;                                                                                                    \
        }                                                                                                              \
        if (auto doc = document()) {                                                                                   \
            doc->name(layer);                                                                                          \
        }                                                                                                              \
    }
// Insertions and removals can be silenced by the flag; the layer mask events below always go
// through if there is a document.
QIK_FORWARD(layerWasInserted, true)
QIK_FORWARD(layerWillBeRemoved, true)
QIK_FORWARD(layerWasRemoved, true)
QIK_FORWARD(layerDidAddLayerMask, false)
QIK_FORWARD(layerDidRemoveLayerMask, false)
QIK_FORWARD(layerDidEnableOrDisableLayerMask, false)
#undef QIK_FORWARD

} // namespace qik
