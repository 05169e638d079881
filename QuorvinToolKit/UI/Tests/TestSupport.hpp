// Helpers shared by the view tests: one QApplication with the dispatch bridge for the
// whole program, waiting while Qt's loop runs, and screenshots for a person to look at.
#pragma once

#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>

class QWidget;

namespace qtk::ui::test {

// Runs Qt's event loop (and with it the dispatch main queue) until pred() holds or the
// timeout passes; returns pred().
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(3));
// Runs Qt's event loop for the given time.
void runFor(std::chrono::milliseconds duration);
// Writes the widget's rendering to "<build>/Screenshots/<name>.png"; returns the file.
std::filesystem::path saveScreenshot(QWidget& widget, const QString& name);
// The test program's own temporary folder (XDG_DATA_HOME and XDG_CONFIG_HOME point into
// it), removed at exit.
const std::filesystem::path& temporaryRoot();

} // namespace qtk::ui::test
