#include "QuorvinImageKit/PaintingTools/SamplingBrushTools.hpp"

#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/PaintingTools/PaintingToolPanels_p.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qik {
namespace {

constexpr std::array<std::string_view, 3> kSamplingStrings{"Once", "Continuous", "Custom Color"};
constexpr std::string_view kSamplingPresetKey = "Background Sampling";
constexpr std::string_view kSamplingTolerancePresetKey = "Tolerance";
constexpr std::string_view kSamplingTolerancePressurePresetKey = "Tolerance Pressure";

// The anti-aliased mask takes no tolerance of 0; there the exact colour is meant, and an
// edge graded by similarity has nothing to grade.
ci::Image samplingColorMask(const ci::Image& image, const ci::Color& color, double tolerance, bool antiAlias) {
    const auto antiAliasing = antiAlias && tolerance > 0 ? qic::EdgeAntiAliasing::on : qic::EdgeAntiAliasing::off;
    return qic::selectionMask(image, color, tolerance, antiAliasing);
}

ci::Color samplingPixelColor(const qic::AnyPixel& pixel) {
    return std::visit([](const auto& p) { return p.ciColor(); }, pixel);
}

std::optional<double> samplingPresetNumber(const fnd::plist::Dictionary& settings, std::string_view key) {
    const fnd::plist::Value* value = settings.find(key);
    const double* number = value ? value->getIf<double>() : nullptr;
    return number ? std::optional(*number) : std::nullopt;
}

} // namespace

std::optional<BackgroundColorSampling> backgroundColorSampling(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 2) {
        return std::nullopt;
    }
    return static_cast<BackgroundColorSampling>(rawValue);
}

std::string_view string(BackgroundColorSampling sampling) {
    return kSamplingStrings[static_cast<std::size_t>(sampling)];
}

std::optional<BackgroundColorSampling> backgroundColorSamplingFromString(std::string_view string) {
    for (std::size_t i = 0; i < kSamplingStrings.size(); ++i) {
        if (kSamplingStrings[i] == string) {
            return static_cast<BackgroundColorSampling>(i);
        }
    }
    return std::nullopt;
}

// ---- shared sampling

SamplingBrushTool::SamplingBrushTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : RegularBrushTool(controller) {}

void SamplingBrushTool::setBackgroundColorSampling(BackgroundColorSampling sampling) {
    if (std::exchange(m_backgroundColorSampling, sampling) != sampling) {
        refreshPaintingToolPanelsLater(*this);
    }
}

void SamplingBrushTool::setCustomBackgroundColor(const qic::PixelRGBA32& color) {
    if (!(std::exchange(m_customBackgroundColor, color) == color)) {
        refreshPaintingToolPanelsLater(*this);
    }
}

void SamplingBrushTool::setTolerance(double tolerance) {
    const double clamped = std::clamp(tolerance, 0.0, 1.0);
    if (std::exchange(m_tolerance, clamped) != clamped) {
        refreshPaintingToolPanelsLater(*this);
    }
}

void SamplingBrushTool::setTolerancePressureFactor(double factor) {
    const double clamped = std::clamp(factor, 0.0, 1.0);
    if (std::exchange(m_tolerancePressureFactor, clamped) != clamped) {
        refreshPaintingToolPanelsLater(*this);
    }
}

void SamplingBrushTool::setAntiAlias(bool antiAlias) {
    if (std::exchange(m_antiAlias, antiAlias) == antiAlias) {
        return;
    }
    if (const auto controller = imageDocumentController()) {
        controller->invalidateRestorableState();
    }
}

double SamplingBrushTool::effectiveTolerance(double pressure) const {
    const double t = m_tolerance;
    const double f = m_tolerancePressureFactor;
    return t * pressure * f + t * (1 - f);
}

