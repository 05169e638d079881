/*
 * Sets up brushes that filter the canvas under the stroke, by tone for dodge and burn and by
 * saturation for the sponge. Both families start from the same brush defaults, applied in setUp
 * after the base class has run. When a stroke begins, makeBrushStrokeOverlay reads the current
 * options, builds a filter from them and hands it with the brush to
 * BrushStrokeToolOverlay::makeFiltering. Dodge and burn share that path in ToneBrushTool and
 * supply their control points through the virtual curvePoints.
 */
#include "QuorvinImageKit/PaintingTools/ToningTools.hpp"

#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/PaintingTools/PaintingToolKinds.hpp"
#include "QuorvinImageKit/PaintingTools/PaintingToolPanels_p.hpp"
#include "QuorvinImageKit/PaintingTools/RetouchBrushDefaults_p.hpp"

#include <algorithm>
#include <cmath>

namespace qik {
namespace {

// A large, soft, half-opaque brush whose hardness does not follow the pen: one assignment per
// step, as each runs the white-brush rule.
void applyToningBrushDefaults(BrushTool& tool) {
    // Each step below reads the brush as the previous one left it and changes one property, so the
    // size chosen here survives the hardness and opacity changes.
    setLargeRetouchBrushSize(tool);
    tool.modifyBrush([](Brush& b) {
        BrushProperty hardness = b.hardness();
        hardness.value = 0;
        b.setHardness(hardness);
    });
    setUnitPropertyWithoutPressure(tool, &Brush::hardness, &Brush::setHardness);
    tool.modifyBrush([](Brush& b) {
        BrushProperty opacity = b.opacity();
        opacity.value = 0.5;
        b.setOpacity(opacity);
    });
    setRetouchTappingDistance(tool);
}

} // namespace

// ---- dodge and burn

ToneBrushTool::ToneBrushTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : FilterBrushTool(controller) {
    declareOptionSettings(kToneBrushToolSettings);
}

void ToneBrushTool::setUp() {
    FilterBrushTool::setUp();
    // Runs after the base setUp, so the toning values replace whatever that call gave the same
    // properties.
    applyToningBrushDefaults(*this);
}

std::shared_ptr<BrushStrokeToolOverlay>
ToneBrushTool::makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                                      const std::shared_ptr<PaintableCanvas>& canvas) {
    CurvesData curves;
    // The virtual call picks the dodge or the burn curve; this method knows nothing else about
    // which tool is painting.
    curves.setPoints(CurvesData::Curve::gray, curvePoints(tonalRange()));
    const std::vector<double> map(curves.grayMap().begin(), curves.grayMap().end());
    auto filter = std::make_shared<qic::QICColorMapFilter>();
    // One gray map serves all three channels, so a neutral pixel stays neutral: equal red, green
    // and blue go in and equal values come out.
    filter->setRedMap(map);
    filter->setGreenMap(map);
    filter->setBlueMap(map);
    return BrushStrokeToolOverlay::makeFiltering(BrushStrokeToolOverlay::Kind::filter, brush(), bitDepth, canvas,
                                                 extent, std::move(filter), qic::BlendMode::normal);
}

DodgeTool::DodgeTool(const std::shared_ptr<ImageKitDocumentController>& controller) : ToneBrushTool(controller) {
    setLocalizedName(localizedString("Dodge"));
    setToolTip(localizedString("Dodge"));
    setActionName(localizedString("Dodge"));
}

CurvesData::Points DodgeTool::curvePoints(TonalRange range) const {
    switch (range) {
    case TonalRange::shadows:
        return {{0, 0}, {0.25, 0.35}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}};
    case TonalRange::midtones:
        return {{0, 0}, {0.5, 0.66}, {1, 1}};
    case TonalRange::highlights:
        return {{0, 0}, {0.25, 0.25}, {0.75, 0.9}, {1, 1}};
    }
    // A value outside the three ranges, possible because tonalRange casts a stored number, gets a
    // curve that changes nothing.
    return CurvesData::identityPoints();
}

BurnTool::BurnTool(const std::shared_ptr<ImageKitDocumentController>& controller) : ToneBrushTool(controller) {
    setLocalizedName(localizedString("Burn"));
    setToolTip(localizedString("Burn"));
    setActionName(localizedString("Burn"));
}

// Bends the same tones as the dodge curves, but downwards and not by equal amounts: midtones drop
// 0.5 to 0.33 where dodge lifts it to 0.66, and highlights drop 0.75 by 0.09 where dodge adds
// 0.15. A burn therefore does not exactly undo a dodge.
CurvesData::Points BurnTool::curvePoints(TonalRange range) const {
    switch (range) {
    case TonalRange::shadows:
        return {{0, 0}, {0.25, 0.15}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}};
    case TonalRange::midtones:
        return {{0, 0}, {0.5, 0.33}, {1, 1}};
    case TonalRange::highlights:
        return {{0, 0}, {0.25, 0.25}, {0.75, 0.66}, {1, 1}};
    }
    return CurvesData::identityPoints();
}

// ---- sponge

SpongeTool::SpongeTool(const std::shared_ptr<ImageKitDocumentController>& controller) : FilterBrushTool(controller) {
    setLocalizedName(localizedString("Color Sponge"));
    setToolTip(localizedString("Color Sponge"));
    setActionName(localizedString("Color Sponge"));
    declareOptionSettings(kSpongeToolSettings);
}

void SpongeTool::setUp() {
    FilterBrushTool::setUp();
    applyToningBrushDefaults(*this);
}

std::optional<SpongeTool::SaturationType> SpongeTool::saturationType(std::int64_t rawValue) {
    // Checked before the cast, which would otherwise yield a value that no enumerator names: 1
    // gives desaturate, while -1 and 2 give nothing.
    if (rawValue < 0 || rawValue > 1) {
        return std::nullopt;
    }
    return static_cast<SaturationType>(rawValue);
}

std::optional<SpongeTool::SaturationMethod> SpongeTool::saturationMethod(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 1) {
        return std::nullopt;
    }
    return static_cast<SaturationMethod>(rawValue);
}

// The two filters have different neutral points. CIColorControls multiplies saturation around 1,
// so 2.0 strengthens colour and 0.0 leaves gray; CIVibrance is neutral at 0, so its two directions
// are 1.0 and -1.0. With the declared defaults, desaturate and vibrance, the amount is -1.0.
std::shared_ptr<ci::Filter> SpongeTool::makeFilter() const {
    const bool saturate = type() == SaturationType::saturate;
    if (method() == SaturationMethod::colorControls) {
        auto filter = ci::Filter::named("CIColorControls");
        filter->setValue("inputSaturation", saturate ? 2.0 : 0.0);
        return filter;
    }
    auto filter = ci::Filter::named("CIVibrance");
    filter->setValue(ci::kInputAmountKey, saturate ? 1.0 : -1.0);
    return filter;
}

std::shared_ptr<BrushStrokeToolOverlay>
SpongeTool::makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                                   const std::shared_ptr<PaintableCanvas>& canvas) {
    return BrushStrokeToolOverlay::makeFiltering(BrushStrokeToolOverlay::Kind::filter, brush(), bitDepth, canvas,
                                                 extent, makeFilter(), qic::BlendMode::normal);
}

// ---- group

AdjustToolGroup::AdjustToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller)
    : ToolGroup(controller) {
    // The same family list also goes to DistortToolGroup; the group passed first is what tells the
    // two calls apart.
    appendTools(*this, paintingToolFamily().tools, controller);
}

} // namespace qik
