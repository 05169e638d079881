/*
 * Looks up a localized text by its key and fills the first placeholder in it, a plural mark or a
 * title.
 */
#include "CorvaloApp/Commands/CommandNames.hpp"

#include "Platform/foundation/Bundle.hpp"

namespace corvalo {

std::string countedActionName(std::string_view key, std::string_view comment, std::int64_t count) {
    std::string text = fnd::localizedString(key, comment);
    const auto at = text.find("(s)");
    if (at != std::string::npos) {
        // "Layer(s)" becomes "Layer" for 1 and "Layers" for 0 or 2.
        text.replace(at, 3, count == 1 ? "" : "s");
    }
    return text;
}

std::string titledActionName(std::string_view key, std::string_view comment, const std::string& title) {
    std::string text = fnd::localizedString(key, comment);
    if (const auto at = text.find("%@"); at != std::string::npos) {
        text.replace(at, 2, title);
    }
    return text;
}

} // namespace corvalo
