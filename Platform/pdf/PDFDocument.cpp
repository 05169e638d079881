/*
 * Opens PDF data through poppler and hands out page facts and bitmaps in plain types. make settles
 * the drawing settings once, and every later call works on the poppler document held in Impl.
 * Pages are fetched anew for each call and not kept. Bad indexes and poppler's failures come back
 * as empty results, not exceptions.
 */
#include "Platform/pdf/PDFDocument.hpp"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <poppler-qt6.h>

#include <cstring>

namespace pdf {

struct PDFDocument::Impl {
    std::unique_ptr<Poppler::Document> document;
};

PDFDocument::PDFDocument(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
PDFDocument::~PDFDocument() = default;

std::unique_ptr<PDFDocument> PDFDocument::make(std::span<const std::uint8_t> data) {
    // This constructor copies the bytes, so the caller's span need not outlive the call.
    const QByteArray bytes(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    auto document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked()) {
        return nullptr;
    }
    document->setRenderHint(Poppler::Document::HideAnnotations, true);
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    document->setPaperColor(QColor(255, 255, 255));
    auto impl = std::make_unique<Impl>();
    impl->document = std::move(document);
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<PDFDocument>(new PDFDocument(std::move(impl)));
}

int PDFDocument::pageCount() const { return m_impl->document->numPages(); }

std::optional<double> PDFDocument::creationDate() const {
    const QDateTime date = m_impl->document->creationDate();
    if (!date.isValid()) {
        return std::nullopt;
    }
    // Milliseconds become fractional seconds: 1500 gives 1.5.
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

std::optional<PDFPageInfo> PDFDocument::page(int index) const {
    if (index < 0 || index >= pageCount()) {
        return std::nullopt;
    }
    const auto page = m_impl->document->page(index);
    if (!page) {
        return std::nullopt;
    }
    PDFPageInfo info;
    switch (page->orientation()) {
    case Poppler::Page::Landscape:
        info.rotation = 90;
        break;
    case Poppler::Page::UpsideDown:
        info.rotation = 180;
        break;
    case Poppler::Page::Seascape:
        info.rotation = 270;
        break;
    case Poppler::Page::Portrait:
        info.rotation = 0;
        break;
    }
    // The shown size is rotated; the box is kept unrotated like the file's.
    const QSizeF shown = page->pageSizeF();
    // A quarter turn swaps the sides: a page shown as 792 x 612 gets a box of 612 x 792. The box's
    // origin is always 0, 0, not its position in the file.
    const bool sideways = info.rotation == 90 || info.rotation == 270;
    info.cropBox = {0, 0, sideways ? shown.height() : shown.width(), sideways ? shown.width() : shown.height()};
    // An empty label is left unset, so callers can tell it from a real one.
    if (const QString label = page->label(); !label.isEmpty()) {
        info.label = label.toStdString();
    }
    return info;
}

std::optional<PageBitmap> PDFDocument::render(int index, double scale, std::uint32_t width,
                                              std::uint32_t height) const {
    if (index < 0 || index >= pageCount() || width == 0 || height == 0) {
        return std::nullopt;
    }
    const auto page = m_impl->document->page(index);
    if (!page) {
        return std::nullopt;
    }
    // A point is 1/72 inch, so 72 dpi draws one pixel per point and a scale of 2 means 144 dpi.
    const double dpi = 72.0 * scale;
    QImage image = page->renderToImage(dpi, dpi, 0, 0, int(width), int(height));
    if (image.isNull()) {
        return std::nullopt;
    }
    // This format fixes the byte order as R, G, B, A on any host, which the plain copy below
    // depends on.
    image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    PageBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    // The bitmap always has the requested size. Zeros leave whatever the drawn image does not
    // cover transparent, and the cast makes the product 64-bit on 64-bit hosts.
    bitmap.pixels.assign(std::size_t(width) * height * 4, 0);
    // The smaller of both sizes keeps the copy inside the source and the target. Rows are copied
    // one at a time because a QImage finds its lines by its own stride.
    const auto rows = std::min<std::uint32_t>(height, std::uint32_t(image.height()));
    const auto columns = std::min<std::uint32_t>(width, std::uint32_t(image.width()));
    for (std::uint32_t y = 0; y < rows; ++y) {
        std::memcpy(bitmap.pixels.data() + std::size_t(y) * width * 4, image.constScanLine(int(y)),
                    std::size_t(columns) * 4);
    }
    return bitmap;
}

} // namespace pdf
