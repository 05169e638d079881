// The stored form of a colour with its colour space, as the preferences write the canvas
// background under "Image View Background Color" and the canvas view reads it: a binary
// property list {"Components": [r, g, b, a], "Color Space": ICC data}. A space without ICC
// data (a device space) cannot be archived.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <optional>

namespace corvalo {

struct ArchivedColor {
    qic::PixelRGBA32 color;
    cg::ColorSpace colorSpace;
};

// Nothing when the space has no ICC data or a component is not finite.
[[nodiscard]] std::optional<fnd::plist::Data> archiveColor(const qic::PixelRGBA32& color,
                                                           const cg::ColorSpace& colorSpace);
// Nothing for data that is not such an archive (never throws).
[[nodiscard]] std::optional<ArchivedColor> unarchiveColor(const fnd::plist::Data& data);

// The registered canvas background: the dark grey of the desktop's colour scheme, a third
// of full grey, in sRGB.
[[nodiscard]] ArchivedColor defaultImageViewBackgroundColor();

} // namespace corvalo
