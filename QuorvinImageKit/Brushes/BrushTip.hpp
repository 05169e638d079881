// Brush tips: the shape of one dab. A tip renders, on request, a recipe of one dab of a
// colour, a diameter and a hardness, centred on the origin; the brush then squeezes, turns
// and places it. Nine computed tips are drawn by formula and known by a fixed identifier;
// a BitmapBrushTip is made from a raster.
//
// Tips are values: AnyBrushTip holds one and copies it whole when copied (a bitmap tip's
// raster is shared, never changed). Keyed form: {"Type": "Computed" | "Bitmap",
// "Identifier": …} and, for a bitmap, "Coloration Mode" (left out for multiply) and
// "Pixel Buffer" (the raster mirrored top to bottom). decodeBrushTip() reads either.
//
// Tips are made and used on one thread at a time; dab images are recipes that any thread
// may render.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {
class Bundle;
}

namespace qik {

// How a tip with several variants picks one per dab; only clouds and graphite have any,
// and they take single and random only.
enum class MultiBrushTipMode { single, sequential, random };

inline constexpr std::string_view kBrushTipTypeKey = "Type";
inline constexpr std::string_view kBrushTipIdentifierKey = "Identifier";
inline constexpr std::string_view kBrushTipColorationModeKey = "Coloration Mode";
inline constexpr std::string_view kBrushTipPixelBufferKey = "Pixel Buffer";
inline constexpr std::string_view kComputedBrushTipType = "Computed";
inline constexpr std::string_view kBitmapBrushTipType = "Bitmap";

class BrushTip {
public:
    virtual ~BrushTip() = default;
    [[nodiscard]] virtual std::string identifier() const = 0;
    // A one-channel shape that takes the dab colour.
    [[nodiscard]] virtual bool isMonochrome() const = 0;
    [[nodiscard]] virtual bool isAntiAliased() const = 0;
    virtual void setAntiAliased(bool antiAliased) = 0;
    virtual void setMultiBrushTipMode(MultiBrushTipMode mode) = 0;
    // The dab of the diameter `size` (pixels) and hardness (0 … 1), centred on the origin.
    [[nodiscard]] virtual ci::Image image(const ci::Color& color, double size, double hardness) const = 0;
    virtual void encode(fnd::Encoder& encoder) const = 0;
    [[nodiscard]] virtual std::unique_ptr<BrushTip> clone() const = 0;
};

// The nine tips drawn by formula; the keyed form is the type and the identifier alone.
class ComputedBrushTip : public BrushTip {
public:
    [[nodiscard]] bool isMonochrome() const override { return true; }
    [[nodiscard]] bool isAntiAliased() const override { return m_isAntiAliased; }
    void setAntiAliased(bool antiAliased) override { m_isAntiAliased = antiAliased; }
    void setMultiBrushTipMode(MultiBrushTipMode) override {}
    void encode(fnd::Encoder& encoder) const override;

private:
    bool m_isAntiAliased = true;
};

#define QIK_COMPUTED_BRUSH_TIP(Name, Identifier)                                                                       \
    class Name final : public ComputedBrushTip {                                                                       \
    public:                                                                                                            \
        static constexpr std::string_view kIdentifier = Identifier;                                                    \
        [[nodiscard]] std::string identifier() const override { return std::string(kIdentifier); }                     \
        [[nodiscard]] ci::Image image(const ci::Color& color, double size, double hardness) const override;            \
        [[nodiscard]] std::unique_ptr<BrushTip> clone() const override { return std::make_unique<Name>(*this); }       \
    };

QIK_COMPUTED_BRUSH_TIP(RoundBrushTip, "Computed.Round")
QIK_COMPUTED_BRUSH_TIP(SquareBrushTip, "Computed.Square")
QIK_COMPUTED_BRUSH_TIP(TriangleBrushTip, "Computed.Triangle")
QIK_COMPUTED_BRUSH_TIP(RoundedRectBrushTip, "Computed.RoundedRect")
QIK_COMPUTED_BRUSH_TIP(DotRowBrushTip, "Computed.DotRow")
QIK_COMPUTED_BRUSH_TIP(BristlesBrushTip, "Computed.Bristles")
QIK_COMPUTED_BRUSH_TIP(RoughRoundBrushTip, "Computed.RoughRound")
#undef QIK_COMPUTED_BRUSH_TIP

// Clouds and graphite vary per dab in random mode; sequential is never taken.
class VaryingComputedBrushTip : public ComputedBrushTip {
public:
    [[nodiscard]] MultiBrushTipMode multiBrushTipMode() const { return m_mode; }
    void setMultiBrushTipMode(MultiBrushTipMode mode) override {
        if (mode != MultiBrushTipMode::sequential) {
            m_mode = mode;
        }
    }

private:
    MultiBrushTipMode m_mode = MultiBrushTipMode::random;
};

class CloudsBrushTip final : public VaryingComputedBrushTip {
public:
    static constexpr std::string_view kIdentifier = "Computed.Clouds";
    [[nodiscard]] std::string identifier() const override { return std::string(kIdentifier); }
    [[nodiscard]] ci::Image image(const ci::Color& color, double size, double hardness) const override;
    [[nodiscard]] std::unique_ptr<BrushTip> clone() const override { return std::make_unique<CloudsBrushTip>(*this); }
};

class GraphiteBrushTip final : public VaryingComputedBrushTip {
public:
    static constexpr std::string_view kIdentifier = "Computed.Graphite";
    [[nodiscard]] std::string identifier() const override { return std::string(kIdentifier); }
    [[nodiscard]] ci::Image image(const ci::Color& color, double size, double hardness) const override;
    [[nodiscard]] std::unique_ptr<BrushTip> clone() const override { return std::make_unique<GraphiteBrushTip>(*this); }
    // How many crystallising passes a dab of radius R takes: 1, 2 from R 9, 3 above R 15.
    [[nodiscard]] static int crystallizePasses(double radius);
};

// Bristle layout of a tip of radius R: the bristle radius and whether the inner ring of 8
// and the outer ring of 12 are drawn.
struct BristleLayout {
    double bristleRadius;
    bool innerRing;
    bool outerRing;
    [[nodiscard]] static BristleLayout forRadius(double radius);
};

// A tip made from a raster: one channel (a grey shape that takes the dab colour) or colour.
// Its identifier and coloration mode never change on a living tip.
class BitmapBrushTip final : public BrushTip {
public:
    // A new identifier (an upper-case UUID string), anti-aliased.
    BitmapBrushTip(qic::AnyPixelBuffer bitmap, qic::BlendMode colorationMode, std::string legacyBrushTipName = {});
    // Reads the bitmap keyed form. An empty raster is refused as corrupted data: every dab
    // is scaled by size / the raster's larger side.
    [[nodiscard]] static BitmapBrushTip decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string identifier() const override { return m_identifier; }
    [[nodiscard]] bool isMonochrome() const override { return m_bitmap->isMonochrome(); }
    [[nodiscard]] bool isAntiAliased() const override { return m_isAntiAliased; }
    void setAntiAliased(bool antiAliased) override { m_isAntiAliased = antiAliased; }
    void setMultiBrushTipMode(MultiBrushTipMode) override {}
    [[nodiscard]] ci::Image image(const ci::Color& color, double size, double hardness) const override;
    void encode(fnd::Encoder& encoder) const override;
    [[nodiscard]] std::unique_ptr<BrushTip> clone() const override { return std::make_unique<BitmapBrushTip>(*this); }

