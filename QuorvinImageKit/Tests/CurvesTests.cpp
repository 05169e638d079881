#include "AdjustmentTestSupport.hpp"
#include "ErrorCodeTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"
#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using namespace qiktest;
using fnd::plist::Dictionary;
using fnd::plist::Value;
using qik::CurvesData;
using qik::CurvesFilter;
using Curve = CurvesData::Curve;
using Points = CurvesData::Points;
using Bytes = std::vector<std::uint8_t>;

Points smoothPoints(std::initializer_list<std::pair<double, double>> xy) {
    Points points;
    for (const auto& [x, y] : xy) {
        points.push_back({x, y, false});
    }
    return points;
}

// A curves body: version, selection, then each curve as (output, input) pairs.
Bytes curvesBody(int version, int selection, const std::vector<std::vector<std::pair<int, int>>>& curves) {
    qio::PSDWriter w;
    w.appendInt16(version);
    if (version == 1) {
        w.appendInt32(selection);
    } else {
        w.appendInt16(selection);
    }
    for (const auto& curve : curves) {
        w.appendInt16(static_cast<std::int64_t>(curve.size()));
        for (const auto& [output, input] : curve) {
            w.appendInt16(output);
            w.appendInt16(input);
        }
    }
    return w.takeData();
}

struct DecodedCurves {
    std::shared_ptr<CurvesFilter> filter;
    static DecodedCurves decode(const fnd::Decoder& decoder) { return {CurvesFilter::decode(decoder)}; }
};

// ---- the curve model

TEST(CurvesDataTest, AssignmentSortsAndRefusesInvalidLists) {
    CurvesData curves;
    EXPECT_TRUE(curves.setPoints(Curve::red, smoothPoints({{0.5, 0.5}, {0, 0}, {1, 1}})));
    EXPECT_EQ(curves.redControlPoints(), smoothPoints({{0, 0}, {0.5, 0.5}, {1, 1}}));

    curves.setPoints(Curve::red, smoothPoints({{0, 0.2}, {1, 0.8}}));
    const Points kept = curves.redControlPoints();
    const CurvesData::Map keptMap = curves.redMap();
    Points seventeen, sixteen;
    for (int i = 0; i < 17; ++i) {
        seventeen.push_back({i / 16.0, 0.5, false});
    }
    for (int i = 0; i < 16; ++i) {
        sixteen.push_back({i / 15.0, 0.5, false});
    }
    const std::vector<Points> invalid{smoothPoints({{0.5, 0.5}}),
                                      seventeen,
                                      smoothPoints({{-0.01, 0}, {1, 1}}),
                                      smoothPoints({{0, 0}, {1.01, 1}}),
                                      smoothPoints({{0, 0}, {0.5, 0.2}, {0.5, 0.8}, {1, 1}}),
                                      smoothPoints({{std::nan(""), 0}, {1, 1}})};
    for (const Points& points : invalid) {
        EXPECT_FALSE(curves.setPoints(Curve::red, points)) << points.size();
        EXPECT_EQ(curves.redControlPoints(), kept);
        EXPECT_EQ(curves.redMap(), keptMap);
    }
    EXPECT_TRUE(curves.setPoints(Curve::red, sixteen));
    EXPECT_EQ(curves.redControlPoints().size(), 16u);
}

