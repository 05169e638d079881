/*
 * Produces a fill layer's image by cutting a generator's output to an extent and blurring it when
 * feathered, and caches a small picture of it. make() and decode() construct the canvas first and
 * call bindGenerator() afterwards, because the wiring needs a shared pointer to the finished
 * object. A generator change enters through invalidateInputImage(), which passes the part inside
 * the extent on to the canvas's consumers and restarts the thumbnail delay. Page changes are
 * handed down to the generator with the page's undo manager, while the canvas's own feather steps
 * go to its owner's. The free functions translate between stored type text and canvas kinds.
 */
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"

#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Coding/CodingKeys.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailRenderer.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <any>
#include <chrono>
#include <cmath>

namespace qik {

namespace {

constexpr cg::Size kThumbnailSize{192, 128};

fnd::NotificationCenter& center() { return fnd::NotificationCenter::defaultCenter(); }

cg::Rect pageRectOf(const std::shared_ptr<CanvasPage>& page) { return page ? page->extent() : cg::Rect::null(); }

} // namespace

std::string_view rawValue(CanvasTypes type) { return type == CanvasTypes::fill ? "Fill" : "Image"; }

// The inverse of rawValue(). The match is exact, so "fill" in lower case yields none, which
// decodeContentCanvas() turns into a corrupt-data error.
std::optional<CanvasTypes> canvasTypeWithRawValue(std::string_view raw) {
    if (raw == "Image") {
        return CanvasTypes::imageContent;
    }
    if (raw == "Fill") {
        return CanvasTypes::fill;
    }
    return std::nullopt;
}

// The generator exists from construction on, so the methods use it without a null check. It is not
// bound here: shared_from_this() throws while no shared_ptr owns the object.
FillCanvas::FillCanvas() : m_identifier(newIdentifier()), m_fillGenerator(FillGenerator::make()) {}

std::shared_ptr<FillCanvas> FillCanvas::make() {
    auto canvas = std::shared_ptr<FillCanvas>(new FillCanvas);
    canvas->bindGenerator(canvas->m_fillGenerator);
    return canvas;
}

// Others may still hold the generator through fillGenerator(), so the canvas takes itself off its
// consumer list rather than counting on both ending together.
FillCanvas::~FillCanvas() {
    center().removeObserver(m_generatorObservation);
    if (m_thumbnailWorkItem) {
        m_thumbnailWorkItem->cancel();
    }
    m_fillGenerator->removeImageConsumer(*this);
}

// Detaches the canvas from a generator it replaces before wiring the new one. When called with the
// generator already held, as make() and decode() do, the swap is skipped and just the wiring runs.
void FillCanvas::bindGenerator(const std::shared_ptr<FillGenerator>& generator) {
    if (m_fillGenerator != generator) {
        m_fillGenerator->removeImageConsumer(*this);
        m_fillGenerator = generator;
    }
    const auto page = m_page.lock();
    m_fillGenerator->setPage(page);
    m_fillGenerator->setUndoManager(page ? page->undoManager() : nullptr, page);
    // This puts the page rectangle, or none without a page, in place of whatever reference the
    // generator had; a caller that needs another one sets it after binding, as copy() does.
    m_fillGenerator->setReferenceRect(page ? std::optional<cg::Rect>(page->extent()) : std::nullopt);
    m_fillGenerator->addImageConsumer(shared_from_this());
    // The old observation goes first, otherwise a replaced generator would still have its changes
    // relayed as this canvas's.
    center().removeObserver(m_generatorObservation);
    std::weak_ptr<FillCanvas> weak = weak_from_this();
    // The observer holds the canvas weakly. A strong pointer would keep it alive from inside the
    // notification centre, and the destructor that removes the observer would not run.
    m_generatorObservation = center().addObserver(
        propertiesDidChangeNotification, m_fillGenerator.get(),
        [weak](const fnd::Notification& notification) {
            if (auto self = weak.lock()) {
                center().post(notification.name, self->notificationObject(), notification.userInfo);
            }
        },
        this);
}

fnd::UndoManager* FillCanvas::undoManager() const {
    const auto owner = m_owner.lock();
    return owner ? owner->undoManager() : nullptr;
}

// The first broadcast runs while the old page is set and so covers the old extent; the second,
// after the swap, covers the new one.
void FillCanvas::setPage(const std::shared_ptr<CanvasPage>& page) {
    broadcastOutputImageChange(outputImageExtent());
    const auto old = m_page.lock();
    m_page = page;
    if (old != page) {
        m_fillGenerator->setPage(page);
        m_fillGenerator->setUndoManager(page ? page->undoManager() : nullptr, page);
        broadcastOutputImageChange(outputImageExtent());
    }
}

// The rectangle is remembered even while the fill is absolute, so outputImageExtent() has it ready
// when the fill turns relative. An equal rectangle is not passed on.
void FillCanvas::setReferenceRect(const cg::Rect& rect) {
    const cg::Rect previous = m_referenceRect;
    m_referenceRect = rect;
    if (!(previous == rect)) {
        m_fillGenerator->setReferenceRect(rect);
    }
}

void FillCanvas::setFeather(double feather) {
    // NaN is tested by itself because every comparison with it is false. -5 becomes 0 and 1500
    // becomes 1000, so setting 1500 on a canvas already at 1000 ends at the next check, with no
    // undo step.
    const double clamped = std::isnan(feather) || feather < featherMin ? featherMin : std::min(feather, featherMax);
    const double previous = m_feather;
    if (clamped == previous) {
        return;
    }
    m_feather = clamped;
    broadcastOutputImageChange(pageRectOf(m_page.lock()));
    center().post(featherDidChangeNotification, notificationObject());
    if (auto* um = undoManager()) {
        // The undo step runs this same setter, which registers the opposite step and so provides
        // redo.
        um->registerUndo<FillCanvas>(shared_from_this(), [previous](FillCanvas& c) { c.setFeather(previous); });
        um->setActionName(localizedString("Undo Change Feather"));
    }
}

void FillCanvas::setLocks(EditingLocks locks) {
    m_locks = locks;
    broadcastOutputImageChange(outputImageExtent());
    center().post(locksDidChangeNotification, notificationObject());
}

// A page at 0, 0 of 100 by 80 with a preview extent at -10, 0 of 120 by 80 gives their union, -10,
// 0 of 120 by 80. A relative fill has a null extent until its reference is set.
cg::Rect FillCanvas::outputImageExtent() const {
    if (m_fillGenerator->positionReference() != FillGenerator::PositionReference::absolute) {
        return m_referenceRect;
    }
    const auto page = m_page.lock();
    if (!page) {
        return cg::Rect::null();
    }
    cg::Rect extent = page->extent();
    if (const auto& preview = page->previewExtent()) {
        extent = extent.unionWith(*preview);
    }
    return extent;
}

qic::Image FillCanvas::outputImage(const qic::RenderContext& context) const {
    if (const auto found = context.userInfo.find(fillCanvasRendersKey); found != context.userInfo.end()) {
        // The pointer form of any_cast gives null for a value of another type instead of throwing,
        // so an unexpected entry just leads to normal rendering. A hit is returned as it is,
        // without another crop or blur.
        const auto* renders = std::any_cast<std::shared_ptr<const FillCanvasRenders>>(&found->second);
        if (renders && *renders) {
            if (const auto rendered = (*renders)->find(this); rendered != (*renders)->end()) {
                return rendered->second;
            }
        }
    }
    const cg::Rect extent = outputImageExtent();
    qic::Image image = m_fillGenerator->outputImage(context).cropped(extent);
    // Clamping repeats the edge pixels outward, so the blur mixes in colour rather than
    // transparency at the border. The result is then unbounded until the crop.
    if (m_feather > 0 && !extent.isEmpty()) {
        image = image.clamped(extent).applyingGaussianBlur(m_feather).cropped(extent);
    }
    return image;
}

// A margin of 20 turns an extent at 0, 0 of 100 by 80 into one at -20, -20 of 140 by 120. A null
// extent stays null instead of being grown.
cg::Rect FillCanvas::extentReaching(double margin) const {
    const cg::Rect extent = outputImageExtent();
    return m_feather > 0 || extent.isNull() ? extent : extent.insetBy(-margin, -margin);
}

qic::Image FillCanvas::outputImageReaching(const qic::RenderContext& context, double margin) const {
    if (m_feather > 0) {
        return outputImage(context);
    }
    // The renders stored in the context are not consulted here: they end at the plain extent and
    // would lack the margin.
    return m_fillGenerator->outputImage(context).cropped(extentReaching(margin));
}

void FillCanvas::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) {
    if (&sender != static_cast<qic::ImageProvider*>(m_fillGenerator.get())) {
        return;
    }
    broadcastOutputImageChange(rect.intersection(outputImageExtent()));
    rescheduleThumbnail();
}

