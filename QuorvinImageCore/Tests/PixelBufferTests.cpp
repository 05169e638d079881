/*
 * Checks pixel buffers from stored channels through to encoded records, with small rasters whose
 * expected pixels can be worked out by hand. Most tests give makeBuffer a function of (x, y),
 * which becomes big-endian channels and then a buffer, and compare the result through subscript,
 * equality or split channels. Larger helpers run one check over several pixel types, comparing the
 * banded decoder and the one-pass record encoder with a plainer path to the same bytes. Two of the
 * tuning values in detail are shared by the process, so the tests that change them save them first
 * and put them back.
 */
#include "QuorvinImageCore/Tests/PixelBufferTestSupport.hpp"

#include "Platform/cg/BitmapContext.hpp"
#include "Platform/ci/Context.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/FloodFill/PixelBufferFloodFill.hpp"
#include "QuorvinImageCore/PixelModel/PixelRaster_p.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

namespace qic {
namespace {

using test::expectImageCoreError;
using test::makeBuffer;

// Takes alpha first, the memory order of the pixel, and passes it last, where fromComponents wants
// it.
PixelARGB8 argb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return PixelARGB8::fromComponents(r, g, b, a);
}

// A 4 × 3 raster whose pixels encode their own coordinates.
PixelARGB8 coordinatePixel(std::int64_t x, std::int64_t y) {
    // Pixels are distinct while both coordinates stay below 26: x = 25 gives 250, but x = 26 would
    // wrap 260 to 4. Alpha is full, so any colour is valid when premultiplied.
    return argb(255, static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 10), 7);
}

// Stored channels refuse NaN and infinite samples, so float rasters holding them are rendered
// from a bitmap instead; float destinations keep values as they are.
PixelBuffer<PixelGray32> grayFloatBuffer(std::vector<float> row) {
    const auto width = static_cast<std::int64_t>(row.size());
    const ci::Image image =
        ci::Image::fromBitmap(std::as_bytes(std::span<const float>(row)), row.size() * 4, width, 1, ci::Format::Lf);
    return PixelBuffer<PixelGray32>(image, cg::Rect(0, 0, static_cast<double>(width), 1), "");
}

TEST(PixelBufferStorage, RowsAreSixteenByteAligned) {
    // Three 4-byte pixels take 12 bytes and are padded to 16, so a row has room for four pixels
    // although the raster is three wide.
    const auto argb3 = makeBuffer<PixelARGB8>(3, 2, coordinatePixel);
    EXPECT_EQ(argb3.bytesPerRow(), 16);
    EXPECT_EQ(argb3.pixelsPerRow(), 4);
    // 17 one-byte pixels pass the first 16-byte step and go up to 32. The 16-byte float pixels
    // below are already aligned and need no padding.
    const auto gray17 = makeBuffer<PixelGray8>(17, 1, [](auto, auto) { return PixelGray8(0.5f); });
    EXPECT_EQ(gray17.bytesPerRow(), 32);
    const auto float5 = makeBuffer<PixelRGBA32>(5, 1, [](auto, auto) { return PixelRGBA32(1, 1, 1, 1); });
    EXPECT_EQ(float5.bytesPerRow(), 16 * 5);
    EXPECT_EQ(float5.channelCount(), 4);
    EXPECT_EQ(float5.bitDepth(), 32);
    EXPECT_FALSE(float5.isMonochrome());
    EXPECT_TRUE(gray17.isMonochrome());
    EXPECT_EQ(gray17.model(), cg::ColorSpaceModel::monochrome);
}

TEST(PixelBufferStorage, BottomLeftCoordinatesOverTopDownRows) {
    const auto buffer = makeBuffer<PixelARGB8>(4, 3, coordinatePixel);
    EXPECT_EQ(buffer.subscript(0, 0), coordinatePixel(0, 0));
    EXPECT_EQ(buffer.subscript(3, 2), coordinatePixel(3, 2));
    // A coordinate outside the raster gives an empty result instead of an error; with height 3 the
    // valid y are 0 to 2.
    EXPECT_FALSE(buffer.subscript(4, 0));
    EXPECT_FALSE(buffer.subscript(0, -1));
    EXPECT_FALSE(buffer.subscript(0, 3));
    // y = 0 is the last memory row.
    buffer.withUnsafeBuffer([&](std::span<const PixelARGB8> pixels) {
        // Row 2 of memory is y = 0, and a row is 4 pixels with no padding (4 × 4 = 16 bytes), so
        // index 2 * 4 + 1 is the pixel (1, 0).
        EXPECT_EQ(pixels[2 * 4 + 1], coordinatePixel(1, 0));
        EXPECT_EQ(pixels[0], coordinatePixel(0, 2));
    });
}

TEST(PixelBufferStorage, SizeBelowOneIsAParameterError) {
    // An empty channel has the right length for 0 × 5 samples, which leaves the size as the thing
    // to refuse.
    std::vector<ChannelData<std::uint8_t>> channels{ChannelData<std::uint8_t>(
        {}, ChannelByteOrder::bigEndian, ChannelDataCompressionType::none, PredictionType::none)};
    expectImageCoreError(ImageCoreErrorCode::parameterError,
                         [&] { (void)PixelBuffer<PixelGray8>(IntegralSize(0, 5), channels, false, ""); });
}

TEST(PixelBufferImages, ImageIsCachedAndSharedByCopies) {
    const auto buffer = makeBuffer<PixelARGB8>(4, 3, coordinatePixel);
    // The copy is taken before the image is first asked for, so the check covers an image made
    // after copying, not one carried along with the copy.
    const auto copy = buffer;
    EXPECT_EQ(buffer.image(), buffer.image());
    EXPECT_EQ(copy.image(), buffer.image());
    EXPECT_EQ(buffer.image().extent(), cg::Rect(0, 0, 4, 3));
}

