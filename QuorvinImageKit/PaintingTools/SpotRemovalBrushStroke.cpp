#include "QuorvinImageKit/PaintingTools/SpotRemovalBrushStroke.hpp"

#include "Platform/foundation/Log.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/TextureSynthesis/TextureSynthesis.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

namespace qik {
namespace {

constexpr fnd::LogCategory spotRemovalLog{"com.quorvin-it.QuorvinImageKit", "SpotRemoval"};
// Any coverage at all counts as painted, so the faintest edge is filled too.
constexpr double kSpotRemovalCoverageThreshold = 0.0001;

SpotRemovalRunner& spotRemovalRunner() {
    static SpotRemovalRunner runner;
    return runner;
}

void reportSpotRemovalFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const qtk::CancellationError&) {
        spotRemovalLog.log("\"" + std::string(SpotRemovalBrushStroke::canceledLine) + "\"");
    } catch (...) {
        presentError(std::current_exception());
    }
}

} // namespace

void SpotRemovalBrushStroke::setRepairRunner(SpotRemovalRunner runner) { spotRemovalRunner() = std::move(runner); }

const SpotRemovalRunner& SpotRemovalBrushStroke::repairRunner() { return spotRemovalRunner(); }

SpotRemovalBrushStroke::SpotRemovalBrushStroke(std::unique_ptr<BrushStroke> stroke,
                                               const std::shared_ptr<PaintableCanvas>& canvas, const cg::Rect& extent)
    : BrushStrokeToolOverlay(Kind::generator, std::move(stroke), canvas, extent) {}

std::shared_ptr<SpotRemovalBrushStroke> SpotRemovalBrushStroke::make(const std::shared_ptr<Tool>& tool,
                                                                     const Brush& brush, int bitDepth,
                                                                     const std::shared_ptr<PaintableCanvas>& canvas,
                                                                     const cg::Rect& extent, ci::Image sourceImage,
                                                                     std::shared_ptr<TextureSynthesis> textureSynthesis,
                                                                     std::string actionName) {
    if (!canvas || canvas->toolOverlay()) {
        return nullptr;
    }
    auto stroke = BrushStroke::make(brush, bitDepth, true, extent);
    if (!stroke) {
        return nullptr;
    }
    std::shared_ptr<SpotRemovalBrushStroke> overlay(new SpotRemovalBrushStroke(std::move(stroke), canvas, extent));
    overlay->m_tool = tool;
    overlay->m_sourceImage = std::move(sourceImage);
    overlay->m_textureSynthesis = std::move(textureSynthesis);
    overlay->m_actionName = std::move(actionName);
    auto yellow = ci::Filter::named("CIConstantColorGenerator");
    yellow->setValue(ci::kInputColorKey, ci::Color{1, 1, 0, 0.66});
    overlay->setGenerator(std::move(yellow), qic::BlendMode::normal);
    overlay->attach();
    return overlay;
}

bool SpotRemovalBrushStroke::endStroke() {
    const auto canvas = targetCanvas();
    if (!canvas) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    uninstall();
    const auto page = canvas->page();
    if (!page) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    const cg::Rect painted = brushStroke().strokeExtent();
    const cg::Rect repairRect = painted.isNull() ? painted : painted.intersection(m_sourceImage.extent());
    if (repairRect.isNull() || repairRect.isEmpty()) {
        return false;
    }
    // The recipes are built here, on the main thread; the worker only renders them.
    const ci::Image coverage = brushStroke().strokeImage().compositedOver(ci::Image::constant(qic::qik_deviceBlack));
    const ci::Image hardMask = qic::threshold(coverage, kSpotRemovalCoverageThreshold);
    // Nothing is painted outside the stroke: the synthesis need not look for pixels to fill
    // over the whole page. It leaves out what is painted itself, rather than having the
    // sample rendered through the mask's inverse over the whole page.
    const ci::Image fillMask = hardMask.cropped(repairRect.integral());
    const auto size = page->size();
    const cg::Rect pageRect{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
    const int bitDepth = page->bitDepth();
    const auto tool = m_tool.lock();
    const auto controller = tool ? tool->imageDocumentController() : nullptr;

    const auto written = std::make_shared<bool>(false);
    SpotRemovalTask task;
    task.window = controller ? controller->window() : nullptr;
    task.label = localizedString("Spot Removal...");
    task.operation = [synthesis = m_textureSynthesis, sample = m_sourceImage, fillMask, pageRect,
                      bitDepth](qtk::ProgressIndicator* progress, const qtk::CancellationToken& token) {
        const qic::Image sampleImage = qic::Image::image(sample);
        return synthesis
            ->createTexture(sampleImage, pageRect, std::nullopt, sampleImage, qic::Image::mask(fillMask), bitDepth,
                            progress, &token, true)
            .ciImage();
    };
    task.completion = [weakCanvas = std::weak_ptr(canvas), coverage, repairRect, actionName = m_actionName,
                       written](std::optional<ci::Image> filled, std::exception_ptr failure) {
        if (failure || !filled) {
            // The canvas stays as it was: writing its own pixels back would leave an undo
            // step that does nothing.
            reportSpotRemovalFailure(
                failure ? failure
                        : std::make_exception_ptr(ImageKitError::makeError(ImageKitErrorKind::internalInconsistency)));
            return;
        }
        const auto target = weakCanvas.lock();
        const auto targetPage = target ? target->page() : nullptr;
        if (!targetPage) {
            presentError(std::make_exception_ptr(ImageKitError::makeError(ImageKitErrorKind::internalInconsistency)));
            return;
        }
        try {
            // Faded out with the brush's edge, over the canvas as it is, in page coordinates so
            // that a placed canvas gets the repair where it was painted.
            const ci::Image soft = qic::masked(*filled, coverage);
            const auto content = target->pixelBufferImage(CoordinateSpace::page);
            const ci::Image composed = content ? qic::blended(soft, *content, qic::BlendMode::normal, 1) : soft;
            target->setPixels(composed, repairRect, CoordinateSpace::page, targetPage->bitDepth());
            if (auto* undo = target->undoManager()) {
                undo->setActionName(actionName);
            }
            *written = true;
        } catch (...) {
            presentError(std::current_exception());
        }
    };
    if (const auto& runner = spotRemovalRunner()) {
        runner(std::move(task));
        return *written;
    }
    std::optional<ci::Image> filled;
    std::exception_ptr failure;
    try {
        filled = task.operation(nullptr, qtk::CancellationToken());
    } catch (...) {
        failure = std::current_exception();
    }
    task.completion(std::move(filled), failure);
    return *written;
}

} // namespace qik