// The page must be alive, which both callers check first. The generator is asked directly, so the
// canvas's feather does not enter the small picture.
ci::Image FillCanvas::thumbnailRecipe() const {
    const auto page = m_page.lock();
    const cg::Rect pageRect = page->extent();
    const ci::Image image =
        m_fillGenerator->outputImage(qic::RenderContext::defaultContext()).ciImage().cropped(pageRect);
    return qik_proportionallyScaledDown(qic::flippedVerticallyWithin(image, pageRect), kThumbnailSize);
}

cg::Image FillCanvas::makeThumbnail() const {
    if (!m_page.lock()) {
        return blankImage({0, 0});
    }
    return thumbnailImage(thumbnailRecipe(), kThumbnailSize);
}

cg::Image FillCanvas::thumbnail() {
    if (m_thumbnail) {
        return *m_thumbnail;
    }
    // Stored before posting, so an observer that asks for the thumbnail again from its handler
    // gets this one instead of starting another.
    m_thumbnail = makeThumbnail();
    center().post(thumbnailDidChangeNotification, notificationObject());
    return *m_thumbnail;
}

// Does nothing until a thumbnail has been requested. Changes at 0, 100 and 200 ms cancel each
// other's work items and lead to one render at about 450 ms.
void FillCanvas::rescheduleThumbnail() {
    if (!m_thumbnail) {
        return;
    }
    if (m_thumbnailWorkItem) {
        m_thumbnailWorkItem->cancel();
    }
    // The recipe is taken here on the main thread, so the background work never reads the
    // generator while it changes.
    const bool hasPage = m_page.lock() != nullptr;
    const ci::Image recipe = hasPage ? thumbnailRecipe() : ci::Image::empty();
    // The work must ask its own item whether it was cancelled, but the item exists only after the
    // closure does. The box is filled afterwards, and weakly, so that the item does not own
    // itself.
    auto box = std::make_shared<std::weak_ptr<dispatch::WorkItem>>();
    std::weak_ptr<FillCanvas> weak = weak_from_this();
    auto item = dispatch::WorkItem::make([weak, box, recipe, hasPage] {
        auto workItem = box->lock();
        if (!workItem || !weak.lock()) {
            return;
        }
        cg::Image image = hasPage ? thumbnailImage(recipe, kThumbnailSize) : blankImage({0, 0});
        if (workItem->isCancelled()) {
            return;
        }
        dispatch::mainQueue()->async([weak, workItem, image] {
            // Asked again on the main queue, since a newer change may have cancelled the item
            // after the render ended; an outdated picture would otherwise replace the stored one.
            if (workItem->isCancelled()) {
                return;
            }
            if (auto self = weak.lock()) {
                self->m_thumbnail = image;
                center().post(thumbnailDidChangeNotification, self->notificationObject());
            }
        });
    });
    *box = item;
    m_thumbnailWorkItem = item;
    dispatch::globalQueue(dispatch::QoS::background)
        ->asyncAfter(dispatch::now() + std::chrono::milliseconds(250), item);
}

