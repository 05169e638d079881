/*
 * Checks an affine image placement from four sides: its fields and matrix, its plist form, a
 * wrapper that adds a type check, and the images it renders. Small helpers turn a placement into a
 * plist dictionary and back, so the coding tests can build or inspect dictionaries key by key.
 * Geometry is mostly checked by mapping points through the matrix and its inverse with a small
 * tolerance, while exact equality is kept for cases where nothing may be recomputed. The rendering
 * tests compare float pixels, and the last one also reads render statistics to tell whether a
 * source bitmap was read again.
 */
#include "QuorvinImageKit/Editing/PixelBufferTransformAffine.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/ci/Context.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace {

using qik::PixelBufferTransformAffine;
using PixelQuality = PixelBufferTransformAffine::Quality;

// The result of getIf is dereferenced unchecked, so this relies on a placement encoding as a
// dictionary even when it has no keys. The dictionary is returned by value because the encoded
// value is a temporary.
fnd::plist::Dictionary pixelEncoded(const PixelBufferTransformAffine& t) {
    return *fnd::PropertyListEncoder().encodeValue(t).getIf<fnd::plist::Dictionary>();
}

// Decoding errors pass through to the caller, which the malformed-value test depends on.
PixelBufferTransformAffine pixelDecoded(const fnd::plist::Dictionary& d) {
    return fnd::PropertyListDecoder().decodeValue<PixelBufferTransformAffine>(fnd::plist::Value(d));
}

// Integers in the braces become doubles here, so reals({1, 2, 3}) holds three real values and a
// type mismatch can only come from the count.
fnd::plist::Value reals(std::initializer_list<double> values) {
    fnd::plist::Array a;
    for (double v : values) {
        a.push_back(fnd::plist::Value(v));
    }
    return fnd::plist::Value(std::move(a));
}

