/*
 * Converts between PSDMacRect and its descriptor form, both directions sharing one table of class
 * and keys so that they agree on the identifiers.
 */
#include "QuorvinImageIOKit/PSDDescriptors/RectDescriptor.hpp"

#include "QuorvinImageIOKit/PSD/PSDError.hpp"

namespace qio {

namespace {

// Codes and texts never compare equal, so the kind of each entry matters as much as its letters;
// the space in "Top " is part of the code.
struct RectKeys {
    PSDUnifiedStringValue rectClass = PSDUnifiedStringValue::string("classFloatRect");
    PSDUnifiedStringValue top = PSDUnifiedStringValue::fourCharCode("Top ");
    PSDUnifiedStringValue left = PSDUnifiedStringValue::fourCharCode("Left");
    PSDUnifiedStringValue bottom = PSDUnifiedStringValue::fourCharCode("Btom");
    PSDUnifiedStringValue right = PSDUnifiedStringValue::fourCharCode("Rght");
};

// Built on the first call, which C++ makes thread-safe, and only read afterwards.
const RectKeys& rectKeys() {
    static const RectKeys k;
    return k;
}

std::int64_t coordinate(const PSDDescriptor& descriptor, const PSDUnifiedStringValue& key) {
    // An integer or a PSDUnitFloat under the key also gives null, as no kind is converted.
    const double* value = descriptor.get<double>(key);
    // Doubles in [-2^63, 2^63) truncate into the range; the test also refuses NaN.
    if (value == nullptr || !(*value >= -0x1p63 && *value < 0x1p63)) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    // 10.9 becomes 10 and -10.9 becomes -10.
    return static_cast<std::int64_t>(*value);
}

} // namespace

PSDMacRect macRectFromPSDDescriptor(const PSDDescriptor& descriptor) {
    const RectKeys& k = rectKeys();
    if (descriptor.classID != k.rectClass) {
        throwPSDError(PSDErrorCode::readUnsupportedContentType);
    }
    const std::int64_t top = coordinate(descriptor, k.top);
    const std::int64_t left = coordinate(descriptor, k.left);
    const std::int64_t bottom = coordinate(descriptor, k.bottom);
    const std::int64_t right = coordinate(descriptor, k.right);
    return {top, left, bottom, right};
}

std::shared_ptr<PSDDescriptor> psdDescriptor(const PSDMacRect& rect) {
    const RectKeys& k = rectKeys();
    auto descriptor = std::make_shared<PSDDescriptor>(k.rectClass);
    // Stored as double, the kind coordinate() looks up; sides beyond 2^53 in magnitude may round.
    descriptor->set(k.top, static_cast<double>(rect.top));
    descriptor->set(k.left, static_cast<double>(rect.left));
    descriptor->set(k.bottom, static_cast<double>(rect.bottom));
    descriptor->set(k.right, static_cast<double>(rect.right));
    return descriptor;
}

} // namespace qio
