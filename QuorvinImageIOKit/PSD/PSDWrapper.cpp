/*
 * Reads a Photoshop document into a PSDWrapper and rebuilds its merged image on request. The
 * sections are scanned in file order, each step leaving the scanner where the next one begins. The
 * header's version, depth and dimensions steer the later parsing, and the sign of the layer count
 * decides whether the fourth merged channel is transparency, which the image data, alpha channel
 * and composite code all depend on. Alpha channels and metadata are derived after the scan. The
 * add methods append to the same lists that reading fills.
 */
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"

#include "Platform/compression/CompressionError.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "QuorvinImageIOKit/PSD/PSDCompositeMatte_p.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDImageResourceIDs_p.hpp"
#include "QuorvinImageIOKit/PSD/PSDLimits_p.hpp"
#include "QuorvinImageIOKit/PSD/PSDPixelBuffers_p.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"

namespace qio {

namespace {

constexpr std::string_view fileSignature = "8BPS";
constexpr std::string_view wrapperPhotoshopImageType = "com.adobe.photoshop-image";
constexpr std::string_view wrapperSignature8BIM = "8BIM";
constexpr std::string_view wrapperSignature8B64 = "8B64";

using namespace detail;

// Resources that are dropped: metadata that ImageIO carries, thumbnails, version
// information and obsolete forms.
bool isDroppedResource(std::int64_t id) {
    switch (id) {
    case 1000:
    case 1003:
    case 1007:
    case 1020:
    case 1023:
    case 1027:
    case 1028:
    case 1033:
    case 1036:
    case 1038:
    case 1057:
    case 1058:
    case 1059:
    case 1060:
        return true;
    default:
        return false;
    }
}

// Blocks under these keys hold the same structure as the section's own layer info, so
// readLayerInfo parses both.
bool isLayerInfoKey(std::string_view key) { return key == "Layr" || key == "Lr16" || key == "Lr32"; }
bool isPatternKey(std::string_view key) { return key == "Patt" || key == "Pat2" || key == "Pat3"; }

// A byte codec's refusal while channels become pixels is channel data that cannot be decoded.
template <typename F>
decltype(auto) decodingChannels(F&& f) {
    // Just CompressionError is translated. A PSDError thrown by the callable keeps its own code,
    // and the result is passed on with its exact type.
    try {
        return std::forward<F>(f)();
    } catch (const qck::CompressionError&) {
        throwPSDError(PSDErrorCode::readInvalidImageData);
    }
}

} // namespace

// The identifier is the key under which applyProperties looks for this application's entry.
// Without a main bundle, or with a missing or empty identifier, the default is used.
std::string psdPropertiesApplicationIdentifier() {
    if (const auto bundle = fnd::Bundle::main()) {
        if (const auto& identifier = bundle->bundleIdentifier(); identifier && !identifier->empty()) {
            return *identifier;
        }
    }
    return std::string(psdDefaultApplicationIdentifier);
}

PSDWrapper::PSDWrapper(std::vector<std::uint8_t> fileData, PSDStoredChannels stored)
    : PSDWrapper(imageio::Bytes(std::move(fileData)), stored) {}

PSDWrapper::PSDWrapper(imageio::Bytes fileData, PSDStoredChannels stored) : data(std::move(fileData)) {
    // The scanner works on the stored bytes, so data has to be set before it is created. Having it
    // set also makes read skip its own copying step.
    PSDScanner scanner{data->span()};
    read(scanner, stored);
}

PSDWrapper::PSDWrapper(const fnd::ReadOnlyFile& file, PSDStoredChannels stored, std::size_t windowBytes) {
    // data is still empty here; read fills it with the leading part of the file once it knows
    // where the image resources end.
    PSDScanner scanner(file, windowBytes);
    read(scanner, stored);
}

void PSDWrapper::read(PSDScanner& scanner, PSDStoredChannels stored) {
    readHeader(scanner);
    readColorModeData(scanner);
    readImageResources(scanner);
    // When reading from a file, the bytes from the start through the image resources are kept for
    // readMetadata, and layer and pixel data stay out of that copy. Reading them again from 0
    // leaves the scanner at end, where the layer section starts.
    if (!data) {
        const std::int64_t end = scanner.offset();
        scanner.setOffset(0);
        data = imageio::Bytes(scanner.scanData(end));
    }
    const bool sectionTailMissing = readLayerAndMaskInformation(scanner, stored);
    // The merged image is passed over only if layers were really found. In a document without
    // layers it is the only picture, so it is kept even for layersOnly.
    readImageDataAfterLayerSection(scanner, sectionTailMissing,
                                   stored == PSDStoredChannels::layersOnly && !layers.empty());
    readAlphaChannels(stored);
    // Last rather than after the header: the structure's own errors say more than the
    // image file layer's refusal of the same bytes would.
    readMetadata();
}

PSDAuxiliaryFileData PSDWrapper::auxiliaryFileData() const {
    return {imageResources, colorModeData, additionalLayerAndMaskInfo, globalLayerMaskData};
}

void PSDWrapper::setAuxiliaryFileData(const PSDAuxiliaryFileData& value) {
    if (value.imageResources) {
        imageResources = *value.imageResources;
    }
    if (value.colorModeData) {
        colorModeData = *value.colorModeData;
    }
    if (value.additionalLayerAndMaskInfo) {
        additionalLayerAndMaskInfo = *value.additionalLayerAndMaskInfo;
    }
    // Assigned without a test, unlike the three above: an absent value here replaces what the
    // wrapper held.
    globalLayerMaskData = value.globalLayerMaskData;
}

void PSDWrapper::readHeader(PSDScanner& scanner) {
    if (scanner.scanFourCharCode() != fileSignature) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    // The version sets bigFile, which later widens section lengths to 64 bits and run-length row
    // counts to 32.
    switch (scanner.scanInt16()) {
    case 1:
        bigFile = false;
        break;
    case 2:
        bigFile = true;
        break;
    default:
        throwPSDError(PSDErrorCode::readUnknownFileVersion);
    }
    scanner.skip(6);
    numberOfChannels = scanner.scanInt16();
    // Height comes before width in the file.
    imageHeight = scanner.scanInt32();
    imageWidth = scanner.scanInt32();
    bitDepth = scanner.scanInt16();
    const auto mode = psdColorModeFromRawValue(scanner.scanInt16());
    // A mode number that is not known at all means a corrupt file, while a known mode other than
    // RGB is reported as unsupported.
    if (!mode) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    if (*mode != PSDColorMode::rgb) {
        throwPSDError(PSDErrorCode::readUnsupportedColorMode);
    }
    colorMode = *mode;
    // Zero is accepted for either side. The upper limit bounds the size products that
    // readImageData forms from these values.
    if (imageWidth < 0 || imageWidth > detail::maximumImageDimension || imageHeight < 0 ||
        imageHeight > detail::maximumImageDimension) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
}

void PSDWrapper::readMetadata() {
    imageio::SourceOptions options;
    options.typeIdentifierHint = std::string(wrapperPhotoshopImageType);
    // When reading from a file, data ends after the image resources, so the image source has just
    // that leading part to work from.
    const auto source = imageio::ImageSource::tryCreate(*data, options);
    if (!source) {
        throwPSDError(PSDErrorCode::readUnknownError);
    }
    auto found = source->metadata(0);
    if (!found) {
        throwPSDError(PSDErrorCode::readUnknownError);
    }
    metadata = qic::ImageMetadata::fromMetadata(*found);
}

void PSDWrapper::readColorModeData(PSDScanner& scanner) {
    const std::int64_t length = scanner.scanInt32();
    // A length below 1 means there is no color mode data; only the length field is consumed and
    // the member stays as it was.
    if (length >= 1) {
        colorModeData = scanner.scanData(length);
    }
}

void PSDWrapper::readImageResources(PSDScanner& scanner) {
    const std::int64_t length = scanner.scanInt32();
    const std::int64_t end = scanner.offset() + length;
    while (scanner.offset() < end) {
        readImageResource(scanner);
    }
    // The next section begins at the declared end, wherever the last resource stopped.
    scanner.setOffset(end);
}

void PSDWrapper::readImageResource(PSDScanner& scanner) {
    if (scanner.scanFourCharCode() != wrapperSignature8BIM) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    const std::int64_t identifier = scanner.scanInt16();
    const std::int64_t nameStart = scanner.offset();
    std::string name = scanner.scanPascalString();
    // The length byte and the name together are padded to an even size: an empty name takes one
    // byte plus one pad byte.
    if ((scanner.offset() - nameStart) % 2 != 0) {
        scanner.skip(1);
    }
    const std::int64_t size = scanner.scanInt32();
    // The name lists below carry no count, so they read until bodyStart + size is reached.
    const std::int64_t bodyStart = scanner.offset();

    switch (identifier) {
    case resolutionInfoID:
        hRes = scanner.scanFixed32();
        hResUnit = scanner.scanInt16();
        widthUnit = scanner.scanInt16();
        vRes = scanner.scanFixed32();
        vResUnit = scanner.scanInt16();
        heightUnit = scanner.scanInt16();
        break;
    case alphaNamesPascalID: {
        std::vector<std::string> names;
        while (scanner.offset() < bodyStart + size) {
            names.push_back(scanner.scanPascalString());
        }
        alphaChannelsPascalNames = std::move(names);
        break;
    }
    case layerStateID:
        targetLayerIndex = scanner.scanInt16();
        break;
    case globalAngleID:
        globalLightAngle = scanner.scanInt32();
        break;
    case iccProfileID: {
        // An empty or unreadable profile refuses the whole file; there is no fallback to a default
        // color space.
        if (size < 1) {
            throwPSDError(PSDErrorCode::readCorruptFile);
        }
        auto space = cg::ColorSpace::fromICCData(scanner.scanBytes(size));
        if (!space) {
            throwPSDError(PSDErrorCode::readCorruptFile);
        }
        colorSpace = std::move(*space);
        break;
    }
    case layerEffectsVisibleID:
        enableLayerEffects = scanner.scanUInt8() != 0;
        break;
    case layerIDSeedID:
        minimumNewLayerID = scanner.scanInt32();
        break;
    case alphaNamesUnicodeID: {
        std::vector<std::string> names;
        while (scanner.offset() < bodyStart + size) {
            names.push_back(scanner.scanUnicodeString());
        }
        alphaChannelsUnicodeNames = std::move(names);
        break;
    }
    case globalAltitudeID:
        globalLightAltitude = scanner.scanInt32();
        break;
    case layerSelectionIDsID: {
        const std::int64_t count = scanner.scanUInt16();
        // Checked before reserve, so a count without data behind it allocates nothing. At most
        // 65535 ids of four bytes are possible, so the product stays small.
        if (count * 4 > scanner.bytesRemaining()) {
            throwPSDError(PSDErrorCode::readUnexpectedEndOfFile);
        }
        selectedLayerIDs.reserve(selectedLayerIDs.size() + static_cast<std::size_t>(count));
        for (std::int64_t i = 0; i < count; ++i) {
            selectedLayerIDs.push_back(scanner.scanInt32());
        }
        break;
    }
    default:
        if (isDroppedResource(identifier)) {
            scanner.skip(size);
        } else {
            // Resources that are neither interpreted nor dropped are kept raw with their id and
            // name, and auxiliaryFileData hands them on.
            imageResources.push_back({identifier, std::move(name), scanner.scanData(size)});
        }
        break;
    }
    // The remainder takes the sign of the size, so a negative odd size is refused here.
    scanner.skip(size % 2);
}

bool PSDWrapper::readLayerAndMaskInformation(PSDScanner& scanner, PSDStoredChannels stored) {
    bool tailMissing = false;
    // Returns whether the declared section has no room for the global layer mask length after the
    // layer info, which readImageDataAfterLayerSection needs to know.
    const std::int64_t sectionLength = bigFile ? scanner.scanInt64() : scanner.scanInt32();
    // A length past the end of the file could only fail later; refuse it before any
    // position is computed from it.
    if (sectionLength > scanner.bytesRemaining()) {
        throwPSDError(PSDErrorCode::readUnexpectedEndOfFile);
    }
    const std::int64_t sectionEnd = scanner.offset() + sectionLength;
    if (sectionLength >= 1) {
        const std::int64_t infoLength = bigFile ? scanner.scanInt64() : scanner.scanInt32();
        if (infoLength > scanner.bytesRemaining()) {
            throwPSDError(PSDErrorCode::readUnexpectedEndOfFile);
        }
        const std::int64_t infoEnd = scanner.offset() + infoLength;
        // In a version 1 file with 1000 bytes of layer info, a section length of 1004 ends right
        // at infoEnd, so 0 < 4 marks the tail as missing. A length of 1008 leaves exactly the four
        // bytes of the mask length and does not.
        tailMissing = infoLength >= 1 && sectionEnd - infoEnd < 4;
        if (infoLength >= 1) {
            readLayerInfo(scanner, stored);
            // Layer info may be shorter than declared, and the rest is passed over as padding, but
            // reading beyond its declared end is an error.
            if (scanner.offset() > infoEnd) {
                throwPSDError(PSDErrorCode::readUnknownError);
            }
            scanner.setOffset(infoEnd);
        }
        if (scanner.offset() < sectionEnd) {
            const std::int64_t globalLength = scanner.scanInt32();
            if (globalLength >= 1) {
                globalLayerMaskData = scanner.scanData(globalLength);
            }
        }
        // Held back until all blocks are read: a later layer block replaces the layers, and the
        // properties have to be paired with the final list.
        std::optional<std::vector<std::uint8_t>> properties;
        while (scanner.offset() < sectionEnd) {
            const PSDFourCharCode signature = scanner.scanFourCharCode();
            const bool longLength = signature == wrapperSignature8B64;
            if (!longLength && signature != wrapperSignature8BIM) {
                throwPSDError(PSDErrorCode::readCorruptFile);
            }
            const PSDFourCharCode key = scanner.scanFourCharCode();
            // The width of the length field depends on signature, key and file version together. A
            // wrong choice would misplace the rest of the section.
            const std::int64_t length = detail::hasLongLength(signature.rawValue(), key.rawValue(), bigFile)
                                            ? scanner.scanInt64()
                                            : scanner.scanInt32();
            if (length > scanner.bytesRemaining()) {
                throwPSDError(PSDErrorCode::readUnexpectedEndOfFile);
            }
            const std::int64_t blockEnd = scanner.offset() + length;
            if (isLayerInfoKey(key.rawValue())) {
                // This clears and refills layers, so layers from such a block replace those read
                // before it.
                readLayerInfo(scanner, stored);
                if (scanner.offset() > blockEnd) {
                    throwPSDError(PSDErrorCode::readUnknownError);
                }
                scanner.setOffset(blockEnd);
            } else if (isPatternKey(key.rawValue())) {
                // A file may hold several pattern blocks (one per key, or repeated): their
                // records are kept together, each block brought to a multiple of four so that
                // the next block's records stay on the record grid.
                auto block = scanner.scanData(length);
                if (!patternData) {
                    patternData = std::move(block);
                } else {
                    // Rounds up to a multiple of four: 10 bytes grow to 12, and 12 stay 12.
                    patternData->resize((patternData->size() + 3) / 4 * 4, 0);
                    patternData->insert(patternData->end(), block.begin(), block.end());
                }
            } else if (key == "plst") {
                properties = scanner.scanData(length);
            } else {
                scanner.skip(length);
            }
            // The declared length leaves out the padding to a multiple of four: for length 10 the
            // remainder is 2 and two more bytes are skipped.
            if (const std::int64_t r = length % 4; r != 0) {
                scanner.skip(4 - r);
            }
        }
        if (properties) {
            applyProperties(*properties);
        }
    }
    // The ids came from the image resources, which are read before any layer exists, so they can
    // be applied only now. An id without a matching layer has no effect.
    for (const std::int64_t id : selectedLayerIDs) {
        for (const auto& layer : layers) {
            if (layer->layerID == id) {
                layer->selected = true;
            }
        }
    }
    scanner.setOffset(sectionEnd);
    return tailMissing;
}

void PSDWrapper::readImageDataAfterLayerSection(PSDScanner& scanner, bool sectionTailMissing, bool skipMerged) {
    const std::int64_t start = scanner.offset();
    try {
        readImageData(scanner, skipMerged);
        return;
    } catch (const PSDError& error) {
        // The search below is tried for one combination only: the data ran out and the layer
        // section lacked its tail. Other errors go to the caller at once.
        if (error.code() != PSDErrorCode::readUnexpectedEndOfFile || !sectionTailMissing) {
            throw;
        }
        // Some writers leave the layer section's tail (a zero global layer mask length and
        // its padding) out of the declared length: the image data then starts after those
        // zeros, and, being the file's last section, fills the rest of it exactly. Nothing
        // else is skipped; any other shortfall stays an error.
        constexpr std::int64_t missingTailBytes = 8;
        // Each step accepts one more zero byte and stops at the first other value. The high byte
        // of the compression field is zero too, so the zeros alone cannot show where the data
        // starts; a candidate counts only if its parse ends exactly at the end of the file.
        for (std::int64_t skip = 1; skip <= missingTailBytes; ++skip) {
            const std::int64_t at = start + skip;
            scanner.setOffset(at - 1);
            if (scanner.bytesRemaining() < 1 || scanner.scanUInt8() != 0) {
                break;
            }
            // The same writers give each channel of run-length data its own row counts,
            // as layer channels have them.
            for (const bool countsPerChannel : {false, true}) {
                // A failed attempt may have stored some channels already; they must go before the
                // next one appends its own.
                imageDataChannelData.clear();
                scanner.setOffset(at);
                try {
                    readImageData(scanner, skipMerged, countsPerChannel);
                    if (scanner.bytesRemaining() == 0) {
                        return;
                    }
                } catch (const PSDError&) {
                }
            }
        }
        // No candidate fitted. The partial channels are dropped and the first error is thrown
        // again, not one from the attempts, whose handlers have already ended.
        imageDataChannelData.clear();
        throw;
    }
}

void PSDWrapper::readLayerInfo(PSDScanner& scanner, PSDStoredChannels stored) {
    const std::int64_t count = scanner.scanInt16();
    // The sign is a flag and the magnitude is the count: -3 means three layers and a merged image
    // whose fourth channel is transparency. This has to be known before the image data is read.
    compositeImageHasAlphaChannel = count < 0;
    layers.clear();
    const std::int64_t records = count < 0 ? -count : count;
    if (records > 0) {
        (void)detail::bytesPerSample(bitDepth);
    }
    // A lower bound on the space the records need, checked before reserve so that a false count
    // cannot cause a large allocation.
    if (records * detail::minimumLayerRecordBytes > scanner.bytesRemaining()) {
        throwPSDError(PSDErrorCode::readUnexpectedEndOfFile);
    }
    layers.reserve(static_cast<std::size_t>(records));
    for (std::int64_t i = 0; i < records; ++i) {
        auto layer = std::make_shared<PSDLayerWrapper>(bitDepth);
        layer->readLayerRecord(scanner, bigFile);
        layers.push_back(std::move(layer));
    }
    // The file holds all layer records first and then the channel data of all layers in the same
    // order, so the two loops cannot be merged.
    for (const auto& layer : layers) {
        decodingChannels([&] { layer->readChannelImageData(scanner, bigFile, stored); });
    }
}

void PSDWrapper::applyProperties(std::span<const std::uint8_t> body) {
    const fnd::plist::Value root = fnd::plist::read(body);
    // Properties are optional extras: if the root, this application's entry or the layer list is
    // missing or has another type, the method returns quietly and the document stays readable.
    const auto* all = root.getIf<fnd::plist::Dictionary>();
    if (all == nullptr) {
        return;
    }
    const auto* entry = all->find(psdPropertiesApplicationIdentifier());
    const auto* own = entry != nullptr ? entry->getIf<fnd::plist::Dictionary>() : nullptr;
    if (own == nullptr) {
        return;
    }
    // Kept whole, including the layer list, before the per-layer part is handed out below.
    propertiesDictionary = *own;
    const auto* layerList = own->find(psdLayersPropertyKey);
    const auto* elements = layerList != nullptr ? layerList->getIf<fnd::plist::Array>() : nullptr;
    if (elements == nullptr) {
        return;
    }
    // Paired by position; the id only confirms the pairing.
    for (std::size_t i = 0; i < layers.size() && i < elements->size(); ++i) {
        const auto* element = (*elements)[i].getIf<fnd::plist::Dictionary>();
        if (element == nullptr) {
            continue;
        }
        const auto* id = element->find(psdLayerIDPropertyKey);
        const auto* value = id != nullptr ? id->getIf<std::int64_t>() : nullptr;
        // A missing, non-integer or different id skips this layer alone; the following pairs are
        // still tried.
        if (value == nullptr || *value != layers[i]->layerID) {
            continue;
        }
        PSDLayerProperties layerProperties;
        for (const auto& [key, v] : *element) {
            layerProperties.insert_or_assign(key, std::any(v));
        }
        layers[i]->setPropertiesDictionary(std::move(layerProperties));
    }
}

void PSDWrapper::readImageData(PSDScanner& scanner, bool skipMerged, bool countsPerChannel) {
    const auto compression = psdCompressionTypeFromRawValue(scanner.scanInt16());
    if (!compression) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    if (numberOfChannels < 0) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    const std::int64_t sampleBytes = detail::bytesPerSample(bitDepth);
    // With no channels nothing follows the compression field, but the depth has already been
    // looked up by then.
    if (numberOfChannels == 0) {
        return;
    }
    // The zip forms are recognised values, yet they are refused for the merged image.
    if (*compression == PSDCompressionType::zip || *compression == PSDCompressionType::zipWithPrediction) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    const std::int64_t countBytes = bigFile ? 4 : 2;
    const auto scanCounts = [&](std::vector<std::int64_t>& counts, std::int64_t channels) {
        // channels is the number of channels whose counts are still to come, so the first call
        // tests the whole table. For 4 channels of 100 rows with 2-byte counts it asks for 800
        // bytes, then 600, 400 and 200.
        if (channels * imageHeight * countBytes > scanner.bytesRemaining()) {
            throwPSDError(PSDErrorCode::readUnexpectedEndOfFile);
        }
        counts.reserve(static_cast<std::size_t>(imageHeight));
        for (std::int64_t row = 0; row < imageHeight; ++row) {
            const std::int64_t count = bigFile ? scanner.scanInt32() : scanner.scanInt16();
            if (count < 0) {
                throwPSDError(PSDErrorCode::readCorruptFile);
            }
            counts.push_back(count);
        }
    };
    const bool rle = *compression == PSDCompressionType::rle;
    std::vector<std::vector<std::int64_t>> rowCounts(static_cast<std::size_t>(numberOfChannels));
    // Normally the row counts of all channels stand together ahead of the data. With
    // countsPerChannel, each channel's counts are read just before its own data in the loop below.
    if (rle && !countsPerChannel) {
        std::int64_t left = numberOfChannels;
        for (auto& counts : rowCounts) {
            scanCounts(counts, left--);
        }
    }
    imageDataChannelData.reserve(static_cast<std::size_t>(numberOfChannels));
    // The merged picture takes the first three channels, or four with transparency; those after it
    // are the document's alpha channels.
    const std::size_t mergedChannels = compositeImageHasAlphaChannel ? 4 : 3;
    m_mergedImageSkipped = skipMerged;
    for (auto& counts : rowCounts) {
        if (rle && countsPerChannel) {
            scanCounts(counts, 1);
        }
        std::int64_t size = 0;
        if (*compression == PSDCompressionType::uncompressed) {
            // Uncompressed data has a size fixed by the dimensions: 100 by 50 pixels at 2 bytes
            // give 10000. For run-length data it is the sum of the row counts.
            size = imageWidth * imageHeight * sampleBytes;
        } else {
            for (const std::int64_t c : counts) {
                size += c;
            }
        }
        detail::checkDecodedSize(imageWidth, imageHeight, sampleBytes, *compression, size);
        if (skipMerged && imageDataChannelData.size() < mergedChannels) {
            scanner.skip(size);
            // An empty entry holds the place of a skipped channel, because readAlphaChannels finds
            // its channels by position.
            imageDataChannelData.push_back(detail::makeStoredChannel(bitDepth, {}, *compression));
            continue;
        }
        qic::AnyChannelData channel = detail::makeStoredChannel(bitDepth, scanner.scanData(size), *compression);
        // Empty for uncompressed data, where no counts were read.
        channel.scanlineByteCounts() = std::move(counts);
        imageDataChannelData.push_back(std::move(channel));
    }
}

void PSDWrapper::readAlphaChannels(PSDStoredChannels stored) {
    const std::int64_t first = compositeImageHasAlphaChannel ? 4 : 3;
    const auto count = static_cast<std::int64_t>(imageDataChannelData.size());
    // alphaChannels stays unset when there is nothing beyond the merged picture.
    if (count <= first) {
        return;
    }
    // The Unicode list wins as a whole when present. The two lists are not mixed, so a channel
    // beyond its end gets no name from the Pascal list.
    const auto& names = alphaChannelsUnicodeNames ? alphaChannelsUnicodeNames : alphaChannelsPascalNames;
    std::vector<std::shared_ptr<PSDAlphaChannel>> channels;
    for (std::int64_t i = first; i < count; ++i) {
        auto channel = std::make_shared<PSDAlphaChannel>();
        channel->image = decodingChannels([&] {
            return detail::makeGrayBuffer(bitDepth, {imageWidth, imageHeight},
                                          imageDataChannelData[static_cast<std::size_t>(i)]);
        });
        // Name 0 belongs to the fourth channel, also when that is the composite's transparency.
        if (names && i - 3 < static_cast<std::int64_t>(names->size())) {
            // Without transparency the first alpha channel is i = 3 and takes name 0; with it, the
            // first is i = 4 and takes name 1.
            channel->name = (*names)[static_cast<std::size_t>(i - 3)];
        }
        channels.push_back(std::move(channel));
        if (stored != PSDStoredChannels::kept) {
            // Swapping with an empty vector releases the memory, which clear would not promise.
            // The entry itself stays, so the channel count does not change.
            std::vector<std::uint8_t>().swap(imageDataChannelData[static_cast<std::size_t>(i)].data());
        }
    }
    alphaChannels = std::move(channels);
}

std::optional<qic::AnyPixelBuffer> PSDWrapper::compositeImage() const {
    const std::size_t colorChannels = 3;
    // Skipped channels are present as empty entries, so the size test alone would not notice them;
    // the flag does.
    if (m_mergedImageSkipped || imageDataChannelData.size() < colorChannels + (compositeImageHasAlphaChannel ? 1 : 0)) {
        return std::nullopt;
    }
    try {
        // Works on copies: the method is const, and the steps below decompress and alter samples
        // in place.
        std::vector<qic::AnyChannelData> channels(imageDataChannelData.begin(),
                                                  imageDataChannelData.begin() + colorChannels);
        // There must be a fourth channel in either case, so a document without transparency gets a
        // fully opaque one.
        channels.push_back(compositeImageHasAlphaChannel ? imageDataChannelData[colorChannels]
                                                         : detail::opaqueChannel(bitDepth, imageWidth, imageHeight));
        if (compositeImageHasAlphaChannel) {
            for (auto& channel : channels) {
                // The matte can be removed only from decoded samples, so all four channels are
                // decompressed first. Afterwards they go back to big-endian, the byte order of
                // stored channels, before the color buffer is built.
                std::visit([&](auto& c) { c.decompress(imageWidth, imageHeight); }, channel.storage());
            }
            detail::removeWhiteMatte(channels);
            for (auto& channel : channels) {
                std::visit([](auto& c) { c.convertToBigEndian(); }, channel.storage());
            }
        }
        return detail::makeColorBuffer(bitDepth, {imageWidth, imageHeight}, channels);
    } catch (const PSDError&) {
    } catch (const qic::ImageCoreError&) {
    } catch (const qck::CompressionError&) {
    }
    // The three error types caught above all end here, so a merged image that cannot be decoded
    // yields nothing. Other exceptions still reach the caller.
    return std::nullopt;
}

void PSDWrapper::addLayerWrapper(std::shared_ptr<PSDLayerWrapper> layer) { layers.push_back(std::move(layer)); }

void PSDWrapper::addSectionDivider() {
    // The divider takes the document's bit depth but no pixels, and is flagged as having no effect
    // on the document's appearance.
    auto divider = std::make_shared<PSDLayerWrapper>(bitDepth);
    divider->setType(PSDLayerType::sectionDivider());
    divider->pixelDataIrrelevantToAppearanceOfDocument = true;
    layers.push_back(std::move(divider));
}

void PSDWrapper::addAlphaChannel(std::shared_ptr<PSDAlphaChannel> channel) {
    // The list is created on first use, so a document to which no alpha channel was added keeps it
    // unset and not empty.
    if (!alphaChannels) {
        alphaChannels.emplace();
    }
    alphaChannels->push_back(std::move(channel));
}

} // namespace qio
