/*
 * Checks how a fill is read from and written to the tagged blocks and effect descriptors of PSD
 * files. Most tests build a descriptor, serialise it into a block and let the fill read it with a
 * context that supplies the page and the known patterns; they then inspect the fill, or write it
 * out and parse the result again. The page has to be there first, because gradient geometry is
 * stored as angle, scale and offset relative to a frame and cannot be turned into points without
 * it. A last test runs the same reading and writing over a folder of real files, if there is one.
 */
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/GradientDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"

#include "CorpusPictures.hpp"
#include "FillCorpusTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

using qik::FillGenerator;
using qik::PageContainerCodingContext;
using qio::PSDDescriptor;
using qio::PSDErrorCode;
using qio::PSDUnitFloat;
using Key = qio::PSDUnifiedStringValue;
using Ref = FillGenerator::PositionReference;

// Descriptor keys and block keys are separate types, hence two helpers. Short codes are padded
// with spaces to four characters, as in "Scl ", and the padding is part of the key.
Key fillPsdCode(std::string_view text) { return Key::fourCharCode(text); }
qio::PSDFourCharCode fillBlock(std::string_view text) { return qio::PSDFourCharCode(text); }
PSDUnitFloat percent(double v) { return {PSDUnitFloat::Unit::percent, v}; }
PSDUnitFloat angle(double v) { return {PSDUnitFloat::Unit::angle, v}; }

// Every test gets a new fixture, so changes to the context, such as clearing its patterns or
// dropping its page, do not reach other tests.
class FillGeneratorPSDTest : public ::testing::Test {
protected:
    // Context and generator share one 800 by 600 page, and the reference rectangle is its whole
    // extent. The expected points of absolute fills below depend on that size.
    void SetUp() override {
        page->setSize({800, 600});
        context.page = page;
        const auto& pattern = qik::PatternManager::shared().defaultPattern();
        context.patterns.emplace(pattern->identifier(), pattern);
        generator->setPage(page);
        generator->setReferenceRect(page->extent());
    }

    // A gradient fill descriptor with the given geometry items.
    static PSDDescriptor gradientFill(std::string_view type, std::optional<double> angleValue,
                                      std::optional<double> scale) {
        PSDDescriptor d;
        d.set(fillPsdCode("Grad"), qio::psdDescriptor(qic::ColorGradient()));
        d.set(fillPsdCode("Type"), qio::PSDEnumerated{fillPsdCode("GrdT"), fillPsdCode(type)});
        d.set(fillPsdCode("Algn"), true);
        // An empty optional leaves the item out of the descriptor instead of writing a zero, so
        // the reader sees it as missing.
        if (angleValue) {
            d.set(fillPsdCode("Angl"), angle(*angleValue));
        }
        if (scale) {
            d.set(fillPsdCode("Scl "), percent(*scale));
        }
        return d;
    }

    PSDDescriptor patternFill() const {
        PSDDescriptor d;
        auto p = std::make_shared<PSDDescriptor>(fillPsdCode("Ptrn"));
        const auto& pattern = qik::PatternManager::shared().defaultPattern();
        // Both strings carry a terminating NUL inside their length. It is added as a one-character
        // string because appending the literal "\0" would add nothing. The reader has to drop it,
        // since the context's table is keyed by the bare identifier.
        p->set(fillPsdCode("Nm  "), pattern->localizedName() + std::string(1, '\0'));
        p->set(fillPsdCode("Idnt"), pattern->identifier() + std::string(1, '\0'));
        d.set(fillPsdCode("Ptrn"), p);
        return d;
    }

    // Serialises the descriptor, so each read goes through the bytes and not the object in memory.
    // The extra blocks are taken by value, which lets the fill block join them without changing
    // the caller's map.
    void read(std::string_view key, const PSDDescriptor& d, qik::TaggedPSDData extra = {}) {
        extra.emplace(fillBlock(key), d.data());
        generator->readTaggedPSDData(extra, &context);
    }

