// The layered file's fill blocks, as fill layers and the fill filter both read and write
// them: "SoCo" (a colour), "GdFl" (a gradient), "PtFl" (a pattern by identifier) and the
// "fxrp" reference point that shifts a pattern further. What the two hold alike: the keys,
// the gradient type codes, the pattern's record and the checks a value read must pass.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageCore/Gradients/GradientType.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"
#include "QuorvinToolKit/Text/StringHelpers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qik {

inline constexpr std::string_view kFillBlockSolidColor = "SoCo";
inline constexpr std::string_view kFillBlockGradient = "GdFl";
inline constexpr std::string_view kFillBlockPattern = "PtFl";
inline constexpr std::string_view kFillBlockReferencePoint = "fxrp";
// The type of the gradient shaped by the content, a text value where the others are codes.
inline constexpr std::string_view kFillBlockShapeburst = "shapeburst";

struct FillBlockGradientCode {
    qic::GradientType type;
    std::string_view code;
};
inline constexpr std::array<FillBlockGradientCode, 5> kFillBlockGradientCodes{{{qic::GradientType::linear, "Lnr "},
                                                                               {qic::GradientType::radial, "Rdl "},
                                                                               {qic::GradientType::angle, "Angl"},
                                                                               {qic::GradientType::reflected, "Rflc"},
                                                                               {qic::GradientType::diamond, "Dmnd"}}};

inline qio::PSDUnifiedStringValue fillBlockCode(std::string_view text) {
    return qio::PSDUnifiedStringValue::fourCharCode(text);
}

[[noreturn]] inline void fillBlockCorrupt() { qio::throwPSDError(qio::PSDErrorCode::readCorruptFile); }

// A position or scale read: drawable and fit for whole-pixel arithmetic (finite, within 64
// bits), else the block is corrupt.
inline double fillBlockCheckedValue(double value) {
    constexpr double limit = 9223372036854775807.0;
    if (!std::isfinite(value) || std::fabs(value) >= limit) {
        fillBlockCorrupt();
    }
    return value;
}

// Whole pixels, truncated toward zero, of a checked value.
inline double fillBlockWholePixels(double value) { return std::trunc(fillBlockCheckedValue(value)); }

inline const std::shared_ptr<qio::PSDDescriptor>& fillBlockRequiredDescriptor(const qio::PSDDescriptor& d,
                                                                              std::string_view key) {
    const auto* value = d.get<std::shared_ptr<qio::PSDDescriptor>>(fillBlockCode(key));
    if (!value || !*value) {
        fillBlockCorrupt();
    }
    return *value;
}

inline qio::PSDDescriptor fillBlockDescriptor(const std::vector<std::uint8_t>& bytes) {
    qio::PSDDescriptor descriptor;
    qio::PSDScanner scanner(bytes);
    descriptor.read(scanner, false);
    return descriptor;
}

// Into [0, 360).
inline double fillBlockWrappedDegrees(double degrees) {
    double r = std::fmod(degrees, 360.0);
    if (r < 0) {
        r += 360;
    }
    return r;
}

// From the centre of a rectangle of these half sides to its edge in the direction θ.
inline double fillBlockEdgeDistance(double halfWidth, double halfHeight, double theta) {
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double alongX = c == 0 ? INFINITY : std::fabs(halfWidth / c);
    const double alongY = s == 0 ? INFINITY : std::fabs(halfHeight / s);
    return std::min(alongX, alongY);
}

// The document's pattern that the block's "Ptrn" record names by identifier; a record without
// a name or an identifier is corrupt, one naming a pattern the document lacks unreadable.
inline const std::shared_ptr<Pattern>& fillBlockPattern(const qio::PSDDescriptor& d,
                                                        const PageContainerCodingContext* context) {
    const auto& pattern = fillBlockRequiredDescriptor(d, "Ptrn");
    const auto* name = pattern->get<std::string>(fillBlockCode("Nm  "));
    const auto* identifier = pattern->get<std::string>(fillBlockCode("Idnt"));
    if (!name || !identifier) {
        fillBlockCorrupt();
    }
    const std::string id = qtk::removingTerminatingZero(*identifier);
    const auto found = context ? context->patterns.find(id) : PatternTable::const_iterator{};
    if (!context || found == context->patterns.end()) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile,
                              "The pattern \"" + id + "\" is missing from the document.");
    }
    return found->second;
}

// The "Ptrn" record of a pattern: its name and identifier.
inline std::shared_ptr<qio::PSDDescriptor> fillBlockPatternRecord(const Pattern& pattern) {
    auto record = std::make_shared<qio::PSDDescriptor>(fillBlockCode("Ptrn"));
    record->set(fillBlockCode("Nm  "), pattern.localizedName());
    record->set(fillBlockCode("Idnt"), pattern.identifier());
    return record;
}

inline void fillBlockSetGradientType(qio::PSDDescriptor& d, qic::GradientType type) {
    if (type == qic::GradientType::shaped) {
        d.set(fillBlockCode("Type"), qio::PSDEnumerated{fillBlockCode("GrdT"), qio::PSDUnifiedStringValue::string(
                                                                                   std::string(kFillBlockShapeburst))});
        return;
    }
    for (const auto& entry : kFillBlockGradientCodes) {
        if (entry.type == type) {
            d.set(fillBlockCode("Type"), qio::PSDEnumerated{fillBlockCode("GrdT"), fillBlockCode(entry.code)});
        }
    }
}

// The "fxrp" block's shift of the pattern, in whole pixels; none without the block.
inline std::optional<cg::Vector>
fillBlockReferencePoint(const std::unordered_map<qio::PSDFourCharCode, std::vector<std::uint8_t>>& blocks) {
    const auto point = blocks.find(qio::PSDFourCharCode(kFillBlockReferencePoint));
    if (point == blocks.end()) {
        return std::nullopt;
    }
    qio::PSDScanner scanner(point->second);
    const double x = scanner.scanFloat64();
    const double y = scanner.scanFloat64();
    return cg::Vector{fillBlockWholePixels(x), fillBlockWholePixels(y)};
}

} // namespace qik
