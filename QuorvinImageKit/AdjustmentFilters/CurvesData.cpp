/*
 * Turns lists of control points into 256-entry tone tables and carries them to and from keyed
 * documents and two binary preset formats. Points arrive from a scanner, a decoder or a caller and
 * reach a curve through setPoints(), which sorts and checks them, has makeMap() sample one spline
 * per smooth run, and stores list and table together. Tables are immutable and shared between
 * copies of a curve set, so a change installs a new table and does not write into the old one. The
 * binary readers and writers mirror each other field by field, so a change of order on one side
 * needs the same change on the other.
 */
#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinToolKit/Text/StringHelpers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qik {

namespace {

[[noreturn]] void corrupt() { throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile); }
[[noreturn]] void psdFailure(qio::PSDErrorCode code) { throw qio::PSDError(code); }

// Second derivatives of the natural cubic spline through the points (0 at both ends).
std::vector<double> splineSecondDerivatives(std::span<const CurvesData::ControlPoint> p) {
    // Solves a tridiagonal system with a, b and c as the lower, main and upper diagonals and r as
    // the right side. Inputs must strictly increase, because their differences are divisors. For
    // (0,0), (0.5,0.75), (1,1) the middle row has b = 1/3 and r = 0.5 − 1.5 = −1, so its second
    // derivative is −3.
    const std::size_t m = p.size();
    std::vector<double> a(m, 0), b(m, 1), c(m, 0), r(m, 0);
    // Only inner points get an equation. The end rows keep b = 1 and r = 0, which pins their
    // second derivatives to 0; with two points nothing is filled in and the spline is a straight
    // line.
    for (std::size_t j = 1; j + 1 < m; ++j) {
        a[j] = (p[j].x - p[j - 1].x) / 6;
        b[j] = (p[j + 1].x - p[j - 1].x) / 3;
        c[j] = (p[j + 1].x - p[j].x) / 6;
        r[j] = (p[j + 1].y - p[j].y) / (p[j + 1].x - p[j].x) - (p[j].y - p[j - 1].y) / (p[j].x - p[j - 1].x);
    }
    // Forward elimination clears the lower diagonal from the top down; the loop after it clears
    // the upper one from the bottom up, which leaves one division per row.
    for (std::size_t j = 1; j < m; ++j) {
        const double k = a[j] / b[j - 1];
        b[j] -= k * c[j - 1];
        a[j] = 0;
        r[j] -= k * r[j - 1];
    }
    for (std::size_t j = m - 1; j-- > 0;) {
        const double k = c[j] / b[j + 1];
        b[j] -= k * a[j + 1];
        c[j] = 0;
        r[j] -= k * r[j + 1];
    }
    std::vector<double> y2(m);
    for (std::size_t j = 0; j < m; ++j) {
        y2[j] = r[j] / b[j];
    }
    return y2;
}

// A run of points between corners, with one second derivative per point in y2.
struct Segment {
    std::vector<CurvesData::ControlPoint> points;
    std::vector<double> y2;
};

// Expects t within the run's input range; outside it no branch matches and the result is 0.
double evaluate(const Segment& s, double t) {
    const auto& p = s.points;
    double value = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        // An exact hit returns the point's own output. The last point depends on this, as it has
        // no following interval to fall into.
        if (p[i].x == t) {
            value = p[i].y;
            break;
        }
        if (i + 1 < p.size() && p[i].x <= t && t < p[i + 1].x) {
            // aa and bb are the weights of the left and right points; the cubic term bends the
            // straight line between them. With (0,0), (0.5,0.75), (1,1) and t = 0.25 both weights
            // are 0.5, giving 0.375 + 0.25/6 × 1.125 = 0.421875.
            const double h = p[i + 1].x - p[i].x;
            const double bb = (t - p[i].x) / h;
            const double aa = 1 - bb;
            value = aa * p[i].y + bb * p[i + 1].y +
                    (h * h / 6) * ((aa * aa * aa - aa) * s.y2[i] + (bb * bb * bb - bb) * s.y2[i + 1]);
            break;
        }
    }
    // A spline can overshoot its points, so the result is limited here: (0,0), (0.5,1), (1,1)
    // gives 1.09375 at t = 0.75, which becomes 1.
    return value < 0 ? 0 : std::min(value, 1.0);
}