void FillCanvas::move(std::int64_t deltaX, std::int64_t deltaY) {
    if (m_fillGenerator->positionReference() != FillGenerator::PositionReference::absolute) {
        return;
    }
    m_fillGenerator->move(deltaX, deltaY);
}

void FillCanvas::rotate(double degrees, cg::Point anchorPoint) { m_fillGenerator->rotate(degrees, anchorPoint); }

void FillCanvas::flipHorizontally(cg::Point around) { m_fillGenerator->flipHorizontally(around); }

void FillCanvas::flipVertically(cg::Point around) { m_fillGenerator->flipVertically(around); }

// The quality has no use here, as no stored pixels are resampled.
void FillCanvas::resizeImage(cg::Size from, cg::Size to, PixelBufferTransformAffine::Quality) {
    if (m_fillGenerator->positionReference() == FillGenerator::PositionReference::absolute) {
        m_fillGenerator->resize(from, to);
    }
}

void FillCanvas::convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent) {
    m_fillGenerator->convertColorSpace(from, to, intent);
}

void FillCanvas::alignToPage() {
    const auto page = m_page.lock();
    if (!page) {
        return;
    }
    // Undo registration stays off until this object leaves scope. With y pointing up, a page of
    // 200 by 100 gets a gradient from (100, 100) to (100, 0).
    const fnd::UndoRegistrationOff quiet(page->undoManager());
    const cg::Rect r = page->extent();
    m_fillGenerator->setGradientFromPoint({r.midX(), r.maxY()});
    m_fillGenerator->setGradientToPoint({r.midX(), r.minY()});
}

