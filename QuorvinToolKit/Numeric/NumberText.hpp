// Numbers in their default text form, the way messages and descriptions print them: the
// shortest digits that read back as the same value, whole numbers with ".0" (10.0), and
// exponent form with a signed two-digit exponent for very small or large magnitudes
// (1e-05, 1.5e+16).
#pragma once

#include <string>

namespace qtk {

[[nodiscard]] std::string defaultText(double value);
[[nodiscard]] std::string defaultText(float value);

} // namespace qtk
