// The four-component pixel types:
//   PixelARGB8   alpha, red, green, blue   unsigned 8-bit each   4 bytes
//   PixelRGBA16  red, green, blue, alpha   unsigned 16-bit each  8 bytes (host-order words)
//   PixelRGBA32  red, green, blue, alpha   32-bit float each     16 bytes
// The fields are exactly these, in this order, with no padding: rasters reinterpret bitmap
// memory as arrays of them. PixelRGBA32 is also the colour value of the whole system.
//
// Level accessors: `red8()`/`setRed8()` (8-bit levels), `red16()`/`setRed16()` (16-bit),
// `red()`/`setRed()` (float). 8 <-> 16 bits convert through float (v·257 and back); float
// setters of integer types clamp and round halves away from zero; PixelRGBA32 stores floats
// unclamped. The float constructor applies the type's float rule to each level.
//
// Plain values, any thread.
#pragma once

#include "QuorvinImageCore/PixelModel/ColorConversion.hpp"
#include "QuorvinImageCore/PixelModel/ColorForms.hpp"
#include "QuorvinImageCore/PixelModel/Pixel.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qic {

template <ComponentTypeProtocol C, PixelAlphaInfo A>
struct RGBAStorage;

template <ComponentTypeProtocol C>
struct RGBAStorage<C, PixelAlphaInfo::first> {
    C alphaComponent{};
    C redComponent{};
    C greenComponent{};
    C blueComponent{};
};

template <ComponentTypeProtocol C>
struct RGBAStorage<C, PixelAlphaInfo::last> {
    C redComponent{};
    C greenComponent{};
    C blueComponent{};
    C alphaComponent{};
};

// The members every four-component pixel shares, instantiated per concrete type `Self`.
template <typename Self, ComponentTypeProtocol C, PixelAlphaInfo A>
struct RGBAPixelBase : RGBAStorage<C, A> {
    using ComponentType = C;
    using Levels = PixelLevels<C>;

    static constexpr int bitDepth = ComponentTraits<C>::bitDepth;
    static constexpr int componentCount = 4;
    static constexpr PixelAlphaInfo alphaInfo = A;
    static constexpr C whiteValue = ComponentTraits<C>::whiteValue;
    static constexpr cg::ColorSpaceModel model = cg::ColorSpaceModel::rgb;

    // A new device RGB space.
    [[nodiscard]] static cg::ColorSpace deviceColorSpace() { return cg::ColorSpace::deviceRGB(); }

    // The component of a float level under this type's float rule.
    [[nodiscard]] static constexpr C componentValue(float level) { return Levels::fromFloat(level); }

    constexpr RGBAPixelBase() = default;

    // From float levels, each through the type's float rule.
    constexpr RGBAPixelBase(float red, float green, float blue, float alpha) {
        this->redComponent = Levels::fromFloat(red);
        this->greenComponent = Levels::fromFloat(green);
        this->blueComponent = Levels::fromFloat(blue);
        this->alphaComponent = Levels::fromFloat(alpha);
    }

    // Conversion from a pixel of another type: four components by their float levels, grey
    // as red = green = blue with opaque alpha.
    // The same-type test comes first so that copying never asks whether Self is a Pixel.
    // clang-format off
    template <typename P>
        requires(!std::same_as<P, Self> && Pixel<P>)
    constexpr explicit RGBAPixelBase(const P& p) {
        // clang-format on
        if constexpr (RGBAPixel<P>) {
            *this = RGBAPixelBase(p.red(), p.green(), p.blue(), p.alpha());
        } else {
            static_assert(GrayPixel<P>, "Unsupported Pixel type.");
            const float g = p.gray();
            *this = RGBAPixelBase(g, g, g, 1.0f);
        }
    }

    [[nodiscard]] static constexpr Self fromComponents(C red, C green, C blue, C alpha) {
        Self p;
        p.redComponent = red;
        p.greenComponent = green;
        p.blueComponent = blue;
        p.alphaComponent = alpha;
        return p;
    }

