#include "QuorvinImageKit/PSD/PSDPatterns.hpp"

#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinImageKit/Patterns/PatternRecord.hpp"

#include <exception>

namespace qik {

PatternTable readPSDPatternData(std::span<const std::uint8_t> data) {
    PatternTable table;
    qio::PSDScanner scanner(data);
    try {
        while (scanner.bytesRemaining() >= 5) {
            const std::int64_t length = scanner.scanUInt32();
            if (length > scanner.bytesRemaining()) {
                break;
            }
            const std::int64_t end = scanner.offset() + length;
            // The record reads from its own bytes only, so a record that claims more than
            // its length cannot run into the next one.
            qio::PSDScanner record(
                data.subspan(static_cast<std::size_t>(scanner.offset()), static_cast<std::size_t>(length)));
            auto pattern = readPatternRecord(record);
            table[pattern->identifier()] = std::move(pattern);
            scanner.setOffset(end + (length % 4 == 0 ? 0 : 4 - length % 4));
        }
    } catch (const std::exception&) {
        // The patterns read so far stay; the layers that need a lost one say so.
    }
    return table;
}

std::optional<std::vector<std::uint8_t>> psdPatternData(const PatternTable& patterns) {
    qio::PSDWriter writer;
    bool any = false;
    for (const auto& [identifier, pattern] : patterns) {
        const auto* bitmap = dynamic_cast<const BitmapPattern*>(pattern.get());
        if (!bitmap) {
            continue;
        }
        const std::vector<std::uint8_t> record = patternRecordData(*bitmap);
        writer.writePSDDataBlock(qio::PSDLengthWidth::fourBytes, 4, qio::PSDPaddingInLength::excluded,
                                 [&](qio::PSDWriter& block) { block.appendData(record); });
        any = true;
    }
    if (!any) {
        return std::nullopt;
    }
    return writer.takeData();
}

} // namespace qik
