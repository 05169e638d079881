#include "QuorvinImageKit/PSD/PSDPatterns.hpp"

#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinImageKit/Patterns/PatternRecord.hpp"

#include <exception>

namespace qik {

PatternTable readPSDPatternData(std::span<const std::uint8_t> data) {
    PatternTable table;
    qio::PSDScanner scanner(data);
    while (scanner.bytesRemaining() >= 5) {
        const std::int64_t length = scanner.scanUInt32();
        if (length > scanner.bytesRemaining()) {
            break;
        }
        const std::int64_t end = scanner.offset() + length;
        // The record reads from its own bytes only, so a record that claims more than its
        // length cannot run into the next one, and an unreadable one is passed over by its
        // length: the layers that need it say so, the others keep their patterns.
        qio::PSDScanner record(
            data.subspan(static_cast<std::size_t>(scanner.offset()), static_cast<std::size_t>(length)));
        try {
            auto pattern = readPatternRecord(record);
            table[pattern->identifier()] = std::move(pattern);
        } catch (const std::exception&) {
        }
        const std::int64_t next = end + (length % 4 == 0 ? 0 : 4 - length % 4);
        if (next > static_cast<std::int64_t>(data.size())) {
            break;
        }
        scanner.setOffset(next);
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
