/*
 * Feeds whole files, assembled in memory, to PSDWrapper and checks what it exposes or which error
 * it raises. Parsing happens in the constructor, so a test either constructs a wrapper and reads
 * its fields or passes the bytes to wrapperReadError and compares the code. The tests follow the
 * order of the file: header, colour mode data, image resources. The last one moves data between
 * two wrappers that were made without a file.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/Tests/PSDBytes.hpp"

using namespace qio;
using namespace qio::test;

namespace {

// An empty result means the bytes were read without a PSDError; the wrapper itself is discarded.
std::optional<PSDErrorCode> wrapperReadError(const std::vector<std::uint8_t>& bytes) {
    try {
        PSDWrapper wrapper(bytes);
        return std::nullopt;
    } catch (const PSDError& e) {
        return e.code();
    }
}

std::vector<std::uint8_t> withResources(const Bytes& resources) { return file({}, resources, {}); }

} // namespace

TEST(PSDHeader, refusals) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        PSDErrorCode expected;
    };
    const auto whole = file({}, {}, {});
    // A whole header has 26 bytes, so 25 is one short. Modes 1 and 4 are refused as unsupported,
    // while 6, 10 and -1, which psdColorModeFromRawValue does not know, count as corruption. The
    // cases with a bad size or channel count add three zero section lengths and a 16-bit zero by
    // hand, so they carry no pixel data for the declared size.
    const Case cases[] = {
        {"empty file", {}, PSDErrorCode::readUnexpectedEndOfFile},
        {"25 bytes", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 25),
         PSDErrorCode::readUnexpectedEndOfFile},
        {"3 bytes", {'8', 'B', 'P'}, PSDErrorCode::readUnexpectedEndOfFile},
        {"signature", Bytes().text("8BPX").zeros(22), PSDErrorCode::readCorruptFile},
        {"version 3", file({.version = 3}, {}, {}), PSDErrorCode::readUnknownFileVersion},
        {"version 0", file({.version = 0}, {}, {}), PSDErrorCode::readUnknownFileVersion},
        {"mode 4", file({.mode = 4}, {}, {}), PSDErrorCode::readUnsupportedColorMode},
        {"mode 1", file({.mode = 1}, {}, {}), PSDErrorCode::readUnsupportedColorMode},
        {"mode 6", file({.mode = 6}, {}, {}), PSDErrorCode::readCorruptFile},
        {"mode 10", file({.mode = 10}, {}, {}), PSDErrorCode::readCorruptFile},
        {"mode -1", file({.mode = -1}, {}, {}), PSDErrorCode::readCorruptFile},
        {"width above the limit", header({.height = 1, .width = 300001}).i32(0).i32(0).i32(0).i16(0),
         PSDErrorCode::readCorruptFile},
        {"negative height", header({.height = -1}).i32(0).i32(0).i32(0).i16(0), PSDErrorCode::readCorruptFile},
        {"depth 1 in RGB", file({.depth = 1}, {}, {}), PSDErrorCode::readCorruptFile},
        {"negative channel count", header({.channels = -1}).i32(0).i32(0).i32(0).i16(0), PSDErrorCode::readCorruptFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapperReadError(c.bytes), c.expected);
    }
}

TEST(PSDHeader, fieldsOfAValidFile) {
    const PSDWrapper psd(file({.version = 2, .channels = 3, .height = 3, .width = 5, .depth = 16}, {}, {}));
    EXPECT_TRUE(psd.bigFile);
    EXPECT_EQ(psd.numberOfChannels, 3);
    EXPECT_EQ(psd.imageWidth, 5);
    EXPECT_EQ(psd.imageHeight, 3);
    EXPECT_EQ(psd.bitDepth, 16);
    EXPECT_EQ(psd.colorMode, PSDColorMode::rgb);
    ASSERT_EQ(psd.imageDataChannelData.size(), 3u);
    // A row of 5 pixels at 2 bytes each is 10 bytes, and 3 rows make 30 for one channel.
    EXPECT_EQ(psd.imageDataChannelData[0].data().size(), 30u);
    // A header of no channels and no pixels passes the structure, but the image file layer
    // cannot open such a document for its metadata.
    EXPECT_EQ(wrapperReadError(file({.channels = 0, .height = 0, .width = 0}, {}, {})), PSDErrorCode::readUnknownError);
}

TEST(PSDColorModeData, negativeLengthIsIgnoredAndPositiveLengthKept) {
    // The structure reads on after a length of -7 (a negative length taken as a count
    // would be refused with readParameterError); the image file layer then refuses the
    // file for its metadata.
    Bytes negative = header();
    negative.i32(-7).i32(0).i32(0).append(rawImageData());
    EXPECT_EQ(wrapperReadError(negative), PSDErrorCode::readUnknownError);

    Bytes kept = header();
    // Three is an odd length and no pad byte follows it: the next section length starts right
    // after the third value.
    kept.i32(3).u8(1).u8(2).u8(3).i32(0).i32(0).append(rawImageData());
    const PSDWrapper b(kept);
    EXPECT_EQ(b.colorModeData, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(PSDImageResources, namesTakeTwoTwoAndFourBytes) {
    // Each resource is followed by a 1005 block; a wrong name padding would misplace it.
    for (const char* name : {"", "a", "ab", "abc"}) {
        SCOPED_TRACE(name);
        Bytes body;
        body.u8(7).u8(8);
        Bytes res = resource(1026, name, body);
        // The length byte counts towards the padding to an even size: an empty name and "a" take 2
        // bytes, "ab" and "abc" take 4. The other terms are signature, identifier, body size and
        // the two body bytes.
        const std::size_t nameBytes = 1 + std::strlen(name);
        EXPECT_EQ(res.size(), 4 + 2 + static_cast<std::int64_t>(nameBytes + nameBytes % 2) + 4 + 2);
        const PSDWrapper psd(withResources(res));
        ASSERT_EQ(psd.imageResources.size(), 1u);
        EXPECT_EQ(psd.imageResources[0].identifier, 1026);
        EXPECT_EQ(psd.imageResources[0].name, name);
        EXPECT_EQ(psd.imageResources[0].data, (std::vector<std::uint8_t>{7, 8}));
    }
}

TEST(PSDImageResources, keptBodiesExcludeThePadByte) {
    Bytes odd;
    odd.u8(1).u8(2).u8(3);
    Bytes empty;
    // The three-byte body is followed by one pad byte that its size does not count. If the reader
    // did not skip it, the signature of resource 2000 would be misplaced.
    const PSDWrapper psd(withResources(Bytes().append(resource(1026, "name", odd)).append(resource(2000, "", empty))));
    ASSERT_EQ(psd.imageResources.size(), 2u);
    EXPECT_EQ(psd.imageResources[0].name, "name");
    EXPECT_EQ(psd.imageResources[0].data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(psd.imageResources[1].data.empty());
}

TEST(PSDImageResources, decodedResources) {
    Bytes resolution;
    // Two groups of four values, horizontal then vertical: whole part, fraction, resolution unit,
    // size unit. 300 with fraction 0x8000 reads as 300 + 32768 / 65535, a little over 300.5.
    resolution.i16(72).i16(0).i16(1).i16(1).i16(300).i16(0x8000).i16(2).i16(2);
    // Of the two 1006 blocks the later list replaces the earlier one, so "old" disappears. The two
    // 1069 blocks further down behave differently: their identifiers are joined to 5, 6, 7.
    Bytes pascalNames1;
    pascalNames1.pascal("old");
    Bytes pascalNames2;
    pascalNames2.pascal("Alpha 1").pascal("Alpha 2");
    Bytes unicode;
    // The count of 2 includes the zero unit, which stays part of the name.
    unicode.i32(2).i16('A').i16(0);
    Bytes ids1;
    ids1.i16(1).i32(5);
    Bytes ids2;
    ids2.i16(2).i32(6).i32(7);
    Bytes r;
    r.append(resource(1005, "", resolution))
        .append(resource(1006, "", pascalNames1))
        .append(resource(1006, "", pascalNames2))
        .append(resource(1045, "", unicode))
        .append(resource(1024, "", Bytes().i16(3)))
        .append(resource(1037, "", Bytes().i32(120)))
        .append(resource(1049, "", Bytes().i32(45)))
        .append(resource(1042, "", Bytes().u8(0)))
        .append(resource(1044, "", Bytes().i32(77)))
        .append(resource(1069, "", ids1))
        .append(resource(1069, "", ids2))
        .append(resource(1060, "", Bytes().text("<xmp/>")))
        .append(resource(1036, "", Bytes().zeros(5)));
    const PSDWrapper psd(withResources(r));
    EXPECT_EQ(psd.hRes, 72.0);
    EXPECT_EQ(psd.hResUnit, 1);
    EXPECT_EQ(psd.widthUnit, 1);
    EXPECT_DOUBLE_EQ(psd.vRes, 300.0 + 32768.0 / 65535.0);
    EXPECT_EQ(psd.vResUnit, 2);
    EXPECT_EQ(psd.heightUnit, 2);
    EXPECT_EQ(psd.alphaChannelsPascalNames, (std::vector<std::string>{"Alpha 1", "Alpha 2"}));
    EXPECT_EQ(psd.alphaChannelsUnicodeNames, (std::vector<std::string>{std::string("A\0", 2)}));
    EXPECT_EQ(psd.targetLayerIndex, 3);
    EXPECT_EQ(psd.globalLightAngle, 120);
    EXPECT_EQ(psd.globalLightAltitude, 45);
    EXPECT_FALSE(psd.enableLayerEffects);
    EXPECT_EQ(psd.minimumNewLayerID, 77);
    EXPECT_EQ(psd.selectedLayerIDs, (std::vector<std::int64_t>{5, 6, 7}));
    EXPECT_TRUE(psd.imageResources.empty()); // metadata and thumbnails are dropped
}

TEST(PSDImageResources, refusals) {
    struct Case {
        const char* name;
        Bytes resources;
        PSDErrorCode expected;
    };
    Bytes wrongSignature;
    wrongSignature.text("MeSa").i16(1000).i16(0).i32(0);
    Bytes negativeOdd;
    negativeOdd.text("8BIM").i16(1026).i16(0).i32(-3);
    Bytes tooLong;
    tooLong.text("8BIM").i16(1026).i16(0).i32(1000);
    Bytes emptyProfile = resource(1039, "", {});
    Bytes badProfile = resource(1039, "", Bytes().zeros(16));
    // The 1005 block declares 8 bytes. The resource after it supplies enough bytes for the longer
    // read to succeed, so the error comes from passing the declared size and not from the end of
    // the file.
    Bytes overrun = resource(1005, "", Bytes().zeros(8))
                        .append(resource(1026, "", Bytes().zeros(12))); // its decoder reads 16 bytes
    const Case cases[] = {
        {"signature", wrongSignature, PSDErrorCode::readCorruptFile},
        {"negative odd size", negativeOdd, PSDErrorCode::readParameterError},
        {"size beyond the file", tooLong, PSDErrorCode::readUnexpectedEndOfFile},
        {"empty ICC profile", emptyProfile, PSDErrorCode::readCorruptFile},
        {"unusable ICC profile", badProfile, PSDErrorCode::readCorruptFile},
        {"decoder beyond its size", overrun, PSDErrorCode::readCorruptFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapperReadError(withResources(c.resources)), c.expected);
    }
    // A length that goes back before the start of the file.
    Bytes backwards = header();
    // The position after this length is 26 + 4 + 4 = 34, and moving by -100 would lead to -66.
    backwards.i32(0).i32(-100);
    EXPECT_EQ(wrapperReadError(backwards), PSDErrorCode::readParameterError);
}

TEST(PSDImageResources, sectionEndWinsOverWhatTheBlocksConsumed) {
    // The declared length ends inside the block: the position still goes to the declared
    // end after the block, where the layer section length must then be found. The structure
    // reads to its end (a misplaced position would fail it with a structural error); only
    // the image file layer refuses the file for its metadata.
    Bytes r = resource(1026, "", Bytes().zeros(6));
    Bytes f = header();
    // The block has 4 + 2 + 2 + 4 + 6 = 18 bytes and 15 are declared. Reading goes on at the last
    // three body bytes, which together with the first byte of the next zero still form a length of
    // 0.
    f.i32(0).i32(r.size() - 3).append(r).i32(0).append(rawImageData());
    EXPECT_EQ(wrapperReadError(f), PSDErrorCode::readUnknownError);
    EXPECT_TRUE(PSDWrapper(withResources({})).imageResources.empty());
}

TEST(PSDAuxiliaryFileData, absentValuesKeepAllButTheGlobalMask) {
    PSDWrapper target;
    target.colorModeData = std::vector<std::uint8_t>{1};
    target.globalLayerMaskData = std::vector<std::uint8_t>{2};
    PSDWrapper source;
    source.imageResources.push_back({1026, "x", {3}});
    // The source has neither colour mode data nor a global mask. The first absence leaves the
    // target's value alone, the second clears it, so a transfer from a wrapper without a mask
    // loses the target's mask.
    target.setAuxiliaryFileData(source.auxiliaryFileData());
    EXPECT_EQ(target.colorModeData, std::vector<std::uint8_t>{1});
    EXPECT_FALSE(target.globalLayerMaskData);
    ASSERT_EQ(target.imageResources.size(), 1u);
    EXPECT_EQ(target.imageResources[0].identifier, 1026);
}
