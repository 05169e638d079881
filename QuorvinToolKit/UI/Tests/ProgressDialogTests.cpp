/*
 * Runs work on another thread behind a progress dialog and checks when the dialog appears, how
 * Cancel reaches the work and how results or errors come back. One entry point hands the outcome
 * to a callback, the other makes its caller wait and rethrows what the work threw; the dialog is
 * also tested alone for its value scaling. Tests look for the dialog repeatedly, from wait
 * predicates or timers, because it may be visible only briefly or while the caller is blocked in a
 * modal loop. Where a loaded machine can delay quick work, the elapsed time decides which
 * expectations apply.
 */
#include "QuorvinToolKit/UI/Progress/ProgressDialog.hpp"
#include "QuorvinToolKit/UI/Progress/RunWithProgressDialog.hpp"

#include "Platform/foundation/Log.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace qtk;
using namespace qtk::ui;
using ::ui::test::screenshotLooksRight;
using ::ui::test::waitUntil;

// Searches all widgets and not just top-level ones, so any dialog counts whatever its parent is. A
// dialog qualifies only if it is visible and contains a progress bar, which leaves other dialogs
// out.
bool anyProgressDialogVisible() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) {
            if (dialog->findChild<QProgressBar*>()) {
                return true;
            }
        }
    }
    return false;
}

TEST(ProgressRunner, QuickOperationsShowNoDialogAndHandBackTheirOutcome) {
    fnd::LogCapture captured("com.quorvin-it.QuorvinToolKit:Progress");
    struct Case {
        bool fails;
        const char* line;
    };
    for (const Case& c : {Case{false, "success(42)\n"}, Case{true, "failure(boom)\n"}}) {
        SCOPED_TRACE(c.line);
        std::optional<ProgressOutcome<int>> outcome;
        bool dialogSeen = false;
        // Both rounds share one capture, so the first round's lines have to go before the second
        // compares its text.
        captured.clear();
        const auto started = std::chrono::steady_clock::now();
        // The work copies its flag because it runs on another thread. The completion writes to
        // locals of this round, so the round must not end before the outcome has arrived.
        runWithProgressDialog<int>(
            nullptr, "Quick",
            [fails = c.fails](ProgressIndicator&, const CancellationToken&) -> int {
                if (fails) {
                    throw std::runtime_error("boom");
                }
                return 42;
            },
            [&](ProgressOutcome<int> o) { outcome = std::move(o); });
        ASSERT_TRUE(waitUntil([&] {
            // Remembers a sighting on each poll: a dialog that came and went during the wait would
            // be missed by a single check afterwards.
            dialogSeen = dialogSeen || anyProgressDialogVisible();
            return outcome.has_value();
        }));
        // Taken before the extra 200 ms of watching below, which would otherwise count as time the
        // work needed.
        const auto took = std::chrono::steady_clock::now() - started;
        // Past the presentation delay: the pending presentation was called off.
        waitUntil([&] { return (dialogSeen = dialogSeen || anyProgressDialogVisible()); }, 200ms);
        const std::string printed = captured.text();
        // A machine busy enough to hold the worker past the delay rightly shows the dialog and
        // dismisses it; only a run that ended within the delay promises no dialog.
        if (took < std::chrono::milliseconds(ProgressDialog::presentationDelayMilliseconds)) {
            EXPECT_FALSE(dialogSeen);
            // The second line belongs to the presentation that was called off. It follows the
            // outcome line, so the order is checked too.
            EXPECT_EQ(printed, std::string(c.line) + "\"Modal dialog not running.\"\n");
        } else {
            // Once the delay has passed, either text is right, depending on whether the dialog was
            // already running when the work ended.
            EXPECT_TRUE(printed == std::string(c.line) ||
                        printed == std::string(c.line) + "\"Modal dialog not running.\"\n")
                << printed;
        }
        if (c.fails) {
            ASSERT_FALSE(outcome->has_value());
            // The error travels as an exception pointer, so rethrowing it brings back the type the
            // work threw.
            EXPECT_THROW(std::rethrow_exception(outcome->error()), std::runtime_error);
        } else {
            ASSERT_TRUE(outcome->has_value());
            // The first star opens the optional that marks arrival, the second the outcome that
            // holds the value.
            EXPECT_EQ(**outcome, 42);
        }
    }
}