TEST(PixelBufferImages, ImageRoundTripsThroughARender) {
    const auto buffer = makeBuffer<PixelARGB8>(4, 3, coordinatePixel);
    // Renders the buffer's image into new pixels; equality shows that neither the orientation nor
    // the values change on the way out and back.
    const PixelBuffer<PixelARGB8> rendered(buffer.image(), cg::Rect(0, 0, 4, 3), "r");
    EXPECT_EQ(rendered, buffer);
}

TEST(PixelBufferImages, RenderOfAnExtentRoundsOutward) {
    const auto buffer = makeBuffer<PixelARGB8>(4, 3, coordinatePixel);
    // The rectangle runs from 0.5 to 1.5 on both axes and so touches pixels 0 and 1: rounding
    // outward gives 2 × 2 pixels starting at (0, 0).
    const PixelBuffer<PixelARGB8> part(buffer.image(), cg::Rect(0.5, 0.5, 1, 1), "part");
    EXPECT_EQ(part.size(), IntegralSize(2, 2));
    EXPECT_EQ(part.subscript(0, 0), coordinatePixel(0, 0));
    EXPECT_EQ(part.subscript(1, 1), coordinatePixel(1, 1));
    EXPECT_EQ(part.title(), "part");

    // Asking for an area beyond the image is no error: the result has the requested size and clear
    // pixels, and so a visible extent of full width and zero height.
    const PixelBuffer<PixelARGB8> outside(buffer.image(), cg::Rect(100, 100, 3, 2), "");
    EXPECT_EQ(outside.size(), IntegralSize(3, 2));
    EXPECT_EQ(outside.visibleExtent(), cg::Rect(0, 0, 3, 0));

    // A rectangle without width, an infinite one and the null one give no usable pixel size, so
    // each must be refused before anything is rendered.
    for (const cg::Rect& bad : {cg::Rect(0, 0, 0, 5), cg::Rect::infinite(), cg::Rect::null()}) {
        expectImageCoreError(ImageCoreErrorCode::parameterError,
                             [&] { (void)PixelBuffer<PixelARGB8>(buffer.image(), bad, ""); });
    }
}

TEST(PixelBufferImages, CGImageSharesStorageAndChecksTheModel) {
    const auto buffer = makeBuffer<PixelARGB8>(4, 3, coordinatePixel);
    const cg::Image image = buffer.cgImage();
    EXPECT_EQ(image.width(), 4u);
    EXPECT_EQ(image.bytesPerRow(), 16u);
    EXPECT_EQ(image.bitmapInfo(), PixelARGB8::bitmapInfo);
    buffer.withUnsafeBuffer([&](std::span<const PixelARGB8> pixels) {
        // Equal addresses show that the image reads the buffer's own pixels and not a copy of
        // them.
        EXPECT_EQ(static_cast<const void*>(image.bytes().data()), static_cast<const void*>(pixels.data()));
    });
    // A grey space cannot describe four-component RGB pixels, so the image is refused instead of
    // being mislabelled.
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] {
        (void)buffer.cgImage(cg::ColorSpace::deviceGray(), cg::RenderingIntent::defaultIntent);
    });
}

TEST(PixelBufferImages, DrawingAnImageKeepsItsPixelsAndIgnoresATargetOfAnotherModel) {
    const auto source = makeBuffer<PixelARGB8>(4, 3, coordinatePixel);
    // The grey target does not fit the RGB pixels being made. This constructor passes over it and
    // draws the source as it is, where cgImage throws for the same mismatch.
    const PixelBuffer<PixelARGB8> drawn(source.cgImage(), cg::ColorSpace::deviceGray(), "drawn");
    EXPECT_EQ(drawn, source);
    EXPECT_EQ(drawn.size(), IntegralSize(4, 3));
}

TEST(PixelBufferChannels, AlphaFirstPixelsReorderChannelsBothWays) {
    // The second pixel is partly transparent, so a mix-up of alpha with a colour shows: its stored
    // channels must be 40, 50, 60, 128 although memory holds 128, 40, 50, 60.
    auto channels = test::storedChannels<PixelARGB8>(
        2, 1, [](auto x, auto) { return x == 0 ? argb(255, 10, 20, 30) : argb(128, 40, 50, 60); });
    // Copied before the buffer is built, to be compared afterwards with what the constructor left
    // in the list.
    const auto redBefore = channels[0].data;
    const PixelBuffer<PixelARGB8> buffer(IntegralSize(2, 1), channels, false, "");
    EXPECT_EQ(buffer.subscript(1, 0), argb(128, 40, 50, 60));
    // The caller's list is left as stored: decoded into the pixels, not beside them.
    EXPECT_EQ(channels[0].data, redBefore);
    EXPECT_EQ(channels[3].data, (std::vector<std::uint8_t>{255, 128}));
    EXPECT_TRUE(channels[0].dataIsBigEndian);

    const auto split = buffer.compressedChannels(false, ChannelDataCompressionType::none, PredictionType::none,
                                                 IneffectiveCompression::keep);
    ASSERT_EQ(split.size(), 4u);
    // Each split channel holds one component in pixel order: 10 and 40 are the reds of x = 0 and x
    // = 1.
    EXPECT_EQ(split[0].data(), (std::vector<std::uint8_t>{10, 40}));
    EXPECT_EQ(split[3].data(), (std::vector<std::uint8_t>{255, 128}));
}

