// CommonFilter: how the filter tool and its panes read and change any filter, one beside a
// canvas (`Filter`) or one inside the image graph (`ImageFilter`), without knowing which.
// Main thread.
#pragma once

#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"

#include <string>

namespace qik {

class CommonFilter {
public:
    virtual ~CommonFilter() = default;
    [[nodiscard]] virtual std::string localizedName() const = 0;
    [[nodiscard]] virtual qic::BlendMode blendMode() const = 0;
    virtual void setBlendMode(qic::BlendMode mode) = 0;
    [[nodiscard]] virtual double opacity() const = 0;
    virtual void setOpacity(double opacity) = 0;
    [[nodiscard]] virtual bool hasPresets() const = 0;
    [[nodiscard]] virtual bool hasResetButton() const = 0;
    // Where PresetManager keeps this kind's presets.
    [[nodiscard]] virtual std::string presetIdentifier() const = 0;
    // Whether Replace may be offered among the blend modes.
    [[nodiscard]] virtual bool supportsReplaceBlendMode() const = 0;
    [[nodiscard]] virtual fnd::plist::Dictionary presetProperties(bool includingDefaults) const = 0;
    // Throws CocoaError 259 for an unknown blend-mode name, after the keys read before it.
    virtual void setPresetProperties(const fnd::plist::Dictionary& properties) = 0;
    // Back to the settings at creation.
    virtual void reset() = 0;
};

} // namespace qik