TEST(CurvesDataTest, TablesFollowTheSplineWithFlatClampedEnds) {
    CurvesData curves;
    EXPECT_EQ(curves.grayMap(), *CurvesData::identityMap());
    EXPECT_TRUE(curves.isIdentityMap(Curve::gray));

    curves.setPoints(Curve::gray, smoothPoints({{0, 0}, {0.5, 0.75}, {1, 1}}));
    const CurvesData::Map smooth = curves.grayMap();
    EXPECT_NEAR(smooth[32], 0.217632, 1e-6);
    EXPECT_NEAR(smooth[64], 0.423406, 1e-6);
    EXPECT_NEAR(smooth[128], 0.751955, 1e-6);
    EXPECT_NEAR(smooth[192], 0.923155, 1e-6);
    EXPECT_FALSE(curves.isIdentityMap(Curve::gray));

    // A corner in the middle: two straight segments.
    curves.setPoints(Curve::gray, {{0, 0, false}, {0.5, 0.75, true}, {1, 1, false}});
    const CurvesData::Map corner = curves.grayMap();
    EXPECT_NEAR(corner[32], 0.188235, 1e-6);
    EXPECT_NEAR(corner[64], 0.376471, 1e-6);
    EXPECT_NEAR(corner[128], 0.750980, 1e-6);
    EXPECT_NEAR(corner[192], 0.876471, 1e-6);
    // Corner flags at the ends change nothing.
    curves.setPoints(Curve::red, {{0, 0, true}, {0.5, 0.75, false}, {1, 1, true}});
    EXPECT_EQ(curves.redMap(), smooth);

    // Flat ends copy y unclamped; the inside is clamped.
    curves.setPoints(Curve::green, smoothPoints({{0.2, 0.3}, {0.8, 0.9}}));
    EXPECT_EQ(curves.greenMap()[10], 0.3);
    EXPECT_EQ(curves.greenMap()[250], 0.9);
    curves.setPoints(Curve::green, smoothPoints({{0.1, -0.5}, {1, 1}}));
    EXPECT_EQ(curves.greenMap()[0], -0.5);
    EXPECT_GE(curves.greenMap()[30], 0);
    curves.setPoints(Curve::blue, smoothPoints({{0, 0}, {0.25, 1}, {0.5, 0}, {1, 1}}));
    for (double v : curves.blueMap()) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
    }
    // Back to the identity gives the identity table again.
    curves.setPoints(Curve::blue, CurvesData::identityPoints());
    EXPECT_TRUE(curves.isIdentityMap(Curve::blue));

    CurvesData named = curves;
    named.setName("Other");
    EXPECT_EQ(named, curves);
}

TEST(CurvesDataTest, ControlPointsCodeAsTwoOrThreeEntries) {
    const Value smooth = fnd::PropertyListEncoder{}.encodeValue(CurvesData::ControlPoint{0.25, 0.5, false});
    EXPECT_EQ(smooth, Value(fnd::plist::Array{0.25, 0.5}));
    const Value corner = fnd::PropertyListEncoder{}.encodeValue(CurvesData::ControlPoint{0.25, 0.5, true});
    EXPECT_EQ(corner, Value(fnd::plist::Array{0.25, 0.5, true}));
    const auto read = [](fnd::plist::Array a) {
        return fnd::PropertyListDecoder{}.decodeValue<CurvesData::ControlPoint>(Value(std::move(a)));
    };
    EXPECT_FALSE(read({0.1, 0.2, false}).isCorner);
    EXPECT_TRUE(read({0.1, 0.2, true}).isCorner);
    EXPECT_EQ(read({0.1, 0.2}), (CurvesData::ControlPoint{0.1, 0.2, false}));
}

// ---- preset files

