#include "QuorvinImageKit/PSD/PSDExport.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Filters/RepresentableByTaggedPSDData.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/PSD/PSDLayerEffects.hpp"
#include "QuorvinImageKit/PSD/PSDMaskWriteBack.hpp"
#include "QuorvinImageKit/PSD/PSDPatterns.hpp"
#include "QuorvinImageKit/Page/PageBackground.hpp"
#include "QuorvinImageKit/Page/PageCoding.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/Log.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/RectDescriptor.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <future>

namespace qik {

namespace {

constexpr std::string_view kLayerBufferTitle = "ContentLayer Buffer for PSD export.";
constexpr std::int64_t kPageGap = 32;

constexpr fnd::LogCategory psdLog{kQuorvinImageKitBundleIdentifier, "PSD"};

[[noreturn]] void cannotWrite() { throw fnd::CocoaError(fnd::CocoaError::Code::fileWriteUnknown); }

void psdMerge(TaggedPSDData& into, const TaggedPSDData& blocks) {
    for (const auto& [key, bytes] : blocks) {
        into[key] = bytes;
    }
}

// The canvas's pixels in document placement, top row first as the file stores them.
std::optional<std::pair<ci::Image, cg::Rect>> placedPixels(const PaintableCanvas& canvas) {
    if (!canvas.pixelBuffer()) {
        return std::nullopt;
    }
    const ci::Image placed = canvas.pixelBufferTransform().transform((*canvas.pixelBuffer())->image());
    const cg::Rect extent = placed.extent();
    if (extent.isInfinite() || extent.isEmpty()) {
        cannotWrite();
    }
    return std::pair{qic::flippedVertically(placed), extent};
}

// Where a fill layer shows: the page, or only the part its mask's pixels cover when the
// mask hides everything else. Page coordinates.
cg::Rect fillBounds(const ContentLayer& layer, const cg::Rect& pageRect) {
    if (!layer.hasLayerMask() || !layer.isMaskTurnedOn()) {
        return pageRect;
    }
    const auto& mask = *layer.layerMask();
    if (mask.backgroundColor().gray() != 0) {
        return pageRect;
    }
    if (!mask.pixelBuffer()) {
        return cg::Rect::null();
    }
    const cg::Rect covered = mask.pixelBufferTransform().transform((*mask.pixelBuffer())->image()).extent();
    return pageRect.intersection(covered.integral());
}

// The canvas's own raster, when the file can take its rows as they are: an 8-bit RGB
// surface placed at whole pixels, whose premultiplication the writer undoes row by row as
// it packs them. Other buffers and placements are rendered.
std::optional<qic::AnyPixelBuffer> rasterAsStored(const PaintableCanvas& canvas, int bitDepth) {
    const auto& transform = canvas.pixelBufferTransform();
    const cg::Vector offset = transform.offset();
    const auto& buffer = *canvas.pixelBuffer();
    if (bitDepth != 8 || !buffer.as<qic::SurfacePixelBuffer<qic::PixelARGB8>>() || !transform.isTranslationOnly() ||
        offset.dx != std::round(offset.dx) || offset.dy != std::round(offset.dy)) {
        return std::nullopt;
    }
    return buffer;
}

// The most pixels of a fill rendered once for the merged image and its channels; a larger
// fill is drawn for each, so that its float copy stays small beside the file.
constexpr double kSharedFillPixels = 16.0 * 1024 * 1024;

// Gradient and pattern fills cost a render of their own: each is rendered once, over its
// whole extent, in float as the graph works (premultiplied, unclamped), for the merged
// image and its channels alike. Only on layers without effects, whose content the merged
// image takes pixel for pixel, and only at whole-pixel extents.
std::shared_ptr<const FillCanvasRenders> renderSharedFills(const std::vector<std::shared_ptr<Page>>& pages) {
    auto renders = std::make_shared<FillCanvasRenders>();
    for (const auto& page : pages) {
        for (ImageLayer* layer : page->rootLayer()->allLayers()) {
            const auto* content = dynamic_cast<const ContentLayer*>(layer);
            const auto* fill = content ? dynamic_cast<const FillCanvas*>(content->contentCanvas().get()) : nullptr;
            if (!fill || fill->fillGenerator()->contentType() == FillGenerator::ContentType::color ||
                (content->effects() && content->effects()->allEffectsCount() > 0)) {
                continue;
            }
            const cg::Rect extent = fill->outputImageExtent();
            if (extent.isNull() || extent.isInfinite() || extent.isEmpty() || extent != extent.integral() ||
                extent.size.width * extent.size.height > kSharedFillPixels) {
                continue;
            }
            const qic::SurfacePixelBuffer<qic::PixelRGBA32> rendered(fill->outputImage(qic::RenderContext{}).ciImage(),
                                                                     extent, std::string(kLayerBufferTitle));
            renders->emplace(fill, qic::Image::image(rendered.image().offset(extent.origin.x, extent.origin.y)));
        }
    }
    return renders;
}

// A context whose fill canvases answer with their renders.
qic::RenderContext sharingFills(qic::RenderContext context, const std::shared_ptr<const FillCanvasRenders>& renders) {
    context.userInfo.insert_or_assign(std::string(fillCanvasRendersKey), std::any(renders));
    return context;
}

} // namespace

FillRenders renderFillLayers(GroupLayer& root, const cg::Rect& pageRect, const cg::Vector& offset,
                             const qic::RenderContext& context) {
    FillRenders renders;
    for (ImageLayer* layer : root.allLayers()) {
        const auto* content = dynamic_cast<const ContentLayer*>(layer);
        const auto* fill = content ? dynamic_cast<const FillCanvas*>(content->contentCanvas().get()) : nullptr;
        if (!fill) {
            continue;
        }
        const cg::Rect bounds = fillBounds(*content, pageRect);
        if (bounds.isNull() || bounds.isEmpty()) {
            renders.emplace(content, std::nullopt);
            continue;
        }
        // The fill alone, as its canvas draws it: no mask, opacity or effects, which the
        // record carries beside its pixels.
        const ci::Image image = fill->outputImage(context).ciImage().cropped(bounds);
        renders.emplace(content, FillPixels{image.offset(offset.dx, offset.dy), bounds.offsetBy(offset.dx, offset.dy)});
    }
    return renders;
}

namespace {

void writeContent(const ContentLayer& layer, qio::PSDLayerWrapper& record, int bitDepth, const FillRenders& fills) {
    if (const auto* fill = dynamic_cast<const FillCanvas*>(layer.contentCanvas().get())) {
        psdMerge(record.taggedData, fill->fillGenerator()->taggedPSDData());
        record.pixelDataIrrelevantToAppearanceOfDocument = true;
        // The rendered fill goes into the channels too, for readers that do not make fill
        // content themselves; a reader that does regenerates it from the block.
        // It is rendered when the channels are prepared, beside the other layers' work.
        const auto found = fills.find(&layer);
        if (found != fills.end() && found->second) {
            const auto& [image, extent] = *found->second;
            record.makeContentImage = [image = qic::flippedVertically(image).unpremultiplied(), extent = extent,
                                       bitDepth] {
                return qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, bitDepth, image, extent,
                                                     std::string(kLayerBufferTitle));
            };
            record.setContentsRect(extent);
        }
        return;
    }
    const auto* canvas = dynamic_cast<const PaintableCanvas*>(layer.contentCanvas().get());
    if (!canvas) {
        cannotWrite();
    }
    if (const auto pixels = placedPixels(*canvas)) {
        const auto& [image, extent] = *pixels;
        record.setContentsRect(extent);
        if (auto raster = rasterAsStored(*canvas, bitDepth)) {
            record.premultipliedContent = std::move(raster);
            return;
        }
        record.contentImage =
            qic::PixelBufferFactory::make((*canvas->pixelBuffer())->model(), bitDepth, image.unpremultiplied(), extent,
                                          std::string(kLayerBufferTitle));
        record.setContentsRect(extent);
    }
}

void writeAdjustment(const AdjustmentLayer& layer, qio::PSDLayerWrapper& record) {
    const auto* representable = dynamic_cast<const RepresentableByTaggedPSDData*>(layer.adjustmentFilter().get());
    if (!representable) {
        cannotWrite();
    }
    psdMerge(record.taggedData, representable->taggedPSDData());
    record.pixelDataIrrelevantToAppearanceOfDocument = true;
}

void writeMask(const ImageLayer& layer, qio::PSDLayerWrapper& record, int bitDepth,
               const qic::IntegralSize& documentSize) {
    record.hasLayerMask = layer.hasLayerMask();
    if (!layer.hasLayerMask()) {
        return;
    }
    record.maskDisabled = !layer.isMaskTurnedOn();
    const auto& mask = *layer.layerMask();
    const double gray = mask.backgroundColor().gray();
    if (const auto pixels = placedPixels(mask)) {
        const auto& [image, extent] = *pixels;
        const ci::Image over = image.compositedOver(ci::Image::constant({gray, gray, gray, 1})).cropped(extent);
        record.maskImage = qic::PixelBufferFactory::make((*mask.pixelBuffer())->model(), bitDepth, over, extent,
                                                         std::string(kLayerBufferTitle));
        record.setMaskCGRect(extent);
    } else if (gray < 1) {
        // A mask of its background alone that hides: other readers take a mask without
        // pixels for none and show the layer whole, so the background goes out as pixels over
        // the layer's contents (the document where it has none).
        cg::Rect extent = record.contentsCGRect();
        if (extent.isNull() || extent.isEmpty()) {
            extent = {0, 0, static_cast<double>(documentSize.width), static_cast<double>(documentSize.height)};
        }
        const ci::Image uniform = ci::Image::constant({gray, gray, gray, 1}).cropped(extent);
        record.maskImage = qic::PixelBufferFactory::make(cg::ColorSpaceModel::monochrome, bitDepth, uniform, extent,
                                                         std::string(kLayerBufferTitle));
        record.setMaskCGRect(extent);
    } else {
        record.setMaskCGRect({0, 0, 0, 0});
    }
    record.maskDefaultColor = gray;
    // A vector mask still as read goes back beside the pixels. Where those are its own
    // rasterisation, they are flagged so, and its density and feather are the vector
    // mask's, as the import took them.
    const auto vector = psdVectorMaskWriteBack(layer, documentSize);
    if (vector) {
        record.taggedData[qio::PSDFourCharCode(vector->key)] = vector->block;
        if (vector->alignedEdges) {
            record.taggedData[qio::PSDFourCharCode(psdAlignedEdgesKey)] = *vector->alignedEdges;
        }
    }
    const bool rasterised = vector && vector->role == PSDMaskAsRead::Role::rasterisedVectorMask;
    record.maskCameFromRenderingOtherData = rasterised;
    if (mask.density() != 1) {
        (rasterised ? record.maskHasVectorMaskDensity : record.maskHasUserMaskDensity) = true;
        (rasterised ? record.vectorMaskDensity : record.userMaskDensity) = mask.density();
    }
    if (mask.feather() != 0) {
        (rasterised ? record.maskHasVectorMaskFeather : record.maskHasUserMaskFeather) = true;
        (rasterised ? record.vectorMaskFeather : record.userMaskFeather) = mask.feather();
    }
}

// Moves a page's root content by (dx, dy) for as long as it lives, then back, also when
// the writing between throws.
class ShiftedRoot {
public:
    ShiftedRoot(const GroupLayer& root, std::int64_t dx, std::int64_t dy) : m_root(root), m_dx(dx), m_dy(dy) {
        shift(m_dx, m_dy);
    }
    ~ShiftedRoot() {
        try {
            shift(-m_dx, -m_dy);
        } catch (...) {
            // A move back that fails leaves the snapshot shifted; nothing can be reported from here.
        }
    }
    ShiftedRoot(const ShiftedRoot&) = delete;
    ShiftedRoot& operator=(const ShiftedRoot&) = delete;

private:
    void shift(std::int64_t dx, std::int64_t dy) const {
        if (dx == 0 && dy == 0) {
            return;
        }
        if (m_root.hasLayerMask()) {
            m_root.layerMask()->move(dx, dy);
        }
        for (std::int64_t i = 0; i < m_root.layerCount(); ++i) {
            m_root.layer(i)->move(dx, dy);
        }
    }
    const GroupLayer& m_root;
    std::int64_t m_dx, m_dy;
};

std::int32_t artboardBackgroundType(PageBackground background) {
    switch (background) {
    case PageBackground::transparent:
        return 3;
    case PageBackground::white:
        return 1;
    case PageBackground::black:
        return 2;
    case PageBackground::gray:
    case PageBackground::customColor:
        return 4;
    }
    return 3;
}

std::shared_ptr<qio::PSDLayerWrapper> artboardRecord(const Page& page, int bitDepth) {
    auto record = std::make_shared<qio::PSDLayerWrapper>(bitDepth);
    record->setType(qio::PSDLayerType::group());
    record->pixelDataIrrelevantToAppearanceOfDocument = true;
    record->name = page.titleOrPlaceholderTitle();
    record->colorLabel = static_cast<std::int64_t>(page.colorLabel());
    using Key = qio::PSDUnifiedStringValue;
    qio::PSDDescriptor descriptor(Key::string("artboard"));
    const qio::PSDMacRect rect(qic::IntegralRect{page.origin(), page.size()});
    descriptor.set(Key::string("artboardRect"), qio::psdDescriptor(rect));
    descriptor.set(Key::string("artboardBackgroundType"), artboardBackgroundType(page.backgroundType()));
    if (page.backgroundType() == PageBackground::gray) {
        descriptor.set(Key::fourCharCode("Clr "), qio::psdDescriptor(qic::PixelRGBA32(0.5f, 0.5f, 0.5f, 1.0f)));
    } else if (page.backgroundType() == PageBackground::customColor) {
        descriptor.set(Key::fourCharCode("Clr "), qio::psdDescriptor(page.customBackgroundColor()));
    }
    record->taggedData[qio::PSDFourCharCode::literal("artb")] = descriptor.data();
    return record;
}

bool isUniformlySelected(const AlphaChannel& selection) {
    const auto& canvas = *selection.canvas();
    return !canvas.pixelBuffer() && canvas.backgroundColor().gray() == 1.0f && !canvas.toolOverlay();
}

} // namespace

