// Internals of colour spaces shared by the colour, transform and context code.
#pragma once

#include <lcms2.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/cg/ColorSpace.hpp"

namespace cg::detail {

enum class SpaceKind { deviceRGB, deviceGray, named, icc, labFromWhitePoint };

struct ColorSpaceData {
    SpaceKind kind = SpaceKind::icc;
    ColorSpaceModel model = ColorSpaceModel::unknown;
    int components = 0;
    // Shared between spaces made from the same named profile; closed with the last one.
    std::shared_ptr<void> profile;
    std::vector<std::uint8_t> icc;
    bool hasICC = false;
    std::optional<std::string> name;
    std::array<double, 4> labRange{-128, 127, -128, 127};
};

struct ColorSpaceAccess {
    static const ColorSpaceData& data(const ColorSpace& space) { return *space.m_data; }
};

[[nodiscard]] inline cmsHPROFILE profileOf(const ColorSpace& space) {
    return static_cast<cmsHPROFILE>(ColorSpaceAccess::data(space).profile.get());
}

// Little CMS reads profile tags lazily while it links them; transforms are therefore made
// under one lock, while converting with a finished transform needs none.
[[nodiscard]] std::mutex& lcmsCreationMutex();

[[nodiscard]] cmsUInt32Number lcmsIntent(RenderingIntent intent, ConversionContent content);

} // namespace cg::detail
