// BrushTool: the base of every tool that paints with a Brush. It turns the events its group
// forwards into one BrushStroke held by a stroke overlay on the target canvas, writes the
// stroke into the canvas at mouse up as one named undo step, draws Shift-click straight lines
// from where the previous stroke ended, and keeps panels, the window's colour well and the
// canvas overlays in step with its brush. The brush colour is the tool's primary colour.
//
// A subclass decides what the stroke does by answering makeBrushStrokeOverlay.
//
// The commit runs as a main-queue task after mouse up; a mouse down that comes before it
// runs finishes it first, so that the new stroke is not refused by the old overlay. A commit
// that fails is presented (presentError), since no caller is left to see it. Main thread.
#pragma once

#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinImageKit/Brushes/BrushStrokeToolOverlay.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qik {

class PaintableCanvas;

class BrushTool : public Tool {
public:
    static constexpr std::string_view brushColorDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.BrushColorDidChangeNotification";
    // The user-info key of that notification: the new colour.
    static constexpr std::string_view colorKey = "Color";

    // Turns the window system's compression of pointer events off (false) for the length of
    // a stroke and on again at mouse up, so that every pen sample reaches the stroke. The
    // application installs it; without one nothing is switched.
    using EventCompressionSwitch = std::function<void(bool compress)>;
    static void setEventCompressionSwitch(EventCompressionSwitch compressionSwitch);

    [[nodiscard]] const Brush& brush() const { return m_brush; }
    // Replaces the brush; a change reaches panels, overlays and the colour well later.
    virtual void setBrushValue(Brush brush);
    void modifyBrush(const std::function<void(Brush&)>& change);
    // A brush picked from the library: the current size and colour stay unless the picked
    // brush sets them itself; the same identifier keeps its own size but takes the colour.
    void setBrush(Brush picked);

    [[nodiscard]] std::int64_t tapCount() const { return m_tapCount; }
    [[nodiscard]] const std::string& actionName() const { return m_actionName; }
    [[nodiscard]] const std::shared_ptr<BrushStrokeToolOverlay>& brushStrokeOverlay() const {
        return m_brushStrokeOverlay;
    }
    [[nodiscard]] const std::optional<cg::Point>& lastBrushStrokeEndpoint() const { return m_lastBrushStrokeEndpoint; }

    // The colour becomes the brush colour with alpha 1; none is ignored.
    void setPrimaryColor(std::optional<qic::PixelRGBA32> color) override;
    void setTargetCanvas(const std::shared_ptr<Canvas>& canvas) override;
    // A colour notification's "Color" becomes the brush colour with alpha 1.
    void takeColorFromNotification(const fnd::Notification& notification);

    // "Brush" (the brush in its keyed form), then the declared options' rows.
    [[nodiscard]] std::vector<qtk::PresetSettingPtr> presetSettings() const override;
    void applyPreset(const fnd::plist::Dictionary& settings) override;
    void canvasLocksDidChange(const fnd::Notification& notification) override;

    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    [[nodiscard]] std::shared_ptr<Brush> activeBrush() const override;
    // The outline of the brush tip at the pointer (view coordinates), at the brush's size and
    // angle and the view's zoom; none when the target cannot be painted.
    [[nodiscard]] std::optional<ci::Image> brushOutlineImage(ImageKitView& view, cg::Point mouseLocation) override;

    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void tabletPoint(ImageKitView& view, const ToolEvent& event) override;
    void pressureChange(ImageKitView& view, const ToolEvent& event) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;

    // Writes a stroke whose commit is still waiting, at once. Nothing without one.
    void finishPendingCommit();

protected:
    // The library's default brush, or `initialBrush`.
    explicit BrushTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    BrushTool(const std::shared_ptr<ImageKitDocumentController>& controller, Brush initialBrush);
    void setUp() override;

    // The overlay (with its stroke) of a new stroke; none makes no stroke.
    [[nodiscard]] virtual std::shared_ptr<BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth, const std::shared_ptr<PaintableCanvas>& canvas);

    void setActionName(std::string name) { m_actionName = std::move(name); }
    // The target when it can be painted: a paintable canvas with a page and neither the
    // content nor the all-editing lock.
    [[nodiscard]] std::shared_ptr<PaintableCanvas> usableTarget() const;

private:
    void brushDidChange(const Brush& old);
    void brushChangeTask(const Brush& old);
    [[nodiscard]] std::shared_ptr<PaintableCanvas> unlockedPaintableTarget() const;

    Brush m_brush;
    std::int64_t m_tapCount = 0;
    std::string m_actionName;
    std::shared_ptr<BrushStrokeToolOverlay> m_brushStrokeOverlay;
    std::optional<cg::Point> m_lastBrushStrokeEndpoint;
    // The stroke handed to the commit task, until it has been written.
    std::shared_ptr<BrushStrokeToolOverlay> m_pendingCommit;
};

} // namespace qik
