// FillCanvas: the content canvas of fill layers. It stores no pixels: its image is its
// FillGenerator's output limited to the canvas extent and optionally feathered. The canvas
// owns its generator for its whole life, is one of its image consumers and relays the
// generator's propertiesDidChangeNotification with itself as object, so that views observe
// the canvas.
//
// Extent: for an absolute fill the page (with its preview extent); for a page- or
// layer-relative fill the reference rectangle, which the owning content layer keeps
// current (the turned-on layer mask's content, else the page rectangle).
//
// CanvasTypes tags the canvas kind of a stored content layer: "Image" (also when absent)
// or "Fill"; decodeContentCanvas() picks the reader by it.
//
// Keyed form (one container; the generator's keys stand beside these): "Identifier" (only
// when isEncodingIdentifier), "Type" = "Fill", "Feather" (only above 0; read clamped into
// 0 ... 1000), then the generator's keys.
//
// Main thread only, except the thumbnail render, which works on a recipe taken on the main
// thread. Made with make() and held by shared_ptr; owner and page are held weakly.
#pragma once

#include "Platform/cg/Image.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace qik {

class FillCanvas;

// Output images of fill canvases rendered already, by canvas. Held by a render context as a
// std::shared_ptr<const FillCanvasRenders> under fillCanvasRendersKey of its user info, they
// are what those canvases answer with, so that one render of a fill serves several recipes.
// Each must be exactly the canvas's own output in that context.
using FillCanvasRenders = std::unordered_map<const FillCanvas*, qic::Image>;
inline constexpr std::string_view fillCanvasRendersKey = "Fill Canvas Renders";

enum class CanvasTypes { imageContent, fill };
[[nodiscard]] std::string_view rawValue(CanvasTypes type);
[[nodiscard]] std::optional<CanvasTypes> canvasTypeWithRawValue(std::string_view raw);

class FillCanvas final : public Canvas, public UndoManaged, public std::enable_shared_from_this<FillCanvas> {
public:
    static constexpr std::string_view featherDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.PaintableCanvas.feather";
    static constexpr std::string_view locksDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.PaintableCanvas.locksDidChangeNotification";
    static constexpr std::string_view thumbnailDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.ThumbnailProvider.ThumbnailDidChangeNotification";
    static constexpr double featherMin = 0;
    static constexpr double featherMax = 1000;

    [[nodiscard]] static std::shared_ptr<FillCanvas> make();
    // Throws the decoder's and the generator reader's errors.
    [[nodiscard]] static std::shared_ptr<FillCanvas> decode(const fnd::Decoder& decoder);
    ~FillCanvas() override;
    FillCanvas(const FillCanvas&) = delete;
    FillCanvas& operator=(const FillCanvas&) = delete;

    // Identity
    [[nodiscard]] const std::string& identifier() const override { return m_identifier; }
    void setIdentifier(std::string identifier) override { m_identifier = std::move(identifier); }
    [[nodiscard]] std::vector<Identifiable*> allIdentifiables() override { return {this}; }
    [[nodiscard]] bool isEncodingIdentifier() const { return m_isEncodingIdentifier; }
    void setEncodingIdentifier(bool value) { m_isEncodingIdentifier = value; }
    [[nodiscard]] const std::string& title() const override { return m_title; }
    void setTitle(std::string title) override { m_title = std::move(title); }

    // Owner and page
    [[nodiscard]] std::shared_ptr<CanvasOwner> owner() const override { return m_owner.lock(); }
    void setOwner(const std::shared_ptr<CanvasOwner>& owner) override { m_owner = owner; }
    [[nodiscard]] fnd::UndoManager* undoManager() const override;
    [[nodiscard]] std::shared_ptr<CanvasPage> page() const override { return m_page.lock(); }
    void setPage(const std::shared_ptr<CanvasPage>& page) override;

    [[nodiscard]] const std::shared_ptr<FillGenerator>& fillGenerator() const { return m_fillGenerator; }
    [[nodiscard]] const cg::Rect& referenceRect() const { return m_referenceRect; }
    void setReferenceRect(const cg::Rect& rect);

