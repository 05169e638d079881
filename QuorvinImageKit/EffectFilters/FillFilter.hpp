// FillFilter: replaces its input with fill content: a constant colour, the pattern's tile
// repeated over the plane and placed by `patternTransform`, or a colour gradient between two
// page points. Applied, masked, blended, previewed, undone and stored like every filter; the
// fill command, the paint bucket and the stroke filter (a subclass) use it as their content.
//
// Change protocol. Every content setter compares the new value with the old one (the
// placement after its scale is held within scaleMin ... scaleMax) and does nothing when they
// are equal; otherwise it registers an undo action (no action name; none without a page or
// while previewing) that assigns the old value back through the same setter, refreshes the
// panes later on the main queue and tells the change observer that the filter did change.
// The content type, the placement and the two end points also ask the editing tools to redraw
// their overlay, so the handles follow. Decoding stores fields directly.
//
// On the canvas: colour content has no handle; pattern content drags its origin from a press
// anywhere; gradient content drags the end point within the pointer's reach (the start first).
//
// Keyed form, beside the base keys: "Version" 1, "Fill Type" ("Color", "Pattern",
// "Gradient") and the part of that content only: "Color" (four floats); "Pattern" { "Pattern"
// (whole, for self-contained contexts) or "Identifier", "Transform" unless identity };
// "Gradient" { "Gradient", "Type", "Dither", "Endpoints" (two points) }. Reading takes every
// part present; "Version" 2 or more fails with ImageKitError code 107, a missing pattern or a
// number of end points other than two with CocoaError 259. Presets add "Color" (the colour's
// text form) to the base entries. Layered files: the fill blocks "SoCo", "GdFl", "PtFl"
// (FillFilterPSD.cpp).
//
// Setters on the main thread; filteredImage() only reads fields and builds a recipe on any
// thread that renders. A gradient's placement read from a layered file is resolved on the
// main thread as soon as the filter has a page (at the read, or when a page is attached), so
// no render changes a setting.
#pragma once

#include "QuorvinImageCore/Gradients/ColorGradient.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"
#include "QuorvinImageKit/Editing/Movable.hpp"
#include "QuorvinImageKit/Editing/PixelBufferTransformAffine.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Filters/RepresentableByTaggedPSDData.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qik {

