#include "QuorvinImageKit/PSD/PSDImport.hpp"

#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Editing/Identifiable.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Filters/RepresentableByTaggedPSDData.hpp"
#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/PSD/ArchivedColor.hpp"
#include "QuorvinImageKit/PSD/PSDLayerEffects.hpp"
#include "QuorvinImageKit/PSD/PSDLayerMasks.hpp"
#include "QuorvinImageKit/PSD/PSDMaskWriteBack.hpp"
#include "QuorvinImageKit/PSD/PSDPatterns.hpp"
#include "QuorvinImageKit/PSD/PSDTaggedBlocksFilter.hpp"
#include "QuorvinImageKit/Page/PageBackground.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/RectDescriptor.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>

namespace qik {

namespace {

[[noreturn]] void psdCorrupt() { throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile); }

// The document's own version text compared as a number; text that holds none counts as
// newer, so that its background keys are not trusted.
bool versionIsAtMostOne(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && value <= 1.0;
}

struct ImportState {
    std::shared_ptr<Page> mainPage;
    std::vector<std::shared_ptr<Page>> pages;
    std::vector<std::shared_ptr<GroupLayer>> groupStack;
    PageContainerCodingContext context;
    // The file's pattern records as stored, for the blocks the import keeps as they are.
    PSDPatternRecords patternRecords;
    int bitDepth = 8;
    qic::IntegralSize documentSize;
    // Each page is built with its undo registration off, as the native reader builds
    // them: nothing is recorded that the opened document would have to throw away.
    std::deque<fnd::UndoRegistrationOff> quiet;
    // Nor does a page render while it is read: a reader on a worker leaves the main thread
    // free to answer its cache, which rendered each page half-built (and the main page a file
    // of artboards drops) beside the decoding. The set-up reaches each cache as one job when
    // the read ends.
    std::deque<qic::AsyncImageCacheNode::SubmissionBatch> unrendered;
    // Layer identifiers are made unique once per page when the read ends, not per layer
    // added, which would make a file of many layers quadratic to open.
    DeferredUniqueIDs uniqueIDs;

