#include "QuorvinImageKit/SelectionTools/SubjectSelectionTool.hpp"

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Image.hpp"
#include "Platform/ci/Context.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/MaximumFilter.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Segmentation/SegmentationCancellation.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LassoSelectionShape.hpp"
#include "QuorvinImageKit/SelectionTools/MarqueeSelectionTools.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <chrono>
#include <cmath>
#include <cstddef>
#include <exception>
#include <memory>

namespace qik {
namespace {

// Waits this long before segmenting, so a burst of changes leads to one run of the last state.
constexpr auto kSubjectSegmentationDelay = std::chrono::milliseconds(30);

[[noreturn]] void subjectInconsistency() { throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency); }

bool subjectMaskCovers(const ci::Image& mask, const qic::IntegralPoint& at) {
    try {
        const auto value = qic::grayValue(mask, at);
        return value && *value > 0.0f;
    } catch (const std::exception&) {
        return false; // a mask that cannot be sampled is not hit
    }
}

} // namespace

ci::Image segmentationHighlightImage(const ci::Image& mask, double radius) {
    const ci::Image t = qic::threshold(mask.compositedOver(ci::Image::black()), 0.5);
    const ci::Image d1 = dilated(t, radius).value_or(t);
    const ci::Image d2 = dilated(t, 2 * radius).value_or(t);
    const ci::Image outside = qic::inverted(t);
    const ci::Image yellow = ci::Image::constant(ci::Color{1, 1, 0, 1});
    const ci::Image a = qik_masked(ci::Image::constant(ci::Color{0.5, 0.5, 0, 0.5}), t);
    const ci::Image b = qik_masked(qik_masked(yellow, d1), outside);
    const ci::Image c = qik_masked(qik_masked(ci::Image::black(), d2), outside);
    return a.compositedOver(b.compositedOver(c));
}

SubjectSelectionTool::SubjectSelectionTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : ShapeSelectionTool(controller) {
    setLocalizedName(localizedString("Subject Mask"));
    setToolTip(localizedString("Subject Mask"));
    setActionName(localizedString("Select Subject"));
}

// A closing window takes its tools along: their run must not go on for nobody.
SubjectSelectionTool::~SubjectSelectionTool() { cancelAutoSegmentation(); }

void SubjectSelectionTool::setSelectionMode(SelectionMode mode) {
    if (mode == m_selectionMode) {
        return;
    }
    m_selectionMode = mode;
    schedulePanelRefresh();
}

void SubjectSelectionTool::setAutoSegmentationMasks(std::vector<ci::Image> masks) {
    m_masks = std::move(masks);
    m_highlighted = -1;
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsUpdateToolOverlay(*this);
    }
    // A hover that came before the masks still finds its object.
    updateHighlight();
}

void SubjectSelectionTool::setHighlightedIndex(int index) {
    if (index == m_highlighted) {
        return;
    }
    m_highlighted = index;
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsUpdateToolOverlay(*this);
    }
}

void SubjectSelectionTool::updateHighlight() {
    if (!m_hoverPagePoint) {
        return;
    }
    const qic::IntegralPoint at(*m_hoverPagePoint);
    int hit = -1;
    for (std::size_t i = 0; i < m_masks.size(); ++i) {
        if (subjectMaskCovers(m_masks[i], at)) {
            hit = static_cast<int>(i); // the last covering mask is the one on top
        }
    }
    setHighlightedIndex(hit);
}

std::optional<ci::Image> SubjectSelectionTool::maskHit(cg::Point pagePoint) const {
    const qic::IntegralPoint at(pagePoint);
    for (const ci::Image& mask : m_masks) {
        if (mask.extent().contains(pagePoint) && subjectMaskCovers(mask, at)) {
            return mask;
        }
    }
    return std::nullopt;
}

