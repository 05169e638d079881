// ActionDispatcher: routes an action along a window's chain of responders, the first that
// answers it taking it. An action nobody answers is disabled. The chain is asked for anew
// on every call, so it follows the window's current view, controller and document.
#pragma once

#include "CorvaloApp/Actions/ActionResponder.hpp"

#include <functional>
#include <string_view>
#include <vector>

namespace corvalo {

class ActionDispatcher {
public:
    using Chain = std::function<std::vector<ActionResponder*>()>;
    explicit ActionDispatcher(Chain chain) : m_chain(std::move(chain)) {}

    [[nodiscard]] bool validate(std::string_view action, QAction* item) const;
    // Performs the action when it validates as enabled; says whether it ran.
    bool perform(std::string_view action) const;
    // Runs the validations of `body` as one pass of the chain's responders.
    void validationPass(const std::function<void()>& body) const;

private:
    Chain m_chain;
};

} // namespace corvalo
