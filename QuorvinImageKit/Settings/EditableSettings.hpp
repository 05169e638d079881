// EditableSettings: what a pane reads and writes of whatever owns a table of declared
// settings (a filter, an adjustment, a tool's options), by key. The plain pane builds its
// controls from `settingDeclarations()` in their order and follows them through these calls;
// it never asks which kind it shows. A write goes through the owner's setter (clamped,
// undoable, reported); a value the owner keeps out of range comes back clamped on the next
// read. Main thread.
#pragma once

#include "Platform/cg/Geometry.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"
#include "QuorvinImageKit/Settings/SettingDeclaration.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace qik {

class EditableSettings {
public:
    virtual ~EditableSettings() = default;

    // The settings a pane shows, in the order it shows them.
    [[nodiscard]] virtual std::span<const SettingDeclaration> settingDeclarations() const = 0;
    // A number's, a whole number's or a choice's value, a switch's 0 or 1; none for a key the
    // owner does not know.
    [[nodiscard]] virtual std::optional<double> settingValue(std::string_view key) const = 0;
    // No value (a cleared field) writes nothing.
    virtual void setSettingValue(std::string_view key, std::optional<double> value) = 0;
    // The slider's ends in force: the declared ends, else the bounds in force (which may move
    // with another setting). The default: the declared ones.
    [[nodiscard]] virtual std::pair<double, double> settingSliderEnds(std::string_view key) const;
    // A point setting (page coordinates); none for another key.
    [[nodiscard]] virtual std::optional<cg::Point> pointValue(std::string_view key) const;
    virtual void setPointValue(std::string_view key, cg::Point point);
    // A colour setting; none for another key.
    [[nodiscard]] virtual std::optional<qic::PixelRGBA32> colorValue(std::string_view key) const;
    virtual void setColorValue(std::string_view key, const qic::PixelRGBA32& color);
    // Whether the setting means something now (a mode may leave one without effect): a pane
    // hides the rows of one that does not.
    [[nodiscard]] virtual bool isSettingShown(std::string_view key) const;

protected:
    EditableSettings() = default;
    EditableSettings(const EditableSettings&) = default;
    EditableSettings& operator=(const EditableSettings&) = default;
};

} // namespace qik
