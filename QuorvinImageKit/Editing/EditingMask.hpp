// EditingMask: a grey mask that limits an edit to part of the page (the selection, a layer
// mask), as the filters and canvases that it limits see it. Main thread; `maskImage` only
// builds a recipe.
#pragma once

#include "Platform/ci/Image.hpp"

namespace qik {

class EditingMask {
public:
    virtual ~EditingMask() = default;
    // True for a mask that reveals everything, as no mask would.
    [[nodiscard]] virtual bool isEmpty() const = 0;
    // In page coordinates; grey 1 reveals, 0 hides.
    [[nodiscard]] virtual ci::Image maskImage() const = 0;
};

} // namespace qik
