/*
 * Limits brush dabs to the parts of a layer that resemble a background colour. Mouse down prepares
 * the sample buffer before the base class starts the stroke; the stroke's callbacks then refresh
 * the colour and the mask, and each dab is cut by the latest mask before it is laid. The two
 * concrete brushes differ mainly in the overlay they wrap with these callbacks, in the preset rows
 * they leave out and in whether they can go on without a sample buffer. The state of a stroke
 * lives in the tool, not in the overlay.
 */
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

// The anti-aliased mask takes no tolerance of 0; there the exact colour is meant, and an
// edge graded by similarity has nothing to grade.
ci::Image samplingColorMask(const ci::Image& image, const ci::Color& color, double tolerance, bool antiAlias) {
    const auto antiAliasing = antiAlias && tolerance > 0 ? qic::EdgeAntiAliasing::on : qic::EdgeAntiAliasing::off;
    return qic::selectionMask(image, color, tolerance, antiAliasing);
}

ci::Color samplingPixelColor(const qic::AnyPixel& pixel) {
    return std::visit([](const auto& p) { return p.ciColor(); }, pixel);
}

} // namespace

std::optional<BackgroundColorSampling> backgroundColorSampling(std::int64_t rawValue) {
    // Other numbers are refused rather than clamped, so the cast only produces declared modes.
    if (rawValue < 0 || rawValue > 2) {
        return std::nullopt;
    }
    return static_cast<BackgroundColorSampling>(rawValue);
}

std::string_view string(BackgroundColorSampling sampling) {
    // Indexes the table by raw value, so its entries must stay in the order of the enum: 1 has to
    // remain "Continuous".
    return kBackgroundColorSamplingChoices[static_cast<std::size_t>(sampling)].presetName;
}

std::optional<BackgroundColorSampling> backgroundColorSamplingFromString(std::string_view string) {
    for (const SettingChoice& item : kBackgroundColorSamplingChoices) {
        if (item.presetName == string) {
            return static_cast<BackgroundColorSampling>(item.value);
        }
    }
    return std::nullopt;
}

// ---- shared sampling

SamplingBrushTool::SamplingBrushTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : RegularBrushTool(controller) {
    declareOptionSettings(kSamplingBrushToolSettings);
}

void SamplingBrushTool::setCustomBackgroundColor(const qic::PixelRGBA32& color) {
    // The exchange stores the new colour and hands back the old one for the comparison, so setting
    // an equal colour queues no refresh.
    if (!(std::exchange(m_customBackgroundColor, color) == color)) {
        refreshPaintingToolPanelsLater(*this);
    }
}

double SamplingBrushTool::effectiveTolerance(double pressure) const {
    const double t = tolerance();
    const double f = tolerancePressureFactor();
    // With a tolerance of 0.25, a factor of 0.4 and a pressure of 0.5 this gives 0.05 + 0.15 =
    // 0.2. A factor of 0 ignores the pressure; a factor of 1 at no pressure gives 0, which also
    // switches the mask's edge softening off.
    return t * pressure * f + t * (1 - f);
}

std::vector<qtk::PresetSettingPtr> SamplingBrushTool::presetSettings() const {
    // The sampling rows lead, as they always have.
    std::vector<qtk::PresetSettingPtr> rows = optionSettings().presetSettings();
    const auto isDeclared = [](std::string_view name) {
        return std::ranges::any_of(kSamplingBrushToolSettings,
                                   [name](const SettingDeclaration& setting) { return setting.presetKey == name; });
    };
    for (auto& row : RegularBrushTool::presetSettings()) {
        // A base row bearing the name of a declared option is dropped, as that option's row is
        // already in the list; the subclass then rules out what it does not save.
        if (!isDeclared(row->name()) && !leavesOutPresetRow(row->name())) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void SamplingBrushTool::mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) {
    // The previous stroke belongs in the sample of this one.
    finishPendingCommit();
    const auto page = selectedPage();
    const auto canvas = std::dynamic_pointer_cast<PaintableImageCanvas>(targetCanvas());
    // The checks up to the page test come before any sampling state is touched, and returning here
    // skips the base handler, so a refused click starts no stroke.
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
    // Cleared for each stroke, or the Once mode would keep the colour of an earlier one. The
    // colour itself is left in place until a new one is taken.
    m_hasSampledInStroke = false;
    // Cropped first, so parts of the layer that lie beyond the page stay out of the sample.
    const ci::Image opaqueLayer = qik_transparencyRemoved(layerImage->cropped(pageRect), false);
    try {
        m_sampleBuffer = qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, page->bitDepth(), opaqueLayer,
                                                       pageRect, std::string(sampleBufferTitle));
    } catch (...) {
        m_sampleBuffer.reset();
        // The eraser passes the failure on before a stroke exists. Colour replacement continues
        // with no buffer, whereupon updateColorMask does nothing and maskDab returns the dabs
        // whole.
        if (needsSampleBuffer()) {
            throw;
        }
    }
    if (backgroundColorSampling() == BackgroundColorSampling::customColor) {
        m_currentBackgroundColor = qic::AnyPixel(m_customBackgroundColor);
        // Emptied first, so that without a buffer no older mask is applied.
        m_colorMask.reset();
        if (m_sampleBuffer) {
            // Uses the plain tolerance, as no callback has reported a pressure yet;
            // updateColorMask later rebuilds the mask with the effective one.
            m_colorMask = samplingColorMask((**m_sampleBuffer).image(), m_customBackgroundColor.ciColor(), tolerance(),
                                            antiAlias());
        }
    }
    // Comes last, because the stroke it starts relies on the buffer, the mask and the flag set
    // above.
    RegularBrushTool::mouseDown(view, event, pressure);
}