std::vector<qtk::PresetSettingPtr> SamplingBrushTool::presetSettings() const {
    std::vector<qtk::PresetSettingPtr> rows{
        std::make_shared<qtk::PresetSetting>(std::string(kSamplingPresetKey),
                                             fnd::plist::Value(std::string(string(m_backgroundColorSampling)))),
        std::make_shared<qtk::PresetSetting>(std::string(kSamplingTolerancePresetKey), fnd::plist::Value(m_tolerance)),
        std::make_shared<qtk::PresetSetting>(std::string(kSamplingTolerancePressurePresetKey),
                                             fnd::plist::Value(m_tolerancePressureFactor)),
    };
    for (auto& row : RegularBrushTool::presetSettings()) {
        if (!leavesOutPresetRow(row->name())) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void SamplingBrushTool::applyPreset(const fnd::plist::Dictionary& settings) {
    RegularBrushTool::applyPreset(settings);
    if (const fnd::plist::Value* value = settings.find(kSamplingPresetKey)) {
        if (const std::string* text = value->getIf<std::string>()) {
            if (const auto sampling = backgroundColorSamplingFromString(*text)) {
                setBackgroundColorSampling(*sampling);
            }
        }
    }
    if (const auto tolerance = samplingPresetNumber(settings, kSamplingTolerancePresetKey)) {
        setTolerance(*tolerance);
    }
    if (const auto factor = samplingPresetNumber(settings, kSamplingTolerancePressurePresetKey)) {
        setTolerancePressureFactor(*factor);
    }
}

void SamplingBrushTool::mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) {
    // The previous stroke belongs in the sample of this one.
    finishPendingCommit();
    const auto page = selectedPage();
    const auto canvas = std::dynamic_pointer_cast<PaintableImageCanvas>(targetCanvas());
    if (!page || !canvas || canvas->locks().containsAny(EditingLocks::contentLocked | EditingLocks::editingLocked) ||
        !canvas->pixelBuffer()) {
        systemBeep();
        return;
    }
    const auto layerImage = canvas->pixelBufferImage(CoordinateSpace::page);
    const auto size = page->size();
    const cg::Rect pageRect{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
    const cg::Point p = view.convertPointToPage(view.convertPointFromWindow(event.locationInWindow));
    if (!layerImage || !pageRect.contains(p)) {
        systemBeep();
        return;
    }
    m_hasSampledInStroke = false;
    const ci::Image opaqueLayer = qik_transparencyRemoved(layerImage->cropped(pageRect), false);
    try {
        m_sampleBuffer = qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, page->bitDepth(), opaqueLayer,
                                                       pageRect, std::string(sampleBufferTitle));
    } catch (...) {
        m_sampleBuffer.reset();
        if (needsSampleBuffer()) {
            throw;
        }
    }
    if (m_backgroundColorSampling == BackgroundColorSampling::customColor) {
        m_currentBackgroundColor = qic::AnyPixel(m_customBackgroundColor);
        m_colorMask.reset();
        if (m_sampleBuffer) {
            m_colorMask = samplingColorMask((**m_sampleBuffer).image(), m_customBackgroundColor.ciColor(), m_tolerance,
                                            m_antiAlias);
        }
    }
    RegularBrushTool::mouseDown(view, event, pressure);
}

void SamplingBrushTool::mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) {
    m_sampleBuffer.reset();
    m_colorMask.reset();
    RegularBrushTool::mouseUp(view, event, pressure);
}

std::shared_ptr<BrushStrokeToolOverlay>
SamplingBrushTool::withSamplingCallbacks(std::shared_ptr<BrushStrokeToolOverlay> overlay) {
    if (!overlay) {
        return overlay;
    }
    const std::weak_ptr weak = std::static_pointer_cast<SamplingBrushTool>(shared_from_this());
    const auto update = [weak](BrushStroke& stroke, cg::Point point, double pressure) {
        if (const auto self = weak.lock()) {
            self->updateColorMask(point, pressure, stroke.tapCount());
        }
    };
    BrushStroke& stroke = overlay->brushStroke();
    stroke.beginStrokeCallback = update;
    stroke.tabletPressureCallback = update;
    stroke.continueStrokeCallback = update;
    stroke.tapBrushCallback = [weak](BrushStroke&, const ci::Image& dab, cg::Point) {
        const auto self = weak.lock();
        return self ? self->maskDab(dab) : dab;
    };
    return overlay;
}

