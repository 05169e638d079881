// SpotRemovalBrushStroke: the overlay of one spot removal drag. While the user paints it
// shows the painted area in translucent yellow; at the end it fills the painted area of the
// tool's sample image by texture synthesis, under the progress dialog the user interface
// runs (cancellable), and writes the result, faded out with the brush's soft edge, into the
// target canvas as one undo step named after the tool. A cancelled or failed repair writes
// nothing and leaves no undo step: the cancel is logged, a failure presented.
//
// Without an installed runner (no user interface) the repair runs at once on the calling
// thread. Main thread, except the synthesis, which runs on its object's queue.
#pragma once

#include "QuorvinImageKit/Brushes/BrushStrokeToolOverlay.hpp"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace qtk {
class CancellationToken;
class ProgressIndicator;
} // namespace qtk

namespace qik {

class TextureSynthesis;
class Tool;

// One repair as the stroke hands it to whoever runs it: the window to show the progress
// over, the progress label, the work (off the main thread; throws what the synthesis
// throws) and what to do with its outcome (main thread, after the dialog has gone).
struct SpotRemovalTask {
    QWidget* window = nullptr;
    std::string label;
    std::function<ci::Image(qtk::ProgressIndicator*, const qtk::CancellationToken&)> operation;
    std::function<void(std::optional<ci::Image> filled, std::exception_ptr failure)> completion;
};
using SpotRemovalRunner = std::function<void(SpotRemovalTask task)>;

class SpotRemovalBrushStroke final : public BrushStrokeToolOverlay {
public:
    // The log line of a cancelled repair, in double quotes.
    static constexpr std::string_view canceledLine = "Spot Removal canceled.";

    static void setRepairRunner(SpotRemovalRunner runner);
    [[nodiscard]] static const SpotRemovalRunner& repairRunner();

    // None when the canvas already shows an overlay or no stroke can be made.
    [[nodiscard]] static std::shared_ptr<SpotRemovalBrushStroke>
    make(const std::shared_ptr<Tool>& tool, const Brush& brush, int bitDepth,
         const std::shared_ptr<PaintableCanvas>& canvas, const cg::Rect& extent, ci::Image sourceImage,
         std::shared_ptr<TextureSynthesis> textureSynthesis, std::string actionName);

    // Takes the preview off and starts the repair. False when nothing was painted inside the
    // sample image, and while the repair still runs under its dialog (its end writes the
    // canvas and names the undo step); true when it ran at once and wrote the canvas.
    // ImageKitError 702 when the canvas or its page is gone.
    bool endStroke() override;

    [[nodiscard]] const ci::Image& sourceImage() const { return m_sourceImage; }

private:
    SpotRemovalBrushStroke(std::unique_ptr<BrushStroke> stroke, const std::shared_ptr<PaintableCanvas>& canvas,
                           const cg::Rect& extent);

    std::weak_ptr<Tool> m_tool;
    ci::Image m_sourceImage;
    std::shared_ptr<TextureSynthesis> m_textureSynthesis;
    std::string m_actionName;
};

} // namespace qik
