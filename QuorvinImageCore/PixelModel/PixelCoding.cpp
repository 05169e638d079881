/*
 * Writes a pixel's levels as an unkeyed list of floats with no count of its own, so reading takes
 * the number of levels from the list's length.
 */
#include "QuorvinImageCore/PixelModel/Pixel.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"

namespace qic {

void encodePixelLevels(fnd::Encoder& encoder, std::span<const float> levels) {
    auto c = encoder.unkeyedContainer();
    for (const float level : levels) {
        c.encode(level);
    }
}

LevelList decodePixelLevels(const fnd::Decoder& decoder) {
    auto c = decoder.unkeyedContainer();
    LevelList levels;
    std::size_t count = 0;
    while (!c.isAtEnd()) {
        const auto level = c.decode<float>();
        if (count < levels.values.size()) {
            levels.values[count] = level;
        }
        // Levels that do not fit are still counted, so a list of five is refused below, not cut
        // short.
        ++count;
    }
    // An empty list arrives here as 0 and is refused too.
    if (count != 1 && count != 3 && count != 4) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
    }
    levels.count = count;
    return levels;
}

} // namespace qic
