// What a long operation reports its progress through: the range of a bar and the value
// within it. Implementations belong to the main thread: an operation running elsewhere sets
// the values from work it queues on dispatch::mainQueue().
#pragma once

namespace qtk {

class ProgressIndicator {
public:
    virtual ~ProgressIndicator() = default;

    [[nodiscard]] virtual double minValue() const = 0;
    virtual void setMinValue(double value) = 0;
    [[nodiscard]] virtual double maxValue() const = 0;
    virtual void setMaxValue(double value) = 0;
    [[nodiscard]] virtual double doubleValue() const = 0;
    virtual void setDoubleValue(double value) = 0;
};

} // namespace qtk
