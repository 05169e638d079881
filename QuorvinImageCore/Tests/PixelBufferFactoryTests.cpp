#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageCore/PixelModel/PixelRaster_p.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"
#include "QuorvinImageCore/Tests/PixelBufferTestSupport.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"

#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <any>
#include <cstddef>
#include <cstring>
#include <functional>
#include <latch>
#include <limits>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace qic {
namespace {

using test::expectImageCoreError;
using test::makeBuffer;
using test::makeSurfaceBuffer;
namespace plist = fnd::plist;

// Distinct, premultiplied-valid pixels of every type.
template <Pixel P>
P samplePixel(std::int64_t x, std::int64_t y) {
    const float v = static_cast<float>((x * 7 + y * 3) % 11) / 10.0f;
    if constexpr (RGBAPixel<P>) {
        return P(v * 0.5f, v * 0.25f, v, 1.0f - v * 0.5f > v ? 1.0f - v * 0.5f : v);
    } else {
        return P(v);
    }
}

template <typename Buffer>
void expectPixels(const AnyPixelBuffer& decoded, const Buffer& original) {
    using P = typename Buffer::ElementType;
    const auto* surface = decoded.as<SurfacePixelBuffer<P>>();
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->title(), "");
    ASSERT_EQ(surface->size(), original.size());
    for (std::int64_t y = 0; y < original.size().height; ++y) {
        for (std::int64_t x = 0; x < original.size().width; ++x) {
            EXPECT_EQ(surface->subscript(x, y), original.subscript(x, y)) << x << ", " << y;
        }
    }
}

AnyPixelBuffer decodeRecord(const plist::Value& record) {
    fnd::PropertyListDecoder decoder;
    return decoder.decode<PixelBufferDecoder>(plist::binaryData(record)).pixelBuffer();
}

template <typename P>
class PersistedPixelBuffer : public ::testing::Test {};
using PixelTypes = ::testing::Types<PixelARGB8, PixelRGBA16, PixelRGBA32, PixelGray8, PixelGray16, PixelGray32>;
TYPED_TEST_SUITE(PersistedPixelBuffer, PixelTypes);

TYPED_TEST(PersistedPixelBuffer, RoundTripsThroughBothRasters) {
    using P = TypeParam;
    const auto buffer = makeBuffer<P>(13, 5, samplePixel<P>, "not stored");
    fnd::PropertyListEncoder encoder;
    const auto record = encoder.encodeValue(buffer);
    expectPixels(decodeRecord(record), buffer);

    const auto surface = makeSurfaceBuffer<P>(13, 5, samplePixel<P>);
    // Both rasters write the same bytes for the same pixels.
    EXPECT_EQ(plist::binaryData(encoder.encodeValue(surface)), plist::binaryData(record));
    expectPixels(decodeRecord(record), surface);
}

// A surface raster stored upside down straight from its rows stores what its turned-over
// copy stores, byte for byte, and reads back as that copy; a raster without rows refuses.
TYPED_TEST(PersistedPixelBuffer, UpsideDownRecordIsTheTurnedOverCopysRecord) {
    using P = TypeParam;
    const AnyPixelBuffer surface(makeSurfaceBuffer<P>(13, 5, samplePixel<P>));
    const AnyPixelBuffer turned = mirroredVertically(surface);
    fnd::PropertyListEncoder encoder;
    const auto record = encoder.encodeValue(MirroredVerticallyEncoding{surface});
    EXPECT_EQ(plist::binaryData(record), plist::binaryData(encoder.encodeValue(turned)));
    expectPixels(decodeRecord(record), *turned.as<SurfacePixelBuffer<P>>());
    const AnyPixelBuffer plain(makeBuffer<P>(13, 5, samplePixel<P>));
    expectImageCoreError(ImageCoreErrorCode::parameterError,
                         [&] { (void)encoder.encodeValue(MirroredVerticallyEncoding{plain}); });
}

// Read into its mirror image, a record is the turned-over copy of what it reads as, pixel for
// pixel, whether its channels inflate whole or a few rows at a time.
TYPED_TEST(PersistedPixelBuffer, MirroredDecodeIsTheTurnedOverDecode) {
    using P = TypeParam;
    const AnyPixelBuffer surface(makeSurfaceBuffer<P>(13, 37, samplePixel<P>));
    fnd::PropertyListEncoder encoder;
    const auto record = encoder.encodeValue(surface);
    const AnyPixelBuffer turned = mirroredVertically(decodeRecord(record));
    struct Decode {
        const char* name;
        std::int64_t wholeBytes, bandBytes;
    };
    for (const Decode& d : {Decode{"whole", detail::g_wholeInflateBytes, detail::g_channelBandBytes},
                            Decode{"bands of a few rows", 0, 3 * 13 * sizeof(typename P::ComponentType)}}) {
        SCOPED_TRACE(d.name);
        const auto wholeBytes = std::exchange(detail::g_wholeInflateBytes, d.wholeBytes);
        const auto bandBytes = std::exchange(detail::g_channelBandBytes, d.bandBytes);
        fnd::PropertyListDecoder decoder;
        const AnyPixelBuffer mirrored =
            decoder.decode<MirroredPixelBufferDecoder>(plist::binaryData(record)).pixelBuffer();
        detail::g_wholeInflateBytes = wholeBytes;
        detail::g_channelBandBytes = bandBytes;
        expectPixels(mirrored, *turned.as<SurfacePixelBuffer<P>>());
    }
}

// Averaged down over whole blocks of equal pixels, every pixel type comes back as it was, in
// its place (alpha-first pixels included).
TYPED_TEST(PersistedPixelBuffer, AreaAveragedBlocksOfEqualPixelsKeepTheirPixels) {
    using P = TypeParam;
    const auto blocks = [](std::int64_t x, std::int64_t y) { return samplePixel<P>(x / 3, y / 2); };
    const AnyPixelBuffer surface(makeSurfaceBuffer<P>(12, 6, blocks));
    const ci::Image small = areaAveraged(surface, {4, 3});
    ASSERT_EQ(small.extent(), cg::Rect(0, 0, 4, 3));
    const SurfacePixelBuffer<P> drawn(small, small.extent(), "");
    for (std::int64_t y = 0; y < 3; ++y) {
        for (std::int64_t x = 0; x < 4; ++x) {
            EXPECT_EQ(drawn.subscript(x, y), samplePixel<P>(x, y)) << x << ", " << y;
        }
    }
}

// Uneven bins: output column x covers source columns [x·W/w, (x+1)·W/w), memory rows likewise,
// and each output pixel is their plain mean. Sizes outside 1 ... the raster's and rasters without
// rows are refused.
TEST(SurfacePixelBufferTests, AreaAveragedIsTheMeanOfTheCoveredPixels) {
    constexpr std::int64_t W = 7;
    constexpr std::int64_t H = 5;
    const auto value = [](std::int64_t x, std::int64_t y) { return static_cast<float>(x + W * y) / (W * H); };
    const auto surface =
        makeSurfaceBuffer<PixelGray32>(W, H, [&](std::int64_t x, std::int64_t y) { return PixelGray32(value(x, y)); });
    const AnyPixelBuffer buffer(surface);
    for (const IntegralSize size : {IntegralSize(3, 2), IntegralSize(7, 5), IntegralSize(1, 1), IntegralSize(2, 4)}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const ci::Image small = areaAveraged(buffer, size);
        const SurfacePixelBuffer<PixelGray32> drawn(small, small.extent(), "");
        for (std::int64_t y = 0; y < size.height; ++y) {
            for (std::int64_t x = 0; x < size.width; ++x) {
                // Bins run over the rows as they lie in memory, top row first (y counts up).
                const std::int64_t row = size.height - 1 - y;
                double sum = 0;
                int count = 0;
                for (std::int64_t m = row * H / size.height; m < (row + 1) * H / size.height; ++m) {
                    for (std::int64_t u = x * W / size.width; u < (x + 1) * W / size.width; ++u) {
                        sum += surface.subscript(u, H - 1 - m)->grayComponent;
                        ++count;
                    }
                }
                EXPECT_NEAR(drawn.subscript(x, y)->grayComponent, sum / count, 1e-6) << x << ", " << y;
            }
        }
    }
    for (const IntegralSize size : {IntegralSize(0, 2), IntegralSize(8, 5), IntegralSize(7, 6)}) {
        expectImageCoreError(ImageCoreErrorCode::parameterError, [&] { (void)areaAveraged(buffer, size); });
    }
    const AnyPixelBuffer plain(makeBuffer<PixelGray32>(W, H, [](auto, auto) { return PixelGray32(0.5f); }));
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] { (void)areaAveraged(plain, {1, 1}); });
}