// Quarter turns go through sine and cosine, whose results are not exact zeros and ones, hence a
// tolerance instead of equality.
void pixelExpectNear(const cg::Point& a, const cg::Point& b) {
    EXPECT_NEAR(a.x, b.x, 1e-9);
    EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(PixelBufferTransformAffine, IdentityAndQualityOnly) {
    const PixelBufferTransformAffine t;
    EXPECT_TRUE(t.isIdentiy());
    EXPECT_TRUE(PixelBufferTransformAffine::identity().transform().isIdentity());
    PixelBufferTransformAffine q;
    q.setQuality(PixelQuality::bilinear);
    // Quality counts towards identity and equality, although it does not touch the matrix: this
    // placement still only translates, yet it must not pass for a default one.
    EXPECT_FALSE(q.isIdentiy());
    EXPECT_TRUE(q.isTranslationOnly());
    EXPECT_NE(q, t);
}

TEST(PixelBufferTransformAffine, RotationAndSkewSettersRoundAndLimit) {
    struct Case {
        double in, stored;
    };
    // Angles are kept to one decimal in the range from 0 up to but not including 360. 725.04 loses
    // two turns to give 5.04 and is stored as 5. 359.96 rounds up to 360 and so must wrap after
    // rounding, giving 0. 12.25 is a tie and goes up to 12.3.
    for (const Case c :
         {Case{-45, 315}, Case{360, 0}, Case{359.96, 0}, Case{12.34, 12.3}, Case{12.25, 12.3}, Case{725.04, 5}}) {
        PixelBufferTransformAffine t;
        t.setRotationAngle(c.in);
        EXPECT_NEAR(t.rotationAngle(), c.stored, 1e-9) << c.in;
        EXPECT_LT(t.rotationAngle(), 360);
    }
    PixelBufferTransformAffine t;
    // A skew of 90 degrees has no finite tangent, so both axes are limited to 89.9 either side of
    // zero. Values inside the limit are rounded to one decimal like angles.
    t.setSkew({90, -120});
    EXPECT_EQ(t.skew(), (cg::Point{89.9, -89.9}));
    t.setSkew({45.06, 0});
    EXPECT_NEAR(t.skew().x, 45.1, 1e-12);
}

TEST(PixelBufferTransformAffine, MatrixComposesScaleSkewRotationThenOffset) {
    PixelBufferTransformAffine t;
    // The uneven scale makes the order visible: turning before scaling would take (1, 0) to (0,
    // 1), then (0, 3), and end at (10, 23).
    t.setScale({2, 3});
    t.setRotationAngle(90);
    t.setOffset({10, 20});
    // (1, 0) scaled to (2, 0), turned to (0, 2), moved to (10, 22).
    pixelExpectNear(cg::apply(t.transform(), cg::Point{1, 0}), {10, 22});
    // The origin is unmoved by scale, skew and rotation, so it shows the offset alone.
    pixelExpectNear(cg::apply(t.transform(), cg::Point{0, 0}), {10, 20});
    pixelExpectNear(cg::apply(t.inverseMatrix(), cg::Point{10, 22}), {1, 0});
}

TEST(PixelBufferTransformAffine, OperationsKeepTheAnchorOverTheSameBufferPoint) {
    PixelBufferTransformAffine t(cg::Vector{5, 7});
    t.setScale({1.5, 0.5});
    const cg::Point p{40, -3};
    // The buffer point under the anchor: (40 - 5) / 1.5 and (-3 - 7) / 0.5, about (23.33, -20).
    // Turning by 90 takes the scaled point (35, -10) to (10, 35), so the offset has to move from
    // (5, 7) to (30, -38) for that point to stay under (40, -3).
    const cg::Point before = cg::apply(t.inverseMatrix(), p);
    t.rotate(90, p);
    EXPECT_NEAR(t.rotationAngle(), 90, 1e-12);
    pixelExpectNear(cg::apply(t.inverseMatrix(), p), before);
    // This and the skew below return new placements and leave t as it is, so both start from the
    // rotated t and compare with the same buffer point.
    const auto scaled = t.scaled({2, 2}, p);
    pixelExpectNear(cg::apply(scaled.inverseMatrix(), p), before);
    const auto skewed = t.skewed({10, -5}, p);
    pixelExpectNear(cg::apply(skewed.inverseMatrix(), p), before);
}

TEST(PixelBufferTransformAffine, NeutralRotationsChangeNothing) {
    PixelBufferTransformAffine t(cg::Vector{3, 4});
    t.setRotationAngle(30);
    const auto copy = t;
    // rotate adds to the current angle, so 0 is its neutral value; rotated takes the resulting
    // angle, so its neutral value is the 30 already set. Equality is exact: working the offset out
    // again round the far anchor could leave a rounding error in it.
    t.rotate(0, {100, 100});
    EXPECT_EQ(t, copy);
    EXPECT_EQ(t.rotated(30, {100, 100}), copy);
    EXPECT_EQ(t.transform(), copy.transform());
}

TEST(PixelBufferTransformAffine, FlippingTwiceRestoresTheFields) {
    PixelBufferTransformAffine t(cg::Vector{12, 8});
    t.setRotationAngle(30);
    t.setSkew({10, 5});
    const cg::Point p{50, 20};
    // Mirroring reverses the sense of turning, so the flip negates the angle and both skews as
    // well as the x scale: 30 becomes -30, stored as 330.
    const auto once = t.flippedHorizontally(p);
    EXPECT_EQ(once.scale(), (cg::Size{-1, 1}));
    EXPECT_NEAR(once.rotationAngle(), 330, 1e-9);
    EXPECT_EQ(once.skew(), (cg::Point{-10, -5}));
    // The mirror image of a buffer point lies mirrored across x = 50.
    const cg::Point q = cg::apply(t.transform(), cg::Point{3, 4});
    const cg::Point m = cg::apply(once.transform(), cg::Point{3, 4});
    // A point at x 15 would land at 2 * 50 - 15 = 85, while y is untouched.
    EXPECT_NEAR(m.x, 2 * p.x - q.x, 1e-9);
    EXPECT_NEAR(m.y, q.y, 1e-9);
    const auto twice = once.flippedHorizontally(p);
    EXPECT_EQ(twice.scale(), t.scale());
    EXPECT_NEAR(twice.rotationAngle(), t.rotationAngle(), 1e-9);
    EXPECT_EQ(twice.skew(), t.skew());
    // The offset is recomputed on each flip and may differ in its last bits, unlike the scale and
    // skew, which only change sign and are compared exactly.
    EXPECT_NEAR(twice.offset().dx, t.offset().dx, 1e-9);
    EXPECT_NEAR(twice.offset().dy, t.offset().dy, 1e-9);
    PixelBufferTransformAffine plain;
    // An angle of 0 must stay 0 when negated, not turn into 360.
    EXPECT_EQ(plain.flippedVertically({0, 0}).rotationAngle(), 0);
}

TEST(PixelBufferTransformAffine, ZeroScaleLeavesTheImageAndSingularMatrixIsItsOwnInverse) {
    PixelBufferTransformAffine t;
    // A zero x scale makes the determinant 0, so there is no inverse. The image then comes back
    // unchanged and inverseMatrix returns the matrix itself, which means a caller cannot tell from
    // the result alone that the inversion was impossible.
    t.scaleTo({0, 1}, {0, 0});
    const ci::Image image = ci::Image::white().cropped({0, 0, 4, 4});
    EXPECT_EQ(t.transform(image), image);
    EXPECT_EQ(t.inverseMatrix(), t.transform());
}

TEST(PixelBufferTransformAffine, QualityNamesAndTags) {
    EXPECT_EQ(PixelBufferTransformAffine::tag(PixelQuality::lanczos), 6);
    // The values just outside the tags at both ends give no quality rather than a default one.
    for (int tag : {0, 7, -1}) {
        EXPECT_FALSE(PixelBufferTransformAffine::qualityWithTag(tag)) << tag;
    }
    EXPECT_EQ(PixelBufferTransformAffine::qualityWithTag(4), PixelQuality::bicubic);
    // Names are matched with their capitals and spaces, so the lower-case spelling is not found.
    EXPECT_FALSE(PixelBufferTransformAffine::quality("bilinear"));
    EXPECT_EQ(PixelBufferTransformAffine::quality("Bicubic Sharp"), PixelQuality::bicubicSharp);
}

TEST(PixelBufferTransformAffineCoding, OnlyNonDefaultFieldsAreWritten) {
    EXPECT_TRUE(pixelEncoded({}).empty());
    PixelBufferTransformAffine q;
    q.setQuality(PixelQuality::lanczos);
    const auto dq = pixelEncoded(q);
    ASSERT_EQ(dq.size(), 1u);
    EXPECT_EQ(*dq.find("Quality")->getIf<std::string>(), "Lanczos");
    // A pair is written whole once either part differs from its default: the y of 0 is still
    // stored.
    const auto offset = pixelEncoded(PixelBufferTransformAffine(cg::Vector{12, 0}));
    ASSERT_EQ(offset.size(), 1u);
    EXPECT_EQ(fnd::PropertyListDecoder().decodeValue<std::vector<double>>(*offset.find("Offset")),
              (std::vector<double>{12, 0}));
    PixelBufferTransformAffine s;
    s.setScale({1, -1});
    EXPECT_EQ(pixelEncoded(s).size(), 1u);
    EXPECT_TRUE(pixelEncoded(s).contains("Scale"));
}

TEST(PixelBufferTransformAffineCoding, ReadsFieldsAsStoredAndRoundTrips) {
    // Decoding bypasses the rounding and limits of the setters, which would turn 370 into 10 and
    // 95 into 89.9. Stored values come back as they were, so reading a document does not alter it.
    fnd::plist::Dictionary d;
    d.set("Rotation", fnd::plist::Value(370.0));
    d.set("Skew", reals({95, 0}));
    const auto t = pixelDecoded(d);
    EXPECT_EQ(t.rotationAngle(), 370);
    EXPECT_EQ(t.skew().x, 95);
    // The x skew leaves (1, 0) in place because its y is 0, so only the rotation shows, and 370
    // degrees turns the point as 10 would.
    pixelExpectNear(cg::apply(t.transform(), cg::Point{1, 0}),
                    cg::apply(cg::AffineTransform::rotation(370 * M_PI / 180), cg::Point{1, 0}));
    PixelBufferTransformAffine full(cg::Vector{3, -4});
    // These values already have at most one decimal and lie within the limits, so the setters keep
    // them and the round trip can be compared exactly.
    full.setScale({2, 0.5});
    full.setRotationAngle(33.3);
    full.setSkew({1.5, -2});
    full.setQuality(PixelQuality::bicubicSmooth);
    const auto back = pixelDecoded(pixelEncoded(full));
    EXPECT_EQ(back, full);
    EXPECT_EQ(back.transform(), full.transform());
    EXPECT_TRUE(pixelDecoded({}).isIdentiy());
}

TEST(PixelBufferTransformAffineCoding, MalformedValuesAreRefusedWithTheReadersErrors) {
    using Kind = fnd::DecodingError::Kind;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* key;
        fnd::plist::Value value;
        Kind kind;
    };
    std::vector<Case> cases;
    auto add = [&](const char* key, fnd::plist::Value value, Kind kind) {
        cases.push_back({key, std::move(value), kind});
    };
    // Two kinds of error are kept apart: a value of the wrong type or an array of the wrong length
    // is a type mismatch, while a well-formed value that cannot be used, such as an unknown
    // quality name or a number that is not finite, is corrupted data.
    add("Offset", reals({1, 2, 3}), Kind::typeMismatch);
    add("Scale", reals({1}), Kind::typeMismatch);
    add("Rotation", fnd::plist::Value(std::string("ten")), Kind::typeMismatch);
    // Quality is stored by name, so a number is refused as the wrong type and not looked up as a
    // tag.
    add("Quality", fnd::plist::Value(std::int64_t{3}), Kind::typeMismatch);
    add("Quality", fnd::plist::Value(std::string("bicubic")), Kind::dataCorrupted);
    add("Offset", reals({inf, 0}), Kind::dataCorrupted);
    add("Scale", reals({1, nan}), Kind::dataCorrupted);
    add("Rotation", fnd::plist::Value(nan), Kind::dataCorrupted);
    add("Skew", reals({0, -inf}), Kind::dataCorrupted);
    for (const auto& c : cases) {
        // The dictionary holds just the one key, and absent keys are allowed, so the error can
        // only come from the value under test.
        fnd::plist::Dictionary d;
        d.set(c.key, c.value);
        // Each value is read directly and then through the coder, which must let the same kind of
        // error out and not wrap it in one of its own.
        for (bool throughCoder : {false, true}) {
            try {
                if (throughCoder) {
                    (void)fnd::PropertyListDecoder().decodeValue<qik::PixelBufferTransformCoder>(fnd::plist::Value(d));
                } else {
                    (void)pixelDecoded(d);
                }
                ADD_FAILURE() << c.key;
            } catch (const fnd::DecodingError& e) {
                EXPECT_EQ(e.kind(), c.kind) << c.key;
            }
        }
    }
}

