/*
 * Copies image layers and alpha channels to a pasteboard and builds new ones from what a
 * pasteboard holds. A writer lists its types, says for each whether the data is written at once or
 * promised, and then makes the data for one type as a keyed property list or an image file.
 * Reading picks one available type, fetches its bytes and either decodes the keyed form or has
 * foreignImage check and unpack a picture that is then drawn into a new canvas. Coding and image
 * errors end as an empty result, so callers test for null.
 */
#include "QuorvinImageKit/Pasteboard/LayerPasteboard.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Layers/ShownLayerTitle.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"

#include <limits>

namespace qik {

namespace {

using Data = fnd::Pasteboard::Data;
using WritingOptions = fnd::PasteboardWriting::WritingOptions;

// Decoded pasted images may take no more pixel memory than this.
constexpr std::uint64_t kMaxPastedPixelBytes = std::uint64_t(4) << 30;

// Makes a new context for one encode or decode, so that no coding state carries over from one copy
// or paste to the next. Encoding passes true, decoding false.
std::shared_ptr<PageContainerCodingContext> freshContext(bool selfContained) {
    auto context = std::make_shared<PageContainerCodingContext>();
    context->encodeSelfContained = selfContained;
    return context;
}

// Encodes a whole object as property list data and turns a standard exception into nullopt. Layers
// pass true for withContext; alpha channels pass false and are encoded with no context installed.
template <typename T>
std::optional<Data> layerEncoded(const T& object, bool withContext) {
    try {
        fnd::PropertyListEncoder encoder;
        if (withContext) {
            // Patterns travel inside the data: the reader has no pattern table to find them in.
            encoder.userInfo[std::string(PageContainerCodingContext::codingContextKey)] = freshContext(true);
        }
        return encoder.encode(object);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Adapter for types whose static decode returns a shared_ptr: the decoder asks for a Decoded
// value, and this forwards to T::decode and keeps the pointer it returns.
template <typename T>
struct Decoded {
    std::shared_ptr<T> object;
    static Decoded decode(const fnd::Decoder& decoder) { return {T::decode(decoder)}; }
};

// The reverse of layerEncoded. The context is installed for alpha channels too, although they are
// written without one. Data that throws part way gives null, so a half-read object never reaches
// the caller.
template <typename T>
std::shared_ptr<T> decoded(std::span<const std::uint8_t> data) {
    try {
        fnd::PropertyListDecoder decoder;
        decoder.userInfo[std::string(PageContainerCodingContext::codingContextKey)] = freshContext(false);
        return decoder.decode<Decoded<T>>(data).object;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// A picture unpacked from TIFF or PNG on its way to a canvas. bitDepth is 8 or 16 and agrees with
// the pixel format of the image; callers pass it to setPixels together with the pixels.
struct ForeignImage {
    ci::Image image;
    int bitDepth = 8;
    std::optional<qic::ImageMetadata> metadata;
};

// Writes four samples a pixel, row after row without padding, so the target must hold width *
// height * 4 samples. The component count must be checked beforehand, because colour pictures read
// row[p + 1] and row[p + 2] without a test.
template <typename Sample>
void expandToRGBA(const imageio::Image& from, std::span<Sample> to) {
    const bool grey = from.colorModel == imageio::ColorModel::monochrome;
    const std::size_t components = from.componentsPerPixel;
    constexpr double maximum = std::numeric_limits<Sample>::max();
    std::size_t out = 0;
    for (std::uint32_t y = 0; y < from.height; ++y) {
        const auto row = from.rowAs<Sample>(y);
        for (std::size_t p = 0; p < row.size(); p += components) {
            const Sample r = row[p];
            const Sample g = grey ? r : row[p + 1];
            const Sample b = grey ? r : row[p + 2];
            // Alpha is the last component: at p + 1 for grey with alpha, at p + 3 for RGBA. A
            // picture without alpha gets the largest sample value, 255 or 65535, which is opaque.
            const Sample a = from.hasAlpha() ? row[p + components - 1] : static_cast<Sample>(maximum);
            // The canvas takes premultiplied colour.
            const double scale = from.alphaInfo == imageio::AlphaInfo::last ? a / maximum : 1.0;
            // Adding 0.5 before the cast rounds to the nearest value. With 8-bit samples, r = 200
            // and a = 128 give 200 * 128 / 255 = 100.39, stored as 100. Alpha itself is stored
            // unscaled.
            to[out++] = static_cast<Sample>(r * scale + 0.5);
            to[out++] = static_cast<Sample>(g * scale + 0.5);
            to[out++] = static_cast<Sample>(b * scale + 0.5);
            to[out++] = a;
        }
    }
}

// A palette picture's indices as premultiplied 8-bit RGBA; an index past the table is opaque
// black, as an opened file shows it.
void expandIndexedToRGBA(const imageio::Image& from, std::span<std::uint8_t> to) {
    // The table is a flat run of four bytes an entry with alpha last. A table of 64 bytes has 16
    // entries, so index 15 is the last one found and 16 takes the opaque black path.
    const std::size_t entries = from.colorTable.size() / 4;
    std::size_t out = 0;
    for (std::uint32_t y = 0; y < from.height; ++y) {
        // Only the first width bytes of a row are read as pixels; extra bytes at its end would
        // otherwise shift everything written after them.
        for (const std::uint8_t index : from.rowAs<std::uint8_t>(y).first(from.width)) {
            const std::uint8_t* entry = index < entries ? &from.colorTable[4 * std::size_t(index)] : nullptr;
            const std::uint8_t a = entry ? entry[3] : 255;
            for (int c = 0; c < 3; ++c) {
                // The colour is scaled by the entry's own alpha: 255 with alpha 51 becomes 51.
                to[out++] = entry ? static_cast<std::uint8_t>(entry[c] * (a / 255.0) + 0.5) : 0;
            }
            to[out++] = a;
        }
    }
}

// The first image of TIFF or PNG data with its values unconverted, rows top first as
// the file holds them.
std::optional<ForeignImage> foreignImage(std::span<const std::uint8_t> data, std::string_view type, bool withMetadata) {
    try {
        imageio::SourceOptions options;
        options.typeIdentifierHint = type == fnd::pasteboardType::png ? imageio::kTypePNG : imageio::kTypeTIFF;
        // The image source gets the same ceiling that the checks below apply, so both sides refuse
        // by one limit.
        options.maxPixelBytes = kMaxPastedPixelBytes;
        const auto source = imageio::ImageSource::tryCreate(imageio::Bytes(data), options);
        if (!source || source->count() == 0) {
            return std::nullopt;
        }
        // Refused from the header, before the decoder allocates what it declares: the sides
        // a page takes, as an opened file is held to (a GIF frame placed far outside a tiny
        // screen makes the screen that big), and the pasted pixel memory.
        const auto declared = source->properties(0);
        // A missing side counts as 0 and is refused below; a missing depth counts as 8 bits.
        const auto width = declared.integer(imageio::kCGImagePropertyPixelWidth).value_or(0);
        const auto height = declared.integer(imageio::kCGImagePropertyPixelHeight).value_or(0);
        const bool declaredDeep = declared.integer(imageio::kCGImagePropertyDepth).value_or(8) > 8;
        // The sides are tested first, so the area is multiplied only from positive numbers within
        // the page limit. The area may reach 2^30 pixels at four bytes each, or 2^29 when the
        // declared depth is above 8 bits and a pixel takes eight.
        if (width <= 0 || height <= 0 || width > Page::maxSize.width || height > Page::maxSize.height ||
            std::uint64_t(width) * std::uint64_t(height) > kMaxPastedPixelBytes / (declaredDeep ? 8 : 4)) {
            return std::nullopt;
        }
        const imageio::Image picture = source->createImage(0, imageio::FloatSamples::notAllowed);
        const bool grey = picture.colorModel == imageio::ColorModel::monochrome;
        // Palette pictures (what many programs copy a flat drawing as) come as a byte an index.
        const bool indexed = picture.colorModel == imageio::ColorModel::indexed;
        // expandIndexedToRGBA reads one byte as one pixel, so any other layout of indices is
        // refused here instead of being misread there.
        if (indexed && (picture.bitsPerComponent != 8 || picture.componentsPerPixel != 1 || picture.width == 0 ||
                        picture.height == 0)) {
            return std::nullopt;
        }
        // These conditions are what expandToRGBA relies on: integer samples of 8 or 16 bits, and 1
        // component for grey or 3 for RGB, plus 1 with alpha. An RGB picture with four components
        // but no alpha is refused, for example.
        if (!indexed && ((!grey && picture.colorModel != imageio::ColorModel::rgb) ||
                         (picture.bitsPerComponent != 8 && picture.bitsPerComponent != 16) ||
                         picture.componentsPerPixel != (grey ? 1u : 3u) + (picture.hasAlpha() ? 1u : 0u) ||
                         picture.width == 0 || picture.height == 0)) {
            return std::nullopt;
        }
        // The decoded picture is measured again, since the earlier test knew only what the header
        // declared.
        if (std::int64_t(picture.width) > Page::maxSize.width || std::int64_t(picture.height) > Page::maxSize.height) {
            return std::nullopt;
        }
        const bool deep = picture.bitsPerComponent > 8;
        // Widening the first factor keeps the whole product in 64 bits. A picture of 3000 by 2000
        // needs 24,000,000 bytes at 8 bits and 48,000,000 at 16.
        const std::uint64_t pixelBytes = std::uint64_t(picture.width) * picture.height * (deep ? 8 : 4);
        if (pixelBytes > kMaxPastedPixelBytes) {
            return std::nullopt;
        }
        std::vector<std::byte> pixels(pixelBytes);
        if (indexed) {
            picture.validate();
            expandIndexedToRGBA(picture, std::span(reinterpret_cast<std::uint8_t*>(pixels.data()), pixels.size()));
        } else if (deep) {
            // A sample takes two bytes here, so the span has half as many elements as the buffer
            // has bytes.
            expandToRGBA(picture, std::span(reinterpret_cast<std::uint16_t*>(pixels.data()), pixels.size() / 2));
        } else {
            expandToRGBA(picture, std::span(reinterpret_cast<std::uint8_t*>(pixels.data()), pixels.size()));
        }
        ForeignImage result;
        result.bitDepth = deep ? 16 : 8;
        // The row length is exactly width times the pixel size because the expanding functions
        // leave no gap between rows; it has to change with them.
        result.image = ci::Image::fromBitmap(pixels, std::size_t(picture.width) * (deep ? 8 : 4), picture.width,
                                             picture.height, deep ? ci::Format::RGBA16 : ci::Format::RGBA8);
        if (result.image.extent().isEmpty()) {
            return std::nullopt;
        }
        if (withMetadata) {
            // Metadata is optional: a picture without any is still returned. Content layers ask
            // for it, alpha channels do not.
            if (const auto raw = source->metadata(0)) {
                result.metadata = qic::ImageMetadata::fromMetadata(*raw);
            }
        }
        return result;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The private type follows the object's dynamic class. Any layer that is neither a group nor an
// adjustment layer counts as a content layer, so a new layer class with its own type needs a test
// before the last return.
std::string_view ownType(const ImageLayer& layer) {
    if (dynamic_cast<const GroupLayer*>(&layer)) {
        return pasteboardType::groupLayer;
    }
    if (dynamic_cast<const AdjustmentLayer*>(&layer)) {
        return pasteboardType::adjustmentLayer;
    }
    return pasteboardType::contentLayer;
}

// Decides between data written at once and data made on request. During a drag everything is
// promised. Elsewhere the object's own type and TIFF are written at once and the rest, such as
// PNG, is promised.
WritingOptions options(std::string_view type, std::string_view own, const fnd::Pasteboard& pasteboard) {
    if (pasteboard.name() == fnd::pasteboardName::drag) {
        return WritingOptions::promised;
    }
    return type == own || type == fnd::pasteboardType::tiff ? WritingOptions::none : WritingOptions::promised;
}

// The title for the string type, the rendered picture for TIFF and PNG.
template <typename T>
std::optional<Data> titleOrPicture(const T& object, std::string_view type) {
    // An object without a title has no string data, which is different from an empty title: that
    // gives empty data.
    if (type == fnd::pasteboardType::string) {
        const std::optional<std::string>& title = object.title();
        return title ? std::optional(Data(title->begin(), title->end())) : std::nullopt;
    }
    if (type != fnd::pasteboardType::tiff && type != fnd::pasteboardType::png) {
        return std::nullopt;
    }
    try {
        return object.outputImageFileRepresentation(type == fnd::pasteboardType::tiff ? imageio::kTypeTIFF
                                                                                      : imageio::kTypePNG);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Takes the one type that availableType picks from the readable list, fetches its data and passes
// both to the reader. The type goes along because a reader may accept several forms. No matching
// type, or no data for it, gives null.
template <typename T>
std::shared_ptr<T> readFirst(fnd::Pasteboard& pasteboard, std::span<const std::string_view> readable,
                             std::shared_ptr<T> (*reader)(std::span<const std::uint8_t>, std::string_view)) {
    const auto type = pasteboard.availableType(readable);
    if (!type) {
        return nullptr;
    }
    const auto data = pasteboard.data(*type);
    return data ? reader(*data, *type) : nullptr;
}

} // namespace

// Lists the layer's own type first, then TIFF and PNG if there is something to show. Calling
// picture() here fixes the layer's state at the time of the copy; without it, a promised PNG would
// capture the layer only when another program asked.
std::vector<std::string> LayerPasteboardWriter::writableTypes(const fnd::Pasteboard&) const {
    std::vector<std::string> types{std::string(ownType(*m_layer))};
    // Only the graph's extent is asked for: nothing is rendered.
    if (!dynamic_cast<const AdjustmentLayer*>(m_layer.get()) &&
        !m_layer->outputImage(qic::RenderContext::defaultContext()).extent().isEmpty()) {
        (void)picture();
        types.emplace_back(fnd::pasteboardType::tiff);
        types.emplace_back(fnd::pasteboardType::png);
    }
    return types;
}

const std::optional<ImageLayer::FileRepresentationState>& LayerPasteboardWriter::picture() const {
    if (!m_pictureTaken) {
        // The flag is set before the attempt, so a failure is remembered as well. Later calls
        // return the empty result and do not try again with a layer that may have changed.
        m_pictureTaken = true;
        try {
            m_picture = m_layer->fileRepresentationState();
        } catch (const std::exception&) {
            m_picture.reset();
        }
    }
    return m_picture;
}

WritingOptions LayerPasteboardWriter::writingOptions(std::string_view type, const fnd::Pasteboard& pasteboard) const {
    return options(type, ownType(*m_layer), pasteboard);
}

// The private type encodes the layer as it is at this call, while TIFF and PNG come from the
// picture held by the writer. Every kind of failure is reported as nullopt.
std::optional<Data> LayerPasteboardWriter::pasteboardPropertyList(std::string_view type) const {
    if (type == ownType(*m_layer)) {
        return layerEncoded(*m_layer, true);
    }
    // An adjustment layer has data for its private type alone, in line with writableTypes.
    if (dynamic_cast<const AdjustmentLayer*>(m_layer.get())) {
        return std::nullopt;
    }
    if (type != fnd::pasteboardType::tiff && type != fnd::pasteboardType::png) {
        return titleOrPicture(*m_layer, type);
    }
    // Normally this was filled by writableTypes; if not, it is taken now and kept for the other
    // picture type.
    const auto& taken = picture();
    if (!taken) {
        return std::nullopt;
    }
    try {
        return ImageLayer::encodedFileRepresentation(*taken, type == fnd::pasteboardType::tiff ? imageio::kTypeTIFF
                                                                                               : imageio::kTypePNG);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::string> AlphaChannelPasteboardWriter::writableTypes(const fnd::Pasteboard&) const {
    std::vector<std::string> types{std::string(pasteboardType::alphaChannel)};
    // TIFF is offered only while the channel belongs to a page; a detached one offers just its
    // private type.
    if (m_channel->page()) {
        types.emplace_back(fnd::pasteboardType::tiff);
    }
    return types;
}

WritingOptions AlphaChannelPasteboardWriter::writingOptions(std::string_view type,
                                                            const fnd::Pasteboard& pasteboard) const {
    return options(type, pasteboardType::alphaChannel, pasteboard);
}

// Unlike the layer writer, this one keeps no captured picture: the TIFF is rendered from the
// channel as it is when the data is asked for.
std::optional<Data> AlphaChannelPasteboardWriter::pasteboardPropertyList(std::string_view type) const {
    if (type == pasteboardType::alphaChannel) {
        return layerEncoded(*m_channel, false);
    }
    return titleOrPicture(*m_channel, type);
}

// The private type gives back the stored layer. A picture becomes a new layer whose canvas
// receives the metadata and pixels at the picture's own bit depth. Any other type gives null.
std::shared_ptr<ContentLayer> contentLayerFromPasteboard(std::span<const std::uint8_t> data, std::string_view type) {
    if (type == pasteboardType::contentLayer) {
        return decoded<ContentLayer>(data);
    }
    if (type != fnd::pasteboardType::tiff && type != fnd::pasteboardType::png) {
        return nullptr;
    }
    auto foreign = foreignImage(data, type, true);
    if (!foreign) {
        return nullptr;
    }
    auto layer = makeTitledContentLayer();
    // Pixels can be set only on a paintable canvas, so another kind of canvas ends the read.
    auto* canvas = dynamic_cast<PaintableCanvas*>(layer->contentCanvas().get());
    if (!canvas) {
        return nullptr;
    }
    try {
        if (foreign->metadata) {
            canvas->setMetadata(std::move(foreign->metadata));
        }
        // File rows run top first, the canvas's buffer from the bottom.
        const ci::Image flipped = qic::flippedVertically(foreign->image);
        canvas->setPixels(flipped, flipped.extent(), CoordinateSpace::pixelBuffer, foreign->bitDepth);
    } catch (const std::exception&) {
        return nullptr;
    }
    return layer;
}

std::shared_ptr<GroupLayer> groupLayerFromPasteboard(std::span<const std::uint8_t> data, std::string_view type) {
    return type == pasteboardType::groupLayer ? decoded<GroupLayer>(data) : nullptr;
}

std::shared_ptr<AdjustmentLayer> adjustmentLayerFromPasteboard(std::span<const std::uint8_t> data,
                                                               std::string_view type) {
    return type == pasteboardType::adjustmentLayer ? decoded<AdjustmentLayer>(data) : nullptr;
}

// Follows the same path as contentLayerFromPasteboard, but reads no metadata and places the pixels
// in page coordinates instead of those of the pixel buffer.
std::shared_ptr<AlphaChannel> alphaChannelFromPasteboard(std::span<const std::uint8_t> data, std::string_view type) {
    if (type == pasteboardType::alphaChannel) {
        return decoded<AlphaChannel>(data);
    }
    if (type != fnd::pasteboardType::tiff && type != fnd::pasteboardType::png) {
        return nullptr;
    }
    auto foreign = foreignImage(data, type, false);
    if (!foreign) {
        return nullptr;
    }
    auto channel = AlphaChannel::make();
    try {
        // Page rows run downward from the top, as file rows do; the image's rows run upward.
        const ci::Image flipped = qic::flippedVertically(foreign->image);
        channel->canvas()->setPixels(flipped, flipped.extent(), CoordinateSpace::page, foreign->bitDepth);
    } catch (const std::exception&) {
        return nullptr;
    }
    return channel;
}

// Content layers must come last. A copied group also offers TIFF and PNG, which the content reader
// accepts, so trying that reader first would paste the group as one flat pixel layer.
std::shared_ptr<ImageLayer> readLayer(fnd::Pasteboard& pasteboard) {
    if (auto group = readFirst<GroupLayer>(pasteboard, groupLayerReadableTypes, groupLayerFromPasteboard)) {
        return group;
    }
    if (auto adjustment =
            readFirst<AdjustmentLayer>(pasteboard, adjustmentLayerReadableTypes, adjustmentLayerFromPasteboard)) {
        return adjustment;
    }
    return readFirst<ContentLayer>(pasteboard, contentLayerReadableTypes, contentLayerFromPasteboard);
}

std::shared_ptr<AlphaChannel> readAlphaChannel(fnd::Pasteboard& pasteboard) {
    return readFirst<AlphaChannel>(pasteboard, alphaChannelReadableTypes, alphaChannelFromPasteboard);
}

} // namespace qik