    // Clamped into 0 ... 1000 (NaN to 0); a change is undoable as "Undo Change Feather".
    [[nodiscard]] double feather() const override { return m_feather; }
    void setFeather(double feather) override;
    [[nodiscard]] EditingLocks locks() const override { return m_locks; }
    void setLocks(EditingLocks locks);
    [[nodiscard]] bool isEmpty() const override { return false; }
    [[nodiscard]] bool canBeDeleted() const override { return true; }
    [[nodiscard]] PatternTable usedPatterns() const override { return m_fillGenerator->usedPatterns(); }

    [[nodiscard]] cg::Rect outputImageExtent() const override;
    [[nodiscard]] cg::Rect contentExtent() const override { return outputImageExtent(); }
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    // The fill running on `margin` pixels past its extent on every side, as far as the
    // effects of a shape a mask cuts out of it look: the fill does not end at the page, so
    // neither does such a shape. A feathered fill fades at its extent and keeps it.
    [[nodiscard]] cg::Rect extentReaching(double margin) const;
    [[nodiscard]] qic::Image outputImageReaching(const qic::RenderContext& context, double margin) const;
    // Only the canvas's own generator is listened to.
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;

    // Made on first request; afterwards generator changes refresh it 250 ms after the last.
    [[nodiscard]] cg::Image thumbnail() override;

    // Placement goes to the generator: moves and resizes only while the fill is absolute
    // (a relative fill follows its reference); rotations and flips always.
    [[nodiscard]] bool canBeMoved() const override { return true; }
    void move(std::int64_t deltaX, std::int64_t deltaY) override;
    [[nodiscard]] bool canBeRotated() const override { return true; }
    void rotate(double degrees, cg::Point anchorPoint) override;
    [[nodiscard]] bool canBeFlipped() const override { return true; }
    void flipHorizontally(cg::Point around) override;
    void flipVertically(cg::Point around) override;
    void resizeImage(cg::Size from, cg::Size to, PixelBufferTransformAffine::Quality quality) override;
    void convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent) override;
    // A fill has no stored pixels.
    void changeBitDepth(int) override {}
    // A vertical gradient from the middle of the top edge to the middle of the bottom edge,
    // not undoable on its own (a new fill layer's start).
    void alignToPage();

    // A new canvas with its own copy of the generator and this feather; no page or owner.
    [[nodiscard]] std::shared_ptr<FillCanvas> copy() const;

    void encode(fnd::Encoder& encoder) const override;

    [[nodiscard]] const void* notificationObject() const override { return static_cast<const Canvas*>(this); }

private:
    FillCanvas();
    void bindGenerator(const std::shared_ptr<FillGenerator>& generator);
    void rescheduleThumbnail();
    [[nodiscard]] ci::Image thumbnailRecipe() const;
    [[nodiscard]] cg::Image makeThumbnail() const;

    bool m_isEncodingIdentifier = false;
    std::string m_identifier;
    std::weak_ptr<CanvasPage> m_page;
    std::weak_ptr<CanvasOwner> m_owner;
    std::string m_title;
    double m_feather = 0;
    EditingLocks m_locks;
    std::shared_ptr<FillGenerator> m_fillGenerator;
    cg::Rect m_referenceRect = cg::Rect::null();
    std::shared_ptr<dispatch::WorkItem> m_thumbnailWorkItem;
    std::optional<cg::Image> m_thumbnail;
    fnd::ObserverToken m_generatorObservation;
};

// Reads a stored content canvas by its "Type": absent or "Image" a pixel canvas, "Fill" a
// fill canvas; any other text is corrupt data.
[[nodiscard]] std::shared_ptr<Canvas> decodeContentCanvas(const fnd::Decoder& decoder);

} // namespace qik

namespace fnd {

template <>
struct Coding<std::shared_ptr<qik::FillCanvas>> {
    static void encode(Encoder& encoder, const std::shared_ptr<qik::FillCanvas>& canvas) { canvas->encode(encoder); }
    static std::shared_ptr<qik::FillCanvas> decode(const Decoder& decoder) { return qik::FillCanvas::decode(decoder); }
};

} // namespace fnd