TEST(PixelBufferTransformCoder, WritesThePlacementsDictionaryAndChecksTheType) {
    PixelBufferTransformAffine t(cg::Vector{1, 2});
    t.setRotationAngle(45);
    const auto viaCoder = fnd::PropertyListEncoder().encodeValue(qik::PixelBufferTransformCoder{t});
    // The coder adds no type key when writing, which is why a dictionary without one has to be
    // read as affine below.
    EXPECT_EQ(viaCoder, fnd::plist::Value(pixelEncoded(t)));

    auto read = [](const fnd::plist::Dictionary& d) {
        return fnd::PropertyListDecoder().decodeValue<qik::PixelBufferTransformCoder>(fnd::plist::Value(d));
    };
    auto d = pixelEncoded(t);
    EXPECT_EQ(*read(d).transform, t);
    // An explicit affine type is accepted as well; any other name raises the kit's own error
    // instead of a decoding error.
    d.set("Type", fnd::plist::Value(std::string("Affine Transform")));
    EXPECT_EQ(*read(d).transform, t);
    d.set("Type", fnd::plist::Value(std::string("Perspective Transform")));
    try {
        (void)read(d);
        FAIL();
    } catch (const qik::ImageKitError& e) {
        EXPECT_EQ(e.code(), 108);
        EXPECT_EQ(e.localizedDescription(), "The document contains an unsupported transform type.");
    }
}