// A level on 0...255 as stored: the unit value times 255, truncated toward zero.
std::int64_t storedLevel(double unit) {
    // Truncated, but a level read from a file (its stored integer over 255) gives that integer
    // back: the product of the division can land a hair on the near side of it (16325 read
    // wrote 16324), so a product that close is the integer it stands for.
    const double product = unit * 255;
    const double nearest = std::round(product);
    // For example 0.5 gives 127.5 and is stored as 127, while a product within 1e-7 of 128 is
    // stored as 128.
    const double scaled = std::abs(product - nearest) < 1e-7 ? nearest : std::trunc(product);
    // Negated so that NaN, which fails both comparisons, is refused too. The check has to precede
    // the cast, since converting a double that does not fit an integer is undefined.
    if (!(scaled >= std::numeric_limits<std::int16_t>::min() && scaled <= std::numeric_limits<std::int16_t>::max())) {
        psdFailure(qio::PSDErrorCode::writeParameterError);
    }
    return static_cast<std::int64_t>(scaled);
}

// The two scans must stay separate statements in this order, because the output level comes first
// in the data. Stored 128, 64 becomes y = 128/255 and x = 64/255.
CurvesData::ControlPoint scanPoint(qio::PSDScanner& scanner) {
    const double output = static_cast<double>(scanner.scanInt16()) / 255;
    const double input = static_cast<double>(scanner.scanInt16()) / 255;
    return {input, output, false};
}

} // namespace

void CurvesData::ControlPoint::encode(fnd::Encoder& encoder) const {
    auto list = encoder.unkeyedContainer();
    list.encode(x);
    list.encode(y);
    if (isCorner) {
        list.encode(true);
    }
}

CurvesData::ControlPoint CurvesData::ControlPoint::decode(const fnd::Decoder& decoder) {
    auto list = decoder.unkeyedContainer();
    ControlPoint point;
    point.x = list.decode<double>();
    point.y = list.decode<double>();
    // The flag may be absent, so this reads both the two-entry form written above and the
    // three-entry form of StoredContourPoint.
    point.isCorner = list.decodeIfPresent<bool>().value_or(false);
    return point;
}

const CurvesData::Points& CurvesData::identityPoints() {
    static const Points points{{0, 0, false}, {1, 1, false}};
    return points;
}

// Built once and handed out as the same pointer, which lets isIdentityMap() usually answer without
// comparing entries. Entries use the same i / 255.0 division as makeMap(), so the table made from
// the identity points matches exactly.
const CurvesData::SharedMap& CurvesData::identityMap() {
    static const SharedMap map = [] {
        auto table = std::make_shared<Map>();
        for (std::size_t i = 0; i < table->size(); ++i) {
            (*table)[i] = static_cast<double>(i) / 255.0;
        }
        return SharedMap(std::move(table));
    }();
    return map;
}

CurvesData::CurvesData() {
    m_points.fill(identityPoints());
    m_maps.fill(identityMap());
}

CurvesData CurvesData::fromCurvesFileData(std::span<const std::uint8_t> data) {
    CurvesData curves;
    curves.readCurvesFile(data);
    return curves;
}

// Only the number of points and their input levels are judged; output levels may be anything, so a
// caller that needs finite ones must check them itself, as decodeContour() does.
bool CurvesData::areValidControlPoints(std::span<const ControlPoint> points) {
    if (points.size() < 2 || points.size() > 16) {
        return false;
    }
    // Written so that a NaN level fails every test.
    if (!(points.front().x >= 0) || !(points.back().x <= 1)) {
        return false;
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        // Equal inputs are refused as well as descending ones: 0, 0.5, 0.5 would make the spline
        // divide by zero.
        if (!(points[i].x > points[i - 1].x)) {
            return false;
        }
    }
    return true;
}

// Needs a list that passes areValidControlPoints(); the first and last points are read without a
// check for an empty list.
CurvesData::Map CurvesData::makeMap(std::span<const ControlPoint> points) {
    std::vector<Segment> segments(1);
    for (const ControlPoint& point : points) {
        segments.back().points.push_back(point);
        // A corner is stored twice, as the end of one run and the start of the next, so the curve
        // stays joined but may change slope abruptly. (0,0), corner (0.5,1), (1,0) gives two
        // straight lines that meet in a peak. A corner on the first point has no run to end and
        // splits nothing.
        if (point.isCorner && segments.back().points.size() > 1) {
            segments.emplace_back().points.push_back(point);
        }
    }
    // A corner on the last point opens a run that holds just that point; it has no interval to
    // interpolate and is dropped.
    if (segments.back().points.size() < 2) {
        segments.pop_back();
    }
    for (Segment& segment : segments) {
        segment.y2 = splineSecondDerivatives(segment.points);
    }
    Map map{};
    for (std::size_t i = 0; i < map.size(); ++i) {
        const double t = static_cast<double>(i) / 255.0;
        if (t < points.front().x) {
            map[i] = points.front().y;
        } else if (t > points.back().x) {
            map[i] = points.back().y;
        } else {
            // Takes the first run that ends at or after t. Exactly at a corner that is the left
            // run, and both neighbours hold the same output there.
            const auto found = std::find_if(segments.begin(), segments.end(),
                                            [t](const Segment& s) { return s.points.back().x >= t; });
            map[i] = found != segments.end() ? evaluate(*found, t) : points.back().y;
        }
    }
    return map;
}