// A stored RGB record of 2 × 2 pixels at 8 bits, to be altered by each case.
plist::Dictionary rgbRecord() {
    const auto buffer = makeBuffer<PixelARGB8>(2, 2, samplePixel<PixelARGB8>);
    return *fnd::PropertyListEncoder().encodeValue(buffer).getIf<plist::Dictionary>();
}

plist::Dictionary grayRecord() {
    const auto buffer = makeBuffer<PixelGray8>(2, 2, samplePixel<PixelGray8>);
    return *fnd::PropertyListEncoder().encodeValue(buffer).getIf<plist::Dictionary>();
}

// The rows of a raster, top first, without row padding.
std::vector<std::uint8_t> rowBytes(const AnyPixelBuffer& buffer) {
    const cg::Image image = buffer->cgImage();
    std::vector<std::uint8_t> bytes;
    for (std::size_t y = 0; y < image.height(); ++y) {
        const auto row = image.bytes().subspan(y * image.bytesPerRow(), image.width() * image.bitsPerPixel() / 8);
        for (const std::byte b : row) {
            bytes.push_back(static_cast<std::uint8_t>(b));
        }
    }
    return bytes;
}

// Records taken from the readers ahead are the rasters the reader decodes itself; the others
// (passed over, unknown, too small, damaged) are left to the reader, and records started but
// never taken are waited for and let go (the sanitizer's leak check sees the rest).
TEST(MirroredPixelBuffersDecodedAhead, HandsOutTheReadersRastersAndLeavesTheRestToIt) {
    using P = PixelGray8;
    std::vector<plist::Value> records;
    fnd::PropertyListEncoder encoder;
    for (int i = 0; i < 6; ++i) {
        const std::int64_t side = i == 4 ? 100 : 520;
        const AnyPixelBuffer surface(
            makeSurfaceBuffer<P>(side, side, [i](std::int64_t x, std::int64_t y) { return samplePixel<P>(x + i, y); }));
        records.push_back(encoder.encodeValue(surface));
    }
    records[3].getIf<plist::Dictionary>()->set(std::string(kPixelBufferBitDepthKey), plist::Value(12));
    const plist::Value unknown = records[0];
    std::vector<std::vector<std::uint8_t>> expected;
    for (std::size_t i = 0; i < records.size(); ++i) {
        fnd::PropertyListDecoder decoder;
        expected.push_back(i == 3
                               ? std::vector<std::uint8_t>{}
                               : rowBytes(decoder.decodeValue<MirroredPixelBufferDecoder>(records[i]).pixelBuffer()));
    }
    std::vector<const plist::Value*> pointers;
    for (const plist::Value& record : records) {
        pointers.push_back(&record);
    }
    // Four workers: three records under way at a time.
    tbb::task_arena arena(4);
    arena.execute([&] {
        struct Take {
            const plist::Value* record;
            std::optional<std::size_t> expected; // the record whose rows come back, or none
        };
        const std::vector<Take> inOrder{{&records[0], 0},  {&records[1], 1},  {&records[2], 2},
                                        {&records[3], {}}, {&records[4], {}}, {&records[5], 5}};
        const std::vector<Take> outOfOrder{{&records[1], 1},  {&records[0], {}}, {&unknown, {}},   {&records[3], {}},
                                           {&records[2], {}}, {&records[5], 5},  {&records[5], {}}};
        const std::vector<Take> leftWaiting{{&records[0], 0}};
        for (const auto* takes : {&inOrder, &outOfOrder, &leftWaiting}) {
            MirroredPixelBuffersDecodedAhead ahead(pointers);
            for (std::size_t i = 0; i < takes->size(); ++i) {
                SCOPED_TRACE(i);
                const Take& take = (*takes)[i];
                const auto buffer = ahead.take(*take.record);
                ASSERT_EQ(buffer.has_value(), take.expected.has_value());
                if (buffer) {
                    EXPECT_TRUE(rowBytes(*buffer) == expected[*take.expected]);
                }
            }
        }
    });
}

TEST(PersistedPixelBufferErrors, HeaderCases) {
    struct Case {
        const char* name;
        plist::Dictionary record;
        std::optional<ImageCoreErrorCode> error;
    };
    std::vector<Case> cases;
    {
        auto r = rgbRecord();
        r.set("Is Premultiplied", false);
        cases.push_back({"RGB not premultiplied", r, ImageCoreErrorCode::fileReadUnpremultipliedImageDataUnsupported});
    }
    {
        auto r = grayRecord();
        r.set("Is Premultiplied", false);
        cases.push_back({"grey not premultiplied", r, std::nullopt});
    }
    {
        auto r = rgbRecord();
        r.erase("Is Premultiplied");
        cases.push_back({"RGB without the flag", r, std::nullopt});
    }
    {
        auto r = rgbRecord();
        r.set("Model", std::string("CMYK"));
        r.erase("Channels");
        cases.push_back({"CMYK at 8 bits", r, ImageCoreErrorCode::fileReadUnsupportedColorModelError});
    }
    {
        auto r = rgbRecord();
        r.set("Model", std::string("CMYK"));
        r.set("Bit Depth", 12);
        r.erase("Channels");
        cases.push_back({"CMYK at 12 bits", r, ImageCoreErrorCode::fileReadUnsupportedBitDepthError});
    }
    {
        auto r = rgbRecord();
        r.set("Bit Depth", 12);
        r.erase("Channels");
        cases.push_back({"RGB at 12 bits", r, ImageCoreErrorCode::fileReadUnsupportedBitDepthError});
    }
    {
        auto r = rgbRecord();
        r.find("Channels")->getIf<plist::Array>()->pop_back();
        cases.push_back({"three RGB channels", r, ImageCoreErrorCode::parameterError});
    }
    {
        auto r = rgbRecord();
        r.set("Size", plist::Array{plist::Value(0), plist::Value(2)});
        cases.push_back({"zero width", r, ImageCoreErrorCode::parameterError});
    }
    {
        auto r = rgbRecord();
        r.set("Size", plist::Array{plist::Value(40000), plist::Value(2)});
        cases.push_back({"wider than a surface", r, ImageCoreErrorCode::parameterError});
    }
    {
        auto r = grayRecord();
        r.set("Size", plist::Array{plist::Value(3), plist::Value(2)});
        cases.push_back({"channel of another size", r, ImageCoreErrorCode::fileReadCorruptedDataError});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error) {
            expectImageCoreError(*c.error, [&] { (void)decodeRecord(plist::Value(c.record)); });
        } else {
            EXPECT_NO_THROW((void)decodeRecord(plist::Value(c.record)));
        }
    }
}

TEST(PersistedPixelBufferErrors, MissingKeysAndNamesAreTheDecodersErrors) {
    auto noSize = rgbRecord();
    noSize.erase("Size");
    EXPECT_THROW((void)decodeRecord(plist::Value(noSize)), fnd::DecodingError);
    auto badModel = rgbRecord();
    badModel.set("Model", std::string("rgb"));
    EXPECT_THROW((void)decodeRecord(plist::Value(badModel)), fnd::CocoaError);
}

TEST(PersistedPixelBufferErrors, InfiniteFloatSampleIsCorrupt) {
    // One uncompressed big-endian grey float sample of +infinity.
    const std::vector<std::uint8_t> infinity{0x7F, 0x80, 0x00, 0x00};
    plist::Dictionary channel{{"Compression", plist::Value(std::string("None"))},
                              {"Data", plist::Value(plist::Data::copy(infinity))}};
    plist::Dictionary record{{"Size", plist::Value(plist::Array{plist::Value(1), plist::Value(1)})},
                             {"Model", plist::Value(std::string("Monochrome"))},
                             {"Bit Depth", plist::Value(32)},
                             {"Channels", plist::Value(plist::Array{plist::Value(channel)})}};
    expectImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError,
                         [&] { (void)decodeRecord(plist::Value(record)); });
}

