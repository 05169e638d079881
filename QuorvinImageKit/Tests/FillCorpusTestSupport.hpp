// What the fill tests read from the corpus's files: their patterns by identifier, and whether
// a layer's gradient fill is a noise gradient.
#pragma once

#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageIOKit/PSD/PSDLayerWrapper.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qiktest {

// The identifiers of the patterns in a file's pattern block, each given a one-pixel tile:
// the fill blocks only refer to them by identifier.
inline qik::PatternTable corpusPatterns(const std::vector<std::uint8_t>& data) {
    qik::PatternTable table;
    qio::PSDScanner scanner(data);
    while (scanner.bytesRemaining() >= 4) {
        const std::int64_t length = scanner.scanInt32();
        const std::int64_t start = scanner.offset();
        scanner.skip(4 + 4 + 4);
        const std::int64_t nameLength = scanner.scanInt32();
        scanner.skip(nameLength * 2);
        const std::int64_t idLength = scanner.scanUInt8();
        const auto id = scanner.scanBytes(idLength);
        std::string identifier(id.begin(), id.end());
        auto tile = qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, ci::Image::white(), {0, 0, 1, 1}, "");
        table.emplace(identifier, std::make_shared<qik::BitmapPattern>(identifier, identifier, tile));
        scanner.setOffset(start + ((length + 3) / 4) * 4);
    }
    return table;
}

inline bool hasNoiseGradientFill(const qio::PSDLayerWrapper& layer) {
    const auto it = layer.taggedData.find(qio::PSDFourCharCode("GdFl"));
    if (it == layer.taggedData.end()) {
        return false;
    }
    qio::PSDDescriptor d;
    qio::PSDScanner scanner(it->second);
    d.read(scanner, false);
    const auto code = [](std::string_view t) { return qio::PSDUnifiedStringValue::fourCharCode(t); };
    const auto* grad = d.get<std::shared_ptr<qio::PSDDescriptor>>(code("Grad"));
    const auto* form = grad && *grad ? (*grad)->get<qio::PSDEnumerated>(code("GrdF")) : nullptr;
    return form && form->value == code("ClNs");
}

} // namespace qiktest
