#include "QuorvinImageKit/PSD/PSDLayerMasks.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffect.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/PSD/PSDImportOrigin.hpp"
#include "QuorvinImageKit/PSD/PSDShapeStroke.hpp"
#include "QuorvinImageKit/PSD/PSDVectorMaskRaster.hpp"

#include "Platform/ci/Context.hpp"

#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDVectorMask.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace qik {

namespace {

struct UserMask {
    const std::optional<qic::AnyPixelBuffer>* pixels = nullptr;
    qio::PSDMacRect rect;
    double background = 1;
    bool disabled = false;
    double density = 1;
    double feather = 0;
};

bool hasChannel(const qio::PSDLayerWrapper& record, std::int64_t id) {
    return std::any_of(record.channelInfo.begin(), record.channelInfo.end(),
                       [&](const auto& c) { return qio::PSDLayerWrapper::channelID(c) == id; });
}

std::optional<UserMask> userMask(const qio::PSDLayerWrapper& record, bool hasVectorMask) {
    if (!record.hasLayerMask) {
        return std::nullopt;
    }
    UserMask mask;
    if (hasVectorMask && record.hasRealFlags && hasChannel(record, qio::psdChannelRealUserMask)) {
        mask.pixels = &record.realMaskImage;
        mask.rect = record.realMaskRect;
        mask.background = record.realMaskDefaultColor;
        mask.disabled = record.realMaskDisabled;
    } else if (hasVectorMask && record.maskCameFromRenderingOtherData) {
        return std::nullopt;
    } else {
        mask.pixels = &record.maskImage;
        mask.rect = record.maskRect;
        mask.background = record.maskDefaultColor;
        mask.disabled = record.maskDisabled;
    }
    if (record.maskHasUserMaskDensity) {
        mask.density = record.userMaskDensity;
    }
    if (record.maskHasUserMaskFeather) {
        mask.feather = record.userMaskFeather;
    }
    return mask;
}

// Pixels of a buffer stored top row first, placed at (left, top) of the page's pixel grid.
std::optional<ci::Image> layerMasksPlacedPixels(const UserMask& mask) {
    if (!mask.pixels || !*mask.pixels) {
        return std::nullopt;
    }
    return qic::flippedVertically((**mask.pixels)->image())
        .offset(static_cast<double>(mask.rect.left), static_cast<double>(mask.rect.top));
}

std::optional<ci::Image> rasterImage(const PSDVectorMaskRaster& raster) {
    if (raster.rect.width() < 1 || raster.rect.height() < 1) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const std::byte*>(raster.coverage.data());
    const auto bytesPerRow = static_cast<std::size_t>(raster.rect.width()) * sizeof(float);
    const ci::Image image =
        ci::Image::fromBitmap(std::span<const std::byte>(bytes, raster.coverage.size() * sizeof(float)), bytesPerRow,
                              raster.rect.width(), raster.rect.height(), ci::Format::Lf);
    return qic::flippedVertically(image).offset(static_cast<double>(raster.rect.minX()),
                                                static_cast<double>(raster.rect.minY()));
}

void writeMaskPixels(PaintableMaskCanvas& canvas, const ci::Image& image, double gray, int bitDepth) {
    const cg::Rect extent = image.extent();
    const ci::Image over = image.compositedOver(ci::Image::constant({gray, gray, gray, 1})).cropped(extent);
    canvas.setPixels(over, extent, CoordinateSpace::pixelBuffer, bitDepth);
}

// The mask as the layer would show it: pixels over the background, feathered, faded.
ci::Image finishedMask(const std::optional<ci::Image>& pixels, double background, double density, double feather,
                       const cg::Rect& document) {
    ci::Image image = ci::Image::constant({background, background, background, 1});
    if (pixels) {
        image = pixels->compositedOver(image);
    }
    if (feather > 0) {
        const double reach = 3 * feather + 2;
        image = image.cropped(document.insetBy(-reach, -reach)).applyingGaussianBlur(feather).cropped(document);
    }
    return density < 1 ? qic::fadedTowardWhite(image, density) : image;
}

// The record's "sn2P" block, when it has one: set, the layer's straight edges were drawn on
// whole pixels.
const std::vector<std::uint8_t>* alignedEdgesBlock(const qio::PSDLayerWrapper& record) {
    const auto found = record.taggedData.find(qio::PSDFourCharCode::literal(psdAlignedEdgesKey));
    return found == record.taggedData.end() ? nullptr : &found->second;
}

bool drawsAlignedEdges(const std::vector<std::uint8_t>* block) {
    return block && block->size() >= 4 && ((*block)[0] | (*block)[1] | (*block)[2] | (*block)[3]) != 0;
}

const std::vector<std::uint8_t>* layerMasksBlock(const qio::PSDLayerWrapper& record, const char* key) {
    const auto found = record.taggedData.find(qio::PSDFourCharCode::literal(key));
    return found == record.taggedData.end() ? nullptr : &found->second;
}

// The "vstk" block's "strokeEnabled"; an unreadable block strokes nothing. The descriptor's
// items are walked up to that key only: later ones (a colour book's raw key) need not be
// readable.
bool strokeEnabled(const std::vector<std::uint8_t>& block) {
    try {
        qio::PSDScanner scanner(block);
        if (scanner.scanUInt32() != 16) { // the descriptor's version
            return false;
        }
        const auto identifier = [&] {
            const std::uint32_t length = scanner.scanUInt32();
            const std::vector<std::uint8_t> text = scanner.scanData(length == 0 ? 4 : length);
            return std::string(text.begin(), text.end());
        };
        (void)scanner.scanUnicodeString(); // the descriptor's name
        (void)identifier();                // its class
        const std::uint32_t count = scanner.scanUInt32();
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::string key = identifier();
            const std::string type = scanner.scanFourCharCode().rawValue();
            if (type == "bool") {
                const bool value = scanner.scanUInt8() != 0;
                if (key == "strokeEnabled") {
                    return value;
                }
            } else if (type == "long") {
                scanner.skip(4);
            } else if (type == "doub") {
                scanner.skip(8);
            } else {
                return false;
            }
        }
    } catch (const std::exception&) {
    }
    return false;
}

