// The support every widget test program shares: its one QApplication (with a temporary home
// for defaults and data, and the dispatch main queue serviced by Qt's loop), running that
// loop until a condition holds, and screenshots for a person to look at, never compared.
// Main thread only.
#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string_view>

class QWidget;

namespace ui::test {

// Who services the dispatch main queue while the tests run.
enum class MainQueue {
    // Qt's loop, as in the application: panels and dialogs that queue work see it run.
    bridged,
    // Only what a test installs or drains itself: for the tests of the bridge.
    unbridged,
};

// Registers the program's application as a GoogleTest environment: made before the first
// test, named after the program, with a main bundle "com.quorvin-it.<program>" and
// XDG_DATA_HOME, XDG_CONFIG_HOME and TMPDIR inside temporaryRoot(); all of it undone after the
// last test. Call once per program, from a namespace-scope initialiser.
bool addApplicationEnvironment(MainQueue mainQueue);

// Runs Qt's event loop (and with it the dispatch main queue) until pred() holds or the
// timeout passes; returns pred().
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(3));
// Runs Qt's event loop for the given time.
void runFor(std::chrono::milliseconds duration);
// Runs the loop for a few short turns, so that refreshes queued for the next turn have run.
void settle();
// Writes the widget's rendering to "Screenshots/<name>.png" beside the test program;
// returns the file.
std::filesystem::path saveScreenshot(QWidget& widget, const QString& name);
// Saves the screenshot as above and checks what a person looking at it would: the picture is
// not one flat colour; every child shown lies inside its parent (inside a scroll area's
// viewport: no wider than it) and overlaps none of its shown siblings; and no label, button
// or item view row is narrower (or, wrapped, lower) than its text needs at its present size.
// Failure lists every fault, each naming the widget by class and object name or text.
::testing::AssertionResult screenshotLooksRight(QWidget& widget, const QString& name);
// Whether the check failed and every fault it lists names the text: a known fault, reported
// elsewhere, that a test may skip on while any other fault still fails it.
bool faultsAllName(const ::testing::AssertionResult& result, std::string_view text);
// The same for faults each naming one of the texts.
bool faultsAllName(const ::testing::AssertionResult& result, std::initializer_list<std::string_view> texts);
// The widths the application's window gives the tool options sidebar that hosts every filter,
// adjustment, tool options and fill pane: it opens at its default and may be dragged down to
// its minimum (the window controller's and the split view's figures).
inline constexpr int sidebarDefaultWidth = 316;
inline constexpr int sidebarMinimumWidth = 316;
// Shows the pane as the sidebar hosts it, in a frameless, resizable scroll area of that width
// (and a window's height, so a tall pane gets its vertical scroll bar), and checks that it fits:
// the pane's minimum width is at most the visible width, no horizontal scroll bar shows, and no
// control shown lies outside the visible area sideways. The pane goes back to where it was
// (parent and visibility) afterwards. Failure lists every fault, each naming the widget.
::testing::AssertionResult paneFitsSidebar(QWidget& pane, int sidebarWidth);
// The test program's own temporary folder, removed after the last test.
const std::filesystem::path& temporaryRoot();

} // namespace ui::test
