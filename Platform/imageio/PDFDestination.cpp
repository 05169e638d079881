// PDF files are written by the PDF layer; this hands it the images as pages.
#include "Platform/imageio/Codec_p.hpp"
#include "Platform/imageio/PropertyKeys.hpp"
#include "Platform/pdf/PDFImageWriter.hpp"

namespace imageio {

ByteVector encodePDF(const std::vector<EncodeFrame>& frames, const EncodeSettings&) {
    std::vector<pdf::RasterPage> pages;
    std::vector<ByteVector> widened; // grey with alpha, as RGBA
    widened.reserve(frames.size());
    for (const auto& f : frames) {
        const Image& im = f.image;
        const bool grey = im.colorModel == ColorModel::monochrome;
        if ((!grey && im.colorModel != ColorModel::rgb) || im.sampleFormat != SampleFormat::unsignedInteger ||
            (im.bitsPerComponent != 8 && im.bitsPerComponent != 16) || im.alphaInfo == AlphaInfo::premultipliedLast) {
            fail(ImageIOErrorCode::unsupportedType, "PDF: only 8- or 16-bit grey and RGB images with straight alpha");
        }
        pdf::RasterPage page;
        page.width = im.width;
        page.height = im.height;
        page.bytesPerRow = im.bytesPerRow;
        page.pixels = im.pixels.span();
        page.iccProfile = im.iccProfile.span();
        const bool deep = im.bitsPerComponent == 16;
        if (grey && im.hasAlpha()) {
            const std::size_t bytes = deep ? 2 : 1;
            ByteVector rgba(std::size_t(im.width) * im.height * 4 * bytes);
            for (std::uint32_t y = 0; y < im.height; ++y) {
                const std::uint8_t* in = im.row(y).data();
                std::uint8_t* out = rgba.data() + std::size_t(y) * im.width * 4 * bytes;
                for (std::uint32_t x = 0; x < im.width; ++x) {
                    for (int c = 0; c < 4; ++c) {
                        std::memcpy(out + (std::size_t(x) * 4 + std::size_t(c)) * bytes,
                                    in + (std::size_t(x) * 2 + (c == 3 ? 1 : 0)) * bytes, bytes);
                    }
                }
            }
            widened.push_back(std::move(rgba));
            page.pixels = widened.back();
            page.bytesPerRow = std::size_t(im.width) * 4 * bytes;
            page.layout = deep ? pdf::RasterLayout::rgba16 : pdf::RasterLayout::rgba8;
            page.iccProfile = {}; // a grey profile does not describe the widened RGB
        } else if (grey) {
            page.layout = deep ? pdf::RasterLayout::gray16 : pdf::RasterLayout::gray8;
        } else {
            page.layout = im.hasAlpha() ? (deep ? pdf::RasterLayout::rgba16 : pdf::RasterLayout::rgba8)
                                        : (deep ? pdf::RasterLayout::rgb16 : pdf::RasterLayout::rgb8);
        }
        page.dpi = f.properties.real(kCGImagePropertyDPIWidth).value_or(72.0);
        pages.push_back(page);
    }
    try {
        return pdf::writeImagesAsPDF(pages);
    } catch (const pdf::PDFError& e) {
        fail(ImageIOErrorCode::writeFailed, e.what());
    }
}

} // namespace imageio