void applyUserMask(ImageLayer& layer, const UserMask& user, int bitDepth) {
    const auto& canvas = layer.layerMask();
    layer.setHasLayerMask(true);
    canvas->setBackgroundColor(qic::PixelGray32(static_cast<float>(user.background)));
    if (const auto pixels = layerMasksPlacedPixels(user)) {
        writeMaskPixels(*canvas, *pixels, user.background, bitDepth);
    }
    layer.setMaskTurnedOn(!user.disabled);
    canvas->setDensity(user.density);
    canvas->setFeather(user.feather);
}

bool isFillRecord(const qio::PSDLayerWrapper& record) {
    const auto kind = record.type().adjustmentLayerType();
    return record.type().kind() == qio::PSDLayerType::Kind::adjustmentLayer && kind &&
           (*kind == qio::PSDAdjustmentLayerType::solidColor || *kind == qio::PSDAdjustmentLayerType::gradientFill ||
            *kind == qio::PSDAdjustmentLayerType::patternFill);
}

bool isPixelLayer(const ImageLayer& layer) {
    const auto* content = dynamic_cast<const ContentLayer*>(&layer);
    return content && dynamic_cast<const PaintableCanvas*>(content->contentCanvas().get());
}

} // namespace

std::optional<PSDShapeStroke> psdFillShapeStroke(const qio::PSDLayerWrapper& record) {
    if (!isFillRecord(record) || !qio::vectorMaskKey(record)) {
        return std::nullopt;
    }
    const auto* stroke = layerMasksBlock(record, psdShapeStrokeKey);
    return stroke ? readPSDShapeStroke(*stroke) : std::nullopt;
}

bool psdLayerPixelsHoldTheirShape(const ImageLayer& layer, const qio::PSDLayerWrapper& record) {
    return psdPixelsHoldTheirShape(record) || (isPixelLayer(layer) && psdFillShapeStroke(record));
}

