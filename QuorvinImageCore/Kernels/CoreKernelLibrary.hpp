// The core framework's kernel library: the kernels of QuorvinImageCore registered by
// function name in the ci kernel library of the framework's bundle identifier.
//
// Nothing is registered until a unit first asks for a kernel; the registration runs once
// per process, under once-only initialisation, whichever thread comes first. A unit keeps
// each kernel it uses in a function-local constant of its own, made on first use; asking
// for a name the library lacks is a fatal error naming the unit's source file.
#pragma once

#include "Platform/ci/Kernel.hpp"

#include <memory>
#include <string_view>

namespace qic {

// The library with every core kernel registered.
[[nodiscard]] ci::KernelLibrary& coreKernelLibrary();

// How many times the library's registration has run (0 before the first use, then 1).
[[nodiscard]] int coreKernelLibraryLoadCount();

[[nodiscard]] std::shared_ptr<const ci::BlendKernel> coreBlendKernel(std::string_view functionName);
[[nodiscard]] std::shared_ptr<const ci::ColorKernel> coreColorKernel(std::string_view functionName);
[[nodiscard]] std::shared_ptr<const ci::GeneralKernel> coreGeneralKernel(std::string_view functionName);

} // namespace qic
