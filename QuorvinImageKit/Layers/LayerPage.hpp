// LayerPage: what layers and alpha channels ask of the page that holds them, beyond what
// its content asks (CanvasPage). The page
// implements it; layers hold it weakly and never look into the page itself, which they
// only hand on (to canvases, filters and effects) as an opaque pointer.
//
// Main thread only, like the layers.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Geometry.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Editing/CanvasPage.hpp"

#include <memory>

namespace qik {

class AlphaChannel;
class Page;

class LayerPage : public CanvasPage {
public:
    // The page itself, for what is handed it rather than these queries.
    [[nodiscard]] virtual std::shared_ptr<Page> sharedPage() = 0;
    // What identifiers of the page's items are made unique against.
    [[nodiscard]] virtual Identifiable* uniquingReference() = 0;
    [[nodiscard]] virtual double resolution() const = 0;
    // Whether the page draws its layers' effects.
    [[nodiscard]] virtual bool isShowingLayerEffects() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<AlphaChannel>& selectionMask() const = 0;
    // Passes a change of an item's own undo manager (done 0, undone 1, redone 5) on to the
    // document of the page, when it is in one.
    virtual void updateDocumentChangeCount(UndoManaged& item, int change, bool isDiscardable) = 0;
};

} // namespace qik
