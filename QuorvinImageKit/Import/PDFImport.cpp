/*
 * Opens the PDF from the file's bytes, then builds its pages in order and passes each to the sink
 * before starting the next. For each page the clamped resolution gives the scale, scale and crop
 * box give the pixel size, and that size is checked before a bitmap is drawn and put into a layer.
 * Failures leave as exceptions, so pages handed over before a failure have already reached the
 * sink.
 */
#include "QuorvinImageKit/Import/PDFImport.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/pdf/PDFDocument.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Import/ImportImages_p.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <algorithm>
#include <cmath>

namespace qik {

namespace {

[[noreturn]] void pdfFailCorrupt() { throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile); }

// Bitmaps beyond this are refused before anything is allocated: a page that large could
// never be kept anyway, and a hostile box would otherwise ask for terabytes.
constexpr double kMaxBitmapSide = 2.0 * double(Page::maxSize.width);

void importPDFPage(const pdf::PDFDocument& document, int index, double resolution, const ImportedPageSink& addPage) {
    const auto info = document.page(index);
    if (!info) {
        pdfFailCorrupt();
    }
    auto page = Page::make();
    page->setLossilyImported(true);
    {
        // The guard's block ends before addPage below, so it covers the building of the page but
        // not the sink's own work.
        import_detail::RegistrationOff off(page->undoManager());
        page->setResolution(std::clamp(resolution, Page::minResolution, Page::maxResolution));
        // Read back from the page, so the bitmap is drawn at the clamped resolution: 300 gives a
        // scale of about 4.167.
        const double scale = page->resolution() / 72;

        if (info->rotation % 90 != 0) {
            pdfFailCorrupt();
        }
        const bool sideways = info->rotation % 180 != 0;
        const double width = sideways ? info->cropBox.height : info->cropBox.width;
        const double height = sideways ? info->cropBox.width : info->cropBox.height;
        // integral() rounds outwards so that no partial pixel is cut off: 595 x 842 points at 300
        // become 2479.17 x 3508.33, then 2480 x 3509.
        const cg::Rect crop = cg::Rect(0, 0, width * scale, height * scale).integral();
        // Must precede the narrower test below, which would otherwise report these sizes as a
        // corrupt file. The negated form also refuses a NaN side, for which every comparison is
        // false.
        if (!(crop.width() <= kMaxBitmapSide && crop.height() <= kMaxBitmapSide)) {
            throw ImageKitError(ImageKitErrorKind::outOfMemory);
        }
        if (crop.width() < 1 || crop.height() < 1 || crop.width() > double(Page::maxSize.width) ||
            crop.height() > double(Page::maxSize.height)) {
            pdfFailCorrupt();
        }
        // The checks above keep both sides within range; converting a double that does not fit the
        // integer type is undefined.
        const auto pixelsWide = std::uint32_t(crop.width());
        const auto pixelsHigh = std::uint32_t(crop.height());
        const auto bitmap = document.render(index, scale, pixelsWide, pixelsHigh);
        if (!bitmap) {
            throw ImageKitError(ImageKitErrorKind::outOfMemory);
        }
        page->setSize({pixelsWide, pixelsHigh});

        auto layer = ContentLayer::make();
        page->rootLayer()->addLayer(layer, page->rootLayer()->layerCount());
        auto* canvas = dynamic_cast<PaintableCanvas*>(layer->contentCanvas().get());
        if (!canvas) {
            throw ImageKitError(ImageKitErrorKind::internalInconsistency);
        }
        // Bitmap rows run top down; page rows count from the top as well.
        const ci::Image image =
            ci::Image::fromBitmap(std::as_bytes(std::span<const std::uint8_t>(bitmap->pixels)),
                                  std::size_t(pixelsWide) * 4, pixelsWide, pixelsHigh, ci::Format::RGBA8)
                .transformed({1, 0, 0, -1, 0, double(pixelsHigh)});
        canvas->setPixels(image, crop, CoordinateSpace::page, page->bitDepth());

        page->setBackgroundType(PageBackground::white);
        page->setTitle(info->label.value_or(std::string()));
    }
    addPage(page);
}

} // namespace

std::optional<fnd::Date> importPDF(const ImportFile& file, const ImportedPageSink& addPage, double resolution) {
    if (file.isDirectory || !file.regularFileContents) {
        pdfFailCorrupt();
    }
    const auto document = pdf::PDFDocument::make(file.regularFileContents->span());
    if (!document || document->pageCount() <= 0) {
        pdfFailCorrupt();
    }
    std::optional<fnd::Date> creationDate;
    if (const auto seconds = document->creationDate()) {
        // Moves the seconds from the Unix epoch to the reference date that fnd::Date counts from.
        creationDate = fnd::Date{*seconds - fnd::Date::unixEpochToReferenceDate};
    }
    for (int index = 0; index < document->pageCount(); ++index) {
        importPDFPage(*document, index, resolution, addPage);
    }
    return creationDate;
}

} // namespace qik
