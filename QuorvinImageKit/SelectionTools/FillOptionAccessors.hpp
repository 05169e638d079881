// The accessors of the options the fill-like tools (the magic wand, the magic eraser and the
// paint bucket) share under the selection tools' keys: each reads and writes the tool's
// declared settings, so every setter clamps, records and reports as the table says.
#pragma once

#include "QuorvinImageKit/SelectionTools/SelectionToolSettings.hpp"
#include "QuorvinImageKit/Tools/ToolSettings.hpp"

namespace qik {

template <typename ToolType>
class FillOptionAccessors {
public:
    [[nodiscard]] double tolerance() const { return settings().value(kSelectionToleranceKey); }
    void setTolerance(double tolerance) { settings().setValue(kSelectionToleranceKey, tolerance); }
    [[nodiscard]] bool antiAlias() const { return settings().isOn(kSelectionAntiAliasKey); }
    void setAntiAlias(bool antiAlias) { settings().setValue(kSelectionAntiAliasKey, antiAlias ? 1 : 0); }
    [[nodiscard]] bool contiguous() const { return settings().isOn(kSelectionContiguousKey); }
    void setContiguous(bool contiguous) { settings().setValue(kSelectionContiguousKey, contiguous ? 1 : 0); }
    [[nodiscard]] bool sampleAllLayers() const { return settings().isOn(kSelectionSampleAllLayersKey); }
    void setSampleAllLayers(bool sampleAll) { settings().setValue(kSelectionSampleAllLayersKey, sampleAll ? 1 : 0); }

private:
    [[nodiscard]] const ToolSettings& settings() const { return static_cast<const ToolType&>(*this).optionSettings(); }
    [[nodiscard]] ToolSettings& settings() { return static_cast<ToolType&>(*this).optionSettings(); }
};

} // namespace qik
