#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"

#include <algorithm>

namespace qik {

const std::vector<EffectFilterKind>& effectFilterKinds() {
    static const std::vector<EffectFilterKind> kinds = [] {
        std::vector<EffectFilterKind> all;
        for (const auto family : {blurFilterKinds(), distortionFilterKinds()}) {
            all.insert(all.end(), family.begin(), family.end());
        }
        return all;
    }();
    return kinds;
}

const EffectFilterKind* effectFilterKindNamed(std::string_view name) {
    const auto& kinds = effectFilterKinds();
    const auto it = std::ranges::find(kinds, name, &EffectFilterKind::name);
    return it == kinds.end() ? nullptr : &*it;
}

} // namespace qik