// Averages of a rendered row, to compare resampled images.
std::vector<float> renderRGBA(const ci::Image& image, const cg::Rect& rect) {
    // Fractions of a size are cut off, so callers pass rects of whole pixels.
    const auto w = static_cast<std::int64_t>(rect.width());
    const auto h = static_cast<std::int64_t>(rect.height());
    // Four floats for each pixel with no padding between rows, which matches the row stride of 16
    // bytes per pixel given to the renderer.
    std::vector<float> pixels(static_cast<std::size_t>(w * h * 4));
    ci::Context().render(
        image, rect,
        ci::RenderDestination::memory(pixels.data(), w, h, static_cast<std::size_t>(w) * 16, ci::Format::RGBAf));
    return pixels;
}

TEST(PixelBufferTransformAffine, CubicAndLanczosQualitiesResampleAndKeepFlatAreasFlat) {
    const ci::Image grey = ci::Image::constant({0.4, 0.4, 0.4, 1}).cropped({0, 0, 32, 32});
    for (PixelQuality q :
         {PixelQuality::bicubic, PixelQuality::bicubicSharp, PixelQuality::bicubicSmooth, PixelQuality::lanczos}) {
        PixelBufferTransformAffine t;
        t.setQuality(q);
        t.setScale({-2, 0.5});
        const ci::Image out = t.transform(grey);
        // The negative x scale mirrors the 32 wide image to the left of the origin, from -64 to 0,
        // and halving makes it 16 high.
        EXPECT_EQ(out.extent(), (cg::Rect{-64, 0, 64, 16})) << static_cast<int>(q);
        // The sampled area stays 16 pixels from the sides and 4 from the top and bottom, 8 source
        // pixels either way, because near an edge the filters also take in the transparent
        // surroundings.
        const auto px = renderRGBA(out, {-48, 4, 32, 8});
        for (std::size_t i = 0; i < px.size(); i += 4) {
            // A filter whose weights do not add up to 1 would shift the flat level of 0.4 or the
            // alpha of 1.
            ASSERT_NEAR(px[i], 0.4f, 1e-4) << static_cast<int>(q);
            ASSERT_NEAR(px[i + 3], 1.0f, 1e-4);
        }
    }
    // Unit scale: no resampling filter, so the result is the plain transform.
    PixelBufferTransformAffine t;
    t.setQuality(PixelQuality::lanczos);
    t.setRotationAngle(30);
    PixelBufferTransformAffine linear = t;
    linear.setQuality(PixelQuality::bilinear);
    EXPECT_EQ(renderRGBA(t.transform(grey), {-20, 0, 40, 40}), renderRGBA(linear.transform(grey), {-20, 0, 40, 40}));
}

