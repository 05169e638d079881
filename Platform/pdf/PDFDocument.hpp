// Reading PDF files as rasters: the pages of a document with their crop box, rotation and
// label, and each page drawn into a bitmap without its annotations, on a white paper.
// Parsing and drawing are poppler's (through its Qt 6 interface, the one that can leave
// annotations out); nothing of it shows in this header. A document is used from one thread
// at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pdf {

struct PageBox {
    double x = 0, y = 0, width = 0, height = 0; // points, unrotated
};

struct PDFPageInfo {
    int rotation = 0; // degrees, as the file gives it (0, 90, 180 or 270 once read)
    PageBox cropBox;
    std::optional<std::string> label;
};

// Premultiplied RGBA, 8 bits per component, rows top to bottom.
struct PageBitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

class PDFDocument {
public:
    // Nothing when the data is not a PDF that can be opened (also a locked one).
    [[nodiscard]] static std::unique_ptr<PDFDocument> make(std::span<const std::uint8_t> data);
    ~PDFDocument();
    PDFDocument(const PDFDocument&) = delete;
    PDFDocument& operator=(const PDFDocument&) = delete;

    [[nodiscard]] int pageCount() const;
    // Seconds since 1970, when the document information carries a valid creation date.
    [[nodiscard]] std::optional<double> creationDate() const;
    [[nodiscard]] std::optional<PDFPageInfo> page(int index) const;
    // The crop box, rotated as the page is shown, at `scale` pixels per point, cut to
    // width x height pixels from its top-left corner. Nothing when the page is missing or
    // drawing fails. The caller bounds the size before calling.
    [[nodiscard]] std::optional<PageBitmap> render(int index, double scale, std::uint32_t width,
                                                   std::uint32_t height) const;

private:
    struct Impl;
    explicit PDFDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace pdf
