// The one-component pixel types: PixelGray8 (unsigned 8-bit), PixelGray16 (unsigned 16-bit,
// host-order word), PixelGray32 (32-bit float). One field each, no padding.
//
// `gray8()`, `gray16()`, `gray()` with setters follow the same rules as the four-component
// level accessors. Converted from a colour, the grey level is the largest of red, green and
// blue; decoded from a stored colour it is the weighted sum 0.3, 0.59, 0.11. The two rules
// are kept apart on purpose.
//
// Plain values, any thread.
#pragma once

#include "QuorvinImageCore/PixelModel/ColorConversion.hpp"
#include "QuorvinImageCore/PixelModel/ColorForms.hpp"
#include "QuorvinImageCore/PixelModel/Pixel.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qic {

template <typename Self, ComponentTypeProtocol C>
struct GrayPixelBase {
    using ComponentType = C;
    using Levels = PixelLevels<C>;

    static constexpr int bitDepth = ComponentTraits<C>::bitDepth;
    static constexpr int componentCount = 1;
    static constexpr PixelAlphaInfo alphaInfo = PixelAlphaInfo::none;
    static constexpr C whiteValue = ComponentTraits<C>::whiteValue;
    static constexpr cg::ColorSpaceModel model = cg::ColorSpaceModel::monochrome;

    C grayComponent{};

    // A new device grey space.
    [[nodiscard]] static cg::ColorSpace deviceColorSpace() { return cg::ColorSpace::deviceGray(); }

    [[nodiscard]] static constexpr C componentValue(float level) { return Levels::fromFloat(level); }

    constexpr GrayPixelBase() = default;

    // From a float level through the type's float rule.
    constexpr explicit GrayPixelBase(float gray) : grayComponent(Levels::fromFloat(gray)) {}

    // Conversion from a pixel of another type: a colour gives its largest component (alpha is
    // dropped), a grey its float level.
    // The same-type test comes first so that copying never asks whether Self is a Pixel.
    // clang-format off
    template <typename P>
        requires(!std::same_as<P, Self> && Pixel<P>)
    constexpr explicit GrayPixelBase(const P& p) {
        // clang-format on
        if constexpr (RGBAPixel<P>) {
            const float g = p.green();
            const float b = p.blue();
            const float r = p.red();
            const float maxGB = b >= g ? b : g;
            grayComponent = Levels::fromFloat(maxGB >= r ? maxGB : r);
        } else {
            static_assert(GrayPixel<P>, "Unsupported Pixel type.");
            grayComponent = Levels::fromFloat(p.gray());
        }
    }

    [[nodiscard]] static constexpr Self fromComponent(C gray) {
        Self p;
        p.grayComponent = gray;
        return p;
    }

    [[nodiscard]] static constexpr Self blackColor() { return fromComponent(0); }
    [[nodiscard]] static constexpr Self whiteColor() { return fromComponent(whiteValue); }
    [[nodiscard]] static constexpr Self grayColor() { return fromComponent(componentValue(0.5f)); }

    [[nodiscard]] constexpr std::uint8_t gray8() const { return Levels::to8(grayComponent); }
    [[nodiscard]] constexpr std::uint16_t gray16() const { return Levels::to16(grayComponent); }
    [[nodiscard]] constexpr float gray() const { return Levels::toFloat(grayComponent); }
    constexpr void setGray8(std::uint8_t v) { grayComponent = Levels::from8(v); }
    constexpr void setGray16(std::uint16_t v) { grayComponent = Levels::from16(v); }
    constexpr void setGray(float v) { grayComponent = Levels::fromFloat(v); }

    // The grey level as an opaque image-graph colour (device RGB, red = green = blue).
    [[nodiscard]] constexpr ci::Color ciColor() const { return {gray(), gray(), gray(), 1.0}; }