    // Presets (named …Color so as not to clash with the level accessors).
    [[nodiscard]] static constexpr Self blackColor() { return fromComponents(0, 0, 0, whiteValue); }
    [[nodiscard]] static constexpr Self whiteColor() {
        return fromComponents(whiteValue, whiteValue, whiteValue, whiteValue);
    }
    [[nodiscard]] static constexpr Self clearColor() { return fromComponents(0, 0, 0, 0); }
    [[nodiscard]] static constexpr Self redColor() { return fromComponents(whiteValue, 0, 0, whiteValue); }
    [[nodiscard]] static constexpr Self greenColor() { return fromComponents(0, whiteValue, 0, whiteValue); }
    [[nodiscard]] static constexpr Self blueColor() { return fromComponents(0, 0, whiteValue, whiteValue); }
    [[nodiscard]] static constexpr Self grayColor() { return greyOf(0.5f); }
    [[nodiscard]] static constexpr Self darkGrayColor() { return greyOf(1.0f / 3.0f); }
    [[nodiscard]] static constexpr Self lightGrayColor() { return greyOf(2.0f / 3.0f); }

    // 8-bit levels.
    [[nodiscard]] constexpr std::uint8_t red8() const { return Levels::to8(this->redComponent); }
    [[nodiscard]] constexpr std::uint8_t green8() const { return Levels::to8(this->greenComponent); }
    [[nodiscard]] constexpr std::uint8_t blue8() const { return Levels::to8(this->blueComponent); }
    [[nodiscard]] constexpr std::uint8_t alpha8() const { return Levels::to8(this->alphaComponent); }
    constexpr void setRed8(std::uint8_t v) { this->redComponent = Levels::from8(v); }
    constexpr void setGreen8(std::uint8_t v) { this->greenComponent = Levels::from8(v); }
    constexpr void setBlue8(std::uint8_t v) { this->blueComponent = Levels::from8(v); }
    constexpr void setAlpha8(std::uint8_t v) { this->alphaComponent = Levels::from8(v); }

    // 16-bit levels.
    [[nodiscard]] constexpr std::uint16_t red16() const { return Levels::to16(this->redComponent); }
    [[nodiscard]] constexpr std::uint16_t green16() const { return Levels::to16(this->greenComponent); }
    [[nodiscard]] constexpr std::uint16_t blue16() const { return Levels::to16(this->blueComponent); }
    [[nodiscard]] constexpr std::uint16_t alpha16() const { return Levels::to16(this->alphaComponent); }
    constexpr void setRed16(std::uint16_t v) { this->redComponent = Levels::from16(v); }
    constexpr void setGreen16(std::uint16_t v) { this->greenComponent = Levels::from16(v); }
    constexpr void setBlue16(std::uint16_t v) { this->blueComponent = Levels::from16(v); }
    constexpr void setAlpha16(std::uint16_t v) { this->alphaComponent = Levels::from16(v); }

    // Float levels.
    [[nodiscard]] constexpr float red() const { return Levels::toFloat(this->redComponent); }
    [[nodiscard]] constexpr float green() const { return Levels::toFloat(this->greenComponent); }
    [[nodiscard]] constexpr float blue() const { return Levels::toFloat(this->blueComponent); }
    [[nodiscard]] constexpr float alpha() const { return Levels::toFloat(this->alphaComponent); }
    constexpr void setRed(float v) { this->redComponent = Levels::fromFloat(v); }
    constexpr void setGreen(float v) { this->greenComponent = Levels::fromFloat(v); }
    constexpr void setBlue(float v) { this->blueComponent = Levels::fromFloat(v); }
    constexpr void setAlpha(float v) { this->alphaComponent = Levels::fromFloat(v); }

    // The component that decides whether a pixel counts as empty when a raster is trimmed.
    [[nodiscard]] constexpr C trimComponent() const { return this->alphaComponent; }

    // red·0.3 + green·0.59 + blue·0.11 on float levels; alpha is ignored.
    [[nodiscard]] constexpr float luminosity() const { return red() * 0.3f + green() * 0.59f + blue() * 0.11f; }

