/*
 * Parses one layer record and later its channel bytes, and turns colour, transparency and mask
 * channels into pixel buffers. readLayerRecord() fills the rectangles, the mask flags and one
 * descriptor per channel with its id and stated length. readChannelImageData() depends on all of
 * these to find row counts and to decide what to decode or skip, so it has to run second. Tagged
 * blocks pass through one dispatcher that sets fields, keeps raw bytes or skips them. Malformed
 * input that is detected here ends in a PSDError, with the members read so far left in place.
 */
#include "QuorvinImageIOKit/PSD/PSDLayerWrapper.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Platform/foundation/Log.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDLimits_p.hpp"
#include "QuorvinImageIOKit/PSD/PSDPixelBuffers_p.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDText.hpp"

namespace qio {

namespace {

// One line per tagged block read, for whoever enables the category.
constexpr fnd::LogCategory psdReadingLog{PSDError::bundleIdentifier, "PSD"};

constexpr std::string_view signature8BIM = "8BIM";
constexpr std::string_view signature8B64 = "8B64";

bool isKeptLayerEffectsKey(std::string_view key) {
    return key == "fxrp" || key == "lrFX" || key == "lfx2" || key == "lmfx";
}

// Vector masks: the import rasterises them, and a writer may want the paths back. "sn2P"
// says whether the layer's straight edges lie on whole pixels, which the paths alone do not.
// With a shape's stroke ("vstk") and its content ("vscg"), which say how its pixels were drawn.
bool isKeptVectorMaskKey(std::string_view key) {
    return key == "vmsk" || key == "vsms" || key == "sn2P" || key == "vstk" || key == "vscg";
}

// Blocks that hold an adjustment's settings beside the block that names its kind: the
// brightness and contrast of the current (non-linear) form follow the legacy "brit".
bool isKeptAdjustmentSettingsKey(std::string_view key) { return key == "CgEd"; }

// User-info keys under which readLayerRecord() stores each channel's id and stated length for
// channelID() and statedLength() to read back.
constexpr std::string_view channelIDKey = "channelID";
constexpr std::string_view readLengthKey = "length";

std::int64_t userInfoInteger(const qic::AnyChannelData& channel, std::string_view key) {
    const auto found = channel.userInfo().find(key);
    if (found == channel.userInfo().end()) {
        return 0;
    }
    // any_cast does not convert: a value stored as another integer type reads as 0, just like a
    // missing key. For a channel id, 0 is also red, so the stored type matters.
    const auto* value = std::any_cast<std::int64_t>(&found->second);
    return value != nullptr ? *value : 0;
}

} // namespace

std::int64_t PSDLayerWrapper::channelID(const qic::AnyChannelData& channel) {
    return userInfoInteger(channel, channelIDKey);
}

std::int64_t PSDLayerWrapper::statedLength(const qic::AnyChannelData& channel) {
    return userInfoInteger(channel, readLengthKey);
}

void PSDLayerWrapper::setType(const PSDLayerType& type) {
    m_type = type;
    if (type.kind() != PSDLayerType::Kind::regular && type.kind() != PSDLayerType::Kind::sceneGroup) {
        pixelDataIrrelevantToAppearanceOfDocument = true;
    }
}

void PSDLayerWrapper::setPropertiesDictionary(PSDLayerProperties properties) {
    m_propertiesDictionary = std::move(properties);
    if (const auto found = m_propertiesDictionary.find(psdBlendModePropertyKey);
        found != m_propertiesDictionary.end()) {
        // The pointer form of any_cast gives null for a value of another type, so such an entry
        // leaves blendMode as it was instead of throwing.
        if (const auto* key = std::any_cast<PSDFourCharCode>(&found->second)) {
            blendMode = *key;
        }
    }
}

const PSDMacRect& PSDLayerWrapper::rectForChannel(std::int64_t channelID) const {
    switch (channelID) {
    case psdChannelUserMask:
        return maskRect;
    case psdChannelRealUserMask:
        return realMaskRect;
    // Colour, transparency and unknown ids all take their size from the layer's content rectangle.
    default:
        return contentsRect;
    }
}

void PSDLayerWrapper::readLayerRecord(PSDScanner& scanner, bool bigFile) {
    // Editors write fill and shape layers without pixels with inverted edges (bottom one
    // above top); such a rectangle holds no pixels and is read as empty at its top left.
    contentsRect.top = scanner.scanInt32();
    contentsRect.left = scanner.scanInt32();
    // Uses the top scanned just before, so the order of these reads matters: a top of 10 with a
    // bottom of 4 is stored as 10 to 10.
    contentsRect.bottom = std::max(contentsRect.top, scanner.scanInt32());
    contentsRect.right = std::max(contentsRect.left, scanner.scanInt32());
    const std::int64_t channelCount = scanner.scanInt16();
    if (channelCount < 0) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    // An entry is a 2-byte id and a length of 4 bytes, or 8 in a big file, so 3 channels need 18
    // or 30 bytes. The count is compared with the bytes left before memory is reserved for it.
    const std::int64_t channelEntryBytes = bigFile ? 10 : 6;
    if (channelCount * channelEntryBytes > scanner.bytesRemaining()) {
        throwPSDError(PSDErrorCode::readUnexpectedEndOfFile);
    }
    channelInfo.reserve(static_cast<std::size_t>(channelCount));
    for (std::int64_t i = 0; i < channelCount; ++i) {
        // Channels have no component type outside the depths 8, 16 and 32.
        qic::AnyChannelData channel = detail::makeStoredChannel(m_bitDepth, {}, PSDCompressionType::uncompressed);
        channel.userInfo().insert_or_assign(std::string(channelIDKey), std::any(scanner.scanInt16()));
        channel.userInfo().insert_or_assign(std::string(readLengthKey),
                                            std::any(bigFile ? scanner.scanInt64() : scanner.scanInt32()));
        channelInfo.push_back(std::move(channel));
    }
    if (scanner.scanFourCharCode() != signature8BIM) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    blendMode = scanner.scanFourCharCode();
    // The byte's range 0 to 255 becomes 0.0 to 1.0; 128 gives about 0.502.
    opacity = static_cast<double>(scanner.scanUInt8()) / 255.0;
    clipping = scanner.scanUInt8() != 0;
    const std::int64_t flags = scanner.scanUInt8();
    // Sets one bit only. An "lspf" block later in the record replaces the whole value.
    if (flags & 0x01) {
        lockFlags |= 1;
    }
    // The bit is inverted: when set, it hides the layer.
    visible = (flags & 0x02) == 0;
    // Bit 0x10 counts only when 0x08 is set as well; otherwise the earlier value stays. Tagged
    // blocks come later, so a group, divider, artboard or adjustment block still sets the mark to
    // true through setType().
    if (flags & 0x08) {
        pixelDataIrrelevantToAppearanceOfDocument = (flags & 0x10) != 0;
    }
    scanner.skip(1);
    const std::int64_t extraLength = scanner.scanInt32();
    // Bounds the rest of the record: each part below is read only while the scanner stands before
    // it. A negative length puts it behind the scanner, so no part is read and the last check
    // throws; a part that runs past it is caught there too.
    const std::int64_t end = scanner.offset() + extraLength;

    if (scanner.offset() < end) {
        readLayerMaskData(scanner);
    }
    if (scanner.offset() < end) {
        const std::int64_t n = scanner.scanInt32();
        // A length of zero leaves layerBlendingRanges unset rather than holding an empty vector.
        if (n > 0) {
            layerBlendingRanges = scanner.scanData(n);
        }
    }
    if (scanner.offset() < end) {
        const std::int64_t before = scanner.offset();
        name = scanner.scanPascalString();
        // The length byte and the name are padded together to a multiple of 4.
        const std::int64_t fieldBytes = scanner.offset() - before;
        // A field of 6 bytes skips 2. A field of 8 gives (4 - 0) % 4 = 0, which is why the outer
        // remainder is needed.
        scanner.skip((4 - fieldBytes % 4) % 4);
    }
    while (scanner.offset() < end) {
        readAdditionalLayerInformation(scanner, bigFile);
    }
    if (scanner.offset() != end) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
}

void PSDLayerWrapper::readLayerMaskData(PSDScanner& scanner) {
    const std::int64_t n = scanner.scanInt32();
    // A record without a mask states a length of 0 here; hasLayerMask then stays false and the
    // mask fields keep their defaults.
    if (n <= 0) {
        return;
    }
    const std::int64_t start = scanner.offset();
    hasLayerMask = true;
    maskRect = scanner.scanMacRect();
    maskDefaultColor = static_cast<double>(scanner.scanUInt8()) / 255.0;
    const std::int64_t flags = scanner.scanUInt8();
    maskIsPositionedRelativeToLayer = (flags & 0x01) != 0;
    maskDisabled = (flags & 0x02) != 0;
    maskCameFromRenderingOtherData = (flags & 0x08) != 0;
    // The first rectangle, colour and flags take 16 + 1 + 1 = 18 bytes, and the real mask repeats
    // them in another order, which makes 36.
    if (n >= 36) {
        hasRealFlags = true;
        const std::int64_t realFlags = scanner.scanUInt8();
        realMaskIsPositionedRelativeToLayer = (realFlags & 0x01) != 0;
        realMaskDisabled = (realFlags & 0x02) != 0;
        realMaskCameFromRenderingOtherData = (realFlags & 0x08) != 0;
        realMaskDefaultColor = static_cast<double>(scanner.scanUInt8()) / 255.0;
        realMaskRect = scanner.scanMacRect();
    }
    // The parameter bits decide how many bytes follow, one for a density and eight for a feather,
    // in this fixed order. A value of 0x03 means a density and a feather of the user mask, 9 bytes
    // after the bit byte.
    if (flags & 0x10) {
        const std::int64_t parameters = scanner.scanUInt8();
        if (parameters & 0x01) {
            maskHasUserMaskDensity = true;
            userMaskDensity = static_cast<double>(scanner.scanUInt8()) / 255.0;
        }
        if (parameters & 0x02) {
            maskHasUserMaskFeather = true;
            userMaskFeather = scanner.scanFloat64();
        }
        if (parameters & 0x04) {
            maskHasVectorMaskDensity = true;
            vectorMaskDensity = static_cast<double>(scanner.scanUInt8()) / 255.0;
        }
        if (parameters & 0x08) {
            maskHasVectorMaskFeather = true;
            vectorMaskFeather = scanner.scanFloat64();
        }
    }
    // A 20-byte block has 2 bytes left after its 18 bytes of fields, which are padding. More than
    // 3 left over means data that was not understood, and the record is refused.
    const std::int64_t rest = start + n - scanner.offset();
    if (rest > 3) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    scanner.skip(rest);
}

void PSDLayerWrapper::readAdditionalLayerInformation(PSDScanner& scanner, bool bigFile) {
    const PSDFourCharCode signature = scanner.scanFourCharCode();
    const bool longLength = signature == signature8B64;
    if (!longLength && signature != signature8BIM) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    const PSDFourCharCode key = scanner.scanFourCharCode();
    psdReadingLog.log([&] {
        return detail::debugQuoted("Signature " + signature.debugDescription() + " Key " + key.debugDescription());
    });
    // The width of the length field depends on the signature, the key and the file form, so the
    // signature and key have to be read first.
    const std::int64_t length = detail::hasLongLength(signature.rawValue(), key.rawValue(), bigFile)
                                    ? scanner.scanInt64()
                                    : scanner.scanInt32();
    // Checked before any use, so that no position below is computed from a hostile length.
    if (length < 0) {
        throwPSDError(PSDErrorCode::readParameterError);
    }
    if (length > scanner.bytesRemaining()) {
        throwPSDError(PSDErrorCode::readUnexpectedEndOfFile);
    }
    const std::int64_t start = scanner.offset();
    const std::string& k = key.rawValue();

    if (k == "iOpa") {
        fillOpacity = static_cast<double>(scanner.scanUInt8()) / 255.0;
        scanner.setOffset(start + length);
    } else if (k == "luni") {
        // Replaces the Pascal name, which was read earlier in the record. The jump to the stated
        // end also passes whatever follows the text inside the block.
        name = scanner.scanUnicodeString();
        scanner.setOffset(start + length);
    } else if (k == "lyid") {
        layerID = scanner.scanInt32();
    } else if (k == "lclr") {
        // The label is the first 2 of 8 bytes; the other 6 are passed unread.
        colorLabel = scanner.scanInt16();
        scanner.skip(6);
    } else if (k == "lspf") {
        lockFlags = scanner.scanUInt32();
    } else if (k == "lsct") {
        readSectionDividerSetting(scanner, length);
    } else if (const auto adjustment = psdAdjustmentLayerType(k)) {
        // The block both names the layer's kind and holds its settings, so its bytes are kept
        // beside the type. If a key occurs twice, the later block replaces the earlier one.
        setType(PSDLayerType::adjustmentLayer(*adjustment));
        taggedData.insert_or_assign(key, scanner.scanData(length));
    } else if (k == "artb") {
        setType(PSDLayerType::artboard());
        taggedData.insert_or_assign(key, scanner.scanData(length));
    } else if (isKeptLayerEffectsKey(k) || isKeptVectorMaskKey(k) || isKeptAdjustmentSettingsKey(k)) {
        taggedData.insert_or_assign(key, scanner.scanData(length));
    } else {
        // A key not handled above does not stop the reading, but its contents are gone: nothing of
        // it is kept in taggedData.
        scanner.skip(length);
    }
    // Blocks are padded to an even size, and the stated length leaves the filler out: a length of
    // 5 is followed by 1 more byte.
    if (length % 2 != 0) {
        scanner.skip(1);
    }
}

void PSDLayerWrapper::readSectionDividerSetting(PSDScanner& scanner, std::int64_t length) {
    const std::int64_t sectionType = scanner.scanInt32();
    switch (sectionType) {
    case 0:
        break;
    case 1:
    case 2:
        // Only a layer that is still regular becomes a group. An "artb" or adjustment block read
        // earlier keeps its kind, and expanded then keeps its value; one read later replaces the
        // group kind through setType().
        if (m_type.kind() == PSDLayerType::Kind::regular) {
            setType(PSDLayerType::group());
            expanded = sectionType == 1;
        }
        break;
    case 3:
        setType(PSDLayerType::sectionDivider());
        break;
    default:
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    // The section type, signature and blend key take 4 bytes each, hence 12, and the subtype makes
    // 16. A shorter block leaves the blend mode from the record's fixed fields in place.
    if (length >= 12) {
        if (scanner.scanFourCharCode() != signature8BIM) {
            throwPSDError(PSDErrorCode::readCorruptFile);
        }
        blendMode = scanner.scanFourCharCode();
    }
    if (length >= 16) {
        // Goes into subtype alone; type() still says group for such a layer.
        subtype = scanner.scanInt32() == 1 ? PSDLayerType::sceneGroup() : PSDLayerType::regular();
    }
}

void PSDLayerWrapper::readChannelImageData(PSDScanner& scanner, bool bigFile, PSDStoredChannels stored) {
    const std::int64_t sampleBytes = detail::bytesPerSample(m_bitDepth);
    const std::int64_t countBytes = bigFile ? 4 : 2;
    for (qic::AnyChannelData& channel : channelInfo) {
        const std::int64_t id = channelID(channel);
        const std::int64_t code = scanner.scanUInt16();
        const auto compression = psdCompressionTypeFromRawValue(code);
        if (!compression) {
            throwPSDError(PSDErrorCode::readUnsupportedImageCompression);
        }
        channel.setCompressionType(channelDataCompression(*compression));
        channel.setPredictionType(channelDataPrediction(*compression));
        // The stated length counts the 2-byte compression code just read: 1002 leaves 1000 bytes
        // for row counts and data.
        std::int64_t remaining = statedLength(channel) - 2;
        const PSDMacRect& rect = rectForChannel(id);
        std::vector<std::int64_t>& counts = channel.scanlineByteCounts();
        // Row counts exist only for RLE; with the other compressions the list stays empty.
        counts.clear();
        if (*compression == PSDCompressionType::rle) {
            const std::int64_t rows = rect.height();
            // The table of row counts must fit both the channel's own length and the bytes left,
            // checked before reserve(). 100 rows take 200 bytes, or 400 in a big file.
            if (rows * countBytes > remaining) {
                throwPSDError(PSDErrorCode::readParameterError);
            }
            if (rows * countBytes > scanner.bytesRemaining()) {
                throwPSDError(PSDErrorCode::readUnexpectedEndOfFile);
            }
            counts.reserve(static_cast<std::size_t>(rows));
            for (std::int64_t row = 0; row < rows; ++row) {
                const std::int64_t count = bigFile ? scanner.scanInt32() : scanner.scanInt16();
                if (count < 0) {
                    throwPSDError(PSDErrorCode::readCorruptFile);
                }
                counts.push_back(count);
            }
            remaining -= rows * countBytes;
        }
        // Only the channels that become pixels are decoded; their size is bounded by what
        // their bytes can hold.
        const bool decoded = id >= psdChannelTransparency || (id == psdChannelUserMask && hasLayerMask) ||
                             (id == psdChannelRealUserMask && hasRealFlags);
        // Skipping still moves the scanner past the channel's bytes, so that the next channel's
        // compression code is read at the right place.
        if (decoded || stored == PSDStoredChannels::kept) {
            channel.data() = scanner.scanData(remaining);
        } else {
            scanner.skip(remaining);
        }
        if (decoded && !rect.isEmpty()) {
            detail::checkDecodedSize(rect.width(), rect.height(), sampleBytes, *compression, remaining);
        }
    }
    // The images are built only after the loop, because a colour buffer needs several channels at
    // once and buildContentImage() reorders channelInfo, which the loop walks in file order.
    if (!contentsRect.isEmpty()) {
        buildContentImage();
    }
    if (hasLayerMask && !maskRect.isEmpty()) {
        buildMaskImage();
    }
    if (hasRealFlags && !realMaskRect.isEmpty()) {
        buildRealMaskImage();
    }
    if (stored != PSDStoredChannels::kept) {
        for (auto& channel : channelInfo) {
            // The pixels are decoded by now, so the stored bytes go to the scanner and leave an
            // empty vector behind. The swap below frees the row counts' memory, which clear()
            // would keep reserved.
            scanner.giveBack(std::exchange(channel.data(), {}));
            std::vector<std::int64_t>().swap(channel.scanlineByteCounts());
        }
    }
}

void PSDLayerWrapper::buildContentImage() {
    // Ascending ids put 0, 1 and 2 in the order red, green, blue, whatever order the file had.
    // channelInfo stays sorted afterwards, so this must not run before all channel data is read.
    std::stable_sort(channelInfo.begin(), channelInfo.end(),
                     [](const auto& a, const auto& b) { return channelID(a) < channelID(b); });
    // The stored channels are lent to the decode, not copied: a large layer's compressed
    // bytes are in memory once.
    std::vector<qic::AnyChannelData*> lent;
    qic::AnyChannelData* transparency = nullptr;
    for (auto& channel : channelInfo) {
        const std::int64_t id = channelID(channel);
        if (id >= psdChannelRed) {
            lent.push_back(&channel);
        } else if (id == psdChannelTransparency && transparency == nullptr) {
            transparency = &channel;
        }
    }
    // Only red, green and blue make a colour layer.
    if (lent.size() != 3) {
        throwPSDError(PSDErrorCode::readInvalidImageData);
    }
    std::vector<qic::AnyChannelData> channels;
    channels.reserve(4);
    for (auto* channel : lent) {
        channels.push_back(std::move(*channel));
    }
    // Transparency goes last in both lists, so that equal indices mean the same channel when they
    // are handed back.
    if (transparency != nullptr) {
        lent.push_back(transparency);
        channels.push_back(std::move(*transparency));
    } else {
        // Without stored transparency the layer counts as fully opaque. This made channel has no
        // entry in lent, as it belongs to no descriptor.
        channels.push_back(detail::opaqueChannel(m_bitDepth, contentsRect.width(), contentsRect.height()));
    }
    // Returns the lent channels on leaving the function, also when makeColorBuffer() throws;
    // channelInfo would otherwise be left with moved-from descriptors, and the mask builders look
    // up ids in it. It is declared after both vectors, so it is destroyed before them.
    struct GiveBack {
        std::vector<qic::AnyChannelData*>& to;
        std::vector<qic::AnyChannelData>& from;
        ~GiveBack() {
            // Runs over the lenders, not the channels: with a made opaque channel there are 3 of
            // the former and 4 of the latter, and the fourth is dropped.
            for (std::size_t i = 0; i < to.size(); ++i) {
                *to[i] = std::move(from[i]);
            }
        }
    } giveBack{lent, channels};
    contentImage = detail::makeColorBuffer(m_bitDepth, contentsRect.size(), channels);
}

void PSDLayerWrapper::buildMaskImage() {
    const auto mask = std::find_if(channelInfo.begin(), channelInfo.end(),
                                   [](const auto& c) { return channelID(c) == psdChannelUserMask; });
    // Reached only for a mask with a non-empty rectangle, so a record that describes a mask but
    // has no channel -2 is an error.
    if (mask == channelInfo.end()) {
        throwPSDError(PSDErrorCode::readInvalidImageData);
    }
    // The channel is found by id and read in place, so the sorting done for the content does not
    // matter here.
    maskImage = detail::makeGrayBuffer(m_bitDepth, maskRect.size(), *mask);
}

void PSDLayerWrapper::buildRealMaskImage() {
    const auto mask = std::find_if(channelInfo.begin(), channelInfo.end(),
                                   [](const auto& c) { return channelID(c) == psdChannelRealUserMask; });
    // The long mask form also comes without a real mask channel; only a channel makes pixels.
    if (mask != channelInfo.end()) {
        // Sized by realMaskRect, which can differ from maskRect. Without a channel -3,
        // realMaskImage stays unset and no error is raised.
        realMaskImage = detail::makeGrayBuffer(m_bitDepth, realMaskRect.size(), *mask);
    }
}

} // namespace qio
