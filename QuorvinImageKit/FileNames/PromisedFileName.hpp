// File names made from user text (layer and channel titles) for dragged-out files: path
// separators, "..", control characters and a leading dot are replaced, an empty stem takes
// the fallback, and the whole name with its extension is cut to 255 bytes at a character
// boundary. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace qik {

[[nodiscard]] std::string promisedFileName(std::string_view stem, std::string_view fallbackStem,
                                           std::string_view extension);

} // namespace qik