bool CurvesData::isIdentityMap(Curve curve) const {
    const SharedMap& map = m_maps[index(curve)];
    return map == identityMap() || *map == *identityMap();
}

bool CurvesData::setPoints(Curve curve, Points points) {
    std::stable_sort(points.begin(), points.end(),
                     [](const ControlPoint& a, const ControlPoint& b) { return a.x < b.x; });
    if (!areValidControlPoints(points)) {
        return false;
    }
    // The new table is complete before either member changes, so an exception while building it
    // leaves the old list and table paired.
    const std::size_t i = index(curve);
    auto map = makeMap(points);
    // An identity result goes back to the shared table, so its own copy is released and later
    // identity checks stop at the pointer.
    m_maps[i] = map == *identityMap() ? identityMap() : std::make_shared<const Map>(map);
    m_points[i] = std::move(points);
    return true;
}

void CurvesData::readCurvesFile(std::span<const std::uint8_t> data) {
    qio::PSDScanner scanner(data);
    const std::int64_t version = scanner.scanInt16();
    std::array<bool, 4> present{};
    if (version == 4) {
        const std::int64_t count = scanner.scanInt16();
        for (std::size_t k = 0; k < present.size(); ++k) {
            // The count covers curves from the composite onward: 2 means composite and red. A
            // count above 4 marks just the four known curves.
            present[k] = count > static_cast<std::int64_t>(k);
        }
    } else if (version == 1) {
        const std::int64_t mask = scanner.scanInt32();
        for (std::size_t k = 0; k < present.size(); ++k) {
            // Bit k stands for curve k, so mask 5 (binary 101) means composite and green; bits
            // above the fourth are ignored.
            present[k] = (mask >> k & 1) != 0;
        }
    } else {
        psdFailure(qio::PSDErrorCode::readUnsupportedContentVersion);
    }
    for (std::size_t k = 0; k < present.size(); ++k) {
        // An absent curve has no bytes in the body, so nothing may be scanned for it; it keeps its
        // current points.
        if (!present[k]) {
            continue;
        }
        const std::int64_t count = scanner.scanInt16();
        if (count < 0) {
            corrupt();
        }
        Points points;
        // A count beyond 16 is judged after its points are read, as the format's readers
        // do; the scanner bounds the reading by the data.
        for (std::int64_t n = 0; n < count; ++n) {
            points.push_back(scanPoint(scanner));
        }
        if (count < 2 || count > 16) {
            corrupt();
        }
        setPoints(static_cast<Curve>(k), std::move(points));
    }
}

std::vector<std::uint8_t> CurvesData::curvesFileData(int version) const {
    if (version != 1 && version != 4) {
        psdFailure(qio::PSDErrorCode::readParameterError);
    }
    qio::PSDWriter writer;
    writer.appendInt16(version);
    if (version == 1) {
        // Mask 15 is 1 + 2 + 4 + 8, one bit for each of the four lists written below.
        writer.appendInt32(15);
    } else {
        writer.appendInt16(4);
    }
    // This layout has no place for corner flags, so a curve with corners reads back as smooth.
    for (const Points& points : m_points) {
        writer.appendInt16(static_cast<std::int64_t>(points.size()));
        for (const ControlPoint& point : points) {
            writer.appendInt16(storedLevel(point.y));
            writer.appendInt16(storedLevel(point.x));
        }
    }
    return writer.takeData();
}

