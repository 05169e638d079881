// An image of the screen as the bytes of a PNG or JPEG file, for the pasteboard and for
// files written from previews. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class QImage;

namespace qik::ui {

// None when the image holds no pixels or the encoder fails.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> pngRepresentation(const QImage& image);
// `compressionFactor` runs from 0 (smallest file) to 1 (best quality); values outside are
// clamped. None as above.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> jpegRepresentation(const QImage& image,
                                                                          double compressionFactor);

} // namespace qik::ui