TEST(PixelBufferChannels, StoredDataIsCheckedBeforeItIsTaken) {
    using C16 = ChannelData<std::uint16_t>;
    auto three = test::storedChannels<PixelRGBA16>(2, 2, [](auto, auto) { return PixelRGBA16(1, 1, 1, 1); });
    // Three channels cannot fill four components. That is reported as a wrong argument, not as
    // damaged data.
    three.pop_back();
    expectImageCoreError(ImageCoreErrorCode::parameterError,
                         [&] { (void)PixelBuffer<PixelRGBA16>(IntegralSize(2, 2), three, false, ""); });

    // Only the column x = 1 holds NaN, so the samples have to be looked at one by one; the byte
    // counts are all correct.
    auto nan = test::storedChannels<PixelRGBA32>(2, 2, [](auto x, auto) {
        return PixelRGBA32::fromComponents(x == 1 ? std::numeric_limits<float>::quiet_NaN() : 0.f, 0, 0, 1);
    });
    expectImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError,
                         [&] { (void)PixelBuffer<PixelRGBA32>(IntegralSize(2, 2), nan, false, ""); });

    // The first channel is one sample short, the third holds a broken zip stream: the later
    // failure is the one reported.
    auto broken = test::storedChannels<PixelRGBA16>(2, 2, [](auto, auto) { return PixelRGBA16(1, 1, 1, 1); });
    // A 2 × 2 plane of 16-bit samples takes 8 bytes, so 6 leaves out the last sample.
    broken[0].data.resize(6);
    // The bytes stay plain and only the label changes, so inflating them fails.
    broken[2].compressionType = ChannelDataCompressionType::zip;
    try {
        (void)PixelBuffer<PixelRGBA16>(IntegralSize(2, 2), broken, false, "");
        ADD_FAILURE();
    } catch (const ImageCoreError& error) {
        // The short first channel would be reported with this code, so getting another one shows
        // that the zip failure took its place.
        EXPECT_NE(error.code(), ImageCoreErrorCode::fileReadCorruptedDataError);
    } catch (...) {
        // The codec's own error type for the zip stream.
    }

    const auto gray16 = [](std::uint16_t v) {
        // Splits the value by hand into big-endian bytes: 32769 is 0x8001 and is stored as 80 01.
        std::vector<C16> c{C16({static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)},
                               ChannelByteOrder::bigEndian, ChannelDataCompressionType::none, PredictionType::none)};
        return c;
    };
    // With expansion on, samples run up to 32768, so 32769 is corrupt. The same bytes are read
    // below with expansion off and kept unchanged.
    auto over = gray16(32769);
    expectImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError,
                         [&] { (void)PixelBuffer<PixelGray16>(IntegralSize(1, 1), over, true, ""); });
    auto kept = gray16(32769);
    EXPECT_EQ(PixelBuffer<PixelGray16>(IntegralSize(1, 1), kept, false, "").subscript(0, 0)->grayComponent, 32769);
}

// Stored channels decode a band of rows at a time straight into the pixels: every
// compression, prediction and depth, over several bands and a short last one, gives the
// pixels the plain channels give (filters that read the row above included); damage
// anywhere in a stream is refused.
template <Pixel P>
void expectChannelsDecodeAsPlainOnes(ChannelDataCompressionType compression, PredictionType prediction, bool expand16) {
    SCOPED_TRACE(std::string(typeid(P).name()) + " compression " + std::to_string(static_cast<int>(compression)) +
                 " prediction " + std::to_string(static_cast<int>(prediction)));
    // Bands of 16 rows: 150 rows end in a short one.
    const auto bandBytes = detail::g_channelBandBytes;
    // The limit is the bytes of 16 rows of one plane: 37 samples × 16 rows × the sample size, 1184
    // for 16-bit channels. 150 rows then make nine full bands and one of 6 rows.
    detail::g_channelBandBytes = 37 * 16 * static_cast<std::int64_t>(sizeof(typename P::ComponentType));
    const std::int64_t w = 37, h = 150;
    const auto pixelAt = [](std::int64_t x, std::int64_t y) {
        using C = typename P::ComponentType;
        const auto level = [&](int k) {
            // The offset k * 29 makes the channels differ, so swapped planes would be noticed: at
            // x = 1, y = 2 channel 0 gives 33 and channel 1 gives 62. The remainder stays below
            // 200 and fits 8 bits.
            const int v = static_cast<int>((x * 7 + y * 13 + k * 29) % 200);
            if constexpr (std::is_same_v<C, float>) {
                // The largest value is 199 / 200, so every sample is finite and below 1.
                return static_cast<float>(v) / 200.f;
            } else if constexpr (std::is_same_v<C, std::uint16_t>) {
                // The largest sample is 199 * 160 = 31840.
                return static_cast<std::uint16_t>(v * 160); // below 32768, so the expansion applies
            } else {
                return static_cast<std::uint8_t>(v);
            }
        };
        if constexpr (P::componentCount == 1) {
            return P::fromComponent(level(0));
        } else {
            return P::fromComponents(level(0), level(1), level(2), level(3));
        }
    };
    auto plain = test::storedChannels<P>(w, h, pixelAt);
    // The reference is decoded from uncompressed channels with the same expand16, so a difference
    // can come only from the compression, the prediction or the way the bands are joined.
    const PixelBuffer<P> expected(IntegralSize(w, h), plain, expand16, "");
    // Builds a fresh set for each use, because some of the checks below replace or damage a
    // channel of theirs.
    const auto zipped = [&] {
        auto channels = test::storedChannels<P>(w, h, pixelAt);
        for (auto& channel : channels) {
            channel.convertFromBigEndian();
            // keep holds on to the stream even where it is no smaller than the samples; discarding
            // it would let the decoder skip the very path under test.
            channel.compress(compression, prediction, w, h, IneffectiveCompression::keep);
        }
        return channels;
    };
    auto channels = zipped();
    const PixelBuffer<P> decoded(IntegralSize(w, h), channels, expand16, "");
    EXPECT_EQ(decoded, expected);
    // A surface buffer is another type than the reference, so both are split into plain channels
    // and their bytes compared.
    const auto planes = [](const auto& buffer) {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& channel : buffer.compressedChannels(false, ChannelDataCompressionType::none,
                                                             PredictionType::none, IneffectiveCompression::keep)) {
            out.push_back(channel.data());
        }
        return out;
    };
    auto surfaceChannels = zipped();
    EXPECT_EQ(planes(SurfacePixelBuffer<P>(IntegralSize(w, h), surfaceChannels, expand16, "")), planes(expected));

    if (compression == ChannelDataCompressionType::zip && P::componentCount > 1) {
        // A channel stored plain (its stream discarded as ineffective) among the zip ones.
        auto mixed = zipped();
        // Channel 0 is swapped for its uncompressed form while the others stay zip, so the decoder
        // has to choose by channel and not once for the whole raster.
        mixed[0] = test::storedChannels<P>(w, h, pixelAt)[0];
        EXPECT_EQ(PixelBuffer<P>(IntegralSize(w, h), mixed, expand16, ""), expected);
    }

    // Only a zip stream notices a changed byte (its checksum); every kind notices a cut.
    for (const bool truncated : {false, true}) {
        // Plain and RLE channels skip the changed byte, which may decode to other valid samples,
        // and are tested with the cut alone.
        if (!truncated && compression != ChannelDataCompressionType::zip) {
            continue;
        }
        SCOPED_TRACE(truncated ? "truncated" : "damaged");
        auto bad = zipped();
        // Damages the last channel, so with several channels the fault has to be found even though
        // those before it are good.
        auto& data = bad.back().data;
        if (truncated) {
            data.resize(data.size() / 2);
        } else {
            // XOR with a value other than zero always changes the byte, whatever it held.
            data[data.size() / 2] ^= 0x5A;
        }
        // Any exception will do, since a damaged stream may be reported by the codec's own error
        // type instead of ImageCoreError.
        EXPECT_ANY_THROW((void)PixelBuffer<P>(IntegralSize(w, h), bad, expand16, ""));
        EXPECT_ANY_THROW((void)SurfacePixelBuffer<P>(IntegralSize(w, h), bad, expand16, ""));
    }
    // Puts the saved limit back, as the next call and other tests read the same variable.
    detail::g_channelBandBytes = bandBytes;
}

