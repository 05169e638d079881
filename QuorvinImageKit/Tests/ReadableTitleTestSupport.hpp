// What a title shown in a pane must never be, for the table tests of declared settings.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace qiktest {

// Why a reader of the pane could not read the text (empty when it reads): an empty text, the
// key, a first letter in lower case, or a lower-case letter run into a capital ("isLinear",
// "MinimumMaximum", "antiAlias").
inline std::string unreadableTitle(std::string_view text, std::string_view key) {
    if (text.empty()) {
        return "empty";
    }
    if (text == key) {
        return "the key itself";
    }
    if (std::islower(static_cast<unsigned char>(text.front()))) {
        return "starts in lower case";
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (std::islower(static_cast<unsigned char>(text[i - 1])) &&
            std::isupper(static_cast<unsigned char>(text[i]))) {
            return "camelCase";
        }
    }
    return {};
}

} // namespace qiktest
