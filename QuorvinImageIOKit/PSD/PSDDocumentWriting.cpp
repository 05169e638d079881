// Writing a document record as the bytes of a PSD or PSB file, all in memory.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "Platform/dispatch/ParallelWorkers.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageIOKit/PSD/PSDCompositeMatte_p.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDImageResourceIDs_p.hpp"
#include "QuorvinImageIOKit/PSD/PSDLongKeys_p.hpp"
#include "QuorvinImageIOKit/PSD/PSDPixelBuffers_p.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinToolKit/Application/SoftwareName.hpp"

namespace qio {

namespace {

constexpr std::string_view photoshopImageType = "com.adobe.photoshop-image";
constexpr std::string_view transparencyChannelName = "Transparency";
// The colour mode data of 32-bit documents, a resource of the framework's bundle.
constexpr std::string_view floatColorModeDataResource = "hdrthdra";

// The one way this file rejects its input. It never returns, so code after a call to it may rely
// on what was tested: the merged image below is dereferenced only where it has a value.
[[noreturn]] void refuse() { throwPSDError(PSDErrorCode::writeParameterError); }

// Gives no bytes when the bundle or the resource is not found or the file does not open. The
// caller then writes a colour mode block without content instead of failing.
std::vector<std::uint8_t> floatColorModeData() {
    const auto bundle = fnd::Bundle::withIdentifier(PSDError::bundleIdentifier);
    const auto path = bundle ? bundle->urlForResource(floatColorModeDataResource, "") : std::nullopt;
    if (!path) {
        return {};
    }
    std::ifstream in(*path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return in.bad() ? std::vector<std::uint8_t>{} : bytes;
}

// An extra alpha channel is stored sample for sample beside the composite, so size, depth and the
// single component must match the document exactly; nothing is converted here.
bool isGrayOfDocument(const qic::AnyPixelBuffer& image, std::int64_t width, std::int64_t height, std::int64_t depth) {
    return image->size() == qic::IntegralSize{width, height} && image->isMonochrome() && image->bitDepth() == depth;
}

// The same test for the composite, which has to be of the RGB model. Its transparency is not
// looked at here but in mergedChannels.
bool isMergedImageOfDocument(const qic::AnyPixelBuffer& image, std::int64_t width, std::int64_t height,
                             std::int64_t depth) {
    return image->size() == qic::IntegralSize{width, height} && image->model() == cg::ColorSpaceModel::rgb &&
           image->bitDepth() == depth;
}

bool rowCountsFit(const std::vector<std::vector<std::int64_t>>& counts, bool bigFile) {
    // A packed row's length is stored in four bytes in a PSB and in two bytes in a PSD, and the
    // limits are the greatest signed values of those widths. A row that packs to 40000 bytes
    // passes for a PSB and is refused for a PSD.
    const std::int64_t limit = bigFile ? 2147483647 : 32767;
    return std::all_of(counts.begin(), counts.end(), [&](const auto& rows) {
        return std::all_of(rows.begin(), rows.end(), [&](std::int64_t n) { return n <= limit; });
    });
}

// The same limits for counts that still lie in their channels. A channel without row counts
// passes, as there is nothing to store for it.
bool rowCountsFit(const std::vector<qic::AnyChannelData>& channels, bool bigFile) {
    const std::int64_t limit = bigFile ? 2147483647 : 32767;
    return std::all_of(channels.begin(), channels.end(), [&](const auto& c) {
        return std::all_of(c.scanlineByteCounts().begin(), c.scanlineByteCounts().end(),
                           [&](std::int64_t n) { return n <= limit; });
    });
}

// A document-level tagged block: "8B64" with an 8-byte length for the long keys of PSB.
void writeDocumentBlock(PSDWriter& writer, const PSDFourCharCode& key, bool bigFile,
                        const std::function<void(PSDWriter&)>& body) {
    // Both conditions are needed: a PSD has four-byte lengths for every key, and a PSB has
    // eight-byte lengths only for certain keys. The signature and the width of the length are
    // chosen from the same flag, so they cannot disagree.
    const bool longLength = bigFile && detail::isWrittenWithLongLength(key.rawValue());
    writer.appendFourCharCode(PSDFourCharCode::literal(longLength ? "8B64" : "8BIM"));
    writer.appendFourCharCode(key);
    writer.writePSDDataBlock(psdLengthWidth(longLength), 4, PSDPaddingInLength::excluded, body);
}

void writeDocumentBlock(PSDWriter& writer, const PSDFourCharCode& key, bool bigFile,
                        std::span<const std::uint8_t> bytes) {
    writeDocumentBlock(writer, key, bigFile, [&](PSDWriter& w) { w.appendData(bytes); });
}

// An image resource: signature, identifier, name and data. The name and the data are each padded
// to an even size, and the length leaves the padding out, so 3 bytes of data are stored with
// length 3 and one byte after them. An empty name still takes two bytes.
void writeResource(PSDWriter& writer, std::int64_t id, std::string_view name,
                   const std::function<void(PSDWriter&)>& body) {
    writer.appendFourCharCode(PSDFourCharCode::literal("8BIM"));
    writer.appendInt16(id);
    writer.appendPascalString(name, 2);
    writer.writePSDDataBlock(PSDLengthWidth::fourBytes, 2, PSDPaddingInLength::excluded, body);
}

} // namespace

// Makes the layer ids nonzero and unique. The first pass lifts minimumNewLayerID above every id in
// use, so that an id handed out later cannot meet an existing one. With ids 5, 0, 5 and a minimum
// of 6 or less, the first layer becomes 6, the second 7, and the third keeps 5. The minimum is
// then 8, which writeImageResources stores as the seed.
void PSDWrapper::assignLayerIDs() {
    for (const auto& layer : layers) {
        if (minimumNewLayerID <= layer->layerID) {
            minimumNewLayerID = layer->layerID + 1;
        }
    }
    for (const auto& layer : layers) {
        if (layer->layerID == 0) {
            layer->layerID = minimumNewLayerID++;
        }
        // Of two layers that share an id, the earlier one is renumbered.
        for (const auto& other : layers) {
            if (other != layer && other->layerID == layer->layerID) {
                layer->layerID = minimumNewLayerID++;
            }
        }
    }
    // Rebuilt after the renumbering, as ids collected earlier could name layers that now have
    // another id.
    selectedLayerIDs.clear();
    for (const auto& layer : layers) {
        if (layer->selected) {
            selectedLayerIDs.push_back(layer->layerID);
        }
    }
}

std::vector<std::uint8_t>
PSDWrapper::serializedRepresentationWithCompositeImage(const std::optional<qic::AnyPixelBuffer>& mergedImage) {
    // Refused as late as a merged image that comes late: layer ids are made unique first.
    return serializedRepresentationWithCompositeImage(
        [&] {
            if (!mergedImage) {
                refuse();
            }
            return *mergedImage;
        },
        true);
}

// Checks and compresses the layers and extra channels, writes everything up to the image data
// section with a guess about transparency, then packs the layers' deferred rows on the pool while
// this thread obtains the merged image. Once both are done the guess is corrected where needed and
// the image data is appended. It changes the record as it goes: layer ids, the selection, the
// target layer and compositeImageHasAlphaChannel.
std::vector<std::uint8_t>
PSDWrapper::serializedRepresentationWithCompositeImage(const std::function<qic::AnyPixelBuffer()>& mergedImage,
                                                       bool transparencyExpected) {
    // A record listed twice would have its channels written once for two records.
    std::set<const PSDLayerWrapper*> distinct;
    for (const auto& layer : layers) {
        // Null is tested first, and the whole loop comes before assignLayerIDs, which dereferences
        // every layer.
        if (!layer || !distinct.insert(layer.get()).second) {
            refuse();
        }
    }
    assignLayerIDs();

    // Everything that could make a file our reader refuses is checked before the file is
    // handed out, and the channels are compressed first so that their row counts can be.
    if (bitDepth != 8 && bitDepth != 16 && bitDepth != 32) {
        refuse();
    }
    for (const auto& layer : layers) {
        if (layer->bitDepth() != bitDepth) {
            refuse();
        }
        layer->validateForExport();
    }
    const std::vector<std::shared_ptr<PSDAlphaChannel>> extraChannels =
        alphaChannels ? *alphaChannels : std::vector<std::shared_ptr<PSDAlphaChannel>>{};
    for (const auto& channel : extraChannels) {
        // The order of the tests matters, since each one makes the next dereference valid.
        if (!channel || !channel->image || !isGrayOfDocument(*channel->image, imageWidth, imageHeight, bitDepth)) {
            refuse();
        }
    }
    // Layers compress independently; a failure in any is passed on. Pixel buffers are only
    // read here, so layers that share one are safe.
    dispatch::retainParallelWorkers();
    // A grain of 1 lets each layer become a task of its own, so that one large layer does not hold
    // back the small ones grouped with it.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, layers.size(), 1), [&](const auto& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            layers[i]->prepareChannelDataForExport();
        }
    });
    // Has to follow the preparation, which is what yields the row counts.
    for (const auto& layer : layers) {
        if (!layer->preparedRowCountsFit(bigFile)) {
            refuse();
        }
    }
    // The section has a single compression code, so this choice holds for the composite and the
    // extra channels alike. An 8-bit image of 9 × 1 is packed, one of 8 × 8 is stored plain, and
    // 16-bit and 32-bit images are always plain.
    const auto compression = bitDepth == 8 && (imageWidth > 8 || imageHeight > 8)
                                 ? qic::ChannelDataCompressionType::rle
                                 : qic::ChannelDataCompressionType::none;
    std::vector<std::vector<qic::AnyChannelData>> extraCompressed(extraChannels.size());
    tbb::parallel_for(std::size_t{0}, extraChannels.size(), [&](std::size_t i) {
        // Each task fills only its own slot, so no lock is needed and the channels keep the order
        // of alphaChannels, which their names and identifiers also follow.
        extraCompressed[i] =
            (*extraChannels[i]->image)
                ->compressedChannels(false, compression, qic::PredictionType::none, qic::IneffectiveCompression::keep);
    });
    std::vector<qic::AnyChannelData> extraImageChannels;
    for (auto& channels : extraCompressed) {
        extraImageChannels.insert(extraImageChannels.end(), std::make_move_iterator(channels.begin()),
                                  std::make_move_iterator(channels.end()));
    }
    if (!rowCountsFit(extraImageChannels, bigFile)) {
        refuse();
    }

    // The pixel data dominates the file; the structure around it is small. The merged
    // image takes at most its packed or plain size.
    std::int64_t pixelBytes = 0;
    for (const auto& channel : extraImageChannels) {
        // Counts four bytes for each row, the width in a PSB. For a PSD, which uses two, this is
        // merely more than needed.
        pixelBytes += static_cast<std::int64_t>(channel.data().size() + 4 * channel.scanlineByteCounts().size());
    }
    for (const auto& layer : layers) {
        pixelBytes += layer->preparedChannelBytes(bigFile);
    }
    pixelBytes += detail::mergedImageBound(imageWidth, imageHeight, bitDepth, compression, bigFile);
    const auto extraCount = static_cast<std::int64_t>(extraImageChannels.size());
    // As other editors lay it out: a transparency channel only where the composite has
    // transparency, and never in a file without layers, where a reader takes a fourth
    // channel for an extra alpha channel.
    compositeImageHasAlphaChannel = transparencyExpected && !layers.empty();
    PSDWriter writer;
    // The additions leave room for the headers and resources and for each layer's record. Being
    // too low is no error, but then the image data's room may not fit below and is not touched
    // ahead.
    writer.reserve(pixelBytes + 65536 + static_cast<std::int64_t>(layers.size()) * 512);
    // Three colour channels, one for the expected transparency, and the extra channels: with
    // transparency and two extra channels the header says 6.
    writeFileUpToImageData(writer, (compositeImageHasAlphaChannel ? 4 : 3) + extraCount);

    // The layers' rows are split and packed into their room on the worker pool while the
    // merged image is awaited and packed; nothing is appended until they are done.
    std::vector<const PSDLayerWrapper*> deferred;
    for (const auto& layer : layers) {
        if (layer->hasDeferredRows()) {
            deferred.push_back(layer.get());
        }
    }
    // The span points into the writer's buffer. Until rows.wait() has returned, the writer must
    // not grow past its capacity, or the tasks would write into memory that has been given up.
    const std::span<std::uint8_t> file = writer.mutableData();
    tbb::task_group rows;
    rows.run([&] {
        tbb::parallel_for(std::size_t{0}, deferred.size(),
                          [&](std::size_t i) { deferred[i]->writeDeferredRows(file); });
    });
    // The image data section's room is touched while the merged image renders, so that the
    // section is written afterwards into pages the system has already handed out; the room
    // is given back before it is. Never beyond what is reserved: the rows are being written
    // into the buffer meanwhile.
    const std::int64_t imageDataAt = writer.size();
    std::int64_t imageDataRoom = detail::mergedImageBound(imageWidth, imageHeight, bitDepth, compression, bigFile);
    for (const auto& channel : extraImageChannels) {
        imageDataRoom +=
            static_cast<std::int64_t>(channel.data().size() + (bigFile ? 4 : 2) * channel.scanlineByteCounts().size());
    }
    // Where the room does not fit, this step is left out, and the section is simply appended
    // later, when growing the buffer can no longer disturb the rows.
    if (imageDataAt + imageDataRoom <= writer.capacity()) {
        writer.appendPadding(imageDataRoom);
    }
    std::optional<detail::PSDMergedChannels> composite;
    try {
        const qic::AnyPixelBuffer merged = mergedImage();
        if (!isMergedImageOfDocument(merged, imageWidth, imageHeight, bitDepth)) {
            refuse();
        }
        // Without layers the transparency is not kept, so such a file gets three composite
        // channels even if the image has transparent parts.
        composite = detail::mergedChannels(merged, compression, !layers.empty());
    } catch (...) {
        // The tasks refer to local variables of this method, so they must have ended before the
        // exception leaves it. A task group must not be destroyed while its work is unfinished
        // either.
        try {
            rows.wait();
        } catch (...) {
            // The merged image's failure is the one reported.
        }
        throw;
    }
    // Also passes on a failure from the rows. The truncation, the rewriting and the release of the
    // layers' prepared data all have to come after it.
    rows.wait();
    writer.truncate(imageDataAt);
    if (!rowCountsFit(composite->rowCounts, bigFile)) {
        refuse();
    }
    // Only a few fields depend on the merged image's transparency; a wrong guess rewrites
    // those, not the layers.
    const bool transparent = composite->pieces.size() == 4;
    if (transparent != compositeImageHasAlphaChannel) {
        compositeImageHasAlphaChannel = transparent;
        // Done while the writer ends with the layer section: the resources may change their
        // length, and everything behind them moves along.
        rewriteTransparencyFields(writer, (compositeImageHasAlphaChannel ? 4 : 3) + extraCount);
    }
    for (const auto& layer : layers) {
        layer->releasePreparedChannelData();
    }

    // The codes are those of PSDCompressionType: 1 for rle and 0 for uncompressed.
    writer.appendUInt16(compression == qic::ChannelDataCompressionType::rle ? 1 : 0);
    if (compression == qic::ChannelDataCompressionType::rle) {
        // The row counts of all channels come before the pixel data of any, in the same channel
        // order as the data below. The range was checked above, so each count fits its two or four
        // bytes.
        const auto appendCounts = [&](const std::vector<std::int64_t>& counts) {
            for (const std::int64_t count : counts) {
                if (bigFile) {
                    writer.appendInt32(count);
                } else {
                    writer.appendInt16(count);
                }
            }
        };
        for (const auto& counts : composite->rowCounts) {
            appendCounts(counts);
        }
        for (const auto& channel : extraImageChannels) {
            appendCounts(channel.scanlineByteCounts());
        }
    }
    for (const auto& pieces : composite->pieces) {
        for (const std::span<const std::uint8_t> piece : pieces) {
            writer.appendData(piece);
        }
    }
    for (const auto& channel : extraImageChannels) {
        writer.appendData(channel.data());
    }
    return writer.takeData();
}