TEST(ProgressRunner, SlowOperationShowsASheetWithTheValuesReportedBeforeIt) {
    QWidget parent;
    parent.resize(640, 480);
    parent.show();
    // Keeps the work going until the test has examined the sheet, so the sheet can't vanish
    // halfway through the checks.
    std::atomic<bool> release{false};
    std::optional<ProgressOutcome<std::string>> outcome;
    const auto started = std::chrono::steady_clock::now();
    runWithProgressDialog<std::string>(
        &parent, "Select Persons...",
        [&](ProgressIndicator& progress, const CancellationToken&) {
            // The values are set on the main queue, not on the worker. The captured reference
            // stays valid because the work doesn't return before the release, which comes after
            // the values were seen.
            dispatch::mainQueue()->async([&progress] {
                progress.setMaxValue(10);
                progress.setDoubleValue(5);
            });
            while (!release) {
                std::this_thread::sleep_for(1ms);
            }
            return std::string("mask");
        },
        [&](ProgressOutcome<std::string> o) { outcome = std::move(o); });
    // The sheet is deleted once the work ends: a guarded pointer reads null then.
    QPointer<QDialog> sheet;
    ASSERT_TRUE(waitUntil([&] {
        for (QDialog* d : parent.findChildren<QDialog*>()) {
            if (d->isVisible()) {
                sheet = d;
            }
        }
        return sheet != nullptr;
    }));
    // A lower bound only: the sheet must not come early, but a slow machine may show it much
    // later.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->findChild<QLabel*>()->text(), "Select Persons...");
    auto* bar = sheet->findChild<QProgressBar*>();
    // A busy machine can start the worker after the sheet appeared: its values then arrive a
    // little later, but they must arrive.
    EXPECT_TRUE(waitUntil([&] { return bar->maximum() > 0; })) << "determinate after the first value";
    // 5 in the range 0 to 10 is one half. Comparing with the bar's own maximum keeps the check
    // independent of how finely the bar is divided.
    EXPECT_EQ(bar->value(), bar->maximum() / 2);
    EXPECT_TRUE(screenshotLooksRight(*sheet, "ProgressSheet"));
    release = true;
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    // The guarded pointer is tested first, as the sheet may already have been deleted.
    EXPECT_FALSE(sheet && sheet->isVisible());
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(**outcome, "mask");
}

TEST(ProgressRunner, CancelDisablesTheButtonAndTheErrorArrivesAfterTheModalDialogClosed) {
    fnd::LogCapture captured("com.quorvin-it.QuorvinToolKit:Progress");
    std::optional<ProgressOutcome<int>> outcome;
    bool closedFirst = false;
    bool wasApplicationModal = false;
    bool busyBar = false;
    bool buttonDisabled = false;
    // The application-modal dialog runs its own loop: act from inside it.
    std::function<void()> poke = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            QTimer::singleShot(10, poke);
            return;
        }
        wasApplicationModal = modal->windowModality() == Qt::ApplicationModal;
        auto* bar = modal->findChild<QProgressBar*>();
        // Minimum and maximum both at 0 is how a QProgressBar shows that it is busy. This work
        // reports no value, so the bar must stay that way.
        busyBar = bar && bar->minimum() == 0 && bar->maximum() == 0;
        EXPECT_TRUE(screenshotLooksRight(*modal, "ProgressDialog"));
        QPushButton* cancel = modal->findChild<QPushButton*>();
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Read directly after the click, before control returns to the modal loop, so the button
        // must be disabled by the click itself and not by the dialog closing.
        buttonDisabled = !cancel->isEnabled();
    };
    // Queued before the call below, because with no parent the dialog blocks in its own loop and
    // only a timer can act on it.
    QTimer::singleShot(10, poke);
    captured.clear();
    runWithProgressDialog<int>(
        nullptr, "Soften Skin...",
        [](ProgressIndicator&, const CancellationToken& token) {
            // Leaves only through the exception that checkCancellation throws once Cancel was
            // pressed; without a cancel it would run forever.
            for (;;) {
                token.checkCancellation();
                std::this_thread::sleep_for(1ms);
            }
            // Never reached, but it gives the lambda its int return type.
            return 0;
        },
        [&](ProgressOutcome<int> o) {
            // Recorded inside the completion, since a check after the wait could not tell whether
            // the dialog closed before or after the outcome was delivered.
            closedFirst = !anyProgressDialogVisible() && QApplication::activeModalWidget() == nullptr;
            outcome = std::move(o);
        });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 5s));
    // Here the dialog did run, so the failure line stands alone without the message about a dialog
    // that is not running.
    EXPECT_EQ(captured.text(), "failure(CancellationError())\n");
    EXPECT_TRUE(wasApplicationModal);
    EXPECT_TRUE(busyBar);
    EXPECT_TRUE(buttonDisabled);
    EXPECT_TRUE(closedFirst);
    ASSERT_FALSE(outcome->has_value());
    EXPECT_THROW(std::rethrow_exception(outcome->error()), CancellationError);
}

