// FillGenerator: the content of fill layers and fill effects: a solid colour, a gradient
// between two end points, or a pattern tile repeated without end and placed by a
// PixelBufferTransformAffine. It is an image provider whose output covers the whole plane;
// its owner crops it.
//
// Position reference. The stored gradient points and pattern offset are relative to the
// reference: `absolute` stores page pixels; `page` stores fractions of the page size (the
// pattern offset stays in pixels); `layer` stores fractions of `referenceRect` (the pattern
// offset counts from the rectangle's origin). Without the page or rectangle a stored
// value reads as the page value itself.
//
// Change protocol. Every content setter compares the new value with the old one and does
// nothing when they are equal; otherwise it registers an undo action on `undoManager`
// (named `actionName`) that assigns the old value back through the same setter, broadcasts
// a change of the infinite rectangle and posts propertiesDidChangeNotification with the
// generator as object. The keyed reader stores fields directly: decoding registers and
// posts nothing.
//
// Forms: the keyed form beside its owner's keys and the layered file's fill blocks ("SoCo",
// "GdFl", "PtFl") and effect descriptors; see FillGeneratorCoding.cpp and
// FillGeneratorPSD.cpp.
//
// Main thread for every change; outputImage() only reads fields and builds a lazy recipe.
// Held by shared_ptr (undo actions and consumers refer to it); the page and undo manager
// are held weakly.
#pragma once

#include "QuorvinImageCore/Gradients/ColorGradient.hpp"
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"
#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"
#include "QuorvinImageKit/ChangeReporting/ModelNotifications.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Editing/CanvasPage.hpp"
#include "QuorvinImageKit/Editing/Movable.hpp"
#include "QuorvinImageKit/Editing/PixelBufferTransformAffine.hpp"
#include "QuorvinImageKit/Editing/UndoManaged.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qio {
class PSDDescriptor;
}