// Writes the header, the colour mode data, the resources and the layer section, and notes on the
// way where the fields lie that depend on the transparency, for rewriteTransparencyFields to find.
void PSDWrapper::writeFileUpToImageData(PSDWriter& writer, std::int64_t imageChannelCount) {
    writer.appendFourCharCode(PSDFourCharCode::literal("8BPS"));
    // Version 2 marks a PSB and version 1 a PSD; the width of many lengths follows from it.
    writer.appendInt16(bigFile ? 2 : 1);
    writer.appendPadding(6);
    // Cleared so that no position from an earlier write remains. The layer count's position is set
    // only if writeLayerList runs.
    m_transparencyFields = {};
    m_transparencyFields.channelCount = writer.size();
    writer.appendInt16(imageChannelCount);
    writer.appendInt32(imageHeight);
    writer.appendInt32(imageWidth);
    writer.appendInt16(bitDepth);
    writer.appendInt16(rawValue(colorMode));

    writer.writePSDDataBlock(PSDLengthWidth::fourBytes, 0, PSDPaddingInLength::included, [&](PSDWriter& w) {
        // Colour mode data held by the record wins over the bundled data. Without either, the
        // block consists of its length alone.
        if (colorModeData) {
            w.appendData(*colorModeData);
        } else if (bitDepth == 32) {
            w.appendData(floatColorModeData());
        }
    });
    m_transparencyFields.resources = writer.size();
    writer.writePSDDataBlock(PSDLengthWidth::fourBytes, 0, PSDPaddingInLength::included,
                             [&](PSDWriter& w) { writeImageResources(w, true); });
    m_transparencyFields.resourcesEnd = writer.size();
    writer.writePSDDataBlock(psdLengthWidth(bigFile), 0, PSDPaddingInLength::included,
                             [&](PSDWriter& w) { writeLayerAndMaskInformation(w); });
}