    std::shared_ptr<Page> makePage() {
        auto page = Page::make();
        quiet.emplace_back(page->undoManager());
        unrendered.emplace_back(page->outputImageCache());
        uniqueIDs.check(page);
        return page;
    }
};

// Pixels of a buffer stored top row first, placed at (left, top) of the page's pixel grid.
ci::Image placedImage(const qic::AnyPixelBuffer& buffer, const qio::PSDMacRect& rect, bool premultiply) {
    ci::Image image = buffer->image();
    if (premultiply) {
        image = image.premultiplied();
    }
    return qic::flippedVertically(image).offset(static_cast<double>(rect.left), static_cast<double>(rect.top));
}

void writeMaskImage(PaintableCanvas& canvas, const ci::Image& image, double gray, int bitDepth) {
    const cg::Rect extent = image.extent();
    const ci::Image over = image.compositedOver(ci::Image::constant({gray, gray, gray, 1})).cropped(extent);
    canvas.setPixels(over, extent, CoordinateSpace::pixelBuffer, bitDepth);
}

void addToOpenGroup(ImportState& state, const std::shared_ptr<ImageLayer>& layer) {
    if (state.groupStack.empty()) {
        psdCorrupt();
    }
    const auto& group = state.groupStack.back();
    group->addLayer(layer, group->layerCount());
}

void applyCommonProperties(ImportState& state, const std::shared_ptr<ImageLayer>& layer,
                           const qio::PSDLayerWrapper& record) {
    layer->setTitle(record.name);
    layer->setColorLabel(colorLabel(record.colorLabel).value_or(ColorLabel::none));
    layer->setTurnedOn(record.visible);
    layer->setOpacity(record.opacity);
    layer->setFillOpacity(record.fillOpacity);
    const auto mode = qic::blendModeForPSDKey(record.blendMode.rawValue());
    if (!mode) {
        psdCorrupt();
    }
    layer->setBlendMode(*mode);
    layer->setClipped(record.clipping);
    layer->setLocks(EditingLocks(record.lockFlags));
    applyPSDLayerMask(layer, record, state.documentSize, state.bitDepth);
    notePSDMaskAsRead(layer, record, state.documentSize);
    notePSDShapePixelsAsRead(layer, record, state.documentSize, state.patternRecords);
    readPSDEffectsBlocks(*layer, record, &state.context, state.documentSize);
    addToOpenGroup(state, layer);
}

std::shared_ptr<Filter> adjustmentFilter(qio::PSDAdjustmentLayerType kind, const qio::PSDLayerWrapper& record,
                                         const PageContainerCodingContext& context) {
    const AdjustmentKind* adjustment = adjustmentKindForPSD(kind);
    if (adjustment && adjustment->make) {
        auto filter = adjustment->make();
        // A kind that cannot read its blocks yet, or a block this version cannot read,
        // keeps the bytes rather than failing the document.
        if (auto* representable = dynamic_cast<RepresentableByTaggedPSDData*>(filter.get())) {
            try {
                representable->readTaggedPSDData(record.taggedData, &context);
                return filter;
            } catch (const qio::PSDError&) {
            } catch (const fnd::CocoaError&) {
            } catch (const ImageKitError&) {
                // A hue range out of cyclic order, a photo filter colour with no page to
                // convert it into.
            }
        }
    }
    // Kinds the model cannot apply yet keep their blocks for the way back out.
    return PSDTaggedBlocksFilter::make(record.taggedData);
}

void applyArtboard(Page& page, const std::vector<std::uint8_t>& block) {
    qio::PSDScanner scanner(block);
    qio::PSDDescriptor descriptor;
    descriptor.read(scanner, false);
    if (descriptor.classID != qio::PSDUnifiedStringValue::string("artboard")) {
        throw qio::PSDError(qio::PSDErrorCode::readUnsupportedContentType);
    }
    using Key = qio::PSDUnifiedStringValue;
    if (const auto* rectDescriptor = descriptor.get<std::shared_ptr<qio::PSDDescriptor>>(Key::string("artboardRect"));
        rectDescriptor && *rectDescriptor) {
        const qio::PSDMacRect rect = qio::macRectFromPSDDescriptor(**rectDescriptor);
        page.setSize({rect.right - rect.left, rect.bottom - rect.top});
        page.setOrigin({rect.left, rect.top});
        const auto& root = page.rootLayer();
        if (root->hasLayerMask()) {
            root->layerMask()->move(-rect.left, -rect.top);
        }
        for (std::int64_t i = 0; i < root->layerCount(); ++i) {
            root->layer(i)->move(-rect.left, -rect.top);
        }
    }
    if (const auto* type = descriptor.get<std::int32_t>(Key::string("artboardBackgroundType"))) {
        switch (*type) {
        case 1:
            page.setBackgroundType(PageBackground::white);
            break;
        case 2:
            page.setBackgroundType(PageBackground::black);
            break;
        case 3:
            page.setBackgroundType(PageBackground::transparent);
            break;
        case 4:
            page.setBackgroundType(PageBackground::customColor);
            break;
        default:
            break;
        }
    }
    if (const auto* color = descriptor.get<std::shared_ptr<qio::PSDDescriptor>>(Key::fourCharCode("Clr "));
        color && *color) {
        try {
            page.setCustomBackgroundColor(qio::pixelFromPSDDescriptor<qic::PixelRGBA32>(**color));
        } catch (const qio::PSDError&) {
            // An unreadable colour leaves the page's own.
        }
    }
}

void readArtboard(ImportState& state, const qio::PSDLayerWrapper& record) {
    // Only a group that a divider opened can become an artboard: the main page keeps its
    // own tree, so no two pages ever share one.
    if (state.groupStack.size() < 2) {
        psdCorrupt();
    }
    std::shared_ptr<GroupLayer> root = state.groupStack.back();
    state.groupStack.pop_back();
    auto page = state.makePage();
    page->setLossilyImported(true);
    page->setTitle(record.name);
    page->setColorLabel(colorLabel(record.colorLabel).value_or(ColorLabel::none));
    page->setBitDepth(state.mainPage->bitDepth());
    page->setColorSpace(state.mainPage->colorSpace());
    page->setResolution(state.mainPage->resolution());
    page->setShowingLayerEffects(state.mainPage->isShowingLayerEffects());
    page->setGlobalLightAngle(state.mainPage->globalLightAngle());
    page->setGlobalLightAltitude(state.mainPage->globalLightAltitude());
    page->setRootLayer(root);
    page->setBackgroundType(PageBackground::transparent);
    const auto block = record.taggedData.find(qio::PSDFourCharCode::literal("artb"));
    if (block == record.taggedData.end()) {
        psdCorrupt();
    }
    applyArtboard(*page, block->second);
    state.pages.push_back(page);
}

// The rectangle a gradient fill's stored points are fractions of, in page pixels: for a
// layer-aligned fill what a black-background mask in use reveals (as the layer will resolve
// it), else the document; none for absolute points.
std::optional<cg::Rect> gradientFrame(const FillGenerator& generator, const ImageLayer& layer,
                                      const ImportState& state) {
    const cg::Rect document{0, 0, static_cast<double>(state.documentSize.width),
                            static_cast<double>(state.documentSize.height)};
    switch (generator.positionReference()) {
    case FillGenerator::PositionReference::absolute:
        return std::nullopt;
    case FillGenerator::PositionReference::page:
        return document;
    case FillGenerator::PositionReference::layer:
        break;
    }
    const auto& mask = layer.layerMask();
    if (layer.hasLayerMask() && layer.isMaskTurnedOn() && mask->backgroundColor().gray() == 0 && !mask->isEmpty()) {
        return mask->contentExtent();
    }
    return document;
}

// The authoring editor places a gradient's end points on whole pixels (rounded down) and
// evaluates it at each pixel's corner; the model evaluates at pixel centres, so the points
// it keeps are those whole pixels moved by half a pixel.
void placeGradientOnPixelGrid(FillGenerator& generator, const std::optional<cg::Rect>& frame) {
    const auto toPage = [&](cg::Point p) {
        return frame ? cg::Point{frame->origin.x + p.x * frame->size.width, frame->origin.y + p.y * frame->size.height}
                     : p;
    };
    const auto fromPage = [&](cg::Point p) {
        if (!frame) {
            return p;
        }
        const double w = frame->size.width == 0 ? 1 : frame->size.width;
        const double h = frame->size.height == 0 ? 1 : frame->size.height;
        return cg::Point{(p.x - frame->origin.x) / w, (p.y - frame->origin.y) / h};
    };
    const auto snapped = [&](cg::Point stored) {
        const cg::Point p = toPage(stored);
        // A point on a pixel edge but for the rounding of its sine or cosine stays on it.
        constexpr double edge = 1e-9;
        return fromPage({std::floor(p.x + edge) + 0.5, std::floor(p.y + edge) + 0.5});
    };
    generator.setGradientFromPoint(snapped(generator.gradientFromPoint()));
    generator.setGradientToPoint(snapped(generator.gradientToPoint()));
}

// Whether every pixel of the rows is opaque, so that premultiplying them changes nothing:
// the alpha of 8-bit pixels comes first, of 16-bit and float pixels last.
bool opaqueRows(const qic::PixelRows& rows) {
    const auto width = static_cast<std::size_t>(rows.rect.size.width);
    const auto height = static_cast<std::size_t>(rows.rect.size.height);
    for (std::size_t y = 0; y < height; ++y) {
        const std::byte* row = rows.bytes.data() + y * rows.bytesPerRow;
        for (std::size_t x = 0; x < width; ++x) {
            const std::byte* pixel = row + x * rows.bytesPerPixel;
            bool opaque = false;
            if (rows.bytesPerPixel == 4) {
                opaque = pixel[0] == std::byte{0xFF};
            } else if (rows.bytesPerPixel == 8) {
                std::uint16_t alpha = 0;
                std::memcpy(&alpha, pixel + 6, 2);
                opaque = alpha == 0xFFFF;
            } else if (rows.bytesPerPixel == 16) {
                float alpha = 0;
                std::memcpy(&alpha, pixel + 12, 4);
                opaque = alpha == 1.0f;
            }
            if (!opaque) {
                return false;
            }
        }
    }
    return true;
}

// The straight colour of a raster read from the file made premultiplied and turned over in
// the raster's own memory, a band of rows at a time and with the arithmetic of a render: a
// large layer costs its pixels once, not once per pass. Opaque bands are already what the
// premultiplication would make of them.
qic::AnyPixelBuffer premultipliedAndTurnedOver(qic::AnyPixelBuffer buffer) {
    const qic::IntegralSize size = buffer->size();
    constexpr std::int64_t bandRows = 128;
    // One band's memory for every band, the rows read and then rendered into it.
    qic::PixelRows rows;
    for (std::int64_t y = 0; y < size.height; y += bandRows) {
        const qic::IntegralRect band{0, y, size.width, std::min(bandRows, size.height - y)};
        qic::copyRows(buffer, band, rows);
        if (opaqueRows(rows)) {
            continue;
        }
        // Rendered before the write; the image over the raster is gone by then, so no
        // render in flight asks the write to keep the old bytes.
        qic::renderRows(buffer, buffer->image().premultiplied(), band, rows);
        buffer = qic::replacingRows(buffer, rows);
    }
    return qic::mirroredVertically(std::move(buffer));
}

// A pixel layer of the record's stored pixels (empty without any), which it takes over.
std::shared_ptr<ContentLayer> pixelLayer(const ImportState& state, qio::PSDLayerWrapper& record) {
    auto layer = ContentLayer::make();
    if (record.contentImage) {
        auto& canvas = static_cast<PaintableCanvas&>(*layer->contentCanvas());
        qic::AnyPixelBuffer buffer = std::move(*record.contentImage);
        record.contentImage.reset();
        if (qic::supportsPixelRows(buffer) && buffer->bitDepth() == state.bitDepth) {
            canvas.placePixelBuffer(
                premultipliedAndTurnedOver(std::move(buffer)),
                {static_cast<double>(record.contentsRect.left), static_cast<double>(record.contentsRect.top)});
        } else {
            const ci::Image image = placedImage(buffer, record.contentsRect, true);
            canvas.setPixels(image, image.extent(), CoordinateSpace::pixelBuffer, state.bitDepth);
        }
    }
    return layer;
}

// A fill's gradient on the pixel grid and its pattern at the file's place, once the layer
// has its mask. The file places a pattern from the document's origin (its phase and
// reference point, `patternPlace`); the model measures a layer-aligned one from the layer's
// extent, which a mask moves off the origin.
void placeFill(const ImportState& state, const ImageLayer& layer, FillGenerator& generator,
               const cg::Vector& patternPlace) {
    if (generator.contentType() == FillGenerator::ContentType::gradient) {
        placeGradientOnPixelGrid(generator, gradientFrame(generator, layer, state));
    }
    if (generator.contentType() == FillGenerator::ContentType::pattern &&
        generator.positionReference() == FillGenerator::PositionReference::layer) {
        generator.setPatternOrigin({patternPlace.dx, patternPlace.dy});
    }
}

// A fill layer's shape whose stroke is on, as a pixel layer of the shape drawn as the
// authoring editor draws it over `fill` (the file stores no pixels for the shape, and a fill
// layer here has no stroke of its own).
std::shared_ptr<ContentLayer> drawnFillShapeLayer(const ImportState& state, const qio::PSDLayerWrapper& record,
                                                  const ci::Image& fill) {
    auto layer = ContentLayer::make();
    auto& pixels = static_cast<PaintableCanvas&>(*layer->contentCanvas());
    (void)psdDrawFillShape(record, fill, state.documentSize, [&](const ci::Image& band, const qic::IntegralRect& rect) {
        pixels.setPixels(band, rect.cgRect(), CoordinateSpace::pixelBuffer, state.bitDepth);
    });
    return layer;
}

// The picture of a fill, placed as on a fill layer under the record's path, which a
// layer-relative gradient or pattern is measured from.
ci::Image placedFillPicture(const ImportState& state, const qio::PSDLayerWrapper& record,
                            const std::shared_ptr<FillCanvas>& canvas) {
    auto fillLayer = ContentLayer::make();
    fillLayer->setContentCanvas(canvas);
    const cg::Vector patternPlace = canvas->fillGenerator()->patternTransform().offset();
    applyPSDLayerMask(fillLayer, record, state.documentSize, state.bitDepth);
    placeFill(state, *fillLayer, *canvas->fillGenerator(), patternPlace);
    // The frame a fill layer's own page would give it: what its mask reveals, else the page.
    const auto& mask = fillLayer->layerMask();
    cg::Rect reference{0, 0, static_cast<double>(state.documentSize.width),
                       static_cast<double>(state.documentSize.height)};
    if (fillLayer->hasLayerMask() && fillLayer->isMaskTurnedOn() && mask->backgroundColor().gray() == 0 &&
        !mask->isEmpty()) {
        reference = mask->contentExtent();
    }
    canvas->setReferenceRect(reference);
    return canvas->fillGenerator()->outputImage(qic::RenderContext::fileOutput()).ciImage();
}

void readRecord(ImportState& state, qio::PSDLayerWrapper& record) {
    if (const auto it = record.propertiesDictionary().find("Type"); it != record.propertiesDictionary().end()) {
        if (const auto* text = std::any_cast<std::string>(&it->second); text && *text == "PSD Background Layer") {
            return;
        }
    }
    using Kind = qio::PSDLayerType::Kind;
    const qio::PSDLayerType& type = record.type();
    switch (type.kind()) {
    case Kind::regular:
        applyCommonProperties(state, pixelLayer(state, record), record);
        return;
    case Kind::group: {
        // The root group is never closed by a record: a file that tries has more closing
        // records than opening ones.
        if (state.groupStack.size() < 2) {
            psdCorrupt();
        }
        auto group = state.groupStack.back();
        state.groupStack.pop_back();
        group->setExpanded(record.expanded);
        applyCommonProperties(state, group, record);
        return;
    }
    case Kind::sectionDivider:
        state.groupStack.push_back(GroupLayer::make());
        return;
    case Kind::sceneGroup:
        return;
    case Kind::artboard:
        readArtboard(state, record);
        return;
    case Kind::adjustmentLayer: {
        const auto kind = *type.adjustmentLayerType();
        if (kind == qio::PSDAdjustmentLayerType::solidColor || kind == qio::PSDAdjustmentLayerType::gradientFill ||
            kind == qio::PSDAdjustmentLayerType::patternFill) {
            auto canvas = FillCanvas::make();
            try {
                canvas->fillGenerator()->readTaggedPSDData(record.taggedData, &state.context);
            } catch (const qio::PSDError& error) {
                if (error.code() != qio::PSDErrorCode::readUnsupportedContentType) {
                    throw;
                }
                // A fill this model cannot make (a noise gradient, say) keeps the pixels the
                // authoring editor stored for it, so the rest of the file still opens; a
                // stroked shape of it is drawn over them as its fill.
                auto stored = pixelLayer(state, record);
                if (psdFillShapeStroke(record)) {
                    const ci::Image fill =
                        stored->contentCanvas()->outputImage(qic::RenderContext::fileOutput()).ciImage();
                    stored = drawnFillShapeLayer(state, record, fill);
                }
                applyCommonProperties(state, stored, record);
                return;
            }
            if (psdFillShapeStroke(record)) {
                applyCommonProperties(
                    state, drawnFillShapeLayer(state, record, placedFillPicture(state, record, canvas)), record);
                return;
            }
            auto layer = ContentLayer::make();
            layer->setContentCanvas(canvas);
            const cg::Vector patternPlace = canvas->fillGenerator()->patternTransform().offset();
            applyCommonProperties(state, layer, record);
            placeFill(state, *layer, *canvas->fillGenerator(), patternPlace);
        } else {
            auto layer = AdjustmentLayer::make(adjustmentFilter(kind, record, state.context));
            applyCommonProperties(state, layer, record);
        }
        return;
    }
    }
}

void readDocumentBackground(Page& page, const fnd::plist::Dictionary& properties) {
    const auto* version = properties.find("File Format Version");
    const auto* versionText = version ? version->getIf<std::string>() : nullptr;
    if (!versionText || !versionIsAtMostOne(*versionText)) {
        return;
    }
    if (const auto* color = properties.find("Custom Background Color")) {
        if (const auto* text = color->getIf<std::string>()) {
            if (auto pixel = qic::PixelRGBA32::fromStringRepresentation(*text)) {
                page.setCustomBackgroundColor(*pixel);
            }
        } else if (const auto* archive = color->getIf<fnd::plist::Data>()) {
            if (auto pixel = unarchivedColor(archive->bytes(), page.colorSpace())) {
                page.setCustomBackgroundColor(*pixel);
            }
        }
    }
    if (const auto* background = properties.find("Document Background")) {
        if (const auto* text = background->getIf<std::string>()) {
            const auto kind = pageBackgroundNamed(*text);
            if (!kind) {
                psdCorrupt();
            }
            page.setBackgroundType(*kind);
        }
    }
}

// One entry of the document's "Alpha Channel Info"; values of another type count as missing.
struct ChannelInfo {
    std::int64_t pageIndex = 0;
    bool isCurrentSelection = false;
    AlphaChannel::ContentType contentType = AlphaChannel::ContentType::mask;
};

ChannelInfo channelInfo(const fnd::plist::Array* list, std::size_t index) {
    ChannelInfo info;
    if (!list || index >= list->size()) {
        return info;
    }
    const auto* entry = (*list)[index].getIf<fnd::plist::Dictionary>();
    if (!entry) {
        return info;
    }
    if (const auto* value = entry->find("Page Index"); value && value->getIf<std::int64_t>()) {
        info.pageIndex = *value->getIf<std::int64_t>();
    }
    if (const auto* value = entry->find("Is Current Selection"); value && value->getIf<bool>()) {
        info.isCurrentSelection = *value->getIf<bool>();
    }
    if (const auto* value = entry->find("Content Type"); value && value->getIf<std::string>()) {
        info.contentType = AlphaChannel::contentType(*value->getIf<std::string>()).value_or(info.contentType);
    }
    return info;
}

void readAlphaChannels(ImportState& state, const qio::PSDWrapper& psd) {
    if (!psd.alphaChannels || psd.alphaChannels->empty()) {
        return;
    }
    const fnd::plist::Array* list = nullptr;
    if (const auto* value = psd.propertiesDictionary.find("Alpha Channel Info")) {
        list = value->getIf<fnd::plist::Array>();
    }
    for (std::size_t i = 0; i < psd.alphaChannels->size(); ++i) {
        const auto& source = (*psd.alphaChannels)[i];
        auto channel = AlphaChannel::make();
        const fnd::UndoRegistrationOff quiet(channel->undoManager());
        if (source && source->name) {
            // The names resource keeps the terminating zero; a title does not.
            std::string name = *source->name;
            while (!name.empty() && name.back() == '\0') {
                name.pop_back();
            }
            channel->setTitle(name);
        }
        const ChannelInfo info = channelInfo(list, i);
        if (info.pageIndex != 0 &&
            (info.pageIndex < 0 || info.pageIndex >= static_cast<std::int64_t>(state.pages.size()) - 1)) {
            throw qio::PSDError(qio::PSDErrorCode::readCorruptFile);
        }
        const auto& page =
            state.pages.size() == 1 ? state.pages.front() : state.pages[static_cast<std::size_t>(info.pageIndex) + 1];
        channel->setContentType(info.contentType);
        if (source && source->image) {
            const double gray = channel->backgroundColor().gray();
            const ci::Image image = qic::flippedVertically((*source->image)->image());
            writeMaskImage(*channel->canvas(), image, gray, state.bitDepth);
        }
        channel->move(-page->origin().x, -page->origin().y);
        if (info.isCurrentSelection) {
            page->setSelectionMask(channel);
        } else {
            page->addSavedSelectionMask(channel, page->savedSelectionMasksCount());
        }
        channel->canvas()->eraseOutOfPagePixels();
    }
}

bool isEmptyPage(const Page& page) {
    return page.rootLayer()->layerCount() == 0 && page.savedSelectionMasks().empty() &&
           (!page.selectionMask() || page.selectionMask()->isEmpty());
}

} // namespace

