#include "CorvaloApp/Settings/ColorArchive.hpp"

#include <cmath>
#include <exception>

namespace corvalo {

namespace {
constexpr std::string_view componentsKey = "Components";
constexpr std::string_view colorSpaceKey = "Color Space";
} // namespace

std::optional<fnd::plist::Data> archiveColor(const qic::PixelRGBA32& color, const cg::ColorSpace& colorSpace) {
    const auto icc = colorSpace.iccData();
    if (!icc) {
        return std::nullopt;
    }
    fnd::plist::Array components;
    for (const float c : {color.red(), color.green(), color.blue(), color.alpha()}) {
        if (!std::isfinite(c)) {
            return std::nullopt;
        }
        components.emplace_back(static_cast<double>(c));
    }
    fnd::plist::Dictionary archive;
    archive.set(std::string(componentsKey), std::move(components));
    archive.set(std::string(colorSpaceKey), fnd::plist::Data(*icc));
    try {
        return fnd::plist::Data(fnd::plist::binaryData(fnd::plist::Value(std::move(archive))));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<ArchivedColor> unarchiveColor(const fnd::plist::Data& data) {
    try {
        const fnd::plist::Value value = fnd::plist::readBinary(data);
        const auto* archive = value.getIf<fnd::plist::Dictionary>();
        if (!archive) {
            return std::nullopt;
        }
        const auto* componentsValue = archive->find(componentsKey);
        const auto* iccValue = archive->find(colorSpaceKey);
        const auto* components = componentsValue ? componentsValue->getIf<fnd::plist::Array>() : nullptr;
        const auto* icc = iccValue ? iccValue->getIf<fnd::plist::Data>() : nullptr;
        if (!components || !icc || components->size() != 4) {
            return std::nullopt;
        }
        float c[4];
        for (std::size_t i = 0; i < 4; ++i) {
            const auto* real = (*components)[i].getIf<double>();
            if (!real || !std::isfinite(*real)) {
                return std::nullopt;
            }
            c[i] = static_cast<float>(*real);
        }
        auto space = cg::ColorSpace::fromICCData(icc->bytes());
        if (!space) {
            return std::nullopt;
        }
        return ArchivedColor{qic::PixelRGBA32(c[0], c[1], c[2], c[3]), std::move(*space)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ArchivedColor defaultImageViewBackgroundColor() {
    constexpr float grey = 1.0f / 3.0f;
    return {qic::PixelRGBA32(grey, grey, grey, 1), cg::ColorSpace::sRGB()};
}

} // namespace corvalo