ChannelData<std::uint16_t> gray16Channel(std::vector<std::uint16_t> samples) {
    std::vector<std::uint8_t> bytes;
    for (const auto v : samples) {
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return {std::move(bytes), ChannelByteOrder::bigEndian, ChannelDataCompressionType::none, PredictionType::none};
}

TEST(PixelBufferFactoryChannels, ExpansionAndComponentTypes) {
    std::vector<std::any> expanded{gray16Channel({0, 1, 32768})};
    const auto buffer =
        PixelBufferFactory::make(expanded, true, IntegralSize(3, 1), cg::ColorSpaceModel::monochrome, 16);
    const auto* gray = buffer.as<SurfacePixelBuffer<PixelGray16>>();
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->subscript(0, 0)->grayComponent, 0);
    EXPECT_EQ(gray->subscript(1, 0)->grayComponent, 1);
    EXPECT_EQ(gray->subscript(2, 0)->grayComponent, 65535);

    std::vector<std::any> over{gray16Channel({0, 1, 32769})};
    expectImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError, [&] {
        (void)PixelBufferFactory::make(over, true, IntegralSize(3, 1), cg::ColorSpaceModel::monochrome, 16);
    });
    std::vector<std::any> kept{gray16Channel({0, 1, 32769})};
    const auto plain = PixelBufferFactory::make(kept, false, IntegralSize(3, 1), cg::ColorSpaceModel::monochrome, 16);
    EXPECT_EQ(plain->subscript(2, 0), AnyPixel(PixelGray16::fromComponent(32769)));

    std::vector<std::any> wrongType{gray16Channel({0})};
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] {
        (void)PixelBufferFactory::make(wrongType, false, IntegralSize(1, 1), cg::ColorSpaceModel::monochrome, 8);
    });
    std::vector<std::any> none;
    expectImageCoreError(ImageCoreErrorCode::fileReadUnsupportedBitDepthError, [&] {
        (void)PixelBufferFactory::make(none, false, IntegralSize(1, 1), cg::ColorSpaceModel::cmyk, 12);
    });
    expectImageCoreError(ImageCoreErrorCode::fileReadUnsupportedColorModelError, [&] {
        (void)PixelBufferFactory::make(none, false, IntegralSize(1, 1), cg::ColorSpaceModel::cmyk, 8);
    });
}

TEST(PixelBufferFactoryChannels, StoredOrderLandsInMemoryOrder) {
    const auto channel8 = [](std::uint8_t v) {
        return ChannelData<std::uint8_t>({v}, ChannelByteOrder::bigEndian, ChannelDataCompressionType::none,
                                         PredictionType::none);
    };
    std::vector<std::any> rgba{channel8(10), channel8(20), channel8(30), channel8(200)};
    const auto argb = PixelBufferFactory::make(rgba, false, IntegralSize(1, 1), cg::ColorSpaceModel::rgb, 8);
    const auto* surface = argb.as<SurfacePixelBuffer<PixelARGB8>>();
    ASSERT_TRUE(surface);
    const cg::Image image = surface->cgImage();
    const auto bytes = image.bytes();
    EXPECT_EQ(std::to_integer<int>(bytes[0]), 200);
    EXPECT_EQ(std::to_integer<int>(bytes[1]), 10);
    EXPECT_EQ(std::to_integer<int>(bytes[3]), 30);

    std::vector<std::any> rgba16{gray16Channel({1}), gray16Channel({2}), gray16Channel({3}), gray16Channel({4})};
    const auto deep = PixelBufferFactory::make(rgba16, false, IntegralSize(1, 1), cg::ColorSpaceModel::rgb, 16);
    EXPECT_EQ(deep->subscript(0, 0), AnyPixel(PixelRGBA16::fromComponents(1, 2, 3, 4)));
}

TEST(PixelBufferFactoryImages, ModelThenDepthAndNothingRendered) {
    const ci::Image image = ci::Image::constant(ci::Color{1, 0, 0, 1});
    expectImageCoreError(ImageCoreErrorCode::fileReadUnsupportedColorModelError, [&] {
        (void)PixelBufferFactory::make(cg::ColorSpaceModel::cmyk, 12, image, cg::Rect(0, 0, 2, 2), "");
    });
    expectImageCoreError(ImageCoreErrorCode::fileReadUnsupportedBitDepthError, [&] {
        (void)PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 12, image, cg::Rect(0, 0, 2, 2), "");
    });
    const auto made = PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 16, image, cg::Rect(0.5, 0.5, 10, 10), "t");
    EXPECT_EQ(made->size(), IntegralSize(11, 11));
    EXPECT_EQ(made.as<SurfacePixelBuffer<PixelRGBA16>>()->title(), "t");
    EXPECT_EQ(made->subscript(10, 10), AnyPixel(PixelRGBA16::redColor()));

    const auto source = makeBuffer<PixelGray8>(3, 2, samplePixel<PixelGray8>);
    const auto drawn = PixelBufferFactory::make(cg::ColorSpaceModel::monochrome, 8, source.cgImage(), std::nullopt, "");
    expectPixels(drawn, source);
}

TEST(SurfacePixelBufferTests, FormatsByPixelType) {
    const auto check = [](const auto& buffer, std::uint32_t code, std::size_t bytes) {
        EXPECT_EQ(buffer.surface()->pixelFormat(), code);
        EXPECT_EQ(buffer.surface()->bytesPerElement(), bytes);
        EXPECT_GE(buffer.pixelsPerRow(), buffer.size().width);
        EXPECT_EQ(buffer.surface()->bytesPerRow() % bytes, 0u);
    };
    check(makeSurfaceBuffer<PixelARGB8>(100, 50, samplePixel<PixelARGB8>), 0x20, 4);
    check(makeSurfaceBuffer<PixelRGBA16>(3, 2, samplePixel<PixelRGBA16>), ci::fourCharCode("l64r"), 8);
    check(makeSurfaceBuffer<PixelRGBA32>(3, 2, samplePixel<PixelRGBA32>), ci::fourCharCode("RGfA"), 16);
    check(makeSurfaceBuffer<PixelGray8>(3, 2, samplePixel<PixelGray8>), ci::fourCharCode("L008"), 1);
    check(makeSurfaceBuffer<PixelGray16>(3, 2, samplePixel<PixelGray16>), ci::fourCharCode("L016"), 2);
    check(makeSurfaceBuffer<PixelGray32>(3, 2, samplePixel<PixelGray32>), ci::fourCharCode("L00f"), 4);
}

TEST(SurfacePixelBufferTests, EqualityIsTheSharedSurface) {
    const auto image = makeBuffer<PixelARGB8>(6, 4, samplePixel<PixelARGB8>).image();
    const SurfacePixelBuffer<PixelARGB8> a(image, cg::Rect(0, 0, 6, 4), "a");
    const SurfacePixelBuffer<PixelARGB8> b(image, cg::Rect(0, 0, 6, 4), "b");
    const auto copy = a;
    EXPECT_TRUE(copy == a);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(*a.cropped(cg::Rect(-1, -1, 50, 50)) == a);
    EXPECT_FALSE(a.cropped(cg::Rect(10, 10, 2, 2)));
    EXPECT_TRUE(equal(a.converted(8), AnyPixelBuffer(a)));
    const auto space = cg::ColorSpace::sRGB();
    EXPECT_TRUE(a.converted(space, space, cg::RenderingIntent::defaultIntent) == a);
    EXPECT_FALSE(equal(AnyPixelBuffer(a), AnyPixelBuffer(makeBuffer<PixelARGB8>(6, 4, samplePixel<PixelARGB8>))));
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] { (void)a.cropped(cg::Rect::infinite()); });

    const auto deeper = a.converted(32);
    ASSERT_TRUE(deeper.as<SurfacePixelBuffer<PixelRGBA32>>());
    EXPECT_EQ(deeper.as<SurfacePixelBuffer<PixelRGBA32>>()->title(), "");
}

// What every copy of a raster asks at the same moment from threads of its own (a document's
// snapshot is written on a worker while its window draws the document): the image each gets
// is the one image the raster keeps, and each sees the same visible extent.
template <typename Buffer>
void expectCopiesOnThreadsShareOneImage(const std::function<Buffer()>& make) {
    constexpr int kThreads = 8;
    const cg::Rect visible = make().visibleExtent();
    for (int round = 0; round < 50; ++round) {
        const Buffer raster = make();
        std::vector<Buffer> copies(kThreads, raster);
        std::vector<std::optional<ci::Image>> images(kThreads);
        std::vector<cg::Rect> extents(kThreads);
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                images[t] = copies[t].image();
                extents[t] = copies[t].visibleExtent();
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        for (int t = 0; t < kThreads; ++t) {
            ASSERT_TRUE(*images[t] == raster.image()) << "round " << round << ", thread " << t;
            EXPECT_EQ(extents[t], visible);
        }
    }
}