    [[nodiscard]] qic::BlendMode colorationMode() const { return m_colorationMode; }
    [[nodiscard]] const std::string& legacyBrushTipName() const { return m_legacyBrushTipName; }
    [[nodiscard]] const qic::AnyPixelBuffer& bitmap() const { return m_bitmap; }
    [[nodiscard]] const ci::Image& tipImage() const { return m_tipImage; }
    [[nodiscard]] double unscaledSize() const { return m_unscaledSize; }
    // This tip for the same mode; else a new tip (new identifier) of the same raster.
    [[nodiscard]] BitmapBrushTip withColorationMode(qic::BlendMode mode) const;
    // The tip of one custom brush of the older version's store (a ".brush" bundle): its Info
    // "Identifier" when it is text, else a new one; its image resource "Brushtip" as an
    // 8-bit RGB raster, upright as the picture shows; multiply; and its Info "Name"
    // localised through the bundle. None when the bundle has no readable tip image.
    [[nodiscard]] static std::optional<BitmapBrushTip> fromLegacyBrushBundle(const fnd::Bundle& bundle);

private:
    BitmapBrushTip(std::string identifier, qic::AnyPixelBuffer bitmap, qic::BlendMode colorationMode);

    std::string m_identifier;
    qic::BlendMode m_colorationMode;
    bool m_isAntiAliased = true;
    std::string m_legacyBrushTipName;
    qic::AnyPixelBuffer m_bitmap;
    ci::Image m_tipImage;
    double m_unscaledSize = 0;
};

// A tip held by value.
class AnyBrushTip {
public:
    AnyBrushTip() : m_tip(std::make_unique<RoundBrushTip>()) {}
    template <typename Tip>
    requires std::derived_from<Tip, BrushTip> AnyBrushTip(Tip tip) : m_tip(std::make_unique<Tip>(std::move(tip))) {}
    explicit AnyBrushTip(std::unique_ptr<BrushTip> tip) : m_tip(std::move(tip)) {}
    AnyBrushTip(const AnyBrushTip& other) : m_tip(other.m_tip->clone()) {}
    AnyBrushTip& operator=(const AnyBrushTip& other) {
        if (this != &other) {
            m_tip = other.m_tip->clone();
        }
        return *this;
    }
    AnyBrushTip(AnyBrushTip&&) noexcept = default;
    AnyBrushTip& operator=(AnyBrushTip&&) noexcept = default;

    [[nodiscard]] const BrushTip& operator*() const { return *m_tip; }
    [[nodiscard]] const BrushTip* operator->() const { return m_tip.get(); }
    [[nodiscard]] BrushTip& mutableTip() { return *m_tip; }
    void encode(fnd::Encoder& encoder) const { m_tip->encode(encoder); }
    template <typename Tip>
    [[nodiscard]] const Tip* as() const {
        return dynamic_cast<const Tip*>(m_tip.get());
    }

private:
    std::unique_ptr<BrushTip> m_tip;
};

// The tip of a keyed form. An unknown type string is corrupted data; a computed identifier
// that names no tip (compared exactly) is data of a newer version (ImageKitError code 100).
// Clouds and graphite read back in random mode.
[[nodiscard]] AnyBrushTip decodeBrushTip(const fnd::Decoder& decoder);

} // namespace qik
