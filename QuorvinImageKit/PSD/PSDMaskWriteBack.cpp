#include "QuorvinImageKit/PSD/PSDMaskWriteBack.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/PSD/PSDLayerMasks.hpp"

#include "QuorvinImageIOKit/PSD/PSDVectorMask.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace qik {

namespace {

// Layers whose mask was noted, by the raster of that mask: a copy of the layer shares it.
// Entries of layers that are gone are dropped as the table grows. Any thread.
struct NotedLayers {
    std::mutex mutex;
    std::unordered_map<const qic::PixelBufferType*, std::weak_ptr<ImageLayer>> byRaster;
    std::size_t purgeAt = 64;

    std::shared_ptr<ImageLayer> find(const qic::PixelBufferType* raster) {
        const std::lock_guard lock(mutex);
        const auto found = byRaster.find(raster);
        return found == byRaster.end() ? nullptr : found->second.lock();
    }

    void add(const qic::PixelBufferType* raster, const std::shared_ptr<ImageLayer>& layer) {
        const std::lock_guard lock(mutex);
        if (byRaster.size() >= purgeAt) {
            std::erase_if(byRaster, [](const auto& entry) { return entry.second.expired(); });
            purgeAt = std::max<std::size_t>(64, 2 * byRaster.size());
        }
        byRaster.insert_or_assign(raster, layer);
    }
};

NotedLayers& notedLayers() {
    static NotedLayers instance;
    return instance;
}

bool maskWriteBackHasChannel(const qio::PSDLayerWrapper& record, std::int64_t id) {
    return std::any_of(record.channelInfo.begin(), record.channelInfo.end(),
                       [&](const auto& c) { return qio::PSDLayerWrapper::channelID(c) == id; });
}

const qic::PixelBufferType* rasterOf(const std::optional<qic::AnyPixelBuffer>& pixels) {
    return pixels ? &**pixels : nullptr;
}

PSDMaskAsRead currentMask(const ImageLayer& layer, PSDMaskAsRead::Role role, const qic::IntegralSize& documentSize) {
    const auto& mask = *layer.layerMask();
    PSDMaskAsRead state;
    state.role = role;
    state.pixels = mask.pixelBuffer();
    state.transform = mask.pixelBufferTransform();
    state.background = mask.backgroundColor().gray();
    state.density = mask.density();
    state.feather = mask.feather();
    state.turnedOn = layer.isMaskTurnedOn();
    state.documentSize = documentSize;
    return state;
}

bool same(const PSDMaskAsRead& a, const PSDMaskAsRead& b) {
    return rasterOf(a.pixels) == rasterOf(b.pixels) && a.transform == b.transform && a.background == b.background &&
           a.density == b.density && a.feather == b.feather && a.turnedOn == b.turnedOn &&
           a.documentSize == b.documentSize;
}

const PaintableCanvas* shapeCanvas(const ImageLayer& layer) {
    const auto* content = dynamic_cast<const ContentLayer*>(&layer);
    return content ? dynamic_cast<const PaintableCanvas*>(content->contentCanvas().get()) : nullptr;
}

} // namespace

void notePSDShapePixelsAsRead(const std::shared_ptr<ImageLayer>& layer, const qio::PSDLayerWrapper& record,
                              const qic::IntegralSize& documentSize, const PSDPatternRecords& patterns) {
    const auto origin = psdImportOrigin(*layer);
    const auto* canvas = shapeCanvas(*layer);
    if (!origin || !canvas || !canvas->pixelBuffer() || !psdLayerPixelsHoldTheirShape(*layer, record)) {
        return;
    }
    auto noted = std::make_shared<PSDImportOrigin>(*origin);
    noted->shapePixelsAsRead =
        PSDShapePixelsAsRead{canvas->pixelBuffer(), canvas->pixelBufferTransform(), documentSize};
    // A stroke or fill painted with a pattern refers to it by identifier only: without its
    // record the written file would name a pattern it does not hold.
    for (const auto& [key, block] : noted->blocks) {
        for (const std::string& identifier : psdReferencedPatternIdentifiers(block)) {
            if (const auto found = patterns.find(identifier); found != patterns.end()) {
                noted->patternRecords.insert(*found);
            }
        }
    }
    notedLayers().add(&**canvas->pixelBuffer(), layer);
    setPSDImportOrigin(layer, std::move(noted));
}

