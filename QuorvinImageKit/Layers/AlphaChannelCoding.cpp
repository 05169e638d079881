/*
 * Saves an alpha channel as keyed data and restores it, and exports it as a single-component image
 * file. Both export routes start from a snapshot of the page and canvas and share one encoder,
 * which reports a missing page with the same error kind as a failed encoding. The synchronous
 * route returns the bytes or throws. The promised-file route takes its snapshot on the calling
 * thread, then encodes and writes on a shared queue and hands any exception to the completion.
 */
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Coding/CodingKeys.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/FileNames/PromisedFileName.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinToolKit/Application/SoftwareName.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace qik {

namespace {

// Read in both directions. The strings are stored under "Type", so changing one makes channels
// saved with the old text fail to decode. The mask entry has to stay first because rawValue falls
// back to the front of the table.
constexpr std::array<std::pair<AlphaChannel::ContentType, std::string_view>, 8> kContentTypes{{
    {AlphaChannel::ContentType::mask, "Mask"},
    {AlphaChannel::ContentType::disparityMap, "Disparity Map"},
    {AlphaChannel::ContentType::portraitMatte, "Portrait Matte"},
    {AlphaChannel::ContentType::skinMatte, "Skin Matte"},
    {AlphaChannel::ContentType::hairMatte, "Hair Matte"},
    {AlphaChannel::ContentType::teethMatte, "Teeth Matte"},
    {AlphaChannel::ContentType::glassesMatte, "Glasses Matte"},
    {AlphaChannel::ContentType::skyMatte, "Sky Matte"},
}};

// What the file needs of the page and canvas, taken together at one moment.
struct FileSnapshot {
    qic::IntegralSize size;
    double resolution = 72;
    int bitDepth = 8;
    ci::Image image;
};

// Gives nothing, rather than throwing, when there is no page or a side is zero or negative. The
// encoder turns that into its error later, so a promised file reports it through the completion
// like any other failure.
std::optional<FileSnapshot> snapshot(const AlphaChannel& channel) {
    const auto page = channel.layerPage();
    if (!page || page->size().width <= 0 || page->size().height <= 0) {
        return std::nullopt;
    }
    return FileSnapshot{page->size(), page->resolution(), page->bitDepth(),
                        channel.outputImage(qic::RenderContext::fileOutput()).ciImage()};
}

// Expects a raster with one grey component and no alpha, since those two facts are stated here and
// not read from it.
imageio::Image writerImage(const cg::Image& raster) {
    imageio::Image out;
    out.width = static_cast<std::uint32_t>(raster.width());
    out.height = static_cast<std::uint32_t>(raster.height());
    out.bitsPerComponent = static_cast<std::uint32_t>(raster.bitsPerComponent());
    out.componentsPerPixel = 1;
    out.colorModel = imageio::ColorModel::monochrome;
    out.alphaInfo = imageio::AlphaInfo::none;
    // Bit depth alone can't tell 32-bit floats from 32-bit integers, so the format is stated;
    // component types other than float32 are declared as unsigned integers.
    out.sampleFormat = raster.pixelFormat().component == cg::ComponentType::float32
                           ? imageio::SampleFormat::floatingPoint
                           : imageio::SampleFormat::unsignedInteger;
    out.bytesPerRow = raster.bytesPerRow();
    const auto bytes = raster.bytes();
    // The length counts whole rows with their padding, matching bytesPerRow above: 50 rows of 128
    // bytes give 6400 bytes even if the pixels fill only 100 bytes of each row.
    out.pixels = imageio::Bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                              raster.bytesPerRow() * raster.height()));
    return out;
}

std::vector<std::uint8_t> fileRepresentation(const std::optional<FileSnapshot>& snap, std::string_view type) {
    const ImageKitError unknown(ImageKitErrorKind::unknown);
    if (!snap) {
        throw unknown;
    }
    auto destination = imageio::ImageDestination::create(type, 1);
    if (!destination) {
        throw unknown;
    }
    const cg::Rect pageRect{0, 0, static_cast<double>(snap->size.width), static_cast<double>(snap->size.height)};
    // Pinning to the page rectangle makes the file page-sized whatever the canvas covers: a 50 by
    // 50 painted spot on a 400 by 300 page still gives a 400 by 300 image.
    const ci::Image pinned = qic::bySettingExtent(snap->image, pageRect);
    // Page rows run downward from the top; the file's first row is the page's top row.
    const ci::Image flipped = qic::flippedVertically(pinned);
    const qic::AnyPixelBuffer buffer = qic::PixelBufferFactory::make(
        cg::ColorSpaceModel::monochrome, snap->bitDepth, flipped, pageRect, "outputImageFileRepresentation Buffer");
    imageio::PropertyDictionary tiff;
    tiff.set(imageio::kCGImagePropertyTIFFSoftware, imageio::PropertyValue(qtk::softwareNameAndVersion()));
    imageio::PropertyDictionary properties;
    properties.set(imageio::kCGImagePropertyTIFFDictionary, imageio::PropertyValue(std::move(tiff)));
    properties.set(imageio::kCGImagePropertyDPIWidth, imageio::PropertyValue(snap->resolution));
    properties.set(imageio::kCGImagePropertyDPIHeight, imageio::PropertyValue(snap->resolution));
    try {
        destination->addImage(writerImage(buffer->cgImage()), properties);
    } catch (const std::exception&) {
        throw unknown;
    }
    // The destination's data is complete only after a successful finalize, so this has to come
    // before data() is read.
    if (!destination->finalize()) {
        throw unknown;
    }
    return destination->data();
}

