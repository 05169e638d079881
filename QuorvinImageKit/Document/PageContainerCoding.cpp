// The native document: one binary property list holding the keyed form of the container.
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"

#include "QuorvinImageKit/Coding/CodingKeys.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Page/PageCoding.hpp"
#include "QuorvinImageKit/Page/PageRendering.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"
#include "QuorvinImageCore/PixelModel/ReusedPlanes.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <cmath>

namespace qik {

namespace {

constexpr std::string_view kType = "Type";
constexpr std::string_view kVersion = "Version";
constexpr std::string_view kCreatorApplication = "Creator Application";
constexpr std::string_view kCreatorApplicationVersion = "Creator Application Version";
constexpr std::string_view kCreationDate = "Creation Date";
constexpr std::string_view kPages = "Pages";
constexpr std::string_view kPatterns = "Patterns";
constexpr std::string_view kPreview = "Preview";
constexpr std::string_view kThumbnail = "Thumbnail";
constexpr std::string_view kTypeValue = "Image Document";

constexpr double kThumbnailSide = 512;
constexpr double kPreviewQuality = 0.7;
constexpr double kThumbnailQuality = 0.5;

using RegistrationOff = fnd::UndoRegistrationOff;

} // namespace

bool PageContainer::isReadableVersion(std::string_view version) {
    // Text order, as the format has always compared versions: "10" sorts after "1.0".
    return version <= fileFormatVersion;
}

qic::IntegralSize PageContainer::thumbnailSize(qic::IntegralSize size) {
    const double sx = size.width > kThumbnailSide ? kThumbnailSide / static_cast<double>(size.width) : 1.0;
    const double sy = size.height > kThumbnailSide ? kThumbnailSide / static_cast<double>(size.height) : 1.0;
    const double scale = std::min(sx, sy);
    return {std::max<std::int64_t>(1, std::llround(static_cast<double>(size.width) * scale)),
            std::max<std::int64_t>(1, std::llround(static_cast<double>(size.height) * scale))};
}

namespace {

// The thumbnail of a page from its flat file pixels: those averaged down to the thumbnail's
// size, so the full-size pixels are read once and never rendered again.
std::optional<std::vector<std::uint8_t>> thumbnailJPEGOf(const Page& page, const detail::PageFilePixels& pixels) {
    const qic::IntegralSize size = PageContainer::thumbnailSize(pixels.size());
    const ci::Image small = pixels.areaAveraged(size);
    const qic::PixelBuffer<qic::PixelARGB8> buffer(small, small.extent().integral(), "Output Buffer");
    const cg::ColorSpace sRGB = cg::ColorSpace::sRGB();
    const auto converted = buffer.converted(page.colorSpace(), sRGB, cg::RenderingIntent::defaultIntent);
    return qic::jpegRepresentation(converted.cgImage(sRGB, cg::RenderingIntent::defaultIntent), kThumbnailQuality);
}

// The preview of a one-page document, as the JPEG export writes it without metadata, from the
// page's flat file pixels.
std::vector<std::uint8_t> previewJPEGOf(const Page& page, const detail::PageFilePixels& pixels) {
    auto destination = imageio::ImageDestination::create(imageio::kTypeJPEG, 1);
    if (!destination) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileWriteUnknown);
    }
    qic::ImageMetadata metadata;
    metadata.prepareForExport(page.resolution(), imageio::kTypeJPEG);
    destination->addImageAndMetadata(detail::fileImage(page, pixels, imageio::kTypeJPEG), metadata.rawMetadata(),
                                     detail::lossyQualityOptions(kPreviewQuality));
    if (!destination->finalize()) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileWriteUnknown, destination->error());
    }
    return destination->data();
}

} // namespace

std::optional<std::vector<std::uint8_t>> PageContainer::thumbnailJPEG() const {
    if (m_pages.empty()) {
        return std::nullopt;
    }
    const Page& page = *m_pages.front();
    return thumbnailJPEGOf(page, detail::PageFilePixels(detail::pageFileBuffer(page, "Output Buffer")));
}

void PageContainer::encode(fnd::Encoder& encoder) const {
    // The preview and thumbnail only serve the file browser; failing them never fails a save.
    // Made before the layers, so that a held picture is let go early and its full-size buffer
    // is gone before the layers' bytes pile up.
    const SavedPictures pictures = savedPictures();
    for (const auto& page : m_pages) {
        page->releaseHeldPicture();
    }
    auto c = encoder.container();
    c.encode(kType, kTypeValue);
    c.encode(kVersion, fileFormatVersion);
    const auto bundle = fnd::Bundle::main();
    if (bundle && bundle->bundleIdentifier()) {
        c.encode(kCreatorApplication, *bundle->bundleIdentifier());
    } else {
        c.encodeNil(kCreatorApplication);
    }
    if (bundle) {
        if (auto version = bundle->infoString(fnd::bundleShortVersionStringKey)) {
            c.encode(kCreatorApplicationVersion, *version);
        }
    }
    c.encode(kCreationDate, m_creationDate);
    auto pages = c.nestedUnkeyedContainer(kPages);
    for (const auto& page : m_pages) {
        pages.encode(*page);
    }
    std::vector<std::shared_ptr<BitmapPattern>> patterns;
    for (const auto& [identifier, pattern] : usedPatterns()) {
        if (auto bitmap = std::dynamic_pointer_cast<BitmapPattern>(pattern)) {
            patterns.push_back(std::move(bitmap));
        }
    }
    if (!patterns.empty()) {
        auto list = c.nestedUnkeyedContainer(kPatterns);
        for (const auto& pattern : patterns) {
            list.encode(*pattern);
        }
    }
    if (pictures.preview) {
        c.encode(kPreview, fnd::plist::Data(*pictures.preview));
    }
    if (pictures.thumbnail) {
        c.encode(kThumbnail, fnd::plist::Data(*pictures.thumbnail));
    } else if (!pictures.thumbnailFailed) {
        c.encodeNil(kThumbnail);
    }
}

