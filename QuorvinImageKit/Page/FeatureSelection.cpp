#include "QuorvinImageKit/Page/FeatureSelection.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/SelectionMaskEditing_p.hpp"

#include "Platform/ci/Filter.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/CoreFilters/ImageProcessorKernels.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"

namespace qik {

namespace {

// Fewer than this many pixels of full coverage is no person, only noise of the matte.
constexpr double kMinimumPersonCoverage = 4.0;

std::string_view actionName(SelectableFeature feature) {
    switch (feature) {
    case SelectableFeature::foreground:
        return "Select Foreground";
    case SelectableFeature::background:
        return "Select Background";
    case SelectableFeature::mainSubject:
        return "Select Main Subject";
    case SelectableFeature::persons:
        return "Select Persons";
    }
    return {};
}

ci::Image personsMask(SegmentationServices& services, const ci::Image& pageImage) {
    const std::optional<ci::Image> matte = services.personMatte(pageImage);
    if (!matte || matte->extent().isEmpty()) {
        throw ImageKitError(ImageKitErrorKind::noSubjectDetected);
    }
    const cg::Rect e = matte->extent();
    const qic::PixelRGBA32 mean = qic::averageColor(*matte, e);
    const double luminance = 0.3 * mean.red() + 0.59 * mean.green() + 0.11 * mean.blue();
    if (luminance * e.width() * e.height() < kMinimumPersonCoverage) {
        throw ImageKitError(ImageKitErrorKind::noSubjectDetected);
    }
    const ci::Image white = ci::Image::white().cropped(e);
    const ci::Image black = ci::Image::black().cropped(e);
    const ci::Image mask =
        white.applyingFilter("CIBlendWithRedMask", {{std::string(ci::kInputBackgroundImageKey), black},
                                                    {std::string(ci::kInputMaskImageKey), *matte}});
    const cg::Rect m = mask.extent();
    const cg::Rect p = pageImage.extent();
    return mask.transformed(cg::AffineTransform::scale(p.width() / m.width(), p.height() / m.height()));
}

} // namespace

FeatureSelectionRecipe featureSelectionRecipe(const Page& page, SelectableFeature feature) {
    const cg::Rect pageRect = page.extent();
    // Pinned here, where the page is written, so a render elsewhere sees the pixels of now.
    const ci::Image pageImage =
        page.outputImage(qic::RenderContext::defaultContext()).ciImage().cropped(pageRect).pinningSurfaces();
    return {feature, pageImage, pageRect, sharedSegmentationServices()};
}

ci::Image segmentFeatureMask(const FeatureSelectionRecipe& recipe) {
    const SelectableFeature feature = recipe.feature;
    const ci::Image& pageImage = recipe.pageImage;
    if (!recipe.services) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    SegmentationServices& services = *recipe.services;
    if (!services.isAvailable(feature)) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    if (feature == SelectableFeature::persons) {
        return personsMask(services, pageImage);
    }
    const auto segmentation = services.makeSegmentation(pageImage);
    segmentation->performSegmentation();
    std::optional<ci::Image> mask;
    switch (feature) {
    case SelectableFeature::foreground:
        mask = segmentation->foregroundMask();
        break;
    case SelectableFeature::background:
        mask = segmentation->backgroundMask();
        break;
    case SelectableFeature::mainSubject:
        mask = segmentation->mainSubjectMask();
        break;
    case SelectableFeature::persons:
        break;
    }
    if (!mask) {
        throw ImageKitError(ImageKitErrorKind::noSubjectDetected);
    }
    return *mask;
}

void selectFeature(Page& page, SelectableFeature feature, SelectionMode mode, double opacity, double feather,
                   const qtk::CancellationToken& cancellation) {
    const ci::Image mask = segmentFeatureMask(featureSelectionRecipe(page, feature));
    if (cancellation.isCancelled()) {
        throw qtk::CancellationError();
    }
    applyFeatureMask(page, feature, mask, mode, opacity, feather);
}

void applyFeatureMask(Page& page, SelectableFeature feature, const ci::Image& m, SelectionMode mode, double opacity,
                      double feather) {
    const cg::Rect pageRect = page.extent();
    PaintableMaskCanvas& canvas = *page.selectionMask()->canvas();
    const fnd::UndoGroup group(page.selectionMask()->undoManager());

    const ci::Image black = ci::Image::constant(qic::qik_deviceBlack);
    ci::Image n = m.compositedOver(black).cropped(pageRect);
    if (feather > 0) {
        n = n.clampedToExtent().applyingGaussianBlur(feather).cropped(pageRect);
    }
    // Only the current pixels take part; the background and density do not.
    ci::Image q = black;
    cg::Rect e = cg::Rect::null();
    if (const auto placed = canvas.pixelBufferImage(CoordinateSpace::page)) {
        q = placed->compositedOver(black);
        e = placed->extent();
    }
    ci::Image combined;
    cg::Rect r = n.extent().unionWith(e);
    switch (mode) {
    case SelectionMode::newSelection:
        combined = qic::blended(n, black, qic::BlendMode::normal, opacity);
        r = n.extent();
        break;
    case SelectionMode::add:
        combined = qic::blended(n, q, qic::BlendMode::screen, opacity);
        break;
    case SelectionMode::subtract:
        combined = qic::blended(n, q, qic::BlendMode::subtract, opacity);
        break;
    case SelectionMode::intersect: {
        // Multiply, as the selection tools intersect. Outside its pixels the current mask
        // is its background colour, so a neutral mask (no pixels, all selected) keeps the
        // whole feature and an empty selection keeps nothing.
        const double g = canvas.backgroundColor().grayComponent;
        const ci::Image backdrop = ci::Image::constant(ci::Color{g, g, g, 1});
        const auto placed = canvas.pixelBufferImage(CoordinateSpace::page);
        const ci::Image current = placed ? placed->compositedOver(backdrop) : backdrop;
        combined = qic::blended(n, current, qic::BlendMode::multiply, opacity);
        break;
    }
    }

    switch (mode) {
    case SelectionMode::newSelection:
        canvas.clearCanvas();
        canvas.setBackgroundColor(qic::PixelGray32{0.0f});
        break;
    case SelectionMode::add:
        // Adding to no selection selects the feature only.
        if (canvas.isEmpty()) {
            canvas.setBackgroundColor(qic::PixelGray32{0.0f});
        }
        break;
    case SelectionMode::subtract:
    case SelectionMode::intersect:
        break;
    }
    if (r.isEmpty()) {
        return;
    }
    detail::writeOverBackground(canvas, combined, r, page.bitDepth());
    detail::setChannelActionName(*page.selectionMask(), actionName(feature));
}

} // namespace qik
