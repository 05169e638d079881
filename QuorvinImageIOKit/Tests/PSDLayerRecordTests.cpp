/*
 * Builds PSD and PSB layer records byte by byte, lets PSDLayerWrapper parse them through a
 * PSDScanner, and compares the fields, tagged blocks, channel data, images and error codes with
 * values worked out by hand. Well-formed extra data mostly goes through readRecord, malformed
 * records through recordError, which turns a thrown PSDError into a comparable code. The channel
 * tests append sample data to the record and go on with the same scanner and layer, because the
 * rectangles and stated lengths from the record decide how that data is split. The logging test
 * changes the process-wide log sink and category list, so it resets both at its end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/foundation/Log.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDLayerWrapper.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/Tests/PSDBytes.hpp"

using namespace qio;
using namespace qio::test;

namespace {

// Reads one record of the given extra data and checks that the scanner ends at its end.
PSDLayerWrapper readRecord(const Bytes& extra, bool big = false) {
    // The one channel states a length of 2, but no channel data follows the record. Reading a
    // record therefore must not check channel lengths against the bytes that are left.
    const std::vector<std::uint8_t> bytes = layerRecord(0, 0, 4, 4, {{0, 2}}, extra, big);
    PSDScanner scanner(bytes);
    PSDLayerWrapper layer(8);
    layer.readLayerRecord(scanner, big);
    // A field read with the wrong width or padding leaves the offset short or long even when the
    // values look right. This is EXPECT rather than ASSERT because fatal assertions need a
    // function that returns void.
    EXPECT_EQ(scanner.offset(), scanner.length());
    return layer;
}

// Gives the code of the PSDError that reading the record throws, or nullopt when it is read
// without error. Nullopt never equals a code, so a record that is wrongly accepted fails the
// comparison in the caller. Exceptions of other types are not caught here and fail the test by
// themselves.
std::optional<PSDErrorCode> recordError(const std::vector<std::uint8_t>& bytes, bool big = false) {
    PSDScanner scanner(bytes);
    PSDLayerWrapper layer(8);
    try {
        layer.readLayerRecord(scanner, big);
        return std::nullopt;
    } catch (const PSDError& e) {
        return e.code();
    }
}

// Wraps mask data into complete extra data: mask length, mask, blending ranges of length 0, then
// an empty name. The name takes one length byte and three bytes of padding, 4 in all.
Bytes withMask(const Bytes& mask) {
    Bytes b;
    b.i32(mask.size()).append(mask).i32(0).pascal("").zeros(3);
    return b;
}

} // namespace

TEST(PSDLayerRecord, fieldsOfTheFixedPart) {
    Bytes record;
    // Rectangle 1, 2, 11, 22 in the order top, left, bottom, right, then a channel count of 2 and
    // an id with a 4-byte length for each: id -1 with 2 bytes, id 0 with 10 bytes.
    record.i32(1).i32(2).i32(11).i32(22).i16(2).i16(-1).i32(2).i16(0).i32(10);
    // The flags byte 0x1B sets bits 0, 1, 3 and 4. Bit 0 gives lockFlags 1, bit 1 hides the layer,
    // and bits 3 and 4 together mark the pixel data as irrelevant. The last i32 is the length of
    // the extra data.
    record.text("8BIM").text("mul ").u8(128).u8(1).u8(0x1B).u8(0).i32(0);
    PSDScanner scanner(record.bytes());
    PSDLayerWrapper layer(16);
    layer.readLayerRecord(scanner, false);
    EXPECT_EQ(layer.contentsRect, PSDMacRect(1, 2, 11, 22));
    ASSERT_EQ(layer.channelInfo.size(), 2u);
    EXPECT_EQ(PSDLayerWrapper::channelID(layer.channelInfo[0]), -1);
    EXPECT_EQ(PSDLayerWrapper::statedLength(layer.channelInfo[0]), 2);
    EXPECT_EQ(PSDLayerWrapper::statedLength(layer.channelInfo[1]), 10);
    EXPECT_EQ(layer.blendMode, PSDFourCharCode("mul "));
    EXPECT_DOUBLE_EQ(layer.opacity, 128.0 / 255.0);
    EXPECT_TRUE(layer.clipping);
    EXPECT_EQ(layer.lockFlags, 1);
    EXPECT_FALSE(layer.visible);
    EXPECT_TRUE(layer.pixelDataIrrelevantToAppearanceOfDocument); // flags 0x18
    // Extra data of length 0: nothing else.
    EXPECT_EQ(layer.name, "");
    EXPECT_FALSE(layer.hasLayerMask);
    EXPECT_FALSE(layer.layerBlendingRanges);
    EXPECT_TRUE(layer.taggedData.empty());
}

TEST(PSDLayerRecord, invertedContentRectangleIsReadAsEmpty) {
    // Bottom 4 lies above top 5 and right 6 lies left of left 7. Each is raised to the opposite
    // edge, so the origin stays at 5, 7 and height and width become 0.
    const std::vector<std::uint8_t> bytes = layerRecord(5, 7, 4, 6, {{0, 2}}, extraData());
    PSDScanner scanner(bytes);
    PSDLayerWrapper layer(8);
    layer.readLayerRecord(scanner, false);
    EXPECT_EQ(layer.contentsRect, PSDMacRect(5, 7, 5, 7));
    EXPECT_TRUE(layer.contentsRect.isEmpty());
    // Mask rectangles stay strict.
    Bytes mask;
    // Top 5 with bottom 0 is inverted in the same way, yet here it is an error. The length is a
    // regular 20 bytes, 16 for the rectangle plus 4, so the rectangle alone causes the refusal.
    mask.i32(5).i32(0).i32(0).i32(0).u8(0).u8(0).zeros(2);
    Bytes extra;
    extra.i32(mask.size()).append(mask).i32(0).pascal("").zeros(3);
    EXPECT_EQ(recordError(layerRecord(0, 0, 1, 1, {}, extra)), PSDErrorCode::readCorruptFile);
}

TEST(PSDLayerRecord, flagBit4CountsOnlyWithBit3) {
    Bytes record = layerRecord(0, 0, 0, 0, {}, {});
    auto bytes = record.bytes();
    // Offset 28 is the flags byte: 16 bytes of rectangle, 2 of channel count with no channels
    // after it, 4 of signature, 4 of blend key, then opacity and clipping. The sum holds only for
    // a record without channels. 0x10 sets bit 4 and leaves bit 3 clear.
    bytes[16 + 2 + 4 + 4 + 2] = 0x10;
    PSDScanner scanner(bytes);
    PSDLayerWrapper layer(8);
    layer.readLayerRecord(scanner, false);
    EXPECT_FALSE(layer.pixelDataIrrelevantToAppearanceOfDocument);
}

TEST(PSDLayerRecord, channelLengthsAreEightBytesInPSB) {
    // 5000000000 does not fit into 32 bits. A reader that took 4 bytes would get the upper half,
    // 1, and then read the following id from the wrong place, which the check of id -2 would also
    // catch.
    const std::vector<std::uint8_t> bytes = layerRecord(0, 0, 1, 1, {{0, 5000000000}, {-2, 3}}, extraData(), true);
    PSDScanner scanner(bytes);
    PSDLayerWrapper layer(8);
    layer.readLayerRecord(scanner, true);
    ASSERT_EQ(layer.channelInfo.size(), 2u);
    EXPECT_EQ(PSDLayerWrapper::statedLength(layer.channelInfo[0]), 5000000000);
    EXPECT_EQ(PSDLayerWrapper::channelID(layer.channelInfo[1]), -2);
}

TEST(PSDLayerRecord, maskDataOf20And36Bytes) {
    Bytes short20;
    // 51 / 255 gives the default color 0.2. Flags 0x0B set bits 0, 1 and 3: positioned relative to
    // the layer, disabled, and rendered from other data. Only 2 bytes remain after them, so there
    // is no room for real-mask fields.
    short20.i32(1).i32(2).i32(3).i32(4).u8(51).u8(0x0B).zeros(2);
    const auto a = readRecord(withMask(short20));
    EXPECT_TRUE(a.hasLayerMask);
    EXPECT_EQ(a.maskRect, PSDMacRect(1, 2, 3, 4));
    EXPECT_DOUBLE_EQ(a.maskDefaultColor, 0.2);
    EXPECT_TRUE(a.maskIsPositionedRelativeToLayer);
    EXPECT_TRUE(a.maskDisabled);
    EXPECT_TRUE(a.maskCameFromRenderingOtherData);
    EXPECT_FALSE(a.hasRealFlags);

    Bytes long36;
    // The real-mask fields are flags 0x02, color 255 and a second rectangle. Bit 1 is set and bit
    // 0 is clear, so the real mask is disabled but not relative, while the flags of the first mask
    // are all clear. The fields end at byte 36 and two zero bytes follow, which the reader
    // accepts.
    long36.i32(0).i32(0).i32(5).i32(5).u8(255).u8(0x00).u8(0x02).u8(255).i32(1).i32(1).i32(6).i32(7).zeros(2);
    const auto b = readRecord(withMask(long36));
    EXPECT_TRUE(b.hasRealFlags);
    EXPECT_TRUE(b.realMaskDisabled);
    EXPECT_FALSE(b.realMaskIsPositionedRelativeToLayer);
    EXPECT_DOUBLE_EQ(b.realMaskDefaultColor, 1.0);
    EXPECT_EQ(b.realMaskRect, PSDMacRect(1, 1, 6, 7));

    // Real-mask fields come before the parameters; the test for them is the length alone.
    Bytes withParameters;
    // Mask flag 0x10 announces parameters. They start at byte 36, after the real-mask rectangle,
    // not directly after the flags.
    withParameters.i32(0).i32(0).i32(5).i32(5).u8(0).u8(0x10).u8(0).u8(0).i32(0).i32(0).i32(2).i32(2);
    // 0x0F selects all four parameters in the order user density, user feather, vector density,
    // vector feather. Densities are single bytes, 102 / 255 = 0.4 and 204 / 255 = 0.8. Feathers
    // are the bit patterns of 64-bit floating-point numbers, here 2.0 and 1.0.
    withParameters.u8(0x0F).u8(102).i64(0x4000000000000000).u8(204).i64(0x3FF0000000000000).zeros(2);
    const auto c = readRecord(withMask(withParameters));
    EXPECT_TRUE(c.hasRealFlags);
    EXPECT_EQ(c.realMaskRect, PSDMacRect(0, 0, 2, 2));
    EXPECT_TRUE(c.maskHasUserMaskDensity);
    EXPECT_DOUBLE_EQ(c.userMaskDensity, 0.4);
    EXPECT_TRUE(c.maskHasUserMaskFeather);
    EXPECT_EQ(c.userMaskFeather, 2.0);
    EXPECT_TRUE(c.maskHasVectorMaskDensity);
    EXPECT_DOUBLE_EQ(c.vectorMaskDensity, 0.8);
    EXPECT_EQ(c.vectorMaskFeather, 1.0);
}

TEST(PSDLayerRecord, namesArePaddedToFourAndReplacedByTheUnicodeName) {
    for (const char* name : {"abc", "abcd", ""}) {
        SCOPED_TRACE(name);
        Bytes extra;
        extra.i32(0).i32(0).pascal(name);
        // The length byte counts towards the padding: "abc" fills 4 bytes and needs none, "abcd"
        // takes 5 and gets 3 more, and the empty name takes 1 and also gets 3.
        const std::size_t field = 1 + std::strlen(name);
        // The outer remainder turns a padding of 4 into 0 when the field is already aligned.
        extra.zeros((4 - field % 4) % 4);
        // The 8 bytes subtracted are the two zero lengths of the mask and the blending ranges.
        EXPECT_EQ(extra.size() - 8, std::strlen(name) == 3 ? 4 : (std::strlen(name) == 4 ? 8 : 4));
        EXPECT_EQ(readRecord(extra).name, name);
    }
    Bytes luni;
    // A count of 2 UTF-16 units, then the units. U+00E9 becomes the two UTF-8 bytes C3 A9 and x
    // stays one byte, so the name has 3 bytes.
    luni.i32(2).i16(0x00E9).i16('x');
    Bytes extra;
    extra.i32(0).i32(0).pascal("abc").append(layerBlock("luni", luni));
    EXPECT_EQ(readRecord(extra).name, "\xC3\xA9x");
    Bytes emptyLuni;
    // A luni block with a count of 0 still wins over the Pascal name, so "abc" is replaced by an
    // empty name.
    emptyLuni.i32(0);
    Bytes extra2;
    extra2.i32(0).i32(0).pascal("abc").append(layerBlock("luni", emptyLuni));
    EXPECT_EQ(readRecord(extra2).name, "");
}

TEST(PSDLayerRecord, blendingRanges) {
    Bytes none;
    // A negative length counts as no ranges and consumes nothing. The name directly after it must
    // still be found, which the end check in readRecord confirms.
    none.i32(0).i32(-4).pascal("").zeros(3);
    EXPECT_FALSE(readRecord(none).layerBlendingRanges);
    Bytes some;
    // The ranges are kept as raw bytes and are not padded: the name starts right after the third
    // byte.
    some.i32(0).i32(3).u8(1).u8(2).u8(3).pascal("").zeros(3);
    EXPECT_EQ(readRecord(some).layerBlendingRanges, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(PSDLayerRecord, additionalLayerInformation) {
    Bytes blocks;
    blocks.append(layerBlock("lyid", Bytes().i32(42)))
        .append(layerBlock("lclr", Bytes().i16(3).zeros(6)))
        .append(layerBlock("lspf", Bytes().i32(0x80000000)))
        .append(layerBlock("iOpa", Bytes().u8(51).zeros(3)))
        .append(layerBlock("fxrp", Bytes().zeros(16)))
        .append(layerBlock("lfx2", Bytes().u8(9)))            // odd length: one pad byte
        .append(layerBlock("shmd", Bytes().zeros(6), "8B64")) // skipped, 8-byte length
        .append(layerBlock("FMsk", Bytes().zeros(10)));
    const auto layer = readRecord(extraData(blocks));
    EXPECT_EQ(layer.layerID, 42);
    EXPECT_EQ(layer.colorLabel, 3);
    // The same field that the flags byte fills in the fixed part; here it holds the whole 32-bit
    // value of the lspf block.
    EXPECT_EQ(layer.lockFlags, 0x80000000);
    EXPECT_DOUBLE_EQ(layer.fillOpacity, 0.2);
    // Two of the eight blocks are kept as raw bytes. The lfx2 entry holds one byte, so the pad
    // byte is skipped without becoming part of the data.
    EXPECT_EQ(layer.taggedData.size(), 2u);
    EXPECT_EQ(layer.taggedData.at(PSDFourCharCode("lfx2")), std::vector<std::uint8_t>{9});
    EXPECT_EQ(layer.type(), PSDLayerType::regular());
}

// The line per tagged block goes to the reader's log category, never to standard output.
TEST(PSDLayerRecord, aLineForEveryTaggedBlockGoesToTheLogOnlyWhenEnabled) {
    Bytes blocks;
    blocks.append(layerBlock("lyid", Bytes().i32(42))).append(layerBlock("shmd", Bytes().zeros(6), "8B64"));
    std::vector<std::string> lines;
    // Setting a sink hands back the former one, which is kept so that it can be restored below.
    const fnd::LogSink previous = fnd::setLogSink([&](const fnd::LogCategory& c, std::string_view line) {
        EXPECT_EQ(c.subsystem, PSDError::bundleIdentifier);
        // The text is copied into a string, because a string_view does not keep the characters
        // alive after the call.
        lines.emplace_back(line);
    });
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        lines.clear();
        // Categories are named as subsystem and category joined by a colon. The empty list of the
        // first pass must silence the reader completely.
        fnd::setEnabledLogCategories(enabled ? "com.quorvin-it.QuorvinImageIOKit:PSD" : "");
        testing::internal::CaptureStdout();
        (void)readRecord(extraData(blocks));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Two lines for two blocks: shmd is logged as well, although its content is skipped.
        ASSERT_EQ(lines.size(), enabled ? 2u : 0u);
        if (enabled) {
            EXPECT_NE(lines[0].find("8BIM"), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find("lyid"), std::string::npos) << lines[0];
            EXPECT_NE(lines[1].find("8B64"), std::string::npos) << lines[1];
            EXPECT_NE(lines[1].find("shmd"), std::string::npos) << lines[1];
        }
    }
    fnd::setEnabledLogCategories("");
    fnd::setLogSink(previous);
}

TEST(PSDLayerRecord, kindsFromBlocks) {
    const auto adjustment = readRecord(extraData(layerBlock("curv", Bytes().zeros(4))));
    EXPECT_EQ(adjustment.type(), PSDLayerType::adjustmentLayer(PSDAdjustmentLayerType::curves));
    EXPECT_TRUE(adjustment.pixelDataIrrelevantToAppearanceOfDocument);
    EXPECT_EQ(adjustment.taggedData.at(PSDFourCharCode("curv")).size(), 4u);
    // Both sides are adjustment layers, so this shows that the comparison includes the kind of
    // adjustment.
    EXPECT_NE(adjustment.type(), PSDLayerType::adjustmentLayer(PSDAdjustmentLayerType::levels));

    // Brightness and contrast: the legacy block names the kind, the descriptor after it holds
    // the current settings; both reach the adjustment.
    Bytes brightness;
    brightness.append(layerBlock("brit", Bytes().zeros(8))).append(layerBlock("CgEd", Bytes().i32(16).zeros(6)));
    const auto brightened = readRecord(extraData(brightness));
    EXPECT_EQ(brightened.type(), PSDLayerType::adjustmentLayer(PSDAdjustmentLayerType::brightnessContrast));
    EXPECT_EQ(brightened.taggedData.at(PSDFourCharCode("brit")).size(), 8u);
    ASSERT_TRUE(brightened.taggedData.contains(PSDFourCharCode("CgEd")));
    EXPECT_EQ(brightened.taggedData.at(PSDFourCharCode("CgEd")).size(), 10u);

    const auto artboard = readRecord(extraData(layerBlock("artb", Bytes().zeros(2))));
    EXPECT_EQ(artboard.type(), PSDLayerType::artboard());
    EXPECT_TRUE(artboard.pixelDataIrrelevantToAppearanceOfDocument);

    Bytes openGroup;
    // Section type 1 is an open group. The signature and blend key are optional in the block, and
    // where they are present the key replaces the blend mode from the record.
    openGroup.i32(1).text("8BIM").text("pass");
    const auto group = readRecord(extraData(layerBlock("lsct", openGroup)));
    EXPECT_EQ(group.type(), PSDLayerType::group());
    EXPECT_TRUE(group.expanded);
    EXPECT_EQ(group.blendMode, PSDFourCharCode("pass"));
    EXPECT_EQ(group.subtype, PSDLayerType::regular());

    Bytes scene;
    // Section type 2 is a closed group. The fourth field, 1, makes the subtype a scene group,
    // while the type itself remains group; without that field the subtype is regular, as above.
    scene.i32(2).text("8BIM").text("norm").i32(1);
    const auto closed = readRecord(extraData(layerBlock("lsct", scene)));
    EXPECT_EQ(closed.type(), PSDLayerType::group());
    EXPECT_FALSE(closed.expanded);
    EXPECT_EQ(closed.subtype, PSDLayerType::sceneGroup());

    // A section divider, type 3, may consist of the 4-byte type alone.
    const auto divider = readRecord(extraData(layerBlock("lsct", Bytes().i32(3))));
    EXPECT_EQ(divider.type(), PSDLayerType::sectionDivider());

    // A group setting on an adjustment keeps the adjustment but takes the blend key.
    Bytes adjustmentThenGroup;
    adjustmentThenGroup.append(layerBlock("levl", Bytes().zeros(2)))
        .append(layerBlock("lsct", Bytes().i32(1).text("8BIM").text("scrn")));
    const auto both = readRecord(extraData(adjustmentThenGroup));
    EXPECT_EQ(both.type(), PSDLayerType::adjustmentLayer(PSDAdjustmentLayerType::levels));
    EXPECT_EQ(both.blendMode, PSDFourCharCode("scrn"));
}

TEST(PSDLayerRecord, settingTheTypeMarksPixelsIrrelevantForGood) {
    PSDLayerWrapper layer(8);
    // The scene group has to come first: once a type has set the flag, no later setType call here
    // clears it, so a check for false would no longer tell anything.
    layer.setType(PSDLayerType::sceneGroup());
    EXPECT_FALSE(layer.pixelDataIrrelevantToAppearanceOfDocument);
    layer.setType(PSDLayerType::group());
    EXPECT_TRUE(layer.pixelDataIrrelevantToAppearanceOfDocument);
    layer.setType(PSDLayerType::regular());
    EXPECT_TRUE(layer.pixelDataIrrelevantToAppearanceOfDocument);
}

TEST(PSDLayerRecord, refusals) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        PSDErrorCode expected;
    };
    Bytes wrongBlendSignature;
    wrongBlendSignature.i32(0).i32(0).i32(0).i32(0).i16(0).text("8BIX").text("norm").zeros(4).i32(0);
    Bytes negativeChannels;
    negativeChannels.i32(0).i32(0).i32(0).i32(0).i16(-1);
    Bytes hugeChannelCount;
    // 30000 channels would need 180000 bytes of ids and lengths, and none follow.
    hugeChannelCount.i32(0).i32(0).i32(0).i32(0).i16(30000);
    Bytes maskLeftover;
    // After the rectangle, color and flags, 6 of the 24 bytes remain. No flag announces parameters
    // and the real-mask fields would need 18, so the bytes fit no known layout.
    maskLeftover.i32(0).i32(0).i32(1).i32(1).u8(0).u8(0).zeros(6);
    Bytes maskShort;
    // Stated below as 20 bytes long. Flags 0x10 announce parameters, and 0x03 asks for a density
    // of 1 byte and a feather of 8. The density fills byte 20, so the feather crosses the end of
    // the mask. Its bytes do exist in the data, hence a parameter error and not an unexpected end
    // of file.
    maskShort.i32(0).i32(0).i32(1).i32(1).u8(0).u8(0x10).u8(0x03).u8(0).zeros(8);
    // Used twice: its first 10 bytes alone serve as a record that ends within the 16-byte
    // rectangle, and below it is the extra data of a full record.
    Bytes blockPastEnd = extraData(layerBlock("lyid", Bytes().i32(1)));
    // The expected codes keep different failures apart. A negative block length is a parameter
    // error, a length beyond the file is an unexpected end of file, and wrong signatures or
    // section types are corruption.
    const Case cases[] = {
        {"blend signature", wrongBlendSignature, PSDErrorCode::readCorruptFile},
        {"negative channel count", negativeChannels, PSDErrorCode::readCorruptFile},
        {"channel count beyond the file", hugeChannelCount, PSDErrorCode::readUnexpectedEndOfFile},
        {"mask with 6 bytes left over", layerRecord(0, 0, 1, 1, {}, withMask(maskLeftover)),
         PSDErrorCode::readCorruptFile},
        {"mask fields beyond the mask", layerRecord(0, 0, 1, 1, {}, Bytes().i32(20).append(maskShort).i32(0).zeros(4)),
         PSDErrorCode::readParameterError},
        {"block signature", layerRecord(0, 0, 1, 1, {}, extraData(layerBlock("lyid", Bytes().i32(1), "8BIX"))),
         PSDErrorCode::readCorruptFile},
        {"section type 4", layerRecord(0, 0, 1, 1, {}, extraData(layerBlock("lsct", Bytes().i32(4)))),
         PSDErrorCode::readCorruptFile},
        {"section divider signature",
         layerRecord(0, 0, 1, 1, {}, extraData(layerBlock("lsct", Bytes().i32(1).text("8BIX").text("norm")))),
         PSDErrorCode::readCorruptFile},
        {"negative block length",
         layerRecord(0, 0, 1, 1, {}, extraData(Bytes().text("8BIM").text("iOpa").i32(-4).zeros(8))),
         PSDErrorCode::readParameterError},
        {"block length beyond the file",
         layerRecord(0, 0, 1, 1, {}, extraData(Bytes().text("8BIM").text("luni").i32(400))),
         PSDErrorCode::readUnexpectedEndOfFile},
        {"truncated", std::vector<std::uint8_t>(blockPastEnd.bytes().begin(), blockPastEnd.bytes().begin() + 10),
         PSDErrorCode::readUnexpectedEndOfFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordError(c.bytes), c.expected);
    }
    // A block that runs past the end of the extra data.
    auto bytes = layerRecord(0, 0, 1, 1, {}, blockPastEnd).bytes();
    // With no channels the length of the extra data starts at byte 30: rectangle, channel count,
    // signature, blend key, then the four single bytes for opacity, clipping, flags and filler.
    const std::size_t extraLengthAt = 16 + 2 + 4 + 4 + 4;
    // Lowers the last, least significant byte of the big-endian length by 2. The block now ends 2
    // bytes after the extra data but still inside the file, so the error is corruption and not an
    // unexpected end of file.
    bytes[extraLengthAt + 3] = static_cast<std::uint8_t>(bytes[extraLengthAt + 3] - 2);
    EXPECT_EQ(recordError(bytes), PSDErrorCode::readCorruptFile);
}

TEST(PSDChannelImageData, storedChannels) {
    // Mask rectangle 3 rows high, real mask 1 row, contents 2 rows.
    Bytes mask;
    // The three heights differ on purpose. RLE data starts with one byte count per row, so taking
    // the rows of channel -2 or -3 from the wrong rectangle would shift everything after it.
    mask.i32(0).i32(0).i32(3).i32(1).u8(0).u8(0).u8(0).u8(0).i32(0).i32(0).i32(1).i32(1).zeros(2);
    Bytes extra;
    extra.i32(mask.size()).append(mask).i32(0).pascal("").zeros(3);
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "PSB" : "PSD");
        const std::int64_t countBytes = big ? 4 : 2;
        // Row counts take 2 bytes in a PSD and 4 in a PSB.
        const auto rowCount = [big](Bytes& b, std::int64_t v) { big ? b.i32(v) : b.i16(v); };
        Bytes data;
        data.i16(0).u8(7).u8(8); // channel 0: raw 1 x 2 samples
        data.i16(1);
        rowCount(data, 2);
        rowCount(data, 2);
        // Each row is a PackBits run: header 0 means one literal byte follows. The rows therefore
        // decode to 5 and 6.
        data.u8(0).u8(5).u8(0).u8(6); // channel 1: RLE, 2 rows
        // channel -2: RLE, 3 rows of 2 bytes each
        data.i16(1);
        for (int r = 0; r < 3; ++r) {
            rowCount(data, 2);
        }
        data.u8(0).u8(9).u8(0).u8(9).u8(0).u8(9);
        // channel -3: RLE, 1 row
        data.i16(1);
        rowCount(data, 2);
        data.u8(0).u8(4);
        data.i16(0).u8(1).u8(2); // channel 2: raw
        // Stated lengths include the 2-byte compression code, the row counts and the data. For a
        // PSD that makes 2 + 4 + 4 = 10 here, 14 for the mask and 6 for the real mask; for a PSB
        // it is 14, 20 and 8.
        const std::int64_t rleLength = 2 + 2 * countBytes + 4;
        const std::int64_t maskLength = 2 + 3 * countBytes + 6;
        const std::int64_t realLength = 2 + countBytes + 2;
        Bytes record =
            layerRecord(0, 0, 2, 1, {{0, 4}, {1, rleLength}, {-2, maskLength}, {-3, realLength}, {2, 4}}, extra, big);
        Bytes all = record;
        all.append(data);
        PSDScanner scanner(all.bytes());
        PSDLayerWrapper layer(8);
        layer.readLayerRecord(scanner, big);
        layer.readChannelImageData(scanner, big);
        EXPECT_EQ(scanner.offset(), scanner.length());
        // Sorted by id once the content image is built; the channels stay compressed.
        ASSERT_EQ(layer.channelInfo.size(), 5u);
        std::vector<std::int64_t> ids;
        for (const auto& c : layer.channelInfo) {
            ids.push_back(PSDLayerWrapper::channelID(c));
        }
        // The file order was 0, 1, -2, -3, 2. The indexes used below refer to the sorted order, so
        // channelInfo[2] is channel 0 and channelInfo[1] is the mask.
        EXPECT_EQ(ids, (std::vector<std::int64_t>{-3, -2, 0, 1, 2}));
        EXPECT_EQ(layer.channelInfo[2].compressionType(), qic::ChannelDataCompressionType::none);
        EXPECT_EQ(layer.channelInfo[2].data(), (std::vector<std::uint8_t>{7, 8}));
        EXPECT_EQ(layer.channelInfo[3].compressionType(), qic::ChannelDataCompressionType::rle);
        EXPECT_EQ(layer.channelInfo[3].scanlineByteCounts(), (std::vector<std::int64_t>{2, 2}));
        EXPECT_EQ(layer.channelInfo[3].data(), (std::vector<std::uint8_t>{0, 5, 0, 6}));
        EXPECT_EQ(layer.channelInfo[1].scanlineByteCounts().size(), 3u);
        EXPECT_EQ(layer.channelInfo[0].scanlineByteCounts().size(), 1u);
        // Top row first in the file, bottom-left origin in the buffers; no transparency
        // channel makes the layer opaque.
        ASSERT_TRUE(layer.contentImage);
        const auto* content = layer.contentImage->as<qic::SurfacePixelBuffer<qic::PixelARGB8>>();
        ASSERT_NE(content, nullptr);
        const auto argb = [&](std::int64_t y) {
            const auto p = content->subscript(0, y).value();
            return std::vector<int>{p.alphaComponent, p.redComponent, p.greenComponent, p.blueComponent};
        };
        // y = 1 is the top row, made of the first sample of channels 0, 1 and 2: red 7, green 5,
        // blue 1.
        EXPECT_EQ(argb(1), (std::vector<int>{255, 7, 5, 1}));
        EXPECT_EQ(argb(0), (std::vector<int>{255, 8, 6, 2}));
        ASSERT_TRUE(layer.maskImage);
        const auto* mask = layer.maskImage->as<qic::PixelBuffer<qic::PixelGray8>>();
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->size(), (qic::IntegralSize{1, 3}));
        EXPECT_EQ(mask->subscript(0, 2).value().grayComponent, 9);
    }
}

TEST(PSDChannelImageData, refusals) {
    struct Case {
        const char* name;
        std::int64_t height;
        std::int64_t width;
        std::int64_t length;
        Bytes data;
        PSDErrorCode expected;
    };
    // Lengths are checked before anything is expanded. Four RLE rows need 2 + 8 bytes, but 6 are
    // stated. A raw 100 x 100 channel needs 10000 bytes and has 2. Two PackBits bytes yield at
    // most 128 samples, far from 100000. Ten bytes of zip data cannot reach 900 million samples,
    // as deflate expands by little more than a thousand to one.
    const Case cases[] = {
        {"compression 4", 1, 1, 3, Bytes().i16(4).u8(0), PSDErrorCode::readUnsupportedImageCompression},
        {"no room for the row counts", 4, 1, 6, Bytes().i16(1).zeros(8), PSDErrorCode::readParameterError},
        {"data beyond the file", 1, 1, 50, Bytes().i16(0).u8(1), PSDErrorCode::readUnexpectedEndOfFile},
        {"stated length below 2", 0, 0, 0, Bytes().i16(0), PSDErrorCode::readParameterError},
        {"negative row count", 1, 1, 6, Bytes().i16(1).i16(-2).zeros(2), PSDErrorCode::readCorruptFile},
        {"raw data smaller than the rectangle", 100, 100, 4, Bytes().i16(0).zeros(2), PSDErrorCode::readCorruptFile},
        {"RLE data that cannot expand to the rectangle", 1, 100000, 6, Bytes().i16(1).i16(2).u8(0x81).u8(0),
         PSDErrorCode::readCorruptFile},
        {"zip data that cannot expand to the rectangle", 30000, 30000, 12, Bytes().i16(2).zeros(10),
         PSDErrorCode::readCorruptFile},
        {"code beyond the file", 1, 1, 2, Bytes().u8(0), PSDErrorCode::readUnexpectedEndOfFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes all = layerRecord(0, 0, c.height, c.width, {{0, c.length}}, extraData());
        all.append(c.data);
        PSDScanner scanner(all.bytes());
        PSDLayerWrapper layer(8);
        // Stays outside the try block: the record itself is valid in every case, and an error
        // thrown here must not pass for the expected one.
        layer.readLayerRecord(scanner, false);
        try {
            layer.readChannelImageData(scanner, false);
            ADD_FAILURE() << "no error";
        } catch (const PSDError& e) {
            EXPECT_EQ(e.code(), c.expected) << e.what();
        }
    }
}

TEST(PSDChannelImageData, emptyChannelWithEmptyRectangle) {
    // A stated length of 2 covers just the compression code, so each channel is valid with no data
    // at all when the rectangle is empty.
    Bytes all = layerRecord(0, 0, 0, 0, {{0, 2}, {-1, 2}}, extraData());
    all.append(emptyChannels(2));
    PSDScanner scanner(all.bytes());
    PSDLayerWrapper layer(32);
    layer.readLayerRecord(scanner, false);
    layer.readChannelImageData(scanner, false);
    EXPECT_TRUE(layer.channelInfo[0].data().empty());
    EXPECT_EQ(scanner.offset(), scanner.length());
}