class FillFilter : public Filter,
                   public Movable,
                   public Rotatable,
                   public Flippable,
                   public RepresentableByTaggedPSDData {
public:
    enum class ContentType { color, pattern, gradient };

    // A gradient read from a layered file keeps its placement relative to the page or the
    // layer until the first render knows that rectangle.
    struct ReadPSDInfo {
        enum class Reference { page, layer };
        Reference reference = Reference::layer;
        // The gradient's size as a fraction of the distance from the rectangle's centre to its
        // edge along the angle.
        double scale = 1;
        // The centre's shift from the rectangle's centre, in fractions of its width and height.
        cg::Vector offset{0, 0};
        // Degrees, page coordinates (y down).
        double angle = 0;
        // What the layer covers (page coordinates), when the reader knows it; a layer-aligned
        // gradient is laid out across it, else across the page.
        cg::Rect layerBounds = cg::Rect::null();
    };

    static constexpr std::string_view filterName = "Fill";
    static constexpr double scaleMin = 0.001;
    static constexpr double scaleMax = 1000;
    // The points offered to the canvas editing (page coordinates).
    static constexpr std::string_view gradientFromPointKeyPath = "gradientFromPoint";
    static constexpr std::string_view gradientToPointKeyPath = "gradientToPoint";
    static constexpr std::string_view patternOriginKeyPath = "patternOrigin";

    // "Color", "Pattern", "Gradient"; none for another text.
    [[nodiscard]] static std::string_view rawValue(ContentType type);
    [[nodiscard]] static std::optional<ContentType> contentTypeWithRawValue(std::string_view raw);
    [[nodiscard]] static std::string localizedName(ContentType type);

    [[nodiscard]] static std::shared_ptr<FillFilter> make();
    [[nodiscard]] static std::shared_ptr<FillFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "FillFilter"; }
    [[nodiscard]] bool hasPresets() const override { return true; }
    [[nodiscard]] bool hasResetButton() const override { return false; }

    // ---- Content.
    [[nodiscard]] ContentType contentType() const { return m_contentType; }
    void setContentType(ContentType type);
    [[nodiscard]] const qic::PixelRGBA32& color() const { return m_color; }
    void setColor(const qic::PixelRGBA32& color);
    [[nodiscard]] const std::shared_ptr<Pattern>& pattern() const { return m_pattern; }
    // Compared by object; a null pattern is ignored.
    void setPattern(const std::shared_ptr<Pattern>& pattern);
    [[nodiscard]] const PixelBufferTransformAffine& patternTransform() const { return m_patternTransform; }
    // Both scale factors held within scaleMin ... scaleMax first (NaN as scaleMin).
    void setPatternTransform(const PixelBufferTransformAffine& transform);
    [[nodiscard]] const qic::ColorGradient& gradient() const { return m_gradient; }
    virtual void setGradient(const qic::ColorGradient& gradient);
    [[nodiscard]] qic::GradientType gradientType() const { return m_gradientType; }
    void setGradientType(qic::GradientType type);
    [[nodiscard]] bool gradientDither() const { return m_gradientDither; }
    void setGradientDither(bool dither);
    [[nodiscard]] cg::Point gradientFromPoint() const { return m_gradientFromPoint; }
    void setGradientFromPoint(cg::Point point);
    [[nodiscard]] cg::Point gradientToPoint() const { return m_gradientToPoint; }
    void setGradientToPoint(cg::Point point);
    [[nodiscard]] const std::optional<ReadPSDInfo>& readPSDInfo() const { return m_readPSDInfo; }
    // Also resolves a pending placement, without undo: attaching is no edit of the document.
    void setPage(const std::shared_ptr<CanvasPage>& page) override;

    // The gradient across the rectangle's height through its centre: from (midX, maxY) to
    // (midX, minY), each an undoable step of its own.
    void alignTo(const cg::Rect& rect);
    // The colour only; a failed conversion throws and keeps it.
    void convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent) override;
    // Levels the gradient is dithered to: none when off, 255 on an 8-bit page, else 65535.
    [[nodiscard]] std::optional<std::int64_t> ditherLevels() const;
    // The content over the plane, not cropped: colour and pattern are infinite.
    [[nodiscard]] ci::Image contentImage() const;

    // ---- Geometry: the pattern origin and both end points follow the layer, whatever the
    // content type; a flip mirrors the end points (an angle gradient also runs reversed) and
    // keeps the pattern placement.
    [[nodiscard]] bool canBeMoved() const override { return true; }
    void move(std::int64_t deltaX, std::int64_t deltaY) override;
    [[nodiscard]] cg::Rect contentExtent() const override { return cg::Rect::null(); }
    [[nodiscard]] bool canBeRotated() const override { return true; }
    void rotate(double degrees, cg::Point anchorPoint) override;
    [[nodiscard]] bool canBeFlipped() const override { return true; }
    void flipHorizontally(cg::Point around) override;
    void flipVertically(cg::Point around) override;

    // ---- Canvas editing.
    [[nodiscard]] std::vector<std::string_view> draggablePointKeyPaths() const override;
    [[nodiscard]] std::optional<cg::Point> pointValue(std::string_view keyPath) const override;
    void setPointValue(std::string_view keyPath, cg::Point point) override;
    [[nodiscard]] FilterCursor cursor(const FilterCanvasEvent& event) const override;
    [[nodiscard]] std::optional<DraggingInfo> mouseDown(const FilterCanvasEvent& event) override;
    void drawOverlay(FilterOverlayDrawing& drawing) const override;

    // ---- Application, copy, forms.
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    void encode(fnd::Encoder& encoder) const override;
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    // The first of "SoCo", "GdFl", "PtFl" decides; see FillFilterPSD.cpp.
    void readTaggedPSDData(const TaggedPSDBlocks& blocks) override { readTaggedPSDData(blocks, nullptr); }
    void readTaggedPSDData(const TaggedPSDBlocks& blocks, const PageContainerCodingContext* context) override;
    // As above, for a layer covering `layerBounds`: a layer-aligned gradient ("Algn" on or
    // absent) is laid out across that rectangle when it is finite and not empty.
    void readTaggedPSDData(const TaggedPSDBlocks& blocks, const PageContainerCodingContext* context,
                           const cg::Rect& layerBounds);
    [[nodiscard]] TaggedPSDBlocks taggedPSDData() const override;
    // Turns a pending placement into the end points through their setters, over the layer's
    // bounds or the page rectangle, and clears it; nothing without a page (it stays pending)
    // or without one.
    void applyReadPSDInfo();

protected:
    explicit FillFilter(std::span<const FilterParameter> parameters = {});
    // The fill's own part of a copy, through the copy's setters.
    void copyFillSettings(FillFilter& copy) const;
    // The fill's keys into a fresh filter, directly; then the base keys.
    void decodeFillKeys(const fnd::Decoder& decoder);
    // The content over the input's extent united with the page, or the input without a page.
    [[nodiscard]] ci::Image fillImage(const ci::Image& input) const;

private:
    template <typename T, typename Apply>
    void change(T& field, const T& value, Apply apply, bool movesHandles);

    ContentType m_contentType = ContentType::color;
    qic::PixelRGBA32 m_color{0.5f, 0.5f, 0.5f, 1.0f};
    std::shared_ptr<Pattern> m_pattern;
    PixelBufferTransformAffine m_patternTransform;
    qic::ColorGradient m_gradient;
    qic::GradientType m_gradientType = qic::GradientType::linear;
    bool m_gradientDither = true;
    cg::Point m_gradientFromPoint{0, 0};
    cg::Point m_gradientToPoint{0, 0};
    std::optional<ReadPSDInfo> m_readPSDInfo;
};

} // namespace qik