qic::ImageMetadataOwner* firstMetadataOwner(const GroupLayer& group) {
    for (std::int64_t i = 0; i < group.layerCount(); ++i) {
        const auto layer = group.layer(i);
        if (const auto* content = dynamic_cast<const ContentLayer*>(layer.get())) {
            if (auto* owner = dynamic_cast<qic::ImageMetadataOwner*>(content->contentCanvas().get())) {
                return owner;
            }
        } else if (const auto* child = dynamic_cast<const GroupLayer*>(layer.get())) {
            if (auto* owner = firstMetadataOwner(*child)) {
                return owner;
            }
        }
    }
    return nullptr;
}

double pageGlobalLightAngle(double psdAngle) {
    double angle = std::fmod(90.0 - psdAngle, 360.0);
    if (angle < 0) {
        angle += 360.0;
    }
    return angle;
}

std::vector<std::shared_ptr<Page>> readPSDPages(std::vector<std::uint8_t> data) {
    return pagesFromPSD(qio::PSDWrapper(std::move(data), qio::PSDStoredChannels::layersOnly));
}

std::vector<std::shared_ptr<Page>> readPSDPages(const imageio::Bytes& data) {
    return pagesFromPSD(qio::PSDWrapper(data, qio::PSDStoredChannels::layersOnly));
}