bool psdDrawFillShape(const qio::PSDLayerWrapper& record, const ci::Image& fill, const qic::IntegralSize& documentSize,
                      const std::function<void(const ci::Image&, const qic::IntegralRect&)>& write) {
    const auto stroke = psdFillShapeStroke(record);
    if (!stroke) {
        return false;
    }
    if (documentSize.width < 1 || documentSize.height < 1) {
        return true;
    }
    qio::PSDVectorMask mask = qio::readPSDVectorMask(record.taggedData.at(*qio::vectorMaskKey(record)));
    if (drawsAlignedEdges(alignedEdgesBlock(record))) {
        mask = psdVectorMaskWithAlignedEdges(mask, documentSize);
    }
    const qic::IntegralRect document(0, 0, documentSize.width, documentSize.height);
    // The pixels the fill or the stroke can reach: the whole document when the shape covers
    // what lies far from its path.
    const PSDVectorMaskRaster whole = rasterizePSDVectorMask(mask, documentSize, qic::IntegralRect(0, 0, 0, 0));
    qic::IntegralRect reach = document;
    if (whole.outside == 0) {
        const cg::Rect bounds = psdShapeStrokeReach(mask, *stroke, documentSize);
        const auto x0 =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(bounds.minX())), 0, documentSize.width);
        const auto y0 =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(bounds.minY())), 0, documentSize.height);
        const auto x1 =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(bounds.maxX())), 0, documentSize.width);
        const auto y1 =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(bounds.maxY())), 0, documentSize.height);
        if (x1 <= x0 || y1 <= y0) {
            return true;
        }
        reach = qic::IntegralRect(x0, y0, x1 - x0, y1 - y0);
    }
    // Drawn a band of rows at a time, so that a large shape costs a band of floats, not the
    // document's.
    constexpr std::int64_t bandRows = 256;
    const std::int64_t width = reach.width();
    // Never destroyed: an import may still run on another thread at exit.
    static const ci::Context& context = *new ci::Context(ci::ContextOptions{.cacheIntermediates = false});
    const auto opacity = static_cast<float>(stroke->opacity);
    const bool strokesInside = stroke->alignment != PSDShapeStroke::Alignment::outside;
    const bool strokesOutside = stroke->alignment != PSDShapeStroke::Alignment::inside;
    for (std::int64_t top = reach.minY(); top < reach.maxY(); top += bandRows) {
        const std::int64_t height = std::min(bandRows, reach.maxY() - top);
        const qic::IntegralRect rect(reach.minX(), top, width, height);
        // The shape's coverage over the band, rows from the top.
        const PSDVectorMaskRaster shape = rasterizePSDVectorMask(mask, documentSize, rect);
        std::vector<float> coverage(static_cast<std::size_t>(width * height), shape.outside);
        for (std::int64_t y = shape.rect.minY(); y < shape.rect.maxY(); ++y) {
            for (std::int64_t x = shape.rect.minX(); x < shape.rect.maxX(); ++x) {
                coverage[static_cast<std::size_t>((y - rect.minY()) * width + (x - rect.minX()))] =
                    shape.coverage[static_cast<std::size_t>((y - shape.rect.minY()) * shape.rect.width() +
                                                            (x - shape.rect.minX()))];
            }
        }
        const std::vector<float> band = psdShapeStrokeCoverage(mask, *stroke, documentSize, rect);
        // The fill rendered over the band: a render writes its top row (the document's lowest)
        // first, and an image made from such rows stands the right way up.
        std::vector<float> pixels(static_cast<std::size_t>(width * height * 4), 0.0f);
        const cg::Rect area{static_cast<double>(rect.minX()), static_cast<double>(rect.minY()),
                            static_cast<double>(width), static_cast<double>(height)};
        if (stroke->fillEnabled) {
            context.render(fill, area,
                           ci::RenderDestination::memory(pixels.data(), width, height,
                                                         static_cast<std::size_t>(width) * 16, ci::Format::RGBAf));
        }
        // Within a pixel the band's part inside the shape is taken as the smaller of the two
        // coverages, its part outside as the smaller of the band and what the shape leaves: a
        // pixel half in the shape under a whole band is half stroke inside and half outside.
        // The stroke lies over the fill, which it hides where it lies inside the shape.
        for (std::int64_t row = 0; row < height; ++row) {
            const std::int64_t y = height - 1 - row; // from the top
            for (std::int64_t x = 0; x < width; ++x) {
                const auto i = static_cast<std::size_t>(y * width + x);
                const float f = coverage[i], b = band[i];
                const float inside = strokesInside ? std::min(b, f) * opacity : 0.0f;
                const float outside = strokesOutside ? std::min(b, 1 - f) * opacity : 0.0f;
                const float fillPart = std::max(0.0f, f - inside);
                float* p = &pixels[static_cast<std::size_t>((row * width + x) * 4)];
                for (int k = 0; k < 3; ++k) {
                    p[k] = stroke->color[static_cast<std::size_t>(k)] * (inside + outside) + p[k] * fillPart;
                }
                p[3] = inside + outside + p[3] * fillPart;
            }
        }
        const auto* bytes = reinterpret_cast<const std::byte*>(pixels.data());
        write(ci::Image::fromBitmap(std::span<const std::byte>(bytes, pixels.size() * sizeof(float)),
                                    static_cast<std::size_t>(width) * 16, width, height, ci::Format::RGBAf)
                  .offset(area.minX(), area.minY()),
              rect);
    }
    return true;
}

