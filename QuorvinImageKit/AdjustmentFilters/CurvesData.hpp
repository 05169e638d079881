// CurvesData: four tone curves (composite, red, green, blue), each a list of 2 to 16 control
// points sorted by input level with its 256-entry table (entry i stands for the input i/255).
// Assigning a list sorts it; a list that is then invalid is refused silently and the curve
// keeps its points and table, so a table always belongs to its points. Smooth runs of points
// are natural cubic splines; a corner point ends one spline and starts the next. Outside the
// first and last point the table is flat at their output levels (not clamped); in between
// it is clamped to 0...1.
//
// Also reads and writes the curves preset body (version 1 with a channel mask, or version 4
// with a curve count; the body of the "curv" PSD block after its zero byte) and the contour
// preset file ("8BFS", a list of named single curves). Levels are 16-bit on 0...255, points
// output first, values written truncated toward zero.
//
// A plain value; any thread.
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qik {

class CurvesData {
public:
    struct ControlPoint {
        double x = 0;
        double y = 0;
        bool isCorner = false;

        friend bool operator==(const ControlPoint&, const ControlPoint&) = default;
        // Coded as x, y and, for a corner only, true.
        void encode(fnd::Encoder& encoder) const;
        static ControlPoint decode(const fnd::Decoder& decoder);
    };
    using Points = std::vector<ControlPoint>;
    using Map = std::array<double, 256>;
    // Shared so identity tables cost nothing to copy and compare.
    using SharedMap = std::shared_ptr<const Map>;

    enum class Curve { gray = 0, red = 1, green = 2, blue = 3 };

    // The identity curves.
    CurvesData();

    // A curves preset body read into identity curves; throws what readCurvesFile() throws.
    [[nodiscard]] static CurvesData fromCurvesFileData(std::span<const std::uint8_t> data);

    [[nodiscard]] static const Points& identityPoints();
    [[nodiscard]] static const SharedMap& identityMap();
    [[nodiscard]] static bool areValidControlPoints(std::span<const ControlPoint> points);
    // The table of a valid list.
    [[nodiscard]] static Map makeMap(std::span<const ControlPoint> points);

    [[nodiscard]] const Points& points(Curve curve) const { return m_points[index(curve)]; }
    [[nodiscard]] const Map& map(Curve curve) const { return *m_maps[index(curve)]; }
    [[nodiscard]] bool isIdentityMap(Curve curve) const;
    // Sorts, validates and, when valid, stores the list and its table; returns whether it did.
    bool setPoints(Curve curve, Points points);

    [[nodiscard]] const Points& grayControlPoints() const { return points(Curve::gray); }
    [[nodiscard]] const Points& redControlPoints() const { return points(Curve::red); }
    [[nodiscard]] const Points& greenControlPoints() const { return points(Curve::green); }
    [[nodiscard]] const Points& blueControlPoints() const { return points(Curve::blue); }
    [[nodiscard]] const Map& grayMap() const { return map(Curve::gray); }
    [[nodiscard]] const Map& redMap() const { return map(Curve::red); }
    [[nodiscard]] const Map& greenMap() const { return map(Curve::green); }
    [[nodiscard]] const Map& blueMap() const { return map(Curve::blue); }

    [[nodiscard]] const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> name) { m_name = std::move(name); }

    // Equal lists; tables and names take no part.
    friend bool operator==(const CurvesData& a, const CurvesData& b) { return a.m_points == b.m_points; }

    // Reads a curves preset body into these curves. Version other than 1 or 4 throws
    // PSDError readUnsupportedContentVersion; a point count outside 2...16 CocoaError 259;
    // short data readUnexpectedEndOfFile. A list invalid after sorting leaves its curve as
    // it was; curves read before a failure stay.
    void readCurvesFile(std::span<const std::uint8_t> data);
    // The body in version 1 (mask 15) or 4 (count 4), all four curves. Another version
    // throws PSDError readParameterError; a level that does not fit 16 bits throws
    // writeParameterError.
    [[nodiscard]] std::vector<std::uint8_t> curvesFileData(int version) const;

    // The contours of a contour file, in file order; the composite curve of each holds the
    // points, its name the record's name. Throws PSDError (readUnsupportedContentVersion
    // for a bad header, kind or count; readCorruptFile for points invalid as stored;
    // readUnexpectedEndOfFile; readUnknownError for a bad name).
    [[nodiscard]] static std::vector<CurvesData> contours(std::span<const std::uint8_t> contourFileData);
    // The contour file of the composite curves, nameless. An empty list throws the
    // framework's unknown error.
    [[nodiscard]] static std::vector<std::uint8_t> contourFileData(std::span<const CurvesData> contours);

private:
    static std::size_t index(Curve curve) { return static_cast<std::size_t>(curve); }

    std::array<Points, 4> m_points;
    std::array<SharedMap, 4> m_maps;
    std::optional<std::string> m_name;
};

// The contour of a glow, satin or bevel is a CurvesData of which only the composite (grey)
// curve counts; new effects hold the identity curve. The effects keep it in their keyed form
// as a list of points, each the list [x, y, isCorner] with the flag written for smooth points
// too, as documents have always stored it (the reader also takes the two-entry form of the
// curves adjustment).

// The grey curve is the two-point identity list (0, 0), (1, 1) without corners.
[[nodiscard]] bool isIdentityContour(const CurvesData& contour);

// The identity curves with the grey list set (sorted; a list that makes no curve leaves
// the identity).
[[nodiscard]] CurvesData makeContour(CurvesData::Points grayPoints);

void encodeContour(fnd::KeyedEncodingContainer& container, std::string_view key, const CurvesData& contour);
// A valid grey list of finite levels, else CocoaError 259 (the file is corrupt).
[[nodiscard]] CurvesData decodeContour(const fnd::KeyedDecodingContainer& container, std::string_view key);

} // namespace qik
