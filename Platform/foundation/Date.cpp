#include "Platform/foundation/Date.hpp"

namespace fnd {

Date Date::fromSystemClock(std::chrono::system_clock::time_point time) {
    const std::chrono::duration<double> sinceEpoch = time.time_since_epoch();
    return fromTimeIntervalSince1970(sinceEpoch.count());
}

Date Date::now() { return fromSystemClock(std::chrono::system_clock::now()); }

std::chrono::system_clock::time_point Date::systemClockTime() const {
    const std::chrono::duration<double> sinceEpoch(timeIntervalSince1970());
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
}

} // namespace fnd
