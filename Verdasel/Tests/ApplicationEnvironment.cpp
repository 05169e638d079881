// The one QApplication of the colour triangle's tests.
#include "Platform/ui/TestSupport/UITestSupport.hpp"

namespace {

[[maybe_unused]] const bool verdaselEnvironment = ui::test::addApplicationEnvironment(ui::test::MainQueue::bridged);

} // namespace