namespace qik {

using TaggedPSDData = std::unordered_map<qio::PSDFourCharCode, std::vector<std::uint8_t>>;

class FillGenerator final : public qic::ImageProvider,
                            public Movable,
                            public Rotatable,
                            public Flippable,
                            public UndoManaged,
                            public std::enable_shared_from_this<FillGenerator> {
public:
    enum class ContentType { color, pattern, gradient };
    enum class PositionReference { absolute, page, layer };

    static constexpr double scaleMin = 0.001;
    static constexpr double scaleMax = 1000;

    // "Color", "Pattern", "Gradient" / "Absolute", "Page", "Layer".
    [[nodiscard]] static std::string_view rawValue(ContentType type);
    [[nodiscard]] static std::optional<ContentType> contentTypeWithRawValue(std::string_view raw);
    [[nodiscard]] static std::string_view rawValue(PositionReference reference);
    [[nodiscard]] static std::optional<PositionReference> positionReferenceWithRawValue(std::string_view raw);
    // The display name of a content type.
    [[nodiscard]] static std::string localizedName(ContentType type);

    [[nodiscard]] static std::shared_ptr<FillGenerator> make();
    FillGenerator(const FillGenerator&) = delete;
    FillGenerator& operator=(const FillGenerator&) = delete;

    // Binding, set by the owner; no side effects.
    [[nodiscard]] std::shared_ptr<CanvasPage> page() const { return m_page.lock(); }
    void setPage(const std::shared_ptr<CanvasPage>& page) { m_page = page; }
    [[nodiscard]] fnd::UndoManager* undoManager() const override;
    // `keeper` owns the undo manager (the page); once it is gone no undo is registered.
    void setUndoManager(fnd::UndoManager* undoManager, std::weak_ptr<const void> keeper = {});
    [[nodiscard]] const std::string& actionName() const { return m_actionName; }
    void setActionName(std::string name) { m_actionName = std::move(name); }
    [[nodiscard]] bool isFlipped() const { return m_isFlipped; }
    void setFlipped(bool flipped) { m_isFlipped = flipped; }
    // The layer's bounds a layered file laid a layer-aligned gradient over (page pixels), so
    // that writing it back over them gives the file's angle, scale and offset; none for one
    // made here or read over its shape. Copied with the generator, not coded, no side effects.
    [[nodiscard]] const std::optional<cg::Rect>& psdLayerBounds() const { return m_psdLayerBounds; }
    void setPSDLayerBounds(const std::optional<cg::Rect>& bounds) { m_psdLayerBounds = bounds; }

    // Content, each following the change protocol.
    [[nodiscard]] ContentType contentType() const { return m_contentType; }
    void setContentType(ContentType type);
    [[nodiscard]] const qic::PixelRGBA32& color() const { return m_color; }
    void setColor(const qic::PixelRGBA32& color);
    [[nodiscard]] const std::shared_ptr<Pattern>& pattern() const { return m_pattern; }
    // Compared by object; a null pattern is ignored.
    void setPattern(const std::shared_ptr<Pattern>& pattern);
    [[nodiscard]] const PixelBufferTransformAffine& patternTransform() const { return m_patternTransform; }
    // Both scale factors are first clamped into scaleMin ... scaleMax.
    void setPatternTransform(const PixelBufferTransformAffine& transform);
    [[nodiscard]] const qic::ColorGradient& gradient() const { return m_gradient; }
    void setGradient(const qic::ColorGradient& gradient);
    [[nodiscard]] qic::GradientType gradientType() const { return m_gradientType; }
    void setGradientType(qic::GradientType type);
    [[nodiscard]] bool isDitheringGradient() const { return m_isDitheringGradient; }
    void setDitheringGradient(bool dithering);
    [[nodiscard]] PositionReference positionReference() const { return m_positionReference; }
    // Plain switch without converting the stored positions; see changePositionReference.
    void setPositionReference(PositionReference reference);
    [[nodiscard]] const std::optional<cg::Rect>& referenceRect() const { return m_referenceRect; }
    // Registers no undo; broadcasts only while the reference is not absolute.
    void setReferenceRect(const std::optional<cg::Rect>& rect);
    // The stored (reference-relative) end points.
    [[nodiscard]] cg::Point gradientFromPoint() const { return m_gradientFromPoint; }
    void setGradientFromPoint(cg::Point point);
    [[nodiscard]] cg::Point gradientToPoint() const { return m_gradientToPoint; }
    void setGradientToPoint(cg::Point point);

    // The end points in page coordinates. A write that cannot be expressed in the reference
    // (no page for `page`, no rectangle for `layer`) is ignored.
    [[nodiscard]] cg::Point absoluteGradientFromPoint() const { return absolutePoint(m_gradientFromPoint); }
    void setAbsoluteGradientFromPoint(cg::Point point);
    [[nodiscard]] cg::Point absoluteGradientToPoint() const { return absolutePoint(m_gradientToPoint); }
    void setAbsoluteGradientToPoint(cg::Point point);
    // The page position of the pattern origin.
    [[nodiscard]] cg::Point patternOrigin() const;
    void setPatternOrigin(cg::Point point);

    // Converts the stored positions so the fill stays where it is, then switches, as one
    // undo group. Throws ImageKitError internalInconsistency without page or reference rect.
    void changePositionReference(PositionReference reference);
    // Colour first (its failure changes nothing), then the gradient stops.
    void convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent);
    // Scales positions and pattern with a page resize; an old side of zero leaves that
    // direction as it is.
    void resize(cg::Size from, cg::Size to);

    [[nodiscard]] bool canBeMoved() const override { return true; }
    void move(std::int64_t deltaX, std::int64_t deltaY) override;
    [[nodiscard]] cg::Rect contentExtent() const override { return cg::Rect::null(); }
    [[nodiscard]] bool canBeRotated() const override { return true; }
    void rotate(double degrees, cg::Point anchorPoint) override;
    [[nodiscard]] bool canBeFlipped() const override { return true; }
    void flipHorizontally(cg::Point around) override;
    void flipVertically(cg::Point around) override;

    [[nodiscard]] cg::Rect outputImageExtent() const override { return cg::Rect::infinite(); }
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    // Levels the gradient is dithered to: none when off, 255 on an 8-bit page, else 65535.
    [[nodiscard]] std::optional<std::int64_t> ditherLevels() const;

