/*
 * Turns the preview stored inside a property-list document into straight RGBA pixels, and those
 * into PNG bytes and a file. The document is mapped, its "Preview" data is decoded, and the
 * leading bytes of that data choose the JPEG or the PDF path. Both paths end in 8-bit RGBA and
 * share the same size fitting and area resampling. A long side of 0 asks for the preview's own
 * size, capped at maximumSide. Failures travel as exceptions, which describeError turns into a
 * domain, code and text, and userMessage into one sentence naming a file.
 */
#include "Glimmora/Rendering/PreviewRenderer.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "Platform/imageio/ReducedJPEG.hpp"
#include "Platform/pdf/PDFDocument.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glimmora {

namespace {

// The one record read from a document: its "Preview" data and nothing else.
struct CorvaloQuickLookPreviewDecoder {
    fnd::plist::Data imageData;

    static CorvaloQuickLookPreviewDecoder decode(const fnd::Decoder& decoder) {
        const auto c = decoder.container();
        return {c.decode<fnd::plist::Data>("Preview")};
    }
};

// Decoded pixels of a large preview are bounded: beyond this the JPEG is refused.
constexpr std::uint64_t kMaximumPixelBytes = std::uint64_t(1) << 30;

// The size is tested first, so memcmp never reads past the end of data shorter than the prefix.
bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// PDF files may carry a few bytes of anything before their header.
bool isPDF(std::span<const std::uint8_t> bytes) {
    // The marker must lie wholly within the first 1024 bytes. The min keeps first() valid for
    // shorter data, and empty data simply finds nothing.
    const auto head = bytes.first(std::min<std::size_t>(bytes.size(), 1024));
    constexpr std::string_view marker = "%PDF-";
    return std::search(head.begin(), head.end(), marker.begin(), marker.end()) != head.end();
}

// The longer side becomes `longSide`, the shorter keeps the aspect, at least one pixel.
std::pair<std::uint32_t, std::uint32_t> fittedSize(double width, double height, std::uint32_t longSide) {
    // 4000 × 3000 fitted to 256 gives 3000 * 256 / 4000 = 192, so 256 × 192. For 10000 × 10 the
    // shorter side rounds to 0 and the clamp lifts it to 1. Both sides must be above zero, or the
    // division has no usable result.
    if (width >= height) {
        const double shorter = std::round(height * longSide / width);
        return {longSide, static_cast<std::uint32_t>(std::clamp(shorter, 1.0, double(longSide)))};
    }
    const double shorter = std::round(width * longSide / height);
    return {static_cast<std::uint32_t>(std::clamp(shorter, 1.0, double(longSide))), longSide};
}

// Expands grey, CMYK or three-sample pixels to opaque RGBA. Rows are fetched one by one through
// row(y), so padding at a row's end does no harm, while the output is packed without gaps.
PreviewImage rgbaOf(const imageio::Image& image) {
    // The loops below read one byte per sample, and areaTaps needs a source of at least one pixel,
    // so other images stop here.
    if (image.bitsPerComponent != 8 || image.width == 0 || image.height == 0) {
        throw PreviewProviderError("the preview's samples are not 8-bit");
    }
    PreviewImage out;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(std::size_t(image.width) * image.height * 4);
    const std::uint32_t components = image.componentsPerPixel;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* in = image.row(y).data();
        std::uint8_t* o = out.rgba.data() + std::size_t(y) * image.width * 4;
        for (std::uint32_t x = 0; x < image.width; ++x, in += components, o += 4) {
            if (image.colorModel == imageio::ColorModel::monochrome) {
                o[0] = o[1] = o[2] = in[0];
            } else if (image.colorModel == imageio::ColorModel::cmyk) {
                // Ink amounts: a plain conversion, good enough for a thumbnail.
                const int k = 255 - in[3];
                // Samples C 255, M 0, Y 0, K 55 give k = 200 and the colour 0, 200, 200. The
                // product is at most 255 * 255, well within an int.
                o[0] = static_cast<std::uint8_t>((255 - in[0]) * k / 255);
                o[1] = static_cast<std::uint8_t>((255 - in[1]) * k / 255);
                o[2] = static_cast<std::uint8_t>((255 - in[2]) * k / 255);
            } else {
                o[0] = in[0];
                o[1] = in[1];
                o[2] = in[2];
            }
            o[3] = 255;
        }
    }
    return out;
}

