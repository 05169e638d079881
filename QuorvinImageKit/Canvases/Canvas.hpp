// The interfaces shared by canvases and their owners.
//
// - CanvasOwner: the owner of a canvas answers the undo manager that records the canvas's
//   changes (a layer: its page's; a channel: its own or its page's).
// - ToolOverlayProtocol: what a working tool draws over a canvas.
// - Canvas: the image provider behind every layer's content and mask. It reaches its page
//   through CanvasPage only.
//
// Identifiable, UndoManaged, Movable, Rotatable and Flippable sit in Editing/, below the
// fill generators and filters that share them.
//
// Model objects live on the main thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageKit/Editing/CanvasPage.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Editing/Identifiable.hpp"
#include "QuorvinImageKit/Editing/Movable.hpp"
#include "QuorvinImageKit/Editing/PixelBufferTransformAffine.hpp"
#include "QuorvinImageKit/Editing/UndoManaged.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailProvider.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qik {

class CanvasOwner : public virtual UndoManaged {};

enum class CoordinateSpace { pixelBuffer, page };

class ToolOverlayProtocol {
public:
    virtual ~ToolOverlayProtocol() = default;
    [[nodiscard]] virtual cg::Rect overlayExtent() const = 0;
    [[nodiscard]] virtual CoordinateSpace coordinateSpace() const = 0;
    [[nodiscard]] virtual ci::Image compositing(const ci::Image& image) const = 0;
};

class Canvas : public qic::ImageNode,
               public Identifiable,
               public Movable,
               public Rotatable,
               public Flippable,
               public ThumbnailProvider {
public:
    [[nodiscard]] virtual std::shared_ptr<CanvasOwner> owner() const = 0;
    virtual void setOwner(const std::shared_ptr<CanvasOwner>& owner) = 0;
    [[nodiscard]] virtual const std::string& title() const = 0;
    virtual void setTitle(std::string title) = 0;
    [[nodiscard]] virtual double feather() const = 0;
    virtual void setFeather(double feather) = 0;
    [[nodiscard]] virtual bool isEmpty() const = 0;
    [[nodiscard]] virtual EditingLocks locks() const = 0;
    [[nodiscard]] virtual std::shared_ptr<CanvasPage> page() const = 0;
    virtual void setPage(const std::shared_ptr<CanvasPage>& page) = 0;
    [[nodiscard]] virtual bool canBeDeleted() const = 0;
    // The library patterns the canvas draws with, by identifier.
    [[nodiscard]] virtual PatternTable usedPatterns() const = 0;
    virtual void changeBitDepth(int bitDepth) = 0;
    virtual void convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to,
                                   cg::RenderingIntent intent) = 0;
    virtual void resizeImage(cg::Size from, cg::Size to, PixelBufferTransformAffine::Quality quality) = 0;
    virtual void encode(fnd::Encoder& encoder) const = 0;
};

} // namespace qik