TEST(SurfacePixelBufferTests, CopiesOnThreadsOfTheirOwnShareOneImage) {
    const auto pixel = [](auto x, auto y) {
        return x == 3 && y == 4 ? PixelARGB8::redColor() : PixelARGB8::clearColor();
    };
    expectCopiesOnThreadsShareOneImage<SurfacePixelBuffer<PixelARGB8>>(
        [&] { return makeSurfaceBuffer<PixelARGB8>(10, 8, pixel); });
    expectCopiesOnThreadsShareOneImage<PixelBuffer<PixelARGB8>>([&] { return makeBuffer<PixelARGB8>(10, 8, pixel); });
}

TEST(SurfacePixelBufferTests, PixelsExtentsAndCrops) {
    const auto buffer = makeSurfaceBuffer<PixelARGB8>(
        10, 8, [](auto x, auto y) { return x == 3 && y == 4 ? PixelARGB8::redColor() : PixelARGB8::clearColor(); });
    EXPECT_EQ(buffer.subscript(3, 4), PixelARGB8::redColor());
    EXPECT_FALSE(buffer.subscript(-1, 0));
    EXPECT_FALSE(buffer.subscript(10, 0));
    EXPECT_EQ(buffer.visibleExtent(), cg::Rect(3, 4, 1, 1));
    EXPECT_EQ(buffer.trimmedExtent(PixelGray8::fromComponent(0)), cg::Rect(0, 0, 10, 8));
    const auto part = buffer.cropped(cg::Rect(2.5, 3.5, 2, 2));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size(), IntegralSize(3, 3));
    EXPECT_EQ(part->subscript(1, 1), PixelARGB8::redColor());
    const auto empty = makeSurfaceBuffer<PixelARGB8>(10, 8, [](auto, auto) { return PixelARGB8::clearColor(); });
    EXPECT_EQ(empty.visibleExtent(), cg::Rect(0, 0, 10, 0));

    // cgImage shares the surface's bytes (what it means for writes: the test below).
    const cg::Image image = buffer.cgImage();
    EXPECT_EQ(static_cast<const void*>(image.bytes().data()), buffer.surface()->baseAddress());
    EXPECT_EQ(image.bytesPerRow(), buffer.surface()->bytesPerRow());
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] {
        (void)buffer.cgImage(cg::ColorSpace::deviceGray(), cg::RenderingIntent::defaultIntent);
    });
}

// Rows read or rendered into one reused set are the rows made afresh, whatever the set held
// before (a larger band, a narrower one), and take no new memory while they fit.
TEST(SurfacePixelBufferTests, RowsIntoAReusedSetAreTheRowsMadeAfresh) {
    const AnyPixelBuffer buffer(makeSurfaceBuffer<PixelARGB8>(10, 8, samplePixel<PixelARGB8>));
    const ci::Image image = ci::Image::constant({0.25, 0.5, 0.75, 0.5});
    PixelRows rows;
    for (const IntegralRect rect :
         {IntegralRect(0, 0, 10, 8), IntegralRect(2, 3, 4, 2), IntegralRect(0, 5, 10, 3), IntegralRect(9, 7, 1, 1)}) {
        SCOPED_TRACE(testing::Message() << rect.origin.x << "," << rect.origin.y << " " << rect.size.width << "x"
                                        << rect.size.height);
        const std::byte* before = rows.bytes.data();
        copyRows(buffer, rect, rows);
        if (before) {
            EXPECT_EQ(rows.bytes.data(), before) << "the first, largest set's memory serves every later one";
        }
        const PixelRows copied = copiedRows(buffer, rect);
        EXPECT_EQ(rows.rect, copied.rect);
        EXPECT_EQ(rows.bytesPerPixel, copied.bytesPerPixel);
        EXPECT_EQ(rows.bytesPerRow, copied.bytesPerRow);
        EXPECT_EQ(rows.bytes, copied.bytes);
        renderRows(buffer, image, rect, rows);
        EXPECT_EQ(rows.bytes, renderedRows(buffer, image, rect).bytes);
    }
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] { copyRows(buffer, {5, 0, 6, 1}, rows); });
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] { renderRows(buffer, image, {0, 0, 0, 1}, rows); });
    const AnyPixelBuffer plain(makeBuffer<PixelARGB8>(4, 4, samplePixel<PixelARGB8>));
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] { copyRows(plain, {0, 0, 4, 4}, rows); });
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] { renderRows(plain, image, {0, 0, 4, 4}, rows); });
}

// Rows go into the raster itself only while nothing else can see its pixels: no other
// handle, no other copy of the raster, no image over its memory.
TEST(SurfacePixelBufferTests, RowWritesGoInPlaceOnlyIntoUnsharedRasters) {
    const auto make = [] { return AnyPixelBuffer(makeSurfaceBuffer<PixelARGB8>(6, 4, samplePixel<PixelARGB8>)); };
    const IntegralRect rect(1, 1, 3, 2);
    const auto whiteRows = [&](const AnyPixelBuffer& buffer) {
        PixelRows rows = copiedRows(buffer, rect);
        std::fill(rows.bytes.begin(), rows.bytes.end(), std::byte{0xFF});
        return rows;
    };
    const auto surfaceOf = [](const AnyPixelBuffer& b) { return b.as<SurfacePixelBuffer<PixelARGB8>>()->surface(); };
    enum class Holder { none, handle, copy, image };
    for (const Holder holder : {Holder::none, Holder::handle, Holder::copy, Holder::image}) {
        SCOPED_TRACE(static_cast<int>(holder));
        AnyPixelBuffer buffer = make();
        const auto surface = surfaceOf(buffer);
        std::optional<AnyPixelBuffer> handle;
        std::optional<SurfacePixelBuffer<PixelARGB8>> copy;
        std::optional<cg::Image> image;
        switch (holder) {
        case Holder::none:
            break;
        case Holder::handle:
            handle = buffer;
            break;
        case Holder::copy:
            copy = *buffer.as<SurfacePixelBuffer<PixelARGB8>>();
            break;
        case Holder::image:
            image = buffer->cgImage();
            break;
        }
        const auto before = copiedRows(buffer, {0, 0, 6, 4}).bytes;
        const AnyPixelBuffer written = replacingRows(buffer, whiteRows(buffer));
        EXPECT_EQ(written->subscript(2, 1), AnyPixel(PixelARGB8::whiteColor()));
        EXPECT_EQ(written->subscript(0, 0), buffer->subscript(0, 0)) << "pixels outside the rows stay";
        EXPECT_EQ(surfaceOf(written) == surface, holder == Holder::none);
        if (holder != Holder::none) {
            EXPECT_EQ(copiedRows(buffer, {0, 0, 6, 4}).bytes, before) << "the shared raster keeps its pixels";
        }
        // Turning over: a copy for a kept handle, in place for one handed over unshared.
        const AnyPixelBuffer turned = mirroredVertically(written);
        EXPECT_NE(surfaceOf(turned), surfaceOf(written));
        EXPECT_EQ(turned->subscript(2, 2), AnyPixel(PixelARGB8::whiteColor()));
        EXPECT_EQ(turned->subscript(0, 3), written->subscript(0, 0));
    }
    AnyPixelBuffer alone = make();
    const auto surface = surfaceOf(alone);
    const auto corner = alone->subscript(0, 0);
    const AnyPixelBuffer over = mirroredVertically(std::move(alone));
    EXPECT_EQ(surfaceOf(over), surface);
    EXPECT_EQ(over->subscript(0, 3), corner);
}

