// The interfaces shared by canvases and their owners.
//
// - Identifiable: what carries a UUID-string identifier (pages, layers, channels,
//   canvases); `allIdentifiables` is the object followed by what it contains. The list
//   holds plain pointers valid while the tree is unchanged (main thread).
// - UndoManaged / CanvasOwner: the owner of a canvas answers the undo manager that
//   records the canvas's changes (a layer: its page's; a channel: its own or its page's).
// - Movable, Rotatable, Flippable: whole-pixel moves, rotations and mirrors of what a
//   tool acts on; each registers the undo of its own change.
// - ToolOverlayProtocol: what a working tool draws over a canvas.
// - Canvas: the image provider behind every layer's content and mask.
//
// Model objects live on the main thread.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageKit/Canvases/PixelBufferTransformAffine.hpp"
#include "QuorvinImageKit/Layers/EditingLocks.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include <memory>
#include <string>
#include <vector>

namespace qik {

class Page;

class Identifiable {
public:
    virtual ~Identifiable() = default;
    [[nodiscard]] virtual const std::string& identifier() const = 0;
    virtual void setIdentifier(std::string identifier) = 0;
    [[nodiscard]] virtual std::vector<Identifiable*> allIdentifiables() = 0;

    // Gives every incoming item that is not itself one of this object's identifiables, and
    // whose identifier one of them already uses, a fresh UUID string.
    void enforceUniqueIDsForIdentifiables(const std::vector<Identifiable*>& incoming);
};

[[nodiscard]] std::string newIdentifier();

class UndoManaged {
public:
    virtual ~UndoManaged() = default;
    [[nodiscard]] virtual fnd::UndoManager* undoManager() const = 0;
};

class CanvasOwner : public virtual UndoManaged {};

class Movable {
public:
    virtual ~Movable() = default;
    [[nodiscard]] virtual bool canBeMoved() const = 0;
    virtual void move(std::int64_t deltaX, std::int64_t deltaY) = 0;
    // Page pixels: empty for no content, infinite for unbounded content.
    [[nodiscard]] virtual cg::Rect contentExtent() const = 0;
};

inline constexpr std::string_view contentExtentDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.Movable.contentExtentDidChangeNotification";

class Rotatable {
public:
    virtual ~Rotatable() = default;
    [[nodiscard]] virtual bool canBeRotated() const = 0;
    virtual void rotate(double degrees, cg::Point anchorPoint) = 0;
};

class Flippable {
public:
    virtual ~Flippable() = default;
    [[nodiscard]] virtual bool canBeFlipped() const = 0;
    virtual void flipHorizontally(cg::Point around) = 0;
    virtual void flipVertically(cg::Point around) = 0;
};

enum class CoordinateSpace { pixelBuffer, page };

class ToolOverlayProtocol {
public:
    virtual ~ToolOverlayProtocol() = default;
    [[nodiscard]] virtual cg::Rect overlayExtent() const = 0;
    [[nodiscard]] virtual CoordinateSpace coordinateSpace() const = 0;
    [[nodiscard]] virtual ci::Image compositing(const ci::Image& image) const = 0;
};

class Canvas : public qic::ImageNode, public Identifiable, public Movable, public Rotatable, public Flippable {
public:
    [[nodiscard]] virtual std::shared_ptr<CanvasOwner> owner() const = 0;
    virtual void setOwner(const std::shared_ptr<CanvasOwner>& owner) = 0;
    [[nodiscard]] virtual const std::string& title() const = 0;
    virtual void setTitle(std::string title) = 0;
    [[nodiscard]] virtual double feather() const = 0;
    virtual void setFeather(double feather) = 0;
    [[nodiscard]] virtual bool isEmpty() const = 0;
    [[nodiscard]] virtual EditingLocks locks() const = 0;
    [[nodiscard]] virtual std::shared_ptr<Page> page() const = 0;
    virtual void setPage(const std::shared_ptr<Page>& page) = 0;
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
