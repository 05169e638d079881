// CurvesFilter: the Curves adjustment. Red, green and blue go through their own curves,
// then all three through the composite curve (on colour without transparency; alpha is not
// mapped). A mapping whose tables are the identity is skipped, so untouched curves cost
// nothing and an identity filter returns its input image itself.
//
// Keyed form: the base's keys with "Type" "Curves", "Version" 1, and "Control Points",
// "Red Control Points", "Green Control Points", "Blue Control Points" for each curve that is
// not the identity. PSD block "curv": a zero byte, then the curves preset body in version 1.
//
// The eyedroppers' target colours live in the user defaults under
// "com.quorvin-it.QuorvinImageKit.Curves". Main thread for the setters; filteredImage()
// builds a recipe on any thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ToneTargetColors.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Filters/RepresentableByTaggedPSDData.hpp"

#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"

#include <unordered_map>

namespace qik {

// A layer's tagged blocks by key.
using AdjustmentPSDBlocks = TaggedPSDBlocks;

// The colour of a tone adjustment's last input under the pointer, for its eyedroppers: none
// (after the beep) without an input or when nothing can be read there, none (silently) when
// the filter has no page or the pointer is off the page. Main thread.
[[nodiscard]] std::optional<qic::PixelRGBA32> sampleInputColor(const Filter& filter, const FilterCanvasEvent& event);

class CurvesFilter final : public Filter, public RepresentableByTaggedPSDData {
public:
    static constexpr std::string_view filterName = "Curves";
    static constexpr std::string_view psdKey = "curv";

    [[nodiscard]] static std::shared_ptr<CurvesFilter> make();
    // "Version" 2 or more throws code 107; a stored list that is invalid as stored (also
    // merely unsorted) throws CocoaError 259.
    [[nodiscard]] static std::shared_ptr<CurvesFilter> decode(const fnd::Decoder& decoder);

    [[nodiscard]] std::string_view name() const override { return filterName; }
    [[nodiscard]] bool affectsColorOnly() const override { return true; }
    [[nodiscard]] std::optional<std::string_view> settingsNibName() const override { return "CurvesFilter"; }
    [[nodiscard]] ci::Image filteredImage(const ci::Image& input) const override;
    [[nodiscard]] std::shared_ptr<Filter> copy() const override;
    void encode(fnd::Encoder& encoder) const override;

    // The input with only the red, green and blue curves applied.
    [[nodiscard]] ci::Image applyingChannelMaps(const ci::Image& input) const;

    [[nodiscard]] const CurvesData& curvesData() const { return m_curvesData; }
    // A value equal to the current one (by its lists) does nothing; otherwise the change is
    // undoable (no action name) and told to the change observer.
    void setCurvesData(CurvesData curves);
    // One curve's list through the curves' own validation; an invalid list changes nothing.
    void setControlPoints(CurvesData::Curve curve, CurvesData::Points points);

    [[nodiscard]] ToneColorTarget colorTarget() const { return m_colorTarget; }
    void setColorTarget(ToneColorTarget target) { m_colorTarget = target; }
    [[nodiscard]] const ToneTargetColors& targetColors() const { return m_targetColors; }
    // Saved to the user defaults when they differ.
    void setTargetColors(const ToneTargetColors& colors);
    void loadTargetColors();
    void saveTargetColors() const;

    // The eyedropper's work once a colour is sampled from the input: by `colorTarget`, the
    // composite curve becomes the identity and each channel gets the sample as its black,
    // gray or white point (a list that becomes invalid keeps that channel's curve). False
    // when nothing could be done and the user should hear the beep (a gray sample with a
    // channel of fewer than two points); true otherwise, also for `none`.
    bool applySample(const qic::PixelRGBA32& sample);
    // The eyedropper on the canvas: with a target chosen, every press and drag samples the
    // adjustment's last input under the pointer and applies it (the beep when there is no
    // input or nothing to read there); without one, the base's point editing.
    void sampleTargetColor(const FilterCanvasEvent& event);
    // The armed eyedropper's cursor; the base's without one.
    [[nodiscard]] FilterCursor cursor(const FilterCanvasEvent& event) const override;
    [[nodiscard]] std::optional<DraggingInfo> mouseDown(const FilterCanvasEvent& event) override;
    void mouseDragged(const FilterCanvasEvent& event, const std::optional<DraggingInfo>& info) override;

    // {"curv": a zero byte and the version 1 body}.
    [[nodiscard]] AdjustmentPSDBlocks taggedPSDData() const override;
    // No "curv" entry changes nothing. A first byte other than 0 throws PSDError
    // readUnsupportedContentType; the body's errors pass on, curves read before them stay.
    void readTaggedPSDData(const AdjustmentPSDBlocks& blocks) override;

private:
    CurvesFilter() = default;

    CurvesData m_curvesData;
    ToneColorTarget m_colorTarget = ToneColorTarget::none;
    ToneTargetColors m_targetColors;
};

} // namespace qik