TEST(CurvesFileTest, ReadsTheSelectedCurves) {
    const std::vector<std::pair<int, int>> lifted{{51, 0}, {255, 255}};
    const std::vector<std::pair<int, int>> identity{{0, 0}, {255, 255}};

    // Version 4, count 1: the composite only.
    CurvesData one = CurvesData::fromCurvesFileData(curvesBody(4, 1, {lifted}));
    EXPECT_EQ(one.grayControlPoints(), smoothPoints({{0, 0.2}, {1, 1}}));
    EXPECT_EQ(one.redControlPoints(), CurvesData::identityPoints());
    // Count 6 reads four curves and ignores the rest.
    Bytes six = curvesBody(4, 6, {identity, lifted, lifted, lifted});
    six.insert(six.end(), {0xFF, 0xFF, 0xFF});
    CurvesData four = CurvesData::fromCurvesFileData(six);
    EXPECT_EQ(four.grayControlPoints(), CurvesData::identityPoints());
    EXPECT_EQ(four.blueControlPoints(), smoothPoints({{0, 0.2}, {1, 1}}));
    // Version 1, mask 6: red and green.
    CurvesData mask = CurvesData::fromCurvesFileData(curvesBody(1, 6, {lifted, lifted}));
    EXPECT_EQ(mask.grayControlPoints(), CurvesData::identityPoints());
    EXPECT_EQ(mask.redControlPoints(), smoothPoints({{0, 0.2}, {1, 1}}));
    EXPECT_EQ(mask.greenControlPoints(), smoothPoints({{0, 0.2}, {1, 1}}));
    EXPECT_EQ(mask.blueControlPoints(), CurvesData::identityPoints());
    // Inputs 255 then 0 are sorted; input 128 reads as 128/255.
    CurvesData sorted = CurvesData::fromCurvesFileData(curvesBody(4, 1, {{{255, 255}, {64, 128}, {0, 0}}}));
    EXPECT_EQ(sorted.grayControlPoints(), smoothPoints({{0, 0}, {128 / 255.0, 64 / 255.0}, {1, 1}}));
    // An input above 255 makes the list invalid: that curve keeps what it had.
    CurvesData invalid = CurvesData::fromCurvesFileData(curvesBody(4, 1, {{{0, 0}, {255, 300}}}));
    EXPECT_EQ(invalid.grayControlPoints(), CurvesData::identityPoints());
}

TEST(CurvesFileTest, BadBodiesFailCleanly) {
    std::vector<std::pair<int, int>> seventeen;
    for (int i = 0; i < 17; ++i) {
        seventeen.emplace_back(i, i * 15);
    }
    EXPECT_EQ(failure([&] { (void)CurvesData::fromCurvesFileData(curvesBody(4, 1, {seventeen})); }), 259);
    EXPECT_EQ(failure([&] { (void)CurvesData::fromCurvesFileData(curvesBody(4, 1, {{{0, 0}}})); }), 259);
    EXPECT_EQ(failure([&] { (void)CurvesData::fromCurvesFileData(curvesBody(2, 1, {})); }),
              psd(qio::PSDErrorCode::readUnsupportedContentVersion));
    Bytes shortBody = curvesBody(4, 2, {{{0, 0}, {255, 255}}});
    EXPECT_EQ(failure([&] { (void)CurvesData::fromCurvesFileData(shortBody); }),
              psd(qio::PSDErrorCode::readUnexpectedEndOfFile));
    // A negative count fails at once.
    EXPECT_EQ(failure([&] { (void)CurvesData::fromCurvesFileData(Bytes{0, 4, 0, 1, 0xFF, 0xFF}); }), 259);
    // Curves read before a failure stay.
    CurvesData partial;
    EXPECT_NE(failure([&] { partial.readCurvesFile(shortBody); }), 0);
    EXPECT_EQ(partial.grayControlPoints(), CurvesData::identityPoints());
    shortBody = curvesBody(4, 2, {{{51, 0}, {255, 255}}});
    EXPECT_NE(failure([&] { partial.readCurvesFile(shortBody); }), 0);
    EXPECT_EQ(partial.grayControlPoints(), smoothPoints({{0, 0.2}, {1, 1}}));
}

