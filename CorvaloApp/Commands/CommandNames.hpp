// The titles and undo names of commands that count or name their targets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvalo {

// "Reorder Layer(s)" and the like filled with a count: the localized key with "(s)"
// dropped for one and made plural otherwise.
[[nodiscard]] std::string countedActionName(std::string_view key, std::string_view comment, std::int64_t count);
// A localized key with "%@" filled with a title.
[[nodiscard]] std::string titledActionName(std::string_view key, std::string_view comment, const std::string& title);

} // namespace corvalo
