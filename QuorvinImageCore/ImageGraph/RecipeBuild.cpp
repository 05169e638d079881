#include "QuorvinImageCore/ImageGraph/RecipeBuild.hpp"

#include <vector>

namespace qic {

namespace {

struct Kept {
    const void* owner;
    int variant;
    ci::Image image;
};

struct OpenBuild {
    int depth = 0;
    // A recipe reaches few such providers: a list read from the front is enough.
    std::vector<Kept> kept;
};

thread_local OpenBuild t_build;

} // namespace

RecipeBuild::RecipeBuild() { ++t_build.depth; }

RecipeBuild::~RecipeBuild() {
    if (--t_build.depth == 0) {
        t_build.kept.clear();
    }
}

ci::Image RecipeBuild::image(const void* owner, int variant, const std::function<ci::Image()>& make) {
    if (t_build.depth == 0) {
        return make();
    }
    for (const Kept& k : t_build.kept) {
        if (k.owner == owner && k.variant == variant) {
            return k.image;
        }
    }
    ci::Image made = make();
    t_build.kept.push_back({owner, variant, made});
    return made;
}

} // namespace qic
