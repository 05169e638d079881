// Runs one of a pixel canvas's asynchronous adjustments (skin softening, defringing) under
// the window's cancellable progress dialog. Those adjustments start on the main thread and
// finish on the main queue, while the progress dialog runs its operation on a worker: the
// worker queues the start on the main queue and waits for the completion, which the
// dialog's loop serves meanwhile. A cancel writes the line in its quoted form and shows
// nothing; another failure goes to `presentError`. Main thread.
#pragma once

#include <exception>
#include <functional>
#include <string>

class QWidget;

namespace qtk {
class CancellationToken;
class ProgressIndicator;
} // namespace qtk

namespace corvalo {

// Starts the adjustment with the dialog's indicator and token; calls `done` once on the
// main queue with the error (null on success).
using CanvasAdjustmentStart = std::function<void(qtk::ProgressIndicator& progress, const qtk::CancellationToken& token,
                                                 std::function<void(std::exception_ptr)> done)>;

struct CanvasAdjustmentTexts {
    std::string progressLabel;
    std::string cancelLine;
};

void runCanvasAdjustmentWithProgress(QWidget* window, const CanvasAdjustmentTexts& texts, CanvasAdjustmentStart start,
                                     std::function<void(std::exception_ptr)> presentError);

} // namespace corvalo
