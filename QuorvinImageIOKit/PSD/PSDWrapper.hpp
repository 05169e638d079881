// One PSD or PSB document in memory. Reading builds a complete record from the bytes of a
// whole file, or from the file read by ranges, in one forward pass (header, colour mode
// data, image resources, layer and mask information with every layer record and its
// channels, image data), or throws a PSDError and returns nothing; the file also goes
// through the image file layer once for its metadata, whose errors pass through, as do the
// pixel model's errors for channels that do not decode and the property-list reader's for a
// broken "plst" block. Channels stay compressed as stored (unless the reader is told to let
// them go, PSDStoredChannels); the layers' content and mask images and the extra alpha
// channels are decoded while reading, the composite on demand.
//
// Writing fills a fresh record (fields, addLayerWrapper(), addSectionDivider(),
// addAlphaChannel()) and serialises it with serializedRepresentationWithCompositeImage(),
// which builds the whole file in memory. Writing changes the record: layer ids are made
// unique and non-zero, minimumNewLayerID, selectedLayerIDs and targetLayerIndex follow.
//
// A plain data holder once read: built and used by one thread at a time, no locks. The
// wrapper owns its arrays and byte buffers; layer records are shared references.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "Platform/foundation/ReadOnlyFile.hpp"
#include "Platform/imageio/Bytes.hpp"
#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"
#include "QuorvinImageIOKit/PSD/PSDAlphaChannel.hpp"
#include "QuorvinImageIOKit/PSD/PSDColorMode.hpp"
#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"
#include "QuorvinImageIOKit/PSD/PSDLayerWrapper.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"

namespace qio {

class PSDWriter;

// Keys of the system's own "plst" properties.
inline constexpr std::string_view psdLayersPropertyKey = "PSD Layers";
inline constexpr std::string_view psdLayerIDPropertyKey = "PSD Layer ID";
// The "plst" block is keyed by the application's bundle identifier; a process without one
// (tools, tests) reads and writes it under the application's own.
inline constexpr std::string_view psdDefaultApplicationIdentifier = "com.quorvin-it.Corvalo";
[[nodiscard]] std::string psdPropertiesApplicationIdentifier();

// An image resource kept for the round trip: the body without its pad byte.
struct PSDImageResourceBlock {
    std::int64_t identifier = 0;
    std::string name;
    std::vector<std::uint8_t> data;

    friend bool operator==(const PSDImageResourceBlock&, const PSDImageResourceBlock&) = default;
};

// The blocks a wrapper keeps for the round trip, carried from one wrapper to another.
struct PSDAuxiliaryFileData {
    std::optional<std::vector<PSDImageResourceBlock>> imageResources;
    std::optional<std::vector<std::uint8_t>> colorModeData;
    std::optional<std::unordered_map<PSDFourCharCode, std::vector<std::uint8_t>>> additionalLayerAndMaskInfo;
    std::optional<std::vector<std::uint8_t>> globalLayerMaskData;
};

class PSDWrapper {
public:
    // An empty document for writing.
    PSDWrapper() = default;
    // Parses a complete PSD or PSB file; throws PSDError (or imageio::ImageIOError).
    explicit PSDWrapper(std::vector<std::uint8_t> data, PSDStoredChannels stored = PSDStoredChannels::kept);
    // The same over bytes the caller already holds, shared rather than copied.
    explicit PSDWrapper(imageio::Bytes data, PSDStoredChannels stored = PSDStoredChannels::kept);
    // The same read from the file by ranges, so that beside what the record keeps only one
    // layer's channels are in memory at a time, never the whole file. The file is read only
    // while the record is built. One that shrinks meanwhile is refused like a truncated
    // file; one rewritten meanwhile reads as whatever bytes it then holds. `windowBytes` is
    // what one read of the small fields takes (PSDScanner).
    explicit PSDWrapper(const fnd::ReadOnlyFile& file, PSDStoredChannels stored = PSDStoredChannels::kept,
                        std::size_t windowBytes = PSDScanner::defaultWindowBytes);

    // The red, green, blue and transparency channels of the image data as a colour buffer of
    // the document's depth (opaque when the file has no transparency), straight colour taken
    // out of the white matte that files store where the composite is transparent; nothing
    // when there are too few channels or they do not decode. A new buffer on every call.
    [[nodiscard]] std::optional<qic::AnyPixelBuffer> compositeImage() const;

    void addLayerWrapper(std::shared_ptr<PSDLayerWrapper> layer);
    // A bounding section divider closing the group above it.
    void addSectionDivider();
    void addAlphaChannel(std::shared_ptr<PSDAlphaChannel> channel);
    // The bytes of a PSD or PSB file of this record with the merged image (four channels of
    // the document's size and depth, straight colour). The file stores the colour matted
    // against white, and a transparency channel only when the merged image has transparency
    // and the record has layers (compositeImageHasAlphaChannel follows). Throws writeParameterError before writing
    // anything when a layer, an alpha channel or the merged image would make a file that cannot be read back, or a
    // merged image is missing; otherwise the errors of the parts written.
    [[nodiscard]] std::vector<std::uint8_t>
    serializedRepresentationWithCompositeImage(const std::optional<qic::AnyPixelBuffer>& mergedImage);
    // The same with the merged image asked for only once the layers' channels are
    // compressed and the rest of the file is laid out, so that a caller rendering it on
    // another thread meanwhile overlaps the two. The file is laid out for a merged image
    // with transparency when `transparencyExpected`, and laid out again when that turns
    // out wrong. Throws what `mergedImage` throws.
    [[nodiscard]] std::vector<std::uint8_t>
    serializedRepresentationWithCompositeImage(const std::function<qic::AnyPixelBuffer()>& mergedImage,
                                               bool transparencyExpected);