PageContainer::SavedPictures PageContainer::savedPictures() const {
    SavedPictures pictures;
    // A one-page document renders its page once for both: the render is most of their cost.
    std::optional<detail::PageFilePixels> pixels;
    try {
        if (m_pages.size() == 1) {
            pixels = detail::PageFilePixels::of(*m_pages.front(), "Output Buffer");
            pictures.preview = previewJPEGOf(*m_pages.front(), *pixels);
        } else {
            pictures.preview = outputImageFileRepresentation("com.adobe.pdf", false, false, kPreviewQuality);
        }
    } catch (const std::exception&) {
    }
    try {
        if (!m_pages.empty()) {
            const Page& first = *m_pages.front();
            pictures.thumbnail =
                thumbnailJPEGOf(first, pixels ? *pixels : detail::PageFilePixels::of(first, "Output Buffer"));
        }
    } catch (const std::exception&) {
        pictures.thumbnailFailed = true;
    }
    return pictures;
}

std::shared_ptr<PageContainer> PageContainer::decode(const fnd::Decoder& decoder) {
    auto container = make();
    const RegistrationOff quiet(*container->m_undoManager);
    const auto c = decoder.container();
    try {
        (void)c.decodeIfPresent<std::string>(kType);
    } catch (const fnd::DecodingError&) {
        // The marker is informative only.
    }
    const auto version = c.decode<std::string>(kVersion);
    if (!isReadableVersion(version)) {
        throw ImageKitError(ImageKitErrorKind::newerFileFormatVersion);
    }
    if (auto date = c.decodeIfPresent<fnd::Date>(kCreationDate)) {
        container->m_creationDate = *date;
    }
    const auto context = PageContainerCodingContext::in(decoder.userInfo());
    if (!context) {
        QTK_FATAL("Fatal error");
    }
    if (c.contains(kPatterns)) {
        auto list = c.nestedUnkeyedContainer(kPatterns);
        while (!list.isAtEnd()) {
            auto pattern = list.decode<std::shared_ptr<BitmapPattern>>();
            context->patterns[pattern->identifier()] = pattern;
        }
    }
    auto list = c.nestedUnkeyedContainer(kPages);
    std::vector<std::shared_ptr<Page>> pages;
    while (!list.isAtEnd()) {
        pages.push_back(list.decode<std::shared_ptr<Page>>());
    }
    if (pages.empty()) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
    }
    for (const auto& page : pages) {
        container->addPage(page);
    }
    return container;
}

std::vector<std::uint8_t> PageContainer::nativeFileData() const {
    if (m_pages.empty()) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileWriteUnknown);
    }
    // The layers' planes pass from one layer to the next instead of fresh memory each.
    const qic::ReusedPlanes reuse;
    return fnd::PropertyListEncoder{}.encode(*this);
}

namespace {

// The pixel buffer records of every page's layers, in the order the reading meets them.
std::vector<const fnd::plist::Value*> storedLayerPixelBuffers(const fnd::plist::Value& root) {
    std::vector<const fnd::plist::Value*> records;
    const auto* document = root.getIf<fnd::plist::Dictionary>();
    const fnd::plist::Value* stored = document ? document->find(kPages) : nullptr;
    const auto* pages = stored ? stored->getIf<fnd::plist::Array>() : nullptr;
    if (pages == nullptr) {
        return records;
    }
    for (const fnd::plist::Value& element : *pages) {
        const auto* page = element.getIf<fnd::plist::Dictionary>();
        const fnd::plist::Value* layers = page ? page->find(kLayersKey) : nullptr;
        if (layers == nullptr || !ImageLayer::storedPixelBufferRecords(*layers, records)) {
            break;
        }
    }
    return records;
}

} // namespace

std::shared_ptr<PageContainer> PageContainer::fromNativeFileData(std::span<const std::uint8_t> bytes) {
    // The planes layers inflate into pass from one layer to the next.
    const qic::ReusedPlanes reuse;
    const fnd::plist::Value root = fnd::PropertyListDecoder::parse(bytes);
    // The layers' pixels are decoded on the workers a few layers ahead of the reading; it
    // waits for them before the parsed records go.
    const auto ahead = std::make_shared<qic::MirroredPixelBuffersDecodedAhead>(storedLayerPixelBuffers(root));
    fnd::PropertyListDecoder decoder;
    decoder.userInfo[std::string(PageContainerCodingContext::codingContextKey)] =
        std::make_shared<PageContainerCodingContext>();
    decoder.userInfo[std::string(qic::MirroredPixelBuffersDecodedAhead::userInfoKey)] = ahead;
    return decoder.decodeValue<std::shared_ptr<PageContainer>>(root);
}

} // namespace qik