    // The largest absolute component difference (alpha, red, green, blue), in the component type.
    [[nodiscard]] constexpr C distance(const Self& o) const {
        C d = absDifference(this->alphaComponent, o.alphaComponent);
        d = std::max(d, absDifference(this->redComponent, o.redComponent));
        d = std::max(d, absDifference(this->greenComponent, o.greenComponent));
        d = std::max(d, absDifference(this->blueComponent, o.blueComponent));
        return d;
    }

    [[nodiscard]] constexpr float squaredEuclidianDistance(const Self& o) const {
        const float dr = red() - o.red();
        const float dg = green() - o.green();
        const float db = blue() - o.blue();
        const float da = alpha() - o.alpha();
        return dr * dr + dg * dg + db * db + da * da;
    }

    // Colour inverted (white − component), alpha kept.
    [[nodiscard]] constexpr Self inverted() const {
        Self p = self();
        p.invert();
        return p;
    }
    constexpr void invert() {
        this->redComponent = static_cast<C>(whiteValue - this->redComponent);
        this->greenComponent = static_cast<C>(whiteValue - this->greenComponent);
        this->blueComponent = static_cast<C>(whiteValue - this->blueComponent);
    }

    // The float levels as an image-graph colour (device RGB).
    [[nodiscard]] constexpr ci::Color ciColor() const { return {red(), green(), blue(), alpha()}; }

    // Hue in degrees [0, 360), absent without chroma; computed from the float levels.
    [[nodiscard]] std::optional<float> hue() const { return hsvFromRGB(red(), green(), blue()).hue; }
    [[nodiscard]] float saturation() const { return hsvFromRGB(red(), green(), blue()).saturation; }
    [[nodiscard]] float value() const { return hsvFromRGB(red(), green(), blue()).value; }

    // An absent hue or one outside [0, 360) changes nothing; alpha is untouched.
    void setHue(std::optional<float> hue) {
        if (!hue || !(*hue >= 0.0f && *hue < 360.0f)) {
            return;
        }
        const HSVComponents hsv = hsvFromRGB(red(), green(), blue());
        setRGB(rgbFromHSV(*hue, hsv.saturation, hsv.value));
    }
    // Outside [0, 1] changes nothing; a colour without hue takes hue 0.
    void setSaturation(float saturation) {
        if (!(saturation >= 0.0f && saturation <= 1.0f)) {
            return;
        }
        const HSVComponents hsv = hsvFromRGB(red(), green(), blue());
        setRGB(rgbFromHSV(hsv.hue.value_or(0.0f), saturation, hsv.value));
    }
    void setValue(float value) {
        if (!(value >= 0.0f && value <= 1.0f)) {
            return;
        }
        const HSVComponents hsv = hsvFromRGB(red(), green(), blue());
        setRGB(rgbFromHSV(hsv.hue.value_or(0.0f), hsv.saturation, value));
    }

    // No range checks; a hue outside [0, 360) wraps, one that is not finite counts as 0.
    [[nodiscard]] static Self fromHSV(float hue, float saturation, float value, float alpha) {
        const auto rgb = rgbFromHSV(hue, saturation, value);
        return Self(rgb[0], rgb[1], rgb[2], alpha);
    }

    // "%f %f %f" of the float levels when alpha is exactly 1, else "%f %f %f %f".
    [[nodiscard]] std::string stringRepresentation() const { return formatLevels(persistedComponents()); }

    // One number (a grey), three (opaque) or four, separated by single spaces.
    [[nodiscard]] static std::optional<Self> fromStringRepresentation(std::string_view text) {
        const auto parsed = parseLevels(text, false);
        if (!parsed) {
            return std::nullopt;
        }
        return fromLevelList(parsed->span());
    }

    // "RRGGBB" of the 8-bit levels, upper case, without alpha.
    [[nodiscard]] std::string hexValue() const { return formatHex(red8(), green8(), blue8()); }