TEST(CurvesFileTest, WritesTruncatedLevelsOutputFirst) {
    CurvesData curves;
    curves.setPoints(Curve::gray, smoothPoints({{0, 0}, {0.5, 0.3}, {1, 1}}));
    const Bytes v4 = curves.curvesFileData(4);
    const Bytes expectedStart{0, 4, 0, 4, 0, 3, 0, 0, 0, 0, 0, 76, 0, 127, 0, 255, 0, 255};
    ASSERT_GE(v4.size(), expectedStart.size());
    EXPECT_EQ(Bytes(v4.begin(), v4.begin() + static_cast<std::ptrdiff_t>(expectedStart.size())), expectedStart);
    EXPECT_EQ(v4.size(), 4u + (2 + 12) + 3 * (2 + 8));
    const Bytes v1 = curves.curvesFileData(1);
    EXPECT_EQ(Bytes(v1.begin(), v1.begin() + 6), (Bytes{0, 1, 0, 0, 0, 15}));
    EXPECT_EQ(CurvesData::fromCurvesFileData(v1).grayControlPoints(),
              smoothPoints({{0, 0}, {127 / 255.0, 76 / 255.0}, {1, 1}}));
    EXPECT_EQ(failure([&] { (void)curves.curvesFileData(2); }), psd(qio::PSDErrorCode::readParameterError));
    // A level beyond 16 bits is not written.
    curves.setPoints(Curve::red, smoothPoints({{0, 0}, {1, 1e6}}));
    EXPECT_EQ(failure([&] { (void)curves.curvesFileData(4); }), psd(qio::PSDErrorCode::writeParameterError));
}

Bytes contourRecord(int kind, std::string_view name, int secondKind, const std::vector<std::pair<int, int>>& points,
                    const std::vector<int>& flags) {
    qio::PSDWriter w;
    w.appendInt32(kind);
    w.appendUnicodeString(name, qio::PSDZeroTerminator::added, 0);
    w.appendInt16(secondKind);
    w.appendInt16(static_cast<std::int64_t>(points.size()));
    for (const auto& [output, input] : points) {
        w.appendInt16(output);
        w.appendInt16(input);
    }
    for (int flag : flags) {
        w.appendUInt8(flag);
    }
    w.appendInt32(0);
    w.appendInt32(0);
    return w.takeData();
}

Bytes contourFile(const std::vector<Bytes>& records, std::optional<int> count = std::nullopt) {
    qio::PSDWriter w;
    w.appendFourCharCode(qio::PSDFourCharCode::literal("8BFS"));
    w.appendInt16(1);
    w.appendInt32(count.value_or(static_cast<int>(records.size())));
    for (const Bytes& r : records) {
        w.appendData(r);
    }
    return w.takeData();
}

TEST(ContourFileTest, ReadsNamedContoursAndRoundTrips) {
    const auto file = contourFile({
        contourRecord(1, "$$$/Contours/Cone=Cone", 1, {{0, 0}, {255, 128}, {0, 255}}, {}),
        contourRecord(2, "$$$/NoEquals", 2, {{0, 0}, {255, 128}, {0, 255}}, {255, 0, 1}),
        contourRecord(2, "Plain", 1, {{0, 0}, {255, 255}}, {0, 0}),
    });
    const auto contours = CurvesData::contours(file);
    ASSERT_EQ(contours.size(), 3u);
    EXPECT_EQ(contours[0].name(), "Cone");
    EXPECT_EQ(contours[1].name(), "$$$/NoEquals");
    EXPECT_EQ(contours[2].name(), "Plain");
    EXPECT_EQ(contours[0].grayControlPoints(), smoothPoints({{0, 0}, {128 / 255.0, 1}, {1, 0}}));
    EXPECT_EQ(contours[1].grayControlPoints()[1].isCorner, true);
    EXPECT_EQ(contours[1].grayControlPoints()[2].isCorner, false);
    EXPECT_EQ(contours[0].redControlPoints(), CurvesData::identityPoints());

    const Bytes written = CurvesData::contourFileData(contours);
    const auto reread = CurvesData::contours(written);
    ASSERT_EQ(reread.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reread[i].grayControlPoints(), contours[i].grayControlPoints());
        EXPECT_EQ(reread[i].name(), "");
    }
    EXPECT_TRUE(CurvesData::contours(contourFile({})).empty());
    EXPECT_EQ(failure([] { (void)CurvesData::contourFileData({}); }),
              static_cast<int>(qik::ImageKitError(qik::ImageKitErrorKind::unknown).code()));
}

