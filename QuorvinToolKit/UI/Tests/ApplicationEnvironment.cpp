// The program's one application, its dispatch main queue serviced by Qt's loop.
#include "Platform/ui/TestSupport/UITestSupport.hpp"

namespace {

[[maybe_unused]] const bool environment = ui::test::addApplicationEnvironment(ui::test::MainQueue::bridged);

} // namespace
