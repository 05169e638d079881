// Brush: the value every brush-driven tool paints with. It carries the identity of a
// library item, the tip, the base value of every dab parameter with how stylus pressure and
// random jitter change it, the paint colour with its hue, saturation and brightness
// dynamics, and the per-dab random state that the dynamics draw and read.
//
// Setters clamp (the ranges beside each field); decoding stores values as they were
// written, except that what would make painting impossible (numbers that are not finite, a
// size not above 0) is refused as corrupted data. Equality compares the persisted settings
// and the tip's identifier only.
//
// Dynamics: for each dab the stroke sets `pressure` and calls randomizeJitter(), then reads
// sizeFactor(), tapImage() and dynamicOpacity(); dab images are centred recipes in canvas
// coordinates (bottom-left origin). brushSample() is one dab without dynamics, centred on
// the origin, white with the tip's coverage as alpha.
//
// A plain value: copies are independent (a bitmap tip's raster is shared). One thread at a
// time; the images it makes may be rendered anywhere.
#pragma once

#include "Platform/ci/Image.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"
#include "QuorvinImageKit/Brushes/BrushTip.hpp"
#include "QuorvinImageKit/Brushes/BrushTipKernels.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/ResourceLibraries/RessourceItem.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qik {

enum class PencilEffectDirection { up, down };

[[nodiscard]] std::string_view rawValue(PencilEffectDirection direction);
[[nodiscard]] std::optional<PencilEffectDirection> pencilEffectDirection(std::string_view rawValue);
[[nodiscard]] PencilEffectDirection toggled(PencilEffectDirection direction);

// Factors are kept to 0 … 1 by the brush's setters; values to the range of their field.
struct BrushProperty {
    double value = 0;
    double pressureFactor = 0;
    PencilEffectDirection pressureDirection = PencilEffectDirection::up;
    double jitterFactor = 0;
    friend bool operator==(const BrushProperty&, const BrushProperty&) = default;
};

struct BrushTappingDistanceProperty {
    double value = 0.15;
    friend bool operator==(const BrushTappingDistanceProperty&, const BrushTappingDistanceProperty&) = default;
};

struct BrushScatterProperty {
    double value = 0;
    double pressureFactor = 0;
    PencilEffectDirection pressureDirection = PencilEffectDirection::up;
    bool bothAxes = false;
    friend bool operator==(const BrushScatterProperty&, const BrushScatterProperty&) = default;
};

struct BrushTipAngleProperty {
    double value = 0; // degrees
    bool followStrokeDirection = false;
    double jitterFactor = 0;
    friend bool operator==(const BrushTipAngleProperty&, const BrushTipAngleProperty&) = default;
};

struct BrushColorComponentProperty {
    double pressureFactor = 0;
    PencilEffectDirection pressureDirection = PencilEffectDirection::up;
    double jitterFactor = 0;
    friend bool operator==(const BrushColorComponentProperty&, const BrushColorComponentProperty&) = default;
};

// The keys of the keyed form, in the order they are written.
inline constexpr std::string_view kBrushIdentifierKey = "Identifier";
inline constexpr std::string_view kBrushTitleKey = "Title";
inline constexpr std::string_view kBrushTipKey = "Brush Tip";
inline constexpr std::string_view kBrushSizeKey = "Size";
inline constexpr std::string_view kBrushIsSettingSizeKey = "Is Setting Size";
inline constexpr std::string_view kBrushHardnessKey = "Hardness";
inline constexpr std::string_view kBrushOpacityKey = "Opacity";
inline constexpr std::string_view kBrushInkFlowKey = "Ink Flow";
inline constexpr std::string_view kBrushSpacingKey = "Spacing";
inline constexpr std::string_view kBrushScatterKey = "Scatter";
inline constexpr std::string_view kBrushAngleKey = "Angle";
inline constexpr std::string_view kBrushRoundnessKey = "Roundness";
inline constexpr std::string_view kBrushAlignToPixelsKey = "Align To Pixels";
inline constexpr std::string_view kBrushColorKey = "Color";
inline constexpr std::string_view kBrushIsSettingColorKey = "Is Setting Color";
inline constexpr std::string_view kBrushHueDynamicsKey = "Hue Dynamics";
inline constexpr std::string_view kBrushSaturationDynamicsKey = "Saturation Dynamics";
inline constexpr std::string_view kBrushBrightnessDynamicsKey = "Brightness Dynamics";

// An anti-aliased round dab as the numbers its recipe is made of: the colour (alpha not yet
// multiplied in), the placed tip, its extent and the ink flow laid over it below 1.
struct PlacedRoundDab {
    ci::Color color;
    detail::PlacedRoundTip tip;
    cg::Rect extent;
    double inkFlow = 1;
    // The dab's recipe, the one tapImage() gives.
    [[nodiscard]] ci::Image image() const;
};

