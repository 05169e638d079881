// The picture of a page as a window shows and prints it: the page's full output over its
// background, rendered at its pixel size, top row first. Main thread (it reads the model).
#pragma once

#include <QImage>

namespace qik {
class Page;
}

namespace corvalo {

[[nodiscard]] QImage pagePicture(const qik::Page& page);

} // namespace corvalo