void SubjectSelectionTool::startAutoSegmentation() {
    cancelAutoSegmentation();
    const auto page = selectedPage();
    if (!page) {
        return;
    }
    // Pinned here, where the page is written: the worker renders it later, and the page's
    // picture is drawn into again in place by later renders; the objects must be those of
    // the picture now (a change after this restarts the run).
    const ci::Image image =
        page->outputImage(qic::RenderContext::defaultContext()).ciImage().cropped(page->extent()).pinningSurfaces();
    const qtk::CancellationToken token;
    m_autoToken = token;
    const std::uint64_t generation = ++m_autoGeneration;
    const auto services = sharedSegmentationServices();
    const std::weak_ptr<Tool> weak = weak_from_this();
    // Assigned on the main queue only while this run is still the latest one.
    const auto finish = [weak, token, generation](std::vector<ci::Image> masks) {
        dispatch::mainQueue()->async([weak, token, generation, masks = std::move(masks)]() mutable {
            const auto self = std::static_pointer_cast<SubjectSelectionTool>(weak.lock());
            if (!self || token.isCancelled() || generation != self->m_autoGeneration) {
                return;
            }
            self->m_autoToken.reset();
            self->setAutoSegmentationMasks(std::move(masks));
        });
    };
    dispatch::globalQueue(dispatch::QoS::userInitiated)
        ->asyncAfter(dispatch::now() + kSubjectSegmentationDelay, [services, image, token, finish] {
            if (token.isCancelled()) {
                return;
            }
            try {
                const SegmentationCancellationScope scope(token);
                auto segmentation = services->makeSegmentation(image);
                segmentation->performSegmentation();
                token.checkCancellation();
                finish(segmentation->instanceMasks());
            } catch (const qtk::CancellationError&) {
                // a later run or the deactivation took over
            } catch (...) {
                finish({}); // nothing found, or the back end failed: no objects to offer
            }
        });
}

void SubjectSelectionTool::cancelAutoSegmentation() {
    if (m_autoToken) {
        m_autoToken->cancel();
        m_autoToken.reset();
    }
}

void SubjectSelectionTool::observePage(const std::shared_ptr<Page>& page) {
    unobservePage();
    if (!page) {
        return;
    }
    page->addImageConsumer(std::shared_ptr<qic::ImageConsumer>(shared_from_this(), this));
    m_observedPage = page;
}

void SubjectSelectionTool::unobservePage() {
    if (const auto old = m_observedPage.lock()) {
        old->removeImageConsumer(*this);
    }
    m_observedPage.reset();
}

void SubjectSelectionTool::setSelectedPage(const std::shared_ptr<Page>& page) {
    const auto old = selectedPage();
    ShapeSelectionTool::setSelectedPage(page);
    if (old == page) {
        return;
    }
    unobservePage();
    // Another page's objects must never be clicked on this one.
    if (!m_masks.empty() || m_highlighted != -1) {
        setAutoSegmentationMasks({});
    }
    cancelAutoSegmentation();
    if (page && isActive()) {
        startAutoSegmentation();
        observePage(page);
    }
}

void SubjectSelectionTool::didActivate() {
    ShapeSelectionTool::didActivate();
    observePage(selectedPage());
    startAutoSegmentation();
}

void SubjectSelectionTool::willDeactivate() {
    unobservePage();
    cancelAutoSegmentation();
    ShapeSelectionTool::willDeactivate();
}

void SubjectSelectionTool::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& /*rect*/) {
    const auto page = selectedPage();
    if (isActive() && page && &sender == static_cast<qic::ImageProvider*>(page.get())) {
        startAutoSegmentation();
    }
}

void SubjectSelectionTool::mouseExited(const ToolEvent& event) {
    ShapeSelectionTool::mouseExited(event);
    m_hoverPagePoint.reset();
    setHighlightedIndex(-1);
}

void SubjectSelectionTool::mouseMoved(ImageKitView& view, const ToolEvent& event) {
    ShapeSelectionTool::mouseMoved(view, event);
    m_hoverPagePoint = selectionPagePoint(view, event);
    if (m_masks.empty()) {
        setHighlightedIndex(-1);
        return;
    }
    updateHighlight();
}

void SubjectSelectionTool::mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) {
    m_mouseDownPointInView = view.convertPointFromWindow(event.locationInWindow);
    ShapeSelectionTool::mouseDown(view, event, pressure);
}

void SubjectSelectionTool::mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) {
    const cg::Point inView = view.convertPointFromWindow(event.locationInWindow);
    const bool isClick =
        std::hypot(inView.x - m_mouseDownPointInView.x, inView.y - m_mouseDownPointInView.y) <= clickTravel;
    if (m_masks.empty() || !isClick || pageSelectionMaskMover() || selectedPixelsMover()) {
        ShapeSelectionTool::mouseUp(view, event, pressure);
        return;
    }
    endSelectionShape();
    if (const auto mask = maskHit(view.convertPointToPage(inView))) {
        applyShapeImage(mask->compositedOver(ci::Image::black()));
    }
}

