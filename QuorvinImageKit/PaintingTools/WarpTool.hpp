// WarpTool: a press and a drag push the target canvas's content along the pointer's path
// (qik_warped, radius half the brush size): dabs a quarter of the radius apart each push what
// lies behind them to where they are, by the pressure's share of the step, and are written
// into the canvas as they are made, so the canvas shows the warp live and a long drag carries
// the content all the way. The drag is one undo step "Warp" when it changed a pixel and none
// when it changed nothing (a click, a drag over flat colour). The options are the size (the
// diameter) and the pressure (1 moves the content with the pointer). Every release ends the
// drag; a tool switch in the middle of one takes it back. DistortToolGroup holds the one warp
// tool. Main thread.
#pragma once

#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinImageKit/Settings/SettingDeclaration.hpp"
#include "QuorvinImageKit/Tools/GestureUndo.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace qik {

class PaintableCanvas;

inline constexpr std::string_view kWarpSizeKey = "size";
inline constexpr std::string_view kWarpPressureKey = "pressure";

// The tool keeps no presets, so neither option has a preset key.
inline constexpr std::array kWarpToolSettings{
    SettingDeclaration{.key = kWarpSizeKey,
                       .type = SettingDeclaration::Type::integer,
                       .minimum = Brush::minSize,
                       .maximum = Brush::maxSize,
                       .defaultValue = 30,
                       .sliderMaximum = 500,
                       .title = "Size"},
    SettingDeclaration{.key = kWarpPressureKey, .minimum = 0.01, .maximum = 1, .defaultValue = 1, .title = "Pressure"},
};

class WarpTool final : public Tool {
public:
    static constexpr std::string_view toolName = "WarpTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }

    [[nodiscard]] const std::string& actionName() const { return m_actionName; }
    [[nodiscard]] const Brush& brush() const { return m_brush; }
    // The warp's diameter (the option "Size", Brush::minSize … Brush::maxSize); a change
    // refreshes cursor and outline.
    void setBrushSize(double size) { optionSettings().setValue(kWarpSizeKey, size); }
    // The share of each step the content under the dab's centre follows (the option "Pressure").
    [[nodiscard]] double pressure() const { return optionSettings().value(kWarpPressureKey); }
    void setPressure(double pressure) { optionSettings().setValue(kWarpPressureKey, pressure); }
    [[nodiscard]] std::shared_ptr<PaintableCanvas> warpTarget() const { return m_warpTarget.lock(); }
    [[nodiscard]] cg::Point warpOrigin() const { return m_warpOrigin; }
    [[nodiscard]] cg::Point warpDestination() const { return m_warpDestination; }
    // The square of the brush's size centred on the destination.
    [[nodiscard]] cg::Rect destinationSquare() const;

    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    [[nodiscard]] std::shared_ptr<Brush> activeBrush() const override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;
    // A tool switch in the middle of a drag takes the drag's dabs back.
    bool cancelOperation() override;
    void brushDidChange(const fnd::Notification& notification);

protected:
    void optionSettingsDidChange() override;

private:
    friend class Tool;
    explicit WarpTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    // The most selected item's paintable canvas, open for content edits.
    [[nodiscard]] bool canWarp() const;
    [[nodiscard]] double radius() const { return m_brush.size().value / 2; }
    // Dabs from the last dab towards `to`, a spacing apart; `reach` dabs at `to` itself too.
    void dabTowards(PaintableCanvas& target, cg::Point to, bool reach);
    // One push from `from` to `to`, written where it changes a pixel.
    void dab(PaintableCanvas& target, cg::Point from, cg::Point to);
    void endWarp();

    std::string m_actionName;
    Brush m_brush;
    std::weak_ptr<PaintableCanvas> m_warpTarget;
    cg::Point m_warpOrigin{0, 0};
    cg::Point m_warpDestination{0, 0};
    cg::Point m_lastDab{0, 0};
    bool m_changedPixels = false;
    GestureUndo m_undo;
};

class DistortToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "DistortToolGroup";
    explicit DistortToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::string_view name() const override { return groupName; }
};

} // namespace qik
