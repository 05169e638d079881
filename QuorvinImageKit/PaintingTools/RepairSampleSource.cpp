/*
 * Turns a repair tool's sampling choice into the picture it copies from, and converts that choice
 * to and from preset names and raw numbers. A sample is either the target canvas's own pixels or
 * the selected page's root layer rendered afresh, in full or up to the target's layer. The name
 * conversions read one choice table, while the raw check and the switch spell out the values
 * themselves, so a new source has to be added in each place.
 */
#include "QuorvinImageKit/PaintingTools/RepairSampleSource.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"

namespace qik {
namespace {

std::optional<ci::Image> currentLayerSample(const Tool& tool) {
    const auto canvas = std::dynamic_pointer_cast<PaintableCanvas>(tool.targetCanvas());
    if (!canvas) {
        return std::nullopt;
    }
    return canvas->pixelBufferImage(CoordinateSpace::page);
}

} // namespace

std::string_view repairSampleSourceName(RepairSampleSource source) {
    for (const SettingChoice& item : kRepairSampleSourceChoices) {
        if (item.value == static_cast<double>(source)) {
            return item.presetName;
        }
    }
    return kRepairSampleSourceChoices.front().presetName;
}

std::optional<RepairSampleSource> repairSampleSourceNamed(std::string_view name) {
    for (const SettingChoice& item : kRepairSampleSourceChoices) {
        if (item.presetName == name) {
            return static_cast<RepairSampleSource>(item.value);
        }
    }
    return std::nullopt;
}

std::optional<RepairSampleSource> repairSampleSourceFromRaw(std::int64_t raw) {
    // Tested before the cast, which would otherwise wrap into eight bits: 256 would come out as 0,
    // currentLayer.
    if (raw < 0 || raw > 2) {
        return std::nullopt;
    }
    return static_cast<RepairSampleSource>(raw);
}

std::optional<ci::Image> repairSampleImage(const Tool& tool, RepairSampleSource source) {
    switch (source) {
    case RepairSampleSource::currentLayer:
        return currentLayerSample(tool);
    case RepairSampleSource::currentLayerAndBelow: {
        const auto canvas = tool.targetCanvas();
        auto layer = canvas ? std::dynamic_pointer_cast<ImageLayer>(canvas->owner()) : nullptr;
        // Without a layer to stop at, only the canvas itself can be sampled; a missing canvas also
        // lands here and yields none.
        if (!layer) {
            return currentLayerSample(tool);
        }
        const auto page = tool.selectedPage();
        if (!page) {
            return std::nullopt;
        }
        qic::RenderContext context = qic::RenderContext::defaultContext();
        // The key marks the layer at which the rendering stops; without it this case would give
        // the same image as allLayers.
        context.userInfo[std::string(GroupLayer::borderLayerKey)] = std::move(layer);
        return page->rootLayer()->outputImage(context).ciImage();
    }
    case RepairSampleSource::allLayers: {
        const auto page = tool.selectedPage();
        if (!page) {
            return std::nullopt;
        }
        return page->rootLayer()->outputImage(qic::RenderContext::defaultContext()).ciImage();
    }
    }
    return std::nullopt;
}

} // namespace qik