    [[nodiscard]] constexpr C trimComponent() const { return grayComponent; }
    [[nodiscard]] constexpr C distance(const Self& o) const { return absDifference(grayComponent, o.grayComponent); }
    [[nodiscard]] constexpr float squaredEuclidianDistance(const Self& o) const {
        const float d = gray() - o.gray();
        return d * d;
    }
    [[nodiscard]] constexpr Self inverted() const { return fromComponent(static_cast<C>(whiteValue - grayComponent)); }
    constexpr void invert() { grayComponent = static_cast<C>(whiteValue - grayComponent); }

    // "%f" of the float level.
    [[nodiscard]] std::string stringRepresentation() const { return formatLevels(persistedComponents()); }
    [[nodiscard]] static std::optional<Self> fromStringRepresentation(std::string_view text) {
        const auto parsed = parseLevels(text, true);
        if (!parsed) {
            return std::nullopt;
        }
        return Self(parsed->values[0]);
    }

    // The platform colour of the level (alpha 1) in the grey space `space` (device grey, with
    // a printed line, when the space is not grey or cannot be wrapped).
    [[nodiscard]] cg::Color systemColor(const cg::ColorSpace& space) const { return systemGrayColor(gray(), space); }

    // The persisted form: [gray].
    [[nodiscard]] std::vector<float> persistedComponents() const { return {gray()}; }

    // Reads a persisted float list: 1 value is the grey; 3 or 4 are a colour whose grey is
    // red·0.3 + green·0.59 + blue·0.11 (alpha ignored). Any other count gives nothing.
    [[nodiscard]] static std::optional<Self> fromLevelList(std::span<const float> levels) {
        switch (levels.size()) {
        case 1:
            return Self(levels[0]);
        case 3:
        case 4:
            return Self(levels[0] * 0.3f + levels[1] * 0.59f + levels[2] * 0.11f);
        default:
            return std::nullopt;
        }
    }

    // Keyed coding: the persisted float list.
    void encode(fnd::Encoder& encoder) const { encodePixelLevels(encoder, persistedComponents()); }
    [[nodiscard]] static Self decode(const fnd::Decoder& decoder) {
        return *fromLevelList(decodePixelLevels(decoder).span());
    }

    friend constexpr bool operator==(const Self& a, const Self& b) { return a.grayComponent == b.grayComponent; }
};

struct PixelGray8 final : GrayPixelBase<PixelGray8, std::uint8_t> {
    using GrayPixelBase::GrayPixelBase;
    static constexpr cg::PixelFormat pixelFormat = cg::PixelFormat::gray8();
    static constexpr ci::Format ciFormat = ci::Format::L8;
    static constexpr std::uint32_t bitmapInfo = static_cast<std::uint32_t>(cg::AlphaInfo::none);
};

struct PixelGray16 final : GrayPixelBase<PixelGray16, std::uint16_t> {
    using GrayPixelBase::GrayPixelBase;
    static constexpr cg::PixelFormat pixelFormat = cg::PixelFormat::gray16();
    static constexpr ci::Format ciFormat = ci::Format::L16;
    static constexpr std::uint32_t bitmapInfo =
        cg::bitmapInfo::byteOrder16Little | static_cast<std::uint32_t>(cg::AlphaInfo::none);
};

struct PixelGray32 final : GrayPixelBase<PixelGray32, float> {
    using GrayPixelBase::GrayPixelBase;
    static constexpr cg::PixelFormat pixelFormat = cg::PixelFormat::grayf();
    static constexpr ci::Format ciFormat = ci::Format::Lf;
    static constexpr std::uint32_t bitmapInfo = cg::bitmapInfo::byteOrder32Little | cg::bitmapInfo::floatComponents |
                                                static_cast<std::uint32_t>(cg::AlphaInfo::none);
};

static_assert(sizeof(PixelGray8) == 1 && sizeof(PixelGray16) == 2 && sizeof(PixelGray32) == 4);
static_assert(std::is_standard_layout_v<PixelGray8> && std::is_trivially_copyable_v<PixelGray8>);
static_assert(std::is_standard_layout_v<PixelGray16> && std::is_trivially_copyable_v<PixelGray16>);
static_assert(std::is_standard_layout_v<PixelGray32> && std::is_trivially_copyable_v<PixelGray32>);

} // namespace qic
