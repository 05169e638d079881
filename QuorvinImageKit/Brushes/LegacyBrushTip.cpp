// Tips of the older version's custom brushes: each brush was a bundle folder whose Info
// dictionary named it and whose "Brushtip" image resource was its dab.
#include "QuorvinImageKit/Brushes/BrushTip.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Coding/RessourceItemLimits.hpp"
#include "QuorvinImageKit/Import/ImageFileImport.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

namespace qik {

namespace {

// The image resource of that name, whatever its extension, in the first resource folder
// that has one.
std::optional<std::filesystem::path> legacyTipImageFile(const fnd::Bundle& bundle) {
    for (const auto& folder : bundle.resourceFolders()) {
        std::error_code ec;
        std::vector<std::filesystem::path> found;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().stem() == "Brushtip" && it->is_regular_file(ec)) {
                found.push_back(it->path());
            }
        }
        if (!found.empty()) {
            // Directory order is the file system's; the name's order is the same everywhere.
            return *std::min_element(found.begin(), found.end());
        }
    }
    return std::nullopt;
}

// Whether the picture's header declares a tip within the tips' bound (an 8-bit RGB raster
// of it); read before any pixel is decoded, so that a tiny file of deflated zeros declaring
// the largest page is refused for what its header costs.
bool legacyTipFitsBound(const imageio::Bytes& bytes) {
    const auto source = imageio::ImageSource::tryCreate(bytes);
    if (!source || source->count() < 1) {
        return false;
    }
    const imageio::PropertyDictionary properties = source->properties(0);
    const std::int64_t width = properties.integer(imageio::kCGImagePropertyPixelWidth).value_or(0);
    const std::int64_t height = properties.integer(imageio::kCGImagePropertyPixelHeight).value_or(0);
    // The orientation may swap the sides; the bound is the same for both.
    return width >= 1 && height >= 1 && width <= kBrushTipRasterBound.maximumWidth &&
           height <= kBrushTipRasterBound.maximumHeight &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4 <=
               kBrushTipRasterBound.maximumBytes;
}

// The picture of the file as an 8-bit RGB raster placed at (0, 0), through the same reader
// and limits as an opened image file; none when it cannot be read, or when the file or the
// picture it declares is larger than a tip may be (logged).
std::optional<qic::AnyPixelBuffer> legacyTipRaster(const std::filesystem::path& file) {
    // The brush's bundle names it in the log: the picture lies in its resource folder.
    const std::filesystem::path folder = file.parent_path();
    const std::string brush = (folder.filename() == "Resources" ? folder.parent_path() : folder).filename().string();
    try {
        const fnd::plist::Data data = readRessourceFile(file, kMaximumRasterItemFileBytes);
        const imageio::Bytes bytes(data.bytes());
        const std::string type(imageio::ImageSource::detectType(bytes.span()));
        if (type.empty()) {
            return std::nullopt;
        }
        if (!legacyTipFitsBound(bytes)) {
            logSkippedRessource("Brushes", brush, "its tip picture is larger than a brush tip may be");
            return std::nullopt;
        }
        std::shared_ptr<Page> first;
        importImage({bytes, file.filename().string(), false}, type, [&](const std::shared_ptr<Page>& page) {
            if (!first) {
                first = page;
            }
        });
        if (!first || first->rootLayer()->layerCount() < 1) {
            return std::nullopt;
        }
        const auto* layer = dynamic_cast<const ContentLayer*>(first->rootLayer()->layer(0).get());
        const auto* canvas = layer ? dynamic_cast<const PaintableCanvas*>(layer->contentCanvas().get()) : nullptr;
        const auto image = canvas ? canvas->pixelBufferImage(CoordinateSpace::page) : std::nullopt;
        if (!image || image->extent().isEmpty() || image->extent().isInfinite()) {
            return std::nullopt;
        }
        const cg::Rect extent = image->extent();
        const ci::Image placed = image->transformed(cg::AffineTransform::translation(-extent.minX(), -extent.minY()));
        return qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, placed,
                                             {0, 0, extent.width(), extent.height()}, "");
    } catch (const std::exception& error) {
        // A damaged, unsupported or oversized picture only means this brush has no tip.
        logSkippedRessource("Brushes", brush, error);
        return std::nullopt;
    }
}

} // namespace

std::optional<BitmapBrushTip> BitmapBrushTip::fromLegacyBrushBundle(const fnd::Bundle& bundle) {
    const auto file = legacyTipImageFile(bundle);
    if (!file) {
        return std::nullopt;
    }
    auto raster = legacyTipRaster(*file);
    if (!raster) {
        return std::nullopt;
    }
    std::string name;
    if (const auto text = bundle.infoString("Name")) {
        name = bundle.localizedString(*text);
    }
    BitmapBrushTip tip(std::move(*raster), qic::BlendMode::multiply, std::move(name));
    if (const auto identifier = bundle.infoString("Identifier")) {
        tip.m_identifier = *identifier;
    }
    return tip;
}

} // namespace qik