    [[nodiscard]] PSDAuxiliaryFileData auxiliaryFileData() const;
    // Copies the resources, colour mode data and document blocks where the carried value
    // has them; the global layer mask data always (absent clears it).
    void setAuxiliaryFileData(const PSDAuxiliaryFileData& value);

    // The whole file, shared with the metadata reader; of a file read by ranges, only what
    // that reader takes: the header, the colour mode data and the image resources.
    std::optional<imageio::Bytes> data;
    bool bigFile = false;
    std::int64_t numberOfChannels = 0;
    std::int64_t imageWidth = 0;
    std::int64_t imageHeight = 0;
    std::int64_t bitDepth = 8;
    double hRes = 72.0;
    std::int64_t hResUnit = 1;
    std::int64_t widthUnit = 3;
    double vRes = 72.0;
    std::int64_t vResUnit = 1;
    std::int64_t heightUnit = 3;
    PSDColorMode colorMode = PSDColorMode::rgb;
    std::optional<std::vector<std::uint8_t>> colorModeData;
    // The file's EXIF, IPTC and XMP metadata as the image file layer reads it; an empty value
    // for a file without any. Written prepared for export as the XMP resource.
    std::optional<qic::ImageMetadata> metadata;
    // From the ICC profile of resource 1039; device RGB without one.
    cg::ColorSpace colorSpace = cg::ColorSpace::deviceRGB();
    std::int64_t minimumNewLayerID = 0;
    std::int64_t targetLayerIndex = 0;
    std::vector<std::int64_t> selectedLayerIDs;
    std::vector<PSDImageResourceBlock> imageResources;
    std::vector<std::shared_ptr<PSDLayerWrapper>> layers;
    std::optional<std::vector<std::uint8_t>> globalLayerMaskData;
    std::unordered_map<PSDFourCharCode, std::vector<std::uint8_t>> additionalLayerAndMaskInfo;
    // The records of every pattern block ("Patt", "Pat2", "Pat3") in file order.
    std::optional<std::vector<std::uint8_t>> patternData;
    bool enableLayerEffects = true;
    std::int64_t globalLightAngle = 30;
    std::int64_t globalLightAltitude = 30;
    // The application's entry of the "plst" block.
    fnd::plist::Dictionary propertiesDictionary;
    // One entry per channel of the image data section, compressed as stored.
    std::vector<qic::AnyChannelData> imageDataChannelData;
    bool compositeImageHasAlphaChannel = false;
    std::optional<std::vector<std::string>> alphaChannelsPascalNames;
    std::optional<std::vector<std::string>> alphaChannelsUnicodeNames;
    std::optional<std::vector<std::shared_ptr<PSDAlphaChannel>>> alphaChannels;

private:
    // Read with PSDStoredChannels::layersOnly from a file with layers: the merged image's
    // entries of imageDataChannelData hold no bytes.
    bool m_mergedImageSkipped = false;

    // Everything after the file's bytes are known, in file order.
    void read(PSDScanner& scanner, PSDStoredChannels stored);
    void readHeader(PSDScanner& scanner);
    void readMetadata();
    void readColorModeData(PSDScanner& scanner);
    void readImageResources(PSDScanner& scanner);
    void readImageResource(PSDScanner& scanner);
    // True when the section's declared end leaves no room for the global layer mask length
    // that follows the layer info: its tail is missing from the declared length.
    bool readLayerAndMaskInformation(PSDScanner& scanner, PSDStoredChannels stored);
    void readLayerInfo(PSDScanner& scanner, PSDStoredChannels stored);
    // countsPerChannel: run-length row counts before each channel's data rather than all
    // counts first.
    // skipMerged: the merged image's colour and transparency are skipped, their bytes
    // checked to be there but not read.
    void readImageData(PSDScanner& scanner, bool skipMerged, bool countsPerChannel = false);
    void readImageDataAfterLayerSection(PSDScanner& scanner, bool sectionTailMissing, bool skipMerged);
    void readAlphaChannels(PSDStoredChannels stored);
    void applyProperties(std::span<const std::uint8_t> body);

    void assignLayerIDs();
    void writeImageResources(PSDWriter& writer, bool hasMergedImage);
    void writeLayerAndMaskInformation(PSDWriter& writer);
    void writeLayerList(PSDWriter& writer);
    // Everything before the image data section, for `imageChannelCount` channels there.
    // Layer rows packed straight into the file are left for writeDeferredRows() of their
    // layers. Notes where the fields that depend on the merged image's transparency lie.
    void writeFileUpToImageData(PSDWriter& writer, std::int64_t imageChannelCount);
    // Rewrites those fields for compositeImageHasAlphaChannel and `imageChannelCount`.
    void rewriteTransparencyFields(PSDWriter& writer, std::int64_t imageChannelCount);

    // Where writeFileUpToImageData() put the header's channel count, the image resources
    // section and the layer count (none: −1).
    struct TransparencyFields {
        std::int64_t channelCount = -1;
        std::int64_t resources = -1;
        std::int64_t resourcesEnd = -1;
        std::int64_t layerCount = -1;
    };
    TransparencyFields m_transparencyFields;
};

} // namespace qio
