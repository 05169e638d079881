#include "QuorvinImageKit/PSD/PSDPatterns.hpp"

#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinImageKit/Patterns/PatternRecord.hpp"
#include "QuorvinToolKit/Text/StringHelpers.hpp"

#include <algorithm>
#include <array>
#include <exception>

namespace qik {

namespace {

// Calls `record` with the bytes of every record of a pattern block, in order. A length that
// runs past the data ends the walk quietly.
template <typename F>
void eachPatternRecord(std::span<const std::uint8_t> data, F record) {
    qio::PSDScanner scanner(data);
    while (scanner.bytesRemaining() >= 5) {
        const std::int64_t length = scanner.scanUInt32();
        if (length > scanner.bytesRemaining()) {
            break;
        }
        const std::int64_t end = scanner.offset() + length;
        record(data.subspan(static_cast<std::size_t>(scanner.offset()), static_cast<std::size_t>(length)));
        const std::int64_t next = end + (length % 4 == 0 ? 0 : 4 - length % 4);
        if (next > static_cast<std::int64_t>(data.size())) {
            break;
        }
        scanner.setOffset(next);
    }
}

} // namespace

PatternTable readPSDPatternData(std::span<const std::uint8_t> data) {
    PatternTable table;
    eachPatternRecord(data, [&](std::span<const std::uint8_t> bytes) {
        // The record reads from its own bytes only, so a record that claims more than its
        // length cannot run into the next one, and an unreadable one is passed over by its
        // length: the layers that need it say so, the others keep their patterns.
        qio::PSDScanner record(bytes);
        try {
            auto pattern = readPatternRecord(record);
            table[pattern->identifier()] = std::move(pattern);
        } catch (const std::exception&) {
        }
    });
    return table;
}

PSDPatternRecords readPSDPatternRecords(std::span<const std::uint8_t> data) {
    PSDPatternRecords records;
    eachPatternRecord(data, [&](std::span<const std::uint8_t> bytes) {
        // Version, image mode, height and width, then the name and the identifier.
        qio::PSDScanner record(bytes);
        try {
            record.skip(12);
            (void)record.scanUnicodeString();
            std::string identifier = record.scanPascalString();
            if (!identifier.empty()) {
                records.insert_or_assign(std::move(identifier), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            }
        } catch (const std::exception&) {
        }
    });
    return records;
}

std::vector<std::string> psdReferencedPatternIdentifiers(std::span<const std::uint8_t> block) {
    // A descriptor item keyed by a four-character code: a zero length, the code, the type.
    static constexpr std::array<std::uint8_t, 12> item{0, 0, 0, 0, 'I', 'd', 'n', 't', 'T', 'E', 'X', 'T'};
    std::vector<std::string> identifiers;
    auto at = block.begin();
    while ((at = std::search(at, block.end(), item.begin(), item.end())) != block.end()) {
        at += static_cast<std::ptrdiff_t>(item.size());
        qio::PSDScanner text(block.subspan(static_cast<std::size_t>(at - block.begin())));
        try {
            std::string identifier = qtk::removingTerminatingZero(text.scanUnicodeString());
            if (!identifier.empty() &&
                std::find(identifiers.begin(), identifiers.end(), identifier) == identifiers.end()) {
                identifiers.push_back(std::move(identifier));
            }
        } catch (const std::exception&) {
        }
    }
    return identifiers;
}

std::optional<std::vector<std::uint8_t>> psdPatternData(const PatternTable& patterns, const PSDPatternRecords& stored) {
    qio::PSDWriter writer;
    bool any = false;
    const auto write = [&](std::span<const std::uint8_t> record) {
        writer.writePSDDataBlock(qio::PSDLengthWidth::fourBytes, 4, qio::PSDPaddingInLength::excluded,
                                 [&](qio::PSDWriter& block) { block.appendData(record); });
        any = true;
    };
    for (const auto& [identifier, pattern] : patterns) {
        if (const auto* bitmap = dynamic_cast<const BitmapPattern*>(pattern.get())) {
            write(patternRecordData(*bitmap));
        }
    }
    for (const auto& [identifier, record] : stored) {
        if (!patterns.contains(identifier)) {
            write(record);
        }
    }
    if (!any) {
        return std::nullopt;
    }
    return writer.takeData();
}

} // namespace qik
