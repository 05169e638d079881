// A point in time as seconds since the reference date 2001-01-01 00:00:00 UTC, the form
// in which property lists store dates. A plain value; comparisons order by time.
#pragma once

#include <chrono>
#include <compare>

namespace fnd {

struct Date {
    // Seconds between the Unix epoch and the reference date.
    static constexpr double unixEpochToReferenceDate = 978307200.0;

    double timeIntervalSinceReferenceDate = 0;

    [[nodiscard]] static Date now();
    [[nodiscard]] static constexpr Date fromTimeIntervalSince1970(double seconds) {
        return Date{seconds - unixEpochToReferenceDate};
    }
    [[nodiscard]] constexpr double timeIntervalSince1970() const {
        return timeIntervalSinceReferenceDate + unixEpochToReferenceDate;
    }
    [[nodiscard]] static Date fromSystemClock(std::chrono::system_clock::time_point time);
    [[nodiscard]] std::chrono::system_clock::time_point systemClockTime() const;
    [[nodiscard]] constexpr double timeIntervalSince(const Date& other) const {
        return timeIntervalSinceReferenceDate - other.timeIntervalSinceReferenceDate;
    }
    [[nodiscard]] constexpr Date addingTimeInterval(double seconds) const {
        return Date{timeIntervalSinceReferenceDate + seconds};
    }

    friend constexpr auto operator<=>(const Date&, const Date&) = default;
};

} // namespace fnd