// Levels a file may hold beyond 0-255 (the reader keeps them) come back as they were read:
// the writer's truncation turned some into their neighbour (16325 into 16324, -16325 into
// -16324) and a second read differed from the first. Fractions are still truncated.
TEST(ContourFileTest, StoredLevelsSurviveAReadWriteRead) {
    for (const int level : {16325, -16325, 32763, -32763, 32767, -32768, 300, -1, 0, 128, 255}) {
        SCOPED_TRACE(level);
        const Bytes file = contourFile({contourRecord(2, "", 2, {{level, 0}, {0, 128}, {level, 255}}, {0, 255, 0})});
        const auto contours = CurvesData::contours(file);
        ASSERT_EQ(contours.size(), 1u);
        const Bytes written = CurvesData::contourFileData(contours);
        EXPECT_EQ(written, file);
        EXPECT_EQ(CurvesData::contours(written)[0].grayControlPoints(), contours[0].grayControlPoints());
    }
}

TEST(ContourFileTest, BadFilesFailWithTheirErrors) {
    const auto unsupported = psd(qio::PSDErrorCode::readUnsupportedContentVersion);
    const std::vector<std::pair<Bytes, int>> cases{
        {contourFile({contourRecord(1, "Down", 1, {{0, 255}, {255, 0}}, {})}), psd(qio::PSDErrorCode::readCorruptFile)},
        {contourFile({contourRecord(3, "Kind", 1, {{0, 0}, {255, 255}}, {})}), unsupported},
        {contourFile({contourRecord(1, "Second", 3, {{0, 0}, {255, 255}}, {})}), unsupported},
        {contourFile({}, -2), unsupported},
        {Bytes{'8', 'B', 'F', 'X', 0, 1, 0, 0, 0, 0}, unsupported},
        {Bytes{'8', 'B', 'F', 'S', 0, 2, 0, 0, 0, 0}, unsupported},
        {contourFile({}, 1), psd(qio::PSDErrorCode::readUnexpectedEndOfFile)},
    };
    for (const auto& [bytes, code] : cases) {
        EXPECT_EQ(failure([&] { (void)CurvesData::contours(bytes); }), code) << bytes.size();
    }
}

// ---- the adjustment

// The pointer of a canvas event, in page coordinates.
struct PointerAt final : qik::FilterCanvasEvent {
    cg::Point point;
    explicit PointerAt(cg::Point p) : point(p) {}
    [[nodiscard]] cg::Point locationInPage() const override { return point; }
    [[nodiscard]] bool isNearPointer(cg::Point) const override { return false; }
    [[nodiscard]] Snap snapToPageGuides(cg::Point, const cg::Rect&) const override { return {}; }
};

class CurvesFilterTest : public qiktest::AdjustmentLayerFixture<CurvesFilter> {};

TEST_F(CurvesFilterTest, MapsChannelsThenComposite) {
    const ci::Image input = solid({0.2, 0.4, 0.6, 1}, {0, 0, 4, 4});
    EXPECT_EQ(filter->filteredImage(input), input);

    // Red only: the first mapping alone, the composite skipped.
    filter->setControlPoints(Curve::red, smoothPoints({{0, 1}, {1, 0}}));
    expectPixelNear(pixel(filter->applyingChannelMaps(input), 1, 1), pixel(filter->filteredImage(input), 1, 1), 0);
    expectPixelNear(through(*filter, {0.2, 0.4, 0.6, 1}), {0.8f, 0.4f, 0.6f, 1}, 2e-3f);
    // The composite goes on top of the channel curves.
    filter->setControlPoints(Curve::gray, smoothPoints({{0, 0}, {1, 0.5}}));
    expectPixelNear(through(*filter, {0.2, 0.4, 0.6, 1}), {0.4f, 0.2f, 0.3f, 1}, 2e-3f);
}

