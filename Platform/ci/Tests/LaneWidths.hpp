// The lane widths this processor runs besides the one-pixel reference, for tests that hold
// every width to the reference's bits.
#pragma once

#include "Platform/ci/Lanes.hpp"

#include <vector>

namespace citest {

inline std::vector<ci::lanes::Width> laneWidthsBesideTheReference() {
    using ci::lanes::Width;
    std::vector<Width> widths;
    if (ci::lanes::widest() != Width::reference) {
        widths.push_back(Width::four);
    }
    if (ci::lanes::widest() == Width::eight) {
        widths.push_back(Width::eight);
    }
    return widths;
}

} // namespace citest
