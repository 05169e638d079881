/*
 * Holds one process-wide callback in a function-local static, which is built on first use and so
 * can be installed at any point.
 */
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"

#include <utility>

namespace qik {

namespace {
ErrorPresenter& presenter() {
    static ErrorPresenter installed;
    return installed;
}
} // namespace

void setErrorPresenter(ErrorPresenter p) { presenter() = std::move(p); }

void presentError(std::exception_ptr error) {
    if (const auto& p = presenter()) {
        p(std::move(error));
    }
}

} // namespace qik