TEST_F(CurvesFilterTest, ChangesUndoAndEqualValuesDoNothing) {
    filter->setControlPoints(Curve::green, smoothPoints({{0, 0.1}, {1, 1}}));
    auto* um = page->undoManager();
    um->runLoopCycle();
    ASSERT_TRUE(um->canUndo());
    filter->setControlPoints(Curve::green, smoothPoints({{0, 0.1}, {1, 1}}));
    um->runLoopCycle();
    EXPECT_EQ(um->undoCount(), 1u);
    um->undo();
    EXPECT_EQ(filter->curvesData(), CurvesData());
    um->redo();
    EXPECT_EQ(filter->curvesData().greenControlPoints(), smoothPoints({{0, 0.1}, {1, 1}}));
    // An invalid list changes nothing and registers nothing.
    filter->setControlPoints(Curve::green, smoothPoints({{0.5, 0}}));
    um->runLoopCycle();
    EXPECT_EQ(um->undoCount(), 1u);
}

TEST_F(CurvesFilterTest, KeyedFormRoundTripsAndChecksStoredLists) {
    const Value identity = fnd::PropertyListEncoder{}.encodeValue(*filter);
    EXPECT_EQ(identity, Value(Dictionary{{"Type", "Curves"}, {"Version", 1}}));

    filter->setControlPoints(Curve::gray, {{0, 0, false}, {0.4, 0.6, true}, {1, 1, false}});
    filter->setControlPoints(Curve::blue, smoothPoints({{0, 0.2}, {1, 0.9}}));
    const Value form = fnd::PropertyListEncoder{}.encodeValue(*filter);
    const auto& dict = *form.getIf<Dictionary>();
    EXPECT_TRUE(dict.find("Control Points"));
    EXPECT_FALSE(dict.find("Red Control Points"));
    const auto read = fnd::PropertyListDecoder{}.decodeValue<DecodedCurves>(form).filter;
    EXPECT_EQ(read->curvesData(), filter->curvesData());

    const auto decodeForm = [](Dictionary d) {
        return failure([&] { (void)fnd::PropertyListDecoder{}.decodeValue<DecodedCurves>(Value(d)); });
    };
    EXPECT_EQ(decodeForm({{"Type", "Curves"}, {"Version", 2}}),
              static_cast<int>(qik::ImageKitError(qik::ImageKitErrorKind::newerFilterVersion).code()));
    EXPECT_EQ(decodeForm({{"Type", "Curves"}}), 0);
    EXPECT_EQ(decodeForm({{"Type", "Curves"},
                          {"Red Control Points",
                           fnd::plist::Array{fnd::plist::Array{1.0, 1.0}, fnd::plist::Array{0.0, 0.0}}}}),
              259);
}

TEST_F(CurvesFilterTest, EyedropperSetsBlackWhiteAndGrayPoints) {
    filter->setControlPoints(Curve::gray, smoothPoints({{0, 0.3}, {1, 1}}));
    filter->setColorTarget(qik::ToneColorTarget::black);
    EXPECT_TRUE(filter->applySample({0.2f, 0.1f, 0.05f, 1}));
    const auto& c = filter->curvesData();
    EXPECT_EQ(c.grayControlPoints(), CurvesData::identityPoints());
    EXPECT_EQ(c.redControlPoints(), smoothPoints({{double(0.2f), 0}, {1, 1}}));
    EXPECT_EQ(c.greenControlPoints(), smoothPoints({{double(0.1f), 0}, {1, 1}}));
    EXPECT_EQ(c.blueControlPoints(), smoothPoints({{double(0.05f), 0}, {1, 1}}));

    // White with a zero component: that channel's list becomes invalid and is kept.
    filter->setCurvesData(CurvesData());
    filter->setColorTarget(qik::ToneColorTarget::white);
    filter->applySample({0.8f, 0, 0.9f, 1});
    EXPECT_EQ(filter->curvesData().redControlPoints(), smoothPoints({{0, 0}, {double(0.8f), 1}}));
    EXPECT_EQ(filter->curvesData().greenControlPoints(), CurvesData::identityPoints());

    // Gray on a neutral sample with the default target: the point (0.5, 0.5).
    filter->setColorTarget(qik::ToneColorTarget::gray);
    filter->applySample({0.3f, 0.3f, 0.3f, 1});
    // First and last point stay, the interior is replaced.
    EXPECT_EQ(filter->curvesData().blueControlPoints(), smoothPoints({{0, 0}, {0.5, 0.5}, {double(0.9f), 1}}));
}

