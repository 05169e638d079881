// The vector mask of a layer record, read from its "vsms" or "vmsk" block: the mask's
// flags and its path records (the initial fill, and subpaths of Bezier knots, each with the
// operation that combines it with what lies below it).
//
// Points are kept as the file gives them, in fractions of the document's width (x) and
// height (y), y growing downward; the reader never scales them, so a knot far outside the
// document is read as it stands and clipped by whoever rasterises it. Plain values, any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Platform/cg/Geometry.hpp"
#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"

namespace qio {

class PSDLayerWrapper;

// How one path component combines with the components before it.
enum class PSDPathOperation {
    exclude = 0,   // either, not both
    combine = 1,   // union
    subtract = 2,  // what lies below minus this
    intersect = 3, // the overlap
};

struct PSDPathKnot {
    cg::Point preceding; // control point of the curve arriving here
    cg::Point anchor;
    cg::Point leaving; // control point of the curve leaving here
    friend bool operator==(const PSDPathKnot&, const PSDPathKnot&) = default;
};

struct PSDSubpath {
    // Absent for a subpath that continues the component before it (filled together with
    // it, its winding making holes) and for files older than per-subpath operations.
    std::optional<PSDPathOperation> operation;
    bool closed = true;
    std::vector<PSDPathKnot> knots;
    friend bool operator==(const PSDSubpath&, const PSDSubpath&) = default;
};

struct PSDVectorMask {
    bool invert = false;
    bool notLinked = false;
    bool disabled = false;
    // The initial fill record: the fill starts with every pixel rather than none.
    bool initialFillAll = false;
    std::vector<PSDSubpath> subpaths;
    friend bool operator==(const PSDVectorMask&, const PSDVectorMask&) = default;
};

// Knots beyond this count, over all subpaths, refuse the mask: real shapes stay far below
// it, and it bounds the work of a hostile block whose knots are all small.
inline constexpr std::int64_t psdVectorMaskMaximumKnots = 1 << 20;
// Bytes of one path record.
inline constexpr std::int64_t psdPathRecordBytes = 26;

// Throws PSDError: readUnsupportedContentVersion for a version other than 3,
// readUnexpectedEndOfFile when a subpath's knot count runs past the block,
// readCorruptFile for a knot record outside a subpath or an unknown selector,
// readUnsupportedContentType for more than psdVectorMaskMaximumKnots knots. Nothing is
// allocated before the counts are checked against the block.
[[nodiscard]] PSDVectorMask readPSDVectorMask(std::span<const std::uint8_t> block);

// The key of the record's vector mask block ("vsms" when both are present, as the newer
// form), or none.
[[nodiscard]] std::optional<PSDFourCharCode> vectorMaskKey(const PSDLayerWrapper& record);

} // namespace qio
