// The hook through which the model shows errors that reach no caller (an undo step run by
// the undo manager, a patch that could not be made). The user interface installs the
// presenter; without one the error is dropped. Main thread.
#pragma once

#include <exception>
#include <functional>

namespace qik {

using ErrorPresenter = std::function<void(std::exception_ptr)>;

void setErrorPresenter(ErrorPresenter presenter);
void presentError(std::exception_ptr error);

} // namespace qik