    [[nodiscard]] static std::optional<Self> fromHexValue(std::string_view text) {
        const auto value = parseHex(text);
        if (!value) {
            return std::nullopt;
        }
        return Self(static_cast<float>((*value >> 16) & 0xFF) / 255.0f,
                    static_cast<float>((*value >> 8) & 0xFF) / 255.0f, static_cast<float>(*value & 0xFF) / 255.0f,
                    1.0f);
    }

    // The colour, taken in `from`, matched into the RGB space `to`. Throws ImageCoreError
    // parameterError when `to` is not RGB, unknownError when the conversion fails.
    [[nodiscard]] Self converted(const cg::ColorSpace& from, const cg::ColorSpace& to,
                                 cg::RenderingIntent intent) const {
        const auto l = convertedLevels({red(), green(), blue(), alpha()}, from, to, intent);
        return Self(l[0], l[1], l[2], l[3]);
    }

    // The platform colour of the levels in `space` (device RGB, with a printed line, when the
    // space cannot take them).
    [[nodiscard]] cg::Color systemColor(const cg::ColorSpace& space) const {
        return qic::systemColor({red(), green(), blue(), alpha()}, space);
    }
    // The pixel of a platform colour matched into the RGB space `rgbSpace`; none when that
    // space is not RGB or the colour cannot be converted.
    [[nodiscard]] static std::optional<Self> fromSystemColor(const cg::Color& color, const cg::ColorSpace& rgbSpace) {
        const auto l = levelsOfSystemColor(color, rgbSpace);
        if (!l) {
            return std::nullopt;
        }
        return Self((*l)[0], (*l)[1], (*l)[2], (*l)[3]);
    }

    // The opaque colour of PSD Lab values (L, a, b) in `rgbSpace`; none when it cannot be
    // converted or `rgbSpace` has fewer than three components.
    [[nodiscard]] static std::optional<Self> fromPSDLab(const cg::ColorSpace& rgbSpace, double l, double a, double b) {
        return fromLevels(levelsFromSpace(cg::ColorSpace::psdLab(), {l, a, b}, rgbSpace));
    }
    // The same from generic XYZ values.
    [[nodiscard]] static std::optional<Self> fromXYZ(const cg::ColorSpace& rgbSpace, double x, double y, double z) {
        return fromLevels(levelsFromSpace(cg::ColorSpace::genericXYZ(), {x, y, z}, rgbSpace));
    }
    // L, a, b and alpha of the colour (unpremultiplied, taken in `rgbSpace`); [0, 0, 0] when
    // alpha is 0 or below; none when the conversion fails.
    [[nodiscard]] std::optional<std::vector<double>> psdLabComponents(const cg::ColorSpace& rgbSpace) const {
        return componentsInSpace({red(), green(), blue(), alpha()}, rgbSpace, cg::ColorSpace::psdLab());
    }
    [[nodiscard]] std::optional<std::vector<double>> xyzComponents(const cg::ColorSpace& rgbSpace) const {
        return componentsInSpace({red(), green(), blue(), alpha()}, rgbSpace, cg::ColorSpace::genericXYZ());
    }

    // The persisted form: [red, green, blue] when alpha is exactly 1, else with alpha.
    [[nodiscard]] std::vector<float> persistedComponents() const {
        if (alpha() == 1.0f) {
            return {red(), green(), blue()};
        }
        return {red(), green(), blue(), alpha()};
    }

    // Reads a persisted float list: 1 value is a grey, 3 are opaque, 4 carry alpha. Any other
    // count gives nothing (the decoders report it as corrupt data).
    [[nodiscard]] static std::optional<Self> fromLevelList(std::span<const float> levels) {
        switch (levels.size()) {
        case 1:
            return Self(levels[0], levels[0], levels[0], 1.0f);
        case 3:
            return Self(levels[0], levels[1], levels[2], 1.0f);
        case 4:
            return Self(levels[0], levels[1], levels[2], levels[3]);
        default:
            return std::nullopt;
        }
    }

    // Keyed coding: the persisted float list.
    void encode(fnd::Encoder& encoder) const { encodePixelLevels(encoder, persistedComponents()); }
    [[nodiscard]] static Self decode(const fnd::Decoder& decoder) {
        return *fromLevelList(decodePixelLevels(decoder).span());
    }

