/*
 * Lets Qt encode an image into a memory buffer and copies the bytes out; both public functions
 * share that path and differ in format and quality only.
 */
#include "QuorvinImageKit/UI/Extensions/ImageData.hpp"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace qik::ui {

namespace {

std::optional<std::vector<std::uint8_t>> encodedImage(const QImage& image, const char* format, int quality) {
    if (image.isNull()) {
        return std::nullopt;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A save that reports success but leaves no bytes counts as a failure too, so the result is
    // never an empty vector.
    if (!image.save(&buffer, format, quality) || bytes.isEmpty()) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

} // namespace

std::optional<std::vector<std::uint8_t>> pngRepresentation(const QImage& image) {
    return encodedImage(image, "PNG", -1);
}

std::optional<std::vector<std::uint8_t>> jpegRepresentation(const QImage& image, double compressionFactor) {
    // NaN is caught before the clamp, which would hand it on to the rounding; 0.856 becomes
    // quality 86 and 1.7 becomes 100.
    const double factor = std::isnan(compressionFactor) ? 1.0 : std::clamp(compressionFactor, 0.0, 1.0);
    return encodedImage(image, "JPEG", static_cast<int>(std::lround(factor * 100)));
}

} // namespace qik::ui