std::vector<CurvesData> CurvesData::contours(std::span<const std::uint8_t> contourFileData) {
    qio::PSDScanner scanner(contourFileData);
    constexpr auto unsupported = qio::PSDErrorCode::readUnsupportedContentVersion;
    if (scanner.scanFourCharCode() != qio::PSDFourCharCode::literal("8BFS") || scanner.scanInt16() != 1) {
        psdFailure(unsupported);
    }
    const std::int64_t count = scanner.scanInt32();
    if (count < 0) {
        psdFailure(unsupported);
    }
    std::vector<CurvesData> result;
    for (std::int64_t record = 0; record < count; ++record) {
        const std::int64_t kind = scanner.scanInt32();
        if (kind != 1 && kind != 2) {
            psdFailure(unsupported);
        }
        std::string name = qtk::removingTerminatingZero(scanner.scanUnicodeString());
        // A name of the form "$$$/key=Text" is cut to what follows the first equals sign; without
        // one it stays whole.
        if (name.starts_with("$$$/")) {
            if (const auto equals = name.find('='); equals != std::string::npos) {
                name = name.substr(equals + 1);
            }
        }
        const std::int64_t secondKind = scanner.scanInt16();
        if (secondKind != 1 && secondKind != 2) {
            psdFailure(unsupported);
        }
        const std::int64_t pointCount = scanner.scanInt16();
        if (pointCount < 0) {
            psdFailure(unsupported);
        }
        Points points;
        for (std::int64_t n = 0; n < pointCount; ++n) {
            points.push_back(scanPoint(scanner));
        }
        // Kind 2 records carry one byte per point after the whole point list, with 0 marking a
        // corner. They must be consumed even for smooth points, or the next fields would be read
        // from the wrong place.
        if (kind == 2) {
            for (ControlPoint& point : points) {
                point.isCorner = scanner.scanUInt8() == 0;
            }
        }
        // Checked in stored order, before setPoints() could sort, so an unsorted list is refused
        // here. Afterwards setPoints() cannot reject the list, and its result needs no check.
        if (!areValidControlPoints(points)) {
            psdFailure(qio::PSDErrorCode::readCorruptFile);
        }
        CurvesData contour;
        contour.setName(std::move(name));
        contour.setPoints(Curve::gray, std::move(points));
        (void)scanner.scanInt32();
        (void)scanner.scanInt32();
        result.push_back(std::move(contour));
    }
    return result;
}

std::vector<std::uint8_t> CurvesData::contourFileData(std::span<const CurvesData> contours) {
    if (contours.empty()) {
        throw ImageKitError::makeError(ImageKitErrorKind::unknown);
    }
    qio::PSDWriter writer;
    writer.appendFourCharCode(qio::PSDFourCharCode::literal("8BFS"));
    writer.appendInt16(1);
    writer.appendInt32(static_cast<std::int64_t>(contours.size()));
    for (const CurvesData& contour : contours) {
        const Points& points = contour.grayControlPoints();
        writer.appendInt32(2);
        writer.appendUnicodeString("", qio::PSDZeroTerminator::added, 0);
        writer.appendInt16(2);
        writer.appendInt16(static_cast<std::int64_t>(points.size()));
        for (const ControlPoint& point : points) {
            writer.appendInt16(storedLevel(point.y));
            writer.appendInt16(storedLevel(point.x));
        }
        // The flags need a second pass because contours() expects them after all points of the
        // record; 0 is a corner and 255 a smooth point.
        for (const ControlPoint& point : points) {
            writer.appendUInt8(point.isCorner ? 0 : 255);
        }
        writer.appendInt32(0);
        writer.appendInt32(0);
    }
    return writer.takeData();
}

namespace {

// One contour point in the effects' three-entry form.
struct StoredContourPoint {
    CurvesData::ControlPoint point;

    void encode(fnd::Encoder& encoder) const {
        auto c = encoder.unkeyedContainer();
        c.encode(point.x);
        c.encode(point.y);
        c.encode(point.isCorner);
    }
};

} // namespace

// Compares the points, not the table: (0,0), (0.5,0.5), (1,1) describes the same straight line but
// does not count as identity.
bool isIdentityContour(const CurvesData& contour) {
    return contour.grayControlPoints() == CurvesData::identityPoints();
}

CurvesData makeContour(CurvesData::Points grayPoints) {
    CurvesData contour;
    contour.setPoints(CurvesData::Curve::gray, std::move(grayPoints));
    return contour;
}

void encodeContour(fnd::KeyedEncodingContainer& container, std::string_view key, const CurvesData& contour) {
    // Wrapping the points selects the encoder that writes the corner flag every time, where
    // ControlPoint's own leaves it out for smooth points.
    std::vector<StoredContourPoint> points;
    points.reserve(contour.grayControlPoints().size());
    for (const auto& point : contour.grayControlPoints()) {
        points.push_back({point});
    }
    container.encode(key, points);
}

CurvesData decodeContour(const fnd::KeyedDecodingContainer& container, std::string_view key) {
    auto points = container.decode<CurvesData::Points>(key);
    // An endless level would fill the curve's table with NaN.
    const bool finite = std::all_of(points.begin(), points.end(),
                                    [](const auto& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
    // The check must come before makeContour(), which ignores a refusal and would turn a bad list
    // into the identity curve. Points are judged in stored order, so an unsorted list throws.
    if (!finite || !CurvesData::areValidControlPoints(points)) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile, "The contour's points make no curve.");
    }
    return makeContour(std::move(points));
}

} // namespace qik
