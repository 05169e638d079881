// The four select-feature commands of every selection tool.
#include "QuorvinImageKit/SelectionTools/SelectionTool.hpp"

#include "Platform/foundation/Log.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Page/FeatureSelection.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"
#include "QuorvinImageKit/Segmentation/SegmentationCancellation.hpp"
#include "QuorvinImageKit/Tools/ToolsContext.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

namespace qik {
namespace {

constexpr fnd::LogCategory selectFeatureLog{"com.quorvin-it.QuorvinImageKit", "SelectionTool"};

SelectFeatureRunner& selectFeatureRunner() {
    static SelectFeatureRunner runner;
    return runner;
}

} // namespace

void SelectionTool::setSelectFeatureRunner(SelectFeatureRunner runner) { selectFeatureRunner() = std::move(runner); }

void SelectionTool::reportSelectFeatureFailure(const SelectFeatureTask& task, std::exception_ptr error) {
    if (!error) {
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const qtk::CancellationError&) {
        // The sentence in its debug form: in double quotes.
        selectFeatureLog.log("\"" + task.cancelLine + "\"");
    } catch (...) {
        presentError(std::current_exception());
    }
}

void SelectionTool::selectPersons() {
    // A system without person segmentation refuses at once, before any dialog.
    if (!segmentationServices().isAvailable(SelectableFeature::persons)) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    selectFeatureCommand(SelectableFeature::persons, "Select Persons...", "Select Persons canceled.");
}

void SelectionTool::selectMainSubject() {
    selectFeatureCommand(SelectableFeature::mainSubject, "Select Main Subject...", "Select Main Subject canceled.");
}

void SelectionTool::selectForeground() {
    selectFeatureCommand(SelectableFeature::foreground, "Select Foreground...", "Select Select Foreground canceled.");
}

void SelectionTool::selectBackground() {
    selectFeatureCommand(SelectableFeature::background, "Select Background...", "Select Background canceled.");
}

void SelectionTool::selectFeatureCommand(SelectableFeature feature, std::string_view label,
                                         std::string_view cancelLine) {
    const auto controller = imageDocumentController();
    QWidget* window = controller ? controller->window() : nullptr;
    const auto page = selectedPage();
    if (!controller || !window || !page) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    const auto self = std::static_pointer_cast<SelectionTool>(shared_from_this());
    SelectFeatureTask task;
    task.window = window;
    task.label = localizedString(label);
    task.cancelLine = std::string(cancelLine);
    // The task holds the tool, controller and page as they were when the command was given;
    // the page's picture is taken now, on the main thread.
    const FeatureSelectionRecipe recipe = featureSelectionRecipe(*page, feature);
    task.operation = [self, controller, page, feature, recipe](const qtk::CancellationToken& token) {
        const SegmentationCancellationScope scope(token);
        const ci::Image mask = segmentFeatureMask(recipe);
        token.checkCancellation();
        // Runs once the dialog has closed (which may cancel the token): the run was asked last,
        // just above.
        return std::function<void()>([self, controller, page, feature, mask] {
            const auto& modes = controller->toolsContext().selectionMode();
            const auto it = modes.find(page->identifier());
            const SelectionMode mode = it == modes.end() ? SelectionMode::newSelection : it->second;
            // Opacity and feather as they are now, not at the click.
            applyFeatureMask(*page, feature, mask, mode, self->opacity(), self->feather());
            if (mode == SelectionMode::newSelection) {
                controller->toolsContext().setSelectionMode(page->identifier(), SelectionMode::add);
            }
        });
    };
    runSelectFeatureTask(std::move(task));
}

void SelectionTool::runSelectFeatureTask(SelectFeatureTask task) {
    if (const auto& runner = selectFeatureRunner()) {
        runner(std::move(task));
        return;
    }
    std::exception_ptr failure;
    try {
        const qtk::CancellationToken token;
        task.operation(token)();
    } catch (...) {
        failure = std::current_exception();
    }
    reportSelectFeatureFailure(task, failure);
}

} // namespace qik
