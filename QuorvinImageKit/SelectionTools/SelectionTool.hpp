// SelectionTool: the base of every tool that edits the selected page's selection mask. It
// holds what they share: opacity and feather, the one write of a shape into the mask
// (applyShapeImage: combined by the page's selection mode, one undo step named after the
// tool, and a first selection in mode new turning the page's mode to add), the marching-ants
// phase the outlines dash by, and the two drags every selection tool offers besides drawing:
// with the spacebar held the mask moves, with Command the selected pixels move (with Option
// they are duplicated).
//
// Concrete tools name themselves and set their action name. Main thread.
#pragma once

#include "Platform/ci/Surface.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageKit/Page/SelectionMode.hpp"
#include "QuorvinImageKit/Page/SelectionMovers.hpp"
#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"
#include "QuorvinImageKit/SelectionTools/SelectionToolSettings.hpp"
#include "QuorvinImageKit/Tools/GestureUndo.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace qtk {
class CancellationToken;
class DispatchTimer;
} // namespace qtk

namespace qik {

class PaintableMaskCanvas;

// One select-feature command as the tool hands it to whoever runs it: the window to show
// its progress over, the progress label, the line written when it is cancelled, and the
// work. The operation is the segmentation, which may run on any thread and touches no
// model; it gives back the step that applies its mask, which runs on the main thread. Both
// throw what selecting throws.
struct SelectFeatureTask {
    QWidget* window = nullptr;
    std::string label;
    std::string cancelLine;
    std::function<std::function<void()>(const qtk::CancellationToken&)> operation;
};
using SelectFeatureRunner = std::function<void(SelectFeatureTask task)>;

class SelectionTool : public Tool {
public:
    ~SelectionTool() override;

    // The user interface runs the commands under its progress dialog; without a runner the
    // work runs at once, its outcome reported the same way.
    static void setSelectFeatureRunner(SelectFeatureRunner runner);
    // What a finished command does with its failure: a cancel writes the cancel line (in
    // double quotes) to the log "com.quorvin-it.QuorvinImageKit:SelectionTool", any other
    // error is presented on the window.
    static void reportSelectFeatureFailure(const SelectFeatureTask& task, std::exception_ptr error);
    // Hands the task to the installed runner, or runs it at once and reports its outcome.
    static void runSelectFeatureTask(SelectFeatureTask task);

    [[nodiscard]] const std::string& actionName() const { return m_actionName; }
    // The declared options (SelectionToolSettings.hpp): opacity 0 … 1 and the feather, a
    // Gaussian sigma in page pixels (0 is no blur), each clamped.
    [[nodiscard]] double opacity() const { return optionSettings().value(kSelectionOpacityKey); }
    void setOpacity(double opacity) { optionSettings().setValue(kSelectionOpacityKey, opacity); }
    [[nodiscard]] double feather() const { return optionSettings().value(kSelectionFeatherKey); }
    void setFeather(double feather) { optionSettings().setValue(kSelectionFeatherKey, feather); }

    // The page's mode in the window's tools context; a page without an entry is in mode new.
    [[nodiscard]] SelectionMode selectionMode() const;

    // Combines a grey shape image (page coordinates, white selects) with the selected page's
    // selection mask. Throws internalInconsistency without a controller or page; an error of
    // the canvas passes on with the undo group closed, no action name and the mode kept.
    void applyShapeImage(const ci::Image& image);
    // As applyShapeImage of `shape()`, for a shape that is 0 outside `bounds` (page
    // coordinates). Where the shape is taken as it stands (a new selection at full opacity
    // without feather, on an 8-bit page) the mask becomes the shape over its box alone: the
    // surface `levels` points to (an L8 surface of the box's size held by nothing else, rows
    // from the top, the shape's own levels) as it is, moved out of the caller's handle and
    // with no shape made, else the shape rendered over the box; never a render of the whole
    // page. The same pixels, background and undo as applyShapeImage; otherwise
    // applyShapeImage itself, the handle left alone.
    void applyBoundedShape(const std::function<ci::Image()>& shape, const cg::Rect& bounds,
                           std::shared_ptr<ci::Surface>* levels = nullptr);