void SamplingBrushTool::mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) {
    // The background colour is not dropped with the other two, so currentBackgroundColor() still
    // reports it after the stroke.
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
    // One handler serves begin, pressure and continue alike, so the mask follows both the movement
    // and the pressure of the pen.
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
        // If the tool is gone the dab passes through uncut.
        return self ? self->maskDab(dab) : dab;
    };
    return overlay;
}

void SamplingBrushTool::updateColorMask(cg::Point point, double pressure, std::int64_t tapCount) {
    if (!m_sampleBuffer) {
        return;
    }
    // The custom mode never samples here: it keeps the colour set at mouse down and only has its
    // mask rebuilt below.
    const bool samples =
        backgroundColorSampling() == BackgroundColorSampling::continuous ||
        (backgroundColorSampling() == BackgroundColorSampling::once && tapCount == 0 && !m_hasSampledInStroke);
    if (samples) {
        // Selects the pixel the point falls in: (12.9, 7.2) reads column 12, row 7.
        const auto x = static_cast<std::int64_t>(std::trunc(point.x));
        const auto y = static_cast<std::int64_t>(std::trunc(point.y));
        // When the buffer has no pixel to give, the last colour stays and the flag is not set, so
        // the Once mode has not used up its sample.
        if (auto pixel = (**m_sampleBuffer).subscript(x, y)) {
            m_currentBackgroundColor = *pixel;
            m_hasSampledInStroke = true;
        }
    }
    if (!m_currentBackgroundColor) {
        return;
    }
    try {
        // Rebuilt on each call even if the colour is unchanged, since the pressure may have
        // altered the tolerance.
        m_colorMask = samplingColorMask((**m_sampleBuffer).image(), samplingPixelColor(*m_currentBackgroundColor),
                                        effectiveTolerance(pressure), antiAlias());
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

// Neither row would have an effect: the eraser overlay is given no blend mode and its colour is
// fixed to black.
bool BackgroundEraserTool::leavesOutPresetRow(std::string_view rowName) const {
    return rowName == "Mode" || rowName == "Color";
}

std::shared_ptr<BrushStrokeToolOverlay>
BackgroundEraserTool::makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                                             const std::shared_ptr<PaintableCanvas>& canvas) {
    // A copy, so the tool's own brush keeps its colour while the overlay works with opaque black.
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
    // Goes through the override below, which accepts this mode; from here on the tool holds one of
    // its four permitted modes.
    setBlendMode(qic::BlendMode::color);
}

void ColorReplacementBrushTool::setUp() {
    SamplingBrushTool::setUp();
    modifyBrush([](Brush& b) { b.setColor({1, 0, 0, 1}); });
    modifyBrush([](Brush& b) { b.setSizeValue(std::floor(std::min(80.0, Brush::maxSize))); });
}

void ColorReplacementBrushTool::setBlendMode(qic::BlendMode mode) {
    // Remembered because the base setter runs before the mode is judged: asking for normal while
    // color is set calls it with normal and then with color again.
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

// The mode row is kept, unlike the eraser's, as the blend mode is a real choice for this brush.
bool ColorReplacementBrushTool::leavesOutPresetRow(std::string_view rowName) const { return rowName == "Color"; }

std::shared_ptr<BrushStrokeToolOverlay>
ColorReplacementBrushTool::makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                                                  const std::shared_ptr<PaintableCanvas>& canvas) {
    // Brush and blend mode are read as the overlay is made, so each stroke begins with the
    // settings of that moment.
    return withSamplingCallbacks(BrushStrokeToolOverlay::makeRegular(brush(), bitDepth, canvas, extent, blendMode()));
}

} // namespace qik
