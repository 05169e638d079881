/*
 * Builds tiny PSD files in memory, reads them with PSDWrapper and checks which images come out.
 * The composite tests share one document builder whose sample levels encode channel and column, so
 * an expected number shows where it was read from. The sign of the layer count decides whether the
 * fourth channel is transparency or an extra alpha channel, and the naming of extra channels is
 * checked on top of that. A last test builds single-layer files whose channels do not fit the
 * layer, and tells the reader's own errors from those of the pixel model.
 */
#include <gtest/gtest.h>

#include <bit>

#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/Tests/PSDBytes.hpp"

using namespace qio;
using namespace qio::test;

namespace {

// One big-endian sample of the depth: an integer level, or for floats that level / 100.
void sample(Bytes& b, std::int64_t depth, std::int64_t level) {
    if (depth == 8) {
        b.u8(static_cast<std::uint64_t>(level));
    } else if (depth == 16) {
        b.i16(level);
    } else {
        // The float's bit pattern is written as an integer, so the bytes come out big-endian on
        // any host. Level 11 becomes 0.11.
        b.i32(std::bit_cast<std::uint32_t>(static_cast<float>(level) / 100.0f));
    }
}

// A 2 x 1 document with raw image data in which channel c holds the levels 10c + 1, 10c + 2;
// with `layered`, one empty layer record whose count says whether the composite has
// transparency.
std::vector<std::uint8_t> document(std::int64_t channels, std::int64_t depth, std::optional<std::int64_t> layerCount,
                                   const Bytes& resources = {}) {
    // Without a layer count this stays empty and is written as a section of length 0.
    Bytes section;
    if (layerCount) {
        Bytes info;
        info.i16(*layerCount);
        // Each channel states 2 bytes, which is just its compression word. The four channels here
        // have to match the four that emptyChannels adds after the record.
        info.append(layerRecord(0, 0, 0, 0, {{0, 2}, {1, 2}, {2, 2}, {-1, 2}}, extraData()));
        info.append(emptyChannels(4));
        // The closing zero is the length of the global layer mask information, which is empty.
        section.i32(info.size()).append(info).i32(0);
    }
    Bytes b = header({.channels = channels, .height = 1, .width = 2, .depth = depth});
    b.i32(0).i32(resources.size()).append(resources).i32(section.size()).append(section);
    // One compression word serves the whole composite, and the channels follow one after another.
    // Three 8-bit channels give the bytes 1, 2, 11, 12, 21, 22.
    b.i16(0);
    for (std::int64_t c = 0; c < channels; ++c) {
        sample(b, depth, 10 * c + 1);
        sample(b, depth, 10 * c + 2);
    }
    return b;
}

Bytes unicodeNames(std::initializer_list<std::string_view> names) {
    Bytes body;
    for (const auto name : names) {
        // The count is in 16-bit units and includes any terminating zero that the caller put into
        // the name.
        body.i32(static_cast<std::int64_t>(name.size()));
        for (const char c : name) {
            // The cast keeps a negative char from being sign-extended. One unit per byte is enough
            // for the ASCII names used here.
            body.i16(static_cast<unsigned char>(c));
        }
    }
    return resource(1045, "", body);
}

Bytes pascalNames(std::initializer_list<std::string_view> names) {
    Bytes body;
    for (const auto name : names) {
        // The length takes a single byte, so a name must not exceed 255 bytes.
        body.pascal(name);
    }
    return resource(1006, "", body);
}

// The levels of a pixel as integers (floats times 100).
std::vector<std::int64_t> levels(const qic::AnyPixelBuffer& image, std::int64_t x) {
    std::vector<std::int64_t> out;
    // Uncompressed channel data is requested so that samples can be picked out by offset. They are
    // decoded below as big-endian.
    const auto channels = image->compressedChannels(false, qic::ChannelDataCompressionType::none,
                                                    qic::PredictionType::none, qic::IneffectiveCompression::keep);
    const std::size_t sampleBytes = static_cast<std::size_t>(image->bitDepth() / 8);
    for (const auto& c : channels) {
        // The offset has no row term, so x addresses the first row, which is all these one-row
        // images have.
        const std::uint8_t* p = c.data().data() + static_cast<std::size_t>(x) * sampleBytes;
        if (sampleBytes == 1) {
            out.push_back(p[0]);
        } else if (sampleBytes == 2) {
            out.push_back(p[0] << 8 | p[1]);
        } else {
            const auto bits = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
            // Rounding absorbs the error of the division by 100 in sample, so 0.11 comes back as
            // 11.
            out.push_back(std::lround(std::bit_cast<float>(bits) * 100.0f));
        }
    }
    return out;
}

} // namespace

