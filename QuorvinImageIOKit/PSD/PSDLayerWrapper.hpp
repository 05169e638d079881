// One layer record of a PSD or PSB file: its fields, layer mask data, the additional
// layer information blocks kept raw, its channels as stored (still compressed) and, once
// they are read, its content and mask as pixel buffers.
//
// The document reader makes one per record with the document's depth, calls
// readLayerRecord() for every record and then readChannelImageData() for every layer in
// the same order. The document writer calls writeLayerRecord() for every layer and then
// writeChannelImageData() for every layer; the compressed channels live in between in
// channelDataPreparedForExport. Shared by reference (the document's layer list owns them);
// used by one document operation on one thread at a time. Rectangles are in document
// pixels with y growing downward.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "QuorvinImageCore/PixelModel/ChannelData.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"
#include "QuorvinImageIOKit/PSD/PSDCompressionType.hpp"
#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"
#include "QuorvinImageIOKit/PSD/PSDLayerType.hpp"
#include "QuorvinImageIOKit/PSD/PSDMacRect.hpp"

namespace qio {

class PSDScanner;
class PSDWriter;

// The system's own per-layer properties: plain property-list values as read from the
// document's "plst" block, and a PSDFourCharCode under psdBlendModePropertyKey.
using PSDLayerProperties = std::map<std::string, std::any, std::less<>>;
inline constexpr std::string_view psdBlendModePropertyKey = "PSD Blend Mode";

// Channel ids of layer records.
inline constexpr std::int64_t psdChannelRed = 0;
inline constexpr std::int64_t psdChannelGreen = 1;
inline constexpr std::int64_t psdChannelBlue = 2;
inline constexpr std::int64_t psdChannelTransparency = -1;
inline constexpr std::int64_t psdChannelUserMask = -2;
inline constexpr std::int64_t psdChannelRealUserMask = -3;

// What a record read from a file keeps of its channels' stored bytes.
enum class PSDStoredChannels {
    // Every channel as stored, beside the pixels decoded from it.
    kept,
    // A layer's channel that becomes pixels lets its bytes go once decoded, one that does
    // not is skipped unread (its id, length and compression stay); so do the extra alpha
    // channels of the image data, while the merged image's stay for compositeImage(). A
    // reader that only wants the pixels so holds one layer's stored bytes at a time.
    released,
    // As released, and in a file with layers the merged image's colour and transparency are
    // skipped unread too (compositeImage() has none): for a reader that makes its document of
    // the layers, they are one more copy of the pixels to read and hold. A file without
    // layers keeps them, as it is only its merged image.
    layersOnly,
};

class PSDLayerWrapper {
public:
    explicit PSDLayerWrapper(std::int64_t bitDepth) : m_bitDepth(bitDepth) {}

    [[nodiscard]] std::int64_t bitDepth() const { return m_bitDepth; }

    // Reads one record at the scanner's position; on return the scanner stands at the end
    // of the record's extra data. Throws PSDError; the wrapper keeps what was read.
    void readLayerRecord(PSDScanner& scanner, bool bigFile);
    // Reads this layer's channel image data in the order of channelInfo, then builds
    // contentImage (non-empty contentsRect) and maskImage (a mask with a non-empty
    // maskRect). Throws PSDError, or the pixel model's error when channels do not decode.
    void readChannelImageData(PSDScanner& scanner, bool bigFile, PSDStoredChannels stored = PSDStoredChannels::kept);

