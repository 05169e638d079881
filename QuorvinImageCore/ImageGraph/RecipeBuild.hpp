// RecipeBuild: one build of a render's recipe on a thread. While one is open there, a
// provider asked for its output more than once in the build (a layer's extent, then its image)
// hands out the image it made the first time: nothing changes the providers while a recipe is
// built, so the second build would make the same graph again. The owners outlive the build (a
// page holds its canvases). Graph objects are the main thread's; a build opened inside another
// joins it, and what was kept goes when the outermost one closes.
#pragma once

#include "Platform/ci/Image.hpp"

#include <functional>

namespace qic {

class RecipeBuild {
public:
    RecipeBuild();
    ~RecipeBuild();
    RecipeBuild(const RecipeBuild&) = delete;
    RecipeBuild& operator=(const RecipeBuild&) = delete;

    // The image made for (owner, variant) earlier in the open build; else make()'s, kept for
    // the rest of the build when one is open.
    [[nodiscard]] static ci::Image image(const void* owner, int variant, const std::function<ci::Image()>& make);
};

} // namespace qic