TEST(ProgressDialog, ValuesSetBeforeTheWindowExistsAreShownAndTheBarStaysDeterminate) {
    ProgressDialog dialog("Label");
    EXPECT_EQ(dialog.minValue(), 0);
    EXPECT_EQ(dialog.maxValue(), 1);
    dialog.setMinValue(10);
    dialog.setMaxValue(20);
    // There is no window or bar before beginModal, so the dialog itself has to remember the limits
    // set until then.
    EXPECT_EQ(dialog.progressBar(), nullptr);
    QWidget parent;
    parent.show();
    dialog.beginModal(&parent);
    EXPECT_EQ(dialog.progressBar()->maximum(), 0) << "busy until a value arrives";
    // In the range 10 to 20, 12.5 lies 2.5 of 10 above the minimum, which is a quarter of the bar.
    dialog.setDoubleValue(12.5);
    EXPECT_EQ(dialog.progressBar()->value(), dialog.progressBar()->maximum() / 4);
    // Changing a limit rescales the value already set: 2.5 of the new span of 5 is one half, with
    // no new value given.
    dialog.setMaxValue(15);
    EXPECT_EQ(dialog.progressBar()->value(), dialog.progressBar()->maximum() / 2);
    // Escape cancels instead of closing.
    int cancels = 0;
    dialog.setCancelWorkTask([&] { ++cancels; });
    QTest::keyClick(dialog.window(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(dialog.window()->isVisible());
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
    // The task refers to a local counter that is destroyed before the dialog, so it is taken away
    // while the counter still exists.
    dialog.setCancelWorkTask(nullptr);
    dialog.endModal();
    EXPECT_FALSE(dialog.window()->isVisible());
}

// Work the caller waits for: quick work shows nothing; long work shows the dialog, with Cancel
// only when it can be cancelled; what the work throws reaches the caller.
TEST(ProgressWait, LongWorkShowsTheDialogAndItsOutcomeReachesTheCaller) {
    struct Case {
        const char* name;
        std::chrono::milliseconds work;
        bool cancellable;
        bool shows;
    };
    // Measured against the delay of 300 ms: 50 ms ends before it and 800 ms outlasts it. The 5000
    // ms are not meant to run out, as the probe presses Cancel as soon as the dialog offers it.
    const Case cases[] = {
        {"quick", 50ms, false, false},
        {"long", 800ms, false, true},
        {"long, cancellable", 5000ms, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool shown = false;
        bool offeredCancel = false;
        // The call under test keeps this thread until the work ends, so a timer served by its
        // event loop is what looks for the dialog meanwhile.
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::allWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(widget);
                if (!dialog || !dialog->isVisible() || !dialog->findChild<QProgressBar*>()) {
                    continue;
                }
                shown = true;
                auto* cancel = dialog->findChild<QPushButton*>();
                offeredCancel = cancel && cancel->isVisible();
                // The probe fires every 20 ms. Checking for an enabled button keeps it from
                // clicking again while the cancelled work winds down.
                if (offeredCancel && cancel->isEnabled()) {
                    cancel->click();
                }
            }
        });
        probe.start();
        bool cancelled = false;
        try {
            runShowingProgressAfter(300ms, "Working", c.cancellable,
                                    [&](ProgressIndicator&, const CancellationToken& token) {
                                        const auto end = std::chrono::steady_clock::now() + c.work;
                                        while (std::chrono::steady_clock::now() < end) {
                                            token.checkCancellation();
                                            std::this_thread::sleep_for(10ms);
                                        }
                                        // Work that isn't cancelled ends by throwing too, so each
                                        // round also checks that the exception crosses over to the
                                        // waiting caller.
                                        throw std::runtime_error("done");
                                    });
        } catch (const CancellationError&) {
            cancelled = true;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "done");
        }
        probe.stop();
        EXPECT_EQ(shown, c.shows);
        EXPECT_EQ(offeredCancel, c.cancellable);
        EXPECT_EQ(cancelled, c.cancellable) << "Cancel stops the work";
        // The next round starts its probe at once and would take a dialog still on screen for its
        // own.
        ASSERT_TRUE(waitUntil([] { return !anyProgressDialogVisible(); }));
    }
}