// For each output index the source indices it covers and their share of its area.
struct Tap {
    // weights[k] belongs to source index first + k, and the weights of a finished tap add up to 1.
    std::uint32_t first = 0;
    std::vector<float> weights;
};

// Splits the source axis into equal spans, one per output pixel. From 5 to 2 the step is 2.5: the
// first tap covers indices 0 to 2 with overlaps 1, 1, 0.5, normalised to 0.4, 0.4, 0.2, and the
// second starts at index 2 with the other half of that pixel. When magnifying, a span inside one
// source pixel copies it, and a span across a boundary blends the two. The source must not be 0,
// since source - 1 would wrap around.
std::vector<Tap> areaTaps(std::uint32_t source, std::uint32_t target) {
    std::vector<Tap> taps(target);
    const double step = double(source) / target;
    for (std::uint32_t i = 0; i < target; ++i) {
        const double from = i * step;
        // Rounding in i * step can push the last span slightly past the end; the limits here and
        // on first and last keep every index below source.
        const double to = std::min(double(source), from + step);
        auto first = static_cast<std::uint32_t>(std::floor(from));
        first = std::min(first, source - 1);
        // At least one index is always covered, even when rounding makes the span empty.
        const auto last = std::max(first + 1, std::min(source, static_cast<std::uint32_t>(std::ceil(to))));
        Tap& tap = taps[i];
        tap.first = first;
        double total = 0;
        for (std::uint32_t s = first; s < last; ++s) {
            const double w = std::max(0.0, std::min(to, s + 1.0) - std::max(from, double(s)));
            tap.weights.push_back(static_cast<float>(w));
            total += w;
        }
        // A span that rounding left without any overlap takes its first pixel whole, which also
        // avoids dividing by zero below.
        if (total <= 0) {
            tap.weights.assign(1, 1.0f);
            total = 1;
        }
        // Dividing by the total keeps the brightness: an area of one flat colour comes out as that
        // colour.
        for (float& w : tap.weights) {
            w = static_cast<float>(w / total);
        }
    }
    return taps;
}

// Each output pixel the average of the source area it covers (a nearest pixel when
// magnifying).
PreviewImage resampled(const PreviewImage& source, std::uint32_t width, std::uint32_t height) {
    // Equal sizes need no filtering, so the pixels are returned unchanged.
    if (source.width == width && source.height == height) {
        return source;
    }
    const auto columns = areaTaps(source.width, width);
    const auto rows = areaTaps(source.height, height);
    // Two passes, columns first and rows second, cost far less than weighing a whole rectangle for
    // each output pixel. The intermediate stays in float so that values are rounded once, at the
    // end. It has the new width but still the source's height.
    std::vector<float> across(std::size_t(width) * source.height * 4);
    for (std::uint32_t y = 0; y < source.height; ++y) {
        const std::uint8_t* in = source.rgba.data() + std::size_t(y) * source.width * 4;
        float* o = across.data() + std::size_t(y) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x, o += 4) {
            const Tap& tap = columns[x];
            float sum[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                const std::uint8_t* p = in + std::size_t(tap.first + k) * 4;
                for (int c = 0; c < 4; ++c) {
                    sum[c] += tap.weights[k] * p[c];
                }
            }
            std::copy(sum, sum + 4, o);
        }
    }
    PreviewImage out;
    out.width = width;
    out.height = height;
    out.rgba.resize(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        const Tap& tap = rows[y];
        std::uint8_t* o = out.rgba.data() + std::size_t(y) * width * 4;
        // x runs over the samples of a row, four per pixel, because the vertical weights are the
        // same for each channel.
        for (std::uint32_t x = 0; x < width * 4; ++x) {
            float sum = 0;
            for (std::size_t k = 0; k < tap.weights.size(); ++k) {
                sum += tap.weights[k] * across[(std::size_t(tap.first + k) * width) * 4 + x];
            }
            o[x] = static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
        }
    }
    return out;
}

