#include "QuorvinToolKit/UI/Progress/RunWithProgressDialog.hpp"

#include "Platform/foundation/Log.hpp"

#include "QuorvinToolKit/UI/Progress/ProgressDialog.hpp"

#include <QPointer>
#include <QWidget>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace qtk::ui::detail {

std::string describeFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string("failure(") + e.what() + ")";
    } catch (...) {
        return "failure(unknown error)";
    }
}

void runWithProgressDialog(QWidget* modalFor, std::string label,
                           std::function<std::string(ProgressIndicator&, const CancellationToken&)> work,
                           std::function<void()> finished) {
    if (!dispatch::isMainThread()) {
        QPointer<QWidget> parent(modalFor);
        dispatch::mainQueue()->async([parent, hadParent = modalFor != nullptr, label = std::move(label),
                                      work = std::move(work), finished = std::move(finished)]() mutable {
            runWithProgressDialog(hadParent ? parent.data() : nullptr, std::move(label), std::move(work),
                                  std::move(finished));
        });
        return;
    }
    // Deleted through the event loop: an application-modal run of the dialog may still be
    // on the stack when the operation's end lets go of it.
    std::shared_ptr<ProgressDialog> dialog(new ProgressDialog(std::move(label)),
                                           [](ProgressDialog* d) { d->deleteLater(); });
    dialog->scheduleModal(modalFor);
    const CancellationToken token;
    dispatch::globalQueue()->async([dialog, token, work = std::move(work), finished = std::move(finished)]() mutable {
        std::string line = work(*dialog, token);
        dispatch::mainQueue()->async(
            [dialog = std::move(dialog), line = std::move(line), finished = std::move(finished)]() mutable {
                constexpr fnd::LogCategory progressLog{"com.quorvin-it.QuorvinToolKit", "Progress"};
                progressLog.log(line);
                dialog->endModal();
                dialog->setCancelWorkTask(nullptr);
                dialog.reset();
                finished();
            });
    });
    dialog->setCancelWorkTask([token] { token.cancel(); });
}

} // namespace qtk::ui::detail

namespace qtk::ui {

void runShowingProgressAfter(std::chrono::milliseconds delay, std::string label, bool cancellable,
                             const std::function<void(ProgressIndicator&, const CancellationToken&)>& work,
                             const std::function<void()>& meanwhile) {
    struct Run {
        std::mutex mutex;
        std::condition_variable ended;
        bool isDone = false;
        std::exception_ptr error;
    };
    const auto run = std::make_shared<Run>();
    // Deleted through the event loop: the worker may let go of it last.
    std::shared_ptr<ProgressDialog> dialog(new ProgressDialog(std::move(label)),
                                           [](ProgressDialog* d) { d->deleteLater(); });
    const CancellationToken token;
    const auto shownAt = std::chrono::steady_clock::now() + delay;
    dispatch::globalQueue()->async([run, dialog, token, work] {
        std::exception_ptr error;
        try {
            work(*dialog, token);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard guard(run->mutex);
            run->error = error;
            run->isDone = true;
        }
        run->ended.notify_all();
        // Reaches the main thread only through the dialog's own loop, so it finds it up.
        dispatch::mainQueue()->async([dialog] {
            dialog->setCancelWorkTask(nullptr);
            if (dialog->isPresented()) {
                dialog->endModal();
            }
        });
    });
    std::exception_ptr meanwhileError;
    if (meanwhile) {
        try {
            meanwhile();
        } catch (...) {
            meanwhileError = std::current_exception();
        }
    }
    std::unique_lock lock(run->mutex);
    if (!run->ended.wait_until(lock, shownAt, [&] { return run->isDone; })) {
        lock.unlock();
        if (cancellable) {
            dialog->setCancelWorkTask([token] { token.cancel(); });
        }
        dialog->beginModal(nullptr);
        lock.lock();
        // A loop ended from outside (the application quitting) still waits for the work.
        run->ended.wait(lock, [&] { return run->isDone; });
    }
    if (run->error) {
        std::rethrow_exception(run->error);
    }
    if (meanwhileError) {
        std::rethrow_exception(meanwhileError);
    }
}

} // namespace qtk::ui