// The copy an edit of a shared raster makes, its rows taken on the workers: at every depth, for
// one pixel, rows of odd lengths (so of padded strides), one column of many bands and a raster of
// many wide bands, the copy holds the raster's bytes but for the rows written, and the shared
// raster keeps its own.
template <Pixel P>
void expectSharedEditsCopyEveryRow() {
    const IntegralSize sizes[] = {{1, 1}, {3, 2}, {37, 19}, {1, 301}, {1001, 203}};
    for (const IntegralSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << P::bitDepth << " bits, " << P::componentCount << " components, "
                                        << size.width << " x " << size.height);
        const AnyPixelBuffer shared(makeSurfaceBuffer<P>(size.width, size.height, [](std::int64_t x, std::int64_t y) {
            const auto v = static_cast<float>((x * 131 + y * 71) % 251) / 250.0f;
            if constexpr (RGBAPixel<P>) {
                return P(v * 0.5f, v * 0.25f, v, 0.5f + v * 0.5f);
            } else {
                return P(v);
            }
        }));
        const AnyPixelBuffer handle = shared;
        const IntegralRect all(0, 0, size.width, size.height);
        const auto before = copiedRows(shared, all).bytes;
        // The top row's first pixel, its lowest byte changed.
        const IntegralRect corner(0, size.height - 1, 1, 1);
        PixelRows rows = copiedRows(shared, corner);
        rows.bytes[0] ^= std::byte{1};
        const AnyPixelBuffer written = replacingRows(shared, rows);
        ASSERT_NE(written.as<SurfacePixelBuffer<P>>()->surface(), shared.as<SurfacePixelBuffer<P>>()->surface());
        auto expected = before;
        expected[0] ^= std::byte{1};
        EXPECT_TRUE(copiedRows(written, all).bytes == expected);
        EXPECT_TRUE(copiedRows(handle, all).bytes == before);
    }
}

TEST(SurfacePixelBufferTests, SharedEditsCopyEveryRow) {
    forEachPixelType([]<typename P>(std::type_identity<P>) {
        expectSharedEditsCopyEveryRow<P>();
        return false;
    });
}

// Rows edited where they stand: the pixels are those of the same edit made on a copy of the
// rows, undo gets the old pixels of the rectangle bounding what changed and no more (none for
// an edit that changes nothing), and the raster is written in place only while nothing else
// sees it. The visible extent follows the edit without losing a side, and a render started
// before the edit still sees the old pixels.
TEST(SurfacePixelBufferTests, RowEditsKeepOnlyWhatChangedAndGoInPlaceWhenUnshared) {
    const auto make = [] {
        return AnyPixelBuffer(makeSurfaceBuffer<PixelARGB8>(12, 9, [](std::int64_t x, std::int64_t y) {
            return x >= 2 && x < 10 && y >= 1 && y < 8 ? samplePixel<PixelARGB8>(x, y) : PixelARGB8::clearColor();
        }));
    };
    const auto surfaceOf = [](const AnyPixelBuffer& b) { return b.as<SurfacePixelBuffer<PixelARGB8>>()->surface(); };
    constexpr std::byte white[4] = {std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF}};
    constexpr std::byte clear[4] = {};
    // Rows from the top of the rectangle; pixels counted from its left.
    struct Paint {
        std::int64_t row, left, count;
        const std::byte* value;
    };
    const struct {
        const char* what;
        IntegralRect rect;
        std::vector<Paint> paints;
        std::optional<IntegralRect> changed;
    } cases[] = {
        {"a patch in the middle", {1, 1, 10, 7}, {{2, 3, 2, white}, {4, 4, 1, white}}, IntegralRect(4, 3, 2, 3)},
        {"the whole raster, one pixel", {0, 0, 12, 9}, {{8, 11, 1, white}}, IntegralRect(11, 0, 1, 1)},
        {"clears a side of what shows", {0, 0, 12, 9}, {{1, 0, 12, clear}}, IntegralRect(2, 7, 8, 1)},
        {"the same pixels again", {0, 0, 12, 9}, {{0, 0, 12, clear}}, std::nullopt},
    };
    const auto edit = [](const std::vector<Paint>& paints) {
        return [&paints](std::int64_t row, std::byte* pixels) {
            for (const Paint& p : paints) {
                if (p.row == row) {
                    for (std::int64_t x = p.left; x < p.left + p.count; ++x) {
                        std::memcpy(pixels + 4 * x, p.value, 4);
                    }
                }
            }
        };
    };
    enum class Holder { none, handle, image };
    for (const auto& c : cases) {
        for (const Holder holder : {Holder::none, Holder::handle, Holder::image}) {
            SCOPED_TRACE(testing::Message() << c.what << ", holder " << static_cast<int>(holder));
            AnyPixelBuffer buffer = make();
            (void)buffer->visibleExtent();
            const auto surface = surfaceOf(buffer);
            const PixelRows before = copiedRows(buffer, {0, 0, 12, 9});
            // The edit made on a copy of the rectangle's rows, written the usual way.
            PixelRows expected = copiedRows(buffer, c.rect);
            for (std::int64_t row = 0; row < c.rect.size.height; ++row) {
                edit(c.paints)(row, expected.bytes.data() + static_cast<std::size_t>(row) * expected.bytesPerRow);
            }
            const AnyPixelBuffer reference = replacingRows(make(), expected);
            std::optional<AnyPixelBuffer> handle;
            std::optional<cg::Image> image;
            if (holder == Holder::handle) {
                handle = buffer;
            } else if (holder == Holder::image) {
                image = buffer->cgImage();
            }
            const EditedRows edited = editedRows(buffer, c.rect, edit(c.paints));
            EXPECT_EQ(copiedRows(edited.buffer, {0, 0, 12, 9}).bytes, copiedRows(reference, {0, 0, 12, 9}).bytes);
            ASSERT_EQ(edited.previous.has_value(), c.changed.has_value());
            if (c.changed) {
                EXPECT_EQ(edited.previous->rect, *c.changed);
                // The kept pixels put back are the raster before the edit; what they replaced,
                // put back in turn, the raster after it.
                const ReplacedPixels undone = replacingPixels(edited.buffer, *edited.previous);
                EXPECT_EQ(copiedRows(undone.buffer, {0, 0, 12, 9}).bytes, before.bytes);
                EXPECT_EQ(copiedRows(replacingPixels(undone.buffer, undone.replaced).buffer, {0, 0, 12, 9}).bytes,
                          copiedRows(reference, {0, 0, 12, 9}).bytes);
                EXPECT_EQ(surfaceOf(edited.buffer) == surface, holder == Holder::none);
            } else {
                EXPECT_EQ(surfaceOf(edited.buffer), surface) << "nothing changed: nothing copied";
            }
            if (holder != Holder::none) {
                EXPECT_EQ(copiedRows(buffer, {0, 0, 12, 9}).bytes, before.bytes)
                    << "the shared raster keeps its pixels";
            }
            const auto* raster = edited.buffer.as<SurfacePixelBuffer<PixelARGB8>>();
            const ci::SurfaceLock lock(*raster->surface(), ci::LockOptions::readOnly);
            EXPECT_EQ(edited.buffer->visibleExtent(), detail::visibleExtentOf(raster->view()));
        }
    }
    const AnyPixelBuffer buffer = make();
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] {
        (void)editedRows(buffer, {5, 0, 8, 1}, [](std::int64_t, std::byte*) {});
    });
    const AnyPixelBuffer plain(makeBuffer<PixelARGB8>(4, 4, samplePixel<PixelARGB8>));
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] {
        (void)editedRows(plain, {0, 0, 4, 4}, [](std::int64_t, std::byte*) {});
    });

    // A render in flight while the rows change in place keeps the old pixels.
    AnyPixelBuffer big(makeSurfaceBuffer<PixelARGB8>(512, 512, samplePixel<PixelARGB8>));
    const auto old = copiedRows(big, {0, 0, 512, 512});
    const ci::Context context;
    RowBytes inFlight(512 * 512 * 4);
    const auto task =
        context.startTaskToRender(big->image(), {0, 0, 512, 512},
                                  ci::RenderDestination::memory(inFlight.data(), 512, 512, 512 * 4, ci::Format::ARGB8));
    const auto surface = surfaceOf(big);
    big = editedRows(big, {100, 100, 300, 300}, [](std::int64_t, std::byte* pixels) {
              std::fill(pixels, pixels + 300 * 4, std::byte{0xFF});
          }).buffer;
    task.waitUntilCompleted();
    ASSERT_EQ(surfaceOf(big), surface) << "the edit went in place";
    EXPECT_EQ(inFlight, old.bytes);
}

