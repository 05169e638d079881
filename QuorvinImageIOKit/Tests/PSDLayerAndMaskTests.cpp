#include <gtest/gtest.h>

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/Tests/PSDBytes.hpp"

using namespace qio;
using namespace qio::test;

namespace {

// A layer info body: the count, records of empty layers with the given ids and names,
// then their (empty) channel image data.
Bytes layerInfo(std::int64_t count, const std::vector<std::pair<std::int64_t, std::string>>& layers, bool big = false) {
    Bytes b;
    b.i16(count);
    for (const auto& [id, name] : layers) {
        Bytes extra;
        extra.i32(0).i32(0).pascal(name);
        extra.zeros((4 - (1 + name.size()) % 4) % 4);
        extra.append(layerBlock("lyid", Bytes().i32(id)));
        b.append(layerRecord(0, 0, 0, 0, {{0, 2}, {1, 2}, {2, 2}, {-1, 2}}, extra, big));
    }
    for (std::size_t i = 0; i < layers.size(); ++i) {
        b.append(emptyChannels(4));
    }
    return b;
}

// A document-level block with its pad to a multiple of 4.
Bytes documentBlock(std::string_view key, const Bytes& body, std::string_view signature = "8BIM", bool big = false) {
    Bytes b;
    b.text(signature).text(key).length(body.size(), signature == "8B64" || big).append(body);
    b.zeros(static_cast<std::size_t>((4 - body.size() % 4) % 4));
    return b;
}

// The section body after its length: layer info, global mask info, blocks.
Bytes section(const Bytes& info, const Bytes& blocks = {}, bool big = false,
              std::optional<Bytes> globalMask = Bytes()) {
    Bytes b;
    b.length(info.size(), big).append(info);
    if (globalMask) {
        b.i32(globalMask->size()).append(*globalMask);
    }
    b.append(blocks);
    return b;
}

PSDWrapper read(const Bytes& layerAndMask, const Bytes& resources = {}, bool big = false) {
    return PSDWrapper(file({.version = big ? 2 : 1}, resources, layerAndMask));
}

std::optional<PSDErrorCode> readError(const Bytes& layerAndMask) {
    try {
        (void)read(layerAndMask);
        return std::nullopt;
    } catch (const PSDError& e) {
        return e.code();
    }
}

std::vector<std::string> names(const PSDWrapper& psd) {
    std::vector<std::string> out;
    for (const auto& l : psd.layers) {
        out.push_back(l->name);
    }
    return out;
}

} // namespace

