/*
 * Bridges a callback-style adjustment to a progress dialog that expects a blocking operation. A
 * promise joins the two: the main queue starts the adjustment, its completion fills the promise,
 * and the worker's wait turns the result into a return or a throw. The outcome handler then sorts
 * cancellation from real failures.
 */
#include "CorvaloApp/Dialogs/CanvasAdjustmentProgress.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/Log.hpp"
#include "QuorvinToolKit/UI/Progress/RunWithProgressDialog.hpp"

#include <future>
#include <memory>

namespace corvalo {

namespace {

// The window's lines: a cancelled long command writes its line there.
constexpr fnd::LogCategory adjustmentLog{"com.quorvin-it.Corvalo", "Window"};

} // namespace

void runCanvasAdjustmentWithProgress(QWidget* window, const CanvasAdjustmentTexts& texts, CanvasAdjustmentStart start,
                                     std::function<void(std::exception_ptr)> presentError) {
    qtk::ui::runWithProgressDialog<bool>(
        window, texts.progressLabel,
        [start = std::move(start)](qtk::ProgressIndicator& progress, const qtk::CancellationToken& token) {
            // Shared, because the completion callback is stored in a std::function, which needs
            // copyable captures, and a promise can only be moved.
            auto finished = std::make_shared<std::promise<void>>();
            auto future = finished->get_future();
            dispatch::mainQueue()->async([&start, &progress, token, finished] {
                try {
                    start(progress, token, [finished](std::exception_ptr error) {
                        if (error) {
                            finished->set_exception(error);
                        } else {
                            finished->set_value();
                        }
                    });
                } catch (...) {
                    // A start that throws before completing must still fill the promise, or the
                    // worker would wait forever.
                    finished->set_exception(std::current_exception());
                }
            });
            // The start and its completion both run before this returns: `start` and
            // `progress` outlive them.
            future.get();
            return true;
        },
        [cancelLine = texts.cancelLine,
         presentError = std::move(presentError)](qtk::ui::ProgressOutcome<bool> outcome) {
            if (outcome) {
                return;
            }
            try {
                // Rethrowing is the way to tell the type of a stored exception.
                std::rethrow_exception(outcome.error());
            } catch (const qtk::CancellationError&) {
                adjustmentLog.log("\"" + cancelLine + "\"");
            } catch (...) {
                if (presentError) {
                    presentError(std::current_exception());
                }
            }
        });
}

} // namespace corvalo
