#include "CorvaloApp/Window/PagePicture.hpp"

#include "Platform/ci/Context.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageRendering.hpp"

namespace corvalo {

QImage pagePicture(const qik::Page& page) {
    const auto size = page.size();
    if (size.width <= 0 || size.height <= 0) {
        return {};
    }
    QImage picture(static_cast<int>(size.width), static_cast<int>(size.height), QImage::Format_RGBA8888_Premultiplied);
    if (picture.isNull()) {
        return {};
    }
    picture.fill(Qt::transparent);
    static const ci::Context context;
    context.render(qik::detail::renderedPage(page), page.extent(),
                   ci::RenderDestination::memory(picture.bits(), size.width, size.height,
                                                 static_cast<std::size_t>(picture.bytesPerLine()), ci::Format::RGBA8));
    // The render's first row is the page's bottom one.
    return std::move(picture).mirrored(false, true);
}

} // namespace corvalo
