/*
 * Parses a vector mask block: a version, a flag word, then a run of 26-byte path records, each led
 * by a selector. A length record opens a subpath and announces its knots, and the knot records
 * after it fill that subpath until the announced number is used up. vectorMaskKey tells a caller
 * which tagged block of a layer to hand to the reader.
 */
#include "QuorvinImageIOKit/PSD/PSDVectorMask.hpp"

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDLayerWrapper.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"

namespace qio {

namespace {

enum Selector : std::int64_t {
    closedLength = 0,
    closedLinked = 1,
    closedUnlinked = 2,
    openLength = 3,
    openLinked = 4,
    openUnlinked = 5,
    fillRule = 6,
    clipboard = 7,
    initialFill = 8,
};

// One coordinate pair, vertical first, each a signed 8.24 fixed-point fraction.
cg::Point scanPoint(PSDScanner& scanner) {
    // Two statements fix the reading order, y before x. Raw 0x00800000 becomes 0.5 and 0x01000000
    // becomes 1.0.
    const double y = static_cast<double>(scanner.scanInt32()) / double(1 << 24);
    const double x = static_cast<double>(scanner.scanInt32()) / double(1 << 24);
    return {x, y};
}

std::optional<PSDPathOperation> pathOperation(std::int64_t raw) {
    if (raw >= 0 && raw <= 3) {
        return static_cast<PSDPathOperation>(raw);
    }
    // A value outside 0 to 3, such as -1, is not an error: the subpath simply carries no
    // operation.
    return std::nullopt;
}

} // namespace

PSDVectorMask readPSDVectorMask(std::span<const std::uint8_t> block) {
    PSDScanner scanner(block);
    if (scanner.scanUInt32() != 3) {
        throwPSDError(PSDErrorCode::readUnsupportedContentVersion);
    }
    PSDVectorMask mask;
    const std::int64_t flags = scanner.scanUInt32();
    mask.invert = (flags & 0x1) != 0;
    mask.notLinked = (flags & 0x2) != 0;
    mask.disabled = (flags & 0x4) != 0;

    std::int64_t knotsLeft = 0; // of the current subpath
    std::int64_t knotsTotal = 0;
    // A remainder shorter than one record ends the loop and is ignored.
    while (scanner.bytesRemaining() >= psdPathRecordBytes) {
        const std::int64_t recordEnd = scanner.offset() + psdPathRecordBytes;
        const std::int64_t selector = scanner.scanUInt16();
        switch (selector) {
        case closedLength:
        case openLength: {
            // The previous subpath must have received all its knots before another one starts.
            if (knotsLeft != 0) {
                throwPSDError(PSDErrorCode::readCorruptFile);
            }
            const std::int64_t count = scanner.scanUInt16();
            const std::int64_t operation = scanner.scanInt16();
            // The announced knots must fit behind this record, checked before reserve: 4 knots
            // need 104 bytes. The count has 16 bits, so the product cannot overflow.
            if (count * psdPathRecordBytes > scanner.length() - recordEnd) {
                throwPSDError(PSDErrorCode::readUnexpectedEndOfFile);
            }
            knotsTotal += count;
            if (knotsTotal > psdVectorMaskMaximumKnots) {
                throwPSDError(PSDErrorCode::readUnsupportedContentType);
            }
            PSDSubpath subpath;
            subpath.operation = pathOperation(operation);
            subpath.closed = selector == closedLength;
            subpath.knots.reserve(static_cast<std::size_t>(count));
            mask.subpaths.push_back(std::move(subpath));
            knotsLeft = count;
            break;
        }
        case closedLinked:
        case closedUnlinked:
        case openLinked:
        case openUnlinked: {
            // Also guards the back() below: knotsLeft is above zero only after a subpath was
            // pushed. Open and closed knots are stored alike, as the length record already settled
            // which kind the subpath is.
            if (knotsLeft == 0) {
                throwPSDError(PSDErrorCode::readCorruptFile);
            }
            PSDPathKnot knot;
            knot.preceding = scanPoint(scanner);
            knot.anchor = scanPoint(scanner);
            knot.leaving = scanPoint(scanner);
            mask.subpaths.back().knots.push_back(knot);
            --knotsLeft;
            break;
        }
        case fillRule:
        case clipboard:
            break;
        case initialFill:
            mask.initialFillAll = scanner.scanUInt16() == 1;
            break;
        default:
            throwPSDError(PSDErrorCode::readCorruptFile);
        }
        // Cases read different amounts, some nothing beyond the selector, so the offset is set
        // explicitly to keep the next record on the 26-byte grid.
        scanner.setOffset(recordEnd);
    }
    if (knotsLeft != 0) {
        throwPSDError(PSDErrorCode::readUnexpectedEndOfFile);
    }
    return mask;
}

std::optional<PSDFourCharCode> vectorMaskKey(const PSDLayerWrapper& record) {
    // The order of the list decides which key wins when both blocks are present.
    for (const auto& key : {PSDFourCharCode::literal("vsms"), PSDFourCharCode::literal("vmsk")}) {
        if (record.taggedData.contains(key)) {
            return key;
        }
    }
    return std::nullopt;
}

} // namespace qio