TEST(PixelBufferChannels, StoredChannelsDecodeStraightIntoThePixels) {
    using Compression = ChannelDataCompressionType;
    const PredictionType all[] = {PredictionType::none, PredictionType::sub, PredictionType::up,
                                  PredictionType::average, PredictionType::paeth};
    // Zip streams of several channels inflate whole; with no room for a plane beside the
    // raster they inflate band by band.
    const auto wholeBytes = detail::g_wholeInflateBytes;
    // Every combination runs twice, first with the room as configured and then with none, and both
    // ways must give the pixels of the plain channels.
    for (const auto room : {wholeBytes, std::int64_t{0}}) {
        SCOPED_TRACE(room == 0 ? "band by band" : "whole streams");
        detail::g_wholeInflateBytes = room;
        for (const PredictionType prediction : all) {
            // expand16 is on for the 16-bit RGBA calls and off for 16-bit grey, so 16-bit samples
            // are decoded both expanded and as stored.
            expectChannelsDecodeAsPlainOnes<PixelARGB8>(Compression::zip, prediction, false);
            expectChannelsDecodeAsPlainOnes<PixelRGBA16>(Compression::zip, prediction, true);
            expectChannelsDecodeAsPlainOnes<PixelRGBA32>(Compression::zip, prediction, false);
            expectChannelsDecodeAsPlainOnes<PixelGray16>(Compression::zip, prediction, false);
            expectChannelsDecodeAsPlainOnes<PixelGray8>(Compression::zip, prediction, false);
            // RLE is for 8-bit channels.
            expectChannelsDecodeAsPlainOnes<PixelARGB8>(Compression::rle, prediction, false);
            expectChannelsDecodeAsPlainOnes<PixelGray8>(Compression::rle, prediction, false);
            expectChannelsDecodeAsPlainOnes<PixelRGBA16>(Compression::none, prediction, true);
            expectChannelsDecodeAsPlainOnes<PixelRGBA32>(Compression::none, prediction, false);
        }
    }
    // Restored for the tests that follow, which would otherwise go on inflating band by band.
    detail::g_wholeInflateBytes = wholeBytes;
}

TEST(PixelBufferChannels, ColorTablePicksEntries) {
    // With 256 entries every 8-bit index has a colour. The filler is opaque black, so red and blue
    // can come only from entries 0 and 255, the two ends of the table.
    std::vector<PixelARGB8> table(256, argb(255, 0, 0, 0));
    table[0] = PixelARGB8::redColor();
    table[255] = PixelARGB8::blueColor();
    ChannelData<std::uint8_t> indices({0, 255}, ChannelByteOrder::bigEndian, ChannelDataCompressionType::none,
                                      PredictionType::none);
    const PixelBuffer<PixelARGB8> buffer(IntegralSize(2, 1), table, indices, "");
    EXPECT_EQ(buffer.subscript(0, 0), PixelARGB8::redColor());
    EXPECT_EQ(buffer.subscript(1, 0), PixelARGB8::blueColor());

    // One index for two pixels: the missing one is reported as corrupt data, not read from beyond
    // the channel.
    ChannelData<std::uint8_t> shortChannel({0}, ChannelByteOrder::bigEndian, ChannelDataCompressionType::none,
                                           PredictionType::none);
    expectImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError,
                         [&] { (void)PixelBuffer<PixelARGB8>(IntegralSize(2, 1), table, shortChannel, ""); });
}

