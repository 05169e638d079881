// The stored preview of a native document as an image: the file's one entry "Preview" (a JPEG
// for a document of one page, a PDF for more) and nothing else of it; pages and layers are
// never built. No widget, no application object and no display: the thumbnailer runs it
// where file managers sandbox it.
//
// Errors are thrown as they arise: the file's read error (fnd::CocoaError), the decoding
// error for a file that is not a property list, has no "Preview" or whose "Preview" is not
// data (fnd::DecodingError), and PreviewProviderError for "Preview" bytes that are no image.
// describeError gives the domain and code of any of them.
#pragma once

#include "Platform/foundation/PropertyList.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace glimmora {

inline constexpr std::string_view previewProviderErrorDomain = "CorvaloQuickLookPreviewProviderErrorDomain";

// The "Preview" data is not an image this renderer can read.
class PreviewProviderError : public std::exception {
public:
    explicit PreviewProviderError(std::string detail);
    [[nodiscard]] static constexpr int code() { return -1; }
    [[nodiscard]] const std::string& detail() const { return m_detail; }
    [[nodiscard]] const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_detail;
    std::string m_what;
};

struct ErrorDescription {
    std::string domain;
    int code = 0;
    std::string message;
};

// Domain, code and a sentence of what went wrong. Decoding errors keep the codes the
// platform gives them: 4864 for corrupt or mistyped data, 4865 for a missing key or value.
[[nodiscard]] ErrorDescription describeError(std::exception_ptr error);

// What a person is told of a failure to preview `input` (or to write the thumbnail to
// `output`): one plain sentence that names the file, with no domain, code or parser detail.
// A file that is no property list at all (an image of another program) is said to be no
// native document; one that is, but does not read, to be damaged.
[[nodiscard]] std::string userMessage(std::exception_ptr error, const std::filesystem::path& input,
                                      const std::filesystem::path& output = {});

// 8-bit RGBA, straight alpha, rows top to bottom with no padding.
struct PreviewImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

class PreviewRenderer {
public:
    // Sides beyond this are refused rather than allocated: a preview that large is damage.
    static constexpr std::uint32_t maximumSide = 8192;

    // The "Preview" bytes of a document file. The file is mapped, not copied; the data keeps
    // the mapping alive. (The application replaces documents by renaming a new file over
    // the old one, so a mapped file is never cut short under the reader.)
    [[nodiscard]] static fnd::plist::Data previewData(const std::filesystem::path& file);
    // The same from a document's bytes, in either property-list form.
    [[nodiscard]] static fnd::plist::Data previewData(const fnd::plist::Data& documentBytes);

    // The preview image. With `longSide` 0 at its own size (a PDF's first page at one pixel
    // a point); else scaled so that its longer side is `longSide` exactly and the shorter
    // keeps the aspect (at least one pixel). A JPEG is decoded through the DCT's reduction
    // and a PDF page drawn at the resolution of that size, so neither is decoded whole.
    [[nodiscard]] static PreviewImage render(const fnd::plist::Data& preview, std::uint32_t longSide = 0);
    [[nodiscard]] static PreviewImage renderFile(const std::filesystem::path& file, std::uint32_t longSide = 0);
};

// The PNG of the image (throws PreviewProviderError when the encoder fails).
[[nodiscard]] std::vector<std::uint8_t> pngData(const PreviewImage& image);

// Writes the bytes to `file` itself (no temporary beside it: a sandboxed thumbnailer may
// write nothing else), removing what it wrote when the write fails. Throws fnd::CocoaError.
void writeFileInPlace(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

} // namespace glimmora
