/*
 * Turns a page background into its raw value, its stored string and its image. One table of names,
 * indexed by the enum's value, serves both directions of the string mapping, so whatever encode
 * writes, decode finds again.
 */
#include "QuorvinImageKit/Page/PageBackground.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageCore/PixelModel/CIColors.hpp"

#include <array>
#include <string>

namespace qik {

namespace {
// The order must follow the enum's values 0 to 4, because the index is cast straight to the enum
// and back. Changing a string makes pages stored with the old one fail to decode.
constexpr std::array<std::string_view, 5> kPageNames{"Transparent", "White", "Gray", "Black", "Custom Color"};
}

std::optional<PageBackground> pageBackground(std::int64_t rawValue) {
    // Both bounds are tested before the cast: 4 gives customColor, while -1 and 5 give nullopt.
    if (rawValue < 0 || rawValue >= static_cast<std::int64_t>(kPageNames.size())) {
        return std::nullopt;
    }
    return static_cast<PageBackground>(rawValue);
}

std::optional<PageBackground> pageBackgroundNamed(std::string_view text) {
    for (std::size_t i = 0; i < kPageNames.size(); ++i) {
        // The match is exact, case included: "Gray" gives gray, "gray" gives nullopt.
        if (kPageNames[i] == text) {
            return static_cast<PageBackground>(i);
        }
    }
    return std::nullopt;
}

std::string_view name(PageBackground background) { return kPageNames.at(static_cast<std::size_t>(background)); }

ci::Image image(PageBackground background, const cg::ColorSpace&, const std::optional<qic::PixelRGBA32>& customColor) {
    switch (background) {
    case PageBackground::transparent:
        return ci::Image::clear();
    case PageBackground::white:
        return ci::Image::constant(qic::qik_deviceWhite);
    case PageBackground::gray:
        return ci::Image::constant(qic::qik_deviceGray);
    case PageBackground::black:
        return ci::Image::constant(qic::qik_deviceBlack);
    case PageBackground::customColor:
        if (!customColor) {
            return ci::Image::clear();
        }
        return ci::Image::constant(
            {customColor->red(), customColor->green(), customColor->blue(), customColor->alpha()});
    }
    // Reached only by a value cast from outside the enumerators.
    return ci::Image::clear();
}

} // namespace qik

namespace fnd {

void Coding<qik::PageBackground>::encode(Encoder& encoder, const qik::PageBackground& background) {
    encoder.singleValueContainer().encode(std::string(qik::name(background)));
}

qik::PageBackground Coding<qik::PageBackground>::decode(const Decoder& decoder) {
    if (auto background = qik::pageBackgroundNamed(decoder.singleValueContainer().decode<std::string>())) {
        return *background;
    }
    throw CocoaError(CocoaError::Code::fileReadCorruptFile);
}

} // namespace fnd
