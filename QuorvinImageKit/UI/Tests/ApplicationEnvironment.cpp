// The program's one application, its dispatch main queue serviced by Qt's loop, and the
// framework's start, run once before the tests as the application runs it at launch.
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Brushes/ModuleInitialization.hpp"

#include <gtest/gtest.h>

namespace {

class ImageKitUIModuleEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { qik::QuorvinImageKitModuleInitialization::initializeModule(); }
};

[[maybe_unused]] const bool environment = ui::test::addApplicationEnvironment(ui::test::MainQueue::bridged);
[[maybe_unused]] ::testing::Environment* const kImageKitUIModuleEnvironment =
    ::testing::AddGlobalTestEnvironment(new ImageKitUIModuleEnvironment);

} // namespace
