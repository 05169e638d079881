// LegacyImageFilter<F>: a node of the image graph that runs one `Filter` of kind F, so that
// a filter made to sit beside a canvas can be used inside the graph. Its name, localized
// name, preset identifier and preset and reset flags are the wrapped filter's; its own
// settings and presets are the image-graph filter's. Main thread, like every filter.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Filters/ImageFilter.hpp"

#include <concepts>
#include <memory>

namespace qik {

template <std::derived_from<Filter> F>
class LegacyImageFilter final : public ImageFilter {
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
    [[nodiscard]] std::string presetIdentifier() const override { return m_legacyFilter->presetIdentifier(); }
    [[nodiscard]] bool hasPresets() const override { return m_legacyFilter->hasPresets(); }
    [[nodiscard]] bool hasResetButton() const override { return m_legacyFilter->hasResetButton(); }

    // What the wrapped filter can touch from `rect`: its result from a white image there.
    [[nodiscard]] cg::Rect outputExtent(const cg::Rect& rect) const override {
        return applyFilter(qic::Image::image(ci::Image::white().cropped(rect))).ciImage().extent();
    }

protected:
    // The wrapped filter's whole application, without a global mask.
    [[nodiscard]] qic::Image applyFilter(const qic::Image& input) const override {
        return {m_legacyFilter->apply(input.ciImage(), nullptr), input.intent()};
    }

private:
    explicit LegacyImageFilter(std::shared_ptr<F> filter) : m_legacyFilter(std::move(filter)) {}

    std::shared_ptr<F> m_legacyFilter;
};

} // namespace qik
