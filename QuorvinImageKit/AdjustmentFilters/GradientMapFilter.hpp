// GradientMapFilter: the Gradient Map adjustment: each pixel's tone replaced by the colour
// and opacity of a gradient there (dark tones take its start, light ones its end), through
// the gradient's cached 256-entry table. An input that cannot be mapped comes back as it is.
//
// Keyed form: the base's keys with "Type" "Gradient Map", "Version" 1 and "Gradient". PSD
// block "grdm": version 1, the reversed and dithered flags, a name, the colour and opacity
// stops, and the fixed tail of a stop gradient. The block's stops replace the gradient's in
// one assignment (one undo step).
//
// Main thread for the setters; filteredImage() builds a recipe on any thread (the gradient's
// table is filled by the first render; the filter's copy of the gradient is used by one
// render at a time).
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

#include "QuorvinImageCore/Gradients/ColorGradient.hpp"

#include <span>

namespace qik {

class GradientMapFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "Gradient Map";
    static constexpr std::string_view psdKey = "grdm";

    [[nodiscard]] static std::shared_ptr<GradientMapFilter> make();
    // "Version" 2 or more throws code 107; the gradient's own errors pass on.
    [[nodiscard]] static std::shared_ptr<GradientMapFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] bool hasPresets() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "GradientMapFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    void encode(fnd::Encoder& encoder) const override;
    // The gradient's colour stops converted; a failed conversion leaves it and passes on.
    void convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent) override;

    // A different gradient is undoable (no action name), told to the change observer and
    // refreshes the panes.
    [[nodiscard]] const qic::ColorGradient& gradient() const { return m_gradient; }
    void setGradient(const qic::ColorGradient& gradient);

    // The base's keys and "Gradient" (the gradient's property-list form); an unreadable
    // "Gradient" is skipped.
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    // The "grdm" body; components, opacities, locations and midpoints are clamped into 0...1
    // and a non-finite one throws PSDError writeParameterError.
    [[nodiscard]] std::vector<std::uint8_t> gradientMapData() const;
    // Version other than 1: readUnsupportedContentVersion; a noise gradient (mode other than
    // 0) readUnsupportedContentType after the stops were assigned; a negative count, counts
    // or a name longer than the data, or fewer than two stops of a kind, readCorruptFile
    // before anything is allocated or assigned; other short data readUnexpectedEndOfFile.
    void readGradientMapData(std::span<const std::uint8_t> data);
    [[nodiscard]] AdjustmentPSDBlocks taggedPSDData() const override;
    // No "grdm" entry changes nothing.
    void readTaggedPSDData(const AdjustmentPSDBlocks& blocks) override;

private:
    GradientMapFilter() = default;
    void changed();

    qic::ColorGradient m_gradient;
};

} // namespace qik
