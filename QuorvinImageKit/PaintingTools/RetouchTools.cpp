/*
 * Sets up the blur, sharpen and smudge brushes and gives each new stroke the overlay that does its
 * work. Blur and sharpen build a filter from the current brush size and pass it to a filtering
 * overlay. Smudge takes a regular overlay instead, keeps a picture of the canvas as the stroke
 * began, and replaces each dab through a callback that reads both that picture and the stroke so
 * far. The setUp overrides run the base class first and then put their own brush defaults on top.
 */
#include "QuorvinImageKit/PaintingTools/RetouchTools.hpp"

#include "Platform/ci/Context.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/NoiseFilters.hpp"
#include "QuorvinImageKit/ImageOperations/SharpenKernels.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/PaintingTools/PaintingToolKinds.hpp"
#include "QuorvinImageKit/PaintingTools/RetouchBrushDefaults_p.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qik {
namespace {

// Shared by all three brushes. The second step reads back the size the first one set, so the order
// matters: it drops the pressure and keeps a whole number of at least 1.
void setRetouchSizeWithoutPressure(BrushTool& tool) {
    setLargeRetouchBrushSize(tool);
    tool.modifyBrush([](Brush& b) {
        BrushProperty size = b.size();
        size.pressureFactor = 0;
        size.value = std::floor(std::clamp(size.value, 1.0, Brush::maxSize));
        b.setSize(size);
    });
}

// Pressure changes neither size, opacity nor hardness; the dabs build the mask up at half
// flow. One assignment per step, as each runs the white-brush rule.
void applyBlurSharpenBrushDefaults(BrushTool& tool) {
    setRetouchSizeWithoutPressure(tool);
    setUnitPropertyWithoutPressure(tool, &Brush::opacity, &Brush::setOpacity);
    setUnitPropertyWithoutPressure(tool, &Brush::hardness, &Brush::setHardness);
    tool.modifyBrush([](Brush& b) {
        BrushProperty flow = b.inkFlow();
        // Only the value is replaced; the flow's pressureFactor stays as the brush had it.
        flow.value = 0.5;
        b.setInkFlow(flow);
    });
    setRetouchTappingDistance(tool);
}

} // namespace

// ---- blur

BlurTool::BlurTool(const std::shared_ptr<ImageKitDocumentController>& controller) : FilterBrushTool(controller) {
    setLocalizedName(localizedString("Blur"));
    setToolTip(localizedString("Blur"));
    setActionName(localizedString("Blur"));
}

void BlurTool::setUp() {
    FilterBrushTool::setUp();
    applyBlurSharpenBrushDefaults(*this);
}

// A brush of 150 gives 7.5; sizes below 40 all get 2 and sizes above 640 all get 32.
double BlurTool::radius(double brushSize) { return std::max(std::min(brushSize / 20, 32.0), 2.0); }

std::shared_ptr<ci::Filter> BlurTool::makeFilter() const {
    auto filter = ci::Filter::named("CIDiscBlur");
    // The radius is rounded to single precision on the way: 7.5 passes unchanged, 5.05 becomes the
    // nearest float.
    filter->setValue(ci::kInputRadiusKey, static_cast<double>(static_cast<float>(radius(brush().size().value))));
    return filter;
}

std::shared_ptr<BrushStrokeToolOverlay>
BlurTool::makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth, const std::shared_ptr<PaintableCanvas>& canvas) {
    return BrushStrokeToolOverlay::makeFiltering(BrushStrokeToolOverlay::Kind::filter, brush(), bitDepth, canvas,
                                                 extent, makeFilter(), qic::BlendMode::normal);
}

// ---- sharpen

SharpenTool::SharpenTool(const std::shared_ptr<ImageKitDocumentController>& controller) : FilterBrushTool(controller) {
    setLocalizedName(localizedString("Sharpen"));
    setToolTip(localizedString("Sharpen"));
    setActionName(localizedString("Sharpen"));
}

void SharpenTool::setUp() {
    FilterBrushTool::setUp();
    applyBlurSharpenBrushDefaults(*this);
}

// A brush of 150 gives 3.75; sizes below 80 all get 2 and sizes above 320 all get 8.
double SharpenTool::radius(double brushSize) { return std::max(std::min(brushSize / 40, 8.0), 2.0); }

std::shared_ptr<ci::Filter> SharpenTool::makeFilter() const {
    auto filter = unsharpMaskFilter();
    filter->setValue(ci::kInputRadiusKey, radius(brush().size().value));
    filter->setValue(kInputIntensityKey, 1.0);
    filter->setValue(kInputThresholdKey, 0.0);
    return filter;
}

std::shared_ptr<BrushStrokeToolOverlay>
SharpenTool::makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                                    const std::shared_ptr<PaintableCanvas>& canvas) {
    return BrushStrokeToolOverlay::makeFiltering(BrushStrokeToolOverlay::Kind::filter, brush(), bitDepth, canvas,
                                                 extent, makeFilter(), qic::BlendMode::normal);
}

