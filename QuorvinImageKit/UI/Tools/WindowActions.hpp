// Window actions from panels: a panel of the framework asks its document window to run one
// of the window's actions by name ("alignLeftEdges:"); the application installs what routes
// the name through the window's dispatcher. Without one, or when the window does not take
// the action, the request reports false. Main thread.
#pragma once

#include <functional>
#include <string_view>

class QWidget;

namespace qik::ui {

using WindowActionPerformer = std::function<bool(QWidget* window, std::string_view action)>;
// An empty function removes the performer.
void setWindowActionPerformer(WindowActionPerformer performer);
bool performWindowAction(QWidget* window, std::string_view action);

} // namespace qik::ui
