// The seed and the core count of the texture synthesis, for its tests.
#pragma once

#include <cstdint>
#include <optional>

namespace qik::detail {

// Every run from now on shuffles and draws from `seed`, none from the system (as a run does
// unless told). For every synthesis of the process: tests pin a run's choices with it.
void setTextureSynthesisSeedForTesting(std::optional<std::uint64_t> seed);
// Every run from now on works as if the process had `cores` cores (at least 1), or as many as
// it has: tests compare a run spread over several with one on a single core.
void setTextureSynthesisCoresForTesting(std::optional<unsigned> cores);

} // namespace qik::detail