// An edit keeps only the pixels it changed, a stretch of one old value once: a fill of
// scattered pixels, or of long runs over a flat picture, keeps far less than the box of what
// changed, and a noisy picture's changed runs no more than their pixels. Changes too close
// for a header each (every other pixel) are kept as the row's plain span, so that no record,
// the edit's nor those its undo and redo keep, takes more than the box with one header a
// row. Putting the kept pixels back gives every byte from before the edit, at every depth,
// and what they replaced, put back in turn, every byte from after it.
TEST(SurfacePixelBufferTests, RowEditsKeepTheChangedPixelsAloneAndPutThemBackExactly) {
    const auto flat = [](std::int64_t, std::int64_t) { return PixelRGBA32(0.2f, 0.4f, 0.6f, 1); };
    const auto noisy = [](std::int64_t x, std::int64_t y) {
        const auto v = static_cast<float>((x * 7919 + y * 104729) % 251) / 250.0f;
        return PixelRGBA32(v, 1 - v, 0.5f, 1);
    };
    const auto red = [](std::int64_t, std::int64_t) { return PixelRGBA32(1, 0, 0, 1); };
    // Which pixels of a row the fill changes: every 13th, the middle third of the row, every
    // other one, or all but every ninth (runs of eight, kept once each over a flat picture).
    const auto scattered = [](std::int64_t x, std::int64_t y) { return (x + 3 * y) % 13 == 0; };
    const auto runs = [](std::int64_t x, std::int64_t) { return x >= 100 && x < 200; };
    const auto alternate = [](std::int64_t x, std::int64_t y) { return (x + y) % 2 == 0; };
    const auto eights = [](std::int64_t x, std::int64_t) { return x % 9 != 0; };
    // Runs of 28, which end four pixels short of a block of sixteen.
    const auto twentyEights = [](std::int64_t x, std::int64_t) { return x % 40 < 28; };
    const struct {
        const char* what;
        std::function<PixelRGBA32(std::int64_t, std::int64_t)> picture;
        std::function<bool(std::int64_t, std::int64_t)> filled;
        std::function<PixelRGBA32(std::int64_t, std::int64_t)> fill;
        double atMost;      // of the changed box's bytes
        bool runsOfChanges; // the edit keeps its runs (not a row's span), which cover the changed pixels alone
    } cases[] = {
        {"scattered pixels of a flat picture", flat, scattered, red, 0.3, true},
        {"long runs of a flat picture", flat, runs, red, 0.1, true},
        {"scattered pixels of a noisy picture", noisy, scattered, red, 0.3, true},
        {"long runs of a noisy picture", noisy, runs, red, 1.05, true},
        {"runs of 28 of a noisy picture", noisy, twentyEights, red, 0.8, true},
        {"every other pixel of a noisy picture", noisy, alternate, red, 1.01, false},
        // The edit keeps runs of one old value; the undo keeps the noise it takes back, whose
        // runs would need more than the rows' span.
        {"runs of eight of a flat picture, filled with noise", flat, eights, noisy, 0.35, true},
    };
    // The pixels a kept row's runs cover.
    const auto pixelsOfRuns = [](const RowBytes& row, std::size_t pixelBytes) {
        std::int64_t pixels = 0;
        for (std::size_t at = 0; at + sizeof(ChangedPixels::RunHeader) <= row.size();) {
            ChangedPixels::RunHeader run{};
            std::memcpy(&run, row.data() + at, sizeof run);
            at += sizeof run + (run.repeated() ? 1 : std::size_t{run.pixels()}) * pixelBytes;
            pixels += run.pixels();
        }
        return pixels;
    };
    constexpr std::int64_t width = 300, height = 40;
    const auto check = [&]<typename P>(std::type_identity<P>) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << P::bitDepth << " bits");
            AnyPixelBuffer buffer(makeSurfaceBuffer<P>(
                width, height, [&](std::int64_t x, std::int64_t y) { return P(c.picture(x, y)); }));
            const PixelRows before = copiedRows(buffer, {0, 0, width, height});
            const RowEdit fill = [&](std::int64_t row, std::byte* pixels) {
                for (std::int64_t x = 0; x < width; ++x) {
                    if (c.filled(x, height - 1 - row)) {
                        const P value(c.fill(x, row));
                        std::memcpy(pixels + x * std::int64_t{sizeof(P)}, &value, sizeof value);
                    }
                }
            };
            // The same edit told which columns it changes, the spans exact (a gap between
            // every two, so that a row kept as its plain span reads between them), grown by a
            // few unchanged pixels either side, or out of order (the whole row): the same
            // pixels and the same record, on a raster of its own.
            const auto spansOf = [&](std::int64_t grown, bool reversed) {
                return [&, grown, reversed](std::int64_t row, std::vector<ColumnSpan>& spans) {
                    for (std::int64_t x = 0; x < width;) {
                        if (!c.filled(x, height - 1 - row)) {
                            ++x;
                            continue;
                        }
                        const std::int64_t from = x;
                        while (x < width && c.filled(x, height - 1 - row)) {
                            ++x;
                        }
                        const ColumnSpan span{std::max<std::int64_t>(0, from - grown), std::min(width, x + grown)};
                        if (!spans.empty() && span.from <= spans.back().to) {
                            spans.back().to = span.to;
                        } else {
                            spans.push_back(span);
                        }
                    }
                    if (reversed) {
                        std::reverse(spans.begin(), spans.end());
                    }
                };
            };
            const EditedRows edited = editedRows(buffer, {0, 0, width, height}, fill);
            ASSERT_TRUE(edited.previous.has_value());
            const PixelRows after = copiedRows(edited.buffer, {0, 0, width, height});
            for (const auto& [grown, reversed] : {std::pair{0, false}, std::pair{3, false}, std::pair{0, true}}) {
                SCOPED_TRACE(testing::Message() << "spans grown by " << grown << (reversed ? ", reversed" : ""));
                AnyPixelBuffer own(makeSurfaceBuffer<P>(
                    width, height, [&](std::int64_t x, std::int64_t y) { return P(c.picture(x, y)); }));
                const EditedRows spanned = editedRows(own, {0, 0, width, height}, fill, spansOf(grown, reversed));
                ASSERT_TRUE(spanned.previous.has_value());
                EXPECT_EQ(copiedRows(spanned.buffer, {0, 0, width, height}).bytes, after.bytes);
                EXPECT_EQ(spanned.previous->rect, edited.previous->rect);
                EXPECT_TRUE(spanned.previous->rows == edited.previous->rows);
            }
            const IntegralRect& box = edited.previous->rect;
            const auto boxBytes = static_cast<double>(box.size.width * box.size.height) * sizeof(P);
            EXPECT_LE(static_cast<double>(edited.previous->byteCount()), c.atMost * boxBytes);
            if (c.runsOfChanges) {
                ASSERT_EQ(box.size.height, height);
                for (std::int64_t row = 0; row < height; ++row) {
                    std::int64_t changed = 0;
                    for (std::int64_t x = 0; x < width; ++x) {
                        changed += c.filled(x, height - 1 - row) ? 1 : 0;
                    }
                    EXPECT_EQ(pixelsOfRuns(edited.previous->rows[static_cast<std::size_t>(row)], sizeof(P)), changed)
                        << "row " << row;
                }
            }
            const ReplacedPixels undone = replacingPixels(edited.buffer, *edited.previous);
            EXPECT_EQ(copiedRows(undone.buffer, {0, 0, width, height}).bytes, before.bytes);
            const ReplacedPixels redone = replacingPixels(undone.buffer, undone.replaced);
            EXPECT_EQ(copiedRows(redone.buffer, {0, 0, width, height}).bytes, after.bytes);
            EXPECT_EQ(copiedRows(replacingPixels(redone.buffer, redone.replaced).buffer, {0, 0, width, height}).bytes,
                      before.bytes);
            const auto bound = static_cast<double>(box.size.width * sizeof(P) + sizeof(ChangedPixels::RunHeader)) *
                               static_cast<double>(box.size.height);
            for (const ChangedPixels* kept : {&*edited.previous, &undone.replaced, &redone.replaced}) {
                EXPECT_EQ(kept->rect, box);
                EXPECT_LE(static_cast<double>(kept->byteCount()), bound);
            }
        }
    };
    check(std::type_identity<PixelARGB8>{});
    check(std::type_identity<PixelRGBA16>{});
    check(std::type_identity<PixelRGBA32>{});

    // Kept pixels that do not fit the raster change nothing.
    AnyPixelBuffer small(makeSurfaceBuffer<PixelARGB8>(8, 8, samplePixel<PixelARGB8>));
    const PixelRows unchanged = copiedRows(small, {0, 0, 8, 8});
    ChangedPixels wide{{0, 0, 8, 1}, sizeof(PixelARGB8), {RowBytes{}}};
    const ChangedPixels::RunHeader beyond{6, 4 | ChangedPixels::RunHeader::repeatedBit};
    wide.rows[0].resize(sizeof beyond + sizeof(PixelARGB8));
    std::memcpy(wide.rows[0].data(), &beyond, sizeof beyond);
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] { (void)replacingPixels(small, wide); });
    ChangedPixels deep = wide;
    deep.bytesPerPixel = sizeof(PixelRGBA16);
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] { (void)replacingPixels(small, deep); });
    EXPECT_EQ(copiedRows(small, {0, 0, 8, 8}).bytes, unchanged.bytes);
}

