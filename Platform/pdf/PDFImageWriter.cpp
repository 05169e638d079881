/*
 * Turns raster pages into the bytes of one PDF built in memory. Each page is checked for size and
 * buffer length, becomes a QImage that owns its pixels, takes on a colour space if its profile
 * parses, and is drawn to fill a PDF page measured from its pixels and dpi. One writer and one
 * painter serve the whole document, so a page's size and resolution must be set before that page
 * starts, and the painter must end before the buffer is read.
 */
#include "Platform/pdf/PDFImageWriter.hpp"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace pdf {

namespace {

QImage::Format formatOf(RasterLayout layout) {
    switch (layout) {
    case RasterLayout::gray8:
        return QImage::Format_Grayscale8;
    case RasterLayout::gray16:
        return QImage::Format_Grayscale16;
    case RasterLayout::rgb8:
        return QImage::Format_RGB888;
    case RasterLayout::rgba8:
        return QImage::Format_RGBA8888;
    case RasterLayout::rgb16:
        return QImage::Format_RGBX64;
    case RasterLayout::rgba16:
        return QImage::Format_RGBA64;
    }
    return QImage::Format_Invalid;
}

std::size_t bytesPerPixel(RasterLayout layout) {
    switch (layout) {
    case RasterLayout::gray8:
        return 1;
    case RasterLayout::gray16:
        return 2;
    case RasterLayout::rgb8:
        return 3;
    case RasterLayout::rgba8:
        return 4;
    case RasterLayout::rgb16:
        return 6;
    case RasterLayout::rgba16:
        return 8;
    }
    return 0;
}

QImage toQImage(const RasterPage& page) {
    if (page.width == 0 || page.height == 0 || page.width > 0x7FFF || page.height > 0x7FFF) {
        throw PDFError("PDF page: size outside 1 to 32767 pixels");
    }
    const std::size_t bpp = bytesPerPixel(page.layout);
    // The stride test comes first because it also keeps the divisor above zero: width is at least
    // 1 here, so an accepted row holds at least one pixel. Dividing counts whole rows without a
    // product that could overflow. A 300 x 150 rgb8 page at 900 bytes per row needs 135000 bytes;
    // 134999 make only 149 rows and are refused.
    if (page.bytesPerRow < std::size_t(page.width) * bpp || page.pixels.size() / page.bytesPerRow < page.height) {
        throw PDFError("PDF page: pixel buffer too short");
    }
    const auto format = formatOf(page.layout);
    if (page.layout == RasterLayout::rgb16) {
        // Qt has no 48-bit format: widen to RGBX64 with an opaque fourth sample.
        QImage image(int(page.width), int(page.height), format);
        for (std::uint32_t y = 0; y < page.height; ++y) {
            const auto* in =
                reinterpret_cast<const std::uint16_t*>(page.pixels.data() + std::size_t(y) * page.bytesPerRow);
            // scanLine() applies the image's own stride, which need not match bytesPerRow, so
            // input and output rows are located separately.
            auto* out = reinterpret_cast<std::uint16_t*>(image.scanLine(int(y)));
            for (std::uint32_t x = 0; x < page.width; ++x) {
                out[x * 4] = in[x * 3];
                out[x * 4 + 1] = in[x * 3 + 1];
                out[x * 4 + 2] = in[x * 3 + 2];
                out[x * 4 + 3] = 0xFFFF;
            }
        }
        return image;
    }
    // A deep copy: the writer may keep the image beyond the caller's buffer.
    return QImage(page.pixels.data(), int(page.width), int(page.height), qsizetype(page.bytesPerRow), format).copy();
}

} // namespace

std::vector<std::uint8_t> writeImagesAsPDF(std::span<const RasterPage> pages) {
    if (pages.empty()) {
        throw PDFError("PDF: no page to write");
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setCreator(QString());
    QPainter painter;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const RasterPage& page = pages[i];
        QImage image = toQImage(page);
        if (!page.iccProfile.empty()) {
            const QColorSpace space = QColorSpace::fromIccProfile(
                QByteArray(reinterpret_cast<const char*>(page.iccProfile.data()), qsizetype(page.iccProfile.size())));
            // A profile that Qt cannot read is no error: the page is still written, just without a
            // colour space.
            if (space.isValid()) {
                image.setColorSpace(space);
            }
        }
        // NaN, infinities and values outside 1 to 30000 fall back to 72, where one pixel is one
        // point.
        const double dpi = std::isfinite(page.dpi) && page.dpi >= 1 && page.dpi <= 30000 ? page.dpi : 72.0;
        const QSizeF points(page.width * 72.0 / dpi, page.height * 72.0 / dpi);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
        // The writer takes whole dpi only: 150.4 becomes 150, while the page size above still uses
        // 150.4. Drawing into the device's full rectangle, not at pixel size, fills the page in
        // either case.
        writer.setResolution(int(std::lround(dpi)));
        if (i == 0) {
            // begin() opens the first page itself, so newPage() is called only from the second
            // page on; otherwise the document would start with a blank page.
            if (!painter.begin(&writer)) {
                throw PDFError("PDF: the writer cannot start");
            }
        } else if (!writer.newPage()) {
            throw PDFError("PDF: the writer cannot start a page");
        }
        const QRectF target(0, 0, painter.device()->width(), painter.device()->height());
        painter.drawImage(target, image);
    }
    // Ending the painter completes the document's closing structures, so the buffer is read only
    // after this.
    if (!painter.end()) {
        throw PDFError("PDF: the writer failed");
    }
    const QByteArray& data = buffer.data();
    if (data.isEmpty()) {
        throw PDFError("PDF: nothing was written");
    }
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

} // namespace pdf
