// The keys of tagged blocks that PSB files give an 8-byte length, as the writer signs them.
#pragma once

#include <string_view>

namespace qio::detail {

// The writer's keys, and every key the reader takes as long under "8BIM" in a PSB file (so
// that a block the writer signs "8BIM" is never read with the wrong width).
[[nodiscard]] bool isWrittenWithLongLength(std::string_view key);

} // namespace qio::detail