    // Throws writeParameterError when a record written from this layer could not be read
    // back: a non-empty contentsRect without a contentImage or contentChannels, or one that
    // is not a colour buffer (four planes) of the rectangle's size and the layer's depth;
    // likewise for a mask with a non-empty maskRect and its maskImage (a grey buffer).
    void validateForExport() const;
    // Compresses contentImage and maskImage into channelDataPreparedForExport (ids 0, 1,
    // 2, -1 and -2). Layers of at most 8 x 8 pixels stay uncompressed; 8-bit channels are
    // RLE, deeper ones zip with Sub prediction. Throws the pixel model's errors.
    void prepareChannelDataForExport();
    // Whether every RLE row byte count of the prepared channels fits its field (16 bits in
    // PSD files, 32 bits in PSB files).
    [[nodiscard]] bool preparedRowCountsFit(bool bigFile) const;
    // Writes the record; prepares the channels first unless they already are. In a 32-bit
    // document the blend keys that such documents cannot hold are written as "norm" and
    // kept under psdBlendModePropertyKey. Throws the writer's errors.
    void writeLayerRecord(PSDWriter& writer, bool bigFile);
    // What the prepared channels take in the file: compression codes, row counts, data.
    [[nodiscard]] std::int64_t preparedChannelBytes(bool bigFile) const;
    // Appends the prepared channels in the order of the record and empties them, unless
    // they are kept for writing the record again. Channels packed straight from the rows
    // (see contentRows) get their room, filled at once or, with `deferRows`, left for
    // writeDeferredRows().
    void writeChannelImageData(PSDWriter& writer, bool bigFile, bool keepPrepared = false, bool deferRows = false);
    // Whether writeChannelImageData() left room for rows still to be written.
    [[nodiscard]] bool hasDeferredRows() const { return m_rowsDeferred; }
    // Writes the deferred rows into their room in `file` (the writer's bytes, which no other
    // call changes meanwhile); rows are split and packed in parallel. Other layers' rows
    // may be written at the same time.
    void writeDeferredRows(std::span<std::uint8_t> file) const;
    // Empties the prepared channels.
    void releasePreparedChannelData();

    [[nodiscard]] const PSDLayerType& type() const { return m_type; }
    // Any kind but regular and sceneGroup also marks the pixels as irrelevant to the
    // composite; that mark is never cleared here.
    void setType(const PSDLayerType& type);

    [[nodiscard]] cg::Rect contentsCGRect() const { return contentsRect.cgRect(); }
    [[nodiscard]] cg::Rect maskCGRect() const { return maskRect.cgRect(); }
    void setContentsRect(const cg::Rect& rect) { contentsRect = PSDMacRect(rect); }
    void setMaskCGRect(const cg::Rect& rect) { maskRect = PSDMacRect(rect); }

    // A channel descriptor's id and its length as the record states it (which counts the
    // 2-byte compression field).
    [[nodiscard]] static std::int64_t channelID(const qic::AnyChannelData& channel);
    [[nodiscard]] static std::int64_t statedLength(const qic::AnyChannelData& channel);

    // The rectangle whose height gives the rows of a channel.
    [[nodiscard]] const PSDMacRect& rectForChannel(std::int64_t channelID) const;

    [[nodiscard]] const PSDLayerProperties& propertiesDictionary() const { return m_propertiesDictionary; }
    // A PSDFourCharCode under psdBlendModePropertyKey also becomes blendMode.
    void setPropertiesDictionary(PSDLayerProperties properties);