void SamplingBrushTool::updateColorMask(cg::Point point, double pressure, std::int64_t tapCount) {
    if (!m_sampleBuffer) {
        return;
    }
    const bool samples =
        m_backgroundColorSampling == BackgroundColorSampling::continuous ||
        (m_backgroundColorSampling == BackgroundColorSampling::once && tapCount == 0 && !m_hasSampledInStroke);
    if (samples) {
        const auto x = static_cast<std::int64_t>(std::trunc(point.x));
        const auto y = static_cast<std::int64_t>(std::trunc(point.y));
        if (auto pixel = (**m_sampleBuffer).subscript(x, y)) {
            m_currentBackgroundColor = *pixel;
            m_hasSampledInStroke = true;
        }
    }
    if (!m_currentBackgroundColor) {
        return;
    }
    try {
        m_colorMask = samplingColorMask((**m_sampleBuffer).image(), samplingPixelColor(*m_currentBackgroundColor),
                                        effectiveTolerance(pressure), m_antiAlias);
    } catch (const std::exception&) {
        // The following dabs act unmasked until a later call succeeds.
        m_colorMask.reset();
    }
}

ci::Image SamplingBrushTool::maskDab(const ci::Image& dab) const {
    return m_colorMask ? qic::masked(dab, *m_colorMask) : dab;
}

// ---- background eraser

BackgroundEraserTool::BackgroundEraserTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : SamplingBrushTool(controller) {
    setLocalizedName(localizedString("Background Eraser"));
    setToolTip(localizedString("Background Eraser"));
    setActionName(localizedString("Background Eraser"));
}

void BackgroundEraserTool::setUp() {
    SamplingBrushTool::setUp();
    modifyBrush([](Brush& b) { b.setSizeValue(std::floor(std::min(80.0, Brush::maxSize))); });
}

bool BackgroundEraserTool::leavesOutPresetRow(std::string_view rowName) const {
    return rowName == "Mode" || rowName == "Color";
}

std::shared_ptr<BrushStrokeToolOverlay>
BackgroundEraserTool::makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                                             const std::shared_ptr<PaintableCanvas>& canvas) {
    Brush black = brush();
    black.setColor({0, 0, 0, 1});
    return withSamplingCallbacks(BrushStrokeToolOverlay::makeEraser(black, bitDepth, canvas, extent));
}

// ---- colour replacement

ColorReplacementBrushTool::ColorReplacementBrushTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : SamplingBrushTool(controller) {
    setLocalizedName(localizedString("Color Replacement Brush"));
    setToolTip(localizedString("Color Replacement Brush"));
    setActionName(localizedString("Color Replacement Brush"));
    setBlendMode(qic::BlendMode::color);
}

void ColorReplacementBrushTool::setUp() {
    SamplingBrushTool::setUp();
    modifyBrush([](Brush& b) { b.setColor({1, 0, 0, 1}); });
    modifyBrush([](Brush& b) { b.setSizeValue(std::floor(std::min(80.0, Brush::maxSize))); });
}

void ColorReplacementBrushTool::setBlendMode(qic::BlendMode mode) {
    const qic::BlendMode previous = blendMode();
    RegularBrushTool::setBlendMode(mode);
    switch (mode) {
    case qic::BlendMode::hue:
    case qic::BlendMode::saturation:
    case qic::BlendMode::color:
    case qic::BlendMode::luminosity:
        return;
    default:
        RegularBrushTool::setBlendMode(previous);
    }
}

bool ColorReplacementBrushTool::leavesOutPresetRow(std::string_view rowName) const { return rowName == "Color"; }

std::shared_ptr<BrushStrokeToolOverlay>
ColorReplacementBrushTool::makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                                                  const std::shared_ptr<PaintableCanvas>& canvas) {
    return withSamplingCallbacks(BrushStrokeToolOverlay::makeRegular(brush(), bitDepth, canvas, extent, blendMode()));
}

} // namespace qik