    // Component-wise, red, green, blue, alpha; float components compare as floats, so a
    // NaN component is never equal.
    friend constexpr bool operator==(const Self& a, const Self& b) {
        return a.redComponent == b.redComponent && a.greenComponent == b.greenComponent &&
               a.blueComponent == b.blueComponent && a.alphaComponent == b.alphaComponent;
    }

private:
    [[nodiscard]] constexpr const Self& self() const { return static_cast<const Self&>(*this); }
    [[nodiscard]] static constexpr Self greyOf(float level) {
        const C v = componentValue(level);
        return fromComponents(v, v, v, whiteValue);
    }
    [[nodiscard]] static std::optional<Self> fromLevels(const std::optional<std::array<double, 3>>& rgb) {
        if (!rgb) {
            return std::nullopt;
        }
        return Self(static_cast<float>((*rgb)[0]), static_cast<float>((*rgb)[1]), static_cast<float>((*rgb)[2]), 1.0f);
    }
    void setRGB(const std::array<float, 3>& rgb) {
        setRed(rgb[0]);
        setGreen(rgb[1]);
        setBlue(rgb[2]);
    }
};

struct PixelARGB8 final : RGBAPixelBase<PixelARGB8, std::uint8_t, PixelAlphaInfo::first> {
    using RGBAPixelBase::RGBAPixelBase;
    static constexpr cg::PixelFormat pixelFormat = cg::PixelFormat::argb8();
    static constexpr ci::Format ciFormat = ci::Format::ARGB8;
    static constexpr std::uint32_t bitmapInfo = static_cast<std::uint32_t>(cg::AlphaInfo::premultipliedFirst);
};

struct PixelRGBA16 final : RGBAPixelBase<PixelRGBA16, std::uint16_t, PixelAlphaInfo::last> {
    using RGBAPixelBase::RGBAPixelBase;
    static constexpr cg::PixelFormat pixelFormat = cg::PixelFormat::rgba16();
    static constexpr ci::Format ciFormat = ci::Format::RGBA16;
    static constexpr std::uint32_t bitmapInfo =
        cg::bitmapInfo::byteOrder16Little | static_cast<std::uint32_t>(cg::AlphaInfo::premultipliedLast);
};

struct PixelRGBA32 final : RGBAPixelBase<PixelRGBA32, float, PixelAlphaInfo::last> {
    using RGBAPixelBase::RGBAPixelBase;
    static constexpr cg::PixelFormat pixelFormat = cg::PixelFormat::rgbaf();
    static constexpr ci::Format ciFormat = ci::Format::RGBAf;
    static constexpr std::uint32_t bitmapInfo = cg::bitmapInfo::byteOrder32Little | cg::bitmapInfo::floatComponents |
                                                static_cast<std::uint32_t>(cg::AlphaInfo::premultipliedLast);
};

static_assert(sizeof(PixelARGB8) == 4 && alignof(PixelARGB8) == 1);
static_assert(sizeof(PixelRGBA16) == 8 && alignof(PixelRGBA16) == 2);
static_assert(sizeof(PixelRGBA32) == 16 && alignof(PixelRGBA32) == 4);
static_assert(std::is_standard_layout_v<PixelARGB8> && std::is_trivially_copyable_v<PixelARGB8>);
static_assert(std::is_standard_layout_v<PixelRGBA16> && std::is_trivially_copyable_v<PixelRGBA16>);
static_assert(std::is_standard_layout_v<PixelRGBA32> && std::is_trivially_copyable_v<PixelRGBA32>);
static_assert(offsetof(PixelARGB8, alphaComponent) == 0 && offsetof(PixelARGB8, blueComponent) == 3);
static_assert(offsetof(PixelRGBA16, redComponent) == 0 && offsetof(PixelRGBA16, alphaComponent) == 6);
static_assert(offsetof(PixelRGBA32, redComponent) == 0 && offsetof(PixelRGBA32, alphaComponent) == 12);

} // namespace qic