// Decodes the JPEG with the wanted side as a hint, then brings the result to the exact size. With
// a given longSide a small preview is enlarged too: 100 × 50 at 256 becomes 256 × 128.
PreviewImage renderJPEG(const fnd::plist::Data& preview, std::uint32_t longSide) {
    imageio::Image decoded;
    try {
        // The JPEG alone is copied for the decoder (a few megabytes), never the document.
        const imageio::Bytes bytes(preview.bytes());
        decoded = imageio::decodeReducedJPEG(bytes, longSide == 0 ? PreviewRenderer::maximumSide : longSide,
                                             kMaximumPixelBytes);
    } catch (const imageio::ImageIOError& error) {
        // Decoder errors are rethrown as PreviewProviderError, so that userMessage can say the
        // stored preview is no usable image.
        throw PreviewProviderError(error.what());
    }
    PreviewImage image = rgbaOf(decoded);
    const std::uint32_t side =
        longSide == 0 ? std::min(PreviewRenderer::maximumSide, std::max(image.width, image.height)) : longSide;
    // With no size asked for, an image within maximumSide is returned as decoded; only a larger
    // one goes on to be scaled down.
    if (longSide == 0 && side == std::max(image.width, image.height)) {
        return image;
    }
    const auto [width, height] = fittedSize(image.width, image.height, side);
    return resampled(image, width, height);
}

// Draws the first page so that its longer side is the wanted number of pixels. The page's
// displayed size is worked out first, because the pixel size, the scale and the fallback side all
// derive from it.
PreviewImage renderPDF(const fnd::plist::Data& preview, std::uint32_t longSide) {
    const auto document = pdf::PDFDocument::make(preview.bytes());
    if (!document || document->pageCount() < 1) {
        throw PreviewProviderError("the preview is not a readable PDF");
    }
    const auto page = document->page(0);
    if (!page) {
        throw PreviewProviderError("the preview's first page cannot be read");
    }
    double width = page->cropBox.width;
    double height = page->cropBox.height;
    // A quarter turn exchanges the sides: a 600 × 800 crop box is shown as 800 × 600.
    if (page->rotation == 90 || page->rotation == 270) {
        std::swap(width, height);
    }
    // The comparisons are negated so that NaN, for which every ordering test is false, is refused
    // as well.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
        throw PreviewProviderError("the preview's first page has no size");
    }
    std::uint32_t side = longSide;
    // Without a wanted size one page unit becomes about one pixel: 595.28 × 841.89 gives a side of
    // 842 and a bitmap of 595 × 842.
    if (side == 0) {
        side = static_cast<std::uint32_t>(
            std::clamp(std::round(std::max(width, height)), 1.0, double(PreviewRenderer::maximumSide)));
    }
    const auto [pixelsWide, pixelsHigh] = fittedSize(width, height, side);
    const double scale = double(side) / std::max(width, height);
    auto bitmap = document->render(0, scale, pixelsWide, pixelsHigh);
    if (!bitmap || bitmap->width == 0 || bitmap->height == 0) {
        throw PreviewProviderError("the preview's first page cannot be drawn");
    }
    PreviewImage image;
    image.width = bitmap->width;
    image.height = bitmap->height;
    image.rgba = std::move(bitmap->pixels);
    // The page is drawn premultiplied; the image is straight.
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        // Colour 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128; adding a / 2 rounds to
        // nearest. Alpha 0 would divide by zero and alpha 255 changes nothing, so both are
        // skipped. The min catches a colour larger than its alpha.
        const int a = image.rgba[i + 3];
        if (a != 0 && a != 255) {
            for (int c = 0; c < 3; ++c) {
                image.rgba[i + c] = static_cast<std::uint8_t>(std::min(255, (image.rgba[i + c] * 255 + a / 2) / a));
            }
        }
    }
    // The bitmap's own size is what counts for its pixels; if it differs from the size asked for,
    // the image is resampled to keep the promised size.
    if (image.width != pixelsWide || image.height != pixelsHigh) {
        return resampled(image, pixelsWide, pixelsHigh);
    }
    return image;
}

} // namespace

// m_what is built from m_detail because the parameter has already been moved from. This relies on
// m_detail being declared before m_what, as members are initialised in declaration order.
PreviewProviderError::PreviewProviderError(std::string detail)
    : m_detail(std::move(detail)),
      m_what(std::string(previewProviderErrorDomain) + " error -1" + (m_detail.empty() ? "" : ": " + m_detail)) {}