// A bitmap of levels that vary in every direction, so that any resampling shows.
ci::Image pixelVaryingBitmap(std::int64_t w, std::int64_t h, int seed) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The squared term keeps the levels from following a plain ramp. With seed 1, byte 10 is
        // 70 + 20 + 31 = 121; the next seed adds 31 modulo 256 to each byte, so two seeds differ
        // everywhere.
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i * i / 5 + static_cast<std::size_t>(seed) * 31) % 256);
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(bytes)), static_cast<std::size_t>(w) * 4, w, h,
                                 ci::Format::RGBA8);
}

// Placements of one scale filter their source once: a rotation or move after another reads
// the kept filtered image (its cached tiles) and not the source, with the pixels a placement
// made afresh gives; a new scale, quality or source filters again.
TEST(PixelBufferTransformAffine, PlacementsOfOneScaleFilterTheirSourceOnce) {
    const ci::Image first = pixelVaryingBitmap(45, 37, 1), second = pixelVaryingBitmap(45, 37, 2);
    PixelBufferTransformAffine scaled;
    scaled.setQuality(PixelQuality::lanczos);
    scaled = scaled.scaled({0.9, 0.9}, {20, 20});
    PixelBufferTransformAffine moved = scaled.rotated(12.5, {20, 20});
    moved.move({3, -2});
    PixelBufferTransformAffine cubic = scaled.rotated(12.5, {20, 20});
    cubic.setQuality(PixelQuality::bicubic);
    struct Step {
        const char* what;
        PixelBufferTransformAffine placement;
        const ci::Image* source;
        bool filters;
    };
    // The order matters: each step runs against what the steps before it left in the kept
    // resampling, and the last one changes nothing but the source.
    const Step steps[] = {
        {"the first placement", scaled.rotated(10, {20, 20}), &first, true},
        {"another rotation", scaled.rotated(12.5, {20, 20}), &first, false},
        {"a move", moved, &first, false},
        {"a new scale", scaled.scaled({0.8, 0.8}, {20, 20}), &first, true},
        {"a new quality", cubic, &first, true},
        {"a new source", cubic, &second, true},
    };
    // One context serves all steps, since tiles cached by an earlier render can only be found
    // again through it.
    const ci::Context context;
    qik::PlacementResampling kept;
    const cg::Rect around{-10, -10, 60, 60};
    const auto render = [&](const ci::Image& image, ci::RenderStatistics* statistics) {
        // The buffer size and row stride are fixed to the 60 by 60 rect above and have to change
        // with it.
        std::vector<float> pixels(60 * 60 * 4);
        context.render(image, around, ci::RenderDestination::memory(pixels.data(), 60, 60, 60 * 16, ci::Format::RGBAf),
                       {}, statistics);
        return pixels;
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ci::RenderStatistics statistics;
        const std::vector<float> placed = render(step.placement.transform(*step.source, kept), &statistics);
        // Pixels read from the bitmap show that the source was filtered again; none means that the
        // kept image served the render.
        EXPECT_EQ(statistics.pixelsOf("bitmap") > 0, step.filters);
        // The reference placement is made without the kept resampling and rendered without
        // statistics, so it does not add to the count. Exact equality means that reuse may not
        // alter a single pixel value.
        EXPECT_EQ(placed, render(step.placement.transform(*step.source), nullptr));
    }
}

} // namespace