// A picture's recipe pinned before a write in place (as the page's cache node pins it) and
// a render started before it both see the old pixels, though the write went into the
// raster itself; the raster's own image shows the new ones. So for every write in place.
TEST(SurfacePixelBufferTests, RendersSetUpBeforeAWriteInPlaceKeepTheOldPixels) {
    const IntegralRect box(100, 100, 300, 300);
    const auto whiteRow = [](std::int64_t, std::byte* pixels) { std::fill(pixels, pixels + 300 * 4, std::byte{0xFF}); };
    // The box's pixels as an undo keeps them: a run of one value a row.
    ChangedPixels whiteBox{box, sizeof(PixelARGB8), std::vector<RowBytes>(300)};
    for (RowBytes& row : whiteBox.rows) {
        const ChangedPixels::RunHeader run{100, 300 | ChangedPixels::RunHeader::repeatedBit};
        row.resize(sizeof run + sizeof(PixelARGB8), std::byte{0xFF});
        std::memcpy(row.data(), &run, sizeof run);
    }
    const struct {
        const char* what;
        std::function<AnyPixelBuffer(AnyPixelBuffer&&)> write;
    } writes[] = {
        {"rows replaced",
         [&](AnyPixelBuffer&& buffer) {
             PixelRows white = copiedRows(buffer, box);
             std::fill(white.bytes.begin(), white.bytes.end(), std::byte{0xFF});
             return replacingRows(buffer, white);
         }},
        {"rows edited", [&](AnyPixelBuffer&& buffer) { return editedRows(buffer, box, whiteRow).buffer; }},
        {"kept pixels put back", [&](AnyPixelBuffer&& buffer) { return replacingPixels(buffer, whiteBox).buffer; }},
        {"turned over", [](AnyPixelBuffer&& buffer) { return mirroredVertically(std::move(buffer)); }},
    };
    const ci::Context context;
    const auto render = [&](const ci::Image& image) {
        RowBytes out(512 * 512 * 4);
        context.render(image, {0, 0, 512, 512},
                       ci::RenderDestination::memory(out.data(), 512, 512, 512 * 4, ci::Format::ARGB8));
        return out;
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        AnyPixelBuffer buffer(makeSurfaceBuffer<PixelARGB8>(512, 512, samplePixel<PixelARGB8>));
        const auto* raster = buffer.as<SurfacePixelBuffer<PixelARGB8>>();
        const auto surface = raster->surface();
        const auto before = raster->rows({0, 0, 512, 512});
        const ci::Image recipe = raster->image().pinningSurfaces();
        RowBytes inFlight(512 * 512 * 4);
        const auto task = context.startTaskToRender(
            raster->image(), {0, 0, 512, 512},
            ci::RenderDestination::memory(inFlight.data(), 512, 512, 512 * 4, ci::Format::ARGB8));
        buffer = w.write(std::move(buffer));
        task.waitUntilCompleted();
        const auto* written = buffer.as<SurfacePixelBuffer<PixelARGB8>>();
        ASSERT_EQ(written->surface(), surface) << "the write went in place";
        EXPECT_EQ(render(recipe), before.bytes);
        EXPECT_EQ(inFlight, before.bytes);
        EXPECT_EQ(render(written->image()), written->rows({0, 0, 512, 512}).bytes);
        EXPECT_NE(written->rows({0, 0, 512, 512}).bytes, before.bytes);
    }
}

TEST(SurfacePixelBufferTests, ChannelErrorsAndReordering) {
    auto three = test::storedChannels<PixelRGBA16>(2, 2, samplePixel<PixelRGBA16>);
    three.pop_back();
    expectImageCoreError(ImageCoreErrorCode::parameterError,
                         [&] { (void)SurfacePixelBuffer<PixelRGBA16>(IntegralSize(2, 2), three, false, ""); });
    auto channels = test::storedChannels<PixelARGB8>(2, 1, samplePixel<PixelARGB8>);
    const SurfacePixelBuffer<PixelARGB8> buffer(IntegralSize(2, 1), channels, false, "");
    // The list is left in stored order, alpha last.
    EXPECT_EQ(channels[3].data[0], samplePixel<PixelARGB8>(0, 0).alphaComponent);
    EXPECT_EQ(buffer.subscript(0, 0), samplePixel<PixelARGB8>(0, 0));
    const auto split = buffer.compressedChannels(false, ChannelDataCompressionType::none, PredictionType::none,
                                                 IneffectiveCompression::keep);
    EXPECT_EQ(split[3].data()[1], samplePixel<PixelARGB8>(1, 0).alphaComponent);
    EXPECT_EQ(split[0].data()[1], samplePixel<PixelARGB8>(1, 0).redComponent);

    const auto deep =
        makeSurfaceBuffer<PixelRGBA16>(1, 1, [](auto, auto) { return PixelRGBA16::fromComponents(65535, 0, 1, 2); });
    const auto reduced = deep.compressedChannels(true, ChannelDataCompressionType::none, PredictionType::none,
                                                 IneffectiveCompression::keep);
    // Stored (big-endian) samples.
    EXPECT_EQ(reduced[0].data(), (std::vector<std::uint8_t>{0x80, 0x00}));
    EXPECT_EQ(reduced[1].data(), (std::vector<std::uint8_t>{0x00, 0x01}));
}

// A crop is a copy of the same pixel format, one path for both rasters: at every depth, for
// rectangles inside, along each side, of one pixel and partly outside, its bytes are those of
// the crop rendered from the raster's image, and the visible extent it takes along is the one a
// scan of it finds (whether or not the raster's own was found first).
// Every pixel's bytes, rows from the bottom: the same for either raster.
template <typename Raster>
std::vector<std::byte> pixelBytes(const Raster& raster) {
    using P = typename Raster::ElementType;
    std::vector<std::byte> bytes;
    for (std::int64_t y = 0; y < raster.size().height; ++y) {
        for (std::int64_t x = 0; x < raster.size().width; ++x) {
            const P p = *raster.subscript(x, y);
            const auto* b = reinterpret_cast<const std::byte*>(&p);
            bytes.insert(bytes.end(), b, b + sizeof(P));
        }
    }
    return bytes;
}

template <template <typename> class Raster, Pixel P>
void expectCropsOfTheRenderedBytes(bool visibleExtentKnown) {
    // Premultiplied values and some that are not (a colour above its alpha), and clear pixels.
    auto channels = test::storedChannels<P>(37, 19, [](std::int64_t x, std::int64_t y) {
        const float v = static_cast<float>((x * 13 + y * 7) % 17) / 16.0f;
        if constexpr (RGBAPixel<P>) {
            return (x + y) % 5 == 0 || x < 2 || y > 16 ? P(0, 0, 0, 0)
                                                       : P(v, 1 - v, 0.5f, (x % 3 == 0) ? v * 0.5f : 1.0f);
        } else {
            return x < 2 || y > 16 ? P(0) : P(v);
        }
    });
    const Raster<P> raster(IntegralSize(37, 19), channels, false, "test");
    if (visibleExtentKnown) {
        (void)raster.visibleExtent();
    }
    const IntegralRect rects[] = {{3, 2, 20, 9},  {0, 0, 37, 4},  {0, 5, 4, 14}, {30, 0, 7, 19}, {0, 15, 37, 4},
                                  {2, 0, 35, 17}, {36, 18, 1, 1}, {5, 5, 1, 9},  {1, 0, 36, 18}};
    for (const IntegralRect& r : rects) {
        SCOPED_TRACE(testing::Message() << P::bitDepth << " bits, " << P::componentCount << " components, rect "
                                        << r.origin.x << ", " << r.origin.y << ", " << r.size.width << " x "
                                        << r.size.height << (visibleExtentKnown ? ", extent known" : ""));
        const auto crop = raster.cropped(r.cgRect());
        ASSERT_TRUE(crop);
        const Raster<P> rendered(raster.image().cropped(r.cgRect()), r.cgRect(), "rendered");
        ASSERT_EQ(crop->size(), r.size);
        EXPECT_EQ(crop->title(), raster.title());
        EXPECT_EQ(pixelBytes(*crop), pixelBytes(rendered));
        EXPECT_EQ(crop->visibleExtent(), rendered.visibleExtent());
    }
    const auto beyond = raster.cropped(cg::Rect(30, 10, 20, 20));
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->size(), IntegralSize(7, 9));
    EXPECT_EQ(beyond->subscript(6, 8), raster.subscript(36, 18));
    EXPECT_FALSE(raster.cropped(cg::Rect(40, 0, 5, 5)));
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] { (void)raster.cropped(cg::Rect::infinite()); });
}