// Rethrows the stored exception to recover its type, so the pointer must not be null. Specific
// handlers stand before std::exception, which would otherwise take the errors derived from it.
ErrorDescription describeError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const PreviewProviderError& e) {
        return {std::string(previewProviderErrorDomain), PreviewProviderError::code(),
                "The preview is not a readable image" + (e.detail().empty() ? "" : " (" + e.detail() + ")")};
    } catch (const fnd::CocoaError& e) {
        return {std::string(fnd::CocoaError::domain), e.rawCode(), e.localizedDescription()};
    } catch (const fnd::DecodingError& e) {
        // An absent key and an absent value both count as a missing preview and get 4865; other
        // decoding errors get 4864.
        const bool missing =
            e.kind() == fnd::DecodingError::Kind::keyNotFound || e.kind() == fnd::DecodingError::Kind::valueNotFound;
        return {std::string(fnd::CocoaError::domain), missing ? 4865 : 4864,
                missing ? "The document has no preview (" + e.debugDescription() + ")"
                        : "The document could not be read (" + e.debugDescription() + ")"};
    } catch (const std::bad_alloc&) {
        return {std::string(fnd::CocoaError::domain), static_cast<int>(fnd::CocoaError::Code::fileReadTooLarge),
                "There is not enough memory for the preview"};
    } catch (const std::exception& e) {
        return {std::string(fnd::CocoaError::domain), static_cast<int>(fnd::CocoaError::Code::fileReadUnknown),
                e.what()};
    }
}

namespace {

// Only the last path component is shown, without its directories.
std::string quotedName(const std::filesystem::path& file) { return "\u201C" + file.filename().string() + "\u201D"; }

// Whether the file begins as a property list of either form does (a native document).
bool looksLikePropertyList(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    char head[8] = {};
    stream.read(head, sizeof head);
    // gcount limits the view to the bytes really read, so a shorter file is compared correctly and
    // one that cannot be opened yields false.
    const std::string_view begun(head, static_cast<std::size_t>(stream.gcount()));
    return begun.starts_with("bplist") || begun.starts_with("<?xml") || begun.starts_with("<plist");
}

} // namespace

// Chooses the sentence by the exception's type. The input is needed for more than its name: after
// a decoding error its first bytes are read again.
std::string userMessage(std::exception_ptr error, const std::filesystem::path& input,
                        const std::filesystem::path& output) {
    const std::string name = quotedName(input);
    try {
        std::rethrow_exception(error);
    } catch (const PreviewProviderError&) {
        return "The preview stored in " + name + " is not an image that can be shown.";
    } catch (const fnd::CocoaError& e) {
        // The platform's sentences speak of "the file": the one it was about is named.
        const bool writing = e.rawCode() >= 512 && e.rawCode() < 1024;
        const std::string about = writing && !output.empty() ? quotedName(output) : name;
        std::string sentence = e.localizedDescription();
        constexpr std::string_view theFile = "The file ";
        if (sentence.starts_with(theFile)) {
            // The name goes in right after the opening words, so "The file could not be saved."
            // becomes "The file “a.png” could not be saved." Sentences that begin otherwise get
            // the name in brackets at the end.
            sentence.insert(theFile.size(), about + " ");
            return sentence;
        }
        return sentence + " (" + about + ")";
    } catch (const fnd::DecodingError& e) {
        // Decoding fails alike for a foreign file and a damaged document; the file's opening bytes
        // tell the two apart.
        if (!looksLikePropertyList(input)) {
            return name + " is not a Corvalo document: only Corvalo documents have a preview to show.";
        }
        const bool missing =
            e.kind() == fnd::DecodingError::Kind::keyNotFound || e.kind() == fnd::DecodingError::Kind::valueNotFound;
        return missing ? "The document " + name + " holds no preview."
                       : "The document " + name + " is damaged: its preview cannot be read.";
    } catch (const std::bad_alloc&) {
        return "There is not enough memory for the preview of " + name + ".";
    } catch (...) {
        return "The preview of " + name + " could not be made.";
    }
}