void addPSDAlphaChannel(AlphaChannel& channel, const cg::Rect& documentRect, int bitDepth, qio::PSDWrapper& psd) {
    const auto page = channel.page();
    if (!page) {
        throw qio::PSDError(qio::PSDErrorCode::writeParameterError);
    }
    const std::int64_t dx = page->origin().x, dy = page->origin().y;
    channel.move(dx, dy);
    std::optional<qic::AnyPixelBuffer> buffer;
    try {
        const ci::Image mask = channel.canvas()->outputImage(qic::RenderContext{}).ciImage();
        const ci::Image flipped = qic::flippedVertically(qic::bySettingExtent(mask, documentRect));
        buffer = qic::PixelBufferFactory::make(cg::ColorSpaceModel::monochrome, bitDepth, flipped, documentRect,
                                               "Alpha Channel Buffer for PSD export.");
    } catch (...) {
        channel.move(-dx, -dy);
        throw;
    }
    channel.move(-dx, -dy);
    auto written = std::make_shared<qio::PSDAlphaChannel>();
    written->image = std::move(buffer);
    written->name = channel.title().value_or("");
    psd.addAlphaChannel(written);
}

void addPSDLayerRecords(const GroupLayer& group, qio::PSDWrapper& psd, int bitDepth, const FillRenders& fills) {
    for (std::int64_t i = 0; i < group.layerCount(); ++i) {
        const auto layer = group.layer(i);
        if (!layer) {
            cannotWrite();
        }
        auto record = std::make_shared<qio::PSDLayerWrapper>(bitDepth);
        record->setType(qio::PSDLayerType::regular());
        record->name = layer->title().value_or("");
        record->colorLabel = static_cast<std::int64_t>(layer->colorLabel());
        record->visible = layer->isTurnedOn();
        record->opacity = layer->opacity();
        record->fillOpacity = layer->fillOpacity();
        record->blendMode = qio::PSDFourCharCode::literal(qic::psdKey(layer->blendMode()));
        record->clipping = layer->isClipped();
        record->lockFlags = layer->locks().rawValue;
        psdMerge(record->taggedData, psdEffectsBlocks(*layer));
        if (const auto* child = dynamic_cast<const GroupLayer*>(layer.get())) {
            record->setType(qio::PSDLayerType::group());
            record->pixelDataIrrelevantToAppearanceOfDocument = true;
            record->expanded = child->isExpanded();
            psd.addSectionDivider();
            addPSDLayerRecords(*child, psd, bitDepth, fills);
        } else if (const auto* content = dynamic_cast<const ContentLayer*>(layer.get())) {
            writeContent(*content, *record, bitDepth, fills);
        } else if (const auto* adjustment = dynamic_cast<const AdjustmentLayer*>(layer.get())) {
            writeAdjustment(*adjustment, *record);
        } else {
            psdLog.log("Layer type cannot be saved to PSD.");
            cannotWrite();
        }
        writeMask(*layer, *record, bitDepth, {psd.imageWidth, psd.imageHeight});
        for (auto& [key, block] : psdShapeWriteBack(*layer, {psd.imageWidth, psd.imageHeight})) {
            record->taggedData[qio::PSDFourCharCode(key)] = std::move(block);
        }
        psd.addLayerWrapper(record);
    }
}

