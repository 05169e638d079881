// PhotoFilter: the Photo Filter adjustment, a coloured lens over the image. The opaque input
// is multiplied by the filter colour at the opacity density^√2 and given the input's alpha
// back; with preserve luminosity a Color blend over the opaque input keeps its luminosity.
// Nothing is clamped: the setters store what they are given.
//
// Keyed form: the base's keys with "Type" "Photo Filter", "Version" 1, "Color", "Density"
// and "Is Preserving Luminosity", all always written. PSD block "phfl" (20 bytes): version 2,
// RGB colour space, three components ×65535, density ×100, the luminosity byte. Version 3
// (XYZ) and version-2 Lab colours are read into the colour space of the page being imported.
//
// Main thread for the setters; filteredImage() builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"

#include <span>

namespace qik {

class PhotoFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "Photo Filter";
    static constexpr std::string_view psdKey = "phfl";
    static constexpr std::size_t psdBlockSize = 20;
    static qic::PixelRGBA32 defaultColor() { return {0.87f, 0.56f, 0.0f, 1.0f}; }
    static constexpr double defaultDensity = 0.25;

    [[nodiscard]] static std::shared_ptr<PhotoFilter> make();
    // "Version" 2 or more throws code 107; values are taken as they are.
    [[nodiscard]] static std::shared_ptr<PhotoFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] bool hasPresets() const override { return true; }
    [[nodiscard]] bool hasResetButton() const override { return false; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "PhotoFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    void encode(fnd::Encoder& encoder) const override;

    // A different value (the colour compared component by component) is undoable (no action
    // name), told to the change observer and refreshes the panes.
    [[nodiscard]] const qic::PixelRGBA32& color() const { return m_color; }
    void setColor(const qic::PixelRGBA32& color);
    // "density" (any number, NaN too) and "isPreservingLuminosity": the declared parameters,
    // written after the colour.
    [[nodiscard]] double density() const { return parameterValue(0); }
    void setDensity(double density) { setParameterValue(0, density); }
    [[nodiscard]] bool isPreservingLuminosity() const { return parameterValue(1) != 0; }
    void setPreservingLuminosity(bool preserving) { setParameterValue(1, preserving ? 1 : 0); }

    // The opacity the colour is multiplied in with: density^√2.
    [[nodiscard]] double tintOpacity() const;

    // The base's keys, "Color" (the colour's text), "Density" and "Is Preserving Luminosity".
    // Setting skips entries of another type, unparsable colours and non-finite numbers.
    [[nodiscard]] fnd::plist::Dictionary presetProperties(bool includingDefaults) const override;
    void setPresetProperties(const fnd::plist::Dictionary& properties) override;

    // The "phfl" body. Components are clamped into 0...1; a non-finite component or density,
    // or a density whose percentage does not fit, throws PSDError writeParameterError.
    [[nodiscard]] std::vector<std::uint8_t> photoFilterData() const;
    // `page` is the colour space of XYZ and Lab colours (none: code 200 for them). Another
    // version or colour space throws readUnsupportedContentVersion with nothing assigned;
    // short data readUnexpectedEndOfFile with what came before it assigned.
    void readPhotoFilterData(std::span<const std::uint8_t> data, const CanvasPage* page);
    [[nodiscard]] AdjustmentPSDBlocks taggedPSDData() const override;
    // No "phfl" entry changes nothing; without a context, XYZ and Lab colours fail.
    void readTaggedPSDData(const AdjustmentPSDBlocks& blocks) override;
    void readTaggedPSDData(const AdjustmentPSDBlocks& blocks, const PageContainerCodingContext* context) override;

private:
    PhotoFilter();
    void changed();

    qic::PixelRGBA32 m_color = defaultColor();
};

} // namespace qik