    // The patterns in use by identifier: the pattern for pattern content, else none.
    [[nodiscard]] PatternTable usedPatterns() const;

    // Content and placement through the change protocol; no binding is copied.
    [[nodiscard]] std::shared_ptr<FillGenerator> copy() const;

    // ---- keyed form
    void encode(fnd::Encoder& encoder) const;
    [[nodiscard]] static std::shared_ptr<FillGenerator> decode(const fnd::Decoder& decoder);

    // ---- layered-file forms; `context` may be null
    [[nodiscard]] TaggedPSDData taggedPSDData() const;
    void readTaggedPSDData(const TaggedPSDData& blocks, const PageContainerCodingContext* context);
    // The layer's reference point ("fxrp") in whole pixels from the page's origin, where the
    // layer's fill and the layer-aligned patterns of its effects are placed from; a short
    // block fails as the scanner does.
    [[nodiscard]] static std::optional<cg::Vector> psdReferencePoint(const TaggedPSDData& blocks);
    // `layerBounds` (page pixels from the page's origin; null when not known): what a
    // layer-aligned gradient of an effect spans in the file. Its end points are then laid out
    // over them in pixels and kept as fractions of the reference rectangle, the page's while
    // none is set (a fill's shape); the bounds are kept as `psdLayerBounds`.
    void readEffectDescriptor(const qio::PSDDescriptor& descriptor, const PageContainerCodingContext* context,
                              const cg::Rect& layerBounds = cg::Rect::null());
    void readGradientDescriptor(const qio::PSDDescriptor& descriptor, const PageContainerCodingContext* context,
                                const cg::Rect& layerBounds = cg::Rect::null());
    void readPatternDescriptor(const qio::PSDDescriptor& descriptor, const PageContainerCodingContext* context);
    // Writes the content items into `target`; a layer-aligned gradient over `layerBounds`
    // (page pixels) when they are given, as the reader lays it out over them.
    void psdDescriptor(qio::PSDDescriptor& target, const cg::Rect& layerBounds = cg::Rect::null()) const;

private:
    FillGenerator();
    template <typename T, typename Setter>
    void change(T& field, const T& value, Setter setter);
    void didChange();
    [[nodiscard]] cg::Point absolutePoint(cg::Point stored) const;
    [[nodiscard]] std::optional<cg::Point> storedPoint(cg::Point absolute) const;
    void addToPatternOffset(double dx, double dy);
    // Mirrors both end points; the pattern placement is not mirrored.
    void mirrorGradient(const cg::AffineTransform& mirror);

    std::weak_ptr<CanvasPage> m_page;
    fnd::UndoManager* m_undoManager = nullptr;
    std::weak_ptr<const void> m_undoManagerKeeper;
    bool m_hasUndoManagerKeeper = false;
    std::string m_actionName;
    ContentType m_contentType = ContentType::color;
    qic::PixelRGBA32 m_color{0.5f, 0.5f, 0.5f, 1.0f};
    std::shared_ptr<Pattern> m_pattern;
    PixelBufferTransformAffine m_patternTransform;
    qic::ColorGradient m_gradient;
    qic::GradientType m_gradientType = qic::GradientType::linear;
    bool m_isDitheringGradient = true;
    PositionReference m_positionReference = PositionReference::absolute;
    std::optional<cg::Rect> m_referenceRect;
    cg::Point m_gradientFromPoint{0.5, 1.0};
    cg::Point m_gradientToPoint{0.5, 0.0};
    bool m_isFlipped = true;
    std::optional<cg::Rect> m_psdLayerBounds;
};

} // namespace qik

namespace fnd {

template <>
struct Coding<std::shared_ptr<qik::FillGenerator>> {
    static void encode(Encoder& encoder, const std::shared_ptr<qik::FillGenerator>& generator) {
        generator->encode(encoder);
    }
    static std::shared_ptr<qik::FillGenerator> decode(const Decoder& decoder) {
        return qik::FillGenerator::decode(decoder);
    }
};

} // namespace fnd
