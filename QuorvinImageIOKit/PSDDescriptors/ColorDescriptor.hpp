// Colours inside descriptors: class 'RGBC' with "Rd  ", "Grn ", "Bl  " in 0 ... 255 (read
// and written) and class 'Grsc' with "Gry " in 0 ... 100 (read only). Levels become the
// pixel's components directly, in whatever colour space the document uses; alpha is not
// stored (read colours are opaque). Neither direction clamps: the pixel type's own float
// rule does. Pure functions, any thread.
#pragma once

#include <memory>

#include "QuorvinImageCore/PixelModel/Pixel.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"

namespace qio {

// Float levels of a colour descriptor.
struct PSDColorLevels {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

// Throws PSDError: readUnsupportedContentType for a text class or a class other than
// 'RGBC' and 'Grsc', readCorruptFile for a component that is missing or not a plain double.
[[nodiscard]] PSDColorLevels colorLevelsFromPSDDescriptor(const PSDDescriptor& descriptor);
// A new 'RGBC' descriptor of the levels times 255.
[[nodiscard]] std::shared_ptr<PSDDescriptor> colorPSDDescriptor(const PSDColorLevels& levels);

// The colour of a descriptor as a pixel of type P, alpha 1; failures as above.
template <qic::RGBAPixel P>
[[nodiscard]] P pixelFromPSDDescriptor(const PSDDescriptor& descriptor) {
    const PSDColorLevels levels = colorLevelsFromPSDDescriptor(descriptor);
    return P(levels.red, levels.green, levels.blue, 1.0f);
}

// A new 'RGBC' descriptor of the pixel's float levels; its alpha is dropped.
template <qic::RGBAPixel P>
[[nodiscard]] std::shared_ptr<PSDDescriptor> psdDescriptor(const P& pixel) {
    return colorPSDDescriptor({pixel.red(), pixel.green(), pixel.blue()});
}

} // namespace qio
