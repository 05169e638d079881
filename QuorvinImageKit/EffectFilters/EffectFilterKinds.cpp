/*
 * Joins the rows of the five families into one table and searches it by name or by command. The
 * table is built on the first call and not changed afterwards. The lookups return pointers into
 * it, so callers may keep them without owning anything, and null means that no row matched.
 */
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"

#include <algorithm>

namespace qik {

const std::vector<EffectFilterKind>& effectFilterKinds() {
    static const std::vector<EffectFilterKind> kinds = [] {
        std::vector<EffectFilterKind> all;
        for (const auto family : {blurFilterKinds(), sharpenNoiseFilterKinds(), distortionFilterKinds(),
                                  stylizeFilterKinds(), fillStrokeFilterKinds()}) {
            all.insert(all.end(), family.begin(), family.end());
        }
        return all;
    }();
    return kinds;
}

const EffectFilterKind* effectFilterKindNamed(std::string_view name) {
    const auto& kinds = effectFilterKinds();
    // An exact, case-sensitive comparison in table order: if two rows shared a name, only the
    // earlier one would be found.
    const auto it = std::ranges::find(kinds, name, &EffectFilterKind::name);
    return it == kinds.end() ? nullptr : &*it;
}

const EffectFilterKind* effectFilterKindForCommand(std::string_view commandID) {
    const auto& kinds = effectFilterKinds();
    // A kind without menu item has no command, so an empty identifier finds none.
    if (commandID.empty()) {
        return nullptr;
    }
    const auto it = std::ranges::find(kinds, commandID, &EffectFilterKind::commandID);
    return it == kinds.end() ? nullptr : &*it;
}

std::string_view effectFilterCategoryTitleKey(EffectFilterCategory category) {
    switch (category) {
    case EffectFilterCategory::blur:
        return "Blur";
    case EffectFilterCategory::sharpen:
        return "Sharpen";
    case EffectFilterCategory::noise:
        return "Noise";
    case EffectFilterCategory::distort:
        return "Distort";
    case EffectFilterCategory::stylize:
        return "Stylize";
    case EffectFilterCategory::other:
        return "Other";
    }
    // Reached only by a value outside the enumeration, which gets an empty key.
    return {};
}

} // namespace qik
