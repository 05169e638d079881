#include "CorvaloApp/Actions/ActionDispatcher.hpp"

namespace corvalo {

bool ActionDispatcher::validate(std::string_view action, QAction* item) const {
    for (ActionResponder* responder : m_chain()) {
        if (!responder) {
            continue;
        }
        if (const auto enabled = responder->validateAction(action, item)) {
            return *enabled;
        }
    }
    return false;
}

bool ActionDispatcher::perform(std::string_view action) const {
    for (ActionResponder* responder : m_chain()) {
        if (!responder) {
            continue;
        }
        if (const auto enabled = responder->validateAction(action, nullptr)) {
            return *enabled && responder->performAction(action);
        }
    }
    return false;
}

void ActionDispatcher::validationPass(const std::function<void()>& body) const {
    const auto chain = m_chain();
    for (ActionResponder* responder : chain) {
        if (responder) {
            responder->beginValidationPass();
        }
    }
    // The pass ends however the body leaves.
    struct End {
        const std::vector<ActionResponder*>& chain;
        ~End() {
            for (ActionResponder* responder : chain) {
                if (responder) {
                    responder->endValidationPass();
                }
            }
        }
    } end{chain};
    body();
}

} // namespace corvalo
