#include "QuorvinImageKit/PSD/PSDLayerEffects.hpp"

#include "QuorvinImageKit/Effects/LayerEffects.hpp"

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDVectorMask.hpp"

namespace qik {

namespace {

// The bounds of the path's knots and control points in page pixels; null without a path in use.
cg::Rect vectorMaskBounds(const qio::PSDLayerWrapper& record, const qic::IntegralSize& documentSize) {
    const auto key = qio::vectorMaskKey(record);
    if (!key) {
        return cg::Rect::null();
    }
    qio::PSDVectorMask mask;
    try {
        mask = qio::readPSDVectorMask(record.taggedData.at(*key));
    } catch (const qio::PSDError&) {
        // The mask's own reader says what is wrong with it.
        return cg::Rect::null();
    }
    if (mask.disabled || mask.invert || mask.initialFillAll) {
        return cg::Rect::null();
    }
    cg::Rect bounds = cg::Rect::null();
    const auto w = static_cast<double>(documentSize.width);
    const auto h = static_cast<double>(documentSize.height);
    for (const auto& subpath : mask.subpaths) {
        for (const auto& knot : subpath.knots) {
            for (const cg::Point& p : {knot.preceding, knot.anchor, knot.leaving}) {
                bounds = bounds.unionWith(cg::Rect{p.x * w, p.y * h, 0, 0});
            }
        }
    }
    return bounds;
}

} // namespace

void readPSDEffectsBlocks(ImageLayer& layer, const qio::PSDLayerWrapper& record,
                          const PageContainerCodingContext* context, const qic::IntegralSize& documentSize) {
    const cg::Rect path = vectorMaskBounds(record, documentSize);
    // A layer keeps the effects this version can make: one it cannot (a noise gradient
    // stroke, say) is left out rather than refusing the whole document.
    layer.effects()->readTaggedPSDData(record.taggedData, context, true,
                                       path.isNull() ? record.contentsCGRect() : path);
}

PSDBlocks psdEffectsBlocks(const ImageLayer& layer) { return layer.effects()->taggedPSDData(); }

} // namespace qik
