// The framework's start, run once before the tests as the application runs it at launch.
#include "QuorvinImageKit/Brushes/ModuleInitialization.hpp"

#include <gtest/gtest.h>

namespace {

class ImageKitModuleEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { qik::QuorvinImageKitModuleInitialization::initializeModule(); }
};

[[maybe_unused]] ::testing::Environment* const kImageKitModuleEnvironment =
    ::testing::AddGlobalTestEnvironment(new ImageKitModuleEnvironment);

} // namespace
