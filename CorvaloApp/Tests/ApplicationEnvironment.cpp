// The program's one application, its dispatch main queue serviced by Qt's loop, the image
// framework's start and the registrations the program makes at launch: the tests' windows are
// the program's.
#include "CorvaloApp/Application/ApplicationRegistrations.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Brushes/ModuleInitialization.hpp"

#include <gtest/gtest.h>

namespace {

class ApplicationRegistrationsEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        qik::QuorvinImageKitModuleInitialization::initializeModule();
        corvalo::installApplicationRegistrations();
    }
};

[[maybe_unused]] const bool environment = ui::test::addApplicationEnvironment(ui::test::MainQueue::bridged);
[[maybe_unused]] ::testing::Environment* const kApplicationRegistrationsEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationRegistrationsEnvironment);

} // namespace

// The desktop libraries behind Qt's platform plugins (GLib, fontconfig) keep process-wide
// allocations until exit, libgphoto2's USB port library drops libusb's device list each time
// it lists ports, SANE's test backend keeps a scan buffer and x265 (libheif's HEVC encoder)
// keeps tables from its first encode; the leak checker of sanitizer builds is told so here.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\nleak:libfontconfig.so\nleak:libpulse.so\nleak:libusb-1.0.so\nleak:libsane-test."
           "so\nleak:libx265.so\n";
}
