// Helpers of the panel tests: one QApplication with the dispatch bridge for the whole
// program, running Qt's loop until a condition holds, and screenshots for a person to look at.
#pragma once

#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>

class QWidget;

namespace qik::ui::test {

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(3));
// Runs the loop until the queued refreshes have run.
void settle();
// Writes the widget's rendering to "<build>/Screenshots/<name>.png"; returns the file.
std::filesystem::path saveScreenshot(QWidget& widget, const QString& name);

} // namespace qik::ui::test
