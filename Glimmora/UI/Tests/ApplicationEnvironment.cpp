// The one QApplication of the preview window's tests.
#include "Platform/ui/TestSupport/UITestSupport.hpp"

namespace {

[[maybe_unused]] const bool glimmoraEnvironment = ui::test::addApplicationEnvironment(ui::test::MainQueue::bridged);

} // namespace