TEST_F(CurvesFilterTest, CanvasEyedropperSamplesTheLastInputUnderThePointer) {
    int beeps = 0;
    qik::setSystemBeepHandler([&] { ++beeps; });
    page->setSize({4, 4});
    filter->setPage(page);
    filter->setColorTarget(qik::ToneColorTarget::black);
    // No input yet: the beep, nothing changed; the press still starts a sampling drag.
    EXPECT_TRUE(filter->mouseDown(PointerAt({1, 1})));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(filter->curvesData(), CurvesData());

    // The input covers the left half; the pointer's pixel is found by rounding down.
    filter->setLastInputImage(solid({0.2, 0.1, 0.05, 1}, {0, 0, 2, 4}));
    EXPECT_TRUE(filter->mouseDown(PointerAt({1.7, 3.9})));
    EXPECT_EQ(beeps, 1);
    ASSERT_EQ(filter->curvesData().redControlPoints().size(), 2);
    EXPECT_NEAR(filter->curvesData().redControlPoints()[0].x, 0.2, 1e-6);
    EXPECT_NEAR(filter->curvesData().blueControlPoints()[0].x, 0.05, 1e-6);
    const CurvesData sampled = filter->curvesData();
    // Nothing to read inside the page: the beep; off the page (its far edges are off): nothing.
    filter->mouseDragged(PointerAt({2.5, 1}), std::nullopt);
    EXPECT_EQ(beeps, 2);
    filter->mouseDragged(PointerAt({4, 1}), std::nullopt);
    filter->mouseDragged(PointerAt({-0.5, 1}), std::nullopt);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(filter->curvesData(), sampled);

    // Without a target the press is the base's (no points to grab here).
    filter->setColorTarget(qik::ToneColorTarget::none);
    EXPECT_FALSE(filter->mouseDown(PointerAt({1, 1})));
    EXPECT_EQ(filter->curvesData(), sampled);
    qik::setSystemBeepHandler({});
}

TEST_F(CurvesFilterTest, PSDBlockIsAZeroByteAndAVersionOneBody) {
    filter->setControlPoints(Curve::red, smoothPoints({{0, 0.2}, {1, 1}}));
    const auto blocks = filter->taggedPSDData();
    const auto& block = blocks.at(qio::PSDFourCharCode::literal("curv"));
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 7), (Bytes{0, 0, 1, 0, 0, 0, 15}));

    auto other = CurvesFilter::make();
    other->readTaggedPSDData(blocks);
    EXPECT_EQ(other->curvesData(), filter->curvesData());
    // No block: unchanged; a first byte of 1: unsupported content.
    other->readTaggedPSDData({});
    EXPECT_EQ(other->curvesData(), filter->curvesData());
    qik::AdjustmentPSDBlocks bad{{qio::PSDFourCharCode::literal("curv"), Bytes{1, 0, 1, 0, 0, 0, 15}}};
    EXPECT_EQ(failure([&] { other->readTaggedPSDData(bad); }), psd(qio::PSDErrorCode::readUnsupportedContentType));
}

} // namespace