TEST(PSDCompositeImage, threeChannelsAreOpaqueAtEveryDepth) {
    // The second number is full opacity as levels reports it: the largest integer of the depth, or
    // 1.0 times 100 for floats.
    for (const auto& [depth, opaque] : {std::pair{8, 255}, {16, 65535}, {32, 100}}) {
        SCOPED_TRACE(depth);
        const PSDWrapper psd(document(3, depth, std::nullopt));
        const auto composite = psd.compositeImage();
        ASSERT_TRUE(composite);
        EXPECT_EQ((*composite)->bitDepth(), depth);
        EXPECT_EQ(levels(*composite, 0), (std::vector<std::int64_t>{1, 11, 21, opaque}));
        EXPECT_EQ(levels(*composite, 1), (std::vector<std::int64_t>{2, 12, 22, opaque}));
        EXPECT_FALSE(psd.alphaChannels);
    }
}

TEST(PSDCompositeImage, theFourthChannelIsTransparencyOnlyWithANegativeLayerCount) {
    const PSDWrapper transparent(document(4, 16, -1));
    ASSERT_TRUE(transparent.compositeImage());
    // Colour darker than the white matte allows takes the darkest straight colour.
    EXPECT_EQ(levels(*transparent.compositeImage(), 1), (std::vector<std::int64_t>{0, 0, 0, 32}));
    EXPECT_FALSE(transparent.alphaChannels);

    // No layers at all and a positive count have the same effect: the fourth channel is not
    // transparency, the composite is opaque and the channel turns up as an alpha channel.
    for (const auto count : {std::optional<std::int64_t>(), std::optional<std::int64_t>(1)}) {
        const PSDWrapper extra(document(4, 8, count, unicodeNames({"Maske"})));
        EXPECT_EQ(levels(*extra.compositeImage(), 0), (std::vector<std::int64_t>{1, 11, 21, 255}));
        ASSERT_TRUE(extra.alphaChannels);
        ASSERT_EQ(extra.alphaChannels->size(), 1u);
        const PSDAlphaChannel& alpha = *(*extra.alphaChannels)[0];
        EXPECT_EQ(alpha.name, std::optional<std::string>("Maske"));
        ASSERT_TRUE(alpha.image);
        EXPECT_TRUE((*alpha.image)->isMonochrome());
        EXPECT_EQ(levels(*alpha.image, 1), (std::vector<std::int64_t>{32}));
    }
}