// Corrects the channel count, the sign of the layer count and the resources after a wrong guess.
// compositeImageHasAlphaChannel must already hold the new value, as the layer count and
// writeImageResources both read it. The noted positions may be out of date afterwards, so it is
// meant to follow one writeFileUpToImageData once.
void PSDWrapper::rewriteTransparencyFields(PSDWriter& writer, std::int64_t imageChannelCount) {
    const TransparencyFields at = m_transparencyFields;
    writer.setInt16(imageChannelCount, at.channelCount);
    // Without a layer list there is no count to correct.
    if (at.layerCount >= 0) {
        const auto count = static_cast<std::int64_t>(layers.size());
        writer.setInt16(compositeImageHasAlphaChannel ? -count : count, at.layerCount);
    }
    // Last, as the resources' length may change and move what follows them.
    PSDWriter resources;
    // The noted range begins at the length field, so the block is built again with its length and
    // replaces the old one as a whole.
    resources.writePSDDataBlock(PSDLengthWidth::fourBytes, 0, PSDPaddingInLength::included,
                                [&](PSDWriter& w) { writeImageResources(w, true); });
    writer.replaceRange(at.resources, at.resourcesEnd - at.resources, resources.data());
}

void PSDWrapper::writeLayerAndMaskInformation(PSDWriter& writer) {
    writer.writePSDDataBlock(psdLengthWidth(bigFile), 2, PSDPaddingInLength::included, [&](PSDWriter& w) {
        // Only 8-bit layers go into this block. For 16 and 32 bits it stays empty and the same
        // list is written further down, in a tagged block of its own.
        if (!layers.empty() && bitDepth == 8) {
            writeLayerList(w);
        }
    });
    writer.writePSDDataBlock(PSDLengthWidth::fourBytes, 0, PSDPaddingInLength::included, [&](PSDWriter& w) {
        if (globalLayerMaskData) {
            w.appendData(*globalLayerMaskData);
        }
    });
    for (const auto& [key, bytes] : additionalLayerAndMaskInfo) {
        writeDocumentBlock(writer, key, bigFile, bytes);
    }
    // The other place for the layer list. The depth conditions exclude each other, so
    // writeLayerList runs at most once and notes one position for the count.
    if (!layers.empty() && (bitDepth == 16 || bitDepth == 32)) {
        writeDocumentBlock(writer, PSDFourCharCode::literal(bitDepth == 16 ? "Lr16" : "Lr32"), bigFile,
                           [&](PSDWriter& w) { writeLayerList(w); });
    }
    if (patternData) {
        writeDocumentBlock(writer, PSDFourCharCode::literal("Patt"), bigFile, *patternData);
    }
    // The properties are stored as an XML property list under the application's identifier; an
    // empty dictionary writes no block.
    if (!propertiesDictionary.empty()) {
        fnd::plist::Dictionary root;
        root.set(psdPropertiesApplicationIdentifier(), propertiesDictionary);
        writeDocumentBlock(writer, PSDFourCharCode::literal("plst"), bigFile, fnd::plist::xmlData(root));
    }
}

