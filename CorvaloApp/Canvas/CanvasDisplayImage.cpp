#include "CorvaloApp/Canvas/CanvasDisplayImage.hpp"

#include "Platform/ci/Context.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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

void CanvasDisplayImage::reset(int width, int height, const cg::ColorSpace& source, const cg::ColorSpace& display) {
    m_convertedPixels = 0;
    m_displayColors.clear();
    m_transform.reset();
    m_grey = false;
    if (width <= 0 || height <= 0) {
        m_image = QImage();
        return;
    }
    m_image = QImage(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (m_image.isNull()) {
        return;
    }
    m_image.fill(Qt::transparent);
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
    // In bands of rows, so a change of the whole page (the first picture of a file) needs a
    // band of a few megabytes beside the copy, not a second copy of the page.
    const std::size_t bandRows = std::clamp<std::size_t>(kDisplayBandBytes / rowBytes, 1, height);
    m_band.resize(rowBytes * bandRows);
    bool wrote = false;
    for (std::size_t first = 0; first < height; first += bandRows) {
        const std::size_t rows = std::min(bandRows, height - first);
        const cg::Rect band{r.origin.x, r.origin.y + static_cast<double>(first), r.size.width,
                            static_cast<double>(rows)};
        try {
            renderContext().render(image, band,
                                   ci::RenderDestination::memory(m_band.data(), static_cast<std::int64_t>(width),
                                                                 static_cast<std::int64_t>(rows), rowBytes,
                                                                 ci::Format::RGBA8));
        } catch (const std::exception&) {
            // A failed render keeps what the copy showed; the next change renders again.
            return wrote;
        }
        if (m_transform) {
            const cg::PixelRows pixels{std::span(m_band.data(), rowBytes * rows), width, rows, rowBytes};
            bool converted = false;
            if (m_grey) {
                // The render writes a grey page's level to red, green and blue: keep one and alpha.
                m_greyBand.resize(width * 2 * rows);
                for (std::size_t i = 0; i < width * rows; ++i) {
                    m_greyBand[2 * i] = m_band[4 * i];
                    m_greyBand[2 * i + 1] = m_band[4 * i + 3];
                }
                converted = m_transform->convert(cg::ConstPixelRows{m_greyBand, width, rows, width * 2}, pixels);
            } else {
                converted = m_transform->convert(pixels, pixels);
            }
            if (converted) {
                m_convertedPixels += static_cast<std::int64_t>(width * rows);
            }
        }
        // The page's image counts y down its rows; a render's first row is the rectangle's
        // largest y, so the band goes into the copy bottom row first.
        const int top = static_cast<int>(band.origin.y);
        const int left = static_cast<int>(r.origin.x);
        for (std::size_t row = 0; row < rows; ++row) {
            std::memcpy(m_image.scanLine(top + static_cast<int>(rows - 1 - row)) + left * 4,
                        m_band.data() + row * rowBytes, rowBytes);
        }
        wrote = true;
    }
    m_lastUpdateCompleted = true;
    return true;
}

} // namespace corvalo