// A library item too: the brush library keeps brushes as resources of its own.
class Brush final : public RessourceItem {
public:
    static constexpr double minSize = 1.0;
    static constexpr double maxSize = Page::maxSize.width; // the largest page's side
    static constexpr double minTappingDistance = 0.01;
    static constexpr double maxTappingDistance = 10.0;
    static constexpr double maxScatter = 10.0;
    static constexpr std::string_view defaultIdentifier = "Builtin.Brush.Default";

    Brush() = default;

    [[nodiscard]] const std::string& identifier() const override { return m_identifier; }
    void setIdentifier(std::string identifier) override { m_identifier = std::move(identifier); }
    [[nodiscard]] const std::string& name() const override { return m_name; }
    void setName(std::string name) override { m_name = std::move(name); }
    // The title from the framework's table of built-in resource names, else the title itself.
    [[nodiscard]] std::string localizedName() const override;
    [[nodiscard]] std::shared_ptr<RessourceItem> clone() const override { return std::make_shared<Brush>(*this); }

    [[nodiscard]] const AnyBrushTip& brushTip() const { return m_brushTip; }
    void setBrushTip(AnyBrushTip tip) {
        m_brushTip = std::move(tip);
        settingsDidChange();
    }

    // 0 … 1, written by the stroke before each dab; 1 also stands for a mouse.
    [[nodiscard]] double pressure() const { return m_pressure; }
    void setPressure(double pressure) { m_pressure = pressure; }

    [[nodiscard]] bool isSettingSizeFromPreset() const { return m_isSettingSizeFromPreset; }
    void setSettingSizeFromPreset(bool value) { m_isSettingSizeFromPreset = value; }
    [[nodiscard]] bool isSettingColorFromPreset() const { return m_isSettingColorFromPreset; }
    void setSettingColorFromPreset(bool value) { m_isSettingColorFromPreset = value; }

    // Value: minSize … maxSize, rounded down.
    [[nodiscard]] const BrushProperty& size() const { return m_size; }
    void setSize(const BrushProperty& size);
    void setSizeValue(double value);
    // Value 0 … 1 (hardness, opacity, ink flow, roundness).
    [[nodiscard]] const BrushProperty& hardness() const { return m_hardness; }
    void setHardness(const BrushProperty& hardness);
    [[nodiscard]] const BrushProperty& opacity() const { return m_opacity; }
    void setOpacity(const BrushProperty& opacity);
    [[nodiscard]] const BrushProperty& inkFlow() const { return m_inkFlow; }
    void setInkFlow(const BrushProperty& inkFlow);
    [[nodiscard]] const BrushProperty& roundness() const { return m_roundness; }
    void setRoundness(const BrushProperty& roundness);
    // minTappingDistance … maxTappingDistance: the distance between dabs over the size.
    [[nodiscard]] const BrushTappingDistanceProperty& tappingDistance() const { return m_tappingDistance; }
    void setTappingDistance(const BrushTappingDistanceProperty& distance);
    // 0 … maxScatter, a multiple of the size.
    [[nodiscard]] const BrushScatterProperty& scatter() const { return m_scatter; }
    void setScatter(const BrushScatterProperty& scatter);
    // 0 … 359 degrees, rounded down.
    [[nodiscard]] const BrushTipAngleProperty& tipAngle() const { return m_tipAngle; }
    void setTipAngle(const BrushTipAngleProperty& angle);

    // Alpha is always stored as 1; hue, saturation and brightness follow the colour.
    [[nodiscard]] const qic::PixelRGBA32& color() const { return m_color; }
    void setColor(const qic::PixelRGBA32& color);
    [[nodiscard]] const BrushColorComponentProperty& hueDynamics() const { return m_hueDynamics; }
    void setHueDynamics(const BrushColorComponentProperty& dynamics);
    [[nodiscard]] const BrushColorComponentProperty& saturationDynamics() const { return m_saturationDynamics; }
    void setSaturationDynamics(const BrushColorComponentProperty& dynamics);
    [[nodiscard]] const BrushColorComponentProperty& brightnessDynamics() const { return m_brightnessDynamics; }
    void setBrightnessDynamics(const BrushColorComponentProperty& dynamics);
    [[nodiscard]] double hue() const { return m_hue; } // degrees
    [[nodiscard]] double saturation() const { return m_saturation; }
    [[nodiscard]] double brightness() const { return m_brightness; }

    [[nodiscard]] bool alignToPixels() const { return m_alignToPixels; }
    void setAlignToPixels(bool value) {
        m_alignToPixels = value;
        settingsDidChange();
    }

