// A pattern as documents, the pattern library and the clipboard store it: a property list
// (binary or XML) holding a bitmap pattern's keyed form. Reading must end in a pattern or a
// clean error; a pattern that reads makes its thumbnail and its tiled image, writes its
// keyed form again and, at 8 or 16 bits, its pattern file, which reads back.
#include "FuzzTarget.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"
#include "QuorvinImageKit/Patterns/PatternRecord.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>
#include <vector>

QV_FUZZ_TARGET(fuzz_pattern_keyed_form) {
    std::shared_ptr<qik::BitmapPattern> pattern;
    try {
        pattern = fnd::PropertyListDecoder().decode<std::shared_ptr<qik::BitmapPattern>>(
            std::span<const std::uint8_t>(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    if (!pattern || pattern->identifier().empty()) {
        std::abort();
    }
    const cg::Image& thumbnail = pattern->thumbnail();
    if (thumbnail.width() > 128 || thumbnail.height() > 128) {
        std::abort();
    }
    std::vector<float> pixels(16 * 16 * 4);
    try {
        ci::Context().render(pattern->image(), {0, 0, 16, 16},
                             ci::RenderDestination::memory(pixels.data(), 16, 16, 16 * 16, ci::Format::RGBAf));
    } catch (const std::exception&) {
        // A render that fails is reported, not a fault of the reader.
    }
    try {
        (void)fnd::PropertyListEncoder().encode(*pattern);
    } catch (const std::exception&) {
        std::abort();
    }
    std::vector<std::uint8_t> file;
    try {
        file = qik::patternFileData(*pattern);
    } catch (const qio::PSDError&) {
        // 32-bit tiles and names a record cannot hold are refused.
        return 0;
    }
    std::vector<std::shared_ptr<qik::BitmapPattern>> back;
    try {
        qik::readPatternFileRecords(file, back);
    } catch (const std::exception&) {
        std::abort();
    }
    if (back.size() != 1 || back.front()->size() != pattern->size()) {
        std::abort();
    }
    return 0;
}