// What the caller does meanwhile runs on its own thread while the work runs, and the work is
// waited for whatever meanwhile does; the work's error comes first. The delay counts from the
// start: work that outlasts it shows the dialog even when meanwhile took most of it.
TEST(ProgressWait, MeanwhileRunsOnTheCallersThreadWhileTheWorkRuns) {
    struct Case {
        const char* name;
        bool workThrows;
        bool meanwhileThrows;
        std::chrono::milliseconds workAfterMeanwhile;
        const char* thrown;
        bool shows;
    };
    // Meanwhile takes 250 ms of the 300 ms delay; work that goes on 200 ms more passes the
    // delay counted from the start, not one counted after meanwhile.
    const Case cases[] = {
        {"both succeed", false, false, 0ms, nullptr, false},
        {"the work fails", true, false, 0ms, "work", false},
        {"meanwhile fails", false, true, 0ms, "meanwhile", false},
        {"both fail", true, true, 0ms, "work", false},
        {"the work outlasts the delay", false, false, 200ms, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These three flags are shared between the worker and the calling thread and so are
        // atomic. The plain variables beside them are written on the calling thread only.
        std::atomic<bool> workStarted = false;
        std::atomic<bool> workEnded = false;
        std::atomic<bool> meanwhileDone = false;
        bool meanwhileSawTheWorkRunning = false;
        bool shown = false;
        QTimer probe;
        probe.setInterval(10);
        // Ticks only while the call runs the event loop. During the sleeps in meanwhile the thread
        // is blocked, so a dialog is noticed once the waiting begins.
        QObject::connect(&probe, &QTimer::timeout, [&] { shown = shown || anyProgressDialogVisible(); });
        probe.start();
        const auto caller = std::this_thread::get_id();
        std::thread::id meanwhileThread;
        std::optional<std::string> thrown;
        const auto start = std::chrono::steady_clock::now();
        try {
            runShowingProgressAfter(
                300ms, "Working", false,
                [&](ProgressIndicator&, const CancellationToken&) {
                    workStarted = true;
                    // Forces the overlap: the work can't end before meanwhile has finished. If
                    // meanwhile were started only after the work, this loop would never end.
                    while (!meanwhileDone) {
                        std::this_thread::sleep_for(1ms);
                    }
                    std::this_thread::sleep_for(c.workAfterMeanwhile);
                    workEnded = true;
                    if (c.workThrows) {
                        throw std::runtime_error("work");
                    }
                },
                [&] {
                    meanwhileThread = std::this_thread::get_id();
                    // The limit of 5 s turns work that never starts into a failed expectation
                    // instead of an endless wait here.
                    while (!workStarted && std::chrono::steady_clock::now() - start < 5s) {
                        std::this_thread::sleep_for(1ms);
                    }
                    // Sampled before meanwhileDone is set, while the work is still held in its
                    // loop and can't have ended.
                    meanwhileSawTheWorkRunning = workStarted && !workEnded;
                    std::this_thread::sleep_for(250ms);
                    // Must come before the throw, or the work would wait forever in the cases
                    // where meanwhile fails.
                    meanwhileDone = true;
                    if (c.meanwhileThrows) {
                        throw std::runtime_error("meanwhile");
                    }
                });
        } catch (const std::runtime_error& error) {
            thrown = error.what();
        }
        const auto took = std::chrono::steady_clock::now() - start;
        probe.stop();
        EXPECT_EQ(meanwhileThread, caller);
        EXPECT_TRUE(meanwhileSawTheWorkRunning);
        EXPECT_TRUE(workEnded) << "the work is waited for";
        // With both failing, "work" is expected: the error from meanwhile gives way to the one
        // from the work. A null entry means that nothing may be thrown.
        EXPECT_EQ(thrown, c.thrown ? std::optional<std::string>(c.thrown) : std::nullopt);
        // On a loaded machine quick work can pass the delay, and then its dialog is right.
        EXPECT_TRUE(c.shows ? shown : !shown || took >= 300ms) << "shown: " << shown;
        ASSERT_TRUE(waitUntil([] { return !anyProgressDialogVisible(); }));
    }
}

} // namespace