    std::string name;
    std::int64_t layerID = 0;
    std::int64_t colorLabel = 0;
    PSDLayerType subtype = PSDLayerType::regular();
    bool selected = false;
    bool targeted = false;
    bool expanded = true;
    PSDMacRect contentsRect;
    // One descriptor per channel of the record, in file order: big-endian samples of the
    // document's depth, compressed as stored once the channel image data has been read.
    std::vector<qic::AnyChannelData> channelInfo;
    PSDFourCharCode blendMode = PSDFourCharCode::literal("norm");
    double opacity = 1.0;
    double fillOpacity = 1.0;
    bool clipping = false;
    std::int64_t lockFlags = 0;
    bool visible = true;
    bool pixelDataIrrelevantToAppearanceOfDocument = false;
    bool hasLayerMask = false;
    PSDMacRect maskRect;
    double maskDefaultColor = 1.0;
    bool maskIsPositionedRelativeToLayer = false;
    bool maskDisabled = false;
    bool maskCameFromRenderingOtherData = false;
    bool maskHasUserMaskDensity = false;
    double userMaskDensity = 1.0;
    bool maskHasUserMaskFeather = false;
    double userMaskFeather = 0.0;
    bool maskHasVectorMaskDensity = false;
    double vectorMaskDensity = 1.0;
    bool maskHasVectorMaskFeather = false;
    double vectorMaskFeather = 0.0;
    bool hasRealFlags = false;
    bool realMaskIsPositionedRelativeToLayer = false;
    bool realMaskDisabled = false;
    bool realMaskCameFromRenderingOtherData = false;
    double realMaskDefaultColor = 1.0;
    PSDMacRect realMaskRect;
    std::optional<std::vector<std::uint8_t>> layerBlendingRanges;
    // Blocks kept raw by key: fill and adjustment settings, "artb", layer effects and the
    // vector mask ("vmsk", "vsms"; see PSDVectorMask.hpp).
    std::unordered_map<PSDFourCharCode, std::vector<std::uint8_t>> taggedData;
    // Red, green, blue and transparency in a colour buffer of the document's depth, the
    // size of contentsRect.
    std::optional<qic::AnyPixelBuffer> contentImage;
    // For a writer that has the layer's pixels as planes already: red, green, blue and
    // transparency, uncompressed, big-endian samples of the document's depth, each of
    // contentsRect's size. Written instead of contentImage, without splitting a buffer again;
    // preparing the channels takes them over, so a record written again needs them again.
    std::optional<std::vector<qic::AnyChannelData>> contentChannels;
    // For a writer that holds 8-bit content as a premultiplied raster (a canvas's own, memory
    // rows bottom first) of contentsRect's size: its colour is unpremultiplied as the render
    // does it while its rows are split and packed straight into the file, without planes
    // of its own. Written instead of contentImage.
    std::optional<qic::AnyPixelBuffer> premultipliedContent;
    // For a writer whose content is still to be rendered: makes contentImage when the
    // channels are prepared, on a worker thread beside the other layers, where neither of
    // the two above is set.
    std::function<qic::AnyPixelBuffer()> makeContentImage;
    // The user mask in a grey buffer of the document's depth, the size of maskRect.
    std::optional<qic::AnyPixelBuffer> maskImage;
    // The real user mask (channel -3) in a grey buffer the size of realMaskRect: in a record
    // with a vector mask as well, the user mask, while maskImage is the authoring editor's
    // own rasterisation of the vector mask.
    std::optional<qic::AnyPixelBuffer> realMaskImage;
    // Compressed channels by id, from writeLayerRecord() to writeChannelImageData().
    std::map<std::int64_t, qic::AnyChannelData> channelDataPreparedForExport;

private:
    void buildContentImage();
    void buildMaskImage();
    void buildRealMaskImage();
    void writeExtraData(PSDWriter& writer, bool bigFile) const;
    void writeLayerMaskData(PSDWriter& writer) const;
    void writeAdditionalLayerInformation(PSDWriter& writer, bool bigFile) const;

    void readLayerMaskData(PSDScanner& scanner);
    void readAdditionalLayerInformation(PSDScanner& scanner, bool bigFile);
    void readSectionDividerSetting(PSDScanner& scanner, std::int64_t length);

    // Content packed straight from its rows: which raster, and the file's form of each
    // channel (red, green, blue, transparency) as counted when the channels were prepared.
    // Content packed straight from its rows: the room of each channel's data (red, green,
    // blue, transparency) as counted when the channels were prepared; its row counts and
    // compression are the prepared channel's.
    struct RowChannel {
        std::int64_t bytes = 0;
        std::int64_t at = -1; // where the data lies in the file, once its room is made
    };
    // The raster of contentsRect's size whose rows are packed straight, when the content
    // has that form.
    [[nodiscard]] const qic::AnyPixelBuffer* rowSource() const;
    [[nodiscard]] bool prepareRowChannels();
    // What a prepared channel occupies in the file: compression code, row counts, data.
    [[nodiscard]] std::int64_t preparedLength(std::int64_t id, const qic::AnyChannelData& channel, bool bigFile) const;

    std::int64_t m_bitDepth;
    std::map<std::int64_t, RowChannel> m_rowChannels;
    bool m_rowsDeferred = false;
    PSDLayerType m_type = PSDLayerType::regular();
    PSDLayerProperties m_propertiesDictionary;
    bool m_channelsPrepared = false;
};

} // namespace qio
