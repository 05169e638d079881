/*
 * Converts between colour descriptors and float levels. The class of the descriptor decides how it
 * is read: RGB components are divided by 255, while a gray value is divided by 100 and copied to
 * the three levels. Writing goes one way, into an RGB descriptor, so a gray colour that is read
 * and written again comes out as RGB with equal components.
 */
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"

#include "QuorvinImageIOKit/PSD/PSDError.hpp"

namespace qio {

namespace {

struct Keys {
    PSDUnifiedStringValue rgbClass = PSDUnifiedStringValue::fourCharCode("RGBC");
    PSDUnifiedStringValue grayClass = PSDUnifiedStringValue::fourCharCode("Grsc");
    PSDUnifiedStringValue red = PSDUnifiedStringValue::fourCharCode("Rd  ");
    PSDUnifiedStringValue green = PSDUnifiedStringValue::fourCharCode("Grn ");
    PSDUnifiedStringValue blue = PSDUnifiedStringValue::fourCharCode("Bl  ");
    PSDUnifiedStringValue gray = PSDUnifiedStringValue::fourCharCode("Gry ");
};

const Keys& keys() {
    static const Keys k;
    return k;
}

// Narrowed to single precision first, then scaled in single precision.
float level(const PSDDescriptor& descriptor, const PSDUnifiedStringValue& key, float scale) {
    // A null pointer covers both a missing key and a value of another type, such as an integer.
    const double* value = descriptor.get<double>(key);
    if (value == nullptr) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    // For example, 51 with a scale of 255 gives 0.2, and 50 with a scale of 100 gives 0.5.
    return static_cast<float>(*value) / scale;
}

} // namespace

PSDColorLevels colorLevelsFromPSDDescriptor(const PSDDescriptor& descriptor) {
    const Keys& k = keys();
    if (descriptor.classID == k.rgbClass) {
        const float red = level(descriptor, k.red, 255.0f);
        const float green = level(descriptor, k.green, 255.0f);
        const float blue = level(descriptor, k.blue, 255.0f);
        return {red, green, blue};
    }
    if (descriptor.classID == k.grayClass) {
        const float gray = level(descriptor, k.gray, 100.0f);
        return {gray, gray, gray};
    }
    throwPSDError(PSDErrorCode::readUnsupportedContentType);
}

std::shared_ptr<PSDDescriptor> colorPSDDescriptor(const PSDColorLevels& levels) {
    const Keys& k = keys();
    auto descriptor = std::make_shared<PSDDescriptor>(k.rgbClass);
    // The product is stored with its fraction: a level of 0.5 is written as 127.5, not rounded to
    // a whole number.
    descriptor->set(k.red, static_cast<double>(levels.red * 255.0f));
    descriptor->set(k.green, static_cast<double>(levels.green * 255.0f));
    descriptor->set(k.blue, static_cast<double>(levels.blue * 255.0f));
    return descriptor;
}

} // namespace qio
