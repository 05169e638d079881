// Layers and alpha channels on the pasteboard: each class's private type holds the object's
// whole keyed form as a binary property list; TIFF of the rendered output is offered to
// other programs, a layer's also as PNG (which most desktop programs paste), and PNG or TIFF
// from them become new pixel layers or channels, PNG preferred.
// Read objects are detached and keep the written identifiers; inserting them makes the
// identifiers unique. Main thread.
#pragma once

#include "Platform/foundation/Pasteboard.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"
#include "QuorvinImageKit/Pasteboard/PasteboardTypes.hpp"

#include <array>
#include <memory>
#include <span>
#include <string_view>

namespace qik {

class AdjustmentLayer;
class AlphaChannel;
class ContentLayer;
class GroupLayer;

// The types each class reads, in order of preference.
inline constexpr std::array<std::string_view, 3> contentLayerReadableTypes{
    pasteboardType::contentLayer, fnd::pasteboardType::png, fnd::pasteboardType::tiff};
inline constexpr std::array<std::string_view, 1> groupLayerReadableTypes{pasteboardType::groupLayer};
inline constexpr std::array<std::string_view, 1> adjustmentLayerReadableTypes{pasteboardType::adjustmentLayer};
inline constexpr std::array<std::string_view, 3> alphaChannelReadableTypes{
    pasteboardType::alphaChannel, fnd::pasteboardType::png, fnd::pasteboardType::tiff};

// What a layer of any kind puts on a pasteboard: its own type, then TIFF and PNG of its
// picture (with its effects) unless it is an adjustment layer or its picture is empty. The
// picture both files show is the one taken when the writer was first asked for its types or
// a picture (on writing it to a pasteboard), so a PNG promised then and made later shows
// what the TIFF shows, whatever the layer became meanwhile.
class LayerPasteboardWriter final : public fnd::PasteboardWriting {
public:
    explicit LayerPasteboardWriter(std::shared_ptr<const ImageLayer> layer) : m_layer(std::move(layer)) {}
    [[nodiscard]] std::vector<std::string> writableTypes(const fnd::Pasteboard& pasteboard) const override;
    [[nodiscard]] WritingOptions writingOptions(std::string_view type,
                                                const fnd::Pasteboard& pasteboard) const override;
    [[nodiscard]] std::optional<fnd::Pasteboard::Data> pasteboardPropertyList(std::string_view type) const override;

private:
    // The picture taken once; none for a layer without a page.
    const std::optional<ImageLayer::FileRepresentationState>& picture() const;

    std::shared_ptr<const ImageLayer> m_layer;
    mutable bool m_pictureTaken = false;
    mutable std::optional<ImageLayer::FileRepresentationState> m_picture;
};

class AlphaChannelPasteboardWriter final : public fnd::PasteboardWriting {
public:
    explicit AlphaChannelPasteboardWriter(std::shared_ptr<const AlphaChannel> channel)
        : m_channel(std::move(channel)) {}
    [[nodiscard]] std::vector<std::string> writableTypes(const fnd::Pasteboard& pasteboard) const override;
    [[nodiscard]] WritingOptions writingOptions(std::string_view type,
                                                const fnd::Pasteboard& pasteboard) const override;
    [[nodiscard]] std::optional<fnd::Pasteboard::Data> pasteboardPropertyList(std::string_view type) const override;

private:
    std::shared_ptr<const AlphaChannel> m_channel;
};

// A new object from the data of one readable type; none when the data does not decode
// (nothing is reported). TIFF and PNG become a pixel layer or a channel at 16 bits when the
// image has more than 8 bits per component, else at 8.
[[nodiscard]] std::shared_ptr<ContentLayer> contentLayerFromPasteboard(std::span<const std::uint8_t> data,
                                                                       std::string_view type);
[[nodiscard]] std::shared_ptr<GroupLayer> groupLayerFromPasteboard(std::span<const std::uint8_t> data,
                                                                   std::string_view type);
[[nodiscard]] std::shared_ptr<AdjustmentLayer> adjustmentLayerFromPasteboard(std::span<const std::uint8_t> data,
                                                                             std::string_view type);
[[nodiscard]] std::shared_ptr<AlphaChannel> alphaChannelFromPasteboard(std::span<const std::uint8_t> data,
                                                                       std::string_view type);

// The layer the pasteboard holds: a group, adjustment or content layer from its private
// type, else a pixel layer from TIFF or PNG; none when nothing readable decodes.
[[nodiscard]] std::shared_ptr<ImageLayer> readLayer(fnd::Pasteboard& pasteboard);
[[nodiscard]] std::shared_ptr<AlphaChannel> readAlphaChannel(fnd::Pasteboard& pasteboard);

} // namespace qik
