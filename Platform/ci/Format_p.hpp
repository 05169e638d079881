// The row conversions at a chosen lane width; loadRow and storeRow run at the widest.
// Every width gives the same bits (tests hold them to each other).
#pragma once

#include "Platform/ci/Format.hpp"
#include "Platform/ci/Lanes.hpp"

namespace ci::detail {

void loadRow(lanes::Width width, Format f, const void* src, float* dst, std::size_t count);
void storeRow(lanes::Width width, Format f, const float* src, void* dst, std::size_t count);

} // namespace ci::detail