TEST(PSDCompositeImage, extraChannelsTakeTheirNamesFromTheFourthChannelOn) {
    // The lengths are passed explicitly because a constructor that takes a plain C string would
    // stop at the zero. The expected name includes the zero too, so the reader must keep it.
    const std::string transparency("Transparency\0", 13);
    const std::string second("Second\0", 7);
    struct Case {
        const char* name;
        Bytes resources;
        std::optional<std::string> expected;
    };
    // Of the five channels the fourth is transparency and the fifth is the extra one. The name
    // list starts at the fourth, so the extra channel takes the second name, and a list with one
    // name leaves it without any.
    const Case cases[] = {
        {"unicode", unicodeNames({transparency, second}), second},
        {"pascal only", pascalNames({"Transparency", "Pascal"}), "Pascal"},
        {"unicode wins", Bytes(pascalNames({"Transparency", "Pascal"})).append(unicodeNames({transparency, second})),
         second},
        {"empty unicode list wins", Bytes(pascalNames({"Transparency", "Pascal"})).append(resource(1045, "", {})),
         std::nullopt},
        {"too few names", unicodeNames({transparency}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PSDWrapper psd(document(5, 8, -1, c.resources));
        ASSERT_TRUE(psd.alphaChannels);
        ASSERT_EQ(psd.alphaChannels->size(), 1u);
        EXPECT_EQ((*psd.alphaChannels)[0]->name, c.expected);
        // Level 41 is 10 * 4 + 1, which proves that the image comes from the fifth channel and not
        // from the transparency.
        EXPECT_EQ(levels(*(*psd.alphaChannels)[0]->image, 0), (std::vector<std::int64_t>{41}));
    }
}

TEST(PSDCompositeImage, tooFewChannelsGiveNoComposite) {
    // A composite needs three colour channels, and a fourth when the layer count announces
    // transparency. Reading the file still succeeds in both cases.
    const PSDWrapper psd(document(2, 8, std::nullopt));
    EXPECT_FALSE(psd.compositeImage());
    const PSDWrapper withoutTransparency(document(3, 8, -1));
    EXPECT_FALSE(withoutTransparency.compositeImage());
}

TEST(PSDLayerImages, channelsThatDoNotMakeALayerAreRefused) {
    // The stated channel lengths and the data are passed separately, so callers must keep them in
    // step: a raw channel of one sample is 2 + 1 = 3 bytes long.
    const auto layerFile = [](const std::vector<std::pair<std::int64_t, std::int64_t>>& channels,
                              const Bytes& channelData, const Bytes& extra, PSDMacRect rect) {
        Bytes info;
        info.i16(1).append(layerRecord(rect.top, rect.left, rect.bottom, rect.right, channels, extra));
        info.append(channelData);
        Bytes section;
        section.i32(info.size()).append(info).i32(0);
        return file({}, {}, section);
    };
    const auto raw = [](std::size_t n, std::size_t samples) {
        Bytes b;
        for (std::size_t i = 0; i < n; ++i) {
            b.i16(0).zeros(samples);
        }
        return b;
    };
    Bytes mask;
    // The mask data is 20 bytes: four coordinates for a 1 x 1 rectangle, default colour, flags and
    // two bytes of padding.
    mask.i32(0).i32(0).i32(1).i32(1).u8(0).u8(0).zeros(2);
    Bytes masked;
    // This takes the place of extraData, with a filled mask part where that has a zero length.
    masked.i32(mask.size()).append(mask).i32(0).pascal("").zeros(3);
    // PSDError alone is caught here. An error of the pixel model passes through, which is why the
    // short rows below are checked with EXPECT_THROW instead.
    const auto errorOf = [](const std::vector<std::uint8_t>& bytes) -> std::optional<PSDErrorCode> {
        try {
            PSDWrapper read(bytes);
        } catch (const PSDError& e) {
            return e.code();
        }
        return std::nullopt;
    };
    const PSDMacRect one(0, 0, 1, 1);
    // Four colour channels, two colour channels, a mask without its channel.
    EXPECT_EQ(errorOf(layerFile({{0, 3}, {1, 3}, {2, 3}, {3, 3}, {-1, 3}}, raw(5, 1), extraData(), one)),
              PSDErrorCode::readInvalidImageData);
    EXPECT_EQ(errorOf(layerFile({{0, 3}, {1, 3}, {-1, 3}}, raw(3, 1), extraData(), one)),
              PSDErrorCode::readInvalidImageData);
    EXPECT_EQ(errorOf(layerFile({{0, 3}, {1, 3}, {2, 3}}, raw(3, 1), masked, one)), PSDErrorCode::readInvalidImageData);
    // An empty rectangle makes no image, whatever the channels hold.
    const PSDWrapper empty(layerFile({{0, 3}, {5, 3}}, raw(2, 1), extraData(), PSDMacRect(0, 0, 0, 0)));
    ASSERT_EQ(empty.layers.size(), 1u);
    EXPECT_FALSE(empty.layers[0]->contentImage);
    // Rows that decode short are the pixel model's error; a zip stream that does not
    // inflate is channel data that cannot be decoded.
    const PSDMacRect column(0, 0, 2, 1);
    Bytes shortRows = raw(2, 2);
    // The third channel is run-length coded, with byte counts 2 and 0 for its two rows. The bytes
    // 0 and 5 decode to one literal sample, so the second row yields nothing where one sample is
    // needed. Its length is 2 + 4 + 2 = 8.
    shortRows.i16(1).i16(2).i16(0).u8(0).u8(5);
    EXPECT_THROW(PSDWrapper(layerFile({{0, 4}, {1, 4}, {2, 8}}, shortRows, extraData(), column)), qic::ImageCoreError);
    Bytes badZip = raw(2, 2);
    // Compression 2 announces a zip stream, but the bytes 1, 2, 3, 4 do not begin with a valid
    // zlib header. With the compression word the channel is 6 bytes long.
    badZip.i16(2).u8(1).u8(2).u8(3).u8(4);
    EXPECT_EQ(errorOf(layerFile({{0, 4}, {1, 4}, {2, 6}}, badZip, extraData(), column)),
              PSDErrorCode::readInvalidImageData);
}