    // Per-dab random state.
    struct Jitter {
        double size = 0, hardness = 0, opacity = 1, inkFlow = 0;
        double scatterOrthogonal = 0, scatterLongitudinal = 0, tipAngle = 0, roundness = 0;
        double hue = 0, saturation = 0, brightness = 0;
    };
    [[nodiscard]] const Jitter& jitter() const { return m_jitter; }
    void setJitter(const Jitter& jitter) { m_jitter = jitter; }
    void resetJitter() { m_jitter = Jitter{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }
    void randomizeJitter();

    [[nodiscard]] bool opacityIsDynamic() const { return m_opacity.pressureFactor > 0 || m_opacity.jitterFactor > 0; }

    // A hard pixel pencil: aliased tip, hardness 1 without pressure or jitter, no size
    // pressure, aligned to pixels.
    void applyPencilSettings();
    [[nodiscard]] Brush withPencilSettingsApplied() const;

    // Whether this brush still equals the preset it came from, its size and colour aside
    // unless it takes them from the preset.
    [[nodiscard]] bool matchesPreset(const Brush& preset) const;

    friend bool operator==(const Brush& a, const Brush& b);

    // ---- dynamics
    [[nodiscard]] double sizeFactor() const;
    [[nodiscard]] double dabDiameter() const;
    [[nodiscard]] double dynamicOpacity() const;
    [[nodiscard]] double effectiveHardness() const;
    [[nodiscard]] double effectiveInkFlow() const;
    [[nodiscard]] double effectiveRoundness() const;
    [[nodiscard]] double effectiveTipAngle() const; // degrees
    [[nodiscard]] double scatterDistance() const;
    [[nodiscard]] ci::Color dabColor() const;
    [[nodiscard]] ci::Image dabImage() const;
    // The dab placed at `at`, `previous` the last dab's centre (the same point without one).
    [[nodiscard]] ci::Image tapImage(cg::Point at, cg::Point previous) const;
    // The dab tapImage() places there as numbers, for the anti-aliased round tip; none for the
    // other tips.
    [[nodiscard]] std::optional<PlacedRoundDab> placedRoundTap(cg::Point at, cg::Point previous) const;
    [[nodiscard]] ci::Image brushSample() const;

    // ---- keyed form
    void encode(fnd::Encoder& encoder) const override;
    [[nodiscard]] static Brush decode(const fnd::Decoder& decoder);

private:
    // What a round dab takes from the settings, the pressure and the jitter, with the pressure
    // and jitter it was worked out for: a stroke places thousands of dabs a second that mostly
    // differ by where they go alone.
    struct RoundDabDynamics {
        double pressure;
        Jitter jitter;
        bool round;
        double radius0, radius1;
        cg::AffineTransform shape;
        ci::Color color;
        double inkFlow;
    };
    // Every setter of a field the round dab reads calls this; the pressure and the jitter are
    // compared instead, as the stroke writes them before every dab.
    void settingsDidChange() { m_roundDab.reset(); }
    [[nodiscard]] const RoundDabDynamics& roundDabDynamics() const;
    void deriveColorComponents();
    // The anti-aliased round tip's dab placed by `placement`, its coverage taken in each
    // destination pixel; nothing for the other tips, which are rendered and then placed.
    [[nodiscard]] std::optional<ci::Image> placedRoundDab(const cg::AffineTransform& placement) const;
    [[nodiscard]] std::optional<PlacedRoundDab> placedRoundShape(const cg::AffineTransform& placement) const;
    // Where a dab at `at` goes: its placement, and the parts the rendered tips take one by one.
    struct TapPlacement {
        cg::AffineTransform placement;
        cg::Point position;
        double direction;
        bool turned;
    };
    [[nodiscard]] TapPlacement tapPlacement(cg::Point at, cg::Point previous) const;

    std::string m_identifier{defaultIdentifier};
    std::string m_name{defaultIdentifier};
    AnyBrushTip m_brushTip;
    double m_pressure = 1.0;
    bool m_isSettingSizeFromPreset = false;
    bool m_isSettingColorFromPreset = false;
    BrushProperty m_size{30, 0, PencilEffectDirection::up, 0};
    BrushProperty m_hardness{0.95, 0, PencilEffectDirection::down, 0};
    BrushProperty m_opacity{1, 0, PencilEffectDirection::up, 0};
    BrushProperty m_inkFlow{1, 0, PencilEffectDirection::up, 0};
    BrushTappingDistanceProperty m_tappingDistance{0.15};
    BrushScatterProperty m_scatter{};
    BrushTipAngleProperty m_tipAngle{};
    BrushProperty m_roundness{1, 0, PencilEffectDirection::down, 0};
    qic::PixelRGBA32 m_color = qic::PixelRGBA32::blackColor();
    BrushColorComponentProperty m_hueDynamics{};
    double m_hue = 0;
    BrushColorComponentProperty m_saturationDynamics{};
    double m_saturation = 1.0;
    BrushColorComponentProperty m_brightnessDynamics{};
    double m_brightness = 1.0;
    bool m_alignToPixels = false;
    Jitter m_jitter{};
    mutable std::optional<RoundDabDynamics> m_roundDab;
};

} // namespace qik