std::vector<std::shared_ptr<Page>> readPSDPages(const fnd::ReadOnlyFile& file) {
    return pagesFromPSD(qio::PSDWrapper(file, qio::PSDStoredChannels::layersOnly));
}

namespace {

// The pages of the file, their undo registration back on.
std::vector<std::shared_ptr<Page>> readPages(const qio::PSDWrapper& psd) {
    ImportState state;
    if (psd.patternData) {
        state.context.patterns = readPSDPatternData(*psd.patternData);
        state.patternRecords = readPSDPatternRecords(*psd.patternData);
    }
    auto page = state.makePage();
    page->setLossilyImported(true);
    state.mainPage = page;
    state.pages.push_back(page);
    state.context.page = page;

    if (psd.imageWidth < 1 || psd.imageWidth > Page::maxSize.width || psd.imageHeight < 1 ||
        psd.imageHeight > Page::maxSize.height) {
        throw ImageKitError(ImageKitErrorKind::documentTooBig);
    }
    page->setSize({psd.imageWidth, psd.imageHeight});
    state.documentSize = {psd.imageWidth, psd.imageHeight};
    if (psd.bitDepth != 8 && psd.bitDepth != 16) {
        throw ImageKitError(ImageKitErrorKind::unsupportedColorDepth);
    }
    state.bitDepth = static_cast<int>(psd.bitDepth);
    page->setBitDepth(state.bitDepth);
    page->setColorSpace(psd.colorSpace);
    page->setResolution(std::max(psd.hRes, psd.vRes));
    page->setBackgroundType(PageBackground::transparent);
    if (!psd.propertiesDictionary.empty()) {
        readDocumentBackground(*page, psd.propertiesDictionary);
    }
    page->setShowingLayerEffects(psd.enableLayerEffects);
    page->setGlobalLightAngle(pageGlobalLightAngle(static_cast<double>(psd.globalLightAngle)));
    page->setGlobalLightAltitude(static_cast<double>(psd.globalLightAltitude));
    page->setRootLayer(GroupLayer::make());

    if (psd.layers.empty()) {
        auto merged = psd.compositeImage();
        if (!merged) {
            psdCorrupt();
        }
        auto layer = ContentLayer::make();
        auto& canvas = static_cast<PaintableCanvas&>(*layer->contentCanvas());
        // The composite becomes the layer's pixels as a layer's own raster does, so that a
        // flat file costs its pixels once.
        if (qic::supportsPixelRows(*merged) && (*merged)->bitDepth() == state.bitDepth) {
            canvas.placePixelBuffer(premultipliedAndTurnedOver(std::move(*merged)), {0, 0});
        } else {
            const ci::Image image = qic::flippedVertically((*merged)->image().premultiplied());
            canvas.setPixels(image, image.extent(), CoordinateSpace::pixelBuffer, state.bitDepth);
        }
        page->rootLayer()->addLayer(layer, 0);
    } else {
        state.groupStack.push_back(page->rootLayer());
        for (const auto& record : psd.layers) {
            readRecord(state, *record);
        }
    }
    readAlphaChannels(state, psd);

    if (state.pages.size() > 1 && isEmptyPage(*page)) {
        state.pages.erase(state.pages.begin());
    }
    if (psd.metadata && !state.pages.empty()) {
        if (auto* owner = firstMetadataOwner(*state.pages.front()->rootLayer())) {
            owner->setMetadata(psd.metadata);
        }
    }
    return std::move(state.pages);
}

} // namespace

std::vector<std::shared_ptr<Page>> pagesFromPSD(const qio::PSDWrapper& psd) {
    auto pages = readPages(psd);
    // Nothing was recorded, but the setters' discardable marks still wait for an action to
    // mark: a freshly opened document starts with none.
    for (const auto& each : pages) {
        each->undoManager()->removeAllActions();
    }
    return pages;
}

} // namespace qik
