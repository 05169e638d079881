// The picture of a page as a window shows and prints it: the page's full output over its
// background, top row first, at its pixel size or scaled down so that its longer side is at
// most maximumSide. Main thread (it reads the model).
#pragma once

#include <QImage>

namespace qik {
class Page;
}

namespace corvalo {

inline constexpr int defaultPictureSide = 4096;

[[nodiscard]] QImage pagePicture(const qik::Page& page, int maximumSide = defaultPictureSide);

} // namespace corvalo