TEST(PixelBufferOperations, CropReturnsItselfNothingOrAPart) {
    const auto buffer = makeBuffer<PixelARGB8>(10, 10, coordinatePixel);
    // The rectangle covers the whole raster and more, so it is clipped and the buffer comes back
    // as it is, with the same image.
    const auto whole = buffer.cropped(cg::Rect(-5, -5, 100, 100));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->image(), buffer.image());
    // A rectangle that misses the raster gives an empty result, unlike an infinite one, which is
    // an error even though it would cover every pixel.
    EXPECT_FALSE(buffer.cropped(cg::Rect(20, 20, 5, 5)));
    // Rounds outward as rendering does: 0.5 to 1.5 touches pixels 0 and 1 on both axes.
    const auto corner = buffer.cropped(cg::Rect(0.5, 0.5, 1, 1));
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->size(), IntegralSize(2, 2));
    EXPECT_EQ(corner->subscript(1, 1), coordinatePixel(1, 1));
    const auto inner = buffer.cropped(cg::Rect(3, 4, 2, 3));
    ASSERT_TRUE(inner);
    // The part has its own origin at its bottom left: (0, 0) is (3, 4) of the source and the far
    // corner (1, 2) is (4, 6).
    EXPECT_EQ(inner->subscript(0, 0), coordinatePixel(3, 4));
    EXPECT_EQ(inner->subscript(1, 2), coordinatePixel(4, 6));
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] { (void)buffer.cropped(cg::Rect::infinite()); });
}

TEST(PixelBufferOperations, VisibleAndTrimmedExtents) {
    const auto empty = makeBuffer<PixelARGB8>(10, 8, [](auto, auto) { return PixelARGB8::clearColor(); });
    // With nothing visible the extent keeps the full width and has zero height, so callers must
    // test the height and not expect a null rectangle.
    EXPECT_EQ(empty.visibleExtent(), cg::Rect(0, 0, 10, 0));
    const auto one = makeBuffer<PixelARGB8>(
        10, 8, [](auto x, auto y) { return x == 3 && y == 4 ? PixelARGB8::redColor() : PixelARGB8::clearColor(); });
    EXPECT_EQ(one.visibleExtent(), cg::Rect(3, 4, 1, 1));
    // Asked again on purpose: a repeated call must give the same extent as the first.
    EXPECT_EQ(one.visibleExtent(), cg::Rect(3, 4, 1, 1));

    // Grey pixels have no alpha, so a value above zero is what counts as visible: x from 1 to 2 at
    // y = 3 gives a box 2 wide and 1 high.
    const auto gray = makeBuffer<PixelGray8>(
        5, 5, [](auto x, auto y) { return PixelGray8::fromComponent(x >= 1 && x <= 2 && y == 3 ? 9 : 0); });
    EXPECT_EQ(gray.visibleExtent(), cg::Rect(1, 3, 2, 1));

    // Negative, NaN and zero samples all count as invisible, which leaves the 0.5 at x = 3.
    const auto negative = grayFloatBuffer({-1.f, std::numeric_limits<float>::quiet_NaN(), 0.f, 0.5f});
    EXPECT_EQ(negative.visibleExtent(), cg::Rect(3, 0, 1, 1));

    const auto white = makeBuffer<PixelARGB8>(
        6, 4, [](auto x, auto y) { return x == 5 && y == 0 ? PixelARGB8::blackColor() : PixelARGB8::whiteColor(); });
    // Trimming gives the box of the pixels that differ from the background, here the black one in
    // the bottom right corner.
    EXPECT_EQ(white.trimmedExtent(PixelARGB8::whiteColor()), cg::Rect(5, 0, 1, 1));
    // A grey background is converted to the buffer's type first (opaque white).
    EXPECT_EQ(white.trimmedExtent(PixelGray16::whiteColor()), cg::Rect(5, 0, 1, 1));
}