std::shared_ptr<FillCanvas> FillCanvas::copy() const {
    auto canvas = make();
    canvas->setFeather(m_feather);
    auto generator = m_fillGenerator->copy();
    // Releases the generator that make() created and wires the copied one in its place.
    canvas->bindGenerator(generator);
    // The copy has no page yet: its generator follows the copy's own (null) reference.
    generator->setReferenceRect(canvas->m_referenceRect);
    return canvas;
}

// The inner braces end this container before the generator writes its own keys to the same
// encoder.
void FillCanvas::encode(fnd::Encoder& encoder) const {
    {
        auto c = encoder.container();
        if (m_isEncodingIdentifier) {
            c.encode(kIdentifierKey, m_identifier);
        }
        c.encode("Type", rawValue(CanvasTypes::fill));
        if (m_feather > 0) {
            c.encode("Feather", m_feather);
        }
    }
    m_fillGenerator->encode(encoder);
}

std::shared_ptr<FillCanvas> FillCanvas::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    double feather = c.decodeIfPresent<double>("Feather").value_or(0);
    feather = std::isnan(feather) || feather < featherMin ? featherMin : std::min(feather, featherMax);
    // Read before the canvas exists, so an error leaves nothing half wired. The fields are then
    // set directly, which posts no notification and records no undo step.
    auto generator = FillGenerator::decode(decoder);
    auto canvas = std::shared_ptr<FillCanvas>(new FillCanvas);
    canvas->m_feather = feather;
    canvas->m_fillGenerator = std::move(generator);
    canvas->bindGenerator(canvas->m_fillGenerator);
    return canvas;
}

std::shared_ptr<Canvas> decodeContentCanvas(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    CanvasTypes type = CanvasTypes::imageContent;
    if (const auto raw = c.decodeIfPresent<std::string>("Type")) {
        const auto known = canvasTypeWithRawValue(*raw);
        if (!known) {
            throw c.dataCorruptedError("Type", "Unknown canvas type \"" + *raw + "\".");
        }
        type = *known;
    }
    if (type == CanvasTypes::fill) {
        return FillCanvas::decode(decoder);
    }
    return PaintableImageCanvas::decode(decoder);
}

} // namespace qik
