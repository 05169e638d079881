// Argument reads and surface checks shared by the processor kernels of every folder.
#pragma once

#include "Platform/ci/Fatal.hpp"
#include "Platform/ci/Kernel.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"

#include <optional>
#include <string_view>

namespace qic::detail {

// The "extent" argument; the framework always passes it, so a missing one is fatal.
[[nodiscard]] inline cg::Rect extentOf(const ci::Parameters& arguments) {
    auto it = arguments.find(std::string_view("extent"));
    if (it != arguments.end()) {
        if (const auto* rect = std::any_cast<cg::Rect>(&it->second)) {
            return *rect;
        }
    }
    CI_FATAL("Fatal error");
}

[[nodiscard]] inline bool isUsableRect(const cg::Rect& r) { return !r.isEmpty() && !r.isInfinite(); }

[[noreturn]] inline void parameterError() { throw ImageCoreError(ImageCoreErrorCode::parameterError); }

} // namespace qic::detail