// On a raster of many bands of rows the sides are found by each band on its own and joined:
// the extent is still the box of the visible pixels, wherever in which band they lie (a side's
// pixel alone in the last band, the box's corners in different bands, a column, one pixel).
TEST(PixelBufferOperations, VisibleExtentsOverManyBandsAreTheBoxOfTheVisiblePixels) {
    struct Dot {
        std::int64_t x, y;
    };
    // y counts from the bottom, so y = 0 is the last memory row: in the second case the dot {3, 0}
    // sets the left side from the last band on its own.
    const struct {
        const char* what;
        std::vector<Dot> dots;
    } cases[] = {
        {"one pixel", {{150, 90}}},
        {"the left side alone in the last band", {{200, 199}, {3, 0}, {250, 100}}},
        {"corners in different bands", {{0, 199}, {299, 0}}},
        {"a column", {{77, 20}, {77, 21}, {77, 180}}},
        {"sides in the middle bands", {{40, 100}, {260, 101}, {150, 30}, {150, 170}}},
        {"every pixel of the last row", {{0, 0}, {299, 0}, {150, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto raster = makeBuffer<PixelARGB8>(300, 200, [&](auto x, auto y) {
            for (const Dot& d : c.dots) {
                if (d.x == static_cast<std::int64_t>(x) && d.y == static_cast<std::int64_t>(y)) {
                    return PixelARGB8::redColor();
                }
            }
            return PixelARGB8::clearColor();
        });
        // The box starts inside out, with the minimums past the far edge and the maximums at -1,
        // so the first dot sets all four sides.
        std::int64_t minX = 300, maxX = -1, minY = 200, maxY = -1;
        for (const Dot& d : c.dots) {
            minX = std::min(minX, d.x), maxX = std::max(maxX, d.x);
            minY = std::min(minY, d.y), maxY = std::max(maxY, d.y);
        }
        // The sides are inclusive, hence the + 1: dots spanning x 40 to 260 and y 30 to 170 make a
        // box of 221 × 141.
        EXPECT_EQ(raster.visibleExtent(),
                  cg::Rect(double(minX), double(minY), double(maxX - minX + 1), double(maxY - minY + 1)));
    }
}

TEST(PixelBufferOperations, WhiteAndBlackTests) {
    // Fully transparent pixels speak against neither colour, so a clear raster passes both tests.
    const auto clear = makeBuffer<PixelARGB8>(3, 3, [](auto, auto) { return PixelARGB8::clearColor(); });
    EXPECT_TRUE(clear.isWhiteImage());
    EXPECT_TRUE(clear.isBlackImage());
    // Components are premultiplied, so a colour equal to its alpha is white at partial coverage.
    // Comparing the samples with full white would wrongly refuse it.
    const auto halfWhite = makeBuffer<PixelRGBA16>(
        3, 3, [](auto, auto) { return PixelRGBA16::fromComponents(32768, 32768, 32768, 32768); });
    EXPECT_TRUE(halfWhite.isWhiteImage());
    EXPECT_FALSE(halfWhite.isBlackImage());
    // The last column holds the faintest red 8 bits can store, alpha 1 and red 1: a single step
    // above zero must already stop the raster from being black.
    const auto oneRed =
        makeBuffer<PixelARGB8>(3, 3, [](auto x, auto) { return x == 2 ? argb(1, 1, 0, 0) : PixelARGB8::blackColor(); });
    EXPECT_FALSE(oneRed.isBlackImage());
    EXPECT_FALSE(oneRed.isWhiteImage());
}

TEST(PixelBufferOperations, EqualityComparesPixelsNotPadding) {
    const auto a = makeBuffer<PixelARGB8>(3, 2, coordinatePixel);
    const auto b = makeBuffer<PixelARGB8>(3, 2, coordinatePixel);
    // Same number of pixels with the sides swapped, so the sizes have to be compared as well as
    // the contents.
    const auto c = makeBuffer<PixelARGB8>(2, 3, coordinatePixel);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == c);
    // NaN differs from itself, so a buffer holding one is not equal even to itself. Comparing raw
    // bytes, or returning early for shared storage, would break this.
    const auto nan = grayFloatBuffer({0.5f, std::numeric_limits<float>::quiet_NaN()});
    ASSERT_TRUE(std::isnan(nan.subscript(1, 0)->grayComponent));
    EXPECT_FALSE(nan == nan);

    // Two absent buffers are equal, and an absent one differs from any present one.
    EXPECT_TRUE(equal(std::nullopt, std::nullopt));
    EXPECT_FALSE(equal(AnyPixelBuffer(a), std::nullopt));
    EXPECT_TRUE(equal(AnyPixelBuffer(a), AnyPixelBuffer(b)));
    const auto deep = a.converted(16);
    // The same picture at another depth is a different buffer: samples are not converted before
    // comparing.
    EXPECT_FALSE(equal(AnyPixelBuffer(a), deep));
}

TEST(PixelBufferOperations, DepthAndColourConversions) {
    const auto buffer = makeBuffer<PixelARGB8>(4, 3, coordinatePixel, "named");
    // Asking for the depth the buffer already has keeps type, pixels and title, while a real
    // change of depth returns a buffer with an empty title.
    const AnyPixelBuffer same = buffer.converted(8);
    ASSERT_TRUE(same.as<PixelBuffer<PixelARGB8>>());
    EXPECT_EQ(same.as<PixelBuffer<PixelARGB8>>()->title(), "named");
    EXPECT_TRUE(equal(same, AnyPixelBuffer(buffer)));

    const AnyPixelBuffer deep = buffer.converted(16);
    // A change of depth also changes the layout, from alpha-first 8-bit to alpha-last 16-bit
    // pixels, so the result has to be fetched under the new type.
    const auto* deep16 = deep.as<PixelBuffer<PixelRGBA16>>();
    ASSERT_TRUE(deep16);
    EXPECT_EQ(deep16->title(), "");
    EXPECT_EQ(deep16->subscript(2, 1)->red8(), coordinatePixel(2, 1).red8());
    const AnyPixelBuffer back = deep->converted(8);
    // Going from 8 to 16 bits and back loses nothing, so each widened sample must round to the
    // value it came from.
    EXPECT_TRUE(equal(back, AnyPixelBuffer(buffer)));
    expectImageCoreError(ImageCoreErrorCode::parameterError, [&] { (void)buffer.converted(12); });

    const auto space = cg::ColorSpace::sRGB();
    // Equal source and target spaces need no transform: the buffer itself comes back, as the same
    // image shows.
    const auto itself = buffer.converted(space, space, cg::RenderingIntent::defaultIntent);
    EXPECT_EQ(itself.image(), buffer.image());
    const auto moved =
        buffer.converted(cg::ColorSpace::sRGB(), cg::ColorSpace::displayP3(), cg::RenderingIntent::perceptual);
    EXPECT_EQ(moved.title(), "named");
    // The move to Display P3 has to change sample values; equal pixels would mean that the
    // transform was not applied.
    EXPECT_FALSE(moved == buffer);
}

TEST(PixelBufferCoding, RecordKeysByModel) {
    fnd::PropertyListEncoder encoder;
    const auto gray = makeBuffer<PixelGray8>(2, 2, [](auto, auto) { return PixelGray8(0.25f); });
    const auto grayRecord = encoder.encodeValue(gray);
    const auto* dict = grayRecord.getIf<fnd::plist::Dictionary>();
    ASSERT_TRUE(dict);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *dict) {
        keys.push_back(key);
    }
    // The comparison covers the order of the keys as well as their names, and shows that a grey
    // record has no "Is Premultiplied".
    EXPECT_EQ(keys, (std::vector<std::string>{"Size", "Model", "Bit Depth", "Channels"}));

    const auto rgb = makeBuffer<PixelRGBA16>(2, 2, [](auto, auto) { return PixelRGBA16(1, 0, 0, 1); });
    const auto rgbRecord = encoder.encodeValue(rgb);
    const auto* rgbDict = rgbRecord.getIf<fnd::plist::Dictionary>();
    ASSERT_TRUE(rgbDict);
    ASSERT_TRUE(rgbDict->find("Is Premultiplied"));
    EXPECT_EQ(*rgbDict->find("Is Premultiplied"), fnd::plist::Value(true));
    EXPECT_EQ(*rgbDict->find("Model"), fnd::plist::Value(std::string("RGB")));
}

// The channels of a raster's record, as the record's decoder reads them back.
template <Pixel P>
std::vector<ChannelData<typename P::ComponentType>> recordChannels(const fnd::plist::Value& record) {
    const auto* dict = record.getIf<fnd::plist::Dictionary>();
    const auto* channels = dict ? dict->find("Channels") : nullptr;
    if (!channels) {
        ADD_FAILURE() << "the record has no channels";
        // The empty list lets the caller go on to its size check, which fails as well when
        // channels were expected.
        return {};
    }
    return fnd::PropertyListDecoder().decodeValue<std::vector<ChannelData<typename P::ComponentType>>>(*channels);
}

template <Pixel P>
void expectSameChannels(const std::vector<ChannelData<typename P::ComponentType>>& stored,
                        const std::vector<AnyChannelData>& expected) {
    // Stops this helper before the loop could index past the shorter list; the calling function
    // still carries on.
    ASSERT_EQ(stored.size(), expected.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stored[i].compressionType, expected[i].compressionType());
        EXPECT_EQ(stored[i].predictionType, expected[i].predictionType());
        // Compares inside EXPECT_TRUE, so a mismatch reports a false condition without printing
        // two long byte lists.
        EXPECT_TRUE(stored[i].data == expected[i].data());
    }
}