    // The four commands that select a feature of the whole page image, run under a progress
    // dialog over the window; a failure is shown on the window, a cancel written as one line
    // on standard output. Throw internalInconsistency at once without a controller, window or
    // page, or when the feature cannot be segmented here.
    void selectPersons();
    void selectMainSubject();
    void selectForeground();
    void selectBackground();

    // The marching ants: 0 … 11, advanced every 0.1 s while the timer runs.
    [[nodiscard]] double marchingAntsPhase() const { return m_marchingAntsPhase; }
    [[nodiscard]] bool isMarchingAntsRunning() const { return m_marchingAntsTimer != nullptr; }
    void startMarchingAnts();
    void stopMarchingAnts();
    void handleMarchingAntsTimer();

    [[nodiscard]] std::optional<double> horizontalAlignmentGuide() const { return m_horizontalGuide; }
    [[nodiscard]] std::optional<double> verticalAlignmentGuide() const { return m_verticalGuide; }
    // Each guide that changed in value or presence asks for an overlay update.
    void setAlignmentGuides(std::optional<double> horizontal, std::optional<double> vertical);

    [[nodiscard]] bool isSpacebarDown() const { return m_isSpacebarDown; }
    // Runs its observer only when the value changes.
    virtual void setSpacebarDown(bool down);

    // The mask holds a selection: it has pixels, a background other than white or an overlay.
    [[nodiscard]] bool canMoveSelectionMask() const;
    [[nodiscard]] bool canMoveSelectedPixels() const;

    [[nodiscard]] const std::shared_ptr<PageSelectionMaskMover>& pageSelectionMaskMover() const {
        return m_pageSelectionMaskMover;
    }
    [[nodiscard]] const std::shared_ptr<SelectedPixelsMover>& selectedPixelsMover() const {
        return m_selectedPixelsMover;
    }
    // Drops both movers and clears the guides.
    void endMoving();
    // Gives an unfinished drag up: the pixels' overlay goes back, the movers go and what the
    // drag changed is reverted.
    void cancelMoving();

    // Asks the controller for an overlay update, when there is one.
    void requestOverlayUpdate();

    void willDeactivate() override;
    void flagsChanged(const ToolEvent& event) override;
    bool keyDown(const ToolEvent& event) override;
    bool keyUp(const ToolEvent& event) override;
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;
    [[nodiscard]] bool drawsToolOverlay() const override { return true; }
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;

protected:
    // Declares the tool's options: the selection tools' own two unless it has more.
    explicit SelectionTool(const std::shared_ptr<ImageKitDocumentController>& controller,
                           std::span<const SettingDeclaration> options = kSelectionToolSettings);
    void setActionName(std::string name) { m_actionName = std::move(name); }
    // The selected page; internalInconsistency without one.
    [[nodiscard]] std::shared_ptr<Page> requiredPage() const;

private:
    void selectFeatureCommand(SelectableFeature feature, std::string_view label, std::string_view cancelLine);
    void switchNewToAdd(const std::shared_ptr<Page>& page);

    std::string m_actionName;
    std::shared_ptr<qtk::DispatchTimer> m_marchingAntsTimer;
    double m_marchingAntsPhase = 0;
    std::optional<double> m_horizontalGuide;
    std::optional<double> m_verticalGuide;
    bool m_isSpacebarDown = false;
    std::shared_ptr<PageSelectionMaskMover> m_pageSelectionMaskMover;
    std::shared_ptr<SelectedPixelsMover> m_selectedPixelsMover;
    // The one step of either drag, open from its mouse down to its mouse up.
    GestureUndo m_moveUndo;
};

// The page point of an event, as every selection tool reads it.
[[nodiscard]] cg::Point selectionPagePoint(const ImageKitView& view, const ToolEvent& event);
// Halves away from zero.
[[nodiscard]] double roundedHalfAway(double value);
// The mask of the page's selection: whether its locks forbid changing its content.
[[nodiscard]] bool isSelectionMaskContentLocked(const Page& page);

} // namespace qik
