// The program's one application; the tests of the main-queue bridge install it themselves.
#include "Platform/ui/TestSupport/UITestSupport.hpp"

namespace {

[[maybe_unused]] const bool environment = ui::test::addApplicationEnvironment(ui::test::MainQueue::unbridged);

} // namespace