std::int64_t psdGlobalLightAngle(double pageAngle) {
    double b = std::fmod(90.0 - pageAngle, 360.0);
    if (b < 0) {
        b += 360;
    }
    if (b > 180) {
        b -= 360;
    }
    return static_cast<std::int64_t>(std::trunc(b));
}

std::vector<std::uint8_t> psdData(const std::vector<std::shared_ptr<Page>>& pages, bool largeDocumentFormat,
                                  bool includeMetadata, bool includeLocationData) {
    if (pages.empty()) {
        throw qio::PSDError(qio::PSDErrorCode::writeParameterError);
    }
    const Page& first = *pages.front();
    const bool artboards = pages.size() > 1 || first.backgroundType() != PageBackground::transparent;

    // Rows of pages 32 pixels apart; every row advances by the tallest page met so far.
    std::int64_t totalWidth = 0;
    for (const auto& page : pages) {
        totalWidth += page->size().width;
    }
    const auto rowWidth =
        static_cast<std::int64_t>(static_cast<double>(totalWidth) / std::sqrt(static_cast<double>(pages.size())));
    std::int64_t x = 0, y = 0, rowHeight = 0, right = 0, bottom = 0;
    for (const auto& page : pages) {
        page->setOrigin(pages.size() == 1 ? qic::IntegralPoint{0, 0} : qic::IntegralPoint{x, y});
        right = std::max(right, page->origin().x + page->size().width);
        bottom = std::max(bottom, page->origin().y + page->size().height);
        x += page->size().width + kPageGap;
        rowHeight = std::max(rowHeight, page->size().height);
        if (x >= rowWidth) {
            y += rowHeight + kPageGap;
            x = 0;
        }
    }
    if (right > 300000 || bottom > 300000) {
        throw qio::PSDError(qio::PSDErrorCode::writeParameterError);
    }

    int bitDepth = 8;
    for (const auto& page : pages) {
        bitDepth = std::max(bitDepth, page->bitDepth());
    }
    qio::PSDWrapper psd;
    psd.bigFile = largeDocumentFormat || right > 30000 || bottom > 30000;
    psd.imageWidth = right;
    psd.imageHeight = bottom;
    psd.bitDepth = bitDepth;
    psd.colorSpace = first.colorSpace();
    psd.hRes = psd.vRes = first.resolution();
    psd.enableLayerEffects = first.isShowingLayerEffects();
    psd.globalLightAngle = psdGlobalLightAngle(first.globalLightAngle());
    psd.globalLightAltitude = static_cast<std::int64_t>(std::trunc(first.globalLightAltitude()));
    if (includeMetadata) {
        if (const auto* owner = firstMetadataOwner(*first.rootLayer())) {
            psd.metadata = owner->metadata();
        }
        if (psd.metadata && !includeLocationData) {
            psd.metadata->removeLocationData();
        }
    }
    if (const auto bundle = fnd::Bundle::main()) {
        if (const auto& identifier = bundle->bundleIdentifier()) {
            psd.propertiesDictionary.set("Creator Application", *identifier);
        }
        if (auto version = bundle->infoString(fnd::bundleShortVersionStringKey)) {
            psd.propertiesDictionary.set("Creator Application Version", std::move(*version));
        }
    }
    psd.propertiesDictionary.set("File Format Version", std::string("1.0"));

    // The merged image is the largest render of the export: it runs on its own thread while
    // the records are made and compressed. Its recipe is taken first, before any layer moves.
    const cg::Rect documentRect{0, 0, static_cast<double>(right), static_cast<double>(bottom)};
    const std::shared_ptr<const FillCanvasRenders> sharedFills = renderSharedFills(pages);
    ci::Image merged = ci::Image::clear().cropped(documentRect);
    for (const auto& page : pages) {
        qic::RenderContext context = sharingFills({}, sharedFills);
        context.background = qic::Image::image(page->backgroundImage());
        const ci::Image image = page->rootLayer()->outputImage(context).ciImage();
        merged = image.cropped(page->extent())
                     .offset(static_cast<double>(page->origin().x), static_cast<double>(page->origin().y))
                     .compositedOver(merged);
    }
    std::future<qic::AnyPixelBuffer> composite = std::async(
        std::launch::async, [flipped = qic::flippedVertically(merged.unpremultiplied()), documentRect, bitDepth] {
            return qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, bitDepth, flipped, documentRect,
                                                 "Composite image buffer");
        });

    for (const auto& page : pages) {
        // Fills are rendered before the page's layers move into document coordinates: a
        // fill's extent follows its page, not its layer.
        const cg::Vector offset{static_cast<double>(page->origin().x), static_cast<double>(page->origin().y)};
        const FillRenders fills =
            renderFillLayers(*page->rootLayer(), page->extent(), offset, sharingFills({}, sharedFills));
        if (!artboards) {
            addPSDLayerRecords(*page->rootLayer(), psd, bitDepth, fills);
            continue;
        }
        psd.addSectionDivider();
        {
            const ShiftedRoot shifted(*page->rootLayer(), page->origin().x, page->origin().y);
            addPSDLayerRecords(*page->rootLayer(), psd, bitDepth, fills);
        }
        psd.addLayerWrapper(artboardRecord(*page, bitDepth));
    }

    fnd::plist::Array channelInfo;
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const auto& page = pages[index];
        const auto entry = [&](const AlphaChannel& channel, bool current) {
            fnd::plist::Dictionary info;
            info.set("Page Index", static_cast<std::int64_t>(index));
            info.set("Content Type", std::string(AlphaChannel::rawValue(channel.contentType())));
            if (current) {
                info.set("Is Current Selection", true);
            }
            channelInfo.push_back(std::move(info));
        };
        if (const auto& selection = page->selectionMask(); selection && !isUniformlySelected(*selection)) {
            addPSDAlphaChannel(*selection, documentRect, bitDepth, psd);
            entry(*selection, true);
        }
        for (const auto& saved : page->savedSelectionMasks()) {
            addPSDAlphaChannel(*saved, documentRect, bitDepth, psd);
            entry(*saved, false);
        }
    }
    psd.propertiesDictionary.set("Alpha Channel Info", std::move(channelInfo));

    PatternTable patterns;
    // The records of the patterns that blocks written back as read refer to.
    PSDPatternRecords stored;
    for (const auto& page : pages) {
        for (const auto& [identifier, pattern] : usedPatterns(*page)) {
            patterns.try_emplace(identifier, pattern);
        }
        for (const auto& layer : page->rootLayer()->allLayers()) {
            stored.merge(psdShapeWriteBackPatterns(*layer, {psd.imageWidth, psd.imageHeight}));
        }
    }
    psd.patternData = psdPatternData(patterns, stored);

    // The merged image was rendering all along; the file is laid out for the transparency
    // it is expected to have: the gaps between artboards, or a transparent page.
    const bool transparencyExpected = pages.size() > 1 || first.backgroundType() == PageBackground::transparent;
    return psd.serializedRepresentationWithCompositeImage([&composite] { return composite.get(); },
                                                          transparencyExpected);
}

} // namespace qik
