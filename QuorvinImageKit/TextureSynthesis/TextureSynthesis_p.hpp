// The seed of the texture synthesis, for its tests.
#pragma once

#include <cstdint>
#include <optional>

namespace qik::detail {

// Every run from now on shuffles and draws from `seed`, none from the system (as a run does
// unless told). For every synthesis of the process: tests pin a run's choices with it.
void setTextureSynthesisSeedForTesting(std::optional<std::uint64_t> seed);

} // namespace qik::detail