bool psdPixelsHoldTheirShape(const qio::PSDLayerWrapper& record) {
    if (record.type().kind() != qio::PSDLayerType::Kind::regular || !qio::vectorMaskKey(record) ||
        record.contentsRect.isEmpty()) {
        return false;
    }
    const auto* stroke = layerMasksBlock(record, psdShapeStrokeKey);
    return stroke && strokeEnabled(*stroke);
}

void applyPSDLayerMask(const std::shared_ptr<ImageLayer>& layerPointer, const qio::PSDLayerWrapper& record,
                       const qic::IntegralSize& documentSize, int bitDepth) {
    ImageLayer& layer = *layerPointer;
    const auto key = qio::vectorMaskKey(record);
    std::optional<qio::PSDVectorMask> vector;
    const std::vector<std::uint8_t>* alignedEdges = alignedEdgesBlock(record);
    if (key) {
        const auto& block = record.taggedData.at(*key);
        vector = qio::readPSDVectorMask(block);
        auto origin = std::make_shared<PSDImportOrigin>();
        origin->blocks.emplace(key->rawValue(), block);
        if (alignedEdges) {
            origin->blocks.emplace(psdAlignedEdgesKey, *alignedEdges);
        }
        if (psdLayerPixelsHoldTheirShape(layer, record)) {
            // A fill layer's shape goes back with its fill, so other editors draw it again.
            for (const char* shapeKey : {psdShapeStrokeKey, psdShapeContentKey, "SoCo", "GdFl", "PtFl"}) {
                if (const auto* block = layerMasksBlock(record, shapeKey)) {
                    origin->blocks.emplace(shapeKey, *block);
                }
            }
        }
        setPSDImportOrigin(layerPointer, std::move(origin));
    }
    const auto user = userMask(record, vector.has_value());
    // A stroked shape's stored pixels hold its coverage and its whole stroke, which reaches
    // beyond the path: its vector mask is not laid over them again.
    if (vector && psdLayerPixelsHoldTheirShape(layer, record)) {
        if (user) {
            applyUserMask(layer, *user, bitDepth);
        }
        return;
    }
    if (!user && !vector) {
        return;
    }
    layer.setHasLayerMask(true);
    const auto& canvas = layer.layerMask();
    const bool userApplies = user && !user->disabled;
    const bool vectorApplies = vector && !vector->disabled;

    if (user && (!vector || (userApplies && !vectorApplies) || (!userApplies && !vectorApplies))) {
        applyUserMask(layer, *user, bitDepth);
        return;
    }
    // Beyond the canvas as far as a layer effect reads the shape: a stroke or glow of a shape
    // that runs past the edge is measured from the shape's own edge, not the canvas's.
    const auto reach = static_cast<std::int64_t>(std::ceil(LayerEffect::maximumRadius)) + 1;
    const qic::IntegralRect clip(-reach, -reach, documentSize.width + 2 * reach, documentSize.height + 2 * reach);
    const PSDVectorMaskRaster raster = rasterizePSDVectorMask(
        drawsAlignedEdges(alignedEdges) ? psdVectorMaskWithAlignedEdges(*vector, documentSize) : *vector, documentSize,
        clip);
    const double vectorDensity = record.maskHasVectorMaskDensity ? record.vectorMaskDensity : 1.0;
    const double vectorFeather = record.maskHasVectorMaskFeather ? record.vectorMaskFeather : 0.0;
    if (!userApplies) {
        canvas->setBackgroundColor(qic::PixelGray32(raster.outside));
        if (const auto pixels = rasterImage(raster)) {
            writeMaskPixels(*canvas, *pixels, raster.outside, bitDepth);
        }
        layer.setMaskTurnedOn(vectorApplies);
        canvas->setDensity(vectorDensity);
        canvas->setFeather(vectorFeather);
        return;
    }
    // Both in use: one mask cannot hold two densities and feathers, so both are applied here.
    const cg::Rect documentRect{0, 0, static_cast<double>(documentSize.width),
                                static_cast<double>(documentSize.height)};
    const ci::Image userPart =
        finishedMask(layerMasksPlacedPixels(*user), user->background, user->density, user->feather, documentRect);
    const ci::Image vectorPart =
        finishedMask(rasterImage(raster), raster.outside, vectorDensity, vectorFeather, documentRect);
    const auto faded = [](double value, double density) { return 1 - (1 - value) * density; };
    const double outside = faded(user->background, user->density) * faded(raster.outside, vectorDensity);
    canvas->setBackgroundColor(qic::PixelGray32(static_cast<float>(outside)));
    writeMaskPixels(*canvas, qic::multiplied(userPart, vectorPart).cropped(documentRect), outside, bitDepth);
    layer.setMaskTurnedOn(true);
}

} // namespace qik