// ---- smudge

SmudgeTool::SmudgeTool(const std::shared_ptr<ImageKitDocumentController>& controller) : FilterBrushTool(controller) {
    setLocalizedName(localizedString("Smudge"));
    setToolTip(localizedString("Smudge"));
    setActionName(localizedString("Smudge"));
    // Has to precede any use of strength(), which reads its value from the declared options.
    declareOptionSettings(kSmudgeToolSettings);
}

void SmudgeTool::setUp() {
    FilterBrushTool::setUp();
    setRetouchSizeWithoutPressure(*this);
    // Much closer than the 0.33 of blur and sharpen, so the picture is dragged in small steps: a
    // brush of 100 lays a dab every 5 instead of every 33.
    modifyBrush([](Brush& b) { b.setTappingDistance({0.05}); });
}

std::shared_ptr<BrushStrokeToolOverlay>
SmudgeTool::makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                                   const std::shared_ptr<PaintableCanvas>& canvas) {
    if (!canvas->pixelBuffer()) {
        return nullptr;
    }
    auto source = canvas->pixelBufferImage(CoordinateSpace::page);
    auto overlay = BrushStrokeToolOverlay::makeRegular(brush(), bitDepth, canvas, extent, qic::BlendMode::normal);
    if (!overlay || !source) {
        return overlay;
    }
    // Stored only once an overlay exists that will read it, and before the callback is installed,
    // so the first dab already finds this stroke's picture.
    m_sourceImage = std::move(source);
    // The overlay's stroke keeps this callback, so it holds the tool weakly and does not prolong
    // its life; once the tool is gone, the dabs come out empty.
    overlay->brushStroke().tapBrushCallback =
        [weak = std::weak_ptr(std::static_pointer_cast<SmudgeTool>(shared_from_this()))](
            BrushStroke& stroke, const ci::Image& dab, cg::Point point) {
            const auto self = weak.lock();
            return self ? self->smudgeDab(stroke, dab, point) : ci::Image::empty();
        };
    return overlay;
}

ci::Image SmudgeTool::smudgeDab(const BrushStroke& stroke, const ci::Image& dab, cg::Point point) const {
    const cg::Point previous = stroke.lastBrushPoint();
    // With no movement there is no direction to drag in, so the dab lays nothing.
    if (!m_sourceImage || (point.x == previous.x && point.y == previous.y)) {
        return ci::Image::empty();
    }
    // Grown outward to whole pixels, since the raster below needs integer dimensions. The next
    // check keeps empty and infinite extents away from the integer casts and the allocation.
    const cg::Rect area = dab.extent().integral();
    if (area.isEmpty() || !std::isfinite(area.width()) || !std::isfinite(area.height())) {
        return ci::Image::empty();
    }
    // What the stroke has laid so far is dragged on further, over the picture it began on.
    const ci::Image content = stroke.strokeImage()
                                  .compositedOver(*m_sourceImage)
                                  .offset((point.x - previous.x) * strength(), (point.y - previous.y) * strength());
    // Rendered now, over the dab only: the stroke composites the dab into the very raster
    // this reads, which it holds locked meanwhile, so a recipe read later would wait on it.
    const auto width = static_cast<std::int64_t>(area.width());
    const auto height = static_cast<std::int64_t>(area.height());
    // Four floats a pixel make 16 bytes, so an area of 150 by 150 takes 2400 bytes a row and
    // 360,000 in all.
    const std::size_t bytesPerRow = static_cast<std::size_t>(width) * ci::bytesPerPixel(ci::Format::RGBAf);
    std::vector<std::byte> pixels(bytesPerRow * static_cast<std::size_t>(height));
    static const ci::Context& smudgeContext = *new ci::Context(); // never destroyed: renders may outlive exit
    smudgeContext.render(content, area,
                         ci::RenderDestination::memory(pixels.data(), width, height, bytesPerRow, ci::Format::RGBAf));
    // The bitmap itself knows nothing of the page, so it is moved back to where the area lies.
    const ci::Image picked = ci::Image::fromBitmap(pixels, bytesPerRow, width, height, ci::Format::RGBAf)
                                 .offset(area.origin.x, area.origin.y);
    // The white dab serves as a stencil: where it covers half, its premultiplied 0.5 turns an
    // opaque (0.8, 0.4, 0.2, 1) into (0.4, 0.2, 0.1, 0.5), the same colour at half alpha.
    return picked.applyingFilter("CIMultiplyCompositing", {{std::string(ci::kInputBackgroundImageKey), dab}});
}

// ---- group

RetouchToolGroup::RetouchToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller)
    : ToolGroup(controller) {
    // RepairToolGroup passes this same list, so which tools join which group is not decided in
    // either constructor.
    appendTools(*this, paintingToolFamily().tools, controller);
}

} // namespace qik
