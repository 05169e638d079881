// WhatsNewWindow: the window that tells what changed in this version; shown once per
// version at launch and on demand. Its content is its own text.
#pragma once

#include "CorvaloApp/SharedWindows/SharedWindowController.hpp"

namespace corvalo {

class WhatsNewWindow final : public SharedWindowController {
public:
    static constexpr std::string_view identifier = "com.quorvin-it.Corvalo.WhatsNewWindow";
    WhatsNewWindow() : SharedWindowController(std::string(identifier)) {}
    [[nodiscard]] static WhatsNewWindow& shared();

protected:
    [[nodiscard]] std::unique_ptr<QWidget> loadWindow() override;
};

} // namespace corvalo