    // Catches PSDError alone. Tests that expect a CocoaError or an ImageKitError check for it
    // themselves, because from here it would escape and fail the test.
    void expectPSDError(PSDErrorCode code, const std::function<void()>& f) {
        try {
            f();
            ADD_FAILURE() << "expected PSD error " << static_cast<int>(code);
        } catch (const qio::PSDError& e) {
            EXPECT_EQ(e.code(), code);
        }
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    // Passed to the reader by address. Tests that also use the property list coders copy it into a
    // shared pointer, the form the user info holds.
    PageContainerCodingContext context;
    std::shared_ptr<FillGenerator> generator = FillGenerator::make();
};

// The points come out of trigonometry on the stored angle, so they are compared with a tolerance
// and not exactly.
void expectPoint(cg::Point actual, cg::Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST_F(FillGeneratorPSDTest, GradientGeometryReadsFromAngleScaleAndOffset) {
    // With the layer reference, points lie in a unit square centred on {0.5, 0.5}. At 100 % a
    // linear gradient reaches 0.5 to either side of the centre, and 90 degrees points towards
    // smaller y, so it runs from y = 1 to y = 0.
    read("GdFl", gradientFill("Lnr ", 90, 100));
    EXPECT_EQ(generator->contentType(), FillGenerator::ContentType::gradient);
    EXPECT_EQ(generator->positionReference(), Ref::layer);
    expectPoint(generator->gradientFromPoint(), {0.5, 1.0});
    expectPoint(generator->gradientToPoint(), {0.5, 0.0});

    // A radial gradient starts at the centre instead of the opposite edge. At 50 % its end lies
    // 0.5 * 0.5 = 0.25 away, at x = 0.75.
    read("GdFl", gradientFill("Rdl ", 0, 50));
    EXPECT_EQ(generator->gradientType(), qic::GradientType::radial);
    expectPoint(generator->gradientFromPoint(), {0.5, 0.5});
    expectPoint(generator->gradientToPoint(), {0.75, 0.5});

    // An absolute fill's frame is the page; the offset moves both points.
    auto d = gradientFill("Rdl ", 0, 50);
    d.set(fillPsdCode("Algn"), false);
    auto offset = std::make_shared<PSDDescriptor>(fillPsdCode("Pnt "));
    // 10 % of the page width of 800 is 80, which moves the centre from 400 to 480. Half of the
    // half width of 400 adds 200, so the end lies at 680. The vertical offset is left out and
    // counts as zero.
    offset->set(fillPsdCode("Hrzn"), percent(10));
    d.set(fillPsdCode("Ofst"), offset);
    read("GdFl", d);
    EXPECT_EQ(generator->positionReference(), Ref::absolute);
    expectPoint(generator->gradientFromPoint(), {480, 300});
    expectPoint(generator->gradientToPoint(), {680, 300});
}

TEST_F(FillGeneratorPSDTest, MissingGradientItemsTakeTheirReadingDefaults) {
    PSDDescriptor d;
    d.set(fillPsdCode("Grad"), qio::psdDescriptor(qic::ColorGradient()));
    // Set to the opposite of the expected result, to show that a missing "Algn" resets the
    // reference to layer and does not keep the old one.
    generator->setPositionReference(Ref::absolute);
    read("GdFl", d);
    EXPECT_EQ(generator->positionReference(), Ref::layer);
    EXPECT_FALSE(generator->isDitheringGradient());
    // 100 %, angle 0: across the whole unit square.
    expectPoint(generator->gradientFromPoint(), {0, 0.5});
    expectPoint(generator->gradientToPoint(), {1, 0.5});

    d.set(fillPsdCode("Rvrs"), true);
    read("GdFl", d);
    auto reversed = qic::ColorGradient();
    reversed.reverse();
    EXPECT_EQ(generator->gradient(), reversed);
}

TEST_F(FillGeneratorPSDTest, GradientWritingReadsBackTheSameEndPoints) {
    generator->setContentType(FillGenerator::ContentType::gradient);
    generator->setPositionReference(Ref::layer);
    auto blocks = generator->taggedPSDData();
    ASSERT_EQ(blocks.size(), 1u);
    PSDDescriptor d;
    // The written bytes are parsed again, so the items checked below are the ones a reader of the
    // block would find.
    qio::PSDScanner scanner(blocks.at(fillBlock("GdFl")));
    d.read(scanner, false);
    EXPECT_EQ(d.classID, fillPsdCode("null"));
    EXPECT_NEAR(d.get<PSDUnitFloat>(fillPsdCode("Angl"))->value, 90, 1e-9);
    EXPECT_NEAR(d.get<PSDUnitFloat>(fillPsdCode("Scl "))->value, 100, 1e-9);
    EXPECT_EQ(*d.get<bool>(fillPsdCode("Algn")), true);
    const auto& ofst = *d.get<std::shared_ptr<PSDDescriptor>>(fillPsdCode("Ofst"));
    EXPECT_NEAR(ofst->get<PSDUnitFloat>(fillPsdCode("Hrzn"))->value, 0, 1e-9);
    EXPECT_EQ(ofst->get<PSDUnitFloat>(fillPsdCode("Vrtc"))->unit, PSDUnitFloat::Unit::percent);

    struct Case {
        qic::GradientType type;
        Ref reference;
        cg::Point from, to;
    };
    // The points are deliberately off centre. The first pair has its midpoint at {400, 260}, 40
    // away from the page's centre at {400, 300}, so angle and scale alone could not restore it and
    // the offset must be right too.
    for (const Case& c : {Case{qic::GradientType::linear, Ref::absolute, {100, 500}, {700, 20}},
                          Case{qic::GradientType::reflected, Ref::layer, {0.2, 0.3}, {0.9, 0.1}},
                          Case{qic::GradientType::angle, Ref::absolute, {400, 300}, {400, 100}},
                          Case{qic::GradientType::diamond, Ref::layer, {0.5, 0.5}, {0.25, 0.75}}}) {
        generator->setGradientType(c.type);
        generator->setPositionReference(c.reference);
        generator->setGradientFromPoint(c.from);
        generator->setGradientToPoint(c.to);
        auto back = FillGenerator::make();
        // The new fill has no page of its own; the frame for the absolute cases comes from the
        // context.
        back->readTaggedPSDData(generator->taggedPSDData(), &context);
        EXPECT_EQ(back->gradientType(), c.type);
        // The file holds the reference as one boolean, so it can only come back as layer or
        // absolute.
        EXPECT_EQ(back->positionReference(), c.reference == Ref::layer ? Ref::layer : Ref::absolute);
        expectPoint(back->gradientFromPoint(), c.from);
        expectPoint(back->gradientToPoint(), c.to);
    }
    // A gradient needs its page to be written.
    auto loose = FillGenerator::make();
    loose->setContentType(FillGenerator::ContentType::gradient);
    try {
        (void)loose->taggedPSDData();
        ADD_FAILURE();
    } catch (const fnd::CocoaError& e) {
        EXPECT_EQ(e.rawCode(), 512);
    }
}

// The smoothness of a file's gradient reaches the fill, its native form and the block
// written back; a gradient made here writes none.
TEST_F(FillGeneratorPSDTest, GradientSmoothnessIsKeptAndWrittenBack) {
    // Writes the fill, parses the block and returns the "Intr" item of the nested gradient. The
    // value is returned by copy because the descriptor is local to the lambda.
    const auto writtenInterpolation = [](const FillGenerator& g) {
        const auto blocks = g.taggedPSDData();
        PSDDescriptor d;
        qio::PSDScanner scanner(blocks.at(fillBlock("GdFl")));
        d.read(scanner, false);
        return *(*d.get<std::shared_ptr<PSDDescriptor>>(fillPsdCode("Grad")))->get<double>(fillPsdCode("Intr"));
    };
    generator->setContentType(FillGenerator::ContentType::gradient);
    EXPECT_EQ(writtenInterpolation(*generator), 0.0);

    qic::ColorGradient smooth;
    smooth.setSmoothness(1);
    auto d = gradientFill("Lnr ", 90, 100);
    d.set(fillPsdCode("Grad"), qio::psdDescriptor(smooth));
    read("GdFl", d);
    EXPECT_EQ(generator->gradient().smoothness(), 1.0);
    // Smoothness runs from 0 to 1 in the fill and is scaled by 4096 in the file, so 1 is written
    // as 4096.
    EXPECT_EQ(writtenInterpolation(*generator), 4096.0);

    const auto codingContext = std::make_shared<PageContainerCodingContext>(context);
    fnd::PropertyListEncoder encoder;
    encoder.userInfo[std::string(PageContainerCodingContext::codingContextKey)] = codingContext;
    fnd::PropertyListDecoder decoder;
    decoder.userInfo[std::string(PageContainerCodingContext::codingContextKey)] = codingContext;
    const auto back = decoder.decodeValue<std::shared_ptr<FillGenerator>>(encoder.encodeValue(*generator));
    EXPECT_EQ(back->gradient(), generator->gradient());
}

// A gradient whose interpolation method is Linear blends its stops in linear light (as the
// layer pixels stored beside it show), and the method goes back into the file.
TEST_F(FillGeneratorPSDTest, LinearInterpolationBlendsInLinearLightAndIsWrittenBack) {
    const Key methodKey = Key::string("gradientsInterpolationMethod");
    // Red falls from 1 to 0 while blue rises from 0 to 1, so both have the same expected value in
    // the middle. Green is equal at both stops and must come out as 0.2 whichever way the stops
    // are blended.
    auto stops = qic::ColorGradient::make({{qic::PixelRGBA32(1, 0.2f, 0, 1), 0}, {qic::PixelRGBA32(0, 0.2f, 1, 1), 1}},
                                          {{1, 0}, {1, 1}});
    ASSERT_TRUE(stops);
    // Encoded 0.5 halfway between 0 and 1 in linear light is the sRGB curve's 0.7354.
    const float halfway = 0.7354f;
    struct Case {
        const char* method;
        float red;
    };
    // In linear light the middle is 1.055 * 0.5^(1/2.4) - 0.055, about 0.7354. The other two
    // methods blend the encoded values directly and give 0.5.
    for (const Case& c : {Case{"Lnr ", halfway}, Case{"Gcls", 0.5f}, Case{"Perc", 0.5f}}) {
        SCOPED_TRACE(c.method);
        auto d = gradientFill("Lnr ", 0, 100);
        d.set(fillPsdCode("Grad"), qio::psdDescriptor(*stops));
        d.set(methodKey, qio::PSDEnumerated{Key::string("gradientInterpolationMethodType"), fillPsdCode(c.method)});
        // A new fill for each method, so nothing from the previous pass can linger. SetUp prepared
        // only the first one, which is why page and reference rectangle are set again.
        generator = FillGenerator::make();
        generator->setPage(page);
        generator->setReferenceRect(page->extent());
        read("GdFl", d);
        for (const auto& g : {generator}) {
            const qic::PixelRGBA32 middle = g->gradient().colorAtLocation(0.5);
            EXPECT_NEAR(middle.redComponent, c.red, 1e-3);
            EXPECT_NEAR(middle.blueComponent, c.red, 1e-3);
            EXPECT_NEAR(middle.greenComponent, 0.2f, 1e-5) << "a component that does not change stays";
            // The table the fill is drawn through agrees.
            float entry[4];
            // Each table entry is four floats, so entry 128 begins at byte 128 * 16 = 2048. It
            // stands for location 128/255, slightly past the middle, and is therefore compared
            // with the colour there and not at 0.5.
            std::memcpy(entry, g->gradient().mappingData().data() + 128 * sizeof(entry), sizeof(entry));
            EXPECT_NEAR(entry[0], g->gradient().colorAtLocation(128.0 / 255).redComponent, 1e-6);
        }

        const auto blocks = generator->taggedPSDData();
        PSDDescriptor written;
        qio::PSDScanner scanner(blocks.at(fillBlock("GdFl")));
        written.read(scanner, false);
        const auto* method = written.get<qio::PSDEnumerated>(methodKey);
        // Compared as a string view, since comparing the two character pointers would test
        // addresses and not text.
        if (std::string_view(c.method) == "Gcls") {
            EXPECT_FALSE(method) << "classic is what a reader takes without the key";
        } else {
            ASSERT_TRUE(method);
            EXPECT_EQ(method->value, fillPsdCode(c.method));
        }
        // The method has to survive both ways of storing a fill: the block just written, and the
        // property list below.
        auto back = FillGenerator::make();
        back->setPage(page);
        back->setReferenceRect(page->extent());
        back->readTaggedPSDData(blocks, &context);
        EXPECT_NEAR(back->gradient().colorAtLocation(0.5).redComponent, c.red, 1e-3);

        const auto codingContext = std::make_shared<PageContainerCodingContext>(context);
        fnd::PropertyListEncoder encoder;
        encoder.userInfo[std::string(PageContainerCodingContext::codingContextKey)] = codingContext;
        fnd::PropertyListDecoder decoder;
        decoder.userInfo[std::string(PageContainerCodingContext::codingContextKey)] = codingContext;
        const auto kept = decoder.decodeValue<std::shared_ptr<FillGenerator>>(encoder.encodeValue(*generator));
        EXPECT_NEAR(kept->gradient().colorAtLocation(0.5).redComponent, c.red, 1e-3);
    }
}

TEST_F(FillGeneratorPSDTest, GradientTypesAndTheirRefusals) {
    expectPSDError(PSDErrorCode::readUnsupportedContentType, [&] { read("GdFl", gradientFill("Nois", 0, 100)); });
    auto shaped = gradientFill("Lnr ", 0, 100);
    // The shaped type is named by a long string identifier where the other types use
    // four-character codes.
    shaped.set(fillPsdCode("Type"), qio::PSDEnumerated{fillPsdCode("GrdT"), Key::string("shapeburst")});
    expectPSDError(PSDErrorCode::readCorruptFile, [&] { read("GdFl", shaped); });
    // The same flag that governs property lists decides here. Without it the identical descriptor
    // is refused as corrupt, whereas a noise gradient is refused as unsupported.
    context.allowDecodingShapedGradients = true;
    read("GdFl", shaped);
    EXPECT_EQ(generator->gradientType(), qic::GradientType::shaped);
    // Written back as the long identifier.
    PSDDescriptor out;
    generator->psdDescriptor(out);
    EXPECT_EQ(out.get<qio::PSDEnumerated>(fillPsdCode("Type"))->value, Key::string("shapeburst"));

    expectPSDError(PSDErrorCode::readCorruptFile, [&] { read("GdFl", PSDDescriptor()); });
    // Done last because the context is of no use for gradients afterwards. A missing page is a
    // fault of the call and not of the file, so the error is an ImageKitError and not a PSDError.
    context.page = nullptr;
    EXPECT_THROW(read("GdFl", gradientFill("Lnr ", 0, 100)), qik::ImageKitError);
}

TEST_F(FillGeneratorPSDTest, GeometryValuesThatCannotBeDrawnAreCorrupt) {
    // 1e300 is finite, so a reader that checked only for infinity and NaN would let it through.
    // Each pass puts the bad value into one item at a time, leaving the others valid, so each
    // refusal can be traced to that item.
    for (double bad : {double(INFINITY), double(NAN), 1e300}) {
        expectPSDError(PSDErrorCode::readCorruptFile, [&] { read("GdFl", gradientFill("Lnr ", bad, 100)); });
        expectPSDError(PSDErrorCode::readCorruptFile, [&] { read("GdFl", gradientFill("Lnr ", 0, bad)); });
        auto d = gradientFill("Lnr ", 0, 100);
        auto offset = std::make_shared<PSDDescriptor>(fillPsdCode("Pnt "));
        offset->set(fillPsdCode("Vrtc"), percent(bad));
        d.set(fillPsdCode("Ofst"), offset);
        expectPSDError(PSDErrorCode::readCorruptFile, [&] { read("GdFl", d); });

        auto p = patternFill();
        auto phase = std::make_shared<PSDDescriptor>(fillPsdCode("Pnt "));
        // The phase of a pattern is a plain number, unlike the offset of a gradient, which carries
        // a unit.
        phase->set(fillPsdCode("Hrzn"), bad);
        p.set(Key::string("phase"), phase);
        expectPSDError(PSDErrorCode::readCorruptFile, [&] { read("PtFl", p); });
        p = patternFill();
        p.set(fillPsdCode("Angl"), angle(bad));
        expectPSDError(PSDErrorCode::readCorruptFile, [&] { read("PtFl", p); });

        // The reference point block is two big-endian doubles, 16 bytes in all. The loop writes
        // the bad value into the first, highest byte first, and leaves the second at zero.
        std::vector<std::uint8_t> point(16, 0);
        const auto bits = std::bit_cast<std::uint64_t>(bad);
        for (int i = 0; i < 8; ++i) {
            point[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
        }
        expectPSDError(PSDErrorCode::readCorruptFile, [&] {
            read("PtFl", patternFill(), {{fillBlock("fxrp"), point}});
        });
    }
    auto offset = std::make_shared<PSDDescriptor>(fillPsdCode("Pnt "));
    // The value 3 is harmless; it is the unit that is refused, because a gradient's offset has to
    // be a percentage.
    offset->set(fillPsdCode("Hrzn"), PSDUnitFloat{PSDUnitFloat::Unit::pixels, 3});
    auto d = gradientFill("Lnr ", 0, 100);
    d.set(fillPsdCode("Ofst"), offset);
    expectPSDError(PSDErrorCode::readCorruptFile, [&] { read("GdFl", d); });
}

TEST_F(FillGeneratorPSDTest, PatternFillReadsPlacementAndReferencePoint) {
    auto d = patternFill();
    auto phase = std::make_shared<PSDDescriptor>(fillPsdCode("Pnt "));
    // Fractions are cut towards zero, so 5.9 becomes 5 and -2.5 becomes -2. The reference point is
    // cut in the same way, 10.7 to 10 and -3.2 to -3, before the two are added. Adding first would
    // give 16.6 and an x of 16 instead of 15.
    phase->set(fillPsdCode("Hrzn"), 5.9);
    phase->set(fillPsdCode("Vrtc"), -2.5);
    d.set(Key::string("phase"), phase);
    d.set(fillPsdCode("Scl "), percent(250));
    d.set(fillPsdCode("Angl"), angle(30));
    std::vector<std::uint8_t> point;
    for (double v : {10.7, -3.2}) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 7; i >= 0; --i) {
            point.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }
    read("PtFl", d, {{fillBlock("fxrp"), point}});
    EXPECT_EQ(generator->contentType(), FillGenerator::ContentType::pattern);
    EXPECT_EQ(generator->pattern(), qik::PatternManager::shared().defaultPattern());
    // The descriptor has no "Algn" item, so a pattern fill defaults to the layer reference just as
    // a gradient does.
    EXPECT_EQ(generator->positionReference(), Ref::layer);
    EXPECT_EQ(generator->patternTransform().offset(), (cg::Vector{5 + 10, -2 - 3}));
    EXPECT_EQ(generator->patternTransform().scale(), (cg::Size{2.5, 2.5}));
    // The file counts angles in the opposite direction, so 30 is held as 360 - 30 = 330 and turned
    // back when written.
    EXPECT_DOUBLE_EQ(generator->patternTransform().rotationAngle(), 330);

    PSDDescriptor out;
    generator->psdDescriptor(out);
    EXPECT_DOUBLE_EQ(out.get<PSDUnitFloat>(fillPsdCode("Angl"))->value, 30);
    EXPECT_DOUBLE_EQ(out.get<PSDUnitFloat>(fillPsdCode("Scl "))->value, 250);
    d.set(fillPsdCode("Angl"), angle(200));
    read("PtFl", d);
    EXPECT_DOUBLE_EQ(generator->patternTransform().rotationAngle(), 160);
    generator->psdDescriptor(out);
    // Written angles are brought into the half turn either side of zero: the 200 that was read is
    // held as 160 and goes out as -160, which is the same direction.
    EXPECT_DOUBLE_EQ(out.get<PSDUnitFloat>(fillPsdCode("Angl"))->value, -160);

    expectPSDError(PSDErrorCode::readUnexpectedEndOfFile, [&] {
        // Eight bytes hold only the first of the two coordinates, so the read runs out of data at
        // the second.
        read("PtFl", patternFill(), {{fillBlock("fxrp"), std::vector<std::uint8_t>(8, 0)}});
    });
}

TEST_F(FillGeneratorPSDTest, PatternFillRoundTripKeepsAnAbsoluteFillInPlace) {
    generator->setContentType(FillGenerator::ContentType::pattern);
    auto t = generator->patternTransform();
    // Whole numbers, because reading cuts off fractions and the offset could not otherwise come
    // back equal.
    t.setOffset({12, 34});
    generator->setPatternTransform(t);
    const auto before = qiktest::pixel(generator->outputImage({}), 20.5, 40.5);
    auto back = FillGenerator::make();
    // The rectangle differs from the generator's on purpose. An absolute fill must ignore it, so
    // the pixel sampled below, which lies outside this rectangle, has to match the one taken
    // before.
    back->setReferenceRect(cg::Rect{100, 100, 50, 50});
    back->readTaggedPSDData(generator->taggedPSDData(), &context);
    EXPECT_EQ(back->positionReference(), Ref::absolute);
    EXPECT_EQ(back->patternTransform().offset(), (cg::Vector{12, 34}));
    qiktest::expectPixelNear(qiktest::pixel(back->outputImage({}), 20.5, 40.5), before);
}

TEST_F(FillGeneratorPSDTest, PatternRefusals) {
    auto d = patternFill();
    auto phase = std::make_shared<PSDDescriptor>(fillPsdCode("Pnt "));
    // The items would be acceptable, but a phase must have the point class, and any mismatch is
    // refused before it can be used as a position.
    phase->classID = fillPsdCode("Rct1");
    d.set(Key::string("phase"), phase);
    expectPSDError(PSDErrorCode::readCorruptFile, [&] { read("PtFl", d); });
    expectPSDError(PSDErrorCode::readCorruptFile, [&] { read("PtFl", PSDDescriptor()); });
    // With the table empty the descriptor is well formed but its pattern is unknown. That is
    // reported as Cocoa error 259, the same as in the property list form, and not as a PSDError.
    context.patterns.clear();
    try {
        read("PtFl", patternFill());
        ADD_FAILURE();
    } catch (const fnd::CocoaError& e) {
        EXPECT_EQ(e.rawCode(), 259);
    }
}

TEST_F(FillGeneratorPSDTest, ColourFillAndTheFirstBlockDecides) {
    PSDDescriptor d;
    d.set(fillPsdCode("Clr "), qio::psdDescriptor(qic::PixelRGBA32(1, 0.5f, 0, 1)));
    // The gradient block holds an empty descriptor, which is refused as corrupt when it is read. A
    // read that succeeds therefore shows that the colour block decided and the other was left
    // alone.
    qik::TaggedPSDData blocks{{fillBlock("SoCo"), d.data()}, {fillBlock("GdFl"), PSDDescriptor().data()}};
    generator->readTaggedPSDData(blocks, &context);
    EXPECT_EQ(generator->contentType(), FillGenerator::ContentType::color);
    qiktest::expectPixelNear(qiktest::pixel(generator->outputImage({}), 0, 0), {1, 0.5f, 0, 1});
    const auto written = generator->taggedPSDData();
    ASSERT_TRUE(written.contains(fillBlock("SoCo")));
    expectPSDError(PSDErrorCode::readCorruptFile, [&] { read("SoCo", PSDDescriptor()); });
    // No fill block changes nothing.
    generator->readTaggedPSDData({}, &context);
    EXPECT_EQ(generator->contentType(), FillGenerator::ContentType::color);
}

TEST_F(FillGeneratorPSDTest, EffectDescriptorsPickTheContentByClass) {
    // An effect descriptor comes without a block key, so its class identifier is what selects
    // colour, pattern or gradient. The three are read into one generator in turn, which also shows
    // that each replaces the content before it.
    PSDDescriptor solid(fillPsdCode("SoFi"));
    solid.set(fillPsdCode("Clr "), qio::psdDescriptor(qic::PixelRGBA32(0, 0, 1, 1)));
    generator->readEffectDescriptor(solid, &context);
    EXPECT_EQ(generator->color(), qic::PixelRGBA32(0, 0, 1, 1));
    auto pattern = patternFill();
    pattern.classID = Key::string("patternFill");
    generator->readEffectDescriptor(pattern, &context);
    EXPECT_EQ(generator->contentType(), FillGenerator::ContentType::pattern);
    auto gradient = gradientFill("Dmnd", 0, 100);
    gradient.classID = fillPsdCode("GrFl");
    generator->readEffectDescriptor(gradient, &context);
    EXPECT_EQ(generator->gradientType(), qic::GradientType::diamond);
    expectPSDError(PSDErrorCode::readUnsupportedContentType,
                   [&] { generator->readEffectDescriptor(PSDDescriptor(fillPsdCode("Nope")), &context); });
}

// ---- files made by other programs

TEST(FillGeneratorCorpus, FillBlocksOfRealFilesRead) {
    const std::filesystem::path dir = std::filesystem::path(QV_CORPUS_DIR) / "psd";
    if (!std::filesystem::exists(dir)) {
        GTEST_SKIP() << "no corpus";
    }
    // Counted so that the test cannot pass by finding nothing to read. Noise gradients count as
    // fills but add no kind.
    int fills = 0;
    std::set<FillGenerator::ContentType> kinds;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto ext = entry.path().extension();
        if (ext != ".psd" && ext != ".psb") {
            continue;
        }
        // Optional, so that the file can be opened inside the try block and still be used after
        // it.
        std::optional<qio::PSDWrapper> file;
        try {
            file.emplace(qiktest::readFile(entry.path()));
        } catch (const std::exception&) {
            continue; // files the reader refuses are not this test's subject
        }
        PageContainerCodingContext context;
        const auto page = qik::Page::make();
        // Absolute gradients are measured against the page, so it takes the size of the file's own
        // image.
        page->setSize({file->imageWidth, file->imageHeight});
        context.page = page;
        if (file->patternData) {
            // Pattern fills name their pattern by identifier only, so the table has to be filled
            // from the file before its layers are read.
            context.patterns = qiktest::corpusPatterns(*file->patternData);
        }
        for (const auto& layer : file->layers) {
            const bool isFill = layer->taggedData.contains(fillBlock("SoCo")) ||
                                layer->taggedData.contains(fillBlock("GdFl")) ||
                                layer->taggedData.contains(fillBlock("PtFl"));
            if (!isFill) {
                continue;
            }
            ++fills;
            auto g = FillGenerator::make();
            // Writing the fill back further down needs a page if it turns out to be a gradient.
            g->setPage(context.page);
            g->setReferenceRect(context.page->extent());
            const std::string where = entry.path().filename().string() + " layer " + layer->name;
            // Noise gradients are not among the gradients this system draws.
            if (qiktest::hasNoiseGradientFill(*layer)) {
                try {
                    g->readTaggedPSDData(layer->taggedData, &context);
                    ADD_FAILURE() << where << " read a noise gradient";
                } catch (const qio::PSDError& e) {
                    EXPECT_EQ(e.code(), PSDErrorCode::readUnsupportedContentType) << where;
                }
                continue;
            }
            EXPECT_NO_THROW(g->readTaggedPSDData(layer->taggedData, &context)) << where;
            kinds.insert(g->contentType());
            EXPECT_NO_THROW((void)g->taggedPSDData()) << where;
        }
    }
    // The folder must contain at least one readable fill of each content type, not merely some
    // fills.
    EXPECT_EQ(kinds.size(), 3u) << "colour, gradient and pattern fills";
    EXPECT_GT(fills, 0);
}

} // namespace
