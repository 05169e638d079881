#include "CorvaloApp/Canvas/CanvasDisplayImage.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/LargePages.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <exception>

namespace corvalo {

namespace {

constexpr cg::PixelFormat rgba8{cg::ComponentType::uint8, 3, cg::AlphaInfo::premultipliedLast, false};
constexpr cg::PixelFormat greyAlpha8{cg::ComponentType::uint8, 1, cg::AlphaInfo::premultipliedLast, false};

// What a change renders at a time.
constexpr std::size_t kDisplayBandBytes = std::size_t(4) << 20;

const ci::Context& renderContext() {
    static const ci::Context context;
    return context;
}

} // namespace

std::size_t CanvasDisplayImage::bytesOfCopy(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX) {
        return 0;
    }
    return static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height);
}

void CanvasDisplayImage::reset(int width, int height, const cg::ColorSpace& source, const cg::ColorSpace& display) {
    m_convertedPixels = 0;
    m_isBlank = true;
    m_displayColors.clear();
    m_transform.reset();
    m_grey = false;
    if (width <= 0 || height <= 0) {
        m_image = QImage();
        return;
    }
    // Fresh zeroed memory is already the transparent copy. A fill took the first touch of
    // every page of it on the main thread (a 6000 x 4000 page: 80 ms, half the window's
    // set-up for a large file); the first copy's render takes them instead, in large pages.
    const auto bytesPerLine = static_cast<qsizetype>(width) * 4;
    const std::size_t size = bytesOfCopy(width, height);
    // A block reserved while the file was read already has its pages.
    void* pixels = ci::takeReservedZeroedLargeBlock(size);
    if (!pixels) {
        pixels = ci::zeroedLargeBlock(size);
    }
    if (!pixels) {
        m_image = QImage();
        return;
    }
    m_image = QImage(
        static_cast<uchar*>(pixels), width, height, bytesPerLine, QImage::Format_RGBA8888_Premultiplied,
        [](void* p) { std::free(p); }, pixels);
    if (m_image.isNull()) {
        std::free(pixels);
        return;
    }
    if (source.isDevice() || source == display) {
        return;
    }
    m_grey = source.model() == cg::ColorSpaceModel::monochrome;
    m_transform = cg::ColorTransform::make(source, m_grey ? greyAlpha8 : rgba8, display, rgba8,
                                           cg::RenderingIntent::defaultIntent);
}

QColor CanvasDisplayImage::displayColor(const QColor& pageColor) const {
    if (!m_transform) {
        return pageColor;
    }
    const QColor rgb = pageColor.toRgb();
    const QRgb opaque = rgb.rgb() | 0xFF000000U;
    if (const auto known = m_displayColors.find(opaque); known != m_displayColors.end()) {
        QColor shown = QColor::fromRgb(known->second);
        shown.setAlpha(rgb.alpha());
        return shown;
    }
    std::array<std::byte, 4> in{static_cast<std::byte>(m_grey ? qGray(rgb.rgb()) : rgb.red()),
                                static_cast<std::byte>(m_grey ? 255 : rgb.green()), static_cast<std::byte>(rgb.blue()),
                                std::byte{255}};
    std::array<std::byte, 4> out{};
    const cg::ConstPixelRows from{in, 1, 1, m_grey ? std::size_t{2} : std::size_t{4}};
    if (!m_transform->convert(from, cg::PixelRows{out, 1, 1, 4})) {
        return pageColor;
    }
    const QColor shown(std::to_integer<int>(out[0]), std::to_integer<int>(out[1]), std::to_integer<int>(out[2]));
    m_displayColors[opaque] = shown.rgb();
    return QColor(shown.red(), shown.green(), shown.blue(), rgb.alpha());
}

bool CanvasDisplayImage::update(const ci::Image& image, const cg::Rect& rect) {
    m_lastUpdateCompleted = false;
    if (m_image.isNull() || rect.isNull()) {
        return false;
    }
    const cg::Rect whole{0, 0, static_cast<double>(m_image.width()), static_cast<double>(m_image.height())};
    const cg::Rect r = rect.integral().intersection(whole);
    if (r.isEmpty()) {
        return false;
    }
    const auto width = static_cast<std::size_t>(r.size.width);
    const auto height = static_cast<std::size_t>(r.size.height);
    const std::size_t rowBytes = width * 4;
    const auto copyRowBytes = static_cast<std::size_t>(m_image.bytesPerLine());
    // The copy's row y holds the picture's row y (the page's image counts y down its rows):
    // the render writes its rows from the bottom up, straight into the copy, on its threads.
    // In bands of rows: a render that fails keeps what the bands before it wrote.
    const std::size_t bandRows = std::clamp<std::size_t>(kDisplayBandBytes / rowBytes, 1, height);
    const int left = static_cast<int>(r.origin.x);
    bool wrote = false;
    for (std::size_t first = 0; first < height; first += bandRows) {
        const std::size_t rows = std::min(bandRows, height - first);
        const int top = static_cast<int>(r.origin.y) + static_cast<int>(first);
        auto* at = reinterpret_cast<std::byte*>(m_image.scanLine(top)) + static_cast<std::size_t>(left) * 4;
        const cg::Rect band{r.origin.x, static_cast<double>(top), r.size.width, static_cast<double>(rows)};
        m_isBlank = false;
        try {
            renderContext().render(image, band,
                                   ci::RenderDestination::memoryBottomUp(at, static_cast<std::int64_t>(width),
                                                                         static_cast<std::int64_t>(rows), copyRowBytes,
                                                                         ci::Format::RGBA8));
        } catch (const std::exception&) {
            // The next change renders again.
            return wrote;
        }
        wrote = true;
        if (m_transform) {
            const cg::PixelRows pixels{std::span(at, copyRowBytes * (rows - 1) + rowBytes), width, rows, copyRowBytes};
            bool converted = false;
            if (m_grey) {
                // The render writes a grey page's level to red, green and blue: keep one and alpha.
                m_greyBand.resize(width * 2 * rows);
                for (std::size_t y = 0; y < rows; ++y) {
                    const std::byte* from = at + y * copyRowBytes;
                    std::byte* to = m_greyBand.data() + y * width * 2;
                    for (std::size_t x = 0; x < width; ++x) {
                        to[2 * x] = from[4 * x];
                        to[2 * x + 1] = from[4 * x + 3];
                    }
                }
                converted = m_transform->convert(cg::ConstPixelRows{m_greyBand, width, rows, width * 2}, pixels);
            } else {
                converted = m_transform->convert(pixels, pixels);
            }
            if (converted) {
                m_convertedPixels += static_cast<std::int64_t>(width * rows);
            }
        }
    }
    m_lastUpdateCompleted = true;
    return true;
}

} // namespace corvalo