TEST(SurfacePixelBufferTests, CropsOfBothRastersHoldTheRenderedCropsBytes) {
    forEachPixelType([]<typename P>(std::type_identity<P>) {
        for (const bool known : {false, true}) {
            expectCropsOfTheRenderedBytes<SurfacePixelBuffer, P>(known);
            expectCropsOfTheRenderedBytes<PixelBuffer, P>(known);
        }
        return false;
    });
}

// An erase that trims the raster made in one pass: over marks of 8 and 16 bits along each side,
// scattered, covering everything or nothing, at 8, 16 and 32 bits, the visible extent found
// with the marked pixels taken as clear is the one the raster has once they are cleared, and
// the edited crop of any rectangle holds the bytes of the raster edited in place and then
// cropped, with its visible extent as a scan finds it. Bad marks and rectangles are refused.
TEST(SurfacePixelBufferTests, AnEditedCropIsTheEditThenTheCrop) {
    constexpr std::int64_t w = 41, h = 23;
    const struct {
        const char* what;
        IntegralRect rect;                                      // of the marks
        std::function<bool(std::int64_t, std::int64_t)> marked; // column, row from the top of the marks
    } cases[] = {
        {"a left band", {0, 0, 12, h}, [](auto, auto) { return true; }},
        {"a right band past a notch", {25, 0, 16, h}, [](auto x, auto y) { return x >= 3 || y % 7 == 0; }},
        {"the top rows", {0, 17, w, 6}, [](auto, auto) { return true; }},
        {"the bottom rows, not their first columns", {4, 0, 37, 5}, [](auto x, auto) { return x >= 0; }},
        {"scattered", {2, 3, 30, 15}, [](auto x, auto y) { return (x * 5 + y * 3) % 4 != 0; }},
        {"everything", {0, 0, w, h}, [](auto, auto) { return true; }},
        {"nothing", {6, 6, 8, 8}, [](auto, auto) { return false; }},
        {"a stretch across the middle", {0, 10, w, 2}, [](auto x, auto) { return x > 16 && x < 33; }},
    };
    const auto fill = []<Pixel P>(std::type_identity<P>, std::int64_t x, std::int64_t y) {
        // A clear column and row inside, so that not every row reaches the sides.
        if (x == 20 || y == 11 || (x < 3 && y > 18)) {
            return P(0, 0, 0, 0);
        }
        const float v = static_cast<float>((x * 11 + y * 5) % 13) / 12.0f;
        return P(v * 0.5f, v, 0.25f, 0.5f + v * 0.5f);
    };
    const auto check = [&]<Pixel P>(std::type_identity<P>) {
        for (const auto& c : cases) {
            for (const std::size_t markBytes : {std::size_t{1}, std::size_t{2}}) {
                SCOPED_TRACE(testing::Message() << c.what << ", " << P::bitDepth << " bits, marks of " << markBytes);
                const auto make = [&] {
                    return AnyPixelBuffer(makeSurfaceBuffer<P>(
                        w, h, [&](auto x, auto y) { return fill(std::type_identity<P>{}, x, y); }));
                };
                const IntegralRect& r = c.rect;
                std::vector<std::byte> marks(static_cast<std::size_t>(r.size.width * r.size.height) * markBytes);
                for (std::int64_t y = 0; y < r.size.height; ++y) {
                    for (std::int64_t x = 0; x < r.size.width; ++x) {
                        // A 16-bit mark set in its high byte alone still counts.
                        marks[static_cast<std::size_t>(y * r.size.width + x) * markBytes + markBytes - 1] =
                            c.marked(x, y) ? std::byte{0x80} : std::byte{0};
                    }
                }
                const ClearingMarks clearing{marks.data(), static_cast<std::size_t>(r.size.width) * markBytes,
                                             markBytes, r};
                const auto clear = [&](std::int64_t row, std::byte* pixels) {
                    for (std::int64_t x = 0; x < r.size.width; ++x) {
                        if (c.marked(x, row)) {
                            std::memset(pixels + static_cast<std::size_t>(x) * sizeof(P), 0, sizeof(P));
                        }
                    }
                };
                const AnyPixelBuffer raster = make();
                const AnyPixelBuffer cleared = editedRows(make(), r, clear).buffer;
                const cg::Rect extent = cleared->visibleExtent();
                EXPECT_EQ(visibleExtentClearing(raster, clearing), extent);
                // The trim's rectangle, and ones that cut into the marks or hold the raster.
                std::vector<IntegralRect> crops = {{0, 0, w, h}, {3, 4, 30, 15}, {0, 9, w, 5}};
                if (!extent.isEmpty()) {
                    crops.emplace_back(extent);
                }
                for (const IntegralRect& crop : crops) {
                    const AnyPixelBuffer made = editedCrop(raster, crop, [&](std::int64_t row, std::byte* pixels) {
                        // The crop's row within the marks, its columns from the crop's first.
                        const std::int64_t markRow =
                            row + (r.origin.y + r.size.height) - (crop.origin.y + crop.size.height);
                        if (markRow < 0 || markRow >= r.size.height) {
                            return;
                        }
                        for (std::int64_t x = std::max(r.origin.x, crop.origin.x);
                             x < std::min(r.origin.x + r.size.width, crop.origin.x + crop.size.width); ++x) {
                            if (c.marked(x - r.origin.x, markRow)) {
                                std::memset(pixels + static_cast<std::size_t>(x - crop.origin.x) * sizeof(P), 0,
                                            sizeof(P));
                            }
                        }
                    });
                    const auto expected = cleared->cropped(crop.cgRect());
                    ASSERT_TRUE(expected);
                    ASSERT_EQ(made->size(), crop.size);
                    const IntegralRect all(0, 0, crop.size.width, crop.size.height);
                    EXPECT_EQ(copiedRows(made, all).bytes, copiedRows(*expected, all).bytes);
                    const auto* typed = made.as<SurfacePixelBuffer<P>>();
                    ASSERT_TRUE(typed);
                    const ci::SurfaceLock lock(*typed->surface(), ci::LockOptions::readOnly);
                    EXPECT_EQ(made->visibleExtent(), detail::visibleExtentOf(typed->view()));
                }
                EXPECT_EQ(copiedRows(raster, {0, 0, w, h}).bytes, copiedRows(make(), {0, 0, w, h}).bytes)
                    << "the raster itself is left as it was";
            }
        }
    };
    check(std::type_identity<PixelARGB8>{});
    check(std::type_identity<PixelRGBA16>{});
    check(std::type_identity<PixelRGBA32>{});

    const AnyPixelBuffer raster(makeSurfaceBuffer<PixelARGB8>(8, 8, samplePixel<PixelARGB8>));
    const std::vector<std::byte> marks(64 * 4);
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] {
        (void)visibleExtentClearing(raster, {marks.data(), 8 * 4, 4, {0, 0, 8, 8}});
    });
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] {
        (void)visibleExtentClearing(raster, {marks.data(), 8, 1, {2, 0, 8, 8}});
    });
    // 16-bit marks off their alignment, or rows shorter than the marks.
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] {
        (void)visibleExtentClearing(raster, {marks.data() + 1, 16, 2, {0, 0, 8, 8}});
    });
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] {
        (void)visibleExtentClearing(raster, {marks.data(), 8, 2, {0, 0, 8, 8}});
    });
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] {
        (void)editedCrop(raster, {0, 4, 8, 5}, [](std::int64_t, std::byte*) {});
    });
    const AnyPixelBuffer plain(makeBuffer<PixelARGB8>(4, 4, samplePixel<PixelARGB8>));
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] {
        (void)editedCrop(plain, {0, 0, 2, 2}, [](std::int64_t, std::byte*) {});
    });
}

} // namespace
} // namespace qic