// Maps the file instead of reading it, so that pages are loaded as the decoder touches them. Each
// way out after a successful open closes the descriptor.
fnd::plist::Data PreviewRenderer::previewData(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw fnd::cocoaErrorFromErrno(errno, false, file.string());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // errno is saved before close, which may overwrite it.
        const int error = errno;
        ::close(fd);
        throw fnd::cocoaErrorFromErrno(error, false, file.string());
    }
    // Directories, pipes and devices are refused, since the mapping below depends on a meaningful
    // st_size.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadUnknown, file.string() + ": not a regular file",
                              std::string(fnd::CocoaError::unsupportedFormatText));
    }
    const auto size = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
    // mmap refuses a length of 0, so an empty file goes to the decoder as empty data and fails or
    // succeeds there.
    if (size == 0) {
        ::close(fd);
        return previewData(fnd::plist::Data());
    }
    // A mapping stays valid after its descriptor is closed, so the descriptor can go at once, with
    // errno saved first.
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    const int mapError = errno;
    ::close(fd);
    if (mapped == MAP_FAILED) {
        throw fnd::cocoaErrorFromErrno(mapError, false, file.string());
    }
    // The mapping is handed to the Data as its owner and is unmapped when the last holder lets go.
    // The deleter carries the size because munmap needs it.
    const std::shared_ptr<const void> mapping(mapped, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
    return previewData(fnd::plist::Data(mapping, {static_cast<const std::uint8_t*>(mapped), size}));
}

fnd::plist::Data PreviewRenderer::previewData(const fnd::plist::Data& documentBytes) {
    return fnd::PropertyListDecoder{}.decode<CorvaloQuickLookPreviewDecoder>(documentBytes).imageData;
}

PreviewImage PreviewRenderer::render(const fnd::plist::Data& preview, std::uint32_t longSide) {
    if (longSide > maximumSide) {
        throw PreviewProviderError("a preview larger than " + std::to_string(maximumSide) + " pixels");
    }
    const auto bytes = preview.bytes();
    // The JPEG test comes first: isPDF searches the first 1024 bytes and could find its marker
    // inside a JPEG's metadata.
    if (startsWith(bytes, "\xFF\xD8\xFF")) {
        return renderJPEG(preview, longSide);
    }
    if (isPDF(bytes)) {
        return renderPDF(preview, longSide);
    }
    throw PreviewProviderError("the preview is neither a JPEG nor a PDF");
}

PreviewImage PreviewRenderer::renderFile(const std::filesystem::path& file, std::uint32_t longSide) {
    return render(previewData(file), longSide);
}

// Expects rgba to hold width * height * 4 bytes in packed rows, as bytesPerRow states. Alpha is
// declared as last and not premultiplied, which is why renderPDF divides it out beforehand.
std::vector<std::uint8_t> pngData(const PreviewImage& image) {
    imageio::Image out;
    out.width = image.width;
    out.height = image.height;
    out.bitsPerComponent = 8;
    out.componentsPerPixel = 4;
    out.colorModel = imageio::ColorModel::rgb;
    out.alphaInfo = imageio::AlphaInfo::last;
    out.bytesPerRow = std::size_t(image.width) * 4;
    out.pixels = imageio::Bytes(std::span<const std::uint8_t>(image.rgba));
    auto destination = imageio::ImageDestination::create(imageio::kTypePNG, 1);
    if (!destination) {
        throw PreviewProviderError("no PNG encoder");
    }
    destination->addImage(out);
    // The encoded bytes are taken only after finalize has succeeded.
    if (!destination->finalize()) {
        throw PreviewProviderError("the PNG encoder failed");
    }
    return destination->data();
}

// Writes straight into the named file, truncating what was there, so an existing file keeps its
// permissions; 0644, less the umask, applies only to a new one. A failed open removes nothing, but
// any failure after it deletes the file rather than leave a partial one.
void writeFileInPlace(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw fnd::cocoaErrorFromErrno(errno, true, file.string());
    }
    std::size_t done = 0;
    // write may take fewer bytes than offered: if 4096 of 10000 are accepted, the next call starts
    // at byte 4096.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal that arrives before anything was written is no failure; the same bytes are
        // offered again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk; otherwise the
            // loop could spin forever.
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(file.c_str());
            throw fnd::cocoaErrorFromErrno(error, true, file.string());
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a delayed write error only at close, so its result decides whether
    // the file is kept.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(file.c_str());
        throw fnd::cocoaErrorFromErrno(error, true, file.string());
    }
}

} // namespace glimmora
