// LegacyImageFilter<F>: a filter of the image graph that runs one filter of kind F made to sit
// beside a canvas, its whole application included (mask, opacity, blend mode of its own), so
// that such a kind can be used inside the graph. Its name, localized name, preset identifier
// and preset and reset flags are the wrapped filter's; its own settings and presets are those
// of a filter of the image graph. Main thread, like every filter.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"

#include <concepts>
#include <memory>

namespace qik {

template <std::derived_from<Filter> F>
class LegacyImageFilter final : public Filter {
public:
    // The wrapped filter is made by F's factory.
    [[nodiscard]] static std::shared_ptr<LegacyImageFilter> make() {
        auto filter = std::shared_ptr<LegacyImageFilter>(new LegacyImageFilter(F::make()));
        filter->finishCreation();
        return filter;
    }

    [[nodiscard]] const std::shared_ptr<F>& legacyFilter() const { return m_legacyFilter; }

    [[nodiscard]] std::string_view name() const override { return m_legacyFilter->name(); }
    [[nodiscard]] std::string localizedName() const override { return m_legacyFilter->localizedName(); }
    [[nodiscard]] FilterApplication application() const override { return FilterApplication::imageGraph; }
    [[nodiscard]] std::string presetIdentifier() const override { return m_legacyFilter->presetIdentifier(); }
    [[nodiscard]] bool hasPresets() const override { return m_legacyFilter->hasPresets(); }
    [[nodiscard]] bool hasResetButton() const override { return m_legacyFilter->hasResetButton(); }

    // What the wrapped filter can touch from `rect`: its result from a white image there.
    [[nodiscard]] cg::Rect outputExtent(const cg::Rect& rect) const override {
        return filteredImage(ci::Image::white().cropped(rect)).extent();
    }
    // The wrapped filter's whole application, without a global mask.
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override {
        return m_legacyFilter->apply(input, nullptr);
    }
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return make(); }

private:
    explicit LegacyImageFilter(std::shared_ptr<F> filter) : m_legacyFilter(std::move(filter)) {}

    std::shared_ptr<F> m_legacyFilter;
};

} // namespace qik
