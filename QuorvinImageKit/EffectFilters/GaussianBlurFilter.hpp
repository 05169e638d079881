// GaussianBlurFilter and the one-radius blurs made like it: the disc and box blurs of the
// platform and the diffusion of the framework ("QIKDiffuseFilter"). They share the radius
// (0.1 … 1000, default 10, slider to 200, preset "Radius"), the pane "GaussianBlurFilter",
// the clamp at the page edge and Replace as offered and default blend mode; each kind differs
// in its name and its operation. The box blur gets the radius as it is.
//
// Keyed form: the base keys only, so a decoded filter has radius 10. Setters on the main
// thread; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"

namespace qik {

class GaussianBlurFilter : public Filter {
public:
    static constexpr std::string_view filterName = "Gaussian Blur";
    static constexpr std::string_view radiusSetting = "radius";

    [[nodiscard]] static std::shared_ptr<GaussianBlurFilter> make();
    [[nodiscard]] static std::shared_ptr<GaussianBlurFilter> decode(const fnd::Decoder& decoder) {
        return decoded<GaussianBlurFilter>(decoder);
    }

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "GaussianBlurFilter"; }
    [[nodiscard]] bool clampsToPage() const override { return true; }
    [[nodiscard]] bool supportsReplaceBlendMode() const override { return true; }
    [[nodiscard]] qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::replace; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

    [[nodiscard]] double radius() const { return parameterValue(0); }
    void setRadius(double radius) { setParameterValue(0, radius); }
    [[nodiscard]] double radiusMin() const { return parameterBounds(0).first; }
    [[nodiscard]] double radiusMax() const { return parameterBounds(0).second; }
    [[nodiscard]] double radiusSliderMin() const;
    [[nodiscard]] double radiusSliderMax() const;

protected:
    GaussianBlurFilter();
    // A new filter of the family with its defaults, ready for use.
    template <typename F>
    [[nodiscard]] static std::shared_ptr<F> finished(F* filter) {
        auto made = std::shared_ptr<F>(filter);
        made->setUpDefaults();
        made->finishCreation();
        return made;
    }
    // The platform's blur of that name over the input with the radius.
    [[nodiscard]] ci::Image builtinBlur(std::string_view filter, const ci::Image& input) const;
};

class DiscBlurFilter final : public GaussianBlurFilter {
public:
    static constexpr std::string_view filterName = "Disc Blur";

    [[nodiscard]] static std::shared_ptr<DiscBlurFilter> make();
    [[nodiscard]] static std::shared_ptr<DiscBlurFilter> decode(const fnd::Decoder& decoder) {
        return decoded<DiscBlurFilter>(decoder);
    }
    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

private:
    DiscBlurFilter() = default;
};

class BoxBlurFilter final : public GaussianBlurFilter {
public:
    static constexpr std::string_view filterName = "Box Blur";

    [[nodiscard]] static std::shared_ptr<BoxBlurFilter> make();
    [[nodiscard]] static std::shared_ptr<BoxBlurFilter> decode(const fnd::Decoder& decoder) {
        return decoded<BoxBlurFilter>(decoder);
    }
    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

private:
    BoxBlurFilter() = default;
};

class DiffuseFilter final : public GaussianBlurFilter {
public:
    static constexpr std::string_view filterName = "Diffuse";

    [[nodiscard]] static std::shared_ptr<DiffuseFilter> make();
    [[nodiscard]] static std::shared_ptr<DiffuseFilter> decode(const fnd::Decoder& decoder) {
        return decoded<DiffuseFilter>(decoder);
    }
    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override { return copiedInto(make()); }

private:
    DiffuseFilter() = default;
};

} // namespace qik