// Creates the file exclusively: an existing file is never touched.
void writeNewFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& data) {
    // The "x" makes creation fail if the path already exists, so the existence check and the
    // creation are a single step with no gap between them.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (!file) {
        throw fnd::cocoaErrorFromErrno(errno, true, path.string());
    }
    const std::size_t written = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), file);
    // Kept before fclose, which may overwrite errno.
    const int savedErrno = errno;
    // Closing flushes buffered bytes, so a full fwrite count alone doesn't prove that the data was
    // written.
    const bool closed = std::fclose(file) == 0;
    if (written != data.size() || !closed) {
        std::error_code ignored;
        // Removes only the partial file created above, as an existing file would have failed at
        // fopen. A removal error is dropped so that the write error is the one reported.
        std::filesystem::remove(path, ignored);
        throw fnd::cocoaErrorFromErrno(savedErrno ? savedErrno : EIO, true, path.string());
    }
}

} // namespace

// The match is exact and case-sensitive: "Sky Matte" is found, "sky matte" gives nothing.
std::optional<AlphaChannel::ContentType> AlphaChannel::contentType(std::string_view rawValue) {
    for (const auto& [type, raw] : kContentTypes) {
        if (raw == rawValue) {
            return type;
        }
    }
    return std::nullopt;
}

std::string_view AlphaChannel::rawValue(ContentType type) {
    for (const auto& [t, raw] : kContentTypes) {
        if (t == type) {
            return raw;
        }
    }
    return kContentTypes.front().second;
}

// Only "Content" is required; an absent optional key leaves the value that make() gave the
// channel.
std::shared_ptr<AlphaChannel> AlphaChannel::decode(const fnd::Decoder& decoder) {
    auto channel = make();
    // Stays in force until the function returns, so neither the restored values nor the canvas
    // exchange become undo steps.
    const fnd::UndoRegistrationOff quiet(*channel->m_undoManager);
    const auto c = decoder.container();
    if (auto identifier = c.decodeIfPresent<std::string>(kIdentifierKey)) {
        channel->m_identifier = std::move(*identifier);
    }
    if (auto title = c.decodeIfPresent<std::string>(kTitleKey)) {
        channel->m_title = std::move(*title);
    }
    if (auto locks = c.decodeIfPresent<EditingLocks>("Locked")) {
        channel->m_locks = *locks;
    }
    // encode leaves this key out for a plain mask, so its absence is normal, while an unknown
    // string is treated as corrupt data.
    if (auto raw = c.decodeIfPresent<std::string>("Type")) {
        const auto type = contentType(*raw);
        if (!type) {
            throw c.dataCorruptedError("Type", "Unknown alpha channel content type " + *raw + ".");
        }
        channel->m_contentType = *type;
    }
    auto canvas = c.decode<std::shared_ptr<PaintableMaskCanvas>>("Content");
    // The default canvas is let go without the replacement's undo and notices.
    channel->m_canvas->removeImageConsumer(*channel);
    channel->m_canvas->setOwner(nullptr);
    channel->m_canvas = std::move(canvas);
    channel->setUpCanvas();
    return channel;
}

void AlphaChannel::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    c.encode(kIdentifierKey, m_identifier);
    if (m_title) {
        c.encode(kTitleKey, *m_title);
    }
    if (!m_locks.isEmpty()) {
        c.encode("Locked", m_locks);
    }
    c.encode("Content", static_cast<const PaintableCanvas&>(*m_canvas));
    if (m_contentType != ContentType::mask) {
        c.encode("Type", std::string(rawValue(m_contentType)));
    }
}

std::vector<std::uint8_t> AlphaChannel::outputImageFileRepresentation(std::string_view type) const {
    return fileRepresentation(snapshot(*this), type);
}

std::string AlphaChannel::promisedFileName() const {
    return qik::promisedFileName(m_title.value_or(""), localizedString("Selection Mask"), "tiff");
}

// One queue serves every channel and is created on first use.
const dispatch::QueuePtr& AlphaChannel::filePromiseQueue() {
    static const dispatch::QueuePtr queue = dispatch::globalQueue(dispatch::QoS::userInitiated);
    return queue;
}

void AlphaChannel::writePromisedFile(const std::filesystem::path& path,
                                     std::function<void(std::exception_ptr)> completion) const {
    // The page and canvas belong to the main thread: their state is taken now, and the
    // queue only renders an immutable recipe.
    auto snap = snapshot(*this);
    // The lambda captures no reference to the channel, so the channel may be gone before the file
    // is written. The completion runs on the queue, with a null exception pointer on success.
    filePromiseQueue()->async([snap = std::move(snap), path, completion = std::move(completion)] {
        std::exception_ptr failure;
        try {
            writeNewFile(path, fileRepresentation(snap, imageio::kTypeTIFF));
        } catch (...) {
            failure = std::current_exception();
        }
        if (completion) {
            completion(failure);
        }
    });
}

} // namespace qik