void PSDWrapper::writeLayerList(PSDWriter& writer) {
    // Negative: the composite's fourth channel is its transparency.
    const auto count = static_cast<std::int64_t>(layers.size());
    // Noted before the count is appended, so that it is the position of the count itself.
    m_transparencyFields.layerCount = writer.size();
    writer.appendInt16(compositeImageHasAlphaChannel ? -count : count);
    for (const auto& layer : layers) {
        layer->writeLayerRecord(writer, bigFile);
    }
    // All records come first and then all channel data, both in the order of layers: a reader
    // matches the data to the records by order alone.
    for (const auto& layer : layers) {
        layer->writeChannelImageData(writer, bigFile, true, true);
    }
}

// Can run twice for one file, the second time with the other transparency setting, so it must not
// add to the record's state. Resources made from the record's fields come first, the carried ones
// last.
void PSDWrapper::writeImageResources(PSDWriter& writer, bool hasMergedImage) {
    std::vector<std::string> channelNames;
    // Identifiers of the channels after the colour: 0 marks the transparency, so that a
    // reader tells it from the extra alpha channels that follow.
    std::vector<std::int64_t> channelIdentifiers;
    // Names and identifiers are filled in step, one of each per channel. Transparency and two
    // extra channels give 0, 1, 2; without the transparency they are 1, 2.
    if (compositeImageHasAlphaChannel) {
        channelNames.emplace_back(transparencyChannelName);
        channelIdentifiers.push_back(0);
    }
    if (alphaChannels) {
        std::int64_t nextIdentifier = 1;
        for (const auto& channel : *alphaChannels) {
            channelNames.push_back(channel->name.value_or(""));
            channelIdentifiers.push_back(nextIdentifier++);
        }
    }
    writeResource(writer, detail::resolutionInfoID, "", [&](PSDWriter& w) {
        w.appendFixed32(hRes);
        w.appendInt16(hResUnit);
        w.appendInt16(widthUnit);
        w.appendFixed32(vRes);
        w.appendInt16(vResUnit);
        w.appendInt16(heightUnit);
    });
    writeResource(writer, detail::alphaNamesPascalID, "", [&](PSDWriter& w) {
        for (const auto& name : channelNames) {
            w.appendPascalString(name, 0);
        }
    });
    // Of several targeted layers the last one counts. With none, targetLayerIndex keeps the value
    // it had.
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i]->targeted) {
            targetLayerIndex = static_cast<std::int64_t>(i);
        }
    }
    writeResource(writer, detail::layerStateID, "", [&](PSDWriter& w) { w.appendInt16(targetLayerIndex); });
    writeResource(writer, detail::globalAngleID, "", [&](PSDWriter& w) { w.appendInt32(globalLightAngle); });
    if (const auto icc = colorSpace.iccData()) {
        writeResource(writer, detail::iccProfileID, "", [&](PSDWriter& w) { w.appendData(*icc); });
    }
    // Written only to switch the effects off; without the resource they count as visible.
    if (!enableLayerEffects) {
        writeResource(writer, detail::layerEffectsVisibleID, "", [&](PSDWriter& w) { w.appendUInt8(0); });
    }
    writeResource(writer, detail::layerIDSeedID, "", [&](PSDWriter& w) { w.appendInt32(minimumNewLayerID); });
    writeResource(writer, detail::alphaNamesUnicodeID, "", [&](PSDWriter& w) {
        for (const auto& name : channelNames) {
            w.appendUnicodeString(name, PSDZeroTerminator::added, 0);
        }
    });
    if (!channelIdentifiers.empty()) {
        writeResource(writer, detail::alphaIdentifiersID, "", [&](PSDWriter& w) {
            for (const std::int64_t id : channelIdentifiers) {
                w.appendInt32(id);
            }
        });
    }
    writeResource(writer, detail::globalAltitudeID, "", [&](PSDWriter& w) { w.appendInt32(globalLightAltitude); });
    const std::string software = qtk::softwareNameAndVersion();
    writeResource(writer, detail::versionInfoID, "", [&](PSDWriter& w) {
        w.appendInt32(1);
        w.appendUInt8(hasMergedImage ? 1 : 0);
        w.appendUnicodeString(software, PSDZeroTerminator::none, 0);
        w.appendUnicodeString(software, PSDZeroTerminator::none, 0);
        w.appendInt32(1);
    });
    // A copy, so that preparing it for export leaves the record's own metadata as it was.
    qic::ImageMetadata exported = metadata.value_or(qic::ImageMetadata());
    exported.prepareForExport(std::max(hRes, vRes), photoshopImageType);
    const auto packet = exported.xmpData();
    if (!packet) {
        throwPSDError(PSDErrorCode::writeUnableToCreateMetaData);
    }
    writeResource(writer, detail::xmpMetadataID, "", [&](PSDWriter& w) { w.appendData(*packet); });
    if (!selectedLayerIDs.empty()) {
        writeResource(writer, detail::layerSelectionIDsID, "", [&](PSDWriter& w) {
            w.appendUInt16(static_cast<std::int64_t>(selectedLayerIDs.size()));
            for (const std::int64_t id : selectedLayerIDs) {
                w.appendInt32(id);
            }
        });
    }
    for (const auto& block : imageResources) {
        // Skipped even when no identifiers were made above, since the carried ones describe
        // channels as they were when read.
        if (block.identifier == detail::alphaIdentifiersID) {
            continue; // made above for the channels written now
        }
        writeResource(writer, block.identifier, block.name, [&](PSDWriter& w) { w.appendData(block.data); });
    }
}

} // namespace qio