// A record's channels go from the pixels to their stored form in one pass; they must be the
// bytes that splitting the channels and compressing each (zip, Sub, an ineffective stream
// discarded) give, for every pixel type, for planes that deflate through either library,
// for noise that does not compress, and for a surface written mirrored.
template <Pixel P>
void expectRecordChannelsOfTheCodec(std::int64_t w, std::int64_t h, bool noise) {
    // A fixed seed gives the same noise on every run. It must not be zero, since the shifts and
    // XORs below would then yield zero for ever.
    std::uint32_t state = 0x2545F491u;
    // Captures state by reference, so the sequence runs on from one raster to the next: with
    // noise, buffer and surface hold different pixels, and each is compared with its own channels.
    const auto pixelAt = [&](std::int64_t x, std::int64_t y) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const float jitter = noise ? static_cast<float>(state % 1000) / 1000.0f : 0.0f;
        // Noisy alpha lies between 0.25 and just under 1. The colours below are multiplied by it,
        // so none exceeds its alpha, as premultiplied pixels require.
        const float a = noise ? 0.25f + 0.75f * static_cast<float>((state >> 10) % 1000) / 1000.0f : 1.0f;
        // The remainder keeps the sum below 1: a position of 0.8 with a jitter of 0.5 gives 1.3
        // and wraps to 0.3.
        const float r = std::fmod(static_cast<float>(x) / static_cast<float>(w) + jitter, 1.0f) * a;
        const float g = static_cast<float>(y) / static_cast<float>(h) * a;
        if constexpr (P::componentCount == 1) {
            return P(r);
        } else {
            return P(r, g, 0.5f * a, a);
        }
    };
    const auto buffer = makeBuffer<P>(w, h, pixelAt);
    const auto surface = test::makeSurfaceBuffer<P>(w, h, pixelAt);
    // The reference path: split the channels, then compress each one with the settings that a
    // record is expected to use.
    const auto compressed = [](const auto& raster) {
        return raster.compressedChannels(false, ChannelDataCompressionType::zip, PredictionType::sub,
                                         IneffectiveCompression::discard);
    };
    fnd::PropertyListEncoder encoder;
    expectSameChannels<P>(recordChannels<P>(encoder.encodeValue(buffer)), compressed(buffer));
    expectSameChannels<P>(recordChannels<P>(encoder.encodeValue(surface)), compressed(surface));
    // Gives the encoder a value whose encode calls encodeMirroredVertically, so the mirrored write
    // goes through the same encodeValue as the others.
    struct Mirrored {
        const SurfacePixelBuffer<P>& raster;
        void encode(fnd::Encoder& e) const { raster.encodeMirroredVertically(e); }
    };
    // Mirrors a copy because surface is encoded after this, and the mirrored write must start from
    // unmirrored pixels.
    const auto mirrored = surface.mirroredVertically(SurfacePixelBuffer<P>::RowWrite::onCopy);
    expectSameChannels<P>(recordChannels<P>(encoder.encodeValue(Mirrored{surface})), compressed(mirrored));
}

