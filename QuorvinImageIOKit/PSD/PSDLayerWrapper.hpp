// One layer record of a PSD or PSB file: its fields, layer mask data, the additional
// layer information blocks kept raw, and its channels as stored (still compressed).
//
// The document reader makes one per record with the document's depth, calls
// readLayerRecord() for every record and then readChannelImageData() for every layer in
// the same order. Shared by reference (the document's layer list owns them); used by one
// document operation on one thread at a time. Rectangles are in document pixels with y
// growing downward.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "QuorvinImageCore/PixelModel/ChannelData.hpp"
#include "QuorvinImageIOKit/PSD/PSDCompressionType.hpp"
#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"
#include "QuorvinImageIOKit/PSD/PSDLayerType.hpp"
#include "QuorvinImageIOKit/PSD/PSDMacRect.hpp"

namespace qio {

class PSDScanner;

// Channel ids of layer records.
inline constexpr std::int64_t psdChannelRed = 0;
inline constexpr std::int64_t psdChannelGreen = 1;
inline constexpr std::int64_t psdChannelBlue = 2;
inline constexpr std::int64_t psdChannelTransparency = -1;
inline constexpr std::int64_t psdChannelUserMask = -2;
inline constexpr std::int64_t psdChannelRealUserMask = -3;

class PSDLayerWrapper {
public:
    explicit PSDLayerWrapper(std::int64_t bitDepth) : m_bitDepth(bitDepth) {}

    [[nodiscard]] std::int64_t bitDepth() const { return m_bitDepth; }

    // Reads one record at the scanner's position; on return the scanner stands at the end
    // of the record's extra data. Throws PSDError; the wrapper keeps what was read.
    void readLayerRecord(PSDScanner& scanner, bool bigFile);
    // Reads this layer's channel image data in the order of channelInfo. Throws PSDError.
    void readChannelImageData(PSDScanner& scanner, bool bigFile);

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
    std::unordered_map<PSDFourCharCode, std::vector<std::uint8_t>> taggedData;

private:
    void readLayerMaskData(PSDScanner& scanner);
    void readAdditionalLayerInformation(PSDScanner& scanner, bool bigFile);
    void readSectionDividerSetting(PSDScanner& scanner, std::int64_t length);

    std::int64_t m_bitDepth;
    PSDLayerType m_type = PSDLayerType::regular();
};

} // namespace qio