void SubjectSelectionTool::drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) {
    ShapeSelectionTool::drawOverlay(view, context, dirtyRect);
    const auto page = selectedPage();
    if (!page || m_highlighted < 0 || static_cast<std::size_t>(m_highlighted) >= m_masks.size()) {
        return;
    }
    const ci::Image mask = m_masks[static_cast<std::size_t>(m_highlighted)].samplingNearest();
    const ci::Image viewMask = view.convertImageFromPage(mask, false);
    const cg::Rect rect = view.convertRectFromPage(page->extent()).integral().intersection(view.visibleRect());
    if (rect.isNull() || rect.isEmpty() || rect.isInfinite()) {
        return;
    }
    const ci::Image highlight = segmentationHighlightImage(viewMask, 1.0).cropped(rect);
    const auto w = static_cast<std::size_t>(rect.width());
    const auto h = static_cast<std::size_t>(rect.height());
    auto pixels = std::make_shared<std::vector<std::byte>>(w * h * 4);
    try {
        static const ci::Context& renderer = *new ci::Context(ci::ContextOptions{.cacheIntermediates = false});
        renderer.render(highlight, rect,
                        ci::RenderDestination::memory(pixels->data(), static_cast<std::int64_t>(w),
                                                      static_cast<std::int64_t>(h), w * 4, ci::Format::ARGB8));
    } catch (const std::exception&) {
        return; // a highlight that cannot be drawn is left out
    }
    const auto picture = cg::Image::make(w, h, cg::PixelFormat::argb8(), w * 4, cg::ColorSpace::sRGB(),
                                         cg::ImageData::sharing(std::move(pixels)));
    if (picture) {
        context.draw(*picture, rect);
    }
}

std::unique_ptr<SelectionShapeBuilder> SubjectSelectionTool::makeSelectionShapeBuilder() {
    const auto self = std::static_pointer_cast<ShapeSelectionTool>(shared_from_this());
    if (m_selectionMode == SelectionMode::lasso) {
        auto lasso = std::make_unique<LassoSelectionShape>(self);
        lasso->setAntiAlias(false);
        return lasso;
    }
    return std::make_unique<RectangleSelectionShape>(self, RectangleSelectionShape::Subtype::rectangle, false);
}

void SubjectSelectionTool::applySelectionShape() {
    std::exception_ptr failure;
    try {
        subjectOfShape();
    } catch (...) {
        failure = std::current_exception();
    }
    endSelectionShape();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void SubjectSelectionTool::subjectOfShape() {
    const auto controller = imageDocumentController();
    QWidget* window = controller ? controller->window() : nullptr;
    const auto page = selectedPage();
    const SelectionShapeBuilder* builder = selectionShapeBuilder();
    if (!window || !page || !builder) {
        subjectInconsistency();
    }
    const cg::Rect area = builder->bounds().integral();
    const ci::Image shape = builder->makeShapeImage();
    const ci::Image image = qic::masked(page->outputImage(qic::RenderContext::defaultContext()).ciImage(), shape)
                                .cropped(area)
                                .cropped(page->extent())
                                .pinningSurfaces();
    if (image.extent().isEmpty() || image.extent().isNull()) {
        systemBeep();
        return;
    }
    const auto self = std::static_pointer_cast<SubjectSelectionTool>(shared_from_this());
    const auto services = sharedSegmentationServices();
    SelectFeatureTask task;
    task.window = window;
    task.label = localizedString("Selecting subject...");
    task.cancelLine = "Did cancel task.";
    task.operation = [self, services, image](const qtk::CancellationToken& token) {
        const SegmentationCancellationScope scope(token);
        auto segmentation = services->makeSegmentation(image);
        segmentation->performSegmentation();
        const auto mask = segmentation->mainSubjectMask();
        if (!mask) {
            throw ImageKitError::makeError(ImageKitErrorKind::machineLearning);
        }
        const ci::Image subject = mask->compositedOver(ci::Image::constant(qic::qik_deviceBlack));
        token.checkCancellation();
        // The dialog has closed when this runs (which may cancel the token): the run was
        // asked last, just above.
        return std::function<void()>([self, subject] { self->applyShapeImage(subject); });
    };
    runSelectFeatureTask(std::move(task));
}

} // namespace qik