TEST(PixelBufferCoding, RecordChannelsAreTheChannelCodecsBytes) {
    // Every instance of the helper has the same signature whatever its pixel type, so plain
    // function pointers let one table hold them all.
    struct Case {
        const char* name;
        void (*check)(std::int64_t, std::int64_t, bool);
        std::int64_t width, height;
        bool noise;
    };
    // The sizes decide how much is compressed at once: an 8-bit plane of 37 × 23 is 851 bytes, one
    // of 300 × 260 is 78000. The single pixel is the smallest raster allowed.
    const Case cases[] = {
        {"8-bit ARGB, small planes (zlib)", &expectRecordChannelsOfTheCodec<PixelARGB8>, 37, 23, false},
        {"8-bit ARGB, whole planes (libdeflate)", &expectRecordChannelsOfTheCodec<PixelARGB8>, 300, 260, false},
        {"8-bit ARGB, noise", &expectRecordChannelsOfTheCodec<PixelARGB8>, 300, 260, true},
        {"16-bit RGBA", &expectRecordChannelsOfTheCodec<PixelRGBA16>, 301, 170, false},
        {"16-bit RGBA, noise", &expectRecordChannelsOfTheCodec<PixelRGBA16>, 301, 170, true},
        {"float RGBA", &expectRecordChannelsOfTheCodec<PixelRGBA32>, 90, 70, true},
        {"8-bit grey, one pixel", &expectRecordChannelsOfTheCodec<PixelGray8>, 1, 1, false},
        {"8-bit grey, noise", &expectRecordChannelsOfTheCodec<PixelGray8>, 400, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(c.width, c.height, c.noise);
    }
}

TEST(PixelBufferFloodFill, MaskOfTheConnectedRegion) {
    // A vertical wall at x = 2 splits the raster.
    const auto buffer = makeBuffer<PixelARGB8>(
        5, 3, [](auto x, auto) { return x == 2 ? PixelARGB8::blackColor() : PixelARGB8::whiteColor(); });
    ci::Context context;
    const auto maskAt = [&](const ci::Image& mask, int x, int y) {
        // Renders one mask pixel into a single byte, so a test can ask about a coordinate, even
        // one outside the raster.
        std::uint8_t v = 0;
        context.render(mask, cg::Rect(x, y, 1, 1), ci::RenderDestination::memory(&v, 1, 1, 1, ci::Format::L8));
        return v;
    };
    // Starts left of the wall with no tolerance: the fill covers x = 0 and 1 in every row and
    // stops at the black column. The white at x = 4 matches in colour but is not connected, and
    // beyond the raster the mask is 0.
    const ci::Image mask = floodFillMaskImage(buffer, 0, 1, std::nullopt, 0.0f, FloodFillAntiAlias::off);
    EXPECT_EQ(maskAt(mask, 0, 0), 255);
    EXPECT_EQ(maskAt(mask, 1, 2), 255);
    EXPECT_EQ(maskAt(mask, 2, 1), 0);
    EXPECT_EQ(maskAt(mask, 4, 1), 0);
    EXPECT_EQ(maskAt(mask, 20, 20), 0);

    // A tolerance of 1 lets black pass as well as white, so the fill crosses the wall. The
    // reference pixel may be grey although the raster is ARGB.
    const ci::Image wide = floodFillMaskImage(buffer, 0, 1, AnyPixel(PixelGray8(1.0f)), 1.0f, FloodFillAntiAlias::off);
    EXPECT_EQ(maskAt(wide, 4, 1), 255);

    // The raster is 5 wide, so x = 5 lies just outside it. That is no error but gives a mask of 0,
    // with infinite extent.
    const ci::Image outside = floodFillMaskImage(buffer, 5, 0, std::nullopt, 0.5f, FloodFillAntiAlias::on);
    EXPECT_EQ(maskAt(outside, 0, 0), 0);
    EXPECT_TRUE(outside.extent().isInfinite());
}

} // namespace
} // namespace qic

#include <lcms2.h>

namespace qic {
namespace {

// An RGB output profile with only a PCS-to-device table: it can be a destination but never a
// source, so no transform from it can be built.
cg::ColorSpace outputOnlyRGBSpace() {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    // Three channels in and three out, from Lab to RGB. The curves have gamma 1 and change
    // nothing, since the table only has to exist.
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
    // One curve can stand in all three places because the stage makes its own copies, so it is
    // freed just once below.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    // The pipeline takes over the stage, which is then released together with it by
    // cmsPipelineFree.
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 3, curves));
    // The profile keeps a copy of the pipeline, so lut still has to be freed here.
    cmsWriteTag(profile, cmsSigBToA0Tag, lut);
    cmsUInt32Number length = 0;
    // Called without a buffer, this only reports the size needed; the second call writes the
    // profile into a vector of that size.
    cmsSaveProfileToMem(profile, nullptr, &length);
    std::vector<std::uint8_t> bytes(length);
    cmsSaveProfileToMem(profile, bytes.data(), &length);
    cmsPipelineFree(lut);
    cmsFreeToneCurve(curve);
    cmsCloseProfile(profile);
    auto space = cg::ColorSpace::fromICCData(bytes);
    EXPECT_TRUE(space && space->model() == cg::ColorSpaceModel::rgb);
    return *space;
}

TEST(PixelBufferOperations, ConversionWithoutATransformFails) {
    const auto buffer = makeBuffer<PixelARGB8>(2, 2, coordinatePixel);
    const auto space = outputOnlyRGBSpace();
    // The space is the source here, the direction its profile has no table for, so building the
    // transform fails and the conversion has to throw instead of returning unconverted pixels.
    expectImageCoreError(ImageCoreErrorCode::unknownError, [&] {
        (void)buffer.converted(space, cg::ColorSpace::sRGB(), cg::RenderingIntent::defaultIntent);
    });
    // The surface buffer has its own conversion and must report the same failure with the same
    // code.
    const auto surface = test::makeSurfaceBuffer<PixelARGB8>(2, 2, coordinatePixel);
    expectImageCoreError(ImageCoreErrorCode::unknownError, [&] {
        (void)surface.converted(space, cg::ColorSpace::sRGB(), cg::RenderingIntent::defaultIntent);
    });
    // A target of another model is copied unconverted.
    const auto copied =
        buffer.converted(cg::ColorSpace::sRGB(), cg::ColorSpace::deviceGray(), cg::RenderingIntent::defaultIntent);
    // Returns the pixels without an error, unlike cgImage, which refuses a grey space for the same
    // buffer.
    EXPECT_EQ(copied, buffer);
}

} // namespace
} // namespace qic