TEST(PSDLayerAndMask, emptySectionAndCounts) {
    const auto empty = read({});
    EXPECT_TRUE(empty.layers.empty());
    EXPECT_FALSE(empty.compositeImageHasAlphaChannel);

    const auto negative = read(section(layerInfo(-2, {{1, "a"}, {2, "b"}})));
    EXPECT_EQ(names(negative), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(negative.compositeImageHasAlphaChannel);
    EXPECT_EQ(negative.layers[1]->layerID, 2);

    const auto zero = read(section(layerInfo(0, {})));
    EXPECT_TRUE(zero.layers.empty());
    EXPECT_FALSE(zero.compositeImageHasAlphaChannel);
}

TEST(PSDLayerAndMask, laterLayerInfoBlockReplacesTheLayers) {
    const Bytes blocks = documentBlock("Lr32", layerInfo(1, {{9, "deep"}}));
    const auto psd = read(section(layerInfo(2, {{1, "a"}, {2, "b"}}), blocks));
    EXPECT_EQ(names(psd), std::vector<std::string>{"deep"});
}

TEST(PSDLayerAndMask, lengthWidthsOfDocumentBlocks) {
    // "8B64" has an 8-byte length in a PSD file.
    Bytes pattern;
    pattern.u8(1).u8(2).u8(3);
    const auto psd = read(section(layerInfo(0, {}), documentBlock("Patt", pattern, "8B64")));
    EXPECT_EQ(psd.patternData, (std::vector<std::uint8_t>{1, 2, 3}));

    // In a PSB file "8BIM" keeps a 4-byte length for ordinary keys ("Patt"); the keys that
    // editors write with long lengths there ("FMsk", "Lr16") take 8 bytes.
    Bytes psbBlocks;
    psbBlocks.append(documentBlock("FMsk", Bytes().zeros(8), "8BIM", true))
        .append(documentBlock("Patt", Bytes().zeros(8)))
        .append(documentBlock("Lr16", layerInfo(1, {{4, "x"}}, true), "8BIM", true));
    const auto big = read(section(layerInfo(0, {}, true), psbBlocks, true), {}, true);
    EXPECT_EQ(big.patternData, std::vector<std::uint8_t>(8, 0));
    EXPECT_EQ(names(big), std::vector<std::string>{"x"});
}

TEST(PSDLayerAndMask, patternsGlobalMaskAndSkippedBlocks) {
    Bytes first;
    first.u8(1).u8(2).u8(3); // 1 pad byte follows
    Bytes second;
    second.zeros(8); // no pad
    Bytes blocks;
    blocks.append(documentBlock("Patt", first))
        .append(documentBlock("FMsk", Bytes().zeros(5)))
        .append(documentBlock("Pat3", second))
        .append(documentBlock("artd", Bytes().zeros(4)));
    Bytes global;
    global.u8(7).u8(7).u8(7);
    const auto psd = read(section(layerInfo(0, {}), blocks, false, global));
    // Both pattern blocks, the first brought to a multiple of four before the second.
    EXPECT_EQ(psd.patternData, (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(psd.globalLayerMaskData, (std::vector<std::uint8_t>{7, 7, 7}));
    EXPECT_TRUE(psd.additionalLayerAndMaskInfo.empty());
}

TEST(PSDLayerAndMask, selectedLayersAreMarked) {
    Bytes ids;
    ids.i16(2).i32(5).i32(99);
    const auto psd = read(section(layerInfo(3, {{5, "a"}, {6, "b"}, {5, "c"}})), resource(1069, "", ids));
    EXPECT_TRUE(psd.layers[0]->selected);
    EXPECT_FALSE(psd.layers[1]->selected);
    EXPECT_TRUE(psd.layers[2]->selected);
}

TEST(PSDLayerAndMask, refusals) {
    struct Case {
        const char* name;
        Bytes layerAndMask;
        PSDErrorCode expected;
    };
    Bytes overrunInfo = layerInfo(1, {{1, "a"}});
    Bytes shortInfo;
    shortInfo.i32(overrunInfo.size() - 4).append(overrunInfo).i32(0);
    Bytes negativeBlock;
    negativeBlock.text("8BIM").text("FMsk").i32(-8);
    Bytes beyond;
    beyond.text("8BIM").text("Patt").i32(1 << 20);
    Bytes wrongSignature;
    wrongSignature.text("8BIX").text("Patt").i32(0);
    Bytes overrunBlock;
    overrunBlock.text("8BIM").text("Layr").i32(overrunInfo.size() - 4).append(overrunInfo);
    const Case cases[] = {
        {"layer info beyond its subsection", shortInfo, PSDErrorCode::readUnknownError},
        {"layer info beyond its block", section(layerInfo(0, {}), overrunBlock), PSDErrorCode::readUnknownError},
        {"negative block length", section(layerInfo(0, {}), negativeBlock), PSDErrorCode::readParameterError},
        {"block beyond the file", section(layerInfo(0, {}), beyond), PSDErrorCode::readUnexpectedEndOfFile},
        {"block signature", section(layerInfo(0, {}), wrongSignature), PSDErrorCode::readCorruptFile},
        {"more layers than bytes", section(Bytes().i16(30000)), PSDErrorCode::readUnexpectedEndOfFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readError(c.layerAndMask), c.expected);
    }
    // A section length beyond the file.
    Bytes f = header();
    f.i32(0).i32(0).i32(1000);
    EXPECT_THROW(PSDWrapper{f}, PSDError);
}

// Some writers leave the zero global layer mask length and its padding out of the section's
// declared length: the records and channel data lie inside it, and the image data follows
// the left-out zeros. Only that shortfall is read; any other one stays an error.
TEST(PSDLayerAndMask, sectionWithoutItsTailPadding) {
    // Wide enough that the zeros cannot pass for uncompressed image data.
    const Header h{.channels = 3, .height = 2, .width = 64};
    // Run-length image data: each row one repeat run of 64 samples; all row counts first, or
    // each channel's before its rows.
    const auto imageData = [&](std::size_t rowsCut, bool countsPerChannel = false) {
        Bytes b;
        b.i16(1);
        std::size_t rows = 3 * 2 - rowsCut;
        for (int channel = 0; channel < 3; ++channel) {
            if (countsPerChannel || channel == 0) {
                for (int i = 0; i < (countsPerChannel ? 2 : 3 * 2); ++i) {
                    b.i16(2);
                }
            }
            if (countsPerChannel) {
                for (int row = 0; row < 2 && rows > 0; ++row, --rows) {
                    b.u8(257 - 64).u8(0x40 + channel);
                }
            }
        }
        for (int channel = 0; channel < 3 && !countsPerChannel; ++channel) {
            for (int row = 0; row < 2 && rows > 0; ++row, --rows) {
                b.u8(257 - 64).u8(0x40 + channel);
            }
        }
        return b;
    };
    const Bytes info = layerInfo(1, {{1, "a"}});
    const auto fileWith = [&](const Bytes& tail, std::int64_t declaredShortBy, const Bytes& image) {
        Bytes body;
        body.i32(info.size()).append(info).append(tail);
        Bytes b = header(h);
        b.i32(0).i32(0).i32(body.size() - declaredShortBy).append(body).append(image);
        return std::vector<std::uint8_t>(b);
    };
    const auto errorOf = [](const std::vector<std::uint8_t>& bytes) -> std::optional<PSDErrorCode> {
        try {
            PSDWrapper psd(bytes);
            return std::nullopt;
        } catch (const PSDError& e) {
            return e.code();
        }
    };
    const Bytes zeroTail = Bytes().i32(0).zeros(2);

    const PSDWrapper psd(fileWith(zeroTail, 6, imageData(0)));
    EXPECT_EQ(names(psd), std::vector<std::string>{"a"});
    ASSERT_EQ(psd.imageDataChannelData.size(), 3u);
    EXPECT_EQ(psd.imageDataChannelData[2].scanlineByteCounts(), (std::vector<std::int64_t>{2, 2}));
    EXPECT_TRUE(psd.compositeImage().has_value());
    const PSDWrapper perChannel(fileWith(zeroTail, 6, imageData(0, true)));
    ASSERT_EQ(perChannel.imageDataChannelData.size(), 3u);
    EXPECT_EQ(perChannel.imageDataChannelData[2].scanlineByteCounts(), (std::vector<std::int64_t>{2, 2}));
    EXPECT_EQ(perChannel.imageDataChannelData[2].data(), psd.imageDataChannelData[2].data());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case refused[] = {
        // The image data itself is cut short: skipping the zeros cannot mend that.
        {"image data cut", fileWith(zeroTail, 6, imageData(1))},
        {"image data cut, counts per channel", fileWith(zeroTail, 6, imageData(1, true))},
        // What the declared length leaves out is not zeros.
        {"tail not zeros", fileWith(Bytes().i32(7).zeros(2), 6, imageData(0))},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(c.bytes), PSDErrorCode::readUnexpectedEndOfFile);
    }
    // A file cut inside the records' channel data is refused as before.
    auto cut = fileWith(zeroTail, 6, imageData(0));
    const auto recordsEnd = 26 + 4 + 4 + 4 + 4 + info.size() - 4;
    cut.resize(static_cast<std::size_t>(recordsEnd));
    EXPECT_EQ(errorOf(cut), PSDErrorCode::readUnexpectedEndOfFile);
}
