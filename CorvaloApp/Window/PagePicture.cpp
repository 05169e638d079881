#include "CorvaloApp/Window/PagePicture.hpp"

#include "Platform/ci/Context.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageRendering.hpp"

#include <algorithm>
#include <cmath>

namespace corvalo {

QImage pagePicture(const qik::Page& page, int maximumSide) {
    const auto size = page.size();
    if (size.width <= 0 || size.height <= 0 || maximumSide <= 0) {
        return {};
    }
    // Pages up to 32767 pixels a side: the picture is made no larger than it is shown.
    const double scale =
        std::min(1.0, static_cast<double>(maximumSide) / static_cast<double>(std::max(size.width, size.height)));
    const int width = std::max(1, static_cast<int>(std::lround(static_cast<double>(size.width) * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(static_cast<double>(size.height) * scale)));
    QImage picture(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (picture.isNull()) {
        return {};
    }
    picture.fill(Qt::transparent);
    const cg::Rect extent = page.extent();
    ci::Image image = qik::detail::renderedPage(page).offset(-extent.origin.x, -extent.origin.y);
    if (scale < 1.0) {
        image = image.transformed(cg::AffineTransform::scale(static_cast<double>(width) / extent.size.width,
                                                             static_cast<double>(height) / extent.size.height));
    }
    static const ci::Context context;
    context.render(image, {0, 0, static_cast<double>(width), static_cast<double>(height)},
                   ci::RenderDestination::memory(picture.bits(), width, height,
                                                 static_cast<std::size_t>(picture.bytesPerLine()), ci::Format::RGBA8));
    // The render's first row is the page's bottom one.
    return std::move(picture).mirrored(false, true);
}

} // namespace corvalo
