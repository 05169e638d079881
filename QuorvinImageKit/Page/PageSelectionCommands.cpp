/*
 * Edits the page's selection mask, a grey canvas in which white is selected and black is not, and
 * names each edit for undo. The three saved-mask commands go through combine, which blends both
 * masks, settles the background grey that stands for everything outside the stored pixels, and
 * writes the result with writeOverBackground. Loading gives the selection a copy of the saved
 * mask's canvas. Names are set after the edits, outside the undo group where there is one.
 */
#include "QuorvinImageKit/Page/PageSelectionCommands.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/SelectionMaskEditing_p.hpp"

#include "QuorvinImageCore/BlendModes/BlendMode.hpp"

#include <algorithm>

namespace qik {

namespace detail {

void setChannelActionName(const AlphaChannel& channel, std::string_view key) {
    if (auto* um = channel.undoManager()) {
        um->setActionName(localizedString(key));
    }
}

void writeOverBackground(PaintableMaskCanvas& canvas, const ci::Image& image, const cg::Rect& rect, int bitDepth) {
    // The background is read at this moment, so a caller that changes it must do so before
    // calling.
    const float grey = canvas.backgroundColor().grayComponent;
    const ci::Image cropped = image.cropped(rect);
    // The constant image has no bounds, so the result is cropped back to the part of the image
    // inside the rectangle. White at half opacity over a background of 0 is written as opaque 0.5.
    const ci::Image written =
        cropped.compositedOver(ci::Image::constant({grey, grey, grey, 1})).cropped(cropped.extent());
    canvas.setPixels(written, rect, CoordinateSpace::page, bitDepth);
}

std::shared_ptr<AlphaChannel> copyOfChannel(const AlphaChannel& channel) { return channel.copy(); }

} // namespace detail

namespace {

enum class Combination { add, subtract, intersect };

void combine(Page& page, const std::shared_ptr<AlphaChannel>& mask, Combination combination) {
    const auto& selection = page.selectionMask();
    if (!mask || mask == selection) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    PaintableMaskCanvas& canvas = *selection->canvas();
    canvas.rasterizeTransform();

    const auto& context = qic::RenderContext::defaultNoCaching();
    const ci::Image a = canvas.outputImage(context).ciImage();
    const ci::Image b = mask->canvas()->outputImage(context).ciImage();
    const qic::BlendMode mode = combination == Combination::add        ? qic::BlendMode::linearDodge
                                : combination == Combination::subtract ? qic::BlendMode::subtract
                                                                       : qic::BlendMode::multiply;
    // The operand order matters for subtract: a selection of 0.75 less a mask of 0.5 leaves 0.25.
    // Intersecting the same two multiplies them to 0.375.
    const ci::Image c = qic::blended(b, a, mode, 1);

    // The union covers each pixel stored by either mask. An infinite one cannot be written as
    // pixels and is refused before the background or pixels change.
    const cg::Rect r = selection->contentExtent().unionWith(mask->contentExtent());
    if (r.isInfinite()) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }

    // Adding leaves its two changes to the event's grouping.
    {
        const fnd::UndoGroup group(combination == Combination::add ? nullptr : selection->undoManager());
        // Outside both masks' pixels the result is the operation applied to the backgrounds.
        const float maskBackground = mask->canvas()->backgroundColor().grayComponent;
        // Only a mask background that decides the result by itself is acted on: white makes add
        // white and subtract black, black makes intersect black. With the opposite extreme the
        // selection's background is already the answer (x + 0, x - 0, x * 1).
        switch (combination) {
        case Combination::add:
            if (maskBackground == 1.0f) {
                canvas.setBackgroundColor(qic::PixelGray32{1.0f});
            }
            break;
        case Combination::subtract:
            if (maskBackground == 1.0f) {
                canvas.setBackgroundColor(qic::PixelGray32{0.0f});
            }
            break;
        case Combination::intersect:
            if (maskBackground == 0.0f) {
                canvas.setBackgroundColor(qic::PixelGray32{0.0f});
            }
            break;
        }
        // Must follow the switch, because the transparent parts are filled with the background
        // just set.
        detail::writeOverBackground(canvas, c, r, page.bitDepth());
    }
    detail::setChannelActionName(*selection, combination == Combination::add        ? "Add To Selection Mask"
                                             : combination == Combination::subtract ? "Subtract From Selection Mask"
                                                                                    : "Intersect With Selection Mask");
}

} // namespace

void selectAll(Page& page) {
    const auto& selection = page.selectionMask();
    {
        // A cleared mask means no selection (all white, no pixels): every pixel of the page
        // is written selected over an unselected background instead.
        const fnd::UndoGroup group(selection->undoManager());
        PaintableMaskCanvas& canvas = *selection->canvas();
        // Clearing comes first, or old pixels outside the page would stay selected over the new
        // background.
        canvas.clearCanvas();
        canvas.setBackgroundColor(qic::PixelGray32{0.0f});
        const cg::Rect whole = page.extent();
        canvas.setPixels(ci::Image::white().cropped(whole), whole, CoordinateSpace::page, page.bitDepth());
    }
    detail::setChannelActionName(*selection, "Select All");
}

void discardSelectionMask(Page& page) {
    // Checked first, so a refused command records no step and no name.
    if (page.selectionMask()->isEmpty()) {
        throw ImageKitError(ImageKitErrorKind::unknown);
    }
    page.selectionMask()->canvas()->clearCanvas();
    detail::setChannelActionName(*page.selectionMask(), "Discard Selection Mask");
}

void invertSelectionMask(Page& page) {
    page.selectionMask()->canvas()->invert(nullptr);
    detail::setChannelActionName(*page.selectionMask(), "Invert Selection Mask");
}

void saveSelectionMask(Page& page) {
    auto copy = detail::copyOfChannel(*page.selectionMask());
    // An index equal to the present count appends: with two saved masks the copy goes in at 2.
    page.addSavedSelectionMask(copy, static_cast<std::int64_t>(page.savedSelectionMasks().size()));
    page.undoManager()->setActionName(localizedString("Save Selection Mask"));
}

void loadSelectionMask(Page& page, const std::shared_ptr<AlphaChannel>& mask) {
    if (!mask || mask == page.selectionMask()) {
        throw ImageKitError(ImageKitErrorKind::unknownError);
    }
    // The canvas is copied so that later edits of the selection do not reach the saved mask. The
    // cast is unchecked and relies on a mask canvas copying to its own type.
    page.selectionMask()->setCanvas(std::static_pointer_cast<PaintableMaskCanvas>(mask->canvas()->copy()));
    detail::setChannelActionName(*page.selectionMask(), "Load Selection Mask");
}

void addSavedMaskToSelectionMask(Page& page, const std::shared_ptr<AlphaChannel>& mask) {
    combine(page, mask, Combination::add);
}

void subtractSavedMaskFromSelectionMask(Page& page, const std::shared_ptr<AlphaChannel>& mask) {
    combine(page, mask, Combination::subtract);
}

void intersectSavedMaskWithSelectionMask(Page& page, const std::shared_ptr<AlphaChannel>& mask) {
    combine(page, mask, Combination::intersect);
}

} // namespace qik