namespace {

// The origin of a stroked shape whose pixels are still as read, which its blocks go back with.
std::shared_ptr<const PSDImportOrigin> shapeOriginAsRead(const ImageLayer& layer,
                                                         const qic::IntegralSize& documentSize) {
    const auto* canvas = shapeCanvas(layer);
    if (!canvas || !canvas->pixelBuffer()) {
        return nullptr;
    }
    auto origin = psdImportOrigin(layer);
    if (!origin || !origin->shapePixelsAsRead) {
        const auto source = notedLayers().find(&**canvas->pixelBuffer());
        origin = source ? psdImportOrigin(*source) : nullptr;
    }
    if (!origin || !origin->shapePixelsAsRead) {
        return nullptr;
    }
    const PSDShapePixelsAsRead& asRead = *origin->shapePixelsAsRead;
    if (rasterOf(asRead.pixels) != rasterOf(canvas->pixelBuffer()) ||
        !(asRead.transform == canvas->pixelBufferTransform()) || asRead.documentSize != documentSize) {
        return nullptr;
    }
    return origin;
}

} // namespace

std::vector<std::pair<std::string, std::vector<std::uint8_t>>>
psdShapeWriteBack(const ImageLayer& layer, const qic::IntegralSize& documentSize) {
    const auto origin = shapeOriginAsRead(layer, documentSize);
    if (!origin) {
        return {};
    }
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> blocks;
    for (const char* key :
         {"vsms", "vmsk", psdAlignedEdgesKey, psdShapeStrokeKey, psdShapeContentKey, "SoCo", "GdFl", "PtFl"}) {
        if (const auto block = origin->blocks.find(key); block != origin->blocks.end()) {
            blocks.emplace_back(block->first, block->second);
        }
    }
    return blocks;
}

PSDPatternRecords psdShapeWriteBackPatterns(const ImageLayer& layer, const qic::IntegralSize& documentSize) {
    const auto origin = shapeOriginAsRead(layer, documentSize);
    return origin ? origin->patternRecords : PSDPatternRecords{};
}

void notePSDMaskAsRead(const std::shared_ptr<ImageLayer>& layer, const qio::PSDLayerWrapper& record,
                       const qic::IntegralSize& documentSize) {
    const auto origin = psdImportOrigin(*layer);
    const auto key = qio::vectorMaskKey(record);
    if (!origin || !key || !layer->hasLayerMask()) {
        return;
    }
    // Which of applyPSDLayerMask's three forms the mask took: the user mask alone while the
    // vector mask is off, the rasterised vector mask while no user mask applies, else both.
    // A stroked shape's pixels hold its vector mask already: it is not applied.
    const bool vectorApplies =
        !qio::readPSDVectorMask(record.taggedData.at(*key)).disabled && !psdLayerPixelsHoldTheirShape(*layer, record);
    const bool realUser = record.hasRealFlags && maskWriteBackHasChannel(record, qio::psdChannelRealUserMask);
    const bool hasUser = record.hasLayerMask && (realUser || !record.maskCameFromRenderingOtherData);
    const bool userApplies = hasUser && !(realUser ? record.realMaskDisabled : record.maskDisabled);
    PSDMaskAsRead::Role role;
    if (hasUser && !vectorApplies) {
        role = PSDMaskAsRead::Role::userMask;
    } else if (!userApplies) {
        role = PSDMaskAsRead::Role::rasterisedVectorMask;
    } else {
        return;
    }
    auto noted = std::make_shared<PSDImportOrigin>(*origin);
    noted->maskAsRead = currentMask(*layer, role, documentSize);
    if (const auto* raster = rasterOf(noted->maskAsRead->pixels)) {
        notedLayers().add(raster, layer);
    }
    setPSDImportOrigin(layer, std::move(noted));
}

std::optional<PSDVectorMaskWriteBack> psdVectorMaskWriteBack(const ImageLayer& layer,
                                                             const qic::IntegralSize& documentSize) {
    if (!layer.hasLayerMask()) {
        return std::nullopt;
    }
    auto origin = psdImportOrigin(layer);
    if (!origin) {
        const auto* raster = rasterOf(layer.layerMask()->pixelBuffer());
        const auto source = raster ? notedLayers().find(raster) : nullptr;
        if (!source) {
            return std::nullopt;
        }
        origin = psdImportOrigin(*source);
    }
    if (!origin || !origin->maskAsRead) {
        return std::nullopt;
    }
    const PSDMaskAsRead& asRead = *origin->maskAsRead;
    if (!same(asRead, currentMask(layer, asRead.role, documentSize))) {
        return std::nullopt;
    }
    for (const char* key : {"vsms", "vmsk"}) {
        if (const auto block = origin->blocks.find(key); block != origin->blocks.end()) {
            PSDVectorMaskWriteBack writeBack{block->first, block->second, asRead.role, std::nullopt};
            if (const auto aligned = origin->blocks.find(psdAlignedEdgesKey); aligned != origin->blocks.end()) {
                writeBack.alignedEdges = aligned->second;
            }
            return writeBack;
        }
    }
    return std::nullopt;
}

} // namespace qik
